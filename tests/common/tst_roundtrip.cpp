// Random books and lists saved and loaded again give back every field, but for the one mapping
// the writer makes (a double quote is stored as U+201D), in both encodings; a book exported as
// contacts and imported into an empty book gives the same file.
#include "address/AddressStore.h"
#include "address/ContactsCommands.h"
#include "testing/TempDataDir.h"
#include "todo/ToDoList.h"
#include "testing/ScriptedPlatform.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

namespace {

// The first keeps to characters that Windows-1252 can hold, the second adds any other Unicode
// character. The tables carry it as an int, and the tests cast it back.
enum class Alphabet { Windows1252, Any };

// Joins 0 to 23 pieces. Three in ten are tricky ones that a quoted, comma-separated file could
// trip over. The rest are Western characters, or for Any three in ten Western and four in ten
// arbitrary code points.
QString randomText(QRandomGenerator& rng, Alphabet alphabet)
{
    static const QString western = QString::fromUtf8("aZ09 ,.;-éüßÆ€“”‘’–—…©½");
    // Some pieces look like the file's own syntax, such as quotes, separators, line ends, a truth
    // value or numbers, and must come back as plain text.
    static const QStringList tricky{"\"", ",", "\r", "\n", "\r\n", " ", "#TRUE#", "0", "-5", "\"\"", ",\r\n,"};
    const int length = rng.bounded(0, 24);
    QString s;
    for (int i = 0; i < length; ++i) {
        const int pick = rng.bounded(10);
        if (pick < 3) {
            s += tricky[rng.bounded(int(tricky.size()))];
        } else if (pick < 6 || alphabet == Alphabet::Windows1252) {
            s += western[rng.bounded(int(western.size()))];
        } else {
            // Any scalar value: BMP or beyond, never a lone surrogate.
            char32_t cp;
            // The upper bound is exclusive: picks 6 and 7 stay below U+10000, 8 and 9 reach
            // U+10FFFF. Surrogates are drawn again because they can't be encoded in UTF-8 on their
            // own, and so is U+0000.
            do
                cp = rng.bounded(pick < 8 ? 0x10000u : 0x110000u);
            while ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0);
            s += QString::fromUcs4(&cp, 1);
        }
    }
    return s;
}

// What a field should hold after saving and loading. The argument is a copy, so the caller's text
// keeps its quotes.
QString stored(QString s)
{
    return s.replace(u'"', QChar(0x201D));
}

// Tells whether a file can only be meant as UTF-8 here: it decodes without error and has a byte
// above 0x7F. Pure ASCII gives false, as it reads the same in both encodings.
bool isUtf8WithHighBytes(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error, instead of being held back for a
    // next call that never comes.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8.decode(bytes); // decode() is lazy: it runs on conversion
    return !utf8.hasError() && std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
}

// Text the address book window can hold: any character, line breaks as CR LF pairs (none in the
// single-line address boxes), and what vCard and CSV have to escape.
QString contactText(QRandomGenerator& rng, bool lineBreaks)
{
    // Includes the separators, escapes and line starts of the formats themselves, and a U+FEFF,
    // which at the start of a file would be a byte order mark.
    static const QStringList tricky{"\"", ",", ";", "\\", "\\n", ":", " ", "=", "=0D", "tel:", "BEGIN:VCARD",
                                    "END:VCARD", "\t", "^n", "\"\"", QString(QChar(0xFEFF))};
    const int length = rng.bounded(0, 30);
    QString s;
    for (int i = 0; i < length; ++i) {
        const int pick = rng.bounded(10);
        if (pick < 2) {
            s += tricky[rng.bounded(int(tricky.size()))];
        } else if (pick < 3) {
            // Without line breaks this pick adds nothing, so the text is just shorter.
            if (lineBreaks)
                s += QStringLiteral("\r\n");
        } else {
            char32_t cp;
            // Four picks in ten stay below U+0800, two below U+10000 and one goes up to U+10FFFF.
            // CR and LF are drawn again so that line breaks come only as the pairs added above.
            do
                cp = rng.bounded(pick < 7 ? 0x800u : pick < 9 ? 0x10000u : 0x110000u);
            while ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0 || cp == '\r' || cp == '\n');
            s += QString::fromUcs4(&cp, 1);
        }
    }
    return s;
}

address::AddressRecord contactRecord(QRandomGenerator& rng)
{
    address::AddressRecord r;
    for (int f = 0; f < address::AddressRecord::fieldCount; ++f) {
        // Relies on Address1 to Address5 being consecutive field numbers.
        const bool addressLine = f >= address::AddressRecord::Address1 && f <= address::AddressRecord::Address5;
        // Empty fields are common in real books.
        if (rng.bounded(3) != 0)
            r.setField(f, contactText(rng, !addressLine));
    }
    return r;
}

// Exports the store, imports the file into an empty book; ADDRESS.DAT before and after, and the
// messages shown on the way.
struct Trip {
    // Raw bytes of the saved book, so a comparison covers the header and the encoding as well as
    // the fields.
    QByteArray before, after;
    // The messages shown, in order, and those that should have been: one for the export, then one
    // for the import.
    QStringList prompts, expected;
};

