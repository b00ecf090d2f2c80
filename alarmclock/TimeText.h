#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace alarmclock {

// Reads what a user types as an alarm time: a time (7:30, 19:30:15, 7:30 PM, 7:30pm, 7 PM), a
// date (12/20/26, 12/20/2026, 2026-12-20, Dec 20, 2026), or a date followed by a time. The
// result is the time of day in seconds since midnight; a date alone is midnight. Nothing for
// anything else.
std::optional<int> timeOfDay(const QString& text);
inline bool isADate(const QString& text) { return timeOfDay(text).has_value(); }

// "7:30:00 PM"; midnight is "12:00:00 AM".
QString timeText(int secondsSinceMidnight);

// The current time of day in whole seconds.
int timeOfDayOf(const QDateTime& moment);

// Due from the alarm's second to the last second of the minute after the alarm's minute; never
// across midnight.
bool Alarm_Due(int alarm, int now);

} // namespace alarmclock
