#include "engine/mpvengine.h"
#include "engine/soundoutput.h"
#include "engine/videofilter.h"
#include "engine/volume.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace players {

namespace {

// What a reply or a property change is about, carried in its userdata.
enum ReplyTag : std::uint64_t {
    kNoTag = 0,
    kLoadFileTag,
    kVideoOutputTag,
    kTimePosTag,
    kDurationTag,
    kEofReachedTag,
    kFrameRateTag,
    kPrimeSeekTag,
    kTracksTag, // the track list as it changes, for the pane; kTrackListTag reads it once per file
    kCurrentAoTag,
    kAvSyncTag,
    kDecoderDropsTag,
    kOutputDropsTag,
    kPreloadedHook,
    kTrackListTag,
    kDecoderThreadsTag,
    kMoveTag,   // a seek or a frame step: the picture moves, and settles once mpv shows its frame
    kSettleTag, // time-pos read once a move has settled: the time of the frame shown
    kStepTag,   // time-pos read when a frame is drawn during a step forward
    kCurrentAoReadTag, // read once playback starts: see MPV_EVENT_PLAYBACK_RESTART
};

constexpr int kPositionIntervalMs = 100; // about 10 updates a second per pane is plenty for a seek bar
constexpr int kScanIntervalMs = 200;
// Media a held file plays before it waits at its start: a picture runs ahead of its sound by a few
// frames at most before it waits for the sound output, so by this point the sound has started.
constexpr double kPrimeSeconds = 0.3;
constexpr qsizetype kZeroSamples = 30;   // half a second of frames at 60 frames/s
constexpr qsizetype kFewestZeroSamples = 20;
constexpr qsizetype kZeroSampleRank = 2; // the third least: one early outlier moves no pane
// How far a picture may be moved on against its own sound, in all, for one file: a few frames.
constexpr double kLongestPictureLead = 0.1;
// Longest a seek or a step is waited on before the picture is taken as settled where it is: mpv
// may drop a step it cannot take, and nothing must wait on it for ever.
constexpr int kLongestMoveMs = 3000;

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// Playlists opened in a row without any media among them: a playlist that lists itself would go on
// for ever.
constexpr int kMaxPlaylistHops = 100;
constexpr int kReleaseVideoMs = 500; // longest a closing pane waits for mpv's video output to go

QByteArray number(double value)
{
    return QByteArray::number(value, 'g', 10);
}

double doubleOf(const mpv_event_property &property, double otherwise)
{
    return property.format == MPV_FORMAT_DOUBLE ? *static_cast<const double *>(property.data) : otherwise;
}

// A pipe or socket gives data only while something writes to it: opened without a writer, the pane
// would wait for ever.
bool isPipeOrSocket(const QByteArray &path)
{
#ifdef Q_OS_UNIX
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
#else
    Q_UNUSED(path);
    return false;
#endif
}

// A value of an mpv map node by its key, or nullptr.
const mpv_node *member(const mpv_node &map, const char *key)
{
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i)
        if (std::strcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    return nullptr;
}

QString textOf(const mpv_node *node)
{
    return node && node->format == MPV_FORMAT_STRING ? QString::fromUtf8(node->u.string) : QString();
}

bool flagOf(const mpv_node *node)
{
    return node && node->format == MPV_FORMAT_FLAG && node->u.flag != 0;
}

} // namespace

// The properties the engine follows, each told apart by its tag.
struct MpvEngine::ObservedProperty {
    ReplyTag tag;
    const char *name;
    mpv_format format;
    void (MpvEngine::*changed)(const mpv_event_property &);
};

const MpvEngine::ObservedProperty MpvEngine::kObservedProperties[] = {
    {kTimePosTag, "time-pos", MPV_FORMAT_DOUBLE, &MpvEngine::timePosChanged},
    {kDurationTag, "duration", MPV_FORMAT_DOUBLE, &MpvEngine::durationPropertyChanged},
    {kEofReachedTag, "eof-reached", MPV_FORMAT_FLAG, &MpvEngine::eofReachedChanged},
    {kFrameRateTag, "container-fps", MPV_FORMAT_DOUBLE, &MpvEngine::frameRateChanged},
    {kTracksTag, "track-list", MPV_FORMAT_NODE, &MpvEngine::trackListChanged},
    {kCurrentAoTag, "current-ao", MPV_FORMAT_STRING, &MpvEngine::currentAoChanged},
    {kAvSyncTag, "avsync", MPV_FORMAT_DOUBLE, &MpvEngine::avSyncChanged},
    {kDecoderDropsTag, "decoder-frame-drop-count", MPV_FORMAT_INT64, &MpvEngine::decoderDropsChanged},
    {kOutputDropsTag, "frame-drop-count", MPV_FORMAT_INT64, &MpvEngine::outputDropsChanged},
};

void MpvEngine::HandleDeleter::operator()(mpv_handle *handle) const
{
    mpv_terminate_destroy(handle);
}

void MpvEngine::BufferDeleter::operator()(uchar *buffer) const
{
    std::free(buffer);
}

