#pragma once

namespace app {

// Says once, at start-up, when nothing can be saved beside the program. Returns whether the
// folder can be written.
bool checkDataFolderWritable();

} // namespace app
