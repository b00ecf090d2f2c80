// The book kept in step with an address book on Radicale and Xandikos, started here on
// 127.0.0.1 (DavServers.h), each test in a book of its own, another client's changes made
// with a Collection of the test's own.
#include "carddav/Sync.h"

#include "address/AddressStore.h"
#include "address/Contacts.h"
#include "address/Identity.h"
#include "testing/ScriptedPlatform.h"
#include "testing/TempDataDir.h"

#include "DavServers.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace carddav;
using address::AddressRecord;
using davtest::Server;

namespace {

const QString kPassword = QStringLiteral("s3cret word");

AddressRecord record(const QString& name, const QString& phone = {}, const QString& uid = {})
{
    std::array<QString, AddressRecord::fieldCount> f;
    f[AddressRecord::Name] = name;
    f[AddressRecord::Phone] = phone;
    AddressRecord r = AddressRecord::fromFields(f);
    r.uid = uid;
    return r;
}

QByteArray card(const QString& uid, const QString& name, const QString& phone = {})
{
    QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nFN:%2\r\nN:%2;;;;\r\n").arg(uid, name);
    if (!phone.isEmpty())
        text += QStringLiteral("TEL;TYPE=HOME:%1\r\n").arg(phone);
    return (text + QStringLiteral("END:VCARD\r\n")).toUtf8();
}

QString uidOf(const QByteArray& text)
{
    static const QRegularExpression uid(QStringLiteral("(?:^|\r\n)UID:([^\r\n]*)"));
    return uid.match(QString::fromUtf8(text)).captured(1);
}

// "Name|Phone" of every record here, sorted: what a row states the book holds.
// Everything a sync did, counted together: 0 for a sync with nothing to do.
int moves(const SyncOutcome& o)
{
    return o.uploaded + o.changedThere + o.removedThere + o.downloaded + o.changedHere + o.removedHere + o.conflicts;
}

QStringList bookHere()
{
    QStringList s;
    for (const AddressRecord& r : address::store().Records)
        s << r.field(AddressRecord::Name) + u'|' + r.field(AddressRecord::Phone);
    s.sort();
    return s;
}

} // namespace

class TestSync : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void syncFile();
    void firstSync_data();
    void firstSync();
    void laterSync_data();
    void laterSync();
    void afterChangesOnly_data();
    void afterChangesOnly();
    void newCardRemovedThere_data();
    void newCardRemovedThere();
    void conflict_data();
    void conflict();
    void oneUidTwoCards_data();
    void oneUidTwoCards();
    void keptProperties_data();
    void keptProperties();
    void cutShort_data();
    void cutShort();
    void manyCutShort_data();
    void manyCutShort();
    void fullBook();
    void fullBookConflict();
    void wrongPassword();
    void stateNotSaved_data();
    void stateNotSaved();

private:
    struct Other {
        std::unique_ptr<Collection> c;
        // Every card there: UID → text (a UID twice when another client made it so).
        QMultiMap<QString, QByteArray> cards();
        void put(const QString& name, const QByteArray& text, const QString& etag = {});
        void remove(const QString& uid);
        QString etagOf(const QString& uid);
        QMap<QString, QPair<QUrl, QString>> where;
    };
    std::unique_ptr<Other> other(const QUrl& book);
    // Runs a sync of the book at `address` to its end.
    SyncOutcome sync(const QString& address, const std::function<void(Synchroniser&, int done)>& during = {},
                     const QString& password = kPassword);
    // "Name|Phone" of every card there, sorted.
    QStringList bookThere(const QUrl& book);
    // A sync after one cut short: it ends well, both sides hold `all`, and the next moves nothing.
    void settles(const QUrl& book, const QStringList& all);
    void fill(const QList<AddressRecord>& records);

    QNetworkAccessManager network;
    davtest::ServerPair servers;
    std::unique_ptr<testing::TempDataDir> data;
    std::unique_ptr<testing::ScriptedPlatform> platform;
};

void TestSync::initTestCase()
{
    network.setProxy(QNetworkProxy::NoProxy);
    servers.start(kPassword);
}

void TestSync::init()
{
    platform = std::make_unique<testing::ScriptedPlatform>();
    data = std::make_unique<testing::TempDataDir>();
    address::store() = {};
}

void TestSync::cleanup()
{
    address::store() = {};
    data.reset();
    platform.reset();
}

#define BOOK_OR_SKIP(server, book) DAV_BOOK_OR_SKIP(servers, network, server, book)

std::unique_ptr<TestSync::Other> TestSync::other(const QUrl& book)
{
    auto o = std::make_unique<Other>();
    o->c = std::make_unique<Collection>(&network);
    o->c->setAddressBook(book, QStringLiteral("ann"), kPassword);
    return o;
}

