/*
 * Compares the application style, after widgets::deferStyleIcons() has been applied to it, with an
 * untouched instance of the same style. The first test shows that a window with a menu bar can
 * open without loading an image plugin; the others ask both styles for the same icons and expect
 * identical pictures. The order matters, since those comparisons do load images.
 */
#include "widgets/DeferredIcons.h"

#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>

#include <memory>

// The menu bar's overflow arrow is read when first used, and is then the style's own icon.
class TestDeferredIcons : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test runs the slots in the order they are declared here, after initTestCase.
    void menuBarReadsNoImage();
    void sameAsTheStyle_data();
    void sameAsTheStyle();
    void otherIconsUntouched();

private:
    std::unique_ptr<QStyle> plain;
};

namespace {

// Looks for the imageformats plugin directory among the files mapped into this process, which
// Linux lists in /proc/self/maps. If that file cannot be opened, the answer is false.
bool imagePluginLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

} // namespace

void TestDeferredIcons::initTestCase()
{
    // A plugin loaded this early would make the check in menuBarReadsNoImage meaningless.
    QVERIFY(!imagePluginLoaded());
    // A second instance of the same style, made by name before the icons are deferred, serves as
    // the reference.
    plain.reset(QStyleFactory::create(QApplication::style()->name()));
    QVERIFY(plain);
    widgets::deferStyleIcons();
}

// Must run first: once any image is read, the plugins stay loaded.
void TestDeferredIcons::menuBarReadsNoImage()
{
    QWidget window;
    auto* bar = new QMenuBar(&window);
    bar->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"));
    window.resize(300, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!imagePluginLoaded());
}

void TestDeferredIcons::sameAsTheStyle_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<qreal>("scale");
    const auto h = int(QStyle::SP_ToolBarHorizontalExtensionButton);
    const auto v = int(QStyle::SP_ToolBarVerticalExtensionButton);
    QTest::newRow("horizontal") << h << Qt::LeftToRight << 1.0;
    QTest::newRow("horizontal, right to left") << h << Qt::RightToLeft << 1.0;
    QTest::newRow("horizontal, scale 2") << h << Qt::LeftToRight << 2.0;
    QTest::newRow("horizontal, scale 1.5") << h << Qt::LeftToRight << 1.5;
    QTest::newRow("vertical") << v << Qt::LeftToRight << 1.0;
}

void TestDeferredIcons::sameAsTheStyle()
{
    QFETCH(int, which);
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(qreal, scale);
    QStyleOption option;
    option.direction = direction;
    const auto pixmap = QStyle::StandardPixmap(which);
    const QIcon deferred = QApplication::style()->standardIcon(pixmap, &option);
    const QIcon own = plain->standardIcon(pixmap, &option);
    // Two null icons would agree in each comparison below, so the reference must be a real one.
    QVERIFY(!own.isNull());
    QCOMPARE(deferred.isNull(), false);
    QCOMPARE(deferred.availableSizes(), own.availableSizes());
    for (const int side : {8, 16, 24, 32, 64}) {
        const QSize size(side, side);
        QCOMPARE(deferred.actualSize(size), own.actualSize(size));
        // The scale is the device pixel ratio: 24 at 1.5 asks for a picture of up to 36 pixels a
        // side.
        const QPixmap a = deferred.pixmap(size, scale);
        const QPixmap b = own.pixmap(size, scale);
        QCOMPARE(a.size(), b.size());
        QCOMPARE(a.devicePixelRatio(), b.devicePixelRatio());
        QCOMPARE(a.toImage(), b.toImage());
        // Disabled and active pictures are derived from the normal one, so they are compared too.
        for (const QIcon::Mode mode : {QIcon::Disabled, QIcon::Active})
            QCOMPARE(deferred.pixmap(size, scale, mode).toImage(), own.pixmap(size, scale, mode).toImage());
    }
}

void TestDeferredIcons::otherIconsUntouched()
{
    // This icon is not one of the two extension arrows and must look the same as in the untouched
    // style.
    const QIcon deferred = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    const QIcon own = plain->standardIcon(QStyle::SP_MessageBoxWarning);
    QCOMPARE(deferred.pixmap(32).toImage(), own.pixmap(32).toImage());
}

QTEST_MAIN(TestDeferredIcons)
#include "tst_deferredicons.moc"
