// Files that go through the windows untouched by the user come back byte for byte: every
// record shown and committed in the address book, every to-do item shown and edited back to
// itself. Seeded random content, and one row for each text that a window once changed.
#include "address/forms/AddressForms.h"
#include "address/AddressStore.h"
#include "address/forms/frmAddressBook.h"
#include "alarmclock/AlarmState.h"
#include "alarmclock/forms/frmAlarm_Clock.h"
#include "testing/TempDataDir.h"
#include "todo/forms/frmToDo.h"
#include "testing/ScriptedPlatform.h"
#include "widgets/Form.h"
#include "widgets/TextBoxes.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

using address::AddressRecord;

namespace {

using Book = QList<AddressRecord>;

// Any scalar value, weighted towards the ones a window may turn into something else.
QString randomText(QRandomGenerator& rng)
{
    // Each entry goes in whole, so a pair such as "\r\n" turns up far more often than single
    // random draws would make it.
    static const QStringList tricky{
        QStringLiteral("\u00A0"), QStringLiteral("\u2028"), QStringLiteral("\u2029"), QStringLiteral("\t"),
        QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r\n\r\n"),
        QStringLiteral("\n\r"), QStringLiteral("\uFDD0"), QStringLiteral("\uFDD1"), QStringLiteral("\uFFFC"),
        QStringLiteral("\u201D"), QStringLiteral("\u201C"), QStringLiteral("'"), QStringLiteral(","),
        QStringLiteral("  "), QStringLiteral("<b>&amp;</b>"), QStringLiteral("\u0301"), QStringLiteral("\U0001F600"),
    };
    // Of the 100 values, 0 to 14 give an empty text, 15 to 17 one of 100000 characters and the
    // rest 1 to 39, since bounded() leaves out its upper end.
    const int pick = rng.bounded(100);
    int length = pick < 15 ? 0 : pick < 18 ? 100000 : rng.bounded(1, 40);
    QString s;
    s.reserve(length);
    // The length is a lower bound in UTF-16 units: "\r\n\r\n" added at 1 of 2 makes a text of 5. A
    // length of 0 skips the loop.
    while (s.size() < length) {
        const int kind = rng.bounded(10);
        // Kinds 0 to 2 take a tricky piece, 3 to 5 a small letter, 6 and 7 a code point below
        // 0x10000, 8 and 9 one from the whole Unicode range.
        if (kind < 3) {
            s += tricky[rng.bounded(int(tricky.size()))];
        } else if (kind < 6) {
            s += QChar(u'a' + rng.bounded(26));
        } else {
            char32_t cp;
            // Draws again for surrogates, which are no scalar values, for zero, and for the quote,
            // which the address book stores as U+201D and so could not give back as itself.
            do
                cp = rng.bounded(kind < 8 ? 0x10000u : 0x110000u);
            while ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0 || cp == u'"');
            s += QString::fromUcs4(&cp, 1);
        }
    }
    return s;
}

// The seed fixes the whole book, so a failing row gives the same 1 to 7 records when run again.
// One more or one fewer draw in randomText() changes the texts that follow.
Book randomBook(quint32 seed)
{
    QRandomGenerator rng(seed);
    Book book(rng.bounded(1, 8));
    for (AddressRecord& r : book)
        for (int f = 0; f < AddressRecord::fieldCount; ++f)
            r.setField(f, randomText(rng));
    return book;
}

// The other fields stay as a new AddressRecord has them, so a failing row points at the one field
// set here.
Book oneRecord(int field, const QString& text)
{
    Book book(1);
    book[0].setField(field, text);
    return book;
}

// The first field in which two books differ, for a message that says where.
QString firstDifference(const Book& expected, const Book& actual)
{
    // Compared first because the loops below index both books by the size of `expected`.
    if (expected.size() != actual.size())
        return QStringLiteral("%1 records, not %2").arg(actual.size()).arg(expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        for (int f = 0; f < AddressRecord::fieldCount; ++f) {
            const QString a = expected[i].field(f), b = actual[i].field(f);
            if (a == b)
                continue;
            // Counts the units both texts share from the start. For "abc" that came back as "ab"
            // it stops at 2, and the message says U+0063 became U+0000.
            qsizetype at = 0;
            while (at < a.size() && at < b.size() && a[at] == b[at])
                ++at;
            return QStringLiteral("record %1 field %2: length %3, not %4; first change at %5 (U+%6 became U+%7)")
                .arg(i + 1).arg(f).arg(b.size()).arg(a.size()).arg(at)
                .arg(at < a.size() ? a[at].unicode() : 0, 4, 16, QChar(u'0'))
                .arg(at < b.size() ? b[at].unicode() : 0, 4, 16, QChar(u'0'));
        }
    }
    // Equal books end here too, so the message can be built whether or not the comparison failed.
    return QStringLiteral("the same fields, other bytes");
}