namespace {

// Waits for the collection's next ending, and fails the test on a failure.
template <typename Signal>
QList<QVariant> wait(Collection& c, Signal signal)
{
    QSignalSpy done(&c, signal);
    QSignalSpy failed(&c, &Collection::failed);
    QSignalSpy changed(&c, &Collection::changedOnServer);
    for (int i = 0; i < 6000 && done.isEmpty() && failed.isEmpty() && changed.isEmpty(); ++i)
        done.wait(100);
    if (!failed.isEmpty())
        qWarning("the other client failed: %s", qPrintable(failed.first().first().toString()));
    return done.isEmpty() ? QList<QVariant>() : done.first();
}

} // namespace

QMultiMap<QString, QByteArray> TestSync::Other::cards()
{
    c->list({});
    const QList<QVariant> listed = wait(*c, &Collection::listed);
    QList<QUrl> hrefs;
    for (const CardVersion& v : listed.value(0).value<Listing>().changed)
        hrefs << v.href;
    QMultiMap<QString, QByteArray> out;
    where.clear();
    if (hrefs.isEmpty())
        return out;
    c->fetch(hrefs);
    const QList<QVariant> fetched = wait(*c, &Collection::fetched);
    for (const Card& card : fetched.value(0).value<QList<Card>>()) {
        out.insert(uidOf(card.text), card.text);
        where.insert(uidOf(card.text), {card.href, card.etag});
    }
    return out;
}

void TestSync::Other::put(const QString& name, const QByteArray& text, const QString& etag)
{
    c->put(QUrl(name), text, etag);
    QVERIFY(!wait(*c, &Collection::stored).isEmpty());
}

void TestSync::Other::remove(const QString& uid)
{
    cards();
    QVERIFY(where.contains(uid));
    c->remove(where[uid].first, where[uid].second);
    QVERIFY(!wait(*c, &Collection::removed).isEmpty());
}

QString TestSync::Other::etagOf(const QString& uid)
{
    cards();
    return where.value(uid).second;
}

QStringList TestSync::bookThere(const QUrl& book)
{
    QStringList s;
    for (const QByteArray& text : other(book)->cards()) {
        const address::contacts::ReadResult read = address::contacts::readContacts(text, QStringLiteral("card"));
        for (const AddressRecord& r : read.records)
            s << r.field(AddressRecord::Name) + u'|' + r.field(AddressRecord::Phone);
    }
    s.sort();
    return s;
}

void TestSync::settles(const QUrl& book, const QStringList& all)
{
    const SyncOutcome next = sync(book.toString());
    QCOMPARE(next.failure, QString());
    QCOMPARE(next.conflicts, 0);
    QCOMPARE(bookHere(), all);
    QCOMPARE(bookThere(book), all);
    QCOMPARE(moves(sync(book.toString())), 0);
}

void TestSync::fill(const QList<AddressRecord>& records)
{
    address::store().Records = records;
    address::store().CurrentRecord = records.isEmpty() ? 0 : 1;
    QVERIFY(address::Save_Address_Book());
}

SyncOutcome TestSync::sync(const QString& address, const std::function<void(Synchroniser&, int done)>& during,
                           const QString& password)
{
    Synchroniser s(&network);
    s.setBatchSize(7); // several batches even in a small book
    QSignalSpy finished(&s, &Synchroniser::finished);
    if (during)
        connect(&s, &Synchroniser::progress, this, [&](int done, int) { during(s, done); });
    s.start(address, QStringLiteral("ann"), password);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 600000); }();
    if (finished.isEmpty())
        return SyncOutcome{0, 0, 0, 0, 0, 0, 0, 0, 0, QStringLiteral("ended without finishing"), false};
    QTest::qWait(0); // a second ending would show
    [&] { QCOMPARE(finished.size(), 1); }();
    return finished.first().first().value<SyncOutcome>();
}

// CARDDAV.DAT reads back what was written, texts with quotes and percent signs included, and a
// damaged one is said to be so and read as far as it holds.
void TestSync::syncFile()
{
    SyncState s;
    s.address = QStringLiteral("https://dav.example.org/\"x\"%20");
    s.user = QStringLiteral("ann ”é”");
    s.book = QUrl(QStringLiteral("https://dav.example.org/ann/book/"));
    s.syncToken = QStringLiteral("http://radicale.org/ns/sync/\"12\"");
    s.cards = {{QStringLiteral("urn:uuid:1"), QUrl(QStringLiteral("https://dav.example.org/ann/book/1.vcf")),
                QStringLiteral("\"etag 1\""), {1, 2}, {0, 0}},
               {QStringLiteral("uid,2"), QUrl(QStringLiteral("https://dav.example.org/ann/book/2.vcf")), QString(),
                {0xffffffffffffffffULL, 3}, {4, 5}}};
    QVERIFY(writeSyncFile(s));
    QCOMPARE(readSyncFile(), s);
    QVERIFY(platform->boxes.isEmpty());

    QByteArray text = data->read(QString::fromLatin1(kSyncFile));
    data->write(QString::fromLatin1(kSyncFile), text.replace("0000000000000001", "zz"));
    const SyncState damaged = readSyncFile();
    QCOMPARE(platform->boxes.size(), 1);
    QVERIFY(platform->boxes.first().prompt.contains(QLatin1String("damaged at card 1")));
    QCOMPARE(damaged.book, s.book);
    QVERIFY(damaged.cards.isEmpty());
}

