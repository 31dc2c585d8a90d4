#pragma once

#include "link/catchup.h"
#include "link/linkedengine.h"
#include "link/recovery.h"
#include "link/scansteps.h"
#include "link/linktiming.h"
#include "link/starttogether.h"
#include "link/thresholds.h"
#include "pane/playerpane.h"

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <memory>
#include <vector>
#include <optional>
#include <utility>

namespace players {

// Links the window's panes: what the user does with one linked pane's own controls, picture and
// keys is done to every linked pane, each at its own offset, and playing panes are held on one
// clock. One state for the window, shown as the "Link panes" check in every pane's menu.
class PaneLink final : public QObject {
    Q_OBJECT

public:
    PaneLink(const std::array<PlayerPane *, 4> &panes, QObject *parent = nullptr);

    bool isOn() const { return m_linkAction.isChecked(); }
    void setOn(bool on) { m_linkAction.setChecked(on); }
    // The positions the panes that hold a file show now become their offsets to each other, and
    // they are linked.
    void alignHere();
    // "Link panes" and "Align panes here", one of each for the window, in every pane's menu.
    QAction &linkAction() { return m_linkAction; }
    QAction &alignAction() { return m_alignAction; }
    // Seconds pane number is ahead of the others' common time; 0 until aligned.
    double offset(int number) const { return member(number).offset; }
    // The pane the others follow, by number; 0 when none is linked.
    int clockPane() const;
    // Sets pane number's offset (seconds ahead of the others' common time, as offset() gives it)
    // and links it if it is not. The link brings it there without a jump: a trim of its speed for
    // a moment while it plays, an exact seek while it stands; the others stay where they are. A
    // pane that holds no file keeps none. Turning the link on for it takes in no other pane that
    // was not linked already.
    void setOffset(int number, double seconds);
    // The same, with the pane's time scale set at once (a clip found to run at another rate): the
    // pane is brought to where both put it, in one move.
    void setOffset(int number, double seconds, double timeScale);

    // Every this often the followers' positions are compared with the clock's.
    static constexpr int kFollowIntervalMs = link::kFollowIntervalMs;

private:
    struct Member {
        explicit Member(PlayerPane &p) : pane(p) {}
        link::LinkedEngine pane; // the one door to the pane's engine
        double offset = 0.0;
        bool linked = false;
        bool leftLink = false; // taken out by a command of the window's until it opens a new file
        bool waiting = false; // its time has not come yet: it shows its first frame
        double drift = 0.0;   // how far ahead of the clock, smoothed over the last few turns
        double trim = 1.0;    // the speed trim the link last gave it
        std::optional<double> soughtTo; // where the link last sent it while standing still
        // Its clip starts later: primed and held while it waits, let go just before its time comes.
        enum class Join { None, Held, LetGo };
        Join join = Join::None;
        int joinNumber = 0; // which let-go is due: a later one replaces it
        bool nudging = false; // trimmed to a new offset: the follow rule leaves it alone meanwhile
        // Brought back by a course of its speed: the follow rule leaves it alone meanwhile.
        std::unique_ptr<link::Recovery> recovery;
        int nudges = 0;       // which nudge is the latest
        // Playing, held where it stands (playHeld) while the panes go to their frames for a joint
        // start: the pane shows that it plays, though its picture stands.
        bool standing = false;
    };

