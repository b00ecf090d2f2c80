/*
 * Drives a real main window, with the forms it opens, on a scripted platform and a temporary data
 * folder. A test usually writes FORMMAIN.DAT first, starts the window through Fixture, triggers
 * menu entries or closes windows, and then looks at the widgets, the recorded message boxes, the
 * count of ends and the file written back. The data file has to be in place before start(),
 * because loading the window reads it. RunFixture adds an open accessory and an EndOfRun object,
 * for requests to end that come from signals or Qt's quit event. Where a command blocks in a modal
 * box, the checks are queued beforehand and run inside the box's own event loop.
 */
#include "address/forms/AddressForms.h"
#include "platform/Busy.h"
#include "address/AddressStore.h"
#include "address/forms/frmAddressBook.h"
#include "alarmclock/AlarmState.h"
#include "alarmclock/forms/frmAlarm_Clock.h"
#include "app/forms/AboutBox.h"
#include "app/ClockText.h"
#include "app/forms/EndOfRun.h"
#include "app/ProductInfo.h"
#include "app/forms/frmMain.h"
#include "testing/TempDataDir.h"
#include "todo/forms/frmToDo.h"
#include "testing/ScriptedPlatform.h"

#include <optional>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>
#include <csignal>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

using app::frmMain;

namespace {

// A stand-in accessory with close steps, to show the main window runs them before it ends.
class StandIn : public widgets::Form {
public:
    // `closeSteps` must be callable, since unloading calls it without a check and an empty
    // std::function throws. With `busy` true the window refuses to close until a test clears the
    // flag.
    explicit StandIn(std::function<void()> closeSteps, bool busy = false)
        : widgets::Form("frmStandIn"), steps(std::move(closeSteps)), busy(busy) {}
    // Public so that a test can swap the steps while the window is already open.
    std::function<void()> steps;
    bool busy;

protected:
    void Form_Unload() override { steps(); }
    // False refuses the close, and with it the close of the main window that asked.
    bool Form_QueryUnload() override { return !busy; }
};

// The folder and the platform are declared ahead of the window pointer, and the forms are disposed
// in the destructor's body, so close steps still find both when they run.
struct Fixture {
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    QPointer<frmMain> main; // null once it has unloaded and gone, as in the program

    // The body runs before the members are destroyed; left to later, forms would unload without
    // their data folder and platform.
    ~Fixture() { widgets::disposeForms(); }
    // Makes, loads and shows the window, in that order. It may be called again once the earlier
    // window has closed: `main` then points at a new one working on the same folder, which is how
    // a restart is played.
    frmMain& start()
    {
        widgets::makeForm(main);
        main->load();
        main->show();
        return *main;
    }
    // Looked up by object name through `main`, so it needs a started window and gives null for a
    // name that is not there.
    QLabel* clock() const { return main->findChild<QLabel*>("lblDateTime"); }
    QAction* entry(const char* name) const { return main->findChild<QAction*>(name); }
};

// Pixels are whole, so twips come out as multiples of 15 on the test screen.
double onPixels(double twips)
{
    // At 15 twips to the pixel, 3336 twips are 222.4 pixels and come out as 222 * 15 = 3330; 640
    // twips are 42.67 pixels and come out as 43 * 15 = 645.
    return std::round(twips / 15.0) * 15.0;
}

// The strip above the client area that the user grabs, in pixels of the screen.
QRect titleBar(const QWidget& w)
{
    // The frame's rectangle includes the decoration and geometry() does not, so the gap between
    // their tops is the bar. With a frame top at 80 and a client top at 100 the strip is 20 pixels
    // high; without decoration it is 0.
    const QRect frame = w.frameGeometry();
    return QRect(frame.left(), frame.top(), frame.width(), w.geometry().top() - frame.top());
}

} // namespace

// Qt Test runs each private slot as a test, and one with a twin ending in _data once for each row
// the twin adds. QFETCH finds a column by name and type, so both halves must agree on them.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // The alarm state is shared by the whole process. Qt Test calls init() before each test and
    // each data row, so an alarm armed in one does not keep the timer running in the next.
    void init() { alarmclock::state() = {}; }

    void clockText_data();
    void clockText();
    void formatVersion_data();
    void formatVersion();

    void startup_data();
    void startup();
    void hiddenClockAtStartKeepsTheTick();
    void viewToggle_data();
    void viewToggle();
    void everyTickSetsTheClock();

    void closingWritesTheFileAndEnds();
    void closingRunsOpenWindowsCloseStepsFirst();
    void busyWindowKeepsTheProgramRunning();
    void unwritableFileStillEnds();
    void draggedHeightSurvivesARestart();
    void lowStoredHeightShowsMenuAndClock_data();
    void lowStoredHeightShowsMenuAndClock();
    void storedPlaceComesBackOnTheScreen_data();
    void storedPlaceComesBackOnTheScreen();
    void maximiseIsUndoneAndNeverStored_data();
    void maximiseIsUndoneAndNeverStored();

    void splashDuringStartup();
    void helpAboutShowsTheBoxWithOK();
    void aboutClosedByTheWindowManager_data();
    void aboutClosedByTheWindowManager();
    void theKeyboardGoesBackToTheOpener_data();
    void theKeyboardGoesBackToTheOpener();
    void windowsClosedByTheWindowManager_data();
    void windowsClosedByTheWindowManager();
    void progressWindowStaysWhileItsJobRuns();

    void endOfRunClosesEveryWindow_data();
    void endOfRunClosesEveryWindow();
    void endOfRunAnswersTheOpenBox_data();
    void endOfRunAnswersTheOpenBox();
    void endOfRunWaitsForABusyWindow_data();
    void endOfRunWaitsForABusyWindow();
    void endOfRunWaitsForStartupToFinish();
    void endOfRunAgainWhileClosingChangesNothing();
};

