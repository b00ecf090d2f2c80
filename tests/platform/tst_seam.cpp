/*
 * Checks how the process-wide current platform and printer follow the lifetimes of the test
 * doubles, and what platform::runPrintJob does around a job. Constructing a double is all it takes
 * to install it, so each test builds its own on the stack and the scopes end them in reverse
 * order. A job is a lambda handed to runPrintJob; the tests read its bool result, the prompts kept
 * in the scripted platform's boxes, and the busy state during and after it.
 */
#include "platform/Platform.h"
#include "platform/PrinterSurface.h"
#include "platform/Busy.h"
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
        // Equal addresses alone would not show that the outer printer still works, so a whole job
        // goes through it and must end without an error box.
        QVERIFY(platform::runPrintJob([](platform::PrinterSurface& surface) { surface.PrintLine("x"); }));
        QVERIFY(platform.boxes.isEmpty());
    }

    // The known line stays whole and first; what the failure tells the user follows it.
    void failureDetailFollowsTheKnownLine_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("none") << QString() << "A printing error has occured!";
        QTest::newRow("refused") << "The print did not go to the printer \"P\": no."
                                 << "A printing error has occured!\n\nThe print did not go to the printer \"P\": no.";
    }

    void failureDetailFollowsTheKnownLine()
    {
        QFETCH(QString, detail);
        QFETCH(QString, prompt);
        testing::ScriptedPlatform platform;
        testing::RecordingPrinter printer;
        // The exception does not leave runPrintJob: it comes back as false and one box. "why" is
        // not in the expected prompt; only the second argument is shown, after a blank line, and a
        // null detail adds nothing, not even the blank line.
        QVERIFY(!platform::runPrintJob([&](platform::PrinterSurface&) { throw platform::PrintError("why", detail); }));
        QCOMPARE(platform.boxes.size(), 1);
        QCOMPARE(platform.boxes[0].prompt, prompt);
    }

    // A print holds the program's busy rule while it runs, and gives it up however it ends.
    void aPrintIsALongOperation()
    {
        testing::ScriptedPlatform platform;
        testing::RecordingPrinter printer;
        bool busyInside = false;
        QVERIFY(platform::runPrintJob([&](platform::PrinterSurface&) { busyInside = platform::isBusy(); }));
        QVERIFY(busyInside);
        QVERIFY(!platform::isBusy());
        QVERIFY(!platform::runPrintJob([](platform::PrinterSurface&) { throw platform::PrintError("failed"); }));
        QVERIFY(!platform::isBusy());
    }

    // The inner block ends both doubles before the lookups. With nothing installed each lookup
    // throws, and the two exception types differ.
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
