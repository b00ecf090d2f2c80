/*
 * Checks the program's arguments before Qt sees them and prepares the list Qt is started with.
 * readCommandLine sorts them into help, version, Qt's options and unknown ones, using the option
 * table, and returns an action with its text. answerCommandLine prints that text and turns the
 * action into an exit status. QtArguments is separate: it checks nothing and copies the argument
 * pointers, adding an instance name where none was given.
 */
#include "app/CommandLine.h"

#include "app/ProductInfo.h"
#include "common/DataDir.h"

#include <cstdio>
#include <cstring>

namespace app {

namespace {

// Qt's own options: those of QGuiApplication, QApplication and the X11 platform. Each may be
// given with one dash or two.
struct QtOption {
    const char* name;
    // The value is the next argument, unless it is joined on with an equals sign.
    bool takesValue;
    bool takesEquals; // -style=fusion as well as -style fusion
};
constexpr QtOption kQtOptions[] = {
    {"platform", true, false},     {"platformpluginpath", true, false}, {"platformtheme", true, false},
    {"plugin", true, false},       {"qwindowgeometry", true, false},    {"geometry", true, false},
    {"qwindowtitle", true, false}, {"title", true, false},              {"qwindowicon", true, false},
    {"icon", true, false},         {"session", true, false},            {"display", true, false},
    {"name", true, false},         {"visual", true, false},             {"style", true, true},
    {"stylesheet", true, true},    {"qmljsdebugger", true, true},       {"reverse", false, false},
    {"widgetcount", false, false}, {"sync", false, false},              {"nograb", false, false},
    {"dograb", false, false},      {"cmap", false, false},              {"testability", false, false},
};

// The option's name without its dashes, or null when the argument is no option.
const char* optionName(const char* argument)
{
    // A lone "-" is no option. "-style" and "--style" both give "style", while "--" gives an empty
    // name, which matches nothing in the table.
    if (argument[0] != '-' || argument[1] == '\0')
        return nullptr;
    return argument + (argument[1] == '-' ? 2 : 1);
}

// Sets withEquals only when an option is found, so the caller must initialise it.
const QtOption* qtOption(const char* name, bool* withEquals)
{
    for (const QtOption& option : kQtOptions) {
        const size_t length = std::strlen(option.name);
        if (std::strcmp(name, option.name) == 0) {
            *withEquals = false;
            return &option;
        }
        // The equals sign must come right after the name: "style=fusion" matches "style", but
        // "stylesheet=x" does not, as its sixth character is "s". The equal prefix guarantees that
        // name[length] can be read, if only as the terminating null.
        if (option.takesEquals && std::strncmp(name, option.name, length) == 0 && name[length] == '=') {
            *withEquals = true;
            return &option;
        }
    }
    return nullptr;
}

QString versionText()
{
    const ProductInfo& info = productInfo();
    return QStringLiteral("%1 %2.%3.%4\n").arg(info.title).arg(info.major).arg(info.minor).arg(info.revision);
}

QString helpText()
{
    const QString folder = common::packagedBuild()
                               ? QStringLiteral("in $XDG_DATA_HOME/vantorel (by default ~/.local/share/vantorel)")
                               : QStringLiteral("beside the program when its folder can be written, else in\n"
                                                "$XDG_DATA_HOME/vantorel (by default ~/.local/share/vantorel)");
    // The three values go into one arg call, so a percent sign inside one of them is not taken for
    // a place marker.
    return QStringLiteral("Usage: vantorel [--help | --version] [Qt options]\n"
                          "\n"
                          "%1: %2\n"
                          "It opens no file named on the command line; its data files are kept\n"
                          "%3.\n"
                          "\n"
                          "  --help       show this text and end\n"
                          "  --version    show the version and end\n"
                          "\n"
                          "Qt's own options are taken too: -platform NAME, -style NAME, -display DISPLAY,\n"
                          "-session ID, -reverse and the others Qt knows. See vantorel(1).\n")
        .arg(productInfo().title, productInfo().comments, folder);
}

CommandLine refuse(const QString& why)
{
    return CommandLine{CommandLine::Action::Refuse,
                       QStringLiteral("vantorel: %1 (try vantorel --help)\n").arg(why)};
}

} // namespace

// Reads through to the last argument even after --help, so "--help bogus" is refused. Help wins
// over version in either order, and with no arguments the action stays Run.
CommandLine readCommandLine(int argc, const char* const* argv)
{
    CommandLine asked;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const char* name = optionName(argument);
        const QString shown = QString::fromLocal8Bit(argument);
        // Help and version need two dashes; "-help" falls through to the option table, is not
        // found there and is refused.
        if (name && argument[1] == '-' && std::strcmp(name, "help") == 0) {
            asked = CommandLine{CommandLine::Action::Help, helpText()};
            continue;
        }
        if (name && argument[1] == '-' && std::strcmp(name, "version") == 0) {
            if (asked.action != CommandLine::Action::Help)
                asked = CommandLine{CommandLine::Action::Version, versionText()};
            continue;
        }
        bool withEquals = false;
        const QtOption* option = name ? qtOption(name, &withEquals) : nullptr;
        if (!option)
            return refuse(QStringLiteral("unknown argument '%1'").arg(shown));
        if (option->takesValue && !withEquals) {
            if (i + 1 >= argc)
                return refuse(QStringLiteral("the option '%1' needs a value").arg(shown));
            // Steps over the value without looking at it: in "-title --help" the second word is
            // the title, not a request for help.
            ++i;
        }
    }
    return asked;
}

int answerCommandLine(int argc, const char* const* argv)
{
    const CommandLine asked = readCommandLine(argc, argv);
    const QByteArray text = asked.text.toLocal8Bit();
    switch (asked.action) {
    case CommandLine::Action::Run:
        return -1;
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
        std::fputs(text.constData(), stdout);
        // Output is buffered, so a write error, such as a full disk behind a redirection, may show
        // only at the flush; the status is then 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::Refuse:
        std::fputs(text.constData(), stderr);
        return 2;
    }
    return -1;
}

// Copies the pointers, not the strings, so argv's strings must outlive this object. Qt keeps
// references to argc and argv, so this object must in turn outlive the application object.
QtArguments::QtArguments(int argc, char** argv)
{
    bool named = false;
    for (int i = 0; i < argc; ++i) {
        pointers.push_back(argv[i]);
        const char* name = i > 0 ? optionName(argv[i]) : nullptr;
        named = named || (name && std::strcmp(name, "name") == 0);
    }
    if (!named) {
        instanceName = productInfo().applicationId.toStdString();
        // These pointers lead into the object's own strings, which is why it cannot be copied and
        // why instanceName is filled before its address is taken.
        pointers.push_back(nameOption.data());
        pointers.push_back(instanceName.data());
    }
    // Counted before the closing null is added, so that argv[argc] is null, as C programs expect.
    count = int(pointers.size());
    pointers.push_back(nullptr);
}

} // namespace app
