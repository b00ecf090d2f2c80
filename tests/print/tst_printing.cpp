/*
 * Checks what the address book and the to-do list print, both as calls made and as text placed on
 * paper. A printing test first creates a ScriptedPlatform, which collects message boxes, and a
 * RecordingPrinter. PrintAllRecords() and PrintCurrentRecord() take no printer and reach the
 * recorder only because it exists, so it must be created before they are called. Its Transcript
 * lists the calls in order (text in quotes, "/" for a line end), while Pages holds the text runs
 * with position and width. The helpers build a record and the transcript expected from it, so they
 * must change together.
 */
#include "address/forms/AddressForms.h"
#include "address/AddressPrint.h"
#include "address/forms/frmAddressBook.h"
#include "testing/TempDataDir.h"
#include "todo/ToDoList.h"
#include "todo/forms/frmToDo.h"
#include "testing/RecordingPrinter.h"
#include "testing/ScriptedPlatform.h"

#include <QAction>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

using namespace address;

namespace {

// Fields not set here stay empty and print as an empty quoted text. block() and the positions in
// fittingTextLiesEndToEnd() spell out these same values, so a change here has to be made there
// too.
AddressRecord record(const QString& name, const QString& memo = QString())
{
    AddressRecord r;
    r.setField(AddressRecord::Name, name);
    r.setField(AddressRecord::Company, "Acme");
    r.setField(AddressRecord::Phone, "555-1234");
    r.setField(AddressRecord::Address1, "12 High St");
    r.setField(AddressRecord::Memo, memo);
    return r;
}

// Counts entries that are exactly "/". A printed slash would stand in the transcript inside
// quotes, so it is not mistaken for a line end.
int lineEnds(const QStringList& transcript)
{
    return transcript.count("/");
}

// One printed block of a record made by record(), written out as the page has it: pairs split
// at the half of the 11520-twip width, the address lines, a line feed line, then the memo as the
// transcript shows it (`memoShown`, quoted and escaped), when there is one.
QStringList block(const QString& name, const QString& memoShown = QString())
{
    // 32 entries without a memo: three pairs of 6, the address part of 12, and the line feed line
    // of 2. The failure positions in currentRecordComesBack_data() depend on this count.
    QStringList t{"\"Name: \"", '"' + name + '"', "x=5760", "\"Company: \"", "\"Acme\"", "/",
                  "\"Phone: \"", "\"555-1234\"", "x=5760", "\"Work Phone: \"", "\"\"", "/",
                  "\"Email: \"", "\"\"", "x=5760", "\"Fax: \"", "\"\"", "/",
                  "\"Address: \"", "/", "\"12 High St\"", "/", "\"\"", "/", "\"\"", "/", "\"\"", "/", "\"\"", "/",
                  "\"\\n\"", "/"};
    if (!memoShown.isEmpty())
        t << "\"Memo: \"" << "/" << memoShown << "/" << "\"\\n\"" << "/";
    return t;
}

// `length` characters: words that begin with `stem` when `blanks`, else one word of letters.
QString longText(const QString& stem, bool blanks, int length)
{
    QString text;
    // The running number makes the words differ, so a piece that is lost or out of order shows up
    // when the texts are compared. Without blanks the letters run from A to Z and start over.
    for (int i = 0; text.size() < length; ++i)
        text += blanks ? stem + QString::number(i) + u' ' : QString(QChar(u'A' + i % 26));
    text.truncate(length);
    // Cutting may leave a blank at the end, which would be lost when blanks are collapsed; a
    // letter in its place keeps both the length and a visible last character.
    if (text.endsWith(u' '))
        text[length - 1] = u'z';
    return text;
}

// Takes a copy, so the caller's text keeps its blanks. Line ends go as well, since they match \s
// too.
QString withoutBlanks(QString text)
{
    return text.remove(QRegularExpression("\\s"));
}

// A line feed line, the rule at y, a line feed line.
QStringList rule(int y)
{
    return {"\"\\n\"", "/", QString("line(11520,%1)").arg(y), "\"\\n\"", "/"};
}

} // namespace

