// One address book's changes, cards, stores and removals, against Radicale and Xandikos started
// here on 127.0.0.1 (DavServers.h), each test in a book of its own.
#include "carddav/Collection.h"

#include "DavServers.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace carddav;
using davtest::Server;

namespace {

// It ends up in a users line, so it may hold no line break, and failures() searches messages for
// it, so it must not be a phrase a message could contain by chance.
const QString kAnnPassword = QStringLiteral("s3cret word");

// The name fills both FN and the first of N's five parts. FN and N follow UID in the order in
// which Radicale writes them back, so the same bytes can be expected from both servers. Nothing is
// escaped here, so a name must not contain a comma or semicolon.
QByteArray card(const QString& uid, const QString& name)
{
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nFN:%2\r\nN:%2;;;;\r\nEND:VCARD\r\n")
        .arg(uid, name)
        .toUtf8();
}

// How one operation ended: each signal it gave, and what came with it.
struct Outcome {
    // A short word for each signal in order of arrival, or the failure text itself. Tests compare
    // the whole list, so an operation that ends twice fails them.
    QStringList endings;
    Listing listing;
    QList<Card> cards;
    QList<QUrl> missing;
    // Filled by a store alone; a fetched card carries its own etag, and a listing has one for each
    // version.
    QString etag;
};

// Runs one operation to its end, and a moment of the event loop after, so a second ending
// would show.
Outcome run(Collection& c, const std::function<void()>& start, int timeout = 60000)
{
    Outcome o;
    // The receiver of every connection below. It is destroyed when run returns, which cuts the
    // connections, so a later operation on the same Collection cannot write into this Outcome.
    QObject context;
    QObject::connect(&c, &Collection::listed, &context, [&o](const Listing& l) {
        o.endings << QStringLiteral("listed");
        o.listing = l;
    });
    QObject::connect(&c, &Collection::fetched, &context, [&o](const QList<Card>& cards, const QList<QUrl>& missing) {
        o.endings << QStringLiteral("fetched");
        o.cards = cards;
        o.missing = missing;
    });
    QObject::connect(&c, &Collection::stored, &context, [&o](const QUrl&, const QString& etag) {
        o.endings << QStringLiteral("stored");
        o.etag = etag;
    });
    QObject::connect(&c, &Collection::removed, &context, [&o](const QUrl&) { o.endings << QStringLiteral("removed"); });
    QObject::connect(&c, &Collection::changedOnServer, &context,
                     [&o](const QUrl&) { o.endings << QStringLiteral("changed on the server"); });
    // The text itself becomes the ending, so that tests can check its wording.
    QObject::connect(&c, &Collection::failed, &context, [&o](const QString& why) { o.endings << why; });
    // Comes after the connections, so that a signal given from within the call, such as a refusal
    // before any request, is caught too.
    start();
    // On a timeout the macro leaves its function with a plain return, which a function returning
    // an Outcome does not allow; the lambda takes that return instead. The endings are then empty,
    // and the caller's own check fails as well.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!o.endings.isEmpty(), timeout); }();
    QCoreApplication::processEvents();
    return o;
}

// The card names of a list of versions or addresses, sorted, so a row states them whole.
QStringList names(const QList<CardVersion>& versions)
{
    // fileName gives the decoded name, so a card stored under a percent-encoded address compares
    // in readable form.
    QStringList n;
    for (const CardVersion& v : versions)
        n << v.href.fileName();
    // The order of a server's answer is not part of what is tested.
    n.sort();
    return n;
}

QStringList names(const QList<QUrl>& hrefs)
{
    QStringList n;
    for (const QUrl& h : hrefs)
        n << h.fileName();
    n.sort();
    return n;
}

// Answers each request with the next of its answers, in order, "%1" in it made the port, and
// keeps what each request was: its verb, its If-Match, If-None-Match and Depth, and its body.
class ScriptedServer : public QTcpServer {
public:
    // Takes the answers in the order in which they are to be sent. The caller still has to call
    // listen, and the port is known after that.
    explicit ScriptedServer(QList<QByteArray> script) : answers(std::move(script))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A request may arrive in pieces. Each piece is added to what this socket has
                    // sent so far, and the parsing starts again from the front until head and body
                    // are complete.
                    QByteArray& in = buffers[s];
                    in += s->readAll();
                    const qsizetype headEnd = in.indexOf("\r\n\r\n");
                    if (headEnd < 0)
                        return;
                    // Splitting at the line feed leaves a carriage return at the end of each line,
                    // which trimmed removes below. The first word of the first line is the verb.
                    const QList<QByteArray> lines = in.left(headEnd).split('\n');
                    qsizetype length = 0;
                    QStringList request{QString::fromLatin1(lines[0].split(' ')[0])};
                    for (const QByteArray& line : lines.mid(1)) {
                        const qsizetype colon = line.indexOf(':');
                        const QByteArray name = line.left(colon).trimmed().toLower();
                        const QByteArray value = line.mid(colon + 1).trimmed();
                        if (name == "content-length")
                            length = value.toLongLong();
                        // Noted in the order sent, with the name in lower case. Other headers are
                        // left out, so rows need not state what Qt adds by itself.
                        if (name == "if-match" || name == "if-none-match" || name == "depth")
                            request << QString::fromLatin1(name + ": " + value);
                    }
                    // The 4 is the blank line's bytes: with the head ending at 100 and a
                    // Content-Length of 42, the request is whole at 146 bytes.
                    if (in.size() < headEnd + 4 + length)
                        return;
                    // The body is noted even when empty, so a removal reads DELETE, its If-Match,
                    // and then a closing bar with nothing after it.
                    request << QString::fromUtf8(in.mid(headEnd + 4, length));
                    requests << request.join(u'|');
                    // Makes room for the next request on a connection that is kept open. Bytes
                    // beyond this body would be dropped, so a client has to wait for the answer
                    // before it sends more.
                    in.clear();
                    // Once the script has run out, an extra request still gets an answer and
                    // stands in requests, so the test fails on the comparison instead of waiting
                    // for a timeout.
                    const QByteArray answer = answers.isEmpty() ? QByteArray("HTTP/1.1 500 Nothing scripted\r\n"
                                                                             "Content-Length: 0\r\n\r\n")
                                                                : answers.takeFirst();
                    // The port goes in as late as this because the script is written before
                    // listen. The marker belongs in headers, since http() has counted the body's
                    // length by then.
                    s->write(QByteArray(answer).replace("%1", QByteArray::number(serverPort())));
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    // One string for each complete request, its parts joined by bars, in the order the requests
    // were completed.
    QStringList requests;

private:
    QList<QByteArray> answers;
    // What has come in on each connection and is not yet a whole request, kept apart so that
    // parallel connections do not mix.
    QHash<QTcpSocket*, QByteArray> buffers;
};

// Each header given must end in its own line break, because Content-Length is put straight after
// them. The length tells the client where the answer ends, as the connection stays open.
QByteArray http(const QByteArray& status, const QByteArray& headers, const QByteArray& body = {})
{
    return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
        + body;
}

// Binds the prefixes d and c, which the pieces passed in use without declaring them.
QByteArray multistatus(const QByteArray& inside)
{
    return http("207 Multi-Status", "Content-Type: application/xml\r\n",
                "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" "
                "xmlns:c=\"urn:ietf:params:xml:ns:carddav\">" + inside + "</d:multistatus>");
}

// The etag is passed with its quotation marks, which are part of its value and come back in
// If-Match.
QByteArray etagOf(const QByteArray& href, const QByteArray& etag)
{
    return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop><d:getetag>" + etag
        + "</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

// An outcome in one line, so a row states it whole.
QString summary(const Outcome& o)
{
    // Two changes and a token read, for example: listed, a.vcf "a1", gone b.vcf, token t2. The
    // listing is spelled out when listed is the sole ending; two endings show as just that.
    QStringList s = o.endings;
    if (o.endings == QStringList{"listed"}) {
        const Listing& l = o.listing;
        if (l.full)
            s << QStringLiteral("full");
        for (const CardVersion& v : l.changed)
            s << v.href.fileName() + u' ' + v.etag;
        for (const QUrl& h : l.removed)
            s << QStringLiteral("gone ") + h.fileName();
        // Stated even when empty, so a listing that lost its token does not pass for a good one.
        s << QStringLiteral("token ") + l.syncToken;
    }
    if (!o.etag.isEmpty())
        s << o.etag;
    return s.join(QStringLiteral(", "));
}

} // namespace

// Qt Test runs the slots in the order declared, once for each row of the matching _data slot. The
// network manager and the two servers are shared by all of them; what keeps the tests apart is a
// new book, or a server made within the test.
class TestCollection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void changes_data();
    void changes();
    void manyCards_data();
    void manyCards();
    void quirks_data();
    void quirks();
    void failures_data();
    void failures();
    void scripted_data();
    void scripted();
    void cancelled();

private:
    // Every Collection here sends through this manager, so a spy on its finished signal counts the
    // requests of an operation.
    QNetworkAccessManager network;
    davtest::ServerPair servers;
};

