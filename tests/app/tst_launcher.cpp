/*
 * Checks which Windows programs the launcher menu shows and how they are started through Wine. The
 * rule is first tested alone: test paths from launcherTable() go into launcherVisibility() as the
 * files present, and the answer is read back through submenu and group. The same rule is then
 * followed into the real menu of frmMain, with ScriptedPlatform supplying the present files and
 * recording starts and message boxes. QtPlatform is tested against a temporary Wine prefix and a
 * small script named wine. Those tests change WINEPREFIX, PATH or the current folder, which belong
 * to the whole process.
 */
#include "app/Launcher.h"
#include "app/forms/frmMain.h"
#include "testing/TempDataDir.h"
#include "platform_qt/QtPlatform.h"
#include "testing/ScriptedPlatform.h"
#include "platform_qt/WinePath.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace app;

namespace {

// The file the whole submenu depends on. Its letter case differs from the launch path
// "C:\\windows\\NOTEPAD.exe", and launchFailuresAreReported() relies on the two being separate
// entries in the set of present files.
const QString kNotepad = "C:\\windows\\notepad.exe";

// Finds the path by the item's name, so the rows need not repeat paths from the table. A name that
// is not in the table gives a null string.
QString testPathOf(const char* name)
{
    for (const LauncherItem& item : launcherTable())
        if (qstrcmp(item.name, name) == 0)
            return QString::fromLatin1(item.testPath);
    return {};
}

// Turns the short names of a row into paths, with "gate" standing for kNotepad. {"gate",
// "mnuAccWinCalc"} becomes the Notepad path and the test path of mnuAccWinCalc.
QSet<QString> presentOf(const QStringList& names)
{
    QSet<QString> present;
    for (const QString& n : names)
        present << (n == "gate" ? kNotepad : testPathOf(n.toLatin1().constData()));
    return present;
}

// What the user sees: an item shown inside a shown group inside the shown submenu.
QStringList seenNames(const QMap<QString, bool>& visible)
{
    QStringList out;
    for (const LauncherItem& i : launcherTable()) {
        // The map holds each item's own flag, so a flag alone does not mean the item is seen.
        // mnuAccWinGamesSol also needs mnuAccWinGames and mnuAccWin to be true, while an item with
        // no group needs only the submenu. Groups are items of the table as well, so their names
        // appear in the result.
        const bool seen = visible.value(i.name) && visible.value("mnuAccWin")
                          && (!i.group || visible.value(QString::fromLatin1(i.group)));
        if (seen)
            out << i.name;
    }
    // The table's order does not matter to the test; the expected names go through sorted() to
    // match.
    out.sort();
    return out;
}

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// A prefix whose C: drive holds the given files, in the letter case given.
void makePrefix(const QString& prefix, const QStringList& files)
{
    QDir(prefix).mkpath("drive_c");
    QDir(prefix).mkpath("dosdevices");
    // Wine finds a drive through a link in dosdevices. The target is relative to that folder, so
    // it leads to drive_c beside it. Only c: is linked, which leaves D: paths with nowhere to go.
    QFile::link("../drive_c", prefix + "/dosdevices/c:");
    for (const QString& f : files) {
        const QString path = prefix + "/drive_c/" + f;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // The files stay empty because only their presence counts. A failed QVERIFY marks the test
        // as failed but returns only from this helper, so the calling test goes on.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

} // namespace

class TestLauncher : public QObject {
    Q_OBJECT
private slots:
    void visibility_data();
    void visibility();
    void tableHoldsEveryEntry();
    void checkWinAppsAppliesTheRuleToTheMenu();
    void presenceIgnoresLetterCase();
    void launchStartsWineWithoutAShell();
    void launchFailuresAreReported_data();
    void launchFailuresAreReported();
};

void TestLauncher::visibility_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("visible");
    const QStringList base{"mnuAccWin", "mnuAccWinNotepad"};
    const QStringList audio{"mnuAccWinAudioCDPlayer", "mnuAccWinAudioFlexiCD", "mnuAccWinAudioSndrec32",
                            "mnuAccWinAudioSndVol32"};
    const QStringList video{"mnuAccWinVideoView32", "mnuAccWinVideoPlay32", "mnuAccWinVideoWangimg"};
    const QStringList sys{"mnuAccWinSysControl", "mnuAccWinSysDefrag", "mnuAccWinSysDrvSpace", "mnuAccWinSysProgman",
                          "mnuAccWinSysScandskw", "mnuAccWinSysSysmon", "mnuAccWinSysTaskman"};
    const QStringList singles{"mnuAccWinWrite", "mnuAccWinPbrush", "mnuAccWinCalc", "mnuAccWinExplorer"};
    const QStringList games{"mnuAccWinGamesFreeCell", "mnuAccWinGamesSol"};

    // Both programs are there, yet nothing is seen, because the gate is missing.
    QTest::newRow("no Notepad") << (QStringList{"mnuAccWinWrite", "mnuAccWinGamesSol"}) << QStringList{};
    QTest::newRow("Notepad only") << QStringList{"gate"} << base;
    QTest::newRow("both games") << (QStringList{"gate"} + games) << (base + games + QStringList{"mnuAccWinGames"});
    // One program is enough to bring up its group, and the other game stays hidden.
    QTest::newRow("Solitare only") << QStringList{"gate", "mnuAccWinGamesSol"}
                                   << (base + QStringList{"mnuAccWinGames", "mnuAccWinGamesSol"});
    QTest::newRow("FreeCell only") << QStringList{"gate", "mnuAccWinGamesFreeCell"}
                                   << (base + QStringList{"mnuAccWinGames", "mnuAccWinGamesFreeCell"});
    QTest::newRow("CD Player only") << QStringList{"gate", "mnuAccWinAudioCDPlayer"}
                                    << (base + QStringList{"mnuAccWinAudio", "mnuAccWinAudioCDPlayer"});
    QTest::newRow("Write and Calculator") << QStringList{"gate", "mnuAccWinWrite", "mnuAccWinCalc"}
                                          << (base + QStringList{"mnuAccWinWrite", "mnuAccWinCalc"});
    // Audio and Sys appear with one program each, while Games and Video have none and stay away.
    QTest::newRow("groups count apart") << QStringList{"gate", "mnuAccWinAudioFlexiCD", "mnuAccWinSysTaskman"}
                                        << (base + QStringList{"mnuAccWinAudio", "mnuAccWinAudioFlexiCD", "mnuAccWinSys",
                                                               "mnuAccWinSysTaskman"});
    QTest::newRow("everything") << (QStringList{"gate"} + singles + games + audio + video + sys)
                                << (base + singles + games + audio + video + sys
                                    + QStringList{"mnuAccWinGames", "mnuAccWinAudio", "mnuAccWinVideo", "mnuAccWinSys"});
}

void TestLauncher::visibility()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, visible);
    const QMap<QString, bool> result = launcherVisibility(presentOf(present));
    // Every item needs an answer, hidden ones included. Without this check an item left out of the
    // map would pass for a hidden one, since value() gives false for a missing key.
    QCOMPARE(result.size(), launcherTable().size());
    QCOMPARE(seenNames(result), sorted(visible));
    // Without the gate nothing else is tested or changed.
    if (!result.value("mnuAccWin"))
        for (const LauncherItem& i : launcherTable())
            if (qstrcmp(i.name, "mnuAccWin") != 0)
                QCOMPARE(result.value(i.name), i.shownAtStart);
    // No placeholder is ever seen inside a shown group.
    for (const char* g : {"mnuAccWinAudio", "mnuAccWinVideo", "mnuAccWinSys"})
        for (const LauncherItem& i : launcherTable())
            if (i.kind == LauncherItem::Kind::Placeholder && qstrcmp(i.group, g) == 0 && result.value(g)
                && result.value("mnuAccWin"))
                QVERIFY(!result.value(i.name));
}

