// Address book load and save of a full book through the real window (progress window, event
// pump, placement), against the bare parse and write without windows, in the same run.
// Run under an X display (bench/run-benchmarks.sh does). Prints medians in milliseconds.
#include "address/forms/AddressForms.h"
#include "bench/BenchBook.h"
#include "bench/BenchTiming.h"
#include "address/AddressStore.h"
#include "address/forms/frmAddressBook.h"
#include "address/forms/frmAddressSearch.h"
#include "testing/TempDataDir.h"
#include "platform_qt/QtPlatform.h"
#include "testing/ScriptedPlatform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>

using namespace address;
using bench::median;
using bench::timeMs;

namespace {

// No windows, no event pump: only the parse and the write.
class BarePlatform : public testing::ScriptedPlatform {
public:
    void pumpEvents() override {}
};

void fillBook()
{
    store() = AddressStore{};
    store().Records = bench::fullBook();
    store().CurrentRecord = 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int runs = bench::runsFrom(argc, argv);
    testing::TempDataDir dir;

    std::vector<double> bareSave, bareLoad, windowLoad, windowSave, searchFill;
    for (int i = 0; i < runs; ++i) {
        {
            BarePlatform bare;
            fillBook();
            bareSave.push_back(timeMs([] { Save_Address_Book(); }));
            store() = AddressStore{};
            bareLoad.push_back(timeMs([] { Load_Address_Book(); }));
            if (store().RecordCount() != kMaxRecords)
                qFatal("bare load failed");
        }
        {
            platform::qt::QtPlatform platform(QStringLiteral("bench"));
            // From an empty store, as the bare load and a first opening start: freeing the
            // bare load's records is no part of the window's load.
            store() = AddressStore{};
            windowLoad.push_back(timeMs([] { openAddressBook(); }));
            if (store().RecordCount() != kMaxRecords)
                qFatal("window load failed");
            searchFill.push_back(timeMs([] {
                forms().addressBook->mnuRecordSearch_Click();
                QCoreApplication::processEvents();
            }));
            if (!forms().search || !forms().search->isVisible())
                qFatal("the search window did not open");
            forms().search->unload();
            windowSave.push_back(timeMs([] { forms().addressBook->unload(); }));
            QCoreApplication::processEvents();
        }
    }
    QTextStream out(stdout);
    out << "book_bytes " << QFileInfo(dir.path("ADDRESS.DAT")).size() << "\n";
    out << "bare_load_ms " << median(bareLoad) << "\n";
    out << "window_load_ms " << median(windowLoad) << "\n";
    out << "bare_save_ms " << median(bareSave) << "\n";
    out << "window_save_ms " << median(windowSave) << "\n";
    out << "search_fill_ms " << median(searchFill) << "\n";
    return 0;
}
