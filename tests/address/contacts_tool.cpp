// The contacts reader and writer from the command line, for the interoperability script:
//   contacts_tool export vcard4|vcard3|csv RECORDS.json OUT   (records: arrays of twelve strings)
//   contacts_tool import FILE                                  (prints {"records", "skipped", "error"})
//   contacts_tool roundtrip vcard4|vcard3 IN OUT [FIELD=VALUE]  (IN imported, a field set by its
//                                                              number, written to OUT as an export would)
#include "address/Contacts.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

using namespace address;

// Picks the command by its word and the number of arguments together, so a known word with a wrong
// count falls through to the usage text. Returns 0 when done, 2 for wrong usage or a file that
// does not open, and 3 when a roundtrip's input cannot be read as contacts.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name counts as an argument, so export with its three operands makes five.
    if (args.size() == 5 && args[1] == u"export") {
        const QString kind = args[2];
        // Any word other than csv and vcard3 means vCard 4 here.
        const contacts::Format format = kind == u"csv"      ? contacts::Format::Csv
                                        : kind == u"vcard3" ? contacts::Format::VCard3
                                                            : contacts::Format::VCard4;
        QFile in(args[3]);
        if (!in.open(QIODevice::ReadOnly))
            return 2;
        QList<AddressRecord> records;
        // Text that is not a JSON array gives an empty one, so the export then holds no records.
        for (const QJsonValue& row : QJsonDocument::fromJson(in.readAll()).array()) {
            std::array<QString, AddressRecord::fieldCount> fields;
            // A row that is too short, or an entry that is not a string, gives an empty field.
            for (int f = 0; f < AddressRecord::fieldCount; ++f)
                fields[f] = row.toArray().at(f).toString();
            records += AddressRecord::fromFields(fields);
        }
        QFile out(args[4]);
        if (!out.open(QIODevice::WriteOnly))
            return 2;
        out.write(contacts::writeContacts(records, format));
        return 0;
    }
    if ((args.size() == 5 || args.size() == 6) && args[1] == u"roundtrip") {
        QFile in(args[3]);
        if (!in.open(QIODevice::ReadOnly))
            return 2;
        contacts::ReadResult read = contacts::readContacts(in.readAll(), args[3]);
        // Checked before OUT is opened, since opening it for writing would empty a file already
        // there.
        if (!read.error.isEmpty())
            return 3;
        if (args.size() == 6)
            for (AddressRecord& r : read.records)
                r.setField(args[5].section(u'=', 0, 0).toInt(), args[5].section(u'=', 1));
        QFile out(args[4]);
        if (!out.open(QIODevice::WriteOnly))
            return 2;
        out.write(contacts::writeContacts(read.records, args[2] == u"vcard3" ? contacts::Format::VCard3
                                                                              : contacts::Format::VCard4));
        return 0;
    }
    if (args.size() == 3 && args[1] == u"import") {
        QFile in(args[2]);
        if (!in.open(QIODevice::ReadOnly))
            return 2;
        // A read error is no failure of the command: it is printed in the result beside the
        // records, and the status is still 0.
        const contacts::ReadResult read = contacts::readContacts(in.readAll(), args[2]);
        QJsonArray records;
        for (const AddressRecord& r : read.records) {
            QJsonArray fields;
            for (int f = 0; f < AddressRecord::fieldCount; ++f)
                fields.append(r.field(f));
            records.append(fields);
        }
        QJsonObject result{{"records", records}, {"skipped", QJsonArray::fromStringList(read.skipped)}, {"error", read.error}};
        const QByteArray json = QJsonDocument(result).toJson(QJsonDocument::Compact);
        // Written by length and without a line end, so the output is the JSON alone.
        fwrite(json.constData(), 1, json.size(), stdout);
        return 0;
    }
    fprintf(stderr, "usage: contacts_tool export vcard4|vcard3|csv RECORDS.json OUT | import FILE | roundtrip vcard4|vcard3 "
                    "IN OUT [FIELD=VALUE]\n");
    return 2;
}
