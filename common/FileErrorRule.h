#pragma once

#include <functional>

namespace common {

enum class FileOp { Read, Write };

// Runs one file operation under the rule every data file follows: a FileError thrown anywhere
// in it stops it there; a missing file on reading is silent, any other failure shows its
// description in a box with no code and no title. The failure never reaches the caller.
// Returns whether the operation ran to its end.
bool runFileOperation(FileOp op, const std::function<void()>& operation);

} // namespace common
