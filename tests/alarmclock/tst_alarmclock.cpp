/*
 * Drives the alarm clock from its menu entry to the alarm box and checks the boxes, the shared
 * alarm state, the sound and the notification that result. Fixture supplies a temporary data
 * folder, a scripted platform with a settable clock, and a shown main window; its helpers press
 * the menu, fill in the entry window and deliver ticks. The platform records what the program
 * shows, takes queued answers, and calls onBox while a box is up, which is how a test looks at the
 * state in the middle of one. The alarm state lives outside the fixture, so it is reset separately
 * before every test.
 */
#include "alarmclock/AlarmState.h"
#include "alarmclock/forms/frmAlarm_Clock.h"
#include "app/forms/frmMain.h"
#include "testing/TempDataDir.h"
#include "testing/ScriptedPlatform.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace alarmclock;

namespace {

// Members are destroyed in reverse order, so the main window goes first, while the platform and
// the data folder still exist.
struct Fixture {
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    std::unique_ptr<app::frmMain> main;

    Fixture()
    {
        // The clock is set before the main window exists, so loading and showing it already see
        // 19:00, half an hour before the 7:30 PM that many tests arm.
        platform.clock = QDateTime(QDate(2026, 12, 20), QTime(19, 0, 0));
        main = std::make_unique<app::frmMain>();
        main->load();
        main->show();
    }
    // The destructor body runs before the members are destroyed, so the forms are disposed of
    // while main, platform and dir are still there.
    ~Fixture() { widgets::disposeForms(); }
    void menu() { main->findChild<QAction*>("mnuAccessoriesAlarmClock")->trigger(); }
    frmAlarm_Clock* window() const { return alarmWindow(); }
    void type(const QString& time, const QString& message)
    {
        window()->findChild<QLineEdit*>("txtAlarmTime")->setText(time);
        window()->findChild<QLineEdit*>("txtAlarmMessage")->setText(message);
    }
    void ok() { window()->findChild<QPushButton*>("cmdOK")->click(); }
    // Needs the alarm to be off: with one armed, the menu entry asks whether to disable it. One
    // box, a confirmation or a refusal, is left in platform.boxes, so later checks have to count
    // it.
    void arm(const QString& time, const QString& message)
    {
        menu();
        type(time, message);
        ok();
    }
    // A tick at t, and then what it leaves for the event loop once it has returned.
    void tickAt(const QTime& t)
    {
        // Only the time of day moves; the date stays 20 December 2026, so a tick at 00:00 would be
        // earlier the same day and not the next one.
        platform.clock.setTime(t);
        app::Update_Time_Date(main->windowOps());
        QCoreApplication::processEvents();
    }
    // A line of a scenario: "arm TIME|MESSAGE", "disarm" or "tick HH:MM:SS".
    void run(const QString& line)
    {
        // "arm 7:30 PM|first" drops its first four characters and splits into "7:30 PM" and
        // "first". Both parts are indexed without a check, so the bar must be present even when
        // the message is empty.
        if (line.startsWith("arm ")) {
            const QStringList parts = line.mid(4).split('|');
            arm(parts[0], parts[1]);
        } else if (line == "disarm") {
            // The answer has to be queued first, because the question is put and answered while
            // the menu entry is still being triggered.
            platform.answers.enqueue(platform::ResultYes);
            menu();
        } else if (line.startsWith("tick ")) {
            tickAt(QTime::fromString(line.mid(5), "HH:mm:ss"));
        } else {
            QFAIL(qPrintable("unknown step " + line));
        }
    }
    // Confirmations, refusals and questions land in the same list, so alarm boxes are told apart
    // by their title.
    int alarmBoxes() const
    {
        return std::count_if(platform.boxes.begin(), platform.boxes.end(),
                             [](const auto& b) { return b.title == "ALARM!!!!!!"; });
    }
};

} // namespace

