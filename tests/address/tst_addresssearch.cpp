/*
 * Drives the address book's search window with simulated clicks and keys and checks which record
 * the book then shows. The fixture writes a data file, opens the book on it and finds widgets by
 * object name. A test opens the search, picks a row, confirms or cancels, and reads the outcome
 * from the label, the store and the scripted platform's boxes and beeps. Rows count from 0 and
 * records from 1, so row 1 means record 2. The list is not refilled while the window stays loaded,
 * so several tests change the book behind it.
 */
#include "BookFixture.h"
#include "address/forms/AddressForms.h"
#include "platform/Busy.h"
#include "address/AddressStore.h"
#include "address/forms/frmAddressBook.h"
#include "address/forms/frmAddressSearch.h"
#include "app/forms/frmMain.h"
#include "testing/TempDataDir.h"
#include "testing/ScriptedPlatform.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace address;

namespace {

// The book of the given names open, for the search window's tests; open() opens the search.
struct Fixture : BookFixture {
    // The data file has to exist before the book opens, since the book takes its records from it.
    // current counts from 1.
    explicit Fixture(const QStringList& names, int current = 1)
    {
        dir.write("ADDRESS.DAT", bookFile(names, current));
        // The qualified name is needed: a plain open() here would find the one below, which hides
        // the base method and opens the search.
        BookFixture::open();
    }
    // Null covers both a search window that does not exist and one that is unloaded, so tests read
    // null as closed. The list helpers below use the result unchecked and need a loaded window.
    frmAddressSearch* search() const
    {
        frmAddressSearch* s = forms().search;
        return s && s->isLoaded() ? s : nullptr;
    }
    frmAddressSearch* open()
    {
        book()->findChild<QAction*>("mnuRecordSearch")->trigger();
        return search();
    }
    QListView* list() const { return search()->findChild<QListView*>("lstSearchNames"); }
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < list()->model()->rowCount(); ++i)
            out << list()->model()->index(i, 0).data().toString();
        return out;
    }
    void pick(int row) { list()->setCurrentIndex(list()->model()->index(row, 0)); }
    void go() { search()->findChild<QPushButton*>("cmdGo")->click(); }
    QString label() const { return book()->findChild<QLabel*>("lblCurrentRecord")->text(); }
    QLineEdit* name() const { return book()->findChild<QLineEdit*>("txtName"); }
};

} // namespace

class TestAddressSearch : public QObject {
    Q_OBJECT
private slots:
    void listsNamesInBookOrder();
    void choosingARowShowsItsRecord_data();
    void choosingARowShowsItsRecord();
    void goWithoutASelection();
    void keyboardOnAFreshList_data();
    void keyboardOnAFreshList();
    void typedNameIsListedWithItsNewText();
    void emptyAndDuplicateNamesGiveRows();
    void openingAgainKeepsTheOldRows();
    void cancelChangesNothing();
    void editsAfterOpeningSurviveAChoice();
    void staleRowAfterADelete();
    void allRecordsDeleted();
    void choosingAfterTheBookClosed();
    void nothingOutsideTheBookChangesItWhileBusy_data();
    void nothingOutsideTheBookChangesItWhileBusy();
};

void TestAddressSearch::listsNamesInBookOrder()
{
    Fixture f({"Smith", "adams", "Jones"});
    frmAddressSearch* s = f.open();
    QVERIFY(s && s->isVisible());
    QCOMPARE(s->windowTitle(), QString("Address Book Search"));
    QCOMPARE(f.rows(), (QStringList{"Smith", "adams", "Jones"}));
    // No row is preselected, even though the book already shows record 1.
    QVERIFY(f.list()->selectionModel()->selectedIndexes().isEmpty());
    QCOMPARE(s->focusWidget(), f.list());
    QVERIFY(qAbs(s->leftTw() + s->widthTw() / 2 - 7680) <= 15);
    // The search has to be closed before the sort is checked, because a window that is still
    // loaded would keep its old rows.
    s->findChild<QPushButton*>("cmdExit")->click();

    f.book()->findChild<QAction*>("mnuRecordSort")->trigger();
    f.open();
    // The sort ignores case. By character code, "adams" would come last, after "Smith".
    QCOMPARE(f.rows(), (QStringList{"adams", "Jones", "Smith"}));
}

void TestAddressSearch::choosingARowShowsItsRecord_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("GO!") << "go";
    QTest::newRow("double-click") << "double";
    QTest::newRow("Enter") << "enter";
}

void TestAddressSearch::choosingARowShowsItsRecord()
{
    QFETCH(QString, how);
    Fixture f({"Smith", "adams", "Jones"});
    f.open();
    f.pick(1);
    if (how == "go") {
        f.go();
    } else if (how == "double") {
        QListView* l = f.list();
        // visualRect() answers in viewport coordinates, so the mouse events must go to the
        // viewport and not to the list itself.
        const QRect r = l->visualRect(l->model()->index(1, 0));
        // The single click comes first because an item view accepts a double-click only on the
        // item that was pressed last.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, r.center());
    } else {
        QTest::keyClick(f.list(), Qt::Key_Return);
    }
    QCOMPARE(f.label(), QString("Record 2 of 3"));
    QCOMPARE(f.name()->text(), QString("adams"));
    QVERIFY(!f.search());
    QVERIFY(f.platform.boxes.isEmpty());
}

