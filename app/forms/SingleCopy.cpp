#include "app/forms/SingleCopy.h"

#include "platform/Platform.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace app {

namespace {
// A later start's one line: the words, then what its desktop gave it, if anything, as
// " startup-id=…" and " activation-token=…". A copy that knows only the words hangs up on more.
const QByteArray kRequest = "come forward";
const QByteArray kStartupKey = "startup-id=";
const QByteArray kTokenKey = "activation-token=";
// The longest line a start may say: the words and both values at their longest, and the newline.
constexpr qsizetype kLongestRequest = 12 + (1 + 11 + Launch::kLongest) + (1 + 17 + Launch::kLongest) + 1;
const QByteArray kAnswer = "ok\n";
// A later start says its line at once; one that says nothing for this long is dropped.
constexpr int kIdleMs = 2000;
// Out of descriptors, how long before the queue is looked at again.
constexpr int kAcceptPauseMs = 250;

// The socket's address, or false when the path does not fit one.
bool address(const QString& name, sockaddr_un& where)
{
    const QByteArray path = QFile::encodeName(name);
    std::memset(&where, 0, sizeof where);
    where.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof where.sun_path))
        return false;
    std::memcpy(where.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Whether something listens on the socket: a copy that died leaves one that refuses.
bool answers(const sockaddr_un& where)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const bool open = fd >= 0
        && (::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 || errno == EAGAIN);
    if (fd >= 0)
        ::close(fd);
    return open;
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why a folder may not hold the socket, or empty when only this user can enter it. A folder
// that is a link, or that others may enter, could let another user's socket stand in for ours.
QString untrustedFolder(const QString& name)
{
    const QByteArray path = QFile::encodeName(name);
    const QString shown = QDir::toNativeSeparators(name);
    struct stat seen;
    if (::lstat(path.constData(), &seen) != 0)
        return QStringLiteral("the folder %1 cannot be used (%2)").arg(shown, reason(errno));
    if (S_ISLNK(seen.st_mode))
        return QStringLiteral("%1 is a link, not a folder").arg(shown);
    if (!S_ISDIR(seen.st_mode))
        return QStringLiteral("%1 is not a folder").arg(shown);
    // What is opened is what is judged: it cannot be swapped for a link in between.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("the folder %1 cannot be used (%2)").arg(shown, reason(errno));
    struct stat opened;
    const bool known = ::fstat(fd, &opened) == 0;
    ::close(fd);
    if (!known || opened.st_ino != seen.st_ino || opened.st_dev != seen.st_dev)
        return QStringLiteral("the folder %1 changed while it was looked at").arg(shown);
    if (opened.st_uid != ::geteuid())
        return QStringLiteral("the folder %1 belongs to another user").arg(shown);
    if (opened.st_mode & (S_IRWXG | S_IRWXO))
        return QStringLiteral("the folder %1 can be entered by other users").arg(shown);
    return {};
}

// Why the socket at this name may not be asked, or empty when it is this user's own (or there
// is none, and nothing will answer).
QString untrustedSocket(const QString& name)
{
    struct stat seen;
    if (::lstat(QFile::encodeName(name).constData(), &seen) != 0)
        return {};
    const QString shown = QDir::toNativeSeparators(name);
    if (!S_ISSOCK(seen.st_mode))
        return QStringLiteral("%1 is not a socket").arg(shown);
    if (seen.st_uid != ::geteuid())
        return QStringLiteral("the socket %1 belongs to another user").arg(shown);
    return {};
}

enum class Heard { More, Asked, Nonsense };

// The line a start says, for what it came with.
QByteArray requestLine(const Launch& launch)
{
    QByteArray line = kRequest;
    if (!launch.startupId.isEmpty())
        line += ' ' + kStartupKey + launch.startupId;
    if (!launch.activationToken.isEmpty())
        line += ' ' + kTokenKey + launch.activationToken;
    return line + '\n';
}

// What a whole line (its newline taken off) asks, and what it came with: the words alone, or
// followed by each value once. Values are checked as they were when sent; anything else,
// a word not known included, is nonsense.
Heard parse(const QByteArray& line, Launch& launch)
{
    const QList<QByteArray> words = line.split(' ');
    if (words.size() < 2 || words[0] + ' ' + words[1] != kRequest)
        return Heard::Nonsense;
    for (qsizetype i = 2; i < words.size(); ++i) {
        const QByteArray& word = words[i];
        QByteArray* value = word.startsWith(kStartupKey) ? &launch.startupId
            : word.startsWith(kTokenKey)                 ? &launch.activationToken
                                                          : nullptr;
        if (!value || !value->isEmpty())
            return Heard::Nonsense;
        *value = word.mid(word.indexOf('=') + 1);
        if (!Launch::passable(*value))
            return Heard::Nonsense;
    }
    return Heard::Asked;
}

// Reads what a later start has said so far into `request`: its whole line (and what it came
// with, into `launch`), something else, or not enough yet. A start that hangs up, or says
// more than a line can hold, has said nonsense.
Heard hear(int fd, QByteArray& request, Launch& launch)
{
    for (;;) {
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Heard::More;
        if (got <= 0)
            return Heard::Nonsense;
        request.append(buffer, got);
        if (const qsizetype end = request.indexOf('\n'); end >= 0)
            return end + 1 == request.size() ? parse(request.left(end), launch) : Heard::Nonsense;
        if (request.size() >= kLongestRequest)
            return Heard::Nonsense;
    }
}

// Answers a start that has asked, and hangs up on it.
void answer(int fd, Heard heard)
{
    if (heard == Heard::Asked)
        ::send(fd, kAnswer.constData(), size_t(kAnswer.size()), MSG_NOSIGNAL);
    ::close(fd);
}

// A later start that had not said its line when it was let in. Its place is given back once it
// is answered, hangs up, or has said nothing for a while, so that no peer can hold one for long.
class Peer : public QObject {
public:
    Peer(int fd, QByteArray said, QObject* parent, std::function<void(const Launch&)> asked,
         std::function<void()> gone)
        : QObject(parent), fd(fd), reading(fd, QSocketNotifier::Read), request(std::move(said)),
          asked(std::move(asked)), gone(std::move(gone))
    {
        connect(&reading, &QSocketNotifier::activated, this, &Peer::read);
        idle.setSingleShot(true);
        connect(&idle, &QTimer::timeout, this, [this] { finish(Heard::Nonsense); });
        idle.start(kIdleMs);
    }
    ~Peer() override
    {
        if (fd >= 0)
            ::close(fd);
    }

private:
    void read()
    {
        if (const Heard heard = hear(fd, request, launch); heard != Heard::More)
            finish(heard);
    }
    void finish(Heard heard)
    {
        if (fd < 0)
            return;
        reading.setEnabled(false);
        idle.stop();
        answer(fd, heard);
        fd = -1;
        gone();
        deleteLater();
        if (heard == Heard::Asked)
            asked(launch);
    }

    int fd;
    QSocketNotifier reading;
    QTimer idle;
    QByteArray request;
    Launch launch;
    std::function<void(const Launch&)> asked;
    std::function<void()> gone;
};

// What stands at the lock file's name when it could not be taken.
struct LockState {
    enum Kind {
        Gone,      // nothing any more: try again
        Unusable,  // no lock file can be made of it (why says what it is)
        Held,      // a running copy holds it
        Left,      // held by no one, naming a process of this computer: its copy is gone
        Blank,     // held by no one and naming no process: being written, or never a lock
        Elsewhere, // names another computer, or whether it is held cannot be told
    } kind;
    QString why;
};

// Why the lock file cannot be used before it is even opened, or empty. Qt's reading of a lock
// would wait for ever on a named pipe.
QString notALockFile(const struct stat& seen)
{
    if (S_ISDIR(seen.st_mode))
        return QStringLiteral("it is a folder");
    if (S_ISLNK(seen.st_mode))
        return QStringLiteral("it is a link");
    if (!S_ISREG(seen.st_mode))
        return QStringLiteral("it is not a plain file");
    return {};
}

LockState inspectLock(const QString& name)
{
    const QByteArray path = QFile::encodeName(name);
    struct stat seen;
    if (::lstat(path.constData(), &seen) != 0)
        return {errno == ENOENT ? LockState::Gone : LockState::Unusable, reason(errno)};
    if (const QString why = notALockFile(seen); !why.isEmpty())
        return {LockState::Unusable, why};
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {errno == ENOENT ? LockState::Gone : LockState::Unusable, reason(errno)};
    char buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    const int readError = errno;
    // QLockFile holds an flock on its file for as long as it is locked, so a live holder is told
    // by the kernel, not by its process id, which may name anything by now (another folder's
    // copy has the same name). Asked on the descriptor read, so both answers are of one file.
    const bool free = got >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    const int lockError = errno;
    ::close(fd);
    if (got < 0)
        return {LockState::Unusable, reason(readError)};
    if (!free)
        return {lockError == EWOULDBLOCK ? LockState::Held : LockState::Elsewhere, {}};
    // A lock's lines: process id, program, computer.
    const QList<QByteArray> lines = QByteArray(buffer, got).split('\n');
    bool numbered = false;
    if (lines.value(0).toLongLong(&numbered) <= 0 || !numbered)
        return {LockState::Blank, {}};
    const QString host = QString::fromUtf8(lines.value(2));
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return {LockState::Elsewhere, {}};
    return {LockState::Left, {}};
}

// The desktop's folder for this user's running programs when there is one to trust, else one of
// our own in the temporary folder, named after the user so that each has their own.
QString socketFolder()
{
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (QDir::isAbsolutePath(runtime) && untrustedFolder(runtime).isEmpty())
        return QDir::cleanPath(runtime);
    return QDir::tempPath() + QStringLiteral("/vantorel-") + QString::number(::geteuid());
}
} // namespace

