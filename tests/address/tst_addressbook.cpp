/*
 * Drives the address book window through its boxes, menu entries, pictures and keys, and compares
 * the outcome in three places: what the window shows, what the store holds and what the files
 * contain. A test writes ADDRESS.DAT before it calls open, because opening is what loads it. Typed
 * text stays in the boxes until a command commits it, and many tests check just when that happens.
 * An answer to a message box has to be queued before the command that asks, since the scripted
 * platform replies at once.
 */
#include "BookFixture.h"
#include "address/forms/AddressForms.h"
#include "address/AddressStore.h"
#include "address/ContactsCommands.h"
#include "address/forms/frmAddressBook.h"
#include "address/forms/frmProgress.h"
#include "app/forms/frmMain.h"
#include "testing/TempDataDir.h"
#include "testing/ScriptedPlatform.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <algorithm>

using namespace address;

namespace {

// These names mix boxes, buttons and menu entries. Each must exist in the window, because
// Fixture::enabled uses what it finds without a check.
const QStringList kEnabledWithRecords{
    "txtName", "txtCompany", "txtPhone", "txtWorkPhone", "txtEmail", "txtFax", "txtAddress1", "txtAddress2",
    "txtAddress3", "txtAddress4", "txtAddress5", "txtMemo", "cmdDeleteRecord", "mnuFilePrintRecord", "mnuFileSave",
    "mnuFilePrintAll", "mnuRecordFirst", "mnuRecordDelete", "mnuRecordLast", "mnuRecordNext", "mnuRecordPrev",
    "mnuRecordSearch", "mnuRecordSort", "cmdSearchRecords", "cmdSortRecords"};
const QStringList kAlwaysEnabled{"cmdAddRecord", "mnuRecordAdd", "cmdExit", "mnuFileExit",
                                 "mnuHelpHowToUseAddressBook", "imgPrev", "imgNext"};

// Adds to the shared fixture the two things these tests repeat: asking for the state of a control
// by name, and closing the window with a check that it went.
struct Fixture : BookFixture {
    bool enabled(const QString& name) const
    {
        // Menu entries are actions and not widgets, so they are looked for first.
        if (auto* a = book()->findChild<QAction*>(name))
            return a->isEnabled();
        return book()->findChild<QWidget*>(name)->isEnabled();
    }
    void close()
    {
        book()->unload();
        // Unloading may delete the window or leave it unloaded, and either will do. A failed check
        // returns from this helper only, so the test runs on but is still marked as failed.
        QVERIFY(!book() || !book()->isLoaded());
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table of rows for
// its namesake. Every test builds its own Fixture with a new folder and an empty store, so none
// depends on another having run.
class TestAddressBook : public QObject {
    Q_OBJECT
private slots:
    void firstOpening();
    void enableStateFollowsTheBook();
    void navigationBeepsAtTheBounds_data();
    void navigationBeepsAtTheBounds();
    void previousCommitsTheEdits();
    void editsKeepWhoTheRecordIs();
    void arrowPicturesSwapAndClick();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void saveWritesWhatIsShown();
    void enterMovesDownTheChain();
    void memoLinesAreCrLfInTheStore();
    void memoEditsKeepWhatWasNotTyped_data();
    void memoEditsKeepWhatWasNotTyped();
    void recordLabelShowsWhole_data();
    void recordLabelShowsWhole();
    void framesHoldTheirBoxes();
    void shortcutsWorkFromATextBox();
    void accessKeysReachTheirBox_data();
    void accessKeysReachTheirBox();
    void reopeningWhileOpenDoesNotReload();
    void deletedWindowLeavesTheStoreAlone();
    void placementIsRestored();
    void progressWindowDuringLoadAndSave();
    void commandsWaitWhileTheBookIsBusy();
    void helpWindow();
    void closingTheMainWindowSavesTheBook();
};

void TestAddressBook::firstOpening()
{
    // The folder has no ADDRESS.DAT yet, so the book must open empty.
    Fixture f;
    frmAddressBook* book = f.open();
    QVERIFY(book->isVisible());
    QCOMPARE(f.label(), QString("No Records"));
    QCOMPARE(book->windowTitle(), QString("Address Book"));
    // Centred on the 15360 x 11520 test screen by its outer size.
    QVERIFY(qAbs(book->leftTw() + book->widthTw() / 2 - 7680) <= 15);
    // Half of 15360 is 7680 and half of 11520 is 5760. The 15 twips allowed are one pixel on the
    // scripted platform.
    QVERIFY(qAbs(book->topTw() + book->heightTw() / 2 - 5760) <= 15);

    f.child<QPushButton>("cmdAddRecord")->click();
    QCOMPARE(f.label(), QString("Record 1 of 1"));
    QCOMPARE(book->focusWidget(), f.line("txtName"));
    f.line("txtName")->setText("Ann Smith");
    // Taken before closing, since the window may be gone by the time the placement file is
    // compared.
    const double left = book->leftTw(), top = book->topTw();
    f.close();
    QVERIFY(f.dir.read("ADDRESS.DAT").startsWith("1,1\r\n\"Ann Smith\"\r\n\"\"\r\n"));
    // One line for the count and current record, then twelve field lines for the one record.
    QCOMPARE(f.dir.read("ADDRESS.DAT").count("\r\n"), 13);
    QCOMPARE(f.dir.read("frmAddressBook.dat"),
             QByteArray::number(platform::roundTwips(left)) + "\r\n" + QByteArray::number(platform::roundTwips(top)) + "\r\n");
    QVERIFY(f.platform.boxes.isEmpty());
}

void TestAddressBook::enableStateFollowsTheBook()
{
    Fixture f;
    f.open();
    for (const QString& name : kEnabledWithRecords)
        QVERIFY2(!f.enabled(name), qPrintable(name));
    for (const QString& name : kAlwaysEnabled)
        QVERIFY2(f.enabled(name), qPrintable(name));
    // One record is enough to enable everything.
    f.entry("mnuRecordAdd")->trigger();
    for (const QString& name : kEnabledWithRecords + kAlwaysEnabled)
        QVERIFY2(f.enabled(name), qPrintable(name));
    QCOMPARE(f.platform.answers.size(), 0);
    // Without this Yes the platform would answer No to the question and the record would stay.
    f.platform.answers.enqueue(platform::ResultYes);
    f.entry("mnuRecordDelete")->trigger();
    QCOMPARE(f.label(), QString("No Records"));
    for (const QString& name : kEnabledWithRecords)
        QVERIFY2(!f.enabled(name), qPrintable(name));
}

void TestAddressBook::navigationBeepsAtTheBounds_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("beeps");
    QTest::addColumn<QString>("label");
    // A command beeps when it would leave the position as it is, and that includes First and Last.
    // With three records at 3, Last beeps while First moves to 1 in silence.
    QTest::newRow("3 at 3, Next") << 3 << 3 << "mnuRecordNext" << true << "Record 3 of 3";
    QTest::newRow("3 at 3, Last") << 3 << 3 << "mnuRecordLast" << true << "Record 3 of 3";
    QTest::newRow("3 at 3, First") << 3 << 3 << "mnuRecordFirst" << false << "Record 1 of 3";
    QTest::newRow("3 at 1, Previous") << 3 << 1 << "mnuRecordPrev" << true << "Record 1 of 3";
    QTest::newRow("3 at 1, Next") << 3 << 1 << "mnuRecordNext" << false << "Record 2 of 3";
    QTest::newRow("3 at 1, Last") << 3 << 1 << "mnuRecordLast" << false << "Record 3 of 3";
    QTest::newRow("1, First") << 1 << 1 << "mnuRecordFirst" << true << "Record 1 of 1";
    QTest::newRow("1, Last") << 1 << 1 << "mnuRecordLast" << true << "Record 1 of 1";
    QTest::newRow("1, Previous") << 1 << 1 << "mnuRecordPrev" << true << "Record 1 of 1";
    QTest::newRow("1, Next") << 1 << 1 << "mnuRecordNext" << true << "Record 1 of 1";
    // The empty book is tried with the arrow pictures because they stay enabled, while the menu
    // entries for moving are disabled and would do nothing when triggered.
    QTest::newRow("empty, arrow back") << 0 << 0 << "imgPrev" << true << "No Records";
    QTest::newRow("empty, arrow on") << 0 << 0 << "imgNext" << true << "No Records";
}

void TestAddressBook::navigationBeepsAtTheBounds()
{
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(QString, command);
    QFETCH(bool, beeps);
    QFETCH(QString, label);
    Fixture f;
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QString("r%1").arg(i);
    f.dir.write("ADDRESS.DAT", bookFile(names, current));
    f.open();
    // An edit that is waiting when the command runs shows afterwards whether it was committed.
    f.line("txtCompany")->setText("typed");
    if (command.startsWith("img")) {
        QWidget* img = f.child(command.toLatin1().constData());
        QTest::mouseClick(img, Qt::LeftButton);
    } else {
        f.entry(command.toLatin1().constData())->trigger();
    }
    QCOMPARE(f.platform.beeps, beeps ? 1 : 0);
    QCOMPARE(f.label(), label);
    // A beep leaves the edits on screen and out of the store; a move commits them.
    if (count > 0) {
        QCOMPARE(f.line("txtCompany")->text(), beeps ? QString("typed") : QString());
        // This looks at the record that was left, not the one arrived at. After a move the box
        // above is empty because bookFile leaves every company empty.
        QCOMPARE(store().Record(current).field(AddressRecord::Company), beeps ? QString() : QString("typed"));
    }
}

void TestAddressBook::previousCommitsTheEdits()
{
    Fixture f;
    f.dir.write("ADDRESS.DAT", bookFile({"a", "b", "c"}, 3));
    f.open();
    f.line("txtName")->setText("c edited");
    f.entry("mnuRecordPrev")->trigger();
    QCOMPARE(f.label(), QString("Record 2 of 3"));
    QCOMPARE(f.line("txtName")->text(), QString("b"));
    // Records count from 1, so this is the one the edit was typed into.
    QCOMPARE(store().Record(3).field(AddressRecord::Name), QString("c edited"));
}

// What the boxes commit are the fields: the record keeps its UID and the card it came from, here
// and in the files, and its export is that card with the new name.
void TestAddressBook::editsKeepWhoTheRecordIs()
{
    Fixture f;
    f.dir.write("ADDRESS.DAT", bookFile({"a", "b"}, 1));
    f.dir.write("ann.vcf", "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:ann@example.org\r\nFN:Ann Smith\r\nBDAY:19800501\r\n"
                           "END:VCARD\r\n");
    f.open();
    // The import puts the card after "a" and "b" and shows it, hence record 3 of 3.
    importContactsFrom(f.dir.path("ann.vcf"));
    QCOMPARE(f.label(), QString("Record 3 of 3"));
    // A copy from before the edit, to compare with after the commit and again after reloading.
    const QStringList card = store().Record(3).card;
    QVERIFY(card.contains("BDAY:19800501"));
    f.line("txtName")->setText("Ann Jones");
    f.entry("mnuRecordPrev")->trigger();
    QCOMPARE(store().Record(3).field(AddressRecord::Name), QString("Ann Jones"));
    QCOMPARE(store().Record(3).uid, QString("ann@example.org"));
    QCOMPARE(store().Record(3).card, card);

    f.close();
    // With the store emptied, whatever the reopened book shows must have come from the files and
    // not from memory.
    store() = AddressStore{};
    f.open();
    QCOMPARE(store().Record(3).uid, QString("ann@example.org"));
    QCOMPARE(store().Record(3).card, card);
    exportContactsTo(f.dir.path("out.vcf"), contacts::Format::VCard4);
    const QByteArray out = f.dir.read("out.vcf");
    // One unbroken run of lines shows that the name was replaced in its old place, between its
    // former neighbours.
    QVERIFY(out.contains("\r\nUID:ann@example.org\r\nFN:Ann Jones\r\nBDAY:19800501\r\n"));
}

void TestAddressBook::arrowPicturesSwapAndClick()
{
    Fixture f;
    f.dir.write("ADDRESS.DAT", bookFile({"a", "b"}, 1));
    f.open();
    auto* next = f.child<QLabel>("imgNext");
    // The two pictures are compared as images, since those compare by their pixels.
    const QImage normal = f.child<QLabel>("imgNext1")->pixmap().toImage();
    const QImage pressed = f.child<QLabel>("imgNext2")->pixmap().toImage();
    // Were the two pictures alike, the checks for a swap below would prove nothing.
    QVERIFY(normal != pressed);
    QCOMPARE(next->pixmap().toImage(), normal);
    // Press and release are sent apart so that the state between them can be seen; a single click
    // would hide it.
    QTest::mousePress(next, Qt::LeftButton);
    QCOMPARE(next->pixmap().toImage(), pressed);
    QCOMPARE(f.label(), QString("Record 1 of 2")); // the move comes after the release
    QTest::mouseRelease(next, Qt::LeftButton);
    QCOMPARE(next->pixmap().toImage(), normal);
    QCOMPARE(f.label(), QString("Record 2 of 2"));
    QTest::mouseClick(f.child<QLabel>("imgPrev"), Qt::LeftButton);
    QCOMPARE(f.label(), QString("Record 1 of 2"));
}

void TestAddressBook::deleteAsksFirst_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");
    // After a Yes the next record moves into the gap, so deleting "b" at 2 shows "c" as 2 of 2.
    // When the last one goes there is no next, and the view steps back to "b".
    QTest::newRow("2 of 3, Yes") << 2 << int(platform::ResultYes) << "Record 2 of 2" << "c";
    QTest::newRow("3 of 3, Yes") << 3 << int(platform::ResultYes) << "Record 2 of 2" << "b";
    QTest::newRow("2 of 3, No keeps the edits") << 2 << int(platform::ResultNo) << "Record 2 of 3" << "edited";
}

void TestAddressBook::deleteAsksFirst()
{
    QFETCH(int, current);
    QFETCH(int, answer);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    Fixture f;
    f.dir.write("ADDRESS.DAT", bookFile({"a", "b", "c"}, current));
    f.open();
    // Left uncommitted on purpose: a No must keep this text in the box, and a Yes must drop it
    // without letting it land in a neighbouring record.
    f.line("txtName")->setText("edited");
    f.platform.answers.enqueue(answer);
    f.child<QPushButton>("cmdDeleteRecord")->click();
    QCOMPARE(f.platform.boxes.size(), 1);
    QCOMPARE(f.platform.boxes[0].prompt, QString("Are you sure you want to delete this record?"));
    QCOMPARE(f.platform.boxes[0].code, 36);
    QCOMPARE(f.platform.boxes[0].title, QString());
    QCOMPARE(f.label(), label);
    QCOMPARE(f.line("txtName")->text(), shown);
    // The deleted record's edits went with it; nothing was committed.
    for (const AddressRecord& r : store().Records)
        QVERIFY(r.field(AddressRecord::Name) != "edited");
}

void TestAddressBook::saveWritesWhatIsShown()
{
    Fixture f;
    f.dir.write("ADDRESS.DAT", bookFile({"a", "b"}, 2));
    f.open();
    f.line("txtName")->setText("b new");
    // Saving has to commit the boxes first, or the file would get the old name "b".
    f.entry("mnuFileSave")->trigger();
    QVERIFY(f.dir.read("ADDRESS.DAT").contains("\"b new\""));
    QCOMPARE(f.line("txtName")->text(), QString("b new"));
    QVERIFY(f.platform.boxes.isEmpty());
}

void TestAddressBook::enterMovesDownTheChain()
{
    Fixture f;
    f.dir.write("ADDRESS.DAT", bookFile({"a"}, 1));
    f.open();
    const QStringList chain{"txtName", "txtCompany", "txtPhone", "txtWorkPhone", "txtEmail", "txtFax",
                            "txtAddress1", "txtAddress2", "txtAddress3", "txtAddress4", "txtAddress5", "txtMemo"};
    f.line("txtName")->setFocus();
    // Stops one short of the end, because the last name is the memo, which is not a QLineEdit. The
    // eleven line boxes before it are each tried once.
    for (int i = 0; i + 1 < chain.size(); ++i) {
        QLineEdit* from = f.line(chain[i].toLatin1().constData());
        const QString before = from->text();
        // Return and the keypad's Enter take turns, since Qt reports them as different keys.
        QTest::keyClick(from, i % 2 ? Qt::Key_Enter : Qt::Key_Return);
        QCOMPARE(from->text(), before);
        QCOMPARE(f.book()->focusWidget()->objectName(), chain[i + 1]);
    }
    auto* memo = f.child<QPlainTextEdit>("txtMemo");
    // In the memo Return is text, so the chain ends here: it breaks the line and the focus stays.
    QTest::keyClicks(memo, "one");
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "two");
    QCOMPARE(f.book()->focusWidget(), memo);
    QCOMPARE(memo->toPlainText(), QString("one\ntwo"));
}

