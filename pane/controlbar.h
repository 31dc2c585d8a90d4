#pragma once

#include "engine/playbackengine.h"
#include "settings/settingsblock.h"

#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

namespace players {

class SeekSlider;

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
    void muteToggled(bool muted);
    void volumeRequested(int hundredthsDb);

private:
    QToolButton *addButton(const QString &name, int standardIcon, void (ControlBar::*signal)());
    void showPosition();
    void showScan();

    QToolButton *m_play = nullptr;
    QToolButton *m_pause = nullptr;
    QToolButton *m_stop = nullptr;
    QList<QToolButton *> m_positionButtons;
    QToolButton *m_rewind = nullptr;
    QToolButton *m_fastForward = nullptr;
    SeekSlider *m_seek = nullptr;
    QLabel *m_time = nullptr;
    QToolButton *m_mute = nullptr;
    QSlider *m_volume = nullptr;

    PlaybackState m_state = PlaybackState::Idle;
    double m_duration = 0.0;
    double m_position = 0.0;
    double m_scanFactor = 0.0;
    bool m_enablePositionControls = true;
    bool m_allowScan = true;
};

} // namespace players
