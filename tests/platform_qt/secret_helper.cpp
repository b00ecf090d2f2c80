// One run of the program's secret store, in a process of its own, as each run of the program
// is: `secret_helper read KEY LIMIT_MS` or `secret_helper write KEY LIMIT_MS` with the secret on
// standard input (never in the arguments). `ask` is the window's way: read, and when nothing is
// found write it from inside the loop of the box that asks for it. Prints the answer, then the
// milliseconds it took.
#include "platform_qt/KeychainStore.h"
#include "platform_qt/QtPlatform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4 || (args[1] != "read" && args[1] != "write" && args[1] != "ask")) {
        std::fprintf(stderr, "usage: secret_helper read|write|ask KEY LIMIT_MS\n");
        return 2;
    }
    const QString key = args[2];
    platform::qt::QtPlatform platform(QStringLiteral("Vantorel"));
    platform.setSecretStoreMaker(&platform::qt::KeychainStore::make);
    platform.setSecretTimeLimit(std::chrono::milliseconds(args[3].toInt()));

    QString answer;
    bool returned = false;
    bool early = false;
    QElapsedTimer clock;
    clock.start();
    auto finish = [&](const QString& said) {
        early = !returned;
        answer = said;
        QCoreApplication::exit(0);
    };
    auto said = [](platform::Platform::SecretAnswer found) {
        switch (found) {
        case platform::Platform::SecretAnswer::Found: return QStringLiteral("found");
        case platform::Platform::SecretAnswer::NotFound: return QStringLiteral("not found");
        case platform::Platform::SecretAnswer::NoStore: break;
        }
        return QStringLiteral("no store");
    };
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    if (args[1] == "ask") {
        platform.readSecret(key, [&](platform::Platform::SecretAnswer found, const QString&) {
            QString answers = said(found);
            if (found == platform::Platform::SecretAnswer::NotFound) {
                QEventLoop box;
                platform.writeSecret(key, QString::fromUtf8(in.readAll()), [&](bool stored) {
                    answers += stored ? QStringLiteral("\nstored") : QStringLiteral("\nnot stored");
                    box.quit();
                });
                box.exec();
            }
            finish(answers);
        });
    } else if (args[1] == "read") {
        platform.readSecret(key, [&](platform::Platform::SecretAnswer found, const QString& secret) {
            finish(found == platform::Platform::SecretAnswer::Found ? said(found) + '\n' + secret : said(found));
        });
    } else {
        const QString secret = QString::fromUtf8(in.readAll());
        platform.writeSecret(key, secret, [&](bool stored) { finish(stored ? QStringLiteral("stored") : QStringLiteral("not stored")); });
    }
    returned = true;
    if (answer.isNull())
        QCoreApplication::exec();
    if (early) {
        std::fprintf(stderr, "answered inside the call\n");
        return 3;
    }
    std::printf("%s\n%lld\n", qUtf8Printable(answer), static_cast<long long>(clock.elapsed()));
    return 0;
}