void TestAddressSearch::goWithoutASelection()
{
    Fixture f({"Smith", "adams"});
    f.open();
    f.go();
    QCOMPARE(f.platform.boxes.size(), 1);
    QCOMPARE(f.platform.boxes[0].prompt, QString("Please select an item."));
    QCOMPARE(f.platform.boxes[0].code, 64);
    QCOMPARE(f.platform.boxes[0].title, QString());
    QVERIFY(f.search());
    QCOMPARE(f.label(), QString("Record 1 of 2"));
    // Esc answers nothing either.
    QTest::keyClick(f.list(), Qt::Key_Escape);
    QVERIFY(f.search());
}

void TestAddressSearch::keyboardOnAFreshList_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("shown"); // empty: nothing chosen
    QTest::newRow("Enter at once") << QList<int>{} << "";
    // A fresh list has no current row, so the first Down lands on row 0 (record 1) and the second
    // on row 1 (record 2).
    QTest::newRow("Down") << QList<int>{Qt::Key_Down} << "Record 1 of 3";
    QTest::newRow("Down, Down") << QList<int>{Qt::Key_Down, Qt::Key_Down} << "Record 2 of 3";
    QTest::newRow("End") << QList<int>{Qt::Key_End} << "Record 3 of 3";
}

// The book starts at record 3, so a first row chosen by mistake would show in the label. For End
// the label reads "Record 3 of 3" either way, and only the closed search window proves that the
// choice went through.
void TestAddressSearch::keyboardOnAFreshList()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, shown);
    Fixture f({"Smith", "adams", "Jones"}, 3);
    frmAddressSearch* s = f.open();
    s->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s));
    QCOMPARE(s->focusWidget(), f.list());
    for (int key : keys)
        QTest::keyClick(f.list(), Qt::Key(key));
    QTest::keyClick(f.list(), Qt::Key_Return);
    if (shown.isEmpty()) {
        QCOMPARE(f.platform.boxes.size(), 1);
        QCOMPARE(f.platform.boxes[0].prompt, QString("Please select an item."));
        QVERIFY(f.search());
        QCOMPARE(f.label(), QString("Record 3 of 3"));
    } else {
        QVERIFY(f.platform.boxes.isEmpty());
        QVERIFY(!f.search());
        QCOMPARE(f.label(), shown);
    }
}

// No save is asked for between typing and opening, yet row 1 must show the typed name and not the
// "adams" from the file.
void TestAddressSearch::typedNameIsListedWithItsNewText()
{
    Fixture f({"Smith", "adams"}, 2);
    f.name()->setText("Adams-Lee");
    f.open();
    QCOMPARE(f.rows(), (QStringList{"Smith", "Adams-Lee"}));
}

// Rows stand for records by position, so blank and repeated names need rows of their own. If the
// blank one were skipped, row 0 would be the first Kim and the choice would show record 2.
void TestAddressSearch::emptyAndDuplicateNamesGiveRows()
{
    Fixture f({"", "Kim", "Kim"});
    f.open();
    QCOMPARE(f.rows(), (QStringList{"", "Kim", "Kim"}));
    f.pick(0);
    f.go();
    QCOMPARE(f.label(), QString("Record 1 of 3"));
}

// The second open() returns the same window with its two rows, although the book has gained a
// third record by then.
void TestAddressSearch::openingAgainKeepsTheOldRows()
{
    Fixture f({"Smith", "adams"});
    frmAddressSearch* s = f.open();
    f.book()->findChild<QAction*>("mnuRecordAdd")->trigger();
    f.name()->setText("New");
    QCOMPARE(f.open(), s);
    QCOMPARE(f.rows(), (QStringList{"Smith", "adams"}));
}

void TestAddressSearch::cancelChangesNothing()
{
    Fixture f({"Smith", "adams", "Jones"}, 3);
    f.name()->setText("typed");
    f.open();
    f.pick(0);
    f.search()->findChild<QPushButton*>("cmdExit")->click();
    QVERIFY(!f.search());
    QCOMPARE(f.label(), QString("Record 3 of 3"));
    QCOMPARE(f.name()->text(), QString("typed"));
}

// The name is edited after the list was filled. Choosing row 0 must store that edit in record 3
// before record 1 takes over the text box, so the old record is checked in the store.
void TestAddressSearch::editsAfterOpeningSurviveAChoice()
{
    Fixture f({"Smith", "adams", "Jones"}, 3);
    f.open();
    f.name()->setText("Jones, edited later");
    f.pick(0);
    f.go();
    QCOMPARE(f.name()->text(), QString("Smith"));
    QCOMPARE(store().Record(3).field(AddressRecord::Name), QString("Jones, edited later"));
}

