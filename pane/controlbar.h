#pragma once

#include "engine/playbackengine.h"
#include "pane/frametime.h"
#include "settings/settingsblock.h"

#include <QTimer>
#include <QWidget>

#include <utility>

class QIcon;
class QLabel;
class QSlider;
class QToolButton;

namespace players {

enum class TransportIcon;
class FocusMark;
class JumpSlider;

// The pane's own controls. Passive: setters show the engine's state, signals say what the user wants.
class ControlBar final : public QWidget {
    Q_OBJECT

public:
    explicit ControlBar(const PaneSettings &settings, QWidget *parent = nullptr);

    void setState(PlaybackState state);
    // The running scan's factor: below 0 rewinds, above 0 fast forwards, 0 is none.
    void setScan(double factor);
    void setDuration(double seconds);
    void setPosition(double seconds);
    void setVolume(int hundredthsDb);
    void setMuted(bool muted);
    // Shown beside the time while the pane is linked to the others, e.g. "linked +1.250 s"; empty
    // hides it.
    void setLinkMark(const QString &text);
    QString linkMark() const;
    static QString spokenLinkMark(const QString &mark);
    // The form the time is shown in, and the clip's frame rate it is counted in (0: not known).
    void setTimeFormat(frametime::TimeFormat format);
    void setFrameRate(double framesPerSecond);
    // The position as the time shows it, in its form.
    QString positionText() const;
    // Names every control after its pane for screen readers: "Player 2: Volume".
    void setPaneName(const QString &paneName);

    double duration() const { return m_duration; }
    // The position the seek bar shows: where it is dragged to while it is dragged.
    double shownPosition() const;
    // A seek asked for by other means than the mouse, e.g. a screen reader.
    void requestSeek(double seconds);

    // The time shown for a position: 0:07, or 1:02:03 past the hour.
    static QString clock(double seconds);
    // Slider position (0..100) for a level in hundredths of a decibel, on the engine's cubic curve.
    static int sliderValueFor(int hundredthsDb);
    static int hundredthsDbFor(int sliderValue);

signals:
    void playClicked();
    void pauseClicked();
    void stopClicked();
    void skipBackClicked();
    void rewindClicked();
    void fastForwardClicked();
    void skipForwardClicked();
    void seekRequested(double seconds);
    // While the seek bar is dragged: a quick seek, at most every few frames.
    void scrubRequested(double seconds);
    void muteToggled(bool muted);
    void volumeRequested(int hundredthsDb);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *addButton(const QString &name, const QString &key, TransportIcon icon, void (ControlBar::*signal)());
    QIcon iconFor(TransportIcon icon) const;
    void nameControl(QWidget *control, const QString &name, const QString &key);
    void showPosition();
    void showScan();
    void showMuteTip();
    void dragSeekTo(int sliderValue);
    void hoverSeekAt(int sliderValue);
    double secondsFor(int sliderValue) const;

    QToolButton *m_play = nullptr;
    QToolButton *m_pause = nullptr;
    QToolButton *m_stop = nullptr;
    QList<QToolButton *> m_positionButtons;
    QToolButton *m_rewind = nullptr;
    QToolButton *m_fastForward = nullptr;
    JumpSlider *m_seek = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_linkMark = nullptr;
    QToolButton *m_mute = nullptr;
    JumpSlider *m_volume = nullptr;
    FocusMark *m_focusMark = nullptr;
    // Each control with what it does, for its names and tooltip.
    QList<std::pair<QWidget *, QString>> m_named;
    QString m_paneName;
    QString m_seekTip;

    QTimer m_scrubThrottle;
    double m_scrubTo = -1.0; // a drag position not yet sent, or below 0

    PlaybackState m_state = PlaybackState::Idle;
    double m_duration = 0.0;
    double m_position = 0.0;
    double m_scanFactor = 0.0;
    frametime::TimeFormat m_timeFormat = frametime::TimeFormat::Clock;
    double m_framesPerSecond = 0.0;
    bool m_enablePositionControls = true;
    bool m_allowScan = true;
    bool m_enableTracker = true;
};

} // namespace players