// Needs the caller's dir to stay alive, since both saves and the exported file go there. On return
// the store holds the imported book and the platform has no boxes left.
Trip exportAndImport(const testing::TempDataDir& dir, testing::ScriptedPlatform& platform, address::contacts::Format format)
{
    Trip trip;
    address::Save_Address_Book();
    trip.before = dir.read("ADDRESS.DAT");
    // Taken now because the store is emptied before the import, and the expected messages need the
    // number.
    const int count = address::store().RecordCount();
    const QString file = dir.path(format == address::contacts::Format::Csv ? "book.csv" : "book.vcf");
    address::exportContactsTo(file, format);
    // Everything in the second save must therefore come from the exported file.
    address::store() = address::AddressStore{};
    address::importContactsFrom(file);
    address::Save_Address_Book();
    trip.after = dir.read("ADDRESS.DAT");
    for (const auto& box : platform.boxes)
        trip.prompts += box.prompt;
    // The platform is shared by all rounds of a test, so old messages would otherwise count in the
    // next trip.
    platform.boxes.clear();
    // A single contact has its own wording, so a count of 1 expects "1 contact" and 2 expects "2
    // contacts".
    trip.expected = QStringList{count == 1 ? QStringLiteral("Exported 1 contact to \"%1\".").arg(file)
                                           : QStringLiteral("Exported %1 contacts to \"%2\".").arg(count).arg(file),
                                count == 1 ? QStringLiteral("Imported 1 contact.")
                                           : QStringLiteral("Imported %1 contacts.").arg(count)};
    return trip;
}

} // namespace

class TestRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void books_data();
    void books();
    void fullBook();
    void lists_data();
    void lists();
    void contacts_data();
    void contacts();
    void fullBookOfContacts_data();
    void fullBookOfContacts();
};

void TestRoundTrip::books_data()
{
    QTest::addColumn<int>("alphabet");
    QTest::newRow("Windows-1252") << int(Alphabet::Windows1252);
    QTest::newRow("any Unicode") << int(Alphabet::Any);
}

void TestRoundTrip::books()
{
    QFETCH(int, alphabet);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    // A fixed seed for each alphabet gives the same books on every run, so a failure can be
    // repeated.
    QRandomGenerator rng(1000 + alphabet);
    int windowsFiles = 0;
    for (int round = 0; round < 150; ++round) {
        // The first round saves an empty book, later ones 1 to 39 records.
        const int count = round == 0 ? 0 : rng.bounded(1, 40);
        address::store() = address::AddressStore{};
        for (int i = 0; i < count; ++i) {
            address::AddressRecord r;
            for (int f = 0; f < address::AddressRecord::fieldCount; ++f)
                r.setField(f, randomText(rng, Alphabet(alphabet)));
            address::store().Records.append(r);
        }
        // Records are numbered from 1, and 0 goes with an empty book.
        address::store().CurrentRecord = static_cast<qint16>(count ? rng.bounded(1, count + 1) : 0);
        // A copy to compare with, taken before the store is emptied. Emptying it makes sure that
        // the values checked come from the file.
        const address::AddressStore saved = address::store();
        address::Save_Address_Book();
        const QByteArray bytes = dir.read("ADDRESS.DAT");
        address::store() = address::AddressStore{};
        address::Load_Address_Book();
        // value(0) gives an empty box when there is none, as the message may be built even if the
        // check passes.
        QVERIFY2(platform.boxes.isEmpty(), qPrintable(platform.boxes.value(0).prompt));
        QCOMPARE(int(address::store().RecordCount()), count);
        QCOMPARE(address::store().CurrentRecord, saved.CurrentRecord);
        for (int i = 1; i <= count; ++i)
            for (int f = 0; f < address::AddressRecord::fieldCount; ++f)
                QCOMPARE(address::store().Record(i).field(f), stored(saved.Record(i).field(f)));
        if (alphabet == int(Alphabet::Windows1252)) {
            // Every character fits: the file is Windows-1252, byte for byte the classic format,
            // unless those bytes would read as other characters in UTF-8.
            QStringDecoder cp1252("windows-1252");
            QStringEncoder back("windows-1252");
            const QString asWindows = cp1252.decode(bytes);
            // The bytes count as Windows-1252 if they survive decoding and encoding unchanged and
            // don't also form UTF-8. Æ followed by ’ is such a clash: its bytes C6 92 are one
            // valid UTF-8 character.
            const bool windows = QByteArray(back.encode(asWindows)) == bytes && !isUtf8WithHighBytes(bytes);
            QVERIFY(windows || isUtf8WithHighBytes(bytes));
            windowsFiles += windows;
        } else if (count > 0) {
            // An empty book is left out because it has no text that could bring in a byte above
            // 0x7F.
            QVERIFY(isUtf8WithHighBytes(bytes));
        }
    }
    // Only text whose Windows-1252 bytes happen to form UTF-8 goes to UTF-8: a rare few.
    if (alphabet == int(Alphabet::Windows1252))
        QVERIFY2(windowsFiles > 120, qPrintable(QString::number(windowsFiles)));
}

