#pragma once

#include <QString>

namespace common {

// The folder that holds the data files for a run, and whether anything can be saved in it.
struct DataFolder {
    QString path;
    bool writable = true;
    // When not writable: the system's reason (for a folder that could not be made, why not).
    QString reason;
    // The executable's folder when it was tried first and could not be written; else empty.
    QString programFolder;
};

// The rule for the data folder: the executable's own folder when it can be written there (a
// build from source, an install into a folder the user owns, a stick), else, and always in a
// packaged build, $XDG_DATA_HOME/vantorel (~/.local/share/vantorel by default), made with mode
// 0700 when missing. When neither can be written, that second folder, not writable.
DataFolder chooseDataFolder(const QString& programFolder, bool packaged);
// Whether this build was configured as a distribution's package (VANTOREL_PACKAGED).
bool packagedBuild();
// Empty when `folder` is a folder the program can write in; else the system's reason.
QString folderWriteFailure(const QString& folder);

// The run's data folder, chosen by the rule above the first time it is asked for.
const DataFolder& dataFolder();
// Its path; every data file lives there under its bare name.
QString dataDirectory();
// Makes the data directory the current one. Data files are then opened by bare name.
void makeDataDirectoryCurrent();
// The last makeDataDirectoryCurrent found no such folder (it could not be made), so a bare
// name would name a file in some other folder.
bool dataDirectoryMissing();
// Lets a test keep its files in a folder of its own. An empty path restores the default.
void setDataDirectoryForTesting(const QString& path);
void setDataFolderForTesting(const DataFolder& folder);

} // namespace common