void TestCollection::initTestCase()
{
    // Requests to the loopback address must go there directly, whatever proxy the system has set.
    network.setProxy(QNetworkProxy::NoProxy);
    // Once for the whole run. A server that cannot start is no failure here: the rows that need it
    // are skipped.
    servers.start(kAnnPassword);
}

void TestCollection::cleanupTestCase()
{
    servers.stop();
}

void TestCollection::changes_data()
{
    davtest::serverRows();
}

// A book's life as a sync sees it: listed empty, cards stored, listed by token as exactly
// what changed, every store and removal only over the version last seen.
void TestCollection::changes()
{
    QFETCH(QString, server);
    DAV_BOOK_OR_SKIP(servers, network, server, book);
    Collection c(&network);
    // The login is given for both rows, although Xandikos does not ask for one.
    c.setAddressBook(book, QStringLiteral("ann"), kAnnPassword);

    // An empty token means a first sync: the listing must be full, and it must bring a token to go
    // on from.
    const Outcome first = run(c, [&] { c.list({}); });
    QCOMPARE(first.endings, QStringList{"listed"});
    QVERIFY(first.listing.full);
    QVERIFY(first.listing.changed.isEmpty());
    QVERIFY(first.listing.removed.isEmpty());
    QVERIFY(!first.listing.syncToken.isEmpty());

    QMap<QString, QString> etags;
    // One name that must be percent-encoded in a request and decoded from an answer.
    for (const QString& name : {QStringLiteral("a.vcf"), QStringLiteral("b.vcf"), QStringLiteral("c d@é.vcf")}) {
        // No etag means that the card must be new, which goes out as If-None-Match: * as
        // scripted_data states. The bare file name is resolved against the book's address.
        const Outcome put = run(c, [&] { c.put(QUrl(name), card(name, QStringLiteral("Card ") + name), {}); });
        QCOMPARE(put.endings, QStringList{"stored"});
        QVERIFY(!put.etag.isEmpty());
        etags[name] = put.etag;
    }
    // Made already: a new card over it would replace someone's.
    const Outcome again = run(c, [&] { c.put(QUrl(QStringLiteral("a.vcf")), card("a", "Other"), {}); });
    QCOMPARE(again.endings, QStringList{"changed on the server"});

    // Asks from before the three stores, so exactly those three appear. The refused store of a.vcf
    // must leave no trace, which the comparison with the first etags shows.
    const Outcome second = run(c, [&] { c.list(first.listing.syncToken); });
    QCOMPARE(second.endings, QStringList{"listed"});
    QVERIFY(!second.listing.full);
    QCOMPARE(names(second.listing.changed), (QStringList{"a.vcf", "b.vcf", "c d@é.vcf"}));
    for (const CardVersion& v : second.listing.changed)
        QCOMPARE(v.etag, etags[v.href.fileName()]);
    QVERIFY(second.listing.removed.isEmpty());
    QVERIFY(second.listing.syncToken != first.listing.syncToken);

    const QUrl b(QStringLiteral("b.vcf"));
    const Outcome edited = run(c, [&] { c.put(b, card("b.vcf", "Card b edited"), etags["b.vcf"]); });
    QCOMPARE(edited.endings, QStringList{"stored"});
    QVERIFY(edited.etag != etags["b.vcf"]);
    // The same etag as the edit above, which by now names an older version, so both this store and
    // the removal after it must be turned down.
    const Outcome stale = run(c, [&] { c.put(b, card("b.vcf", "Card b edited twice"), etags["b.vcf"]); });
    QCOMPARE(stale.endings, QStringList{"changed on the server"});
    const Outcome staleRemove = run(c, [&] { c.remove(b, etags["b.vcf"]); });
    QCOMPARE(staleRemove.endings, QStringList{"changed on the server"});

    const QUrl a(QStringLiteral("a.vcf"));
    QCOMPARE(run(c, [&] { c.remove(a, etags["a.vcf"]); }).endings, QStringList{"removed"});
    // Gone already is what was wanted.
    QCOMPARE(run(c, [&] { c.remove(a, etags["a.vcf"]); }).endings, QStringList{"removed"});

    // Since the second token b.vcf was edited once and a.vcf removed. The refused attempts add
    // nothing, and the third card, untouched, is not listed.
    const Outcome third = run(c, [&] { c.list(second.listing.syncToken); });
    QCOMPARE(third.endings, QStringList{"listed"});
    QCOMPARE(names(third.listing.changed), QStringList{"b.vcf"});
    QCOMPARE(third.listing.changed[0].etag, edited.etag);
    QCOMPARE(names(third.listing.removed), QStringList{"a.vcf"});

    // A token the server does not know: the whole book, by its etags.
    const Outcome unknown = run(c, [&] { c.list(QStringLiteral("http://radicale.org/ns/sync/nothing")); });
    QCOMPARE(unknown.endings, QStringList{"listed"});
    QVERIFY(unknown.listing.full);
    QCOMPARE(names(unknown.listing.changed), (QStringList{"b.vcf", "c d@é.vcf"}));
    QVERIFY(unknown.listing.removed.isEmpty());

    // a.vcf was removed above. It comes back as missing beside the two cards found, and the fetch
    // as a whole still succeeds.
    const Outcome fetched = run(c, [&] { c.fetch({b, a, QUrl(QStringLiteral("c d@é.vcf"))}); });
    QCOMPARE(fetched.endings, QStringList{"fetched"});
    QCOMPARE(names(fetched.missing), QStringList{"a.vcf"});
    QCOMPARE(fetched.cards.size(), 2);
    for (const Card& got : fetched.cards) {
        const QString name = got.href.fileName();
        // The text of the first edit, not of the refused second one. Cards are matched by name, as
        // their order is not assumed.
        QCOMPARE(got.text, name == u"b.vcf" ? card("b.vcf", "Card b edited") : card("c d@é.vcf", "Card c d@é.vcf"));
        QCOMPARE(got.etag, name == u"b.vcf" ? edited.etag : etags[name]);
    }
}

