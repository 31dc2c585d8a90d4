#pragma once

namespace players {

class MpvClient;

// The speed mpv plays at: the pane's rate, trimmed by the link between panes to keep in step, or
// a fast forward's. Pitch is kept by a filter of our own that stays in while trimmed.
class PlaybackSpeed {
public:
    PlaybackSpeed(MpvClient &client, double rate);

    // The speed of playback, not scanning.
    double playing() const { return (m_rate > 0 ? m_rate : 1.0) * m_trim; }
    // mpv plays at playing(), or this many times as fast for a fast forward.
    void apply();
    void fastForward(double factor);
    // False when the trim was that already.
    bool setTrim(double factor);
    // False when the rate was that already.
    bool setRate(double rate);
    void setTrimmed(bool on);

private:
    MpvClient &m_client;
    double m_rate;
    double m_trim = 1.0;
    bool m_trimmed = false;
};

} // namespace players
