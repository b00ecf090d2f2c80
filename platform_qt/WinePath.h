#pragma once

#include <QString>

namespace platform::qt {

// The Wine prefix: WINEPREFIX when set, else ~/.wine.
QString winePrefix();

// The file that a Windows path with a drive letter ("C:\windows\notepad.exe") names in the
// prefix, found through its dosdevices link for the drive, each component matched without
// regard to letter case. Empty when it does not exist.
QString resolveWindowsPath(const QString& windowsPath, const QString& prefix);

bool isWindowsPath(const QString& path);

} // namespace platform::qt
