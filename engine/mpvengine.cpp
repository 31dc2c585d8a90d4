#include "engine/mpvengine.h"
#include "engine/mpv/client.h"
#include "engine/mpv/framegrab.h"
#include "engine/mpv/framerenderer.h"
#include "engine/mpv/tracks.h"
#include "engine/volume.h"

#include <mpv/client.h>

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace players {

namespace {

constexpr int kPositionIntervalMs = 100; // about 10 updates a second per pane is plenty for a seek bar
constexpr int kScanIntervalMs = 200;
constexpr int kSoundWatchIntervalMs = 50;
// Playlists opened in a row without any media among them: a playlist that lists itself would go on
// for ever.
constexpr int kMaxPlaylistHops = 100;
// Longest a closing pane waits for mpv's video output to go.
constexpr std::chrono::milliseconds kCloseVideoOutput{500};

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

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

// The file stands: paused, stopped or at its end.
bool standsStill(PlaybackState state)
{
    return state == PlaybackState::Paused || state == PlaybackState::Stopped || state == PlaybackState::Ended;
}

} // namespace

MpvEngine::MpvEngine(const PaneSettings &settings, const EngineOptions &extraOptions,
                     std::shared_ptr<DecoderThreadShare> threads, QObject *parent)
    : PlaybackEngine(parent), m_settings(settings),
      m_client(std::make_unique<MpvClient>(this, [this](const mpv_event &event) { handleEvent(event); })),
      m_decoder(*m_client, std::move(threads), this), m_networkGate(*m_client), m_moveDeadline([this] { moveTimedOut(); }),
      m_moves(m_moveDeadline), m_speed(*m_client, settings.rate), m_muted(settings.mute)
{
    for (const auto &[name, value] : mpvOptionsFor(settings))
        setOption(name, value);
    for (const auto &[name, value] : extraOptions) {
        setOption(name, value);
        m_decoder.optionSet(name, value);
    }
    noteDecoderSetup();

    // Sound written to a file is what was played, not the silence of the pauses between.
    if (m_sound.outputs() == "pcm")
        setOption("audio-stream-silence", "no");

    m_client->initialize();
    m_decoder.install();
    m_renderer = std::make_unique<FrameRenderer>(*m_client, this, [this] { renderIfDue(); });
    m_grab = std::make_unique<FrameGrab>(*m_client, *m_renderer,
                                         [this](const QImage &picture) { emit frameGrabbed(picture, m_grabbedAt); });

    m_positionTimer.setInterval(kPositionIntervalMs);
    connect(&m_positionTimer, &QTimer::timeout, this, &MpvEngine::flushPosition);
    m_scanTimer.setInterval(kScanIntervalMs);
    connect(&m_scanTimer, &QTimer::timeout, this, &MpvEngine::scanStep);
    m_soundTimer.setInterval(kSoundWatchIntervalMs);
    connect(&m_soundTimer, &QTimer::timeout, this, &MpvEngine::watchSound);
    m_standTimer.setSingleShot(true);
    m_standTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_standTimer, &QTimer::timeout, this, &MpvEngine::watchSound);
}

MpvEngine::~MpvEngine()
{
    leaveThreadShare();
    // The render context goes first, and no callback may reach a half-destroyed object.
    m_client->stopWakeups();
    if (m_renderer) {
        m_grab.reset();
        m_renderer->stopWakeups();
        if (hasFile(state())) {
            m_decoder.finish();
            m_renderer->closeVideoOutput(kCloseVideoOutput);
        }
        m_renderer.reset();
    }
}

void MpvEngine::setOption(const QByteArray &name, const QByteArray &value)
{
    if (name == "ao")
        m_sound.setOutputs(value);
    m_client->setOption(name.constData(), value);
}

void MpvEngine::noteDecoderSetup()
{
    const DecoderSetup &setup = m_decoder.setup();
    m_timing.decoderThreads = setup.threads;
    m_timing.loopFilterSkipped = setup.loopFilterSkipped;
    m_timing.framesDecodedAhead = setup.framesDecodedAhead;
    m_timing.framesDroppedWhenLate = setup.framesDroppedWhenLate;
}