class TestAlarmClock : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and every data row, so an alarm left armed by
    // one cannot fire in the next.
    void init() { state() = AlarmState{}; }

    void openingShowsAnEmptyCentredWindow();
    void armingConfirmsThenSetsTheState();
    void refusedEntries_data();
    void refusedEntries();
    void cancelClearsAndCloses();
    void menuWhileSettingChangesNothing();
    void disableFromTheMenu_data();
    void disableFromTheMenu();
    void firesOnceWhenDue();
    void aTickDuringTheAlarmBoxDoesNotStackAnother();
    void theClockGoesOnUnderTheAlarmBox();
    void theNotificationStopsTheAlarm();
    void armingWithTheClockHiddenStartsTheTick();
    void armingAgainReplacesTheMessage();
    void soundAndNotificationLastAsLongAsTheBox_data();
    void soundAndNotificationLastAsLongAsTheBox();
    void eachFiringHasItsOwnSoundAndNotification_data();
    void eachFiringHasItsOwnSoundAndNotification();
};

namespace {
// What the platform has logged by the time the alarm box is up, in order.
const QStringList kWhileOpen{"sound started", "notification shown"};
// The complete log of one firing. It is built from kWhileOpen, which must stay defined above it so
// that it is initialized first.
const QStringList kOneFiring = kWhileOpen + QStringList{"sound stopped", "notification closed"};
} // namespace

void TestAlarmClock::openingShowsAnEmptyCentredWindow()
{
    Fixture f;
    f.menu();
    frmAlarm_Clock* w = f.window();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->windowTitle(), QString("Set Your Alarm!"));
    QVERIFY(w->findChild<QLineEdit*>("txtAlarmTime")->text().isEmpty());
    QCOMPARE(w->focusWidget(), w->findChild<QLineEdit*>("txtAlarmTime"));
    QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
    // The centre may be off by up to 15 twips, one pixel, because positions are rounded to whole
    // pixels.
    QVERIFY(qAbs(w->leftTw() + w->widthTw() / 2 - 7680) <= 15);
    QVERIFY(qAbs(w->topTw() + w->heightTw() / 2 - 5760) <= 15);
    QCOMPARE(w->clientWidthTw(), 6480.0);
    // 2316 is not a multiple of 15: 154 pixels make 2310 twips and the remaining 6 are lost. The
    // width of 6480 is exactly 432 pixels, so it needs no such correction.
    QCOMPARE(w->clientHeightTw(), 2316.0 - std::fmod(2316.0, 15.0)); // whole pixels
}

void TestAlarmClock::armingConfirmsThenSetsTheState()
{
    Fixture f;
    f.menu();
    f.type("7:30 pm", "Call home");
    // Starts as true so that the check below also fails if the hook never runs.
    bool stateAtBox = true;
    f.platform.onBox = [&](const auto&) { stateAtBox = state().AlarmOn; };
    f.ok();
    QCOMPARE(f.platform.boxes.size(), 1);
    QCOMPARE(f.platform.boxes[0].prompt,
             QString("Alarm set for : 7:30:00 PM To turn off your alarm, choose the alarm clock function again."));
    QCOMPARE(f.platform.boxes[0].code, 64);
    QCOMPARE(f.platform.boxes[0].title, QString("Alarm Set!!"));
    QVERIFY(!stateAtBox); // nothing is armed while the confirmation is up
    QVERIFY(state().AlarmOn);
    // The state keeps the text as it was typed, while the confirmation shows it normalized to
    // "7:30:00 PM".
    QCOMPARE(state().AlarmTime, QString("7:30 pm"));
    QCOMPARE(state().AlarmMessage, QString("Call home"));
    // OK hides the window but keeps it, unlike Cancel, after which there is no window at all.
    QVERIFY(f.window() && f.window()->isHidden());
}

void TestAlarmClock::refusedEntries_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("title");
    // An empty entry has its own prompt; three blanks are not empty and so get the one for an
    // invalid time.
    QTest::newRow("empty") << "" << "Please enter a time." << "No time like the present!";
    QTest::newRow("blanks") << "   " << "Please enter a valid time!" << "Invalid Time!";
    QTest::newRow("25:00") << "25:00" << "Please enter a valid time!" << "Invalid Time!";
    QTest::newRow("words") << "soonish" << "Please enter a valid time!" << "Invalid Time!";
}

