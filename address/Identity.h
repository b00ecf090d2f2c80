#pragma once

#include "address/AddressStore.h"
#include "common/FieldFile.h"

#include <QList>
#include <QString>
#include <QStringList>

// Who each record is, kept beside ADDRESS.DAT (whose layout stays as it always was) in
// CONTACTS.DAT: a UID per record and, for a record imported from a card, that card's lines.
namespace address {

inline constexpr const char* kContactsFile = "CONTACTS.DAT";
// The layout CONTACTS.DAT is written in; a file of a later one is not read.
inline constexpr int kContactsLayout = 1;

// A new UID: a random UUID in the urn:uuid: form vCard 4.0 recommends.
QString newUid();
// Whether a text can be a record's UID: something, and nothing a card's line could not hold.
bool isUid(const QString& text);

// What a record holds, as 64-bit FNV-1a hashes (a UTF-16 unit a step, each field's length before
// it) of its fields as ADDRESS.DAT stores them (a double quote as U+201D): its name, and the
// other eleven. The same two are the same record; a record
// edited by another copy of the files still has one of them.
struct Fingerprint {
    quint64 name = 0;
    quint64 rest = 0;
    bool operator==(const Fingerprint&) const = default;
};
Fingerprint fingerprint(const AddressRecord& record);

// One record's entry in CONTACTS.DAT: its UID, the fingerprint it had when saved, its card.
struct Identity {
    QString uid;
    Fingerprint print;
    QStringList card;
};

// Gives the records their entries. When the file is in step (as many entries, each with its
// record's fingerprint, in order) each takes its own at once. Otherwise records are matched by
// content: the same fingerprint, then the same name, then the same other fields, each pass
// pairing in book order, so no entry serves two records. A record left without an entry, or
// whose entry's UID an earlier record already took, gets a new UID; entries left over belonged
// to records deleted elsewhere and are dropped.
void matchIdentities(QList<AddressRecord>& records, QList<Identity> entries);

// Every record without a UID gets one.
void giveUids(QList<AddressRecord>& records);

// The layout of CONTACTS.DAT (README and DESIGN.md show an example): a header of the layout and
// the record count, then for each record, in book order, one line of its UID, its fingerprint
// (two hex numbers) and the number of its card's lines, and those lines, each a text. A card
// line (and a UID) keeps its double quotes and percent signs as %22 and %25, so it reads back
// byte for byte.
// Each entry is found by its line, whatever the counts say, and its card is the texts after it
// up to its count or the next entry; texts between two entries past a card's count are that
// card's too. A file that does not hold to the layout throws a FileError once read to its end,
// with every entry found in `entries`.
void readContactsFile(common::FieldReader& in, QList<Identity>& entries);
void writeContactsFile(const QString& fileName, const QList<AddressRecord>& records);

// A card line or UID as CONTACTS.DAT holds it, and back.
QString storedText(const QString& line);
QString textFromStored(const QString& stored);

} // namespace address
