/*
 * Gives tests three measurements: how long the GUI thread stayed away from its event loop, how
 * much memory the process holds, and whether a pane's picture changes. Heartbeat takes the time
 * between two timer beats and subtracts what the thread spent waiting for a core, so m_sinceLast
 * and m_waitedAtLast have to be reset together.
 */
#include "watch.h"

#include "pane/playerpane.h"
#include "support/media.h"

#include <QFile>
#include <QTest>

#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace robustness {

namespace {

// Time this thread has spent ready to run but waiting for a core, from the kernel's own count.
qint64 waitedForACoreMs()
{
    long long running = 0, waiting = 0;
    if (std::FILE *file = std::fopen("/proc/thread-self/schedstat", "r")) {
        if (std::fscanf(file, "%lld %lld", &running, &waiting) != 2)
            waiting = 0;
        std::fclose(file);
    }
    // The kernel counts in nanoseconds. Without the file the result is 0, and nothing is
    // subtracted from a gap.
    return waiting / 1000000;
}

} // namespace

Heartbeat::Heartbeat(QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &Heartbeat::beat);
    m_timer.start();
    m_sinceLast.start();
    m_waitedAtLast = waitedForACoreMs();
}

void Heartbeat::restart()
{
    m_longest = 0;
    m_sinceLast.restart();
    m_waitedAtLast = waitedForACoreMs();
}

qint64 Heartbeat::longestGapMs() const
{
    // A stretch still going on counts too.
    return std::max(m_longest, m_sinceLast.elapsed() - (waitedForACoreMs() - m_waitedAtLast));
}

void Heartbeat::beat()
{
    const qint64 waited = waitedForACoreMs();
    // A beat 30 ms after the last, 12 of them spent waiting for a core, counts as a gap of 18.
    m_longest = std::max(m_longest, m_sinceLast.restart() - (waited - m_waitedAtLast));
    m_waitedAtLast = waited;
}

void returnFreedMemoryPromptly()
{
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

qint64 residentBytes()
{
    malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field is the resident size in pages, hence the multiplication.
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

bool pictureMoves(players::PlayerPane &pane, int timeoutMs)
{
    const QImage before = videoPixels(pane);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        QTest::qWait(50);
        if (videoPixels(pane) != before)
            return true;
    }
    return false;
}

} // namespace robustness