// Month and day go without a leading zero while hour and minute have two digits. The hours around
// midnight and noon are the edge cases: 00:05 and 12:30 both show 12, told apart by AM and PM.
void TestMainWindow::clockText_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("text");
    QTest::newRow("afternoon") << QDateTime(QDate(1998, 12, 19), QTime(15, 45)) << "12/19/98   03:45 PM";
    QTest::newRow("just after midnight") << QDateTime(QDate(2001, 1, 5), QTime(0, 5)) << "1/5/01   12:05 AM";
    QTest::newRow("half past noon") << QDateTime(QDate(2026, 12, 20), QTime(12, 30)) << "12/20/26   12:30 PM";
    QTest::newRow("half past midnight") << QDateTime(QDate(2026, 12, 20), QTime(0, 30)) << "12/20/26   12:30 AM";
    // The 59 seconds are dropped, not rounded up: 9:07:59 still reads 09:07.
    QTest::newRow("single digits") << QDateTime(QDate(2005, 3, 9), QTime(9, 7, 59)) << "3/9/05   09:07 AM";
    QTest::newRow("last minute of the year") << QDateTime(QDate(1999, 12, 31), QTime(23, 59)) << "12/31/99   11:59 PM";
}

void TestMainWindow::clockText()
{
    QFETCH(QDateTime, moment);
    QFETCH(QString, text);
    QCOMPARE(app::clockText(moment), text);
}

void TestMainWindow::formatVersion_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision"); // -1: left out
    QTest::addColumn<QString>("text");
    QTest::newRow("2 7 31") << 2 << 7 << 31 << "2.07.0031";
    QTest::newRow("2 7") << 2 << 7 << -1 << "2.07";
    // Two digits for the minor part and four for the revision are minimum widths: 6 is padded to
    // 0006, while 345 stays whole.
    QTest::newRow("no part is cut") << 12 << 345 << 6 << "12.345.0006";
    QTest::newRow("zeros") << 0 << 0 << 0 << "0.00.0000";
    QTest::newRow("long revision") << 1 << 10 << 123456 << "1.10.123456";
}

void TestMainWindow::formatVersion()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(QString, text);
    // The column holds plain ints, so -1 stands for no revision and becomes nullopt here; 0 is a
    // real revision and prints as 0000.
    const auto rev = revision < 0 ? std::nullopt : std::optional<qint32>(revision);
    QCOMPARE(app::FormatVersion(major, minor, rev), text);
}

// The rows separate two kinds of bad file. One that cannot be read to its end changes nothing,
// while one whose values are refused on the way in keeps what was applied before the refusal: top,
// then left, then height, then width.
void TestMainWindow::startup_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: none
    // How many message boxes start-up is expected to put up.
    QTest::addColumn<int>("boxes");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("width"); // negative: the designed client width
    QTest::addColumn<bool>("clockShown");

    // Test screen 15360 twips wide; the designed client is 3336 twips (222 pixels) wide.
    const double firstLeft = onPixels((15360 - onPixels(3336)) / 2);
    // The designed width comes out as 3330 twips, so the centred left edge is (15360 - 3330) / 2 =
    // 6015.
    QTest::newRow("first run") << QByteArray() << 0 << 0.0 << firstLeft << 900.0 << -onPixels(3336) << true;
    // The fifth line is missing, so the four good values are not used either: the window opens as
    // on a first run, after one box.
    QTest::newRow("four lines") << QByteArray("120\r\n4035\r\n1200\r\n3450\r\n") << 1 << 0.0 << firstLeft << 900.0
                                << -onPixels(3336) << true;
    QTest::newRow("clock hidden") << QByteArray("120\r\n4035\r\n1200\r\n3450\r\n#FALSE#\r\n") << 0 << 120.0 << 4035.0
                                  << 1200.0 << 3450.0 << false;
    QTest::newRow("clock shown") << QByteArray("0\r\n4035\r\n900\r\n3450\r\n#TRUE#\r\n") << 0 << 0.0 << 4035.0 << 900.0
                                 << 3450.0 << true;
    // Top and left were applied before the window refused the height.
    QTest::newRow("refused height") << QByteArray("120\r\n4035\r\n0\r\n3450\r\n#FALSE#\r\n") << 1 << 120.0 << 4035.0
                                    << 900.0 << -onPixels(3336) << true;
    // The width comes last of the four, so top, left and the height of 1200 have already taken
    // effect. The clock flag after it has not, and the clock stays shown despite #FALSE#.
    QTest::newRow("refused width") << QByteArray("120\r\n4035\r\n1200\r\n-5\r\n#FALSE#\r\n") << 1 << 120.0 << 4035.0
                                   << 1200.0 << -onPixels(3336) << true;
    // All five lines are read before the first is applied, so a bad last line leaves even the top
    // at its default.
    QTest::newRow("not a boolean") << QByteArray("120\r\n4035\r\n1200\r\n3450\r\nyes\r\n") << 1 << 0.0 << firstLeft
                                   << 900.0 << -onPixels(3336) << true;
}

