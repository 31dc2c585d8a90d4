#include "app/starttogether.h"

namespace players {

StartTogether::StartTogether(const QList<PlaybackEngine *> &engines, QObject *parent)
    : QObject(parent), m_waiting(engines)
{
    for (PlaybackEngine *engine : engines) {
        m_engines << engine;
        connect(engine, &PlaybackEngine::readyToStart, this, [this, engine] { settle(engine); });
        // Failed, or the user played, paused or stopped it: nothing to wait for.
        connect(engine, &PlaybackEngine::stateChanged, this, [this, engine](PlaybackState state) {
            if (state != PlaybackState::Opening)
                settle(engine);
        });
        connect(engine, &QObject::destroyed, this, [this, engine] { settle(engine); });
    }
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &StartTogether::releaseAll);
    m_deadline.start(kLongestWaitMs);
}

void StartTogether::settle(PlaybackEngine *engine)
{
    m_waiting.removeAll(engine);
    if (m_waiting.isEmpty())
        releaseAll();
}

void StartTogether::releaseAll()
{
    m_deadline.stop();
    const QList<QPointer<PlaybackEngine>> engines = std::exchange(m_engines, {});
    for (const QPointer<PlaybackEngine> &engine : engines)
        if (engine)
            engine->release();
    deleteLater();
}

} // namespace players
