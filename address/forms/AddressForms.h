#pragma once

#include <QPointer>
#include <functional>

namespace address {

class frmAddressBook;
class frmAddressBookHelp;
class frmAddressSearch;
class frmSynchronise;

// The address book's windows, each either closed (empty) or loaded.
struct AddressForms {
    QPointer<frmAddressBook> addressBook;
    QPointer<frmAddressBookHelp> help;
    QPointer<frmAddressSearch> search;
    QPointer<frmSynchronise> synchronise;
};
AddressForms& forms();

// Accessories > Address Book: load it if it is closed, bring it forward.
void openAddressBook();
// File > Synchronise Contacts: load it if it is closed, bring it forward. The window and the
// network it needs are not linked into the program, which loads them at this first use; what
// opens the window is set by whoever has it (the program, a test), and without it the entry
// does nothing.
void openSynchronise();
void setSynchroniseOpener(std::function<void()> open);

} // namespace address