MpvEngine::MpvEngine(const PaneSettings &settings, const EngineOptions &extraOptions,
                     std::shared_ptr<DecoderThreadShare> threads, QObject *parent)
    : PlaybackEngine(parent), m_settings(settings), m_mpv((quietenSoundLibraries(), mpv_create())),
      m_threads(std::move(threads)), m_muted(settings.mute)
{
    if (!m_mpv)
        throw EngineError("the media engine (libmpv) could not be created");

    for (const auto &[name, value] : mpvOptionsFor(settings))
        setOption(name.constData(), value);
    for (const auto &[name, value] : extraOptions) {
        setOption(name.constData(), value);
        if (name == "vd-lavc-threads") {
            m_fixedDecoderThreads = true;
            m_timing.decoderThreads = value.toInt();
        }
        if (name == "vd-lavc-skiploopfilter") {
            m_fixedLoopFilter = true;
            m_timing.loopFilterSkipped = value != "default" && value != "none";
        }
        if (name == "vd-queue-enable") {
            m_fixedDecodeAhead = true;
            m_timing.framesDecodedAhead = value == "yes" ? -1 : 0; // -1: mpv's own count
        }
        if (name == "vd-lavc-framedrop") {
            m_fixedFramesDropped = true;
            m_timing.framesDroppedWhenLate = value;
        }
    }

    // Sound written to a file holds what was played, not the silence of the pauses between.
    if (m_soundOutputs == "pcm")
        setOption("audio-stream-silence", "no");

    if (int err = mpv_initialize(m_mpv.get()); err < 0)
        throw EngineError(QStringLiteral("the media engine could not start: %1")
                              .arg(QString::fromUtf8(mpv_error_string(err)))
                              .toStdString());

    for (const ObservedProperty &property : kObservedProperties)
        mpv_observe_property(m_mpv.get(), property.tag, property.name, property.format);
    // Each file's tracks are known here, before its decoders start: the moment to choose threads.
    if (!m_fixedDecoderThreads)
        mpv_hook_add(m_mpv.get(), kPreloadedHook, "on_preloaded", 0);

    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (int err = mpv_render_context_create(&m_render, m_mpv.get(), params); err < 0) {
        m_render = nullptr;
        throw EngineError(QStringLiteral("the video renderer could not be created: %1")
                              .arg(QString::fromUtf8(mpv_error_string(err)))
                              .toStdString());
    }

    // Called on mpv's threads: only post to ours, and only once until the post is handled.
    mpv_set_wakeup_callback(
        m_mpv.get(),
        [](void *self) {
            auto *engine = static_cast<MpvEngine *>(self);
            if (!engine->m_drainPosted.exchange(true))
                QMetaObject::invokeMethod(engine, &MpvEngine::drainEvents, Qt::QueuedConnection);
        },
        this);
    mpv_render_context_set_update_callback(
        m_render,
        [](void *self) {
            auto *engine = static_cast<MpvEngine *>(self);
            if (!engine->m_renderPosted.exchange(true))
                QMetaObject::invokeMethod(engine, &MpvEngine::renderIfDue, Qt::QueuedConnection);
        },
        this);

    m_positionTimer.setInterval(kPositionIntervalMs);
    connect(&m_positionTimer, &QTimer::timeout, this, &MpvEngine::flushPosition);
    m_scanTimer.setInterval(kScanIntervalMs);
    connect(&m_scanTimer, &QTimer::timeout, this, &MpvEngine::scanStep);
    m_moveTimer.setSingleShot(true);
    m_moveTimer.setInterval(kLongestMoveMs);
    connect(&m_moveTimer, &QTimer::timeout, this, &MpvEngine::moveTimedOut);
}

MpvEngine::~MpvEngine()
{
    leaveThreadShare();
    // The render context goes first, and no callback may reach a half-destroyed object.
    if (m_mpv)
        mpv_set_wakeup_callback(m_mpv.get(), nullptr, nullptr);
    if (m_render) {
        mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
        if (hasFile(state()))
            releaseVideoOutput();
        mpv_render_context_free(m_render);
        m_render = nullptr;
    }
}

// mpv's video output waits up to 200 ms for each frame it hands over to be rendered, and cannot be
// shut down while it waits; once the pane is closing nothing renders, so a playing pane took 200 ms
// or more to close. Stop playback and hand every frame straight back, undrawn, until the video
// output is gone.
void MpvEngine::releaseVideoOutput()
{
    finishHook();
    mpv_observe_property(m_mpv.get(), kVideoOutputTag, "vo-configured", MPV_FORMAT_FLAG);
    command({"stop"});
    int skip = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kReleaseVideoMs) {
        if (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME)
            mpv_render_context_render(m_render, params);
        const mpv_event *event = mpv_wait_event(m_mpv.get(), 0.005);
        continueHook(*event);
        if (event->event_id == MPV_EVENT_PROPERTY_CHANGE && event->reply_userdata == kVideoOutputTag) {
            const auto *property = static_cast<const mpv_event_property *>(event->data);
            if (property->format != MPV_FORMAT_FLAG || *static_cast<const int *>(property->data) == 0)
                return;
        }
    }
}

void MpvEngine::setOption(const char *name, const QByteArray &value)
{
    if (std::strcmp(name, "ao") == 0)
        m_soundOutputs = value;
    if (int err = mpv_set_option_string(m_mpv.get(), name, value.constData()); err < 0)
        throw EngineError(QStringLiteral("the media engine refused option %1=%2: %3")
                              .arg(QString::fromUtf8(name), QString::fromUtf8(value),
                                   QString::fromUtf8(mpv_error_string(err)))
                              .toStdString());
}

void MpvEngine::command(std::initializer_list<const char *> args, std::uint64_t tag)
{
    std::vector<const char *> argv(args);
    argv.push_back(nullptr);
    // Asynchronous, so that a busy engine never holds up the window.
    mpv_command_async(m_mpv.get(), tag, argv.data());
}

void MpvEngine::setFlag(const char *name, bool value)
{
    int flag = value ? 1 : 0;
    mpv_set_property_async(m_mpv.get(), 0, name, MPV_FORMAT_FLAG, &flag);
}

void MpvEngine::setDouble(const char *name, double value)
{
    mpv_set_property_async(m_mpv.get(), 0, name, MPV_FORMAT_DOUBLE, &value);
}

void MpvEngine::setString(const char *name, const char *value)
{
    mpv_set_property_async(m_mpv.get(), 0, name, MPV_FORMAT_STRING, &value);
}

void MpvEngine::open(const QString &path)
{
    openFile(path, false);
}

void MpvEngine::openHeld(const QString &path)
{
    openFile(path, true);
}