void TestCollection::manyCards_data()
{
    QTest::addColumn<QString>("server");
    // Whether long lines must be unfolded before a card is compared with what was sent.
    QTest::addColumn<bool>("folds");
    // Radicale writes each card anew, its long lines folded; Xandikos keeps the bytes sent.
    QTest::newRow("radicale") << "radicale" << true;
    QTest::newRow("xandikos") << "xandikos" << false;
}

// A thousand cards, a few of them long, come back in batches, each whole and byte for byte.
void TestCollection::manyCards()
{
    QFETCH(QString, server);
    QFETCH(bool, folds);
    DAV_BOOK_OR_SKIP(servers, network, server, book);
    Collection c(&network);
    c.setAddressBook(book, QStringLiteral("ann"), kAnnPassword);
    QMap<QString, QByteArray> sent;
    QList<QUrl> hrefs;
    for (int i = 0; i < 1000; ++i) {
        // Padded to four digits: 7 gives card0007.vcf.
        const QString name = QStringLiteral("card%1.vcf").arg(i, 4, 10, QLatin1Char('0'));
        QByteArray text = card(name, QStringLiteral("Person %1 Åström").arg(i));
        // Ten of the thousand, numbers 7, 107 and so on to 907, get a line of 3000 characters, far
        // beyond the length at which vCard lines are folded.
        if (i % 100 == 7)
            text.replace("END:VCARD", "NOTE:" + QByteArray(3000, 'x') + "\r\nEND:VCARD");
        sent[name] = text;
        hrefs << QUrl(name);
    }
    // Stored as a client of the test's own, all at once: the stores themselves are the other test's.
    {
        // Shared pointers, because a QList copies its elements. The replies are deleted at the end
        // of this block, before the fetch begins.
        QList<std::shared_ptr<QNetworkReply>> replies;
        const QByteArray basic = "Basic " + ("ann:" + kAnnPassword.toUtf8()).toBase64();
        for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
            QNetworkRequest request(book.resolved(QUrl(it.key())));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/vcard; charset=utf-8"));
            if (server == u"radicale")
                request.setRawHeader("Authorization", basic);
            replies << std::shared_ptr<QNetworkReply>(network.put(request, it.value()));
        }
        // Waits up to twenty minutes for all stores. Finished covers failed replies too, hence the
        // status check after it.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(replies.cbegin(), replies.cend(), [](const auto& r) { return r->isFinished(); }),
                                 1200000);
        for (const auto& r : replies)
            QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
    }
    // 1000 cards in batches of 64 make 15 full requests with 960 cards and one with the last 40,
    // the 16 counted below.
    c.setBatchSize(64);
    // Made after the stores, so that it counts the fetch alone.
    QSignalSpy requests(&network, &QNetworkAccessManager::finished);
    const Outcome o = run(c, [&] { c.fetch(hrefs); }, 240000);
    QCOMPARE(o.endings, QStringList{"fetched"});
    QCOMPARE(requests.count(), 16);
    QVERIFY(o.missing.isEmpty());
    QCOMPARE(o.cards.size(), 1000);
    QMap<QString, QByteArray> got;
    for (const Card& card : o.cards) {
        QVERIFY(!card.etag.isEmpty());
        // A fold is a line break and one space put into a long line; taking both out gives the
        // line as it was sent.
        got[card.href.fileName()] = folds ? QByteArray(card.text).replace("\r\n ", "") : card.text;
    }
    // Both maps are sorted by name, so this finds a lost or extra card whatever order the batches
    // came in.
    QCOMPARE(got.keys(), sent.keys());
    for (auto it = sent.cbegin(); it != sent.cend(); ++it)
        QCOMPARE(got[it.key()], it.value());
}