bool Launch::passable(const QByteArray& value)
{
    return !value.isEmpty() && value.size() <= kLongest
        && std::all_of(value.begin(), value.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

Launch Launch::fromEnvironment()
{
    const auto take = [](const char* name) {
        const QByteArray value = qgetenv(name);
        return passable(value) ? value : QByteArray();
    };
    return {take("DESKTOP_STARTUP_ID"), take("XDG_ACTIVATION_TOKEN")};
}

SingleCopy::SingleCopy(QString dataFolder, Launch launch)
    : folder(QFileInfo(dataFolder).canonicalFilePath().isEmpty() ? dataFolder
                                                                  : QFileInfo(dataFolder).canonicalFilePath()),
      launch(std::move(launch))
{
    // Never sent as it stands when it came from elsewhere than fromEnvironment().
    if (!Launch::passable(this->launch.startupId))
        this->launch.startupId.clear();
    if (!Launch::passable(this->launch.activationToken))
        this->launch.activationToken.clear();
}

SingleCopy::~SingleCopy()
{
    if (listening >= 0) {
        // Before the lock goes, so a new first copy can listen at once; and only our own, which a
        // copy run without the lock may have found gone and put its own in the place of.
        delete accepting;
        ::close(listening);
        const QByteArray name = QFile::encodeName(serverName());
        struct stat seen;
        if (::lstat(name.constData(), &seen) == 0 && seen.st_ino == listeningOn)
            ::unlink(name.constData());
    }
}

QString SingleCopy::lockFilePath() const
{
    return QDir(folder).filePath(QStringLiteral(".vantorel.lock"));
}

QString SingleCopy::serverName() const
{
    // The folder's path may be longer than a socket name can be; its digest names it.
    const QByteArray digest = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QDir(socketFolder()).filePath(QStringLiteral("vantorel-") + QString::fromLatin1(digest));
}

bool SingleCopy::socketUsable()
{
    const QString name = serverName();
    const QString parent = QFileInfo(name).path();
    // Made here with only its owner let in; found, it must be just that.
    if (::mkdir(QFile::encodeName(parent).constData(), S_IRWXU) != 0 && errno != EEXIST) {
        const QString why = reason(errno);
        socketTrouble = QStringLiteral("the folder %1 cannot be made (%2)").arg(QDir::toNativeSeparators(parent), why);
        return false;
    }
    socketTrouble = untrustedFolder(parent);
    sockaddr_un where;
    if (socketTrouble.isEmpty() && !address(name, where))
        socketTrouble = QStringLiteral("the name %1 is too long for a socket").arg(QDir::toNativeSeparators(name));
    return socketTrouble.isEmpty();
}

SingleCopy::Outcome SingleCopy::claim(int waitMs)
{
    outcome = decide(waitMs);
    return outcome;
}

SingleCopy::Outcome SingleCopy::decide(int waitMs)
{
    const bool usable = socketUsable();
    const QString name = lockFilePath();
    lock = std::make_unique<QLockFile>(name);
    // The program runs for days: only a lock no one holds is stale, never an old one.
    lock->setStaleLockTime(0);
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        struct stat seen;
        if (::lstat(QFile::encodeName(name).constData(), &seen) == 0) {
            if (const QString why = notALockFile(seen); !why.isEmpty())
                return runUnguarded(why, usable, deadline.remainingTime());
        }
        if (lock->tryLock(0)) {
            if (usable)
                listen(true);
            else
                std::fprintf(stderr, "vantorel: later starts cannot bring this one forward: %s\n",
                             qUtf8Printable(socketTrouble));
            return Outcome::First;
        }
        if (lock->error() != QLockFile::LockFailedError) {
            // A folder that cannot be written is told once by the data folder check.
            const QByteArray where = QFile::encodeName(folder);
            const QString why = ::access(where.constData(), W_OK | X_OK) == 0 ? QStringLiteral("it cannot be made")
                                                                               : QString();
            return runUnguarded(why, usable, deadline.remainingTime());
        }
        const LockState state = inspectLock(name);
        switch (state.kind) {
        case LockState::Gone:
            continue;
        case LockState::Unusable:
            return runUnguarded(state.why, usable, deadline.remainingTime());
        case LockState::Left:
            if (takeOver())
                continue;
            break;
        case LockState::Blank:
            // A copy writes its lock right after making it; one still blank after the wait is no lock.
            if (deadline.hasExpired() && takeOver())
                continue;
            break;
        case LockState::Held:
            // Whoever holds it is running: without a socket to trust there is no asking it.
            if (!usable)
                return Outcome::NoAnswer;
            break;
        case LockState::Elsewhere:
            break;
        }
        // The running copy may still be on its way to listening; it does so right after locking.
        if (usable && handOver(int(qMax<qint64>(0, deadline.remainingTime()))))
            return Outcome::HandedOver;
        if (deadline.hasExpired())
            return Outcome::NoAnswer;
        QThread::msleep(50);
    }
}

SingleCopy::Outcome SingleCopy::runUnguarded(const QString& why, bool usable, qint64 waitMs)
{
    lock.reset();
    lockTrouble = why;
    // Another copy without a lock may be running from the folder, and listening.
    if (usable && handOver(int(qMax<qint64>(0, waitMs))))
        return Outcome::HandedOver;
    if (usable)
        listen(false);
    return Outcome::Unguarded;
}

bool SingleCopy::takeOver()
{
    // The lock Qt takes to remove a stale lock itself, so that two starts never both remove
    // (the second might remove the lock the first has made since).
    QLockFile removing(lockFilePath() + QStringLiteral(".rmlock"));
    if (!removing.tryLock(0))
        return false;
    const LockState::Kind again = inspectLock(lockFilePath()).kind;
    return (again == LockState::Left || again == LockState::Blank) && lock->removeStaleLockFile();
}

bool SingleCopy::handOver(int waitMs)
{
    const QString name = serverName();
    sockaddr_un where;
    if (!address(name, where))
        return false;
    // The folder is ours alone, yet a socket another user made there (as root can) is not asked.
    socketTrouble = untrustedSocket(name);
    if (!socketTrouble.isEmpty())
        return false;
    const QDeadlineTimer deadline(waitMs);
    const QByteArray request = requestLine(launch);
    const Asked asked = ask(where, request, waitMs);
    // A copy started before starts passed anything on hangs up on what it does not know: it is
    // asked the old way, and comes forward as it always did. (So is one that turned this start
    // away, every waiting place taken: it comes forward then without the launch's ids.)
    if (asked == Asked::HungUp && request != kRequest + '\n')
        return ask(where, kRequest + '\n', int(qMax<qint64>(0, deadline.remainingTime()))) == Asked::Answered;
    return asked == Asked::Answered;
}

SingleCopy::Asked SingleCopy::ask(const sockaddr_un& where, const QByteArray& request, int waitMs)
{
    // Not blocking: a copy that is stuck, or whose queue is full, must not hold this start up
    // past its wait. It tries again.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Asked::Silent;
    Asked asked = Asked::Silent;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0
        && ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        QByteArray answer;
        const QDeadlineTimer deadline(waitMs);
        while (!answer.endsWith('\n') && answer.size() < kAnswer.size()) {
            pollfd ready{fd, POLLIN, 0};
            const int n = ::poll(&ready, 1, int(qMax<qint64>(0, deadline.remainingTime())));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            char buffer[16];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got == 0 && answer.isEmpty())
                asked = Asked::HungUp;
            if (got <= 0)
                break;
            answer.append(buffer, got);
        }
        if (answer == kAnswer)
            asked = Asked::Answered;
    }
    ::close(fd);
    return asked;
}

