#include "pane/playerpane.h"

#include "pane/controlbar.h"
#include "pane/focusmark.h"
#include "pane/fullscreenwindow.h"
#include "pane/lookclosely.h"
#include "pane/paneaccessibility.h"
#include "pane/videoview.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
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

// The paths of a drop, exactly as dropped, when every item is a local file; empty otherwise.
QStringList droppedFiles(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    QStringList files;
    for (const QUrl &url : mime->urls()) {
        if (!url.isLocalFile())
            return {};
        const QString path = url.toLocalFile();
        if (!QFileInfo(path).isFile())
            return {};
        files << path;
    }
    return files;
}

// What a menu shows beside an item: the key inside the pane that does the same.
QString withKey(const QString &caption, const QString &key)
{
    return caption + QLatin1Char('\t') + key;
}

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
    m_engine->open(path);
}

void PlayerPane::setFileNameHeld(const QString &path)
{
    m_engine->openHeld(path);
}

void PlayerPane::play()
{
    if (m_linked)
        emit leftLink();
    m_engine->play();
}

void PlayerPane::stop()
{
    if (m_linked)
        emit leftLink();
    m_engine->stop();
}

void PlayerPane::userDoes(PaneIntent intent, double value)
{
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

void PlayerPane::setMuted(bool muted)
{
    // The user's own choice stands after a solo ends.
    m_mutedBeforeSolo.reset();
    showMuted(muted);
}

void PlayerPane::showMuted(bool muted)
{
    m_muted = muted;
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

void PlayerPane::toggleSolo()
{
    const bool wasSolo = m_solo;
    for (PlayerPane *pane : allPanes())
        if (pane->m_solo)
            pane->endSolo();
    if (wasSolo)
        return;
    m_solo = true;
    for (PlayerPane *pane : allPanes()) {
        pane->m_mutedBeforeSolo = pane->m_muted;
        pane->showMuted(pane != this);
    }
}

void PlayerPane::endSolo()
{
    m_solo = false;
    for (PlayerPane *pane : allPanes())
        if (const std::optional<bool> before = std::exchange(pane->m_mutedBeforeSolo, std::nullopt))
            pane->showMuted(*before);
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

void PlayerPane::focusInEvent(QFocusEvent *event)
{
    noteFocusReason(event->reason());
    QWidget::focusInEvent(event);
}

void PlayerPane::noteFocusReason(Qt::FocusReason reason)
{
    // Marked when the keyboard brought the focus here, as Tab does; a click takes the mark away.
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
        m_keyboardFocus = true;
    else if (reason == Qt::MouseFocusReason)
        m_keyboardFocus = false;
    showFocus();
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
        if (m_settings.enableTracker && loaded) {
            const double by = event->key() == Qt::Key_Left ? -kSeekStepSeconds : kSeekStepSeconds;
            // Linked, the others go to the same time, from where this pane stands.
            if (m_linked)
                userDoes(PaneIntent::SeekTo, m_engine->position() + by);
            else
                m_engine->seekBy(by);
        }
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
        setMuted(!m_muted);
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

void PlayerPane::showFocus()
{
    QWidget *focus = QApplication::focusWidget();
    const bool inside = m_keyboardFocus && focus && (focus == this || isAncestorOf(focus));
    if (inside == (m_focusMark->target() == this))
        return;
    m_focusMark->follow(inside ? this : nullptr);
}

QList<QWidget *> PlayerPane::tabControls() const
{
    QList<QWidget *> controls;
    for (QWidget *w : m_controls->findChildren<QWidget *>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible())
            controls << w;
    return controls;
}

// Tab goes from the pane through its own controls and then on to the next pane, as if the pane and
// its controls were one stop: the window orders only the panes.
bool PlayerPane::focusNextPrevChild(bool next)
{
    QWidget *focus = QApplication::focusWidget();
    const QList<QWidget *> controls = tabControls();
    const qsizetype at = controls.indexOf(focus);
    if (focus != this && at < 0)
        return QWidget::focusNextPrevChild(next);
    if (focus == this && !next)
        return leavePane(false);
    const qsizetype to = next ? at + 1 : at - 1;
    if (to >= 0 && to < controls.size()) {
        controls.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    if (!next) {
        setFocus(Qt::BacktabFocusReason);
        return true;
    }
    return leavePane(true);
}

bool PlayerPane::leavePane(bool next)
{
    auto insideAPane = [](const QWidget *w) {
        for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (qobject_cast<const PlayerPane *>(p))
                return true;
        return false;
    };
    QWidget *w = this;
    for (int hops = 0; hops < 10000; ++hops) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w == this)
            break;
        if (w->isWindow() || insideAPane(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() ||
            !w->isVisible() || w->window() != window())
            continue;
        const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
        // Coming back into a pane from behind lands on its last control.
        if (auto *pane = qobject_cast<PlayerPane *>(w); pane && !next && !pane->tabControls().isEmpty())
            pane->tabControls().last()->setFocus(reason);
        else
            w->setFocus(reason);
        return true;
    }
    setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void PlayerPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_focusMark->target())
        m_focusMark->follow(this);
}

void PlayerPane::dragEnterEvent(QDragEnterEvent *event)
{
    // Refused, and the cursor says so, unless every item is a local file.
    if (m_settings.enabled && !droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void PlayerPane::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_settings.enabled && !droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void PlayerPane::dropEvent(QDropEvent *event)
{
    const QStringList files = m_settings.enabled ? droppedFiles(event->mimeData()) : QStringList();
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // This pane and the following ones, in order; as many as there are panes for.
    qsizetype opened = 0;
    for (; opened < files.size(); ++opened) {
        PlayerPane *target = opened == 0 ? this : m_findPane ? m_findPane(m_number + int(opened)) : nullptr;
        if (!target)
            break;
        target->setFileName(files.at(opened));
    }
    const qsizetype leftOut = files.size() - opened;
    m_video->showNotice(leftOut == 0   ? QString()
                        : leftOut == 1 ? tr("1 file left out: no pane for it")
                                       : tr("%1 files left out: no pane for them").arg(leftOut));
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
    m_previousFrameAction->setEnabled(holdsMedia(state) && m_settings.enablePositionControls);
    m_nextFrameAction->setEnabled(holdsMedia(state) && m_settings.enablePositionControls);
    fillSubtitleMenu();
    updateTimingMenu();
    m_soloAction->setChecked(m_solo);
    m_lookClosely->updateMenuItems();
    m_contextMenu->popup(event->globalPos());
}

QMenu *PlayerPane::buildContextMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("contextMenu"));
    m_playAction = menu->addAction(withKey(tr("Play"), tr("Space")), this, [this] { userDoes(PaneIntent::Play); });
    m_pauseAction = menu->addAction(withKey(tr("Pause"), tr("Space")), this, [this] { userDoes(PaneIntent::Pause); });
    m_stopAction = menu->addAction(tr("Stop"), this, [this] { userDoes(PaneIntent::Stop); });
    menu->addSeparator();
    m_previousFrameAction = menu->addAction(withKey(tr("Previous frame"), QStringLiteral(",")), this, [this] { userDoes(PaneIntent::StepBack); });
    m_nextFrameAction = menu->addAction(withKey(tr("Next frame"), QStringLiteral(".")), this, [this] { userDoes(PaneIntent::StepForward); });
    m_previousFrameAction->setObjectName(QStringLiteral("previousFrame"));
    m_nextFrameAction->setObjectName(QStringLiteral("nextFrame"));
    if (!m_linkActions.isEmpty()) {
        menu->addSeparator();
        menu->addActions(m_linkActions);
    }
    addSoundAlignItem(menu);
    addTimingMenu(menu);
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
    size->addAction(withKey(tr("Full screen"), tr("F")), this, [this] { setFullScreen(true); });
    m_subtitleMenu = menu->addMenu(tr("Subtitles"));
    m_subtitleMenu->setObjectName(QStringLiteral("subtitles"));
    menu->addSeparator();
    m_soloAction = menu->addAction(withKey(tr("Solo sound"), tr("S")), this, &PlayerPane::toggleSolo);
    m_soloAction->setObjectName(QStringLiteral("solo"));
    m_soloAction->setCheckable(true);
    menu->addSeparator();
    m_lookClosely->addMenuItems(*menu);
    return menu;
}

// Aligning the other panes to this one by sound, beside the link's items.
void PlayerPane::addSoundAlignItem(QMenu *menu)
{
    if (!m_soundAlignAction)
        return;
    if (m_linkActions.isEmpty())
        menu->addSeparator();
    menu->addAction(m_soundAlignAction);
}

void PlayerPane::showNote(const QString &text)
{
    m_video->showNote(text);
}

void PlayerPane::fillSubtitleMenu()
{
    m_subtitleMenu->clear();
    qDeleteAll(m_subtitleMenu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly));
    const QList<SubtitleTrack> tracks = m_engine->subtitleTracks();
    m_subtitleMenu->setEnabled(!tracks.isEmpty());
    auto *group = new QActionGroup(m_subtitleMenu);
    auto add = [&](const QString &caption, int id) {
        QAction *action = m_subtitleMenu->addAction(caption, this, [this, id] { m_engine->setSubtitleTrack(id); });
        action->setCheckable(true);
        action->setChecked(m_engine->subtitleTrack() == id);
        group->addAction(action);
    };
    add(tr("Off"), 0);
    for (const SubtitleTrack &track : tracks) {
        QStringList words;
        if (!track.title.isEmpty())
            words << track.title;
        if (!track.language.isEmpty())
            words << QStringLiteral("[%1]").arg(track.language);
        if (words.isEmpty())
            words << tr("Track %1").arg(track.id);
        add(words.join(QLatin1Char(' ')), track.id);
    }
}

} // namespace players
