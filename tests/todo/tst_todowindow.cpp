/*
 * Drives the real to-do windows with simulated keys, clicks and menu actions, then checks the
 * controls, the list behind them and the files on disk. A test first creates a Fixture, writes any
 * files the window should find, and then opens the window with showToDo, since that is when the
 * files are read. Edits reach the disk on File > Save or when a window is unloaded, which several
 * tests confirm by checking that no file exists before that. Tests of focus and keys open the
 * window through openActive, because key presses go to whichever widget has the focus.
 */
#include "app/forms/frmMain.h"
#include "testing/TempDataDir.h"
#include "todo/forms/frmToDo.h"
#include "testing/ScriptedPlatform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QPointer>
#include <QTest>

using namespace todo;

namespace {

// The destructor body runs before the members are destroyed, so the forms are disposed of while
// the platform and the directory they may still use exist.
struct Fixture {
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    ~Fixture() { widgets::disposeForms(); }
};

// Controls are found by object name with an index from 0, so the item labelled "4." is txtToDo(3).
// A name that does not exist gives null, which the callers do not check for.
QLineEdit* text(frmToDo* w, int i)
{
    return w->findChild<QLineEdit*>(QString("txtToDo(%1)").arg(i));
}

QCheckBox* check(frmToDo* w, int i)
{
    return w->findChild<QCheckBox*>(QString("chkToDo(%1)").arg(i));
}

// The keys go in at the cursor and do not replace the text: typing " edited" into "home item"
// gives "home item edited".
void typeInto(frmToDo* w, int i, const QString& s)
{
    text(w, i)->setFocus();
    QTest::keyClicks(text(w, i), s);
}

// Builds the complete file of 16 pairs that a save produces. Items beyond the given texts or
// values become empty text and state 0, so a test lists just the leading items it cares about.
QByteArray listFile(const QStringList& texts, const QList<int>& values)
{
    QByteArray out;
    for (int k = 0; k < 16; ++k)
        out += "\"" + (k < texts.size() ? texts[k].toUtf8() : QByteArray()) + "\"\r\n"
               + QByteArray::number(k < values.size() ? values[k] : 0) + "\r\n";
    return out;
}

} // namespace

class TestToDoWindow : public QObject {
    Q_OBJECT
private slots:
    void firstUseIsCentredAndEmpty_data();
    void firstUseIsCentredAndEmpty();
    void placementFileIsHonoured();
    void windowShowsTheFileAndTheFileFollowsTheWindow();
    void aClickGivesCheckedOrUnchecked();
    void aListIsTypedWithEnterAndArrows();
    void enterAndArrowsStopAtTheEnds_data();
    void enterAndArrowsStopAtTheEnds();
    void theFocusedCheckBoxIsMarked();
    void clearingShowsAtOnce();
    void switchingToAnOpenWindowDoesNotReread();
    void reopeningKeepsUnsavedChanges();
    void closingTheMainWindowWritesTheList();
};

void TestToDoWindow::firstUseIsCentredAndEmpty_data()
{
    QTest::addColumn<bool>("home");
    QTest::newRow("Work") << false;
    QTest::newRow("Home") << true;
}

void TestToDoWindow::firstUseIsCentredAndEmpty()
{
    QFETCH(bool, home);
    Fixture f;
    frmToDo* w = showToDo(home ? kHome : kWork);
    QCOMPARE(w->objectName(), QString(home ? "frmToDoHome" : "frmToDo"));
    QCOMPARE(w->windowTitle(), QString(home ? "To Do List (Home)" : "To Do List (Work)"));
    // Each window offers the action that shows the other list.
    QVERIFY(w->findChild<QAction*>(home ? "mnuListWorkShow" : "mnuListHomeShow"));
    for (int i = 0; i < 15; ++i) {
        QVERIFY(text(w, i)->text().isEmpty());
        QCOMPARE(check(w, i)->checkState(), Qt::Unchecked);
        // Labels count from 1 while the control indexes count from 0.
        QCOMPARE(check(w, i)->text(), QString("%1.").arg(i + 1));
    }
    // The middle of the window must lie within 15 units of 7680 across: a window 6000 wide needs
    // its left edge between 4665 and 4695. The check is repeated for a while, as the window may
    // take its final place after showToDo returns.
    QTRY_VERIFY(qAbs(w->leftTw() + w->widthTw() / 2 - 7680) <= 15);
    QVERIFY(qAbs(w->topTw() + w->heightTw() / 2 - 5760) <= 15);
    QVERIFY(f.platform.boxes.isEmpty());
}

void TestToDoWindow::placementFileIsHonoured()
{
    Fixture f;
    // The first line is the left edge and the second the top. The file has to be there before the
    // window opens.
    f.dir.write("frmToDoHome.dat", "600\r\n450\r\n");
    frmToDo* w = showToDo(kHome);
    QCOMPARE(w->leftTw(), 600.0);
    QCOMPARE(w->topTw(), 450.0);
}