void TestLauncher::tableHoldsEveryEntry()
{
    int entries = 0;
    for (const LauncherItem& i : launcherTable()) {
        if (i.kind == LauncherItem::Kind::Entry) {
            ++entries;
            // An entry may lack a test path, but without a launch path there would be nothing to
            // start.
            QVERIFY(i.launchPath);
            // Launch and test paths name the same file, up to letter case.
            if (i.testPath)
                QCOMPARE(QString(i.launchPath).toLower(), QString(i.testPath).toLower());
        }
    }
    // This matches the lists in visibility_data(): 4 singles, 2 games, 4 audio, 3 video and 7
    // system programs make 20, and Notepad is the last. A new entry in the table needs this number
    // raised.
    QCOMPARE(entries, 21);
}

void TestLauncher::checkWinAppsAppliesTheRuleToTheMenu()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    // Set before load(), because the menu is expected to be right as soon as the window has loaded
    // and nothing here asks for a second check.
    platform.presentFiles = QSet<QString>{kNotepad, testPathOf("mnuAccWinAudioCDPlayer")};
    frmMain main;
    main.load();
    // isVisible() on an action gives its own flag, so it can be read without showing the window or
    // opening a menu.
    auto visible = [&](const char* name) { return main.findChild<QAction*>(name)->isVisible(); };
    QVERIFY(visible("mnuAccWin"));
    QVERIFY(visible("mnuAccWinNotepad"));
    QVERIFY(visible("mnuAccWinAudio"));
    QVERIFY(visible("mnuAccWinAudioCDPlayer"));
    QVERIFY(!visible("mnuAccWinAudioDummy"));
    QVERIFY(!visible("mnuAccWinAudioFlexiCD"));
    QVERIFY(!visible("mnuAccWinVideo"));
    QVERIFY(!visible("mnuAccWinGames"));
    QVERIFY(!visible("mnuAccWinWrite"));
    // The submenu sits under Accessories with the caption of the table.
    auto* sub = main.findChild<QMenu*>("mnuAccWin");
    // An action and a menu both answer to the name mnuAccWin, and the type given to findChild
    // picks between them.
    QCOMPARE(sub->title(), QString("&Windows Applications"));
    QVERIFY(main.findChild<QMenu*>("mnuAccessories")->actions().contains(sub->menuAction()));
}