void SingleCopy::listen(bool holding)
{
    sockaddr_un where;
    const QString name = serverName();
    if (!address(name, where))
        return; // later starts then find no answer and say so
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    // Holding the lock, a socket left in our folder belongs to a copy that died. Without it, only
    // one that no longer answers is taken for such.
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
    if (!bound && errno == EADDRINUSE && (holding || !answers(where))) {
        ::unlink(where.sun_path);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
    }
    struct stat made;
    if (!bound || ::chmod(where.sun_path, S_IRWXU) != 0 || ::listen(fd, kMostServed) != 0
        || ::lstat(where.sun_path, &made) != 0) {
        ::close(fd);
        return;
    }
    listening = fd;
    listeningOn = made.st_ino;
    accepting = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(accepting, &QSocketNotifier::activated, this, &SingleCopy::acceptWaiting);
}

void SingleCopy::acceptWaiting()
{
    // A few at a turn, so that a crowd at the door cannot keep the loop here.
    for (int turn = 0; turn < kMostServed * 2; ++turn) {
        const int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                pauseAccepting();
            return;
        }
        // A later start says its line as it connects, so it is mostly there already: answered at
        // once, it needs no place. Only those still silent wait in one, and when all are taken
        // the newcomer is turned away; it asks again.
        QByteArray request;
        Launch came;
        if (const Heard heard = hear(connection, request, came); heard != Heard::More) {
            answer(connection, heard);
            if (heard == Heard::Asked)
                emit comeForward(came);
            continue;
        }
        if (served >= kMostServed) {
            ::close(connection);
            continue;
        }
        ++served;
        new Peer(
            connection, request, this, [this](const Launch& came) { emit comeForward(came); },
            [this] { --served; });
    }
}

