#include "pane/playerpane.h"

#include "pane/controlbar.h"
#include "pane/videoview.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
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

} // namespace

PlayerPane::PlayerPane(int number, const PaneSettings &settings, std::unique_ptr<PlaybackEngine> engine,
                       QWidget *parent)
    : QWidget(parent), m_number(number), m_settings(settings), m_engine(std::move(engine)),
      m_volume(settings.volume), m_muted(settings.mute)
{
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
    m_video->setAccessibleName(tr("Video"));
    layout->addWidget(m_video, 1);
    m_controls = new ControlBar(settings, this);
    layout->addWidget(m_controls);

    m_controls->setVolume(m_volume);
    m_controls->setMuted(m_muted);

    PlaybackEngine *e = m_engine.get();
    connect(m_controls, &ControlBar::playClicked, this, &PlayerPane::play);
    connect(m_controls, &ControlBar::pauseClicked, e, &PlaybackEngine::pause);
    connect(m_controls, &ControlBar::stopClicked, this, &PlayerPane::stop);
    connect(m_controls, &ControlBar::skipBackClicked, e, [e] { e->seek(0.0); });
    connect(m_controls, &ControlBar::skipForwardClicked, e, [e] { e->seek(e->duration()); });
    // The same scan button again ends the scan.
    connect(m_controls, &ControlBar::rewindClicked, e, [e] { e->scan(e->scanFactor() < 0 ? 0.0 : -kScanFactor); });
    connect(m_controls, &ControlBar::fastForwardClicked, e,
            [e] { e->scan(e->scanFactor() > 0 ? 0.0 : kScanFactor); });
    connect(m_controls, &ControlBar::seekRequested, e, &PlaybackEngine::seek);
    connect(m_controls, &ControlBar::muteToggled, this, &PlayerPane::setMuted);
    connect(m_controls, &ControlBar::volumeRequested, this, &PlayerPane::setVolume);

    connect(e, &PlaybackEngine::stateChanged, m_controls, &ControlBar::setState);
    connect(e, &PlaybackEngine::scanChanged, m_controls, &ControlBar::setScan);
    connect(e, &PlaybackEngine::positionChanged, m_controls, &ControlBar::setPosition);
    connect(e, &PlaybackEngine::durationChanged, m_controls, &ControlBar::setDuration);
    connect(e, &PlaybackEngine::failed, this,
            [this](const QString &reason) { m_video->showFailure(m_engine->fileName(), reason); });
    connect(e, &PlaybackEngine::noticed, m_video, &VideoView::showNote);

    connect(m_video, &VideoView::clicked, this, [this] {
        if (m_settings.clickToPlay && m_settings.enabled)
            togglePlay();
    });
    connect(m_video, &VideoView::doubleClicked, this, [this] {
        if (m_settings.allowChangeDisplaySize || m_fullScreen)
            setFullScreen(!m_fullScreen);
    });
    connect(m_video, &VideoView::escapePressed, this, [this] { setFullScreen(false); });
    m_video->installEventFilter(this);

    if (const VideoScale scale = scaleFor(settings.displaySize); scale != VideoScale::Fit)
        setVideoScale(scale);
}

PlayerPane::~PlayerPane()
{
    // The picture refers to the engine, so it goes first, wherever it is shown; what it sends while
    // it goes is no longer the pane's to handle.
    if (m_video)
        m_video->removeEventFilter(this);
    delete m_video.data();
}

void PlayerPane::setFileName(const QString &path)
{
    m_engine->open(path);
}

void PlayerPane::setFileNameHeld(const QString &path)
{
    m_engine->openHeld(path);
}

void PlayerPane::play()
{
    m_engine->play();
}

void PlayerPane::stop()
{
    m_engine->stop();
}

QString PlayerPane::failureText() const
{
    return m_video ? m_video->failureText() : QString();
}

void PlayerPane::togglePlay()
{
    if (canPause(m_engine->state()))
        m_engine->pause();
    else
        m_engine->play();
}

void PlayerPane::setVolume(int hundredthsDb)
{
    m_volume = hundredthsDb;
    m_engine->setVolume(hundredthsDb);
    m_controls->setVolume(hundredthsDb);
}

void PlayerPane::setMuted(bool muted)
{
    m_muted = muted;
    m_engine->setMuted(muted);
    m_controls->setMuted(muted);
}

