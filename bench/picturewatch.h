#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>

// Four frame-numbered pictures watched from outside, one screenshot of the whole screen after
// another (each one X image request, so the panes are seen at one instant): how long each pane's
// picture stood on one frame, and how far apart the panes were. Needs a QGuiApplication.
class PictureWatch {
public:
    PictureWatch() { m_clock.start(); }

    // One screenshot. Returns the frame each pane shows, pane 1 first; -1 where it cannot be read.
    QList<int> look();
    // Figures from the next look on.
    void restart();

    // The longest a pane showed one frame, in milliseconds, counting the time since its last
    // change for a pane that stands still now.
    qint64 longestStillMs() const;
    int longestStillPane() const;
    // The widest gap between the panes in one screenshot, in frames, and that screenshot's frames.
    int widestSpread() const { return m_widest; }
    const QList<int> &widestFrames() const { return m_widestFrames; }
    int looks() const { return m_looks; }
    // A screenshot where four pictures were not all read.
    int unread() const { return m_unread; }

    static QString describe(const QList<int> &frames);

private:
    struct Pane {
        int frame = -1;
        qint64 since = 0;       // when it showed that frame first
        qint64 longest = 0;     // of the frames it has left
    };
    QElapsedTimer m_clock;
    QList<Pane> m_panes;
    int m_widest = 0;
    QList<int> m_widestFrames;
    int m_looks = 0;
    int m_unread = 0;
};