// Qt Test runs the private slots. One ending in _data is no test itself: it fills the table for
// the slot of the same name, which then runs once for each row.
class TestPrinting : public QObject {
    Q_OBJECT
private slots:
    // The address store outlives a single test, so it is emptied before every test and every data
    // row. emptyBookCannotPrintTheCurrentRecord() relies on this: it prints without setting any
    // records.
    void init() { store() = AddressStore{}; }

    void numberItems_data();
    void numberItems();
    void pageBreakHeight_data();
    void pageBreakHeight();
    void recordBlock_data();
    void recordBlock();
    void longNameStillHalves();
    void threeRecordsOnOnePage();
    void aRecordBelowTwoThirdsStartsANewPage();
    void currentRecordComesBack_data();
    void currentRecordComesBack();
    void emptyBookCannotPrintTheCurrentRecord();
    void toDoLayout();
    void noBlankPageAtTheEnd_data();
    void noBlankPageAtTheEnd();
    void fittingTextLiesEndToEnd();
    void longFieldsStayOnThePage_data();
    void longFieldsStayOnThePage();
    void printEntriesCommitAndTitleTheDialog();
};

// A number is followed by a blank and preceded by one, unless it is negative: then the minus sign
// takes the place of the leading blank.
void TestPrinting::numberItems_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("item");
    QTest::newRow("7") << 7 << " 7 ";
    QTest::newRow("12") << 12 << " 12 ";
    QTest::newRow("-7") << -7 << "-7 ";
    QTest::newRow("0") << 0 << " 0 ";
}

void TestPrinting::numberItems()
{
    QFETCH(int, n);
    QFETCH(QString, item);
    QCOMPARE(platform::numberItem(n), item);
}

// Twice the scale is rounded to a whole number, half to even, and then divided by 3 with the
// remainder dropped. So 100.25 becomes 200.5, then 200, then 66; rounding the half up to 201 would
// have given 67.
void TestPrinting::pageBreakHeight_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("height");
    QTest::newRow("letter") << 15840.0 << 10560.0;
    QTest::newRow("remainder dropped") << 100.0 << 66.0;
    QTest::newRow("half to even, down") << 100.25 << 66.0;  // 200.5 -> 200
    QTest::newRow("half to even, up") << 100.75 << 67.0;    // 201.5 -> 202
    QTest::newRow("fraction rounds") << 15000.4 << 10000.0; // 30000.8 -> 30001
}

void TestPrinting::pageBreakHeight()
{
    QFETCH(double, scale);
    QFETCH(double, height);
    QCOMPARE(address::pageBreakHeight(scale), height);
}

void TestPrinting::recordBlock_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("memoShown");
    QTest::addColumn<int>("lines");
    // Ten line ends: three for the pairs, one for the address label, five for the address lines
    // and one for the line feed line. A memo adds three: its label, its text and another line feed
    // line.
    QTest::newRow("no memo") << QString() << QString() << 10;
    QTest::newRow("memo") << QString("first\r\nsecond") << QString("\"first\\r\\nsecond\"") << 13;
    // Only an empty memo is left out; one made of blanks counts as text.
    QTest::newRow("memo of blanks prints") << QString("   ") << QString("\"   \"") << 13;
}

void TestPrinting::recordBlock()
{
    QFETCH(QString, memo);
    QFETCH(QString, memoShown);
    QFETCH(int, lines);
    testing::ScriptedPlatform platform;
    testing::RecordingPrinter printer;
    printRecordBlock(printer, record("Ann", memo));
    QCOMPARE(lineEnds(printer.Transcript), lines);
    QCOMPARE(printer.Transcript, block("Ann", memoShown));
}

void TestPrinting::longNameStillHalves()
{
    testing::ScriptedPlatform platform;
    testing::RecordingPrinter printer;
    printer.Width = 3001; // the half is exact, not rounded
    // The name is far wider than the half, yet the transcript has it in one piece, because it
    // records the text as it was passed on. Where such a name breaks on paper is checked through
    // Pages in longFieldsStayOnThePage().
    printRecordBlock(printer, record(QString(80, 'W')));
    QCOMPARE(printer.Transcript.mid(0, 4),
             (QStringList{"\"Name: \"", '"' + QString(80, 'W') + '"', "x=1500.5", "\"Company: \""}));
}

