#include "platform_qt/Activation.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace platform::qt {

namespace {

xcb_connection_t* x11Connection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The root window of the window's screen (of the first screen without a window).
xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window)
{
    if (window != XCB_WINDOW_NONE) {
        const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
        if (geometry)
            return geometry->root;
    }
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

// _NET_ACTIVE_WINDOW as an application sends it, with the time of the user's action that asked
// for the window.
void requestActive(xcb_connection_t* connection, xcb_window_t window, quint32 time)
{
    const QWindow* focus = QGuiApplication::focusWindow();
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(connection, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 1; // from an application
    event.data.data32[1] = time;
    event.data.data32[2] = focus ? quint32(focus->winId()) : quint32(XCB_WINDOW_NONE);
    xcb_send_event(connection, 0, rootOf(connection, window),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

// A startup notification message, broadcast in pieces of 20 bytes on the root window. The
// pieces carry a window of the sender's own, by which receivers keep them apart from another
// sender's.
void broadcast(xcb_connection_t* connection, const QByteArray& message)
{
    const xcb_window_t root = rootOf(connection, XCB_WINDOW_NONE);
    const xcb_window_t sender = xcb_generate_id(connection);
    const quint32 overrideRedirect = 1;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, sender, root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &overrideRedirect);
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    const QByteArray bytes = message + '\0';
    for (qsizetype sent = 0; sent < bytes.size(); sent += 20) {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = sender;
        event.type = sent == 0 ? begin : more;
        std::memcpy(event.data.data8, bytes.constData() + sent, size_t(qMin<qsizetype>(20, bytes.size() - sent)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
    }
    xcb_destroy_window(connection, sender);
    xcb_flush(connection);
}

// A value in a startup notification message: quoted, with its quotes and backslashes escaped,
// when it holds any.
QByteArray messageValue(const QByteArray& value)
{
    if (!value.contains('"') && !value.contains('\\') && !value.contains(' '))
        return value;
    QByteArray quoted = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

quint32 launchTime(const QByteArray& startupId)
{
    const qsizetype at = startupId.lastIndexOf("_TIME");
    if (at < 0)
        return 0;
    const QByteArray digits = startupId.mid(at + 5);
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    bool fits = false;
    const quint32 time = digits.toUInt(&fits);
    return fits ? time : 0;
}

void bringForward(QWidget* window, const QByteArray& startupId, const QByteArray& activationToken)
{
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    xcb_connection_t* connection = x11Connection();
    if (const quint32 time = launchTime(startupId); connection && time != 0 && window->windowHandle()) {
        requestActive(connection, xcb_window_t(window->windowHandle()->winId()), time);
        return;
    }
    // Qt's Wayland plugin takes the token from the environment when it asks for the window.
    const bool token = !activationToken.isEmpty() && QGuiApplication::platformName() == QLatin1String("wayland");
    if (token)
        qputenv("XDG_ACTIVATION_TOKEN", activationToken);
    window->activateWindow();
    // Used once, or not at all: the programs this one starts must not inherit it.
    if (token)
        qunsetenv("XDG_ACTIVATION_TOKEN");
}

void completeLaunch(const QByteArray& startupId)
{
    if (xcb_connection_t* connection = x11Connection(); connection && !startupId.isEmpty())
        broadcast(connection, "remove: ID=" + messageValue(startupId));
}

} // namespace platform::qt
