/*
 * Holds the operations on a to-do list that need no window: clearing, reading and writing its
 * file, printing and the question before clearing. Reading fills the caller's list in place, while
 * writing works from a copy. Both first make the data directory current, because the file names
 * are relative, and do their work inside runFileOperation, so a FileError thrown midway ends up
 * there.
 */
#include "todo/ToDoList.h"

#include "common/DataDir.h"
#include "common/FieldFile.h"
#include "common/FileErrorRule.h"
#include "platform/Platform.h"

namespace todo {

using common::Field;
using common::FileError;

void ToDoList::ClearAll()
{
    Items.fill(ToDoItem{});
}

void ToDoList::ClearChecked()
{
    // Stops one short of the last slot, because moving up reads slot j + 1. With A and B checked
    // and C not, A goes, B lands in slot 0 and is looked at again, then C takes its place. Each
    // removal puts an unchecked blank at the end, so the repeated looks come to an end.
    for (int i = 0; i <= Size - 2; ++i) {
        if (Items[i].Value == 1) {
            for (int j = i; j <= Size - 2; ++j)
                Items[j] = Items[j + 1];
            Items[Size - 1] = ToDoItem{};
            --i; // the slot now holds the next item: look at it again
        }
    }
    // The loop above never examines the last slot itself.
    if (Items[Size - 1].Value == 1)
        Items[Size - 1] = ToDoItem{};
}

void readListFile(ToDoList& list, const QString& fileName)
{
    common::makeDataDirectoryCurrent();
    common::runFileOperation(common::FileOp::Read, fileName, [&] {
        common::FieldReader in(fileName);
        for (int k = 0; k < ToDoList::Size; ++k) {
            list[k].Text = in.readText();
            const qint16 value = in.readInt16();
            // The item's text is already stored when its state is refused; its old state stays.
            if (value < 0 || value > 2)
                throw FileError(FileError::InvalidPropertyValue,
                                QStringLiteral("Invalid property value: item %1 of \"%2\" has the check state %3, "
                                               "which is not 0, 1 or 2.")
                                    .arg(k + 1)
                                    .arg(fileName)
                                    .arg(value));
            list[k].Value = value;
        }
    });
}

void writeListFile(const ToDoList& list, const QString& fileName)
{
    // What is written stays the same even if the list changes while the operation runs.
    const ToDoList snapshot = list;
    common::makeDataDirectoryCurrent();
    common::runFileOperation(common::FileOp::Write, fileName, [&] {
        common::TextChoice texts;
        for (int k = 0; k < ToDoList::Size; ++k)
            texts.add(snapshot[k].Text);
        common::FieldWriter out(fileName, texts);
        // Runs one step past the last item to write the closing empty pair, a blank text with
        // state 0.
        for (int k = 0; k <= ToDoList::Size; ++k) {
            const ToDoItem cell = k < ToDoList::Size ? snapshot[k] : ToDoItem{};
            out.writeLine({Field::ofText(cell.Text)});
            out.writeLine({Field::ofInteger(cell.Value)});
        }
        // Only closing commits the file; a writer dropped earlier by an error leaves nothing
        // committed.
        out.close();
    });
}

void printList(platform::PrinterSurface& p, const ToDoList& list, const QString& heading)
{
    p.PrintLine(heading);
    p.PrintLine(QStringLiteral("-----------"));
    for (int i = 0; i < 3; ++i)
        p.PrintLine(QStringLiteral("\n"));
    for (int i = 0; i < ToDoList::Size; ++i) {
        p.Print(platform::numberItem(i + 1));
        p.Print(QStringLiteral(". "));
        p.Print(list[i].Text);
        p.PrintLine(QStringLiteral("\r\n"));
    }
}

bool confirmAndClearAll(ToDoList& list)
{
    // Any answer other than Yes leaves the list untouched.
    if (platform::current().messageBox(QStringLiteral("Are you sure you want to clear the entire list?"),
                                  platform::MsgYesNoQuestion, QStringLiteral("Verification"))
        != platform::ResultYes)
        return false;
    list.ClearAll();
    return true;
}

} // namespace todo
