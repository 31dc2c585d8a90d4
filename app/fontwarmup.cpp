#include "app/fontwarmup.h"

#include <QFontDatabase>
#include <QStringList>
#include <QThread>

#ifdef FOURPLAYERS_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <cstdlib>

namespace app {

FontWarmUp::FontWarmUp()
{
#ifdef FOURPLAYERS_HAVE_FONTCONFIG
    // The configuration is read from the environment. While the application object is made, Qt
    // changes it only to take the launcher's startup notice (DESKTOP_STARTUP_ID) out of it: with
    // one there, the reading waits until that is done.
    if (!std::getenv("DESKTOP_STARTUP_ID"))
        m_configuration = std::thread([] { FcInit(); });
#endif
}

FontWarmUp::~FontWarmUp()
{
    wait();
}

void FontWarmUp::fillDatabase()
{
    if (m_database)
        return;
    // Most often read by now, as the application object takes longer.
    if (m_configuration.joinable())
        m_configuration.join();
    // The font database answers from any thread, and a caller on the window's thread waits for it to
    // be filled rather than reading the fonts a second time. Qt's own reading of the configuration
    // finds it read.
    m_database.reset(QThread::create([] { QFontDatabase::families(); }));
    m_database->start();
}

void FontWarmUp::wait()
{
    if (m_database)
        m_database->wait();
    if (m_configuration.joinable())
        m_configuration.join();
}

} // namespace app