void TestToDoWindow::windowShowsTheFileAndTheFileFollowsTheWindow()
{
    Fixture f;
    // One item for each state: 0, 1 and 2 must show as unchecked, checked and partially checked.
    f.dir.write("TODO.DAT", listFile({"one", "two", "grey"}, {0, 1, 2}));
    frmToDo* w = showToDo(kWork);
    QCOMPARE(text(w, 1)->text(), QString("two"));
    QCOMPARE(check(w, 1)->checkState(), Qt::Checked);
    QCOMPARE(check(w, 2)->checkState(), Qt::PartiallyChecked);
    typeInto(w, 3, "four");
    QTest::mouseClick(check(w, 3), Qt::LeftButton);
    w->findChild<QAction*>("mnuFileSave")->trigger();
    // Comparing the whole file also shows that the grey item kept its 2 and that untouched items
    // were written as empty pairs.
    QCOMPARE(f.dir.read("TODO.DAT"), listFile({"one", "two", "grey", "four"}, {0, 1, 2, 1}));
}

void TestToDoWindow::aClickGivesCheckedOrUnchecked()
{
    Fixture f;
    f.dir.write("TODO.DAT", listFile({"grey"}, {2}));
    frmToDo* w = showToDo(kWork);
    QCheckBox* box = check(w, 0);
    // From grey, the first click checks the box; later clicks switch between checked and
    // unchecked.
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->checkState(), Qt::Checked);
    QCOMPARE(w->list()[0].Value, qint16(1));
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->checkState(), Qt::Unchecked);
    // This is the click that matters: a standard three-state QCheckBox goes from unchecked to
    // partially checked.
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->checkState(), Qt::Checked); // never back to grey
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space); // the keyboard works the same
    QCOMPARE(w->list()[0].Value, qint16(0));
}

// QApplication::focusWidget() is null while no window of the program is active, so type and press
// depend on this wait. If it fails, the warning explains the failures that follow.
frmToDo* openActive(const ToDoKind& kind)
{
    frmToDo* w = showToDo(kind);
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w))
        qWarning("the to-do window did not become active");
    return w;
}

// What the user types goes to the focused control.
void type(const QString& s)
{
    // The focus is looked up at each call, so text typed after Enter or an arrow goes to the item
    // that key moved to.
    QTest::keyClicks(QApplication::focusWidget(), s);
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

void TestToDoWindow::aListIsTypedWithEnterAndArrows()
{
    Fixture f;
    frmToDo* w = openActive(kHome);
    // A newly opened window has the focus in its first item, ready for typing.
    QCOMPARE(QApplication::focusWidget(), text(w, 0));
    type("Buy milk");
    press(Qt::Key_Return);
    type("Call Bob");
    // The keypad's Enter is a different key code from Return and must move on in the same way.
    press(Qt::Key_Enter, Qt::KeypadModifier);
    type(" post");
    // From item 2, two steps up reach item 0, where "!" lands at the end of "Buy milk"; two steps
    // down return to item 2, where " cards" follows " post".
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    type("!");
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    type(" cards");
    QCOMPARE(text(w, 0)->text(), QString("Buy milk!"));
    // The arrows passed through this item twice and must not have changed it.
    QCOMPARE(text(w, 1)->text(), QString("Call Bob"));
    QCOMPARE(text(w, 2)->text(), QString(" post cards"));
    QCOMPARE(w->list()[2].Text, QString(" post cards"));
    for (int i = 0; i < 15; ++i)
        QCOMPARE(check(w, i)->checkState(), Qt::Unchecked);
    // Tab still visits the check boxes: the next item's box, then its text.
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), check(w, 3));
    // The first step back leads from the box of item 3 to the text of item 2, the second to the
    // box of item 2.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), check(w, 2));
}

void TestToDoWindow::enterAndArrowsStopAtTheEnds_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::newRow("Up in the first item") << 0 << int(Qt::Key_Up);
    QTest::newRow("Down in the last item") << 14 << int(Qt::Key_Down);
    QTest::newRow("Enter in the last item") << 14 << int(Qt::Key_Return);
}

void TestToDoWindow::enterAndArrowsStopAtTheEnds()
{
    QFETCH(int, from);
    QFETCH(int, key);
    Fixture f;
    // Only the first item has text, so the check below expects "first" when starting at 0 and an
    // empty string when starting at 14.
    f.dir.write("TODO.DAT", listFile({"first"}, {0}));
    frmToDo* w = openActive(kWork);
    text(w, from)->setFocus();
    press(Qt::Key(key));
    QCOMPARE(QApplication::focusWidget(), text(w, from));
    QCOMPARE(text(w, from)->text(), QString(from == 0 ? "first" : ""));
    QCOMPARE(check(w, from)->checkState(), Qt::Unchecked);
}

