/*
 * Builds a pane's buttons, seek bar, time label and volume slider as its settings ask, and turns
 * clicks and drags into signals. The setters store what they are told in members and then redraw
 * from them; setDuration and setScan go back through setState, because which controls are enabled
 * depends on them too. Controls the settings leave out stay null pointers, so they are tested
 * before use. Dragging the seek bar sends spaced scrub requests, and letting go ends in a single
 * seek request.
 */
#include "pane/controlbar.h"
#include "engine/volume.h"
#include "pane/focusmark.h"
#include "pane/transporticons.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QCursor>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QToolTip>

#include <cmath>
#include <functional>

namespace players {

namespace {

constexpr int kSeekSteps = 1000;
constexpr int kScrubIntervalMs = 80; // a few quick seeks a second keep the picture up with the pointer
} // namespace

QString ControlBar::clock(double seconds)
{
    // Cut to whole seconds, not rounded: 59.9 shows as 0:59, 3723 as 1:02:03, and anything below
    // zero as 0:00.
    const int total = std::max(0, int(seconds));
    const int h = total / 3600, m = total / 60 % 60, s = total % 60;
    return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'))
                 : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

// A slider that jumps to where it is clicked, and can tell the value under the pointer.
class JumpSlider final : public QSlider {
public:
    using QSlider::QSlider;

    // May be left empty, as it is for the volume slider; mouseMoveEvent tests it first, since
    // calling an empty std::function throws.
    std::function<void(int)> hovered; // the value under the pointer as it moves over the slider

    int valueAt(QPointF point) const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        const int span = width() - handle.width();
        // The handle's centre travels only the width less one handle, so half a handle comes off
        // the pointer's x. In a slider 210 wide with a handle of 10, x = 105 gives 100 of 200, the
        // middle of the range.
        return QStyle::sliderValueFromPosition(minimum(), maximum(), int(point.x()) - handle.width() / 2, span);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && isEnabled()) {
            QStyleOptionSlider option;
            initStyleOption(&option);
            const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
            // On the handle, QSlider starts its usual drag. Elsewhere no drag begins, so the
            // release is emitted here for those who wait for it, after setValue because the seek
            // handler reads the new value.
            if (!handle.contains(event->position().toPoint())) {
                setValue(valueAt(event->position()));
                emit sliderReleased();
                return;
            }
        }
        QSlider::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (hovered && !isSliderDown())
            hovered(valueAt(event->position()));
        QSlider::mouseMoveEvent(event);
    }
};