void TestAddressBook::memoLinesAreCrLfInTheStore()
{
    Fixture f;
    QByteArray file = bookFile({"a"}, 1);
    // The memo is the last of the twelve fields, so the last empty line in the file is its own.
    // The 4 covers two quotes, CR and LF, and the new value runs over two lines inside its quotes.
    file.replace(file.lastIndexOf("\"\"\r\n"), 4, "\"first\r\nsecond\"\r\n");
    f.dir.write("ADDRESS.DAT", file);
    f.open();
    auto* memo = f.child<QPlainTextEdit>("txtMemo");
    // The box works with a single LF for each line; the CR comes back when the text is committed,
    // as the file shows at the end.
    QCOMPARE(memo->toPlainText(), QString("first\nsecond"));
    QCOMPARE(memo->document()->blockCount(), 2);
    memo->setPlainText("x\ny\nz");
    f.close();
    QVERIFY(f.dir.read("ADDRESS.DAT").endsWith("\"x\r\ny\r\nz\"\r\n"));
}

void TestAddressBook::memoEditsKeepWhatWasNotTyped_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("typed"); // at the end; "\n" is Shift+Enter, "\b" Backspace
    QTest::addColumn<QString>("result");
    // Reading the box back as plain text would not do for these rows: Qt turns both Unicode
    // separators into LF and a no-break space into an ordinary one. The commit therefore has to
    // keep the stored characters that the typing did not touch.
    QTest::newRow("Shift+Enter is a line break") << "a" << "\nb" << "a\r\nb";
    QTest::newRow("typing after a paragraph separator") << "a\u2029" << "b" << "a\u2029b";
    // The old breaks remain single LFs, and only the new one is stored as CR LF.
    QTest::newRow("a line break after a lone LF") << "a\nb\n" << "\n" << "a\nb\n\r\n";
    // The first Backspace takes the "c" and the second takes one CR, so one of the two is left.
    QTest::newRow("backspace takes one lone CR") << "a\nb\r\rc" << "\b\b" << "a\nb\r";
    QTest::newRow("no-break space and line separator stay") << "\u00A0\u2028" << "x" << "\u00A0\u2028x";
}

