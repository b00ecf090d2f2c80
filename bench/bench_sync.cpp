// A sync against Radicale started here on 127.0.0.1: the first sync of 5,000 records up, of
// 5,000 cards down, and, in a full book (32,767) synced once, a sync with one change there
// and one with one change here. Prints milliseconds (medians for the incremental rows).
#include "bench/BenchBook.h"
#include "bench/BenchTiming.h"
#include "address/AddressStore.h"
#include "carddav/Sync.h"
#include "platform_qt/QtPlatform.h"
#include "testing/TempDataDir.h"

#include "DavServers.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTextStream>

#include <memory>

#include <sys/resource.h>

using namespace carddav;
using address::AddressRecord;
using bench::median;
using bench::timeMs;

namespace {

// Counts how long the server takes: from each request sent to its answer's end. A sync asks one
// thing at a time, so their sum is the wall time spent waiting for the server.
class TimedNetwork : public QNetworkAccessManager {
public:
    double waitedMs = 0;
    QStringList asked; // "VERB ms" of the last sync

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, data);
        const QString verb = op == CustomOperation ? QString::fromLatin1(request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray())
                                                   : QStringLiteral("op%1").arg(op);
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        connect(reply, &QNetworkReply::finished, this, [this, timer, verb] {
            const double ms = timer->nsecsElapsed() / 1e6;
            waitedMs += ms;
            asked += QStringLiteral("%1 %2").arg(verb).arg(ms, 0, 'f', 0);
        });
        return reply;
    }
};

const QString kPassword = QStringLiteral("bench");

SyncOutcome syncOnce(QNetworkAccessManager& network, const QUrl& book)
{
    Synchroniser s(&network);
    // Radicale reads a folder of 32,767 cards it has not seen before for minutes.
    s.setTransferTimeout(std::chrono::minutes(20));
    SyncOutcome outcome;
    QEventLoop loop;
    QObject::connect(&s, &Synchroniser::finished, &loop, [&](const SyncOutcome& o) {
        outcome = o;
        loop.quit();
    });
    s.start(book.toString(), QStringLiteral("ann"), kPassword);
    loop.exec();
    if (!outcome.failure.isEmpty())
        qFatal("sync failed: %s", qPrintable(outcome.failure));
    return outcome;
}

QByteArray card(int i, const QString& phone)
{
    return QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bench-%1\r\nFN:Person %1\r\nN:%1;Person;;;\r\n"
                          "TEL;TYPE=HOME:%2\r\nEMAIL:p%1@example.org\r\nEND:VCARD\r\n")
        .arg(i)
        .arg(phone)
        .toUtf8();
}

} // namespace

