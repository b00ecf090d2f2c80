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
    void finished(quint32 id, int error);
    // Once for each start that cannot sound: the alarm goes on silently.
    void giveUp(int error);

    ca_context* context = nullptr;
    bool opened = false;
    bool sounding = false;
    quint32 playId = 0;
    QTimer pause;
};

} // namespace platform::qt
