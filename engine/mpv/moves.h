#pragma once

#include "engine/mpv/movetracker.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>

namespace players {

class EventRoutes;
class MpvClient;
struct ReplyTag;

// Where an exact seek is aimed to show the frame that plays at `seconds` in a clip of this frame
// rate (0 when not known): mpv shows the first frame that begins at the target or after it (less
// 5 ms), so a time between two frames would show the later one; it is aimed just after the earlier
// one begins. For a variable frame rate this is the nearest the container's rate can tell.
double frameSeekTarget(double seconds, double framesPerSecond);
// Where an exact seek is aimed to show the frame after the one that begins at `shown`.
double nextFrameSeekTarget(double shown);
// A frame step from the frame that begins at `from` landed on the frame of `at`: where an exact seek
// is aimed to show the frame it was for instead, in a clip of this frame rate (0: not known); nothing
// where it landed one frame on (forward) or one back. mpv's own step, under load, went two frames on
// (its decoder dropped the one between), or, back, stayed on the frame it stood on.
std::optional<double> stepMended(double from, double at, bool forward, double framesPerSecond);

// The picture's moves on mpv: the seeks and frame steps sent, mpv's answers to them, and the time
// of the frame the picture settles on, read once mpv has shown it. The MoveTracker decides which
// answers count; this sends and reads what it asks for.
class Moves {
public:
    // moving: a seek is about to be sent, and picture and sound start together again from it.
    // settled: the picture has settled; on the frame of this time, where it was read. mpv's
    // answers to the moves come by the routes.
    Moves(MpvClient &client, EventRoutes &routes, std::function<void()> moving,
          std::function<void(std::optional<double> at)> settled);

    bool isSettled() const { return m_tracker.isSettled(); }
    MoveTracker::Kind kind() const { return m_tracker.kind(); }
    // A new file: nothing is under way.
    void reset() { m_tracker.reset(); }

    // A seek (or a step back, which mpv takes as one), sent now.
    void seek(std::initializer_list<const char *> args);
    void seek(double to, const char *flags);
    // A step forward from the frame of this time, sent now.
    void stepForward(double from);
    // A step asked for while a move is under way waits for the picture to settle; returns false
    // when nothing is under way and the step is to be sent now.
    bool queueStep(bool forward) { return m_tracker.queueStep(forward); }
    // The picture has settled: the step that waited, to be sent now (true: forward), or nothing.
    std::optional<bool> settle() { return m_tracker.settle(); }

    // What mpv tells of them.
    void answered(bool refused); // to a seek
    void restarted();            // it shows the frame of its last seek
    void frameDrawn();           // a frame was drawn
    void timeRead(const ReplyTag &tag, std::optional<double> at);
    // mpv told the picture's time: whether that ended a step forward.
    bool timeTold(double at) const { return m_tracker.stepTimeTold(at); }

private:
    void readTime(bool due);

    MpvClient &m_client;
    std::function<void()> m_moving;
    std::function<void(std::optional<double>)> m_settled;
    TimerDeadline m_deadline;
    MoveTracker m_tracker;
};

} // namespace players
