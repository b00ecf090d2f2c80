/*
 * Tests of where a window goes when it opens and what is kept when it closes. The lower tests call
 * the two geometry functions directly: reachablePlace moves a title bar just far enough to be
 * grabbed, and placeOnScreen settles a whole frame for a stored or a new opening. The upper tests
 * send a FakeWindow through RestoredPlacement, with its .dat file in a temporary directory and the
 * screen and message boxes supplied by ScriptedPlatform. Positions are in twips, 15 to a pixel in
 * the pixel tables. Each test that touches the file makes its own directory and platform, so no
 * stored place carries over to another row.
 */
#include "common/DataDir.h"
#include "common/Placement.h"
#include "testing/TempDataDir.h"
#include "testing/ScriptedPlatform.h"

#include <QTest>

using namespace common;

// Lets Opening be a column of a test table and be read back with QFETCH. The macro has to stand
// outside any namespace, hence the full name.
Q_DECLARE_METATYPE(common::Opening)

namespace {

// A window that only remembers where it was put and in which order; `placeable` false is a
// window system that places windows itself.
struct FakeWindow : platform::WindowGeometry {
    // The tests find the stored place under this name with .dat added, so the two must change
    // together.
    QString name = "frmFake";
    // Starting at -1 rather than 0 shows whether a setter ran: several rows expect exactly 0,
    // which an untouched window would then miss.
    double left = -1, top = -1, width = 3000, height = 2000, titleBar = 300;
    bool placeable = true;
    // Grows with every setter call, so it shows the order of the calls as well as repeated ones.
    QStringList calls;
    QString formName() const override { return name; }
    double leftTw() const override { return left; }
    double topTw() const override { return top; }
    double widthTw() const override { return width; }
    double heightTw() const override { return height; }
    double titleBarHeightTw() const override { return titleBar; }
    bool canBePlaced() const override { return placeable; }
    void setLeftTw(double v) override { left = v; calls << "left"; }
    void setTopTw(double v) override { top = v; calls << "top"; }
};

// The two open steps of a restoring window.
void open(FakeWindow& w)
{
    // Order matters to the tests: after both steps a window with a file stands at its stored place
    // and one without a file stands in the centre.
    RestoredPlacement::restore(w);
    RestoredPlacement::centreIfNew(w);
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data runs first and fills a
// table, and the slot of the same name without the ending then runs once per row.
class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void centreSetsTopThenLeft();
    void reachablePlace_data();
    void reachablePlace();
    void placeOnScreen_data();
    void placeOnScreen();
    void opening_data();
    void opening();
    void unplaceableKeepsTheFile_data();
    void unplaceableKeepsTheFile();
    void closingWritesLeftThenTop();
    void closeAndReopenComesBackThere();
};

void TestPlacement::centreSetsTopThenLeft()
{
    testing::ScriptedPlatform platform;
    // Set here because the numbers below need this size. The other tests leave it alone and count
    // on a default of 15360 x 11520.
    platform.screenTwips = QSizeF(9600, 7200);
    FakeWindow w;
    Center_Form(w);
    // Half of what the window leaves free: (9600 - 3000) / 2 = 3300 across and (7200 - 2000) / 2 =
    // 2600 down.
    QCOMPARE(w.left, 3300.0);
    QCOMPARE(w.top, 2600.0);
    // Comparing the whole list also fails if either setter is called twice.
    QCOMPARE(w.calls, (QStringList{"top", "left"}));
}

// Expected places follow from a 3000 x 300 title bar of which 960 twips must show across and the
// full height down. On the single screen the left edge may thus run from 960 - 3000 = -2040 to
// 15360 - 960 = 14400, and the top from 0 to 11520 - 300 = 11220.
void TestPlacement::reachablePlace_data()
{
    QTest::addColumn<QRectF>("titleBar");
    QTest::addColumn<QList<QRectF>>("areas");
    QTest::addColumn<QPointF>("place");
    const QRectF screen(0, 0, 15360, 11520);
    const QRectF right(15360, 0, 19200, 15360); // a larger second screen to its right
    const QSizeF bar(3000, 300);
    const auto at = [&](double x, double y) { return QRectF(QPointF(x, y), bar); };
    const QList<QRectF> one{screen};
    const QList<QRectF> two{screen, right};

    QTest::newRow("inside") << at(1000, 1000) << one << QPointF(1000, 1000);
    QTest::newRow("partly off the left, grip left") << at(-2040, 1000) << one << QPointF(-2040, 1000);
    // Only 900 twips would show, so the bar moves 60 to the right and no further. It isn't brought
    // wholly onto the screen, as placeOnScreen does.
    QTest::newRow("too far off the left") << at(-2100, 1000) << one << QPointF(-2040, 1000);
    QTest::newRow("partly off the right, grip left") << at(14400, 1000) << one << QPointF(14400, 1000);
    QTest::newRow("too far off the right") << at(14500, 1000) << one << QPointF(14400, 1000);
    QTest::newRow("just above the top") << at(1000, -1) << one << QPointF(1000, 0);
    QTest::newRow("on the bottom edge") << at(1000, 11220) << one << QPointF(1000, 11220);
    QTest::newRow("just past the bottom") << at(1000, 11221) << one << QPointF(1000, 11220);
    // The two directions are limited independently: 50000 becomes 14400 and -50000 becomes 0.
    QTest::newRow("far off a corner") << at(50000, -50000) << one << QPointF(14400, 0);
    // A bar narrower than the 960 grip has to show over its whole width, so the limit is 15360 -
    // 600 = 14760.
    QTest::newRow("narrow window shows whole")
        << QRectF(15000, 0, 600, 300) << one << QPointF(14760, 0);
    QTest::newRow("below a top panel") << at(1000, 0) << QList<QRectF>{QRectF(0, 360, 15360, 11160)}
                                       << QPointF(1000, 360);
    // With 200 twips of height for a bar of 300 no place shows it all, and the top of the area
    // wins over its bottom.
    QTest::newRow("area lower than the title bar") << at(1000, 500) << QList<QRectF>{QRectF(0, 0, 15360, 200)}
                                                   << QPointF(1000, 0);
    QTest::newRow("on the second screen") << at(20000, 13000) << two << QPointF(20000, 13000);
    // The second screen ends at 15360 + 19200 = 34560, less the grip of 960.
    QTest::newRow("past the second screen") << at(40000, 1000) << two << QPointF(33600, 1000);
    // Below the smaller screen: up a little, not across to the other one.
    QTest::newRow("below the smaller screen") << at(1000, 13000) << two << QPointF(1000, 11220);
    // Of the bar 1360 twips lie on the first screen, enough for the grip, so it stays.
    QTest::newRow("straddling two screens") << at(14000, 1000) << two << QPointF(14000, 1000);
}

void TestPlacement::reachablePlace()
{
    QFETCH(QRectF, titleBar);
    QFETCH(QList<QRectF>, areas);
    QFETCH(QPointF, place);
    // The name needs its namespace: inside the class the plain name would find the test slot
    // itself. 960 twips are 64 pixels of 15.
    QCOMPARE(common::reachablePlace(titleBar, 960, areas), place);
}

void TestPlacement::placeOnScreen_data()
{
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<QSizeF>("smallest"); // empty: the window has one size
    QTest::addColumn<Opening>("opening");
    QTest::addColumn<QList<QRectF>>("areas");
    QTest::addColumn<QRectF>("placed");
    // Pixels of 15 twips; title bars 22 pixels high, grabbed over 64 pixels of their width.
    const auto px = [](double x, double y, double w, double h) { return QRectF(x * 15, y * 15, w * 15, h * 15); };
    const QList<QRectF> small{px(0, 0, 800, 600)};
    const QList<QRectF> one{px(0, 0, 1024, 768)};
    const QList<QRectF> two{px(0, 0, 1024, 768), px(1024, 0, 1280, 1024)}; // a larger screen to the right
    // A default QSizeF is -1 x -1 and so not valid, which marks a window of one size. The 0 x 0
    // below is valid and means that the window may shrink to anything.
    const QSizeF fixed;
    const QSizeF shrinks(0, 0);
    const Opening stored = Opening::Stored;
    const Opening fresh = Opening::New;

    // The main window parked at 1000,700 on 1280 x 800, then started on 800 x 600.
    QTest::newRow("stored off a smaller screen") << px(1000, 700, 228, 87) << fixed << stored << small
                                                 << px(572, 513, 228, 87);
    // Out of reach, so it comes back whole: 1024 - 400 = 624. The height of 100 was fine and is
    // kept.
    QTest::newRow("stored off to the right") << px(1100, 100, 400, 300) << fixed << stored << one
                                             << px(624, 100, 400, 300);
    QTest::newRow("stored below") << px(100, 900, 400, 300) << fixed << stored << one << px(100, 468, 400, 300);
    QTest::newRow("stored above") << px(100, -400, 400, 300) << fixed << stored << one << px(100, 0, 400, 300);
    QTest::newRow("stored off to the left") << px(-2000, 100, 400, 300) << fixed << stored << one
                                            << px(0, 100, 400, 300);
    QTest::newRow("stored on 1280 x 1024, far off") << px(2667, 2000, 228, 87) << fixed << stored << one
                                                    << px(796, 681, 228, 87);
    // Some of it shows, but less of its title bar than can be grabbed: a sliver is no place.
    QTest::newRow("stored sliver at the right") << px(1000, 100, 400, 300) << fixed << stored << one
                                                << px(624, 100, 400, 300);
    QTest::newRow("stored sliver at the bottom") << px(100, 760, 400, 300) << fixed << stored << one
                                                 << px(100, 468, 400, 300);
    QTest::newRow("stored title bar just above") << px(100, -1, 400, 300) << fixed << stored << one
                                                 << px(100, 0, 400, 300);

    // Where the user left it, partly off an edge with the title bar in reach.
    QTest::newRow("stored partly off the left stays") << px(-336, 100, 400, 300) << fixed << stored << one
                                                      << px(-336, 100, 400, 300);
    QTest::newRow("stored partly off the right stays") << px(960, 100, 400, 300) << fixed << stored << one
                                                       << px(960, 100, 400, 300);
    QTest::newRow("stored partly off the bottom stays") << px(100, 746, 400, 300) << fixed << stored << one
                                                        << px(100, 746, 400, 300);
    QTest::newRow("stored inside stays") << px(100, 100, 400, 300) << fixed << stored << one
                                         << px(100, 100, 400, 300);
    QTest::newRow("stored on the second screen stays") << px(1500, 800, 400, 300) << fixed << stored << two
                                                       << px(1500, 800, 400, 300);
    QTest::newRow("stored straddling two screens stays") << px(900, 100, 400, 300) << fixed << stored << two
                                                         << px(900, 100, 400, 300);
    // The right end of both screens is 1024 + 1280 = 2304, less the width of 400.
    QTest::newRow("stored past the second screen") << px(2500, 100, 400, 300) << fixed << stored << two
                                                   << px(1904, 100, 400, 300);
    // The larger screen is tall enough for this top, but the window would have to go 924 pixels
    // across to reach it. Going up to 768 - 300 = 468 takes 432.
    QTest::newRow("stored below the smaller screen") << px(100, 900, 400, 300) << fixed << stored << two
                                                     << px(100, 468, 400, 300);

    // Too big for the screen: smaller where it can be made so, else title bar and left edge on it.
    QTest::newRow("stored too tall, shrinks") << px(100, 900, 400, 900) << shrinks << stored << one
                                              << px(100, 0, 400, 768);
    // The height may fall from 900 to 800 and no lower, still more than the screen's 768. The top
    // then goes to 0 and the rest hangs off the bottom.
    QTest::newRow("stored too tall, down to its smallest") << px(100, 900, 400, 900) << QSizeF(0, 800 * 15)
                                                           << stored << one << px(100, 0, 400, 800);
    QTest::newRow("stored too wide, one size") << px(1100, 100, 1100, 300) << fixed << stored << one
                                               << px(0, 100, 1100, 300);

    // Opened anew (centred, or at the top edge): the whole window, whatever of it would show.
    QTest::newRow("new inside") << px(312, 234, 400, 300) << fixed << fresh << one << px(312, 234, 400, 300);
    // The same frame stays put as a stored one above. A new window must show whole, so it moves to
    // 624.
    QTest::newRow("new partly off the right") << px(960, 100, 400, 300) << fixed << fresh << one
                                              << px(624, 100, 400, 300);
    // The Work list centred at 2x on 1366 x 768 (683 x 384), and at 144 dpi on 1024 x 600.
    QTest::newRow("new taller than 2x 1366 x 768") << px(143, -22, 397, 428) << shrinks << fresh
                                                   << QList<QRectF>{px(0, 0, 683, 384)} << px(143, 0, 397, 384);
    QTest::newRow("new taller, one size") << px(143, -22, 397, 428) << fixed << fresh
                                          << QList<QRectF>{px(0, 0, 683, 384)} << px(143, 0, 397, 428);
    QTest::newRow("new taller than 144 dpi 1024 x 600") << QRectF(2140, -90, 5960, 6180) << shrinks << fresh
                                                        << QList<QRectF>{QRectF(0, 0, 10240, 6000)}
                                                        << QRectF(2140, 0, 5960, 6000);
    // A height of 900 fits only the screen of 1024, and 100 + 900 = 1000 keeps its top. Moving
    // across is preferred to shrinking to 768 on the nearer screen.
    QTest::newRow("new, whole only on the larger screen") << px(-100, 100, 400, 900) << shrinks << fresh << two
                                                          << px(1024, 100, 400, 900);
    QTest::newRow("new under a top panel") << px(398, 0, 228, 87) << fixed << fresh
                                           << QList<QRectF>{px(0, 24, 1024, 744)} << px(398, 24, 228, 87);
}

void TestPlacement::placeOnScreen()
{
    QFETCH(QRectF, frame);
    QFETCH(QSizeF, smallest);
    QFETCH(Opening, opening);
    QFETCH(QList<QRectF>, areas);
    QFETCH(QRectF, placed);
    // A window of one size passes its own size as the smallest, so nothing can be taken off it.
    // The title bar is 22 pixels and the grip 64, both turned into twips.
    const QRectF got = common::placeOnScreen(frame, 22 * 15, smallest.isValid() ? smallest : frame.size(), opening,
                                             64 * 15, areas);
    QCOMPARE(got, placed);
}

void TestPlacement::opening_data()
{
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("top");
    // Number of message boxes expected: 1 where the file ends before both values are read, 0 where
    // a value is merely unusable.
    QTest::addColumn<int>("boxes");
    // Screen 15360 x 11520, window 3000 x 2000: centred at 6180, 4760.
    QTest::newRow("no file centres") << false << QByteArray() << 6180.0 << 4760.0 << 0;
    QTest::newRow("stored place") << true << QByteArray("1365\r\n1200\r\n") << 1365.0 << 1200.0 << 0;
    QTest::newRow("partly off the left edge") << true << QByteArray("-300\r\n200\r\n") << -300.0 << 200.0 << 0;
    QTest::newRow("one line 500") << true << QByteArray("500\r\n") << 500.0 << 0.0 << 1;
    // An empty file is not the same as no file: the window goes to 0, 0 with a message, not to the
    // centre.
    QTest::newRow("empty file stays top left") << true << QByteArray() << 0.0 << 0.0 << 1;
    QTest::newRow("left quoted by a hand edit") << true << QByteArray("\"700\"\r\n10\r\n") << 700.0 << 10.0 << 0;
    QTest::newRow("left that is no number") << true << QByteArray("\"far\"\r\n10\r\n") << 0.0 << 10.0 << 0;
    QTest::newRow("left NaN") << true << QByteArray("NaN\r\n10\r\n") << 0.0 << 10.0 << 0;
    QTest::newRow("left quoted inf") << true << QByteArray("\"inf\"\r\n10\r\n") << 0.0 << 10.0 << 0;
    // Counts as no number and gives 0. The 30000 further down is a real place and is brought back
    // to the right edge instead.
    QTest::newRow("left beyond any screen") << true << QByteArray("1e300\r\n10\r\n") << 0.0 << 10.0 << 0;
    // The title bar (3000 x 300) is grabbed over at least 64 pixels (960 twips) of its width;
    // a window that shows less comes back whole.
    QTest::newRow("far right") << true << QByteArray("30000\r\n1200\r\n") << 12360.0 << 1200.0 << 0;
    QTest::newRow("far below") << true << QByteArray("1365\r\n40000\r\n") << 1365.0 << 9520.0 << 0;
    QTest::newRow("above the top") << true << QByteArray("1365\r\n-300\r\n") << 1365.0 << 0.0 << 0;
    // Only 3000 - 2900 = 100 twips would show, so the window returns whole to 0. The next row
    // shows exactly 960 and is left alone.
    QTest::newRow("mostly off the left edge") << true << QByteArray("-2900\r\n200\r\n") << 0.0 << 200.0 << 0;
    QTest::newRow("grip left of the left edge stays") << true << QByteArray("-2040\r\n200\r\n") << -2040.0 << 200.0 << 0;
    QTest::newRow("saved on a larger screen") << true << QByteArray("17000\r\n14000\r\n") << 12360.0 << 9520.0 << 0;
    QTest::newRow("off above and to the left") << true << QByteArray("-30000\r\n-30000\r\n") << 0.0 << 0.0 << 0;
}

void TestPlacement::opening()
{
    QFETCH(bool, hasFile);
    QFETCH(QByteArray, content);
    QFETCH(double, left);
    QFETCH(double, top);
    QFETCH(int, boxes);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    if (hasFile)
        dir.write("frmFake.dat", content);
    FakeWindow w;
    // The file has to be written before this, as the place is read while opening.
    open(w);
    QCOMPARE(w.left, left);
    QCOMPARE(w.top, top);
    QCOMPARE(platform.boxes.size(), boxes);
    if (hasFile)
        QCOMPARE(dir.read("frmFake.dat"), content); // only closing writes it
}

void TestPlacement::unplaceableKeepsTheFile_data()
{
    // The place that must be in the file after closing. With a file it equals the content, even
    // for values that a placeable window would have corrected.
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<QByteArray>("stored");
    // What a Wayland client reads back as its place, never where the window is.
    QTest::newRow("frame offset") << QByteArray("-450\r\n-45\r\n") << QByteArray("-450\r\n-45\r\n");
    QTest::newRow("off the screen") << QByteArray("30000\r\n40000\r\n") << QByteArray("30000\r\n40000\r\n");
    QTest::newRow("a place from X11") << QByteArray("1365\r\n1200\r\n") << QByteArray("1365\r\n1200\r\n");
    // Screen 15360 x 11520, window 3000 x 2000.
    QTest::newRow("first opening stores the centre") << QByteArray() << QByteArray("6180\r\n4760\r\n");
}

void TestPlacement::unplaceableKeepsTheFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, stored);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    if (!content.isEmpty())
        dir.write("frmFake.dat", content);
    FakeWindow w;
    // Has to be set before opening, since both the opening and the closing step are meant to see a
    // window that can't be placed.
    w.placeable = false;
    open(w);
    // The window system moved it somewhere else meanwhile; a placeable window would store that.
    RestoredPlacement::store(w);
    QCOMPARE(dir.read("frmFake.dat"), stored);
    QVERIFY(platform.boxes.isEmpty());
}

