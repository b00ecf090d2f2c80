// A sync in a process of its own, for the test that kills it part-way: the data folder and
// the book's address as arguments, the password on standard input (never an argument), each
// step of progress a line on standard output.
#include "address/AddressStore.h"
#include "carddav/Sync.h"
#include "common/DataDir.h"
#include "testing/ScriptedPlatform.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    testing::ScriptedPlatform platform;
    common::setDataDirectoryForTesting(QString::fromLocal8Bit(argv[1]));
    address::Load_Address_Book();
    QTextStream in(stdin);
    const QString password = in.readLine();
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    carddav::Synchroniser sync(&network);
    QObject::connect(&sync, &carddav::Synchroniser::progress, [](int done, int total) {
        std::printf("progress %d %d\n", done, total);
        std::fflush(stdout);
    });
    QObject::connect(&sync, &carddav::Synchroniser::finished, [](const carddav::SyncOutcome& o) {
        std::printf("finished %s\n", qPrintable(o.failure));
        std::fflush(stdout);
        QCoreApplication::exit(o.failure.isEmpty() ? 0 : 1);
    });
    sync.start(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), password);
    return app.exec();
}
