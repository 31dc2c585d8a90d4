#include "link/panelink.h"

#include "link/linktiming.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace players {

namespace {

using link::FollowStep;
using link::pastEnd;
using link::reachable;
using link::showsFrameFor;

QString markFor(double offset)
{
    if (std::abs(offset) < 0.0005)
        return PaneLink::tr("linked");
    return PaneLink::tr("linked %1%2 s").arg(offset > 0 ? QStringLiteral("+") : QStringLiteral("\u2212"))
        .arg(std::abs(offset), 0, 'f', 3);
}

} // namespace

PaneLink::PaneLink(const std::array<PlayerPane *, 4> &panes, QObject *parent)
    : QObject(parent), m_linkAction(tr("Link panes")), m_alignAction(tr("Align panes here")),
      m_catchUp([this] { return playingTogether(); }, {link::kLinkCatchUpEveryMs, link::kLinkCatchUpRounds, 0, false, 0.0})
{
    m_linkAction.setObjectName(QStringLiteral("linkPanes"));
    m_linkAction.setCheckable(true);
    m_alignAction.setObjectName(QStringLiteral("alignPanes"));
    m_alignAction.setEnabled(false);
    connect(&m_linkAction, &QAction::toggled, this, &PaneLink::turned);
    connect(&m_alignAction, &QAction::triggered, this, &PaneLink::alignHere);
    m_followTimer.setInterval(kFollowIntervalMs);
    connect(&m_followTimer, &QTimer::timeout, this, &PaneLink::follow);
    // A caught-up pane's drift so far no longer holds.
    connect(&m_catchUp, &link::CatchUp::caughtUp, this, [this] {
        for (Member &m : m_members)
            m.drift = 0.0;
    });

    m_members.reserve(panes.size()); // never grows again: the connections below keep their members
    for (PlayerPane *pane : panes) {
        Member &m = m_members.emplace_back(*pane);
        pane->setLinkActions({&m_linkAction, &m_alignAction});
        connectTiming(m);
        connect(pane, &PlayerPane::intended, this,
                [this, &m](PaneIntent intent, double value) { intended(m, intent, value); });
        // A command of the window's on one pane is that pane's alone: it leaves, and shows it.
        connect(pane, &PlayerPane::leftLink, this, [this, &m] {
            m.letGo = true;
            refresh();
        });
        PlaybackEngine &engine = m.pane.engine();
        connect(&engine, &PlaybackEngine::stateChanged, this,
                [this, &m](PlaybackState state) { paneStateChanged(m, state); });
        // A pane whose seek or step has ended shows where it stands: the panes that stand still
        // are put on the clock's frame from what they show, never from where a move was aimed.
        connect(&engine, &PlaybackEngine::settled, this, [this, &m] {
            if (!m.linked)
                return;
            settlePaused();
            releasePicturesWhenSettled();
        });
    }
    setUpTiming();
}

int PaneLink::clockPane() const
{
    const Member *c = const_cast<PaneLink *>(this)->clock();
    return c ? c->pane.pane()->number() : 0;
}

void PaneLink::turned(bool on)
{
    for (Member &m : m_members)
        m.letGo = false;
    refresh();
    if (on) {
        // Offsets of zero until aligned: every pane goes to the clock's time.
        m_followTimer.start();
        follow();
    } else {
        endJointStart();
        m_followTimer.stop();
        m_catchUp.stop();
        releasePictures();
    }
}

void PaneLink::paneStateChanged(Member &m, PlaybackState state)
{
    if (state == PlaybackState::Opening || state == PlaybackState::Idle || state == PlaybackState::Failed) {
        // A new file, or none: it joins again with no offset once it holds a playable file.
        m.letGo = false;
        m.offset = 0.0;
        m.waiting = false;
    }
    const bool was = m.linked;
    refresh();
    if (!was && m.linked)
        follow();
}

