#pragma once

#include "engine/mpv/priming.h"

#include <functional>

namespace players {

class EventRoutes;
class MpvClient;

// A held file's part in a joint start, carried out on mpv: Priming decides when the file plays a
// moment, goes back and is ready; this mutes it while priming runs, seeks it back, and gives the
// user's mute back once priming ends.
class JointStart {
public:
    // muted: the user's mute to begin with. pauseDue: priming changed whether mpv is to play; the
    // engine sends the pause it derives from that. backAtStart: priming has gone back, and the
    // file is at its start again, its frame drawn or about to be (as mpv's restart tells, by the
    // routes).
    JointStart(MpvClient &client, EventRoutes &routes, bool muted, std::function<void()> pauseDue,
               std::function<void()> backAtStart);

    Priming &priming() { return m_priming; }
    const Priming &priming() const { return m_priming; }

    // The user's mute: mpv takes it at once, or once priming ends.
    void setMuted(bool muted);

    // Priming starts for a file to start jointly, muted unless it is ready at once (its sound has
    // run already). Returns whether it is ready.
    bool start();
    // The file begins at this time: priming plays it from here.
    void begin(double at);
    // A time mpv told while priming plays: the file begins there, or, once it has played enough,
    // goes back.
    void played(double at);
    // Back to where it began, paused, to wait there for the joint start.
    void rewind();
    // Whatever priming has done is undone: the file is back where it began, with the user's mute.
    void end();

private:
    MpvClient &m_client;
    bool m_muted;
    std::function<void()> m_pauseDue;
    std::function<void()> m_backAtStart;
    Priming m_priming;
};

} // namespace players