int main(int argc, char** argv)
{
    // The program's own platform, so a save pumps events as often as it does there; no screen needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = bench::runsFrom(argc, argv);
    platform::qt::QtPlatform platform(QStringLiteral("bench"));
    TimedNetwork network;
    network.setProxy(QNetworkProxy::NoProxy);
    QString blocked;
    const auto radicale = davtest::startRadicale("ann:" + kPassword.toUtf8() + "\n", blocked);
    if (!blocked.isEmpty())
        qFatal("blocked: %s", qPrintable(blocked));
    const auto makeBook = [&](const QString& name) {
        const QUrl url = radicale->url(QStringLiteral("/ann/%1/").arg(name));
        if (davtest::send(network, "MKCOL", url, davtest::mkcol("<CR:addressbook/>", "Book"),
                          "ann:" + kPassword.toUtf8())
            != 201)
            qFatal("MKCOL failed");
        return url;
    };
    QTextStream out(stdout);

    // This process's own time, beside the wall clock's: what the sync costs here, not the server.
    const auto cpuMs = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    const bool onlyFull = qEnvironmentVariableIsSet("BENCH_SYNC_FULL_ONLY");

    // 5,000 up, then the same 5,000 down into an empty book.
    const QUrl five = makeBook(QStringLiteral("five"));
    double up = 0, down = 0;
    if (!onlyFull) {
        testing::TempDataDir dir;
        address::store() = {};
        address::store().Records = bench::fullBook().mid(0, 5000);
        address::store().CurrentRecord = 1;
        up = timeMs([&] {
            if (syncOnce(network, five).uploaded != 5000)
                qFatal("not all went up");
        });
    }
    if (!onlyFull) {
        testing::TempDataDir dir;
        address::store() = {};
        down = timeMs([&] {
            if (syncOnce(network, five).downloaded != 5000)
                qFatal("not all came down");
        });
    }
    out << "up5000 " << up << "\ndown5000 " << down << "\n";
    out.flush();

    // The same 5,000 up to Xandikos, beside it: Radicale takes longer for each card the book holds.
    if (!onlyFull) {
        const auto xandikos = davtest::startXandikos(blocked);
        if (!blocked.isEmpty())
            qFatal("blocked: %s", qPrintable(blocked));
        const QUrl book = xandikos->url(QStringLiteral("/user/contacts/five/"));
        if (davtest::send(network, "MKCOL", book, davtest::mkcol("<CR:addressbook/>", "Book")) != 201)
            qFatal("MKCOL failed");
        testing::TempDataDir dir;
        address::store() = {};
        address::store().Records = bench::fullBook().mid(0, 5000);
        address::store().CurrentRecord = 1;
        const double x = timeMs([&] {
            if (syncOnce(network, book).uploaded != 5000)
                qFatal("not all went up");
        });
        out << "up5000xandikos " << x << "\n";
        out.flush();
    }

    // A full book, its cards put into Radicale's folder directly (sending 32,767 takes an hour),
    // synced down once; then one card changed there, or one record here, a run.
    const QUrl full = makeBook(QStringLiteral("full"));
    const QString folder = radicale->dir.filePath(QStringLiteral("collections/collection-root/ann/full"));
    for (int i = 1; i <= address::kMaxRecords; ++i) {
        QFile f(QDir(folder).filePath(QStringLiteral("bench-%1.vcf").arg(i)));
        if (!f.open(QIODevice::WriteOnly) || f.write(card(i, QStringLiteral("555-%1").arg(i))) < 0)
            qFatal("could not write a card");
    }
    testing::TempDataDir dir;
    address::store() = {};
    const double first = timeMs([&] {
        if (syncOnce(network, full).downloaded != address::kMaxRecords)
            qFatal("the full book did not come down");
    });
    out << "down32767 " << first << "\n";
    out.flush();
    // Each incremental sync's wall time, this process's own CPU time, and the time the server
    // took to answer, side by side.
    struct Timed {
        std::vector<double> wall, cpu, server;
    } there, here;
    const auto timed = [&](Timed& into, const char* what, const auto& sync) {
        const double cpu = cpuMs();
        network.waitedMs = 0;
        network.asked.clear();
        into.wall.push_back(timeMs(sync));
        into.cpu.push_back(cpuMs() - cpu);
        into.server.push_back(network.waitedMs);
        out << "# " << what << ": " << network.asked.join(u", ") << "\n";
        out.flush();
    };
    for (int run = 0; run < runs; ++run) {
        const QUrl href = full.resolved(QUrl(QStringLiteral("bench-%1.vcf").arg(run + 1)));
        if (davtest::send(network, "PUT", href, card(run + 1, QStringLiteral("changed %1").arg(run)),
                          "ann:" + kPassword.toUtf8(), "text/vcard")
            / 100 != 2)
            qFatal("the other client's change failed");
        timed(there, "there", [&] {
            if (syncOnce(network, full).changedHere != 1)
                qFatal("the change there did not come");
        });
        address::store().Records[run + 100].setField(AddressRecord::Phone, QStringLiteral("here %1").arg(run));
        timed(here, "here", [&] {
            if (syncOnce(network, full).changedThere != 1)
                qFatal("the change here did not go");
        });
    }
    out << "changeThere32767 " << median(there.wall) << "\nchangeHere32767 " << median(here.wall) << "\n";
    out << "changeThere32767cpu " << median(there.cpu) << "\nchangeHere32767cpu " << median(here.cpu) << "\n";
    out << "changeThere32767server " << median(there.server) << "\nchangeHere32767server " << median(here.server)
        << "\n";
    return 0;
}