void TestSync::firstSync_data()
{
    davtest::serverRows();
}

// Records only here go there, cards only there come here, and the same contact on both sides,
// by UID or by what it holds, becomes one; a second sync then has nothing to do.
void TestSync::firstSync()
{
    QFETCH(QString, server);
    BOOK_OR_SKIP(server, book);
    auto o = other(book);
    o->put(QStringLiteral("c.vcf"), card(QStringLiteral("uid-c"), QStringLiteral("Cleo"), QStringLiteral("3")));
    o->put(QStringLiteral("d.vcf"), card(QStringLiteral("uid-d"), QStringLiteral("Dora"), QStringLiteral("4")));
    o->put(QStringLiteral("e.vcf"), card(QStringLiteral("uid-e"), QStringLiteral("Emil"), QStringLiteral("5")));
    fill({record(QStringLiteral("Ann"), QStringLiteral("1")), record(QStringLiteral("Bob"), QStringLiteral("2")),
          record(QStringLiteral("Dora"), QStringLiteral("4")), // the same contact by content
          record(QStringLiteral("Emil"), QStringLiteral("5"), QStringLiteral("uid-e"))}); // by UID

    const SyncOutcome first = sync(book.toString());
    QCOMPARE(first.failure, QString());
    QCOMPARE(first.uploaded, 2);
    QCOMPARE(first.downloaded, 1);
    QCOMPARE(first.conflicts, 0);
    const QStringList all{"Ann|1", "Bob|2", "Cleo|3", "Dora|4", "Emil|5"};
    QCOMPARE(bookHere(), all);
    QCOMPARE(bookThere(book), all);
    // Dora took the card's UID, so the card there stays as it was.
    QStringList uids;
    for (const AddressRecord& r : address::store().Records)
        uids << r.uid;
    QVERIFY(uids.contains(QStringLiteral("uid-d")));

    // What was synced is what a new run of the program reads.
    const QByteArray saved = data->read(QString::fromLatin1(address::kAddressFile));
    address::store() = {};
    address::Load_Address_Book();
    QCOMPARE(bookHere(), all);

    const SyncOutcome second = sync(book.toString());
    QCOMPARE(second.failure, QString());
    QCOMPARE(moves(second), 0);
    QCOMPARE(bookHere(), all);
    QCOMPARE(bookThere(book), all);
    QCOMPARE(data->read(QString::fromLatin1(address::kAddressFile)), saved);
    QVERIFY(platform->boxes.isEmpty());
}

void TestSync::laterSync_data()
{
    firstSync_data();
}

// The other client adds, edits and removes a card; this book adds, edits and removes a record:
// after one sync each side holds exactly the other's changes too.
void TestSync::laterSync()
{
    QFETCH(QString, server);
    BOOK_OR_SKIP(server, book);
    fill({record(QStringLiteral("Ann"), QStringLiteral("1")), record(QStringLiteral("Bob"), QStringLiteral("2")),
          record(QStringLiteral("Cleo"), QStringLiteral("3")), record(QStringLiteral("Dora"), QStringLiteral("4")),
          record(QStringLiteral("Emil"), QStringLiteral("5")), record(QStringLiteral("Finn"), QStringLiteral("6"))});
    QCOMPARE(sync(book.toString()).uploaded, 6);
    const auto uidOfName = [](const QString& name) {
        for (const AddressRecord& r : address::store().Records)
            if (r.field(AddressRecord::Name) == name)
                return r.uid;
        return QString();
    };

    auto o = other(book);
    o->put(QStringLiteral("gus.vcf"), card(QStringLiteral("uid-g"), QStringLiteral("Gus"), QStringLiteral("7")));
    const QString bob = uidOfName(QStringLiteral("Bob"));
    const QString etag = o->etagOf(bob);
    o->c->put(o->where[bob].first, card(bob, QStringLiteral("Bob"), QStringLiteral("22")), etag);
    QVERIFY(!wait(*o->c, &Collection::stored).isEmpty());
    o->remove(uidOfName(QStringLiteral("Cleo")));

    address::AddressStore& here = address::store();
    here.Records += record(QStringLiteral("Hugo"), QStringLiteral("8"));
    for (AddressRecord& r : here.Records)
        if (r.field(AddressRecord::Name) == u"Dora")
            r.setField(AddressRecord::Name, QStringLiteral("Dora Day"));
    for (qsizetype i = 0; i < here.Records.size(); ++i)
        if (here.Records[i].field(AddressRecord::Name) == u"Emil")
            here.Records.removeAt(i--);

    const SyncOutcome later = sync(book.toString());
    QCOMPARE(later.failure, QString());
    QCOMPARE(later.downloaded, 1);
    QCOMPARE(later.changedHere, 1);
    QCOMPARE(later.removedHere, 1);
    QCOMPARE(later.uploaded, 1);
    QCOMPARE(later.changedThere, 1);
    QCOMPARE(later.removedThere, 1);
    QCOMPARE(later.conflicts, 0);
    const QStringList all{"Ann|1", "Bob|22", "Dora Day|4", "Finn|6", "Gus|7", "Hugo|8"};
    QCOMPARE(bookHere(), all);
    QCOMPARE(bookThere(book), all);
    // The edited name is the card's FN and N both, so a phone shows it.
    const QByteArray dora = o->cards().value(uidOfName(QStringLiteral("Dora Day")));
    QVERIFY2(dora.contains("FN:Dora Day\r\n") && dora.contains("N:Day;Dora;"), dora.constData());

    const SyncOutcome after = sync(book.toString());
    QCOMPARE(after.failure, QString());
    QCOMPARE(moves(after), 0);
    QCOMPARE(bookHere(), all);
}