// The one place mpv's pause is set: as the transport decides it, whenever mpv's may differ.
void MpvEngine::applyPause()
{
    if (const std::optional<bool> paused = m_transport.pauseToSend(m_priming.plays())) {
        m_client->setFlag("pause", *paused);
        m_transport.pauseSent(*paused);
    }
}

// The transport's state, as the facade shows it.
void MpvEngine::report()
{
    setScanFactor(m_transport.scanFactor());
    setState(m_transport.shown());
}

const QImage &MpvEngine::frame() const
{
    return m_renderer->shown();
}

std::uint64_t MpvEngine::framesRendered() const
{
    return m_renderer->framesDrawn();
}

void MpvEngine::open(const QString &path)
{
    openFile(path, false);
}

void MpvEngine::openHeld(const QString &path)
{
    openFile(path, true);
}

void MpvEngine::openFile(const QString &path, bool jointStart)
{
    endScan();
    endPriming();
    const bool wasHeld = m_transport.isHeld();
    const bool held = jointStart && m_settings.autoStart;
    m_transport.open(m_settings.autoStart ? Transport::Ask::Play : Transport::Ask::Pause, held);
    if (wasHeld && !held)
        emit readyToStart(); // another file, not to start jointly: nothing to wait for
    m_priming.forgetSound();
    m_priming.soundInterrupted();
    if (m_clock.unleadPicture())
        m_client->setDouble("audio-delay", 0.0);
    m_priming.keepStartPicture(false);
    setFileName(path);
    m_grab->cancel();
    setPictureSize({});
    holdPicture(false);
    // Nothing of the last file's picture may show as the new file's until the new one draws its own.
    if (m_renderer->blank())
        emit frameChanged();
    m_moves.reset();
    m_sound.newFile();
    m_soundReturn.moved();
    applySoundClock();
    // Nor anything of its place, whether or not the new one plays.
    m_clock.setLatest(0.0);
    setPosition(0.0);
    setDuration(0.0);
    // An absolute path: a name like "-" or "proto://..." is a file here, never stdin or a protocol.
    const QByteArray target = path.isEmpty() ? QByteArray() : QFile::encodeName(QFileInfo(path).absoluteFilePath());
    m_playlistHops = 0;
    if (path.isEmpty() || isPipeOrSocket(target)) {
        m_client->command({"stop"});
        failFile(path.isEmpty() ? tr("no file name was given") : tr("it is a pipe or a socket, not a media file"));
        return;
    }
    if (held) {
        m_priming.start();
        m_client->setFlag("mute", true);
    }
    m_decoder.opening();
    // The pause goes with the file: set on its own, it could reach mpv while the last file still sits
    // paused at its end, where mpv pauses again, and the new file would start paused. A subtitle the
    // user turns on is for this file only: mpv puts per-file options back after it. A file that
    // waits for a joint start loads paused, to learn where it starts before priming plays it.
    setTracks(false, {}, 0);
    const QByteArray perFile = QByteArray(m_transport.pauses(m_priming.plays()) ? "pause=yes" : "pause=no") +
                               (m_settings.showCaptioning ? ",sid=auto" : ",sid=no");
    m_client->command({"loadfile", target.constData(), "replace", perFile.constData()}, {Reply::LoadFile});
    report();
}

bool MpvEngine::takeOver()
{
    if (!hasFile(m_transport.shown()))
        return false;
    // The user's play, pause or stop ends a scan and goes before a joint start, which then has
    // nothing to wait for here.
    endPriming();
    goOnFromScan(endScan());
    if (m_transport.letGo())
        emit readyToStart();
    return true;
}

void MpvEngine::release()
{
    if (!m_transport.letGo() || !hasFile(m_transport.shown()))
        return;
    endPriming();
    applyPause();
    if (m_transport.isLoaded()) {
        report();
        updatePlayingTimers();
        flushPosition();
    }
}

