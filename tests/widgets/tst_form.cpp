/*
 * Checks how the program's windows load, unload, size themselves and open. Most tests first put a
 * ScriptedPlatform in place, because the scale and screen size that twips are worked out from are
 * set there; the message box test runs on the real Qt platform instead. Windows opened through
 * showForm live in a slot and in the shared set of loaded forms, so a test that opens them must
 * also unload or dispose of them. Framing is done by the window manager after show(), so checks on
 * outer sizes first wait until the frame differs from the inside.
 */
#include "widgets/Form.h"
#include "address/forms/AddressForms.h"
#include "address/forms/frmAddressBook.h"
#include "address/forms/frmAddressSearch.h"
#include "address/forms/frmProgress.h"
#include "alarmclock/forms/frmAlarm_Clock.h"
#include "app/forms/AboutBox.h"
#include "app/forms/frmMain.h"
#include "platform_qt/QtPlatform.h"
#include "testing/ScriptedPlatform.h"
#include "testing/TempDataDir.h"
#include "todo/forms/frmToDo.h"

#include <QApplication>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

namespace {

// Counts its open and close steps.
class Counted : public widgets::Form {
public:
    // The counters belong to the caller, because the window is deleted once unloaded and the
    // counts must still be readable then.
    explicit Counted(int* opens, int* closes) : widgets::Form("frmCounted"), opens(opens), closes(closes) {}
    int* opens;
    int* closes;

protected:
    void Form_Load() override { ++*opens; }
    void Form_Unload() override { ++*closes; }
};

// Opens the named window the way the program does, the main window already up.
widgets::Form* openFirst(const QString& name, app::frmMain& main, QPointer<address::frmProgress>& progress)
{
    if (name == "frmMain")
        return &main;
    if (name == "AboutBox")
        return main.aboutBox(); // placed as the splash of the start-up
    // Three of the names share this prefix. The help and search windows are reached through menu
    // handlers of the address book, so the book has to be open before either of them.
    if (name.startsWith("frmAddress"))
        address::openAddressBook();
    if (name == "frmAddressBook")
        return address::forms().addressBook;
    if (name == "frmAddressBookHelp") {
        address::forms().addressBook->mnuHelpHowToUseAddressBook_Click();
        return address::forms().help;
    }
    if (name == "frmAddressSearch") {
        address::forms().addressBook->mnuRecordSearch_Click();
        return address::forms().search;
    }
    // The slot belongs to the caller, which keeps the window reachable after this function
    // returns.
    if (name == "frmProgress")
        return widgets::showForm(progress);
    if (name == "frmToDo")
        return todo::showToDo(todo::kWork);
    if (name == "frmToDoHome")
        return todo::showToDo(todo::kHome);
    if (name == "frmAlarm_Clock") {
        alarmclock::alarmClockCommand();
        return alarmclock::alarmWindow();
    }
    // A name that matches no branch gives null, and the caller's check then fails the row.
    return nullptr;
}

} // namespace

// Each slot runs as a test of its own. A slot ending in _data fills the table for the slot with
// the same stem, which then runs once for each row.
class TestForm : public QObject {
    Q_OBJECT
private slots:
    void loadRunsOpenStepsOnce();
    void closeRunsCloseStepsAndUnloads();
    void outerSizeComesOutAsAsked();
    void twipsFollowTheScreen_data();
    void twipsFollowTheScreen();
    void maximisedReadsAsNormal_data();
    void maximisedReadsAsNormal();
    void boxIsNeverUnderASplash_data();
    void boxIsNeverUnderASplash();
    void smallerOnlyWhereItCanBe_data();
    void smallerOnlyWhereItCanBe();
    void firstOpeningIsOnTheScreen_data();
    void firstOpeningIsOnTheScreen();
};

