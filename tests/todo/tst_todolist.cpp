#include "testing/TempDataDir.h"
#include "todo/ToDoList.h"
#include "testing/ScriptedPlatform.h"

#include <QTest>

using namespace todo;

namespace {

QByteArray pairs(const QList<QPair<QByteArray, int>>& items)
{
    QByteArray out;
    for (const auto& [text, value] : items)
        out += "\"" + text + "\"\r\n" + QByteArray::number(value) + "\r\n";
    return out;
}

// Slot i holds the i-th letter, so a letter names its original slot after items have moved.
// lettered("AC") ticks slots 0 and 2 and leaves the others at state 0.
ToDoList lettered(const QString& checkedLetters)
{
    ToDoList list;
    for (int i = 0; i < ToDoList::Size; ++i) {
        const QChar letter(u'A' + i);
        list[i].Text = letter;
        list[i].Value = checkedLetters.contains(letter) ? 1 : 0;
    }
    return list;
}

// One character per slot for lettered lists, with "." for an empty one, so the string shows both
// the order and the gaps.
QString texts(const ToDoList& list)
{
    QString out;
    for (int i = 0; i < ToDoList::Size; ++i)
        out += list[i].Text.isEmpty() ? QStringLiteral(".") : list[i].Text;
    return out;
}

} // namespace

class TestToDoList : public QObject {
    Q_OBJECT
private slots:
    void roundTrip();
    void emptyListFile();
    void readFailures_data();
    void readFailures();
    void grayedSurvivesClearCheckedAndSave();
    void clearChecked_data();
    void clearChecked();
    void clearAllAsksFirst_data();
    void clearAllAsksFirst();
    void failedReadIsKeptBeforeTheNextSave();
};

void TestToDoList::roundTrip()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    ToDoList list;
    list[0] = {"Buy milk, eggs", 1};
    // Text outside ASCII and the state 2 must both survive the trip through the file.
    list[3] = {QString::fromUtf8("Позвонить маме"), 2};
    list[14] = {"last", 0};
    writeListFile(list, "TODO.DAT");
    const QByteArray file = dir.read("TODO.DAT");
    // 32 line ends are 16 pairs of two lines, one pair more than the list has items. The extra
    // pair is empty and follows "last", the fifteenth item, as the next check shows.
    QCOMPARE(file.count("\r\n"), 32);
    QVERIFY(file.endsWith("\"last\"\r\n0\r\n\"\"\r\n0\r\n"));
    QVERIFY(file.startsWith("\"Buy milk, eggs\"\r\n1\r\n\"\"\r\n0\r\n"));
    ToDoList back;
    readListFile(back, "TODO.DAT");
    QCOMPARE(back, list);
    QVERIFY(platform.boxes.isEmpty());
}

void TestToDoList::emptyListFile()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    writeListFile(ToDoList{}, "TODOHOME.DAT");
    QByteArray expected;
    // The sixteenth, empty pair is written for an empty list too.
    for (int k = 0; k < 16; ++k)
        expected += "\"\"\r\n0\r\n";
    QCOMPARE(dir.read("TODOHOME.DAT"), expected);
}

void TestToDoList::readFailures_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected"); // texts after reading, "." for empty
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<int>("boxes");
    QList<QPair<QByteArray, int>> fourteen;
    for (int i = 0; i < 14; ++i)
        fourteen << qMakePair(QByteArray(1, char('a' + i)), i % 2);
    // The list starts as X in every slot with state 2, so what the file did not reach shows.
    QTest::newRow("zero bytes") << QByteArray() << "XXXXXXXXXXXXXXX" << QList<int>(15, 2) << 1;
    QList<int> fourteenValues;
    for (int i = 0; i < 14; ++i)
        fourteenValues << i % 2;
    // The 14 pairs fill slots 0 to 13. Slot 14 keeps X and state 2, which is why a 2 is appended
    // to the expected values, and the early end of the file raises one box.
    QTest::newRow("14 pairs") << pairs(fourteen) << "abcdefghijklmnX" << (fourteenValues << 2) << 1;
    QTest::newRow("state 5 on line 2") << QByteArray("\"first\"\r\n5\r\n\"second\"\r\n0\r\n") << "firstXXXXXXXXXXXXXX"
                                       << QList<int>(15, 2) << 1;
    // 70000 does not fit a signed 16-bit state, whose largest value is 32767, and is refused in
    // the same way as 5.
    QTest::newRow("state out of 16 bits") << QByteArray("\"first\"\r\n70000\r\n") << "firstXXXXXXXXXXXXXX"
                                          << QList<int>(15, 2) << 1;
    // "none" is a marker for readFailures, which then writes no file. A missing file leaves the
    // list alone and raises no box, unlike an empty one.
    QTest::newRow("missing file") << QByteArray("none") << "XXXXXXXXXXXXXXX" << QList<int>(15, 2) << 0;
}

