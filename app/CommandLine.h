#pragma once

#include <QString>
#include <string>
#include <vector>

namespace app {

// What the command line asks for. Read before Qt starts, so it needs no display and touches no
// file: --help and --version are answered on standard output; Qt's own options (-platform,
// -style, -session, -display...) are left for Qt; anything else is refused.
struct CommandLine {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    // Help and Version: the text for standard output; Refuse: the line for standard error.
    QString text;
};
CommandLine readCommandLine(int argc, const char* const* argv);

// Answers --help, --version or a refused argument and returns the exit status (0, or 2 for a
// refused one); -1 when the program is to run.
int answerCommandLine(int argc, const char* const* argv);

// The arguments Qt is started with: the program's own, and the X window class's instance name
// when none was given (-name), so the desktop matches the windows to the desktop entry.
class QtArguments {
public:
    QtArguments(int argc, char** argv);
    QtArguments(const QtArguments&) = delete;
    QtArguments& operator=(const QtArguments&) = delete;
    int& argc() { return count; }
    char** argv() { return pointers.data(); }

private:
    std::string nameOption = "-name";
    std::string instanceName;
    std::vector<char*> pointers;
    int count = 0;
};

} // namespace app
