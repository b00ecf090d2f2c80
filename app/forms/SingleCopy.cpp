#include "app/forms/SingleCopy.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace app {

namespace {
const QByteArray kRequest = "come forward\n";
const QByteArray kAnswer = "ok\n";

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
} // namespace

SingleCopy::SingleCopy(QString dataFolder)
    : folder(QFileInfo(dataFolder).canonicalFilePath().isEmpty() ? dataFolder
                                                                  : QFileInfo(dataFolder).canonicalFilePath())
{
}

SingleCopy::~SingleCopy()
{
    if (listening >= 0) {
        // Before the lock goes, so a new first copy can listen at once.
        delete accepting;
        ::close(listening);
        QFile::remove(serverName());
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
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return QDir(runtime).filePath(QStringLiteral("vantorel-") + QString::fromLatin1(digest));
}

SingleCopy::Outcome SingleCopy::claim(int waitMs)
{
    lock = std::make_unique<QLockFile>(lockFilePath());
    // The program runs for days: only a dead owner makes the lock stale, never its age.
    lock->setStaleLockTime(0);
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (lock->tryLock(0)) {
            listen();
            return Outcome::First;
        }
        if (lock->error() != QLockFile::LockFailedError) {
            lock.reset();
            return Outcome::Unguarded;
        }
        // The running copy may still be on its way to listening; it does so right after locking.
        if (handOver(int(qMax<qint64>(0, deadline.remainingTime()))))
            return Outcome::HandedOver;
        if (deadline.hasExpired())
            return Outcome::NoAnswer;
        QThread::msleep(50);
    }
}

bool SingleCopy::handOver(int waitMs)
{
    sockaddr_un where;
    if (!address(serverName(), where))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool handed = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0
        && ::send(fd, kRequest.constData(), size_t(kRequest.size()), MSG_NOSIGNAL) == kRequest.size()) {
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
            if (got <= 0)
                break;
            answer.append(buffer, got);
        }
        handed = answer == kAnswer;
    }
    ::close(fd);
    return handed;
}

void SingleCopy::listen()
{
    sockaddr_un where;
    const QString name = serverName();
    if (!address(name, where))
        return; // later starts then find no answer and say so
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    // We hold the lock, so a socket left there belongs to a copy that died.
    QFile::remove(name);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::chmod(where.sun_path, S_IRWXU) != 0
        || ::listen(fd, 8) != 0) {
        ::close(fd);
        return;
    }
    listening = fd;
    accepting = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(accepting, &QSocketNotifier::activated, this, [this] {
        for (;;) {
            const int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (connection < 0)
                return;
            answer(connection);
        }
    });
}

void SingleCopy::answer(int connection)
{
    // A later start writes its one line at once; read it as it comes, without holding up the loop.
    auto* reading = new QSocketNotifier(connection, QSocketNotifier::Read, this);
    auto request = std::make_shared<QByteArray>();
    connect(reading, &QSocketNotifier::activated, this, [this, reading, request, connection] {
        char buffer[64];
        const ssize_t got = ::read(connection, buffer, sizeof buffer);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (got > 0)
            request->append(buffer, got);
        if (got > 0 && !request->contains('\n') && request->size() < kRequest.size())
            return;
        if (*request == kRequest) {
            emit comeForward();
            ::send(connection, kAnswer.constData(), size_t(kAnswer.size()), MSG_NOSIGNAL);
        }
        reading->setEnabled(false);
        reading->deleteLater();
        ::close(connection);
    });
}

} // namespace app
