#include "app/forms/SingleCopy.h"
#include "testing/ScriptedPlatform.h"
#include "testing/TempDataDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using app::Launch;
using app::SingleCopy;

namespace {

// Every file of the folder with its size, time and content.
QStringList snapshot(const QString& folder)
{
    QStringList all;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile file(info.filePath());
        file.open(QIODevice::ReadOnly);
        all << QStringLiteral("%1 %2 %3 %4")
                   .arg(info.fileName())
                   .arg(info.size())
                   .arg(info.lastModified().toMSecsSinceEpoch())
                   .arg(QString::fromLatin1(file.readAll().toHex()));
    }
    return all;
}

// A later start in a thread of its own, as it would be in a process of its own: the running
// copy answers from this thread's event loop.
std::future<SingleCopy::Outcome> laterStart(const QString& folder, int waitMs = 5000, Launch launch = {})
{
    return std::async(std::launch::async,
                      [folder, waitMs, launch] { return SingleCopy(folder, launch).claim(waitMs); });
}

SingleCopy::Outcome await(std::future<SingleCopy::Outcome>& outcome)
{
    QElapsedTimer waited;
    waited.start();
    while (outcome.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return outcome.get();
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Runs this thread's events, where the running copy answers, until `done` or ten seconds.
template <typename Condition>
bool waitUntil(Condition done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

sockaddr_un unixAddress(const QByteArray& path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    return address;
}

// A peer that connects to the socket and says nothing.
int silentPeer(const QString& name)
{
    const sockaddr_un address = unixAddress(QFile::encodeName(name));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the running copy has hung up on the peer.
bool hungUp(int fd)
{
    char byte;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// A pid no process has any more.
qint64 deadPid()
{
    QProcess process;
    process.start("sleep", {"60"});
    process.waitForStarted();
    const qint64 pid = process.processId();
    process.kill();
    process.waitForFinished();
    return pid;
}

// Sets an environment variable (or unsets it, given a null value) for as long as it lives.
class Environment {
public:
    Environment(const char* name, const QByteArray& value)
        : name(name), old(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    ~Environment() { old ? qputenv(name, *old) : qunsetenv(name); }

private:
    const char* name;
    std::optional<QByteArray> old;
};

// A socket of the test's own listening at `path`, each connection handed to `answer` on a thread
// of its own; `bound` runs between bind and listen. It goes, socket file and all, with the object.
class Listener {
public:
    Listener(const QByteArray& path, const std::function<bool()>& bound, std::function<void(int)> answer)
        : path(path)
    {
        const sockaddr_un address = unixAddress(path);
        listening = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && bound()
            && ::listen(fd, 16) == 0;
        serving = std::thread([this, answer = std::move(answer)] {
            while (!stopped) {
                pollfd ready{fd, POLLIN, 0};
                if (::poll(&ready, 1, 20) <= 0)
                    continue;
                const int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0)
                    continue;
                answer(connection);
                ::close(connection);
            }
        });
    }
    ~Listener()
    {
        stop();
        ::close(fd);
        ::unlink(path.constData());
    }
    void stop()
    {
        stopped = true;
        if (serving.joinable())
            serving.join();
    }
    // A connection made and not taken.
    bool queued() const
    {
        pollfd ready{fd, POLLIN, 0};
        return ::poll(&ready, 1, 0) > 0;
    }

    bool listening = false;

private:
    QByteArray path;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::atomic<bool> stopped = false;
    std::thread serving;
};

// A listening socket someone else put where ours goes, answering as a running copy would, so a
// start that asked it would believe it had handed over.
class Squatter {
public:
    Squatter(const QString& name, uid_t owner, gid_t group)
        : path(QFile::encodeName(name)),
          server(
              path,
              [&] { return ::chown(path.constData(), owner, group) == 0 && ::chmod(path.constData(), 0777) == 0; },
              [this](int connection) {
                  ++asked;
                  (void)::write(connection, "ok\n", 3);
              }),
          listening(server.listening)
    {
    }
    // Connections made to it, counted once it has stopped: one still queued counts too.
    int timesAsked()
    {
        server.stop();
        return asked + (server.queued() ? 1 : 0);
    }
    uid_t owner() const
    {
        struct stat seen;
        return ::lstat(path.constData(), &seen) == 0 ? seen.st_uid : uid_t(-1);
    }

private:
    QByteArray path;
    std::atomic<int> asked = 0;
    Listener server;

public:
    const bool listening;
};

// A running copy of a release from before starts passed anything on: it holds the lock, and
// answers the one line it knows, hanging up on any other.
class OldCopy {
public:
    explicit OldCopy(const QString& folder) : lock(SingleCopy(folder).lockFilePath())
    {
        const QString name = SingleCopy(folder).serverName();
        ::mkdir(QFile::encodeName(QFileInfo(name).path()).constData(), 0700);
        if (!lock.tryLock(0))
            return;
        server.emplace(QFile::encodeName(name), [] { return true; }, [this](int connection) {
            char buffer[64];
            const ssize_t got = ::read(connection, buffer, sizeof buffer);
            const QByteArray said(buffer, qMax<ssize_t>(0, got));
            {
                const std::lock_guard<std::mutex> hold(guard);
                heard << said;
            }
            if (said == "come forward\n")
                (void)::write(connection, "ok\n", 3);
        });
        listening = server->listening;
    }
    QList<QByteArray> lines()
    {
        const std::lock_guard<std::mutex> hold(guard);
        return heard;
    }

    bool listening = false;

private:
    QLockFile lock;
    std::mutex guard;
    QList<QByteArray> heard;
    std::optional<Listener> server;
};

// Says `line` to the running copy at `name` as any process of this user could, and returns
// what it answered before it hung up.
QByteArray sayToCopy(const QString& name, const QByteArray& line)
{
    const sockaddr_un address = unixAddress(QFile::encodeName(name));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && ::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL) == line.size()) {
        for (;;) {
            pollfd ready{fd, POLLIN, 0};
            // The running copy answers from the test's own thread: let it run meanwhile.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (::poll(&ready, 1, 10) == 0)
                continue;
            char buffer[16];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            answer.append(buffer, got);
        }
    }
    ::close(fd);
    return answer;
}

// A start in a process of its own, whose lines are read as they come; run through `runner`
// (setpriv, to be another user) when given.
class Start {
public:
    explicit Start(const QStringList& arguments, QStringList runner = {})
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (runner.isEmpty()) {
            process.start(QStringLiteral(SINGLECOPY_HELPER), arguments);
        } else {
            const QString program = runner.takeFirst();
            process.start(program, runner + arguments);
        }
    }
    ~Start()
    {
        // A first copy serves until its input ends.
        process.closeWriteChannel();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished();
    }
    // The next line that begins with `prefix`, or an empty one if none came in time.
    QString line(const QString& prefix)
    {
        const QDeadlineTimer deadline(30000);
        for (;;) {
            while (process.canReadLine()) {
                const QString got = QString::fromLocal8Bit(process.readLine()).trimmed();
                if (got.startsWith(prefix))
                    return got;
            }
            if (deadline.hasExpired() || (process.state() == QProcess::NotRunning && !process.bytesAvailable()))
                return {};
            process.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(deadline.remainingTime(), 100))));
        }
    }

    // The lines up to the one that begins with `prefix`, and that one.
    QStringList until(const QString& prefix)
    {
        QStringList lines;
        for (QString got; !(got = line(QString())).isEmpty();) {
            lines << got;
            if (got.startsWith(prefix))
                break;
        }
        return lines;
    }

    QProcess process;
};

