#pragma once

#include <QObject>
#include <QString>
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
    void show(const QString& summary, const QString& body);
    void close();

private:
    void notify(quint64 mine, const QString& summary, const QString& body);
    void closeNow(quint32 notificationId);

    QString appName;
    QString icon;
    quint32 shown = 0;   // the service's id of the open notification; 0: none
    quint64 request = 0; // counts show and close calls, so a late reply knows if it was overtaken
    std::optional<bool> bodyMarkup; // whether the service reads the body as markup, once asked
};

} // namespace platform::qt
