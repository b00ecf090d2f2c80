#include "common/DataDir.h"
#include "common/Placement.h"
#include "testing/TempDataDir.h"
#include "testing/ScriptedPlatform.h"

#include <QTest>

using namespace common;

namespace {

// A window that only remembers where it was put and in which order.
struct FakeWindow : platform::WindowGeometry {
    QString name = "frmFake";
    double left = -1, top = -1, width = 3000, height = 2000, titleBar = 300;
    QStringList calls;
    QString formName() const override { return name; }
    double leftTw() const override { return left; }
    double topTw() const override { return top; }
    double widthTw() const override { return width; }
    double heightTw() const override { return height; }
    double titleBarHeightTw() const override { return titleBar; }
    void setLeftTw(double v) override { left = v; calls << "left"; }
    void setTopTw(double v) override { top = v; calls << "top"; }
};

// The two open steps of a restoring window.
void open(FakeWindow& w)
{
    RestoredPlacement::restore(w);
    RestoredPlacement::centreIfNew(w);
}

} // namespace

class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void centreSetsTopThenLeft();
    void reachablePlace_data();
    void reachablePlace();
    void opening_data();
    void opening();
    void closingWritesLeftThenTop();
    void closeAndReopenComesBackThere();
};

void TestPlacement::centreSetsTopThenLeft()
{
    testing::ScriptedPlatform platform;
    platform.screenTwips = QSizeF(9600, 7200);
    FakeWindow w;
    Center_Form(w);
    QCOMPARE(w.left, 3300.0);
    QCOMPARE(w.top, 2600.0);
    QCOMPARE(w.calls, (QStringList{"top", "left"}));
}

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
    QTest::newRow("too far off the left") << at(-2100, 1000) << one << QPointF(-2040, 1000);
    QTest::newRow("partly off the right, grip left") << at(14400, 1000) << one << QPointF(14400, 1000);
    QTest::newRow("too far off the right") << at(14500, 1000) << one << QPointF(14400, 1000);
    QTest::newRow("just above the top") << at(1000, -1) << one << QPointF(1000, 0);
    QTest::newRow("on the bottom edge") << at(1000, 11220) << one << QPointF(1000, 11220);
    QTest::newRow("just past the bottom") << at(1000, 11221) << one << QPointF(1000, 11220);
    QTest::newRow("far off a corner") << at(50000, -50000) << one << QPointF(14400, 0);
    QTest::newRow("narrow window shows whole")
        << QRectF(15000, 0, 600, 300) << one << QPointF(14760, 0);
    QTest::newRow("below a top panel") << at(1000, 0) << QList<QRectF>{QRectF(0, 360, 15360, 11160)}
                                       << QPointF(1000, 360);
    QTest::newRow("area lower than the title bar") << at(1000, 500) << QList<QRectF>{QRectF(0, 0, 15360, 200)}
                                                   << QPointF(1000, 0);
    QTest::newRow("on the second screen") << at(20000, 13000) << two << QPointF(20000, 13000);
    QTest::newRow("past the second screen") << at(40000, 1000) << two << QPointF(33600, 1000);
    // Below the smaller screen: up a little, not across to the other one.
    QTest::newRow("below the smaller screen") << at(1000, 13000) << two << QPointF(1000, 11220);
    QTest::newRow("straddling two screens") << at(14000, 1000) << two << QPointF(14000, 1000);
}

void TestPlacement::reachablePlace()
{
    QFETCH(QRectF, titleBar);
    QFETCH(QList<QRectF>, areas);
    QFETCH(QPointF, place);
    QCOMPARE(common::reachablePlace(titleBar, 960, areas), place);
}

void TestPlacement::opening_data()
{
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("top");
    QTest::addColumn<int>("boxes");
    // Screen 15360 x 11520, window 3000 x 2000: centred at 6180, 4760.
    QTest::newRow("no file centres") << false << QByteArray() << 6180.0 << 4760.0 << 0;
    QTest::newRow("stored place") << true << QByteArray("1365\r\n1200\r\n") << 1365.0 << 1200.0 << 0;
    QTest::newRow("partly off the left edge") << true << QByteArray("-300\r\n200\r\n") << -300.0 << 200.0 << 0;
    QTest::newRow("one line 500") << true << QByteArray("500\r\n") << 500.0 << 0.0 << 1;
    QTest::newRow("empty file stays top left") << true << QByteArray() << 0.0 << 0.0 << 1;
    QTest::newRow("left quoted by a hand edit") << true << QByteArray("\"700\"\r\n10\r\n") << 700.0 << 10.0 << 0;
    QTest::newRow("left that is no number") << true << QByteArray("\"far\"\r\n10\r\n") << 0.0 << 10.0 << 0;
    QTest::newRow("left NaN") << true << QByteArray("NaN\r\n10\r\n") << 0.0 << 10.0 << 0;
    QTest::newRow("left quoted inf") << true << QByteArray("\"inf\"\r\n10\r\n") << 0.0 << 10.0 << 0;
    QTest::newRow("left beyond any screen") << true << QByteArray("1e300\r\n10\r\n") << 0.0 << 10.0 << 0;
    // The title bar (3000 x 300) is grabbed over at least 64 pixels (960 twips) of its width.
    QTest::newRow("far right") << true << QByteArray("30000\r\n1200\r\n") << 14400.0 << 1200.0 << 0;
    QTest::newRow("far below") << true << QByteArray("1365\r\n40000\r\n") << 1365.0 << 11220.0 << 0;
    QTest::newRow("above the top") << true << QByteArray("1365\r\n-300\r\n") << 1365.0 << 0.0 << 0;
    QTest::newRow("mostly off the left edge") << true << QByteArray("-2900\r\n200\r\n") << -2040.0 << 200.0 << 0;
    QTest::newRow("saved on a larger screen") << true << QByteArray("17000\r\n14000\r\n") << 14400.0 << 11220.0 << 0;
    QTest::newRow("off above and to the left") << true << QByteArray("-30000\r\n-30000\r\n") << -2040.0 << 0.0 << 0;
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
    open(w);
    QCOMPARE(w.left, left);
    QCOMPARE(w.top, top);
    QCOMPARE(platform.boxes.size(), boxes);
    if (hasFile)
        QCOMPARE(dir.read("frmFake.dat"), content); // only closing writes it
}

void TestPlacement::closingWritesLeftThenTop()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    FakeWindow w;
    w.left = 1364.5; // halves go to the even neighbour
    w.top = 1200.4;
    RestoredPlacement::store(w);
    QCOMPARE(dir.read("frmFake.dat"), QByteArray("1364\r\n1200\r\n"));
    w.left = 1365.5;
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
    first.left = 1365;
    first.top = 1200;
    RestoredPlacement::store(first);

    FakeWindow second;
    open(second);
    QCOMPARE(second.left, 1365.0);
    QCOMPARE(second.top, 1200.0);

    QFile::remove(dir.path("frmFake.dat"));
    FakeWindow third;
    open(third);
    QCOMPARE(third.left, 6180.0);
    QVERIFY(platform.boxes.isEmpty());
}

QTEST_GUILESS_MAIN(TestPlacement)
#include "tst_placement.moc"
