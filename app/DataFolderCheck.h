#pragma once

namespace app {

// Says once, at start-up, when nothing can be saved in the data folder; saves that fail there
// later add no box. Returns whether the folder can be written.
bool checkDataFolderWritable();

} // namespace app
