#pragma once

#include "address/AddressStore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Contacts in the formats other programs use: vCard (2.1, 3.0, 4.0) and CSV with a header row.
// QtCore only: the window glue lives in ContactsCommands.
namespace address::contacts {

enum class Format { VCard4, VCard3, Csv };

// What a file gave: the records to append (each with its card's UID, when it has one, and its
// card's lines, when our own card of it would say less), the items that had no place and were
// left out ("photo" once per photo too long to keep, "group" for a card of a group), and the
// data kept with a card for its export but never shown ("photo"), so the user can be told. A
// non-empty error means the file is refused whole and records is empty.
struct ReadResult {
    QList<AddressRecord> records;
    QStringList skipped;
    QStringList kept;
    QString error;
};

// Called now and then while reading with the number of bytes read so far.
using ReadProgress = std::function<void(qsizetype done)>;

// Reads vCard or CSV, whichever the bytes hold. `name` is the file's name for messages.
ReadResult readContacts(const QByteArray& bytes, const QString& name, const ReadProgress& progress = {});

QByteArray writeContacts(const QList<AddressRecord>& records, Format format);
// One record's card (BEGIN to END, CR LF line ends), in the version its kept card has (3.0 stays
// 3.0, so a server's lines go back as they came), 4.0 for a record made here.
QByteArray writeCard(const AddressRecord& record);

// "2 photos, 1 sound": what was left out, counted by kind.
QString describeSkipped(const QStringList& skipped);

// A physical line longer than this is not contact data, unless it holds data that is left out
// anyway (a photo, say).
inline constexpr qsizetype kMaxLineBytes = 1024 * 1024;

// Enough of a file's start to tell whether it may hold contacts: a BEGIN:VCARD or a header row.
inline constexpr qsizetype kStartBytes = 64 * 1024;

// Why a file is no file of contacts, as far as its first kStartBytes tell; empty when it may be
// one. `whole` says the bytes are all the file holds. readContacts asks this first, so a large
// file of something else is refused before it is decoded.
QString refusalFromStart(QByteArrayView start, const QString& name, bool whole);

// --- Shared by the vCard and CSV readers.

// The text of the file: UTF-8 when it is that, Windows-1252 when not. Empty with *error set
// when neither fits (a file that says it is UTF-8 but is not).
struct FileText {
    bool utf8 = true;
    QString error;
};
FileText examineText(QByteArrayView bytes, bool mustBeUtf8);
QString decodeText(QByteArrayView bytes, bool utf8);

// Line breaks of any kind become CR LF, the memo's own; NULs are dropped.
QString tidyText(QString text);

// The five address lines from the parts of a postal address; lines beyond five join the last.
using Fields = std::array<QString, AddressRecord::fieldCount>;
void setAddressLines(AddressRecord& record, const QStringList& lines);
void setAddressLines(Fields& fields, const QStringList& lines);
QStringList addressLines(const QString& poBox, const QString& extended, const QString& street, const QString& city,
                         const QString& region, const QString& code, const QString& country);

// "Label: value" lines kept in the memo after what it already holds; memoLine is the line.
QString memoLine(const QString& label, const QString& value);
void appendMemo(AddressRecord& record, const QString& label, const QString& value);
void appendMemo(QString& memo, const QString& label, const QString& value);

// A vCard content line (its first physical line will do) whose value is left out however long
// it is: base64 data, or a photo, logo, sound or key given as a data: URI.
bool isLeftOutData(QByteArrayView line);
// Whether a CSV file's first row, as far as `start` holds it, names a column of contact data.
bool csvStartNamesContacts(QByteArrayView start, bool whole);

QByteArray writeVCards(const QList<AddressRecord>& records, Format version);
ReadResult readVCards(const QByteArray& bytes, const QString& name, const ReadProgress& progress);
QByteArray writeCsv(const QList<AddressRecord>& records);
ReadResult readCsv(const QByteArray& bytes, const QString& name, const ReadProgress& progress);

} // namespace address::contacts
