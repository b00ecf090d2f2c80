#include "testing/ScriptedPlatform.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

// The real secret store, each run in a process of its own (secret_helper), on a session bus of
// the test's own that starts no service of the system's: with a Secret Service of its own
// (gnome-keyring in a home of the test's own), with none, and with one that never answers.
// The machine's own keyring, bus and home are never touched.

namespace {

using Answer = platform::Platform::SecretAnswer;

// Takes a bus name and answers nothing sent to it, as a wallet being started or a collection
// waiting at its unlock prompt does.
class Silent : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        heard.append(message.member());
        return true;
    }
    QStringList heard;
};

struct Run {
    int exitCode = -1;
    QString answer;  // "stored", "found\n<secret>", "not found", "no store", ...
    qint64 ms = -1;  // from the request to its answer
    QByteArray errors;
};

class Desktop {
public:
    // desktop: what XDG_CURRENT_DESKTOP says ("KDE" comes with KDE_SESSION_VERSION=5).
    explicit Desktop(const QString& desktop = QString())
    {
        home = dir.filePath("home");
        runtime = dir.filePath("run");
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        address = "unix:path=" + dir.filePath("bus");

        env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_SESSION_VERSION",
                                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                 "XDG_CACHE_HOME"})
            env.remove(name);
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        env.insert("VANTOREL_TRACE", dir.filePath("trace"));
        if (!desktop.isEmpty())
            env.insert("XDG_CURRENT_DESKTOP", desktop);
        if (desktop == "KDE")
            env.insert("KDE_SESSION_VERSION", "5");
    }

    ~Desktop()
    {
        stop(keyring);
        bus.reset();
        QDBusConnection::disconnectFromBus(connectionName());
        stop(daemon);
    }

    // The system's session configuration without its service folders: nothing is started by
    // being asked for.
    bool startBus()
    {
        QFile system("/usr/share/dbus-1/session.conf");
        if (!system.open(QIODevice::ReadOnly))
            return false;
        QString config = QString::fromUtf8(system.readAll());
        config.remove(QRegularExpression("<standard_session_servicedirs\\s*/>"));
        config.replace(QRegularExpression("<listen>.*</listen>"), "<listen>" + address + "</listen>");
        QFile own(dir.filePath("bus.conf"));
        if (!own.open(QIODevice::WriteOnly) || own.write(config.toUtf8()) < 0)
            return false;
        own.close();
        daemon.setStandardOutputFile(dir.filePath("bus.log"));
        daemon.setStandardErrorFile(dir.filePath("bus.log"), QIODevice::Append);
        daemon.start("dbus-daemon", {"--nofork", "--nopidfile", "--config-file=" + own.fileName()});
        if (!daemon.waitForStarted())
            return false;
        return QTest::qWaitFor([this] {
            bus.emplace(QDBusConnection::connectToBus(address, connectionName()));
            if (bus->isConnected())
                return true;
            QDBusConnection::disconnectFromBus(connectionName());
            return false;
        }, 30000);
    }

    // gnome-keyring's Secret Service, its login collection made or unlocked with the password
    // given on standard input, as a desktop's login does.
    bool startKeyring()
    {
        keyring.setProcessEnvironment(env);
        keyring.setStandardOutputFile(dir.filePath("keyring.log"), QIODevice::Append);
        keyring.setStandardErrorFile(dir.filePath("keyring.log"), QIODevice::Append);
        keyring.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
        if (!keyring.waitForStarted())
            return false;
        keyring.write("login password of the test");
        keyring.closeWriteChannel();
        return QTest::qWaitFor([this] { return has("org.freedesktop.secrets"); }, 30000);
    }

    bool stopKeyring()
    {
        stop(keyring);
        return QTest::qWaitFor([this] { return !has("org.freedesktop.secrets"); }, 30000);
    }

    bool silence(const QString& name)
    {
        return bus->registerVirtualObject("/", &silent, QDBusConnection::SubPath) && bus->registerService(name);
    }

    Run run(const QString& what, const QString& key, int limitMs, const QString& secret = QString())
    {
        QProcess helper;
        helper.setProcessEnvironment(env);
        helper.start(SECRET_HELPER, {what, key, QString::number(limitMs)});
        Run result;
        if (!helper.waitForStarted())
            return result;
        helper.write(secret.toUtf8());
        helper.closeWriteChannel();
        if (!helper.waitForFinished(120000)) {
            helper.kill();
            helper.waitForFinished();
            return result;
        }
        result.exitCode = helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
        result.errors = helper.readAllStandardError();
        QStringList lines = QString::fromUtf8(helper.readAllStandardOutput()).split('\n');
        if (lines.size() >= 3 && lines.last().isEmpty()) {
            lines.removeLast();
            result.ms = lines.takeLast().toLongLong();
            result.answer = lines.join('\n');
        }
        if (result.exitCode != 0 || result.answer.isEmpty())
            qWarning("secret_helper %s: exit %d, %s", qUtf8Printable(what), result.exitCode, result.errors.constData());
        return result;
    }

    QByteArray trace() const
    {
        QFile file(dir.filePath("trace"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Every file of the test's home, the keyring's own included, that holds these bytes.
    QStringList filesHolding(const QByteArray& bytes) const
    {
        QStringList found;
        QDirIterator it(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(bytes))
                found.append(file.fileName());
        }
        return found;
    }

    Silent silent;

private:
    QString connectionName() const { return "test bus " + dir.path(); }
    bool has(const QString& name) const { return bus && bus->interface()->isServiceRegistered(name).value(); }
    static void stop(QProcess& process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
        }
    }

    QTemporaryDir dir;
    QString home;
    QString runtime;
    QString address;
    QProcessEnvironment env;
    QProcess daemon;
    QProcess keyring;
    std::optional<QDBusConnection> bus;
};

