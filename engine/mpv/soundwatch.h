#pragma once

#include "engine/mpv/soundfallback.h"
#include "engine/mpv/soundreturn.h"

#include <QByteArray>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace players {

// A pane's sound while it plays: whether mpv fell back to silence (and the note that says so),
// when the outputs are tried again, and which clock the picture keeps time by (SoundReturn). It
// looks every kLookEvery while the pane moves on by itself, and once more just when a picture that
// stands would be judged. No mpv in it: the engine tells it what mpv reports, and carries out what
// it asks for.
class SoundWatch {
public:
    // What the engine reads when the watch looks.
    struct Reading {
        bool plays = false;      // at its own speed, not moving, not held
        double position = 0.0;   // as mpv told it last
        double soundAhead = 0.0; // mpv's sound ahead of its picture
    };
    struct Calls {
        std::function<double()> now;               // seconds on the steady clock
        std::function<Reading()> read;
        std::function<void(bool own)> pictureClock; // the picture keeps time by its own clock, or by its sound's
        std::function<void()> reload;              // the outputs are to be tried again, best first
        // Back on the sound's clock, the picture is to go on ahead of its sound by these seconds:
        // a returning output's sound came back that far behind it.
        std::function<void(double seconds)> leadPicture;
    };

    static constexpr std::chrono::milliseconds kLookEvery{50};

    explicit SoundWatch(Calls calls);

    // The outputs mpv is told to try, best first.
    void setOutputs(const QByteArray &tried) { m_fallback.setOutputs(tried); }
    const QByteArray &outputs() const { return m_fallback.outputs(); }

    // Another file: its pane shows no note yet, and it starts picture and sound together.
    void newFile();
    // The pane moves (a seek, a step): mpv starts picture and sound together again.
    void moved();
    // A course of speed begins or ends: no stand of the sound is judged meanwhile (SoundReturn).
    void course(bool on);
    // The file's frame rate, 0 when not known.
    void setFramesPerSecond(double rate) { m_return.setFramesPerSecond(rate); }
    // mpv told a new position, as it does once a frame.
    void told(double position);
    // The output mpv uses now (empty between two): what the pane's note is to do.
    SoundFallback::Note outputIs(const QByteArray &current);
    // The file plays again: where it fell back to silence, the sound may be back, and the outputs
    // are tried again.
    void retry();

    // The pane moves on by itself (it plays or scans), or stands: the watch looks only meanwhile.
    void setMoving(bool moving);
    bool isLooking() const { return m_lookTimer.isActive(); }
    // The picture keeps time by its own clock, not by its sound's, as last told.
    bool picturesOwnClock() const { return m_ownClock; }
    // One look: by the watch's own timers.
    void look();

    // A stand judged in `due` seconds is looked at by a timer of its own when that comes before the
    // next look: judged at the next look, a stand would cost the picture up to a look's time more
    // in one pane than in another, and panes that stood together would go on frames apart.
    static std::optional<std::chrono::milliseconds> standLookIn(std::optional<double> due);

private:
    void applyClock();
    void reload();

    Calls m_calls;
    SoundFallback m_fallback;
    SoundReturn m_return;
    bool m_ownClock = false; // as last told
    QTimer m_lookTimer;
    QTimer m_standTimer;
};

} // namespace players
