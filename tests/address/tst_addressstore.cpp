/*
 * Tests the address store without its real window: adding, deleting, sorting, and loading and
 * saving ADDRESS.DAT. Most tests fill store() directly, call one of the free functions and compare
 * the records, the file's bytes, the message boxes and the progress log. The store is shared by
 * all tests, so init() replaces it and attaches a counting window, which cleanup() detaches again.
 * The sort tests hold the fast order against a plain exchange sort, which also settles the order
 * of equal names.
 */
#include "address/AddressStore.h"
#include "platform/Busy.h"
#include "address/SortReference.h"
#include "testing/TempDataDir.h"
#include "testing/ScriptedPlatform.h"

#include <QRandomGenerator>
#include <QTest>

using namespace address;

namespace {

// Fields are written through setField only. An index operator would hand out either a reference
// into Records, left dangling by the next append, or a copy that takes the write silently.
template <class R>
concept IndexAssignable = requires(R& r, const QString& s) { r[0] = s; };
static_assert(!IndexAssignable<AddressRecord> && !IndexAssignable<const AddressRecord>);

// Company is derived from the name, "Ann" giving "Ann Ltd", so a test can tell whether whole
// records moved or only their names.
AddressRecord named(const QString& name, const QString& memo = QString())
{
    AddressRecord r;
    r.setField(AddressRecord::Name, name);
    r.setField(AddressRecord::Company, name + " Ltd");
    r.setField(AddressRecord::Memo, memo);
    return r;
}

// Writes past the store's own functions and takes current unchecked. It counts from 1, and an
// empty book goes with 0.
void setBook(const QStringList& names, int current)
{
    store().Records.clear();
    for (const QString& n : names)
        store().Records.append(named(n));
    store().CurrentRecord = static_cast<qint16>(current);
}

QStringList names()
{
    QStringList out;
    for (const AddressRecord& r : store().Records)
        out << r.field(AddressRecord::Name);
    return out;
}

// Records what the store asks of its progress window.
struct ProgressLog {
    QStringList events;
    // Counts the progress objects alive: 1 while one is up, 0 once the store has released it, on
    // failure too.
    int open = 0;
};

// Events go to a log outside the object, because the store destroys the object before the test
// looks. setValue() is left out of the log, so the expected lists do not depend on how often
// progress is reported.
class RecordingProgress : public Progress {
public:
    explicit RecordingProgress(ProgressLog& log) : log(log) { ++log.open; log.events << "open"; }
    ~RecordingProgress() override { --log.open; log.events << "close"; }
    void setCaption(const QString& c) override { log.events << "caption " + c; }
    void setMaximum(int m) override { log.events << QString("max %1").arg(m); }
    void setValue(int v) override { last = v; }
    ProgressLog& log;
    int last = 0;
};

// Builds the expected file text: one quoted field after another, each ended by CR LF. Nothing is
// escaped, so fields must hold no double quotes and only Latin-1 text.
QByteArray recordLines(const QStringList& fields)
{
    QByteArray out;
    for (const QString& f : fields)
        out += "\"" + f.toLatin1() + "\"\r\n";
    return out;
}

// A record takes twelve fields in the file, so a bare name is followed by eleven blank ones.
QStringList twelve(const QString& name)
{
    QStringList f{name};
    while (f.size() < 12)
        f << QString();
    return f;
}

// Rank 0 becomes "A" and rank 3 becomes "D", so the keys sort just as their ranks do.
std::vector<QString> keysOf(const std::vector<int>& ranks)
{
    std::vector<QString> keys;
    for (int r : ranks)
        keys.push_back(QString(QChar(u'A' + r)));
    return keys;
}

} // namespace

class TestAddressStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void deleteCurrent_data();
    void deleteCurrent();
    void addToEmptyBook();
    void addToFullBookChangesNothing();

    void saveWritesTheLayout();
    void emptyBookIsTheHeaderAlone();
    void roundTrip();
    void missingFileIsAnEmptyBookSilently();
    void fileEndingInsideARecord();
    void recordsAfterTheCountAreDropped();
    void damagedHeader_data();
    void damagedHeader();
    void failedSaveKeepsTheStoreAndTheFile();

    void sortExamples_data();
    void sortExamples();
    void sortKeepsCurrentRecordAndReports();
    void fastSortMatchesExchangeSortOnEverySmallBook();
    void fastSortMatchesExchangeSortOnRandomBooks();
    void fastSortMatchesExchangeSortOnFullBooks();

