#include "app/forms/SingleCopy.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace app {

namespace {
const QByteArray kRequest = "come forward\n";
const QByteArray kAnswer = "ok\n";
} // namespace

SingleCopy::SingleCopy(QString dataFolder)
    : folder(QFileInfo(dataFolder).canonicalFilePath().isEmpty() ? dataFolder
                                                                  : QFileInfo(dataFolder).canonicalFilePath())
{
}

SingleCopy::~SingleCopy()
{
    if (server)
        server->close(); // before the lock goes, so a new first copy can listen at once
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
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(qMin(waitMs, 1000)))
        return false;
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(waitMs))
        return false;
    QByteArray answer;
    const QDeadlineTimer deadline(waitMs);
    while (!answer.endsWith('\n') && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        answer += socket.readAll();
    }
    return answer == kAnswer;
}

void SingleCopy::listen()
{
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket left there belongs to a copy that died.
    QLocalServer::removeServer(serverName());
    if (!server->listen(serverName()))
        return; // later starts then find no answer and say so
    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                const QByteArray request = socket->readLine();
                if (request != kRequest) {
                    socket->disconnectFromServer();
                    return;
                }
                emit comeForward();
                socket->write(kAnswer);
                socket->flush();
            });
        }
    });
}

} // namespace app