// Processor time a process has used so far, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // After the name in brackets: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// Peers that connect to the socket and never say a word, as many as `count` get in; each
// waits for room in the running copy's queue, as a start would. Gives up once none has got in
// for a second.
class Crowd {
public:
    Crowd(const QString& name, int count)
    {
        QElapsedTimer sinceLast;
        sinceLast.start();
        while (int(peers.size()) < count && sinceLast.elapsed() < 1000) {
            if (const int fd = silentPeer(name); fd >= 0) {
                peers.push_back(fd);
                sinceLast.restart();
            } else {
                ::poll(nullptr, 0, 1);
            }
        }
    }
    ~Crowd()
    {
        for (const int fd : peers)
            ::close(fd);
    }
    int size() const { return int(peers.size()); }

private:
    std::vector<int> peers;
};

// What a folder holds, sockets and links included.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The running copy: a folder of its own, claimed, and every launch it was asked to come forward for.
struct FirstCopy {
    FirstCopy() : copy(dir.path(".")), outcome(copy.claim())
    {
        QObject::connect(&copy, &SingleCopy::comeForward, &copy, [this](const Launch& launch) { came << launch; });
    }
    testing::TempDataDir dir;
    SingleCopy copy;
    SingleCopy::Outcome outcome;
    QList<Launch> came;
};

} // namespace

