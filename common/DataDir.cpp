/*
 * Settles on one folder for the data files and can make it the process's current directory. A
 * folder set for a test wins; without one, the choice is made on first use and kept in a static,
 * so the application object must exist by then. A failed move is remembered until the next move or
 * test setting.
 */
#include "common/DataDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

namespace {

std::optional<DataFolder> overridden;
bool missing = false;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString xdgDataHome()
{
    // The base directory rules ignore a relative path.
    const QString set = qEnvironmentVariable("XDG_DATA_HOME");
    if (!set.isEmpty() && QDir::isAbsolutePath(set))
        return QDir::cleanPath(set);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// Makes each missing folder on the way with mode 0700, as the base directory rules ask.
// Empty when the folder is there at the end; else why not.
QString makeFolder(const QString& path)
{
    // Needs an absolute path, as each step is rebuilt from the root: "/home/a/.local" is tried as
    // "/home", "/home/a", "/home/a/.local".
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString at;
    for (const QString& part : parts) {
        at += u'/' + part;
        const QByteArray name = QFile::encodeName(at);
        struct stat st;
        // Even a plain file passes here: the mkdir below it then fails, or, for the last part,
        // folderWriteFailure reports it.
        if (::stat(name.constData(), &st) == 0)
            continue;
        // EEXIST is no failure: another process may have made the folder since the stat.
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return systemReason(errno);
    }
    return {};
}

} // namespace

QString folderWriteFailure(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
        return systemReason(errno);
    if (!S_ISDIR(st.st_mode))
        return systemReason(ENOTDIR);
    if (::access(name.constData(), W_OK) != 0)
        return systemReason(errno);
    return {};
}

DataFolder chooseDataFolder(const QString& programFolder, bool packaged)
{
    if (!packaged && folderWriteFailure(programFolder).isEmpty())
        return DataFolder{programFolder, true, {}, {}};
    DataFolder chosen;
    chosen.path = xdgDataHome() + QStringLiteral("/vantorel");
    if (!packaged)
        chosen.programFolder = programFolder;
    chosen.reason = makeFolder(chosen.path);
    // A folder that was already there may still refuse writes; a reason from makeFolder is kept,
    // as it says more.
    if (chosen.reason.isEmpty())
        chosen.reason = folderWriteFailure(chosen.path);
    chosen.writable = chosen.reason.isEmpty();
    return chosen;
}

bool packagedBuild()
{
#ifdef VANTOREL_PACKAGED
    return true;
#else
    return false;
#endif
}

const DataFolder& dataFolder()
{
    if (overridden)
        return *overridden;
    // Once a run: a folder that became writable later must not split the files in two.
    static const DataFolder run = chooseDataFolder(QCoreApplication::applicationDirPath(), packagedBuild());
    return run;
}

QString dataDirectory()
{
    return dataFolder().path;
}

void makeDataDirectoryCurrent()
{
    missing = !QDir::setCurrent(dataDirectory());
}

bool dataDirectoryMissing()
{
    return missing;
}

void setDataDirectoryForTesting(const QString& path)
{
    if (path.isEmpty())
        overridden.reset();
    else
        overridden = DataFolder{path, true, {}, {}};
    // The current directory stays where it was until makeDataDirectoryCurrent is called again.
    missing = false;
}

void setDataFolderForTesting(const DataFolder& folder)
{
    overridden = folder;
    missing = false;
}

} // namespace common