void TestCollection::quirks_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QByteArray>("lines"); // after FN and N, as sent
    QTest::addColumn<QByteArray>("back");  // after UID, as the server gives them back

    const QByteArray png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    // The lines of one case and what each server makes of them. An empty radicale or xandikos
    // means that the card comes back as sent; otherwise the text is everything between UID and
    // END:VCARD.
    struct Row {
        const char* name;
        QByteArray lines;
        QByteArray radicale;
        QByteArray xandikos;
    };
    // Radicale writes each card anew (vobject): its properties sorted by name after UID, a
    // parameter's name in capitals, a type's repeated parameters joined, a bare type and what
    // follows an unescaped comma lost, a 4.0 data URI cut at its comma. Xandikos keeps the bytes.
    const QList<Row> rows{
        {"4.0 photo as a data URI", "PHOTO:data:image/png;base64," + png + "\r\n",
         "FN:Q\r\nN:Q;;;;\r\nPHOTO:data:image/png\\;base64\r\n", ""},
        {"3.0 photo inline", "PHOTO;ENCODING=b;TYPE=PNG:" + png + "\r\n", "", ""},
        {"3.0 types in one parameter", "TEL;TYPE=home,voice:+1 555 0100\r\n", "", ""},
        {"3.0 types repeated, lower case", "TEL;type=CELL;type=pref:+1 555 0101\r\n",
         "FN:Q\r\nN:Q;;;;\r\nTEL;TYPE=CELL,pref:+1 555 0101\r\n", ""},
        {"3.0 bare type", "EMAIL;INTERNET:ann@example.org\r\n", "EMAIL:ann@example.org\r\nFN:Q\r\nN:Q;;;;\r\n", ""},
        {"grouped label", "item1.URL:https://example.org/\r\nitem1.X-ABLabel:blog\r\n",
         "FN:Q\r\nN:Q;;;;\r\nitem1.URL:https://example.org/\r\nitem1.X-ABLABEL:blog\r\n", ""},
        {"comma unescaped in a text", "NOTE:one, two\r\n", "FN:Q\r\nN:Q;;;;\r\nNOTE:one\r\n", ""},
        {"comma escaped in a text", "NOTE:one\\, two\r\n", "", ""},
        {"birthday", "BDAY:1990-04-01\r\n", "BDAY:1990-04-01\r\nFN:Q\r\nN:Q;;;;\r\n", ""},
    };
    // The lines that quirks() puts before each case's own. Where Radicale's sorting moves
    // something ahead of them, as BDAY before FN, the row spells out the whole result.
    const QByteArray name = "FN:Q\r\nN:Q;;;;\r\n";
    for (const Row& r : rows) {
        // Each case becomes two rows, one for each server, with names such as radicale, birthday.
        QTest::addRow("radicale, %s", r.name) << "radicale" << r.lines
                                              << (r.radicale.isEmpty() ? name + r.lines : r.radicale);
        QTest::addRow("xandikos, %s", r.name) << "xandikos" << r.lines
                                              << (r.xandikos.isEmpty() ? name + r.lines : r.xandikos);
    }
}

