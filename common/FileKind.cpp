/*
 * Maps the file type bits from one stat call to a phrase, empty meaning no objection.
 */
#include "common/FileKind.h"

#include <QFile>

#include <sys/stat.h>

namespace common {

QString notAFile(const QString& path)
{
    struct stat info = {};
    // Any stat failure ends here, so a path inside an unsearchable folder also gives empty.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    switch (info.st_mode & S_IFMT) {
    case S_IFREG: return {};
    case S_IFDIR: return QStringLiteral("a folder");
    case S_IFIFO: return QStringLiteral("a named pipe (FIFO)");
    case S_IFSOCK: return QStringLiteral("a socket");
    case S_IFCHR:
    case S_IFBLK: return QStringLiteral("a device");
    default: return QStringLiteral("not a regular file");
    }
}

} // namespace common
