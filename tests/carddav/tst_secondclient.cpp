// The book synced with Radicale and Xandikos over https (a test CA this process alone trusts)
// and with Radicale over plain http, as a second client sees it: vdirsyncer keeps a folder of
// the book's cards and khard reads them (tests/carddav/khard_view.py), so the comparison does
// not go through our own reader. Each side's adds, edits and removals reach the other exactly.
#include "carddav/Sync.h"

#include "address/AddressStore.h"
#include "testing/ScriptedPlatform.h"
#include "testing/TempDataDir.h"

#include "DavServers.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace carddav;
using address::AddressRecord;
using davtest::Server;

namespace {

// Holds a space, so the server's users file, the quoted vdirsyncer setting and the login in sync()
// must each carry it unbroken.
const QString kPassword = QStringLiteral("s3cret word");

// A record that fills every field khard shows: name, company, the three numbers, e-mail, the
// first address line and a memo of two lines.
AddressRecord person(int i)
{
    // Fields that are not set below stay null strings. The number i runs through nearly every
    // value, so a field that ends up in the wrong record shows.
    std::array<QString, AddressRecord::fieldCount> f;
    // Padded to four digits, so person(2) is "Person 0002", the name bothWays() looks for after
    // the edit.
    f[AddressRecord::Name] = QStringLiteral("Person %1").arg(i, 4, 10, QLatin1Char('0'));
    // Companies repeat every 13 records, so this field alone does not identify a person.
    f[AddressRecord::Company] = QStringLiteral("Company %1").arg(i % 13);
    f[AddressRecord::Phone] = QStringLiteral("555-%1").arg(i);
    f[AddressRecord::WorkPhone] = QStringLiteral("556-%1").arg(i);
    f[AddressRecord::Email] = QStringLiteral("p%1@example.org").arg(i);
    f[AddressRecord::Fax] = QStringLiteral("557-%1").arg(i);
    f[AddressRecord::Address1] = QStringLiteral("%1 High Street").arg(i);
    f[AddressRecord::Memo] = QStringLiteral("Met at the fair.\r\nCall back %1.").arg(i);
    return AddressRecord::fromFields(f);
}

// A record as khard_view.py shows a contact, one JSON line.
QString view(const AddressRecord& r)
{
    // Has to equal the script's output character for character. QJsonObject keeps its keys sorted,
    // so the order of the assignments here does not matter.
    QJsonObject o;
    o[QStringLiteral("uid")] = r.uid;
    o[QStringLiteral("name")] = r.field(AddressRecord::Name);
    o[QStringLiteral("company")] = r.field(AddressRecord::Company);
    o[QStringLiteral("phone")] = r.field(AddressRecord::Phone);
    o[QStringLiteral("work")] = r.field(AddressRecord::WorkPhone);
    o[QStringLiteral("fax")] = r.field(AddressRecord::Fax);
    o[QStringLiteral("email")] = r.field(AddressRecord::Email);
    o[QStringLiteral("street")] = r.field(AddressRecord::Address1);
    // The store's memo has CR LF line ends; the comparison is made with LF.
    o[QStringLiteral("note")] = r.field(AddressRecord::Memo).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Sorted here and in contacts(), so neither the order of the store nor that of the card files
// counts. Including the uid keeps two otherwise equal records apart.
QStringList bookHere()
{
    QStringList s;
    for (const AddressRecord& r : address::store().Records)
        s << view(r);
    s.sort();
    return s;
}

// The test's second client: vdirsyncer between the server's book and a folder, khard on it.
struct SecondClient {
    // Holds the settings, the status, the cards and the HOME of the commands, and is deleted with
    // the client, so no state passes from one row to the next.
    QTemporaryDir dir;
    // Set by run() and not cleared again: after one failed command sync() keeps returning false.
    // Test it after each call, since an empty result alone can also mean that a command printed
    // nothing.
    QString error;

    SecondClient(const QUrl& book, const QString& ca)
    {
        QDir(dir.path()).mkpath(QStringLiteral("cards"));
        QDir(dir.path()).mkpath(QStringLiteral("status"));
        // The four values are filled in by one arg() call, so a percent sign in the path, URL or
        // password is not taken for a placeholder. On a conflict the server's card wins. Without a
        // CA, as for plain http, the verify line is left out.
        write(QStringLiteral("vdirsyncer.conf"),
              QStringLiteral("[general]\nstatus_path = \"%1/status/\"\n"
                             "[pair book]\na = \"server\"\nb = \"cards\"\ncollections = null\n"
                             "conflict_resolution = \"a wins\"\n"
                             "[storage server]\ntype = \"carddav\"\nurl = \"%2\"\nusername = \"ann\"\n"
                             "password = \"%3\"\n%4"
                             "[storage cards]\ntype = \"filesystem\"\npath = \"%1/cards/\"\nfileext = \".vcf\"\n")
                  .arg(dir.path(), book.toString(), kPassword,
                       ca.isEmpty() ? QString() : QStringLiteral("verify = \"%1\"\n").arg(ca)));
        // /bin/false as the editor makes any attempt to open one fail at once instead of waiting
        // for a person.
        write(QStringLiteral("khard.conf"),
              QStringLiteral("[addressbooks]\n[[cards]]\npath = %1/cards\n[general]\neditor = /bin/false\n"
                             "merge_editor = /bin/false\n")
                  .arg(dir.path()));
    }

    // Replaces the file if it exists. bothWays() also uses it to leave the edited card where khard
    // can read it.
    void write(const QString& name, const QString& text) const
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    }

    // Runs a command of the client; its output, or empty with `error` set.
    QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess p;
        p.setProgram(program);
        p.setArguments(arguments);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Keeps the commands away from the settings and data of the user who runs the test.
        env.insert(QStringLiteral("HOME"), dir.path());
        p.setProcessEnvironment(env);
        p.start();
        p.write(input);
        // Ends the input, so a command that asks for more than it was given meets the end of file
        // instead of waiting for the timeout.
        p.closeWriteChannel();
        // A program that cannot be started also ends up here, since waitForFinished() then returns
        // false. The limit is ten minutes.
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            error = program + u' ' + arguments.join(u' ') + QStringLiteral(": ") + QString::fromUtf8(p.readAllStandardError());
            return {};
        }
        return p.readAllStandardOutput();
    }

    bool sync()
    {
        const QString conf = dir.filePath(QStringLiteral("vdirsyncer.conf"));
        // vdirsyncer needs a discover before it will sync a pair. The output is ignored, and
        // `error` tells whether each step worked.
        run(QStringLiteral("vdirsyncer"), {QStringLiteral("-c"), conf, QStringLiteral("discover")});
        if (!error.isEmpty())
            return false;
        run(QStringLiteral("vdirsyncer"), {QStringLiteral("-c"), conf, QStringLiteral("sync")});
        return error.isEmpty();
    }

    QStringList contacts()
    {
        // The script prints one contact per line, and skipping empty parts drops the one after the
        // last line end. If it fails the list is empty and `error` holds the reason.
        QStringList lines = QString::fromUtf8(run(QStringLiteral("python3"),
                                                  {QStringLiteral(KHARD_VIEW), dir.filePath(QStringLiteral("khard.conf"))}))
                                .split(u'\n', Qt::SkipEmptyParts);
        lines.sort();
        return lines;
    }

    QByteArray khard(const QStringList& arguments, const QByteArray& input = {})
    {
        return run(QStringLiteral("khard"), QStringList{QStringLiteral("-c"), dir.filePath(QStringLiteral("khard.conf"))} + arguments,
                   input);
    }
};

} // namespace

