#include "link/starttogether.h"

#include <optional>

namespace players {

StartTogether::StartTogether(const QList<PlaybackEngine *> &engines, QObject *parent, Afterwards afterwards)
    : QObject(parent), m_waiting(engines),
      // Each engine's sound output sets when its picture moves, and the outputs start a few
      // milliseconds apart even when primed: once the panes run steadily, the ones behind catch up
      // with the first. After the first rounds the panes are only watched, less often, for as long
      // as they play together; one further behind is brought back by a larger trim.
      m_catchUp([this] { return running(); },
                {link::kJointCatchUpEveryMs, link::kJointCatchUpFirstRounds, link::kJointCatchUpThenEveryMs, true,
                 link::kJointShortestCatchUpSeconds}),
      m_afterwards(afterwards)
{
    for (PlaybackEngine *engine : engines) {
        m_engines << engine;
        // Panes held together may be brought back by a change of speed: the filter that keeps the
        // pitch goes in before they start. Put in while a pane plays, it restarts the pane's sound,
        // and the picture stands for a few frames.
        if (afterwards == Afterwards::CatchUp)
            link::LinkedEngine(*engine).setTrimmed(true);
        connect(engine, &PlaybackEngine::readyToStart, this, [this, engine] { stopWaitingFor(engine); });
        // Failed, paused or stopped: nothing to wait for. A held engine shows that it is starting
        // to play from the moment it is told to; one the user took over says so with readyToStart().
        connect(engine, &PlaybackEngine::stateChanged, this, [this, engine](PlaybackState state) {
            if (state != PlaybackState::Opening && state != PlaybackState::Playing)
                stopWaitingFor(engine);
        });
        connect(engine, &QObject::destroyed, this, [this, engine] { stopWaitingFor(engine); });
        // Once they play together, whatever the user does to one pane is for that pane alone.
        connect(engine, &PlaybackEngine::stateChanged, this, [this](PlaybackState state) {
            if (m_released && state != PlaybackState::Playing)
                finish();
        });
        connect(engine, &PlaybackEngine::scanChanged, this, [this] {
            if (m_released)
                finish();
        });
        // A seek or a frame step on one of them, once let go, is the user's: none comes from here.
        // However far apart they come otherwise (a stall of the whole machine), they are brought back.
        connect(engine, &PlaybackEngine::settled, this, [this] {
            if (m_released)
                finish();
        });
    }
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &StartTogether::releaseAll);
    m_deadline.start(kLongestWaitMs);
}

void StartTogether::stopWaitingFor(PlaybackEngine *engine)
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
            link::LinkedEngine(*engine).release();
    // Released: from now on a change of state is the user's, or a file's end.
    m_released = true;
    emit released();
    if (m_afterwards == Afterwards::CatchUp)
        m_catchUp.start();
    else
        finish();
}

void StartTogether::finish()
{
    m_catchUp.stop();
    deleteLater();
}

// The engines that play, each read from what its picture shows (the later its picture showed the
// file's time 0, the further behind it is), and from where it plays now: all play one file.
std::vector<link::CatchUp::Reading> StartTogether::running() const
{
    std::vector<link::CatchUp::Reading> readings;
    for (const QPointer<PlaybackEngine> &engine : std::as_const(m_engines)) {
        if (!engine)
            continue;
        const link::LinkedEngine door(*engine);
        if (const std::optional<double> zero = door.shownZeroAt(); door.plays() && zero)
            readings.push_back({door, -*zero, door.playsAt()});
    }
    return readings;
}

} // namespace players