void MpvEngine::openFile(const QString &path, bool held)
{
    endScan();
    endPriming();
    if (std::exchange(m_held, held && m_settings.autoStart) && !m_held)
        emit readyToStart(); // another file, not held: nothing for a joint start to wait for
    m_readyAnnounced = false;
    m_soundRan = false;
    m_soundRunFrom = std::numeric_limits<double>::quiet_NaN();
    if (std::exchange(m_pictureLead, 0.0) != 0.0)
        setDouble("audio-delay", 0.0);
    m_startPicture = false;
    setFileName(path);
    holdPicture(false);
    // Nothing of the last file's picture may show as the new file's until the new one draws its own.
    if (!m_frame.isNull()) {
        m_frame.fill(Qt::black);
        emit frameChanged();
    }
    m_loaded = false;
    m_eof = false;
    m_move = Move::None;
    m_stepsWaiting = 0;
    m_moveTimer.stop();
    m_requested = m_settings.autoStart ? PlaybackState::Playing : PlaybackState::Paused;
    m_soundNoted = false;
    // Nor anything of its place, whether or not the new one plays.
    m_latestPosition = 0.0;
    setPosition(0.0);
    setDuration(0.0);
    if (path.isEmpty()) {
        command({"stop"});
        leaveThreadShare();
        fail(tr("no file name was given"));
        return;
    }
    // An absolute path: a name like "-" or "proto://..." is a file here, never stdin or a protocol.
    const QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    m_playlistHops = 0;
    if (isPipeOrSocket(target)) {
        command({"stop"});
        leaveThreadShare();
        fail(tr("it is a pipe or a socket, not a media file"));
        return;
    }
    if (m_held) {
        m_priming = Priming::Playing;
        m_primeFrom = -1.0;
        setFlag("mute", true);
    }
    if (m_threads)
        m_threads->opening(this);
    // The pause goes with the file: set on its own, it could reach mpv while the last file still sits
    // paused at its end, where mpv pauses again, and the new file would start paused. A subtitle the
    // user turns on holds for this file only: mpv puts per-file options back after it. A held file
    // loads paused, to learn where it starts before priming plays it.
    const bool startPaused = !m_settings.autoStart || m_held;
    setTracks(false, {}, 0);
    const QByteArray perFile = QByteArray(startPaused ? "pause=yes" : "pause=no") +
                               (m_settings.showCaptioning ? ",sid=auto" : ",sid=no");
    command({"loadfile", target.constData(), "replace", perFile.constData()}, kLoadFileTag);
    setState(PlaybackState::Opening);
}

bool MpvEngine::takeOver()
{
    if (!hasFile(state()))
        return false;
    // The user's play, pause or stop ends a scan and goes before a joint start, which then has
    // nothing to wait for here.
    endPriming();
    endScan();
    if (std::exchange(m_held, false))
        emit readyToStart();
    return true;
}

void MpvEngine::release()
{
    if (!std::exchange(m_held, false) || !hasFile(state()))
        return;
    endPriming();
    pauseAsAsked();
    if (m_loaded) {
        setState(m_requested);
        updatePositionTimer();
        flushPosition();
    }
}

void MpvEngine::playHeld()
{
    if (!m_loaded) {
        play(); // it starts once loaded, by itself: nothing for the others to wait for
        QMetaObject::invokeMethod(this, &PlaybackEngine::readyToStart, Qt::QueuedConnection);
        return;
    }
    takeOver();
    if (m_eof || state() == PlaybackState::Ended) {
        moveCommand({"seek", "0", "absolute"});
        m_eof = false;
    }
    retrySound();
    // The pane shows at once that it is starting to play; the picture stands where it is until
    // released.
    m_held = true;
    m_readyAnnounced = false;
    request(PlaybackState::Playing);
    if (m_soundRan) {
        m_priming = Priming::Primed;
        // Told once the caller, which holds the others too, has gone on to listen.
        QMetaObject::invokeMethod(this, &MpvEngine::announceReady, Qt::QueuedConnection);
        return;
    }
    m_priming = Priming::Playing;
    m_primeFrom = -1.0;
    m_startPicture = !m_frame.isNull(); // the picture shown stays while priming plays on
    setFlag("mute", true);
    if (isSettled())
        beginPriming();
    // else from where the move under way settles
}

void MpvEngine::beginPriming()
{
    m_primeFrom = m_latestPosition;
    setFlag("pause", false);
}

// The sound output has run: back to the start, paused, to wait there for release().
void MpvEngine::rewindPrimed()
{
    m_priming = Priming::Rewinding;
    m_soundRan = true;
    setFlag("pause", true);
    const QByteArray from = number(std::max(0.0, m_primeFrom));
    command({"seek", from.constData(), "absolute+exact"}, kPrimeSeekTag);
}

// Whatever priming has done is undone: the file is back at its start and the user's mute is back.
void MpvEngine::endPriming()
{
    const Priming was = std::exchange(m_priming, Priming::Off);
    if (was == Priming::Off)
        return;
    if (was == Priming::Playing && m_primeFrom >= 0.0) {
        const QByteArray from = number(m_primeFrom);
        command({"seek", from.constData(), "absolute+exact"});
    }
    setFlag("mute", m_muted);
}

double MpvEngine::shownZeroAt() const
{
    if (m_zeroSamples.size() < kFewestZeroSamples)
        return std::numeric_limits<double>::quiet_NaN();
    QList<double> sorted = m_zeroSamples;
    std::nth_element(sorted.begin(), sorted.begin() + kZeroSampleRank, sorted.end());
    return sorted.at(kZeroSampleRank);
}

// The picture follows the sound's clock: shifted against its sound, it moves on at once, and the
// sound plays on as it was. A moment of faster play did the same more slowly, but each change of
// speed restarts mpv's sound (it puts a pitch-keeping filter in, and takes it out again), and the
// picture then stood still for two or three frames.
void MpvEngine::catchUp(double seconds)
{
    if (seconds <= 0.0 || state() != PlaybackState::Playing || isScanning() || m_held)
        return;
    const double lead = std::min(m_pictureLead + seconds, kLongestPictureLead);
    if (lead <= m_pictureLead)
        return;
    m_pictureLead = lead;
    m_zeroSamples.clear();
    setDouble("audio-delay", m_pictureLead);
}

void MpvEngine::announceReady()
{
    if (m_held && m_loaded && m_priming == Priming::Primed && !std::exchange(m_readyAnnounced, true))
        emit readyToStart();
}