void TestAddressBook::memoEditsKeepWhatWasNotTyped()
{
    QFETCH(QString, memo);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    Fixture f;
    f.open();
    f.entry("mnuRecordAdd")->trigger();
    // Put straight into the store and then shown, so the box is filled from just these characters.
    store().Record(1).setField(AddressRecord::Memo, memo);
    f.book()->Show_Current_Record();
    auto* box = f.child<QPlainTextEdit>("txtMemo");
    box->setFocus();
    // Ctrl+End puts the cursor behind the last character, where the typing is meant to happen.
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    for (QChar c : typed) {
        if (c == u'\n')
            QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
        else if (c == u'\b')
            QTest::keyClick(box, Qt::Key_Backspace);
        else
            QTest::keyClicks(box, QString(c));
    }
    f.entry("mnuRecordAdd")->trigger(); // commits record 1
    QCOMPARE(store().Record(1).field(AddressRecord::Memo), result);
}

void TestAddressBook::recordLabelShowsWhole_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("20 of 20") << 20;
    QTest::newRow("400 of 400") << 400;
    // Two numbers of five digits make the longest text of the three rows.
    QTest::newRow("32767 of 32767") << 32767;
}

// Empty when the label shows the text whole, inside its window and clear of every neighbour.
QString recordLabelFault(const QLabel* label, const QString& expected)
{
    if (label->text() != expected)
        return QString("reads %1").arg(label->text());
    // Measured in the label's own font, since a label cuts off text that is too wide without any
    // sign of it in text().
    const int textWidth = label->fontMetrics().horizontalAdvance(expected);
    if (textWidth > label->contentsRect().width() || label->fontMetrics().height() > label->height())
        return QString("%1 px of text in %2 px").arg(textWidth).arg(label->contentsRect().width());
    if (!label->parentWidget()->rect().contains(label->geometry()))
        return "outside the window";
    // Only siblings are compared, because a geometry is relative to the parent and means nothing
    // next to one from another level.
    for (const QWidget* other : label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (other != label && !other->isHidden() && other->geometry().intersects(label->geometry()))
            return "over " + other->objectName();
    return {};
}

void TestAddressBook::recordLabelShowsWhole()
{
    QFETCH(int, count);
    Fixture f;
    f.dir.write("ADDRESS.DAT", bookFile(QStringList(count, QString()), 1));
    f.open();
    auto* label = f.child<QLabel>("lblCurrentRecord");
    QVERIFY2(recordLabelFault(label, QString("Record 1 of %1").arg(count)).isEmpty(), "at load");
    // Fitted again whenever the text changes.
    f.entry("mnuRecordLast")->trigger();
    // One arg call fills both places, as every %1 in the string is replaced: with 20 records this
    // reads "Record 20 of 20".
    QString fault = recordLabelFault(label, QString("Record %1 of %1").arg(count));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // Deleting the last record steps back by one, so 20 of 20 becomes 19 of 19 and the label has
    // to be fitted to a new text.
    f.platform.answers.enqueue(platform::ResultYes);
    f.entry("mnuRecordDelete")->trigger();
    fault = recordLabelFault(label, QString("Record %1 of %1").arg(count - 1));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    f.entry("mnuRecordFirst")->trigger();
    fault = recordLabelFault(label, QString("Record 1 of %1").arg(count - 1));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestAddressBook::framesHoldTheirBoxes()
{
    Fixture f;
    f.open();
    for (const char* name : {"fraAddress", "frMemo"}) {
        auto* frame = f.child<QGroupBox>(name);
        const QRect inside = frame->contentsRect();
        QWidget* previous = nullptr;
        // The children come in the order they were added to the frame, so the comparison with the
        // previous box expects them to be added from top to bottom.
        for (QWidget* box : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            QVERIFY2(inside.contains(box->geometry()), qPrintable(box->objectName()));
            // QRect's bottom is the last row of pixels inside the box, so boxes that touch pass
            // and boxes that share a row fail.
            if (previous)
                QVERIFY2(previous->geometry().bottom() < box->geometry().top(), qPrintable(box->objectName()));
            previous = box;
        }
        // A frame without any boxes would slip through the loop, and this catches it.
        QVERIFY(previous);
    }
}

void TestAddressBook::shortcutsWorkFromATextBox()
{
    Fixture f;
    f.dir.write("ADDRESS.DAT", bookFile({"a", "b"}, 1));
    frmAddressBook* book = f.open();
    book->activateWindow();
    // Qt delivers a window's shortcuts only while that window is active, so the keys below must
    // wait for it.
    QVERIFY(QTest::qWaitForWindowActive(book));
    f.line("txtName")->setFocus();
    QTest::keyClick(f.line("txtName"), Qt::Key_A, Qt::ControlModifier); // Add, not select-all
    QCOMPARE(f.label(), QString("Record 3 of 3"));
    // From record 3, F6 goes to 1, F8 to 2 and F9 to 3, so each key has to move to give the
    // expected label.
    QTest::keyClick(f.line("txtName"), Qt::Key_F6);
    QCOMPARE(f.label(), QString("Record 1 of 3"));
    QTest::keyClick(f.line("txtName"), Qt::Key_F8);
    QCOMPARE(f.label(), QString("Record 2 of 3"));
    QTest::keyClick(f.line("txtName"), Qt::Key_F9);
    QCOMPARE(f.label(), QString("Record 3 of 3"));
    f.platform.answers.enqueue(platform::ResultYes);
    QTest::keyClick(f.line("txtName"), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(f.label(), QString("Record 2 of 2"));
    f.line("txtName")->setText("saved by ctrl+s");
    QTest::keyClick(f.line("txtName"), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(f.dir.read("ADDRESS.DAT").contains("saved by ctrl+s"));
}

void TestAddressBook::accessKeysReachTheirBox_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    QTest::newRow("Address after typing in line 4") << "txtAddress4" << int(Qt::Key_A) << "txtAddress1";
    // The focus is already where the key leads, so the key must leave it there and still type no
    // letter.
    QTest::newRow("Address after typing in line 1") << "txtAddress1" << int(Qt::Key_A) << "txtAddress1";
    QTest::newRow("Memo from the name") << "txtName" << int(Qt::Key_M) << "txtMemo";
    QTest::newRow("Company from the memo") << "txtMemo" << int(Qt::Key_C) << "txtCompany";
}

void TestAddressBook::accessKeysReachTheirBox()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    Fixture f;
    f.dir.write("ADDRESS.DAT", bookFile({"a"}, 1));
    frmAddressBook* book = f.open();
    book->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(book));
    auto* start = f.child(from.toLatin1().constData());
    start->setFocus();
    // Typing first means that the key is tried on a box with a fresh edit in it.
    QTest::keyClicks(start, "x");
    const auto texts = [&] {
        QStringList out;
        // The text of every box is gathered, so a stray letter is noticed wherever it lands.
        for (QLineEdit* line : book->findChildren<QLineEdit*>())
            out << line->text();
        return out << f.child<QPlainTextEdit>("txtMemo")->toPlainText();
    };
    const QStringList before = texts();
    QTest::keyClick(start, Qt::Key(key), Qt::AltModifier);
    QCOMPARE(book->focusWidget()->objectName(), to);
    QCOMPARE(texts(), before); // the key typed nothing anywhere
}

void TestAddressBook::reopeningWhileOpenDoesNotReload()
{
    Fixture f;
    f.dir.write("ADDRESS.DAT", bookFile({"a"}, 1));
    frmAddressBook* book = f.open();
    f.line("txtName")->setText("unsaved");
    // The file is changed behind the open window. A reload would show "x" and count two records,
    // so the old text and a count of one prove there was none.
    f.dir.write("ADDRESS.DAT", bookFile({"x", "y"}, 1));
    QCOMPARE(f.open(), book);
    QCOMPARE(f.line("txtName")->text(), QString("unsaved"));
    QCOMPARE(int(store().RecordCount()), 1);
}

// A window deleted without being closed must not be called back by the store.
void TestAddressBook::deletedWindowLeavesTheStoreAlone()
{
    Fixture f;
    f.dir.write("ADDRESS.DAT", bookFile({"b", "a"}, 1));
    f.open();
    // The window is also an AddressBookWindow, and the cast gives both sides of the comparison the
    // same pointer type.
    QCOMPARE(attachedWindow(), static_cast<AddressBookWindow*>(f.book()));
    widgets::disposeForms();
    QCOMPARE(attachedWindow(), nullptr);
    // Sorting with no window attached must still work on the store, which outlives the window:
    // "b", "a" becomes "a", "b".
    Sort_Records();
    QCOMPARE(store().Record(1).field(AddressRecord::Name), QString("a"));
}

void TestAddressBook::placementIsRestored()
{
    Fixture f;
    // Left comes first, then top. Both are multiples of 15 (91 and 80 pixels), so they survive the
    // trip through whole pixels unchanged.
    f.dir.write("frmAddressBook.dat", "1365\r\n1200\r\n");
    frmAddressBook* book = f.open();
    QCOMPARE(book->leftTw(), 1365.0);
    QCOMPARE(book->topTw(), 1200.0);
    f.close();
    QCOMPARE(f.dir.read("frmAddressBook.dat"), QByteArray("1365\r\n1200\r\n"));
}

void TestAddressBook::progressWindowDuringLoadAndSave()
{
    Fixture f;
    f.dir.write("ADDRESS.DAT", bookFile({"a", "b", "c"}, 1));
    QStringList seen;
    // The progress window is up only while a load or save runs, so it is watched from the event
    // pump, which is called in the middle of them.
    f.platform.onPump = [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* p = qobject_cast<frmProgress*>(w);
            if (!p || !p->isVisible() || !p->isLoaded())
                continue;
            // The bar stands at its end while CONTACTS.DAT, beside the book, is read or written.
            const QString shown = QString("%1 %2/%3").arg(p->windowTitle()).arg(p->bar()->value()).arg(p->bar()->maximum());
            // Repeated sightings of the same state are dropped, which leaves one entry for each
            // change.
            if (seen.isEmpty() || seen.last() != shown)
                seen << shown;
            const bool centred = qAbs(p->leftTw() + p->widthTw() / 2 - 7680) <= 15;
            // Any such entry stays in the list and makes the comparison at the end fail.
            if (!centred)
                seen << "not centred";
        }
    };
    f.open();
    f.close();
    // The bar takes a step a frame at most: the first and the last always show, any between
    // only in order.
    seen.removeDuplicates();
    // The middle step may or may not have been seen. removeOne does nothing when the entry is
    // absent, so both cases lead to the same list.
    seen.removeOne("Loading Address Book 2/3");
    seen.removeOne("Saving Address Book 2/3");
    QCOMPARE(seen, (QStringList{"Loading Address Book 1/3", "Loading Address Book 3/3",
                                "Saving Address Book 1/3", "Saving Address Book 3/3"}));
    // Each one is gone when its loop ends, and the user cannot close one.
    const auto progressWindows = [] {
        const QWidgetList all = QApplication::topLevelWidgets();
        return std::count_if(all.begin(), all.end(), [](QWidget* w) { return qobject_cast<frmProgress*>(w); });
    };
    // The windows may be deleted only after more events have run, so this check is repeated for a
    // while before it fails.
    QTRY_COMPARE(progressWindows(), 0);
}

