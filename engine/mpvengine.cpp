#include "engine/mpvengine.h"
#include "engine/mpv/client.h"
#include "engine/mpv/framegrab.h"
#include "engine/mpv/framerenderer.h"
#include "engine/mpv/tracks.h"
#include "engine/volume.h"

#include <mpv/client.h>

#include <QThread>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

namespace players {

namespace {

// Longest a closing pane waits for mpv's video output to go.
constexpr std::chrono::milliseconds kCloseVideoOutput{500};

// The file stands: paused, stopped or at its end.
bool standsStill(PlaybackState state)
{
    return state == PlaybackState::Paused || state == PlaybackState::Stopped || state == PlaybackState::Ended;
}

} // namespace

MpvEngine::MpvEngine(const PaneSettings &settings, const EngineOptions &extraOptions,
                     std::shared_ptr<DecoderThreadShare> threads, QObject *parent)
    : PlaybackEngine(parent), m_settings(settings),
      m_client(std::make_unique<MpvClient>(this, [this](const mpv_event &event) { m_events.deliver(event); })),
      m_decoder(*m_client, m_events, std::move(threads), this), m_networkGate(*m_client),
      m_moves(*m_client, m_events, [this] { moving(); },
              [this](std::optional<double> at) {
                  if (at)
                      m_clock.setLatest(*at);
                  settle();
              }),
      m_speed(*m_client, settings.rate),
      m_sound({steadySeconds,
               [this] {
                   return SoundWatch::Reading{m_transport.playsAtItsSpeed() && m_moves.isSettled(), m_clock.latest(),
                                              m_timing.avSyncSeconds};
               },
               [this](bool own) { m_client->setString("video-sync", own ? "desync" : "audio"); },
               [this] {
                   m_client->command({"ao-reload"});
                   priming().forgetSound();
               },
               [this](double lag) { m_client->setDouble("audio-delay", m_clock.leadBySoundLag(lag)); }}),
      m_scan(m_transport, {[this](double factor) { m_speed.scan(factor); }, [this] { applyPause(); },
                           [this] { setScanFactor(m_transport.scanFactor()); },
                           [this] {
                               report();
                               updatePlayingTimers();
                           },
                           [this] { return m_clock.latest(); }, [this](double to) { seekTo(to); },
                           [this](double at) { showFrameAt(at); }, [this] { request(Transport::Ask::Pause); }}),
      m_position([this] { flushPosition(); }),
      m_jointStart(*m_client, m_events, settings.mute, [this] { applyPause(); }, [this] { announceReady(); })
{
    for (const auto &[name, value] : mpvOptionsFor(settings))
        setOption(name, value);
    for (const auto &[name, value] : extraOptions) {
        setOption(name, value);
        m_decoder.optionSet(name, value);
    }
    m_timing.decoderChosen(m_decoder.setup());

    // Sound written to a file is what was played, not the silence of the pauses between.
    if (m_sound.outputs() == "pcm")
        setOption("audio-stream-silence", "no");

    routeEvents();
    m_client->initialize();
    m_decoder.install();
    m_renderer = std::make_unique<FrameRenderer>(*m_client, m_events, this, [this] { renderIfDue(); });
    m_grab = std::make_unique<FrameGrab>(*m_client, m_events, *m_renderer,
                                         [this](const QImage &picture, double at) { emit frameGrabbed(picture, at); });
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

// The one place mpv's pause is set: as the transport decides it, whenever mpv's may differ.
void MpvEngine::applyPause()
{
    if (const std::optional<bool> paused = m_transport.pauseToSend(priming().plays())) {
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
    m_scan.end();
    m_jointStart.end();
    const bool wasHeld = m_transport.isHeld();
    const bool held = jointStart && m_settings.autoStart;
    m_transport.open(m_settings.autoStart ? Transport::Ask::Play : Transport::Ask::Pause, held);
    if (wasHeld && !held)
        emit readyToStart(); // another file, not to start jointly: nothing to wait for
    priming().forgetSound();
    priming().soundInterrupted();
    if (m_clock.unleadPicture())
        m_client->setDouble("audio-delay", 0.0);
    priming().keepStartPicture(false);
    setFileName(path);
    m_grab->cancel();
    setPictureSize({});
    holdPicture(false);
    // Nothing of the last file's picture may show as the new file's until the new one draws its own.
    if (m_renderer->blank())
        emit frameChanged();
    m_moves.reset();
    m_stepFrom.reset();
    m_sound.newFile();
    // Nor anything of its place, whether or not the new one plays.
    m_clock.setLatest(0.0);
    setPosition(0.0);
    setDuration(0.0);
    const FileTarget target = fileTargetFor(path);
    m_playlistHops.reset();
    if (!target.refusal.isEmpty()) {
        m_client->command({"stop"});
        failFile(target.refusal);
        return;
    }
    if (held)
        m_jointStart.start();
    m_decoder.opening();
    // The pause goes with the file: set on its own, it could reach mpv while the last file still sits
    // paused at its end, where mpv pauses again, and the new file would start paused. A subtitle the
    // user turns on is for this file only: mpv puts per-file options back after it. A file that
    // waits for a joint start loads paused, to learn where it starts before priming plays it.
    setTracks(false, {}, 0);
    const QByteArray perFile = QByteArray(m_transport.pauses(priming().plays()) ? "pause=yes" : "pause=no") +
                               (m_settings.showCaptioning ? ",sid=auto" : ",sid=no");
    m_client->command({"loadfile", target.path.constData(), "replace", perFile.constData()}, {Reply::LoadFile});
    report();
}

bool MpvEngine::takeOver()
{
    if (!hasFile(m_transport.shown()))
        return false;
    // The user's play, pause or stop ends a scan and goes before a joint start, which then has
    // nothing to wait for here.
    m_jointStart.end();
    m_scan.goOn(m_scan.end());
    if (m_transport.release())
        emit readyToStart();
    return true;
}

void MpvEngine::release()
{
    if (!m_transport.release() || !hasFile(m_transport.shown()))
        return;
    m_jointStart.end();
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
    if (m_transport.playsFromStart())
        seekToStart();
    m_sound.retry();
    // The pane shows at once that it is starting to play; the picture stands where it is until
    // released (a file that plays stands where it is, too).
    m_transport.hold();
    request(Transport::Ask::Play);
    if (m_jointStart.start()) {
        // Told once the caller, which starts the others too, has gone on to listen.
        QMetaObject::invokeMethod(this, &MpvEngine::announceReady, Qt::QueuedConnection);
        return;
    }
    priming().keepStartPicture(m_renderer->hasPicture()); // the picture shown stays while priming plays on
    if (isSettled())
        m_jointStart.begin(m_clock.latest());
    // else from where the move under way settles
}

void MpvEngine::announceReady()
{
    if (m_transport.isHeld() && m_transport.isLoaded() && priming().tellReadiness())
        emit readyToStart();
}

std::optional<double> MpvEngine::shownZeroAt() const
{
    if (m_sound.picturesOwnClock())
        return std::nullopt;
    return m_clock.shownZeroAt();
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
    // At its end the file plays again from the start.
    if (m_transport.playsFromStart())
        seekToStart();
    // A picture that already plays on leaves the sound to its watch, which tries it again every so
    // often: mpv opens an output in the thread that also moves the picture, so an output that does
    // not take the connection at once (a server just started, then the device beneath it) stands
    // the picture for as long as it is tried, and Play All would try all four at one moment.
    if (!m_sound.isLooking())
        m_sound.retry();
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
    if (m_settings.autoRewind)
        seekToStart();
    request(Transport::Ask::Stop);
}

// A seek to the end while there clears mpv's end-of-file flag without setting it again, so the
// state says it too.
void MpvEngine::seekToStart()
{
    m_moves.seek({"seek", "0", "absolute"});
    m_transport.setAtEnd(false);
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
    m_scan.finish();
    seekTo(seconds);
}

void MpvEngine::seekTo(double seconds)
{
    seekTo(seconds, "absolute");
    m_clock.forgetZero();
}

void MpvEngine::seekTo(double seconds, const char *flags)
{
    m_moves.seek(std::max(0.0, seconds), flags);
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
    m_scan.finish();
    // mpv adds a relative seek to one still under way, and counts from the last target, not from
    // the position last reported: every press counts.
    m_moves.seek(seconds, "relative+exact");
    if (seconds < 0)
        leaveEnd();
}

void MpvEngine::scrub(double seconds)
{
    if (!m_transport.isLoaded())
        return;
    m_scan.finish();
    seekTo(seconds, "absolute+keyframes");
}

void MpvEngine::showFrameAt(double seconds)
{
    if (!m_transport.isLoaded())
        return;
    m_moves.seek(frameSeekTarget(seconds, m_framesPerSecond), "absolute+exact");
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
        // exact seek to the next frame instead.
        leaveEnd();
        m_moves.seek(nextFrameSeekTarget(position()), "absolute+exact");
        return;
    }
    const double from = m_clock.latest();
    if (forward) {
        priming().soundInterrupted();
        m_moves.stepForward(from);
    } else {
        leaveEnd();
        m_moves.seek({"frame-back-step"});
    }
    m_stepFrom = {from, forward};
}

void MpvEngine::moving()
{
    // A move starts picture and sound together again: the picture waits for its sound from then, and
    // a lead a catch-up gave it is taken back. Kept on, the leads of one start after another added up
    // to the most a picture may lead, and a pane that started late could no longer be caught up.
    if (m_clock.unleadPicture())
        m_client->setDouble("audio-delay", 0.0);
    m_sound.moved();
    priming().soundInterrupted();
    m_stepFrom.reset(); // another move takes the picture where it goes
}

void MpvEngine::settle()
{
    const std::optional<std::pair<double, bool>> step = std::exchange(m_stepFrom, std::nullopt);
    const std::optional<bool> nextStep = m_moves.settle();
    // A step that landed amiss goes to its frame by an exact seek, and settles there; a step that
    // waited follows it.
    if (const std::optional<double> aim =
            step && hasVideo() ? stepMended(step->first, m_clock.latest(), step->second, m_framesPerSecond) : std::nullopt) {
        leaveEnd();
        m_moves.seek(*aim, "absolute+exact");
        if (nextStep)
            m_moves.queueStep(*nextStep);
        return;
    }
    if (priming().awaitsBeginning() && m_transport.isLoaded())
        m_jointStart.begin(m_clock.latest());
    flushPosition();
    if (nextStep) {
        sendStep(*nextStep);
        return;
    }
    emit settled();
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
    scanMoving(factor, Transport::ScanMoves::ByItself);
}

void MpvEngine::scanStepped(double factor)
{
    scanMoving(factor, Transport::ScanMoves::FromOutside);
}

void MpvEngine::scanMoving(double factor, Transport::ScanMoves moves)
{
    if (!m_transport.isLoaded() || !m_settings.allowScan)
        return;
    if (factor == 0.0)
        m_scan.goOn(m_scan.finish());
    else
        m_scan.start(factor, moves);
}

void MpvEngine::setRate(double rate)
{
    m_speed.setRate(rate);
}

void MpvEngine::setSpeedTrim(double factor)
{
    m_speed.setTrim(factor);
}

void MpvEngine::setCourse(bool on)
{
    m_sound.course(on);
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

EngineQueries MpvEngine::queries() const
{
    return {m_clock.latest(), m_clock.toldAt(), playbackRate(), framesPerSecond(), isSettled(), holdsStartPicture(),
            shownZeroAt()};
}

void MpvEngine::setVolume(int hundredthsDb)
{
    m_client->setDouble("volume", cubicVolumeFor(hundredthsDb));
}

void MpvEngine::setMuted(bool muted)
{
    m_jointStart.setMuted(muted);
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
    m_grab->start(pictureSize(), playbackPosition());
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
    priming().keepStartPicture(false); // the new picture is black: the next frame is drawn, even while priming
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

const QImage &MpvEngine::frameAside() const
{
    return m_renderer->drawn();
}

const PictureRegion &MpvEngine::regionAside() const
{
    return m_renderer->drawnRegion();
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
    if (!m_renderer->draw(priming().skipsFrames(), m_transport.pauses(priming().plays()))) {
        if (grabbing)
            m_grab->frameCame();
        return;
    }
    // mpv hands over the next frame only once this one is drawn: the first frame drawn after the
    // file to start jointly loaded is the one it starts from.
    if (m_transport.isHeld() && m_transport.isLoaded())
        priming().frameDrawn();
    if (m_renderer->isFrozen())
        emit drawnAside();
    m_moves.frameDrawn();
    if (!m_renderer->isFrozen()) {
        setShownRegion(m_renderer->shownRegion());
        emit frameChanged();
    }
    if (m_transport.isHeld() && m_transport.isLoaded())
        announceReady();
}

// What mpv tells that the engine answers itself; each of its units takes its own answers.
void MpvEngine::routeEvents()
{
    using Happening = EventRoutes::Happening;
    m_events.on(Happening::FileLoaded, [this] { fileLoaded(); });
    m_events.onFileEnd([this](const FileEnd &end) { fileEnded(end); });
    m_events.onAnswer(Reply::LoadFile, [this](const Answer &answer) {
        if (answer.refused())
            failFile(QString::fromUtf8(mpv_error_string(answer.error)));
    });
    // The sound output is set up by now. Its change events alone can miss a new file's fallback:
    // the output the last file fell back to may go and come back between two of our reads, and
    // its name then seems not to have changed.
    m_events.on(Happening::PlaybackRestarted,
                [this] { m_client->read("current-ao", MPV_FORMAT_STRING, {Reply::CurrentAoRead}); });
    m_events.onHook(Reply::PreloadedHook, [this](std::uint64_t) {
        m_transport.forgetPause();
        applyPause(); // before anything plays
        m_client->read("track-list", MPV_FORMAT_NODE, {Reply::TrackList});
    });
    m_events.onHook(Reply::LoadHook, [this](std::uint64_t id) { m_networkGate.arrived(id); });
    m_events.onTold(Reply::StreamAddress, [this](const Told &told) { m_networkGate.addressRead(told.text().value_or(QByteArray())); });
    m_events.onTold(Reply::TrackList, [this](const Told &told) { trackListRead(told.node()); });
    m_events.onTold(Reply::TimePos, [this](const Told &told) { timePosChanged(told.real()); });
    m_events.onTold(Reply::Duration, [this](const Told &told) { setDuration(told.real().value_or(0.0)); });
    m_events.onTold(Reply::EofReached, [this](const Told &told) {
        if (const std::optional<bool> eof = told.flag())
            eofReachedChanged(*eof);
    });
    m_events.onTold(Reply::FrameRate, [this](const Told &told) {
        m_framesPerSecond = told.real().value_or(0.0);
        m_sound.setFramesPerSecond(m_framesPerSecond);
    });
    m_events.onTold(Reply::Tracks, [this](const Told &told) {
        if (const mpv_node *list = told.node())
            trackListChanged(*list);
    });
    m_events.onTold(Reply::CurrentAo, [this](const Told &told) {
        if (const std::optional<QByteArray> current = told.text())
            currentAoChanged(*current);
    });
    // A reply asked for by the last file comes before the new one has loaded: it is not this file's.
    m_events.onTold(Reply::CurrentAoRead, [this](const Told &told) {
        if (const std::optional<QByteArray> current = told.text(); current && m_transport.isLoaded())
            currentAoChanged(*current);
    });
    m_events.onTold(Reply::AvSync, [this](const Told &told) { m_timing.avSyncSeconds = told.real().value_or(0.0); });
    m_events.onTold(Reply::DecoderDrops,
                    [this](const Told &told) { m_timing.decoderDrops = told.integer().value_or(m_timing.decoderDrops); });
    m_events.onTold(Reply::OutputDrops,
                    [this](const Told &told) { m_timing.outputDrops = told.integer().value_or(m_timing.outputDrops); });
}

void MpvEngine::fileLoaded()
{
    m_transport.loaded();
    m_playlistHops.reset();
    m_transport.setAtEnd(false);
    // A file to start jointly shows that it is starting to play while it primes and waits for
    // release().
    report();
    // The pause given with the file replaces any that was set while it opened.
    m_transport.forgetPause();
    applyPause();
    updatePlayingTimers();
}

void MpvEngine::fileEnded(const FileEnd &end)
{
    if (end.why == FileEnd::Why::Error)
        failFile(QString::fromUtf8(mpv_error_string(end.error)));
    if (end.why == FileEnd::Why::Redirect && !m_playlistHops.hop() && state() != PlaybackState::Failed) {
        m_client->command({"stop"});
        failFile(tr("the playlist leads only to more playlists"));
    }
}

// Before the first frame is decoded: no frame is drawn unturned.
void MpvEngine::trackListRead(const mpv_node *list)
{
    if (list)
        m_renderer->setRotation(rotationOf(*list));
    m_decoder.choose(list ? videoDemandOf(*list) : VideoDemand{}, m_renderer->size());
    m_timing.decoderChosen(m_decoder.setup());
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

void MpvEngine::timePosChanged(std::optional<double> at)
{
    const bool told = at.has_value();
    // Only this file's own positions: the last file's may still come while it loads.
    if (m_transport.isLoaded())
        m_clock.setLatest(at.value_or(m_clock.latest()));
    // A step forward is done once the next frame is shown; the frame's time is the new position.
    if (told && m_moves.timeTold(m_clock.latest())) {
        settle();
        return;
    }
    m_clock.ticked();
    if (priming().stage() == Priming::Stage::Playing && m_transport.isLoaded() && told)
        m_jointStart.played(m_clock.latest());
    if (m_transport.playsAtItsSpeed() && told && m_settings.rate > 0) {
        m_clock.sampleZero(steadySeconds(), m_settings.rate);
        priming().soundPlayed(m_clock.latest());
        m_sound.told(m_clock.latest());
    } else {
        m_clock.forgetZero();
        priming().soundInterrupted();
    }
    // A file to start jointly shows where it will start, not where priming has taken it.
    if (!m_transport.isHeld())
        m_position.told();
}

void MpvEngine::eofReachedChanged(bool eof)
{
    if (eof && priming().stage() == Priming::Stage::Playing) {
        m_transport.forgetPause(); // mpv pauses at its end by itself
        m_jointStart.rewind(); // a clip shorter than priming: its sound has started all the same
        m_transport.setAtEnd(false);
        return;
    }
    const bool reached = eof && !m_transport.isAtEnd();
    m_transport.setAtEnd(eof);
    if (reached && m_transport.isLoaded() && !priming().isOn())
        reachEnd();
    if (eof && m_moves.kind() == MoveTracker::Kind::StepForward)
        settle(); // stepped onto the end: the last frame stays
}

void MpvEngine::trackListChanged(const mpv_node &list)
{
    const std::optional<TrackSummary> tracks = tracksOf(list);
    if (!tracks)
        return;
    m_renderer->setRotation(tracks->rotation);
    setPictureSize(tracks->pictureSize);
    setTracks(tracks->video, tracks->subtitles, tracks->shownSubtitle, tracks->coverArt);
}

void MpvEngine::currentAoChanged(const QByteArray &current)
{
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
}

void MpvEngine::reachEnd()
{
    m_scan.end();
    m_transport.reachEnd(m_settings.autoRewind);
    if (m_settings.autoRewind) {
        m_moves.seek({"seek", "0", "absolute"});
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
    m_position.setMoving(moving);
    m_sound.setMoving(moving);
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
