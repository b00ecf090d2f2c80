#include "common/FileErrorRule.h"

#include "common/FileError.h"
#include "platform/Platform.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace common {

namespace {

QSet<QString>& unreadFiles()
{
    static QSet<QString> files;
    return files;
}

QString key(const QString& fileName)
{
    return QFileInfo(fileName).absoluteFilePath();
}

void keepUnreadFile(const QString& fileName)
{
    if (!unreadFiles().contains(key(fileName)) || !QFileInfo::exists(fileName))
        return;
    const QString backup = fileName + QStringLiteral(".bak");
    QFile::remove(backup);
    QFile original(fileName);
    if (!original.copy(backup))
        throw FileError(FileError::PathFileAccess,
                        QStringLiteral("Cannot keep a copy of \"%1\" as \"%2\" before saving over it: %3")
                            .arg(fileName, backup, original.errorString()));
    unreadFiles().remove(key(fileName));
}

} // namespace

bool runFileOperation(FileOp op, const QString& fileName, const std::function<void()>& operation)
{
    try {
        if (op == FileOp::Write)
            keepUnreadFile(fileName);
        operation();
        if (op == FileOp::Read)
            unreadFiles().remove(key(fileName));
        return true;
    } catch (const FileError& error) {
        if (op == FileOp::Read && error.code() == FileError::FileNotFound) {
            unreadFiles().remove(key(fileName));
            return false;
        }
        if (op == FileOp::Read)
            unreadFiles().insert(key(fileName));
        platform::current().messageBox(error.description());
        return false;
    }
}

} // namespace common