private:
    // Stands in for the address book window: counts what the store asks of it.
    struct Window : AddressBookWindow {
        explicit Window(TestAddressStore& t) : test(t) {}
        void Save_Current_Record() override { ++test.commits; }
        void Show_Current_Record() override { ++test.shows; }
        std::unique_ptr<Progress> Open_Progress() override { return std::make_unique<RecordingProgress>(test.progress); }
        TestAddressStore& test;
    };
    ProgressLog progress;
    int shows = 0;
    int commits = 0;
    // Keeps only a reference back to the test object, where the counters live, so init() can reset
    // them without replacing the window.
    Window window{*this};
};

void TestAddressStore::init()
{
    store() = AddressStore{};
    progress = {};
    shows = commits = 0;
    attachWindow(&window);
}

// Qt Test also runs this after a failed test, so the window never stays attached into the next
// one.
void TestAddressStore::cleanup()
{
    detachWindow(&window);
}

// The current number stays put and the following record moves up into it: 5 at 3 leaves r4 as
// record 3. Deleting the last record steps back to the new last, 5 to 4, and deleting the only one
// gives 0.
void TestAddressStore::deleteCurrent_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("currentAfter");
    QTest::newRow("5 at 3") << 5 << 3 << QStringList{"r1", "r2", "r4", "r5"} << 3;
    QTest::newRow("5 at 5") << 5 << 5 << QStringList{"r1", "r2", "r3", "r4"} << 4;
    QTest::newRow("5 at 1") << 5 << 1 << QStringList{"r2", "r3", "r4", "r5"} << 1;
    QTest::newRow("only record") << 1 << 1 << QStringList{} << 0;
}

void TestAddressStore::deleteCurrent()
{
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(QStringList, after);
    QFETCH(int, currentAfter);
    QStringList before;
    for (int i = 1; i <= count; ++i)
        before << QString("r%1").arg(i);
    setBook(before, current);
    Delete_Current_Record();
    QCOMPARE(names(), after);
    QCOMPARE(int(store().RecordCount()), after.size());
    QCOMPARE(int(store().CurrentRecord), currentAfter);
    // Whole records move, not just names.
    for (const AddressRecord& r : store().Records)
        QCOMPARE(r.field(AddressRecord::Company), r.field(AddressRecord::Name) + " Ltd");
}

void TestAddressStore::addToEmptyBook()
{
    testing::ScriptedPlatform platform;
    QVERIFY(Add_Record());
    QCOMPARE(int(store().RecordCount()), 1);
    QCOMPARE(int(store().CurrentRecord), 1);
    QCOMPARE(store().Record(1), AddressRecord{});
    QVERIFY(platform.boxes.isEmpty());
}

// The refusal must leave the count and the current record alone and name the limit. 32767 is the
// largest value of qint16, the type record numbers are cast to.
void TestAddressStore::addToFullBookChangesNothing()
{
    testing::ScriptedPlatform platform;
    store().Records = QList<AddressRecord>(kMaxRecords);
    store().CurrentRecord = 7;
    QVERIFY(!Add_Record());
    QCOMPARE(int(store().RecordCount()), kMaxRecords);
    QCOMPARE(int(store().CurrentRecord), 7);
    QCOMPARE(platform.boxes.size(), 1);
    QVERIFY(platform.boxes[0].prompt.contains("32767"));
}

// The file starts with a "count,current" line, then holds each record as twelve quoted fields. A
// line break inside the memo is written as it is, between the quotes, so one field can span
// several lines.
void TestAddressStore::saveWritesTheLayout()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    setBook({"Ann", "Bob", "Cy"}, 2);
    store().Record(3).setField(AddressRecord::Memo, "two\r\nlines, with a comma");
    Save_Address_Book();
    QStringList third = twelve("Cy");
    // Company is field 1 and the memo is field 11, the last of the twelve.
    third[1] = "Cy Ltd";
    third[11] = "two\r\nlines, with a comma";
    QStringList first = twelve("Ann"), second = twelve("Bob");
    first[1] = "Ann Ltd";
    second[1] = "Bob Ltd";
    QCOMPARE(dir.read("ADDRESS.DAT"), "3,2\r\n" + recordLines(first) + recordLines(second) + recordLines(third));
    QCOMPARE(progress.events, (QStringList{"open", "caption Saving Address Book", "max 3", "close"}));
    // Events must get a chance to run at least once for each of the three records.
    QVERIFY(platform.pumps >= 3);
    QVERIFY(platform.boxes.isEmpty());
}