void MpvEngine::playHeld()
{
    if (!m_transport.isLoaded()) {
        play(); // it starts once loaded, by itself: nothing for the others to wait for
        QMetaObject::invokeMethod(this, &PlaybackEngine::readyToStart, Qt::QueuedConnection);
        return;
    }
    takeOver();
    if (m_transport.playsFromStart()) {
        moveCommand({"seek", "0", "absolute"});
        m_transport.setAtEnd(false);
    }
    retrySound();
    // The pane shows at once that it is starting to play; the picture stands where it is until
    // released (a file that plays stands where it is, too).
    m_transport.hold();
    request(Transport::Ask::Play);
    m_priming.start();
    if (m_priming.isReady()) {
        // Told once the caller, which starts the others too, has gone on to listen.
        QMetaObject::invokeMethod(this, &MpvEngine::announceReady, Qt::QueuedConnection);
        return;
    }
    m_priming.keepStartPicture(m_renderer->hasPicture()); // the picture shown stays while priming plays on
    m_client->setFlag("mute", true);
    if (isSettled())
        beginPriming();
    // else from where the move under way settles
}

void MpvEngine::beginPriming()
{
    m_priming.begin(m_clock.latest());
    applyPause();
}

// The sound output has run: back to the start, paused, to wait there for release().
void MpvEngine::rewindPrimed()
{
    const QByteArray from = number(m_priming.rewind());
    applyPause();
    m_client->command({"seek", from.constData(), "absolute+exact"}, {Reply::PrimeSeek});
}

// Whatever priming has done is undone: the file is back at its start and the user's mute is back.
void MpvEngine::endPriming()
{
    if (!m_priming.isOn())
        return;
    if (const std::optional<double> from = m_priming.end()) {
        const QByteArray to = number(*from);
        m_client->command({"seek", to.constData(), "absolute+exact"});
    }
    m_client->setFlag("mute", m_muted);
}

void MpvEngine::announceReady()
{
    if (m_transport.isHeld() && m_transport.isLoaded() && m_priming.tellReadiness())
        emit readyToStart();
}

double MpvEngine::shownZeroAt() const
{
    if (m_pictureOwnClock)
        return std::numeric_limits<double>::quiet_NaN();
    return m_clock.shownZeroAt().value_or(std::numeric_limits<double>::quiet_NaN());
}

// The picture follows the sound's clock: shifted against its sound, it moves on at once, and the
// sound plays on as it was. A moment of faster play did the same more slowly, but each change of
// speed restarts mpv's sound (it puts a pitch-keeping filter in, and takes it out again), and the
// picture then stood still for two or three frames.
void MpvEngine::catchUp(double seconds)
{
    if (seconds <= 0.0 || !m_transport.playsAtItsSpeed())
        return;
    if (const std::optional<double> lead = m_clock.leadPicture(seconds))
        m_client->setDouble("audio-delay", *lead);
}

void MpvEngine::play()
{
    if (!takeOver())
        return;
    // At its end the file plays again from the start. A seek to the end while there clears mpv's
    // end-of-file flag without setting it again, so the state says it too.
    if (m_transport.playsFromStart()) {
        moveCommand({"seek", "0", "absolute"});
        m_transport.setAtEnd(false);
    }
    // A picture that already plays on leaves the sound to watchSound(), which tries it again every
    // so often: mpv opens an output in the thread that also moves the picture, so an output that
    // does not take the connection at once (a server just started, then the device beneath it)
    // stands the picture for as long as it is tried, and Play All would try all four at one moment.
    if (!m_soundTimer.isActive())
        retrySound();
    request(Transport::Ask::Play);
}

void MpvEngine::pause()
{
    if (!takeOver())
        return;
    request(Transport::Ask::Pause);
}

void MpvEngine::stop()
{
    if (!takeOver())
        return;
    // Paused before it goes back, so that it never plays from the start.
    m_transport.ask(Transport::Ask::Stop);
    applyPause();
    if (m_settings.autoRewind) {
        moveCommand({"seek", "0", "absolute"});
        m_transport.setAtEnd(false);
    }
    request(Transport::Ask::Stop);
}

void MpvEngine::request(Transport::Ask asked)
{
    m_transport.ask(asked);
    applyPause();
    report();
    updatePlayingTimers();
    flushPosition();
}

void MpvEngine::seek(double seconds)
{
    if (!m_transport.isLoaded())
        return;
    finishScan();
    seekTo(seconds);
}

void MpvEngine::seekTo(double seconds)
{
    seekTo(seconds, "absolute");
    m_clock.forgetZero();
}

void MpvEngine::seekTo(double seconds, const char *flags)
{
    const QByteArray to = number(std::max(0.0, seconds));
    moveCommand({"seek", to.constData(), flags});
    if (seconds < duration())
        leaveEnd();
}

