// One run of the program's secret store, in a process of its own, as each run of the program
// is: `secret_helper read KEY LIMIT_MS` or `secret_helper write KEY LIMIT_MS` with the secret on
// standard input (never in the arguments). Prints the answer, then the milliseconds it took.
#include "platform_qt/QtPlatform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4 || (args[1] != "read" && args[1] != "write")) {
        std::fprintf(stderr, "usage: secret_helper read|write KEY LIMIT_MS\n");
        return 2;
    }
    const QString key = args[2];
    platform::qt::QtPlatform platform(QStringLiteral("Vantorel"));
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
    if (args[1] == "read") {
        platform.readSecret(key, [&](platform::Platform::SecretAnswer found, const QString& secret) {
            switch (found) {
            case platform::Platform::SecretAnswer::Found: finish(QStringLiteral("found\n") + secret); break;
            case platform::Platform::SecretAnswer::NotFound: finish(QStringLiteral("not found")); break;
            case platform::Platform::SecretAnswer::NoStore: finish(QStringLiteral("no store")); break;
            }
        });
    } else {
        QFile in;
        in.open(stdin, QIODevice::ReadOnly);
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