void TestLauncher::presenceIgnoresLetterCase()
{
    QTemporaryDir prefix;
    makePrefix(prefix.path(), {"WINDOWS/NotePad.EXE", "WINDOWS/SOL.exe"});
    const QString notepad = platform::qt::resolveWindowsPath(kNotepad, prefix.path());
    // The result carries the spelling found on disk, not the one asked for, since a file system
    // that minds letter case opens only the former.
    QVERIFY(notepad.endsWith("/drive_c/WINDOWS/NotePad.EXE"));
    QVERIFY(!platform::qt::resolveWindowsPath("C:\\Windows\\Sol.exe", prefix.path()).isEmpty());
    QVERIFY(platform::qt::resolveWindowsPath("C:\\Windows\\Calc.exe", prefix.path()).isEmpty());
    QVERIFY(platform::qt::resolveWindowsPath("D:\\windows\\notepad.exe", prefix.path()).isEmpty());
    QVERIFY(platform::qt::resolveWindowsPath("C:\\windows", prefix.path()).isEmpty()); // a folder is no program

    qputenv("WINEPREFIX", prefix.path().toLocal8Bit());
    platform::qt::QtPlatform platform("Vantorel");
    QVERIFY(platform.fileExists(kNotepad));
    QVERIFY(!platform.fileExists("C:\\Windows\\Write.exe"));
    // The platform object already exists at this point, so the next check passes only if the
    // prefix is read from the environment on each call and not kept from the constructor.
    qputenv("WINEPREFIX", (prefix.path() + "/none").toLocal8Bit());
    QVERIFY(!platform.fileExists(kNotepad));
    qunsetenv("WINEPREFIX");
}