// The length must be at least 1, because the mark is written at length / 2: at 20000 for 40000
// characters, at 4 for 9.
QString longText(int length, QChar c)
{
    QString s(length, c);
    s[length / 2] = QChar(0x00E9); // a mark in the middle, so a cut and a shift differ
    return s;
}

} // namespace

// addColumn<Book>() and QFETCH(Book, ...) pass the book through Qt's meta-type system, which has
// to know the type.
Q_DECLARE_METATYPE(Book)

class TestWindowRoundTrip : public QObject {
    Q_OBJECT
private slots:
    // QTest pairs the slots by name: addressBook_data() makes the rows, then addressBook() runs
    // once for each. Rename both together, or the test loses its rows.
    void addressBook_data();
    void addressBook();
    void toDoList_data();
    void toDoList();
    void alarmBoxesTakeAnyLength();
    void tooLongToEdit_data();
    void tooLongToEdit();
};

void TestWindowRoundTrip::addressBook_data()
{
    QTest::addColumn<Book>("book");
    QTest::addColumn<int>("current");
    // The current record runs 2, 3, 1 and round again. A book may have fewer records than that;
    // addressBook() then lowers the number.
    for (quint32 seed = 1; seed <= 12; ++seed)
        QTest::addRow("random %u", seed) << randomBook(seed) << int(1 + seed % 3);

    // All three lengths are above 32767, the default maxLength of a QLineEdit, so a box left at
    // that default would cut them.
    Book longFields(1);
    longFields[0].setField(AddressRecord::Name, longText(40000, u'n'));
    longFields[0].setField(AddressRecord::Company, longText(70000, u'c'));
    longFields[0].setField(AddressRecord::Address1, longText(33000, u'a'));
    QTest::newRow("40k name, 70k company, 33k address") << longFields << 1;
    // QTextDocument::toPlainText() gives a plain space for U+00A0, so a memo taken back from its
    // box that way would come back changed.
    QTest::newRow("memo with no-break spaces")
        << oneRecord(AddressRecord::Memo, QStringLiteral("10\u00A0km\u00A0\u00A0away")) << 1;
    // The same call gives a line feed for either separator. Next to a real "\r\n" the row shows
    // whether each kind of break comes back as itself.
    QTest::newRow("memo with U+2028 and U+2029")
        << oneRecord(AddressRecord::Memo, QStringLiteral("one\u2028two\u2029three\r\nfour\u2029")) << 1;
    // Turning all breaks into one kind would change this text, even though it might look the same
    // in the box.
    QTest::newRow("memo with lone CR and LF")
        << oneRecord(AddressRecord::Memo, QStringLiteral("\ra\nb\n\rc\r\r\n\n")) << 1;
    QTest::newRow("memo with tabs and frame marks")
        << oneRecord(AddressRecord::Memo, QStringLiteral("\ta\t\uFDD0\uFDD1\uFFFC\u2028\u2028")) << 1;
    QTest::newRow("name with line breaks") << oneRecord(AddressRecord::Name, QStringLiteral("a\r\nb\nc\u2029")) << 1;
    QTest::newRow("memo of 100000 characters") << oneRecord(AddressRecord::Memo, longText(100000, u'm')) << 1;
    // Too long to edit: shown cut, kept whole.
    Book huge = oneRecord(AddressRecord::Name, longText(3 * 1024 * 1024, u'N'));
    // The short tail stands at the very end, beyond any cut, so it survives only if the value is
    // kept apart from what the box shows.
    huge[0].setField(AddressRecord::Memo, longText(3 * 1024 * 1024, u'M') + QStringLiteral("\r\n") + longText(9, u'e'));
    huge.append(oneRecord(AddressRecord::Name, QStringLiteral("Ann Archer")));
    // With 2 as the current record, the walk passes through the long record and has to end on the
    // short one.
    QTest::newRow("name and memo of 3 M characters, then a short record") << huge << 2;
}

