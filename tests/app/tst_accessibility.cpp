// Every visible control of every window tells a screen reader what it is, Tab walks the
// controls in the order of the layout tables, and the keyboard alone works every window.
#include "address/forms/AddressForms.h"
#include "address/AddressStore.h"
#include "address/forms/frmAddressBook.h"
#include "address/forms/frmAddressSearch.h"
#include "alarmclock/forms/frmAlarm_Clock.h"
#include "app/forms/AboutBox.h"
#include "app/forms/frmMain.h"
#include "testing/TempDataDir.h"
#include "todo/forms/frmToDo.h"
#include "testing/ScriptedPlatform.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Returns "window.control" for each control with no accessible name. Visibility is judged relative
// to the window, so a window that is not on screen, such as the About box, can be checked too.
// Controls without an object name, Qt's own helpers, client areas, menu bars and scroll bars are
// left out.
QStringList unnamed(QWidget* window)
{
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->objectName().isEmpty() || w->objectName().startsWith("qt_")
            || w->objectName().endsWith("_client")
            || w->objectName().endsWith("_menuBar") || w->inherits("QScrollBar"))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        // A control with no accessibility interface at all is reported like one with a blank name.
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
            out << window->objectName() + "." + w->objectName();
    }
    return out;
}

// Follows the focus chain from the named control until it comes round again. The chain also links
// widgets that Tab passes over, so the list is filtered by focus policy and visibility. The
// starting control must exist, because it is used without a check, and being disabled does not
// exclude a control.
QStringList tabOrder(QWidget* window, const QString& first)
{
    QWidget* start = window->findChild<QWidget*>(first);
    QStringList out;
    QWidget* w = start;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window) && !w->objectName().isEmpty())
            out << w->objectName();
        w = w->nextInFocusChain();
    } while (w && w != start && out.size() < 100);
    return out;
}

// A header line, the name "Ann" and eleven empty fields: twelve in all, as many as the address
// book has text boxes.
const QByteArray kOneRecord = "1,1\r\n\"Ann\"\r\n" + QByteArray("\"\"\r\n").repeated(11);

// Opens the named window the way the user does and makes it the active one.
widgets::Form* openWindow(const QString& name)
{
    // Stays null for a name not handled below, such as "frmMain" or "AboutBox"; callers open those
    // themselves.
    widgets::Form* w = nullptr;
    // The prefix matches the book, its help and its search window. The last two are opened through
    // the book, so it has to be there first.
    if (name.startsWith("frmAddress"))
        address::openAddressBook();
    if (name == "frmAddressBook")
        w = address::forms().addressBook;
    else if (name == "frmAddressBookHelp")
        address::forms().addressBook->mnuHelpHowToUseAddressBook_Click(), w = address::forms().help;
    else if (name == "frmAddressSearch")
        address::forms().addressBook->mnuRecordSearch_Click(), w = address::forms().search;
    else if (name == "frmAlarm_Clock")
        alarmclock::alarmClockCommand(), w = alarmclock::alarmWindow();
    else if (name == "frmToDo")
        w = todo::showToDo(todo::kWork);
    // Key presses and focus need an active window. If activation times out there is only a
    // warning, and the test goes on to fail, or not, at its own checks.
    if (w) {
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w))
            qWarning("%s did not become active", qPrintable(name));
    }
    return w;
}

// Called while the test's data folder and scripted platform are still in scope, so closing windows
// can still use both.
void closeWindows()
{
    widgets::disposeForms();
}

// Accepts a QLineEdit or a QPlainTextEdit; with any other widget the second cast gives null and
// the call through it is invalid.
QString boxText(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box))
        return line->text();
    return qobject_cast<QPlainTextEdit*>(box)->toPlainText();
}

} // namespace

// Each test declares its data folder and platform first, writes the data files it needs, and only
// then opens windows, because the forms read the files when they open.
class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void everyControlHasAName();
    void tabOrderFollowsTheLayout();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void altWithNoAccessKeyTypesNothing_data();
    void altWithNoAccessKeyTypesNothing();
    void f10OpensTheFirstMenu_data();
    void f10OpensTheFirstMenu();
    void windowsTellTheirRole_data();
    void windowsTellTheirRole();
    void addressLinesAreNumbered();
    void longValuesShowTheirStart();
};

