#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace address {

// One contact: twelve text fields, in the order of the file, the window and print. The fields
// are kept end to end in one string: a full book is 32767 of these.
struct AddressRecord {
    enum FieldIndex { Name, Company, Phone, WorkPhone, Email, Fax, Address1, Address2, Address3, Address4, Address5, Memo };
    static constexpr int fieldCount = 12;

    // A record of these fields; fields past `count` are empty.
    static AddressRecord fromFields(const std::array<QString, fieldCount>& fields, int count = fieldCount);

    QString field(int i) const { return text.mid(begin(i), ends[i] - begin(i)); }
    QStringView fieldView(int i) const { return QStringView(text).sliced(begin(i), ends[i] - begin(i)); }
    void setField(int i, const QString& value);
    // New values for every field; the record stays who it is (uid and card are kept).
    void setFields(const std::array<QString, fieldCount>& fields);
    // The same twelve fields. Who a record is (uid, card) is asked of those.
    bool operator==(const AddressRecord& other) const { return ends == other.ends && text == other.text; }

    // Who the record is, kept in CONTACTS.DAT beside the book: its UID ("urn:uuid:..." when it
    // was made here, else its card's own), and the content lines of the card it was imported
    // from, unfolded, as they were read. The lines are kept only when the card holds more than
    // our own card of the record would say; export writes them back merged with the fields.
    QString uid;
    QStringList card;

private:
    int begin(int i) const { return i == 0 ? 0 : static_cast<int>(ends[i - 1]); }

    QString text;
    std::array<quint32, fieldCount> ends{};
};

inline constexpr int kMaxRecords = 32767;

// The address book in memory, for the whole run. Its members are all named in the style of
// the historical three (Records, RecordCount, CurrentRecord).
struct AddressStore {
    QList<AddressRecord> Records; // record i (from 1) is Records[i - 1]
    qint16 CurrentRecord = 0;

    qint16 RecordCount() const { return static_cast<qint16>(Records.size()); }
    // Good until Records next grows, shrinks or is sorted: do not keep it across a command.
    AddressRecord& Record(int index) { return Records[index - 1]; }
    const AddressRecord& Record(int index) const { return Records[index - 1]; }
};

AddressStore& store();

// The progress window of a load or save, shown and centred while it exists.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void setCaption(const QString& caption) = 0;
    virtual void setMaximum(int maximum) = 0;
    virtual void setValue(int value) = 0;
};

// What the store needs from the address book window. The window attaches itself when it loads
// and detaches when it unloads or is deleted; with none attached the store works alone.
class AddressBookWindow {
public:
    virtual ~AddressBookWindow() = default;
    // Copy the displayed fields into Records(CurrentRecord), and display that record.
    virtual void Save_Current_Record() = 0;
    virtual void Show_Current_Record() = 0;
    virtual std::unique_ptr<Progress> Open_Progress() = 0;
};
AddressBookWindow* attachedWindow();
void attachWindow(AddressBookWindow* window);
void detachWindow(AddressBookWindow* window);

inline constexpr const char* kAddressFile = "ADDRESS.DAT";

void Load_Address_Book();
// Whether ADDRESS.DAT (and CONTACTS.DAT beside it) were written.
bool Save_Address_Book();
// Appends an empty record and makes it current; a full book says so and changes nothing.
bool Add_Record();
void Delete_Current_Record();
// The whole command: commit, sort by name, display, report.
void Sort_Records();

// The sort key of a name: upper case, compared by character code.
QString sortKey(const QString& name);
// The order in which the exchange sort leaves the records (a permutation of 0..n-1: position
// i of the result holds old record order[i]), found in O(n log n).
std::vector<int> sortOrder(const std::vector<QString>& keys);

} // namespace address
