// Who each record is: its UID and its card's lines in CONTACTS.DAT beside ADDRESS.DAT, through
// the commands that change the book, and through a file that is missing or out of step with the
// book because another copy of the files changed it.
#include "address/AddressStore.h"
#include "address/ContactsCommands.h"
#include "address/Identity.h"
#include "testing/ScriptedPlatform.h"
#include "testing/TempDataDir.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace address;

namespace {

// "Name|Phone" as a record, of the company Acme; "Name|Phone|Company" of another, or of none.
AddressRecord record(const QString& namePhone)
{
    const QStringList parts = namePhone.split(u'|');
    AddressRecord r;
    r.setField(AddressRecord::Name, parts.value(0));
    r.setField(AddressRecord::Company, parts.size() > 2 ? parts[2] : QStringLiteral("Acme"));
    r.setField(AddressRecord::Phone, parts.value(1));
    return r;
}

// ADDRESS.DAT as another copy of the files (or the historical program) writes it.
QByteArray addressFile(const QStringList& records)
{
    QByteArray out = QByteArray::number(records.size()) + "," + (records.isEmpty() ? "0" : "1") + "\r\n";
    for (const QString& namePhone : records) {
        const AddressRecord r = record(namePhone);
        for (int f = 0; f < AddressRecord::fieldCount; ++f)
            out += "\"" + r.field(f).toUtf8() + "\"\r\n";
    }
    return out;
}

QStringList namesPhones()
{
    QStringList out;
    for (const AddressRecord& r : store().Records) {
        out += r.field(AddressRecord::Name) + "|" + r.field(AddressRecord::Phone);
        if (r.field(AddressRecord::Company) != u"Acme")
            out.last() += "|" + r.field(AddressRecord::Company);
    }
    return out;
}

const QRegularExpression& uuidForm()
{
    static const QRegularExpression form("^urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    return form;
}

// Every record has a UID, none the same as another's.
bool uidsSound()
{
    QSet<QString> seen;
    for (const AddressRecord& r : store().Records)
        if (r.uid.isEmpty() || seen.contains(r.uid))
            return false;
        else
            seen.insert(r.uid);
    return true;
}

struct Before {
    QString uid;
    QStringList card;
};

QList<Before> snapshot()
{
    QList<Before> out;
    for (const AddressRecord& r : store().Records)
        out += Before{r.uid, r.card};
    return out;
}

// The same records, UIDs and cards after a save and a load from the files alone.
void checkSavedAndLoadedBack()
{
    const QList<Before> before = snapshot();
    const QStringList content = namesPhones();
    Save_Address_Book();
    store() = AddressStore{};
    Load_Address_Book();
    QCOMPARE(namesPhones(), content);
    const QList<Before> after = snapshot();
    QCOMPARE(after.size(), before.size());
    for (qsizetype i = 0; i < after.size(); ++i) {
        QCOMPARE(after[i].uid, before[i].uid);
        QCOMPARE(after[i].card, before[i].card);
    }
}

const QByteArray kCardWithUid = "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:card-7@example.org\r\nFN:Eve Card\r\n"
                                "BDAY:19800501\r\nEND:VCARD\r\n"
                                "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Fay Nouid\r\nEND:VCARD\r\n";

} // namespace

class TestIdentity : public QObject {
    Q_OBJECT
private slots:
    void init() { store() = AddressStore{}; }

    void commands_data();
    void commands();
    void contactsFileLayout();
    void storedForm_data();
    void storedForm();
    void outOfStep_data();
    void outOfStep();
};

// A command on a book of three, one of them imported with a card: who each record is follows it,
// new records get UIDs of their own (an imported card keeps its own), and the files say the same.
void TestIdentity::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("after");
    // Which record of the book before each record after is (-1: new).
    QTest::addColumn<QList<int>>("was");

    QTest::newRow("sort") << "sort" << QStringList{"Ann|1", "Bob|2", "Cy|3"} << QList<int>{1, 2, 0};
    QTest::newRow("delete the first") << "delete 1" << QStringList{"Ann|1", "Bob|2"} << QList<int>{1, 2};
    QTest::newRow("delete the middle") << "delete 2" << QStringList{"Cy|3", "Bob|2"} << QList<int>{0, 2};
    QTest::newRow("delete the last") << "delete 3" << QStringList{"Cy|3", "Ann|1"} << QList<int>{0, 1};
    QTest::newRow("add") << "add" << QStringList{"Cy|3", "Ann|1", "Bob|2", "||"} << QList<int>{0, 1, 2, -1};
    QTest::newRow("import") << "import" << QStringList{"Cy|3", "Ann|1", "Bob|2", "Eve Card||", "Fay Nouid||"}
                            << QList<int>{0, 1, 2, -1, -1};
    QTest::newRow("import, then sort") << "import sort"
                                       << QStringList{"Ann|1", "Bob|2", "Cy|3", "Eve Card||", "Fay Nouid||"}
                                       << QList<int>{1, 2, 0, -1, -1};
}

