#pragma once

#include "engine/decoderthreads.h"
#include "engine/enginefactory.h"
#include "engine/mpvoptions.h"
#include "engine/playbackengine.h"
#include "settings/settingsblock.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;
struct mpv_event_property;

namespace players {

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

    void open(const QString &path) override;
    void openHeld(const QString &path) override;
    void release() override;
    void playHeld() override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(double seconds) override;
    void scan(double factor) override;
    void seekBy(double seconds) override;
    void scrub(double seconds) override;
    void stepFrame(bool forward) override;
    void setSubtitleTrack(int id) override;
    void setVolume(int hundredthsDb) override;
    void setMuted(bool muted) override;
    void setVideoScale(VideoScale scale) override;
    void setFrameSize(QSize devicePixels) override;
    void setSpeedTrim(double factor) override;
    void setTrimmed(bool on) override;
    void showFrameAt(double seconds) override;
    double playbackPosition() const override;
    double framesPerSecond() const override { return m_framesPerSecond; }
    bool isSettled() const override { return m_move == Move::None; }

    const QImage &frame() const override { return m_pictureHeld ? m_heldPicture : m_frame; }
    void holdPicture(bool hold) override;
    bool holdsStartPicture() const override { return m_held && m_startPicture; }
    double shownZeroAt() const override;
    void catchUp(double seconds) override;

    // mpv's own value of a property or option, as text (empty where it has none). Asks mpv and
    // waits for its answer: for tests only, as the window's thread must never wait on mpv.
    QByteArray propertyText(const char *name) const;

    // Frames drawn into frame() since the engine was made.
    std::uint64_t framesRendered() const { return m_framesRendered; }

    // How playback keeps time, as mpv last reported it; for benchmarks.
    struct Timing {
        double avSyncSeconds = 0.0;     // audio ahead of video
        std::int64_t decoderDrops = 0;  // frames the decoder skipped to catch up
        std::int64_t outputDrops = 0;   // decoded frames never handed over for rendering
        int decoderThreads = 1;         // chosen for the file last opened
        bool loopFilterSkipped = false; // for the file last opened, see skipsLoopFilter()
        int framesDecodedAhead = 0;     // for the file last opened, see framesDecodedAhead()
        QByteArray framesDroppedWhenLate = "nonref"; // for the file last opened, see framesDroppedWhenLate()
    };
    const Timing &timing() const { return m_timing; }

    // Where the picture is shrunk to the pane: in mpv's own filter chain, on its playback thread
    // (the default), or by the render call on this thread. Benchmarks compare the two.
    void setShrinkInFilters(bool on);

private:
    struct HandleDeleter {
        void operator()(mpv_handle *handle) const;
    };
    struct BufferDeleter {
        void operator()(uchar *buffer) const;
    };

    struct ObservedProperty;
    static const ObservedProperty kObservedProperties[];

    void setOption(const char *name, const QByteArray &value);
    void command(std::initializer_list<const char *> args, std::uint64_t tag = 0);
    void setFlag(const char *name, bool value);
    void setDouble(const char *name, double value);
    void setString(const char *name, const char *value);

    void openFile(const QString &path, bool held);
    void beginPriming();
    void rewindPrimed();
    void endPriming();
    void announceReady();
    bool takeOver();
    void request(PlaybackState wanted);
    void reachEnd();
    void currentAoChanged(const mpv_event_property &property);
    void retrySound();
    void endScan();
    void finishScan();
    void seekTo(double seconds);
    void leaveEnd();
    enum class Move { None, Seek, StepForward };
    void moveCommand(std::initializer_list<const char *> args);
    void sendStep(bool forward);
    void beginMove(Move move);
    void restarted();
    void settle();
    void moveTimedOut();
    void scanStep();
    void updatePositionTimer();
    void applySpeed();
    void flushPosition();

    void releaseVideoOutput();
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void timePosChanged(const mpv_event_property &property);
    void durationPropertyChanged(const mpv_event_property &property);
    void eofReachedChanged(const mpv_event_property &property);
    void frameRateChanged(const mpv_event_property &property);
    void trackListChanged(const mpv_event_property &property);
    void renderIfDue();
    void render();
    void applyVideoScale();
    void turnPicture(int rotation);
    void chooseDecoderThreads(const VideoDemand &demand);
    void pauseAsAsked();
    void continueHook(const mpv_event &event);
    void finishHook();
    void leaveThreadShare();
    void avSyncChanged(const mpv_event_property &property);
    void decoderDropsChanged(const mpv_event_property &property);
    void outputDropsChanged(const mpv_event_property &property);

