// When a moved picture has settled: each row plays the engine's part against the tracker, and
// mpv's, as a script of what happens, then reads what the pane would see. The deadline of a move
// that mpv never answers runs on the test's own clock (support/virtualclock.h).
#include "engine/mpv/movetracker.h"
#include "engine/mpv/moves.h"
#include "support/virtualclock.h"

#include <QtTest>

#include <optional>

using players::MoveDeadline;
using players::MoveTracker;
using players::TimerDeadline;
using testing::VirtualClock;

namespace {

// A deadline that passes only when the script says so, and only if it was armed.
class ScriptedDeadline final : public MoveDeadline {
public:
    void arm(std::chrono::milliseconds after) override { m_armedFor = after; }
    void disarm() override { m_armedFor.reset(); }
    std::optional<std::chrono::milliseconds> armedFor() const { return m_armedFor; }

private:
    std::optional<std::chrono::milliseconds> m_armedFor;
};

// The engine's side, as MpvEngine drives the tracker, and a record of what it sent to mpv. Its
// deadline passes when the script says so, and only if it was armed; or, given one, by its own
// clock.
class Engine {
public:
    Engine() : moves(deadline) {}
    explicit Engine(MoveDeadline &own) : moves(own) {}

    ScriptedDeadline deadline;
    MoveTracker moves;
    QStringList sent;  // "seek", "step", "back": the commands sent to mpv, in order
    int settledCount = 0;
    double position = 0.0;

    // One line of the script: what the user or mpv does.
    void play(const QString &line)
    {
        const QStringList words = line.split(' ');
        const QString &what = words.at(0);
        const double value = words.size() > 1 ? words.at(1).toDouble() : 0.0;
        if (what == "seek") {
            moves.seekSent();
            sent << "seek";
        } else if (what == "step" || what == "back") {
            if (!moves.queueStep(what == "step"))
                sendStep(what == "step");
        } else if (what == "answer" || what == "refuse") {
            readTimeIf(moves.seekAnswered(what == "refuse"));
        } else if (what == "restart") {
            readTimeIf(moves.restarted());
        } else if (what == "deadline") {
            if (deadline.armedFor()) // a timer that was never started never runs out
                deadlinePassed();
        } else if (what == "frame") {
            if (moves.frameDrawn())
                m_stepTimeAsked = moves.number();
        } else if (what == "time") { // mpv answers the oldest time read asked once a move was over
            if (!m_timeAsked.isEmpty() && moves.timeRead(m_timeAsked.takeFirst())) {
                position = value;
                settle();
            }
        } else if (what == "steptime") { // mpv answers the time read when a frame was drawn
            if (const std::optional<std::uint64_t> move = std::exchange(m_stepTimeAsked, std::nullopt);
                move && moves.stepTimeRead(*move, value)) {
                position = value;
                settle();
            }
        } else if (what == "open") { // another file
            moves.reset();
        } else if (what == "told") { // mpv tells a changed time-pos
            position = value;
            if (moves.stepTimeTold(value))
                settle();
        } else {
            QFAIL(qPrintable("no such line in a script: " + line));
        }
    }

    void deadlinePassed() { readTimeIf(moves.timedOut()); }
    bool asksTime() const { return !m_timeAsked.isEmpty(); }

private:
    void sendStep(bool forward)
    {
        if (forward) {
            moves.stepForwardSent(position);
            sent << "step";
        } else {
            moves.seekSent();
            sent << "back";
        }
    }
    void readTimeIf(bool asked)
    {
        if (asked)
            m_timeAsked << moves.number();
    }
    void settle()
    {
        if (const std::optional<bool> next = moves.settle())
            sendStep(*next);
        else
            ++settledCount;
    }

    QList<std::uint64_t> m_timeAsked;
    std::optional<std::uint64_t> m_stepTimeAsked;
};

} // namespace

class MoveTrackerTest : public QObject {
    Q_OBJECT

private slots:
    void pictureSettlesAsMpvAnswers_data();
    void pictureSettlesAsMpvAnswers();
    void everyMoveIsWaitedOnForAtMostItsDeadline_data();
    void everyMoveIsWaitedOnForAtMostItsDeadline();
    void aMoveMpvNeverShowsSettlesThreeSecondsOn_data();
    void aMoveMpvNeverShowsSettlesThreeSecondsOn();
    void anExactSeekAimsAtTheFrameThatPlays_data();
    void anExactSeekAimsAtTheFrameThatPlays();
    void aStepThatLandedAmissIsMended_data();
    void aStepThatLandedAmissIsMended();
};

