#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>
#include <tuple>
#include <variant>

namespace players {

enum class PlaybackState {
    Idle,    // no file
    Opening, // a file is being opened
    Playing,
    Paused,  // paused by the user
    Stopped, // halted; the file is kept
    Ended,   // played through; the last frame stays
    Failed,  // the file could not be played
};

// How a pane shows its video: scaled to fit the area, or at a fixed scale of the picture.
enum class VideoScale { Fit, Half, Original, Double };

// A part of the picture shown enlarged, in place of the whole: `region` is in the upright picture's
// own coordinates, 0 to 1 across and down, so that it means the same part of clips of any size. It
// is drawn `size` device pixels large, centred in the frame, smoothed or with each of the
// picture's pixels a sharp square. An empty size means the whole picture, at the video scale.
struct PictureRegion {
    QRectF region;
    QSize size;
    bool smooth = true;

    bool isWhole() const { return size.isEmpty(); }
    friend bool operator==(const PictureRegion &, const PictureRegion &) = default;
};

// A subtitle track of the file a pane holds.
struct SubtitleTrack {
    int id = 0; // the engine's own number for it, from 1
    QString title;
    QString language;
    bool external = false;
    friend bool operator==(const SubtitleTrack &, const SubtitleTrack &) = default;
};

// The argument of a call that takes none.
struct NoArgument {
    friend bool operator==(NoArgument, NoArgument) { return true; }
};

// Every call that a pane, the link or the joint start makes on an engine, as data: (the value's type,
// the facade's function, its argument). A new call is one line here and its handling in the engine;
// the facade's function, the stand-in, the proxy to the engine's process and the tests' recorder
// all follow from this list. What each call does is said in playbackengine.h.
#define PLAYERS_ENGINE_CALLS(CALL)                                                                                    \
    CALL(Open, open, QString)                                                                                          \
    CALL(OpenHeld, openHeld, QString)                                                                                  \
    CALL(Release, release, NoArgument)                                                                                 \
    CALL(PlayHeld, playHeld, NoArgument)                                                                               \
    CALL(Play, play, NoArgument)                                                                                       \
    CALL(Pause, pause, NoArgument)                                                                                     \
    CALL(Stop, stop, NoArgument)                                                                                       \
    CALL(Seek, seek, double)                                                                                           \
    CALL(Scan, scan, double)                                                                                           \
    CALL(ScanStepped, scanStepped, double)                                                                             \
    CALL(SeekBy, seekBy, double)                                                                                       \
    CALL(Scrub, scrub, double)                                                                                         \
    CALL(StepFrame, stepFrame, bool)                                                                                   \
    CALL(SetSubtitleTrack, setSubtitleTrack, int)                                                                      \
    CALL(SetVolume, setVolume, int)                                                                                    \
    CALL(SetMuted, setMuted, bool)                                                                                     \
    CALL(SetVideoScale, setVideoScale, VideoScale)                                                                     \
    CALL(SetFrameSize, setFrameSize, QSize)                                                                            \
    CALL(SetRate, setRate, double)                                                                                     \
    CALL(SetSpeedTrim, setSpeedTrim, double)                                                                           \
    CALL(SetTrimmed, setTrimmed, bool)                                                                                 \
    CALL(SetCourse, setCourse, bool)                                                                                   \
    CALL(ShowFrameAt, showFrameAt, double)                                                                             \
    CALL(HoldPicture, holdPicture, bool)                                                                               \
    CALL(CatchUp, catchUp, double)                                                                                     \
    CALL(SetPictureRegion, setPictureRegion, PictureRegion)                                                            \
    CALL(GrabFrame, grabFrame, NoArgument)

namespace calls {

// One struct per call: its name, as the facade spells it, and its argument.
#define PLAYERS_CALL_STRUCT(Type, function, Argument)                                                                  \
    struct Type {                                                                                                      \
        using ArgumentType = Argument;                                                                                 \
        static constexpr const char *name = #function;                                                                 \
        Argument argument{};                                                                                           \
        template <class Engine>                                                                                        \
        static void apply(Engine &engine, const Argument &argument)                                                    \
        {                                                                                                              \
            if constexpr (std::is_same_v<Argument, NoArgument>)                                                        \
                engine.function();                                                                                     \
            else                                                                                                       \
                engine.function(argument);                                                                             \
        }                                                                                                              \
        friend bool operator==(const Type &, const Type &) = default;                                                  \
    };
PLAYERS_ENGINE_CALLS(PLAYERS_CALL_STRUCT)
#undef PLAYERS_CALL_STRUCT

} // namespace calls

#define PLAYERS_CALL_ALTERNATIVE(Type, function, Argument) , calls::Type
// One call to an engine. (std::monostate only opens the list; no call is ever one.)
using EngineCommand = std::variant<std::monostate PLAYERS_ENGINE_CALLS(PLAYERS_CALL_ALTERNATIVE)>;
#undef PLAYERS_CALL_ALTERNATIVE

// Makes the call on an engine (or anything with the facade's functions).
template <class Engine>
void apply(Engine &engine, const EngineCommand &command)
{
    std::visit(
        [&engine](const auto &call) {
            using Call = std::decay_t<decltype(call)>;
            if constexpr (!std::is_same_v<Call, std::monostate>)
                Call::apply(engine, call.argument);
        },
        command);
}

// The call as a line of text, e.g. "seekBy 5", "setMuted on", "setVideoScale double": for logs and tests.
QString describe(const EngineCommand &command);

// Every report of an engine, as data. Each says what it carries in fields(), which is all that the
// proxy and the stand-in need of it.
namespace reports {

struct StateChanged {
    PlaybackState state = PlaybackState::Idle;
    QString fileName;
    auto fields() { return std::tie(state, fileName); }
};
struct PositionChanged {
    double seconds = 0.0;
    auto fields() { return std::tie(seconds); }
};
struct DurationChanged {
    double seconds = 0.0;
    auto fields() { return std::tie(seconds); }
};
// A new picture in frame(), of this region (see shownRegion()).
struct FrameChanged {
    PictureRegion shownRegion;
    auto fields() { return std::tie(shownRegion); }
};
struct Failed {
    QString reason;
    QString fileName;
    bool playerLost = false; // not the file: the engine itself has gone
    auto fields() { return std::tie(reason, fileName, playerLost); }
};
struct Noticed {
    QString text;
    auto fields() { return std::tie(text); }
};
struct ReadyToStart {
    auto fields() { return std::tie(); }
};
struct Settled {
    auto fields() { return std::tie(); }
};
struct TracksChanged {
    bool hasVideo = false;
    QList<SubtitleTrack> subtitles;
    int shownSubtitle = 0;
    bool hasCoverArt = false;
    QSize pictureSize;
    auto fields() { return std::tie(hasVideo, subtitles, shownSubtitle, hasCoverArt, pictureSize); }
};
struct ScanChanged {
    double factor = 0.0;
    auto fields() { return std::tie(factor); }
};
// A whole frame: an engine in a process of its own hands it over in shared memory, never on the wire.
struct FrameGrabbed {
    QImage picture;
    double seconds = 0.0;
    auto fields() { return std::tie(picture, seconds); }
};

} // namespace reports

using EngineEvent = std::variant<reports::StateChanged, reports::PositionChanged, reports::DurationChanged,
                                 reports::FrameChanged, reports::Failed, reports::Noticed, reports::ReadyToStart,
                                 reports::Settled, reports::TracksChanged, reports::ScanChanged,
                                 reports::FrameGrabbed>;

// Where playback is at `now` (steady-clock seconds): the time the engine told last, carried on at
// `rate` since it was told (at `toldAt`; none, and it is not carried on), but never past
// kLongestCarryOn: a pane whose picture stalls must not seem to be playing. An engine and a proxy
// of it answer by this one rule.
inline constexpr double kLongestCarryOn = 0.05;
double carriedOn(double told, std::optional<double> toldAt, double rate, double now);

// What the facade's getters answer beside the reports: carried over with them to a proxy, which
// then answers exactly as the engine would at the same moment (the steady clock is the machine's
// monotonic clock, one for every process).
struct EngineQueries {
    double told = 0.0;           // the time the engine told last
    std::optional<double> toldAt; // when, in steady-clock seconds; none until it has told one
    double rate = 0.0;           // how fast playback moves on from there; 0 while it stands
    double framesPerSecond = 0.0;
    bool settled = true;
    bool holdsStartPicture = false;
    std::optional<double> shownZeroAt; // none when not known
    auto fields() { return std::tie(told, toldAt, rate, framesPerSecond, settled, holdsStartPicture, shownZeroAt); }
    double positionAt(double now) const { return carriedOn(told, toldAt, rate, now); }
    bool operator==(const EngineQueries &other) const = default;
};

} // namespace players