// A move back from the end: the file stands there, paused, and plays on from there, not from its
// start as a file at its end does.
void MpvEngine::leaveEnd()
{
    if (m_transport.leaveEnd())
        report();
}

void MpvEngine::seekBy(double seconds)
{
    if (!m_transport.isLoaded())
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
    if (!m_transport.isLoaded())
        return;
    finishScan();
    seekTo(seconds, "absolute+keyframes");
}

void MpvEngine::showFrameAt(double seconds)
{
    if (!m_transport.isLoaded())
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

void MpvEngine::stepFrame(bool forward)
{
    if (!m_transport.isLoaded() || !takeOver())
        return;
    request(Transport::Ask::Pause);
    // A step sent while a seek is under way is taken by the seek's first frame, or dropped: it
    // waits until the picture has settled, and every step asked for is taken.
    if (!m_moves.queueStep(forward))
        sendStep(forward);
}

void MpvEngine::sendStep(bool forward)
{
    if (forward && m_transport.isAtEnd()) {
        settle(); // at the last frame there is none to step to
        return;
    }
    if (forward && standsStill(m_transport.shown()) && hasVideo() && m_renderer->filtersChangedLately()) {
        // Paused, mpv decodes the frame shown again for new filters (a zoom, a pan), as a seek of
        // its own to where it stands, which takes a frame step sent meanwhile: the step is an
        // exact seek to the next frame instead (one that begins after this one, see showFrameAt).
        leaveEnd();
        const QByteArray to = number(position() + 0.0055);
        moveCommand({"seek", to.constData(), "absolute+exact"});
        return;
    }
    if (forward) {
        m_moves.stepForwardSent(m_clock.latest());
        m_priming.soundInterrupted();
        m_client->command({"frame-step"});
    } else {
        leaveEnd();
        moveCommand({"frame-back-step"});
    }
}

void MpvEngine::moveCommand(std::initializer_list<const char *> args)
{
    // A move starts picture and sound together again: the picture waits for its sound from then, and
    // a lead a catch-up gave it is taken back. Kept on, the leads of one start after another added up
    // to the most a picture may lead, and a pane that started late could no longer be caught up.
    if (m_clock.unleadPicture())
        m_client->setDouble("audio-delay", 0.0);
    m_soundReturn.moved();
    applySoundClock();
    m_moves.seekSent();
    m_priming.soundInterrupted();
    m_client->command(args, {Reply::Move});
}

// The time of the frame shown, read once a move is over: the picture settles when it comes.
void MpvEngine::readSettledTime()
{
    m_client->read("time-pos", MPV_FORMAT_DOUBLE, {Reply::SettleTime, m_moves.number()});
}

void MpvEngine::settle()
{
    const std::optional<bool> nextStep = m_moves.settle();
    if (m_priming.awaitsBeginning() && m_transport.isLoaded())
        beginPriming();
    flushPosition();
    if (nextStep) {
        sendStep(*nextStep);
        return;
    }
    emit settled();
}

// A move mpv never answered: the picture is taken as settled where it is.
void MpvEngine::moveTimedOut()
{
    if (m_moves.timedOut())
        readSettledTime();
}

void MpvEngine::setSubtitleTrack(int id)
{
    if (!m_transport.isLoaded())
        return;
    const QByteArray sid = id > 0 ? QByteArray::number(id) : QByteArray("no");
    m_client->setString("sid", sid.constData());
}

void MpvEngine::scan(double factor)
{
    if (!m_transport.isLoaded() || !m_settings.allowScan)
        return;
    if (factor == 0.0) {
        goOnFromScan(finishScan());
        return;
    }
    m_transport.scan(factor);
    if (factor > 0)
        m_scanTimer.stop();
    else
        m_scanTimer.start();
    m_speed.scan(factor);
    applyPause();
    report();
    updatePlayingTimers();
}

double MpvEngine::endScan()
{
    const double factor = m_transport.endScan();
    if (factor == 0.0)
        return 0.0;
    setScanFactor(m_transport.scanFactor());
    m_scanTimer.stop();
    m_speed.scan(0.0);
    // A rewind steps while paused: back to playing if the user was.
    applyPause();
    return factor;
}

// Back to what the user had asked for before the scan: playing or paused.
double MpvEngine::finishScan()
{
    const double factor = endScan();
    if (factor == 0.0)
        return 0.0;
    report();
    updatePlayingTimers();
    return factor;
}

// A fast forward decodes the sound ahead of the picture at its own speed: back at normal speed, the
// picture jumped a second and more on to meet that sound a moment after it went on. So where the
// user ends a fast forward without a move of their own, the picture is sought exactly to the frame
// it shows, and picture and sound go on from there together. A rewind's own seeks leave nothing
// decoded ahead.
void MpvEngine::goOnFromScan(double endedFactor)
{
    if (endedFactor > 0.0 && m_transport.isLoaded() && !m_transport.playsFromStart())
        showFrameAt(m_clock.latest());
}

void MpvEngine::scanStep()
{
    const double step = m_transport.scanFactor() * kScanIntervalMs / 1000.0;
    const double to = m_clock.latest() + step;
    if (to <= 0.0) {
        // It stands there, paused, whether the user played or paused before the rewind.
        m_transport.ask(Transport::Ask::Pause);
        endScan();
        seekTo(0.0);
        request(Transport::Ask::Pause);
        return;
    }
    seekTo(to);
}

void MpvEngine::setRate(double rate)
{
    m_speed.setRate(rate);
}

void MpvEngine::setSpeedTrim(double factor)
{
    m_speed.setTrim(factor);
}

void MpvEngine::setTrimmed(bool on)
{
    m_speed.setTrimmed(on);
}

double MpvEngine::playbackPosition() const
{
    // time-pos changes once a frame; between two changes playback goes on at its speed.
    return m_clock.position(m_transport.playsAtItsSpeed(), m_speed.playing());
}

double MpvEngine::playbackRate() const
{
    return m_transport.playsAtItsSpeed() ? m_speed.playing() : 0.0;
}

void MpvEngine::setVolume(int hundredthsDb)
{
    m_client->setDouble("volume", cubicVolumeFor(hundredthsDb));
}

void MpvEngine::setMuted(bool muted)
{
    m_muted = muted;
    if (!m_priming.isOn())
        m_client->setFlag("mute", muted);
}

void MpvEngine::setVideoScale(VideoScale scale)
{
    m_renderer->setScale(scale);
}

QByteArray MpvEngine::propertyText(const char *name) const
{
    return m_client->propertyText(name);
}

void MpvEngine::setPictureRegion(const PictureRegion &region)
{
    m_renderer->setRegion(region);
}

void MpvEngine::grabFrame()
{
    if (!m_transport.isLoaded() || !hasVideo() || !m_renderer->hasPicture()) {
        QMetaObject::invokeMethod(this, [this] { emit frameGrabbed({}, position()); }, Qt::QueuedConnection);
        return;
    }
    if (!m_grab->isUnderWay())
        m_grabbedAt = playbackPosition();
    m_grab->start(pictureSize());
}

void MpvEngine::setShrinkInFilters(bool on)
{
    m_renderer->setShrinkInFilters(on);
}

void MpvEngine::setFrameSize(QSize devicePixels)
{
    if (devicePixels == m_renderer->size())
        return;
    holdPicture(false);
    m_renderer->resize(devicePixels);
    if (devicePixels.isEmpty())
        return;
    m_priming.keepStartPicture(false); // the new picture is black: the next frame is drawn, even while priming
    if (m_transport.isLoaded())
        render();
    else
        emit frameChanged();
}

void MpvEngine::holdPicture(bool hold)
{
    if (m_renderer->freeze(hold)) {
        setShownRegion(m_renderer->shownRegion());
        emit frameChanged();
    }
}

void MpvEngine::renderIfDue()
{
    if (m_renderer->frameWaiting())
        render();
}

void MpvEngine::render()
{
    // Priming's frames are taken from mpv, so that it plays on, but the start picture stays.
    const bool grabbing = m_renderer->isFullResolution();
    if (!m_renderer->draw(m_priming.skipsFrames(), m_transport.pauses(m_priming.plays()))) {
        if (grabbing)
            m_grab->frameCame();
        return;
    }
    // mpv hands over the next frame only once this one is drawn: the first frame drawn after the
    // file to start jointly loaded is the one it starts from.
    if (m_transport.isHeld() && m_transport.isLoaded())
        m_priming.frameDrawn();
    if (m_moves.frameDrawn())
        m_client->read("time-pos", MPV_FORMAT_DOUBLE, {Reply::StepTime, m_moves.number()});
    if (!m_renderer->isFrozen()) {
        setShownRegion(m_renderer->shownRegion());
        emit frameChanged();
    }
    if (m_transport.isHeld() && m_transport.isLoaded())
        announceReady();
}

void MpvEngine::handleEvent(const mpv_event &event)
{
    const ReplyTag tag = ReplyTag::of(event.reply_userdata);
    switch (event.event_id) {
    case MPV_EVENT_FILE_LOADED:
        m_transport.loaded();
        m_playlistHops = 0;
        m_transport.setAtEnd(false);
        // A file to start jointly shows that it is starting to play while it primes and waits for
        // release().
        report();
        // The pause given with the file replaces any that was set while it opened.
        m_transport.forgetPause();
        applyPause();
        updatePlayingTimers();
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (end->reason == MPV_END_FILE_REASON_ERROR)
            failFile(QString::fromUtf8(mpv_error_string(end->error)));
        if (end->reason == MPV_END_FILE_REASON_REDIRECT && ++m_playlistHops > kMaxPlaylistHops &&
            state() != PlaybackState::Failed) {
            m_client->command({"stop"});
            failFile(tr("the playlist leads only to more playlists"));
        }
        break;
    }
    case MPV_EVENT_VIDEO_RECONFIG:
        m_grab->videoReconfigured();
        break;
    case MPV_EVENT_COMMAND_REPLY:
        if (tag.kind == Reply::Screenshot)
            m_grab->answered(event.error < 0 ? nullptr : &static_cast<const mpv_event_command *>(event.data)->result);
        // A seek mpv refused moves nothing: nothing to wait for.
        if (tag.kind == Reply::Move && m_moves.seekAnswered(event.error < 0))
            readSettledTime();
        if (tag.kind == Reply::LoadFile && event.error < 0)
            failFile(QString::fromUtf8(mpv_error_string(event.error)));
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        // The sound output is set up by now. Its change events alone can miss a new file's fallback:
        // the output the last file fell back to may go and come back between two of our reads, and
        // its name then seems not to have changed.
        m_client->read("current-ao", MPV_FORMAT_STRING, {Reply::CurrentAoRead});
        // Back at the start, its frame drawn or about to be: ready for the joint start.
        if (m_priming.stage() == Priming::Stage::Rewinding) {
            m_priming.restarted();
            announceReady();
        }
        // mpv has shown the frame of its last seek: its time is read, and then the picture has settled.
        if (m_moves.restarted())
            readSettledTime();
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        propertyChanged(event);
        break;
    case MPV_EVENT_HOOK:
        if (tag.kind == Reply::LoadHook) {
            m_networkGate.arrived(static_cast<const mpv_event_hook *>(event.data)->id);
            break;
        }
        // Asked for, never waited on: a core busy elsewhere must not make the window wait.
        m_decoder.arrived(static_cast<const mpv_event_hook *>(event.data)->id);
        m_transport.forgetPause();
        applyPause(); // before anything plays
        m_client->read("track-list", MPV_FORMAT_NODE, {Reply::TrackList});
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        propertyRead(event);
        break;
    case MPV_EVENT_SET_PROPERTY_REPLY:
        if (tag.kind == Reply::DecoderThreads)
            m_decoder.changeTaken();
        if (tag.kind == Reply::Filters)
            m_renderer->filtersTaken(tag.move);
        break;
    default:
        break;
    }
}

