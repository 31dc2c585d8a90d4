#pragma once

#include "engine/enginecalls.h"

#include <QList>

#include <optional>

namespace players {

// Now, in seconds on the steady clock: the clock every pane's times are compared on.
double steadySeconds();

// Where playback is, as mpv last told it, and when its time 0 was shown: the link between panes
// reads both. No mpv in it: times come in as told.
class PlaybackClock {
public:
    // The time mpv told last, or that a settled move or a new file set.
    double latest() const { return m_latest; }
    void setLatest(double at) { m_latest = at; }
    // mpv told a time just now: between two tellings playback goes on at its speed.
    void ticked() { m_toldAt = steadySeconds(); }
    // When mpv last told a time, in steady-clock seconds; none until it has told one.
    std::optional<double> toldAt() const { return m_toldAt; }
    // Where playback is now: while it moves at this speed, carried on from the time told last, but
    // never past a frame or two (carriedOn()): a pane that stalls must not seem to be playing.
    double position(bool moving, double speed) const;

    // A time told while playing at the pane's rate, at this steady-clock time: the least of the
    // recent (now - position / rate) tell when time 0 was shown, least delayed by the way the
    // position comes here.
    void sampleZero(double now, double rate);
    // Playback stood still, jumped or changed its speed: the samples no longer tell.
    void forgetZero() { m_zeroSamples.clear(); }
    // When time 0 was shown, on the steady clock; nothing until enough samples have come.
    std::optional<double> shownZeroAt() const;

    // The picture moved on against its own sound by these seconds more, in all no more than a few
    // frames for one file. Returns the new lead, or nothing when it is as far as it may go.
    // Returns the picture's whole lead over its sound, as mpv's audio-delay: the catch-ups' and a
    // returning sound's lag.
    std::optional<double> leadPicture(double seconds);
    // A returning output's sound runs this far behind its picture: the picture leads it by as much
    // beside the catch-ups' own lead, whose room it leaves as it was. Returns the whole lead.
    double leadBySoundLag(double seconds);
    // A new file or a move: the picture is back with its sound. Returns whether it had been moved on.
    bool unleadPicture();

    static constexpr double kLongestPictureLead = 0.1;
    static constexpr qsizetype kZeroSamples = 30; // half a second of frames at 60 frames/s
    static constexpr qsizetype kFewestZeroSamples = 20;
    static constexpr qsizetype kZeroSampleRank = 2; // the third least: one early outlier moves no pane

private:
    double m_latest = 0.0;
    std::optional<double> m_toldAt;
    QList<double> m_zeroSamples;
    double m_pictureLead = 0.0;
    double m_soundLag = 0.0;
};

} // namespace players
