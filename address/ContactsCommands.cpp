/*
 * Runs the import and export of contacts: dialogs, reading and writing the files, and the messages
 * about the outcome. Both commands refuse to start while the platform is busy, save the displayed
 * record, ask for a path and pass it to a function that does the work. An import reads and
 * converts the file completely before it adds to the book, drops contacts already there, appends
 * what fits and shows the first new record. An export first sees to the records' UIDs, builds all
 * the output in memory and then writes it through a save file. The folder last used is shared
 * between the two dialogs.
 */
#include "address/ContactsCommands.h"
#include "address/Identity.h"
#include "platform/Busy.h"

#include "common/FileKind.h"
#include "common/SaveWhole.h"
#include "platform/Platform.h"
#include "platform/Trace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <cerrno>
#include <cstring>

namespace address {

using contacts::Format;

namespace {

const QString& importTitle()
{
    static const QString title = QStringLiteral("Import Contacts");
    return title;
}

const QString& exportTitle()
{
    static const QString title = QStringLiteral("Export Contacts");
    return title;
}

// The folder the last dialog ended in, for the next one.
QString& lastFolder()
{
    static QString folder = QDir::homePath();
    return folder;
}

// Files of this size and more show the progress window while they are read.
constexpr qint64 kProgressBytes = 128 * 1024;

// Whether two records' fields are the same as the book's files hold them, where a double quote
// is U+201D.
bool sameAsStored(const AddressRecord& a, const AddressRecord& b)
{
    // Applied to both sides, since a record typed in this run may still have the plain quote while
    // one loaded from the file has U+201D. Both are one character long, so comparing sizes first
    // stays right.
    const auto fold = [](QChar c) { return c == u'"' ? QChar(0x201D) : c; };
    for (int f = 0; f < AddressRecord::fieldCount; ++f) {
        const QStringView x = a.fieldView(f), y = b.fieldView(f);
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (fold(x[i]) != fold(y[i]))
                return false;
    }
    return true;
}

// The read records the book does not hold yet: a card whose UID a record has, or one without a
// UID whose fields a record has, is there already, and so is one the file gave before. The count
// of those is returned; what stays gets a UID of its own where its card gave none.
int leaveOutWhatIsThere(QList<AddressRecord>& read, const QList<AddressRecord>& book)
{
    // The two ways to recognise a contact: uids for cards that say who they are, byContent for
    // those that do not. The content table also holds book records with a UID, so a card without
    // one can match them. Both grow with each card kept, which is how a repeat within the file is
    // found.
    QSet<QString> uids;
    QMultiHash<quint64, const AddressRecord*> byContent;
    uids.reserve(book.size() + read.size());
    byContent.reserve(book.size() + read.size());
    const auto key = [](const AddressRecord& r) {
        const Fingerprint print = fingerprint(r);
        // The key only finds candidates; different records may share it, and sameAsStored then
        // decides.
        return print.name ^ (print.rest * 0x9E3779B97F4A7C15ULL);
    };
    const auto holds = [&](const AddressRecord& r, quint64 k) {
        for (auto it = byContent.constFind(k); it != byContent.cend() && it.key() == k; ++it)
            if (sameAsStored(**it, r))
                return true;
        return false;
    };
    for (const AddressRecord& r : book) {
        uids.insert(r.uid);
        byContent.insert(key(r), &r);
    }
    QList<AddressRecord> fresh;
    // byContent points at records inside fresh, so the list must not move its storage as it grows.
    // Reserving room for all that was read guarantees that.
    fresh.reserve(read.size());
    int there = 0;
    for (AddressRecord& r : read) {
        if (!isUid(r.uid))
            r.uid.clear(); // a card's UID that could not be written back is none
        // Taken before the move below, after which the fields of r can no longer be relied on.
        const quint64 k = key(r);
        // A UID, when there is one, settles the matter alone: a card with a new UID is added even
        // if its fields equal those of a record in the book.
        if (r.uid.isEmpty() ? holds(r, k) : uids.contains(r.uid)) {
            ++there;
            continue;
        }
        if (r.uid.isEmpty())
            r.uid = newUid();
        uids.insert(r.uid);
        fresh.append(std::move(r));
        byContent.insert(k, &fresh.last());
    }
    read = std::move(fresh);
    return there;
}

QString systemReason(const QFileDevice& file, int err)
{
    if (err != 0)
        return QString::fromLocal8Bit(std::strerror(err));
    return file.errorString().isEmpty() ? QStringLiteral("Unknown error") : file.errorString();
}

} // namespace

// exportTarget and Import_Contacts rely on this order: index 1 is vCard 3.0 and index 2 is CSV.
QStringList contactFilters()
{
    return {QStringLiteral("vCard (*.vcf *.vcard)"), QStringLiteral("vCard 3.0, for older programs (*.vcf *.vcard)"),
            QStringLiteral("CSV (*.csv)")};
}

ExportTarget exportTarget(const QString& chosen, int filter)
{
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    const Format byFilter = filter == 1 ? Format::VCard3 : filter == 2 ? Format::Csv : Format::VCard4;
    if (suffix == u"csv")
        return {chosen, Format::Csv};
    if (suffix == u"vcf" || suffix == u"vcard")
        return {chosen, byFilter == Format::Csv ? Format::VCard4 : byFilter};
    return {chosen + (byFilter == Format::Csv ? QStringLiteral(".csv") : QStringLiteral(".vcf")), byFilter};
}

void Import_Contacts()
{
    // Long operations let events through while they run, so this command can be called in the
    // middle of one.
    if (platform::isBusy())
        return;
    if (AddressBookWindow* window = attachedWindow())
        window->Save_Current_Record();
    QStringList filters = contactFilters();
    filters.removeAt(1); // one vCard filter reads every version
    filters.prepend(QStringLiteral("Contacts (*.vcf *.vcard *.csv)"));
    filters.append(QStringLiteral("All files (*)"));
    const platform::Platform::FileChoice choice = platform::current().chooseFileToOpen(importTitle(), filters, lastFolder());
    if (choice.path.isEmpty())
        return;
    lastFolder() = QFileInfo(choice.path).absolutePath();
    importContactsFrom(choice.path);
}

void importContactsFrom(const QString& path)
{
    if (platform::isBusy())
        return;
    const QString name = QFileInfo(path).fileName();
    // A pipe or a device would block the open or be read without end.
    if (const QString kind = common::notAFile(path); !kind.isEmpty()) {
        platform::current().messageBox(QStringLiteral("\"%1\" is %2, not a file of contacts. Nothing was imported.")
                                      .arg(path, kind),
                                  platform::MsgOkExclamation, importTitle());
        return;
    }
    QFile file(path);
    QByteArray bytes;
    // Cleared so a value left by an earlier call is not reported as the reason this open failed.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        platform::current().messageBox(QStringLiteral("Cannot read \"%1\": %2. Nothing was imported.")
                                      .arg(path, systemReason(file, errno)),
                                  platform::MsgOkExclamation, importTitle());
        return;
    }
    // Read into one buffer of the file's size: a large file is held once, not twice. The start
    // tells a file of something else before the rest is read and decoded.
    const qint64 size = file.size();
    bytes.resize(size);
    qint64 got = 0;
    bool refused = false;
    // The first read takes at most 64 KB and the next ones ask for all that is left: 200 KB
    // normally come as 64 and 136. An empty file skips the loop, and readContacts then refuses it.
    while (got < size) {
        const qint64 n = file.read(bytes.data() + got, got == 0 ? qMin(size, contacts::kStartBytes) : size - got);
        if (n <= 0)
            break;
        if (got == 0) {
            const QString refusal = contacts::refusalFromStart(QByteArrayView(bytes).first(n), name, n == size);
            if (!refusal.isEmpty()) {
                platform::current().messageBox(refusal, platform::MsgOkExclamation, importTitle());
                refused = true;
                break;
            }
        }
        got += n;
    }
    if (refused)
        return;
    // Cuts off the part of the buffer that was not filled, for a file that became shorter after
    // its size was taken.
    bytes.truncate(got);
    if (file.error() != QFileDevice::NoError) {
        platform::current().messageBox(QStringLiteral("Cannot read \"%1\": %2. Nothing was imported.")
                                      .arg(path, systemReason(file, errno)),
                                  platform::MsgOkExclamation, importTitle());
        return;
    }
    file.close();

    contacts::ReadResult read;
    {
        // busy and progress live only in this block, so both are gone before a message box opens
        // or the book is changed.
        platform::Busy busy;
        std::unique_ptr<Progress> progress;
        AddressBookWindow* window = attachedWindow();
        if (bytes.size() >= kProgressBytes && window) {
            progress = window->Open_Progress();
            progress->setCaption(importTitle());
            // Progress runs in KB rather than bytes, which keeps the numbers small for an int: a
            // file of 200 KB has the maximum 201.
            progress->setMaximum(static_cast<int>(bytes.size() / 1024 + 1));
        }
        read = contacts::readContacts(bytes, name, [&progress](qsizetype done) {
            if (progress)
                progress->setValue(static_cast<int>(done / 1024));
            platform::current().pumpEventsWhenDue();
        });
    }
    if (!read.error.isEmpty()) {
        platform::current().messageBox(read.error, platform::MsgOkExclamation, importTitle());
        return;
    }
    // What was typed while the file was read belongs to the record shown.
    if (AddressBookWindow* window = attachedWindow())
        window->Save_Current_Record();
    AddressStore& book = store();
    // Repeats go before the free places are counted, so they take none from new contacts.
    const int there = leaveOutWhatIsThere(read.records, book.Records);
    const QString thereText = there == 1 ? QStringLiteral("1 contact was already in the address book and was not added again.")
                                         : QStringLiteral("%1 contacts were already in the address book and were not added again.")
                                               .arg(there);
    if (read.records.isEmpty()) {
        platform::current().messageBox(
            there == 1 ? QStringLiteral("The contact in \"%1\" is already in the address book. Nothing was imported.").arg(name)
                       : QStringLiteral("All %1 contacts in \"%2\" are already in the address book. Nothing was imported.")
                             .arg(QString::number(there), name), // at once, so a "%1" in the name stays
            platform::MsgOkInformation, importTitle());
        return;
    }
    // With 32760 records in the book and 10 new contacts there is room for 7; those are appended
    // in file order and the message reports the other 3.
    const int room = kMaxRecords - book.RecordCount();
    const int total = static_cast<int>(read.records.size());
    const int taken = qMin(room, total);
    if (taken <= 0) {
        platform::current().messageBox(QStringLiteral("The address book is full: it holds %1 records, the most it can "
                                                 "hold. None of the %2 contacts in \"%3\" were imported.")
                                      .arg(kMaxRecords)
                                      .arg(total)
                                      .arg(name),
                                  platform::MsgOkExclamation, importTitle());
        return;
    }
    // Worked out before appending: afterwards RecordCount would give the last new record, not the
    // first.
    const int first = book.RecordCount() + 1;
    book.Records.reserve(book.RecordCount() + taken);
    for (int i = 0; i < taken; ++i)
        book.Records.append(std::move(read.records[i]));
    book.CurrentRecord = static_cast<qint16>(first);
    if (AddressBookWindow* window = attachedWindow())
        window->Show_Current_Record();

    QString message = taken == 1 ? QStringLiteral("Imported 1 contact.") : QStringLiteral("Imported %1 contacts.").arg(taken);
    if (taken < total)
        message += QStringLiteral("\n\n%1 more did not fit and were not imported: the address book holds at most %2 "
                                  "records.")
                       .arg(total - taken)
                       .arg(kMaxRecords);
    if (there > 0)
        message += QStringLiteral("\n\n") + thereText;
    if (!read.skipped.isEmpty())
        message += QStringLiteral("\n\nLeft out, having no place in the address book: %1.")
                       .arg(contacts::describeSkipped(read.skipped));
    if (!read.kept.isEmpty())
        message += QStringLiteral("\n\nKept for export, not shown in the address book: %1.")
                       .arg(contacts::describeSkipped(read.kept));
    platform::current().messageBox(message, platform::MsgOkInformation, importTitle());
}

