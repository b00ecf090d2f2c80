#include "platform/Busy.h"

namespace platform {

namespace {
int holders = 0; // one thread: the windows' and the event pump's
} // namespace

Busy::Busy()
{
    ++holders;
}

Busy::~Busy()
{
    --holders;
}

bool isBusy()
{
    return holders > 0;
}

} // namespace platform