void MpvEngine::play()
{
    if (!takeOver())
        return;
    // At its end the file plays again from the start. A seek to the end while there clears mpv's
    // end-of-file flag without setting it again, so the state says it too.
    if (m_eof || state() == PlaybackState::Ended) {
        moveCommand({"seek", "0", "absolute"});
        m_eof = false;
    }
    retrySound();
    setFlag("pause", false);
    request(PlaybackState::Playing);
}

namespace {

// mpv is paused there already, or unpaused only for a frame step, which it pauses after by itself:
// a pause sent again would cancel the step.
bool standsStill(PlaybackState state)
{
    return state == PlaybackState::Paused || state == PlaybackState::Stopped || state == PlaybackState::Ended;
}

} // namespace

void MpvEngine::pause()
{
    const bool still = standsStill(state());
    if (!takeOver())
        return;
    if (!still)
        setFlag("pause", true);
    request(PlaybackState::Paused);
}

void MpvEngine::stop()
{
    if (!takeOver())
        return;
    setFlag("pause", true);
    if (m_settings.autoRewind) {
        moveCommand({"seek", "0", "absolute"});
        m_eof = false;
    }
    request(PlaybackState::Stopped);
}

void MpvEngine::request(PlaybackState wanted)
{
    m_requested = wanted;
    if (m_loaded)
        setState(wanted);
    updatePositionTimer();
    flushPosition();
}

void MpvEngine::seek(double seconds)
{
    if (!m_loaded)
        return;
    finishScan();
    seekTo(seconds);
}

void MpvEngine::seekTo(double seconds)
{
    const QByteArray to = number(std::max(0.0, seconds));
    moveCommand({"seek", to.constData(), "absolute"});
    m_zeroSamples.clear();
    if (seconds < duration())
        leaveEnd();
}

// A move back from the end: the file stands there, paused, and plays on from there, not from its
// start as a file at its end does.
void MpvEngine::leaveEnd()
{
    m_eof = false;
    if (state() == PlaybackState::Ended)
        setState(PlaybackState::Paused);
}

void MpvEngine::seekBy(double seconds)
{
    if (!m_loaded)
        return;
    finishScan();
    // mpv adds a relative seek to one still under way, and counts from the last target, not from
    // the position last reported: every press counts.
    const QByteArray by = number(seconds);
    moveCommand({"seek", by.constData(), "relative+exact"});
    if (seconds < 0)
        leaveEnd();
}

void MpvEngine::scrub(double seconds)
{
    if (!m_loaded)
        return;
    finishScan();
    const QByteArray to = number(std::max(0.0, seconds));
    moveCommand({"seek", to.constData(), "absolute+keyframes"});
    if (seconds < duration())
        leaveEnd();
}

void MpvEngine::stepFrame(bool forward)
{
    const bool still = standsStill(state());
    if (!m_loaded || !takeOver())
        return;
    if (!still)
        setFlag("pause", true);
    request(PlaybackState::Paused);
    // A step sent while a seek is under way is taken by the seek's first frame, or dropped: it
    // waits until the picture has settled, and every step asked for is taken.
    if (m_move != Move::None)
        m_stepsWaiting += forward ? 1 : -1;
    else
        sendStep(forward);
}

void MpvEngine::sendStep(bool forward)
{
    if (forward && m_eof) {
        settle(); // at the last frame there is none to step to
        return;
    }
    m_stepFrom = m_latestPosition;
    if (forward) {
        beginMove(Move::StepForward);
        command({"frame-step"});
    } else {
        leaveEnd();
        moveCommand({"frame-back-step"});
    }
}

void MpvEngine::moveCommand(std::initializer_list<const char *> args)
{
    beginMove(Move::Seek);
    ++m_movesUnanswered;
    command(args, kMoveTag);
}

void MpvEngine::beginMove(Move move)
{
    m_move = move;
    m_soundRunFrom = std::numeric_limits<double>::quiet_NaN();
    ++m_moveNumber;
    m_moveTimer.start();
}

// mpv has shown the frame of its last seek: its time is read, and then the picture has settled.
void MpvEngine::restarted()
{
    if (m_move != Move::Seek || m_movesUnanswered > 0)
        return;
    mpv_get_property_async(m_mpv.get(), kSettleTag + (m_moveNumber << 8), "time-pos", MPV_FORMAT_DOUBLE);
}

void MpvEngine::settle()
{
    m_move = Move::None;
    m_moveTimer.stop();
    if (m_priming == Priming::Playing && m_primeFrom < 0.0 && m_loaded)
        beginPriming();
    flushPosition();
    if (m_stepsWaiting != 0) {
        const bool forward = m_stepsWaiting > 0;
        m_stepsWaiting += forward ? -1 : 1;
        sendStep(forward);
        return;
    }
    emit settled();
}

// A move mpv never answered: the picture is taken as settled where it is.
void MpvEngine::moveTimedOut()
{
    m_movesUnanswered = 0;
    m_stepsWaiting = 0;
    if (m_move != Move::None)
        mpv_get_property_async(m_mpv.get(), kSettleTag + (m_moveNumber << 8), "time-pos", MPV_FORMAT_DOUBLE);
}

void MpvEngine::setSubtitleTrack(int id)
{
    if (!m_loaded)
        return;
    const QByteArray sid = id > 0 ? QByteArray::number(id) : QByteArray("no");
    setString("sid", sid.constData());
}

void MpvEngine::scan(double factor)
{
    if (!m_loaded || !m_settings.allowScan)
        return;
    if (factor == 0.0) {
        finishScan();
        return;
    }
    setScanFactor(factor);
    if (factor > 0) {
        m_scanTimer.stop();
        setDouble("speed", m_settings.rate * m_speedTrim * factor);
        setFlag("pause", false);
    } else {
        applySpeed();
        setFlag("pause", true);
        m_scanTimer.start();
    }
    setState(PlaybackState::Playing);
    updatePositionTimer();
}

void MpvEngine::endScan()
{
    if (!isScanning())
        return;
    setScanFactor(0.0);
    m_scanTimer.stop();
    applySpeed();
    // A rewind steps while paused: back to playing if the user was.
    pauseAsAsked();
}