void TestAddressBook::commandsWaitWhileTheBookIsBusy()
{
    Fixture f;
    f.dir.write("ADDRESS.DAT", bookFile({"a", "b", "c"}, 1));
    frmAddressBook* book = f.open();
    bool tried = false;
    f.platform.onPump = [&] {
        if (tried)
            return;
        // Set before the commands run, so that a pump caused by one of them does not start the
        // whole round again.
        tried = true;
        // Mid-save: none of these may touch the store.
        book->mnuRecordNext_Click();
        book->mnuRecordAdd_Click();
        // With a Yes waiting, a delete that got through would really remove a record and show up
        // in the count below.
        f.platform.answers.enqueue(platform::ResultYes);
        book->mnuRecordDelete_Click();
        book->mnuRecordSort_Click();
        // A refused close returns false. This check can leave only the hook, so the test goes on
        // to the checks below either way.
        QVERIFY(!book->close());
    };
    f.entry("mnuFileSave")->trigger();
    // Without this the test would pass even if saving never pumped events and nothing had been
    // tried.
    QVERIFY(tried);
    QCOMPARE(int(store().RecordCount()), 3);
    QCOMPARE(int(store().CurrentRecord), 1);
    QVERIFY(book->isLoaded());
    QCOMPARE(f.platform.boxes.size(), 0);
    // The hook refers to variables of this test that are gone before the fixture is torn down, so
    // it is taken off first.
    f.platform.onPump = nullptr;
    // The Yes is still queued, because the delete was turned away before it could ask.
    f.platform.answers.clear();
}

