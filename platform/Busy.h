#pragma once

namespace platform {

// Long operations (a load, a save, an import, an export, a print) pump events as they run, so
// the windows stay alive; meanwhile no command may change what they work on, and the program
// may not end under them. Each holds a Busy for as long as it runs, and every command and every
// closing asks isBusy() first: one rule for the whole program, whichever feature is at work.
class Busy {
public:
    Busy();
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
};

bool isBusy();

} // namespace platform
