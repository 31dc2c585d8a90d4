#include "pane/playerpane.h"

#include "pane/controlbar.h"
#include "pane/focusmark.h"
#include "pane/fullscreenwindow.h"
#include "pane/lookclosely.h"
#include "pane/paneaccessibility.h"
#include "pane/solosound.h"
#include "pane/videoview.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace players {

namespace {

VideoScale scaleFor(std::int32_t displaySize)
{
    switch (DisplaySize(displaySize)) {
    case DisplaySize::Original:
        return VideoScale::Original;
    case DisplaySize::Half:
        return VideoScale::Half;
    case DisplaySize::Double:
        return VideoScale::Double;
    case DisplaySize::FullScreen: // a pane never starts out covering the screen
    case DisplaySize::Fit:
        break;
    }
    return VideoScale::Fit;
}

QColor colourFor(std::uint32_t bgr)
{
    // Stored with red in the lowest byte.
    return QColor(int(bgr & 0xff), int(bgr >> 8 & 0xff), int(bgr >> 16 & 0xff));
}

constexpr double kSeekStepSeconds = 5.0;
constexpr double kScanFactor = 5.0;
constexpr int kPaneCount = 4;

} // namespace

PlayerPane::PlayerPane(int number, const PaneSettings &settings, std::unique_ptr<PlaybackEngine> engine,
                       QWidget *parent)
    : QWidget(parent), m_number(number), m_settings(settings), m_engine(std::move(engine)),
      m_volume(settings.volume), m_muted(settings.mute)
{
    installPaneAccessibility();
    setObjectName(QStringLiteral("mp%1").arg(number));
    setAccessibleName(tr("Player %1").arg(number));
    setFocusPolicy(Qt::StrongFocus);
    // Opaque from the start: the picture area paints itself black until there is video.
    setAutoFillBackground(true);
    setCursor(Qt::ArrowCursor);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_video = new VideoView(*m_engine, settings.animationAtStart, settings.videoBorderWidth,
                            colourFor(settings.videoBorderColor), this);
    m_video->setPaneName(accessibleName());
    layout->addWidget(m_video, 1);
    m_controls = new ControlBar(settings, this);
    m_controls->setPaneName(accessibleName());
    layout->addWidget(m_controls);
    setAcceptDrops(true);

    // The pane's keys work from every control in it, and from the picture in full screen.
    for (QWidget *control : m_controls->findChildren<QWidget *>())
        control->installEventFilter(this);
    m_focusMark = new FocusMark(this);
    connect(qApp, &QApplication::focusChanged, this, &PlayerPane::showFocus);

    m_ownSoloSound = std::make_unique<SoloSound>(QList<int>{number});
    setSoloSound(*m_ownSoloSound);
    m_controls->setVolume(m_volume);
    m_controls->setMuted(m_muted);

    PlaybackEngine *e = m_engine.get();
    connect(m_controls, &ControlBar::playClicked, this, [this] { userDoes(PaneIntent::Play); });
    connect(m_controls, &ControlBar::pauseClicked, this, [this] { userDoes(PaneIntent::Pause); });
    connect(m_controls, &ControlBar::stopClicked, this, [this] { userDoes(PaneIntent::Stop); });
    connect(m_controls, &ControlBar::skipBackClicked, this, [this] { userDoes(PaneIntent::SeekTo, 0.0); });
    connect(m_controls, &ControlBar::skipForwardClicked, this,
            [this] { userDoes(PaneIntent::SeekTo, m_engine->duration()); });
    // The same scan button again ends the scan.
    connect(m_controls, &ControlBar::rewindClicked, this,
            [this, e] { userDoes(PaneIntent::Scan, e->scanFactor() < 0 ? 0.0 : -kScanFactor); });
    connect(m_controls, &ControlBar::fastForwardClicked, this,
            [this, e] { userDoes(PaneIntent::Scan, e->scanFactor() > 0 ? 0.0 : kScanFactor); });
    connect(m_controls, &ControlBar::seekRequested, this, [this](double to) { userDoes(PaneIntent::SeekTo, to); });
    connect(m_controls, &ControlBar::scrubRequested, this, [this](double to) { userDoes(PaneIntent::Scrub, to); });
    connect(m_controls, &ControlBar::muteToggled, this, &PlayerPane::setMuted);
    connect(m_controls, &ControlBar::volumeRequested, this, &PlayerPane::setVolume);

    connect(e, &PlaybackEngine::stateChanged, m_controls, &ControlBar::setState);
    connect(e, &PlaybackEngine::scanChanged, m_controls, &ControlBar::setScan);
    connect(e, &PlaybackEngine::positionChanged, m_controls, &ControlBar::setPosition);
    connect(e, &PlaybackEngine::durationChanged, m_controls, &ControlBar::setDuration);
    connect(e, &PlaybackEngine::failed, this,
            [this](const QString &reason) { m_video->showFailure(m_engine->fileName(), reason, m_engine->playerLost()); });
    connect(e, &PlaybackEngine::noticed, m_video, &VideoView::showNote);
    connect(e, &PlaybackEngine::settled, this, [this] { m_stepTarget.reset(); });
    // An engine that failed before the pane was made, as one that could not be created does.
    if (e->state() == PlaybackState::Failed)
        m_video->showFailure(e->fileName(), e->failure(), e->playerLost());

    m_lookClosely = new LookClosely(*this, *m_engine, *m_video);
    connect(m_video, &VideoView::clicked, this, &PlayerPane::clickedPicture);
    connect(m_video, &VideoView::doubleClicked, this, &PlayerPane::doubleClickedPicture);
    connect(m_video, &VideoView::escapePressed, this, [this] { setFullScreen(false); });
    m_video->installEventFilter(this);

    if (const VideoScale scale = scaleFor(settings.displaySize); scale != VideoScale::Fit)
        setVideoScale(scale);
    setUpTiming();
}