ControlBar::ControlBar(const PaneSettings &settings, QWidget *parent)
    : QWidget(parent), m_enablePositionControls(settings.enablePositionControls), m_allowScan(settings.allowScan),
      m_enableTracker(settings.enableTracker)
{
    setObjectName(QStringLiteral("controls"));
    // The usual look of controls, whatever colour the window around the pane has.
    QPalette usual = QApplication::palette(this);
    usual.setResolveMask(~QPalette::ResolveMask(0)); // every role set here, none taken from the window
    setPalette(usual);
    setAutoFillBackground(true);
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(2, 1, 2, 2);
    rows->setSpacing(0);

    if (settings.showTracker) {
        auto *seekRow = new QHBoxLayout;
        m_seek = new JumpSlider(Qt::Horizontal, this);
        m_seek->setObjectName(QStringLiteral("seek"));
        nameControl(m_seek, tr("Seek"), tr("Left, Right"));
        m_seek->setRange(0, kSeekSteps);
        // Reached with Tab but not by clicking, so using the mouse here leaves the keyboard focus
        // where it was.
        m_seek->setFocusPolicy(Qt::TabFocus);
        // Without tracking, Qt sends move events only while a button is held, and hovering would
        // go unnoticed.
        m_seek->setMouseTracking(true);
        m_seek->setEnabled(false);
        const bool tracker = settings.enableTracker;
        connect(m_seek, &QSlider::sliderReleased, this, [this, tracker] {
            // A scrub still waiting is dropped, or it could go out after the final seek and pull
            // the picture back. With the tracker disabled no seek is sent, and showPosition
            // returns the handle to the playing position.
            m_scrubThrottle.stop();
            m_scrubTo = -1.0;
            if (tracker && m_duration > 0) {
                // Shown where it was let go until the engine reports from there.
                m_position = secondsFor(m_seek->value());
                emit seekRequested(m_position);
            }
            showPosition();
        });
        if (tracker)
            connect(m_seek, &QSlider::sliderMoved, this, &ControlBar::dragSeekTo);
        m_seek->hovered = [this](int value) { hoverSeekAt(value); };
        m_scrubThrottle.setSingleShot(true);
        m_scrubThrottle.setInterval(kScrubIntervalMs);
        connect(&m_scrubThrottle, &QTimer::timeout, this, [this] {
            // Runs again only after sending a waiting position, which keeps a long drag evenly
            // spaced. With none waiting the timer lapses, and the next move is sent at once.
            if (m_scrubTo >= 0.0) {
                emit scrubRequested(std::exchange(m_scrubTo, -1.0));
                m_scrubThrottle.start();
            }
        });
        m_time = new QLabel(this);
        m_time->setObjectName(QStringLiteral("time"));
        seekRow->addWidget(m_seek, 1);
        seekRow->addWidget(m_time);
        rows->addLayout(seekRow);
    }
    m_linkMark = new QLabel(this);
    m_linkMark->setObjectName(QStringLiteral("linkMark"));
    m_linkMark->setAccessibleName(tr("Linked"));
    QFont small = m_linkMark->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_linkMark->setFont(small);
    m_linkMark->setContentsMargins(2, 0, 6, 0);
    m_linkMark->hide();
    // Beside the time, which the seek bar makes room for; below the buttons when there is no seek row.
    if (auto *seekRow = m_time ? qobject_cast<QHBoxLayout *>(rows->itemAt(0)->layout()) : nullptr)
        seekRow->insertWidget(1, m_linkMark);
    else
        rows->addWidget(m_linkMark, 0, Qt::AlignRight);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    rows->addLayout(buttons);
    auto add = [&](const QString &name, const QString &key, TransportIcon icon,
                   void (ControlBar::*signal)()) {
        QToolButton *button = addButton(name, key, icon, signal);
        buttons->addWidget(button);
        return button;
    };
    m_play = add(tr("Play"), tr("Space"), TransportIcon::Play, &ControlBar::playClicked);
    m_pause = add(tr("Pause"), tr("Space"), TransportIcon::Pause, &ControlBar::pauseClicked);
    m_stop = add(tr("Stop"), QString(), TransportIcon::Stop, &ControlBar::stopClicked);
    if (settings.showPositionControls) {
        buttons->addSpacing(6);
        m_positionButtons << add(tr("Skip back"), tr("Home"), TransportIcon::SkipBack,
                                 &ControlBar::skipBackClicked);
        m_rewind = add(tr("Rewind"), QString(), TransportIcon::Rewind, &ControlBar::rewindClicked);
        m_fastForward = add(tr("Fast forward"), QString(), TransportIcon::FastForward, &ControlBar::fastForwardClicked);
        // Held down while their scan runs: the mark shows the scan, and only the engine sets it.
        for (QToolButton *scanButton : {m_rewind, m_fastForward}) {
            scanButton->setCheckable(true);
            // A click toggles a checkable button by itself; this puts the mark back to
            // m_scanFactor. It is connected after the button's own signal, so the request has gone
            // out by then.
            connect(scanButton, &QToolButton::clicked, this, [this] { showScan(); });
        }
        m_positionButtons << m_rewind << m_fastForward;
        m_positionButtons << add(tr("Skip forward"), QString(), TransportIcon::SkipForward,
                                 &ControlBar::skipForwardClicked);
    }
    buttons->addStretch(1);

    if (settings.showAudioControls) {
        // No click signal here: toggled, connected below, carries the new state with it.
        m_mute = add(tr("Mute"), tr("M"), TransportIcon::Volume, nullptr);
        m_mute->setCheckable(true);
        connect(m_mute, &QToolButton::toggled, this, [this](bool muted) {
            m_mute->setIcon(iconFor(muted ? TransportIcon::Muted : TransportIcon::Volume));
            showMuteTip();
            emit muteToggled(muted);
        });
        m_volume = new JumpSlider(Qt::Horizontal, this);
        m_volume->setObjectName(QStringLiteral("volume"));
        nameControl(m_volume, tr("Volume"), tr("Up, Down"));
        m_volume->setRange(0, 100);
        m_volume->setFocusPolicy(Qt::TabFocus);
        m_volume->setFixedWidth(56);
        connect(m_volume, &QSlider::valueChanged, this,
                [this](int value) { emit volumeRequested(hundredthsDbFor(value)); });
        buttons->addWidget(m_volume);
    }

    // Made before the filters are installed, since eventFilter uses it without a test. The loop
    // reaches only controls already named, so a control added to the bar must go through
    // nameControl above this point.
    m_focusMark = new FocusMark(this);
    for (const auto &[control, name] : std::as_const(m_named))
        control->installEventFilter(this);

    // Hidden only when asked: shown, it would lay itself out now, before the window shows.
    if (!settings.showControls)
        hide();
    setEnabled(settings.enabled);
    // Comes last, as it touches the buttons and labels made above.
    setState(PlaybackState::Idle);
}