void MpvEngine::propertyChanged(const mpv_event &event)
{
    const auto &property = *static_cast<const mpv_event_property *>(event.data);
    switch (ReplyTag::of(event.reply_userdata).kind) {
    case Reply::TimePos:
        timePosChanged(property);
        break;
    case Reply::Duration:
        setDuration(doubleOf(property, 0.0));
        break;
    case Reply::EofReached:
        eofReachedChanged(property);
        break;
    case Reply::FrameRate:
        m_framesPerSecond = doubleOf(property, 0.0);
        m_soundReturn.setFramesPerSecond(m_framesPerSecond);
        break;
    case Reply::Tracks:
        trackListChanged(property);
        break;
    case Reply::CurrentAo:
        currentAoChanged(property);
        break;
    case Reply::AvSync:
        m_timing.avSyncSeconds = doubleOf(property, 0.0);
        break;
    case Reply::DecoderDrops:
        if (property.format == MPV_FORMAT_INT64)
            m_timing.decoderDrops = *static_cast<const std::int64_t *>(property.data);
        break;
    case Reply::OutputDrops:
        if (property.format == MPV_FORMAT_INT64)
            m_timing.outputDrops = *static_cast<const std::int64_t *>(property.data);
        break;
    default:
        break;
    }
}

void MpvEngine::propertyRead(const mpv_event &event)
{
    const ReplyTag tag = ReplyTag::of(event.reply_userdata);
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    const bool read = event.error >= 0 && property;
    switch (tag.kind) {
    case Reply::SettleTime:
        if (m_moves.timeRead(tag.move)) {
            if (read)
                m_clock.setLatest(doubleOf(*property, m_clock.latest()));
            settle();
        }
        break;
    case Reply::StepTime:
        if (read) {
            const double at = doubleOf(*property, m_clock.latest());
            if (property->format == MPV_FORMAT_DOUBLE && m_moves.stepTimeRead(tag.move, at)) {
                m_clock.setLatest(at);
                settle();
            }
        }
        break;
    case Reply::StreamAddress: {
        const bool text = read && property->format == MPV_FORMAT_STRING;
        m_networkGate.addressRead(text ? QByteArray(*static_cast<const char *const *>(property->data)) : QByteArray());
        break;
    }
    case Reply::CurrentAoRead:
        // A reply asked for by the last file comes before the new one has loaded: it is not this file's.
        if (read && m_transport.isLoaded())
            currentAoChanged(*property);
        break;
    case Reply::TrackList: {
        const bool list = read && property->format == MPV_FORMAT_NODE;
        // Before the first frame is decoded: no frame is drawn unturned.
        if (list)
            m_renderer->setRotation(rotationOf(*static_cast<const mpv_node *>(property->data)));
        m_decoder.choose(list ? videoDemandOf(*static_cast<const mpv_node *>(property->data)) : VideoDemand{},
                         m_renderer->size());
        noteDecoderSetup();
        break;
    }
    default:
        break;
    }
}

