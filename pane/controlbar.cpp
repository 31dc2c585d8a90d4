#include "pane/controlbar.h"
#include "engine/volume.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>

#include <cmath>

namespace players {

namespace {

constexpr int kSeekSteps = 1000;

QString clock(double seconds)
{
    const int total = std::max(0, int(seconds));
    const int h = total / 3600, m = total / 60 % 60, s = total % 60;
    return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'))
                 : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

// Looking an icon up in the style takes milliseconds, and four panes want the same ten.
QIcon standardIcon(const QWidget &widget, QStyle::StandardPixmap which)
{
    static QHash<int, QIcon> cache;
    auto it = cache.constFind(which);
    if (it == cache.constEnd())
        it = cache.insert(which, widget.style()->standardIcon(which));
    return *it;
}

} // namespace

// A slider that jumps to where it is clicked, as seek bars do.
class SeekSlider final : public QSlider {
public:
    using QSlider::QSlider;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && isEnabled()) {
            QStyleOptionSlider option;
            initStyleOption(&option);
            const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
            if (!handle.contains(event->position().toPoint())) {
                const int span = width() - handle.width();
                const int at = int(event->position().x()) - handle.width() / 2;
                setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), at, span));
                emit sliderMoved(value());
                emit sliderReleased();
                return;
            }
        }
        QSlider::mousePressEvent(event);
    }
};

ControlBar::ControlBar(const PaneSettings &settings, QWidget *parent)
    : QWidget(parent), m_enablePositionControls(settings.enablePositionControls), m_allowScan(settings.allowScan)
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
        m_seek = new SeekSlider(Qt::Horizontal, this);
        m_seek->setObjectName(QStringLiteral("seek"));
        m_seek->setAccessibleName(tr("Seek"));
        m_seek->setToolTip(tr("Seek"));
        m_seek->setRange(0, kSeekSteps);
        m_seek->setFocusPolicy(Qt::NoFocus);
        m_seek->setEnabled(false);
        const bool tracker = settings.enableTracker;
        connect(m_seek, &QSlider::sliderReleased, this, [this, tracker] {
            if (tracker && m_duration > 0)
                emit seekRequested(m_duration * m_seek->value() / kSeekSteps);
        });
        m_time = new QLabel(this);
        m_time->setObjectName(QStringLiteral("time"));
        seekRow->addWidget(m_seek, 1);
        seekRow->addWidget(m_time);
        rows->addLayout(seekRow);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    rows->addLayout(buttons);
    auto add = [&](const QString &name, QStyle::StandardPixmap icon, void (ControlBar::*signal)()) {
        QToolButton *button = addButton(name, icon, signal);
        buttons->addWidget(button);
        return button;
    };
    m_play = add(tr("Play"), QStyle::SP_MediaPlay, &ControlBar::playClicked);
    m_pause = add(tr("Pause"), QStyle::SP_MediaPause, &ControlBar::pauseClicked);
    m_stop = add(tr("Stop"), QStyle::SP_MediaStop, &ControlBar::stopClicked);
    if (settings.showPositionControls) {
        buttons->addSpacing(6);
        m_positionButtons << add(tr("Skip back"), QStyle::SP_MediaSkipBackward, &ControlBar::skipBackClicked);
        m_rewind = add(tr("Rewind"), QStyle::SP_MediaSeekBackward, &ControlBar::rewindClicked);
        m_fastForward = add(tr("Fast forward"), QStyle::SP_MediaSeekForward, &ControlBar::fastForwardClicked);
        // Held down while their scan runs: the mark shows the scan, and only the engine sets it.
        for (QToolButton *scanButton : {m_rewind, m_fastForward}) {
            scanButton->setCheckable(true);
            connect(scanButton, &QToolButton::clicked, this, [this] { showScan(); });
        }
        m_positionButtons << m_rewind << m_fastForward;
        m_positionButtons << add(tr("Skip forward"), QStyle::SP_MediaSkipForward, &ControlBar::skipForwardClicked);
    }
    buttons->addStretch(1);

    if (settings.showAudioControls) {
        m_mute = add(tr("Mute"), QStyle::SP_MediaVolume, nullptr);
        m_mute->setCheckable(true);
        connect(m_mute, &QToolButton::toggled, this, [this](bool muted) {
            m_mute->setIcon(standardIcon(*this, muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
            emit muteToggled(muted);
        });
        m_volume = new QSlider(Qt::Horizontal, this);
        m_volume->setObjectName(QStringLiteral("volume"));
        m_volume->setAccessibleName(tr("Volume"));
        m_volume->setToolTip(tr("Volume"));
        m_volume->setRange(0, 100);
        m_volume->setFocusPolicy(Qt::NoFocus);
        m_volume->setFixedWidth(56);
        connect(m_volume, &QSlider::valueChanged, this,
                [this](int value) { emit volumeRequested(hundredthsDbFor(value)); });
        buttons->addWidget(m_volume);
    }

    setVisible(settings.showControls);
    setEnabled(settings.enabled);
    setState(PlaybackState::Idle);
}

QToolButton *ControlBar::addButton(const QString &name, int standardIcon, void (ControlBar::*signal)())
{
    auto *button = new QToolButton(this);
    button->setObjectName(name.toLower().remove(QLatin1Char(' ')));
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setIcon(players::standardIcon(*this, QStyle::StandardPixmap(standardIcon)));
    button->setIconSize(QSize(14, 14));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    if (signal)
        connect(button, &QToolButton::clicked, this, signal);
    return button;
}

void ControlBar::setState(PlaybackState state)
{
    m_state = state;
    const bool loaded = holdsMedia(state);
    m_play->setEnabled(canPlay(state, m_scanFactor != 0.0));
    m_pause->setEnabled(canPause(state));
    m_stop->setEnabled(canStop(state));
    for (QToolButton *button : std::as_const(m_positionButtons))
        button->setEnabled(loaded && m_enablePositionControls);
    if (m_rewind) {
        m_rewind->setEnabled(loaded && m_enablePositionControls && m_allowScan);
        m_fastForward->setEnabled(loaded && m_enablePositionControls && m_allowScan);
    }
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
    m_position = seconds;
    showPosition();
}

void ControlBar::showPosition()
{
    // The last frame starts a frame's time before the end; a clip that has ended shows its end.
    const double shown = m_state == PlaybackState::Ended ? m_duration : m_position;
    if (m_seek && !m_seek->isSliderDown() && m_duration > 0)
        m_seek->setValue(int(std::lround(kSeekSteps * std::clamp(shown / m_duration, 0.0, 1.0))));
    if (!m_time)
        return;
    QString text;
    if (m_duration > 0)
        text = clock(shown) + QStringLiteral(" / ") + clock(m_duration);
    if (m_state == PlaybackState::Stopped)
        text = text.isEmpty() ? tr("Stopped") : tr("Stopped %1").arg(text);
    m_time->setText(text);
}

void ControlBar::setVolume(int hundredthsDb)
{
    if (!m_volume)
        return;
    const QSignalBlocker quiet(m_volume);
    m_volume->setValue(sliderValueFor(hundredthsDb));
}

void ControlBar::setMuted(bool muted)
{
    if (!m_mute)
        return;
    const QSignalBlocker quiet(m_mute);
    m_mute->setChecked(muted);
    m_mute->setIcon(standardIcon(*this, muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
}

int ControlBar::sliderValueFor(int hundredthsDb)
{
    return int(std::lround(cubicVolumeFor(hundredthsDb)));
}

int ControlBar::hundredthsDbFor(int sliderValue)
{
    return hundredthsDbForCubic(sliderValue);
}

} // namespace players
