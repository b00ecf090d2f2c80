// A to-do list file as anything: states stay 0, 1 or 2, and the list saves and loads back.
#include "fuzz/FuzzSupport.h"
#include "todo/ToDoList.h"

#include <cstdint>

using namespace todo;

// Loads the input as a list and checks its states, then clears the checked items on a copy, so
// that the list itself is still whole for the save and reload that follow. Any broken rule ends in
// abort().
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::World& w = fuzz::world();
    w.reset();
    w.write("TODO.DAT", data, size);
    ToDoList list;
    readListFile(list, QStringLiteral("TODO.DAT"));
    for (int i = 0; i < ToDoList::Size; ++i)
        if (list[i].Value < 0 || list[i].Value > 2)
            abort();
    ToDoList cleared = list;
    cleared.ClearChecked();
    for (int i = 0; i < ToDoList::Size; ++i)
        if (cleared[i].Value == 1)
            abort();

    writeListFile(list, QStringLiteral("TODO.DAT"));
    ToDoList back;
    // Drops the boxes raised so far, such as those about damaged input, so the last check sees
    // only what the reload raises.
    w.platform.boxes.clear();
    readListFile(back, QStringLiteral("TODO.DAT"));
    // A plain quote is expected back as U+201D, so the list compared against gets the same change
    // first.
    for (int i = 0; i < ToDoList::Size; ++i)
        list[i].Text.replace(u'"', QChar(0x201D));
    if (!w.platform.boxes.isEmpty() || !(back == list))
        abort();
    return 0;
}