void PaneLink::refresh()
{
    for (Member &m : m_members) {
        const bool linked = isOn() && !m.letGo && m.pane.holdsFile();
        if (linked != m.linked)
            m.pane.setTrimmed(linked);
        if (m.linked && !linked) {
            trimTo(m, 1.0);
            m.pane.holdPicture(false);
            m.waiting = false;
        }
        m.linked = linked;
        showMark(m);
    }
    holdOneSpeed();
    m_alignAction.setEnabled(std::count_if(m_members.begin(), m_members.end(), [](const Member &m) {
                                 return m.pane.holdsFile();
                             }) > 1);
}

void PaneLink::showMark(Member &m)
{
    m.pane.pane()->setLinked(m.linked, markFor(m.offset));
}

void PaneLink::alignHere()
{
    // Measured from the pane the user last acted on, or the first that holds a file: it reads zero.
    auto eligible = [](const Member &m) { return m.pane.holdsFile(); };
    const Member *reference = m_clock && eligible(*m_clock) ? m_clock : nullptr;
    for (const Member &m : m_members)
        if (!reference && eligible(m))
            reference = &m;
    if (!reference)
        return;
    // The reference reads zero: its common time is its own, on the scale of its clock.
    const double common = reference->pane.playsAt() / scaleOf(*reference);
    for (Member &m : m_members) {
        if (!eligible(m))
            continue;
        m.offset = m.pane.playsAt() - link::scaledTarget(common, 0.0, scaleOf(m));
        m.letGo = false;
        m.waiting = false;
    }
    if (isOn())
        refresh();
    else
        setOn(true);
}

PaneLink::Member *PaneLink::clock()
{
    if (m_clock && m_clock->linked)
        return m_clock;
    for (Member &m : m_members)
        if (m.linked)
            return &m;
    return nullptr;
}

double PaneLink::commonTime(const Member &m) const
{
    return commonAt(m, m.pane.playsAt());
}

void PaneLink::intended(Member &from, PaneIntent intent, double value)
{
    if (!from.linked) {
        from.pane.apply(intent, value);
        return;
    }
    if (isTimingIntent(intent))
        return intendedTiming(from, intent, value);
    // What the user does meanwhile ends a loop's coming round.
    if (!m_roundMoves)
        m_comingRound = false;
    m_clock = &from;
    // What the user does now sets the panes apart, or together, by itself.
    m_catchUp.stop();
    // Play again while they get ready to start together: they are starting already.
    if (intent == PaneIntent::Play && m_starting)
        return;
    // Paused or stopped meanwhile, none of them starts; anything else acts on playing panes.
    endJointStart(intent != PaneIntent::Pause && intent != PaneIntent::Stop);
    if (intent == PaneIntent::Play && !from.pane.plays())
        return playTogether(from);
    for (Member &m : m_members) {
        m.drift = 0.0;
        m.soughtTo.reset();
    }
    m_movingFreely = (intent == PaneIntent::Scan && value != 0.0) || intent == PaneIntent::Scrub;
    // Each pane decodes a seek's frame from its own keyframe, and they finish at different times:
    // their pictures wait for each other, and show the new time together.
    if (intent == PaneIntent::SeekTo || intent == PaneIntent::StepForward || intent == PaneIntent::StepBack)
        holdPictures();
    else
        releasePictures();
    // The clock goes first; the others are told where its time will be.
    from.pane.apply(intent, value);
    const bool toValue = intent == PaneIntent::SeekTo || intent == PaneIntent::Scrub;
    const double common = toValue ? commonAt(from, value) : commonTime(from);
    for (Member &m : m_members) {
        if (!m.linked || &m == &from)
            continue;
        const link::LinkedEngine &engine = m.pane;
        const double target = targetOf(m, common);
        const double to = reachable(engine.clip(), target);
        switch (intent) {
        case PaneIntent::Play:
            // Which of those that do not play now waits for its time is the follow rule's to tell.
            if (placeToPlay(m, common))
                engine.apply(PaneIntent::Play);
            break;
        case PaneIntent::SeekTo:
            seekFollower(m, to);
            if (target < 0.0)
                engine.pause();
            break;
        case PaneIntent::StepForward:
        case PaneIntent::StepBack: {
            // A clip of the same frame rate that stands on the clock's frame steps as fast as the
            // clock; any other is sought to the frame for the clock's new time once the clock has
            // settled there.
            const bool steps = link::sameFrames(from.pane.framesPerSecond(), engine.framesPerSecond()) &&
                               !engine.plays() && !m.waiting && engine.settled() &&
                               showsFrameFor(engine.clip(), engine.shownAt(), to);
            engine.apply(steps ? intent : PaneIntent::Pause);
            break;
        }
        case PaneIntent::Pause:
        case PaneIntent::Stop:
            engine.apply(intent);
            break;
        case PaneIntent::Scan:
            engine.apply(intent, value);
            break;
        case PaneIntent::Scrub:
            // As quickly as the dragged pane: each of its moves is one of every pane's.
            engine.apply(intent, to);
            break;
        default: // the timing's, handled above
            break;
        }
    }
    // Paused followers are put on the clock's frame as each pane settles, and at every turn.
}

