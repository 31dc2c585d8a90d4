#pragma once

#include "engine/playbackengine.h"
#include "settings/settingsblock.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QActionGroup;
class QMenu;

namespace players {

class ControlBar;
class VideoView;

// One whole player: its engine, its picture and its own controls. The window drives it through
// setFileName(), play() and stop(); everything else the user does with the pane's own controls.
class PlayerPane final : public QWidget {
    Q_OBJECT

public:
    PlayerPane(int number, const PaneSettings &settings, std::unique_ptr<PlaybackEngine> engine,
               QWidget *parent = nullptr);
    ~PlayerPane() override;

    int number() const { return m_number; }

    // Opens the file in place of any earlier one; plays it at once when the settings say so.
    void setFileName(const QString &path);
    // As setFileName(), but the start waits for the engine's release(): see StartTogether.
    void setFileNameHeld(const QString &path);
    void play();
    void stop();

    PlaybackEngine &engine() { return *m_engine; }
    const PlaybackEngine &engine() const { return *m_engine; }
    int volume() const { return m_volume; }
    bool isMuted() const { return m_muted; }
    VideoScale videoScale() const { return m_scale; }
    bool isFullScreen() const { return m_fullScreen; }
    // What the pane shows when a file cannot be played; empty otherwise.
    QString failureText() const;

    void setVideoScale(VideoScale scale);
    void setFullScreen(bool on);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void togglePlay();
    void setVolume(int hundredthsDb);
    void setMuted(bool muted);
    QMenu *buildContextMenu();

    int m_number;
    PaneSettings m_settings;
    std::unique_ptr<PlaybackEngine> m_engine;
    // Owned by the pane even while it is a top-level window in full screen.
    QPointer<VideoView> m_video;
    ControlBar *m_controls = nullptr;
    QMenu *m_contextMenu = nullptr;
    QAction *m_playAction = nullptr;
    QAction *m_pauseAction = nullptr;
    QAction *m_stopAction = nullptr;
    QActionGroup *m_scaleActions = nullptr;
    int m_volume;
    bool m_muted;
    VideoScale m_scale = VideoScale::Fit;
    bool m_fullScreen = false;
};

} // namespace players
