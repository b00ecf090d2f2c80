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
    drop();
}

void AlarmSound::start()
{
    stop();
    sounding = true;
    told = false;
    play();
}

void AlarmSound::stop()
{
    if (!sounding)
        return;
    sounding = false;
    pause.stop();
    if (context)
        ca_context_cancel(context, playId);
    platform::trace(u"stopped", u"AlarmSound");
}

int AlarmSound::open()
{
    if (context)
        return CA_SUCCESS;
    ca_context* made = nullptr;
    int error = ca_context_create(&made);
    if (error != CA_SUCCESS)
        return error;
    ca_context_change_props(made, CA_PROP_APPLICATION_NAME, "Vantorel", CA_PROP_APPLICATION_ID, "vantorel",
                            CA_PROP_APPLICATION_ICON_NAME, "vantorel", nullptr);
    error = ca_context_open(made);
    if (error != CA_SUCCESS) {
        ca_context_destroy(made);
        return error;
    }
    context = made;
    return CA_SUCCESS;
}

void AlarmSound::drop()
{
    if (!context)
        return;
    ca_context_destroy(context);
    context = nullptr;
}

void AlarmSound::play()
{
    if (!sounding)
        return;
    const bool fresh = !context;
    int error = open();
    if (error == CA_SUCCESS)
        error = playOnce();
    if (error != CA_SUCCESS && !fresh) {
        // A context stays bound to the sound server it connected to: one restarted since
        // ("Invalid state") is reached only by a new context.
        drop();
        error = open();
        if (error == CA_SUCCESS)
            error = playOnce();
    }
    if (error != CA_SUCCESS)
        failed(error);
}

int AlarmSound::playOnce()
{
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
    return error;
}

void AlarmSound::finished(quint32 id, int error)
{
    if (!sounding || id != playId)
        return;
    if (error == CA_SUCCESS)
        pause.start();
    else if (error != CA_ERROR_CANCELED && error != CA_ERROR_DESTROYED)
        failed(error);
}

void AlarmSound::failed(int error)
{
    // Whatever failed, the context goes with it: the next repeat starts from a new one, so a
    // sound server that has come back (or come up) meanwhile is heard.
    drop();
    if (!told) {
        std::fprintf(stderr, "vantorel: the alarm sound cannot be played: %s\n", ca_strerror(error));
        std::fflush(stderr);
        told = true;
    }
    pause.start();
}

} // namespace platform::qt
