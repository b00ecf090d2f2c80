#pragma once

#include <QDateTime>
#include <QString>

namespace app {

// "m/d/yy   hh:mm AMPM": month and day without leading zeros, two-digit year, three blanks,
// hour on the 12-hour clock with a leading zero.
QString clockText(const QDateTime& moment);

} // namespace app