void TestIdentity::commands()
{
    QFETCH(QString, command);
    QFETCH(QStringList, after);
    QFETCH(QList<int>, was);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    for (const char* r : {"Cy|3", "Ann|1", "Bob|2"})
        store().Records += record(r);
    store().Records[1].card = {"VERSION:4.0", "FN:Ann", "BDAY:19700101"}; // as an import leaves it
    store().CurrentRecord = 1;
    Save_Address_Book();
    store() = AddressStore{};
    Load_Address_Book();
    const QList<Before> before = snapshot();
    QVERIFY(uidsSound());
    for (const Before& b : before)
        QVERIFY2(uuidForm().match(b.uid).hasMatch(), qPrintable(b.uid));

    for (const QString& step : command.split(u' ')) {
        if (step == u"sort") {
            Sort_Records();
        } else if (step == u"delete") {
            store().CurrentRecord = static_cast<qint16>(command.section(u' ', 1).toInt());
            Delete_Current_Record();
        } else if (step == u"add") {
            QVERIFY(Add_Record());
        } else if (step == u"import") {
            dir.write("two.vcf", kCardWithUid);
            importContactsFrom(dir.path("two.vcf"));
        }
    }
    QCOMPARE(namesPhones(), after);
    QVERIFY(uidsSound());
    for (qsizetype i = 0; i < after.size(); ++i) {
        const AddressRecord& r = store().Records[i];
        if (was[i] >= 0) {
            QCOMPARE(r.uid, before[was[i]].uid);
            QCOMPARE(r.card, before[was[i]].card);
        } else if (r.field(AddressRecord::Name) == u"Eve Card") {
            QCOMPARE(r.uid, QString("card-7@example.org")); // the card's own
            QVERIFY(r.card.contains("BDAY:19800501"));
        } else {
            QVERIFY2(uuidForm().match(r.uid).hasMatch(), qPrintable(r.uid));
        }
    }
    checkSavedAndLoadedBack();
    QVERIFY(platform.boxes.size() <= 2); // the sort's and the import's own
}

void TestIdentity::contactsFileLayout()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    store().Records = {record("Ann|1"), record("Bob|2")};
    store().Records[0].uid = "urn:uuid:0f8e2e6a-7c1d-4b6e-9a35-2d4c7b1e5f00";
    store().Records[1].uid = "bob-%-\"quoted\"";
    // Quotes and percent signs in a card line, which the field format itself has no way to keep.
    store().Records[1].card = {"VERSION:4.0", "ADR;GEO=\"geo:1,2\":;;1 Main St;;;;", "URL:http://a.example/x%20y"};
    store().CurrentRecord = 1;
    Save_Address_Book();
    const QList<QByteArray> lines = dir.read("CONTACTS.DAT").split('\n');
    QCOMPARE(lines.size(), 7); // the header, two records, three card lines, and the last line end
    QCOMPARE(lines[0], QByteArray("1,2\r"));
    const QRegularExpression entry(R"re(^"([^"]*)","[0-9a-f]{16}","[0-9a-f]{16}",(\d+)\r$)re");
    const QRegularExpressionMatch ann = entry.match(QString::fromLatin1(lines[1]));
    QVERIFY2(ann.hasMatch(), lines[1].constData());
    QCOMPARE(ann.captured(1), store().Records[0].uid);
    QCOMPARE(ann.captured(2), QString("0"));
    const QRegularExpressionMatch bob = entry.match(QString::fromLatin1(lines[2]));
    QVERIFY2(bob.hasMatch(), lines[2].constData());
    QCOMPARE(bob.captured(1), QString("bob-%25-%22quoted%22"));
    QCOMPARE(bob.captured(2), QString("3"));
    QCOMPARE(lines[3], QByteArray("\"VERSION:4.0\"\r"));
    QCOMPARE(lines[4], QByteArray("\"ADR;GEO=%22geo:1,2%22:;;1 Main St;;;;\"\r"));
    QCOMPARE(lines[5], QByteArray("\"URL:http://a.example/x%2520y\"\r"));
    // ADDRESS.DAT is as it always was.
    QCOMPARE(dir.read("ADDRESS.DAT"), addressFile({"Ann|1", "Bob|2"}));
    checkSavedAndLoadedBack();
    QCOMPARE(store().Records[1].uid, QString("bob-%-\"quoted\""));
    QVERIFY(platform.boxes.isEmpty());
}

// The stored form of a UID or card line: quotes and percent signs written as %22 and %25 and
// read back; any other percent sign (a hand edit) is read as it stands.
void TestIdentity::storedForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("written"); // storedText gives `stored`; otherwise it is only read
    QTest::newRow("nothing to mark") << "urn:uuid:1" << "urn:uuid:1" << true;
    QTest::newRow("an etag") << "\"a1\"" << "%22a1%22" << true;
    QTest::newRow("signs side by side") << "%\"%" << "%25%22%25" << true;
    QTest::newRow("a marked percent before digits") << "x%2520y" << "x%252520y" << true;
    QTest::newRow("empty") << "" << "" << true;
    QTest::newRow("a lone percent") << "50%" << "50%" << false;
    QTest::newRow("a percent before a mark") << "%\"" << "%%22" << false;
    QTest::newRow("cut short") << "a%2" << "a%2" << false;
}