void TestToDoWindow::theFocusedCheckBoxIsMarked()
{
    Fixture f;
    frmToDo* w = openActive(kWork);
    QCheckBox* box = check(w, 1);
    // Taken while the focus is still in the first text field, so this is the box without its mark.
    const QImage plain = box->grab().toImage();
    // Tab leads from the text of item 0 to the box of item 1, the one just pictured.
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), box);
    const QImage focused = box->grab().toImage();
    // The loop compares the two pictures at the same coordinates, which needs equal sizes.
    QCOMPARE(focused.size(), plain.size());
    // Beside the tick box, where the style draws only a faint frame, the mark must stand out
    // from the window as text does: pixels changed by at least a third of the brightness range,
    // enough of them to draw both sides of the label.
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect label = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    // Counts pixels whose grey value changed by 85 or more, a third of 255. Two per row of the
    // label are required: a label 17 pixels high needs at least 34.
    int marked = 0;
    for (int y = label.top(); y <= label.bottom(); ++y)
        for (int x = label.left(); x <= label.right(); ++x)
            if (qAbs(qGray(focused.pixel(x, y)) - qGray(plain.pixel(x, y))) >= 85)
                ++marked;
    QVERIFY2(marked >= 2 * label.height(), qPrintable(QString("%1 pixels marked").arg(marked)));
}

void TestToDoWindow::clearingShowsAtOnce()
{
    Fixture f;
    frmToDo* w = showToDo(kWork);
    typeInto(w, 0, "done");
    typeInto(w, 1, "keep");
    typeInto(w, 2, "grey stays");
    QTest::mouseClick(check(w, 0), Qt::LeftButton);
    w->findChild<QAction*>("mnuListClearChecked")->trigger();
    // "done" was ticked and is gone, so the items below have each moved up one place and slot 2 is
    // empty.
    QCOMPARE(text(w, 0)->text(), QString("keep"));
    QCOMPARE(text(w, 1)->text(), QString("grey stays"));
    QCOMPARE(text(w, 2)->text(), QString());
    QCOMPARE(check(w, 0)->checkState(), Qt::Unchecked);

    // The answer is queued before the action, which asks its question while it runs. No must leave
    // the items as they are, and Yes then empties them.
    f.platform.answers.enqueue(platform::ResultNo);
    w->findChild<QAction*>("mnuListClearAll")->trigger();
    QCOMPARE(text(w, 0)->text(), QString("keep"));
    f.platform.answers.enqueue(platform::ResultYes);
    w->findChild<QAction*>("mnuListClearAll")->trigger();
    QCOMPARE(text(w, 0)->text(), QString());
    // Clearing changes the list and the window but writes nothing.
    QVERIFY(!f.dir.exists("TODO.DAT"));
    w->unload(); // the emptied list is what gets written
    QCOMPARE(f.dir.read("TODO.DAT"), listFile({}, {}));
}

void TestToDoWindow::switchingToAnOpenWindowDoesNotReread()
{
    Fixture f;
    f.dir.write("TODOHOME.DAT", listFile({"home item"}, {0}));
    frmToDo* home = showToDo(kHome);
    typeInto(home, 0, " edited");
    // Changes the file behind the open window. If the switch below read it again, the edit typed
    // above would be lost.
    f.dir.write("TODOHOME.DAT", listFile({"changed on disk"}, {0}));
    frmToDo* work = showToDo(kWork);
    typeInto(work, 0, "work item");
    // Showing Home from the Work window unloads Work, which saves its list and its position. Home
    // was already open and stays loaded, so no position file exists for it yet.
    work->findChild<QAction*>("mnuListHomeShow")->trigger();
    QCOMPARE(homeWindow().data(), home);
    QCOMPARE(text(home, 0)->text(), QString("home item edited"));
    QVERIFY(!work->isLoaded());
    QCOMPARE(f.dir.read("TODO.DAT"), listFile({"work item"}, {0}));
    QVERIFY(f.dir.exists("frmToDo.dat"));
    QVERIFY(!f.dir.exists("frmToDoHome.dat"));
}

void TestToDoWindow::reopeningKeepsUnsavedChanges()
{
    Fixture f;
    frmToDo* w = showToDo(kWork);
    typeInto(w, 5, "not saved yet");
    // A second call for the same kind returns the window that is already open instead of making
    // another or loading it again.
    QCOMPARE(showToDo(kWork), w);
    QCOMPARE(text(w, 5)->text(), QString("not saved yet"));
    QVERIFY(!f.dir.exists("TODO.DAT"));
}

void TestToDoWindow::closingTheMainWindowWritesTheList()
{
    Fixture f;
    QPointer<app::frmMain> main; // it deletes itself at File > Exit, as in the program
    widgets::makeForm(main);
    main->load();
    main->findChild<QAction*>("mnuAccToDoHome")->trigger();
    frmToDo* home = homeWindow();
    QVERIFY(home && home->isLoaded());
    typeInto(home, 0, "saved at exit");
    // Exit is chosen while the Home window is still open with unsaved text; its list and its
    // position must both be written before the program ends, which happens once.
    main->findChild<QAction*>("mnuFileExit")->trigger();
    QCOMPARE(f.dir.read("TODOHOME.DAT"), listFile({"saved at exit"}, {0}));
    QVERIFY(f.dir.exists("frmToDoHome.dat"));
    QCOMPARE(f.platform.ends, 1);
}

QTEST_MAIN(TestToDoWindow)
#include "tst_todowindow.moc"
#include "widgets/Form.h"
