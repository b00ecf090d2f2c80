#include "platform_qt/DesktopNotification.h"

#include "platform/Trace.h"
#include "widgets/AppIcon.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>
#include <QVariantMap>
#include <cstdio>

namespace platform::qt {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Long enough for a service the bus starts on demand; nothing waits for it.
constexpr int kTimeoutMs = 10000;

void say(const QString& what)
{
    std::fprintf(stderr, "vantorel: %s\n", qUtf8Printable(what));
    std::fflush(stderr);
}

// The program's own drawing, for a desktop whose icon theme does not hold the program's icon
// (a build that was never installed).
QVariant iconImage()
{
    const QImage image = widgets::appIcon().pixmap(48).toImage().convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument data;
    data.beginStructure();
    data << qint32(image.width()) << qint32(image.height()) << qint32(image.bytesPerLine()) << true << qint32(8)
         << qint32(4) << QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    data.endStructure();
    return QVariant::fromValue(data);
}

// A service that reads markup in the body gets the user's text escaped, so it shows as typed;
// one that does not is given the text itself.
QString markupBody(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        default: out += c; break;
        }
    }
    return out;
}

} // namespace

DesktopNotification::DesktopNotification(QString name, QString iconName)
    : appName(std::move(name))
    , icon(std::move(iconName))
{
}

void DesktopNotification::show(const QString& summary, const QString& body, std::function<void()> onStop)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        say(QStringLiteral("no desktop notification: ") + bus.lastError().message());
        return;
    }
    if (!listening) {
        // From any sender, so nothing waits for the service's name to be looked up; the id tells
        // which notification the action is for.
        listening = bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                SLOT(actionInvoked(quint32, QString)));
    }
    const quint64 mine = ++request;
    stop = std::move(onStop);
    if (capabilities) {
        notify(mine, summary, body);
        return;
    }
    // Whether the body is read as markup decides how the text must be sent, and whether actions
    // are shown whether to offer them.
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, kTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, mine, summary, body](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError()) {
            say(QStringLiteral("no desktop notification: ") + reply.error().message());
            return;
        }
        capabilities = reply.value();
        if (mine == request) // not closed or replaced meanwhile
            notify(mine, summary, body);
    });
}

void DesktopNotification::notify(quint64 mine, const QString& summary, const QString& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(2))); // critical
    hints.insert(QStringLiteral("desktop-entry"), icon);
    hints.insert(QStringLiteral("image-data"), iconImage());
    // Key and caption pairs; "default" is what clicking the notification does.
    QStringList actions;
    if (stop && capabilities->contains(QStringLiteral("actions")))
        actions = {QStringLiteral("default"), QStringLiteral("OK"), QStringLiteral("stop"), QStringLiteral("Stop")};
    const QString text = capabilities->contains(QStringLiteral("body-markup")) ? markupBody(body) : body;
    call << appName << shown << icon << summary << text << actions << hints << qint32(0);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, mine](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<quint32> reply = *w;
        if (reply.isError()) {
            say(QStringLiteral("no desktop notification: ") + reply.error().message());
            return;
        }
        if (mine == request) {
            shown = reply.value();
            platform::trace(u"notified", u"DesktopNotification", QString::number(shown));
        } else {
            closeNow(reply.value()); // closed, or replaced, before the service answered
        }
    });
}

void DesktopNotification::close()
{
    ++request;
    stop = nullptr;
    closeNow(shown);
    shown = 0;
}

void DesktopNotification::actionInvoked(quint32 notificationId, const QString& action)
{
    if (notificationId == 0 || notificationId != shown || !stop)
        return;
    if (action == QLatin1String("default") || action == QLatin1String("stop")) {
        const std::function<void()> onStop = stop;
        onStop();
    }
}

void DesktopNotification::closeNow(quint32 notificationId)
{
    if (notificationId == 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << notificationId;
    QDBusConnection::sessionBus().asyncCall(call, kTimeoutMs);
}

} // namespace platform::qt
