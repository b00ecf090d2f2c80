#include "common/DataDir.h"
#include "common/Placement.h"
#include "support/TempDataDir.h"
#include "ui/ScriptedPlatform.h"

#include <QTest>

using namespace common;

namespace {

// A window that only remembers where it was put and in which order.
struct FakeWindow : ui::WindowGeometry {
    QString name = "frmFake";
    double left = -1, top = -1, width = 3000, height = 2000;
    QStringList calls;
    QString formName() const override { return name; }
    double leftTw() const override { return left; }
    double topTw() const override { return top; }
    double widthTw() const override { return width; }
    double heightTw() const override { return height; }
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
    void opening_data();
    void opening();
    void closingWritesLeftThenTop();
    void closeAndReopenComesBackThere();
};

void TestPlacement::centreSetsTopThenLeft()
{
    ui::ScriptedPlatform platform;
    platform.screenTwips = QSizeF(9600, 7200);
    FakeWindow w;
    Center_Form(w);
    QCOMPARE(w.left, 3300.0);
    QCOMPARE(w.top, 2600.0);
    QCOMPARE(w.calls, (QStringList{"top", "left"}));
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
}

void TestPlacement::opening()
{
    QFETCH(bool, hasFile);
    QFETCH(QByteArray, content);
    QFETCH(double, left);
    QFETCH(double, top);
    QFETCH(int, boxes);
    TempDataDir dir;
    ui::ScriptedPlatform platform;
    if (hasFile)
        dir.write("frmFake.dat", content);
    FakeWindow w;
    open(w);
    QCOMPARE(w.left, left);
    QCOMPARE(w.top, top);
    QCOMPARE(platform.boxes.size(), boxes);
}

void TestPlacement::closingWritesLeftThenTop()
{
    TempDataDir dir;
    ui::ScriptedPlatform platform;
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
    TempDataDir dir;
    ui::ScriptedPlatform platform;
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