// What each server does to a card it stores, as a sync must expect it: a card's lines given
// back as sent, or as the server rewrites them.
void TestCollection::quirks()
{
    QFETCH(QString, server);
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, back);
    DAV_BOOK_OR_SKIP(servers, network, server, book);
    Collection c(&network);
    c.setAddressBook(book, QStringLiteral("ann"), kAnnPassword);
    // A photo as a data URI is the 4.0 form; the other cases are written as 3.0 cards.
    const bool four = lines.startsWith("PHOTO:data:");
    // Ends after UID, where the column back begins, so head, back and the END line together make
    // the whole expected card.
    const QByteArray head = QByteArray("BEGIN:VCARD\r\nVERSION:") + (four ? "4.0" : "3.0") + "\r\nUID:q\r\n";
    const QUrl href(QStringLiteral("q.vcf"));
    // The store has to succeed first, or the comparison below would say nothing about how the
    // server rewrites a card.
    QCOMPARE(run(c, [&] { c.put(href, head + "FN:Q\r\nN:Q;;;;\r\n" + lines + "END:VCARD\r\n", {}); }).endings,
             QStringList{"stored"});
    const Outcome o = run(c, [&] { c.fetch({href}); });
    QCOMPARE(o.endings, QStringList{"fetched"});
    QCOMPARE(o.cards.size(), 1);
    QCOMPARE(o.cards[0].text, head + back + "END:VCARD\r\n");
}

