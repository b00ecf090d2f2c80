#pragma once

#include <QString>
#include <functional>

namespace common {

enum class FileOp { Read, Write };

// Runs one operation on the data file `fileName` under the rule every data file follows: a
// FileError thrown anywhere in it stops it there; a missing file on reading is silent, any other
// failure shows its description in a box with no code and no title. The failure never reaches
// the caller. Returns whether the operation ran to its end.
//
// A file whose last read failed part-way holds data the program did not take in; before the
// first write over it, it is kept as "<name>.bak".
bool runFileOperation(FileOp op, const QString& fileName, const std::function<void()>& operation);

} // namespace common
