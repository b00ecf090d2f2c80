#pragma once

#include <QPointer>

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
// File > Synchronise Contacts: load it if it is closed, bring it forward.
void openSynchronise();

} // namespace address
