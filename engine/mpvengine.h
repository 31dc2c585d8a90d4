#pragma once

#include "engine/decoderthreads.h"
#include "engine/mpv/decoderhook.h"
#include "engine/mpv/eventroutes.h"
#include "engine/mpv/moves.h"
#include "engine/mpv/filetarget.h"
#include "engine/mpv/networkgate.h"
#include "engine/mpv/playbackclock.h"
#include "engine/mpv/playbackspeed.h"
#include "engine/mpv/playbacktiming.h"
#include "engine/mpv/jointstart.h"
#include "engine/mpv/positionreport.h"
#include "engine/mpv/scan.h"
#include "engine/mpv/soundwatch.h"
#include "engine/mpv/transport.h"
#include "engine/enginefactory.h"
#include "engine/mpvoptions.h"
#include "engine/playbackengine.h"
#include "settings/settingsblock.h"

#include <QByteArray>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>

struct mpv_node;

namespace players {

class FrameGrab;
class FrameRenderer;
class MpvClient;

// One libmpv player. Every mpv call happens on the thread that owns this object (the GUI thread);
// mpv's own threads only post wake-ups to it.
class MpvEngine final : public PlaybackEngine {
    Q_OBJECT

public:
    // extraOptions go on top of the pane's own, e.g. {"ao", "null"}: tests and benchmarks use them to
    // route audio or tune decoding; the program itself passes none.
    // threads: the cores this engine's decoder shares with the window's other panes; without it the
    // engine may take every core. An extra "vd-lavc-threads" option fixes the count instead.
    explicit MpvEngine(const PaneSettings &settings, const EngineOptions &extraOptions = {},
                       std::shared_ptr<DecoderThreadShare> threads = {}, QObject *parent = nullptr);
    ~MpvEngine() override;

    void perform(const EngineCommand &command) override { apply(*this, command); }

    // The calls, as perform() makes them.
    void open(const QString &path);
    void openHeld(const QString &path);
    void release();
    void playHeld();
    void play();
    void pause();
    void stop();
    void seek(double seconds);
    void scan(double factor);
    void scanStepped(double factor);
    void seekBy(double seconds);
    void scrub(double seconds);
    void stepFrame(bool forward);
    void setSubtitleTrack(int id);
    void setVolume(int hundredthsDb);
    void setMuted(bool muted);
    void setVideoScale(VideoScale scale);
    void setFrameSize(QSize devicePixels);
    void setRate(double rate);
    void setSpeedTrim(double factor);
    void setTrimmed(bool on);
    void setCourse(bool on);
    void showFrameAt(double seconds);
    double playbackPosition() const override;
    // How fast playbackPosition() moves on: the playing speed, or 0 while the picture stands.
    double playbackRate() const;
    // What the getters answer now, as one value: a proxy given it answers as this engine does.
    EngineQueries queries() const;
    double framesPerSecond() const override { return m_framesPerSecond; }
    bool isSettled() const override { return m_moves.isSettled(); }

    void setPictureRegion(const PictureRegion &region);
    void grabFrame();

    const QImage &frame() const override;
    void holdPicture(bool hold);
    // While the picture is held, the frame drawn last, kept aside, and the region it shows: what
    // frame() becomes once the hold ends. Told by drawnAside().
    const QImage &frameAside() const;
    const PictureRegion &regionAside() const;
    bool holdsStartPicture() const override { return m_transport.isHeld() && priming().keepsStartPicture(); }
    std::optional<double> shownZeroAt() const override;
    void catchUp(double seconds);

    // mpv's own value of a property or option, as text (empty where it has none). Asks mpv and
    // waits for its answer: for tests only, as the window's thread must never wait on mpv.
    QByteArray propertyText(const char *name) const;

    // Frames drawn into frame() since the engine was made.
    std::uint64_t framesRendered() const;

    // How playback keeps time, as mpv last reported it; for benchmarks.
    using Timing = PlaybackTiming;
    const Timing &timing() const { return m_timing; }

    // For an engine whose process may not reach the network: a file that goes on to a stream over
    // the network is not opened (networkgate.h), and `asked` is told its address, so that the file
    // is given to an engine that may. Once set, for the engine's life.
    void askBeforeNetwork(NetworkGate::Asked asked) { m_networkGate.install(std::move(asked)); }

    // Where the picture is shrunk to the pane: in mpv's own filter chain, on its playback thread
    // (the default), or by the render call on this thread. Benchmarks compare the two.
    void setShrinkInFilters(bool on);

signals:
    // A frame was drawn aside while the picture is held (frameAside()), before the move it ends
    // is told settled: a proxy shows it the moment the hold ends, as this engine does.
    void drawnAside();

private:
    Priming &priming() { return m_jointStart.priming(); }
    const Priming &priming() const { return m_jointStart.priming(); }

    void setOption(const QByteArray &name, const QByteArray &value);

    void applyPause();
    void report();

    void openFile(const QString &path, bool jointStart);
    void announceReady();
    bool takeOver();
    void request(Transport::Ask asked);
    void seekToStart();
    void reachEnd();
    void currentAoChanged(const QByteArray &current);
    void scanMoving(double factor, Transport::ScanMoves moves);
    void seekTo(double seconds);
    void seekTo(double seconds, const char *flags);
    void leaveEnd();
    void moving();
    void sendStep(bool forward);
    void settle();
    void updatePlayingTimers();
    void flushPosition();

    void routeEvents();
    void fileLoaded();
    void fileEnded(const FileEnd &end);
    void timePosChanged(std::optional<double> at);
    void eofReachedChanged(bool eof);
    void trackListChanged(const mpv_node &list);
    void trackListRead(const mpv_node *list);
    void renderIfDue();
    void render();
    void leaveThreadShare();
    void failFile(const QString &why);

    PaneSettings m_settings;
    EventRoutes m_events; // before the client, whose events it takes
    std::unique_ptr<MpvClient> m_client;
    std::unique_ptr<FrameRenderer> m_renderer;
    std::unique_ptr<FrameGrab> m_grab;
    DecoderHook m_decoder;
    NetworkGate m_networkGate;
    Moves m_moves;
    PlaybackClock m_clock;
    PlaybackSpeed m_speed;
    SoundWatch m_sound;
    Scan m_scan;
    PositionReport m_position;
    JointStart m_jointStart;
    PlaybackTiming m_timing;

    Transport m_transport;
    double m_framesPerSecond = 0.0; // the container's; 0 when not known
    // A frame step under way of mpv's own: from the frame of this time, on (true) or back.
    std::optional<std::pair<double, bool>> m_stepFrom;
    PlaylistHops m_playlistHops; // since the last file that had media
};

// Real mpv engines for the four panes, each with the extra options on top of its own.
EngineFactory mpvEngineFactory(EngineOptions extraOptions = {});

} // namespace players
