#include "app/starttogether.h"

#include <algorithm>
#include <cmath>

namespace players {

namespace {

// Each engine's sound output sets when its picture moves, and the outputs start a few milliseconds
// apart even when primed: once the panes run steadily, the ones behind catch up with the first.
// After the first rounds the panes are only watched, less often, for as long as they play together.
constexpr int kAlignEveryMs = 500;
constexpr int kFirstRounds = 5;
constexpr int kHoldEveryMs = 1000;
constexpr double kInStepSeconds = 0.004;
// Primed panes start within a frame or two; further apart than this, the user has moved one.
constexpr double kFurthestBehindSeconds = 0.1;

} // namespace

StartTogether::StartTogether(const QList<PlaybackEngine *> &engines, QObject *parent, Afterwards afterwards)
    : QObject(parent), m_waiting(engines), m_afterwards(afterwards)
{
    for (PlaybackEngine *engine : engines) {
        m_engines << engine;
        connect(engine, &PlaybackEngine::readyToStart, this, [this, engine] { settle(engine); });
        // Failed, paused or stopped: nothing to wait for. A held engine shows that it is starting
        // to play from the moment it is told to; one the user took over says so with readyToStart().
        connect(engine, &PlaybackEngine::stateChanged, this, [this, engine](PlaybackState state) {
            if (state != PlaybackState::Opening && state != PlaybackState::Playing)
                settle(engine);
        });
        connect(engine, &QObject::destroyed, this, [this, engine] { settle(engine); });
        // Once they play together, whatever the user does to one pane is for that pane alone.
        connect(engine, &PlaybackEngine::stateChanged, this, [this](PlaybackState state) {
            if (m_released && state != PlaybackState::Playing)
                finish();
        });
        connect(engine, &PlaybackEngine::scanChanged, this, [this] {
            if (m_released)
                finish();
        });
    }
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &StartTogether::releaseAll);
    m_deadline.start(kLongestWaitMs);
    m_align.setInterval(kAlignEveryMs);
    connect(&m_align, &QTimer::timeout, this, &StartTogether::alignRunning);
}

void StartTogether::settle(PlaybackEngine *engine)
{
    m_waiting.removeAll(engine);
    if (m_waiting.isEmpty())
        releaseAll();
}

void StartTogether::releaseAll()
{
    // Not by the timer's state: a single-shot timer is no longer active when its own timeout comes.
    if (m_released)
        return;
    m_deadline.stop();
    for (const QPointer<PlaybackEngine> &engine : std::as_const(m_engines))
        if (engine)
            engine->release();
    // Released: from now on a change of state is the user's, or a file's end.
    m_released = true;
    emit released();
    if (m_afterwards == Afterwards::CatchUp)
        m_align.start();
    else
        finish();
}

void StartTogether::finish()
{
    m_align.stop();
    deleteLater();
}

void StartTogether::alignRunning()
{
    QList<QPair<PlaybackEngine *, double>> running;
    for (const QPointer<PlaybackEngine> &engine : std::as_const(m_engines))
        if (engine && engine->state() == PlaybackState::Playing && std::isfinite(engine->shownZeroAt()))
            running.append({engine.data(), engine->shownZeroAt()});
    if (running.size() >= 2) {
        const auto [first, last] = std::minmax_element(running.begin(), running.end(),
                                                       [](const auto &a, const auto &b) { return a.second < b.second; });
        // A pane sought on its own is far from the others: the user has taken it.
        if (m_alignRounds >= kFirstRounds && last->second - first->second >= kFurthestBehindSeconds)
            return finish();
        for (const auto &[engine, zeroAt] : running) {
            const double behind = zeroAt - first->second;
            if (behind > kInStepSeconds && behind < kFurthestBehindSeconds)
                engine->catchUp(behind);
        }
    }
    if (++m_alignRounds == kFirstRounds)
        m_align.setInterval(kHoldEveryMs);
}

} // namespace players