void MoveTrackerTest::pictureSettlesAsMpvAnswers_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<bool>("settled");
    QTest::addColumn<int>("settledCount"); // times the pane was told that the picture settled
    QTest::addColumn<double>("position");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("a seek settles at the time read once mpv shows its frame")
        << QStringList{"seek", "answer", "restart", "time 4.2"} << true << 1 << 4.2 << QStringList{"seek"};
    QTest::newRow("a seek mpv took in but has not shown is under way")
        << QStringList{"seek", "answer"} << false << 0 << 0.0 << QStringList{"seek"};
    QTest::newRow("mpv's answer to a seek is not its picture: no time is read for it")
        << QStringList{"seek", "answer", "time 4.2"} << false << 0 << 0.0 << QStringList{"seek"};
    QTest::newRow("a restart during a step forward is not the step's")
        << QStringList{"step", "restart", "time 0.0"} << false << 0 << 0.0 << QStringList{"step"};
    QTest::newRow("a move settles once, however many of its times are read")
        << QStringList{"seek", "answer", "deadline", "restart", "time 1.0", "time 1.0"} << true << 1 << 1.0
        << QStringList{"seek"};
    QTest::newRow("another file drops the steps that waited")
        << QStringList{"seek", "step", "back", "back", "open", "seek", "answer", "answer", "restart", "time 1.0"} << true << 1
        << 1.0 << QStringList{"seek", "seek"};
    QTest::newRow("a seek mpv refused settles at once, where the picture is")
        << QStringList{"seek", "refuse", "time 1.5"} << true << 1 << 1.5 << QStringList{"seek"};
    QTest::newRow("a refused seek behind one still unanswered waits for that one")
        << QStringList{"seek", "seek", "refuse", "time 1.5"} << false << 0 << 0.0 << QStringList{"seek", "seek"};
    QTest::newRow("a frame shown before the last seek's answer is not the last seek's")
        << QStringList{"seek", "seek", "answer", "restart", "time 1.0"} << false << 0 << 0.0
        << QStringList{"seek", "seek"};
    QTest::newRow("two seeks settle once, at the last one's frame")
        << QStringList{"seek", "seek", "answer", "answer", "restart", "time 7.0"} << true << 1 << 7.0
        << QStringList{"seek", "seek"};
    QTest::newRow("the time read for a seek since overtaken is not the picture's")
        << QStringList{"seek", "answer", "restart", "seek", "time 1.0"} << false << 0 << 0.0
        << QStringList{"seek", "seek"};
    QTest::newRow("a step forward settles once mpv tells a new time")
        << QStringList{"seek", "answer", "restart", "time 2.0", "step", "told 2.0", "told 2.04"} << true << 2
        << 2.04 << QStringList{"seek", "step"};
    QTest::newRow("a step forward is under way while the time told is the one it left")
        << QStringList{"seek", "answer", "restart", "time 2.0", "step", "told 2.0"} << false << 1 << 2.0
        << QStringList{"seek", "step"};
    // mpv tells a changed time-pos only when it differs from the one it told last: after steps
    // back, the step forward's time may be the one told before them, and never told again.
    QTest::newRow("a step after back-steps settles at its frame's time, read as it is drawn")
        << QStringList{"back", "answer", "restart", "time 1.96", "back", "answer", "restart", "time 1.92", "step",
                       "frame", "steptime 1.96"}
        << true << 3 << 1.96 << QStringList{"back", "back", "step"};
    QTest::newRow("a frame drawn during a step forward that has not moved yet is not the step's")
        << QStringList{"step", "frame", "steptime 0.0"} << false << 0 << 0.0 << QStringList{"step"};
    QTest::newRow("a frame drawn during a seek asks for no time of a step")
        << QStringList{"seek", "frame", "steptime 3.0"} << false << 0 << 0.0 << QStringList{"seek"};
    QTest::newRow("the time of a step since overtaken is not the picture's")
        << QStringList{"step", "frame", "seek", "steptime 0.04"} << false << 0 << 0.0
        << QStringList{"step", "seek"};
    QTest::newRow("steps asked for during a seek are each sent once it settles")
        << QStringList{"seek", "step", "step", "answer", "restart", "time 1.0", "told 1.04", "told 1.08"} << true
        << 1 << 1.08 << QStringList{"seek", "step", "step"};
    QTest::newRow("a step back asked for during a seek is sent as one once it settles")
        << QStringList{"seek", "back", "answer", "restart", "time 1.0"} << false << 0 << 1.0
        << QStringList{"seek", "back"};
    QTest::newRow("and once that step back settles, nothing more is sent")
        << QStringList{"seek", "back", "answer", "restart", "time 1.0", "answer", "restart", "time 0.96"} << true << 1
        << 0.96 << QStringList{"seek", "back"};
    QTest::newRow("a step forward and one back during a seek come to nothing")
        << QStringList{"seek", "step", "back", "answer", "restart", "time 1.0"} << true << 1 << 1.0
        << QStringList{"seek"};
}

