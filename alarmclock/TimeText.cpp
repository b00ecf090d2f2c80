/*
 * Turns typed text into seconds since midnight and back, and decides when an alarm is due.
 * timeOfDay tidies the blanks, then tries the text as a time, as a date, and as a date followed by
 * a time. The two readers behind it try lists of formats in the C locale, so the user's language
 * settings do not change what is accepted.
 */
#include "alarmclock/TimeText.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace alarmclock {

namespace {

std::optional<int> readTime(QString text)
{
    // AM/PM in any case, with or without a blank before it.
    static const QRegularExpression designator(QStringLiteral("\\s*([aApP][mM])$"));
    const QRegularExpressionMatch m = designator.match(text);
    const bool twelveHour = m.hasMatch();
    // "7:30pm" becomes "7:30 PM", the one blank and capitals that the 12-hour formats expect.
    if (twelveHour)
        text = text.left(m.capturedStart()) + u' ' + m.captured(1).toUpper();
    static const QStringList clock24{QStringLiteral("H:mm"), QStringLiteral("H:mm:ss")};
    static const QStringList clock12{QStringLiteral("h:mm AP"), QStringLiteral("h:mm:ss AP"), QStringLiteral("h AP")};
    const QLocale c = QLocale::c();
    for (const QString& format : twelveHour ? clock12 : clock24) {
        const QTime t = c.toTime(text, format);
        if (t.isValid())
            return t.msecsSinceStartOfDay() / 1000;
    }
    return std::nullopt;
}

bool readDate(const QString& text)
{
    static const QStringList formats{QStringLiteral("M/d/yy"),       QStringLiteral("M/d/yyyy"),
                                     QStringLiteral("yyyy-MM-dd"),   QStringLiteral("MMM d, yyyy"),
                                     QStringLiteral("MMMM d, yyyy"), QStringLiteral("MMM d yyyy"),
                                     QStringLiteral("MMMM d yyyy"),  QStringLiteral("d MMM yyyy"),
                                     QStringLiteral("d MMMM yyyy")};
    const QLocale c = QLocale::c();
    for (const QString& format : formats)
        if (c.toDate(text, format).isValid())
            return true;
    return false;
}

} // namespace

std::optional<int> timeOfDay(const QString& typed)
{
    const QString text = typed.simplified();
    if (text.isEmpty())
        return std::nullopt;
    if (auto t = readTime(text))
        return t;
    // The day is checked but not kept, since the result holds a time of day alone.
    if (readDate(text))
        return 0;
    // A date, then a time: try each place the two could meet.
    const QStringList words = text.split(u' ');
    // Starting at 1 leaves words on both sides: "Dec 20, 2026 7:30 PM" is five words and is read
    // at k = 3.
    for (int k = 1; k < words.size(); ++k) {
        if (readDate(words.mid(0, k).join(u' ')))
            if (auto t = readTime(words.mid(k).join(u' ')))
                return t;
    }
    return std::nullopt;
}

QString timeText(int seconds)
{
    return QLocale::c().toString(QTime::fromMSecsSinceStartOfDay(seconds * 1000), QStringLiteral("h:mm:ss AP"));
}

int timeOfDayOf(const QDateTime& moment)
{
    return moment.time().msecsSinceStartOfDay() / 1000;
}

bool Alarm_Due(int alarm, int now)
{
    // An alarm at 7:30:15 is 27015, in minute 450. It is due up to 27119 (7:31:59, minute 451) and
    // no longer at 27120, minute 452.
    return alarm <= now && (now / 60 - alarm / 60) < 2;
}

} // namespace alarmclock