void TestPlacement::closingWritesLeftThenTop()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    FakeWindow w;
    // Together with 1365.5 below this pins the rounding: rounding halves up would give 1365 here,
    // and cutting off the fraction would give 1365 there.
    w.left = 1364.5; // halves go to the even neighbour
    w.top = 1200.4;
    RestoredPlacement::store(w);
    QCOMPARE(dir.read("frmFake.dat"), QByteArray("1364\r\n1200\r\n"));
    w.left = 1365.5;
    // The second store replaces the file's content rather than adding to it.
    RestoredPlacement::store(w);
    QCOMPARE(dir.read("frmFake.dat"), QByteArray("1366\r\n1200\r\n"));
}

void TestPlacement::closeAndReopenComesBackThere()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    FakeWindow first;
    open(first);
    QCOMPARE(first.left, 6180.0);
    // Stands in for the user moving the window. Both values lie well inside the screen, so
    // reopening has no reason to correct them.
    first.left = 1365;
    first.top = 1200;
    RestoredPlacement::store(first);

    FakeWindow second;
    open(second);
    QCOMPARE(second.left, 1365.0);
    QCOMPARE(second.top, 1200.0);

    // Without the file the window counts as new again, which shows that the place was kept in the
    // file and nowhere else.
    QFile::remove(dir.path("frmFake.dat"));
    FakeWindow third;
    open(third);
    QCOMPARE(third.left, 6180.0);
    QVERIFY(platform.boxes.isEmpty());
}

// Runs with a QCoreApplication and no display, which is enough as the window and the platform are
// fakes. The moc include below is needed because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestPlacement)
#include "tst_placement.moc"
