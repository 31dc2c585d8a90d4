#include "engine/queueingengine.h"

namespace players {

QueueingEngine::QueueingEngine(QObject *parent) : PlaybackEngine(parent) {}

QueueingEngine::~QueueingEngine()
{
    // What the engine says while it shuts down is no news for a pane that is going.
    if (m_engine)
        m_engine->disconnect(this);
}

void QueueingEngine::attach(std::unique_ptr<PlaybackEngine> engine)
{
    if (!isWaiting() || !engine)
        return;
    m_engine = std::move(engine);
    follow(*m_engine);
    std::vector<Call> waiting;
    waiting.swap(m_waiting);
    for (const Call &call : waiting)
        call(*m_engine);
}

void QueueingEngine::refuse(const QString &reason)
{
    if (!isWaiting())
        return;
    m_refusal = reason.isEmpty() ? tr("the media engine is missing") : reason;
    m_waiting.clear();
    // A file that waited for the engine fails with it; an empty pane says so before any file.
    fail(m_refusal);
}

// Everything the engine reports is this engine's own report, so the pane never needs to know.
void QueueingEngine::follow(PlaybackEngine &engine)
{
    PlaybackEngine *e = &engine;
    connect(e, &PlaybackEngine::stateChanged, this, [this, e](PlaybackState state) {
        setFileName(e->fileName());
        // A failure comes with its reason, in failed(), just after.
        if (state != PlaybackState::Failed)
            setState(state);
    });
    connect(e, &PlaybackEngine::failed, this, [this, e](const QString &reason) {
        setFileName(e->fileName());
        fail(reason);
    });
    connect(e, &PlaybackEngine::positionChanged, this, [this](double seconds) { setPosition(seconds); });
    connect(e, &PlaybackEngine::durationChanged, this, [this](double seconds) { setDuration(seconds); });
    connect(e, &PlaybackEngine::scanChanged, this, [this](double factor) { setScanFactor(factor); });
    connect(e, &PlaybackEngine::tracksChanged, this,
            [this, e] {
                setPictureSize(e->pictureSize());
                setTracks(e->hasVideo(), e->subtitleTracks(), e->subtitleTrack(), e->hasCoverArt());
            });
    connect(e, &PlaybackEngine::frameChanged, this, [this, e] {
        setShownRegion(e->shownRegion());
        emit frameChanged();
    });
    connect(e, &PlaybackEngine::noticed, this, &PlaybackEngine::noticed);
    connect(e, &PlaybackEngine::readyToStart, this, &PlaybackEngine::readyToStart);
    connect(e, &PlaybackEngine::settled, this, &PlaybackEngine::settled);
    connect(e, &PlaybackEngine::frameGrabbed, this, &PlaybackEngine::frameGrabbed);
}

void QueueingEngine::forward(Call call)
{
    if (m_engine)
        call(*m_engine);
    else if (m_refusal.isEmpty())
        m_waiting.push_back(std::move(call));
}

void QueueingEngine::openLater(const QString &path, bool held)
{
    if (m_engine) {
        held ? m_engine->openHeld(path) : m_engine->open(path);
        return;
    }
    setFileName(path);
    setPosition(0.0);
    setDuration(0.0);
    // As an engine does with each file it is given, the one it cannot play too.
    setState(PlaybackState::Opening);
    if (!m_refusal.isEmpty()) {
        fail(m_refusal);
        return;
    }
    m_waiting.push_back([path, held](PlaybackEngine &engine) { held ? engine.openHeld(path) : engine.open(path); });
}

void QueueingEngine::open(const QString &path)
{
    openLater(path, false);
}

void QueueingEngine::openHeld(const QString &path)
{
    openLater(path, true);
}

void QueueingEngine::release()
{
    forward([](PlaybackEngine &e) { e.release(); });
}

void QueueingEngine::playHeld()
{
    forward([](PlaybackEngine &e) { e.playHeld(); });
}

void QueueingEngine::play()
{
    forward([](PlaybackEngine &e) { e.play(); });
}

void QueueingEngine::pause()
{
    forward([](PlaybackEngine &e) { e.pause(); });
}

void QueueingEngine::stop()
{
    forward([](PlaybackEngine &e) { e.stop(); });
}

void QueueingEngine::seek(double seconds)
{
    forward([seconds](PlaybackEngine &e) { e.seek(seconds); });
}

void QueueingEngine::scan(double factor)
{
    forward([factor](PlaybackEngine &e) { e.scan(factor); });
}

void QueueingEngine::scanStepped(double factor)
{
    forward([factor](PlaybackEngine &e) { e.scanStepped(factor); });
}

void QueueingEngine::seekBy(double seconds)
{
    forward([seconds](PlaybackEngine &e) { e.seekBy(seconds); });
}

void QueueingEngine::scrub(double seconds)
{
    forward([seconds](PlaybackEngine &e) { e.scrub(seconds); });
}

void QueueingEngine::stepFrame(bool forwards)
{
    forward([forwards](PlaybackEngine &e) { e.stepFrame(forwards); });
}

void QueueingEngine::setSubtitleTrack(int id)
{
    forward([id](PlaybackEngine &e) { e.setSubtitleTrack(id); });
}

void QueueingEngine::setVolume(int hundredthsDb)
{
    forward([hundredthsDb](PlaybackEngine &e) { e.setVolume(hundredthsDb); });
}

void QueueingEngine::setMuted(bool muted)
{
    forward([muted](PlaybackEngine &e) { e.setMuted(muted); });
}

void QueueingEngine::setVideoScale(VideoScale scale)
{
    forward([scale](PlaybackEngine &e) { e.setVideoScale(scale); });
}

void QueueingEngine::setFrameSize(QSize devicePixels)
{
    forward([devicePixels](PlaybackEngine &e) { e.setFrameSize(devicePixels); });
}

void QueueingEngine::setRate(double rate)
{
    forward([rate](PlaybackEngine &e) { e.setRate(rate); });
}

void QueueingEngine::setSpeedTrim(double factor)
{
    forward([factor](PlaybackEngine &e) { e.setSpeedTrim(factor); });
}

void QueueingEngine::setCourse(bool on)
{
    forward([on](PlaybackEngine &e) { e.setCourse(on); });
}

void QueueingEngine::setTrimmed(bool on)
{
    forward([on](PlaybackEngine &e) { e.setTrimmed(on); });
}

void QueueingEngine::showFrameAt(double seconds)
{
    forward([seconds](PlaybackEngine &e) { e.showFrameAt(seconds); });
}

void QueueingEngine::setPictureRegion(const PictureRegion &region)
{
    forward([region](PlaybackEngine &e) { e.setPictureRegion(region); });
}

// Nothing is shown before the engine comes: there is no frame to take.
void QueueingEngine::grabFrame()
{
    if (m_engine)
        m_engine->grabFrame();
    else
        QMetaObject::invokeMethod(this, [this] { emit frameGrabbed({}, position()); }, Qt::QueuedConnection);
}

double QueueingEngine::playbackPosition() const
{
    return m_engine ? m_engine->playbackPosition() : position();
}

double QueueingEngine::framesPerSecond() const
{
    return m_engine ? m_engine->framesPerSecond() : 0.0;
}

bool QueueingEngine::isSettled() const
{
    return m_engine ? m_engine->isSettled() : true;
}

// A picture not drawn yet has nothing to hold.
void QueueingEngine::holdPicture(bool hold)
{
    if (m_engine)
        m_engine->holdPicture(hold);
}

const QImage &QueueingEngine::frame() const
{
    return m_engine ? m_engine->frame() : m_noFrame;
}

bool QueueingEngine::holdsStartPicture() const
{
    return m_engine && m_engine->holdsStartPicture();
}

std::optional<double> QueueingEngine::shownZeroAt() const
{
    return m_engine ? m_engine->shownZeroAt() : std::nullopt;
}

void QueueingEngine::catchUp(double seconds)
{
    if (m_engine)
        m_engine->catchUp(seconds);
}

} // namespace players