void TestCollection::failures_data()
{
    QTest::addColumn<QString>("book");     // "radicale:" a path there, "silent", or a URL
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("operation");
    // A part of the message, enough to tell this failure from the others; the whole text may hold
    // a port that changes from run to run.
    QTest::addColumn<QString>("says");
    QTest::addColumn<bool>("sent");        // whether a request went out

    QTest::newRow("wrong password") << "radicale:/ann/" << "not it" << "list"
                                    << "did not accept the user name or the password" << true;
    QTest::newRow("no book there") << "radicale:/ann/nothing/" << kAnnPassword << "list"
                                   << "Nothing was found at http://127.0.0.1:" << true;
    // The user's own folder exists and can be read, but it is not of the address book type, so
    // this fails on the answer and not on the status.
    QTest::newRow("not an address book") << "radicale:/ann/" << kAnnPassword << "list" << "is not an address book" << true;
    // An address set aside for documentation. The password would travel unencrypted to another
    // machine, so the refusal has to come before any request.
    QTest::newRow("plain http elsewhere") << "http://192.0.2.1:5232/ann/book/" << kAnnPassword << "list"
                                          << "plain http address on another computer" << false;
    // The book's address merely has to be on the local server here, as the refusal comes before it
    // is asked for.
    QTest::newRow("a card elsewhere, stored") << "radicale:/ann/" << kAnnPassword << "put elsewhere"
                                              << "is not on the address book's server" << false;
    QTest::newRow("a card elsewhere, fetched") << "radicale:/ann/" << kAnnPassword << "fetch elsewhere"
                                               << "is not on the address book's server" << false;
    // Counts as sent, because a request given up at its time limit still finishes in the network
    // manager.
    QTest::newRow("no answer") << "silent" << kAnnPassword << "list" << "did not answer in time" << true;
}

// Every failure ends once, in a sentence that says what, and never shows the password; what
// may not be asked is refused before any request.
void TestCollection::failures()
{
    QFETCH(QString, book);
    QFETCH(QString, password);
    QFETCH(QString, operation);
    QFETCH(QString, says);
    QFETCH(bool, sent);
    // It listens but does not read or answer: the system completes the connection by itself, and
    // the client then waits in vain. It is declared here so that it lasts until the operation has
    // ended.
    QTcpServer silent;
    QUrl url(book);
    if (book.startsWith(u"radicale:")) {
        const QString radicale = QStringLiteral("radicale");
        // Rows without Radicale still run when it is blocked.
        if (!servers.blocked(radicale).isEmpty())
            QSKIP(qPrintable(QStringLiteral("blocked: ") + servers.blocked(radicale)));
        // Cuts off the nine characters of the prefix: radicale:/ann/nothing/ becomes /ann/nothing/
        // on the server's current port.
        url = servers.server(radicale).url(book.mid(9));
    } else if (book == u"silent") {
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        url = QUrl(QStringLiteral("http://127.0.0.1:%1/ann/book/").arg(silent.serverPort()));
    }
    Collection c(&network);
    // Half a second keeps the silent row quick. Both limits are shorter than the minute run()
    // waits, so the Collection's own message arrives first.
    c.setTransferTimeout(std::chrono::milliseconds(book == u"silent" ? 500 : 30000));
    c.setAddressBook(url, QStringLiteral("ann"), password);
    QSignalSpy requests(&network, &QNetworkAccessManager::finished);
    const QUrl elsewhere(QStringLiteral("https://192.0.2.1/ann/book/x.vcf"));
    const Outcome o = run(c, [&] {
        if (operation == u"put elsewhere")
            c.put(elsewhere, card("x", "X"), {});
        else if (operation == u"fetch elsewhere")
            c.fetch({QUrl(QStringLiteral("x.vcf")), elsewhere});
        else
            c.list({});
    });
    // Also guards the index below, since the check leaves the test when there is no ending.
    QCOMPARE(o.endings.size(), 1);
    QVERIFY2(o.endings[0].contains(says), qPrintable(o.endings[0]));
    QVERIFY2(!o.endings[0].contains(password), qPrintable(o.endings[0]));
    // The spy sees each request finish, failed or not, so a count of zero means that nothing went
    // out.
    QCOMPARE(requests.count() > 0, sent);
}

