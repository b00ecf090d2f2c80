/*
 * Tests at start-up whether the data folder can be written and tells the user if not. The test
 * gives a reason as text, and an empty reason ends the check without a box. Otherwise the folder
 * is recorded as unwritable before the message is shown.
 */
#include "app/DataFolderCheck.h"

#include "common/DataDir.h"
#include "common/FileErrorRule.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFileInfo>

namespace app {

bool checkDataFolderWritable()
{
    const common::DataFolder& data = common::dataFolder();
    QString reason = common::folderWriteFailure(data.path);
    if (reason.isEmpty())
        return true;
    // A folder that could not be made: why making it failed says more than that it is missing.
    if (!QFileInfo::exists(data.path) && !data.reason.isEmpty())
        reason = data.reason;
    // Recorded before the box opens, so the mark is already set while the user is reading.
    common::folderIsUnwritable(data.path);
    const QString lost = QStringLiteral("Your address book, to-do lists and window places cannot be saved, so "
                                        "changes made now will not be kept.");
    // A program folder is set when that place was to be used too; the message then names both
    // folders, as making either writable helps.
    const QString prompt =
        data.programFolder.isEmpty()
            ? QStringLiteral("Vantorel cannot save anything in its data folder:\n%1\n(%2)\n\n%3")
                  .arg(QDir::toNativeSeparators(data.path), reason, lost)
            : QStringLiteral("Vantorel cannot save anything, neither in the folder it runs from:\n%1\n"
                             "nor in its data folder:\n%2\n(%3)\n\n%4 Make one of the two folders writable to "
                             "keep them.")
                  .arg(QDir::toNativeSeparators(data.programFolder), QDir::toNativeSeparators(data.path), reason,
                       lost);
    platform::current().messageBox(prompt, platform::MsgOkExclamation, QStringLiteral("Vantorel"));
    return false;
}

} // namespace app