void MpvEngine::leaveThreadShare()
{
    m_decoder.leave();
}

// The file cannot be played: the pane says why, and the engine has none.
void MpvEngine::failFile(const QString &why)
{
    m_transport.failed();
    m_grab->cancel();
    leaveThreadShare();
    fail(why);
    updatePlayingTimers();
}

void MpvEngine::timePosChanged(const mpv_event_property &property)
{
    const bool told = property.format == MPV_FORMAT_DOUBLE;
    // Only this file's own positions: the last file's may still come while it loads.
    if (m_transport.isLoaded())
        m_clock.setLatest(doubleOf(property, m_clock.latest()));
    // A step forward is done once the next frame is shown; the frame's time is the new position.
    if (told && m_moves.stepTimeTold(m_clock.latest())) {
        settle();
        return;
    }
    m_clock.ticked();
    if (m_priming.stage() == Priming::Stage::Playing && m_transport.isLoaded() && told) {
        if (m_priming.awaitsBeginning())
            beginPriming();
        else if (m_priming.playedEnough(m_clock.latest()))
            rewindPrimed();
    }
    if (m_transport.playsAtItsSpeed() && told && m_settings.rate > 0) {
        m_clock.sampleZero(steadySeconds(), m_settings.rate);
        m_priming.soundPlayed(m_clock.latest());
        m_soundReturn.told(steadySeconds(), m_clock.latest());
    } else {
        m_clock.forgetZero();
        m_priming.soundInterrupted();
    }
    // A file to start jointly shows where it will start, not where priming has taken it.
    if (!m_transport.isHeld() && !m_positionTimer.isActive())
        flushPosition();
}