void TestAddressStore::emptyBookIsTheHeaderAlone()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    Save_Address_Book();
    QCOMPARE(dir.read("ADDRESS.DAT"), QByteArray("0,0\r\n"));

    // Header 0,0 reads as an empty book; the progress window opens and closes at once.
    Load_Address_Book();
    QCOMPARE(int(store().RecordCount()), 0);
    // The save before it logged four events (open, caption, max, close), so mid(4) leaves just
    // those of the load, which sets no caption.
    QCOMPARE(progress.events.mid(4), (QStringList{"open", "max 0", "close"}));
}

// Covers text that could break the format or the encoding: commas, double quotes, blank lines
// inside the memo, Cyrillic and Chinese names, and a wholly blank record.
void TestAddressStore::roundTrip()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    AddressRecord a;
    for (int f = 0; f < AddressRecord::fieldCount; ++f)
        a.setField(f, QString("field %1, \"quoted\"").arg(f));
    a.setField(AddressRecord::Name, QString::fromUtf8("Жанна Петрова"));
    a.setField(AddressRecord::Memo, "line 1\r\nline 2\r\n\r\nline 4");
    AddressRecord b = named(QString::fromUtf8("李小龍"));
    store().Records = {a, b, AddressRecord{}};
    store().CurrentRecord = 2;
    Save_Address_Book();

    // The store is blanked first, so what is compared below can only have come from the file.
    store() = AddressStore{};
    Load_Address_Book();
    QCOMPARE(int(store().RecordCount()), 3);
    QCOMPARE(int(store().CurrentRecord), 2);
    // A double quote marks the end of a field in the file, so it comes back as the curly quote
    // U+201D. The expected record is changed the same way before comparing.
    for (int f = 0; f < AddressRecord::fieldCount; ++f) // the one documented change
        a.setField(f, a.field(f).replace('"', QChar(0x201D)));
    QCOMPARE(store().Record(1), a);
    QCOMPARE(store().Record(2), b);
    QCOMPARE(store().Record(3), AddressRecord{});
    QVERIFY(platform.boxes.isEmpty());
    QCOMPARE(progress.open, 0);
}

void TestAddressStore::missingFileIsAnEmptyBookSilently()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    store().CurrentRecord = 4;
    Load_Address_Book();
    QCOMPARE(int(store().RecordCount()), 0);
    // With no file to read, the load empties nothing else: the current number keeps its earlier
    // value, and no progress window opens.
    QCOMPARE(int(store().CurrentRecord), 4);
    QVERIFY(progress.events.isEmpty());
    QVERIFY(platform.boxes.isEmpty());
}

void TestAddressStore::fileEndingInsideARecord()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    // Four records announced; the file stops after three fields of record 3.
    const QByteArray damaged = "4,2\r\n" + recordLines(twelve("One")) + recordLines(twelve("Two"))
                               + "\"Three\"\r\n\"Co\"\r\n\"555\"\r\n";
    dir.write("ADDRESS.DAT", damaged);
    bool progressUpAtBox = false;
    // Notes whether the progress window was still up when the message appeared. The store must
    // show the box first and close the window afterwards.
    platform.onBox = [&](const testing::ScriptedPlatform::Box&) { progressUpAtBox = progress.open == 1; };
    Load_Address_Book();

    QCOMPARE(platform.boxes.size(), 1);
    QVERIFY(progressUpAtBox);
    QCOMPARE(progress.open, 0);
    // The count from the header stands. Fields read before the end are kept, the rest of record 3
    // stays blank, and record 4 is blank throughout.
    QCOMPARE(int(store().RecordCount()), 4);
    QCOMPARE(int(store().CurrentRecord), 2);
    QCOMPARE(store().Record(2).field(AddressRecord::Name), QString("Two"));
    QCOMPARE(store().Record(3).field(AddressRecord::Name), QString("Three"));
    QCOMPARE(store().Record(3).field(AddressRecord::Phone), QString("555"));
    QCOMPARE(store().Record(3).field(AddressRecord::WorkPhone), QString());
    QCOMPARE(store().Record(4), AddressRecord{});

    // The first save over it keeps the damaged file; later saves leave that copy alone.
    Save_Address_Book();
    QCOMPARE(dir.read("ADDRESS.DAT.bak"), damaged);
    QVERIFY(dir.read("ADDRESS.DAT").startsWith("4,2\r\n\"One\""));
    store().Record(1).setField(AddressRecord::Name, "Changed");
    Save_Address_Book();
    // The second save must not copy the now sound file over the backup, or the damaged original
    // would be lost.
    QCOMPARE(dir.read("ADDRESS.DAT.bak"), damaged);
    QCOMPARE(platform.boxes.size(), 1);
}

