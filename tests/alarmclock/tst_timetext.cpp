/*
 * Checks how typed text becomes a time of day in seconds since midnight, how such a number is
 * written back as a 12-hour time, and when an alarm counts as due. Every test is a table: the
 * _data function adds the rows and the function of the same name runs once for each. The due test
 * chains the functions, reading the alarm text with timeOfDay and the current moment with
 * timeOfDayOf before it asks Alarm_Due.
 */
#include "alarmclock/TimeText.h"

#include <QTest>

using namespace alarmclock;

class TestTimeText : public QObject {
    Q_OBJECT
private slots:
    void reading_data();
    void reading();
    void timeTextForms_data();
    void timeTextForms();
    void due_data();
    void due();
};

void TestTimeText::reading_data()
{
    QTest::addColumn<QString>("text");
    // -1 can stand for a refusal because a real time lies between 0 and 86399.
    QTest::addColumn<int>("seconds"); // -1: refused
    const int h730 = 7 * 3600 + 30 * 60;
    QTest::newRow("24-hour h:mm") << "7:30" << h730;
    QTest::newRow("24-hour evening") << "19:30" << 19 * 3600 + 1800;
    QTest::newRow("leading zero") << "07:30" << h730;
    QTest::newRow("24-hour with seconds") << "19:30:15" << 19 * 3600 + 1815;
    QTest::newRow("PM") << "7:30 PM" << 19 * 3600 + 1800;
    QTest::newRow("pm glued") << "7:30pm" << 19 * 3600 + 1800;
    QTest::newRow("am lower with seconds") << "7:30:15 am" << h730 + 15;
    QTest::newRow("Am mixed") << "7:30 Am" << h730;
    QTest::newRow("hour and PM") << "7 PM" << 19 * 3600;
    QTest::newRow("noon") << "12:00 PM" << 12 * 3600;
    QTest::newRow("midnight") << "12:00 AM" << 0;
    QTest::newRow("blanks around") << "  7:30   PM " << 19 * 3600 + 1800;
    // A date with no time is accepted and reads as midnight, 0 seconds.
    QTest::newRow("date m/d/yy") << "12/20/26" << 0;
    QTest::newRow("date m/d/yyyy") << "3/9/2005" << 0;
    QTest::newRow("iso date") << "2026-12-20" << 0;
    QTest::newRow("month name") << "Dec 20, 2026" << 0;
    QTest::newRow("date and time") << "12/20/26 7:30 PM" << 19 * 3600 + 1800;
    // 06:15:10 is 6 * 3600 + 15 * 60 + 10, or 22510 seconds.
    QTest::newRow("month name and time") << "Dec 20, 2026 06:15:10" << 6 * 3600 + 910;
    QTest::newRow("iso date and time") << "2026-12-20 23:59" << 23 * 3600 + 59 * 60;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("blanks only") << "   " << -1;
    QTest::newRow("hour 25") << "25:00" << -1;
    QTest::newRow("minute 60") << "7:60" << -1;
    // An hour above 12 is fine in 24-hour form but refused together with PM.
    QTest::newRow("13 PM") << "13:00 PM" << -1;
    QTest::newRow("words") << "tomorrow morning" << -1;
    QTest::newRow("impossible date") << "2/30/2026" << -1;
    QTest::newRow("date and words") << "12/20/26 soon" << -1;
}

void TestTimeText::reading()
{
    QFETCH(QString, text);
    QFETCH(int, seconds);
    const std::optional<int> read = timeOfDay(text);
    QCOMPARE(read.value_or(-1), seconds);
    // Both functions must agree on every row. The comparison includes 0, since midnight and bare
    // dates are valid.
    QCOMPARE(isADate(text), seconds >= 0);
}

