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
    // A scan's factor: above 0, mpv plays that many times as fast as playing() until the scan
    // ends (0); below 0, a rewind, which seeks back and plays at playing().
    void scan(double factor);
    // A fast forward goes on at its factor of the new rate.
    void setRate(double rate);
    // A fast forward keeps its own speed; the trim applies again when it ends.
    void setTrim(double factor);
    void setTrimmed(bool on);

private:
    void apply();

    MpvClient &m_client;
    double m_rate;
    double m_trim = 1.0;
    bool m_trimmed = false;
    double m_fastForward = 0.0; // 0: none
};

} // namespace players