void TestToDoList::readFailures()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    QFETCH(QList<int>, values);
    QFETCH(int, boxes);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    if (file != "none")
        dir.write("TODO.DAT", file);
    ToDoList list;
    for (int i = 0; i < ToDoList::Size; ++i)
        list[i] = {"X", 2};
    readListFile(list, "TODO.DAT");
    QString got;
    for (int i = 0; i < ToDoList::Size; ++i)
        got += list[i].Text;
    QCOMPARE(got, expected);
    for (int i = 0; i < ToDoList::Size; ++i)
        QCOMPARE(int(list[i].Value), values[i]);
    QCOMPARE(platform.boxes.size(), boxes);
}

void TestToDoList::grayedSurvivesClearCheckedAndSave()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    // Two pairs are fewer than the reader expects, so this read also raises a box, but the pairs
    // it reached are kept.
    dir.write("TODO.DAT", "\"grayed\"\r\n2\r\n\"done\"\r\n1\r\n");
    ToDoList list;
    readListFile(list, "TODO.DAT"); // short file: one box, the two pairs read
    QCOMPARE(list[0].Value, qint16(2));
    list.ClearChecked();
    // Clearing removes items in state 1; state 2 does not count as checked, so the item stays and
    // is saved with its 2.
    QCOMPARE(list[0], (ToDoItem{"grayed", 2}));
    QCOMPARE(list[1], ToDoItem{});
    writeListFile(list, "TODO.DAT");
    QVERIFY(dir.read("TODO.DAT").startsWith("\"grayed\"\r\n2\r\n\"\"\r\n0\r\n"));
}

void TestToDoList::clearChecked_data()
{
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QString>("after");
    // The items left close up in their old order and the empty slots gather at the end: 15 letters
    // less 4 give 11 letters and 4 dots.
    QTest::newRow("A B D O") << "ABDO" << "CEFGHIJKLMN....";
    QTest::newRow("only the last") << "O" << "ABCDEFGHIJKLMN.";
    QTest::newRow("all fifteen") << "ABCDEFGHIJKLMNO" << "...............";
    QTest::newRow("none") << "" << "ABCDEFGHIJKLMNO";
    // Removing N moves O into its slot, so a scan that stepped on without looking at that slot
    // again would miss O.
    QTest::newRow("neighbours at the end") << "NO" << "ABCDEFGHIJKLM..";
    QTest::newRow("every other") << "ACEGIKMO" << "BDFHJLN........";
}

void TestToDoList::clearChecked()
{
    QFETCH(QString, checked);
    QFETCH(QString, after);
    ToDoList list = lettered(checked);
    list.ClearChecked();
    QCOMPARE(texts(list), after);
    // The slots emptied at the end must be unticked as well, not just without text.
    for (int i = 0; i < ToDoList::Size; ++i)
        QCOMPARE(list[i].Value, qint16(0));
}

void TestToDoList::clearAllAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("after");
    QTest::newRow("Yes") << int(platform::ResultYes) << "...............";
    QTest::newRow("No") << int(platform::ResultNo) << "ABCDEFGHIJKLMNO";
}

void TestToDoList::clearAllAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(QString, after);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    platform.answers.enqueue(answer);
    // Two items are ticked to show that a Yes clears ticked and unticked ones alike.
    ToDoList list = lettered("AC");
    confirmAndClearAll(list);
    QCOMPARE(texts(list), after);
    QCOMPARE(platform.boxes.size(), 1);
    QCOMPARE(platform.boxes[0].prompt, QString("Are you sure you want to clear the entire list?"));
    QCOMPARE(platform.boxes[0].code, 36);
    QCOMPARE(platform.boxes[0].title, QString("Verification"));
    QVERIFY(!dir.exists("TODO.DAT")); // the file waits for the next save
}

void TestToDoList::failedReadIsKeptBeforeTheNextSave()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    // Reading stops at the state 5, so the second pair never gets into the list and the next save
    // would drop it from the file. The .bak file must hold the original bytes.
    const QByteArray damaged = "\"first\"\r\n5\r\n\"lost otherwise\"\r\n1\r\n";
    dir.write("TODOHOME.DAT", damaged);
    ToDoList list;
    readListFile(list, "TODOHOME.DAT");
    writeListFile(list, "TODOHOME.DAT");
    QCOMPARE(dir.read("TODOHOME.DAT.bak"), damaged);
    // The text read before the stop is saved, with the state 0 that the new list had from the
    // start.
    QVERIFY(dir.read("TODOHOME.DAT").startsWith("\"first\"\r\n0\r\n"));

    // A file that read cleanly gets no copy.
    ToDoList work;
    writeListFile(work, "TODO.DAT");
    readListFile(work, "TODO.DAT");
    writeListFile(work, "TODO.DAT");
    QVERIFY(!dir.exists("TODO.DAT.bak"));
}

// Runs with a QCoreApplication, so code under test here must not create widgets.
QTEST_GUILESS_MAIN(TestToDoList)
#include "tst_todolist.moc"
