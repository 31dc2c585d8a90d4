#pragma once

#include "engine/playbackengine.h"
#include "link/linktime.h"
#include "pane/playerpane.h"

namespace players::link {

// The one door from keeping panes in step to an engine: everything the link and the joint start
// read of an engine, and every move they make on one, goes through here. A user's own move is
// applied through the pane, as the pane itself would apply it; the rest are the link's own.
class LinkedEngine {
public:
    explicit LinkedEngine(PlaybackEngine &engine, PlayerPane *pane = nullptr) : m_engine(&engine), m_pane(pane) {}
    explicit LinkedEngine(PlayerPane &pane) : m_engine(&pane.engine()), m_pane(&pane) {}

    // For signals, and for the joint start's list of engines.
    PlaybackEngine &engine() const { return *m_engine; }
    PlayerPane *pane() const { return m_pane; }

    // --- What the link reads.
    PlaybackState state() const { return m_engine->state(); }
    bool holdsFile() const { return holdsMedia(m_engine->state()); }
    bool plays() const { return m_engine->state() == PlaybackState::Playing; }
    // No seek or frame step is under way: shownAt() is the time of the frame shown.
    bool settled() const { return m_engine->isSettled(); }
    double shownAt() const { return m_engine->position(); }
    // Where it plays now, finer than shownAt().
    double playsAt() const { return m_engine->playbackPosition(); }
    double framesPerSecond() const { return m_engine->framesPerSecond(); }
    ClipTiming clip() const { return {m_engine->duration(), m_engine->framesPerSecond()}; }
    // Steady-clock seconds at which its picture showed the file's time 0; NaN when not known.
    std::optional<double> shownZeroAt() const { return m_engine->shownZeroAt(); }

    // --- A user's move, done as the pane does it.
    void apply(PaneIntent intent, double value = 0.0) const
    {
        if (m_pane)
            m_pane->apply(intent, value);
    }

    // --- The link's own moves.
    void showFrameAt(double seconds) const { m_engine->showFrameAt(seconds); }
    void pause() const { m_engine->pause(); }
    // A scan whose steps the link takes (showFrameAt()); 0 ends it, back to what was asked before.
    void scanStepped(double factor) const { m_engine->scanStepped(factor); }
    void playHeld() const { m_engine->playHeld(); }
    void release() const { m_engine->release(); }
    void holdPicture(bool hold) const { m_engine->holdPicture(hold); }
    void setTrimmed(bool on) const { m_engine->setTrimmed(on); }
    void trim(double factor) const { m_engine->setSpeedTrim(factor); }
    void course(bool on) const { m_engine->setCourse(on); }
    void catchUp(double seconds) const { m_engine->catchUp(seconds); }

private:
    PlaybackEngine *m_engine;
    PlayerPane *m_pane;
};

} // namespace players::link
