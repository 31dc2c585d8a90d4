#pragma once

#include <optional>

namespace players {

// A file that waits for a joint start first plays a moment, muted and unseen, so that its sound
// output has started once before the start: a sound output's first start takes a different time
// in each engine, up to a fifth of a second, and sets when its picture moves; a restart does not.
// Priming decides when the file plays, when it goes back to where it began, and when it is ready
// to start with the others; the engine carries that out on mpv.
class Priming {
public:
    // Media the file plays before it waits at its start: a picture runs ahead of its sound by a
    // few frames at most before it waits for the sound output, so by this point the sound has
    // started.
    static constexpr double kPlaySeconds = 0.3;

    enum class Stage {
        Off,       // not waiting for a joint start, or done with priming
        Playing,   // to play from where the file begins, once that is known
        Rewinding, // played enough: back to where it began, paused
        Primed,    // back there: ready for the joint start
    };

    Stage stage() const { return m_stage; }
    bool isOn() const { return m_stage != Stage::Off; }
    // mpv plays now, for priming, though the user's play waits for the joint start.
    bool plays() const { return m_stage == Stage::Playing && m_from.has_value(); }
    // Priming is to play, but where the file begins is not known yet.
    bool awaitsBeginning() const { return m_stage == Stage::Playing && !m_from; }

    // A file to start jointly: it plays once its beginning is known (begin()), or is primed at
    // once when its sound has run already.
    void start();
    // The file begins at this time: it plays from here.
    void begin(double at);
    // A time the file has played to, while priming plays: whether it has played enough, so that
    // rewind() is due.
    bool playedEnough(double at) const;
    // Back to the beginning, paused: returns where to seek to.
    double rewind();
    // mpv shows the frame it went back to.
    void restarted();
    // Ready for the joint start: its sound has run, and it stands where it began.
    bool isReady() const { return m_stage == Stage::Primed; }
    // Whether the joint start is to be told now that the file is ready: once for each start().
    bool tellReadiness();
    // Priming ends, whatever it has done. Returns where to seek back to when it had played from
    // there, and was not yet back.
    std::optional<double> end();

    // The sound record of this file: whether its sound output has run, playing at the pane's rate.
    // A start from there is as quick as another engine's.
    bool soundRan() const { return m_soundRan; }
    // The file played to this time at the pane's rate.
    void soundPlayed(double at);
    // Its sound stood still or jumped: a run counts from the next time played.
    void soundInterrupted() { m_soundRunFrom.reset(); }
    // Another file, or another sound output: its sound has not run.
    void forgetSound();

    // The first picture of the file to start stays shown while priming plays on: priming's frames
    // are not drawn over it.
    bool keepsStartPicture() const { return m_keepStartPicture; }
    bool skipsFrames() const
    {
        return m_keepStartPicture && (m_stage == Stage::Playing || m_stage == Stage::Rewinding);
    }
    void keepStartPicture(bool keep) { m_keepStartPicture = keep; }
    // A frame was drawn for the file that is to start: while priming, it is the start picture.
    void frameDrawn();

private:
    Stage m_stage = Stage::Off;
    std::optional<double> m_from; // where priming began playing
    bool m_soundRan = false;
    std::optional<double> m_soundRunFrom; // where the sound's current run began
    bool m_keepStartPicture = false;
    bool m_readinessTold = false;
};

} // namespace players