void TestLauncher::launchStartsWineWithoutAShell()
{
    // A folder of its own, so a stray "x" left in the temporary folder by others proves nothing.
    QTemporaryDir here;
    const QString before = QDir::currentPath();
    QDir::setCurrent(here.path());
    QTemporaryDir bin;
    const QString record = bin.filePath("args");
    QFile script(bin.filePath("wine"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes each argument in brackets on a line of its own, which shows where one ends
    // and the next begins. It fills a .tmp file and renames it afterwards, so the record appears
    // only when complete and the wait below cannot read half of it.
    script.write(QString("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '%1.tmp'\n"
                         "mv '%1.tmp' '%1'\n").arg(record).toLocal8Bit());
    script.close();
    // Without the execute bit the search through PATH would not accept the script.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // The script's folder goes first so that it is found before an installed wine. The old folders
    // stay because the script itself needs mv.
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + oldPath);

    platform::qt::QtPlatform platform("Vantorel");
    QString error;
    // Backslashes, blanks and a $( ) reach the program as they are: no shell reads them.
    QVERIFY(platform.startProgram("wine", {"C:\\windows\\NOTEPAD.exe", "a b $(touch x)"}, &error));
    // The started program runs on its own, so the record may appear some time after startProgram()
    // has returned.
    QTRY_VERIFY(QFile::exists(record));
    QFile got(record);
    QVERIFY(got.open(QIODevice::ReadOnly));
    QCOMPARE(got.readAll(), QByteArray("[C:\\windows\\NOTEPAD.exe]\n[a b $(touch x)]\n"));
    // Had a shell read the second argument, touch would have made this file in the current folder.
    QVERIFY(!QFile::exists("x"));

    // This folder was never made, so no wine can be found, and startProgram() must return false
    // and fill in the error text.
    qputenv("PATH", bin.filePath("empty").toLocal8Bit());
    QVERIFY(!platform.startProgram("wine", {"C:\\windows\\NOTEPAD.exe"}, &error));
    QVERIFY(!error.isEmpty());
    qputenv("PATH", oldPath);
    QDir::setCurrent(before);
}

void TestLauncher::launchFailuresAreReported_data()
{
    QTest::addColumn<bool>("filePresent");
    QTest::addColumn<QString>("startFailure");
    // Counts the attempts for one click. A start that fails still counts as 1, but a missing file
    // is noticed before any attempt and gives 0.
    QTest::addColumn<int>("starts");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("starts") << true << QString() << 1 << QString();
    QTest::newRow("wine missing") << true << "execvp: No such file or directory" << 1
                                  << "Notepad (C:\\windows\\NOTEPAD.exe) could not be started: execvp: No such file or directory";
    QTest::newRow("file gone") << false << QString() << 0
                               << "Notepad (C:\\windows\\NOTEPAD.exe) could not be started: the file is not there any more.";
}

void TestLauncher::launchFailuresAreReported()
{
    QFETCH(bool, filePresent);
    QFETCH(QString, startFailure);
    QFETCH(int, starts);
    QFETCH(QString, prompt);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    // Notepad's test path alone makes the item appear in the menu. The launch path is added only
    // after load(), and the "file gone" row leaves it out, as if the program had vanished while
    // the menu was showing it.
    platform.presentFiles = QSet<QString>{kNotepad};
    frmMain main;
    main.load();
    if (filePresent)
        platform.presentFiles->insert("C:\\windows\\NOTEPAD.exe");
    platform.startFailure = startFailure;
    main.findChild<QAction*>("mnuAccWinNotepad")->trigger();
    main.findChild<QAction*>("mnuAccWinNotepad")->trigger(); // twice: two copies
    // Both clicks must reach the platform, so a row with 1 start records 2.
    QCOMPARE(platform.starts.size(), starts * 2);
    if (starts) {
        QCOMPARE(platform.starts[0].program, QString("wine"));
        QCOMPARE(platform.starts[0].arguments, QStringList{"C:\\windows\\NOTEPAD.exe"});
    }
    // Each failed click brings its own box, and a good start brings none.
    QCOMPARE(platform.boxes.size(), prompt.isEmpty() ? 0 : 2);
    if (!prompt.isEmpty()) {
        QCOMPARE(platform.boxes[0].prompt, prompt);
        QCOMPARE(platform.boxes[0].code, 48);
    }
    // A failed start must not take the main window down with it.
    QVERIFY(main.isLoaded());
}

QTEST_MAIN(TestLauncher)
#include "tst_launcher.moc"
