#include "common/FileErrorRule.h"

#include "common/FileError.h"
#include "common/FileKind.h"
#include "platform/Platform.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstdio>

namespace common {

namespace {

QSet<QString>& unreadFiles()
{
    static QSet<QString> files;
    return files;
}

// Paths that were found to be no file, and said so: the save after the open says nothing more.
QSet<QString>& refusedPaths()
{
    static QSet<QString> paths;
    return paths;
}

// Folders where saving was refused, and the user told so.
QSet<QString>& unwritableFolders()
{
    static QSet<QString> folders;
    return folders;
}

QString folderKey(const QString& folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

QString key(const QString& fileName)
{
    return QFileInfo(fileName).absoluteFilePath();
}

void keepUnreadFile(const QString& fileName)
{
    // A path that is no file now is refused by the save itself; copying a pipe would block.
    if (!unreadFiles().contains(key(fileName)) || !QFileInfo::exists(fileName) || !notAFile(fileName).isEmpty())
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
        // A cause told once: what it was told for, and a failed save for it says no more.
        QSet<QString>* told = nullptr;
        QString what;
        if (error.cause() == FileError::Cause::NotAFile) {
            told = &refusedPaths();
            what = key(fileName);
        } else if (op == FileOp::Read) {
            unreadFiles().insert(key(fileName));
        } else if (error.code() == FileError::PermissionDenied) {
            told = &unwritableFolders();
            what = folderKey(QFileInfo(fileName).absolutePath());
        }
        if (told) {
            if (op == FileOp::Write && told->contains(what)) {
                std::fprintf(stderr, "vantorel: %s\n", error.what());
                return false;
            }
            told->insert(what);
        }
        platform::current().messageBox(error.description());
        return false;
    }
}

void folderIsUnwritable(const QString& folder)
{
    unwritableFolders().insert(folderKey(folder));
}

} // namespace common
