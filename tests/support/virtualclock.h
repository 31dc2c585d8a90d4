#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QList>
#include <QTest>

#include <atomic>
#include <map>
#include <optional>

namespace testing {

// An event dispatcher for a test without sockets or windows, whose clock only moves when there is
// nothing left to do: posted events are delivered first, then the timers that are due, and then the
// clock jumps straight to the next timer's time and fires it. Timers fire in the order and at the
// times they would on a real clock, so a test of a three-second wait takes no three seconds, and can
// still tell when each timer fired (now()).
//
// Each jump returns from processEvents() as if nothing had happened, so that QTRY_ and qWait()
// check their condition after every step of the clock and never run it on unchecked.
class VirtualClock final : public QAbstractEventDispatcher {
    Q_OBJECT

public:
    VirtualClock() = default;

    // The clock for the main thread; installed by FOURPLAYERS_VIRTUAL_CLOCK_MAIN.
    static VirtualClock &instance();

    // Milliseconds on this clock since it was made.
    qint64 now() const { return m_now; }
    // Runs the clock on by that many milliseconds, firing every timer due meanwhile, in order: a
    // test's wait for time itself to pass, where nothing is to be waited for.
    void runFor(qint64 ms);

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
    void registerSocketNotifier(QSocketNotifier *notifier) override;
    void unregisterSocketNotifier(QSocketNotifier *notifier) override;
    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject *object) override;
    QList<TimerInfo> registeredTimers(QObject *object) const override;
    int remainingTime(int timerId) override;
    void wakeUp() override { m_posted = true; }
    void interrupt() override { m_posted = true; }

private:
    struct Timer {
        QObject *object;
        qint64 interval;
        Qt::TimerType type;
        qint64 due;
        quint64 order; // of starting, for timers due at the same time
    };
    // Fires each timer due by now once, earliest first. True when any fired.
    bool fireDue();
    // The time the next timer is due at; nothing when there is none.
    std::optional<qint64> nextDue() const;

    std::map<int, Timer> m_timers;
    qint64 m_now = 0;
    quint64 m_started = 0;
    std::atomic<bool> m_posted{false};
};

} // namespace testing

// A test's main() for a QCoreApplication whose main thread runs on a VirtualClock.
#define FOURPLAYERS_VIRTUAL_CLOCK_MAIN(TestObject)                                                                   \
    int main(int argc, char *argv[])                                                                                 \
    {                                                                                                                \
        QCoreApplication::setEventDispatcher(new testing::VirtualClock);                                             \
        QCoreApplication app(argc, argv);                                                                            \
        TestObject test;                                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                   \
        return QTest::qExec(&test, argc, argv);                                                                      \
    }
