#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

namespace app {

// One item of the "&Windows Applications" submenu.
struct LauncherItem {
    enum class Kind { Submenu, Entry, Group, Placeholder };
    const char* name;
    const char* caption;
    Kind kind;
    const char* group; // the group the item sits in; nullptr for the submenu's own items
    bool shownAtStart;
    const char* launchPath; // nullptr: starts nothing
    const char* testPath;   // nullptr: not tested by itself
};

// The whole submenu in menu order, the submenu itself first.
const QList<LauncherItem>& launcherTable();

inline constexpr const char* kNotepadGate = "C:\\windows\\notepad.exe";

// Which items are visible, given the test paths that exist: a missing Notepad hides the whole
// submenu, a missing program its entry, a group with nothing present the group.
QMap<QString, bool> launcherVisibility(const QSet<QString>& presentTestPaths);

} // namespace app
