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

// What the user does with a pane's own controls, picture and keys: linked panes do it together.
enum class PaneIntent {
    Play,
    Pause,
    Stop,
    SeekTo,      // value: the time, in seconds
    Scan,        // value: the scan factor, 0 ends a scan
    StepForward, // one frame
    StepBack,
};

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
    // The window's commands on this pane alone. A linked pane leaves the link first (leftLink()):
    // the others do not follow it.
    void play();
    void stop();

    // Does what the user asked of this pane, on this pane alone.
    void apply(PaneIntent intent, double value = 0.0);
    // Linked, what the user does with the pane is reported by intended() and left to the link;
    // mark is shown beside the pane's time.
    void setLinked(bool linked, const QString &mark = {});
    bool isLinked() const { return m_linked; }
    QString linkMark() const;
    // Items of the window's link, placed in the pane's right-click menu.
    void setLinkActions(const QList<QAction *> &actions) { m_linkActions = actions; }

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

signals:
    void intended(players::PaneIntent intent, double value);
    void leftLink();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void togglePlay();
    // What the user does: by way of the link when linked, else on this pane.
    void userDoes(PaneIntent intent, double value = 0.0);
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
    QAction *m_previousFrameAction = nullptr;
    QAction *m_nextFrameAction = nullptr;
    int m_volume;
    bool m_muted;
    VideoScale m_scale = VideoScale::Fit;
    bool m_fullScreen = false;
    bool m_linked = false;
    QList<QAction *> m_linkActions;
};

} // namespace players
