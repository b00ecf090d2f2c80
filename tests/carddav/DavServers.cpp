/*
 * Runs the servers the carddav tests talk to, as child processes on the loopback address, and
 * sends the few requests that prepare them. Each start function takes a port from freePort, gives
 * the program its folder and settings, and hands over to Server::start, which returns once the
 * port accepts a connection. A server that does not come up is reported as text in blocked, so a
 * test can be skipped with the reason, while a missing port or an unwritable file ends the run
 * through qFatal. ServerPair holds one server of each kind and picks by row name; its start must
 * run first, since the lookups dereference what it made.
 */
#include "DavServers.h"

#include <csignal>
#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace davtest {

namespace {

// One try of at most 200 ms. The socket closes on return, so a listening server sees a connection
// that opens and ends without a request.
bool answers(int port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    return s.waitForConnected(200);
}

// Empty when openssl did it, else what it said.
QString openssl(const QString& folder, const QStringList& arguments)
{
    QProcess p;
    // Relative names in the arguments, such as ca.key or here.csr, are read and written in this
    // folder.
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    if (!p.waitForStarted(10000))
        return QStringLiteral("openssl did not start: ") + p.errorString();
    // Running over two minutes, crashing and a non-zero exit code all count as failure; the merged
    // channels put what openssl wrote to standard error into the message.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("openssl %1 failed: %2").arg(arguments.first(), QString::fromLocal8Bit(p.readAll()));
    return {};
}

} // namespace

// Port 0 lets the system pick. The probe closes on return, so the number is no longer held and
// should be used soon.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("no free port on 127.0.0.1");
    return probe.serverPort();
}

// Asks the process to end, and after ten seconds kills it. The last wait collects a killed
// process, so that it is gone before the members are destroyed and the temporary folder is
// deleted.
Server::~Server()
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(10000);
    }
}

QUrl Server::url(const QString& path) const
{
    // The path is joined on directly and so must begin with a slash. It goes in last, so that a
    // percent escape in it is not taken for a place marker.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(port).arg(path));
}

// Replaces the file if it exists. A short write ends the run too, since a server started on half a
// config would fail for a misleading reason.
void Server::write(const QString& file, const QByteArray& text) const
{
    QFile f(dir.filePath(file));
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(file));
}

QString Server::start(const QString& program, const QStringList& arguments)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A test that crashes or is killed at its time limit takes its servers with it.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // The death signal set above follows the thread that starts the process, so this must be a
    // thread that lives as long as the server is needed.
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return name + QStringLiteral(" did not start: ") + process.errorString();
    // Started means that the program runs, not that it listens yet, so the port is tried for up to
    // a minute more.
    QDeadlineTimer deadline(60000);
    while (!answers(port)) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            return name + QStringLiteral(" does not listen on port %1: ").arg(port)
                + QString::fromLocal8Bit(process.readAll());
        // Serves as the pause between two tries, and lets QProcess notice output or an early end
        // although no event loop runs here.
        process.waitForReadyRead(100);
    }
    return {};
}

// The process gets no chance to tidy up. The wait matters to restart: the old process must be gone
// before another takes the same port.
void Server::kill()
{
    process.kill();
    process.waitForFinished(10000);
}

// QProcess keeps its program and arguments, so the new process has the same port and folder and
// finds the data the old one left.
QString Server::restart()
{
    kill();
    return start(process.program(), process.arguments());
}