QToolButton *ControlBar::addButton(const QString &name, const QString &key, TransportIcon icon,
                                   void (ControlBar::*signal)())
{
    auto *button = new QToolButton(this);
    button->setObjectName(name.toLower().remove(QLatin1Char(' ')));
    nameControl(button, name, key);
    button->setIcon(iconFor(icon));
    button->setIconSize(QSize(14, 14));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    if (signal)
        connect(button, &QToolButton::clicked, this, signal);
    return button;
}

// Takes the colours from the bar's own palette, which the constructor therefore sets before it
// makes the first button.
QIcon ControlBar::iconFor(TransportIcon icon) const
{
    return transportIcon(icon, palette().color(QPalette::Active, QPalette::ButtonText),
                         palette().color(QPalette::Disabled, QPalette::ButtonText));
}

// Registers the control for the focus mark and for setPaneName. The key appears only in the
// tooltip, as in "Play (Space)". m_seek must be assigned before its own call, or its tooltip is
// not kept for hoverSeekAt and eventFilter to restore.
void ControlBar::nameControl(QWidget *control, const QString &name, const QString &key)
{
    m_named.append({control, name});
    control->setAccessibleName(name);
    control->setToolTip(key.isEmpty() ? name : tr("%1 (%2)").arg(name, key));
    if (control == m_seek)
        m_seekTip = control->toolTip();
}

void ControlBar::setPaneName(const QString &paneName)
{
    m_paneName = paneName;
    // Built from the bare name kept in m_named, so a second call replaces the pane's name instead
    // of stacking another in front.
    for (const auto &[control, name] : std::as_const(m_named))
        control->setAccessibleName(tr("%1: %2").arg(paneName, name));
}

bool ControlBar::eventFilter(QObject *watched, QEvent *event)
{
    // Only widgets from m_named are watched, which makes the cast valid. Losing focus hides the
    // mark only if it still frames that control, and leaving the seek bar swaps the hovered time
    // for its usual tooltip.
    if (event->type() == QEvent::FocusIn)
        m_focusMark->follow(static_cast<QWidget *>(watched));
    else if (event->type() == QEvent::FocusOut && m_focusMark->target() == watched)
        m_focusMark->follow(nullptr);
    else if (event->type() == QEvent::Leave && watched == m_seek)
        m_seek->setToolTip(m_seekTip);
    return QWidget::eventFilter(watched, event);
}

double ControlBar::shownPosition() const
{
    return m_seek && m_seek->isSliderDown() ? secondsFor(m_seek->sliderPosition()) : m_position;
}

// Follows the same conditions as a seek by mouse and is dropped silently when they fail. In a
// 90-second clip a request for 120 becomes 90. m_position is left alone until setPosition is
// called.
void ControlBar::requestSeek(double seconds)
{
    if (m_seek && m_seek->isEnabled() && m_enableTracker && m_duration > 0)
        emit seekRequested(std::clamp(seconds, 0.0, m_duration));
}

