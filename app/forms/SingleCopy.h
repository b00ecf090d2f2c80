#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <sys/types.h>

struct sockaddr_un;

class QLockFile;
class QSocketNotifier;

namespace app {

// What the desktop gave a start to bring its window forward with, which a later start hands on
// to the running copy: the startup notification's id (DESKTOP_STARTUP_ID on X11, which carries
// the launch's time) and the activation token (XDG_ACTIVATION_TOKEN on Wayland). Either may be
// empty. Anything of this user's may write to the socket, so only short runs of printable
// ASCII are passed on or taken.
struct Launch {
    QByteArray startupId;
    QByteArray activationToken;

    // This process's, as the desktop set them; one that cannot be passed on is left out. Read
    // before Qt starts, which takes DESKTOP_STARTUP_ID out of the environment.
    static Launch fromEnvironment();
    // Whether a value may be passed on: 1 to kLongest printable ASCII characters, no space.
    static bool passable(const QByteArray& value);
    static constexpr int kLongest = 256;

    bool operator==(const Launch&) const = default;
};

// One running copy per data folder: the first start holds a lock file in the folder and listens
// for later starts; a later start asks the running copy to come forward and ends without
// touching any file. A copy that died leaves a stale lock, which the next start takes over: a
// lock no running copy holds, whatever process its id names by now.
//
// The socket lives in a folder only this user can enter ($XDG_RUNTIME_DIR, else one made in
// the temporary folder), and is used only when it and its folder are this user's own: a name
// another user made first is never listened on nor asked. Whatever connects to it cannot stop
// the copy from answering: a start that says nothing is kept waiting only a short while, and
// only a few such at once.
class SingleCopy : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        First,       // this copy holds the folder
        HandedOver,  // a running copy has been asked to come forward; end now
        NoAnswer,    // another copy holds the folder but did not answer, or could not be asked
        Unguarded,   // no lock could be made or used: run anyway
    };

    // A later start hands `launch` on to the running copy.
    explicit SingleCopy(QString dataFolder, Launch launch = {});
    ~SingleCopy() override;

    // waitMs: how long a later start waits for the running copy to answer.
    Outcome claim(int waitMs = 5000);

    // Says in a box what stood in the way of the last claim: why the running copy was not
    // asked or did not answer (NoAnswer), or why this copy runs without its lock (Unguarded; a
    // folder that cannot be written is left to the data folder check).
    void explain() const;

    QString lockFilePath() const;
    QString serverName() const;

signals:
    // A later start asked this copy to come forward, with what its desktop gave it for that.
    void comeForward(const app::Launch& launch);

private:
    Outcome decide(int waitMs);
    bool socketUsable();
    bool handOver(int waitMs);
    enum class Asked { Answered, HungUp, Silent };
    Asked ask(const sockaddr_un& where, const QByteArray& request, int waitMs);
    Outcome runUnguarded(const QString& why, bool usable, qint64 waitMs);
    bool takeOver();
    void listen(bool holding);
    void acceptWaiting();
    void pauseAccepting();

    // Silent later starts kept waiting at once; more are turned away until one is done.
    static constexpr int kMostServed = 8;

    QString folder;
    Launch launch;
    Outcome outcome = Outcome::First;
    // Why the socket cannot be used, for the user; empty while it can.
    QString socketTrouble;
    // Why the lock file cannot be used, for the user; empty when it can, or when the folder
    // cannot be written at all.
    QString lockTrouble;
    std::unique_ptr<QLockFile> lock;
    // A plain Unix socket: the network module costs every start more than it brings here.
    int listening = -1;
    ino_t listeningOn = 0;
    QSocketNotifier* accepting = nullptr;
    int served = 0;
};

} // namespace app
