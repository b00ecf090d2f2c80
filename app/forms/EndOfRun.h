#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QSessionManager;
class QSocketNotifier;

namespace widgets {
class Form;
}

namespace app {

// Ends the run when the desktop asks (a termination signal, the session manager, a quit event)
// the way closing the main window does: every window runs its close steps, then the main
// window's. A box waiting for an answer gets the answer that changes nothing; a window that is
// busy (a load or save) is waited for; a second request while closing changes nothing.
class EndOfRun : public QObject {
    Q_OBJECT
public:
    explicit EndOfRun(widgets::Form* mainWindow);
    ~EndOfRun() override;

    // Requests are held until start-up is over and the program's event loop runs: the close
    // steps run from that loop, never from inside a box's. startWhenRunning() marks it once the
    // loop has started; setRunning() marks the loop running now as that loop.
    void startWhenRunning();
    void setRunning();

    // Routes SIGTERM, SIGHUP and SIGINT here through a pipe; the handler itself only writes a byte.
    void watchSignals();
    // The session manager's request to save before it ends the session: the program ends now,
    // saving as it goes.
    void commitData(QSessionManager& manager);

    void request();

    // Retries while a window is busy or a box is being answered; tests watch it run and stop.
    const QTimer& retryTimer() const { return retry; }

signals:
    // Each request as it comes, from a signal, the session manager, a quit event or a call.
    void requested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attempt();
    void signalArrived();

    QPointer<widgets::Form> main;
    QTimer retry;
    QSocketNotifier* notifier = nullptr;
    bool running = false;
    int runningLevel = 0;
    bool pending = false;
    bool closing = false;
};

} // namespace app