// The reverse of the scaling in showPosition: step 250 of a 120-second clip is 30 seconds.
double ControlBar::secondsFor(int sliderValue) const
{
    return m_duration * sliderValue / kSeekSteps;
}

void ControlBar::dragSeekTo(int sliderValue)
{
    if (m_duration <= 0)
        return;
    const double to = secondsFor(sliderValue);
    // Changes only the time label, as showPosition leaves a held handle alone.
    showPosition();
    // The first move seeks at once, later ones at most every few frames, the latest of them winning.
    if (m_scrubThrottle.isActive()) {
        // With moves at 0, 30 and 60 ms, the first is sent at once, the second is overwritten by
        // the third, and the third goes out when the timer fires at 80 ms.
        m_scrubTo = to;
        return;
    }
    emit scrubRequested(to);
    m_scrubThrottle.start();
}

void ControlBar::hoverSeekAt(int sliderValue)
{
    if (m_duration <= 0) {
        m_seek->setToolTip(m_seekTip);
        return;
    }
    // Uses the clock form whatever m_timeFormat is. A tooltip already on screen does not follow
    // setToolTip, so it is shown again with the new text.
    m_seek->setToolTip(clock(secondsFor(sliderValue)));
    if (QToolTip::isVisible() && m_seek->underMouse())
        QToolTip::showText(QCursor::pos(), m_seek->toolTip(), m_seek);
}

void ControlBar::showMuteTip()
{
    // Says what a click will do.
    m_mute->setToolTip(m_mute->isChecked() ? tr("Unmute (M)") : tr("Mute (M)"));
}

// Works out every control anew from the stored members, which lets setScan and setDuration call it
// with the state unchanged.
void ControlBar::setState(PlaybackState state)
{
    m_state = state;
    const bool loaded = holdsMedia(state);
    m_play->setEnabled(canPlay(state, m_scanFactor != 0.0));
    m_pause->setEnabled(canPause(state));
    m_stop->setEnabled(canStop(state));
    for (QToolButton *button : std::as_const(m_positionButtons))
        button->setEnabled(loaded && m_enablePositionControls);
    // These two are in m_positionButtons as well, so this must follow the loop: run earlier, its
    // m_allowScan test would be overwritten.
    if (m_rewind) {
        m_rewind->setEnabled(loaded && m_enablePositionControls && m_allowScan);
        m_fastForward->setEnabled(loaded && m_enablePositionControls && m_allowScan);
    }
    // Enabled even when m_enableTracker is off, so hovering still tells the time; the release
    // handler and requestSeek hold back the seek then.
    if (m_seek)
        m_seek->setEnabled(loaded && m_duration > 0);
    showPosition();
    showScan();
}

void ControlBar::setScan(double factor)
{
    m_scanFactor = factor;
    setState(m_state);
}

void ControlBar::showScan()
{
    if (!m_rewind)
        return;
    // A factor of -2 checks rewind alone, and 0 clears both. setChecked does not emit clicked, so
    // no scan is requested from here. The two buttons are made together, so testing one covers
    // both.
    m_rewind->setChecked(m_scanFactor < 0);
    m_fastForward->setChecked(m_scanFactor > 0);
}

void ControlBar::setDuration(double seconds)
{
    m_duration = seconds;
    setState(m_state);
}

void ControlBar::setPosition(double seconds)
{
    // A screen reader hears of the seek bar's time when its second changes, not ten times a second.
    const bool newSecond = int(seconds) != int(m_position);
    // Stored after the comparison, which needs the old value: 7.2 to 7.9 stays silent, 7.9 to 8.0
    // is announced.
    m_position = seconds;
    if (m_seek && newSecond && !m_seek->isSliderDown()) {
        QAccessibleValueChangeEvent event(m_seek, std::floor(seconds));
        QAccessible::updateAccessibility(&event);
    }
    showPosition();
}