// Back to what the user had asked for before the scan: playing or paused.
void MpvEngine::finishScan()
{
    if (!isScanning())
        return;
    endScan();
    if (m_loaded)
        setState(m_requested);
    updatePositionTimer();
}

void MpvEngine::scanStep()
{
    const double step = scanFactor() * kScanIntervalMs / 1000.0;
    const double to = m_latestPosition + step;
    if (to <= 0.0) {
        endScan();
        seekTo(0.0);
        request(PlaybackState::Paused);
        return;
    }
    seekTo(to);
}

void MpvEngine::setSpeedTrim(double factor)
{
    if (factor == m_speedTrim)
        return;
    m_speedTrim = factor;
    // A fast forward keeps its own speed; the trim applies again when it ends.
    if (scanFactor() <= 0.0)
        applySpeed();
}

// mpv keeps the pitch with a filter that it puts in while the speed is not 1 and takes out at 1,
// restarting the sound each time; one of our own stays in and is told each new speed instead. At
// a speed of 1 it passes the sound through as it is.
void MpvEngine::setTrimmed(bool on)
{
    if (on == std::exchange(m_trimmed, on))
        return;
    if (on)
        command({"af", "add", "@trim:scaletempo2"});
    else
        command({"af", "remove", "@trim"});
}

void MpvEngine::showFrameAt(double seconds)
{
    if (!m_loaded)
        return;
    // An exact seek shows the first frame that begins at the target or after it (less 5 ms), so
    // a time between two frames would show the later one: aim just after the earlier one begins.
    // For a variable frame rate this is the nearest the container's rate can tell.
    const double before = m_framesPerSecond > 0 ? 1.0 / m_framesPerSecond - 0.0055 : 0.0;
    const QByteArray to = number(std::max(0.0, seconds - std::max(0.0, before)));
    moveCommand({"seek", to.constData(), "absolute+exact"});
    if (seconds < duration())
        leaveEnd();
}

void MpvEngine::frameRateChanged(const mpv_event_property &property)
{
    m_framesPerSecond = doubleOf(property, 0.0);
}

void MpvEngine::applySpeed()
{
    setDouble("speed", (m_settings.rate > 0 ? m_settings.rate : 1.0) * m_speedTrim);
}

double MpvEngine::playbackPosition() const
{
    if (state() != PlaybackState::Playing || m_held || isScanning() || !m_sinceLatestPosition.isValid())
        return m_latestPosition;
    // time-pos changes once a frame; between two changes playback goes on at its speed. Never
    // carried on past a frame or two: a pane that stalls must not seem to be playing.
    const double since = std::min(m_sinceLatestPosition.nsecsElapsed() / 1e9, 0.05);
    return m_latestPosition + since * (m_settings.rate > 0 ? m_settings.rate : 1.0) * m_speedTrim;
}

void MpvEngine::setVolume(int hundredthsDb)
{
    setDouble("volume", cubicVolumeFor(hundredthsDb));
}

void MpvEngine::setMuted(bool muted)
{
    m_muted = muted;
    if (m_priming == Priming::Off)
        setFlag("mute", muted);
}

void MpvEngine::setVideoScale(VideoScale scale)
{
    m_scale = scale;
    applyVideoScale();
}

QByteArray MpvEngine::propertyText(const char *name) const
{
    char *text = mpv_get_property_string(m_mpv.get(), name);
    const QByteArray value(text);
    mpv_free(text);
    return value;
}

void MpvEngine::setShrinkInFilters(bool on)
{
    m_shrinkInFilters = on;
    applyVideoScale();
}

// Shrinking a 4K picture to a pane costs more than decoding it. Done in the filter chain, it runs
// on each engine's playback thread, and the render call on this thread only copies a picture of
// the pane's size: the filters give exactly what the pane shows, so the renderer scales nothing.
// A turned picture is always turned there: mpv's software renderer cannot turn one.
void MpvEngine::applyVideoScale()
{
    const bool filtered = m_shrinkInFilters && !m_frameSize.isEmpty();
    const QByteArray filters = videoFilterFor(m_scale, filtered ? m_frameSize : QSize(), m_rotation);
    if (filters != m_filters) {
        m_filters = filters;
        const QByteArray graphs = filterGraphsOnOneThread(m_filters);
        const char *value = graphs.constData();
        mpv_set_property_async(m_mpv.get(), 0, "vf", MPV_FORMAT_STRING, &value);
    }
    setFlag("video-unscaled", m_scale != VideoScale::Fit);
    double zoom = 0.0; // log2 of the scale
    if (!filtered && m_scale == VideoScale::Half)
        zoom = -1.0;
    else if (!filtered && m_scale == VideoScale::Double)
        zoom = 1.0;
    setDouble("video-zoom", zoom);
}

void MpvEngine::setFrameSize(QSize devicePixels)
{
    if (devicePixels == m_frameSize)
        return;
    holdPicture(false);
    m_frameSize = devicePixels;
    if (devicePixels.isEmpty()) {
        m_frame = QImage();
        m_buffer.reset();
        applyVideoScale();
        return;
    }
    // mpv's software renderer takes its fast path with 64-byte aligned rows.
    const qsizetype stride = (qsizetype(devicePixels.width()) * 4 + 63) / 64 * 64;
    const std::size_t bytes = std::size_t(stride) * std::size_t(devicePixels.height());
    m_buffer.reset(static_cast<uchar *>(std::aligned_alloc(64, (bytes + 63) / 64 * 64)));
    if (!m_buffer)
        throw std::bad_alloc();
    std::memset(m_buffer.get(), 0, bytes);
    m_frame = QImage(m_buffer.get(), devicePixels.width(), devicePixels.height(), stride,
                     QImage::Format_RGB32);
    m_startPicture = false; // the new buffer is black: the next frame is drawn, even while priming
    applyVideoScale();
    if (m_loaded)
        render();
    else
        emit frameChanged();
}

void MpvEngine::holdPicture(bool hold)
{
    if (hold == m_pictureHeld)
        return;
    m_pictureHeld = hold;
    if (hold) {
        m_heldPicture = m_frame.copy();
        m_drawnWhileHeld = false;
        return;
    }
    m_heldPicture = QImage();
    if (std::exchange(m_drawnWhileHeld, false))
        emit frameChanged();
}

