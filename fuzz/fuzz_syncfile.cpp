// CARDDAV.DAT as anything: the reader says at most once that it is damaged, never names a card
// without a UID or address, and what it read writes and reads back the same.
#include "fuzz/FuzzSupport.h"
#include "carddav/Sync.h"

#include <cstdint>

using namespace carddav;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::World& w = fuzz::world();
    w.reset();
    w.write(kSyncFile, data, size);
    const SyncState read = readSyncFile();
    if (w.platform.boxes.size() > 1)
        abort();
    for (const SyncedCard& c : read.cards)
        if (c.uid.isEmpty() || !c.href.isValid())
            abort();
    w.platform.boxes.clear();
    if (!writeSyncFile(read))
        abort();
    if (readSyncFile() != read || !w.platform.boxes.isEmpty())
        abort();
    return 0;
}
