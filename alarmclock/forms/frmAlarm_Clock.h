#pragma once

#include "widgets/Form.h"

class QLineEdit;

namespace alarmclock {

// Where the user types an alarm time and message. Hidden, not closed, while the alarm is armed.
class frmAlarm_Clock : public widgets::Form {
    Q_OBJECT
public:
    frmAlarm_Clock();

    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void Form_Load() override;

private:
    void Return_Keyboard();

    QLineEdit* txtAlarmTime;
    QLineEdit* txtAlarmMessage;
    QPointer<QWidget> opener; // the window active when it was opened
};

// What the alarm needs from the main window: its clock tick running, since the tick checks the
// alarm. The main window attaches itself while it exists.
class AlarmHost {
public:
    virtual ~AlarmHost() = default;
    virtual void startTick() = 0;
};
void attachHost(AlarmHost* host);
void detachHost(AlarmHost* host);

// Accessories > Alarm Clock: offers to disable an armed alarm, or opens the window.
void alarmClockCommand();
// On every clock refresh while an alarm is armed: fire it when it is due.
void Check_Alarm();

// The window, when it is loaded.
frmAlarm_Clock* alarmWindow();

} // namespace alarmclock
