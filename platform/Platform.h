#pragma once

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

// Button and icon codes of a message box, and the answers it gives.
enum MsgCode : int {
    MsgOk = 0,
    MsgYesNo = 4,
    MsgYesNoQuestion = 36,
    MsgOkExclamation = 48,
    MsgOkInformation = 64,
    MsgSystemModal = 4096,
    MsgOkExclamationSystemModal = 4144,
};
enum MsgResult : int { ResultOk = 1, ResultYes = 6, ResultNo = 7 };

// Everything the forms and the logic need from the world outside the program.
// The program installs the Qt implementation, tests a scripted one.
class Platform {
public:
    virtual ~Platform() = default;

    // A modal box; an empty title means the program's own title. Once it has closed, the window
    // that was active when it opened gets the keyboard back.
    virtual int messageBox(const QString& prompt, int code = MsgOk, const QString& title = QString()) = 0;
    // Answers the innermost box that messageBox has open, as its OK button (No where it asks)
    // would, for something outside the box that stands for it; false when none is open.
    virtual bool closeBox() = 0;
    virtual void beep() = 0;

    // The alarm's calls for attention beside its box. The sound repeats until stopped; the
    // notification stays until closed; starting or showing again replaces the one before.
    // Where the desktop has no sound or notification service they do nothing but say so once.
    virtual void startAlarmSound() = 0;
    virtual void stopAlarmSound() = 0;
    // Summary and body are plain text. Where the service shows actions, clicking the notification
    // or its "Stop" button calls onStop; closing it alone calls nothing.
    virtual void showNotification(const QString& summary, const QString& body, std::function<void()> onStop) = 0;
    virtual void closeNotification() = 0;

    virtual void pumpEvents() = 0;
    // For long loops: runs the pump after each step, as often as the screen can show it.
    // Steps that come faster than that let the pending events wait for the next due pump.
    virtual void pumpEventsWhenDue() { pumpEvents(); }

    // Twips per logical pixel of the screen, horizontally and vertically.
    virtual double twipsPerPixelX() const = 0;
    virtual double twipsPerPixelY() const = 0;
    virtual QSizeF screenSizeTwips() const = 0;
    // Each screen's area that windows may use (panels left out), in twips of the whole desktop.
    virtual QList<QRectF> availableAreasTwips() const { return {QRectF(QPointF(0, 0), screenSizeTwips())}; }

    virtual QDateTime now() const = 0;

    virtual bool fileExists(const QString& path) const = 0;
    // Starts a program without a shell and returns at once. On failure returns false with the
    // system's reason in *error.
    virtual bool startProgram(const QString& program, const QStringList& arguments, QString* error) = 0;

    // Ends the program once the current handler returns.
    virtual void endProgram() = 0;

    // A file picked in the system's file dialog, and which of its filters ("vCard (*.vcf)") was
    // chosen; an empty path when the user cancelled. `start` is the folder, or the file, the
    // dialog opens at.
    struct FileChoice {
        QString path;
        int filter = 0;
    };
    virtual FileChoice chooseFileToOpen(const QString& title, const QStringList& filters, const QString& start);
    virtual FileChoice chooseFileToSave(const QString& title, const QStringList& filters, const QString& start);

    // The desktop's secret store (the Secret Service), where a password lives and nowhere else.
    // Both answer later, on the event loop, never from inside the call, and within a time limit
    // (a store that does not answer counts as none). `key` names the secret (a user at a server).
    enum class SecretAnswer { Found, NotFound, NoStore };
    virtual void readSecret(const QString& key, std::function<void(SecretAnswer answer, const QString& secret)> done);
    // `done` says whether the store kept it.
    virtual void writeSecret(const QString& key, const QString& secret, std::function<void(bool stored)> done);
};

// The installed platform. Each implementation installs itself for as long as it lives and then
// puts back the one it replaced, so a test's double nested in another's leaves the outer one
// in place. setCurrent returns the one it replaces.
Platform& current();
Platform* setCurrent(Platform* platform);

// Conversions through the installed platform's screen.
int twipsToPixelsX(double twips);
int twipsToPixelsY(double twips);
double pixelsToTwipsX(double pixels);
double pixelsToTwipsY(double pixels);

// Whole twips, halves to the even neighbour.
qint32 roundTwips(double twips);

} // namespace platform
