/*
 * Holds the main window's behaviour apart from the window itself, which is reached through
 * MainWindowOps. Start-up sets default geometry, lets the stored file replace it and then has the
 * result put on screen. The tick serves both the clock and the alarm, so hiding the clock stops it
 * only when no alarm is armed. Saving and loading share one file, whose five lines must keep the
 * same order in both.
 */
#include "app/MainWindowLogic.h"

#include "app/ClockText.h"
#include "alarmclock/AlarmState.h"
#include "common/DataDir.h"
#include "common/FieldFile.h"
#include "common/FileErrorRule.h"
#include "common/Placement.h"
#include "platform/Platform.h"

namespace app {

using common::Field;
using common::FileError;

namespace {
// The caption names what the command will do next, so "Hide" goes with a visible clock.
const QString kHide = QStringLiteral("Hide Date/Time");
const QString kShow = QStringLiteral("Show Date/Time");
} // namespace

void Update_Time_Date(MainWindowOps& w)
{
    w.setClockText(clockText(platform::current().now()));
    if (alarmclock::state().AlarmOn)
        w.checkAlarm();
}

void placeAtStartup(MainWindowOps& w)
{
    Update_Time_Date(w);
    // For a screen 19200 twips wide and a client width of 3336, left is 7932.
    const QSizeF screen = platform::current().screenSizeTwips();
    // The inner width, not the outer one Center_Form uses.
    w.setLeftTw((screen.width() - w.clientWidthTw()) / 2);
    w.setTopTw(0);
    alarmclock::state().AlarmOn = false;
    w.setClientHeightTw(kHeightClockShown);
    // Comes after the defaults, because stored values must overwrite them and not the other way
    // round.
    Load_Form_Info(w);
    const bool stored = platform::current().fileExists(QString::fromLatin1(kMainWindowFile));
    common::putOnScreen(w, QPointF(w.leftTw(), w.topTw()), stored ? common::Opening::Stored : common::Opening::New);
}

void viewToggle(MainWindowOps& w)
{
    if (w.clockVisible()) {
        w.setClockVisible(false);
        // An armed alarm is checked from the tick, so it would not go off if the tick stopped with
        // the clock.
        if (!alarmclock::state().AlarmOn)
            w.setTickEnabled(false);
        w.setViewCaption(kShow);
        w.setClientHeightTw(kHeightClockHidden);
    } else {
        w.setClockVisible(true);
        w.setTickEnabled(true);
        // The text may be old if the tick was stopped, so it is renewed at once instead of at the
        // next tick.
        Update_Time_Date(w);
        w.setViewCaption(kHide);
        w.setClientHeightTw(kHeightClockShown);
    }
}

void Save_Form_Info(const MainWindowOps& w)
{
    common::makeDataDirectoryCurrent();
    // Positions are rounded to whole twips, as the file stores 32-bit integers.
    const qint32 top = platform::roundTwips(w.topTw());
    const qint32 left = platform::roundTwips(w.leftTw());
    const qint32 height = platform::roundTwips(w.clientHeightTw());
    const qint32 width = platform::roundTwips(w.clientWidthTw());
    const bool clock = w.clockVisible();
    common::runFileOperation(common::FileOp::Write, QString::fromLatin1(kMainWindowFile), [&] {
        common::FieldWriter out(QString::fromLatin1(kMainWindowFile));
        out.writeLine({Field::ofInteger(top)});
        out.writeLine({Field::ofInteger(left)});
        out.writeLine({Field::ofInteger(height)});
        out.writeLine({Field::ofInteger(width)});
        out.writeLine({Field::ofBoolean(clock)});
        out.close();
    });
}

void Load_Form_Info(MainWindowOps& w)
{
    common::makeDataDirectoryCurrent();
    common::runFileOperation(common::FileOp::Read, QString::fromLatin1(kMainWindowFile), [&] {
        common::FieldReader in(QString::fromLatin1(kMainWindowFile));
        // All five values are read before the first is applied, so a read that throws leaves the
        // window as it was.
        const qint32 top = in.readInt32();
        const qint32 left = in.readInt32();
        const qint32 height = in.readInt32();
        const qint32 width = in.readInt32();
        const bool clock = in.readBool();

        w.setTopTw(top);
        w.setLeftTw(left);
        // A refused size ends the load with an error; top and left, set just before, stay changed.
        if (!w.setClientHeightTw(height))
            throw FileError(FileError::InvalidPropertyValue,
                            QStringLiteral("Invalid property value: the window cannot be %1 twips high (\"%2\").")
                                .arg(height)
                                .arg(QString::fromLatin1(kMainWindowFile)));
        if (!w.setClientWidthTw(width))
            throw FileError(FileError::InvalidPropertyValue,
                            QStringLiteral("Invalid property value: the window cannot be %1 twips wide (\"%2\").")
                                .arg(width)
                                .arg(QString::fromLatin1(kMainWindowFile)));
        w.setClockVisible(clock);
        w.setViewCaption(clock ? kHide : kShow);
    });
}

} // namespace app
