// Radicale and Xandikos as the carddav tests start them: on 127.0.0.1, each at a free port
// with its state in a folder of its own, ended with the test.
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace davtest {

int freePort();

// A server process of the test's own, ended with it.
struct Server {
    QTemporaryDir dir;
    QProcess process;
    int port = 0;
    QString name;
    QString scheme = QStringLiteral("http");

    Server() = default;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server();

    QUrl url(const QString& path) const;
    void write(const QString& file, const QByteArray& text) const;
    // Empty when it listens, else why not.
    QString start(const QString& program, const QStringList& arguments);
    // Gone at once, as a server whose machine goes away, and back as it was started.
    void kill();
    QString restart();
};

// What makes a server speak https: its certificate and key, as PEM files.
struct Tls {
    QString certificate;
    QString key;
};

// A test CA of this run and the certificates it signed, made with the openssl command in a
// folder of their own: one for 127.0.0.1 (IP:127.0.0.1 and DNS:localhost), one for another
// host name only.
struct Certificates {
    QTemporaryDir dir;
    QString ca;
    Tls here;
    Tls elsewhere;
    QString error; // empty when all were made
};
std::unique_ptr<Certificates> makeCertificates();
inline constexpr char kElsewhereHost[] = "dav.elsewhere.test";

// Radicale with htpasswd users ("name:password" lines); over https with tls. Sets blocked to
// why it could not start, else leaves it empty.
std::unique_ptr<Server> startRadicale(const QByteArray& users, QString& blocked, const Tls* tls = nullptr);
// Xandikos, which asks for no password, its principal /user/ and its book made at start.
std::unique_ptr<Server> startXandikos(QString& blocked);
// An https front of the test's own (tests/carddav/tls_front.py, python3's ssl) before a
// server on 127.0.0.1: it answers with tls and passes the bytes on to backendPort, over https
// itself, checked against the test CA, when backendCa is given.
std::unique_ptr<Server> startTlsFront(const Tls& tls, int backendPort, QString& blocked,
                                      const QString& backendCa = {});

// A request as a client of the test's own sends it, to make what the client under test is to
// find; the status, or -1 when no answer came.
int send(QNetworkAccessManager& nam, const QByteArray& verb, const QUrl& url, const QByteArray& body,
         const QByteArray& basic = {}, const QByteArray& contentType = "application/xml; charset=utf-8");

// The body of a MKCOL making a collection of the given resource type.
QByteArray mkcol(const char* type, const char* name);

// A new address book "book<n>/" on Radicale (user ann, with `password`) or Xandikos; empty, with
// a warning, when the server refuses it.
QUrl newBook(QNetworkAccessManager& nam, const Server& server, int n, const QString& password);

// A test's column "server", a row for each of the two servers.
void serverRows();

// Radicale (its one user ann) and Xandikos side by side, for the tests whose rows are the two
// servers: each test takes a new book on its row's server, or is skipped when that one could not
// start.
class ServerPair {
public:
    void start(const QString& password);
    void stop();
    // "radicale" or "xandikos", as serverRows names them.
    Server& server(const QString& row) const;
    const QString& blocked(const QString& row) const;
    // A new, empty book on the row's server; empty when the server is blocked or refused it.
    QUrl newBook(QNetworkAccessManager& nam, const QString& row);

private:
    std::unique_ptr<Server> radicale;
    std::unique_ptr<Server> xandikos;
    QString radicaleBlocked;
    QString xandikosBlocked;
    QString password;
    int books = 0;
};

// `book`: a new book on the row's server, or the test is skipped with why.
#define DAV_BOOK_OR_SKIP(pair, nam, row, book)                                                                     \
    const QUrl book = (pair).newBook(nam, row);                                                                    \
    if (book.isEmpty())                                                                                            \
    QSKIP(qPrintable(QStringLiteral("blocked: ") + (pair).blocked(row)))

} // namespace davtest