void TestRoundTrip::fullBook()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    QRandomGenerator rng(32767);
    address::store() = address::AddressStore{};
    // Makes all records at once with empty fields. The loop then fills one random field of the 12
    // in each, which keeps a book of this size quick to build.
    address::store().Records = QList<address::AddressRecord>(address::kMaxRecords);
    for (address::AddressRecord& r : address::store().Records)
        r.setField(rng.bounded(12), randomText(rng, Alphabet::Any));
    // The last record is current, so the highest record number has to survive the file too.
    address::store().CurrentRecord = address::kMaxRecords;
    const address::AddressStore saved = address::store();
    address::Save_Address_Book();
    address::store() = address::AddressStore{};
    address::Load_Address_Book();
    QVERIFY(platform.boxes.isEmpty());
    QCOMPARE(int(address::store().RecordCount()), address::kMaxRecords);
    QCOMPARE(int(address::store().CurrentRecord), address::kMaxRecords);
    // A plain comparison with QFAIL names the record and field that differ, which matters among so
    // many.
    for (int i = 1; i <= address::kMaxRecords; ++i)
        for (int f = 0; f < 12; ++f)
            if (address::store().Record(i).field(f) != stored(saved.Record(i).field(f)))
                QFAIL(qPrintable(QString("record %1 field %2 differs").arg(i).arg(f)));
}

void TestRoundTrip::lists_data()
{
    books_data();
}

void TestRoundTrip::lists()
{
    QFETCH(int, alphabet);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    QRandomGenerator rng(2000 + alphabet);
    for (int round = 0; round < 300; ++round) {
        todo::ToDoList list;
        // The first round has empty texts throughout, though the values still vary from 0 to 2.
        // Braces evaluate from left to right, so text and value are always drawn in the same
        // order.
        for (int i = 0; i < todo::ToDoList::Size; ++i)
            list[i] = {round == 0 ? QString() : randomText(rng, Alphabet(alphabet)), qint16(rng.bounded(3))};
        todo::writeListFile(list, "TODOHOME.DAT");
        // A fresh list each round, so that nothing left from the round before can pass for a value
        // read.
        todo::ToDoList back;
        todo::readListFile(back, "TODOHOME.DAT");
        QVERIFY(platform.boxes.isEmpty());
        for (int i = 0; i < todo::ToDoList::Size; ++i) {
            QCOMPARE(back[i].Text, stored(list[i].Text));
            QCOMPARE(back[i].Value, list[i].Value);
        }
    }
}

void TestRoundTrip::contacts_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("vCard 4.0") << int(address::contacts::Format::VCard4);
    QTest::newRow("vCard 3.0") << int(address::contacts::Format::VCard3);
    QTest::newRow("CSV") << int(address::contacts::Format::Csv);
}

void TestRoundTrip::contacts()
{
    QFETCH(int, format);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    QRandomGenerator rng(4180 + format);
    for (int round = 0; round < 120; ++round) {
        address::store() = address::AddressStore{};
        const int count = rng.bounded(1, 30);
        for (int i = 0; i < count; ++i)
            address::store().Records.append(contactRecord(rng));
        // An import shows its first contact, so the book it gives is saved at record 1.
        address::store().CurrentRecord = 1;
        const Trip trip = exportAndImport(dir, platform, address::contacts::Format(format));
        // Checks the starting point: the header has the count and current record 1, for example
        // "12,1". Any other current record would make the two files differ after a faultless
        // import.
        QVERIFY(trip.before.startsWith(QByteArray::number(count) + ",1\r\n"));
        // Comparing the full list also fails on an additional message, such as a warning during
        // the import.
        QCOMPARE(trip.prompts, trip.expected);
        // No call of stored() is needed: both files come from the same writer, which maps double
        // quotes in the same way each time.
        QCOMPARE(trip.after, trip.before);
    }
}

void TestRoundTrip::fullBookOfContacts_data()
{
    contacts_data();
}

void TestRoundTrip::fullBookOfContacts()
{
    QFETCH(int, format);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    QRandomGenerator rng(32767);
    address::store() = address::AddressStore{};
    address::store().Records.reserve(address::kMaxRecords);
    // Unlike fullBook this fills all fields at random, so export and import face a full book with
    // real content.
    for (int i = 0; i < address::kMaxRecords; ++i)
        address::store().Records.append(contactRecord(rng));
    address::store().CurrentRecord = 1;
    const Trip trip = exportAndImport(dir, platform, address::contacts::Format(format));
    QCOMPARE(trip.prompts, trip.expected);
    QCOMPARE(int(address::store().RecordCount()), address::kMaxRecords);
    // QVERIFY just reports that the files differ, without printing parts of two very large byte
    // arrays.
    QVERIFY(trip.after == trip.before);
}

QTEST_GUILESS_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
