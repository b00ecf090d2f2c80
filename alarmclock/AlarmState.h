#pragma once

#include <QString>

namespace alarmclock {

// The one alarm, in memory only.
struct AlarmState {
    bool AlarmOn = false;
    QString AlarmTime;    // as the user typed it; read afresh each time it is needed
    QString AlarmMessage; // the prompt of the alarm box
};

AlarmState& state();

} // namespace alarmclock
