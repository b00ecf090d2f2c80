#include "platform/qt/AlarmSound.h"

#include "platform/Trace.h"

#include <canberra.h>
#include <cstdio>

namespace platform::qt {

namespace {
// Between the end of one playing and the next.
constexpr int kPauseMs = 2000;
} // namespace

AlarmSound::AlarmSound()
{
    pause.setSingleShot(true);
    pause.setInterval(kPauseMs);
    connect(&pause, &QTimer::timeout, this, &AlarmSound::play);
}

AlarmSound::~AlarmSound()
{
    sounding = false;
    if (context)
        ca_context_destroy(context);
}

void AlarmSound::start()
{
    stop();
    sounding = true;
    if (!context) {
        const int error = ca_context_create(&context);
        if (error != CA_SUCCESS) {
            context = nullptr;
            giveUp(error);
            return;
        }
        ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Vantorel", CA_PROP_APPLICATION_ID, "vantorel",
                                CA_PROP_APPLICATION_ICON_NAME, "vantorel", nullptr);
    }
    if (!opened) {
        // Tried again at each alarm: a sound server may have started since the last one.
        const int error = ca_context_open(context);
        if (error != CA_SUCCESS) {
            giveUp(error);
            return;
        }
        opened = true;
    }
    play();
}

void AlarmSound::stop()
{
    if (!sounding)
        return;
    sounding = false;
    pause.stop();
    if (opened)
        ca_context_cancel(context, playId);
    platform::trace(u"stopped", u"AlarmSound");
}

void AlarmSound::play()
{
    if (!sounding)
        return;
    ++playId;
    ca_proplist* props = nullptr;
    ca_proplist_create(&props);
    ca_proplist_sets(props, CA_PROP_EVENT_ID, "alarm-clock-elapsed");
    ca_proplist_sets(props, CA_PROP_EVENT_DESCRIPTION, "Alarm");
    ca_proplist_sets(props, CA_PROP_MEDIA_ROLE, "event");
    const int error = ca_context_play_full(
        context, playId, props,
        [](ca_context*, uint32_t id, int error, void* self) {
            // On the sound library's own thread: hand it to ours.
            auto* sound = static_cast<AlarmSound*>(self);
            QMetaObject::invokeMethod(sound, [sound, id, error] { sound->finished(id, error); }, Qt::QueuedConnection);
        },
        this);
    ca_proplist_destroy(props);
    if (error != CA_SUCCESS)
        giveUp(error);
}

void AlarmSound::finished(quint32 id, int error)
{
    if (!sounding || id != playId)
        return;
    if (error == CA_SUCCESS)
        pause.start();
    else if (error != CA_ERROR_CANCELED)
        giveUp(error);
}

void AlarmSound::giveUp(int error)
{
    std::fprintf(stderr, "vantorel: the alarm sound cannot be played: %s\n", ca_strerror(error));
    std::fflush(stderr);
    sounding = false;
    pause.stop();
}

} // namespace platform::qt
