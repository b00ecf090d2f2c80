#pragma once

#include "platform/PrinterSurface.h"

#include <QString>
#include <array>

namespace todo {

struct ToDoItem {
    QString Text;
    qint16 Value = 0; // 0 unchecked, 1 checked, 2 grayed
    bool operator==(const ToDoItem&) const = default;
};

// Fifteen items in fixed slots.
class ToDoList {
public:
    static constexpr int Size = 15;

    ToDoItem& operator[](int i) { return Items[i]; }
    const ToDoItem& operator[](int i) const { return Items[i]; }
    bool operator==(const ToDoList&) const = default;

    void ClearAll();
    // Removes the items whose Value is exactly 1; the rest move up in order.
    void ClearChecked();

private:
    std::array<ToDoItem, Size> Items{};
};

// The list file: fifteen pairs of a text line and a check-state line, then an empty pair.
// Both follow the file error rule and report their own failures. Reading stops at the first
// failure; what was read before it stays.
void readListFile(ToDoList& list, const QString& fileName);
void writeListFile(const ToDoList& list, const QString& fileName);

// The printed list: heading, hyphens, three line-feed lines, then the fifteen numbered items.
void printList(platform::PrinterSurface& surface, const ToDoList& list, const QString& heading);

// List > Clear All: asks "Verification" first; true when the list was cleared.
bool confirmAndClearAll(ToDoList& list);

} // namespace todo
