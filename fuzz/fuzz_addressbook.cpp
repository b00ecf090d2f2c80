// ADDRESS.DAT as anything: the load keeps the store sound, and what it loaded saves and loads
// back the same.
#include "fuzz/FuzzSupport.h"
#include "address/AddressStore.h"

#include <cstdint>

using namespace address;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::World& w = fuzz::world();
    w.reset();
    w.write("ADDRESS.DAT", data, size);
    store() = AddressStore{};
    Load_Address_Book();
    const AddressStore loaded = store();
    if (loaded.RecordCount() < 0 || loaded.RecordCount() > kMaxRecords)
        abort();
    if (loaded.RecordCount() > 0 && (loaded.CurrentRecord < 1 || loaded.CurrentRecord > loaded.RecordCount()))
        abort();
    if (w.platform.boxes.size() > 1)
        abort();

    Save_Address_Book();
    store() = AddressStore{};
    w.platform.boxes.clear();
    Load_Address_Book();
    if (!w.platform.boxes.isEmpty())
        abort();
    AddressStore expected = loaded;
    // The one mapping the writer makes: a double quote is stored as U+201D.
    for (AddressRecord& r : expected.Records)
        for (int f = 0; f < AddressRecord::fieldCount; ++f)
            r.setField(f, r.field(f).replace(u'"', QChar(0x201D)));
    if (store().Records != expected.Records || store().CurrentRecord != expected.CurrentRecord)
        abort();
    return 0;
}
