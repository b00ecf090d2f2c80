// Finding the address books, against Radicale and Xandikos started here on 127.0.0.1 (DavServers.h),
// and against what refuses or never answers.
#include "carddav/Discovery.h"

#include "DavServers.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace carddav;
using davtest::freePort;
using davtest::mkcol;
using davtest::send;
using davtest::Server;

namespace {

// Counts the requests it is asked to make, so a refusal can be seen to send none.
class CountingNetwork : public QNetworkAccessManager {
public:
    // Goes up for the whole run, so a test compares it with the value it read before its own run,
    // not with zero.
    int requests = 0;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        // Counted before the base class acts, so a request that later fails is still seen.
        ++requests;
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

// Answers every request with the one answer it was given, "%1" in it made the port.
class CannedServer : public QTcpServer {
public:
    // The answer is kept as given, since the port that replaces "%1" is known only once listen()
    // has succeeded. An empty answer is allowed: the connection is then closed with nothing
    // written.
    explicit CannedServer(QByteArray canned) : answer(std::move(canned))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Takes every connection that is waiting; nextPendingConnection() gives null when
            // there are no more.
            while (QTcpSocket* s = nextPendingConnection()) {
                // The socket is also the context object, so the lambda cannot run once its socket
                // is gone.
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // Headers may arrive in several pieces, so they are gathered until the blank
                    // line. The buffer is shared by all connections, which relies on requests
                    // coming one after another.
                    request += s->readAll();
                    // The request's body is short: the answer goes once its headers are in.
                    if (!request.contains("\r\n\r\n"))
                        return;
                    // Emptied before the answer goes, or the blank line of this request would make
                    // the first bytes of the next one look complete.
                    request.clear();
                    ++requests;
                    // replace() changes the array it is called on, so it works on a copy and the
                    // stored answer keeps its "%1" for the next request.
                    s->write(QByteArray(answer).replace("%1", QByteArray::number(serverPort())));
                    // Closes only after the written bytes have been sent, so even an answer of
                    // many megabytes goes out whole.
                    s->disconnectFromHost();
                });
                // The sockets are children of the server; without this they would pile up until
                // the server itself is destroyed.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    // Counts what reached the server, including a request Qt repeats by itself, which
    // CountingNetwork would not see.
    int requests = 0;

private:
    QByteArray answer;
    QByteArray request;
};

// The tests also search failure sentences for this text, to see that a password is not shown to
// the user.
const QString kAnnPassword = QStringLiteral("s3cret word");

// How a run ended: each signal it gave, "found" or the failure's sentence, and the books found.
struct Outcome {
    // A correct run leaves exactly one entry. A list rather than a single value lets a second
    // signal show up as a size of two.
    QStringList endings;
    QList<AddressBook> books;
};

// Runs one discovery to its end, and a moment of the event loop after, so a second ending
// would show.
Outcome discover(Discovery& d, const QUrl& url, const QString& user, const QString& password)
{
    Outcome o;
    // Owns both connections. The Discovery may outlive this call and be started again, and the
    // lambdas refer to the local outcome, so they must be cut off on return. Declared after the
    // outcome, it is destroyed before it.
    QObject context;
    QObject::connect(&d, &Discovery::found, &context, [&o](const QList<AddressBook>& books) {
        o.endings << QStringLiteral("found");
        // Appended, not assigned, so books given twice would be seen twice.
        o.books += books;
    });
    QObject::connect(&d, &Discovery::failed, &context, [&o](const QString& why) { o.endings << why; });
    // Started only after both signals are connected, so an ending given from inside start() is not
    // missed.
    d.start(url, user, password);
    // The macro leaves its function with a plain return when the time is up, which does not
    // compile in a function that returns a value, hence the lambda without a result. After a
    // timeout the failure is recorded and the outcome comes back with no endings.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!o.endings.isEmpty(), 60000); }();
    QCoreApplication::processEvents();
    // The expected lists are written in path order, so the comparison does not depend on the order
    // in which a server names its books: /ann/contacts/ comes before /ann/work/.
    std::sort(o.books.begin(), o.books.end(), [](const AddressBook& a, const AddressBook& b) {
        return a.url.path() < b.url.path();
    });
    return o;
}

// What a request made from now on trusts: these CAs and no others.
void trustOnly(const QList<QSslCertificate>& cas)
{
    // Starts from a copy of the default so that the other TLS settings stay as they are.
    // setCaCertificates() replaces the list instead of adding to it, and the new default holds for
    // the whole process until it is set again.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(tls);
}

QStringList shown(const QList<AddressBook>& books)
{
    QStringList s;
    for (const AddressBook& b : books)
        s << QStringLiteral("%1:%2 %3 \"%4\"").arg(b.url.host()).arg(b.url.port()).arg(b.url.path(), b.displayName);
    return s;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase() before them
// and cleanupTestCase() after; a slot ending in _data fills the table for the slot it is named
// after, which then runs once per row. The servers are started once and shared by the rows. A
// server that could not be started leaves its reason in a "blocked" string, and the tests that
// need it are skipped with that reason instead of failing.
class TestDiscovery : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusal_data();
    void refusal();
    void refusedWithoutRequest_data();
    void refusedWithoutRequest();
    void servers_data();
    void servers();
    void radicaleWrongPassword();
    void https_data();
    void https();
    void answers_data();
    void answers();
    void noServer();
    void noAnswer();

private:
    // Shared by the tests, along with what it remembers, such as credentials that worked; a test
    // that needs a clean start makes its own manager.
    CountingNetwork network;
    std::unique_ptr<Server> radicaleServer;
    std::unique_ptr<Server> xandikosServer;
    // Why the server cannot be used; empty means it is running. Read this before dereferencing the
    // matching pointer.
    QString radicaleBlocked;
    QString xandikosBlocked;
    // The https servers: Radicale's own tls, and an https front before each server, its
    // certificate for 127.0.0.1 or for another host.
    std::unique_ptr<davtest::Certificates> certificates;
    // These four stay null when the plain server of the same kind is blocked, which https() checks
    // for apart from httpsBlocked.
    std::unique_ptr<Server> radicaleHttps;
    std::unique_ptr<Server> radicaleElsewhere;
    std::unique_ptr<Server> xandikosHttps;
    std::unique_ptr<Server> xandikosElsewhere;
    // The first reason met while setting up certificates or any https server; once set, it skips
    // all the rows of https().
    QString httpsBlocked;
    // The default as it was before the first trustOnly(), put back at the end.
    QSslConfiguration systemTls;
    QList<QSslCertificate> testCa;
};

void TestDiscovery::initTestCase()
{
    // Every server is on the loopback address, which a proxy set for the application could not be
    // expected to reach.
    network.setProxy(QNetworkProxy::NoProxy);

    // One "name:password" line for each user.
    radicaleServer = davtest::startRadicale("ann:" + kAnnPassword.toUtf8() + "\nbob:bobs word\n", radicaleBlocked);
    if (radicaleBlocked.isEmpty()) {
        const Server& r = *radicaleServer;
        const QByteArray ann = "ann:" + kAnnPassword.toUtf8();
        // A comparison that fails here ends the run before the first test, unlike a blocked
        // server, which only skips. The name is sent as XML, so "&amp;" must come back from
        // discovery as a bare "&".
        QCOMPARE(send(network, "MKCOL", r.url("/ann/contacts/"), mkcol("<CR:addressbook/>", "Ann &amp; friends"), ann), 201);
        QCOMPARE(send(network, "MKCOL", r.url("/ann/work/"), mkcol("<CR:addressbook/>", "Work"), ann), 201);
        // A calendar beside the books: it must not be listed as a book, and it also serves as a
        // starting address.
        QCOMPARE(send(network, "MKCOL", r.url("/ann/dates/"), mkcol("<C:calendar/>", "Dates"), ann), 201);
        // Bob gets a calendar and no address book, which is the case behind "has no address book".
        QCOMPARE(send(network, "MKCOL", r.url("/bob/dates/"), mkcol("<C:calendar/>", "Dates"), "bob:bobs word"), 201);
    }
    // Nothing is created on Xandikos here: its rows expect /user/contacts/addressbook/ to be there
    // once the server is up.
    xandikosServer = davtest::startXandikos(xandikosBlocked);

    // This process alone trusts the test CA, and only it: the run's default configuration.
    systemTls = QSslConfiguration::defaultConfiguration();
    // Made after the default configuration has been saved and before any https server, as each of
    // those needs a certificate from here.
    certificates = davtest::makeCertificates();
    httpsBlocked = certificates->error;
    if (httpsBlocked.isEmpty()) {
        testCa = QSslCertificate::fromPath(certificates->ca);
        // fromPath() gives an empty list when it can read nothing, and trusting an empty list
        // would make every https row fail for the wrong reason.
        QCOMPARE(testCa.size(), 1);
        trustOnly(testCa);
    }
    // Runs one starter and keeps its reason only if none is held yet, so a later failure does not
    // hide the first.
    const auto startWith = [this](auto&& starter) {
        QString blocked;
        std::unique_ptr<Server> s = starter(blocked);
        if (httpsBlocked.isEmpty())
            httpsBlocked = blocked;
        return s;
    };
    if (httpsBlocked.isEmpty() && radicaleBlocked.isEmpty()) {
        radicaleHttps = startWith([&](QString& b) {
            // A second Radicale, with TLS of its own and only ann as a user. It shares nothing
            // with the plain one, so its book has to be created again below.
            return davtest::startRadicale("ann:" + kAnnPassword.toUtf8() + "\n", b, &certificates->here);
        });
        if (httpsBlocked.isEmpty()) {
            // This request already goes over https and succeeds only because the test CA was
            // trusted above.
            QCOMPARE(send(network, "MKCOL", radicaleHttps->url("/ann/contacts/"), mkcol("<CR:addressbook/>", "Ann"),
                          "ann:" + kAnnPassword.toUtf8()),
                     201);
            // The server behind this front speaks TLS itself, so the CA is handed over too; the
            // fronts for Xandikos pass on to plain http and are given none.
            radicaleElsewhere = startWith([&](QString& b) {
                return davtest::startTlsFront(certificates->elsewhere, radicaleHttps->port, b, certificates->ca);
            });
        }
    }
    if (httpsBlocked.isEmpty() && xandikosBlocked.isEmpty()) {
        // Both fronts lead to the one Xandikos already running, and differ only in the certificate
        // they show.
        xandikosHttps = startWith([&](QString& b) {
            return davtest::startTlsFront(certificates->here, xandikosServer->port, b);
        });
        xandikosElsewhere = startWith([&](QString& b) {
            return davtest::startTlsFront(certificates->elsewhere, xandikosServer->port, b);
        });
    }
}

void TestDiscovery::cleanupTestCase()
{
    // The default configuration belongs to the process, not to this object, so it has to be put
    // back by hand.
    QSslConfiguration::setDefaultConfiguration(systemTls);
    radicaleHttps.reset();
    radicaleElsewhere.reset();
    // The fronts stop before the Xandikos they pass on to. Resetting a pointer that was never
    // filled does nothing.
    xandikosHttps.reset();
    xandikosElsewhere.reset();
    radicaleServer.reset();
    xandikosServer.reset();
}

void TestDiscovery::refusal_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("refused");
    QTest::newRow("https elsewhere") << "https://dav.example.org/ann/" << false;
    QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:5232/" << false;
    QTest::newRow("http to 127.8.9.10") << "http://127.8.9.10/" << false;
    QTest::newRow("http to ::1") << "http://[::1]:5232/" << false;
    QTest::newRow("http to localhost") << "http://LocalHost:5232/" << false;
    QTest::newRow("http elsewhere") << "http://dav.example.org/" << true;
    QTest::newRow("http to the local network") << "http://192.168.1.2:5232/" << true;
    // The unspecified address is not a loopback address, so it gets no exception.
    QTest::newRow("http to 0.0.0.0") << "http://0.0.0.0:5232/" << true;
    // This row and the next catch a check that compares only the beginning of the host.
    QTest::newRow("http to a name beginning localhost") << "http://localhost.example.org/" << true;
    QTest::newRow("http to a name beginning 127.0.0.1") << "http://127.0.0.1.example.org/" << true;
    // An IPv4 address written as IPv6; what counts is the address inside, which is not loopback
    // here.
    QTest::newRow("http to ::ffff:192.0.2.1") << "http://[::ffff:192.0.2.1]/" << true;
    QTest::newRow("another scheme") << "ftp://127.0.0.1/" << true;
    QTest::newRow("webdav scheme") << "dav://127.0.0.1/" << true;
    QTest::newRow("no host") << "/ann/contacts/" << true;
}