void TestSync::afterChangesOnly_data()
{
    firstSync_data();
}

// A sync that only changed and removed cards there moves no token past them; the other client's
// removal of the card just changed, and its edit of another, come at the next sync all the same.
void TestSync::afterChangesOnly()
{
    QFETCH(QString, server);
    BOOK_OR_SKIP(server, book);
    fill({record(QStringLiteral("Ann"), QStringLiteral("1")), record(QStringLiteral("Bob"), QStringLiteral("2")),
          record(QStringLiteral("Cleo"), QStringLiteral("3"))});
    QCOMPARE(sync(book.toString()).uploaded, 3);
    const QString ann = address::store().Records[0].uid, bob = address::store().Records[1].uid;
    address::store().Records[0].setField(AddressRecord::Phone, QStringLiteral("11"));
    address::store().Records.removeAt(2);
    const SyncOutcome changes = sync(book.toString());
    QCOMPARE(changes.failure, QString());
    QCOMPARE(changes.changedThere, 1);
    QCOMPARE(changes.removedThere, 1);
    QCOMPARE(moves(changes), 2);

    auto o = other(book);
    o->remove(ann);
    const QString etag = o->etagOf(bob);
    o->c->put(o->where[bob].first, card(bob, QStringLiteral("Bob"), QStringLiteral("22")), etag);
    QVERIFY(!wait(*o->c, &Collection::stored).isEmpty());

    const SyncOutcome later = sync(book.toString());
    QCOMPARE(later.failure, QString());
    QCOMPARE(later.removedHere, 1);
    QCOMPARE(later.changedHere, 1);
    QCOMPARE(moves(later), 2);
    QCOMPARE(bookHere(), QStringList{"Bob|22"});
    QCOMPARE(bookThere(book), QStringList{"Bob|22"});
    QCOMPARE(moves(sync(book.toString())), 0);
}

void TestSync::newCardRemovedThere_data()
{
    firstSync_data();
}

// A record sent as a new card by a sync that also took in a change from there, then removed by
// the other client: the next sync removes it here too.
void TestSync::newCardRemovedThere()
{
    QFETCH(QString, server);
    BOOK_OR_SKIP(server, book);
    fill({record(QStringLiteral("Ann"), QStringLiteral("1"))});
    QCOMPARE(sync(book.toString()).uploaded, 1);
    const QString ann = address::store().Records[0].uid;
    auto o = other(book);
    const QString etag = o->etagOf(ann);
    o->c->put(o->where[ann].first, card(ann, QStringLiteral("Ann"), QStringLiteral("11")), etag);
    QVERIFY(!wait(*o->c, &Collection::stored).isEmpty());
    address::store().Records += record(QStringLiteral("Bob"), QStringLiteral("2"));
    const SyncOutcome both = sync(book.toString());
    QCOMPARE(both.failure, QString());
    QCOMPARE(both.changedHere, 1);
    QCOMPARE(both.uploaded, 1);

    o->remove(address::store().Records[1].uid);
    const SyncOutcome later = sync(book.toString());
    QCOMPARE(later.failure, QString());
    QCOMPARE(later.removedHere, 1);
    QCOMPARE(bookHere(), QStringList{"Ann|11"});
    QCOMPARE(bookThere(book), QStringList{"Ann|11"});
    QCOMPARE(moves(sync(book.toString())), 0);
}

