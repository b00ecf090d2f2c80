// Contacts import and export of a full book (32767 records) through the real window (progress
// window, event pump, display), beside the bare parse and write and beside the load of
// ADDRESS.DAT holding the same records. Run under an X display (bench/run-benchmarks.sh does).
// Prints medians in milliseconds.
#include "bench/BenchBook.h"
#include "bench/BenchTiming.h"
#include "address/forms/AddressForms.h"
#include "address/AddressStore.h"
#include "address/Contacts.h"
#include "address/ContactsCommands.h"
#include "address/forms/frmAddressBook.h"
#include "testing/TempDataDir.h"
#include "platform_qt/QtPlatform.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>

using namespace address;
using bench::median;
using bench::timeMs;

namespace {

// The real platform, but its boxes are counted instead of waiting for a click.
class BenchPlatform : public platform::qt::QtPlatform {
public:
    BenchPlatform() : platform::qt::QtPlatform(QStringLiteral("bench")) {}
    // Returns at once, so a timed call never stops for a click. Only the latest prompt is kept,
    // since each box overwrites the one before, and main compares it with the text expected after
    // an import.
    int messageBox(const QString& prompt, int, const QString&) override
    {
        last = prompt;
        return platform::ResultOk;
    }
    QString last;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int runs = bench::runsFrom(argc, argv);
    testing::TempDataDir dir;
    BenchPlatform platform;
    const QList<AddressRecord> book = bench::fullBook();
    const QString vcf = dir.path("book.vcf"), csv = dir.path("book.csv");
    store() = AddressStore{};
    store().Records = book;
    store().CurrentRecord = 1;
    Save_Address_Book();
    // Held in memory because the file does not last through a run: closing the window saves over
    // it, and each import pass deletes it.
    const QByteArray saved = [&] {
        QFile f(dir.path("ADDRESS.DAT"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    // One sample a run in each; the V vectors hold vCard times and the C vectors CSV times.
    std::vector<double> load, exportV, exportC, writeV, importV, importC, parseV, parseC;
    qint64 vcfBytes = 0, csvBytes = 0;
    for (int i = 0; i < runs; ++i) {
        // The same records from ADDRESS.DAT, through the window.
        {
            // The inner block closes the file, which flushes it, before openAddressBook reads it.
            QFile f(dir.path("ADDRESS.DAT"));
            f.open(QIODevice::WriteOnly);
            f.write(saved);
        }
        // Emptied outside the timer, so that freeing the previous run's records is not counted as
        // loading.
        store() = AddressStore{};
        load.push_back(timeMs([] { openAddressBook(); }));
        if (store().RecordCount() != kMaxRecords)
            qFatal("load failed");
        exportV.push_back(timeMs([&] { exportContactsTo(vcf, contacts::Format::VCard4); }));
        exportC.push_back(timeMs([&] { exportContactsTo(csv, contacts::Format::Csv); }));
        writeV.push_back(timeMs([&] { (void)contacts::writeContacts(store().Records, contacts::Format::VCard4); }));
        // Each tuple ties a file to its two result vectors, so the vCard and CSV passes run the
        // same steps.
        for (auto [path, bare, through] : {std::tuple{vcf, &parseV, &importV}, std::tuple{csv, &parseC, &importC}}) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            const QByteArray bytes = f.readAll();
            (path == vcf ? vcfBytes : csvBytes) = bytes.size();
            // The bytes are already in memory, so this time leaves out reading the file, but it
            // includes freeing the parsed records.
            bare->push_back(timeMs([&] {
                if (contacts::readContacts(bytes, QStringLiteral("book")).records.size() != kMaxRecords)
                    qFatal("parse failed");
            }));
            // Into the open window, emptied first.
            forms().addressBook->unload();
            // The order matters: unload saves the full book, so deleting the file any earlier
            // would let that save bring it back, and the import would then start from a full book
            // instead of an empty one.
            QFile::remove(dir.path("ADDRESS.DAT"));
            store() = AddressStore{};
            openAddressBook();
            through->push_back(timeMs([&] { importContactsFrom(path); }));
            // The count in the text is a literal, so it must change along with kMaxRecords.
            if (store().RecordCount() != kMaxRecords || platform.last != QStringLiteral("Imported 32767 contacts."))
                qFatal("import failed: %s", qPrintable(platform.last));
        }
        // Closing saves the book again, untimed; the events left over are then handled here and
        // not inside the next run's load.
        forms().addressBook->unload();
        QCoreApplication::processEvents();
    }
    QTextStream out(stdout);
    out << "book_bytes " << saved.size() << "\nvcf_bytes " << vcfBytes << "\ncsv_bytes " << csvBytes << "\n";
    out << "window_load_ms " << median(load) << "\n";
    out << "window_import_vcard_ms " << median(importV) << "\n";
    out << "bare_parse_vcard_ms " << median(parseV) << "\n";
    out << "window_import_csv_ms " << median(importC) << "\n";
    out << "bare_parse_csv_ms " << median(parseC) << "\n";
    out << "export_vcard_ms " << median(exportV) << "\n";
    out << "bare_write_vcard_ms " << median(writeV) << "\n";
    out << "export_csv_ms " << median(exportC) << "\n";
    return 0;
}
