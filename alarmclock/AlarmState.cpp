/*
 * Hands every caller of state() the same AlarmState, constructed on the first call.
 */
#include "alarmclock/AlarmState.h"

namespace alarmclock {

AlarmState& state()
{
    static AlarmState alarm;
    return alarm;
}

} // namespace alarmclock