void TestForm::loadRunsOpenStepsOnce()
{
    testing::ScriptedPlatform platform;
    int opens = 0, closes = 0;
    QPointer<Counted> slot;
    // The slot starts empty, so this call creates the window and passes the counters to its
    // constructor. The second call finds the slot filled and must hand back the same window
    // without running the open steps again.
    Counted* first = widgets::showForm(slot, &opens, &closes);
    Counted* again = widgets::showForm(slot, &opens, &closes);
    QCOMPARE(again, first);
    QCOMPARE(opens, 1);
    QVERIFY(first->isVisible());
    QVERIFY(widgets::Form::loadedForms().contains(first));
    first->hide(); // hiding keeps it loaded with its contents
    QCOMPARE(widgets::showForm(slot, &opens, &closes), first);
    QCOMPARE(opens, 1);
    // The counters are local to this test, and the close step writes through a pointer to one of
    // them, so the window must be unloaded before they go out of scope.
    first->unload();
}

void TestForm::closeRunsCloseStepsAndUnloads()
{
    testing::ScriptedPlatform platform;
    int opens = 0, closes = 0;
    QPointer<Counted> slot;
    Counted* first = widgets::showForm(slot, &opens, &closes);
    // An accepted close runs the close step and takes the window off the loaded list at once. The
    // window object is still read below, so its deletion must not happen inside close() itself.
    QVERIFY(first->close());
    QCOMPARE(closes, 1);
    QVERIFY(!first->isLoaded());
    QVERIFY(!widgets::Form::loadedForms().contains(first));
    first->close(); // closing a closed window runs nothing
    QCOMPARE(closes, 1);

    // The next opening is a fresh window with its open steps.
    Counted* second = widgets::showForm(slot, &opens, &closes);
    QCOMPARE(opens, 2);
    QVERIFY(second->isLoaded());
    // The slot has to name the new window, not the one being deleted.
    QTRY_VERIFY(!slot.isNull() && slot == second);
    second->unload();
    QCOMPARE(closes, 2);
    QTRY_VERIFY(slot.isNull()); // unloading deletes the window
}

void TestForm::outerSizeComesOutAsAsked()
{
    testing::ScriptedPlatform platform;
    widgets::Form form("frmSized");
    form.setWidthTw(3000);
    form.setHeightTw(1500);
    form.show();
    // Once framed, the frame is inside the asked-for size, not added to it.
    QTRY_VERIFY(form.frameGeometry().size() != form.size());
    // The outer size is read back in twips and must equal the request exactly, with no rounding
    // left over from the frame.
    QCOMPARE(form.widthTw(), 3000.0);
    QCOMPARE(form.heightTw(), 1500.0);
    // At 15 twips a pixel, 3000 twips make 200 pixels for the whole frame, so the inside has to be
    // narrower than 200.
    QVERIFY(form.width() < 200);
}

void TestForm::twipsFollowTheScreen_data()
{
    QTest::addColumn<double>("twipsPerPixel");
    QTest::addColumn<int>("pixels");
    // The expected width is 3000 twips divided by the scale: 3000 / 15 = 200, 3000 / 10 = 300 and
    // 3000 / 7.5 = 400 pixels.
    QTest::newRow("96 dpi") << 15.0 << 200;
    QTest::newRow("144 dpi") << 10.0 << 300;
    QTest::newRow("192 dpi") << 7.5 << 400;
}

void TestForm::twipsFollowTheScreen()
{
    QFETCH(double, twipsPerPixel);
    QFETCH(int, pixels);
    testing::ScriptedPlatform platform;
    platform.twipsPerPixel = twipsPerPixel;
    QWidget w;
    // The numbers are left, top, width and height in twips. The left edge is half the width, which
    // is why x is expected at pixels / 2: at 7.5 twips a pixel, 1500 twips give x = 200 for a
    // width of 400.
    widgets::Form::place(&w, 1500, 750, 3000, 300);
    QCOMPARE(w.width(), pixels);
    QCOMPARE(w.x(), pixels / 2);
    // Converting the pixel position back must give the twips that went in, or a stored position
    // would drift each time it is saved and restored.
    QCOMPARE(platform::roundTwips(platform::pixelsToTwipsX(w.x())), 1500);
}

