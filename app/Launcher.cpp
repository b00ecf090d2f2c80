/*
 * Holds the submenu of Windows programs as one flat table and works out which of its items to
 * show. launcherVisibility takes the set of test paths that exist and touches no disk itself. It
 * starts from the table's defaults and then corrects them by rule: first the Notepad gate, then
 * the single entries, the games, and the three groups with placeholders. Table and rules are tied
 * together by the item names, so a renamed item must be changed in both.
 */
#include "app/Launcher.h"

namespace app {

using K = LauncherItem::Kind;

const QList<LauncherItem>& launcherTable()
{
    // Each row gives name, caption, kind, group, start visibility, launch path and test path. An
    // entry belongs to a group by its group name, not by its position.
    static const QList<LauncherItem> table{
        {"mnuAccWin", "&Windows Applications", K::Submenu, nullptr, true, nullptr, kNotepadGate},
        {"mnuAccWinExplorer", "&Explorer", K::Entry, nullptr, false, "C:\\windows\\Explorer.exe", "C:\\Windows\\Explorer.exe"},
        {"mnuAccWinNotepad", "&Notepad", K::Entry, nullptr, true, "C:\\windows\\NOTEPAD.exe", nullptr},
        {"mnuAccWinWrite", "&Write", K::Entry, nullptr, false, "C:\\windows\\write.exe", "C:\\Windows\\Write.exe"},
        {"mnuAccWinPbrush", "&Paint Brush", K::Entry, nullptr, false, "C:\\windows\\Pbrush.exe", "C:\\Windows\\Pbrush.exe"},
        {"mnuAccWinCalc", "&Calculator", K::Entry, nullptr, false, "C:\\windows\\Calc.exe", "C:\\Windows\\Calc.exe"},
        {"mnuAccWinGames", "&Games", K::Group, nullptr, true, nullptr, nullptr},
        {"mnuAccWinGamesFreeCell", "&FreeCell", K::Entry, "mnuAccWinGames", true, "C:\\windows\\Freecell.exe", "C:\\Windows\\Freecell.exe"},
        // "Solitare": the caption users know, misspelling kept on purpose.
        {"mnuAccWinGamesSol", "&Solitare", K::Entry, "mnuAccWinGames", true, "C:\\windows\\Sol.exe", "C:\\Windows\\Sol.exe"},
        {"mnuAccWinAudio", "&Audio", K::Group, nullptr, true, nullptr, nullptr},
        {"mnuAccWinAudioCDPlayer", "CD Player", K::Entry, "mnuAccWinAudio", true, "C:\\windows\\CDPlayer.exe", "C:\\Windows\\CDPlayer.exe"},
        {"mnuAccWinAudioFlexiCD", "Flexi CD", K::Entry, "mnuAccWinAudio", true, "C:\\windows\\Flexicd.exe", "C:\\Windows\\FlexiCD.exe"},
        {"mnuAccWinAudioSndrec32", "Sound recorder 32", K::Entry, "mnuAccWinAudio", true, "C:\\windows\\Sndrec32.exe", "C:\\Windows\\Sndrec32.exe"},
        {"mnuAccWinAudioSndVol32", "Sound Volume 32", K::Entry, "mnuAccWinAudio", true, "C:\\windows\\Sndvol32.exe", "C:\\Windows\\SndVol32.exe"},
        {"mnuAccWinAudioDummy", "DUMMY ITEM!", K::Placeholder, "mnuAccWinAudio", true, nullptr, nullptr},
        {"mnuAccWinVideo", "&Video", K::Group, nullptr, true, nullptr, nullptr},
        {"mnuAccWinVideoView32", "Quick Time Picture Viewer", K::Entry, "mnuAccWinVideo", true, "C:\\windows\\View32.exe", "C:\\Windows\\View32.exe"},
        {"mnuAccWinVideoPlay32", "Quick Time Movie Player", K::Entry, "mnuAccWinVideo", true, "C:\\windows\\Play32.exe", "C:\\Windows\\Play32.exe"},
        {"mnuAccWinVideoWangimg", "Wang Imager", K::Entry, "mnuAccWinVideo", true, "C:\\windows\\Wangimg.exe", "C:\\Windows\\Wangimg.exe"},
        {"mnuAccWinVideoDummy", "dummy", K::Placeholder, "mnuAccWinVideo", true, nullptr, nullptr},
        {"mnuAccWinSys", "&System Accessories", K::Group, nullptr, true, nullptr, nullptr},
        {"mnuAccWinSysControl", "Control Panel", K::Entry, "mnuAccWinSys", true, "C:\\windows\\Control.exe", "C:\\Windows\\Control.exe"},
        {"mnuAccWinSysDefrag", "Disk Defragmenter", K::Entry, "mnuAccWinSys", true, "C:\\windows\\Defrag.exe", "C:\\Windows\\Defrag.exe"},
        {"mnuAccWinSysDrvSpace", "Drive Space", K::Entry, "mnuAccWinSys", true, "C:\\windows\\Drvspace.exe", "C:\\Windows\\Drvspace.exe"},
        {"mnuAccWinSysProgman", "Program Manager", K::Entry, "mnuAccWinSys", true, "C:\\windows\\Progman.exe", "C:\\Windows\\Progman.exe"},
        {"mnuAccWinSysScandskw", "Scan Disk", K::Entry, "mnuAccWinSys", true, "C:\\windows\\Scandskw.exe", "C:\\Windows\\Scandskw.exe"},
        {"mnuAccWinSysSysmon", "System Monitor", K::Entry, "mnuAccWinSys", true, "C:\\windows\\Sysmon.exe", "C:\\Windows\\Sysmon.exe"},
        {"mnuAccWinSysTaskman", "Task Manager", K::Entry, "mnuAccWinSys", true, "C:\\windows\\Taskman.exe", "C:\\Windows\\Taskman.exe"},
        {"mnuAccWinSysDummy", "DUMMY!", K::Placeholder, "mnuAccWinSys", true, nullptr, nullptr},
    };
    return table;
}

QMap<QString, bool> launcherVisibility(const QSet<QString>& present)
{
    QMap<QString, bool> visible;
    // Gives each table row a key in the result; the rules below only change values.
    for (const LauncherItem& item : launcherTable())
        visible[QString::fromLatin1(item.name)] = item.shownAtStart;
    // False for an unknown name and for an item without a test path. Paths are compared as exact
    // text, case included, so the set must hold them spelled as in the table, even where the
    // launch path differs in case.
    const auto has = [&](const char* name) {
        for (const LauncherItem& item : launcherTable())
            if (qstrcmp(item.name, name) == 0)
                return item.testPath && present.contains(QString::fromLatin1(item.testPath));
        return false;
    };

    // Notepad has no test path of its own; this gate stands for it. Hiding the submenu is enough,
    // so the items inside keep their start values.
    if (!present.contains(QString::fromLatin1(kNotepadGate))) {
        visible["mnuAccWin"] = false;
        return visible;
    }
    // These four start hidden and are shown when found, the reverse of the grouped entries, which
    // start shown and are hidden when missing.
    for (const char* single : {"mnuAccWinWrite", "mnuAccWinPbrush", "mnuAccWinCalc", "mnuAccWinExplorer"})
        if (has(single))
            visible[single] = true;

    // Games has no placeholder, so it is handled apart from the other groups. With Sol.exe present
    // and Freecell.exe missing, only the FreeCell entry is hidden; with both missing, the group is
    // hidden and its entries stay marked visible.
    const bool sol = has("mnuAccWinGamesSol"), freeCell = has("mnuAccWinGamesFreeCell");
    if (sol && !freeCell)
        visible["mnuAccWinGamesFreeCell"] = false;
    if (!sol && freeCell)
        visible["mnuAccWinGamesSol"] = false;
    if (!sol && !freeCell)
        visible["mnuAccWinGames"] = false;

    // Counts the programs found in each group and hides the missing ones on the way. With only
    // Play32.exe present in Video, the count is 1, the other two entries are hidden, the group is
    // shown and its placeholder hidden.
    for (const char* group : {"mnuAccWinAudio", "mnuAccWinVideo", "mnuAccWinSys"}) {
        int count = 0;
        QString placeholder;
        for (const LauncherItem& item : launcherTable()) {
            // Skips the submenu's own items, the group rows among them, as their group is null.
            if (!item.group || qstrcmp(item.group, group) != 0)
                continue;
            if (item.kind == LauncherItem::Kind::Placeholder) {
                placeholder = QString::fromLatin1(item.name);
            } else if (has(item.name)) {
                ++count;
            } else {
                visible[item.name] = false;
            }
        }
        if (count == 0) {
            // The placeholder keeps its start value here, out of sight inside the hidden group.
            visible[group] = false;
        } else {
            visible[group] = true;
            // Relies on each of the three groups having a placeholder row; without one, this would
            // add an entry under an empty name.
            visible[placeholder] = false;
        }
    }
    return visible;
}

} // namespace app
