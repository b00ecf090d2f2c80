#include "app/forms/EndOfRun.h"
#include "platform/Busy.h"

#include "address/AddressStore.h"
#include "platform/Trace.h"
#include "widgets/Form.h"

#include <QApplication>
#include <QDialog>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace app {

namespace {

constexpr int kWatched[] = {SIGTERM, SIGHUP, SIGINT};
int signalPipe[2] = {-1, -1};
struct sigaction previousActions[std::size(kWatched)];

extern "C" void onSignal(int number)
{
    const int saved = errno;
    const char byte = static_cast<char>(number);
    // Non-blocking: a burst of signals that fills the pipe loses nothing that matters.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

EndOfRun::EndOfRun(widgets::Form* mainWindow)
    : main(mainWindow)
{
    retry.setSingleShot(true);
    retry.setInterval(50);
    connect(&retry, &QTimer::timeout, this, &EndOfRun::attempt);
    qApp->installEventFilter(this);
}

EndOfRun::~EndOfRun()
{
    if (notifier) {
        for (size_t i = 0; i < std::size(kWatched); ++i)
            ::sigaction(kWatched[i], &previousActions[i], nullptr);
        delete notifier;
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
}

void EndOfRun::startWhenRunning()
{
    QTimer::singleShot(0, this, &EndOfRun::setRunning);
}

void EndOfRun::setRunning()
{
    running = true;
    runningLevel = QThread::currentThread()->loopLevel();
    if (pending)
        attempt();
}

void EndOfRun::watchSignals()
{
    if (notifier || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &EndOfRun::signalArrived);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a signal during a save does not cut a write short.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kWatched); ++i)
        ::sigaction(kWatched[i], &action, &previousActions[i]);
}

void EndOfRun::signalArrived()
{
    char bytes[64];
    ssize_t n;
    while ((n = ::read(signalPipe[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            platform::trace(u"signal", u"EndOfRun", QString::number(bytes[i]));
    request();
}

void EndOfRun::commitData(QSessionManager& manager)
{
    Q_UNUSED(manager);
    request();
}

bool EndOfRun::eventFilter(QObject* watched, QEvent* event)
{
    // Qt's own end (the session manager's last word among others) closes the windows in no set
    // order, and the About box refuses to close.
    if (watched == qApp && event->type() == QEvent::Quit) {
        request();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void EndOfRun::request()
{
    emit requested();
    pending = true;
    attempt();
}

void EndOfRun::attempt()
{
    if (!pending || closing)
        return;
    if (!main) {
        QCoreApplication::exit(0);
        return;
    }
    if (!running) {
        // Start-up is still running: its boxes are answered, the rest waits for the event loop.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
            retry.start();
        }
        return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // A question answered No or Cancel changes nothing; a notice just goes.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->hide();
        retry.start();
        return;
    }
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    // A box just answered may not have returned yet; close from the loop the program runs in.
    if (QThread::currentThread()->loopLevel() > runningLevel) {
        retry.start();
        return;
    }
    // A load or save runs to its end first; asking now would only be refused with a beep.
    if (platform::isBusy()) {
        retry.start();
        return;
    }
    closing = true;
    const bool closed = main->unload();
    closing = false;
    if (!closed)
        retry.start(); // a window is busy loading or saving: it says no until it is done
}

} // namespace app