void TestForm::maximisedReadsAsNormal_data()
{
    QTest::addColumn<Qt::WindowState>("state");
    QTest::addColumn<bool>("maximiseBox");
    // With a maximise box the window may really grow; without one it has to return to its normal
    // state. Both states are tried each way, and the readings must come out the same in all four
    // rows.
    QTest::newRow("maximised, maximise box") << Qt::WindowMaximized << true;
    QTest::newRow("full screen, maximise box") << Qt::WindowFullScreen << true;
    QTest::newRow("maximised, no maximise box") << Qt::WindowMaximized << false;
    QTest::newRow("full screen, no maximise box") << Qt::WindowFullScreen << false;
}

void TestForm::maximisedReadsAsNormal()
{
    QFETCH(Qt::WindowState, state);
    QFETCH(bool, maximiseBox);
    testing::ScriptedPlatform platform;
    widgets::Form form("frmPlain");
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (maximiseBox)
        flags |= Qt::WindowMaximizeButtonHint;
    form.setWindowFlags(flags);
    form.resize(300, 200);
    // At 15 twips a pixel these are whole pixels, 1365 / 15 = 91 and 1200 / 15 = 80, so rounding
    // cannot blur the comparison.
    form.moveTw(1365, 1200);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Reads the window afresh on each call, so the same six values can be taken before and after
    // the state change.
    const auto readings = [&] {
        return QList<double>{form.leftTw(), form.topTw(), form.widthTw(), form.heightTw(), form.clientWidthTw(),
                             form.innerHeightTw()};
    };
    const QList<double> normal = readings();
    const QRect normalFrame = form.frameGeometry();

    form.setWindowState(state); // as the window manager would
    if (maximiseBox) {
        // The width was set to 300, so growing past it proves that the window really changed. The
        // readings compared at the end are then known to differ from its present size.
        QTRY_VERIFY(form.width() > 300);
        QVERIFY(form.windowState() & state);
    } else {
        // The form has to drop the state by itself, and the frame must return to exactly where it
        // was.
        QTRY_VERIFY(!(form.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)));
        QTRY_COMPARE(form.frameGeometry(), normalFrame);
    }
    // What gets stored is the place and size the window returns to.
    QCOMPARE(readings(), normal);
}

void TestForm::boxIsNeverUnderASplash_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("shownWithTheBox");
    // The second column tells whether the other window should still be visible while the box is
    // up: a splash has to be hidden, an ordinary window is left alone.
    QTest::newRow("splash") << int(Qt::SplashScreen) << false;
    QTest::newRow("ordinary window") << int(Qt::Window) << true;
}

void TestForm::boxIsNeverUnderASplash()
{
    QFETCH(int, type);
    QFETCH(bool, shownWithTheBox);
    // A splash bypasses the window manager and so stays above every window it manages.
    QWidget other(nullptr, Qt::WindowType(type) | Qt::X11BypassWindowManagerHint);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    // The real platform is needed here, because the test looks at a genuine QMessageBox.
    platform::qt::QtPlatform platform("Vantorel");
    bool seen = false;
    bool otherShown = false;
    // messageBox() blocks until it is answered, so the look is queued beforehand and runs inside
    // the box's own event loop. Accepting the box there is what lets the call below return.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = true;
            otherShown = other.isVisible();
            box->accept();
        }
    });
    platform.messageBox("FORMMAIN.DAT ends early", platform::MsgOk, QString());
    // Without this check a box that was never found would leave otherShown false and look like a
    // pass in the splash row.
    QVERIFY(seen);
    QCOMPARE(otherShown, shownWithTheBox);
}

