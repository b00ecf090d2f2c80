// Address book load, save and sort at the largest book. Prints medians in milliseconds.
#include "bench/BenchTiming.h"
#include "address/AddressStore.h"
#include "address/SortReference.h"
#include "testing/TempDataDir.h"
#include "testing/ScriptedPlatform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>
#include <algorithm>

using namespace address;
using bench::median;
using bench::timeMs;

namespace {

// Builds n records from a generator with a fixed seed, so repeated runs of one build measure the
// same book. Names come from 10 first and 8 last names, at most 80 different ones, so a book of
// more than 80 records must hold equal names and the sorts have ties to order.
QList<AddressRecord> makeBook(int n)
{
    static const char* first[] = {"Ann", "Bob", "Cy", "Dora", "Eve", "Finn", "Gus", "Hana", "Ivo", "Jo"};
    // One name is not ASCII, which is why the names are read through fromUtf8.
    static const char* last[] = {"Smith", "Jones", "Nguyen", "Garcia", "Müller", "Okafor", "Rossi", "Kim"};
    QRandomGenerator rng(42);
    QList<AddressRecord> book(n);
    for (AddressRecord& r : book) {
        r.setField(AddressRecord::Name, QString::fromUtf8(first[rng.bounded(10)]) + ' ' + QString::fromUtf8(last[rng.bounded(8)]));
        r.setField(AddressRecord::Company, QStringLiteral("Company %1").arg(rng.bounded(5000)));
        // Padded with zeros to four digits: 42 gives 555-0042.
        r.setField(AddressRecord::Phone, QStringLiteral("555-%1").arg(rng.bounded(10000), 4, 10, QChar('0')));
        r.setField(AddressRecord::Email, QStringLiteral("person%1@example.org").arg(rng.bounded(100000)));
        r.setField(AddressRecord::Address1, QStringLiteral("%1 High Street").arg(rng.bounded(300)));
        r.setField(AddressRecord::Address2, QStringLiteral("Springfield"));
        r.setField(AddressRecord::Memo, QStringLiteral("Met at the fair.\r\nCall back in spring."));
    }
    return book;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = bench::runsFrom(argc, argv);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform; // boxes recorded, not shown; the pump runs as in the program

    const QList<AddressRecord> book = makeBook(kMaxRecords);
    std::vector<double> save, load, fast, literal;
    for (int i = 0; i < runs; ++i) {
        // Each run starts from the same book, put back outside the timed call because the last
        // load replaced the store.
        store().Records = book;
        store().CurrentRecord = 1;
        save.push_back(timeMs([] { Save_Address_Book(); }));
        // Emptied first, so the count checked after the load cannot come from records left in
        // memory.
        store() = AddressStore{};
        load.push_back(timeMs([] { Load_Address_Book(); }));
        if (store().RecordCount() != kMaxRecords || !platform.boxes.isEmpty())
            qFatal("load did not give the book back");

        // Keys are built before the clock starts; the sort times leave this work out.
        std::vector<QString> keys;
        for (const AddressRecord& r : book)
            keys.push_back(sortKey(r.field(AddressRecord::Name)));
        std::vector<int> a, b;
        fast.push_back(timeMs([&] { a = sortOrder(keys); }));
        // Only the first three runs time the literal sort; in later ones b stays empty, so the
        // comparison below needs the same limit.
        if (i < 3)
            literal.push_back(timeMs([&] { b = exchangeSortOrder(keys); }));
        if (i < 3 && a != b)
            qFatal("fast and literal sorts differ");
    }
    const QFileInfo file(dir.path("ADDRESS.DAT"));
    QTextStream out(stdout);
    out << "address book of " << kMaxRecords << " records, " << file.size() << " bytes; medians of " << runs
        << " runs (literal sort: " << literal.size() << ")\n";
    // With an even number of runs the median is the upper of the two middle times.
    out << QString("%1 %2\n").arg("save", -28).arg(median(save), 10, 'f', 1) << QString("%1 %2\n").arg("load", -28).arg(median(load), 10, 'f', 1)
        << QString("%1 %2\n").arg("sort, fast", -28).arg(median(fast), 10, 'f', 1)
        << QString("%1 %2\n").arg("sort, literal exchange", -28).arg(median(literal), 10, 'f', 1)
        << QString("%1 %2x\n").arg("literal / fast", -28).arg(median(literal) / median(fast), 10, 'f', 0);
    return 0;
}