// The header's count decides how much is read. Extra records are no damage: there is no message
// and no backup, and the next save writes the file without them.
void TestAddressStore::recordsAfterTheCountAreDropped()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    dir.write("ADDRESS.DAT", "1,1\r\n" + recordLines(twelve("Kept")) + recordLines(twelve("Extra")));
    Load_Address_Book();
    QCOMPARE(names(), QStringList{"Kept"});
    Save_Address_Book();
    QCOMPARE(dir.read("ADDRESS.DAT"), "1,1\r\n" + recordLines(twelve("Kept")));
    QVERIFY(!dir.exists("ADDRESS.DAT.bak"));
    QVERIFY(platform.boxes.isEmpty());
}

// A count that cannot be used gives one message and an empty book. A current number outside the
// book is put right silently: in "1,9" only one record exists, so 9 becomes 1.
void TestAddressStore::damagedHeader_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::newRow("negative count") << QByteArray("-2,1\r\n") << 1 << 0 << 0;
    QTest::newRow("count over 16 bits") << QByteArray("40000,1\r\n") << 1 << 0 << 0;
    QTest::newRow("current past the end") << QByteArray("1,9\r\n") << 0 << 1 << 1;
    QTest::newRow("current zero") << QByteArray("1,0\r\n") << 0 << 1 << 1;
    QTest::newRow("current negative") << QByteArray("1,-4\r\n") << 0 << 1 << 1;
    // No line break follows the "1", so the header runs straight into the first quoted name.
    QTest::newRow("header cut short") << QByteArray("1") << 1 << 0 << 0;
}

void TestAddressStore::damagedHeader()
{
    QFETCH(QByteArray, header);
    QFETCH(int, boxes);
    QFETCH(int, count);
    QFETCH(int, current);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    dir.write("ADDRESS.DAT", header + recordLines(twelve("Solo")));
    Load_Address_Book();
    QCOMPARE(platform.boxes.size(), boxes);
    QCOMPARE(int(store().RecordCount()), count);
    QCOMPARE(int(store().CurrentRecord), current);
}

void TestAddressStore::failedSaveKeepsTheStoreAndTheFile()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    // A folder bearing the data file's name makes the write fail.
    QVERIFY(QDir(dir.path(".")).mkdir("ADDRESS.DAT"));
    setBook({"Ann"}, 1);
    bool progressUpAtBox = false;
    platform.onBox = [&](const testing::ScriptedPlatform::Box&) { progressUpAtBox = progress.open == 1; };
    Save_Address_Book();
    QCOMPARE(platform.boxes.size(), 1);
    QVERIFY(progressUpAtBox);
    QCOMPARE(progress.open, 0);
    QCOMPARE(names(), QStringList{"Ann"});
    // The busy mark has to be cleared on the failure path too, since input is refused while it is
    // set.
    QVERIFY(!platform::isBusy());
}

// Equal names need not keep their order. In b, B, A the last name changes places with the first,
// which carries b behind B and gives A, B, b.
void TestAddressStore::sortExamples_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    // B1 and B2 have equal keys: the exchange with A reverses them.
    QTest::newRow("B1 B2 A") << QStringList{"b", "B", "A"} << QStringList{"A", "B", "b"};
    QTest::newRow("case-blind") << QStringList{"bob", "Alice", "alan"} << QStringList{"alan", "Alice", "bob"};
    // Here the equal names do keep their order: "zed" moves back only to make room for the blank
    // name and "42 Club", and is never carried past "Zed".
    QTest::newRow("empty name first, digits before letters")
        << QStringList{"zed", "", "42 Club", "Zed"} << QStringList{"", "42 Club", "zed", "Zed"};
    QTest::newRow("prefix is smaller") << QStringList{"Anna", "Ann"} << QStringList{"Ann", "Anna"};
}