void TestAddressBook::helpWindow()
{
    Fixture f;
    f.open();
    f.entry("mnuHelpHowToUseAddressBook")->trigger();
    frmAddressBookHelp* help = forms().help;
    QVERIFY(help && help->isVisible());
    QCOMPARE(help->windowTitle(), QString("How To Use Address Book"));
    QVERIFY(help->findChild<QLabel*>("Label1")->text().contains("click on the \"add record\" buton, or go to"));
    // The comparison includes the space that ends the text.
    QVERIFY(help->findChild<QLabel*>("Label2")->text().endsWith("exit the Address Book. "));
    QVERIFY(help->findChild<QLabel*>("Label3")->text().startsWith("To sort your address book by Name"));
    QVERIFY(qAbs(help->leftTw() + help->widthTw() / 2 - 7680) <= 15);
    // It stays open when the address book closes, and OK then just closes it.
    f.close();
    QVERIFY(help->isLoaded());
    help->findChild<QPushButton*>("Command1")->click();
    QVERIFY(!help->isLoaded());
    // Closing the help must not bring the address book back.
    QVERIFY(!forms().addressBook || !forms().addressBook->isLoaded());
}

void TestAddressBook::closingTheMainWindowSavesTheBook()
{
    Fixture f;
    QPointer<app::frmMain> main; // it deletes itself at File > Exit, as in the program
    widgets::makeForm(main);
    // Loaded but not shown, which is enough for its menu entries to work.
    main->load();
    main->findChild<QAction*>("mnuAccAddress")->trigger();
    QVERIFY(f.book() && f.book()->isLoaded());
    f.entry("mnuRecordAdd")->trigger();
    f.line("txtName")->setText("kept at exit");
    // The new record has not been saved by anything yet, so leaving the program has to close the
    // book and commit its boxes.
    main->findChild<QAction*>("mnuFileExit")->trigger();
    QVERIFY(f.dir.read("ADDRESS.DAT").contains("\"kept at exit\""));
    QVERIFY(f.dir.exists("frmAddressBook.dat"));
    QVERIFY(f.dir.exists("FORMMAIN.DAT"));
    // The scripted platform only counts the request to end, so the test runs on, and a second
    // request would show here as 2.
    QCOMPARE(f.platform.ends, 1);
}

// Supplies main with a QApplication. The moc file has to be included after it because the Q_OBJECT
// class lives in this source and not in a header.
QTEST_MAIN(TestAddressBook)
#include "tst_addressbook.moc"
#include "widgets/Form.h"