void TestMainWindow::startup()
{
    QFETCH(QByteArray, file);
    QFETCH(int, boxes);
    QFETCH(double, top);
    QFETCH(double, left);
    QFETCH(double, height);
    QFETCH(double, width);
    QFETCH(bool, clockShown);

    Fixture f;
    // An empty column means no file at all, which is the silent first run, and not a file without
    // content.
    if (!file.isEmpty())
        f.dir.write("FORMMAIN.DAT", file);
    // Set before the start, because loading the window already fills the clock label.
    f.platform.clock = QDateTime(QDate(2005, 3, 9), QTime(12, 30));
    frmMain& w = f.start();

    QCOMPARE(f.platform.boxes.size(), boxes);
    QCOMPARE(w.topTw(), top);
    QCOMPARE(w.leftTw(), left);
    QCOMPARE(w.innerHeightTw(), onPixels(height));
    // A negative width carries the designed width rounded to whole pixels; the stored 3450 is 230
    // whole pixels and comes back as it is.
    QCOMPARE(w.clientWidthTw(), width < 0 ? -width : width);
    // isHidden() tells whether the label itself was hidden, whatever the state of its parents.
    QCOMPARE(!f.clock()->isHidden(), clockShown);
    QCOMPARE(f.clock()->text(), QString("3/9/05   12:30 PM"));
    // The entry names what the next click will do, so it reads the opposite of the present state.
    QCOMPARE(f.entry("mnuViewDateTime")->text(), clockShown ? QString("Hide Date/Time") : QString("Show Date/Time"));
    QVERIFY(w.timer()->isActive());
    QCOMPARE(w.timer()->interval(), 10000);
    QCOMPARE(alarmclock::state().AlarmOn, false);
}

void TestMainWindow::hiddenClockAtStartKeepsTheTick()
{
    Fixture f;
    f.dir.write("FORMMAIN.DAT", "0\r\n4035\r\n1200\r\n3450\r\n#FALSE#\r\n");
    frmMain& w = f.start();
    // Starting with the clock hidden leaves the timer running, unlike hiding it from the menu,
    // which stops the timer when no alarm is armed.
    QVERIFY(w.timer()->isActive());
    // Showing the clock refreshes it at once and sets the height absolutely.
    f.platform.clock = QDateTime(QDate(2026, 1, 2), QTime(7, 8));
    f.entry("mnuViewDateTime")->trigger();
    QVERIFY(!f.clock()->isHidden());
    QCOMPARE(f.clock()->text(), QString("1/2/26   07:08 AM"));
    // The stored height was 1200. Showing the clock sets 900 outright instead of adding the
    // clock's height, which would have given more than 1200.
    QCOMPARE(w.innerHeightTw(), 900.0);
    QCOMPARE(w.leftTw(), 4035.0);
    QCOMPARE(w.clientWidthTw(), 3450.0);
}

void TestMainWindow::viewToggle_data()
{
    QTest::addColumn<bool>("armed");
    QTest::newRow("no alarm") << false;
    QTest::newRow("alarm armed") << true;
}

// Hides the clock and shows it again. The tick serves both the clock and the alarm, so hiding may
// stop the timer just when no alarm is armed.
void TestMainWindow::viewToggle()
{
    QFETCH(bool, armed);
    Fixture f;
    frmMain& w = f.start();
    alarmclock::state().AlarmOn = armed;
    QAction* view = f.entry("mnuViewDateTime");

    view->trigger();
    QVERIFY(f.clock()->isHidden());
    QCOMPARE(view->text(), QString("Show Date/Time"));
    // 640 twips are not whole pixels, so the window ends up 43 pixels or 645 twips high.
    QCOMPARE(w.innerHeightTw(), onPixels(640));
    QCOMPARE(w.timer()->isActive(), armed);

    // The time is moved on while the clock is hidden, so the right text afterwards proves a
    // refresh at the moment of showing, not an old label coming back.
    f.platform.clock = QDateTime(QDate(2026, 12, 24), QTime(18, 1));
    view->trigger();
    QVERIFY(!f.clock()->isHidden());
    QCOMPARE(f.clock()->text(), QString("12/24/26   06:01 PM"));
    QCOMPARE(view->text(), QString("Hide Date/Time"));
    QCOMPARE(w.innerHeightTw(), 900.0);
    QVERIFY(w.timer()->isActive());
}

void TestMainWindow::everyTickSetsTheClock()
{
    Fixture f;
    frmMain& w = f.start();
    QCOMPARE(w.timer()->interval(), 10000);
    w.timer()->setInterval(5); // the same tick, sooner
    // A text no tick would write: the comparison can then succeed only after a tick has set the
    // label. QTRY_COMPARE gives up after five seconds by default, less than the real interval of
    // ten.
    f.clock()->setText("stale");
    QTRY_COMPARE(f.clock()->text(), app::clockText(f.platform.clock));
    f.clock()->setText("stale again"); // same minute: still set
    QTRY_COMPARE(f.clock()->text(), app::clockText(f.platform.clock));
}

