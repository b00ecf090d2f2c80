#pragma once

#include "platform/WindowGeometry.h"

namespace app {

// The window operations the main window's logic needs; frmMain provides them, tests may too.
class MainWindowOps : public platform::WindowGeometry {
public:
    // The client area's size: everything inside the frame, the menu bar included, whatever
    // the title bar takes. False when the window refuses the value; a height too low for the
    // menu bar (and the clock while it is shown) is raised to the lowest that shows them.
    virtual bool setClientWidthTw(double width) = 0;
    virtual bool setClientHeightTw(double height) = 0;
    virtual double clientWidthTw() const = 0;
    virtual double clientHeightTw() const = 0;

    virtual bool clockVisible() const = 0;
    virtual void setClockVisible(bool visible) = 0;
    virtual void setClockText(const QString& text) = 0;
    virtual void setViewCaption(const QString& caption) = 0;
    virtual bool tickEnabled() const = 0;
    virtual void setTickEnabled(bool enabled) = 0;
    virtual void checkAlarm() = 0;
};

inline constexpr double kDesignedClientWidth = 3336;
inline constexpr double kHeightClockShown = 900;
inline constexpr double kHeightClockHidden = 640;
inline const char* const kMainWindowFile = "FORMMAIN.DAT";

// The clock text of now; then the alarm check while an alarm is armed.
void Update_Time_Date(MainWindowOps& w);
// Steps 3 to 7 of start-up: clock, place at the top edge, no alarm, height, stored geometry.
void placeAtStartup(MainWindowOps& w);
void viewToggle(MainWindowOps& w);
void Save_Form_Info(const MainWindowOps& w);
void Load_Form_Info(MainWindowOps& w);

} // namespace app