void TestAlarmClock::refusedEntries()
{
    QFETCH(QString, time);
    QFETCH(QString, prompt);
    QFETCH(QString, title);
    Fixture f;
    f.arm(time, "kept");
    QCOMPARE(f.platform.boxes.size(), 1);
    QCOMPARE(f.platform.boxes[0].prompt, prompt);
    QCOMPARE(f.platform.boxes[0].code, 48);
    QCOMPARE(f.platform.boxes[0].title, title);
    QVERIFY(!state().AlarmOn);
    // A refusal leaves the window open with the message still in it, so the user only has to
    // correct the time.
    QVERIFY(f.window()->isVisible());
    QCOMPARE(f.window()->findChild<QLineEdit*>("txtAlarmMessage")->text(), QString("kept"));
}

void TestAlarmClock::cancelClearsAndCloses()
{
    Fixture f;
    // Seeded so that the check for an empty message proves Cancel cleared it; init() has already
    // emptied the state.
    state().AlarmMessage = "old";
    f.menu();
    f.window()->findChild<QPushButton*>("cmdCancel")->click();
    QVERIFY(!f.window());
    QCOMPARE(state().AlarmOn, false);
    QVERIFY(state().AlarmTime.isEmpty());
    QVERIFY(state().AlarmMessage.isEmpty());
}

void TestAlarmClock::menuWhileSettingChangesNothing()
{
    Fixture f;
    f.menu();
    frmAlarm_Clock* w = f.window();
    f.type("8:00", "typed");
    f.menu();
    // The same window is kept, not a fresh one, so the half-typed time survives a second use of
    // the menu.
    QCOMPARE(f.window(), w);
    QCOMPARE(w->findChild<QLineEdit*>("txtAlarmTime")->text(), QString("8:00"));
    QVERIFY(f.platform.boxes.isEmpty());
}

void TestAlarmClock::disableFromTheMenu_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("Yes disables") << int(platform::ResultYes);
    QTest::newRow("No keeps it") << int(platform::ResultNo);
}

void TestAlarmClock::disableFromTheMenu()
{
    QFETCH(int, answer);
    Fixture f;
    f.arm("7:30", "Wake up");
    // Queued after arming, so the confirmation box cannot use it up and it goes to the question.
    // That question is boxes[1], since the confirmation is boxes[0].
    f.platform.answers.enqueue(answer);
    f.menu();
    QCOMPARE(f.platform.boxes.size(), 2);
    QCOMPARE(f.platform.boxes[1].prompt, QString("Alarm already set for 7:30:00 AM Do you wish to disable the alarm?"));
    QCOMPARE(f.platform.boxes[1].code, 4);
    QCOMPARE(f.platform.boxes[1].title, QString("Alarm already active!"));
    const bool yes = answer == platform::ResultYes;
    QCOMPARE(state().AlarmOn, !yes);
    QCOMPARE(state().AlarmTime, yes ? QString() : QString("7:30"));
    QCOMPARE(state().AlarmMessage, QString("Wake up")); // kept either way
    // Yes removes the hidden window together with the alarm time; No leaves both.
    QCOMPARE(f.window() != nullptr, !yes);
}

void TestAlarmClock::firesOnceWhenDue()
{
    Fixture f;
    f.arm("7:30 PM", "Dinner");
    f.tickAt(QTime(19, 29, 59));
    QCOMPARE(f.alarmBoxes(), 0);
    f.tickAt(QTime(19, 30, 5));
    QCOMPARE(f.alarmBoxes(), 1);
    // A reference into the platform's list, so it is read before the next tick, which could add a
    // box and move the elements.
    const auto& box = f.platform.boxes.last();
    QCOMPARE(box.prompt, QString("Dinner"));
    QCOMPARE(box.code, 4144);
    QVERIFY(!state().AlarmOn);
    QVERIFY(state().AlarmMessage.isEmpty());
    QVERIFY(!f.window());
    // 19:30:15 is still within the time in which a 7:30 PM alarm is due, so it is the cleared
    // AlarmOn that keeps a second box away.
    f.tickAt(QTime(19, 30, 15));
    QCOMPARE(f.alarmBoxes(), 1);
}

