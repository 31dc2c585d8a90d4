#pragma once

#include "engine/playbackengine.h"

#include <optional>

namespace players {

// What the user asked of the file a pane holds, and what the file does: the one store of both,
// and the one place that decides from them the state the pane shows and whether mpv is paused.
// No mpv in it: the engine tells it what was asked and what mpv did, and carries out on mpv what
// it decides.
class Transport {
public:
    // What the user asked for, once the file is loaded.
    enum class Ask { Play, Pause, Stop };

    // A new file, opening: it is to play or to stand as asked. A held one waits, once loaded, for
    // a joint start (release()), and shows meanwhile that it plays.
    void open(Ask asked, bool held);
    // mpv has loaded the file: from now on the state shown is what the user asked.
    void loaded() { m_file = File::Loaded; }
    // The file cannot be played.
    void failed() { m_file = File::Failed; }

    // Nothing asked yet, before the first file is given.
    std::optional<Ask> asked() const { return m_asked; }
    void ask(Ask asked);
    bool isLoaded() const { return m_file == File::Loaded; }

    // Waiting for a joint start.
    bool isHeld() const { return m_held; }
    void hold() { m_held = true; }
    // The joint start, or the user's own play, pause or stop: returns whether it was held.
    bool release();

    // A scan: a factor above 0 plays fast forward, one below steps back; 0 is none. It moves by
    // itself (a fast forward plays at its speed, a rewind steps back on a timer of the engine's), or
    // it is moved from outside, a step at a time, and stands between the steps either way.
    enum class ScanMoves { ByItself, FromOutside };
    double scanFactor() const { return m_scanFactor; }
    bool isScanning() const { return m_scanFactor != 0.0; }
    void scan(double factor, ScanMoves moves = ScanMoves::ByItself);
    // A rewind's own steps are due: it rewinds by itself.
    bool rewindsByItself() const { return m_scanFactor < 0.0 && m_scanMoves == ScanMoves::ByItself; }
    // It plays ahead at the scan's speed, its sound decoded ahead with it: a fast forward by itself.
    bool playsAhead() const { return m_scanFactor > 0.0 && m_scanMoves == ScanMoves::ByItself; }
    // Returns the factor of the scan it ended; 0 when none was under way.
    double endScan();

    // mpv's own end-of-file flag, as it last told it.
    bool isAtEnd() const { return m_atEnd; }
    void setAtEnd(bool atEnd);
    // Played through: stopped back at the start when the settings rewind, else ended there,
    // standing on the last frame.
    void reachEnd(bool rewinds);
    // A move back from the end: the file stands there, paused. Returns whether it had ended.
    bool leaveEnd();
    // At the end, as mpv's flag says or as the pane shows: a play starts from the beginning.
    bool playsFromStart() const { return m_atEnd || m_ended; }

    // The state the pane shows.
    PlaybackState shown() const;
    // Plays as the user asked and is shown to, not held (a scan too).
    bool plays() const { return shown() == PlaybackState::Playing && !m_held; }
    // Plays at its own speed: not held and not scanning.
    bool playsAtItsSpeed() const { return plays() && !isScanning(); }

    // Whether mpv is to be paused: a scan plays forward, or steps back paused, or stands between
    // the steps it is given; priming (told here,
    // as the engine's Priming decides it) plays a held file a moment; else the file waits, paused,
    // for the joint start, or plays as the user asked.
    bool pauses(bool primingPlays) const;
    // The pause to send to mpv now, if mpv's may differ from pauses(): nothing when mpv is known
    // to stand or play so already (a pause sent again while mpv steps a frame would cancel the
    // step).
    std::optional<bool> pauseToSend(bool primingPlays) const;
    void pauseSent(bool paused) { m_mpvPaused = paused; }
    // mpv's pause is not known: a file starts with the pause it was given with it, whatever was
    // set while it opened; at its end mpv pauses by itself, once its sound has played out.
    void forgetPause() { m_mpvPaused.reset(); }

private:
    enum class File { Opening, Loaded, Failed };

    std::optional<Ask> m_asked;
    File m_file = File::Opening;
    bool m_held = false;
    bool m_ended = false;
    bool m_atEnd = false;
    double m_scanFactor = 0.0;
    ScanMoves m_scanMoves = ScanMoves::ByItself;
    std::optional<bool> m_mpvPaused;
};

} // namespace players
