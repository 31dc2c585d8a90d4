#include "pane/lookclosely.h"

#include "pane/fourframes.h"
#include "pane/playerpane.h"
#include "pane/videoview.h"

#include <QActionGroup>
#include <QKeyEvent>
#include <QMenu>

namespace players {

namespace {

constexpr int kPaneCount = 4;

// What a menu shows beside an item: the key inside the pane that does the same.
QString withKey(const QString &caption, const QString &key)
{
    // A menu draws what follows the tab in its shortcut column. No shortcut is registered by it:
    // the key itself works through handleKey().
    return caption + QLatin1Char('\t') + key;
}

} // namespace

LookClosely::LookClosely(PlayerPane &pane, PlaybackEngine &engine, VideoView &view)
    : QObject(&pane), m_pane(pane), m_engine(engine), m_view(view)
{
    connect(&view, &VideoView::wheelTurned, this, &LookClosely::zoomAt);
    connect(&view, &VideoView::dragged, this, &LookClosely::panBy);
    connect(&view, &VideoView::areaChanged, this, &LookClosely::refresh);
    connect(&engine, &PlaybackEngine::tracksChanged, this, &LookClosely::refresh);
    // A new file is looked at whole.
    connect(&engine, &PlaybackEngine::stateChanged, this, [this](PlaybackState state) {
        if (state != PlaybackState::Opening)
            return;
        // Nothing of the last file's pictures stands in for the new one's.
        m_view.standIn().clear();
        if (m_zoom.reset())
            refresh();
    });
}

ZoomFrame LookClosely::frame() const
{
    const QSize pane = m_view.deviceArea();
    const QSize picture = m_engine.pictureSize();
    // Full screen shows the picture fitted, whatever the pane's own video size.
    const VideoScale scale = m_pane.isFullScreen() ? VideoScale::Fit : m_pane.videoScale();
    return {pane, picture, baseScaleFor(scale, pane, picture)};
}

void LookClosely::refresh()
{
    const ZoomFrame shownIn = frame();
    const PictureRegion asked = m_zoom.regionIn(shownIn);
    standIn(asked, m_zoom.partIn(shownIn));
    m_engine.setPictureRegion(asked);
}

// The engine takes a moment to show a new region (paused, it decodes its frame again): until it
// does, the pane draws its last picture where that part of the video now stands.
void LookClosely::standIn(const PictureRegion &region, const ShownPart &part)
{
    StandIn &standIn = m_view.standIn();
    // Without a frame to take, whatever was kept before stays, and only the region asked for
    // changes.
    if (m_engine.showsFrame() && m_engine.hasVideo())
        standIn.keep(m_engine.frame(), m_engine.shownRegion());
    standIn.ask(region, part);
    m_view.update();
}

void LookClosely::zoomAt(QPointF devicePoint, double steps)
{
    if (m_zoom.zoomAt(devicePoint, steps, frame())) {
        refresh();
        share();
    }
}

void LookClosely::zoomAtCentre(double steps)
{
    const QSize area = m_view.deviceArea();
    // Halved as floating point, so an odd width keeps its true middle: 801 gives 400.5.
    zoomAt(QPointF(area.width() / 2.0, area.height() / 2.0), steps);
}

void LookClosely::panBy(QPointF deviceDelta)
{
    if (m_zoom.panBy(deviceDelta, frame())) {
        refresh();
        share();
    }
}

void LookClosely::showWhole()
{
    if (m_zoom.reset()) {
        refresh();
        share();
    }
}

// Does not call share(): a place goes one pane far and is not sent back or passed on. A call to
// share() here would have linked panes answering each other.
void LookClosely::follow(const ZoomPlace &place)
{
    if (m_zoom.setPlace(place, frame()))
        refresh();
}

// Linked panes that zoom with the link show the same part of their pictures, and so does the pane
// this one is compared with, so that the two pictures line up.
void LookClosely::share()
{
    for (int n = 1; n <= kPaneCount; ++n) {
        PlayerPane *other = m_pane.paneNumbered(n);
        if (!other || other == &m_pane)
            continue;
        LookClosely &look = other->lookClosely();
        // Both panes must be linked and both must zoom with the link; either one can opt out.
        const bool linked = m_withLink && m_pane.isLinked() && other->isLinked() && look.zoomsWithLink();
        // The compared pane follows even when unlinked. This runs one way: its own zoom comes back
        // here only through the link, or if it compares itself with this pane.
        if (linked || (comparison() != CompareMode::Off && n == m_compared))
            look.follow(m_zoom.place());
    }
}

CompareMode LookClosely::comparison() const
{
    return m_view.comparison();
}

// Off ends the current comparison whichever number comes with it, as does this pane's own number
// or one with no pane. The gain outlives it and is used for the next one.
void LookClosely::compareWith(int number, CompareMode mode)
{
    PlayerPane *other = number == m_pane.number() ? nullptr : m_pane.paneNumbered(number);
    if (!other || mode == CompareMode::Off) {
        m_compared = 0;
        m_mode = CompareMode::Off;
        m_view.setComparison(nullptr, CompareMode::Off, m_gain);
        return;
    }
    m_compared = number;
    m_mode = mode;
    m_view.setComparison(&other->engine(), mode, m_gain);
    // Lines the two pictures up at once, rather than at this pane's next zoom or pan.
    other->lookClosely().follow(m_zoom.place());
}

// With no comparison the gain is only stored; with one, the view is given the same engine and mode
// again with the new gain.
void LookClosely::setDifferenceGain(int gain)
{
    m_gain = gain;
    if (PlayerPane *other = m_compared ? m_pane.paneNumbered(m_compared) : nullptr)
        m_view.setComparison(&other->engine(), m_mode, m_gain);
}

void LookClosely::addMenuItems(QMenu &menu)
{
    QMenu *look = menu.addMenu(tr("Look closely"));
    look->setObjectName(QStringLiteral("lookClosely"));
    look->addAction(withKey(tr("Zoom in"), QStringLiteral("+")), this, [this] { zoomAtCentre(1.0); })
        ->setObjectName(QStringLiteral("zoomIn"));
    look->addAction(withKey(tr("Zoom out"), QStringLiteral("-")), this, [this] { zoomAtCentre(-1.0); })
        ->setObjectName(QStringLiteral("zoomOut"));
    look->addAction(withKey(tr("Whole picture"), QStringLiteral("0")), this, &LookClosely::showWhole)
        ->setObjectName(QStringLiteral("wholePicture"));
    m_withLinkAction = look->addAction(tr("Zoom with the link"), this, &LookClosely::setZoomsWithLink);
    m_withLinkAction->setObjectName(QStringLiteral("zoomWithLink"));
    m_withLinkAction->setCheckable(true);

    m_compareMenu = menu.addMenu(tr("Compare with"));
    m_compareMenu->setObjectName(QStringLiteral("compareWith"));
    for (int n = 1; n <= kPaneCount; ++n) {
        QMenu *with = m_compareMenu->addMenu(tr("Player %1").arg(n));
        // updateMenuItems() reads the pane number back out of this name, so the two must change
        // together.
        with->setObjectName(QStringLiteral("compareWith%1").arg(n));
        auto *modes = new QActionGroup(with);
        const std::pair<QString, CompareMode> choices[] = {
            {tr("Wipe"), CompareMode::Wipe},
            {tr("Difference"), CompareMode::Difference},
            {tr("Off"), CompareMode::Off},
        };
        for (const auto &[caption, mode] : choices) {
            // The mode is copied under its own name because a structured binding cannot be
            // captured directly before C++20.
            QAction *action = with->addAction(caption, this, [this, n, mode = mode] { compareWith(n, mode); });
            action->setCheckable(true);
            action->setData(int(mode));
            modes->addAction(action);
        }
    }
    QMenu *gains = m_compareMenu->addMenu(tr("Difference gain"));
    gains->setObjectName(QStringLiteral("differenceGain"));
    auto *gainGroup = new QActionGroup(gains);
    for (const int gain : kGains) {
        QAction *action = gains->addAction(tr("%1x").arg(gain), this, [this, gain] { setDifferenceGain(gain); });
        action->setCheckable(true);
        action->setData(gain);
        gainGroup->addAction(action);
    }
    menu.addAction(withKey(tr("Save the four frames..."), QStringLiteral("P")), this,
                   [this] { FourFrames::save(m_pane); })
        ->setObjectName(QStringLiteral("saveFourFrames"));
}

void LookClosely::updateMenuItems()
{
    if (!m_withLinkAction)
        return;
    // setChecked() does not emit triggered(), which the items are connected to, so setting ticks
    // here starts no comparison and changes no setting.
    m_withLinkAction->setChecked(m_withLink);
    const QList<QMenu *> withs = m_compareMenu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
    for (QMenu *with : withs) {
        if (with->objectName() == QLatin1String("differenceGain")) {
            for (QAction *action : with->actions())
                action->setChecked(action->data().toInt() == m_gain);
            continue;
        }
        const int n = with->objectName().mid(QStringLiteral("compareWith").size()).toInt();
        with->setEnabled(n != m_pane.number() && m_pane.paneNumbered(n));
        // Panes other than the compared one get their Off item ticked.
        const CompareMode shown = n == m_compared ? comparison() : CompareMode::Off;
        for (QAction *action : with->actions())
            action->setChecked(action->data().toInt() == int(shown));
    }
}

// True means the key was used here; false leaves it to the caller.
bool LookClosely::handleKey(const QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: // + without Shift on most keyboards
        zoomAtCentre(1.0);
        return true;
    case Qt::Key_Minus:
        zoomAtCentre(-1.0);
        return true;
    case Qt::Key_0:
        showWhole();
        return true;
    case Qt::Key_P:
        FourFrames::save(m_pane);
        return true;
    default:
        return false;
    }
}

} // namespace players