void MpvEngine::renderIfDue()
{
    m_renderPosted.store(false);
    if (!m_render)
        return;
    if (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME)
        render();
}

void MpvEngine::render()
{
    if (m_frame.isNull())
        return;
    int size[2] = {m_frame.width(), m_frame.height()};
    std::size_t stride = std::size_t(m_frame.bytesPerLine());
    char format[] = "bgr0"; // QImage::Format_RGB32 on little-endian
    // Never sleep in mpv until the frame's display time: that would hold up the other panes' frames.
    int blockForTargetTime = 0;
    // Priming's frames are taken from mpv, so that it plays on, but the start picture stays.
    int skip = m_startPicture && (m_priming == Priming::Playing || m_priming == Priming::Rewinding) ? 1 : 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, m_buffer.get()},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTargetTime},
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(m_render, params) >= 0 && !skip) {
        // mpv hands over the next frame only once this one is drawn: the first frame drawn after the
        // held file loaded is the one it starts from.
        if (m_held && m_loaded && m_priming != Priming::Off)
            m_startPicture = true;
        ++m_framesRendered;
        // mpv tells a changed time-pos only when it differs from the one it told last, which a
        // step forward just after steps back may not: the time is read when the step's frame comes.
        if (m_move == Move::StepForward)
            mpv_get_property_async(m_mpv.get(), kStepTag + (m_moveNumber << 8), "time-pos", MPV_FORMAT_DOUBLE);
        if (m_pictureHeld)
            m_drawnWhileHeld = true;
        else
            emit frameChanged();
        if (m_held && m_loaded)
            announceReady();
    }
}

void MpvEngine::drainEvents()
{
    m_drainPosted.store(false);
    while (m_mpv) {
        mpv_event *event = mpv_wait_event(m_mpv.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

namespace {

// The first video track that is a moving picture, as the container describes it.
VideoDemand videoDemandOf(const mpv_node &tracks)
{
    VideoDemand demand;
    if (tracks.format != MPV_FORMAT_NODE_ARRAY)
        return demand;
    for (int i = 0; i < tracks.u.list->num; ++i) {
        const mpv_node &track = tracks.u.list->values[i];
        if (track.format != MPV_FORMAT_NODE_MAP)
            continue;
        VideoDemand candidate;
        bool video = false;
        bool stillPicture = false;
        const mpv_node_list &fields = *track.u.list;
        for (int f = 0; f < fields.num; ++f) {
            const char *key = fields.keys[f];
            const mpv_node &value = fields.values[f];
            if (!std::strcmp(key, "type") && value.format == MPV_FORMAT_STRING)
                video = !std::strcmp(value.u.string, "video");
            else if (!std::strcmp(key, "albumart") && value.format == MPV_FORMAT_FLAG)
                stillPicture = value.u.flag != 0;
            else if (!std::strcmp(key, "codec") && value.format == MPV_FORMAT_STRING)
                candidate.codec = value.u.string;
            else if (!std::strcmp(key, "demux-w") && value.format == MPV_FORMAT_INT64)
                candidate.width = int(std::clamp<std::int64_t>(value.u.int64, 0, 1 << 16));
            else if (!std::strcmp(key, "demux-h") && value.format == MPV_FORMAT_INT64)
                candidate.height = int(std::clamp<std::int64_t>(value.u.int64, 0, 1 << 16));
            else if (!std::strcmp(key, "demux-fps") && value.format == MPV_FORMAT_DOUBLE)
                candidate.framesPerSecond = std::clamp(value.u.double_, 0.0, 1000.0);
        }
        if (video && !stillPicture)
            return candidate;
    }
    return demand;
}

// The display rotation of the video track that plays (or, before one is chosen, the first), as
// the container tags it: phones store a portrait video turned, with a quarter turn to show it.
int rotationOf(const mpv_node &tracks)
{
    if (tracks.format != MPV_FORMAT_NODE_ARRAY)
        return 0;
    const mpv_node *first = nullptr;
    for (int i = 0; i < tracks.u.list->num; ++i) {
        const mpv_node &track = tracks.u.list->values[i];
        if (textOf(member(track, "type")) != QLatin1String("video"))
            continue;
        if (!first || flagOf(member(track, "selected")))
            first = &track;
        if (flagOf(member(track, "selected")))
            break;
    }
    const mpv_node *rotation = first ? member(*first, "demux-rotation") : nullptr;
    return rotation && rotation->format == MPV_FORMAT_INT64 ? quarterTurnOf(rotation->u.int64) : 0;
}

} // namespace

void MpvEngine::turnPicture(int rotation)
{
    if (std::exchange(m_rotation, rotation) != rotation)
        applyVideoScale();
}

void MpvEngine::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_FILE_LOADED:
        m_loaded = true;
        m_playlistHops = 0;
        m_eof = false;
        // A held file shows that it is starting to play while it primes and waits for release().
        setState(m_requested);
        pauseAsAsked();
        updatePositionTimer();
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            m_loaded = false;
            leaveThreadShare();
            fail(QString::fromUtf8(mpv_error_string(end->error)));
            updatePositionTimer();
        }
        if (end->reason == MPV_END_FILE_REASON_REDIRECT && ++m_playlistHops > kMaxPlaylistHops &&
            state() != PlaybackState::Failed) {
            command({"stop"});
            m_loaded = false;
            leaveThreadShare();
            fail(tr("the playlist leads only to more playlists"));
            updatePositionTimer();
        }
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata == kMoveTag && m_movesUnanswered > 0) {
            // A seek mpv refused moves nothing: nothing to wait for.
            if (--m_movesUnanswered == 0 && event.error < 0 && m_move == Move::Seek)
                restarted();
        }
        if (event.reply_userdata == kLoadFileTag && event.error < 0) {
            m_loaded = false;
            leaveThreadShare();
            fail(QString::fromUtf8(mpv_error_string(event.error)));
        }
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        // The sound output is set up by now. Its change events alone can miss a new file's fallback:
        // the output the last file fell back to may go and come back between two of our reads, and
        // its name then seems not to have changed.
        mpv_get_property_async(m_mpv.get(), kCurrentAoReadTag, "current-ao", MPV_FORMAT_STRING);
        // Back at the start, its frame drawn or about to be: ready for the joint start.
        if (m_priming == Priming::Rewinding) {
            m_priming = Priming::Primed;
            announceReady();
        }
        restarted();
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto &property = *static_cast<const mpv_event_property *>(event.data);
        for (const ObservedProperty &observed : kObservedProperties)
            if (observed.tag == event.reply_userdata)
                (this->*observed.changed)(property);
        break;
    }
    case MPV_EVENT_HOOK:
        // Asked for, never waited on: a core busy elsewhere must not hold up the window.
        finishHook();
        m_pendingHook = static_cast<const mpv_event_hook *>(event.data)->id;
        m_hookPending = true;
        pauseAsAsked(); // before anything plays
        mpv_get_property_async(m_mpv.get(), kTrackListTag, "track-list", MPV_FORMAT_NODE);
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        if ((event.reply_userdata & 0xff) == kSettleTag) {
            const auto *property = static_cast<const mpv_event_property *>(event.data);
            // Only the answer for the latest move, and only while nothing newer is under way.
            if ((event.reply_userdata >> 8) == m_moveNumber && m_move != Move::None && m_movesUnanswered == 0) {
                if (event.error >= 0 && property)
                    m_latestPosition = doubleOf(*property, m_latestPosition);
                settle();
            }
        }
        if ((event.reply_userdata & 0xff) == kStepTag && (event.reply_userdata >> 8) == m_moveNumber &&
            m_move == Move::StepForward && event.error >= 0 && event.data) {
            const double at = doubleOf(*static_cast<const mpv_event_property *>(event.data), m_stepFrom);
            if (at != m_stepFrom) {
                m_latestPosition = at;
                settle();
            }
        }
        // A reply asked for by the last file comes before the new one has loaded: it is not this file's.
        if (event.reply_userdata == kCurrentAoReadTag && event.error >= 0 && m_loaded)
            currentAoChanged(*static_cast<const mpv_event_property *>(event.data));
        if (event.reply_userdata == kTrackListTag) {
            const auto *property = static_cast<const mpv_event_property *>(event.data);
            const bool read = event.error >= 0 && property && property->format == MPV_FORMAT_NODE;
            // Before the first frame is decoded: no frame is drawn unturned.
            if (read)
                turnPicture(rotationOf(*static_cast<const mpv_node *>(property->data)));
            chooseDecoderThreads(read ? videoDemandOf(*static_cast<const mpv_node *>(property->data)) : VideoDemand{});
        }
        break;
    case MPV_EVENT_SET_PROPERTY_REPLY:
        if (event.reply_userdata == kDecoderThreadsTag && --m_decoderRepliesDue <= 0)
            finishHook();
        break;
    default:
        break;
    }
}