void ControlBar::showPosition()
{
    // The last frame starts a frame's time before the end; a clip that has ended shows its end.
    const double shown = m_state == PlaybackState::Ended ? m_duration : m_position;
    // 30 of 120 seconds gives step 250, and the clamp holds a position past the duration at the
    // end. setValue on a slider not held emits neither sliderMoved nor sliderReleased, so
    // following playback never asks for a seek.
    if (m_seek && !m_seek->isSliderDown() && m_duration > 0)
        m_seek->setValue(int(std::lround(kSeekSteps * std::clamp(shown / m_duration, 0.0, 1.0))));
    if (!m_time)
        return;
    QString text;
    // While the seek bar is dragged, the time it is dragged to.
    if (m_duration > 0)
        text = frametime::formatTime(m_seek && m_seek->isSliderDown() ? shownPosition() : shown, m_framesPerSecond, m_timeFormat) +
               QStringLiteral(" / ") + frametime::formatTime(m_duration, m_framesPerSecond, m_timeFormat);
    // Without a known duration the label is empty, or just "Stopped" in this state.
    if (m_state == PlaybackState::Stopped)
        text = text.isEmpty() ? tr("Stopped") : tr("Stopped %1").arg(text);
    m_time->setText(text);
}

void ControlBar::setTimeFormat(frametime::TimeFormat format)
{
    m_timeFormat = format;
    showPosition();
}

void ControlBar::setFrameRate(double framesPerSecond)
{
    if (framesPerSecond == m_framesPerSecond)
        return;
    m_framesPerSecond = framesPerSecond;
    showPosition();
}

// Unlike the time label, this ignores a drag under way.
QString ControlBar::positionText() const
{
    return frametime::formatTime(m_state == PlaybackState::Ended ? m_duration : m_position, m_framesPerSecond, m_timeFormat);
}

void ControlBar::setLinkMark(const QString &text)
{
    m_linkMark->setText(text);
    m_linkMark->setVisible(!text.isEmpty());
    m_linkMark->setAccessibleName(spokenLinkMark(text));
}

// What a screen reader says of the mark: its signs and units in words, "linked, plus 0.500 seconds".
QString ControlBar::spokenLinkMark(const QString &mark)
{
    // Takes a plain hyphen or the true minus sign, both spoken as "minus". "linked +1.250 s"
    // becomes "linked, plus 1.250 seconds"; text without such an offset is returned as it is.
    static const QRegularExpression offset(QStringLiteral("^(.*\\S) ([+\u2212-])([0-9.]+) s$"));
    const QRegularExpressionMatch match = offset.match(mark);
    if (!match.hasMatch())
        return mark.isEmpty() ? tr("Linked") : mark;
    return tr("%1, %2 %3 seconds")
        .arg(match.captured(1), match.captured(2) == QLatin1String("+") ? tr("plus") : tr("minus"), match.captured(3));
}

QString ControlBar::linkMark() const
{
    // isHidden tells whether the label itself was hidden; isVisible would also be false while the
    // window is not shown yet.
    return m_linkMark->isHidden() ? QString() : m_linkMark->text();
}

void ControlBar::setVolume(int hundredthsDb)
{
    if (!m_volume)
        return;
    // Otherwise valueChanged would send the level straight back as a user's request, altered by
    // rounding to a slider step.
    const QSignalBlocker quiet(m_volume);
    m_volume->setValue(sliderValueFor(hundredthsDb));
}

void ControlBar::setMuted(bool muted)
{
    if (!m_mute)
        return;
    // Keeps muteToggled from being sent for a change the user did not make. It also silences the
    // toggled handler, so the icon and tooltip are set here by hand.
    const QSignalBlocker quiet(m_mute);
    m_mute->setChecked(muted);
    m_mute->setIcon(iconFor(muted ? TransportIcon::Muted : TransportIcon::Volume));
    showMuteTip();
}

// Rounds to a whole step, so nearby levels can share one slider value.
int ControlBar::sliderValueFor(int hundredthsDb)
{
    return int(std::lround(cubicVolumeFor(hundredthsDb)));
}

int ControlBar::hundredthsDbFor(int sliderValue)
{
    return hundredthsDbForCubic(sliderValue);
}

} // namespace players