class TestSingleCopy : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The sockets of these runs stay apart from a real copy's.
        QVERIFY(runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        makeOtherUser();
    }
    void cleanupTestCase()
    {
        if (!otherUser.isEmpty())
            QProcess::execute(QStringLiteral("userdel"), {otherUser});
    }
    void laterStartHandsOverAndTouchesNothing();
    void laterStartPassesItsLaunchOn_data();
    void laterStartPassesItsLaunchOn();
    void requestLines_data();
    void requestLines();
    void copyFromBeforeStillComesForward();
    void runningCopyThatDoesNotAnswer_data();
    void runningCopyThatDoesNotAnswer();
    void endedCopyFreesTheFolder();
    void deadCopyDoesNotBlock_data();
    void deadCopyDoesNotBlock();
    void foldersAreApart();
    void othersSocketIsNeitherUsedNorAsked_data();
    void othersSocketIsNeitherUsedNorAsked();
    void silentPeersAreDropped();
    void peersCannotStopTheAnswer_data();
    void peersCannotStopTheAnswer();
    void unusableLockIsTold_data();
    void unusableLockIsTold();

private:
    void makeOtherUser();
    // How to run the helper as the other user.
    QStringList asOtherUser() const;

    QTemporaryDir runtime;
    // A user made for this run, to own what someone else would have put in our way.
    QString otherUser;
    uid_t otherUid = 0;
    gid_t otherGid = 0;
    // A copy of the helper the other user may run.
    QTemporaryDir tools;
};

void TestSingleCopy::makeOtherUser()
{
    if (::geteuid() != 0)
        return;
    const QString name = QStringLiteral("vtsc%1x%2").arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch() % 100000);
    if (QProcess::execute(QStringLiteral("useradd"),
                          {"--no-create-home", "--user-group", "--shell", "/usr/sbin/nologin", name})
        != 0)
        return;
    otherUser = name;
    if (const passwd* entry = ::getpwnam(QFile::encodeName(name).constData())) {
        otherUid = entry->pw_uid;
        otherGid = entry->pw_gid;
    }
    QFile::copy(QStringLiteral(SINGLECOPY_HELPER), tools.filePath("singlecopy_helper"));
    ::chmod(QFile::encodeName(tools.path()).constData(), 0755);
}

QStringList TestSingleCopy::asOtherUser() const
{
    return {"setpriv", QStringLiteral("--reuid=%1").arg(otherUid), QStringLiteral("--regid=%1").arg(otherGid),
            "--clear-groups", tools.filePath("singlecopy_helper")};
}

void TestSingleCopy::laterStartHandsOverAndTouchesNothing()
{
    FirstCopy first;
    QCOMPARE(first.outcome, SingleCopy::Outcome::First);
    testing::TempDataDir& dir = first.dir;
    dir.write("ADDRESS.DAT", "1,1\r\n");
    // A copy that has run for a day still holds the folder.
    QFile lock(first.copy.lockFilePath());
    QVERIFY(lock.open(QIODevice::ReadWrite));
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    lock.close();
    const QStringList before = snapshot(dir.path("."));

    for (int start = 1; start <= 2; ++start) {
        auto later = laterStart(dir.path("."));
        QCOMPARE(await(later), SingleCopy::Outcome::HandedOver);
        QCOMPARE(first.came.size(), start);
    }
    QCOMPARE(snapshot(dir.path(".")), before);
}