// A follower about to play with the clock goes to the clock's common time, unless it is near enough
// to it already. Whether it plays now: a clip whose time has not come shows its first frame, one
// that has ended keeps its last.
bool PaneLink::placeToPlay(Member &m, double common)
{
    const link::LinkedEngine &engine = m.pane;
    const double target = targetOf(m, common);
    const double to = reachable(engine.clip(), target);
    if (std::abs(engine.playsAt() - to) > link::kPlaceBeyondSeconds || engine.state() == PlaybackState::Ended)
        engine.showFrameAt(to);
    return target >= 0.0 && !pastEnd(engine.clip(), target);
}

// Like the Play of intended(), but each pane that is to play is held until every one of them is
// ready to start at once.
void PaneLink::playTogether(Member &from)
{
    for (Member &m : m_members) {
        m.drift = 0.0;
        m.soughtTo.reset();
    }
    m_movingFreely = false;
    releasePictures();
    const double common = commonTime(from);
    QList<PlaybackEngine *> starting{&from.pane.engine()};
    from.pane.playHeld();
    for (Member &m : m_members) {
        if (!m.linked || &m == &from || !placeToPlay(m, common))
            continue;
        if (m.pane.plays()) {
            m.pane.apply(PaneIntent::Play);
            continue;
        }
        m.pane.playHeld();
        starting << &m.pane.engine();
    }
    m_starting = true;
    m_jointStart = new StartTogether(starting, this, StartTogether::Afterwards::Nothing);
    connect(m_jointStart, &StartTogether::released, this, [this] {
        m_starting = false;
        m_catchUp.start();
        follow();
    });
}

// A joint start still waiting ends: its panes are let go at once, or left held for what the user
// does next to take them.
void PaneLink::endJointStart(bool letGo)
{
    if (!std::exchange(m_starting, false))
        return;
    delete m_jointStart;
    if (!letGo)
        return;
    for (Member &m : m_members)
        if (m.linked)
            m.pane.release();
}

void PaneLink::holdPictures()
{
    for (Member &m : m_members)
        if (m.linked)
            m.pane.holdPicture(true);
    m_picturesHeld = true;
}

void PaneLink::releasePicturesWhenSettled()
{
    if (!m_picturesHeld)
        return;
    for (const Member &m : m_members)
        if (m.linked && !m.pane.settled())
            return;
    releasePictures();
}

void PaneLink::releasePictures()
{
    m_picturesHeld = false;
    for (Member &m : m_members)
        m.pane.holdPicture(false);
}

void PaneLink::seekFollower(Member &m, double to)
{
    m.soughtTo = to;
    m.pane.showFrameAt(to);
}