// Makes the CA first, then two certificates signed by it. The first failure is kept in error and
// stops the steps after it, but the paths are filled in regardless, so error has to be checked
// before they are used. The files last as long as the returned object, which owns their folder.
std::unique_ptr<Certificates> makeCertificates()
{
    auto c = std::make_unique<Certificates>();
    const QString d = c->dir.path();
    // Shared by the three key-making calls. With -nodes the key is written without a pass phrase,
    // so nothing stops to ask for one.
    const QStringList key{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                          QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // With -x509 the request becomes a self-signed certificate at once. It is valid for three
    // days, the ones it signs for two, so the CA outlasts them.
    c->error = openssl(d, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + key
                              + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                            QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("3"),
                                            QStringLiteral("-subj"), QStringLiteral("/CN=Vantorel test CA"),
                                            QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                            QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    // Makes a key and a request, then has the CA sign the request: the name here gives here.ext,
    // here.key, here.csr and here.pem. The host names go through the .ext file, which is handed to
    // the signing step.
    const auto sign = [&](const QString& name, const QString& subject, const QString& altNames, Tls& tls) {
        if (!c->error.isEmpty())
            return;
        QFile ext(c->dir.filePath(name + QStringLiteral(".ext")));
        if (!ext.open(QIODevice::WriteOnly)
            || ext.write((QStringLiteral("subjectAltName=") + altNames
                          + QStringLiteral("\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"))
                             .toUtf8())
                   < 0) {
            c->error = QStringLiteral("cannot write ") + ext.fileName();
            return;
        }
        // Flushes the buffered text to disk before openssl reads the file.
        ext.close();
        c->error = openssl(d, QStringList{QStringLiteral("req")} + key
                                  + QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                                                QStringLiteral("-out"), name + QStringLiteral(".csr"),
                                                QStringLiteral("-subj"), QStringLiteral("/CN=") + subject});
        if (c->error.isEmpty())
            c->error = openssl(d, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                                   name + QStringLiteral(".csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                                   QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                                   name + QStringLiteral(".ext"), QStringLiteral("-out"), name + QStringLiteral(".pem")});
        tls = {c->dir.filePath(name + QStringLiteral(".pem")), c->dir.filePath(name + QStringLiteral(".key"))};
    };
    sign(QStringLiteral("here"), QStringLiteral("127.0.0.1"), QStringLiteral("IP:127.0.0.1,DNS:localhost"), c->here);
    sign(QStringLiteral("elsewhere"), QLatin1String(kElsewhereHost), QStringLiteral("DNS:") + QLatin1String(kElsewhereHost),
         c->elsewhere);
    c->ca = c->dir.filePath(QStringLiteral("ca.pem"));
    return c;
}

// The server is returned even when blocked is set, then without a running process, so callers look
// at blocked first.
std::unique_ptr<Server> startRadicale(const QByteArray& users, QString& blocked, const Tls* tls)
{
    auto server = std::make_unique<Server>();
    Server& r = *server;
    r.name = QStringLiteral("Radicale");
    r.port = freePort();
    r.write(QStringLiteral("users"), users);
    QString ssl;
    if (tls) {
        r.scheme = QStringLiteral("https");
        ssl = QStringLiteral("ssl = True\ncertificate = %1\nkey = %2\n").arg(tls->certificate, tls->key);
    }
    // The port fills %1; the three-part arg then fills %2, %3 and %4 in one pass, so a percent
    // sign in a path is left alone. Without tls, %4 becomes nothing and [auth] follows the hosts
    // line. The owner_only rights are why newBook makes ann's books below /ann/.
    r.write(QStringLiteral("config"), QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n%4"
                                                     "[auth]\ntype = htpasswd\nhtpasswd_filename = %2\n"
                                                     "htpasswd_encryption = plain\n"
                                                     "[storage]\nfilesystem_folder = %3\n"
                                                     "[rights]\ntype = owner_only\n[web]\ntype = none\n")
                                          .arg(r.port)
                                          .arg(r.dir.filePath(QStringLiteral("users")),
                                               r.dir.filePath(QStringLiteral("collections")), ssl)
                                          .toUtf8());
    if (QStringLiteral(RADICALE).isEmpty())
        blocked = QStringLiteral("radicale is not installed");
    else
        blocked = r.start(QStringLiteral(RADICALE), {QStringLiteral("--config"), r.dir.filePath(QStringLiteral("config"))});
    return server;
}

// Needs no config file: port, data folder and principal all go in as arguments.
std::unique_ptr<Server> startXandikos(QString& blocked)
{
    auto server = std::make_unique<Server>();
    Server& x = *server;
    x.name = QStringLiteral("Xandikos");
    x.port = freePort();
    if (QStringLiteral(XANDIKOS).isEmpty())
        blocked = QStringLiteral("xandikos is not installed");
    else
        blocked = x.start(QStringLiteral(XANDIKOS),
                          {QStringLiteral("--defaults"), QStringLiteral("-d"), x.dir.filePath(QStringLiteral("data")),
                           QStringLiteral("-l"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(x.port),
                           QStringLiteral("--current-user-principal=/user/"), QStringLiteral("--autocreate")});
    return server;
}

std::unique_ptr<Server> startTlsFront(const Tls& tls, int backendPort, QString& blocked, const QString& backendCa)
{
    auto server = std::make_unique<Server>();
    Server& f = *server;
    f.name = QStringLiteral("The https front");
    f.scheme = QStringLiteral("https");
    f.port = freePort();
    // The script is python3's first argument, so a missing python3 shows up in blocked as a
    // process that did not start.
    QStringList arguments{QStringLiteral(TLS_FRONT), QStringLiteral("--listen"), QString::number(f.port),
                          QStringLiteral("--to"), QString::number(backendPort), QStringLiteral("--cert"),
                          tls.certificate, QStringLiteral("--key"), tls.key};
    if (!backendCa.isEmpty())
        arguments << QStringLiteral("--to-ca") << backendCa;
    blocked = f.start(QStringLiteral("python3"), arguments);
    return server;
}

// Runs a local event loop until the reply ends, or for thirty seconds. The password goes out with
// the first request instead of after a challenge.
int send(QNetworkAccessManager& nam, const QByteArray& verb, const QUrl& url, const QByteArray& body,
         const QByteArray& basic, const QByteArray& contentType)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (!basic.isEmpty())
        request.setRawHeader("Authorization", "Basic " + basic.toBase64());
    std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(request, verb, body));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    // A reply that has finished already would not signal again, so that is checked before waiting.
    if (!reply->isFinished() && !done.wait(30000))
        return -1;
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Both strings go into the XML unescaped: type is an element using the CR or C prefix bound here,
// name must be plain text without markup.
QByteArray mkcol(const char* type, const char* name)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><mkcol xmlns=\"DAV:\" "
                      "xmlns:CR=\"urn:ietf:params:xml:ns:carddav\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
                      "<set><prop><resourcetype><collection/>") + type + "</resourcetype><displayname>" + name
        + "</displayname></prop></set></mkcol>";
}

