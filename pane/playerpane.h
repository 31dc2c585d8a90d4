#pragma once

#include "engine/playbackengine.h"
#include "pane/frametime.h"
#include "settings/settingsblock.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QMenu;

namespace players {

class ControlBar;
class FocusMark;
class FullScreenWindow;
class LookClosely;
class SoloSound;
class SubtitleMenu;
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
    Scrub,       // value: the time, in seconds, a dragged seek bar shows
    // Time to the frame (pane/panetiming.cpp):
    SetSpeed,    // value: the speed, 1 normal
    LoopStart,   // value: the loop's start, in seconds of the pane's clip
    LoopEnd,     // value: the loop's end
    LoopClear,
    LoopRound,   // playback reached the loop's end; value: the loop's start, to go on from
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
    void setFileNameForJointStart(const QString &path);
    // The window's commands on this pane alone. A linked pane leaves the link first (leftLink()):
    // the others do not follow it.
    void play();
    void stop();
    // The window's commands on every pane: a linked pane takes the linked panes with it, as its
    // own Play and Stop buttons do, so that they stay linked and in step.
    void playWithLink() { userDoes(PaneIntent::Play); }
    void stopWithLink() { userDoes(PaneIntent::Stop); }

    // Does what the user asked of this pane, on this pane alone.
    void apply(PaneIntent intent, double value = 0.0);
    // Linked, what the user does with the pane is reported by intended() and left to the link;
    // mark is shown beside the pane's time.
    void setLinked(bool linked, const QString &mark = {});
    bool isLinked() const { return m_linked; }
    QString linkMark() const;
    // Items of the window's link, placed in the pane's right-click menu.
    void setLinkActions(const QList<QAction *> &actions) { m_linkActions = actions; }
    // The item that aligns the other panes to this one by their sound, placed in the same menu.
    void setSoundAlignAction(QAction *action) { m_soundAlignAction = action; }
    // A small line at the foot of the picture, until the next file opens; empty clears it.
    void showNote(const QString &text);

    PlaybackEngine &engine() { return *m_engine; }
    const PlaybackEngine &engine() const { return *m_engine; }
    int volume() const { return m_volume; }
    // Whether the pane's sound is muted, by its own mute or by a solo in the window.
    bool isMuted() const;
    VideoScale videoScale() const { return m_scale; }
    bool isFullScreen() const { return m_fullScreen; }
    // The window the pane's picture shows in: its own full-screen window while it fills the screen,
    // else the main window. A dialog the pane asks for belongs to it, so that it comes above.
    QWidget *pictureWindow() const;
    // What the pane shows when a file cannot be played; empty otherwise.
    QString failureText() const;

    void setVideoScale(VideoScale scale);
    void setFullScreen(bool on);

    // How the pane reaches the window's other panes, by number, for files dropped on it and for
    // the time's form; nullptr for a number that has no pane. Without it the pane acts on its own.
    using PaneFinder = std::function<PlayerPane *(int number)>;
    void setPaneFinder(PaneFinder finder) { m_findPane = std::move(finder); }

    // The window's pane of that number, this one included; nullptr where there is none.
    PlayerPane *paneNumbered(int number) const;
    // A short word inside the picture for a while, e.g. what was saved.
    void showNotice(const QString &text);
    // Zoom, pan, comparing with another pane and saving the frames.
    LookClosely &lookClosely() { return *m_lookClosely; }

    // The window's solo sound, that this pane's sound follows. Without it the pane has one of its own.
    void setSoloSound(SoloSound &solo);
    // Solo sound: this pane heard, the others muted; again, or solo in another pane, gives every
    // pane back the mute state it had.
    void toggleSolo();
    bool isSolo() const;

