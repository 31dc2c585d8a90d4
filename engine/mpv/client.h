#pragma once

#include <mpv/client.h>

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace players {

// What a reply or a property change is about, carried in its userdata.
enum class Reply : std::uint8_t {
    None = 0,
    LoadFile,
    VideoOutput,
    TimePos,
    Duration,
    EofReached,
    FrameRate,
    PrimeSeek,
    Tracks, // the track list as it changes, for the pane; TrackList reads it once per file
    CurrentAo,
    AvSync,
    DecoderDrops,
    OutputDrops,
    PreloadedHook,
    TrackList,
    DecoderThreads,
    Move,          // a seek or a frame step: the picture moves, and settles once mpv shows its frame
    SettleTime,    // time-pos read once a move has settled: the time of the frame shown
    StepTime,      // time-pos read when a frame is drawn during a step forward
    CurrentAoRead, // read once playback starts
    Screenshot,    // the frame shown, taken whole
    Filters,       // the video filters set, taken by mpv: which setting of them, in the move field
    LoadHook,      // mpv is about to open a file or a playlist's entry
    StreamAddress, // what it is about to open, read in that hook
};

// A reply's tag: what it is about, and for a move's time, which move.
struct ReplyTag {
    Reply kind = Reply::None;
    std::uint64_t move = 0;

    std::uint64_t userdata() const { return std::uint64_t(kind) + (move << 8); }
    static ReplyTag of(std::uint64_t userdata) { return {Reply(userdata & 0xff), userdata >> 8}; }
};

// A property the engine follows, told apart by its tag.
struct ObservedProperty {
    Reply tag;
    const char *name;
    mpv_format format;
};
extern const ObservedProperty kObservedProperties[9];

// A property's value as mpv told it, where it has that format; nothing where it has not (mpv tells
// a property it cannot give now without a value).
std::optional<double> doubleOf(const mpv_event_property &property);
std::optional<std::int64_t> int64Of(const mpv_event_property &property);
std::optional<bool> flagOf(const mpv_event_property &property);
std::optional<QByteArray> stringOf(const mpv_event_property &property);
const mpv_node *nodeOf(const mpv_event_property &property);

// One mpv handle and the calls made on it. Every call happens on the thread of the context object
// it is given; mpv's own threads only post a wake-up there, and each event mpv has is then handed
// to the handler.
class MpvClient {
public:
    using EventHandler = std::function<void(const mpv_event &)>;

    // Throws EngineError when mpv cannot be made.
    MpvClient(QObject *context, EventHandler handler);
    ~MpvClient();
    MpvClient(const MpvClient &) = delete;
    MpvClient &operator=(const MpvClient &) = delete;

    mpv_handle *handle() const { return m_handle.get(); }

    // Before initialize(): throws EngineError where mpv refuses it.
    void setOption(const char *name, const QByteArray &value);
    // Starts mpv, follows the observed properties and starts the wake-ups.
    void initialize();
    // No more wake-ups: before the owner goes.
    void stopWakeups();

    // Asynchronous, so that a busy engine never makes the window wait. A command goes as an
    // argument array: nothing in a file name is read as a command.
    void command(std::initializer_list<const char *> args, ReplyTag tag = {});
    void setFlag(const char *name, bool value);
    void setDouble(const char *name, double value);
    void setString(const char *name, const char *value, ReplyTag tag = {});
    void read(const char *name, mpv_format format, ReplyTag tag);
    void observe(const char *name, mpv_format format, ReplyTag tag);
    void addHook(const char *name, ReplyTag tag);
    void continueHook(std::uint64_t id);

    // Waits for mpv: only while the engine closes, when nothing else is done.
    const mpv_event &waitEvent(double seconds);
    // Asks mpv and waits for its answer: for tests only.
    QByteArray propertyText(const char *name) const;

private:
    struct HandleDeleter {
        void operator()(mpv_handle *handle) const;
    };

    void drain();

    QObject *m_context;
    EventHandler m_handler;
    std::unique_ptr<mpv_handle, HandleDeleter> m_handle;
    std::atomic_bool m_drainPosted = false;
};

} // namespace players