PlayerPane::~PlayerPane()
{
    // The focus moves while the pane's children go, after this body: no longer the pane's to show.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // The picture refers to the engine, so it goes first, wherever it is shown; what it sends while
    // it goes is no longer the pane's to handle.
    if (m_video)
        m_video->removeEventFilter(this);
    delete m_video.data();
}

void PlayerPane::setFileName(const QString &path)
{
    m_stepTarget.reset();
    m_engine->open(path);
}

void PlayerPane::setFileNameForJointStart(const QString &path)
{
    m_stepTarget.reset();
    m_engine->openHeld(path);
}

void PlayerPane::play()
{
    if (m_linked)
        emit leftLink();
    m_stepTarget.reset();
    m_engine->play();
}

void PlayerPane::stop()
{
    if (m_linked)
        emit leftLink();
    m_stepTarget.reset();
    m_engine->stop();
}

void PlayerPane::userDoes(PaneIntent intent, double value)
{
    m_stepTarget.reset();
    if (m_linked)
        emit intended(intent, value);
    else
        apply(intent, value);
}

void PlayerPane::apply(PaneIntent intent, double value)
{
    switch (intent) {
    case PaneIntent::Play:
        m_engine->play();
        break;
    case PaneIntent::Pause:
        m_engine->pause();
        break;
    case PaneIntent::Stop:
        m_engine->stop();
        break;
    case PaneIntent::SeekTo:
        m_engine->seek(value);
        break;
    case PaneIntent::Scan:
        m_engine->scan(value);
        break;
    case PaneIntent::StepForward:
    case PaneIntent::StepBack:
        m_engine->stepFrame(intent == PaneIntent::StepForward);
        break;
    case PaneIntent::Scrub:
        m_engine->scrub(value);
        break;
    case PaneIntent::SetSpeed:
    case PaneIntent::LoopStart:
    case PaneIntent::LoopEnd:
    case PaneIntent::LoopClear:
    case PaneIntent::LoopRound:
        applyTiming(intent, value);
        break;
    }
}

void PlayerPane::setLinked(bool linked, const QString &mark)
{
    m_linked = linked;
    m_controls->setLinkMark(linked ? mark : QString());
    applyRate(); // a time scale holds while linked
}