// The server's name decides path and login: n = 3 gives /ann/book3/ on Radicale and
// /user/contacts/book3/ on Xandikos. Any status but 201 Created counts as refused, so n must be
// new on that server.
QUrl newBook(QNetworkAccessManager& nam, const Server& server, int n, const QString& password)
{
    const bool radicale = server.name == u"Radicale";
    const QUrl url = server.url((radicale ? QStringLiteral("/ann/book%1/") : QStringLiteral("/user/contacts/book%1/")).arg(n));
    const int made = send(nam, "MKCOL", url, mkcol("<CR:addressbook/>", "Book"),
                          radicale ? "ann:" + password.toUtf8() : QByteArray());
    if (made != 201)
        qWarning("MKCOL %s: %d", qPrintable(url.toString()), made);
    return made == 201 ? url : QUrl();
}

void serverRows()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("radicale") << "radicale";
    QTest::newRow("xandikos") << "xandikos";
}

// A blocked server does not keep the other from starting; its rows are skipped later, one by one.
void ServerPair::start(const QString& annPassword)
{
    password = annPassword;
    radicale = startRadicale("ann:" + password.toUtf8() + "\n", radicaleBlocked);
    xandikos = startXandikos(xandikosBlocked);
}

void ServerPair::stop()
{
    radicale.reset();
    xandikos.reset();
}

// Any row name other than radicale means Xandikos.
Server& ServerPair::server(const QString& row) const
{
    return row == u"radicale" ? *radicale : *xandikos;
}

const QString& ServerPair::blocked(const QString& row) const
{
    return row == u"radicale" ? radicaleBlocked : xandikosBlocked;
}

// One counter serves both servers, so a number is not used twice: the first row may get book1 on
// Radicale and the next book2 on Xandikos.
QUrl ServerPair::newBook(QNetworkAccessManager& nam, const QString& row)
{
    if (!blocked(row).isEmpty())
        return {};
    return davtest::newBook(nam, server(row), ++books, password);
}

} // namespace davtest
