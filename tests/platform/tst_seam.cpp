#include "platform/Platform.h"
#include "platform/PrinterSurface.h"
#include "testing/RecordingPrinter.h"
#include "testing/ScriptedPlatform.h"

#include <QTest>

// A double installed inside another's lifetime gives the outer one back when it goes.
class TestSeam : public QObject {
    Q_OBJECT
private slots:
    void nestedPlatformRestoresTheOuter()
    {
        ui::ScriptedPlatform outer;
        {
            ui::ScriptedPlatform inner;
            QCOMPARE(&ui::platform(), static_cast<ui::Platform*>(&inner));
        }
        QCOMPARE(&ui::platform(), static_cast<ui::Platform*>(&outer));
    }

    void nestedPrinterRestoresTheOuter()
    {
        ui::ScriptedPlatform platform;
        ui::RecordingPrinter outer;
        {
            ui::RecordingPrinter inner;
            QCOMPARE(&common::printer(), static_cast<common::PrinterSurface*>(&inner));
        }
        QCOMPARE(&common::printer(), static_cast<common::PrinterSurface*>(&outer));
        QVERIFY(common::runPrintJob([](common::PrinterSurface& surface) { surface.PrintLine("x"); }));
        QVERIFY(platform.boxes.isEmpty());
    }

    void lastOneGoneLeavesNone()
    {
        {
            ui::ScriptedPlatform platform;
            ui::RecordingPrinter printer;
        }
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ui::platform());
        QVERIFY_THROWS_EXCEPTION(common::PrintError, common::printer());
    }
};

QTEST_GUILESS_MAIN(TestSeam)
#include "tst_seam.moc"