QString PlayerPane::linkMark() const
{
    return m_controls->linkMark();
}

QString PlayerPane::failureText() const
{
    return m_video ? m_video->failureText() : QString();
}

void PlayerPane::togglePlay()
{
    userDoes(canPause(m_engine->state()) ? PaneIntent::Pause : PaneIntent::Play);
}

void PlayerPane::clickedPicture()
{
    m_stateBeforeClick.reset();
    if (!m_settings.clickToPlay || !m_settings.enabled)
        return;
    m_stateBeforeClick = m_engine->state();
    m_sinceClick.start();
    togglePlay();
}

void PlayerPane::doubleClickedPicture()
{
    // The first click of the two has already played or paused: put that back.
    const std::optional<PlaybackState> before = std::exchange(m_stateBeforeClick, std::nullopt);
    if (before && m_sinceClick.isValid() && m_sinceClick.elapsed() <= QApplication::doubleClickInterval()) {
        // Linked, the click went to every linked pane, and so does putting it back.
        if (*before == PlaybackState::Playing)
            userDoes(PaneIntent::Play);
        else if (*before == PlaybackState::Paused || *before == PlaybackState::Ended)
            userDoes(PaneIntent::Pause);
        else if (*before == PlaybackState::Stopped)
            userDoes(PaneIntent::Stop);
    }
    if (m_settings.allowChangeDisplaySize || m_fullScreen)
        setFullScreen(!m_fullScreen);
}

void PlayerPane::setVolume(int hundredthsDb)
{
    m_volume = hundredthsDb;
    m_engine->setVolume(hundredthsDb);
    m_controls->setVolume(hundredthsDb);
}

void PlayerPane::seekStep(double by)
{
    // mpv may not have reported the last step's time yet: it counts from the step's own target.
    const double duration = m_engine->duration();
    double from = m_stepTarget.value_or(m_engine->position());
    from = std::max(0.0, duration > 0.0 ? std::min(from, duration) : from);
    // Linked, the others go to the same time, from where this pane stands.
    userDoes(PaneIntent::SeekTo, from + by);
    m_stepTarget = from + by;
}

bool PlayerPane::isMuted() const
{
    return m_soloSound->mutes(m_number).value_or(m_muted);
}

void PlayerPane::setMuted(bool muted)
{
    m_muted = muted;
    m_soloSound->release(m_number);
    showSound();
}

void PlayerPane::showSound()
{
    const bool muted = isMuted();
    m_engine->setMuted(muted);
    m_controls->setMuted(muted);
}

QList<PlayerPane *> PlayerPane::allPanes() const
{
    QList<PlayerPane *> panes;
    for (int n = 1; m_findPane && n <= kPaneCount; ++n)
        if (PlayerPane *pane = m_findPane(n))
            panes << pane;
    if (!panes.contains(this))
        panes << const_cast<PlayerPane *>(this);
    return panes;
}

void PlayerPane::setSoloSound(SoloSound &solo)
{
    disconnect(m_soloConnection);
    m_soloSound = &solo;
    m_soloConnection = connect(&solo, &SoloSound::changed, this, [this](int pane) {
        if (pane == m_number)
            showSound();
    });
    if (&solo != m_ownSoloSound.get())
        m_ownSoloSound.reset();
}

void PlayerPane::toggleSolo()
{
    m_soloSound->toggle(m_number);
}

bool PlayerPane::isSolo() const
{
    return m_soloSound->isSoloed(m_number);
}

void PlayerPane::setVideoScale(VideoScale scale)
{
    m_scale = scale;
    m_engine->setVideoScale(scale);
    m_lookClosely->refresh();
}

PlayerPane *PlayerPane::paneNumbered(int number) const
{
    if (number == m_number)
        return const_cast<PlayerPane *>(this);
    return m_findPane ? m_findPane(number) : nullptr;
}

void PlayerPane::showNotice(const QString &text)
{
    if (m_video)
        m_video->showNotice(text);
}

QWidget *PlayerPane::pictureWindow() const
{
    return m_fullScreen && m_video ? m_video->window() : window();
}

