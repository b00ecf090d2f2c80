#include "FileErrorRule.h"

#include "FileError.h"
#include "ui/Platform.h"

namespace common {

bool runFileOperation(FileOp op, const std::function<void()>& operation)
{
    try {
        operation();
        return true;
    } catch (const FileError& error) {
        if (!(op == FileOp::Read && error.code() == FileError::FileNotFound))
            ui::platform().messageBox(error.description());
        return false;
    }
}

} // namespace common
