#pragma once

#include <QString>

namespace common {

// The folder that holds the executable; every data file lives there under its bare name.
QString dataDirectory();
// Makes the data directory the current one. Data files are then opened by bare name.
void makeDataDirectoryCurrent();
// Lets a test keep its files in a folder of its own. An empty path restores the default.
void setDataDirectoryForTesting(const QString& path);

} // namespace common