void PlayerPane::setFullScreen(bool on)
{
    if (on == m_fullScreen || !m_video)
        return;
    m_fullScreen = on;
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    if (on) {
        QWidget *focus = QApplication::focusWidget();
        m_focusBeforeFullScreen = focus && focus->window() == window() ? focus : this;
        if (!m_fullScreenWindow) {
            m_fullScreenWindow = std::make_unique<FullScreenWindow>();
            connect(m_fullScreenWindow.get(), &FullScreenWindow::endedElsewhere, this,
                    [this] { setFullScreen(false); }, Qt::QueuedConnection);
        }
        // The picture alone fills the screen: no controls there. Esc or a double click comes back.
        layout->removeWidget(m_video);
        m_video->setFocusPolicy(Qt::StrongFocus);
        m_engine->setVideoScale(VideoScale::Fit);
        m_fullScreenWindow->present(*m_video, window()->windowTitle(), window()->screen());
        m_video->setFocus();
    } else {
        m_video->setParent(this);
        m_video->setFocusPolicy(Qt::NoFocus);
        layout->insertWidget(0, m_video, 1);
        m_video->show();
        m_engine->setVideoScale(m_scale);
        m_fullScreenWindow->hide();
        // The keyboard goes back where it was, and with it the mark if it had come by keyboard.
        QWidget *back = m_focusBeforeFullScreen;
        if (!back || !back->isEnabled() || !back->isVisibleTo(window()) || back->focusPolicy() == Qt::NoFocus)
            back = this;
        back->setFocus();
        window()->activateWindow();
    }
}

void PlayerPane::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(event))
        QWidget::keyPressEvent(event);
}

// The pane's keys work from every control in it. In full screen the picture is in a window of its
// own, outside the pane: the pane's keys and menu still work there.
bool PlayerPane::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        noteFocusReason(static_cast<QFocusEvent *>(event)->reason());
    // Esc in full screen is the picture's own; every other key of the pane goes before the
    // control's own use of it. Held keys repeat, and each repeat counts.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape &&
        handleKey(static_cast<QKeyEvent *>(event)))
        return true;
    if (watched == m_video && m_fullScreen && event->type() == QEvent::ContextMenu) {
        contextMenuEvent(static_cast<QContextMenuEvent *>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool PlayerPane::handleKey(QKeyEvent *event)
{
    // Ctrl, Alt and Meta are the window's: its sixteen keys work from every control.
    if (!m_settings.enabled || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (handleTimingKey(event))
        return true;
    const bool loaded = holdsMedia(m_engine->state());
    switch (event->key()) {
    case Qt::Key_Space:
        togglePlay();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (m_settings.enableTracker && loaded)
            seekStep(event->key() == Qt::Key_Left ? -kSeekStepSeconds : kSeekStepSeconds);
        return true;
    case Qt::Key_Home:
        if (m_settings.enableTracker && loaded)
            userDoes(PaneIntent::SeekTo, 0.0);
        return true;
    case Qt::Key_Comma:
    case Qt::Key_Period:
        if (m_settings.enablePositionControls && loaded)
            userDoes(event->key() == Qt::Key_Period ? PaneIntent::StepForward : PaneIntent::StepBack);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // One step of the volume slider.
        const int step = event->key() == Qt::Key_Up ? 1 : -1;
        const int slider = std::clamp(ControlBar::sliderValueFor(m_volume) + step, 0, 100);
        setVolume(ControlBar::hundredthsDbFor(slider));
        return true;
    }
    case Qt::Key_M:
        setMuted(!isMuted());
        return true;
    case Qt::Key_S:
        toggleSolo();
        return true;
    case Qt::Key_F:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_settings.allowChangeDisplaySize || m_fullScreen)
            setFullScreen(!m_fullScreen);
        return true;
    case Qt::Key_Escape:
        if (!m_fullScreen)
            return false;
        setFullScreen(false);
        return true;
    default:
        return m_lookClosely->handleKey(*event);
    }
}

void PlayerPane::showNote(const QString &text)
{
    m_video->showNote(text);
}

} // namespace players
