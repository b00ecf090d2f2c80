#include "app/forms/SingleCopy.h"
#include "testing/TempDataDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
std::future<SingleCopy::Outcome> laterStart(const QString& folder, int waitMs = 5000)
{
    return std::async(std::launch::async, [folder, waitMs] { return SingleCopy(folder).claim(waitMs); });
}

SingleCopy::Outcome await(std::future<SingleCopy::Outcome>& outcome)
{
    QElapsedTimer waited;
    waited.start();
    while (outcome.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return outcome.get();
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

} // namespace

class TestSingleCopy : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The sockets of these runs stay apart from a real copy's.
        QVERIFY(runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void laterStartHandsOverAndTouchesNothing();
    void runningCopyThatDoesNotAnswer();
    void endedCopyFreesTheFolder();
    void deadCopyDoesNotBlock_data();
    void deadCopyDoesNotBlock();
    void foldersAreApart();

private:
    QTemporaryDir runtime;
};

void TestSingleCopy::laterStartHandsOverAndTouchesNothing()
{
    testing::TempDataDir dir;
    dir.write("ADDRESS.DAT", "1,1\r\n");
    SingleCopy first(dir.path("."));
    QCOMPARE(first.claim(), SingleCopy::Outcome::First);
    int calls = 0;
    connect(&first, &SingleCopy::comeForward, this, [&] { ++calls; });
    // A copy that has run for a day still holds the folder.
    QFile lock(first.lockFilePath());
    QVERIFY(lock.open(QIODevice::ReadWrite));
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
    lock.close();
    const QStringList before = snapshot(dir.path("."));

    for (int start = 1; start <= 2; ++start) {
        auto later = laterStart(dir.path("."));
        QCOMPARE(await(later), SingleCopy::Outcome::HandedOver);
        QCOMPARE(calls, start);
    }
    QCOMPARE(snapshot(dir.path(".")), before);
}

void TestSingleCopy::runningCopyThatDoesNotAnswer()
{
    testing::TempDataDir dir;
    SingleCopy first(dir.path("."));
    QCOMPARE(first.claim(), SingleCopy::Outcome::First);
    // This thread is busy with the later start, as a hung copy would be.
    QElapsedTimer took;
    took.start();
    QCOMPARE(SingleCopy(dir.path(".")).claim(300), SingleCopy::Outcome::NoAnswer);
    QVERIFY(took.elapsed() < 3000);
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
    QTest::addColumn<bool>("socketLeft");
    QTest::newRow("lock file left") << false;
    QTest::newRow("lock file and socket left") << true;
}

void TestSingleCopy::deadCopyDoesNotBlock()
{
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
    // What a copy killed outright leaves: its lock file, naming a process that is gone.
    dir.write(".vantorel.lock", QByteArray::number(deadPid()) + lock.mid(lock.indexOf('\n')));
    if (socketLeft) {
        // A socket that no one listens on any more: bound, then its owner gone without removing it.
        const QByteArray path = QFile::encodeName(socket);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        QVERIFY(QFile::exists(socket));
    }

    SingleCopy next(dir.path("."));
    QCOMPARE(next.claim(1000), SingleCopy::Outcome::First);
    auto later = laterStart(dir.path("."));
    QCOMPARE(await(later), SingleCopy::Outcome::HandedOver);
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

QTEST_MAIN(TestSingleCopy)
#include "tst_singlecopy.moc"