void TestPrinting::threeRecordsOnOnePage()
{
    testing::ScriptedPlatform platform;
    testing::RecordingPrinter printer;
    store().Records = {record("A"), record("B"), record("C")};
    store().CurrentRecord = 2;
    PrintAllRecords();
    // In line heights of 240: A ends at 11, its rule is drawn at 13 and B starts at 15; B ends at
    // 26 and the next rule is at 28. The last record gets no rule.
    QStringList expected{"setup[]"};
    // A block is 11 line heights here (its line feed line moves twice); a rule line, 2 more.
    expected << block("A") << rule(13 * 240) << block("B") << rule(28 * 240)
             << block("C") << "end";
    QCOMPARE(printer.Transcript, expected);
    QCOMPARE(int(store().CurrentRecord), 2);
    QVERIFY(platform.boxes.isEmpty());
}

void TestPrinting::aRecordBelowTwoThirdsStartsANewPage()
{
    testing::ScriptedPlatform platform;
    testing::RecordingPrinter printer;
    // A block ends at 2640; two thirds of 3000 is 2000: page break, no rule.
    printer.Height = 3000;
    store().Records = {record("A"), record("B")};
    store().CurrentRecord = 1;
    PrintAllRecords();
    QStringList expected{"setup[]"};
    // The break depends only on where a record ends, so one follows the last record too, just
    // before "end". noBlankPageAtTheEnd() checks that this adds no empty sheet.
    expected << block("A") << "page" << block("B") << "page" << "end";
    QCOMPARE(printer.Transcript, expected);

    // Ending exactly on two thirds is no break.
    printer.Transcript.clear();
    printer.Height = 3960; // two thirds: 2640
    PrintAllRecords();
    QVERIFY(!printer.Transcript.mid(0, 25).contains("page"));
    // The single rule is the one after A. B starts at 3600 and ends at 6240, beyond 2640, so it is
    // followed by a break instead. Had A caused a break, B would have ended at 2640 on its own
    // page and the count would differ. Printed text begins with a quote, so the pattern finds
    // rules only.
    QCOMPARE(printer.Transcript.filter(QRegularExpression("^line")).size(), 1);
}

void TestPrinting::currentRecordComesBack_data()
{
    QTest::addColumn<int>("failAt");
    QTest::newRow("success") << -1;
    QTest::newRow("dialog fails") << 0;
    // Counting entries from 0: the setup is 0, A takes 1 to 32, the rule 33 to 37, and B begins at
    // 38. Entry 40 is therefore B's move to the half.
    QTest::newRow("fails inside record 2") << 40;
    // 99 is only a mark for the last entry; the test replaces it with the real position, since 99
    // itself would fall inside record 3.
    QTest::newRow("EndDoc fails") << 99;
}

void TestPrinting::currentRecordComesBack()
{
    QFETCH(int, failAt);
    testing::ScriptedPlatform platform;
    testing::RecordingPrinter printer;
    store().Records = {record("A"), record("B"), record("C")};
    store().CurrentRecord = 3;
    printer.FailAt = failAt;
    // A trial run to learn the length of a full transcript. The inner recorder receives this print
    // while it lives, so the outer one's transcript and counts stay untouched for the run under
    // test.
    const int all = [] {
        testing::RecordingPrinter count;
        PrintAllRecords();
        return int(count.Transcript.size());
    }();
    // The last entry is "end", so failing there means that everything was printed and only closing
    // the document went wrong. With 108 entries this is position 107.
    if (failAt == 99)
        printer.FailAt = all - 1;
    PrintAllRecords();
    QCOMPARE(int(store().CurrentRecord), 3);
    if (failAt < 0) {
        QCOMPARE(printer.Documents, 1);
        QVERIFY(platform.boxes.isEmpty());
    } else {
        QCOMPARE(printer.Documents, 0);
        QCOMPARE(printer.Abandoned, 1);
        QCOMPARE(platform.boxes.size(), 1);
        QCOMPARE(platform.boxes[0].prompt, QString("A printing error has occured!"));
        QCOMPARE(platform.boxes[0].code, 48);
        QCOMPARE(platform.boxes[0].title, QString("ERROR!"));
        // Nothing is printed after the failure.
        QCOMPARE(printer.Transcript.size(), printer.FailAt);
    }
}

