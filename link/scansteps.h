#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace players::link {

// A scan of linked panes, as one move of them all: the panes stand, and are sought together a step
// at a time, each step shown in every pane at once when all have its frame. Scanned each by itself,
// each engine stepped (a rewind) or played ahead (a fast forward) at moments of its own, and the
// panes came apart by a second and more, the clip with sparse keyframes furthest behind.
//
// A step is sent once the one before is shown, and no sooner than kScanStepMs after it; it goes as
// far as the scan's factor takes the time since the step before was sent, so that the scan keeps
// its pace however long a step takes to show (a clip with one keyframe in ten seconds decodes from
// far back). No engine in it: it tells where each step goes, in the others' common time.
class ScanSteps final : public QObject {
    Q_OBJECT

public:
    struct Calls {
        std::function<double()> now;             // steady seconds
        std::function<void(double common)> step; // the panes are to go to this common time now
    };
    explicit ScanSteps(Calls calls, QObject *parent = nullptr);

    // A scan at that factor (above 0 on, below 0 back) from that common time: its first step at once.
    void start(double factor, double from);
    void stop();
    bool isRunning() const { return m_factor != 0.0; }
    double factor() const { return m_factor; }
    // Where the step sent last goes.
    double at() const { return m_at; }
    // A step is sent and not yet shown.
    bool awaitsShowing() const { return m_awaitsShowing; }
    // Every pane shows the step sent last.
    void shown();

    // Where a step sent `elapsed` seconds after the one that went to `from` goes.
    static double stepFrom(double from, double factor, double elapsed);

private:
    void send();

    Calls m_calls;
    QTimer m_due;
    double m_factor = 0.0;
    double m_at = 0.0;
    double m_sentAt = 0.0;
    bool m_awaitsShowing = false;
};

} // namespace players::link