void TestCollection::scripted_data()
{
    // The operation is put new, remove, fetch, or list followed by a space and the sync token. In
    // the outcome, %1 stands for the server's port.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("requests");

    // The two halves of a sync request's body; a row puts the token it expects between them.
    const QByteArray sync = "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:sync-collection xmlns:d=\"DAV:\"><d:sync-token>";
    const QByteArray syncEnd = "</d:sync-token><d:sync-level>1</d:sync-level><d:prop><d:getetag/></d:prop></d:sync-collection>";
    const QString propfind = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop>"
                                            "<d:resourcetype/><d:getetag/><d:sync-token/></d:prop></d:propfind>");
    // The 201 brings no etag, so the client has to ask for it with a PROPFIND on the card itself
    // before it can report the store.
    QTest::newRow("stored, the answer without an etag")
        << "put new" << QList<QByteArray>{http("201 Created", ""), multistatus(etagOf("/book/x.vcf", "\"e1\""))}
        << "stored, \"e1\""
        << QStringList{"PUT|if-none-match: *|" + card("x", "X"), "PROPFIND|depth: 0|" + propfind};
    // A 507 on the book's own address says that the listing was cut off. The client asks again
    // with t1, the token of the first part, and gives one listing of both parts with the last
    // token, t2.
    QTest::newRow("changes in two parts")
        << "list t0"
        << QList<QByteArray>{multistatus(etagOf("/book/a.vcf", "\"a1\"")
                                         + "<d:response><d:href>/book/</d:href><d:status>HTTP/1.1 507 Insufficient "
                                           "Storage</d:status></d:response><d:sync-token>t1</d:sync-token>"),
                             multistatus("<d:response><d:href>/book/b.vcf</d:href><d:status>HTTP/1.1 404 Not "
                                         "Found</d:status></d:response><d:sync-token>t2</d:sync-token>")}
        << "listed, a.vcf \"a1\", gone b.vcf, token t2"
        << QStringList{"REPORT|" + sync + "t0" + syncEnd, "REPORT|" + sync + "t1" + syncEnd};
    // The server rejects t0, and the client falls back to a PROPFIND of depth 1. That one answer
    // holds the book's type, its new token t9 and the etag of each card, so the listing is marked
    // full.
    QTest::newRow("token expired")
        << "list t0"
        << QList<QByteArray>{http("409 Conflict", "Content-Type: application/xml\r\n",
                                  "<d:error xmlns:d=\"DAV:\"><d:valid-sync-token/></d:error>"),
                             multistatus("<d:response><d:href>/book/</d:href><d:propstat><d:prop><d:resourcetype>"
                                         "<d:collection/><c:addressbook/></d:resourcetype><d:sync-token>t9"
                                         "</d:sync-token></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>"
                                         "</d:response>" + etagOf("/book/a.vcf", "\"a2\""))}
        << "listed, full, a.vcf \"a2\", token t9"
        << QStringList{"REPORT|" + sync + "t0" + syncEnd, "PROPFIND|depth: 1|" + propfind};
    // A single request is expected: a refusal is reported and not tried again.
    QTest::newRow("stored, refused")
        << "put new" << QList<QByteArray>{http("403 Forbidden", "")}
        << "The server refused storing a card at http://127.0.0.1:%1/book/x.vcf (HTTP 403): this user may not."
        << QStringList{"PUT|if-none-match: *|" + card("x", "X")};
    QTest::newRow("stored, no room")
        << "put new" << QList<QByteArray>{http("507 Insufficient Storage", "")}
        << "The server has no room left (storing a card at http://127.0.0.1:%1/book/x.vcf)."
        << QStringList{"PUT|if-none-match: *|" + card("x", "X")};
    QTest::newRow("removed, the server failing")
        << "remove" << QList<QByteArray>{http("503 Service Unavailable", "")}
        << "The server failed removing a card at http://127.0.0.1:%1/book/x.vcf (HTTP 503 Service Unavailable)."
        << QStringList{"DELETE|if-match: \"e1\"|"};
    // The XML stops inside an element. A 207 status alone must not pass for success, or the card
    // would seem fetched or missing.
    QTest::newRow("fetched, an answer cut short")
        << "fetch" << QList<QByteArray>{http("207 Multi-Status", "", "<d:multistatus xmlns:d=\"DAV:\"><d:response>")}
        << "fetching cards at http://127.0.0.1:%1/book/)."
        << QStringList{"REPORT|depth: 1|<?xml version=\"1.0\" encoding=\"utf-8\"?><c:addressbook-multiget xmlns:d=\"DAV:\" "
                       "xmlns:c=\"urn:ietf:params:xml:ns:carddav\"><d:prop><d:getetag/><c:address-data/></d:prop>"
                       "<d:href>/book/x.vcf</d:href></c:addressbook-multiget>"};
    // The counterpart of the second removal in changes(): a 404 despite the If-Match means the
    // card is gone, which counts as removed.
    QTest::newRow("removed over a version, already gone")
        << "remove" << QList<QByteArray>{http("404 Not Found", "")} << "removed"
        << QStringList{"DELETE|if-match: \"e1\"|"};
}