void PlayerPane::setVideoScale(VideoScale scale)
{
    m_scale = scale;
    m_engine->setVideoScale(scale);
}

void PlayerPane::setFullScreen(bool on)
{
    if (on == m_fullScreen || !m_video)
        return;
    m_fullScreen = on;
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    if (on) {
        // The picture alone fills the screen: no controls there. Esc or a double click comes back.
        layout->removeWidget(m_video);
        m_video->setParent(nullptr, Qt::Window);
        // Closing the main window must still end the program.
        m_video->setAttribute(Qt::WA_QuitOnClose, false);
        m_video->setFocusPolicy(Qt::StrongFocus);
        m_video->setWindowTitle(window()->windowTitle());
        m_engine->setVideoScale(VideoScale::Fit);
        // Where no window manager makes the window cover the screen, it is placed there by hand.
        if (const QScreen *screen = window()->screen())
            m_video->setGeometry(screen->geometry());
        m_video->showFullScreen();
        m_video->activateWindow();
        m_video->setFocus();
    } else {
        m_video->setParent(this);
        m_video->setFocusPolicy(Qt::NoFocus);
        layout->insertWidget(0, m_video, 1);
        m_video->show();
        m_engine->setVideoScale(m_scale);
        window()->activateWindow();
        setFocus();
    }
}

// In full screen the picture is a window of its own, outside the pane: the pane's keys and menu
// still work there, and however that window ends (closed by the window manager, hidden), the
// picture comes back into the pane.
bool PlayerPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_video || !m_fullScreen)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            break;
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return event->isAccepted();
    case QEvent::ContextMenu:
        contextMenuEvent(static_cast<QContextMenuEvent *>(event));
        return true;
    case QEvent::Close:
        // Not hidden behind the pane's back: it comes home instead.
        event->ignore();
        QMetaObject::invokeMethod(this, [this] { setFullScreen(false); }, Qt::QueuedConnection);
        return true;
    case QEvent::Hide:
        // Only the window system's own hiding: moving the picture out of the pane hides it too.
        if (!event->spontaneous())
            break;
        QMetaObject::invokeMethod(this, [this] { setFullScreen(false); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void PlayerPane::keyPressEvent(QKeyEvent *event)
{
    if (!m_settings.enabled || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
        togglePlay();
        return;
    case Qt::Key_Left:
        if (m_settings.enableTracker)
            m_engine->seek(m_engine->position() - kSeekStepSeconds);
        return;
    case Qt::Key_Right:
        if (m_settings.enableTracker)
            m_engine->seek(m_engine->position() + kSeekStepSeconds);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PlayerPane::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_settings.enableContextMenu || !m_settings.enabled)
        return;
    if (!m_contextMenu)
        m_contextMenu = buildContextMenu();
    const PlaybackState state = m_engine->state();
    m_playAction->setEnabled(canPlay(state, m_engine->isScanning()));
    m_pauseAction->setEnabled(canPause(state));
    m_stopAction->setEnabled(canStop(state));
    for (QAction *action : m_scaleActions->actions())
        action->setChecked(action->data().toInt() == int(m_scale));
    m_contextMenu->popup(event->globalPos());
}

QMenu *PlayerPane::buildContextMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("contextMenu"));
    m_playAction = menu->addAction(tr("Play"), this, &PlayerPane::play);
    m_pauseAction = menu->addAction(tr("Pause"), m_engine.get(), &PlaybackEngine::pause);
    m_stopAction = menu->addAction(tr("Stop"), this, &PlayerPane::stop);
    menu->addSeparator();
    QMenu *size = menu->addMenu(tr("Video size"));
    size->setEnabled(m_settings.allowChangeDisplaySize);
    m_scaleActions = new QActionGroup(menu);
    const std::pair<QString, VideoScale> scales[] = {
        {tr("Fit to pane"), VideoScale::Fit},
        {tr("50 %"), VideoScale::Half},
        {tr("100 %"), VideoScale::Original},
        {tr("200 %"), VideoScale::Double},
    };
    for (const auto &[caption, scale] : scales) {
        QAction *action = size->addAction(caption, this, [this, scale] { setVideoScale(scale); });
        action->setCheckable(true);
        action->setData(int(scale));
        m_scaleActions->addAction(action);
    }
    size->addSeparator();
    size->addAction(tr("Full screen"), this, [this] { setFullScreen(true); });
    return menu;
}

} // namespace players