void TestDiscovery::refusal()
{
    QFETCH(QString, url);
    QFETCH(bool, refused);
    // An empty sentence means the address is allowed. Only that is compared here;
    // refusedWithoutRequest() looks at the wording.
    const QString why = refusalOf(QUrl(url));
    QCOMPARE(!why.isEmpty(), refused);
}

void TestDiscovery::refusedWithoutRequest_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("says");
    QTest::newRow("plain http elsewhere") << "http://192.0.2.1:5232/ann/" << "plain http address on another computer";
    QTest::newRow("not http") << "ftp://127.0.0.1/ann/" << "not an https address";
}

void TestDiscovery::refusedWithoutRequest()
{
    QFETCH(QString, url);
    QFETCH(QString, says);
    Discovery d(&network);
    // Earlier tests have used the same manager, so the count is compared with this value.
    const int before = network.requests;
    const Outcome o = discover(d, QUrl(url), QStringLiteral("ann"), kAnnPassword);
    QCOMPARE(o.endings.size(), 1);
    QVERIFY2(o.endings[0].contains(says), qPrintable(o.endings[0]));
    QVERIFY2(!o.endings[0].contains(kAnnPassword), qPrintable(o.endings[0]));
    QCOMPARE(network.requests, before);
}

void TestDiscovery::servers_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // Path and name only, because the port is not known until the server runs; servers() puts host
    // and port in front.
    QTest::addColumn<QStringList>("books");
    // Part of the expected failure sentence; empty when the run must end in "found".
    QTest::addColumn<QString>("says");

    const QString r = QStringLiteral("radicale");
    const QStringList both{"/ann/contacts/ \"Ann & friends\"", "/ann/work/ \"Work\""};
    QTest::newRow("radicale, from the server's root") << r << "/" << "ann" << kAnnPassword << both << "";
    QTest::newRow("radicale, from the principal") << r << "/ann/" << "ann" << kAnnPassword << both << "";
    QTest::newRow("radicale, from a calendar") << r << "/ann/dates/" << "ann" << kAnnPassword << both << "";
    // Starting at a book gives that book alone, although ann has two.
    QTest::newRow("radicale, from the book") << r << "/ann/contacts/" << "ann" << kAnnPassword
                                             << QStringList{"/ann/contacts/ \"Ann & friends\""} << "";
    // The address is given without its closing slash, but the book found must have it.
    QTest::newRow("radicale, from the book, no closing slash") << r << "/ann/work" << "ann" << kAnnPassword
                                                               << QStringList{"/ann/work/ \"Work\""} << "";
    QTest::newRow("radicale, from the well-known address, sent on to the root")
        << r << "/.well-known/carddav" << "ann" << kAnnPassword << both << "";
    QTest::newRow("radicale, a user with no book") << r << "/" << "bob" << "bobs word" << QStringList{}
                                                   << "has no address book";
    // Ann's password is correct here, so the sentence must speak of access and not of a wrong
    // password.
    QTest::newRow("radicale, another user's book") << r << "/bob/" << "ann" << kAnnPassword << QStringList{}
                                                   << "refuses this user access";
    QTest::newRow("radicale, no user name") << r << "/" << "" << "" << QStringList{}
                                            << "asks for a user name and password";

    // Xandikos asks for no password.
    const QString x = QStringLiteral("xandikos");
    const QStringList book{"/user/contacts/addressbook/ \"addressbook\""};
    QTest::newRow("xandikos, from the server's root") << x << "/" << "user" << "any" << book << "";
    QTest::newRow("xandikos, from the principal") << x << "/user/" << "user" << "any" << book << "";
    QTest::newRow("xandikos, from the home") << x << "/user/contacts/" << "user" << "any" << book << "";
    QTest::newRow("xandikos, from the book") << x << "/user/contacts/addressbook/" << "user" << "any" << book << "";
    QTest::newRow("xandikos, from a calendar") << x << "/user/calendars/calendar/" << "user" << "any" << book << "";
    // Not there: the well-known address, sent on to the root, names the principal.
    QTest::newRow("xandikos, from an address that is not there") << x << "/nothing/here/" << "user" << "any"
                                                                 << book << "";
}