// What neither server at hand does, each from a server that does only that.
void TestCollection::scripted()
{
    QFETCH(QString, operation);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QString, outcome);
    QFETCH(QStringList, requests);
    ScriptedServer server(answers);
    // Has to come before the port is used in the book's address.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    Collection c(&network);
    c.setAddressBook(QUrl(QStringLiteral("http://127.0.0.1:%1/book/").arg(server.serverPort())), QStringLiteral("ann"),
                     kAnnPassword);
    const Outcome o = run(c, [&] {
        if (operation == u"put new")
            c.put(QUrl(QStringLiteral("x.vcf")), card("x", "X"), {});
        else if (operation == u"remove")
            c.remove(QUrl(QStringLiteral("x.vcf")), QStringLiteral("\"e1\""));
        else if (operation == u"fetch")
            c.fetch({QUrl(QStringLiteral("x.vcf"))});
        else
            c.list(operation.mid(5));
    });
    outcome.replace(QStringLiteral("%1"), QString::number(server.serverPort()));
    // The fetch row states just the end of its message; the other rows state their outcome whole.
    if (operation == u"fetch")
        QVERIFY2(summary(o).endsWith(outcome), qPrintable(summary(o)));
    else
        QCOMPARE(summary(o), outcome);
    // Compares the number, order, noted headers and bodies of the requests, so an extra request,
    // or a Depth header where the row has none, fails the row.
    QCOMPARE(server.requests, requests);
}

// Cancelled while the server has the request: the connection is closed, and nothing ends.
void TestCollection::cancelled()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    Collection c(&network);
    c.setAddressBook(QUrl(QStringLiteral("http://127.0.0.1:%1/book/").arg(silent.serverPort())), QStringLiteral("ann"),
                     kAnnPassword);
    // Filled by the two ways a listing can end; it must still be empty at the end of the test.
    QStringList endings;
    connect(&c, &Collection::listed, this, [&] { endings << QStringLiteral("listed"); });
    connect(&c, &Collection::failed, this, [&](const QString& why) { endings << why; });
    c.list({});
    QVERIFY(c.running());
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 30000);
    std::unique_ptr<QTcpSocket> s(silent.nextPendingConnection());
    // Bytes at the server's end show that the request is under way, so that the cancel meets a
    // running exchange and not one still connecting.
    QTRY_VERIFY_WITH_TIMEOUT(s->bytesAvailable() > 0, 30000);
    c.cancel();
    // Must hold as soon as cancel returns, without a turn of the event loop.
    QVERIFY(!c.running());
    // Seen from the server's side: the client has really closed the connection and does not just
    // ignore the answer.
    QTRY_COMPARE_WITH_TIMEOUT(s->state(), QAbstractSocket::UnconnectedState, 30000);
    // Gives a signal still waiting in the queue the chance to arrive and be noticed.
    QCoreApplication::processEvents();
    QCOMPARE(endings, QStringList{});
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCollection)
#include "tst_collection.moc"