void MoveTrackerTest::pictureSettlesAsMpvAnswers()
{
    QFETCH(QStringList, script);
    Engine engine;
    for (const QString &line : script)
        engine.play(line);
    QTEST(engine.moves.isSettled(), "settled");
    QTEST(engine.settledCount, "settledCount");
    QTEST(engine.position, "position");
    QTEST(engine.sent, "sent");
}

void MoveTrackerTest::everyMoveIsWaitedOnForAtMostItsDeadline_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<bool>("armed"); // at the end of the script
    QTest::addColumn<bool>("settled");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("a seek under way is on the clock") << QStringList{"seek", "answer"} << true << false
                                                       << QStringList{"seek"};
    QTest::newRow("a step forward under way is on the clock") << QStringList{"step"} << true << false
                                                               << QStringList{"step"};
    QTest::newRow("a settled seek is off it") << QStringList{"seek", "answer", "restart", "time 1.0"} << false
                                              << true << QStringList{"seek"};
    QTest::newRow("a seek mpv never answers settles where it is once the deadline passes")
        << QStringList{"seek", "deadline", "time 0.5"} << false << true << QStringList{"seek"};
    QTest::newRow("a step mpv drops settles once the deadline passes")
        << QStringList{"step", "frame", "deadline", "time 0.0"} << false << true << QStringList{"step"};
    QTest::newRow("steps waiting on a move that timed out are dropped")
        << QStringList{"seek", "step", "step", "deadline", "time 0.5"} << false << true << QStringList{"seek"};
    QTest::newRow("a late answer to a seek given up on is not taken for the next seek's picture")
        << QStringList{"seek", "deadline", "time 0.5", "seek", "answer", "answer", "time 2.0"} << true << false
        << QStringList{"seek", "seek"};
    QTest::newRow("a seek answered late after its deadline settles once")
        << QStringList{"seek", "deadline", "time 0.5", "answer", "restart"} << false << true
        << QStringList{"seek"};
}

void MoveTrackerTest::everyMoveIsWaitedOnForAtMostItsDeadline()
{
    QFETCH(QStringList, script);
    QFETCH(bool, armed);
    Engine engine;
    for (const QString &line : script)
        engine.play(line);
    QCOMPARE(engine.deadline.armedFor().has_value(), armed);
    if (armed)
        QCOMPARE(*engine.deadline.armedFor(), MoveTracker::kLongestMove);
    QTEST(engine.moves.isSettled(), "settled");
    QTEST(engine.sent, "sent");
}

// Linked pictures are held until every pane has settled: a move mpv never shows must settle by
// itself, on the clock, three seconds after it began, and not before.
void MoveTrackerTest::aMoveMpvNeverShowsSettlesThreeSecondsOn_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("a seek mpv never answers") << QStringList{"seek"} << QStringList{"seek"};
    QTest::newRow("a seek mpv took in but never showed") << QStringList{"seek", "answer"} << QStringList{"seek"};
    QTest::newRow("a step mpv drops") << QStringList{"step", "frame"} << QStringList{"step"};
    QTest::newRow("a step back mpv drops") << QStringList{"back", "answer"} << QStringList{"back"};
    QTest::newRow("steps waiting on a seek never shown are dropped with it")
        << QStringList{"seek", "step", "back", "step"} << QStringList{"seek"};
}

