#include "common/FileErrorRule.h"

#include "common/DataDir.h"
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

// A bare name is a data file: its folder is the data folder even when that could not be entered.
QString folderOf(const QString& fileName)
{
    const QFileInfo info(fileName);
    return folderKey(info.isRelative() && dataDirectoryMissing() ? dataDirectory() : info.absolutePath());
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
    // With no data folder a bare name would reach a file of the current folder: nothing is read,
    // and a save fails like one in a folder that cannot be written.
    const bool noFolder = QFileInfo(fileName).isRelative() && dataDirectoryMissing();
    if (noFolder && op == FileOp::Read)
        return false;
    try {
        if (noFolder)
            throw FileError(FileError::PathFileAccess,
                            QStringLiteral("Cannot save \"%1\": the folder \"%2\" does not exist.")
                                .arg(fileName, dataDirectory()));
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
        } else if (error.code() == FileError::PermissionDenied || noFolder
                   || unwritableFolders().contains(folderOf(fileName))) {
            // Once a folder is known to refuse saves, whatever else a save there meets is no news.
            told = &unwritableFolders();
            what = folderOf(fileName);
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
