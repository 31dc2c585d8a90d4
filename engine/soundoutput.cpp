#include "engine/soundoutput.h"

#include <atomic>
#include <mutex>

#ifdef Q_OS_LINUX
#include <dlfcn.h>

#include <cstdlib>
#endif

namespace players {

QByteArray soundOutputs()
{
    // Four engines live in one process, so each output here must cope with several clients at once:
    // the sound servers (PipeWire, PulseAudio) mix them, and ALSA's default device is a mixing one.
    // SDL's output is left out: it keeps one state for the whole process and crashes when four
    // engines set it up at once. So is JACK's: where no JACK server runs, engines that fail to reach
    // it at the same moment can hang for good inside its client library (it shares one message
    // thread among all its clients), and with it the pane. The silent output comes last, so that
    // with no sound at all a pane still plays its picture, on its own clock.
    return QByteArrayLiteral("pipewire,pulse,alsa,null");
}

bool soundFellBack(const QByteArray &outputs, const QByteArray &current)
{
    // Asked for silence: nothing was lost.
    return current == "null" && !outputs.startsWith("null");
}

#ifdef Q_OS_LINUX
namespace {

// ALSA's error handler takes printf-style arguments; this one drops them.
void dropAlsaMessage(const char *, int, const char *, int, const char *, ...) {}

} // namespace
#endif

void quietenSoundLibraries()
{
#ifdef Q_OS_LINUX
    static std::once_flag once;
    std::call_once(once, [] {
        // PipeWire's client library logs to stderr by itself ("can't load default config
        // client.conf" on every try where PipeWire is not set up). Only its log level turns that
        // off, and it is read from the environment when the library starts. A level the user set
        // is kept.
        setenv("PIPEWIRE_DEBUG", "0", 0);
    });
    // ALSA prints every failed lookup of a sound card ("cannot find card '0'") unless a handler
    // is set. The engine's libraries bring ALSA into the process, perhaps after the first call;
    // we do not link it ourselves. So it is looked for again until it is there.
    static std::atomic_bool alsaQuiet = false;
    if (alsaQuiet)
        return;
    using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
    using SetHandler = int (*)(Handler);
    if (auto *set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"))) {
        set(&dropAlsaMessage);
        alsaQuiet = true;
    }
#endif
}

} // namespace players