void TestDiscovery::servers()
{
    QFETCH(QString, server);
    QFETCH(QString, path);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QStringList, books);
    QFETCH(QString, says);
    const bool radicale = server == u"radicale";
    const QString& blocked = radicale ? radicaleBlocked : xandikosBlocked;
    if (!blocked.isEmpty())
        QSKIP(qPrintable(QStringLiteral("blocked: ") + blocked));
    // Dereferenced only after the skip above, as a blocked server may have left no object.
    const Server& s = radicale ? *radicaleServer : *xandikosServer;
    Discovery d(&network);
    const Outcome o = discover(d, s.url(path), user, password);
    if (says.isEmpty()) {
        QCOMPARE(o.endings, QStringList{"found"});
    } else {
        QCOMPARE(o.endings.size(), 1);
        QVERIFY2(o.endings[0].contains(says), qPrintable(o.endings[0]));
    }
    for (QString& b : books)
        b.prepend(QStringLiteral("127.0.0.1:%1 ").arg(s.port));
    QCOMPARE(shown(o.books), books);
}

// Asked again after its answer, the password is wrong: one failure, no second try, and the
// right password works on the same network access manager afterwards.
void TestDiscovery::radicaleWrongPassword()
{
    if (!radicaleBlocked.isEmpty())
        QSKIP(qPrintable(QStringLiteral("blocked: ") + radicaleBlocked));
    // The shared manager may still hold ann's correct password from an earlier row and send that,
    // so the wrong one would never be put to the test.
    QNetworkAccessManager fresh;
    fresh.setProxy(QNetworkProxy::NoProxy);
    QSignalSpy asks(&fresh, &QNetworkAccessManager::authenticationRequired);
    Discovery d(&fresh);
    const Outcome wrong = discover(d, radicaleServer->url("/ann/"), QStringLiteral("ann"), QStringLiteral("not it"));
    QVERIFY(wrong.books.isEmpty());
    QCOMPARE(wrong.endings.size(), 1);
    QVERIFY2(wrong.endings[0].contains(u"did not accept the user name or the password"), qPrintable(wrong.endings[0]));
    QVERIFY2(!wrong.endings[0].contains(u"not it"), qPrintable(wrong.endings[0]));
    // Once for the server's first demand and once more after it turned the password down. A third
    // would mean the wrong password had been tried again. Counted before the second run, which may
    // ask as well.
    QCOMPARE(asks.count(), 2);

    // The same Discovery is started again, so a failed run must leave nothing behind that spoils
    // the next.
    const Outcome right = discover(d, radicaleServer->url("/ann/"), QStringLiteral("ann"), kAnnPassword);
    QCOMPARE(right.endings, QStringList{"found"});
    QCOMPARE(right.books.size(), 2);
}