void MpvEngine::eofReachedChanged(const mpv_event_property &property)
{
    if (property.format != MPV_FORMAT_FLAG)
        return;
    const bool eof = *static_cast<const int *>(property.data) != 0;
    if (eof && m_priming.stage() == Priming::Stage::Playing) {
        m_transport.forgetPause(); // mpv pauses at its end by itself
        rewindPrimed(); // a clip shorter than priming: its sound has started all the same
        m_transport.setAtEnd(false);
        return;
    }
    const bool reached = eof && !m_transport.isAtEnd();
    m_transport.setAtEnd(eof);
    if (reached && m_transport.isLoaded() && !m_priming.isOn())
        reachEnd();
    if (eof && m_moves.kind() == MoveTracker::Kind::StepForward)
        settle(); // stepped onto the end: the last frame stays
}

void MpvEngine::trackListChanged(const mpv_event_property &property)
{
    if (property.format != MPV_FORMAT_NODE)
        return;
    const std::optional<TrackSummary> tracks = tracksOf(*static_cast<const mpv_node *>(property.data));
    if (!tracks)
        return;
    m_renderer->setRotation(tracks->rotation);
    setPictureSize(tracks->pictureSize);
    setTracks(tracks->video, tracks->subtitles, tracks->shownSubtitle, tracks->coverArt);
}