void Export_Contacts()
{
    if (platform::isBusy())
        return;
    if (AddressBookWindow* window = attachedWindow())
        window->Save_Current_Record();
    if (store().RecordCount() <= 0) {
        platform::current().messageBox(QStringLiteral("The address book has no records to export."), platform::MsgOkInformation,
                                  exportTitle());
        return;
    }
    const platform::Platform::FileChoice choice = platform::current().chooseFileToSave(
        exportTitle(), contactFilters(), QDir(lastFolder()).filePath(QStringLiteral("Contacts.vcf")));
    if (choice.path.isEmpty())
        return;
    const ExportTarget target = exportTarget(choice.path, choice.filter);
    // Remembered even if the question below is answered with no.
    lastFolder() = QFileInfo(target.path).absolutePath();
    // The dialog asked about replacing the name it was given, not one with an extension added.
    if (target.path != choice.path && platform::current().fileExists(target.path)
        && platform::current().messageBox(QStringLiteral("\"%1\" already exists. Do you want to replace it?").arg(target.path),
                                     platform::MsgYesNoQuestion, exportTitle())
               != platform::ResultYes)
        return;
    exportContactsTo(target.path, target.format);
}

void exportContactsTo(const QString& path, Format format)
{
    if (platform::isBusy())
        return;
    // The export would be renamed over what a link points to, a device among them.
    if (const QString kind = common::notAFile(path); !kind.isEmpty()) {
        platform::current().messageBox(
            QStringLiteral("Cannot write \"%1\": it is %2, not a file. Nothing was exported.").arg(path, kind),
            platform::MsgOkExclamation, exportTitle());
        return;
    }
    giveUids(store().Records); // a card without one would not say who it is
    const QByteArray bytes = contacts::writeContacts(store().Records, format);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a file
    // already at path stays as it was when writing fails.
    QSaveFile file(path);
    errno = 0;
    // 0 means success, a positive number is an errno, and -1 a failure without one, for which
    // systemReason turns to the file's own text.
    const int err = file.open(QIODevice::WriteOnly) ? common::saveWhole(file, bytes) : (errno != 0 ? errno : -1);
    if (err != 0) {
        const QString reason = systemReason(file, err > 0 ? err : 0);
        file.cancelWriting();
        platform::current().messageBox(QStringLiteral("Cannot write \"%1\": %2. Nothing was exported.").arg(path, reason),
                                  platform::MsgOkExclamation, exportTitle());
        return;
    }
    platform::trace(u"committed", path);
    const int n = store().RecordCount();
    // arg replaces the lowest marker left, so with one contact the path goes to %2 at once, and
    // otherwise the number fills %1 first. The path comes last, so a "%1" in it stays as it is.
    platform::current().messageBox((n == 1 ? QStringLiteral("Exported 1 contact to \"%2\".")
                                      : QStringLiteral("Exported %1 contacts to \"%2\".").arg(n))
                                  .arg(path),
                              platform::MsgOkInformation, exportTitle());
}

} // namespace address