void TestAccessibility::everyControlHasAName()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    dir.write("ADDRESS.DAT", "1,1\r\n\"Ann\"\r\n" + QByteArray("\"\"\r\n").repeated(11));
    // Gaps from all windows are gathered and reported together, so one run shows every control
    // that lacks a name.
    QStringList missing;
    app::frmMain main;
    main.load();
    main.show();
    missing << unnamed(&main);
    // The About box has not been shown, which is enough for unnamed(), since it asks whether a
    // control would be visible in its window.
    missing << unnamed(main.aboutBox());

    address::openAddressBook();
    missing << unnamed(address::forms().addressBook);
    address::forms().addressBook->mnuHelpHowToUseAddressBook_Click();
    missing << unnamed(address::forms().help);
    address::forms().addressBook->mnuRecordSearch_Click();
    missing << unnamed(address::forms().search);
    missing << unnamed(todo::showToDo(todo::kWork));
    missing << unnamed(todo::showToDo(todo::kHome));
    main.findChild<QAction*>("mnuAccessoriesAlarmClock")->trigger();
    missing << unnamed(alarmclock::alarmWindow());
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(" ")));

    closeWindows();
}

void TestAccessibility::tabOrderFollowsTheLayout()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    dir.write("ADDRESS.DAT", "1,1\r\n\"Ann\"\r\n" + QByteArray("\"\"\r\n").repeated(11));
    address::openAddressBook();
    // The list starts at the named control and ends just before the chain returns to it, so a
    // missing, extra or misplaced control makes the comparison fail.
    QCOMPARE(tabOrder(address::forms().addressBook, "txtName"),
             (QStringList{"txtName", "txtCompany", "txtPhone", "txtWorkPhone", "txtEmail", "txtFax", "txtAddress1",
                          "txtAddress2", "txtAddress3", "txtAddress4", "txtAddress5", "txtMemo", "cmdSearchRecords",
                          "cmdAddRecord", "cmdSortRecords", "cmdDeleteRecord", "cmdExit"}));
    address::forms().addressBook->mnuRecordSearch_Click();
    QCOMPARE(tabOrder(address::forms().search, "lstSearchNames"), (QStringList{"lstSearchNames", "cmdGo", "cmdExit"}));
    alarmclock::alarmClockCommand();
    QCOMPARE(tabOrder(alarmclock::alarmWindow(), "txtAlarmTime"),
             (QStringList{"txtAlarmTime", "txtAlarmMessage", "cmdOK", "cmdCancel"}));
    // Each row gives its check box and then its text box: chkToDo(0), txtToDo(0), chkToDo(1) and
    // so on. Fifteen rows make 30 names, well below the limit of 100 in tabOrder().
    QStringList rows;
    for (int i = 0; i < 15; ++i)
        rows << QString("chkToDo(%1)").arg(i) << QString("txtToDo(%1)").arg(i);
    QCOMPARE(tabOrder(todo::showToDo(todo::kWork), "chkToDo(0)"), rows);

    widgets::disposeForms();
}

void TestAccessibility::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("pressed");
    QTest::newRow("About OK") << "AboutBox" << "butOK" << int(Qt::Key_Return) << true;
    QTest::newRow("help OK") << "frmAddressBookHelp" << "Command1" << int(Qt::Key_Return) << true;
    QTest::newRow("search GO!") << "frmAddressSearch" << "cmdGo" << int(Qt::Key_Return) << true;
    QTest::newRow("search Cancel") << "frmAddressSearch" << "cmdExit" << int(Qt::Key_Return) << true;
    QTest::newRow("book Search") << "frmAddressBook" << "cmdSearchRecords" << int(Qt::Key_Return) << true;
    QTest::newRow("book Add") << "frmAddressBook" << "cmdAddRecord" << int(Qt::Key_Return) << true;
    // The keypad's Enter is a different key code from Return, so one row covers it.
    QTest::newRow("book Sort, keypad Enter") << "frmAddressBook" << "cmdSortRecords" << int(Qt::Key_Enter) << true;
    QTest::newRow("book Delete") << "frmAddressBook" << "cmdDeleteRecord" << int(Qt::Key_Return) << true;
    QTest::newRow("book Exit") << "frmAddressBook" << "cmdExit" << int(Qt::Key_Return) << true;
    // The alarm window has no default button: there Enter presses neither.
    QTest::newRow("alarm OK") << "frmAlarm_Clock" << "cmdOK" << int(Qt::Key_Return) << false;
    QTest::newRow("alarm Cancel") << "frmAlarm_Clock" << "cmdCancel" << int(Qt::Key_Return) << false;
}

