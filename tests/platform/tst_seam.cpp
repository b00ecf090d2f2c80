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
        testing::ScriptedPlatform outer;
        {
            testing::ScriptedPlatform inner;
            QCOMPARE(&platform::current(), static_cast<platform::Platform*>(&inner));
        }
        QCOMPARE(&platform::current(), static_cast<platform::Platform*>(&outer));
    }

    void nestedPrinterRestoresTheOuter()
    {
        testing::ScriptedPlatform platform;
        testing::RecordingPrinter outer;
        {
            testing::RecordingPrinter inner;
            QCOMPARE(&platform::printer(), static_cast<platform::PrinterSurface*>(&inner));
        }
        QCOMPARE(&platform::printer(), static_cast<platform::PrinterSurface*>(&outer));
        QVERIFY(platform::runPrintJob([](platform::PrinterSurface& surface) { surface.PrintLine("x"); }));
        QVERIFY(platform.boxes.isEmpty());
    }

    void lastOneGoneLeavesNone()
    {
        {
            testing::ScriptedPlatform platform;
            testing::RecordingPrinter printer;
        }
        QVERIFY_THROWS_EXCEPTION(std::logic_error, platform::current());
        QVERIFY_THROWS_EXCEPTION(platform::PrintError, platform::printer());
    }
};

QTEST_GUILESS_MAIN(TestSeam)
#include "tst_seam.moc"