void TestPrinting::emptyBookCannotPrintTheCurrentRecord()
{
    testing::ScriptedPlatform platform;
    testing::RecordingPrinter printer;
    // With no record to print, the user gets one message box and no document is made. Printing all
    // records of the same empty book is no error: it shows no box and still ends its document.
    PrintCurrentRecord();
    QCOMPARE(platform.boxes.size(), 1);
    QCOMPARE(printer.Documents, 0);
    platform.boxes.clear();
    PrintAllRecords(); // prints no record
    QVERIFY(platform.boxes.isEmpty());
    QCOMPARE(printer.Transcript.last(), QString("end"));
}

void TestPrinting::toDoLayout()
{
    testing::ScriptedPlatform platform;
    testing::RecordingPrinter printer;
    todo::ToDoList list;
    list[2].Text = "Call";
    // Value leaves no trace on paper: the expected line for this item has only its number and
    // text.
    list[2].Value = 1;
    list[11].Text = "Twelve";
    todo::printList(printer, list, "TO DO LIST (WORK):");
    QStringList expected{"\"TO DO LIST (WORK):\"", "/", "\"-----------\"", "/"};
    // Three line feed lines part the heading from the items. All 15 items are then expected, those
    // without text as an empty one.
    for (int i = 0; i < 3; ++i)
        expected << "\"\\n\"" << "/";
    for (int i = 0; i < 15; ++i)
        expected << QString("\"%1\"").arg(platform::numberItem(i + 1)) << "\". \"" << QString("\"%1\"").arg(list[i].Text)
                 << "\"\\r\\n\"" << "/";
    QCOMPARE(printer.Transcript, expected);
    // The expected list is built with numberItem() and would follow any change in it; these
    // literal texts fix the blanks around the number. Indexes count from 0, so list[2] prints as
    // item 3 and list[11] as item 12.
    const int item3 = expected.indexOf("\" 3 \"");
    QCOMPARE(printer.Transcript.mid(item3, 4), (QStringList{"\" 3 \"", "\". \"", "\"Call\"", "\"\\r\\n\""}));
    QVERIFY(printer.Transcript.contains("\" 12 \""));
}

void TestPrinting::noBlankPageAtTheEnd_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("pages");
    // Blocks of 11 line heights (2640), rules of 4 more: record 3 ends at 9840, over two
    // thirds of 10000, so a break follows it.
    QTest::newRow("book, the last record ends low") << "book" << 10000.0 << 1;
    // Two thirds of 3000 is 2000: a break after every record.
    QTest::newRow("book, every record ends low") << "book" << 3000.0 << 3;
    // Item 15 is on the last line; its line end runs past the bottom.
    QTest::newRow("to-do list ending on the last line") << "todo" << 9000.0 << 1;
    // A page of 5000 has room for 20 lines of 240. The heading takes 8 and an item 2, so items 1
    // to 6 fill the first page and 7 to 15 go on the second.
    QTest::newRow("to-do list over two pages") << "todo" << 5000.0 << 2;
}