void TestAddressStore::sortExamples()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    testing::ScriptedPlatform platform;
    setBook(before, 1);
    Sort_Records();
    QCOMPARE(names(), after);
}

void TestAddressStore::sortKeepsCurrentRecordAndReports()
{
    testing::ScriptedPlatform platform;
    setBook({"c", "b", "a"}, 2);
    Sort_Records();
    QCOMPARE(int(store().CurrentRecord), 2);
    QCOMPARE(names(), (QStringList{"a", "b", "c"}));
    // Sorting asks the window once to store the record on screen and once to show the current one.
    QCOMPARE(commits, 1);
    QCOMPARE(shows, 1);
    QCOMPARE(platform.boxes.size(), 1);
    QCOMPARE(platform.boxes[0].prompt, QString("Done Sorting records!"));
    QCOMPARE(platform.boxes[0].code, 64);
    QCOMPARE(platform.boxes[0].title, QString("Completed!"));

    // The closing message also appears when there is nothing to sort. Boxes add up over the test,
    // hence 2 and then 3.
    setBook({"only"}, 1);
    Sort_Records();
    QCOMPARE(platform.boxes.size(), 2);
    setBook({}, 0);
    Sort_Records();
    QCOMPARE(platform.boxes.size(), 3);
}

void TestAddressStore::fastSortMatchesExchangeSortOnEverySmallBook()
{
    // Every book of up to 8 records over 4 distinct keys.
    for (int n = 0; n <= 8; ++n) {
        // ranks works as a base-4 counter with its lowest digit first, so 8 records alone give
        // 65536 books.
        std::vector<int> ranks(n, 0);
        while (true) {
            const std::vector<QString> keys = keysOf(ranks);
            if (sortOrder(keys) != exchangeSortOrder(keys))
                QFAIL(qPrintable(QString("differs for %1").arg(QStringList(keys.begin(), keys.end()).join(' '))));
            int i = 0;
            // Adds one with carry: {3, 0} becomes {0, 1}. When the carry runs off the end, all
            // books of this size are done. For n = 0 that happens at once, after the single empty
            // book.
            while (i < n && ++ranks[i] == 4)
                ranks[i++] = 0;
            if (i == n)
                break;
        }
    }
}

// The fixed seed gives the same books on every run. With at most 11 distinct keys for up to 199
// records, ties are common, and ties are where two sorts can disagree.
void TestAddressStore::fastSortMatchesExchangeSortOnRandomBooks()
{
    QRandomGenerator rng(20261220);
    for (int round = 0; round < 3000; ++round) {
        const int n = rng.bounded(1, 200);
        const int distinct = rng.bounded(1, 12);
        std::vector<int> ranks(n);
        for (int& r : ranks)
            r = rng.bounded(distinct);
        if (round % 10 == 1)
            std::sort(ranks.begin(), ranks.end());
        // Sorting through reverse iterators leaves the ranks in descending order.
        if (round % 10 == 2)
            std::sort(ranks.rbegin(), ranks.rend());
        const std::vector<QString> keys = keysOf(ranks);
        QCOMPARE(sortOrder(keys), exchangeSortOrder(keys));
    }
}

void TestAddressStore::fastSortMatchesExchangeSortOnFullBooks()
{
    QRandomGenerator rng(7);
    for (int distinct : {1, 3, 500}) {
        std::vector<int> ranks(kMaxRecords);
        for (int& r : ranks)
            r = rng.bounded(distinct);
        // Padding makes text order match number order: unpadded, "10" would come before "9". Three
        // digits are enough for ranks up to 499.
        std::vector<QString> keys;
        for (int r : ranks)
            keys.push_back(QString::number(r).rightJustified(3, '0'));
        // Ranks compare as the names do, and keep the reference fast enough to run here.
        QCOMPARE(sortOrder(keys), exchangeSortOrder(ranks));
    }
    std::vector<int> reversed(kMaxRecords);
    // Filling from the back puts 0 last and the largest rank first, a full book in exactly reverse
    // order. Those ranks reach 32766, hence five digits.
    std::iota(reversed.rbegin(), reversed.rend(), 0);
    std::vector<QString> keys;
    for (int r : reversed)
        keys.push_back(QString::number(r).rightJustified(5, '0'));
    QCOMPARE(sortOrder(keys), exchangeSortOrder(reversed));
}

QTEST_GUILESS_MAIN(TestAddressStore)
#include "tst_addressstore.moc"