void TestMainWindow::closingWritesTheFileAndEnds()
{
    Fixture f;
    frmMain& w = f.start();
    // 4035 twips are 269 whole pixels, so the value is written back unchanged.
    w.setLeftTw(4035);
    f.entry("mnuViewDateTime")->trigger();
    f.entry("mnuFileExit")->trigger();
    // The lines are top, left, height, width and whether the clock is shown. Height and width are
    // the sizes on screen, 645 and 3330, not the designed 640 and 3336.
    QCOMPARE(f.dir.read("FORMMAIN.DAT"),
             QByteArray("0\r\n4035\r\n") + QByteArray::number(onPixels(640)) + "\r\n"
                 + QByteArray::number(onPixels(3336)) + "\r\n#FALSE#\r\n");
    QCOMPARE(f.platform.ends, 1);
    QVERIFY(!w.isLoaded()); // unloading deletes it
}

void TestMainWindow::closingRunsOpenWindowsCloseStepsFirst()
{
    Fixture f;
    frmMain& w = f.start();
    // Starts as true so that the test also fails if the close steps do not run at all.
    bool fileExistedAtClose = true;
    QPointer<StandIn> standIn;
    widgets::showForm(standIn, [&] { fileExistedAtClose = f.dir.exists("FORMMAIN.DAT"); });
    f.entry("mnuFileExit")->trigger();
    QVERIFY(!fileExistedAtClose);
    // The accessory may be deleted by now, which makes the pointer null, or unloaded and still
    // waiting for its deletion; both count as closed.
    QVERIFY(!standIn || !standIn->isLoaded());
    QVERIFY(f.dir.exists("FORMMAIN.DAT"));
    QCOMPARE(f.platform.ends, 1);
    QVERIFY(!w.isLoaded());
}

void TestMainWindow::busyWindowKeepsTheProgramRunning()
{
    Fixture f;
    frmMain& w = f.start();
    QPointer<StandIn> standIn;
    widgets::showForm(standIn, [] {}, true);
    // A refusal by one open window has to stop the whole close: the main window stays loaded,
    // nothing is written and the program does not end.
    w.close();
    QVERIFY(w.isLoaded());
    QVERIFY(!f.dir.exists("FORMMAIN.DAT"));
    QCOMPARE(f.platform.ends, 0);
    standIn->busy = false;
    w.close();
    QCOMPARE(f.platform.ends, 1);
}

void TestMainWindow::unwritableFileStillEnds()
{
    Fixture f;
    // A folder under the data file's name can be neither read nor written as a file, so both the
    // load and the save run into it.
    QVERIFY(QDir(f.dir.path(".")).mkdir("FORMMAIN.DAT"));
    frmMain& w = f.start();
    QCOMPARE(f.platform.boxes.size(), 1); // a folder is neither read nor saved over
    QVERIFY(f.platform.boxes[0].prompt.contains("FORMMAIN.DAT"));
    QVERIFY(f.platform.boxes[0].prompt.contains("a folder"));
    w.close();
    QCOMPARE(f.platform.boxes.size(), 1); // and that was said once
    QCOMPARE(f.platform.ends, 1);
}

void TestMainWindow::draggedHeightSurvivesARestart()
{
    Fixture f;
    frmMain& w = f.start();
    // 100 pixels at 15 twips each are the 1500 expected in the file.
    w.resize(w.width(), 100); // the user drags the bottom edge
    const double dragged = 1500;
    w.close();
    // Splitting at the line feed leaves the carriage return on each piece. Index 2 is the third
    // line, the height.
    QCOMPARE(f.dir.read("FORMMAIN.DAT").split('\n').value(2), QByteArray::number(dragged) + "\r");

    // The second window shares the data folder with the first, so what it shows came from the file
    // just written.
    frmMain& again = f.start();
    QCOMPARE(again.innerHeightTw(), dragged);
}

void TestMainWindow::lowStoredHeightShowsMenuAndClock_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("clockShown");
    QTest::newRow("300 twips, clock shown") << QByteArray("0\r\n4035\r\n300\r\n3450\r\n#TRUE#\r\n") << true;
    QTest::newRow("300 twips, clock hidden") << QByteArray("0\r\n4035\r\n300\r\n3450\r\n#FALSE#\r\n") << false;
    QTest::newRow("1 twip") << QByteArray("0\r\n4035\r\n1\r\n3450\r\n#TRUE#\r\n") << true;
    // 40 pixels wide: the menu bar wraps onto several rows, more than 900 twips hold.
    QTest::newRow("narrow, menu wraps") << QByteArray("0\r\n4035\r\n900\r\n600\r\n#TRUE#\r\n") << true;
}

// A stored height too low for the menu bar, and for the clock if shown, is raised when the window
// opens, without a message box. One that is high enough is kept.
void TestMainWindow::lowStoredHeightShowsMenuAndClock()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, clockShown);
    Fixture f;
    f.dir.write("FORMMAIN.DAT", file);
    frmMain& w = f.start();
    QVERIFY(f.platform.boxes.isEmpty());
    QVERIFY(w.isVisible());
    QCOMPARE(!f.clock()->isHidden(), clockShown);

    const QMenuBar* bar = w.findChild<QMenuBar*>();
    // The menu bar wraps in a narrow window, so its proper height depends on the width it is
    // given.
    QCOMPARE(bar->height(), bar->heightForWidth(w.width()));
    // Mapped into the window's own coordinates, so that it can be compared with the menu bar and
    // the window's height.
    const QRect clock(f.clock()->mapTo(&w, QPoint(0, 0)), f.clock()->size());
    // Raised just enough: the last thing shown ends at the bottom of the client area.
    const int lowest = clockShown ? clock.bottom() + 1 : bar->geometry().bottom() + 1;
    // In pixels: 300 twips are 20, 900 are 60, and 1 twip rounds to 0. trimmed() takes off the
    // carriage return.
    const int stored = qRound(file.split('\n').value(2).trimmed().toDouble() / 15);
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the + 1 in `lowest`.
    QCOMPARE(w.height(), qMax(stored, lowest));
    QVERIFY(w.rect().contains(bar->geometry()));
    if (clockShown) // whole from top to bottom, below the menu bar
        QVERIFY(clock.top() > bar->geometry().bottom() && clock.bottom() < w.height());

    // What is stored is what the window is.
    const double height = w.innerHeightTw();
    // The raised height is saved, not the low one that was read, so the next start has nothing to
    // correct.
    w.close();
    QCOMPARE(f.dir.read("FORMMAIN.DAT").split('\n').value(2), QByteArray::number(height) + "\r");
}