void TestSingleCopy::laterStartPassesItsLaunchOn_data()
{
    QTest::addColumn<Launch>("given");
    QTest::addColumn<Launch>("passed");
    const QByteArray id = "gnome-shell/Vantorel/2417-0-desk_TIME31415926";
    const QByteArray token = "c2b1e7e0-5a3f-4f0e-9d55-0d1e8f2a6b7c";
    QTest::newRow("startup id and token") << Launch{id, token} << Launch{id, token};
    QTest::newRow("startup id alone") << Launch{id, {}} << Launch{id, {}};
    QTest::newRow("token alone") << Launch{{}, token} << Launch{{}, token};
    QTest::newRow("neither") << Launch{} << Launch{};
    QTest::newRow("the longest value") << Launch{QByteArray(256, 'i'), {}} << Launch{QByteArray(256, 'i'), {}};
    // Not passed on, and the start still hands over.
    QTest::newRow("one too long") << Launch{QByteArray(257, 'i'), token} << Launch{{}, token};
    QTest::newRow("a space") << Launch{"launch 1_TIME5", token} << Launch{{}, token};
    QTest::newRow("a line break") << Launch{id, "tok\nen"} << Launch{id, {}};
    QTest::newRow("not ASCII") << Launch{id, "jeton-\xc3\xa9"} << Launch{id, {}};
}

void TestSingleCopy::laterStartPassesItsLaunchOn()
{
    QFETCH(Launch, given);
    QFETCH(Launch, passed);
    FirstCopy first;
    QCOMPARE(first.outcome, SingleCopy::Outcome::First);
    auto later = laterStart(first.dir.path("."), 5000, given);
    QCOMPARE(await(later), SingleCopy::Outcome::HandedOver);
    QCOMPARE(first.came.size(), 1);
    QCOMPARE(first.came[0].startupId, passed.startupId);
    QCOMPARE(first.came[0].activationToken, passed.activationToken);
}

void TestSingleCopy::requestLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<Launch>("came");
    QTest::newRow("the words alone, as starts said them before") << QByteArray("come forward\n") << true << Launch{};
    QTest::newRow("both values") << QByteArray("come forward startup-id=a_TIME1 activation-token=t\n") << true
                                 << Launch{"a_TIME1", "t"};
    QTest::newRow("in the other order") << QByteArray("come forward activation-token=t startup-id=s\n") << true
                                        << Launch{"s", "t"};
    QTest::newRow("the longest line") << "come forward startup-id=" + QByteArray(256, 's') + " activation-token="
            + QByteArray(256, 't') + '\n'
                                      << true << Launch{QByteArray(256, 's'), QByteArray(256, 't')};
    // Nonsense: hung up on without an answer, and nothing comes forward.
    QTest::newRow("a value too long") << "come forward startup-id=" + QByteArray(257, 's') + '\n' << false << Launch{};
    QTest::newRow("a long line without its end") << QByteArray(4096, 'x') << false << Launch{};
    QTest::newRow("an empty value") << QByteArray("come forward startup-id=\n") << false << Launch{};
    QTest::newRow("a value twice") << QByteArray("come forward startup-id=a startup-id=b\n") << false << Launch{};
    QTest::newRow("a word not known") << QByteArray("come forward colour=red\n") << false << Launch{};
    QTest::newRow("a control character") << QByteArray("come forward startup-id=a\x01b\n") << false << Launch{};
    QTest::newRow("not ASCII") << QByteArray("come forward activation-token=\xc3\xa9\n") << false << Launch{};
    QTest::newRow("two spaces") << QByteArray("come forward  startup-id=a\n") << false << Launch{};
    QTest::newRow("more after the line") << QByteArray("come forward\ncome forward\n") << false << Launch{};
    QTest::newRow("other words") << QByteArray("go away\n") << false << Launch{};
}

void TestSingleCopy::requestLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, asked);
    QFETCH(Launch, came);
    FirstCopy first;
    QCOMPARE(first.outcome, SingleCopy::Outcome::First);
    QCOMPARE(sayToCopy(first.copy.serverName(), line), asked ? QByteArray("ok\n") : QByteArray());
    QCOMPARE(first.came.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(first.came[0].startupId, came.startupId);
        QCOMPARE(first.came[0].activationToken, came.activationToken);
    }
}

void TestSingleCopy::copyFromBeforeStillComesForward()
{
    testing::TempDataDir dir;
    OldCopy old(dir.path("."));
    QVERIFY(old.listening);
    auto later = laterStart(dir.path("."), 5000, Launch{"launch_TIME42", "token"});
    QCOMPARE(await(later), SingleCopy::Outcome::HandedOver);
    // Asked with what it does not know, then the old way.
    QCOMPARE(old.lines(), (QList<QByteArray>{"come forward startup-id=launch_TIME42 activation-token=token\n",
                                             "come forward\n"}));
}

