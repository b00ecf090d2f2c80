#include "platform_qt/Modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QStringList>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::qt {

// In the build tree, and in a copy carried with its modules, they stand beside the program;
// installed, they are in the library folder, found from the program's own so that any prefix
// works. The program's folder comes first: it is as safe as the program itself, where the
// library folder of a copy that is not installed may be anyone's (/tmp/lib).
QStringList moduleFolders()
{
    const QString home = QCoreApplication::applicationDirPath();
    return {home, QDir::cleanPath(home + QStringLiteral("/" VANTOREL_MODULE_DIR))};
}

namespace {

// Whether a group is this user's alone: the private group named after the user that Debian
// makes for each one, with no other member. Under it the usual umask is 002, so what the user
// installs is writable by the group.
bool ownGroup(gid_t group)
{
    const passwd* user = ::getpwuid(::geteuid());
    if (!user || user->pw_gid != group)
        return false;
    const QByteArray name(user->pw_name);
    const ::group* entry = ::getgrgid(group);
    if (!entry || name != entry->gr_name)
        return false;
    for (char** member = entry->gr_mem; *member; ++member) {
        if (name != *member)
            return false;
    }
    return true;
}

// The first of the file and the folders above it that a user other than root and this one can
// change (so put another library in its place), or empty when there is none. A folder with the
// sticky bit (/tmp) lets others add names to it but not take or replace this user's.
QString changeableByOthers(const QString& file)
{
    const uid_t me = ::geteuid();
    for (QString path = file;; path = QFileInfo(path).path()) {
        struct stat seen;
        if (::stat(QFile::encodeName(path).constData(), &seen) != 0)
            return path;
        if (seen.st_uid != 0 && seen.st_uid != me)
            return path;
        const bool othersWrite = (seen.st_mode & S_IWOTH) || ((seen.st_mode & S_IWGRP) && !ownGroup(seen.st_gid));
        if (othersWrite && !(S_ISDIR(seen.st_mode) && (seen.st_mode & S_ISVTX)))
            return path;
        if (path == QLatin1String("/"))
            return {};
    }
}

} // namespace

QFunctionPointer moduleEntry(const char* module, const char* entry, QString* why)
{
    // Kept to the end: a module is never unloaded, as the windows it made may still be there.
    static auto* const loaded = new QHash<QString, QLibrary*>;
    const QString name = QStringLiteral("vantorel-%1.so").arg(QLatin1String(module));
    QLibrary* library = loaded->value(name);
    if (!library) {
        QString reason;
        const QStringList folders = moduleFolders();
        for (const QString& folder : folders) {
            // Judged and loaded by its real name: no link in the path can be swapped afterwards.
            const QString path = QFileInfo(folder + u'/' + name).canonicalFilePath();
            if (path.isEmpty() || !QFileInfo(path).isFile())
                continue;
            if (folder != folders.first()) {
                const QString open = changeableByOthers(path);
                if (!open.isEmpty()) {
                    reason = QStringLiteral("%1 was not loaded: other users can change %2.").arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(open));
                    continue;
                }
            }
            auto* candidate = new QLibrary(path);
            // Every symbol now: a module that does not fit this program fails here, not in a call.
            candidate->setLoadHints(QLibrary::ResolveAllSymbolsHint);
            if (candidate->load()) {
                library = candidate;
                break;
            }
            reason = candidate->errorString();
            delete candidate;
        }
        if (!library) {
            if (why)
                *why = reason.isEmpty() ? QStringLiteral("%1 is not installed (looked in %2).").arg(name, folders.join(u", "))
                                        : reason;
            return nullptr;
        }
        loaded->insert(name, library);
    }
    QFunctionPointer found = library->resolve(entry);
    if (!found && why)
        *why = library->errorString();
    return found;
}

} // namespace platform::qt