void TestAlarmClock::aTickDuringTheAlarmBoxDoesNotStackAnother()
{
    Fixture f;
    f.arm("7:30 PM", "");
    f.platform.onBox = [&](const auto& box) {
        if (box.title == "ALARM!!!!!!") {
            QVERIFY(state().AlarmOn); // still armed while the box is up
            // A tick nested inside the first one: the alarm is still on and still due, yet no
            // second box may open. A stacked box would call this hook again.
            f.tickAt(QTime(19, 30, 15));
        }
    };
    f.tickAt(QTime(19, 30, 5));
    QCOMPARE(f.alarmBoxes(), 1);
    QCOMPARE(f.platform.boxes.last().prompt, QString());
    QVERIFY(!state().AlarmOn);
    QCOMPARE(f.platform.attention, kOneFiring);
}

void TestAlarmClock::theClockGoesOnUnderTheAlarmBox()
{
    Fixture f;
    f.arm("7:30 PM", "Dinner");
    QLabel* clock = f.main->findChild<QLabel*>("lblDateTime");
    // With a 5 ms interval the window's own timer delivers the ticks; tickAt() is not used here.
    f.main->timer()->setInterval(5); // the real tick, sooner
    QString atOpen;
    QString after65s;
    f.platform.onBox = [&](const auto& box) {
        if (box.title != "ALARM!!!!!!")
            return;
        // The box stays up while its loop runs, as a modal box's does.
        atOpen = clock->text();
        // 19:30:01 plus 65 seconds is 19:31:06, so the minute shown must change if the clock label
        // is still being updated.
        f.platform.clock = f.platform.clock.addSecs(65);
        (void)QTest::qWaitFor([&] { return clock->text() != atOpen; }, 2000); // after65s tells
        after65s = clock->text();
    };
    f.platform.clock.setTime(QTime(19, 30, 1));
    // The retry loop processes events, so the timer fires inside it and the whole alarm box, with
    // its wait, is over before the count is compared.
    QTRY_COMPARE(f.alarmBoxes(), 1);
    QCOMPARE(atOpen, QString("12/20/26   07:30 PM"));
    QCOMPARE(after65s, QString("12/20/26   07:31 PM"));
}

void TestAlarmClock::theNotificationStopsTheAlarm()
{
    Fixture f;
    f.arm("7:30 PM", "Dinner");
    bool answered = false;
    f.platform.onBox = [&](const auto& box) {
        if (box.title != "ALARM!!!!!!")
            return;
        QVERIFY(f.platform.notifications.last().stop);
        f.platform.notifications.last().stop(); // its "Stop", or a click on it
        answered = f.platform.boxes.last().closedFromOutside;
        QVERIFY(f.platform.soundPlaying); // until the box has returned, as after OK
    };
    f.tickAt(QTime(19, 30, 5));
    QVERIFY(answered);
    QCOMPARE(f.platform.attention, kOneFiring);
    QVERIFY(!state().AlarmOn);
    // Once the alarm is over it answers no other box.
    const std::function<void()> late = f.platform.notifications.last().stop;
    // Replaces the first hook. The old callback now runs during the 7:40 confirmation and again
    // during the disable question, and may close neither.
    f.platform.onBox = [&](const auto&) { late(); };
    f.arm("7:40 PM", "");
    f.platform.answers.enqueue(platform::ResultYes);
    f.menu();
    QCOMPARE(f.platform.boxes.last().title, QString("Alarm already active!"));
    QVERIFY(!f.platform.boxes.last().closedFromOutside);
    QVERIFY(!state().AlarmOn); // answered Yes, as asked
}

void TestAlarmClock::armingWithTheClockHiddenStartsTheTick()
{
    Fixture f;
    f.main->findChild<QAction*>("mnuViewDateTime")->trigger();
    // Hiding the clock stops the timer, so arming has to start it again or the alarm would never
    // be noticed.
    QVERIFY(!f.main->timer()->isActive());
    f.arm("7:30 PM", "Hidden clock");
    QVERIFY(f.main->timer()->isActive());
    f.main->timer()->setInterval(5); // the real tick, sooner
    f.platform.clock.setTime(QTime(19, 30, 1));
    QTRY_COMPARE(f.alarmBoxes(), 1);
    QVERIFY(f.main->timer()->isActive());
}