namespace {
// Where a moved edge should end on the 1024 x 768 test screen, worked out from the frame.
constexpr double kOnTheFarEdge = -1e9; // the frame's bottom (top) or right (left) on the screen's
} // namespace

// A place is corrected when the title bar would be out of reach: all of its height and at least 64
// pixels of its width must be on the screen. Anything less severe is left alone, even if much of
// the window is off the screen.
void TestMainWindow::storedPlaceComesBackOnTheScreen_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("left");
    const QByteArray rest = "\r\n900\r\n3336\r\n#TRUE#\r\n";
    QTest::newRow("far right and below") << "40000\r\n30000" + rest << kOnTheFarEdge << kOnTheFarEdge;
    QTest::newRow("title bar above the top") << "-300\r\n4035" + rest << 0.0 << 4035.0;
    QTest::newRow("far left") << "1200\r\n-30000" + rest << 1200.0 << 0.0;
    QTest::newRow("saved on 1280 x 1024") << "14000\r\n17000" + rest << kOnTheFarEdge << kOnTheFarEdge;
    // 15000 twips are pixel 1000 of 1024, which leaves 24 pixels of the bar to grab, fewer than
    // 64.
    QTest::newRow("a sliver at the right edge") << "1200\r\n15000" + rest << 1200.0 << kOnTheFarEdge;
    QTest::newRow("partly off the left edge stays") << "1200\r\n-300" + rest << 1200.0 << -300.0;
    // 13995 twips are pixel 933, which leaves 91 pixels of the bar on the screen, enough to stay.
    QTest::newRow("partly off the right edge stays") << "1200\r\n13995" + rest << 1200.0 << 13995.0;
    // 11100 twips are pixel 740 of 768: the bar fits in the 28 rows left, though the client area
    // runs off the bottom.
    QTest::newRow("on the bottom edge stays") << "11100\r\n4035" + rest << 11100.0 << 4035.0;
}

void TestMainWindow::storedPlaceComesBackOnTheScreen()
{
    QFETCH(QByteArray, file);
    QFETCH(double, top);
    QFETCH(double, left);
    Fixture f;
    f.dir.write("FORMMAIN.DAT", file);
    frmMain& w = f.start();
    // Lets pending window events arrive before the frame is measured.
    QCoreApplication::processEvents();
    const QRect frame = w.frameGeometry();
    const QRect bar = titleBar(w);
    const QRect screen(0, 0, 1024, 768);
    // Without a title bar the checks on its place below would prove nothing.
    QVERIFY(bar.height() > 0);
    QVERIFY2(bar.top() >= screen.top() && bar.bottom() <= screen.bottom()
                 && bar.intersected(screen).width() >= 64,
             qPrintable(QString("title bar at %1,%2 %3x%4").arg(bar.x()).arg(bar.y()).arg(bar.width()).arg(bar.height())));
    // On the far edge the frame, not the client area, ends at pixel 768, so the expected top
    // depends on the frame's height and is worked out here instead of in the row.
    QCOMPARE(w.topTw(), top == kOnTheFarEdge ? (768.0 - frame.height()) * 15 : top);
    QCOMPARE(w.leftTw(), left == kOnTheFarEdge ? (1024.0 - frame.width()) * 15 : left);
    QCOMPARE(f.dir.read("FORMMAIN.DAT"), file); // only closing writes it
}

void TestMainWindow::maximiseIsUndoneAndNeverStored_data()
{
    QTest::addColumn<Qt::WindowState>("state");
    QTest::newRow("maximised") << Qt::WindowMaximized;
    QTest::newRow("full screen") << Qt::WindowFullScreen;
}

void TestMainWindow::maximiseIsUndoneAndNeverStored()
{
    QFETCH(Qt::WindowState, state);
    Fixture f;
    const QByteArray file = "1200\r\n4035\r\n900\r\n3450\r\n#TRUE#\r\n";
    f.dir.write("FORMMAIN.DAT", file);
    frmMain& w = f.start();
    QCoreApplication::processEvents();
    // Taken after the pending events, so it is the settled place the window must return to.
    const QRect normal = w.frameGeometry();
    w.setWindowState(state); // as the window manager's maximise would
    // Shows that the state was really entered; otherwise the wait below would pass with nothing
    // undone.
    QVERIFY(w.windowState() & state);
    // The window undoes the state from its event loop and not within the call, so this has to
    // wait.
    QTRY_VERIFY(!(w.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)));
    QTRY_COMPARE(w.frameGeometry(), normal);
    w.close();
    // All four stored numbers are whole pixels, so an untouched place gives the same file byte for
    // byte.
    QCOMPARE(f.dir.read("FORMMAIN.DAT"), file);
}