void TestPrinting::noBlankPageAtTheEnd()
{
    QFETCH(QString, what);
    QFETCH(double, height);
    QFETCH(int, pages);
    testing::ScriptedPlatform platform;
    testing::RecordingPrinter printer;
    printer.Height = height;
    if (what == "book") {
        store().Records = {record("A"), record("B"), record("C")};
        store().CurrentRecord = 1;
        PrintAllRecords();
    } else {
        todo::ToDoList list;
        for (int i = 0; i < todo::ToDoList::Size; ++i)
            list[i].Text = QString("item %1").arg(i + 1);
        platform::runPrintJob([&](platform::PrinterSurface& p) {
            todo::printList(p, list, "TO DO LIST (WORK):");
            p.EndDoc();
        });
    }
    QCOMPARE(printer.Documents, 1);
    QCOMPARE(printer.Pages.size(), pages);
    for (const testing::RecordingPrinter::Page& page : printer.Pages)
        QVERIFY(!page.Runs.isEmpty());
    // Empty address lines and line feeds leave no run, so the last text of a record without a memo
    // is its first address line.
    QCOMPARE(printer.Pages.last().Runs.last().Text, what == "book" ? QString("12 High St") : QString("item 15"));
}

void TestPrinting::fittingTextLiesEndToEnd()
{
    testing::ScriptedPlatform platform;
    testing::RecordingPrinter printer;
    printRecordBlock(printer, record("Ann", "first\r\nsecond"));
    // printRecordBlock() prints into an open document and does not end it.
    printer.EndDoc();
    using Run = testing::RecordingPrinter::Run;
    // X, Y, width and text, at 120 twips a character and 240 a line: "Name: " has 6 characters, so
    // it is 720 wide and "Ann" starts there. Empty fields have no run but keep their lines: after
    // the address at 960 come four empty lines and the line feed line, which moves twice, so the
    // memo label is at 2640. The memo's line end splits it into two runs.
    const QList<Run> expected{
        {0, 0, 720, "Name: "}, {720, 0, 360, "Ann"}, {5760, 0, 1080, "Company: "}, {6840, 0, 480, "Acme"},
        {0, 240, 840, "Phone: "}, {840, 240, 960, "555-1234"}, {5760, 240, 1440, "Work Phone: "},
        {0, 480, 840, "Email: "}, {5760, 480, 600, "Fax: "}, {0, 720, 1080, "Address: "},
        {0, 960, 1200, "12 High St"}, {0, 2640, 720, "Memo: "}, {0, 2880, 600, "first"}, {0, 3120, 720, "second"}};
    QCOMPARE(printer.Pages.size(), 1);
    const QList<Run>& runs = printer.Pages[0].Runs;
    QCOMPARE(runs.size(), expected.size());
    for (qsizetype i = 0; i < runs.size(); ++i) {
        QCOMPARE(runs[i].Text, expected[i].Text);
        QCOMPARE(runs[i].X, expected[i].X);
        QCOMPARE(runs[i].Y, expected[i].Y);
        QCOMPARE(runs[i].Width, expected[i].Width);
    }
}

void TestPrinting::longFieldsStayOnThePage_data()
{
    QTest::addColumn<QList<int>>("fields");
    QTest::addColumn<bool>("blanks");
    QTest::addColumn<int>("length"); // a line holds 96 characters, a half 48
    const QList<int> four{AddressRecord::Name, AddressRecord::Company, AddressRecord::Address1, AddressRecord::Memo};
    QTest::newRow("long name") << QList<int>{AddressRecord::Name} << true << 200;
    // Label and name make 66 characters, which would fit on the line of 96 but run into the
    // company, which starts at 48.
    QTest::newRow("name past the half") << QList<int>{AddressRecord::Name} << true << 60;
    QTest::newRow("name past the half, no blanks") << QList<int>{AddressRecord::Name} << false << 60;
    QTest::newRow("long company") << QList<int>{AddressRecord::Company} << true << 200;
    QTest::newRow("long address line") << QList<int>{AddressRecord::Address1} << true << 200;
    QTest::newRow("long memo line") << QList<int>{AddressRecord::Memo} << true << 200;
    QTest::newRow("all four long") << four << true << 200;
    QTest::newRow("all four long, no blanks") << four << false << 200;
    // Both halves of one line overflow here, so the two columns have to wrap side by side without
    // touching.
    QTest::newRow("long email beside a long fax") << QList<int>{AddressRecord::Email, AddressRecord::Fax} << true << 200;
}