void TestSingleCopy::runningCopyThatDoesNotAnswer_data()
{
    QTest::addColumn<bool>("listening");
    QTest::newRow("busy") << true;
    // Locked, and about to listen: its lock names a live process of the same name, as a stale
    // lock of another folder's copy would, yet it is held.
    QTest::newRow("not listening yet") << false;
}

void TestSingleCopy::runningCopyThatDoesNotAnswer()
{
    QFETCH(bool, listening);
    testing::TempDataDir dir;
    std::optional<SingleCopy> first;
    QLockFile locked(dir.path(".vantorel.lock"));
    if (listening) {
        first.emplace(dir.path("."));
        QCOMPARE(first->claim(), SingleCopy::Outcome::First);
    } else {
        QVERIFY(locked.tryLock(0));
    }
    const QStringList before = snapshot(dir.path("."));
    // This thread is busy with the later start, as a hung copy would be.
    QElapsedTimer took;
    took.start();
    QCOMPARE(SingleCopy(dir.path(".")).claim(300), SingleCopy::Outcome::NoAnswer);
    QVERIFY(took.elapsed() < 3000);
    // Not taken over: the lock is as it was.
    QCOMPARE(snapshot(dir.path(".")), before);
}

void TestSingleCopy::endedCopyFreesTheFolder()
{
    testing::TempDataDir dir;
    {
        SingleCopy first(dir.path("."));
        QCOMPARE(first.claim(), SingleCopy::Outcome::First);
    }
    QVERIFY(!QFile::exists(SingleCopy(dir.path(".")).lockFilePath()));
    SingleCopy next(dir.path("."));
    QCOMPARE(next.claim(), SingleCopy::Outcome::First);
    auto later = laterStart(dir.path("."));
    QCOMPARE(await(later), SingleCopy::Outcome::HandedOver);
}

void TestSingleCopy::deadCopyDoesNotBlock_data()
{
    // What the process id in the lock names by now, and whether the socket was left too.
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("socketLeft");
    QTest::newRow("lock file left") << "no process" << false;
    QTest::newRow("lock file and socket left") << "no process" << true;
    QTest::newRow("its id now another program's") << "another program" << false;
    QTest::newRow("its id now a copy running from another folder") << "another folder's copy" << false;
    QTest::newRow("left blank") << "" << false;
}

void TestSingleCopy::deadCopyDoesNotBlock()
{
    QFETCH(QString, holder);
    QFETCH(bool, socketLeft);
    testing::TempDataDir dir;
    QByteArray lock;
    QString socket;
    {
        SingleCopy ended(dir.path("."));
        QCOMPARE(ended.claim(), SingleCopy::Outcome::First);
        lock = dir.read(".vantorel.lock");
        socket = ended.serverName();
    }
    // What a copy killed outright leaves: its lock file, naming a process that is gone, or one
    // that has its id since.
    const QByteArray rest = lock.mid(lock.indexOf('\n'));
    QProcess other;
    QTemporaryDir otherFolder;
    std::optional<Start> elsewhere;
    if (holder == "no process") {
        dir.write(".vantorel.lock", QByteArray::number(deadPid()) + rest);
    } else if (holder == "another program") {
        other.start("sleep", {"60"});
        QVERIFY(other.waitForStarted());
        dir.write(".vantorel.lock", QByteArray::number(other.processId()) + rest);
    } else if (holder == "another folder's copy") {
        // Its very lock: the same program, on this computer, alive.
        elsewhere.emplace(QStringList{otherFolder.path()});
        QCOMPARE(elsewhere->line("outcome"), QString("outcome First"));
        QFile its(QDir(otherFolder.path()).filePath(".vantorel.lock"));
        QVERIFY(its.open(QIODevice::ReadOnly));
        dir.write(".vantorel.lock", its.readAll());
    } else {
        dir.write(".vantorel.lock", "");
    }
    if (socketLeft) {
        // A socket that no one listens on any more: bound, then its owner gone without removing it.
        const QByteArray path = QFile::encodeName(socket);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = unixAddress(path);
        QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        QVERIFY(QFile::exists(socket));
    }

    SingleCopy next(dir.path("."));
    QCOMPARE(next.claim(1000), SingleCopy::Outcome::First);
    auto later = laterStart(dir.path("."));
    QCOMPARE(await(later), SingleCopy::Outcome::HandedOver);
    if (elsewhere) {
        // The other folder's copy runs on, holding its own.
        Start there({otherFolder.path()});
        QCOMPARE(there.line("outcome"), QString("outcome HandedOver"));
        QCOMPARE(elsewhere->line("come forward"), QString("come forward"));
    }
    if (other.state() != QProcess::NotRunning) {
        other.kill();
        other.waitForFinished();
    }
}