void TestSync::conflict_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("synced"); // a sync before both sides changed it
    QTest::addColumn<QString>("how");
    for (const char* s : {"radicale", "xandikos"}) {
        QTest::addRow("%s, changed there before", s) << s << true << "before";
        QTest::addRow("%s, changed there after the listing", s) << s << true << "during";
        QTest::addRow("%s, changed there after a sync cancelled before it was sent", s) << s << true << "cancelled";
        QTest::addRow("%s, state not saved", s) << s << true << "unsaved";
        QTest::addRow("%s, first sync, state not saved", s) << s << false << "unsaved";
    }
}

// Changed on both sides: both versions are kept on both sides, and the outcomes say 1. Changed
// there after the listing, the edit here is refused there, and the next sync keeps both, as it
// does when the edit here was on its way when a sync was cut short; a sync whose state could not
// be saved after the book was (as if killed between the two) is finished by the next without a
// third copy. Bob, edited here only, goes there first.
void TestSync::conflict()
{
    QFETCH(QString, server);
    QFETCH(bool, synced);
    QFETCH(QString, how);
    BOOK_OR_SKIP(server, book);
    auto o = other(book);
    const QString ann = address::newUid();
    fill({record(QStringLiteral("Bob"), QStringLiteral("2")), record(QStringLiteral("Ann"), QStringLiteral("1"), ann)});
    if (synced)
        QCOMPARE(sync(book.toString()).uploaded, 2);
    const auto changeThere = [&] {
        if (!synced)
            return o->put(QStringLiteral("ann.vcf"), card(ann, QStringLiteral("Ann"), QStringLiteral("111")));
        const QString etag = o->etagOf(ann);
        o->c->put(o->where[ann].first, card(ann, QStringLiteral("Ann"), QStringLiteral("111")), etag);
        QVERIFY(!wait(*o->c, &Collection::stored).isEmpty());
    };
    if (how == u"before" || how == u"unsaved")
        changeThere();
    address::store().Records[0].setField(AddressRecord::Phone, QStringLiteral("22"));
    address::store().Records[1].setField(AddressRecord::Phone, QStringLiteral("100"));

    const QString state = data->path(QString::fromLatin1(kSyncFile));
    bool cut = false;
    const SyncOutcome both = sync(book.toString(), [&](Synchroniser& running, int done) {
        if (cut || (how == u"cancelled" && done < 1))
            return;
        cut = true;
        if (how == u"cancelled")
            running.cancel();
        if (how == u"during")
            changeThere();
        if (how == u"unsaved") { // the state fails to save; the one before stays
            QVERIFY(!QFile::exists(state) || QFile::rename(state, state + ".was"));
            QVERIFY(QDir().mkdir(state));
        }
    });
    int conflicts = both.conflicts;
    if (how == u"cancelled") {
        QVERIFY(both.cancelled);
        changeThere();
    }
    if (how == u"unsaved") {
        QVERIFY(!both.failure.isEmpty());
        QVERIFY(QDir().rmdir(state));
        QVERIFY(!QFile::exists(state + ".was") || QFile::rename(state + ".was", state));
        address::store() = {};
        address::Load_Address_Book();
    }
    if (how != u"before") {
        const SyncOutcome next = sync(book.toString());
        QCOMPARE(next.failure, QString());
        conflicts += next.conflicts;
    }
    QCOMPARE(conflicts, 1);
    QCOMPARE(bookHere(), QStringList({"Ann|100", "Ann|111", "Bob|22"}));
    QCOMPARE(bookThere(book), QStringList({"Ann|100", "Ann|111", "Bob|22"}));
    const SyncOutcome again = sync(book.toString());
    QCOMPARE(moves(again), 0);
    QCOMPARE(bookHere(), QStringList({"Ann|100", "Ann|111", "Bob|22"}));
}

void TestSync::oneUidTwoCards_data()
{
    firstSync_data();
}

