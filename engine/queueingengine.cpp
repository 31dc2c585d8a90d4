#include "engine/queueingengine.h"

namespace players {

QueueingEngine::QueueingEngine(QObject *parent) : PlaybackEngine(parent) {}

QueueingEngine::~QueueingEngine()
{
    // What the engine says while it shuts down is no news for a pane that is going.
    if (m_engine)
        m_engine->disconnect(this);
}

void QueueingEngine::attach(std::unique_ptr<PlaybackEngine> engine)
{
    if (!isWaiting() || !engine)
        return;
    m_engine = std::move(engine);
    // Everything the engine reports is this engine's own report, so the pane never needs to know.
    connect(m_engine.get(), &PlaybackEngine::reported, this, &PlaybackEngine::report);
    std::vector<EngineCommand> waiting;
    waiting.swap(m_waiting);
    for (const EngineCommand &command : waiting)
        m_engine->perform(command);
}

void QueueingEngine::refuse(const QString &reason)
{
    if (!isWaiting())
        return;
    m_refusal = reason.isEmpty() ? tr("the media engine is missing") : reason;
    m_waiting.clear();
    // A file that waited for the engine fails with it; an empty pane says so before any file.
    fail(m_refusal);
}

void QueueingEngine::perform(const EngineCommand &command)
{
    if (m_engine) {
        m_engine->perform(command);
        return;
    }
    // Nothing is shown before the engine comes: there is no frame to take.
    if (std::holds_alternative<calls::GrabFrame>(command)) {
        QMetaObject::invokeMethod(this, [this] { emit frameGrabbed({}, position()); }, Qt::QueuedConnection);
        return;
    }
    if (const auto *open = std::get_if<calls::Open>(&command))
        opening(open->argument);
    else if (const auto *held = std::get_if<calls::OpenHeld>(&command))
        opening(held->argument);
    // Without an engine to come, each file opened has said it cannot play, and nothing waits.
    if (m_refusal.isEmpty())
        m_waiting.push_back(command);
}

// As an engine does with each file it is given, the one it cannot play too.
void QueueingEngine::opening(const QString &path)
{
    setFileName(path);
    setPosition(0.0);
    setDuration(0.0);
    setState(PlaybackState::Opening);
    if (!m_refusal.isEmpty())
        fail(m_refusal);
}

double QueueingEngine::playbackPosition() const
{
    return m_engine ? m_engine->playbackPosition() : position();
}

double QueueingEngine::framesPerSecond() const
{
    return m_engine ? m_engine->framesPerSecond() : 0.0;
}

bool QueueingEngine::isSettled() const
{
    return m_engine ? m_engine->isSettled() : true;
}

const QImage &QueueingEngine::frame() const
{
    return m_engine ? m_engine->frame() : m_noFrame;
}

bool QueueingEngine::holdsStartPicture() const
{
    return m_engine && m_engine->holdsStartPicture();
}

std::optional<double> QueueingEngine::shownZeroAt() const
{
    return m_engine ? m_engine->shownZeroAt() : std::nullopt;
}

} // namespace players