void TestSingleCopy::foldersAreApart()
{
    testing::TempDataDir one;
    QTemporaryDir other;
    SingleCopy first(one.path("."));
    QCOMPARE(first.claim(), SingleCopy::Outcome::First);
    SingleCopy elsewhere(other.path());
    QCOMPARE(elsewhere.claim(300), SingleCopy::Outcome::First);
    // The same folder by another path is the same folder.
    QVERIFY(QFile::link(one.path("."), other.filePath("link")));
    auto later = laterStart(other.filePath("link"));
    QCOMPARE(await(later), SingleCopy::Outcome::HandedOver);
}

void TestSingleCopy::othersSocketIsNeitherUsedNorAsked_data()
{
    // Where the squatter's socket is put, whose it is, and what a later start then does: a
    // folder of another's is passed over for our own, so starts still hand over; a place that
    // would be ours but cannot be trusted leaves them unable to ask.
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("byOtherUser");
    QTest::addColumn<SingleCopy::Outcome>("later");
    QTest::addColumn<QString>("told");
    QTest::newRow("runtime folder of another user") << "runtime" << true << SingleCopy::Outcome::HandedOver << "";
    QTest::newRow("own folder made first by another user")
        << "fallback" << true << SingleCopy::Outcome::NoAnswer << "belongs to another user";
    QTest::newRow("own folder made open to all") << "open fallback" << false << SingleCopy::Outcome::NoAnswer
                                                 << "can be entered by other users";
    QTest::newRow("own folder a link to another's")
        << "linked fallback" << true << SingleCopy::Outcome::NoAnswer << "is a link, not a folder";
    QTest::newRow("another user's socket in our runtime folder")
        << "socket" << true << SingleCopy::Outcome::NoAnswer << "socket";
}

