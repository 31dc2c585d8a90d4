// The link's offsets, speed, time scales and loop: a pane's offset set or nudged and the pane brought
// there without a jump, one speed for every linked pane, each pane's clock on its time scale, and a
// loop that comes round in every pane together.
#include "link/panelink.h"

#include "link/linktiming.h"

#include <QScopedValueRollback>
#include <QSignalBlocker>

#include <chrono>
#include <cmath>

namespace players {

namespace {

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A loop come round waits this often for the panes to stand on its start, and this many times at
// most before it lets them go on as they are.
constexpr int kRoundPollMs = 10;
constexpr int kRoundPolls = 300;
// A nudge's trim shows in the pane's position once the sound already handed on has played: the
// follow rule leaves the pane alone until then, and a little after.
constexpr int kNudgeShownMs = int(link::kTrimShowsAfterSeconds * 1000) + 100;
// How long the follow rule measures a nudged pane before what is left of the move is judged, and
// the share of a frame left that a second trim takes up.
constexpr int kNudgeMeasuredMs = 250;
constexpr double kNudgeLeftOver = 0.25;

} // namespace

void PaneLink::connectTiming(Member &m)
{
    PlayerPane *pane = m.pane.pane();
    const int number = pane->number();
    pane->setOffsetReader([this, &m] { return m.offset; });
    connect(pane, &PlayerPane::offsetNudged, this, [this, &m, number](double by) { setOffset(number, m.offset + by); });
    connect(pane, &PlayerPane::offsetTyped, this,
            [this, number](double seconds) { setOffset(number, link::toMillisecond(seconds)); });
    // A pane's clock on a new scale: the others keep their time, and it is brought to its own.
    connect(pane, &PlayerPane::timeScaleChanged, this, [this, &m] {
        if (!m.linked || m_placing)
            return;
        keepOthersStill(m);
        m.drift = 0.0;
        m.soughtTo.reset();
        follow();
    });
}

void PaneLink::setUpTiming()
{
    m_roundTimer.setInterval(kRoundPollMs);
    connect(&m_roundTimer, &QTimer::timeout, this, &PaneLink::goOnFromLoop);
}

double PaneLink::scaleOf(const Member &m) const
{
    const double scale = m.pane.pane() ? m.pane.pane()->timeScale() : 1.0;
    return scale > 0 ? scale : 1.0;
}

double PaneLink::targetOf(const Member &m, double common) const
{
    return link::scaledTarget(common, m.offset, scaleOf(m));
}

double PaneLink::commonAt(const Member &m, double time) const
{
    return link::commonTimeOf(time, m.offset, scaleOf(m));
}

void PaneLink::setOffset(int number, double seconds)
{
    if (number >= 1 && number <= int(m_members.size()))
        setOffset(number, seconds, scaleOf(member(number)));
}

void PaneLink::setOffset(int number, double seconds, double timeScale)
{
    if (number < 1 || number > int(m_members.size()) || !std::isfinite(seconds) || !std::isfinite(timeScale) ||
        !(timeScale > 0))
        return;
    Member &m = member(number);
    if (!m.pane.holdsFile())
        return;
    if (!isOn()) {
        // Only the pane given an offset comes in with the ones linked already (none, when off):
        // the link is turned on without turned(), which would take in every pane.
        for (Member &other : m_members)
            other.leftLink = &other != &m;
        const QSignalBlocker quiet(&m_linkAction);
        m_linkAction.setChecked(true);
        m_followTimer.start();
    }
    const bool wasLinked = m.linked;
    // How far on in its clip the pane is to be from where it plays now.
    const double common = commonTime(m);
    const double by = link::scaledTarget(common, seconds, timeScale) - targetOf(m, common);
    m.offset = seconds;
    {
        const QScopedValueRollback placing(m_placing, true);
        m.pane.pane()->setTimeScale(timeScale);
    }
    // Its loop is a span of the others' time: it moves with the pane's offset.
    if (PlayerPane *pane = m.pane.pane(); wasLinked && pane->loop().isSet())
        pane->setLoop(frametime::movedBy(pane->loop(), by));
    m.leftLink = false;
    m.waiting = false;
    m.soughtTo.reset();
    m.drift = 0.0;
    refresh();
    keepOthersStill(m);
    // A pane that joins now is placed by the follow rule; one already in step is moved by as much.
    if (wasLinked)
        bringToOffset(m, by);
    else
        follow();
}

// The pane whose place changes is not the one the others follow: they stay where they are.
void PaneLink::keepOthersStill(Member &moved)
{
    if (clock() != &moved && m_clock)
        return;
    for (Member &other : m_members)
        if (&other != &moved && other.linked) {
            m_clock = &other;
            return;
        }
}

void PaneLink::bringToOffset(Member &m, double by, bool correcting)
{
    Member *c = clock();
    if (!c || c == &m || m_starting || m_movingFreely)
        return;
    if (!runs(*c)) {
        // Standing still: sought exactly to the frame for its new time.
        putFollowersOnClockFrame();
        releasePicturesWhenSettled();
        return;
    }
    if (!runs(m) || !m.pane.settled())
        return follow(); // waiting for its time, or ended: the follow rule places it
    const double rate = m.pane.pane()->speed() * scaleOf(m);
    // As far as it is from its new place now: the follow rule leaves a pane up to half a frame off,
    // and the nudge takes that up too, where the readings agree with the move asked for. Where it
    // is is its drift, smoothed over the last turns: one reading is off by ten milliseconds now and
    // then, and a one-frame nudge taken from one landed a third of a frame past its place.
    const double away = by - m.drift * rate;
    const double frame = m.pane.framesPerSecond() > 0 ? 1.0 / m.pane.framesPerSecond() : link::kInStepSeconds;
    const double move = std::abs(away - by) < frame ? away : by;
    const std::optional<link::NudgeTrim> nudge = link::nudgeTrim(move, rate);
    if (!nudge) {
        // Too far to make up by a trim: sought there, at its own speed.
        trimTo(m, 1.0);
        m.pane.showFrameAt(link::reachable(m.pane.clip(), targetOf(m, commonTime(*c))));
        return;
    }
    if (nudge->milliseconds == 0)
        return;
    const int nudgeNumber = ++m.nudges;
    m.nudging = true;
    link::NudgeRun run;
    run.nudge = *nudge;
    run.by = move;
    run.rate = rate;
    run.started = run.lastAt = steadySeconds();
    stepNudge(m, nudgeNumber, run, correcting);
}

// One step of a nudge's trim; the next one comes kNudgeStepMs on, timed precisely. A turn that comes
// late under load ran the last step on, and the next one takes that up.
void PaneLink::stepNudge(Member &m, int nudgeNumber, link::NudgeRun run, bool correcting)
{
    if (m.nudges != nudgeNumber)
        return;
    if (const std::optional<double> trim = link::nextNudgeTrim(run, steadySeconds(), link::kNudgeStepMs / 1000.0)) {
        trimTo(m, *trim);
        QTimer::singleShot(link::kNudgeStepMs, Qt::PreciseTimer, this,
                           [this, &m, nudgeNumber, run, correcting] { stepNudge(m, nudgeNumber, run, correcting); });
        return;
    }
    trimTo(m, 1.0);
    QTimer::singleShot(kNudgeShownMs, this, [this, &m, nudgeNumber, correcting] {
        if (m.nudges != nudgeNumber)
            return;
        endNudge(m, nudgeNumber, correcting);
    });
}

// A nudge's trim has shown: the follow rule takes the pane back, going on from where it is now (from
// nothing, its smoothing takes the better part of a second to see what the trim left). A trim's
// move comes through the sound output in its chunks, so it lands up to two thirds of a frame short
// or past now and then: once the follow rule has measured where the pane is, what is left is taken
// up by one more such trim, not by its gentle ones over 2 s.
void PaneLink::endNudge(Member &m, int nudgeNumber, bool correcting)
{
    m.nudging = false;
    const Member *c = clock();
    const double rate = m.pane.pane() ? m.pane.pane()->speed() * scaleOf(m) : 1.0;
    m.drift = c && c != &m && rate > 0 ? (m.pane.playsAt() - targetOf(m, commonTime(*c))) / rate : 0.0;
    if (correcting)
        return;
    QTimer::singleShot(kNudgeMeasuredMs, this, [this, &m, nudgeNumber] {
        const double frame = m.pane.framesPerSecond() > 0 ? 1.0 / m.pane.framesPerSecond() : link::kInStepSeconds;
        const double rate = m.pane.pane() ? m.pane.pane()->speed() * scaleOf(m) : 1.0;
        if (m.nudges == nudgeNumber && m.linked && !m.nudging && std::abs(m.drift * rate) > frame * kNudgeLeftOver)
            bringToOffset(m, 0.0, true);
    });
}

// The follow rule's times in seconds of the steady clock: a pane played at twice the speed makes up
// twice as much of its clip by a trim, and its frames come twice as often.
link::FollowInput PaneLink::onSteadyClock(link::FollowInput in, const Member &m) const
{
    const double rate = m.pane.pane()->speed() * scaleOf(m);
    if (!(rate > 0) || rate == 1.0)
        return in;
    in.target /= rate;
    in.position /= rate;
    in.clip.duration /= rate;
    in.clip.framesPerSecond *= rate;
    in.framesPerSecond *= rate;
    // The catch-up moves a picture on by up to its longest in the clip's own seconds: at twice the
    // speed, half as long on the steady clock. Left at the whole of it, a pane 0.1-0.2 s off at 2x
    // was the catch-up's by the follow rule and too far off for the catch-up, and stayed so.
    in.caughtUpBelow /= rate;
    return in;
}

// One speed for every linked pane: the clock's.
void PaneLink::keepOneSpeed()
{
    const Member *c = clock();
    if (!c)
        return;
    const double speed = c->pane.pane()->speed();
    for (Member &m : m_members)
        if (m.linked && m.pane.pane()->speed() != speed)
            m.pane.apply(PaneIntent::SetSpeed, speed);
}

bool PaneLink::isTimingIntent(PaneIntent intent)
{
    switch (intent) {
    case PaneIntent::SetSpeed:
    case PaneIntent::LoopStart:
    case PaneIntent::LoopEnd:
    case PaneIntent::LoopClear:
    case PaneIntent::LoopRound:
        return true;
    default:
        return false;
    }
}

void PaneLink::intendedTiming(Member &from, PaneIntent intent, double value)
{
    switch (intent) {
    case PaneIntent::SetSpeed:
        // Each pane's trim is on top of its speed, and goes on as it was.
        for (Member &m : m_members)
            if (m.linked)
                m.pane.apply(intent, value);
        break;
    case PaneIntent::LoopStart:
    case PaneIntent::LoopEnd:
    case PaneIntent::LoopClear: {
        // The same span of common time in every linked pane, each at its offset.
        const double common = commonAt(from, value);
        for (Member &m : m_members)
            if (m.linked)
                m.pane.apply(intent, targetOf(m, common));
        break;
    }
    case PaneIntent::LoopRound:
        comeRound(from, value);
        break;
    default:
        break;
    }
}

// The first linked pane to reach its loop's end takes them all round: every pane stands on the
// frame for the loop's start, and once all do they start together from there, as a linked Play
// from standing does.
void PaneLink::comeRound(Member &from, double start)
{
    if (m_comingRound)
        return;
    m_comingRound = true;
    m_roundMoves = true;
    intended(from, PaneIntent::Pause, 0.0);
    intended(from, PaneIntent::SeekTo, start);
    m_roundMoves = false;
    m_roundPolls = 0;
    m_roundTimer.start();
}

void PaneLink::goOnFromLoop()
{
    Member *c = clock();
    if (!m_comingRound || !c) {
        m_roundTimer.stop();
        return;
    }
    bool standing = true;
    for (const Member &m : m_members)
        if (m.linked && (runs(m) || !m.pane.settled()))
            standing = false;
    if (!standing && ++m_roundPolls < kRoundPolls)
        return;
    m_roundTimer.stop();
    m_roundMoves = true;
    intended(*c, PaneIntent::Play, 0.0);
    m_roundMoves = false;
    m_comingRound = false;
}

} // namespace players
