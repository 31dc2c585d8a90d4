#include "app/fontwarmup.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QStringList>

#ifdef FOURPLAYERS_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace app {

FontWarmUp::FontWarmUp() : m_thread([this] { run(); }) {}

FontWarmUp::~FontWarmUp()
{
    wait();
}

void FontWarmUp::fillDatabase()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_next == Next::Wait)
            m_next = Next::Fill;
    }
    m_changed.notify_one();
}

void FontWarmUp::wait()
{
    {
        // Without fillDatabase() first, the thread ends once the configuration is read.
        const std::lock_guard lock(m_mutex);
        if (m_next == Next::Wait)
            m_next = Next::Stop;
    }
    m_changed.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void FontWarmUp::run()
{
#ifdef FOURPLAYERS_HAVE_FONTCONFIG
    // The configuration's files and caches: most of the time the font database takes to fill, and
    // needing no application object. Qt's own FcInit() then finds them read.
    FcInit();
#endif
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_next != Next::Wait; });
    if (m_next == Next::Stop || !QCoreApplication::instance())
        return;
    lock.unlock();
    // The font database answers from any thread, and a caller on the window's thread waits for it to
    // be filled rather than reading the fonts a second time.
    QFontDatabase::families();
}

} // namespace app
