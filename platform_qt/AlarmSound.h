#pragma once

#include <QObject>
#include <QTimer>

struct ca_context;

namespace platform::qt {

// The sound theme's alarm event through libcanberra, to whichever sound server runs, played
// again a short pause after each playing ends until stopped.
class AlarmSound : public QObject {
    Q_OBJECT
public:
    AlarmSound();
    ~AlarmSound() override;

    void start();
    void stop();
    bool playing() const { return sounding; }

private:
    void play();
    // A context connected to the sound server that runs now, made when there is none.
    int open();
    int playOnce();
    void drop();
    void finished(quint32 id, int error);
    // Said once for each start that cannot sound; the alarm goes on silently and tries again
    // at the next repeat.
    void failed(int error);

    ca_context* context = nullptr;
    bool sounding = false;
    bool told = false;
    quint32 playId = 0;
    QTimer pause;
};

} // namespace platform::qt