    Member &member(int number) { return m_members.at(std::size_t(number - 1)); }
    const Member &member(int number) const { return m_members.at(std::size_t(number - 1)); }
    void turned(bool on);
    void paneStateChanged(Member &m, PlaybackState state);
    void refresh();
    void showMark(Member &m);
    void intended(Member &from, PaneIntent intent, double value);
    Member *clock();
    // Its picture runs: it plays, and is not held standing for a joint start.
    static bool runs(const Member &m) { return m.pane.plays() && !m.standing; }
    double commonTime(const Member &m) const;
    void seekFollower(Member &m, double to);
    // `placed`: every pane stands on its frame already, and none is sought again.
    bool placeToPlay(Member &m, double common, bool placed = false);
    void playTogether(Member &from, bool placed = false);
    // `placed`: every pane was put on its frame by the same kind of move (a scan's steps), and the
    // clock is not sought again.
    void standThenStartTogether(Member &from, bool placed = false);
    // A linked scan: every pane stands, and is sought a step at a time, each step shown together.
    // turning: a linked scan ran until now, the other way or at another factor.
    void scanTogether(Member &from, double factor, bool turning);
    void stepScan(double common);
    void stepShownWhenSettled();
    // How a linked scan ends: as asked before it (its button again), playing (Play), or standing
    // paused (a rewind that reached the start).
    enum class ScanEnd { AsBefore, Playing, Paused };
    void endScanTogether(Member &from, ScanEnd how);
    void startTogetherWhenSettled();
    void prepareToJoin(Member &m, double inSeconds);
    void cancelJoin(Member &m);
    std::optional<double> startsAfter();
    void endJointStart(bool releaseHeld = true);
    void putFollowersOnClockFrame();
    void holdPictures();
    void releasePicturesWhenSettled();
    void releasePictures();
    void follow();
    bool stalled();
    void trimTo(Member &m, double factor);
    std::vector<link::CatchUp::Reading> playingTogether();
    // Offsets, speed, time scale and loop (link/panelinktiming.cpp).
    void setUpTiming();
    void connectTiming(Member &m);
    double scaleOf(const Member &m) const;
    double targetOf(const Member &m, double common) const;
    double commonAt(const Member &m, double time) const;
    static bool isTimingIntent(PaneIntent intent);
    void intendedTiming(Member &from, PaneIntent intent, double value);
    void keepOthersStill(Member &moved);
    // correcting: the move is what a nudge left over, taken up once and not judged again.
    void bringToOffset(Member &m, double by, bool correcting = false);
    void stepNudge(Member &m, int nudgeNumber, link::NudgeRun run, bool correcting);
    void endNudge(Member &m, int nudgeNumber, bool correcting);
    void keepOneSpeed();
    link::FollowInput onSteadyClock(link::FollowInput in, const Member &m) const;
    void comeRound(Member &from, double start);
    void goOnFromLoop();

    std::vector<Member> m_members;
    bool m_placing = false; // an offset and a time scale set together: one move for both
    Member *m_clock = nullptr; // the pane the user last acted on
    QAction m_linkAction;
    QAction m_alignAction;
    QTimer m_followTimer;
    bool m_picturesHeld = false;
    // Linked panes told to play from standing still wait for each other's sound outputs, and start
    // together; nothing else moves them until then.
    QPointer<StartTogether> m_jointStart;
    bool m_starting = false;
    link::CatchUp m_catchUp; // after a joint start: a pane that started behind is moved on at once
    bool m_movingFreely = false; // a scan or a dragged seek bar: the panes go where the user takes them
    link::ScanSteps m_scan;
    // A move of playing panes (a seek, a scan's end): they stand, go to their frames, and start
    // together once every one has settled there, as from standing still.
    bool m_startWhenSettled = false;
    // The last joint start: when it let the panes go (steady-clock seconds) and the clock's time then;
    // and how long the clock's picture took to move after it.
    std::optional<std::pair<double, double>> m_releasedAt;
    std::optional<double> m_startsAfter;
    // When the follow rule last took its turn, and until when it leaves the panes alone after a
    // stall (steady-clock seconds).
    std::optional<double> m_lastTurnAt;
    double m_afterStallUntil = 0.0;
    // A loop come round: the panes are put on its start, standing, and started together from there.
    bool m_comingRound = false;
    bool m_roundMoves = false; // the moves below are the loop's, not the user's
    QTimer m_roundTimer;
    int m_roundPolls = 0;
};

} // namespace players
