/*
 * Formats a moment as clock text, independent of the user's locale.
 */
#include "app/ClockText.h"

#include <QLocale>

namespace app {

QString clockText(const QDateTime& moment)
{
    return QLocale::c().toString(moment, QStringLiteral("M/d/yy   hh:mm AP"));
}

} // namespace app