void TestWindowRoundTrip::addressBook()
{
    QFETCH(Book, book);
    QFETCH(int, current);
    // A random book of one record with `current` 2 gets 1 here, so the number saved is that of a
    // record the book has.
    current = qMin(current, int(book.size()));
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    address::store() = address::AddressStore{};
    address::store().Records = book;
    address::store().CurrentRecord = static_cast<qint16>(current);
    address::Save_Address_Book();
    const QByteArray loaded = dir.read("ADDRESS.DAT");
    const Book written = address::store().Records; // what the file holds, " stored as U+201D
    // Emptied so that the records compared at the end must have come from the file, not from the
    // assignment above.
    address::store() = address::AddressStore{};

    address::openAddressBook();
    address::frmAddressBook* window = address::forms().addressBook;
    QVERIFY(window && window->isVisible());
    // Show every record and commit it by moving on, then come back to where the file was.
    window->mnuRecordFirst_Click();
    // size - 1 steps reach the last record. That one is left, and so committed, by the First that
    // follows the loop.
    for (int i = 1; i < book.size(); ++i)
        window->mnuRecordNext_Click();
    window->mnuRecordFirst_Click();
    // Two steps for record 3, none for record 1.
    for (int i = 1; i < current; ++i)
        window->mnuRecordNext_Click();
    window->findChild<QPushButton*>("cmdExit")->click();
    QVERIFY(!window->isLoaded());
    widgets::disposeForms();
    // Any message box counts as a failure. value(0) gives a default box when the list is empty, so
    // building the message is harmless then.
    QVERIFY2(platform.boxes.isEmpty(), qPrintable(platform.boxes.value(0).prompt));
    QVERIFY2(address::store().Records == written, qPrintable(firstDifference(written, address::store().Records)));
    // The records in memory can be right while the file is not, so the bytes are compared as well.
    QVERIFY(dir.read("ADDRESS.DAT") == loaded);
}

void TestWindowRoundTrip::toDoList_data()
{
    QTest::addColumn<QStringList>("texts");
    for (quint32 seed = 1; seed <= 6; ++seed) {
        // Seeds 101 to 106, apart from the 1 to 12 that the random books use.
        QRandomGenerator rng(100 + seed);
        QStringList texts;
        for (int i = 0; i < todo::ToDoList::Size; ++i)
            texts << randomText(rng);
        QTest::addRow("random %u", seed) << texts;
    }
    QTest::newRow("items of 40000 and 100000 characters")
        << QStringList{longText(40000, u't'), QString(), longText(100000, u'u')};
    QTest::newRow("no-break spaces, separators, tabs")
        << QStringList{QStringLiteral("a\u00A0b"), QStringLiteral("\u2028\u2029"), QStringLiteral("\t\r\n\t")};
}

void TestWindowRoundTrip::toDoList()
{
    QFETCH(QStringList, texts);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    todo::ToDoList list;
    // The number beside each text runs 0, 1, 2, 0 and so on, so the file holds items of each of
    // these values.
    for (int i = 0; i < todo::ToDoList::Size; ++i)
        list[i] = {texts.value(i), qint16(i % 3)};
    todo::writeListFile(list, QStringLiteral("TODO.DAT"));
    const QByteArray loaded = dir.read("TODO.DAT");

    todo::frmToDo* window = todo::showToDo(todo::kWork);
    for (int i = 0; i < todo::ToDoList::Size; ++i) {
        // An edit that ends where it began: the list now holds what the box holds.
        auto* box = window->findChild<QLineEdit*>(QStringLiteral("txtToDo(%1)").arg(i));
        box->setFocus();
        // End puts the cursor after the text and drops any selection. Otherwise the X could
        // replace selected text, and Backspace would not bring that back.
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClick(box, Qt::Key_X);
        QTest::keyClick(box, Qt::Key_Backspace);
    }
    window->unload();
    QVERIFY(!window->isLoaded());
    widgets::disposeForms();
    QVERIFY2(platform.boxes.isEmpty(), qPrintable(platform.boxes.value(0).prompt));
    todo::ToDoList back;
    todo::readListFile(back, QStringLiteral("TODO.DAT"));
    for (int i = 0; i < todo::ToDoList::Size; ++i)
        QVERIFY2(back[i].Text == list[i].Text,
                 qPrintable(QStringLiteral("item %1: length %2, not %3").arg(i).arg(back[i].Text.size()).arg(list[i].Text.size())));
    // The loop above looks at the texts alone; the bytes would also show a change in the numbers
    // stored with them.
    QVERIFY(dir.read("TODO.DAT") == loaded);
}

void TestWindowRoundTrip::alarmBoxesTakeAnyLength()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    // The state outlives the window, so it is reset here and again at the end, to keep an alarm
    // from one test out of another.
    alarmclock::state() = alarmclock::AlarmState{};
    alarmclock::alarmClockCommand();
    alarmclock::frmAlarm_Clock* window = alarmclock::alarmWindow();
    QVERIFY(window);
    const QString message = longText(40000, u'w');
    window->findChild<QLineEdit*>("txtAlarmTime")->setText(QStringLiteral("7:30 AM"));
    window->findChild<QLineEdit*>("txtAlarmMessage")->setText(message);
    window->findChild<QPushButton*>("cmdOK")->click();
    QVERIFY(alarmclock::state().AlarmOn);
    // The sizes come first so that a cut shows up as two numbers. The text itself is checked with
    // QVERIFY, which does not print 40000 characters.
    QCOMPARE(alarmclock::state().AlarmMessage.size(), message.size());
    QVERIFY(alarmclock::state().AlarmMessage == message);
    widgets::disposeForms();
    alarmclock::state() = alarmclock::AlarmState{};
}