bool missing(const char* program)
{
    return QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace

class TestSecretStore : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (missing("dbus-daemon"))
            QSKIP("dbus-daemon missing (setup.sh installs it): blocked");
    }

    void keptAcrossRuns_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::newRow("any desktop") << QString();
        QTest::newRow("GNOME") << "GNOME";
        // QtKeychain asks for KWallet first there; with none, the Secret Service keeps it.
        QTest::newRow("KDE, no KWallet") << "KDE";
    }
    // Asked for and written by one run, as the window does (from inside its box's loop), read by
    // the next, replaced by a third, and still there once the keyring has been stopped and
    // started again; never anywhere in plain text.
    void keptAcrossRuns()
    {
        QFETCH(QString, desktop);
        if (missing("gnome-keyring-daemon"))
            QSKIP("gnome-keyring-daemon missing (setup.sh installs gnome-keyring): blocked");
        Desktop session(desktop);
        QVERIFY(session.startBus());
        QVERIFY(session.startKeyring());
        const QString key = "anna@dav.example.org";
        const QString first = QString::fromUtf8("first pass, wörd \"€\"");
        const QString second = "second";
        constexpr int limit = 60000;

        QList<Run> runs;
        runs << session.run("ask", key, limit, first);
        QCOMPARE(runs.last().answer, "not found\nstored");
        runs << session.run("read", key, limit);
        QCOMPARE(runs.last().answer, "found\n" + first);
        runs << session.run("read", "bert@dav.example.org", limit);
        QCOMPARE(runs.last().answer, "not found");
        runs << session.run("write", key, limit, second);
        QCOMPARE(runs.last().answer, "stored");
        QVERIFY(session.stopKeyring());
        QVERIFY(session.startKeyring());
        runs << session.run("read", key, limit);
        QCOMPARE(runs.last().answer, "found\n" + second);

        for (const Run& run : runs) {
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(!run.errors.contains(first.toUtf8()) && !run.errors.contains(second.toUtf8()), run.errors);
        }
        const QByteArray trace = session.trace();
        QVERIFY2(trace.contains("secret read found " + key.toUtf8()), trace);
        QVERIFY2(trace.contains("secret write stored " + key.toUtf8()), trace);
        QVERIFY2(!trace.contains(first.toUtf8()) && !trace.contains(second.toUtf8()), trace);
        QCOMPARE(session.filesHolding(first.toUtf8()), QStringList());
        QCOMPARE(session.filesHolding(second.toUtf8()), QStringList());
    }

    void noStore_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("silentName"); // a service that takes the name and never answers
        QTest::addColumn<bool>("byTheLimit");     // no answer: the time limit gives it
        QTest::newRow("no Secret Service") << QString() << QString() << false;
        QTest::newRow("KDE, neither KWallet nor a Secret Service") << "KDE" << QString() << false;
        QTest::newRow("KDE, a KWallet that never answers") << "KDE" << "org.kde.kwalletd5" << false;
        QTest::newRow("a Secret Service that never answers") << QString() << "org.freedesktop.secrets" << true;
        QTest::newRow("KDE, a Secret Service that never answers") << "KDE" << "org.freedesktop.secrets" << true;
    }
    // Nothing to keep the password in: said once on standard error, and no run waits longer
    // than the limit (D-Bus itself would wait 25 s for a silent service).
    void noStore()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, silentName);
        QFETCH(bool, byTheLimit);
        Desktop session(desktop);
        QVERIFY(session.startBus());
        if (!silentName.isEmpty())
            QVERIFY(session.silence(silentName));
        constexpr int limit = 3000;
        const QString key = "anna@dav.example.org";

        for (const QString what : {"read", "write"}) {
            const Run run = session.run(what, key, limit, "never kept");
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(run.answer, what == "read" ? "no store" : "not stored");
            QVERIFY2(run.ms < 20000, QByteArray::number(run.ms));
            // A coarse timer may fire a twentieth early.
            if (byTheLimit)
                QVERIFY2(run.ms >= limit * 9 / 10, QByteArray::number(run.ms));
            QCOMPARE(run.errors.count("vantorel: no secret store: "), 1);
            if (byTheLimit)
                QVERIFY2(run.errors.contains("no answer within 3 s"), run.errors);
            QVERIFY2(!run.errors.contains("never kept"), run.errors);
        }
        // What it was asked waited, unanswered, while this thread waited for the runs.
        if (!silentName.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(!session.silent.heard.isEmpty(), 30000);
        QVERIFY2(session.trace().contains("secret write not-stored " + key.toUtf8()), session.trace());
    }

    // The double the windows' tests use answers as the real side does: later, in order, from
    // what the test put in, and none at all without a store.
    void scriptedStore()
    {
        testing::ScriptedPlatform scripted;
        scripted.secrets.insert("anna@dav.example.org", "kept");
        QStringList answers;
        auto read = [&](const QString& key) {
            platform::current().readSecret(key, [&answers, key](Answer answer, const QString& secret) {
                answers << key + (answer == Answer::Found ? " found " + secret : answer == Answer::NotFound ? " not found" : " no store");
            });
        };
        auto write = [&](const QString& key, const QString& secret) {
            platform::current().writeSecret(key, secret, [&answers, key](bool stored) {
                answers << key + (stored ? " stored" : " not stored");
            });
        };
        read("anna@dav.example.org");
        read("bert@dav.example.org");
        write("bert@dav.example.org", "new");
        read("bert@dav.example.org");
        QVERIFY(answers.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 4, 30000);
        QCOMPARE(answers, QStringList({"anna@dav.example.org found kept", "bert@dav.example.org not found",
                                       "bert@dav.example.org stored", "bert@dav.example.org found new"}));
        QCOMPARE(scripted.secrets.value("bert@dav.example.org"), "new");
        QCOMPARE(scripted.secretRequests.size(), 4);
        QVERIFY(scripted.secretRequests[2].write);
        QCOMPARE(scripted.secretRequests[2].key, "bert@dav.example.org");

        answers.clear();
        scripted.secretStore = false;
        read("anna@dav.example.org");
        write("anna@dav.example.org", "lost");
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, 30000);
        QCOMPARE(answers, QStringList({"anna@dav.example.org no store", "anna@dav.example.org not stored"}));
        QCOMPARE(scripted.secrets.value("anna@dav.example.org"), "kept");
    }
};

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
