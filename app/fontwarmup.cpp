#include "app/fontwarmup.h"

#include <QFontDatabase>
#include <QStringList>
#include <QThread>

namespace app {

// The font database answers from any thread, and a caller on the window's thread waits for it to be
// filled rather than reading the fonts a second time.
FontWarmUp::FontWarmUp() : m_thread(QThread::create([] { QFontDatabase::families(); }))
{
    m_thread->start();
}

FontWarmUp::~FontWarmUp()
{
    wait();
}

void FontWarmUp::wait()
{
    m_thread->wait();
}

} // namespace app