// mpv paused or playing as the user asked, unless held for a joint start. Sent again as a file
// opens too: the pause given with the file replaces any that the user asked for while it opened.
void MpvEngine::pauseAsAsked()
{
    setFlag("pause", m_requested != PlaybackState::Playing || m_held);
}

// mpv waits for every hook it hands us: each must be answered, whatever else happens.
void MpvEngine::continueHook(const mpv_event &event)
{
    if (event.event_id == MPV_EVENT_HOOK)
        mpv_hook_continue(m_mpv.get(), static_cast<const mpv_event_hook *>(event.data)->id);
}

void MpvEngine::finishHook()
{
    if (std::exchange(m_hookPending, false))
        mpv_hook_continue(m_mpv.get(), m_pendingHook);
}


// Called while mpv waits, between opening a file and starting its decoders; the hook goes on once
// the count is set.
void MpvEngine::chooseDecoderThreads(const VideoDemand &demand)
{
    const int wanted = decoderThreadsWanted(demand);
    const int threads = m_threads ? m_threads->choose(this, wanted) : wanted;
    std::vector<std::pair<const char *, QByteArray>> changes;
    if (threads != m_timing.decoderThreads) {
        m_timing.decoderThreads = threads;
        changes.emplace_back("vd-lavc-threads", QByteArray::number(threads));
    }
    if (!m_fixedLoopFilter) {
        const bool skip = skipsLoopFilter(demand, threads, m_frameSize);
        if (skip != m_timing.loopFilterSkipped) {
            m_timing.loopFilterSkipped = skip;
            changes.emplace_back("vd-lavc-skiploopfilter", skip ? "all" : "default");
        }
    }
    if (!m_fixedDecodeAhead) {
        const int ahead = framesDecodedAhead(demand, threads);
        if (ahead != m_timing.framesDecodedAhead) {
            m_timing.framesDecodedAhead = ahead;
            if (ahead > 0)
                changes.emplace_back("vd-queue-max-samples", QByteArray::number(ahead));
            changes.emplace_back("vd-queue-enable", ahead > 0 ? "yes" : "no");
        }
    }
    if (!m_fixedFramesDropped) {
        const QByteArray dropped = framesDroppedWhenLate(demand, threads);
        if (dropped != m_timing.framesDroppedWhenLate) {
            m_timing.framesDroppedWhenLate = dropped;
            changes.emplace_back("vd-lavc-framedrop", dropped);
        }
    }
    // The hook goes on once every change has been answered, in whatever order the answers come.
    m_decoderRepliesDue = int(changes.size());
    if (changes.empty()) {
        finishHook();
        return;
    }
    for (const auto &[name, value] : changes) {
        const char *text = value.constData();
        mpv_set_property_async(m_mpv.get(), kDecoderThreadsTag, name, MPV_FORMAT_STRING, &text);
    }
}

void MpvEngine::leaveThreadShare()
{
    if (m_threads)
        m_threads->leave(this);
}

void MpvEngine::avSyncChanged(const mpv_event_property &property)
{
    m_timing.avSyncSeconds = doubleOf(property, 0.0);
}