void TestWindowRoundTrip::tooLongToEdit_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("editable");
    // The conversions to int are needed: QTest wants each value in a row to have exactly its
    // column's type.
    const int line = int(widgets::kLineBoxEditable), memo = int(widgets::kMemoBoxEditable);
    // The limit itself must still be editable and one character more must not, so an off-by-one in
    // the comparison fails one row of the pair.
    QTest::newRow("name at the limit") << int(AddressRecord::Name) << line << true;
    QTest::newRow("name past the limit") << int(AddressRecord::Name) << line + 1 << false;
    QTest::newRow("address line of 8 M") << int(AddressRecord::Address3) << 8 * 1024 * 1024 << false;
    QTest::newRow("memo at the limit") << int(AddressRecord::Memo) << memo << true;
    QTest::newRow("memo past the limit") << int(AddressRecord::Memo) << memo + 1 << false;
}

// A value too long to edit is shown cut and read-only, and given back whole; the next record's
// box is an ordinary one again.
void TestWindowRoundTrip::tooLongToEdit()
{
    QFETCH(int, field);
    QFETCH(int, length);
    QFETCH(bool, editable);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    Book book = oneRecord(field, QString(length, u'v'));
    book.append(oneRecord(field, QStringLiteral("short")));
    address::store() = address::AddressStore{};
    address::store().Records = book;
    address::store().CurrentRecord = 1;
    address::Save_Address_Book();
    address::store() = address::AddressStore{};

    address::openAddressBook();
    address::frmAddressBook* window = address::forms().addressBook;
    QVERIFY(window);
    // Indexed by field number, so the names must stand in the order of AddressRecord's fields; a
    // field added or moved there has to be added or moved here.
    static const char* const names[] = {"txtName", "txtCompany", "txtPhone", "txtWorkPhone", "txtEmail", "txtFax",
                                        "txtAddress1", "txtAddress2", "txtAddress3", "txtAddress4", "txtAddress5", "txtMemo"};
    QWidget* box = window->findChild<QWidget*>(QString::fromLatin1(names[field]));
    QVERIFY(box);
    // The memo is a QPlainTextEdit and the other boxes are QLineEdits, so both helpers try the
    // line box first and take the memo box otherwise.
    const auto shown = [box] {
        if (auto* line = qobject_cast<QLineEdit*>(box))
            return line->text();
        return qobject_cast<QPlainTextEdit*>(box)->toPlainText();
    };
    const auto readOnly = [box] {
        if (auto* line = qobject_cast<QLineEdit*>(box))
            return line->isReadOnly();
        return qobject_cast<QPlainTextEdit*>(box)->isReadOnly();
    };
    QCOMPARE(readOnly(), !editable);
    QCOMPARE(box->toolTip().isEmpty(), editable);
    if (editable) {
        QCOMPARE(shown().size(), length);
    } else {
        QVERIFY(shown().size() < length);
        // U+2026, the ellipsis, ends a cut text. It belongs to the display and must not reach the
        // record, which the check of the kept value would show.
        QVERIFY(shown().endsWith(QChar(0x2026)));
    }
    box->setFocus();
    // In a box of several lines End goes to the end of the current line; Ctrl+End goes to the end
    // of the text.
    QTest::keyClick(box, Qt::Key_End, field == AddressRecord::Memo ? Qt::ControlModifier : Qt::NoModifier);
    // An editable box takes the x, a read-only one ignores it. The length check at the end relies
    // on this: one more character in the first case, none in the second.
    QTest::keyClick(box, Qt::Key_X);

    // Moving on commits record 1 and puts the short value in the same box, which must lose its
    // read-only state and tool tip.
    window->mnuRecordNext_Click();
    QVERIFY(!readOnly());
    QVERIFY(box->toolTip().isEmpty());
    QCOMPARE(shown(), QStringLiteral("short"));
    window->unload();
    widgets::disposeForms();
    QVERIFY2(platform.boxes.isEmpty(), qPrintable(platform.boxes.value(0).prompt));
    const QString kept = address::store().Record(1).field(field);
    QCOMPARE(kept.size(), length + (editable ? 1 : 0));
    // With the size checked above, this proves that the whole value was kept and that a typed x
    // can stand only after it.
    QVERIFY(kept.startsWith(QString(length, u'v')));
}

QTEST_MAIN(TestWindowRoundTrip)
#include "tst_windowroundtrip.moc"