void TestTimeText::timeTextForms_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("evening") << 19 * 3600 + 1800 << "7:30:00 PM";
    // Hours 0 and 12 are both written as 12, and only the suffix tells them apart.
    QTest::newRow("midnight") << 0 << "12:00:00 AM";
    QTest::newRow("noon") << 12 * 3600 << "12:00:00 PM";
    QTest::newRow("morning with seconds") << 7 * 3600 + 1845 << "7:30:45 AM";
    QTest::newRow("last second") << 86399 << "11:59:59 PM";
}

void TestTimeText::timeTextForms()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(timeText(seconds), text);
}

// An alarm is due from its own second to the end of the following minute. For 7:30:45 that is
// 07:30:45 to 07:31:59, which is 75 seconds and not a fixed two minutes.
void TestTimeText::due_data()
{
    QTest::addColumn<QString>("alarm");
    QTest::addColumn<QTime>("now");
    QTest::addColumn<bool>("due");
    QTest::newRow("7:30 AM at 07:29:59") << "7:30 AM" << QTime(7, 29, 59) << false;
    QTest::newRow("7:30 AM at 07:30:00") << "7:30 AM" << QTime(7, 30, 0) << true;
    QTest::newRow("7:30 AM at 07:31:59") << "7:30 AM" << QTime(7, 31, 59) << true;
    QTest::newRow("7:30 AM at 07:32:00") << "7:30 AM" << QTime(7, 32, 0) << false;
    QTest::newRow("7:30:45 AM at 07:30:44") << "7:30:45 AM" << QTime(7, 30, 44) << false;
    QTest::newRow("7:30:45 AM at 07:30:45") << "7:30:45 AM" << QTime(7, 30, 45) << true;
    QTest::newRow("7:30:45 AM at 07:31:59") << "7:30:45 AM" << QTime(7, 31, 59) << true;
    QTest::newRow("11:59 PM at 23:59:00") << "11:59 PM" << QTime(23, 59, 0) << true;
    QTest::newRow("11:59 PM at 23:59:59") << "11:59 PM" << QTime(23, 59, 59) << true;
    // The following minute does not carry past midnight: an 11:59 PM alarm is no longer due at
    // 00:00:05.
    QTest::newRow("11:59 PM at 00:00:05") << "11:59 PM" << QTime(0, 0, 5) << false;
    // The arming time appears only in the row name; the result depends on the alarm and the
    // current time alone. At 10:00:40 both 10:00 and 9:59 are due, but 9:58 is not.
    QTest::newRow("armed 10:00:30 for 10:00") << "10:00 AM" << QTime(10, 0, 40) << true;
    QTest::newRow("armed 10:00:30 for 9:59") << "9:59 AM" << QTime(10, 0, 40) << true;
    QTest::newRow("armed 10:00:30 for 9:58") << "9:58 AM" << QTime(10, 0, 40) << false;
    QTest::newRow("7:30 without AM/PM is morning") << "7:30" << QTime(7, 30, 10) << true;
    QTest::newRow("7:30 without AM/PM, evening") << "7:30" << QTime(19, 30, 10) << false;
    // The date in the alarm text plays no part: the row is due although the test's current date is
    // 20 December.
    QTest::newRow("date and time") << "12/25/26 6:00 PM" << QTime(18, 0, 5) << true;
    QTest::newRow("date alone is midnight") << "12/25/26" << QTime(0, 0, 10) << true;
    QTest::newRow("date alone, later") << "12/25/26" << QTime(0, 2, 0) << false;
}

void TestTimeText::due()
{
    QFETCH(QString, alarm);
    QFETCH(QTime, now);
    QFETCH(bool, due);
    const std::optional<int> a = timeOfDay(alarm);
    // Dereferencing an empty optional is undefined, so an alarm text that cannot be read has to
    // end the row here.
    QVERIFY(a);
    QCOMPARE(Alarm_Due(*a, timeOfDayOf(QDateTime(QDate(2026, 12, 20), now))), due);
}

// Needs no windows, so it runs with a plain core application and no display.
QTEST_GUILESS_MAIN(TestTimeText)
#include "tst_timetext.moc"