void TestAlarmClock::armingAgainReplacesTheMessage()
{
    Fixture f;
    f.arm("7:30 PM", "first");
    // The first alarm must be switched off before arm() can open the entry window again.
    f.platform.answers.enqueue(platform::ResultYes);
    f.menu();
    f.arm("7:31 PM", "second");
    // An alarm for 7:30 PM would also be due at 19:31:00, so the prompt is what tells which of the
    // two fired.
    f.tickAt(QTime(19, 31, 0));
    QCOMPARE(f.alarmBoxes(), 1);
    QCOMPARE(f.platform.boxes.last().prompt, QString("second"));
}

void TestAlarmClock::soundAndNotificationLastAsLongAsTheBox_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("a message") << "Dinner";
    QTest::newRow("no message") << "";
    QTest::newRow("markup characters are plain text") << "<b>Tea</b> & cake";
}

void TestAlarmClock::soundAndNotificationLastAsLongAsTheBox()
{
    QFETCH(QString, message);
    Fixture f;
    f.arm("7:30 PM", message);
    QVERIFY(f.platform.attention.isEmpty()); // arming is silent
    QStringList atBox;
    bool soundingAtBox = false;
    bool notificationOpenAtBox = false;
    f.platform.onBox = [&](const testing::ScriptedPlatform::Box& box) {
        if (box.title != "ALARM!!!!!!")
            return;
        // A copy taken while the box is up; by the time tickAt() returns, the log also holds the
        // stop and the close.
        atBox = f.platform.attention;
        soundingAtBox = f.platform.soundPlaying;
        notificationOpenAtBox = !f.platform.notifications.isEmpty() && f.platform.notifications.last().open;
    };
    // Taken after arming, so that beeps from the confirmation box do not count.
    const int beepsBefore = f.platform.beeps;
    f.tickAt(QTime(19, 30, 5));
    QCOMPARE(f.alarmBoxes(), 1);
    QCOMPARE(atBox, kWhileOpen);
    QVERIFY(soundingAtBox);
    QVERIFY(notificationOpenAtBox);
    QCOMPARE(f.platform.attention, kOneFiring);
    QVERIFY(!f.platform.soundPlaying);
    QCOMPARE(f.platform.notifications.size(), 1);
    QCOMPARE(f.platform.notifications[0].summary, QString("ALARM!!!!!!"));
    QCOMPARE(f.platform.notifications[0].body, message);
    QVERIFY(!f.platform.notifications[0].open);
    QCOMPARE(f.platform.beeps, beepsBefore + 1);
    // The box itself is as it was.
    QCOMPARE(f.platform.boxes.last().prompt, message);
    QCOMPARE(f.platform.boxes.last().code, 4144);
}

void TestAlarmClock::eachFiringHasItsOwnSoundAndNotification_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("bodies"); // of the notifications shown, in order
    QTest::newRow("disarmed before it falls due")
        << QStringList{"arm 7:30 PM|first", "disarm", "tick 19:30:05", "tick 19:31:05"} << QStringList{};
    // The first alarm would still be due at 19:31:05, so a single body, "second", shows that
    // disarming really dropped it.
    QTest::newRow("re-armed before it falls due")
        << QStringList{"arm 7:30 PM|first", "disarm", "arm 7:31 PM|second", "tick 19:30:05", "tick 19:31:05"}
        << QStringList{"second"};
    // No "disarm" step is needed here, because firing has already switched the first alarm off.
    QTest::newRow("re-armed after it fired")
        << QStringList{"arm 7:30 PM|first", "tick 19:30:05", "arm 7:31 PM|second", "tick 19:31:05"}
        << QStringList{"first", "second"};
}

void TestAlarmClock::eachFiringHasItsOwnSoundAndNotification()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, bodies);
    Fixture f;
    for (const QString& step : steps)
        f.run(step);
    QStringList expected;
    // Two bodies give two complete firings in a row, eight entries, so the first sound and
    // notification must end before the second begin.
    for (qsizetype i = 0; i < bodies.size(); ++i)
        expected += kOneFiring;
    QCOMPARE(f.platform.attention, expected);
    QCOMPARE(f.platform.notifications.size(), bodies.size());
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        QCOMPARE(f.platform.notifications[i].body, bodies[i]);
        QVERIFY(!f.platform.notifications[i].open);
    }
    QVERIFY(!f.platform.soundPlaying);
}

QTEST_MAIN(TestAlarmClock)
#include "tst_alarmclock.moc"
#include "widgets/Form.h"