void TestSingleCopy::othersSocketIsNeitherUsedNorAsked()
{
    QFETCH(QString, place);
    QFETCH(bool, byOtherUser);
    QFETCH(SingleCopy::Outcome, later);
    QFETCH(QString, told);
    if (byOtherUser && otherUser.isEmpty())
        QSKIP("needs root, to make a user of its own (useradd)");
    const uid_t owner = byOtherUser ? otherUid : ::geteuid();
    const gid_t group = byOtherUser ? otherGid : ::getegid();

    // A shared temporary folder, as /tmp is.
    QTemporaryDir shared;
    QVERIFY(shared.isValid());
    QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    Environment tmp("TMPDIR", QFile::encodeName(shared.path()));
    const QString ours = shared.filePath(QStringLiteral("vantorel-%1").arg(::geteuid()));
    QTemporaryDir theirs;
    QCOMPARE(::chown(QFile::encodeName(theirs.path()).constData(), owner, group), 0);
    testing::TempDataDir dir;

    // Where the squatter gets in first: the name it predicts for a user whose desktop gives no
    // runtime folder, or a runtime folder that is not the user's.
    QString squatted = theirs.path();
    std::optional<Environment> xdg;
    if (place == "runtime") {
        xdg.emplace("XDG_RUNTIME_DIR", QFile::encodeName(theirs.path()));
    } else if (place == "socket") {
        squatted = runtime.path();
    } else {
        xdg.emplace("XDG_RUNTIME_DIR", QByteArray());
        if (place == "linked fallback") {
            QVERIFY(QFile::link(theirs.path(), ours));
        } else {
            QCOMPARE(::mkdir(QFile::encodeName(ours).constData(), 0700), 0);
            QCOMPARE(::chown(QFile::encodeName(ours).constData(), owner, group), 0);
            if (place == "open fallback")
                QCOMPARE(::chmod(QFile::encodeName(ours).constData(), 0777), 0);
            squatted = ours;
        }
    }
    const QString name = QDir(squatted).filePath(QFileInfo(SingleCopy(dir.path(".")).serverName()).fileName());

    std::optional<Squatter> squatter;
    if (place != "socket")
        squatter.emplace(name, owner, group);
    SingleCopy first(dir.path("."));
    QCOMPARE(first.claim(), SingleCopy::Outcome::First);
    if (place == "socket") {
        // Put over the running copy's own socket.
        QCOMPARE(QFile::encodeName(first.serverName()), QFile::encodeName(name));
        QVERIFY(::unlink(QFile::encodeName(name).constData()) == 0);
        squatter.emplace(name, owner, group);
    }
    QVERIFY(squatter->listening);
    const QStringList before = entries(squatted);

    testing::ScriptedPlatform platform;
    auto start = std::async(std::launch::async, [&dir] {
        SingleCopy copy(dir.path("."));
        const SingleCopy::Outcome outcome = copy.claim(1000);
        copy.explain();
        return outcome;
    });
    QCOMPARE(await(start), later);
    QCOMPARE(squatter->timesAsked(), 0);
    QCOMPARE(squatter->owner(), owner);
    QCOMPARE(entries(squatted), before);
    if (later == SingleCopy::Outcome::NoAnswer) {
        QCOMPARE(platform.boxes.size(), 1);
        QVERIFY2(platform.boxes[0].prompt.contains(told), qPrintable(platform.boxes[0].prompt));
        QVERIFY(platform.boxes[0].prompt.contains(QFileInfo(dir.path(".")).canonicalFilePath()));
    } else {
        QVERIFY(platform.boxes.isEmpty());
        // Our own folder, made for us alone.
        QCOMPARE(QFileInfo(first.serverName()).path(), ours);
        QCOMPARE(QFileInfo(ours).ownerId(), ::geteuid());
        QCOMPARE(QFile::permissions(ours), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                               | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    }
}

void TestSingleCopy::silentPeersAreDropped()
{
    testing::TempDataDir dir;
    SingleCopy first(dir.path("."));
    QCOMPARE(first.claim(), SingleCopy::Outcome::First);
    QElapsedTimer since;
    since.start();
    std::vector<int> silent;
    for (int i = 0; i < 9; ++i)
        silent.push_back(silentPeer(first.serverName()));
    QVERIFY(std::count(silent.begin(), silent.end(), -1) == 0);

    // Eight hold a place; the ninth is turned away at once, while they still do.
    QVERIFY(waitUntil([&] { return hungUp(silent[8]); }));
    QCOMPARE(std::count_if(silent.begin(), silent.end() - 1, hungUp), 0);
    // A later start, which says its line as it connects, needs no place.
    auto later = laterStart(dir.path("."));
    QCOMPARE(await(later), SingleCopy::Outcome::HandedOver);
    // The silent ones are let go, after a while but not at once.
    QVERIFY(waitUntil([&] { return std::all_of(silent.begin(), silent.end(), hungUp); }));
    QVERIFY2(since.elapsed() >= 1000, qPrintable(QString::number(since.elapsed())));
    for (const int fd : silent)
        ::close(fd);
}

void TestSingleCopy::peersCannotStopTheAnswer_data()
{
    // The running copy's descriptor limit, the idle peers that come, and whether the copy has
    // used up every descriptor itself when they do.
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("peers");
    QTest::addColumn<bool>("outOfDescriptors");
    QTest::newRow("200 idle peers at a limit of 256") << 256 << 200 << false;
    QTest::newRow("more idle peers than descriptors") << 256 << 600 << false;
    QTest::newRow("no descriptor left") << 256 << 50 << true;
}

void TestSingleCopy::peersCannotStopTheAnswer()
{
    QFETCH(int, limit);
    QFETCH(int, peers);
    QFETCH(bool, outOfDescriptors);
#ifdef __SANITIZE_ADDRESS__
    // UBSan's check of a virtual call opens a pipe to look at memory, and fails the call itself
    // when no descriptor is left.
    if (outOfDescriptors)
        QSKIP("the sanitizers need descriptors of their own");
#endif
    testing::TempDataDir dir;
    const QString folder = dir.path(".");
    QStringList arguments{folder, "--nofile", QString::number(limit)};
    if (outOfDescriptors)
        arguments << "--fill";
    Start first(arguments);
    QCOMPARE(first.line("outcome"), QString("outcome First"));
    if (outOfDescriptors)
        QCOMPARE(first.line("full"), QString("full"));

    const qint64 pid = first.process.processId();
    const double cpuBefore = cpuSeconds(pid);
    QElapsedTimer wall;
    wall.start();
    Crowd crowd(SingleCopy(folder).serverName(), peers);
    const double busy = cpuSeconds(pid) - cpuBefore;
    QVERIFY(crowd.size() > 0);
    if (outOfDescriptors) {
        // The peers that got in wait in its queue, the crowd a second more for room: all the
        // while the copy cannot take them, and must not spin trying.
        QVERIFY2(busy < wall.elapsed() / 4000.0,
                 qPrintable(QStringLiteral("%1 s of processor in %2 ms").arg(busy).arg(wall.elapsed())));
        first.process.write("release\n");
        QCOMPARE(first.line("released"), QString("released"));
    }

    Start later({folder, "--wait", "15000"});
    QCOMPARE(later.line("outcome"), QString("outcome HandedOver"));
    QCOMPARE(first.line("come forward"), QString("come forward"));
}

void TestSingleCopy::unusableLockIsTold_data()
{
    // What stands where the lock file goes, whether the start is by a user who may not read it
    // or write in the folder, and what the box says is wrong (none: the folder's own box says it).
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("byOtherUser");
    QTest::addColumn<QString>("told");
    QTest::newRow("a folder") << "folder" << false << "(it is a folder)";
    QTest::newRow("a named pipe") << "pipe" << false << "(it is not a plain file)";
    QTest::newRow("a link") << "link" << false << "(it is a link)";
    QTest::newRow("a file that cannot be read") << "unreadable" << true << "(" + reason(EACCES) + ")";
    QTest::newRow("a folder that cannot be written") << "read-only folder" << true << "";
}

void TestSingleCopy::unusableLockIsTold()
{
    QFETCH(QString, what);
    QFETCH(bool, byOtherUser);
    QFETCH(QString, told);
    if (byOtherUser && otherUser.isEmpty())
        QSKIP("needs root, to make a user of its own (useradd)");
    testing::TempDataDir dir;
    const QString folder = QFileInfo(dir.path(".")).canonicalFilePath();
    const QByteArray lock = QFile::encodeName(dir.path(".vantorel.lock"));
    if (what == "folder") {
        QCOMPARE(::mkdir(lock.constData(), 0700), 0);
    } else if (what == "pipe") {
        QCOMPARE(::mkfifo(lock.constData(), 0600), 0);
    } else if (what == "link") {
        QVERIFY(QFile::link(dir.path("elsewhere.lock"), dir.path(".vantorel.lock")));
    } else if (what == "unreadable") {
        // A lock as a running copy writes it, but not this user's to read, in a folder that is.
        dir.write(".vantorel.lock", "1\nvantorel\n\n");
        QCOMPARE(::chmod(lock.constData(), 0600), 0);
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), otherUid, otherGid), 0);
    } else {
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    }
    // The other user's socket goes in a folder of theirs, in a temporary folder open to all.
    QTemporaryDir shared;
    QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    Environment tmp("TMPDIR", QFile::encodeName(shared.path()));
    const QStringList runner = byOtherUser ? asOtherUser() : QStringList();

    // It runs without the lock, says so in one box naming the file and what is wrong with it,
    // and a later start still hands over to it.
    Start first({folder}, runner);
    const QStringList said = first.until("told");
    QVERIFY2(said.value(0) == "outcome Unguarded", qPrintable(said.join('\n')));
    if (told.isEmpty()) {
        QCOMPARE(said.last(), QString("told 0"));
    } else {
        QCOMPARE(said.last(), QString("told 1"));
        QVERIFY2(said[1].contains(QString::fromLocal8Bit(lock)) && said[1].contains(told), qPrintable(said[1]));
    }
    Start later({folder}, runner);
    QCOMPARE(later.line("outcome"), QString("outcome HandedOver"));
    QCOMPARE(first.line("come forward"), QString("come forward"));
}

QTEST_MAIN(TestSingleCopy)
#include "tst_singlecopy.moc"
