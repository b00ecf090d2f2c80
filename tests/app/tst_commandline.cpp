// The command line, read before Qt starts: --help and --version answered, Qt's own options left
// for Qt, anything else refused with one line.
#include "app/CommandLine.h"

#include <QRegularExpression>
#include <QTest>

using app::CommandLine;

// addColumn and QFETCH carry values through Qt's metatype system, so the enum is made known to it
// before read_data and read use it.
Q_DECLARE_METATYPE(CommandLine::Action)

namespace {

// argv as main() gets it: the program first.
struct Argv {
    // The byte arrays own the characters and the pointers only look into them. All arguments are
    // stored before the first pointer is taken, and bytes must stay unchanged while argv() is in
    // use.
    explicit Argv(const QStringList& arguments)
    {
        bytes << "vantorel";
        for (const QString& a : arguments)
            bytes << a.toLocal8Bit();
        for (QByteArray& b : bytes)
            pointers.push_back(b.data());
        // C and C++ promise that argv[argc] is null, so the list ends with a null that argc()
        // leaves out. For {"--version"} there are three pointers and argc() gives 2.
        pointers.push_back(nullptr);
    }
    int argc() const { return int(pointers.size()) - 1; }
    char** argv() { return pointers.data(); }
    QList<QByteArray> bytes;
    std::vector<char*> pointers;
};

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void qtGetsTheWindowClass_data();
    void qtGetsTheWindowClass();
};

void TestCommandLine::read_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Action>("action");
    // An empty piece is contained in any text, so for the Run rows the real check is the isEmpty()
    // comparison at the end of read().
    QTest::addColumn<QString>("says"); // a piece of the text

    using A = CommandLine::Action;
    QTest::newRow("nothing") << QStringList{} << A::Run << "";
    QTest::newRow("--version") << QStringList{"--version"} << A::Version << "Vantorel ";
    QTest::newRow("--help") << QStringList{"--help"} << A::Help << "Usage: vantorel [--help | --version]";
    QTest::newRow("--help wins over --version") << QStringList{"--version", "--help"} << A::Help << "Usage:";
    QTest::newRow("Qt options before --version")
        << QStringList{"-platform", "offscreen", "-style=fusion", "--version"} << A::Version << "Vantorel";
    // Here -reverse stands alone and the other options bring a value, either as the next argument
    // or after an equals sign. The value "-x-" shows that a leading dash does not turn a value
    // into an option.
    QTest::newRow("Qt options, one dash or two")
        << QStringList{"-style", "fusion", "--platform", "xcb", "-reverse", "-session", "1234_5", "-display", ":1",
                       "-qwindowtitle", "-x-", "-qwindowgeometry", "10x10", "-name", "n", "-stylesheet=a.qss"}
        << A::Run << "";
    // The option before it takes --help as its value, so no help is given and the program runs.
    QTest::newRow("a value that looks like an option") << QStringList{"-qwindowtitle", "--help"} << A::Run << "";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << A::Refuse << "unknown argument '--frobnicate'";
    QTest::newRow("a file name") << QStringList{"ADDRESS.DAT"} << A::Refuse << "unknown argument 'ADDRESS.DAT'";
    QTest::newRow("-help is not --help") << QStringList{"-help"} << A::Refuse << "unknown argument '-help'";
    QTest::newRow("-version=2") << QStringList{"--version=2"} << A::Refuse << "unknown argument '--version=2'";
    // A bad argument wins even after --help, so the answer cannot be settled before the whole line
    // has been read.
    QTest::newRow("refused after --help") << QStringList{"--help", "x"} << A::Refuse << "unknown argument 'x'";
    QTest::newRow("Qt option with its value missing") << QStringList{"-style"} << A::Refuse << "'-style' needs a value";
    // The equals form is accepted for -style and -stylesheet in the rows above, but -platform
    // takes its value only as a separate argument.
    QTest::newRow("-platform= is not Qt's") << QStringList{"-platform=xcb"} << A::Refuse << "unknown argument";
    QTest::newRow("a lone dash") << QStringList{"-"} << A::Refuse << "unknown argument '-'";
    QTest::newRow("an empty argument") << QStringList{""} << A::Refuse << "unknown argument ''";
}

void TestCommandLine::read()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, says);
    Argv line(arguments);
    const CommandLine read = app::readCommandLine(line.argc(), line.argv());
    QCOMPARE(read.action, action);
    QVERIFY2(read.text.contains(says), qPrintable(read.text));
    // The whole text must be the name, three numbers with dots between them and a line end, such
    // as "Vantorel 1.2.3" and a newline.
    if (action == CommandLine::Action::Version)
        QVERIFY2(QRegularExpression("^Vantorel \\d+\\.\\d+\\.\\d+\n$").match(read.text).hasMatch(), qPrintable(read.text));
    if (action == CommandLine::Action::Refuse) {
        // One line on standard error.
        QVERIFY(read.text.endsWith(u'\n'));
        QCOMPARE(read.text.count(u'\n'), 1);
    }
    // This holds in both directions: Run must say nothing, and the other actions must say
    // something.
    QCOMPARE(read.text.isEmpty(), action == CommandLine::Action::Run);
}

void TestCommandLine::qtGetsTheWindowClass_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("qtGets");
    QTest::newRow("nothing") << QStringList{} << QStringList{"vantorel", "-name", "org.vantorel.Vantorel"};
    QTest::newRow("Qt options kept in order")
        << QStringList{"-style", "fusion"} << QStringList{"vantorel", "-style", "fusion", "-name", "org.vantorel.Vantorel"};
    // The window class is added at the end only when the user gave no name. The two-dash spelling
    // counts as a name too, so no second -name follows it.
    QTest::newRow("a name of the user's") << QStringList{"--name", "mine"} << QStringList{"vantorel", "--name", "mine"};
}

void TestCommandLine::qtGetsTheWindowClass()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, qtGets);
    Argv line(arguments);
    // The Argv object is declared first and so outlives qt, which keeps its pointers valid for as
    // long as qt may read them.
    app::QtArguments qt(line.argc(), line.argv());
    QStringList got;
    for (int i = 0; i < qt.argc(); ++i)
        got << QString::fromLocal8Bit(qt.argv()[i]);
    QCOMPARE(got, qtGets);
    // Qt receives this array as its argv, so the closing null has to survive the added arguments.
    QCOMPARE(qt.argv()[qt.argc()], nullptr);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
