#pragma once

#include <QList>

#include <optional>
#include <utility>

namespace players {

// Keeps a pane's picture going while its sound cannot play, and brings the sound back once it can.
// No mpv in it: what mpv told comes in, with the steady clock's time.
//
// The picture keeps time by one of two clocks: the sound's (the picture waits for its sound, so
// the two stay together), or its own (the picture goes on by the steady clock, and the sound plays
// on beside it). It goes on its own clock while the sound is gone (the output fell back to
// silence), while the sound stands (a sink that takes no more sound stops the sound's clock, and
// with it the picture), and while a returning output starts: the picture then never waits for the
// sound. It is back on the sound's clock once the sound runs steadily beside it (a returning
// output's near it), or at the pane's next move (a seek, a new file), which starts picture and sound
// together again. Sound that stood, or an output that came back, and runs further behind, is
// started again once at the picture.
class SoundReturn {
public:
    enum class Clock { Sound, Own };
    Clock clock() const { return m_clock; }

    // What the pane tells about every 50 ms or so while it plays: now, on the steady clock;
    // the position mpv told last; and how far mpv's sound is ahead of its picture. Returns whether
    // the sound outputs are to be tried again now.
    bool playing(double now, double position, double soundAhead);
    // mpv told a new position at this moment (as it does once a frame): where the picture stood
    // is timed from its last frame, not from the next look, so that panes that stand together
    // are judged together.
    void told(double now, double position);
    // How long from now until a picture that goes on standing would be judged to stand for its
    // sound; nothing to wait for unless it plays on the sound's clock.
    std::optional<double> standJudgedIn(double now) const;
    // The pane does not play (paused, stopped, scanning, moving, priming): a picture that stands
    // then is no sign of the sound.
    void notPlaying();
    // The file's frame rate, 0 when not known: a picture of few frames a second stands between them.
    void setFramesPerSecond(double rate) { m_framesPerSecond = rate; }
    // Whether the output mpv uses now is the silence it fell back to.
    void outputLost(bool lost);
    // The pane moves: mpv starts picture and sound together again.
    void moved();
    // How far the picture is to go on ahead of its sound, now that it is back on the sound's clock
    // (0 when nothing is owed); asked once. On the sound's clock mpv makes the picture wait for its
    // sound: a returning output's sound runs a tenth of a second and more behind, and the picture
    // would stand that long. Led by all of it but kLongestStandAtReturn, it stands no longer.
    double takeLead() { return std::exchange(m_leadOwed, 0.0); }
    // A course of speed begins or ends (the pane is brought back to others it plays with). Its
    // picture stands or leaps a moment at a change of speed, as it keeps time by the sound: only a
    // longer stand is the sound's meanwhile. (Judged one, the picture went on its own clock
    // 0.1-0.15 s apart from its sound, until the pane's next move.)
    void course(bool on);

    // Gone sound is tried again this often while the pane plays.
    static constexpr double kRetrySeconds = 1.0;
    // A picture that stood this long while playing on the sound's clock (or for this many frames,
    // if longer) stands for its sound. Until it has played on a while from where it began to play,
    // the sound's output may take longer to run: a new stream's first moment may play, and then
    // the output take no more for a while.
    static constexpr double kLongestStandSeconds = 0.15;
    static constexpr double kLongestStandFrames = 2.5;
    static constexpr double kLongestStartSeconds = 3.0;
    static constexpr double kStartSeconds = 0.5;
    // During a course a step of speed stands the picture up to about 0.2 s (the output's lag times
    // the step), and longer where another change of speed went the other way meanwhile: with 0.4 s
    // here, a pane held at a third of its speed while its course ran was judged so, and its sound
    // stayed 0.3 s ahead of its picture. A picture that stands longer stands for its sound.
    static constexpr double kLongestCourseStandSeconds = 1.0;
    // Sound that stood runs again once it keeps its distance to the picture this well over this
    // long; then, if it has fallen behind by more than this, it is started again at the picture.
    static constexpr double kSteadyWithin = 0.05;
    static constexpr double kSteadyOverSeconds = 0.5;
    static constexpr double kFurthestBehind = 0.1;
    // Sound that runs this near its picture on the picture's own clock takes the picture back; a
    // returning output's sound, which starts by the output's latency behind a picture that did not
    // wait for it, does within the wider bound, the picture led on by all of its lag but a moment.
    static constexpr double kTogetherWithin = 0.04;
    static constexpr double kTakesPictureWithin = 0.25;
    static constexpr double kLongestStandAtReturn = 0.05;
    // A look this much later than the one before: the program stood (a stall of the machine), and
    // the picture with it, while the output played on the sound it held. That is no stand of the
    // sound: the picture stays on the sound's clock, and meets its sound at once. (Judged a stand,
    // the picture kept its own clock, a quarter of a second to a second apart from its sound, until
    // the pane's next move.)
    static constexpr double kLateLookSeconds = 0.25;

private:
    struct Sample {
        double at;
        double soundAhead;
    };
    void seen(double now, double position);
    bool soundRunsAgain(double now, double soundAhead);
    double longestStand() const;

    Clock m_clock = Clock::Sound;
    bool m_lost = false;
    bool m_stood = false; // the sound stood, and has not run again since
    bool m_returned = false; // an output came back, and its sound has not taken the picture back since
    std::optional<double> m_lastLook; // while watching
    bool m_course = false;            // a course of speed is under way
    std::optional<double> m_lastTry; // when gone sound was last tried, or when it went
    bool m_watching = false;
    bool m_started = false; // played on kStartSeconds since the pane began to play
    double m_startPosition = 0.0;
    double m_position = 0.0;
    double m_positionSince = 0.0;
    double m_framesPerSecond = 0.0;
    QList<Sample> m_samples;
    double m_leadOwed = 0.0;
};

} // namespace players
