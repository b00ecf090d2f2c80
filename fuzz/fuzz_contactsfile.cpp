// CONTACTS.DAT as anything beside a sound ADDRESS.DAT: the load keeps the book as ADDRESS.DAT
// has it and gives every record a UID of its own; what it made of the file saves and loads back
// the same, and the book's export, whatever card lines it was given, reads back card for card.
#include "fuzz/FuzzSupport.h"
#include "address/AddressStore.h"
#include "address/Contacts.h"

#include <QSet>
#include <cstdint>

using namespace address;

namespace {

// Three records, two of them the same, as the matching must tell apart.
const char kBook[] = "3,1\r\n"
                     "\"Ann Smith\"\r\n\"Acme\"\r\n\"555-1\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n"
                     "\"Twin\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n"
                     "\"Twin\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::World& w = fuzz::world();
    w.reset();
    w.write("ADDRESS.DAT", reinterpret_cast<const uint8_t*>(kBook), sizeof kBook - 1);
    const QList<AddressRecord> bookAlone = [] {
        QList<AddressRecord> r(3);
        r[0].setField(AddressRecord::Name, QStringLiteral("Ann Smith"));
        r[0].setField(AddressRecord::Company, QStringLiteral("Acme"));
        r[0].setField(AddressRecord::Phone, QStringLiteral("555-1"));
        r[1].setField(AddressRecord::Name, QStringLiteral("Twin"));
        r[2].setField(AddressRecord::Name, QStringLiteral("Twin"));
        return r;
    }();
    w.write("CONTACTS.DAT", data, size);
    store() = AddressStore{};
    Load_Address_Book();
    if (store().Records != bookAlone || w.platform.boxes.size() > 1)
        abort();
    QSet<QString> uids;
    for (const AddressRecord& r : store().Records) {
        if (r.uid.isEmpty() || uids.contains(r.uid))
            abort();
        uids.insert(r.uid);
    }

    const QList<AddressRecord> loaded = store().Records;
    Save_Address_Book();
    store() = AddressStore{};
    w.platform.boxes.clear();
    Load_Address_Book();
    if (!w.platform.boxes.isEmpty() || store().Records != loaded)
        abort();
    for (qsizetype i = 0; i < loaded.size(); ++i)
        if (store().Records[i].uid != loaded[i].uid || store().Records[i].card != loaded[i].card)
            abort();

    for (const contacts::Format format : {contacts::Format::VCard4, contacts::Format::VCard3}) {
        const contacts::ReadResult back = contacts::readContacts(contacts::writeContacts(loaded, format), QStringLiteral("x"));
        if (!back.error.isEmpty() || back.records.size() + back.skipped.count(QStringLiteral("group")) != loaded.size())
            abort();
    }
    return 0;
}
