#include "platform_qt/AlarmSound.h"

#include "platform/Trace.h"

#include <canberra.h> // types and names only: the library is loaded at the first alarm
#include <cstdio>
#include <dlfcn.h>

namespace platform::qt {

namespace {
// Between the end of one playing and the next.
constexpr int kPauseMs = 2000;

// libcanberra, loaded when an alarm first sounds: start-up need not load it and the sound
// libraries it brings (ogg, vorbis, tdb, ltdl).
struct Canberra {
    decltype(&ca_context_create) contextCreate = nullptr;
    decltype(&ca_context_change_props_full) changeProps = nullptr;
    decltype(&ca_context_open) contextOpen = nullptr;
    decltype(&ca_context_destroy) contextDestroy = nullptr;
    decltype(&ca_context_cancel) cancel = nullptr;
    decltype(&ca_context_play_full) playFull = nullptr;
    decltype(&ca_proplist_create) proplistCreate = nullptr;
    decltype(&ca_proplist_sets) proplistSets = nullptr;
    decltype(&ca_proplist_destroy) proplistDestroy = nullptr;
    decltype(&ca_strerror) strerror = nullptr;
    QByteArray why; // what dlopen said when the library is not there

    // The library, or nothing with `why` set; tried once.
    static const Canberra& get()
    {
        static const Canberra loaded = [] {
            Canberra c;
            void* lib = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
            if (!lib) {
                c.why = dlerror();
                return c;
            }
            const auto resolve = [lib](auto& f, const char* name) { f = reinterpret_cast<std::decay_t<decltype(f)>>(dlsym(lib, name)); };
            resolve(c.contextCreate, "ca_context_create");
            resolve(c.changeProps, "ca_context_change_props_full");
            resolve(c.contextOpen, "ca_context_open");
            resolve(c.contextDestroy, "ca_context_destroy");
            resolve(c.cancel, "ca_context_cancel");
            resolve(c.playFull, "ca_context_play_full");
            resolve(c.proplistCreate, "ca_proplist_create");
            resolve(c.proplistSets, "ca_proplist_sets");
            resolve(c.proplistDestroy, "ca_proplist_destroy");
            resolve(c.strerror, "ca_strerror");
            if (!c.usable())
                c.why = "libcanberra.so.0 lacks a function it should have";
            return c; // kept loaded for the rest of the run
        }();
        return loaded;
    }
    bool usable() const
    {
        return contextCreate && changeProps && contextOpen && contextDestroy && cancel && playFull && proplistCreate
               && proplistSets && proplistDestroy && strerror;
    }
};

// A failure that is not libcanberra's own: the library could not be loaded.
constexpr int kNoLibrary = -1000;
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
        Canberra::get().cancel(context, playId);
    platform::trace(u"stopped", u"AlarmSound");
}

int AlarmSound::open()
{
    if (context)
        return CA_SUCCESS;
    const Canberra& ca = Canberra::get();
    if (!ca.usable())
        return kNoLibrary;
    ca_context* made = nullptr;
    int error = ca.contextCreate(&made);
    if (error != CA_SUCCESS)
        return error;
    ca_proplist* props = nullptr;
    ca.proplistCreate(&props);
    ca.proplistSets(props, CA_PROP_APPLICATION_NAME, "Vantorel");
    ca.proplistSets(props, CA_PROP_APPLICATION_ID, "vantorel");
    ca.proplistSets(props, CA_PROP_APPLICATION_ICON_NAME, "vantorel");
    ca.changeProps(made, props);
    ca.proplistDestroy(props);
    error = ca.contextOpen(made);
    if (error != CA_SUCCESS) {
        ca.contextDestroy(made);
        return error;
    }
    context = made;
    return CA_SUCCESS;
}

void AlarmSound::drop()
{
    if (!context)
        return;
    Canberra::get().contextDestroy(context);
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
    const Canberra& ca = Canberra::get();
    ca_proplist* props = nullptr;
    ca.proplistCreate(&props);
    ca.proplistSets(props, CA_PROP_EVENT_ID, "alarm-clock-elapsed");
    ca.proplistSets(props, CA_PROP_EVENT_DESCRIPTION, "Alarm");
    ca.proplistSets(props, CA_PROP_MEDIA_ROLE, "event");
    const int error = ca.playFull(
        context, playId, props,
        [](ca_context*, uint32_t id, int error, void* self) {
            // On the sound library's own thread: hand it to ours.
            auto* sound = static_cast<AlarmSound*>(self);
            QMetaObject::invokeMethod(sound, [sound, id, error] { sound->finished(id, error); }, Qt::QueuedConnection);
        },
        this);
    ca.proplistDestroy(props);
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
        const Canberra& ca = Canberra::get();
        const char* why = error == kNoLibrary ? ca.why.constData() : ca.strerror(error);
        std::fprintf(stderr, "vantorel: the alarm sound cannot be played: %s\n", why);
        std::fflush(stderr);
        told = true;
    }
    pause.start();
}

} // namespace platform::qt
