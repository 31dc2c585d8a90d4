/*
 * Turns a series of screenshots into figures on how steadily and how closely together four
 * numbered pictures advance. A look that reads all four numbers updates each pane's still time and
 * the widest spread. The still-time queries add the clock's present reading, so their answer can
 * grow between looks.
 */
#include "picturewatch.h"

#include "framenumber.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStringList>

#include <algorithm>

QList<int> PictureWatch::look()
{
    const QList<int> frames = framenumber::readAll(QGuiApplication::primaryScreen()->grabWindow(0).toImage());
    const qint64 now = m_clock.elapsed();
    ++m_looks;
    // A rejected screenshot leaves the panes untouched, so a still time runs on through it.
    if (frames.size() != 4 || frames.contains(-1)) {
        ++m_unread;
        return frames;
    }
    if (m_panes.size() != 4)
        m_panes = QList<Pane>(4);
    for (int i = 0; i < 4; ++i) {
        Pane &pane = m_panes[i];
        if (pane.frame != frames.at(i)) {
            if (pane.frame >= 0)
                pane.longest = std::max(pane.longest, now - pane.since);
            pane.frame = frames.at(i);
            pane.since = now;
        }
    }
    const auto [least, most] = std::minmax_element(frames.begin(), frames.end());
    // Frames 10, 12, 11, 10 spread by 2. The empty check records the first readable look even at
    // spread 0.
    if (*most - *least > m_widest || m_widestFrames.isEmpty()) {
        m_widest = *most - *least;
        m_widestFrames = frames;
    }
    return frames;
}

void PictureWatch::restart()
{
    const qint64 now = m_clock.elapsed();
    for (Pane &pane : m_panes) {
        // The frame number is kept, so a picture already standing is timed from here.
        pane.since = now;
        pane.longest = 0;
    }
    m_widest = 0;
    m_widestFrames.clear();
    m_looks = 0;
    m_unread = 0;
}

qint64 PictureWatch::longestStillMs() const
{
    const int pane = longestStillPane();
    if (pane < 1)
        return 0;
    const Pane &p = m_panes.at(pane - 1);
    return std::max(p.longest, m_clock.elapsed() - p.since);
}

int PictureWatch::longestStillPane() const
{
    int worst = 0;
    qint64 longest = -1;
    const qint64 now = m_clock.elapsed();
    for (int i = 0; i < m_panes.size(); ++i) {
        const qint64 still = std::max(m_panes.at(i).longest, now - m_panes.at(i).since);
        // On a tie the lower pane wins; starting at -1 lets 0 ms count.
        if (still > longest) {
            longest = still;
            worst = i + 1;
        }
    }
    return worst;
}

QString PictureWatch::describe(const QList<int> &frames)
{
    QStringList numbers;
    for (int n : frames)
        numbers << QString::number(n);
    return numbers.join(QLatin1String(", "));
}