void TestIdentity::storedForm()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QFETCH(bool, written);
    if (written)
        QCOMPARE(storedText(text), stored);
    QCOMPARE(textFromStored(stored), text);
}

// ADDRESS.DAT changed by another copy of the files (CONTACTS.DAT left as it was), or CONTACTS.DAT
// missing, damaged or of a later layout: records are matched again by content, none doubled or
// lost, and one that cannot be matched gets a new UID.
void TestIdentity::outOfStep_data()
{
    QTest::addColumn<QStringList>("book");      // as saved with its CONTACTS.DAT
    QTest::addColumn<QStringList>("changed");   // ADDRESS.DAT as another copy left it
    QTest::addColumn<QString>("contactsFile");  // what became of CONTACTS.DAT
    QTest::addColumn<QList<int>>("was");        // which record of `book` each one is (-1: new)
    QTest::addColumn<int>("boxes");

    const QStringList three{"Ann|1", "Bob|2", "Cy|3"};
    QTest::newRow("in step") << three << three << "as saved" << QList<int>{0, 1, 2} << 0;
    QTest::newRow("missing") << three << three << "missing" << QList<int>{-1, -1, -1} << 0;
    QTest::newRow("sorted by another copy") << three << QStringList{"Cy|3", "Bob|2", "Ann|1"} << "as saved"
                                            << QList<int>{2, 1, 0} << 0;
    QTest::newRow("a record deleted by another copy")
        << three << QStringList{"Ann|1", "Cy|3"} << "as saved" << QList<int>{0, 2} << 0;
    QTest::newRow("a record added by another copy")
        << three << QStringList{"Ann|1", "Dan|4", "Bob|2", "Cy|3"} << "as saved" << QList<int>{0, -1, 1, 2} << 0;
    QTest::newRow("a phone edited by another copy")
        << three << QStringList{"Ann|1", "Bob|9", "Cy|3"} << "as saved" << QList<int>{0, 1, 2} << 0;
    QTest::newRow("a name edited by another copy")
        << three << QStringList{"Ann|1", "Robert|2", "Cy|3"} << "as saved" << QList<int>{0, 1, 2} << 0;
    QTest::newRow("edited and sorted by another copy")
        << three << QStringList{"Ann|1", "Cy|3", "Robert|2"} << "as saved" << QList<int>{0, 2, 1} << 0;
    QTest::newRow("a record replaced by another copy")
        << three << QStringList{"Ann|1", "Zed|7", "Cy|3"} << "as saved" << QList<int>{0, -1, 2} << 0;
    QTest::newRow("twins, one deleted by another copy")
        << QStringList{"Twin|5", "Twin|5", "Cy|3"} << QStringList{"Twin|5", "Cy|3"} << "as saved" << QList<int>{0, 2}
        << 0;
    QTest::newRow("twins, a record added between them by another copy")
        << QStringList{"Twin|5", "Twin|5", "Cy|3"} << QStringList{"Twin|5", "Dan|4", "Twin|5", "Cy|3"} << "as saved"
        << QList<int>{0, -1, 1, 2} << 0;
    QTest::newRow("two records of a name alone, one's name edited")
        << QStringList{"Ann||", "Bob||"} << QStringList{"Ann||", "Robert||"} << "as saved" << QList<int>{0, -1} << 0;
    QTest::newRow("two records of no name, one's phone edited")
        << QStringList{"|1", "|2"} << QStringList{"|1", "|8"} << "as saved" << QList<int>{0, -1} << 0;
    QTest::newRow("a UID given twice by a hand edit") << three << three << "second uid as first"
                                                      << QList<int>{0, -1, 2} << 0;
    QTest::newRow("cut short after the first record") << three << three << "cut" << QList<int>{0, -1, -1} << 1;
    QTest::newRow("a layout of a later version") << three << three << "later layout" << QList<int>{-1, -1, -1} << 1;
    // A count out of step with what follows: each entry is found by its line all the same, and
    // a card's lines are those up to the next entry. The file is still said to be damaged.
    QTest::newRow("its header counting fewer records") << three << three << "count 1" << QList<int>{0, 1, 2} << 1;
    QTest::newRow("its header counting more records") << three << three << "count 5" << QList<int>{0, 1, 2} << 1;
    QTest::newRow("its header's count negative") << three << three << "count -3" << QList<int>{0, 1, 2} << 1;
    QTest::newRow("a card counting more lines than it has")
        << three << three << "first card lines 9" << QList<int>{0, 1, 2} << 1;
    QTest::newRow("a card counting fewer lines than it has")
        << three << three << "first card lines 1" << QList<int>{0, 1, 2} << 1;
    QTest::newRow("a card's line count negative") << three << three << "first card lines -1" << QList<int>{0, 1, 2}
                                                  << 1;
    QTest::newRow("fewer lines counted, and sorted by another copy")
        << three << QStringList{"Cy|3", "Bob|2", "Ann|1"} << "first card lines 1" << QList<int>{2, 1, 0} << 1;
}

