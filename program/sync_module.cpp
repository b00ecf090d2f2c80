// The sync module (vantorel-sync.so): File > Synchronise Contacts, the network it talks over and
// the secret store it keeps the password in. Everything else it uses is the program's own.
#include "carddav/forms/frmSynchronise.h"
#include "platform_qt/KeychainStore.h"

extern "C" Q_DECL_EXPORT void vantorel_sync_open()
{
    address::showSynchronise();
}

// What makes the store: the same maker a test that links the store names itself.
extern "C" Q_DECL_EXPORT platform::qt::SecretStoreMaker vantorel_sync_secret_store()
{
    return &platform::qt::KeychainStore::make;
}