void TestAccessibility::enterPressesTheFocusedButton()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(bool, pressed);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    dir.write("ADDRESS.DAT", kOneRecord);
    int clicks = 0;
    // Focuses the button, sends it the key and stores the number of clicks. The spy is created
    // after the focus change and lives only inside the lambda, so the count is copied out before
    // it goes.
    const auto press = [&](QWidget* w) {
        auto* b = w->findChild<QPushButton*>(button);
        QVERIFY(b);
        b->setFocus();
        QSignalSpy spy(b, &QPushButton::clicked);
        // A keypad key arrives with the keypad modifier, so it is sent that way here.
        QTest::keyClick(b, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        clicks = int(spy.count());
    };
    // The About box is modal and its menu entry does not return until it closes, so the key press
    // has to be arranged beforehand.
    if (window == "AboutBox") {
        app::frmMain main;
        main.load();
        main.show();
        app::AboutBox* about = main.aboutBox();
        bool stillShown = false;
        // The timer is started first but fires inside the modal box's own event loop, once that is
        // running.
        QTimer::singleShot(0, about, [&] {
            press(about);
            stillShown = about->isVisible();
            // Without this, a box that ignored Enter would keep the trigger below from returning
            // and the test would hang instead of failing.
            if (stillShown)
                about->hide(); // let the modal box go
        });
        main.findChild<QAction*>("mnuHelpAbout")->trigger();
        QVERIFY(!stillShown);
    } else {
        press(openWindow(window));
    }
    // The alarm window's rows expect 0 clicks, the rest exactly 1.
    QCOMPARE(clicks, pressed ? 1 : 0);
    closeWindows();
}

// The text column is what the key event carries and typed is what must reach the box; an empty
// typed means the key has to be swallowed.
void TestAccessibility::altWithNoAccessKeyTypesNothing_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("typed");
    const int alt = Qt::AltModifier;
    // Records has no access key; S and D are the access keys of entries inside a menu.
    QTest::newRow("Alt+R in the name") << "frmAddressBook" << "txtName" << int(Qt::Key_R) << "r" << alt << "";
    QTest::newRow("Alt+S in the name") << "frmAddressBook" << "txtName" << int(Qt::Key_S) << "s" << alt << "";
    QTest::newRow("Alt+Shift+D in the memo") << "frmAddressBook" << "txtMemo" << int(Qt::Key_D) << "D"
                                             << int(Qt::AltModifier | Qt::ShiftModifier) << "";
    QTest::newRow("Alt+R in a to-do item") << "frmToDo" << "txtToDo(0)" << int(Qt::Key_R) << "r" << alt << "";
    QTest::newRow("Alt+7 in the alarm time") << "frmAlarm_Clock" << "txtAlarmTime" << int(Qt::Key_7) << "7" << alt
                                             << "";
    // AltGr comes with no Alt under X, or as Ctrl+Alt; what it makes arrives.
    QTest::newRow("AltGr+Q in the name") << "frmAddressBook" << "txtName" << int(Qt::Key_At) << "@"
                                         << int(Qt::NoModifier) << "@";
    // Holding Ctrl as well as Alt marks the key as AltGr, so Alt alone is not enough reason to
    // drop the text.
    QTest::newRow("Ctrl+Alt+E in the memo") << "frmAddressBook" << "txtMemo" << int(Qt::Key_E) << "\u20AC"
                                            << int(Qt::ControlModifier | Qt::AltModifier) << "\u20AC";
    QTest::newRow("AltGr as group switch in a to-do item")
        << "frmToDo" << "txtToDo(0)" << int(Qt::Key_BraceLeft) << "{" << int(Qt::GroupSwitchModifier) << "{";
}

void TestAccessibility::altWithNoAccessKeyTypesNothing()
{
    QFETCH(QString, window);
    QFETCH(QString, box);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, modifiers);
    QFETCH(QString, typed);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    dir.write("ADDRESS.DAT", kOneRecord);
    widgets::Form* w = openWindow(window);
    auto* target = w->findChild<QWidget*>(box);
    target->setFocus();
    // Read after focusing and just before the key, so the comparison shows what the key added and
    // nothing else.
    const QString before = boxText(target);
    const auto mods = Qt::KeyboardModifiers(modifiers);
    // The text is passed explicitly because it does not follow from the key: Ctrl+Alt+E has to
    // carry the euro sign.
    QTest::sendKeyEvent(QTest::Press, target, Qt::Key(key), text, mods);
    QTest::sendKeyEvent(QTest::Release, target, Qt::Key(key), text, mods);
    QCOMPARE(boxText(target), before + typed);
    // A swallowed key must not move the focus to another control either.
    QCOMPARE(w->focusWidget(), target);
    closeWindows();
}

void TestAccessibility::f10OpensTheFirstMenu_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("from");
    QTest::newRow("main window") << "frmMain" << "";
    QTest::newRow("address book, in the name") << "frmAddressBook" << "txtName";
    QTest::newRow("to-do list, in an item") << "frmToDo" << "txtToDo(0)";
}

