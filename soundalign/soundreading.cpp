#include "soundalign/soundreading.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

// The reader's entry (sounddecoder.cpp), when it is linked into this binary; null otherwise.
extern "C" void fourplayers_read_sound(const QString *path, double from, double length, int rate,
                                       std::optional<players::soundalign::SoundSpan> *sound, QString *why)
    __attribute__((weak));

namespace players::soundalign {

namespace {

using ReadSound = void (*)(const QString *, double, double, int, std::optional<SoundSpan> *, QString *);

struct Reader {
    ReadSound read = nullptr;
    QString missing; // why there is none
};

// Found once, by whichever thread reads first; the module stays loaded.
const Reader &reader()
{
    static const Reader found = [] {
        Reader reader;
        if (fourplayers_read_sound) {
            reader.read = fourplayers_read_sound;
            return reader;
        }
        // The program's own folder, read from the kernel: any thread may ask.
        const QString folder = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
        for (const QString &place : {folder, folder + QStringLiteral("/" FOURPLAYERS_SOUND_MODULE_FROM_BINDIR)}) {
            const QByteArray path = QFile::encodeName(place + QLatin1Char('/') + QLatin1String(kSoundModuleFile));
            void *module = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                reader.missing = QString::fromLocal8Bit(::dlerror());
                continue;
            }
            reader.read = reinterpret_cast<ReadSound>(::dlsym(module, "fourplayers_read_sound"));
            if (reader.read)
                return reader;
            reader.missing = QStringLiteral("%1 has no sound reader").arg(QString::fromLocal8Bit(path));
        }
        return reader;
    }();
    return found;
}

} // namespace

std::optional<SoundSpan> readSound(const QString &path, double from, double length, int rate, QString *why)
{
    const Reader &found = reader();
    if (!found.read) {
        if (why)
            *why = QStringLiteral("the sound reader could not be loaded: %1").arg(found.missing);
        return std::nullopt;
    }
    std::optional<SoundSpan> sound;
    found.read(&path, from, length, rate, &sound, why);
    return sound;
}

} // namespace players::soundalign