void MpvEngine::decoderDropsChanged(const mpv_event_property &property)
{
    if (property.format == MPV_FORMAT_INT64)
        m_timing.decoderDrops = *static_cast<const std::int64_t *>(property.data);
}

void MpvEngine::outputDropsChanged(const mpv_event_property &property)
{
    if (property.format == MPV_FORMAT_INT64)
        m_timing.outputDrops = *static_cast<const std::int64_t *>(property.data);
}

void MpvEngine::timePosChanged(const mpv_event_property &property)
{
    // Only this file's own positions: the last file's may still come while it loads.
    if (m_loaded)
        m_latestPosition = doubleOf(property, m_latestPosition);
    // A step forward is done once the next frame is shown; the frame's time is the new position.
    if (m_move == Move::StepForward && property.format == MPV_FORMAT_DOUBLE && m_latestPosition != m_stepFrom) {
        settle();
        return;
    }
    m_sinceLatestPosition.start();
    if (m_priming == Priming::Playing && m_loaded && property.format == MPV_FORMAT_DOUBLE) {
        if (m_primeFrom < 0.0)
            beginPriming();
        else if (m_latestPosition >= m_primeFrom + kPrimeSeconds)
            rewindPrimed();
    }
    if (state() == PlaybackState::Playing && !m_held && !isScanning() &&
        property.format == MPV_FORMAT_DOUBLE && m_settings.rate > 0) {
        m_zeroSamples.append(steadySeconds() - m_latestPosition / m_settings.rate);
        if (m_zeroSamples.size() > kZeroSamples)
            m_zeroSamples.removeFirst();
        if (std::isnan(m_soundRunFrom))
            m_soundRunFrom = m_latestPosition;
        else if (m_latestPosition >= m_soundRunFrom + kPrimeSeconds)
            m_soundRan = true;
    } else {
        m_zeroSamples.clear();
        m_soundRunFrom = std::numeric_limits<double>::quiet_NaN();
    }
    // A held file shows where it will start, not where priming has taken it.
    if (!m_held && !m_positionTimer.isActive())
        flushPosition();
}

void MpvEngine::durationPropertyChanged(const mpv_event_property &property)
{
    setDuration(doubleOf(property, 0.0));
}

void MpvEngine::eofReachedChanged(const mpv_event_property &property)
{
    if (property.format != MPV_FORMAT_FLAG)
        return;
    const bool eof = *static_cast<const int *>(property.data) != 0;
    if (eof && m_priming == Priming::Playing) {
        rewindPrimed(); // a clip shorter than priming: its sound has started all the same
        m_eof = false;
        return;
    }
    if (eof && m_loaded && !m_eof && m_priming == Priming::Off)
        reachEnd();
    m_eof = eof;
    if (eof && m_move == Move::StepForward)
        settle(); // stepped onto the end: the last frame stays
}

void MpvEngine::trackListChanged(const mpv_event_property &property)
{
    if (property.format != MPV_FORMAT_NODE)
        return;
    const auto &list = *static_cast<const mpv_node *>(property.data);
    if (list.format != MPV_FORMAT_NODE_ARRAY)
        return;
    bool video = false;
    bool coverArt = false;
    int shown = 0;
    QList<SubtitleTrack> subtitles;
    for (int i = 0; i < list.u.list->num; ++i) {
        const mpv_node &track = list.u.list->values[i];
        const QString type = textOf(member(track, "type"));
        const mpv_node *id = member(track, "id");
        // Cover art is a still picture, not video: such a file is heard, not watched.
        if (type == QLatin1String("video") && flagOf(member(track, "albumart")))
            coverArt = true;
        else if (type == QLatin1String("video"))
            video = true; // moving, or a still picture opened for itself
        if (type != QLatin1String("sub") || !id || id->format != MPV_FORMAT_INT64)
            continue;
        SubtitleTrack sub;
        sub.id = int(id->u.int64);
        sub.title = textOf(member(track, "title"));
        sub.language = textOf(member(track, "lang"));
        sub.external = flagOf(member(track, "external"));
        if (flagOf(member(track, "selected")))
            shown = sub.id;
        subtitles << sub;
    }
    turnPicture(rotationOf(list));
    setTracks(video, subtitles, shown, coverArt);
}

void MpvEngine::currentAoChanged(const mpv_event_property &property)
{
    if (property.format != MPV_FORMAT_STRING)
        return;
    m_soundLost = soundFellBack(m_soundOutputs, QByteArray(*static_cast<const char *const *>(property.data)));
    if (m_soundLost && !std::exchange(m_soundNoted, true))
        emit noticed(tr("No sound: playing the picture alone"));
}

// A stopped file that fell back to silence keeps that output when played again; the sound may be
// back, so the real outputs are tried again (in mpv's own thread: nothing waits here).
void MpvEngine::retrySound()
{
    if (!m_soundLost)
        return;
    command({"ao-reload"});
    m_soundRan = false;
}

void MpvEngine::reachEnd()
{
    endScan();
    if (m_settings.autoRewind) {
        moveCommand({"seek", "0", "absolute"});
        setFlag("pause", true);
        m_requested = PlaybackState::Stopped;
        setState(PlaybackState::Stopped);
    } else {
        m_requested = PlaybackState::Paused;
        setState(PlaybackState::Ended);
    }
    updatePositionTimer();
    flushPosition();
}

void MpvEngine::updatePositionTimer()
{
    const bool moving = m_loaded && state() == PlaybackState::Playing && !m_held;
    if (moving && !m_positionTimer.isActive())
        m_positionTimer.start();
    else if (!moving)
        m_positionTimer.stop();
}

void MpvEngine::flushPosition()
{
    if (m_latestPosition != position())
        setPosition(m_latestPosition);
}

EngineFactory mpvEngineFactory(EngineOptions extraOptions)
{
    // One share of the cores for the engines of one window; idealThreadCount() follows the
    // process's CPU affinity.
    auto threads = std::make_shared<DecoderThreadShare>(QThread::idealThreadCount());
    return [extraOptions = std::move(extraOptions), threads](int, const PaneSettings &settings) {
        return std::make_unique<MpvEngine>(settings, extraOptions, threads);
    };
}

} // namespace players