void TestMainWindow::splashDuringStartup()
{
    Fixture f;
    // Made without start(), because the hook must be in place before load(), while the splash is
    // up.
    widgets::makeForm(f.main);
    app::AboutBox* about = f.main->aboutBox();
    bool checked = false;
    f.platform.onPump = [&] {
        // The hook can run at each pump of events, and the box is hidden again by the end of
        // loading, so the checks are made at the first pump alone.
        if (checked)
            return;
        checked = true;
        QVERIFY(about->isVisible());
        QVERIFY(about->findChild<QPushButton*>("butOK")->isHidden());
        QCOMPARE(about->windowTitle(), "About " + QGuiApplication::applicationDisplayName());
        // Centred on the 15360 x 11520 test screen, whole twips.
        QVERIFY(qAbs(about->leftTw() + about->widthTw() / 2 - 7680) <= 15);
        // 5760 is half of 11520, as 7680 is half of 15360; 15 twips allow for one pixel of
        // rounding.
        QVERIFY(qAbs(about->topTw() + about->heightTw() / 2 - 5760) <= 15);
    };
    f.main->load();
    // A QVERIFY in the hook returns from the hook alone, and a hook that did not run would check
    // nothing, so this shows that it did.
    QVERIFY(checked);
    QVERIFY(!about->isVisible());
    // Hidden but still loaded: Help, About shows this same box later.
    QVERIFY(about->isLoaded());
}