void TestAccessibility::f10OpensTheFirstMenu()
{
    QFETCH(QString, window);
    QFETCH(QString, from);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    dir.write("ADDRESS.DAT", kOneRecord);
    app::frmMain main;
    main.load();
    main.show();
    // Starts out as the main window; the other rows replace it with the window they open.
    widgets::Form* w = &main;
    if (window == "frmMain") {
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
    } else {
        w = openWindow(window);
    }
    // An empty name sends F10 to the window itself; the others send it from inside a text box,
    // which must not keep the key.
    QWidget* target = from.isEmpty() ? w : w->findChild<QWidget*>(from);
    target->setFocus();
    auto* mnuFile = w->findChild<QMenu*>("mnuFile");
    // Shows that the menu starts closed, so its being visible later is due to F10.
    QVERIFY(!mnuFile->isVisible());
    QTest::keyClick(target, Qt::Key_F10);
    // Retried, since the menu may open only after further events have been processed.
    QTRY_VERIFY(mnuFile->isVisible());
    // An open popup menu holds the keyboard and mouse, so it is closed before the windows are
    // disposed of.
    mnuFile->hide();
    closeWindows();
}

// The main window, the address book and the to-do list are plain windows; help, search and the
// alarm clock report themselves as dialogs.
void TestAccessibility::windowsTellTheirRole_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("role");
    QTest::newRow("main window") << "frmMain" << int(QAccessible::Window);
    QTest::newRow("address book") << "frmAddressBook" << int(QAccessible::Window);
    QTest::newRow("its help") << "frmAddressBookHelp" << int(QAccessible::Dialog);
    QTest::newRow("search") << "frmAddressSearch" << int(QAccessible::Dialog);
    QTest::newRow("alarm clock") << "frmAlarm_Clock" << int(QAccessible::Dialog);
    QTest::newRow("to-do list") << "frmToDo" << int(QAccessible::Window);
}

void TestAccessibility::windowsTellTheirRole()
{
    QFETCH(QString, window);
    QFETCH(int, role);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    dir.write("ADDRESS.DAT", kOneRecord);
    app::frmMain main;
    main.load();
    // The main window is loaded but never shown in this test; its role and name can be read
    // without that.
    QWidget* w = window == "frmMain" ? &main : openWindow(window);
    QVERIFY(w);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    QVERIFY(a);
    QCOMPARE(int(a->role()), role);
    // The accessible name has to be the window title exactly, so a screen reader announces what a
    // sighted user reads.
    QCOMPARE(a->text(QAccessible::Name), w->windowTitle());
    closeWindows();
}

// The five boxes share the one caption of their group, which alone would not tell them apart, so
// each needs a numbered name.
void TestAccessibility::addressLinesAreNumbered()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    dir.write("ADDRESS.DAT", kOneRecord);
    // The cast holds because openWindow() returns the address book itself for this name.
    auto* book = static_cast<address::frmAddressBook*>(openWindow("frmAddressBook"));
    QStringList names;
    for (int i = 1; i <= 5; ++i)
        names << QAccessible::queryAccessibleInterface(book->findChild<QWidget*>(QStringLiteral("txtAddress%1").arg(i)))
                     ->text(QAccessible::Name);
    QCOMPARE(names, (QStringList{"Address line 1", "Address line 2", "Address line 3", "Address line 4", "Address line 5"}));
    // The caption users see stays as it was.
    QCOMPARE(book->findChild<QGroupBox*>("fraAddress")->title(), QString("&Address:"));
    closeWindows();
}

// A value longer than its box shows its start when its record or item is shown, as it reads.
void TestAccessibility::longValuesShowTheirStart()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    // 60 characters for the name, and three times that, 180, for the to-do item.
    const QByteArray name = "Bartholomew Ferdinand Augustus Wolfgang Hohenbergerdorff Jr.";
    dir.write("ADDRESS.DAT", "1,1\r\n\"" + name + "\"\r\n" + QByteArray("\"\"\r\n").repeated(11));
    // Sixteen pairs of a text line and a 0 line, with the long text in the first so that it
    // appears in txtToDo(0).
    dir.write("TODO.DAT", "\"" + name.repeated(3) + "\"\r\n0\r\n" + QByteArray("\"\"\r\n0\r\n").repeated(15));
    auto* book = openWindow("frmAddressBook");
    auto* txtName = book->findChild<QLineEdit*>("txtName");
    QCOMPARE(txtName->text(), QString::fromLatin1(name));
    // QLineEdit scrolls to keep the cursor in view and setText() leaves it at the end, so only a
    // cursor at 0 makes the beginning of a long value visible.
    QCOMPARE(txtName->cursorPosition(), 0);
    auto* list = openWindow("frmToDo");
    auto* item = list->findChild<QLineEdit*>("txtToDo(0)");
    QCOMPARE(item->text(), QString::fromLatin1(name.repeated(3)));
    QCOMPARE(item->cursorPosition(), 0);
    closeWindows();
}

// The windows and the accessibility interfaces need a full QApplication, which this macro creates
// when Qt Widgets is in use.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
#include "widgets/Form.h"
