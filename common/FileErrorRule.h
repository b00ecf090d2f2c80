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
//
// A save refused for want of permission (a read-only folder) is told once per folder and run:
// later ones there, whatever they meet, go to standard error only. A bare name while the data
// folder is missing (it could not be made) is neither read nor written.
bool runFileOperation(FileOp op, const QString& fileName, const std::function<void()>& operation);

// The folder was found unwritable and the user told (the check at start-up): saves refused there
// add no box of their own.
void folderIsUnwritable(const QString& folder);

} // namespace common