// Two cards there of one UID (another client's mistake) are two records here, and stay two
// cards there. Radicale refuses the second card, so both go into its folder directly.
void TestSync::oneUidTwoCards()
{
    QFETCH(QString, server);
    BOOK_OR_SKIP(server, book);
    for (const QString& phone : {QStringLiteral("1"), QStringLiteral("2")}) {
        const QByteArray text = card(QStringLiteral("uid-a"), QStringLiteral("Ann"), phone);
        const QString name = QStringLiteral("a%1.vcf").arg(phone);
        if (server == u"xandikos") {
            other(book)->put(name, text);
            continue;
        }
        QFile f(servers.server(QStringLiteral("radicale")).dir.filePath(QStringLiteral("collections/collection-root/ann/")
                                             + book.path().section(u'/', 2, 2) + u'/' + name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    fill({record(QStringLiteral("Bob"), QStringLiteral("3"))});
    const QStringList all{"Ann|1", "Ann|2", "Bob|3"};
    const SyncOutcome first = sync(book.toString());
    QCOMPARE(first.failure, QString());
    QCOMPARE(first.downloaded, 2);
    QCOMPARE(bookHere(), all);
    QCOMPARE(bookThere(book), all);
    QCOMPARE(moves(sync(book.toString())), 0);
    QCOMPARE(bookHere(), all);
}

void TestSync::keptProperties_data()
{
    QTest::addColumn<bool>("lost"); // CONTACTS.DAT, and the card's lines with it, before the edit
    QTest::newRow("kept here") << false;
    QTest::newRow("CONTACTS.DAT lost") << true;
}

// A card that says more than the twelve fields, whose name only is edited here: every other
// line is the same there afterwards, byte for byte (Xandikos keeps what it is sent), even when
// the book lost the card's lines here and took its UID back from what the record holds.
void TestSync::keptProperties()
{
    QFETCH(bool, lost);
    BOOK_OR_SKIP(QStringLiteral("xandikos"), book);
    const QByteArray photo = "PHOTO:data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    const QList<QByteArray> lines{"BEGIN:VCARD", "VERSION:4.0", "UID:uid-kept", "FN:Ann Example", "N:Example;Ann;;;",
                                  "BDAY:19800102", "EMAIL;TYPE=home:ann@example.org",
                                  "EMAIL;TYPE=work:ann@work.example", "URL:https://ann.example.org/",
                                  "TEL;TYPE=cell:+44 1", photo, "X-PET:Rex", "END:VCARD"};
    auto o = other(book);
    o->put(QStringLiteral("kept.vcf"), lines.join("\r\n") + "\r\n");
    QCOMPARE(sync(book.toString()).downloaded, 1);
    if (lost) {
        QVERIFY(QFile::remove(data->path(QString::fromLatin1(address::kContactsFile))));
        address::store() = {};
        address::Load_Address_Book();
        QVERIFY(address::store().Records.first().card.isEmpty());
        QCOMPARE(moves(sync(book.toString())), 0);
    }
    address::store().Records.first().setField(AddressRecord::Name, QStringLiteral("Ann Other"));
    const SyncOutcome edit = sync(book.toString());
    QCOMPARE(edit.failure, QString());
    QCOMPARE(edit.changedThere, 1);

    // Compared as properties: a long line may come back folded.
    const QList<QByteArray> there = o->cards().value(QStringLiteral("uid-kept")).replace("\r\n ", "").split('\n');
    QList<QByteArray> expected;
    for (const QByteArray& l : lines)
        if (!l.startsWith("FN:") && !l.startsWith("N:"))
            expected << l + '\r';
    QList<QByteArray> rest;
    QByteArray fn, n;
    for (const QByteArray& l : there) {
        if (l.startsWith("FN:"))
            fn = l;
        else if (l.startsWith("N:"))
            n = l;
        else if (!l.isEmpty())
            rest << l;
    }
    QCOMPARE(fn, QByteArray("FN:Ann Other\r"));
    QCOMPARE(n, QByteArray("N:Other;Ann;;;\r"));
    QCOMPARE(rest, expected);
}

void TestSync::cutShort_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("how");
    for (const char* s : {"radicale", "xandikos"}) {
        QTest::addRow("%s, cancelled", s) << s << "cancelled";
        QTest::addRow("%s, killed", s) << s << "killed";
    }
}

// A sync cut short while cards go both ways (cancelled, or the program gone with only what it
// had written): the next sync ends with both sides equal, nothing doubled, nothing lost.
void TestSync::cutShort()
{
    QFETCH(QString, server);
    QFETCH(QString, how);
    BOOK_OR_SKIP(server, book);
    auto o = other(book);
    QStringList all;
    QList<AddressRecord> mine;
    for (int i = 0; i < 60; ++i) {
        const QString name = QStringLiteral("Here %1").arg(i, 2, 10, QLatin1Char('0'));
        mine << record(name, QString::number(i));
        all << name + u'|' + QString::number(i);
        const QString theirs = QStringLiteral("There %1").arg(i, 2, 10, QLatin1Char('0'));
        o->put(QStringLiteral("t%1.vcf").arg(i), card(QStringLiteral("uid-t%1").arg(i), theirs, QString::number(i)));
        all << theirs + u'|' + QString::number(i);
    }
    all.sort();
    fill(mine);

    int steps = 0;
    bool cut = false;
    {
        Synchroniser s(&network);
        s.setBatchSize(7);
        QSignalSpy finished(&s, &Synchroniser::finished);
        connect(&s, &Synchroniser::progress, this, [&](int done, int) {
            if (cut || done < 80)
                return;
            cut = true;
            steps = done;
            if (how == u"cancelled")
                s.cancel();
        });
        s.start(book.toString(), QStringLiteral("ann"), kPassword);
        QTRY_VERIFY_WITH_TIMEOUT(cut || !finished.isEmpty(), 600000);
        QVERIFY2(cut, "the sync ended before it could be cut short");
        if (how == u"cancelled") {
            QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 60000);
            QVERIFY(finished.first().first().value<SyncOutcome>().cancelled);
        }
        // Killed: the Synchroniser goes with its run, and the program's memory with it.
    }
    if (how == u"killed") {
        address::store() = {};
        address::Load_Address_Book();
    }
    QVERIFY(steps > 0);
    settles(book, all);
}