void MpvEngine::currentAoChanged(const mpv_event_property &property)
{
    if (property.format != MPV_FORMAT_STRING)
        return;
    const QByteArray current(*static_cast<const char *const *>(property.data));
    if (current.isEmpty())
        return; // between two outputs
    switch (m_sound.outputIs(current)) {
    case SoundFallback::Note::Show:
        emit noticed(tr("No sound: playing the picture alone"));
        break;
    case SoundFallback::Note::Hide:
        emit noticed(QString());
        break;
    case SoundFallback::Note::Stays:
        break;
    }
    m_soundReturn.outputLost(m_sound.isLost());
    applySoundClock();
}

// A stopped file that fell back to silence keeps that output when played again; the sound may be
// back, so the real outputs are tried again (in mpv's own thread: nothing waits here).
void MpvEngine::retrySound()
{
    if (m_sound.isLost())
        reloadSound();
}

// The outputs are tried again, best first, with the picture on its own clock: it goes on while an
// output that is back starts.
void MpvEngine::reloadSound()
{
    applySoundClock();
    m_client->command({"ao-reload"});
    m_priming.forgetSound();
}

void MpvEngine::watchSound()
{
    const bool plays = m_transport.playsAtItsSpeed() && m_moves.isSettled() && m_sound.playsAloud();
    if (!plays) {
        m_soundReturn.notPlaying();
    } else if (m_soundReturn.playing(steadySeconds(), m_clock.latest(), m_timing.avSyncSeconds)) {
        reloadSound();
    }
    // Back on the sound's clock: the picture goes on ahead of an output's sound that came back behind
    // it, as a catch-up leads it, and stands no longer than a moment for the rest.
    if (const double lag = m_soundReturn.takeLead(); lag > 0.0)
        m_client->setDouble("audio-delay", m_clock.leadBySoundLag(lag));
    applySoundClock();
    // Judged at the next look, a stand would cost the picture up to a look's time more in one
    // pane than in another, and panes that stood together would go on frames apart.
    const std::optional<double> due = m_soundReturn.standJudgedIn(steadySeconds());
    if (due && *due * 1000.0 < kSoundWatchIntervalMs)
        m_standTimer.start(int(std::ceil(*due * 1000.0)) + 1);
}

void MpvEngine::applySoundClock()
{
    const bool own = m_soundReturn.clock() == SoundReturn::Clock::Own;
    if (std::exchange(m_pictureOwnClock, own) != own)
        m_client->setString("video-sync", own ? "desync" : "audio");
}

void MpvEngine::reachEnd()
{
    endScan();
    m_transport.reachEnd(m_settings.autoRewind);
    if (m_settings.autoRewind) {
        moveCommand({"seek", "0", "absolute"});
        applyPause();
    }
    // Else mpv pauses there by itself, once its sound has played out.
    report();
    updatePlayingTimers();
    flushPosition();
}

void MpvEngine::updatePlayingTimers()
{
    const bool moving = m_transport.isLoaded() && m_transport.plays();
    if (moving && !m_positionTimer.isActive()) {
        m_positionTimer.start();
        m_soundTimer.start();
    } else if (!moving) {
        m_positionTimer.stop();
        m_soundTimer.stop();
        m_standTimer.stop();
        m_soundReturn.notPlaying();
    }
}

void MpvEngine::flushPosition()
{
    if (m_clock.latest() != position())
        setPosition(m_clock.latest());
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