void TestForm::smallerOnlyWhereItCanBe_data()
{
    QTest::addColumn<bool>("oneSize");
    QTest::newRow("resizable") << false;
    QTest::newRow("one size") << true;
}

void TestForm::smallerOnlyWhereItCanBe()
{
    QFETCH(bool, oneSize);
    testing::ScriptedPlatform platform;
    widgets::Form form("frmSized");
    form.setClientSizeTw(3000, 1500);
    if (oneSize)
        form.setFixedSize(form.size());
    form.show();
    // The sizes below include the frame, so they mean nothing until the window has been framed.
    QTRY_VERIFY(form.frameGeometry().size() != form.size());
    const QSizeF before(form.widthTw(), form.heightTw());
    // A resizable form can shrink until only its frame and menu are left, which is the outer size
    // less the client area. A form of one size cannot go below the size it has.
    QCOMPARE(form.smallestSizeTw(), oneSize ? before : QSizeF(form.widthTw() - form.clientWidthTw(),
                                                              form.heightTw() - form.innerHeightTw()));
    // The request goes below the starting size. The resizable form has to take it exactly, while
    // the fixed one keeps its size.
    form.resizeTw(2400, 1200);
    QTRY_COMPARE(QSizeF(form.widthTw(), form.heightTw()), oneSize ? before : QSizeF(2400, 1200));
}

void TestForm::firstOpeningIsOnTheScreen_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<double>("twipsPerPixel");
    QTest::addColumn<QSize>("screen"); // in the pixels windows are laid out in
    // Each name must be one that openFirst knows. Every window gets two rows, one for each small
    // screen.
    for (const char* window : {"frmMain", "AboutBox", "frmAddressBook", "frmAddressBookHelp", "frmAddressSearch",
                               "frmProgress", "frmToDo", "frmToDoHome", "frmAlarm_Clock"}) {
        // In twips the two screens are 683 x 15 = 10245 by 384 x 15 = 5760, and 1024 x 10 = 10240
        // by 600 x 10 = 6000. They are almost equally wide, but the first is lower.
        QTest::addRow("%s, 2x on 1366 x 768", window) << QString(window) << 15.0 << QSize(683, 384);
        QTest::addRow("%s, 144 dpi on 1024 x 600", window) << QString(window) << 10.0 << QSize(1024, 600);
    }
}

void TestForm::firstOpeningIsOnTheScreen()
{
    QFETCH(QString, window);
    QFETCH(double, twipsPerPixel);
    QFETCH(QSize, screen);
    testing::TempDataDir dir; // no placement files: every window opens for the first time
    testing::ScriptedPlatform platform;
    platform.twipsPerPixel = twipsPerPixel;
    // Pixels times twips per pixel, so the screen the forms are placed on agrees with the pixel
    // rectangle checked at the end.
    platform.screenTwips = QSizeF(screen) * twipsPerPixel;
    QPointer<address::frmProgress> progress;
    // Declared before the guard below, so the clean-up runs while the main window still exists,
    // even when a failed check returns early.
    app::frmMain main;
    // The next row opens its windows anew, at its own scale, whatever happens in this one.
    const auto closeOthers = qScopeGuard([] { widgets::disposeForms(); });
    main.load();
    main.show();
    widgets::Form* w = openFirst(window, main, progress);
    QVERIFY(w);
    if (w != main.aboutBox()) // the splash has no frame to wait for
        QTRY_VERIFY(w->isVisible() && w->frameGeometry() != w->geometry());
    QCoreApplication::processEvents(); // placed again once framed
    const QRect frame = w->frameGeometry();
    // The whole frame must fit, title bar and borders included, not just the inside. On failure
    // the message gives the position and size found.
    QVERIFY2(QRect(QPoint(0, 0), screen).contains(frame),
             qPrintable(QString("frame at %1,%2 %3 x %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
}

// Supplies main() with a QApplication, which widgets need. The generated moc code is included
// after it because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestForm)
#include "tst_form.moc"