class TestSecondClient : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void bothWays_data();
    void bothWays();

private:
    SyncOutcome sync(const QUrl& book);

    QNetworkAccessManager network;
    // Declared before the servers that are started with it, so it is destroyed after them.
    std::unique_ptr<davtest::Certificates> certificates;
    std::unique_ptr<Server> radicale;
    std::unique_ptr<Server> radicaleHttps;
    std::unique_ptr<Server> xandikos;
    std::unique_ptr<Server> xandikosHttps;
    // Why the servers could not be used; empty when all of them started. The rows are then skipped
    // with this text rather than failed.
    QString blocked;
    // Numbers the collections, so each row works in a new one and does not meet the cards of the
    // row before.
    int books = 0;
};

// Any early end leaves some of the server pointers null. bothWays() therefore has to look at
// `blocked` before it touches a server.
void TestSecondClient::initTestCase()
{
    network.setProxy(QNetworkProxy::NoProxy);
    for (const char* tool : {"vdirsyncer", "khard"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            blocked = QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
    certificates = davtest::makeCertificates();
    if (blocked.isEmpty())
        blocked = certificates->error;
    if (!blocked.isEmpty())
        return;
    // This process alone trusts the test CA, and only it.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(certificates->ca));
    QSslConfiguration::setDefaultConfiguration(tls);
    const QByteArray users = "ann:" + kPassword.toUtf8() + "\n";
    QString b;
    // Each start is tried only while b is still empty, so b keeps the reason of the first failure
    // and nothing more is launched after it.
    radicale = davtest::startRadicale(users, b);
    if (b.isEmpty())
        radicaleHttps = davtest::startRadicale(users, b, &certificates->here);
    if (b.isEmpty())
        xandikos = davtest::startXandikos(b);
    // This one only adds TLS in front of the plain Xandikos and needs its port, so that server
    // must have started first.
    if (b.isEmpty())
        xandikosHttps = davtest::startTlsFront(certificates->here, xandikos->port, b);
    blocked = b;
}

SyncOutcome TestSecondClient::sync(const QUrl& book)
{
    Synchroniser s(&network);
    // Attached before start(), so a signal sent at once is not missed.
    QSignalSpy finished(&s, &Synchroniser::finished);
    s.start(book.toString(), QStringLiteral("ann"), kPassword);
    // On a timeout the macro leaves by a plain return, which a function with a result does not
    // allow. The lambda takes that return, and the check after it deals with the missing signal.
    // The limit is twenty minutes.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 1200000); }();
    // Gives the caller an outcome with a failure text, so its first comparison stops the row.
    if (finished.isEmpty())
        return SyncOutcome{0, 0, 0, 0, 0, 0, 0, 0, 0, QStringLiteral("ended without finishing"), false};
    return finished.first().first().value<SyncOutcome>();
}

// A row needs at least five records, because bothWays() addresses entries up to index 4.
void TestSecondClient::bothWays_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("records");
    QTest::newRow("radicale, https") << "radicale https" << 1000;
    QTest::newRow("xandikos, https") << "xandikos https" << 1000;
    QTest::newRow("radicale, http") << "radicale http" << 50;
}

// Every record goes up and the other client sees each, field for field; it adds, edits and
// removes a card, and the next sync here shows exactly that; this book adds, renames and
// removes, and the other client sees exactly that.
void TestSecondClient::bothWays()
{
    QFETCH(QString, server);
    QFETCH(int, records);
    if (!blocked.isEmpty())
        QSKIP(qPrintable(QStringLiteral("blocked: ") + blocked));
    const bool onRadicale = server.startsWith(u"radicale");
    // Plain http exists for Radicale alone; any other name leads to one of the two https servers.
    Server& s = server == u"radicale http" ? *radicale : onRadicale ? *radicaleHttps : *xandikosHttps;
    // The two servers keep their books under different homes. Only one branch runs, so the counter
    // goes up once per row.
    const QString path = onRadicale ? QStringLiteral("/ann/book%1/").arg(++books)
                                    : QStringLiteral("/user/contacts/book%1/").arg(++books);
    const QUrl book = s.url(path);
    // The book must exist before the first sync; 201 means it was created. The login is sent to
    // Radicale and left out for Xandikos.
    QCOMPARE(davtest::send(network, "MKCOL", book, davtest::mkcol("<CR:addressbook/>", "Book"),
                           onRadicale ? "ann:" + kPassword.toUtf8() : QByteArray()),
             201);

    testing::ScriptedPlatform platform;
    testing::TempDataDir data;
    // The store is shared by the whole process. It is cleared here as well as at the end, because
    // a failed check returns before the last line.
    address::store() = {};
    for (int i = 1; i <= records; ++i)
        address::store().Records << person(i);
    address::store().CurrentRecord = 1;

    const SyncOutcome up = sync(book);
    QCOMPARE(up.failure, QString());
    QCOMPARE(up.uploaded, records);
    SecondClient other(book, server.endsWith(u"https") ? certificates->ca : QString());
    QVERIFY2(other.sync(), qPrintable(other.error));
    QCOMPARE(other.contacts(), bookHere());

    // The other client's turn: one card new, one edited, one removed.
    const QString edited = address::store().Records[1].uid, removed = address::store().Records[2].uid;
    other.khard({QStringLiteral("new"), QStringLiteral("-a"), QStringLiteral("cards")},
                "Formatted name: Zoe New\nFirst name: Zoe\nLast name: New\nPhone:\n    home: 999-1\n");
    QVERIFY2(other.error.isEmpty(), qPrintable(other.error));
    const QByteArray yaml = other.khard({QStringLiteral("show"), QStringLiteral("--format"), QStringLiteral("yaml"), edited});
    QVERIFY2(other.error.isEmpty(), qPrintable(other.error));
    QByteArray changed = yaml;
    // The line end in the pattern ties it to the whole number. The work and fax numbers begin with
    // 556 and 557 and are left alone.
    changed.replace("555-2\n", "555-2222\n");
    // Without this a different layout of the YAML would make the replacement do nothing, and the
    // edit would be an empty one.
    QVERIFY(changed != yaml);
    other.write(QStringLiteral("edit.yaml"), QString::fromUtf8(changed));
    other.khard({QStringLiteral("edit"), QStringLiteral("-i"), other.dir.filePath(QStringLiteral("edit.yaml")), edited},
                "y\n"); // "Do you want to proceed?"
    QVERIFY2(other.error.isEmpty(), qPrintable(other.error));
    other.khard({QStringLiteral("remove"), QStringLiteral("--force"), removed});
    QVERIFY2(other.error.isEmpty(), qPrintable(other.error));
    // Carries the three changes to the server; until then the sync below would find nothing new.
    QVERIFY2(other.sync(), qPrintable(other.error));

    const SyncOutcome down = sync(book);
    QCOMPARE(down.failure, QString());
    QCOMPARE(down.downloaded, 1);
    QCOMPARE(down.changedHere, 1);
    QCOMPARE(down.removedHere, 1);
    // The counts are added up and must be zero, so a sync that takes changes in must not send any
    // back or report a conflict.
    QCOMPARE(down.uploaded + down.changedThere + down.removedThere + down.conflicts, 0);
    // One card came and one went, so the number is the same as at the start.
    QCOMPARE(address::store().RecordCount(), records);
    bool sawEdit = false, sawNew = false;
    for (const AddressRecord& r : address::store().Records) {
        QVERIFY(r.uid != removed);
        // The name is checked along with the phone, to show that the edit changed one field and
        // the rest of the record survived.
        if (r.uid == edited)
            sawEdit = r.field(AddressRecord::Phone) == u"555-2222" && r.field(AddressRecord::Name) == u"Person 0002";
        sawNew = sawNew || (r.field(AddressRecord::Name) == u"Zoe New" && r.field(AddressRecord::Phone) == u"999-1");
    }
    QVERIFY(sawEdit);
    QVERIFY(sawNew);

    // This book's turn: one record new, one renamed, one removed.
    address::AddressStore& here = address::store();
    // Appending first does not move the entries at 3 and 4, which are records the server already
    // has. The number records + 1 has not been used before.
    here.Records << person(records + 1);
    here.Records[3].setField(AddressRecord::Name, QStringLiteral("Renamed Person"));
    here.Records.removeAt(4);
    const SyncOutcome back = sync(book);
    QCOMPARE(back.failure, QString());
    QCOMPARE(back.uploaded, 1);
    // The rename must count as a change to a known card, not as a removal and a new one; uploaded
    // is 1 for the added record alone.
    QCOMPARE(back.changedThere, 1);
    QCOMPARE(back.removedThere, 1);
    QVERIFY2(other.sync(), qPrintable(other.error));
    QCOMPARE(other.contacts(), bookHere());
    address::store() = {};
}

QTEST_GUILESS_MAIN(TestSecondClient)
#include "tst_secondclient.moc"
