#pragma once

#include <QString>
#include <QtGlobal>

namespace platform::qt {

// What start-up does not need is not linked into the program: the sync (its window, the network
// and the secret store) and printing are modules beside it (vantorel-sync.so, vantorel-print.so),
// loaded at their first use and kept for the run. Returns the entry's address, or null with the
// reason, for the user, in `why`.
QFunctionPointer moduleEntry(const char* module, const char* entry, QString* why);

template <typename Function>
Function* moduleEntry(const char* module, const char* entry, QString* why)
{
    return reinterpret_cast<Function*>(moduleEntry(module, entry, why));
}

} // namespace platform::qt