void TestSync::manyCutShort_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("at");
    // 5,000 cards come down first, then 50 records go up.
    QTest::newRow("server stopped while cards come down") << "server" << 2500;
    QTest::newRow("program killed while cards come down") << "killed" << 2500;
    QTest::newRow("server stopped while cards go up") << "server" << 5020;
    QTest::newRow("program killed while cards go up") << "killed" << 5020;
}

// A sync of 5,000 cards cut short for real: Radicale gone and started again, or the program
// killed (SIGKILL) with only what it had written; the next sync ends with both sides equal.
// The cards are put into Radicale's folder directly: it takes longer to store each card the
// more the book holds, and 5,000 sent one by one would take a quarter of an hour.
void TestSync::manyCutShort()
{
    QFETCH(QString, how);
    QFETCH(int, at);
    BOOK_OR_SKIP(QStringLiteral("radicale"), book);
    QDir cards(servers.server(QStringLiteral("radicale")).dir.filePath(QStringLiteral("collections/collection-root/ann/") + book.path().section(u'/', 2, 2)));
    QVERIFY2(cards.exists(), qPrintable(cards.path()));
    QStringList all;
    for (int i = 0; i < 5000; ++i) {
        const QString name = QStringLiteral("There %1").arg(i, 4, 10, QLatin1Char('0'));
        QFile f(cards.filePath(QStringLiteral("t%1.vcf").arg(i)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(card(QStringLiteral("uid-t%1").arg(i), name, QString::number(i)));
        all << name + u'|' + QString::number(i);
    }
    QList<AddressRecord> mine;
    for (int i = 0; i < 50; ++i) {
        const QString name = QStringLiteral("Here %1").arg(i, 4, 10, QLatin1Char('0'));
        mine << record(name, QString::number(i));
        all << name + u'|' + QString::number(i);
    }
    all.sort();
    fill(mine);
    // Radicale reads cards it has not seen for longer than a sync waits between two answers.
    {
        auto warm = other(book);
        warm->c->setTransferTimeout(std::chrono::minutes(10));
        QCOMPARE(warm->cards().size(), 5000);
    }

    if (how == u"server") {
        Synchroniser s(&network);
        QSignalSpy finished(&s, &Synchroniser::finished);
        bool stopped = false;
        connect(&s, &Synchroniser::progress, this, [&](int done, int) {
            if (!stopped && done >= at) {
                stopped = true;
                servers.server(QStringLiteral("radicale")).kill();
            }
        });
        s.start(book.toString(), QStringLiteral("ann"), kPassword);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 1200000);
        QVERIFY(stopped);
        const SyncOutcome cut = finished.first().first().value<SyncOutcome>();
        QVERIFY2(!cut.failure.isEmpty(), "a sync whose server went away said nothing");
        QCOMPARE(servers.server(QStringLiteral("radicale")).restart(), QString());
    } else {
        QProcess helper;
        helper.start(QStringLiteral(SYNC_HELPER), {data->path(QString()), book.toString(), QStringLiteral("ann")});
        QVERIFY(helper.waitForStarted());
        helper.write(kPassword.toUtf8() + "\n");
        int done = 0;
        while (done < at) {
            if (!helper.canReadLine() && !helper.waitForReadyRead(600000))
                QFAIL("the helper's sync did not get far enough");
            const QByteArray line = helper.readLine();
            if (line.startsWith("finished"))
                QFAIL(qPrintable(QStringLiteral("the helper's sync ended first: ") + QString::fromUtf8(line)));
            done = line.split(' ').value(1).toInt();
        }
        helper.kill();
        QVERIFY(helper.waitForFinished());
    }
    address::store() = {};
    address::Load_Address_Book(); // as the next run of the program finds it
    settles(book, all);
}

// A book with room for one more: one card comes down, the others stay there untouched, and
// the outcome says how many.
void TestSync::fullBook()
{
    BOOK_OR_SKIP(QStringLiteral("radicale"), book);
    auto o = other(book);
    for (int i = 0; i < 3; ++i)
        o->put(QStringLiteral("n%1.vcf").arg(i), card(QStringLiteral("uid-n%1").arg(i), QStringLiteral("New %1").arg(i)));
    const QMultiMap<QString, QByteArray> before = o->cards();
    QList<AddressRecord> full;
    full.reserve(address::kMaxRecords - 1);
    for (int i = 0; i < address::kMaxRecords - 1; ++i)
        full << record(QStringLiteral("R%1").arg(i));
    address::store().Records = full;
    address::store().CurrentRecord = 1;
    // The row is about what comes down: the book's own records are not sent.
    const SyncOutcome s = sync(book.toString(), [](Synchroniser& running, int done) {
        if (done >= 3)
            running.cancel();
    });
    QCOMPARE(s.failure, QString());
    QVERIFY(s.cancelled);
    QCOMPARE(s.downloaded, 1);
    QCOMPARE(s.leftOnServer, 2);
    QCOMPARE(address::store().RecordCount(), address::kMaxRecords);
    const QMultiMap<QString, QByteArray> after = o->cards();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
}

// A contact changed on both sides in a full book: the server's version, which finds no room here,
// is not overwritten there by the edit here.
void TestSync::fullBookConflict()
{
    BOOK_OR_SKIP(QStringLiteral("radicale"), book);
    fill({record(QStringLiteral("Ann"), QStringLiteral("1")), record(QStringLiteral("Bob"), QStringLiteral("2"))});
    QCOMPARE(sync(book.toString()).uploaded, 2);
    const QString ann = address::store().Records.first().uid;
    auto o = other(book);
    const QString etag = o->etagOf(ann);
    o->c->put(o->where[ann].first, card(ann, QStringLiteral("Ann"), QStringLiteral("111")), etag);
    QVERIFY(!wait(*o->c, &Collection::stored).isEmpty());
    address::AddressStore& here = address::store();
    here.Records.first().setField(AddressRecord::Phone, QStringLiteral("100"));
    here.Records.reserve(address::kMaxRecords);
    for (int i = here.RecordCount(); i < address::kMaxRecords; ++i)
        here.Records << record(QStringLiteral("R%1").arg(i));
    // Cancelled once the first record has gone there: what comes first is the row's question.
    int firstUpload = -1;
    const SyncOutcome s = sync(book.toString(), [&](Synchroniser& running, int done) {
        if (firstUpload < 0 && done >= 1)
            firstUpload = done + 1;
        else if (firstUpload >= 0 && done >= firstUpload)
            running.cancel();
    });
    QCOMPARE(s.failure, QString());
    QCOMPARE(s.leftOnServer, 1);
    QVERIFY(bookThere(book).contains(QStringLiteral("Ann|111")));
    QVERIFY(bookHere().contains(QStringLiteral("Ann|100")));
}

// A wrong password: the failure in words, and nothing changed on either side.
void TestSync::wrongPassword()
{
    BOOK_OR_SKIP(QStringLiteral("radicale"), book);
    fill({record(QStringLiteral("Ann"), QStringLiteral("1"))});
    const QByteArray before = data->read(QString::fromLatin1(address::kAddressFile));
    const SyncOutcome s = sync(book.toString(), {}, QStringLiteral("wrong"));
    QVERIFY2(s.failure.contains(QLatin1String("password"), Qt::CaseInsensitive), qPrintable(s.failure));
    QVERIFY(!s.failure.contains(QLatin1String("wrong")));
    QCOMPARE(s.uploaded, 0);
    QCOMPARE(data->read(QString::fromLatin1(address::kAddressFile)), before);
    QCOMPARE(bookThere(book), QStringList());
}

void TestSync::stateNotSaved_data()
{
    QTest::addColumn<bool>("toSend");
    QTest::newRow("with nothing to send") << false;
    QTest::newRow("with a record to send") << true;
}

// CARDDAV.DAT cannot be written (a folder stands in its place): the sync says it failed, with
// something to send or not, and nothing here is lost.
void TestSync::stateNotSaved()
{
    QFETCH(bool, toSend);
    BOOK_OR_SKIP(QStringLiteral("radicale"), book);
    fill({record(QStringLiteral("Ann"), QStringLiteral("1"))});
    QCOMPARE(sync(book.toString()).uploaded, 1);
    if (toSend)
        address::store().Records += record(QStringLiteral("Bob"), QStringLiteral("2"));
    const QString file = data->path(QString::fromLatin1(kSyncFile));
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir().mkdir(file));
    const SyncOutcome s = sync(book.toString());
    QVERIFY2(s.failure.contains(QLatin1String("synchronisation file")), qPrintable(s.failure));
    QCOMPARE(bookHere().size(), toSend ? 2 : 1);
    QVERIFY(!platform->boxes.isEmpty());
}

QTEST_GUILESS_MAIN(TestSync)
#include "tst_sync.moc"