void TestDiscovery::https_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("says");

    // The first part is the program's own sentence, the rest is Qt's text for the certificate
    // error, so a change of wording in Qt would show up here.
    const QString mismatch = QStringLiteral("The server's certificate for 127.0.0.1 was not accepted: "
                                            "The host name did not match any of the valid hosts for this certificate.");
    const QString untrusted = QStringLiteral("The server's certificate for 127.0.0.1 was not accepted: "
                                             "The issuer certificate of a locally looked up certificate could not be found");
    QTest::newRow("radicale, test CA trusted") << "radicale" << true << "/ann/contacts/" << "";
    QTest::newRow("radicale, test CA not trusted") << "radicale" << false << "/ann/contacts/" << untrusted;
    QTest::newRow("radicale, certificate for another host") << "radicale elsewhere" << true << "/ann/contacts/"
                                                            << mismatch;
    QTest::newRow("xandikos, test CA trusted") << "xandikos" << true << "/user/contacts/addressbook/" << "";
    QTest::newRow("xandikos, test CA not trusted") << "xandikos" << false << "/user/contacts/addressbook/"
                                                   << untrusted;
    QTest::newRow("xandikos, certificate for another host") << "xandikos elsewhere" << true
                                                            << "/user/contacts/addressbook/" << mismatch;
}