void TestIdentity::outOfStep()
{
    QFETCH(QStringList, book);
    QFETCH(QStringList, changed);
    QFETCH(QString, contactsFile);
    QFETCH(QList<int>, was);
    QFETCH(int, boxes);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    for (int i = 0; i < book.size(); ++i) {
        store().Records += record(book[i]);
        store().Records.last().card = {"VERSION:4.0", QString("X-WHO:record %1").arg(i)};
    }
    store().CurrentRecord = 1;
    Save_Address_Book();
    const QList<Before> before = snapshot();

    dir.write("ADDRESS.DAT", addressFile(changed));
    const QByteArray saved = dir.read("CONTACTS.DAT");
    QByteArray contacts = saved;
    if (contactsFile == u"missing")
        QVERIFY(QFile::remove(dir.path("CONTACTS.DAT")));
    else if (contactsFile == u"second uid as first")
        contacts.replace(before[1].uid.toLatin1(), before[0].uid.toLatin1());
    else if (contactsFile == u"cut")
        contacts.truncate(contacts.indexOf(before[1].uid.toLatin1()) + 4);
    else if (contactsFile == u"later layout")
        contacts.replace(0, 2, "2,");
    else if (contactsFile.startsWith(u"count "))
        contacts.replace(0, contacts.indexOf('\r'), "1," + contactsFile.section(u' ', 1).toLatin1());
    else if (contactsFile.startsWith(u"first card lines ")) {
        const qsizetype end = contacts.indexOf('\r', contacts.indexOf(before[0].uid.toLatin1()));
        const qsizetype comma = contacts.lastIndexOf(',', end);
        contacts.replace(comma + 1, end - comma - 1, contactsFile.section(u' ', 3).toLatin1());
    }
    if (contactsFile != u"missing")
        dir.write("CONTACTS.DAT", contacts);
    if (contactsFile != u"missing" && contactsFile != u"as saved")
        QVERIFY(contacts != saved); // the row's damage is there

    store() = AddressStore{};
    Load_Address_Book();
    QCOMPARE(namesPhones(), changed); // the book itself is as ADDRESS.DAT has it
    QCOMPARE(int(platform.boxes.size()), boxes);
    QVERIFY(uidsSound());
    for (qsizetype i = 0; i < changed.size(); ++i) {
        const AddressRecord& r = store().Records[i];
        if (was[i] >= 0) {
            QCOMPARE(r.uid, before[was[i]].uid);
            QCOMPARE(r.card, before[was[i]].card);
        } else {
            QVERIFY2(uuidForm().match(r.uid).hasMatch(), qPrintable(r.uid));
            for (const Before& b : before)
                QVERIFY(r.uid != b.uid);
        }
    }
    // Matched once, the pair is in step again; a file that could not be read whole is kept.
    checkSavedAndLoadedBack();
    QCOMPARE(dir.exists("CONTACTS.DAT.bak"), boxes > 0);
    if (boxes > 0)
        QCOMPARE(dir.read("CONTACTS.DAT.bak"), contacts);
    QCOMPARE(int(platform.boxes.size()), boxes);
}

QTEST_GUILESS_MAIN(TestIdentity)
#include "tst_identity.moc"
