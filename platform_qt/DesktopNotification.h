#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace platform::qt {

// One notification at a time on the desktop's notification service (org.freedesktop.Notifications
// on the session bus). Every call is asynchronous: a missing service never holds up a window.
class DesktopNotification : public QObject {
    Q_OBJECT
public:
    // icon: the program's icon name in the icon theme.
    explicit DesktopNotification(QString appName, QString icon);

    // Urgency critical, no expiry; replaces the one shown before. Both texts are plain text.
    // Where the service shows actions it has a default action (clicking it) and a "Stop" button,
    // and either calls onStop while it is open.
    void show(const QString& summary, const QString& body, std::function<void()> onStop);
    void close();

private slots:
    void actionInvoked(quint32 notificationId, const QString& action);

private:
    void notify(quint64 mine, const QString& summary, const QString& body);
    void closeNow(quint32 notificationId);

    QString appName;
    QString icon;
    quint32 shown = 0;   // the service's id of the open notification; 0: none
    quint64 request = 0; // counts show and close calls, so a late reply knows if it was overtaken
    std::optional<QStringList> capabilities; // the service's, once asked
    std::function<void()> stop; // the open notification's actions
    bool listening = false;     // for the service's ActionInvoked
};

} // namespace platform::qt