// Over https the certificate is checked in full: the test CA trusted, the book is found; the
// system's CAs alone, or a certificate naming another host, and the run fails saying so.
void TestDiscovery::https()
{
    QFETCH(QString, server);
    QFETCH(bool, trusted);
    QFETCH(QString, path);
    QFETCH(QString, says);
    if (!httpsBlocked.isEmpty())
        QSKIP(qPrintable(QStringLiteral("blocked: ") + httpsBlocked));
    // The last branch takes any other name, so a new kind of server in the table needs a branch of
    // its own.
    const Server* s = server == u"radicale"             ? radicaleHttps.get()
        : server == u"radicale elsewhere"               ? radicaleElsewhere.get()
        : server == u"xandikos"                         ? xandikosHttps.get()
                                                        : xandikosElsewhere.get();
    // httpsBlocked is empty here, so a null pointer means the plain server was blocked, and its
    // reason is the one to show.
    if (!s)
        QSKIP(qPrintable(QStringLiteral("blocked: ") + (server.startsWith(u"radicale") ? radicaleBlocked : xandikosBlocked)));
    trustOnly(trusted ? testCa : QSslConfiguration::systemCaCertificates());
    // The checks below return early when they fail; the guard makes the test CA trusted again even
    // then, so the next row starts from the same state.
    const auto restore = qScopeGuard([this] { trustOnly(testCa); });
    Discovery d(&network);
    const Outcome o = discover(d, s->url(path), QStringLiteral("ann"), kAnnPassword);
    QCOMPARE(o.endings.size(), 1);
    if (says.isEmpty()) {
        QCOMPARE(o.endings[0], QStringLiteral("found"));
        QCOMPARE(o.books.size(), 1);
        // The address must come back unchanged, still https and with the port of the front, not of
        // the server behind it.
        QCOMPARE(o.books[0].url, s->url(path));
    } else {
        // Compared from the start only, since more text may follow the certificate error.
        QVERIFY2(o.endings[0].startsWith(says), qPrintable(o.endings[0]));
        QVERIFY(o.books.isEmpty());
    }
}