    // --- Time to the frame (pane/panetiming.cpp): the time shown and typed, speed, time scale,
    // loop, and the link's offset nudged from the pane.
    frametime::TimeFormat timeFormat() const { return m_timeFormat; }
    // This pane's form of time; the menu's choice sets it in every pane.
    void setTimeFormat(frametime::TimeFormat format);
    // The pane's time as it shows it, in the chosen form; "Copy time" copies it.
    QString timeText() const;
    // Goes to a time typed in any form the pane shows (linked: every pane, at its offset); false
    // when it cannot be read, and nothing moves.
    bool goToTime(const QString &typed);
    double speed() const { return m_speed; }
    // Seconds of this pane's clip for each second of the other linked panes' time.
    double timeScale() const { return m_timeScale; }
    void setTimeScale(double ratio);
    frametime::LoopSpan loop() const { return m_loop; }
    void setLoop(frametime::LoopSpan loop);
    // The link's offset of this pane, for "Offset..." to start from.
    void setOffsetReader(std::function<double()> reader) { m_readOffset = std::move(reader); }
    // The frame rate of the pane's clip, or 0 when not known.
    double framesPerSecond() const { return m_engine->framesPerSecond(); }

signals:
    void intended(players::PaneIntent intent, double value);
    void leftLink();
    // The user moves this linked pane's offset by that many seconds, or sets it.
    void offsetNudged(double by);
    void offsetTyped(double seconds);
    void timeScaleChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void togglePlay();
    // What the user does: by way of the link when linked, else on this pane.
    void userDoes(PaneIntent intent, double value = 0.0);
    void setVolume(int hundredthsDb);
    // The user's own mute: it stands, whatever a solo in the window had made of the pane's sound.
    void setMuted(bool muted);
    // Gives the engine and the mute button what isMuted() says.
    void showSound();
    // Left and Right: this many seconds on from where the pane stands, or from where the last step
    // went while its seek is under way, so that quick presses each count in full.
    void seekStep(double by);
    QList<PlayerPane *> allPanes() const;
    bool handleKey(QKeyEvent *event);
    void clickedPicture();
    void doubleClickedPicture();
    void showFocus();
    void noteFocusReason(Qt::FocusReason reason);
    QList<QWidget *> tabControls() const;
    bool leavePane(bool next);
    QMenu *buildContextMenu();
    void addSoundAlignItem(QMenu *menu);
    // Time to the frame (pane/panetiming.cpp).
    void setUpTiming();
    void addTimingMenu(QMenu *menu);
    void updateTimingMenu();
    bool handleTimingKey(QKeyEvent *event);
    void applyTiming(PaneIntent intent, double value);
    void applyRate();
    void checkLoop();
    void nudgeOffset(double by);
    void askGoToTime();
    void askOffset();
    void copyTime();

    int m_number;
    PaneSettings m_settings;
    std::unique_ptr<PlaybackEngine> m_engine;
    // Owned by the pane even while it is shown in the full-screen window.
    QPointer<VideoView> m_video;
    LookClosely *m_lookClosely = nullptr;
    std::unique_ptr<FullScreenWindow> m_fullScreenWindow; // made the first time it is needed
    // What had the keyboard when the full screen began, to have it again when it ends.
    QPointer<QWidget> m_focusBeforeFullScreen;
    ControlBar *m_controls = nullptr;
    QMenu *m_contextMenu = nullptr;
    QAction *m_playAction = nullptr;
    QAction *m_pauseAction = nullptr;
    QAction *m_stopAction = nullptr;
    QActionGroup *m_scaleActions = nullptr;
    QAction *m_previousFrameAction = nullptr;
    QAction *m_nextFrameAction = nullptr;
    int m_volume;
    bool m_muted; // the user's own choice; isMuted() tells what a solo made of it
    VideoScale m_scale = VideoScale::Fit;
    bool m_fullScreen = false;
    bool m_linked = false;
    QList<QAction *> m_linkActions;
    QPointer<QAction> m_soundAlignAction;

    PaneFinder m_findPane;
    FocusMark *m_focusMark = nullptr;
    QAction *m_soloAction = nullptr;
    SubtitleMenu *m_subtitleMenu = nullptr;
    bool m_keyboardFocus = false; // the focus came by the keyboard: show where it is
    std::unique_ptr<SoloSound> m_ownSoloSound; // until the window gives its own
    QPointer<SoloSound> m_soloSound;
    QMetaObject::Connection m_soloConnection;
    // Where the last Left or Right went, until its seek has settled or the pane is moved otherwise.
    std::optional<double> m_stepTarget;
    // The play state before a click on the picture toggled it, for a double click to put back.
    std::optional<PlaybackState> m_stateBeforeClick;
    QElapsedTimer m_sinceClick;

    // Time to the frame.
    frametime::TimeFormat m_timeFormat = frametime::TimeFormat::Clock;
    double m_speed = frametime::kNormalSpeed;
    double m_timeScale = 1.0;
    double m_rateApplied = 1.0; // the rate the engine was last given
    frametime::LoopSpan m_loop;
    bool m_loopArmed = false; // played up to the loop's end from before it
    QTimer m_loopTimer;       // when the loop's end comes, between two positions
    std::function<double()> m_readOffset;
    QMenu *m_timingMenu = nullptr;
};

} // namespace players
