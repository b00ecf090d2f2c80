/*
 * Keeps the address book in memory and moves it to and from ADDRESS.DAT, with who each record is
 * stored beside it in CONTACTS.DAT. The data file is a header of record count and current record,
 * then the twelve fields of each record in turn; loading reads that sequence and saving writes it.
 * Identities are matched to the records after a load and written only after the book itself was
 * saved. Editing and sorting work on the one shared store, with record numbers from 1 over a list
 * from 0. The displayed record and the progress window are reached through the attached window, if
 * there is one.
 */
#include "address/AddressStore.h"
#include "address/Identity.h"
#include "platform/Busy.h"

#include "common/DataDir.h"
#include "common/FieldFile.h"
#include "common/FileErrorRule.h"
#include "platform/Platform.h"

namespace address {

using common::Field;
using common::FileError;

// Joins the fields and notes where each one ends, so a field starts where the one before it
// stopped. "Ann" and "Acme" with a count of 2 give the text "AnnAcme" and the ends 3, 7, 7 and so
// on, which makes the other ten fields empty.
AddressRecord AddressRecord::fromFields(const std::array<QString, fieldCount>& fields, int count)
{
    AddressRecord r;
    qsizetype total = 0;
    for (int i = 0; i < count; ++i)
        total += fields[i].size();
    r.text.reserve(total);
    for (int i = 0; i < fieldCount; ++i) {
        if (i < count)
            r.text += fields[i];
        r.ends[i] = static_cast<quint32>(r.text.size());
    }
    return r;
}

void AddressRecord::setFields(const std::array<QString, fieldCount>& fields)
{
    // Only text and ends are taken from the new record; assigning it whole would wipe uid and
    // card.
    AddressRecord made = fromFields(fields);
    text = std::move(made.text);
    ends = made.ends;
}

void AddressRecord::setField(int i, const QString& value)
{
    // Start and difference in length come from the old ends, so both are worked out before those
    // change. With ends 3, 7, 7, setting field 0 to "Anna" gives a delta of 1 and the ends 4, 8,
    // 8; a shorter value gives a negative delta.
    const int from = begin(i);
    const qsizetype delta = value.size() - (ends[i] - from);
    text.replace(from, ends[i] - from, value);
    for (int j = i; j < fieldCount; ++j)
        ends[j] = static_cast<quint32>(ends[j] + delta);
}

AddressStore& store()
{
    static AddressStore book;
    return book;
}

namespace {
AddressBookWindow* attached = nullptr;
}

AddressBookWindow* attachedWindow()
{
    return attached;
}

void attachWindow(AddressBookWindow* window)
{
    attached = window;
}

void detachWindow(AddressBookWindow* window)
{
    // A window that detaches late does not remove one that attached after it.
    if (attached == window)
        attached = nullptr;
}

namespace {

std::unique_ptr<Progress> openProgress()
{
    return attached ? attached->Open_Progress() : nullptr;
}

void saveCurrentRecord()
{
    if (attached)
        attached->Save_Current_Record();
}

void showCurrentRecord()
{
    if (attached)
        attached->Show_Current_Record();
}

const QString& fileName()
{
    static const QString name = QString::fromLatin1(kAddressFile);
    return name;
}

const QString& contactsFileName()
{
    static const QString name = QString::fromLatin1(kContactsFile);
    return name;
}

// The records' UIDs and cards from CONTACTS.DAT, matched again by content when it is out of step.
void loadIdentities(AddressStore& book)
{
    QList<Identity> entries;
    if (!book.Records.isEmpty())
        common::runFileOperation(common::FileOp::Read, contactsFileName(), [&] {
            common::FieldReader in(contactsFileName());
            readContactsFile(in, entries);
        });
    // Runs whether or not the file could be read, with what entries then holds.
    matchIdentities(book.Records, std::move(entries));
}

} // namespace

void Load_Address_Book()
{
    AddressStore& book = store();
    platform::Busy busy;
    common::makeDataDirectoryCurrent();
    std::unique_ptr<Progress> progress;
    common::runFileOperation(common::FileOp::Read, fileName(), [&] {
        common::FieldReader in(fileName());
        const qint16 count = in.readInt16();
        qint16 current = in.readInt16();
        if (count < 0)
            throw FileError(FileError::TypeMismatch,
                            QStringLiteral("The address book \"%1\" is damaged: its header gives %2 records. "
                                           "The book opens empty.")
                                .arg(fileName())
                                .arg(count));
        // A current record outside the book would display nothing that exists.
        if (count > 0 && (current < 1 || current > count))
            current = 1;
        book.CurrentRecord = current;

        progress = openProgress();
        if (progress)
            progress->setMaximum(count);
        // The list has its full length from the start, so when a read fails half-way the records
        // after that point are there but empty, and RecordCount still agrees with the header.
        book.Records = QList<AddressRecord>(count);
        for (int i = 1; i <= count; ++i) {
            std::array<QString, AddressRecord::fieldCount> fields;
            int read = 0;
            try {
                for (; read < AddressRecord::fieldCount; ++read)
                    fields[read] = in.readText();
            } catch (const FileError&) {
                book.Record(i) = AddressRecord::fromFields(fields, read); // the fields read so far stay
                throw;
            }
            book.Record(i) = AddressRecord::fromFields(fields);
            if (progress)
                progress->setValue(i);
            platform::current().pumpEventsWhenDue();
        }
    });
    loadIdentities(book);
}

bool Save_Address_Book()
{
    AddressStore& book = store();
    giveUids(book.Records);
    platform::Busy busy;
    common::makeDataDirectoryCurrent();
    std::unique_ptr<Progress> progress = openProgress();
    if (progress) {
        progress->setCaption(QStringLiteral("Saving Address Book"));
        progress->setMaximum(book.RecordCount());
    }
    const bool saved = common::runFileOperation(common::FileOp::Write, fileName(), [&] {
        // The encoding from every field first, so each line goes to the file as it is made.
        common::TextChoice texts;
        for (const AddressRecord& r : book.Records)
            for (int f = 0; f < AddressRecord::fieldCount; ++f)
                texts.add(r.fieldView(f));
        common::FieldWriter out(fileName(), texts);
        out.writeLine({Field::ofInteger(book.RecordCount()), Field::ofInteger(book.CurrentRecord)});
        for (int i = 1; i <= book.RecordCount(); ++i) {
            const AddressRecord& r = book.Record(i);
            for (int f = 0; f < AddressRecord::fieldCount; ++f)
                out.writeLine({Field::ofText(r.field(f))});
            if (progress)
                progress->setValue(i);
            platform::current().pumpEventsWhenDue();
        }
        out.close();
    });
    // Written only beside the book it describes: after a failed save the old pair stays a pair.
    return saved
           && common::runFileOperation(common::FileOp::Write, contactsFileName(),
                                       [&] { writeContactsFile(contactsFileName(), book.Records); });
}

bool Add_Record()
{
    AddressStore& book = store();
    // RecordCount is a qint16 and 32767 is its highest value, so one record more would turn the
    // count negative.
    if (book.RecordCount() >= kMaxRecords) {
        platform::current().messageBox(
            QStringLiteral("The address book is full: it holds %1 records, the most it can hold. "
                           "Delete a record before adding another.")
                .arg(kMaxRecords),
            platform::MsgOkExclamation, QStringLiteral("Address Book"));
        return false;
    }
    book.Records.append(AddressRecord{});
    book.Records.last().uid = newUid();
    book.CurrentRecord = book.RecordCount();
    return true;
}

void Delete_Current_Record()
{
    AddressStore& book = store();
    if (book.RecordCount() < 1 || book.CurrentRecord < 1 || book.CurrentRecord > book.RecordCount())
        return;
    book.Records.removeAt(book.CurrentRecord - 1);
    // The number stays, so the record after the deleted one becomes current. Deleting the last of
    // 3 moves it from 3 to 2, and deleting the only record leaves 0.
    if (book.RecordCount() < book.CurrentRecord)
        book.CurrentRecord -= 1;
}

void Sort_Records()
{
    // What was typed goes into its record before the records change places. CurrentRecord keeps
    // its number, so afterwards the window shows whichever record has come to that position.
    saveCurrentRecord();
    AddressStore& book = store();
    if (book.RecordCount() > 1) {
        std::vector<QString> keys;
        keys.reserve(book.RecordCount());
        for (const AddressRecord& r : book.Records)
            keys.push_back(sortKey(r.field(AddressRecord::Name)));
        const std::vector<int> order = sortOrder(keys);
        QList<AddressRecord> sorted;
        sorted.reserve(book.RecordCount());
        // order names each old position once, so no record is moved from twice.
        for (int i : order)
            sorted.append(std::move(book.Records[i]));
        book.Records = std::move(sorted);
    }
    showCurrentRecord();
    platform::current().messageBox(QStringLiteral("Done Sorting records!"), platform::MsgOkInformation, QStringLiteral("Completed!"));
}

} // namespace address
