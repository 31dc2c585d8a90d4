#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace players::link {

// Brings one pane back by a course of its speed: faster (or slower) and back to its own, a step every
// kRecoveryStepMs (recoveryStep()), until it has made up what it was given. What each step made is
// counted from the time it really ran, so that a turn that comes late under load is made good by
// the next. The course ends a moment after the speed is back to 1, once the picture shows where it
// landed; the caller judges the pane again then.
class Recovery final : public QObject {
    Q_OBJECT

public:
    // Sets the pane's speed trim.
    using SetTrim = std::function<void(double)>;
    // Tells the pane's engine that a course begins (true) or ends.
    using SetCourse = std::function<void(bool)>;
    Recovery(SetTrim setTrim, SetCourse setCourse, QObject *parent = nullptr);

    // Makes up that many seconds of the steady clock (behind: above 0) from the trim it plays at.
    void start(double seconds);
    // Ends the course where it is; the caller sets the trim.
    void stop();
    // A course is under way, or its landing is still to show.
    bool isActive() const { return m_timer.isActive() || m_landing.isActive(); }

signals:
    void landed();

private:
    void step();

    void end();

    SetTrim m_setTrim;
    SetCourse m_setCourse;
    bool m_coursing = false; // the engine was told a course began
    QTimer m_timer;
    QTimer m_landing;
    QElapsedTimer m_sinceStep;
    QElapsedTimer m_sinceStart;
    double m_left = 0.0;
    double m_trim = 1.0;
    bool m_told = false; // the pane has been given m_trim
};

} // namespace players::link