void TestAddressSearch::staleRowAfterADelete()
{
    Fixture f({"Smith", "adams", "Jones"}, 3);
    f.open();
    // The answer must be queued before the delete is triggered, because the confirmation is asked
    // during that call.
    f.platform.answers.enqueue(platform::ResultYes);
    f.book()->findChild<QAction*>("mnuRecordDelete")->trigger(); // Jones goes
    QCOMPARE(f.label(), QString("Record 2 of 2"));
    f.name()->setText("adams typed");
    // Row 2 means record 3, but only two records are left. The choice is refused with a beep, and
    // the window, its rows, the current record and the typed text stay as they were.
    f.pick(2);
    f.go();
    QCOMPARE(f.platform.beeps, 1);
    QVERIFY(f.search());
    QCOMPARE(f.rows(), (QStringList{"Smith", "adams", "Jones"}));
    QCOMPARE(int(store().CurrentRecord), 2);
    QCOMPARE(f.name()->text(), QString("adams typed"));
    f.pick(0);
    f.go();
    QCOMPARE(f.label(), QString("Record 1 of 2"));
    QCOMPARE(store().Record(2).field(AddressRecord::Name), QString("adams typed"));
}

// With no records left, a choice closes the search without a beep, unlike a stale row in a book
// that still has records.
void TestAddressSearch::allRecordsDeleted()
{
    Fixture f({"Smith"});
    f.open();
    f.platform.answers.enqueue(platform::ResultYes);
    f.book()->findChild<QAction*>("mnuRecordDelete")->trigger();
    f.pick(0);
    f.go();
    QCOMPARE(f.label(), QString("No Records"));
    QVERIFY(!f.search());
    QCOMPARE(f.platform.beeps, 0);
}

// The search window outlives the book window. A choice made then just closes it and leaves the
// current record at 1.
void TestAddressSearch::choosingAfterTheBookClosed()
{
    Fixture f({"Smith", "adams"});
    f.open();
    f.book()->unload();
    QVERIFY(f.search());
    f.pick(1);
    f.go();
    QVERIFY(!f.search());
    QCOMPARE(int(store().CurrentRecord), 1);
}

void TestAddressSearch::nothingOutsideTheBookChangesItWhileBusy_data()
{
    QTest::addColumn<bool>("loading"); // else saving (File > Save)
    QTest::addColumn<QString>("action");
    for (const bool loading : {true, false})
        for (const char* action : {"choose", "close the main window"})
            QTest::addRow("%s while %s", action, loading ? "loading" : "saving") << loading << QString(action);
}

// Loading and saving let events run inside their loops, so input can arrive halfway through. Each
// case acts once at such a moment and expects one beep, with the records, the current record and
// the file unchanged.
void TestAddressSearch::nothingOutsideTheBookChangesItWhileBusy()
{
    QFETCH(bool, loading);
    QFETCH(QString, action);
    const QStringList names{"Smith", "adams", "Jones"};
    Fixture f(names);
    app::frmMain main;
    main.load();
    f.open();
    f.pick(2);
    if (loading)
        f.book()->unload(); // the search window stays, its row still picked
    // Read after the unload, so that anything closing the book may write belongs to the state
    // compared against.
    const QByteArray file = f.dir.read("ADDRESS.DAT");

    // The user acts in the middle of the loop, while it lets events run.
    bool acted = false;
    // Pumps outside the busy loop are skipped. acted is set before the action, so a pump caused by
    // the action itself cannot start it again.
    f.platform.onPump = [&] {
        if (acted || !platform::isBusy())
            return;
        acted = true;
        if (!loading)
            f.name()->setText("typed meanwhile");
        if (action == "choose")
            QTest::keyClick(f.list(), Qt::Key_Return);
        else
            main.close();
    };
    if (loading)
        openAddressBook();
    else
        f.book()->findChild<QAction*>("mnuFileSave")->trigger();
    // The hook captures acted by reference, and the fixture is destroyed after acted, so the hook
    // must be gone before the test ends.
    f.platform.onPump = nullptr;

    QVERIFY(acted);
    QCOMPARE(f.platform.beeps, 1);
    QVERIFY(main.isLoaded());
    QCOMPARE(f.platform.ends, 0);
    QCOMPARE(store().RecordCount(), 3);
    for (int i = 1; i <= 3; ++i) {
        // Names come from the file, so "typed meanwhile" must not have reached the store during a
        // save.
        QCOMPARE(store().Record(i).field(AddressRecord::Name), names[i - 1]);
        for (int field = AddressRecord::Company; field < AddressRecord::fieldCount; ++field)
            QCOMPARE(store().Record(i).field(field), QString());
    }
    QCOMPARE(int(store().CurrentRecord), 1);
    QCOMPARE(f.label(), QString("Record 1 of 3"));
    QCOMPARE(f.dir.read("ADDRESS.DAT"), file);
    if (action == "choose") {
        // Refused, not lost: once the loop is done the same Enter goes through.
        QVERIFY(f.search());
        QTest::keyClick(f.list(), Qt::Key_Return);
        QCOMPARE(f.label(), QString("Record 3 of 3"));
        QVERIFY(!f.search());
    }
}

QTEST_MAIN(TestAddressSearch)
#include "tst_addresssearch.moc"
#include "widgets/Form.h"
