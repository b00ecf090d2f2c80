#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace platform::qt {

// What start-up does not need is not linked into the program: the sync (its window, the network
// and the secret store) and printing are modules beside it (vantorel-sync.so, vantorel-print.so),
// loaded at their first use and kept for the run. Returns the entry's address, or null with the
// reason, for the user, in `why`.
QFunctionPointer moduleEntry(const char* module, const char* entry, QString* why);

// Where modules are looked for, in that order: beside the program, then the library folder an
// installed copy has. A module outside the program's own folder is loaded only where no user
// but root and this one can change it or any folder above it.
QStringList moduleFolders();

template <typename Function>
Function* moduleEntry(const char* module, const char* entry, QString* why)
{
    return reinterpret_cast<Function*>(moduleEntry(module, entry, why));
}

} // namespace platform::qt