    PaneSettings m_settings;
    std::unique_ptr<mpv_handle, HandleDeleter> m_mpv;
    mpv_render_context *m_render = nullptr;

    std::shared_ptr<DecoderThreadShare> m_threads;
    bool m_fixedDecoderThreads = false;
    bool m_fixedLoopFilter = false; // an extra option set it
    bool m_fixedDecodeAhead = false; // likewise
    bool m_fixedFramesDropped = false; // likewise
    int m_decoderRepliesDue = 0;    // changes to the decoder the hook still waits for
    std::uint64_t m_pendingHook = 0; // the file waits in mpv until its decoder threads are set
    bool m_hookPending = false;
    Timing m_timing;

    QSize m_frameSize;
    VideoScale m_scale = VideoScale::Fit;
    bool m_shrinkInFilters = true;
    int m_rotation = 0;   // the playing video's display rotation, clockwise
    QByteArray m_filters; // the vf last set
    std::unique_ptr<uchar, BufferDeleter> m_buffer;
    QImage m_frame;
    bool m_pictureHeld = false;
    bool m_drawnWhileHeld = false;
    QImage m_heldPicture; // what frame() shows while the picture is held

    std::atomic_bool m_drainPosted = false;
    std::atomic_bool m_renderPosted = false;
    std::uint64_t m_framesRendered = 0;

    PlaybackState m_requested = PlaybackState::Idle; // what the user asked for once the file is loaded
    bool m_eof = false;
    bool m_loaded = false;
    double m_latestPosition = 0.0;
    QElapsedTimer m_sinceLatestPosition; // since time-pos last changed
    double m_speedTrim = 1.0;
    bool m_trimmed = false;
    double m_framesPerSecond = 0.0; // the container's; 0 when not known
    int m_playlistHops = 0; // playlists opened since the last file that had media
    bool m_held = false;          // loaded or loading, waiting for release()
    bool m_readyAnnounced = false;
    // A held file first plays a moment, muted and unseen, so that its sound output has started
    // once before the joint start: a sound output's first start takes a different time in each
    // engine, up to a fifth of a second, and sets when its picture moves; a restart does not.
    enum class Priming { Off, Playing, Rewinding, Primed };
    Priming m_priming = Priming::Off;
    double m_primeFrom = -1.0; // where the held file began playing
    // This file's sound output has run, playing at the pane's rate: a start from here is as quick
    // as another engine's. NaN while not playing, else where its last run began.
    bool m_soundRan = false;
    double m_soundRunFrom = std::numeric_limits<double>::quiet_NaN();
    bool m_muted = false;      // the user's mute, kept while priming mutes the engine
    // The held file's first picture is in m_frame: the pane shows it at once, and the frames that
    // priming plays on are not drawn over it.
    bool m_startPicture = false;
    // Recent (steady clock - position / rate) while playing at the pane's rate: the least of them
    // tell when time 0 was shown, least delayed by the way the position comes here.
    QList<double> m_zeroSamples;
    double m_pictureLead = 0.0; // seconds the picture is moved on against the sound, for this file
    QByteArray m_soundOutputs;  // the outputs the engine was told to try
    bool m_soundLost = false;   // fell back to silence from the outputs above
    bool m_soundNoted = false;  // the pane was told so for this file
    QTimer m_positionTimer;
    QTimer m_scanTimer;
    // The picture's last move (a seek, or a step forward; a step back is a seek to mpv), until
    // mpv shows where it took the picture.
    Move m_move = Move::None;
    std::uint64_t m_moveNumber = 0;
    int m_movesUnanswered = 0; // seeks mpv has not yet taken in
    int m_stepsWaiting = 0;    // steps asked for while a move was under way; negative: back
    double m_stepFrom = 0.0;
    QTimer m_moveTimer;
};

// Real mpv engines for the four panes, each with the extra options on top of its own.
EngineFactory mpvEngineFactory(EngineOptions extraOptions = {});

} // namespace players