void TestMainWindow::helpAboutShowsTheBoxWithOK()
{
    Fixture f;
    frmMain& w = f.start();
    app::AboutBox* about = w.aboutBox();
    const app::ProductInfo& info = app::productInfo();
    // The second round shows that OK leaves the box fit to be opened again.
    for (int round = 0; round < 2; ++round) {
        bool seen = false;
        // Triggering the entry blocks until the box closes, so the checks are queued first and run
        // in the box's event loop. The click at their end is what lets trigger() return.
        QTimer::singleShot(0, about, [&] {
            seen = true;
            QVERIFY(about->isVisible());
            QCOMPARE(about->windowModality(), Qt::ApplicationModal);
            QPushButton* ok = about->findChild<QPushButton*>("butOK");
            QVERIFY(ok->isVisible());
            QCOMPARE(about->findChild<QLabel*>("lblVersion")->text(),
                     "Version: " + app::FormatVersion(info.major, info.minor, info.revision));
            QCOMPARE(about->findChild<QLabel*>("lblProgram")->text(), QString("Vantorel"));
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        f.entry("mnuHelpAbout")->trigger();
        QVERIFY(seen);
        QVERIFY(!about->isVisible());
    }
}

void TestMainWindow::aboutClosedByTheWindowManager_data()
{
    QTest::addColumn<bool>("throughTheWindowSystem");
    QTest::newRow("close box") << true;
    QTest::newRow("close call") << false;
}

void TestMainWindow::aboutClosedByTheWindowManager()
{
    QFETCH(bool, throughTheWindowSystem);
    Fixture f;
    frmMain& w = f.start();
    // A guarded pointer turns null if the box is deleted, which closing must not do here.
    QPointer<app::AboutBox> about = w.aboutBox();
    for (int round = 0; round < 2; ++round) {
        QTimer::singleShot(0, about, [&] {
            if (throughTheWindowSystem)
                about->windowHandle()->close();
            else
                about->close();
        });
        f.entry("mnuHelpAbout")->trigger(); // returns once the box is gone
        // Carries out any deletion the close may have scheduled. Without it a box about to be
        // deleted would still look alive in the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(about);
        QVERIFY(!about->isVisible());
        QVERIFY(about->isLoaded());
    }
    bool shownAgain = false;
    QTimer::singleShot(0, about, [&] {
        shownAgain = about->isVisible() && about->findChild<QPushButton*>("butOK")->isVisible();
        QTest::mouseClick(about->findChild<QPushButton*>("butOK"), Qt::LeftButton);
    });
    f.entry("mnuHelpAbout")->trigger();
    QVERIFY(shownAgain);
    f.entry("mnuFileExit")->trigger();
    QCOMPARE(f.platform.ends, 1);
}

void TestMainWindow::theKeyboardGoesBackToTheOpener_data()
{
    QTest::addColumn<QString>("closing");
    QTest::newRow("About box, OK") << "about";
    QTest::newRow("alarm window, OK and Alarm Set!!") << "alarm OK";
    QTest::newRow("alarm window, Cancel") << "alarm Cancel";
}

void TestMainWindow::theKeyboardGoesBackToTheOpener()
{
    QFETCH(QString, closing);
    Fixture f;
    frmMain& w = f.start();
    w.activateWindow();
    // Activation is granted by the window system some time after the request, so it is waited for.
    QTRY_COMPARE(QApplication::activeWindow(), &w);
    if (closing == "about") {
        app::AboutBox* about = w.aboutBox();
        QTimer::singleShot(0, about, [&] {
            // The box has the keyboard while it is up.
            QTRY_COMPARE(QApplication::activeWindow(), about);
            QTest::mouseClick(about->findChild<QPushButton*>("butOK"), Qt::LeftButton);
        });
        f.entry("mnuHelpAbout")->trigger();
    } else {
        // Unlike the About box, the alarm window does not block here, so the test goes on at once
        // and works it directly.
        f.entry("mnuAccessoriesAlarmClock")->trigger();
        widgets::Form* setter = alarmclock::alarmWindow();
        QVERIFY(setter);
        QTRY_COMPARE(QApplication::activeWindow(), setter);
        setter->findChild<QLineEdit*>("txtAlarmTime")->setText("7:30 PM");
        setter->findChild<QPushButton*>(closing == "alarm OK" ? "cmdOK" : "cmdCancel")->click();
        QVERIFY(setter->isHidden());
    }
    QTRY_COMPARE(QApplication::activeWindow(), &w);
}

namespace {

// Searches the forms loaded now by object name and gives the first match, or null. Null right
// after a close is how the tests tell that a window has gone.
widgets::Form* loadedForm(const QString& name)
{
    for (widgets::Form* form : widgets::Form::loadedForms())
        if (form->objectName() == name)
            return form;
    return nullptr;
}

} // namespace

void TestMainWindow::windowsClosedByTheWindowManager_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<std::function<void()>>("open"); // the program's own command for it
    // Looks the pointer up at each call, because every round opens a new address book; it must be
    // called after openAddressBook().
    const auto book = [] { return address::forms().addressBook.data(); };
    QTest::newRow("address book") << "frmAddressBook" << std::function<void()>([] { address::openAddressBook(); });
    QTest::newRow("help") << "frmAddressBookHelp" << std::function<void()>([book] {
        address::openAddressBook();
        book()->mnuHelpHowToUseAddressBook_Click();
    });
    QTest::newRow("search") << "frmAddressSearch" << std::function<void()>([book] {
        address::openAddressBook();
        book()->mnuRecordSearch_Click();
    });
    QTest::newRow("work list") << "frmToDo" << std::function<void()>([] { todo::showToDo(todo::kWork); });
    QTest::newRow("home list") << "frmToDoHome" << std::function<void()>([] { todo::showToDo(todo::kHome); });
    QTest::newRow("alarm clock") << "frmAlarm_Clock" << std::function<void()>([] { alarmclock::alarmClockCommand(); });
}

void TestMainWindow::windowsClosedByTheWindowManager()
{
    QFETCH(QString, form);
    QFETCH(std::function<void()>, open);
    Fixture f;
    // The first number is the count of records. A record takes twelve lines, here a name and
    // eleven empty strings.
    f.dir.write("ADDRESS.DAT", "1,1\r\n\"Ann\"\r\n" + QByteArray("\"\"\r\n").repeated(11));
    frmMain& w = f.start();
    // Opening it again after a close must give a working window, not a leftover of the closed one.
    for (int round = 0; round < 2; ++round) {
        open();
        QPointer<widgets::Form> window = loadedForm(form);
        QVERIFY(window && window->isVisible());
        window->windowHandle()->close(); // the close box or Alt+F4
        // A closed form is deleted later, through a posted event; sending that event now lets the
        // guarded pointer turn null before it is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window); // closed: its close steps ran and it is gone
        QVERIFY(!loadedForm(form));
    }
    open();
    QVERIFY(loadedForm(form) && loadedForm(form)->isVisible());
    w.close();
    QCOMPARE(f.platform.ends, 1);
    QVERIFY(widgets::Form::loadedForms().size() <= 1); // the About box, which lives as long as the main window
}

void TestMainWindow::progressWindowStaysWhileItsJobRuns()
{
    Fixture f;
    QByteArray book = "40,1\r\n";
    for (int i = 0; i < 40; ++i)
        book += "\"Person " + QByteArray::number(i) + "\"\r\n" + QByteArray("\"\"\r\n").repeated(11);
    f.dir.write("ADDRESS.DAT", book);
    f.start();
    int tries = 0;
    // Loading the address book pumps events as it goes, and each pump tries to close the progress
    // window as a user might.
    f.platform.onPump = [&] {
        if (widgets::Form* progress = loadedForm("frmProgress")) {
            ++tries;
            progress->windowHandle()->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    address::openAddressBook();
    // The hook holds references to this function's locals, so it is removed once the load is over.
    f.platform.onPump = nullptr;
    // A second try needs the window to have survived the first.
    QVERIFY(tries > 1);
    // The load went through to the end in spite of the attempts.
    QCOMPARE(address::store().RecordCount(), 40);
    QVERIFY(!loadedForm("frmProgress"));
    address::forms().addressBook->unload();
}

namespace {

// A main window with an accessory open, and the end of run watching it.
struct RunFixture : Fixture {
    std::unique_ptr<app::EndOfRun> end;
    QPointer<StandIn> standIn;
    int closeSteps = 0;
    // True until the close steps find no file, so ended() cannot hold if they were skipped or ran
    // after the save.
    bool mainFileAtAccessoryClose = true;

    // Brings the program to its normal running state. The main window has to exist before EndOfRun
    // takes it, and setRunning() comes last because requests are held back until then.
    void run(bool busy = false)
    {
        start();
        widgets::showForm(standIn, [this] {
            ++closeSteps;
            mainFileAtAccessoryClose = dir.exists("FORMMAIN.DAT");
        }, busy);
        end = std::make_unique<app::EndOfRun>(main.data());
        end->setRunning();
    }
    // The whole sequence at once: the accessory's steps ran once and before the main window's file
    // was written, the file is there, the main window is gone or unloaded, and the platform was
    // told once to end.
    bool ended() const { return platform.ends == 1 && closeSteps == 1 && !mainFileAtAccessoryClose
                                && dir.exists("FORMMAIN.DAT") && (!main || !main->isLoaded()); }
    // EndOfRun was given the main window, so it goes before the base class disposes the forms.
    ~RunFixture() { end.reset(); }
};

} // namespace

void TestMainWindow::endOfRunClosesEveryWindow_data()
{
    QTest::addColumn<int>("signal"); // 0: Qt's quit event
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("quit event") << 0;
}

void TestMainWindow::endOfRunClosesEveryWindow()
{
    QFETCH(int, signal);
    RunFixture f;
    f.run();
    // Must come before raise(): by default each of these signals would kill the test process.
    f.end->watchSignals();
    if (signal)
        ::raise(signal);
    else
        QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
    QTRY_VERIFY(f.ended());
}

void TestMainWindow::endOfRunAnswersTheOpenBox_data()
{
    QTest::addColumn<bool>("about"); // else a Yes/No question
    QTest::newRow("About box") << true;
    QTest::newRow("question") << false;
}

void TestMainWindow::endOfRunAnswersTheOpenBox()
{
    QFETCH(bool, about);
    RunFixture f;
    f.run();
    int answer = -1;
    bool boxWasOpen = false;
    // The outer timer opens the box from within the event loop of the wait below. The inner one is
    // queued before the box blocks, so it fires in the box's own loop and asks for the end while
    // the box is up.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            boxWasOpen = QApplication::activeModalWidget() != nullptr;
            f.end->request();
        });
        if (about) {
            f.entry("mnuHelpAbout")->trigger();
        } else {
            QMessageBox box(QMessageBox::Question, "Vantorel", "Delete?", QMessageBox::Yes | QMessageBox::No);
            answer = box.exec();
        }
    });
    QTRY_VERIFY(f.ended());
    QVERIFY(boxWasOpen);
    if (!about)
        QVERIFY(answer != QMessageBox::Yes); // the answer that changes nothing
}

