#pragma once

#include <QByteArray>

class QWidget;

namespace platform::qt {

// Bringing a window forward for a start the desktop launched, with what the desktop gave that
// start: its startup notification id (X11) and its activation token (Wayland). A window that
// asks to be active with a time older than the user's last action is refused by the window
// manager's focus-stealing prevention (it only demands attention); the launch's own time, or
// token, tells it that the user asked for this window just now.

// The time of the launch a startup id names ("…_TIME<n>", the last such), or 0 when it carries
// none.
quint32 launchTime(const QByteArray& startupId);

// Raises `window` and asks for it to be active: on X11 with the launch's time when the
// startup id carries one, on Wayland with the activation token; else as Qt does it.
void bringForward(QWidget* window, const QByteArray& startupId, const QByteArray& activationToken);

// Ends the desktop's feedback for the launch (the busy cursor, the launching entry): the
// startup notification's "remove" message for the id. Nothing without an id or off X11.
void completeLaunch(const QByteArray& startupId);

} // namespace platform::qt
