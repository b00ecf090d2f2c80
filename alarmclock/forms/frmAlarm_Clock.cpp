#include "alarmclock/forms/frmAlarm_Clock.h"

#include "alarmclock/AlarmState.h"
#include "alarmclock/TimeText.h"
#include "common/Placement.h"
#include "platform/Platform.h"
#include "widgets/TextBoxes.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace alarmclock {

namespace {

QPointer<frmAlarm_Clock>& slot()
{
    static QPointer<frmAlarm_Clock> window;
    return window;
}

AlarmHost* host = nullptr;
// From the moment the alarm falls due until its box has closed.
bool firing = false;

void closeWindow()
{
    if (frmAlarm_Clock* w = alarmWindow())
        w->unload();
}

} // namespace

frmAlarm_Clock* alarmWindow()
{
    frmAlarm_Clock* w = slot();
    return (w && w->isLoaded()) ? w : nullptr;
}

void attachHost(AlarmHost* h)
{
    host = h;
}

void detachHost(AlarmHost* h)
{
    if (host == h)
        host = nullptr;
}

frmAlarm_Clock::frmAlarm_Clock()
    : widgets::Form(QStringLiteral("frmAlarm_Clock"))
{
    setWindowTitle(QStringLiteral("Set Your Alarm!"));
    setFrame(Frame::PlainDialog);
    QWidget* c = client();
    makeLabel(c, QStringLiteral("Label1"), QStringLiteral("Please enter the time for your alarm:  (You may use any valid time format)"), 90, 90,
          5415, 195);
    txtAlarmTime = widgets::makeLineBox(c, QStringLiteral("txtAlarmTime"));
    txtAlarmTime->setAccessibleName(QStringLiteral("Alarm time"));
    txtAlarmTime->setFont(widgets::sansSerif(12));
    place(txtAlarmTime, 90, 360, 1905, 420);
    makeLabel(c, QStringLiteral("Label3"), QStringLiteral("Don't forget to use AM or PM!"), 2160, 450, 2715, 195);
    QLabel* label2 = makeLabel(c, QStringLiteral("Label2"),
                           QStringLiteral("You may also enter an optional message to pop up on your alarm message box here:"),
                           90, 990, 6225, 285);
    label2->setWordWrap(true);
    txtAlarmMessage = widgets::makeLineBox(c, QStringLiteral("txtAlarmMessage"));
    txtAlarmMessage->setAccessibleName(QStringLiteral("Alarm message"));
    txtAlarmMessage->setFont(widgets::sansSerif(9.6));
    place(txtAlarmMessage, 180, 1440, 6135, 360);
    auto* ok = new QPushButton(QStringLiteral("OK"), c);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setAutoDefault(false);
    place(ok, 180, 1890, 915, 375);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), c);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setAutoDefault(false);
    place(cancel, 1260, 1890, 915, 375);
    setTabOrder(txtAlarmTime, txtAlarmMessage);
    setTabOrder(txtAlarmMessage, ok);
    setTabOrder(ok, cancel);
    // Neither button is the default: Enter presses neither, only Space or a click.
    setEnterPressesFocusedButton(false);
    connect(ok, &QPushButton::clicked, this, &frmAlarm_Clock::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &frmAlarm_Clock::cmdCancel_Click);

    // 6480 x 2316 twips inside the frame: the buttons sit at its foot.
    setClientSizeTw(6480, 2316);
    setFixedSize(size());
}

void frmAlarm_Clock::Form_Load()
{
    opener = QApplication::activeWindow();
    common::Center_Form(*this);
    txtAlarmTime->setFocus();
}

void frmAlarm_Clock::Return_Keyboard()
{
    // Window managers differ in where the keyboard goes when a window goes: asked for, it goes
    // back to the window this one was opened from.
    if (opener && opener->isVisible()) {
        opener->raise();
        opener->activateWindow();
    }
}

void frmAlarm_Clock::cmdOK_Click()
{
    const QString typed = txtAlarmTime->text();
    if (typed.isEmpty()) {
        platform::current().messageBox(QStringLiteral("Please enter a time."), platform::MsgOkExclamation,
                                  QStringLiteral("No time like the present!"));
        activateWindow();
        return;
    }
    const std::optional<int> time = timeOfDay(typed);
    if (!time) {
        platform::current().messageBox(QStringLiteral("Please enter a valid time!"), platform::MsgOkExclamation,
                                  QStringLiteral("Invalid Time!"));
        activateWindow();
        return;
    }
    platform::current().messageBox(QStringLiteral("Alarm set for : ") + timeText(*time)
                                  + QStringLiteral(" To turn off your alarm, choose the alarm clock function again."),
                              platform::MsgOkInformation, QStringLiteral("Alarm Set!!"));
    AlarmState& alarm = state();
    alarm.AlarmTime = typed;
    hide();
    Return_Keyboard();
    alarm.AlarmOn = true;
    alarm.AlarmMessage = txtAlarmMessage->text();
    if (host)
        host->startTick();
}

void frmAlarm_Clock::cmdCancel_Click()
{
    state() = AlarmState{};
    unload();
    Return_Keyboard();
}

void alarmClockCommand()
{
    AlarmState& alarm = state();
    if (alarm.AlarmOn) {
        const int answer = platform::current().messageBox(
            QStringLiteral("Alarm already set for ") + timeText(timeOfDay(alarm.AlarmTime).value_or(0))
                + QStringLiteral(" Do you wish to disable the alarm?"),
            platform::MsgYesNo, QStringLiteral("Alarm already active!"));
        if (answer == platform::ResultYes) {
            closeWindow();
            alarm.AlarmOn = false;
            alarm.AlarmTime.clear();
        }
        return;
    }
    widgets::loadForm(slot());
    slot()->show();
}

void Check_Alarm()
{
    // While the alarm box is open the tick goes on (the main window checks the alarm once its
    // tick has returned); it must not stack a second box.
    AlarmState& alarm = state();
    if (firing || !alarm.AlarmOn)
        return;
    const std::optional<int> time = timeOfDay(alarm.AlarmTime);
    if (!time || !Alarm_Due(*time, timeOfDayOf(platform::current().now())))
        return;
    firing = true;
    // The box alone is easy to miss on a busy desktop: it rings and stays in the notification
    // area for exactly as long as it is open.
    const QString title = QStringLiteral("ALARM!!!!!!");
    platform::Platform& p = platform::current();
    p.beep();
    p.startAlarmSound();
    // With the box out of sight (behind a full-screen window) the notification may be all there
    // is to click: it stops the alarm as the box's OK does.
    p.showNotification(title, alarm.AlarmMessage, [] {
        if (firing)
            platform::current().closeBox();
    });
    p.messageBox(alarm.AlarmMessage, platform::MsgOkExclamationSystemModal, title);
    p.stopAlarmSound();
    p.closeNotification();
    firing = false;
    alarm = AlarmState{};
    closeWindow();
}

} // namespace alarmclock