void SingleCopy::pauseAccepting()
{
    // Out of descriptors (or memory): the start that knocked stays queued, and the queue stays
    // readable, so looking again at once would spin. Look again in a while.
    accepting->setEnabled(false);
    QTimer::singleShot(kAcceptPauseMs, this, [this] { accepting->setEnabled(true); });
}

void SingleCopy::explain() const
{
    if (outcome == Outcome::Unguarded && !lockTrouble.isEmpty()) {
        platform::current().messageBox(
            QStringLiteral("Vantorel cannot use its lock file:\n%1\n(%2)\n\n"
                           "The lock file keeps a second copy of Vantorel from running from the same folder and "
                           "saving over what the first one saved. Vantorel runs now without it. To have it back, "
                           "close Vantorel, delete or rename .vantorel.lock in that folder (if there is one), then "
                           "start Vantorel again.")
                .arg(QDir::toNativeSeparators(lockFilePath()), lockTrouble),
            platform::MsgOkExclamation, QString());
        return;
    }
    if (outcome != Outcome::NoAnswer)
        return;
    const QString shown = QDir::toNativeSeparators(folder);
    if (socketTrouble.isEmpty()) {
        platform::current().messageBox(
            QStringLiteral("Vantorel is already running from this folder:\n%1\n\n"
                           "It did not answer when asked to come forward. Close it, or end it if it does not "
                           "respond, then start Vantorel again. If it ran on another computer that no longer runs "
                           "it, delete the file .vantorel.lock in that folder.")
                .arg(shown),
            platform::MsgOkExclamation, QString());
        return;
    }
    platform::current().messageBox(
        QStringLiteral("Vantorel is already running from this folder:\n%1\n\n"
                       "It was not asked to come forward, because %2. Vantorel asks it only through a folder "
                       "that no one else can enter. Switch to its window instead.")
            .arg(shown, socketTrouble),
        platform::MsgOkExclamation, QString());
}

} // namespace app