void TestMainWindow::endOfRunWaitsForABusyWindow_data()
{
    QTest::addColumn<bool>("store"); // a long operation at work, else a window that says no
    QTest::newRow("a window busy") << false;
    QTest::newRow("a file being read or written") << true;
}

void TestMainWindow::endOfRunWaitsForABusyWindow()
{
    QFETCH(bool, store);
    RunFixture f;
    // Just one of the two obstacles is set up: the accessory that refuses, or the busy mark made
    // below.
    f.run(!store);
    // An optional, so that the operation can be finished in the middle of the test by destroying
    // the object.
    std::optional<platform::Busy> busy;
    if (store)
        busy.emplace();
    f.end->request();
    // Retries that would have ended the run come and go.
    QSignalSpy retries(&f.end->retryTimer(), &QTimer::timeout);
    QTRY_VERIFY(retries.count() >= 3);
    QCOMPARE(f.platform.ends, 0);
    QVERIFY(f.main->isLoaded());
    // Waiting is silent: a beep every retry would be noise.
    if (store)
        QCOMPARE(f.platform.beeps, 0);
    // the load or save is done
    busy.reset();
    f.standIn->busy = false;
    QTRY_VERIFY(f.ended());
}

// A request made before setRunning() is remembered, not dropped and not tried.
void TestMainWindow::endOfRunWaitsForStartupToFinish()
{
    RunFixture f;
    // start() is used in place of run(), which would call setRunning() itself.
    f.start();
    widgets::showForm(f.standIn, [&] { ++f.closeSteps; });
    f.end = std::make_unique<app::EndOfRun>(f.main.data());
    f.end->request();
    // Nothing is due: no retry waits, and what was posted has run.
    QVERIFY(!f.end->retryTimer().isActive());
    // A marker queued after the request: once it has run, work the request posted ahead of it has
    // had its turn too.
    bool posted = false;
    QTimer::singleShot(0, [&] { posted = true; });
    QTRY_VERIFY(posted);
    QCOMPARE(f.platform.ends, 0);
    QCOMPARE(f.closeSteps, 0);
    // No second request is made: this alone must set the remembered one going.
    f.end->setRunning();
    QTRY_COMPARE(f.platform.ends, 1);
    QCOMPARE(f.closeSteps, 1);
}

// Further requests arriving while the windows are closing are counted but must not run the close
// steps again, end the program twice or leave a retry waiting.
void TestMainWindow::endOfRunAgainWhileClosingChangesNothing()
{
    RunFixture f;
    f.run();
    f.end->watchSignals();
    QSignalSpy requests(f.end.get(), &app::EndOfRun::requested);
    // Replaces the steps run() installed, so it keeps up the same two values ended() looks at.
    f.standIn->steps = [&] {
        ++f.closeSteps;
        f.mainFileAtAccessoryClose = f.dir.exists("FORMMAIN.DAT");
        ::raise(SIGTERM); // a second signal in the middle of saving
        f.end->request();
        // Handles events in the middle of the close, which gives the repeated requests a chance to
        // start a second one.
        platform::current().pumpEvents();
    };
    f.end->request();
    QTRY_VERIFY(f.ended());
    // The first request, the one made while closing and the signal's, read from its pipe.
    QTRY_COMPARE(requests.count(), 3);
    QVERIFY(!f.end->retryTimer().isActive());
    QCOMPARE(f.closeSteps, 1);
    QCOMPARE(f.platform.ends, 1);
}

// Supplies main() with a QApplication. The moc output is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
