// A start of its own process for the single-copy tests: claims the folder as the program does
// and prints the outcome and the box it would show ("box" and the prompt on one line); a copy
// that runs then serves until its standard input ends.
//   singlecopy_helper FOLDER [--wait MS] [--nofile N] [--fill]
// --nofile sets its descriptor limit; --fill uses up every descriptor left once it listens,
// until "release" comes on standard input.
#include "app/forms/SingleCopy.h"
#include "testing/ScriptedPlatform.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

const char* name(app::SingleCopy::Outcome outcome)
{
    switch (outcome) {
    case app::SingleCopy::Outcome::First: return "First";
    case app::SingleCopy::Outcome::HandedOver: return "HandedOver";
    case app::SingleCopy::Outcome::NoAnswer: return "NoAnswer";
    case app::SingleCopy::Outcome::Unguarded: return "Unguarded";
    }
    return "?";
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const auto option = [&args](const QString& flag) {
        const qsizetype at = args.indexOf(flag);
        return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : -1;
    };
    if (const int limit = option("--nofile"); limit > 0) {
        rlimit descriptors{};
        getrlimit(RLIMIT_NOFILE, &descriptors);
        descriptors.rlim_cur = rlim_t(limit);
        if (setrlimit(RLIMIT_NOFILE, &descriptors) != 0) {
            say("cannot set the descriptor limit");
            return 2;
        }
    }
    QCoreApplication application(argc, argv);
    const int wait = option("--wait");
    app::SingleCopy single(args.value(0));
    const app::SingleCopy::Outcome outcome = single.claim(wait >= 0 ? wait : 5000);
    std::printf("outcome %s\n", name(outcome));
    testing::ScriptedPlatform platform;
    single.explain();
    for (const auto& box : platform.boxes)
        std::printf("box %s\n", qUtf8Printable(QString(box.prompt).replace('\n', ' ')));
    std::printf("told %d\n", int(platform.boxes.size()));
    std::fflush(stdout);
    if (outcome != app::SingleCopy::Outcome::First && outcome != app::SingleCopy::Outcome::Unguarded)
        return 0;

    QObject::connect(&single, &app::SingleCopy::comeForward, [] { say("come forward"); });
    std::vector<int> filler;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        if (QByteArray(buffer, got).contains("release")) {
            for (const int fd : filler)
                ::close(fd);
            filler.clear();
            say("released");
        }
    });
    if (args.contains("--fill")) {
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            filler.push_back(fd);
        say("full");
    }
    return QCoreApplication::exec();
}