void MoveTrackerTest::aMoveMpvNeverShowsSettlesThreeSecondsOn()
{
    QFETCH(QStringList, script);
    Engine *engine = nullptr;
    std::optional<qint64> passedAt;
    TimerDeadline deadline([&] {
        passedAt = VirtualClock::instance().now();
        engine->deadlinePassed();
    });
    Engine moving(deadline);
    engine = &moving;

    const qint64 begun = VirtualClock::instance().now();
    for (const QString &line : script)
        moving.play(line);
    QVERIFY(!moving.moves.isSettled());
    // Ten seconds on the test's clock, at most: it jumps from one timer to the next.
    QTimer givingUp;
    givingUp.setSingleShot(true);
    givingUp.start(10000);
    while (!passedAt && givingUp.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QVERIFY2(passedAt, "the move was never given up on");
    QCOMPARE(*passedAt - begun, qint64(3000));
    QVERIFY(moving.asksTime());
    moving.play("time 0.5");
    QVERIFY(moving.moves.isSettled());
    QCOMPARE(moving.settledCount, 1);
    QTEST(moving.sent, "sent");
}

// mpv's exact seek shows the first frame that begins at its target, or up to 5 ms before it, or
// after it: the target is put where the frame that plays at a time is the first such frame.
void MoveTrackerTest::anExactSeekAimsAtTheFrameThatPlays_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("framesPerSecond"); // 0: not known
    QTest::addColumn<double>("to");

    // 25 frames a second: the frame that plays at 1.01 began at 1.0; one just after it at 1.04.
    QTest::newRow("between two frames: the earlier one") << 1.01 << 25.0 << 0.9755;
    QTest::newRow("on a frame's start: that frame") << 1.0 << 25.0 << 0.9655;
    QTest::newRow("60 frames a second") << 2.0 << 60.0 << 1.9888333333;
    QTest::newRow("a slide every two seconds") << 3.0 << 0.5 << 1.0055;
    QTest::newRow("one frame a second") << 3.5 << 1.0 << 2.5055;
    QTest::newRow("the rate not known: the time itself") << 1.01 << 0.0 << 1.01;
    QTest::newRow("before the first frame ends: the start") << 0.02 << 25.0 << 0.0;
    QTest::newRow("a rate too high to tell: the time itself") << 1.0 << 500.0 << 1.0;
}

void MoveTrackerTest::anExactSeekAimsAtTheFrameThatPlays()
{
    QFETCH(double, seconds);
    QFETCH(double, framesPerSecond);
    QFETCH(double, to);
    const double aim = players::frameSeekTarget(seconds, framesPerSecond);
    QVERIFY2(qAbs(aim - to) < 1e-9, qPrintable(QString::number(aim, 'g', 12)));
    // A step by seek to the frame after the one shown aims past that one's own start and its 5 ms.
    QVERIFY(players::nextFrameSeekTarget(seconds) > seconds + 0.005);
    QVERIFY(players::nextFrameSeekTarget(seconds) < seconds + 0.01);
}

Q_DECLARE_METATYPE(std::optional<double>)

// Where mpv's own frame step landed, against where it was for: one frame on or back from the frame
// it went from. Anywhere else, an exact seek shows that frame.
void MoveTrackerTest::aStepThatLandedAmissIsMended_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("at");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<double>("framesPerSecond");
    QTest::addColumn<std::optional<double>>("aim");
    const double frame = 1.0 / 60;
    const std::optional<double> none;
    QTest::newRow("on by one: as it is") << 7.0 << 7.0 + frame << true << 60.0 << none;
    QTest::newRow("on by two, a frame dropped: to the next") << 7.0 << 7.0 + 2 * frame << true << 60.0
                                                             << std::optional<double>(players::nextFrameSeekTarget(7.0));
    QTest::newRow("on, and nowhere (the end): as it is") << 7.0 << 7.0 << true << 60.0 << none;
    QTest::newRow("back by one: as it is") << 7.0 << 7.0 - frame << false << 60.0 << none;
    QTest::newRow("back, and stood: to the one before") << 7.0 << 7.0 << false << 60.0
                                                        << std::optional<double>(players::frameSeekTarget(7.0 - frame, 60.0));
    QTest::newRow("back by two: to the one before") << 7.0 << 7.0 - 2 * frame << false << 60.0
                                                    << std::optional<double>(players::frameSeekTarget(7.0 - frame, 60.0));
    QTest::newRow("back from the first frame: as it is") << 0.0 << 0.0 << false << 60.0 << none;
    QTest::newRow("the rate not known: as it is") << 7.0 << 7.5 << true << 0.0 << none;
    // A longer frame of a variable rate, one step on: the next frame is where it is.
    QTest::newRow("on past a long frame: to the next, the same") << 7.0 << 7.0 + 3 * frame << true << 60.0
                                                                 << std::optional<double>(players::nextFrameSeekTarget(7.0));
}

void MoveTrackerTest::aStepThatLandedAmissIsMended()
{
    QFETCH(double, from);
    QFETCH(double, at);
    QFETCH(bool, forward);
    QFETCH(double, framesPerSecond);
    QFETCH(std::optional<double>, aim);
    const std::optional<double> mended = players::stepMended(from, at, forward, framesPerSecond);
    QCOMPARE(mended.has_value(), aim.has_value());
    if (aim)
        QVERIFY2(qAbs(*mended - *aim) < 1e-9, qPrintable(QString::number(*mended, 'g', 12)));
}

FOURPLAYERS_VIRTUAL_CLOCK_MAIN(MoveTrackerTest)
#include "tst_movetracker.moc"
