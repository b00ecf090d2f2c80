/*
 * Prints address records on a printer surface, either the current one or the whole book. Both
 * commands pass a callback to platform::runPrintJob, which hands them the surface; the callback
 * calls PrintSetup first, writes each record through the same block layout and finishes with
 * EndDoc. Records come from the shared store and are numbered from 1. Printing the whole book
 * moves the store's CurrentRecord along as it goes, so it also has to put the old number back.
 */
#include "address/AddressPrint.h"

#include <cmath>

namespace address {

using platform::PrinterSurface;

void printRecordBlock(PrinterSurface& p, const AddressRecord& r)
{
    const auto pair = [&](const char* left, int leftField, const char* right, int rightField) {
        p.Print(QString::fromLatin1(left));
        p.Print(r.field(leftField));
        p.SetCurrentX(p.ScaleWidth() / 2);
        p.Print(QString::fromLatin1(right));
        p.PrintLine(r.field(rightField));
    };
    pair("Name: ", AddressRecord::Name, "Company: ", AddressRecord::Company);
    pair("Phone: ", AddressRecord::Phone, "Work Phone: ", AddressRecord::WorkPhone);
    pair("Email: ", AddressRecord::Email, "Fax: ", AddressRecord::Fax);
    p.PrintLine(QStringLiteral("Address: "));
    for (int f = AddressRecord::Address1; f <= AddressRecord::Address5; ++f)
        p.PrintLine(r.field(f));
    p.PrintLine(QStringLiteral("\n"));
    if (!r.field(AddressRecord::Memo).isEmpty()) {
        p.PrintLine(QStringLiteral("Memo: "));
        p.PrintLine(r.field(AddressRecord::Memo));
        p.PrintLine(QStringLiteral("\n"));
    }
}

// Works on twice the height as a whole number, because 2/3 of h is 2h/3, and the integer division
// then drops the remainder. A height of 1000 gives 2000 / 3 = 666, and 15840 gives 31680 / 3 =
// 10560.
double pageBreakHeight(double scaleHeight)
{
    const auto doubled = static_cast<qint64>(std::nearbyint(scaleHeight * 2));
    return static_cast<double>(doubled / 3);
}

void PrintCurrentRecord()
{
    platform::runPrintJob([](PrinterSurface& p) {
        p.PrintSetup(QString());
        const AddressStore& book = store();
        if (book.CurrentRecord < 1 || book.CurrentRecord > book.RecordCount())
            throw platform::PrintError(QStringLiteral("no record to print"));
        printRecordBlock(p, book.Record(book.CurrentRecord));
        p.EndDoc();
    });
}

void PrintAllRecords()
{
    AddressStore& book = store();
    const qint16 remembered = book.CurrentRecord;
    platform::runPrintJob([&](PrinterSurface& p) {
        // Put back the record the window shows, also when printing fails half-way.
        struct Restore {
            AddressStore& book;
            qint16 value;
            ~Restore() { book.CurrentRecord = value; }
        } restore{book, remembered};
        p.PrintSetup(QString());
        const int count = book.RecordCount();
        for (int i = 1; i <= count; ++i) {
            book.CurrentRecord = static_cast<qint16>(i);
            printRecordBlock(p, book.Record(i));
            if (p.CurrentY() > pageBreakHeight(p.ScaleHeight())) {
                p.NewPage();
            } else if (i != count) {
                p.PrintLine(QStringLiteral("\n"));
                p.Line(p.ScaleWidth(), p.CurrentY());
                p.PrintLine(QStringLiteral("\n"));
            }
        }
        // Done here so the number is already back when EndDoc runs; the guard sets the same value
        // again as the callback ends.
        book.CurrentRecord = remembered;
        p.EndDoc();
    });
}

} // namespace address