void TestDiscovery::answers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("says");
    QTest::addColumn<int>("requests");

    // Builds a whole response; each header passed in must bring its own line ending. The length is
    // counted before CannedServer puts the port in, so "%1" belongs in the headers: in the body it
    // would make the length wrong.
    const auto http = [](const QByteArray& status, const QByteArray& headers, const QByteArray& body = {}) {
        return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size())
            + "\r\nConnection: close\r\n\r\n" + body;
    };
    QTest::newRow("sent on to https") << http("301 Moved", "Location: https://127.0.0.1:%1/\r\n")
                                      << "changes https to plain http" << 1;
    // One request: the new address is refused before anything else is asked of this server.
    QTest::newRow("sent on to plain http elsewhere") << http("307 Moved", "Location: http://192.0.2.1/dav/\r\n")
                                                     << "plain http address on another computer" << 1;
    // /ann/ is the address answers() starts from, so this leads straight back to it.
    QTest::newRow("sent on to itself") << http("302 Found", "Location: /ann/\r\n") << "on to nowhere" << 1;
    QTest::newRow("sent on without a place") << http("302 Found", "") << "on to nowhere" << 1;
    // Being relative, the place gets deeper each time, /ann/more/ and then /ann/more/more/, so no
    // address repeats and only a limit can end it: the first request and five that follow.
    QTest::newRow("sent on and on") << http("308 Moved", "Location: more/\r\n") << "on and on" << 6;
    QTest::newRow("a web page") << http("200 OK", "Content-Type: text/html\r\n", "<html>Welcome</html>")
                                << "not a CardDAV server: it answers a WebDAV request with HTTP 200" << 1;
    // Two requests, one to the address given and one to the well-known address, which gets the
    // same answer.
    QTest::newRow("no WebDAV here, nor at the well-known address")
        << http("405 Method Not Allowed", "") << "not a CardDAV server: it does not answer a WebDAV request" << 2;
    QTest::newRow("nothing here, nor at the well-known address")
        << http("404 Not Found", "") << "and the server does not say where its address books are" << 2;
    // A failing server is not asked at the well-known address, hence one request.
    QTest::newRow("server error") << http("503 Service Unavailable", "") << "The server failed" << 1;
    // The entity is declared but not used: the declaration alone must be enough to turn the answer
    // down.
    QTest::newRow("an answer with a document type")
        << http("207 Multi-Status", "Content-Type: application/xml\r\n",
                "<!DOCTYPE m [<!ENTITY a \"b\">]><multistatus xmlns=\"DAV:\"/>")
        << "declares a document type" << 1;
    // 17 MiB of spaces inside otherwise well-formed XML, so only the size can be the reason for
    // the failure.
    QTest::newRow("an answer too large")
        << http("207 Multi-Status", "Content-Type: application/xml\r\n",
                "<multistatus xmlns=\"DAV:\">" + QByteArray(17 * 1024 * 1024, ' ') + "</multistatus>")
        << "too large" << 1;
    // Qt sends a request once more on a connection closed unanswered.
    QTest::newRow("closed without an answer") << QByteArray() << "closed the connection without an answer" << 2;
}