void TestPrinting::longFieldsStayOnThePage()
{
    QFETCH(QList<int>, fields);
    QFETCH(bool, blanks);
    QFETCH(int, length);
    testing::ScriptedPlatform platform;
    testing::RecordingPrinter printer; // 96 characters a line
    AddressRecord r = record("Ann", "first\r\nsecond");
    for (int f : fields)
        r.setField(f, longText(QString("f%1w").arg(f), blanks, length));
    printRecordBlock(printer, r);
    printer.EndDoc();
    QCOMPARE(printer.Pages.size(), 1);
    const QList<testing::RecordingPrinter::Run>& runs = printer.Pages[0].Runs;

    // Everything is on the paper, in order: nothing is cut at the edge.
    QString printed, words;
    for (const auto& run : runs) {
        QVERIFY2(run.X >= 0 && run.X + run.Width <= printer.Width, qPrintable(run.Text));
        printed += run.Text;
        words += run.Text + u' ';
    }
    // Label and field in the order they are printed. Empty fields add only blanks here, which both
    // comparisons below ignore.
    QStringList items{"Name: ", r.field(0), "Company: ", r.field(1), "Phone: ", r.field(2), "Work Phone: ", r.field(3),
                      "Email: ", r.field(4), "Fax: ", r.field(5), "Address: "};
    for (int f = AddressRecord::Address1; f <= AddressRecord::Address5; ++f)
        items << r.field(f);
    items << "Memo: " << r.field(AddressRecord::Memo);
    const QString all = items.join(u' ').replace("\r\n", " ");
    // A line break may fall at a blank, so blanks are left out on both sides and only the
    // characters and their order count.
    QCOMPARE(withoutBlanks(printed), withoutBlanks(all));
    // Lines break between words where there are any: no word is split.
    if (blanks)
        QCOMPARE(words.simplified(), all.simplified());

    // Nothing prints over anything else.
    for (qsizetype i = 0; i < runs.size(); ++i)
        for (qsizetype j = i + 1; j < runs.size(); ++j)
            QVERIFY2(runs[i].Y != runs[j].Y || runs[i].X + runs[i].Width <= runs[j].X
                         || runs[j].X + runs[j].Width <= runs[i].X,
                     qPrintable(runs[i].Text + " / " + runs[j].Text));

    // A right-column label stays at the half.
    for (const auto& run : runs)
        if (run.Text == "Company: " || run.Text == "Fax: ")
            QCOMPARE(run.X, 5760.0);
}

void TestPrinting::printEntriesCommitAndTitleTheDialog()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    testing::RecordingPrinter printer;
    // One record: a name and eleven empty fields, which makes the twelve that a record prints. The
    // file must be in place before openAddressBook() is called.
    dir.write("ADDRESS.DAT", "1,1\r\n\"Old\"\r\n" + QByteArray("\"\"\r\n").repeated(11));
    openAddressBook();
    frmAddressBook* book = forms().addressBook;
    book->findChild<QLineEdit*>("txtName")->setText("Typed");
    book->findChild<QAction*>("mnuFilePrintRecord")->trigger();
    // The typed name was never saved by the test, yet it is printed instead of "Old": the menu
    // entry takes over what is in the boxes before it prints. The brackets hold the dialog's
    // title, empty for the address book.
    QCOMPARE(printer.Transcript.mid(0, 3), (QStringList{"setup[]", "\"Name: \"", "\"Typed\""}));
    widgets::disposeForms();

    // Clears the entries only; the document count goes on, which is why it is 2 at the end.
    printer.Transcript.clear();
    todo::frmToDo* work = todo::showToDo(todo::kWork);
    work->findChild<QAction*>("mnuFilePrint")->trigger();
    QCOMPARE(printer.Transcript.first(), QString("setup[Printer Setup]"));
    QCOMPARE(printer.Transcript[1], QString("\"TO DO LIST (WORK):\""));
    QCOMPARE(printer.Documents, 2);
    // The forms are reached through shared functions and not owned by this test, so they are
    // disposed of while the platform, printer and data folder made above still exist.
    widgets::disposeForms();
}

// The forms in the last test are widgets, which need the application object this macro creates.
// The .moc file is included because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
#include "widgets/Form.h"