// The followers of a clock that stands still show the frame for its time. Only what a settled pane
// shows counts: one whose seek or step is under way reports where the move aims, or where it began.
// A seek or a step lost in a busy engine is mended here, as each pane settles and at every turn.
void PaneLink::settlePaused()
{
    Member *c = clock();
    if (!c || m_movingFreely || m_starting)
        return;
    if (c->pane.plays() || !c->pane.settled())
        return;
    const double common = commonAt(*c, c->pane.shownAt());
    for (Member &m : m_members) {
        if (!m.linked || &m == c)
            continue;
        const link::LinkedEngine &engine = m.pane;
        const double target = targetOf(m, common);
        m.waiting = target < 0.0;
        if (engine.plays()) {
            engine.pause();
            continue; // judged once it stands
        }
        if (!engine.settled())
            continue; // judged when it settles
        const double to = reachable(engine.clip(), target);
        // Once sought to a time, a pane whose clip cannot show that frame exactly is left there.
        if (showsFrameFor(engine.clip(), engine.shownAt(), to) || (m.soughtTo && std::abs(*m.soughtTo - to) < 1e-6))
            continue;
        seekFollower(m, to);
    }
}

// Right after a joint start: the linked panes that play now, each read by how far it is ahead of
// where the clock's time puts it. The catch-up brings the ones behind up to the one furthest ahead.
std::vector<link::CatchUp::Reading> PaneLink::playingTogether()
{
    std::vector<link::CatchUp::Reading> readings;
    Member *c = clock();
    if (!c || m_starting || m_movingFreely || !c->pane.plays())
        return readings;
    const double common = commonTime(*c);
    for (const Member &m : m_members) {
        const double target = targetOf(m, common);
        if (m.linked && m.pane.plays() && m.pane.settled() && target >= 0.0 && !pastEnd(m.pane.clip(), target))
            readings.push_back({m.pane, m.pane.playsAt() - target, m.pane.playsAt() - target});
    }
    return readings;
}

void PaneLink::trimTo(Member &m, double factor)
{
    m.pane.trim(factor);
    m.trim = factor;
}

void PaneLink::follow()
{
    Member *c = clock();
    if (!c || m_starting)
        return;
    if (!c->pane.plays()) {
        // A clip that ended before the others: the first one still playing keeps the time.
        if (c->pane.state() == PlaybackState::Ended) {
            for (Member &m : m_members)
                if (m.linked && m.pane.plays()) {
                    m_clock = c = &m;
                    break;
                }
        }
        if (!c->pane.plays()) {
            settlePaused();
            releasePicturesWhenSettled();
            return;
        }
    }
    if (m_movingFreely)
        return;
    const double common = commonTime(*c);
    for (Member &m : m_members) {
        if (!m.linked || &m == c || m.nudging)
            continue;
        const link::LinkedEngine &engine = m.pane;
        const double target = targetOf(m, common);
        const FollowStep step = link::follow(onSteadyClock({target, engine.clip(), engine.settled(), engine.plays(), engine.playsAt(),
                                              m.drift, std::max(engine.framesPerSecond(), c->pane.framesPerSecond()), m.trim}, m));
        m.drift = step.drift;
        switch (step.action) {
        case FollowStep::Action::Wait:
            // Its clip starts later: its first frame until its time comes.
            if (engine.plays() || !m.waiting) {
                engine.pause();
                engine.showFrameAt(0.0);
            }
            m.waiting = true;
            trimTo(m, 1.0);
            break;
        case FollowStep::Action::Leave:
            break; // ended: it keeps its last frame; or a seek under way: judged once it shows where it went
        case FollowStep::Action::Start:
            engine.showFrameAt(target);
            engine.apply(PaneIntent::Play);
            m.waiting = false;
            break;
        case FollowStep::Action::Seek:
            trimTo(m, 1.0);
            engine.showFrameAt(target);
            break;
        case FollowStep::Action::Trim:
        case FollowStep::Action::Recover:
            trimTo(m, step.trim);
            break;
        }
    }
}

} // namespace players
