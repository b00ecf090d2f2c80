#include "app/DataFolderCheck.h"

#include "common/DataDir.h"
#include "common/FileErrorRule.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace app {

bool checkDataFolderWritable()
{
    const QString folder = common::dataDirectory();
    if (::access(QFile::encodeName(folder).constData(), W_OK) == 0)
        return true;
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    common::folderIsUnwritable(folder);
    platform::current().messageBox(
        QStringLiteral("Vantorel cannot save anything in the folder it runs from:\n%1\n(%2)\n\n"
                       "Your address book, to-do lists and window places are kept beside the program, so "
                       "changes will not be kept. Install Vantorel into a folder you own, for example with "
                       "\"cmake --install build\", which puts it in ~/Vantorel.")
            .arg(QDir::toNativeSeparators(folder), reason),
        platform::MsgOkExclamation, QStringLiteral("Vantorel"));
    return false;
}

} // namespace app