// What no server at hand says, each answered by a server that says only that.
void TestDiscovery::answers()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, says);
    QFETCH(int, requests);
    CannedServer server(answer);
    // Port 0 lets the system choose a free port; serverPort() is meaningful only after this.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    Discovery d(&network);
    const Outcome o = discover(d, QUrl(QStringLiteral("http://127.0.0.1:%1/ann/").arg(server.serverPort())),
                               QStringLiteral("ann"), kAnnPassword);
    QCOMPARE(o.endings.size(), 1);
    QVERIFY2(o.endings[0].contains(says), qPrintable(o.endings[0]));
    QCOMPARE(server.requests, requests);
}

void TestDiscovery::noServer()
{
    Discovery d(&network);
    // Nothing is started on this port, so the connection has to be refused.
    const Outcome o = discover(d, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(freePort())), QStringLiteral("ann"),
                               kAnnPassword);
    QCOMPARE(o.endings.size(), 1);
    QVERIFY2(o.endings[0].contains(u"connection was refused"), qPrintable(o.endings[0]));
}

// A server that takes the connection and never answers ends in the transfer timeout.
void TestDiscovery::noAnswer()
{
    // The system completes the connection because the socket is listening; nobody reads from it or
    // writes to it.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    Discovery d(&network);
    // Far below the 60 seconds discover() waits, so the run ends by its own timeout and not by
    // that of the test.
    d.setTransferTimeout(std::chrono::milliseconds(500));
    const Outcome o = discover(d, QUrl(QStringLiteral("http://127.0.0.1:%1/ann/").arg(silent.serverPort())),
                               QStringLiteral("ann"), kAnnPassword);
    QCOMPARE(o.endings.size(), 1);
    QVERIFY2(o.endings[0].contains(u"did not answer in time"), qPrintable(o.endings[0]));
}

// Runs with a QCoreApplication: the network needs an event loop, but no display is needed.
QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
