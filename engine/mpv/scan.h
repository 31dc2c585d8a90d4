#pragma once

#include "engine/mpv/rewind.h"
#include "engine/mpv/transport.h"

#include <functional>

namespace players {

// A scan carried out. A fast forward plays at its factor's speed; a rewind stands, paused, and is
// sought back a step at a time (Rewind) until the file's start, where it ends and the file stands,
// paused, whether the user played or paused before. The factor itself is the transport's, the one
// store of what the user asked, which derives from it the state shown and mpv's pause. No mpv in
// it: the engine carries out what it asks for.
class Scan {
public:
    struct Calls {
        std::function<void(double factor)> speed;  // the speed's scan factor, 0 for none
        std::function<void()> pauseDue;            // mpv's pause, as the transport now derives it
        std::function<void()> factorShown;         // the transport's scan factor, shown alone
        std::function<void()> shown;               // the transport's state and factor, and what follows them
        std::function<double()> latest;            // the time mpv told last
        std::function<void(double to)> seekTo;     // a rewind's step, or its end at the start
        std::function<void(double at)> showFrameAt; // an exact seek to the frame shown at this time
        std::function<void()> stoodAtStart;        // the rewind is over at the start: paused, shown
    };

    Scan(Transport &transport, Calls calls);

    // A scan at this factor (not 0), from now on. One moved from outside takes no step of its own
    // and plays nothing ahead: it stands, and is moved a step at a time by its caller.
    void start(double factor, Transport::ScanMoves moves = Transport::ScanMoves::ByItself);
    // Both return the factor of the scan they ended; 0 when none ran. end() shows only the scan's
    // end; finish() shows what the user had asked for before the scan: playing or paused.
    double end();
    double finish();
    // A fast forward decodes the sound ahead of the picture at its own speed: back at normal
    // speed, the picture jumped a second and more on to meet that sound a moment after it went on.
    // So where the user ends a fast forward without a move of their own, the picture is sought
    // exactly to the frame it shows, and picture and sound go on from there together. A rewind's
    // own seeks, and the steps of a scan moved from outside, leave nothing decoded ahead.
    void goOn(double endedFactor);

private:
    void rewindStep();

    Transport &m_transport;
    Calls m_calls;
    Rewind m_rewind;
    bool m_endedAhead = false; // the scan ended last played ahead at its speed
};

} // namespace players
