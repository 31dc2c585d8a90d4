#include "link/panelink.h"

#include "link/linktiming.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace players {

namespace {

using link::FollowStep;
using link::pastEnd;
using link::reachable;
using link::showsFrameFor;

// The steady clock, in seconds, as the engines tell when a picture showed a time.
double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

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
      m_catchUp([this] { return playingTogether(); }, {link::kLinkCatchUpEveryMs, link::kLinkCatchUpRounds, 0, false, 0.0}),
      m_scan({steadySeconds, [this](double common) { stepScan(common); }})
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
        // The course sets the trim itself: trimTo() would end it.
        m.recovery = std::make_unique<link::Recovery>(
            [&m](double factor) {
                m.pane.trim(factor);
                m.trim = factor;
            },
            [&m](bool on) { m.pane.course(on); });
        // Landed: the follow rule judges it again from where it is, not from the drift before.
        connect(m.recovery.get(), &link::Recovery::landed, this, [&m] { m.drift = 0.0; });
        pane->setLinkActions({&m_linkAction, &m_alignAction});
        connectTiming(m);
        connect(pane, &PlayerPane::intended, this,
                [this, &m](PaneIntent intent, double value) { intended(m, intent, value); });
        // A command of the window's on one pane is that pane's alone: it leaves, and shows it.
        connect(pane, &PlayerPane::leftLink, this, [this, &m] {
            m.leftLink = true;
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
            putFollowersOnClockFrame();
            stepShownWhenSettled();
            releasePicturesWhenSettled();
            startTogetherWhenSettled();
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
        m.leftLink = false;
    refresh();
    if (on) {
        // Offsets of zero until aligned: every pane goes to the clock's time.
        m_followTimer.start();
        follow();
    } else {
        m_scan.stop();
        m_movingFreely = false;
        endJointStart();
        m_followTimer.stop();
        m_lastTurnAt.reset();
        m_catchUp.stop();
        releasePictures();
    }
}

void PaneLink::paneStateChanged(Member &m, PlaybackState state)
{
    if (state == PlaybackState::Opening || state == PlaybackState::Idle || state == PlaybackState::Failed) {
        // A new file, or none: it joins again with no offset once it holds a playable file.
        m.leftLink = false;
        m.offset = 0.0;
        m.waiting = false;
    }
    if (state != PlaybackState::Playing)
        m.standing = false; // taken over: paused, stopped, ended or given another file
    const bool was = m.linked;
    refresh();
    if (!was && m.linked)
        follow();
}

void PaneLink::refresh()
{
    for (Member &m : m_members) {
        const bool linked = isOn() && !m.leftLink && m.pane.holdsFile();
        if (linked != m.linked)
            m.pane.setTrimmed(linked);
        if (m.linked && !linked) {
            cancelJoin(m);
            trimTo(m, 1.0);
            m.pane.holdPicture(false);
            m.waiting = false;
            // Held standing for the others: it plays on, by itself.
            if (std::exchange(m.standing, false))
                m.pane.release();
            // Scanned with the others: its scan goes on, by itself.
            if (m_scan.isRunning() && m.pane.engine().isScanning())
                m.pane.apply(PaneIntent::Scan, m_scan.factor());
        }
        m.linked = linked;
        showMark(m);
    }
    keepOneSpeed();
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
        m.leftLink = false;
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
    for (Member &m : m_members)
        if (m.recovery->isActive())
            trimTo(m, 1.0);
    // A linked scan ends with whatever the user does next; the step under way still lands.
    const bool scanned = m_scan.isRunning();
    m_scan.stop();
    // Its button again, or Play: the panes go on from the step they show, together.
    if (scanned && (intent == PaneIntent::Play || (intent == PaneIntent::Scan && value == 0.0)))
        return endScanTogether(from, intent == PaneIntent::Play ? ScanEnd::Playing : ScanEnd::AsBefore);
    // Play again while they get ready to start together: they are starting already.
    if (intent == PaneIntent::Play && (m_starting || m_startWhenSettled))
        return;
    // Paused or stopped meanwhile, none of them starts; anything else acts on playing panes.
    endJointStart(intent != PaneIntent::Pause && intent != PaneIntent::Stop);
    m_startWhenSettled = false;
    // Held standing, they play as the user sees them: a scan or a dragged seek bar takes them on from
    // playing; every other move takes them over by itself, or holds them again.
    for (Member &m : m_members)
        if (std::exchange(m.standing, false) && (intent == PaneIntent::Scan || intent == PaneIntent::Scrub))
            m.pane.release();
    for (Member &m : m_members)
        cancelJoin(m);
    // A seek of playing panes is a start from where it lands.
    const bool seeksPlaying = intent == PaneIntent::SeekTo && from.pane.plays();
    if (intent == PaneIntent::Play && !from.pane.plays())
        return playTogether(from);
    if (intent == PaneIntent::Scan && value != 0.0)
        return scanTogether(from, value, scanned);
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
    // A scan ends where the clock stands: from there, playing panes start together.
    if (seeksPlaying || (intent == PaneIntent::Scan && value == 0.0 && from.pane.plays()))
        standThenStartTogether(from);
}

// Each engine ends a seek, or a scan, at moments of its own, and plays on from there: they came out
// of a move up to a third of a second apart, and a scan's end up to a second and a half. So the
// linked panes stand, go to the frames for the clock's time, and once every one shows its frame they
// start together, as from standing still.
void PaneLink::standThenStartTogether(Member &from, bool placed)
{
    m_clock = &from;
    holdPictures();
    // Held, not paused: they still play as the user sees them (their Pause buttons, what a screen
    // reader is told, the commands offered); only their pictures stand until they start together.
    for (Member &m : m_members)
        if (m.linked && m.pane.plays()) {
            m.pane.playHeld();
            m.standing = true;
        }
    // A pane sought starts a moment later than one that only stood (its sound is taken up again
    // from the new place): the clock, where a scan left it, is sought to the frame it shows too, so
    // that every pane starts alike. Left out, the others came in a fifth of a second after it.
    if (!placed && from.pane.settled())
        from.pane.showFrameAt(from.pane.shownAt());
    m_startWhenSettled = true;
    putFollowersOnClockFrame();
    startTogetherWhenSettled();
}

// A scan of linked panes is one move of them all: each engine, scanned by itself, stepped back or
// played ahead at moments of its own, and they came apart by a second and more while it ran. So they
// stand, and are sought a step at a time to the frames for one time; their pictures are held until
// every one shows its frame, and the step is shown in all of them at once.
void PaneLink::scanTogether(Member &from, double factor, bool turning)
{
    // From the step the panes went to last when the scan turns, else from where the clock plays now.
    const double common = turning ? m_scan.at() : commonTime(from);
    for (Member &m : m_members) {
        m.drift = 0.0;
        m.soughtTo.reset();
    }
    m_movingFreely = true;
    holdPictures();
    for (Member &m : m_members)
        if (m.linked)
            m.pane.scanStepped(factor);
    m_scan.start(factor, common);
}

// One step of a linked scan: every pane to its frame for that common time, the pictures held until
// all show theirs. A rewind ends at the clock's start, standing there, paused, as one pane's does; a
// fast forward at the clock's last frame, from where the panes play on.
void PaneLink::stepScan(double common)
{
    Member *c = clock();
    if (!c) {
        m_scan.stop();
        return;
    }
    const double factor = m_scan.factor();
    const double clockAt = targetOf(*c, common);
    const bool atStart = factor < 0.0 && clockAt <= 0.0;
    const bool atEnd = factor > 0.0 && pastEnd(c->pane.clip(), clockAt);
    if (atStart)
        common = commonAt(*c, 0.0);
    else if (atEnd)
        common = commonAt(*c, reachable(c->pane.clip(), clockAt));
    holdPictures();
    for (Member &m : m_members) {
        if (!m.linked)
            continue;
        const double target = targetOf(m, common);
        const double to = reachable(m.pane.clip(), target);
        m.waiting = target < 0.0;
        m.soughtTo = to;
        if (!m.pane.settled() || !showsFrameFor(m.pane.clip(), m.pane.shownAt(), to))
            m.pane.showFrameAt(to);
    }
    if (atStart || atEnd)
        return endScanTogether(*c, atStart ? ScanEnd::Paused : ScanEnd::AsBefore);
    stepShownWhenSettled(); // no pane had to move
}

void PaneLink::stepShownWhenSettled()
{
    if (!m_scan.awaitsShowing())
        return;
    for (const Member &m : m_members)
        if (m.linked && !m.pane.settled())
            return;
    releasePictures();
    m_scan.shown();
}

void PaneLink::endScanTogether(Member &from, ScanEnd how)
{
    m_scan.stop();
    m_clock = &from;
    m_movingFreely = false;
    for (Member &m : m_members) {
        m.drift = 0.0;
        if (!m.linked)
            continue;
        if (how == ScanEnd::Paused)
            m.pane.pause();
        else if (how == ScanEnd::AsBefore)
            m.pane.scanStepped(0.0);
        // To play, each is held where it stands, which ends its scan.
    }
    // They play on as a joint start: from the frames its steps put them on, each alike.
    if (how == ScanEnd::Playing || (how == ScanEnd::AsBefore && from.pane.plays()))
        return standThenStartTogether(from, true);
    putFollowersOnClockFrame();
    releasePicturesWhenSettled();
}

void PaneLink::startTogetherWhenSettled()
{
    Member *c = clock();
    if (!m_startWhenSettled || !c)
        return;
    for (const Member &m : m_members)
        if (m.linked && (!m.pane.settled() || runs(m)))
            return;
    const double common = commonAt(*c, c->pane.shownAt());
    for (const Member &m : m_members) {
        if (!m.linked || &m == c)
            continue;
        const double target = targetOf(m, common);
        const double to = reachable(m.pane.clip(), target);
        if (target >= 0.0 && !pastEnd(m.pane.clip(), target) && !showsFrameFor(m.pane.clip(), m.pane.shownAt(), to) &&
            !(m.soughtTo && std::abs(*m.soughtTo - to) < 1e-6))
            return; // still on its way there
    }
    m_startWhenSettled = false;
    playTogether(*c, true);
}

// A pane whose clip starts later waits on its first frame while the clock plays. It is primed as for
// a joint start (its sound output has run once, and it stands held at its start), and let go at the
// moment its time comes. Started only then, from a follow rule's turn, it came in a fifth of a second
// late, and was brought back over seconds.
void PaneLink::prepareToJoin(Member &m, double inSeconds)
{
    if (m.join == Member::Join::None) {
        m.pane.playHeld();
        m.join = Member::Join::Held;
    }
    // The moment is set at the last turns before it comes, from the clock's time then. A held pane's
    // picture moves a while after it is let go (its sound output starts again: 0.15 s with no sound
    // server), as the clock's did at its start: it is let go that much earlier, and shows its first
    // frame meanwhile, as it did while it waited.
    if (inSeconds * 1000.0 > 2 * kFollowIntervalMs)
        return;
    const double early = startsAfter().value_or(0.0);
    const int number = ++m.joinNumber;
    QTimer::singleShot(std::max(0, int(std::lround((inSeconds - early) * 1000.0))), Qt::PreciseTimer, this, [this, &m, number] {
        if (m.join != Member::Join::Held || m.joinNumber != number)
            return;
        m.join = Member::Join::LetGo;
        m.waiting = false;
        m.drift = 0.0;
        m.pane.release();
        // Its sound output starts a moment after the others' run: caught up at once, as after a start.
        m_catchUp.start();
    });
}

// How long the clock's picture took to move after the last joint start let it go: the time gone by
// since, less how far it has played. Read again at every turn for its first second, once it has
// moved; nothing until then.
std::optional<double> PaneLink::startsAfter()
{
    Member *c = clock();
    if (m_releasedAt && c && c->pane.plays()) {
        const auto [at, from] = *m_releasedAt;
        const double since = steadySeconds() - at, played = c->pane.playsAt() - from;
        if (played > 0.0)
            m_startsAfter = std::clamp(since - played, 0.0, link::kLongestStartDelaySeconds);
        if (since > 1.0)
            m_releasedAt.reset();
    }
    return m_startsAfter;
}

// A pane held to join is left standing, for whatever moves it next.
void PaneLink::cancelJoin(Member &m)
{
    ++m.joinNumber;
    if (std::exchange(m.join, Member::Join::None) == Member::Join::Held)
        m.pane.pause();
}

// A follower about to play with the clock goes to the clock's common time, unless it is near enough
// to it already. Whether it plays now: a clip whose time has not come shows its first frame, one
// that has ended keeps its last.
bool PaneLink::placeToPlay(Member &m, double common, bool placed)
{
    const link::LinkedEngine &engine = m.pane;
    const double target = targetOf(m, common);
    const double to = reachable(engine.clip(), target);
    if (!placed && (std::abs(engine.playsAt() - to) > link::kPlaceBeyondSeconds || engine.state() == PlaybackState::Ended))
        engine.showFrameAt(to);
    return target >= 0.0 && !pastEnd(engine.clip(), target);
}

// Like the Play of intended(), but each pane that is to play is held until every one of them is
// ready to start at once.
void PaneLink::playTogether(Member &from, bool placed)
{
    for (Member &m : m_members) {
        m.drift = 0.0;
        m.soughtTo.reset();
    }
    m_movingFreely = false;
    releasePictures();
    // Placed already, every pane shows its frame for the time the clock shows.
    const double common = placed ? commonAt(from, from.pane.shownAt()) : commonTime(from);
    QList<PlaybackEngine *> starting{&from.pane.engine()};
    from.standing = false;
    from.pane.playHeld();
    for (Member &m : m_members) {
        if (!m.linked || &m == &from)
            continue;
        const bool stood = std::exchange(m.standing, false);
        if (!placeToPlay(m, common, placed)) {
            // Its time comes later: primed meanwhile, and let go when it comes.
            if (targetOf(m, common) < 0.0)
                prepareToJoin(m, std::numeric_limits<double>::infinity());
            else if (stood)
                m.pane.pause(); // past its end: it keeps its last frame
            continue;
        }
        // One that plays on already plays on; one held standing for the others (it shows it plays)
        // starts with them. Let go here at once, held panes played on while the pane the move was
        // made in still got ready, and it came in a fifth of a second after them.
        if (!stood && runs(m)) {
            m.pane.apply(PaneIntent::Play);
            continue;
        }
        m.pane.playHeld();
        starting << &m.pane.engine();
    }
    m_starting = true;
    m_jointStart = new StartTogether(starting, this, StartTogether::Afterwards::Nothing);
    connect(m_jointStart, &StartTogether::released, this, [this, &from] {
        m_releasedAt = {steadySeconds(), from.pane.shownAt()};
        m_startsAfter.reset();
        m_starting = false;
        m_catchUp.start();
        follow();
    });
}

// A joint start still waiting ends: its panes are let go at once, or left held for what the user
// does next to take them.
void PaneLink::endJointStart(bool releaseHeld)
{
    if (!std::exchange(m_starting, false))
        return;
    delete m_jointStart;
    if (!releaseHeld)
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
void PaneLink::putFollowersOnClockFrame()
{
    Member *c = clock();
    if (!c || m_movingFreely || m_starting)
        return;
    if (runs(*c) || !c->pane.settled())
        return;
    const double common = commonAt(*c, c->pane.shownAt());
    for (Member &m : m_members) {
        if (!m.linked || &m == c)
            continue;
        const link::LinkedEngine &engine = m.pane;
        const double target = targetOf(m, common);
        m.waiting = target < 0.0;
        if (runs(m)) {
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
    if (!c || m_starting || m_movingFreely || !runs(*c))
        return readings;
    const double common = commonTime(*c);
    for (const Member &m : m_members) {
        const double target = targetOf(m, common);
        if (m.linked && runs(m) && m.pane.settled() && target >= 0.0 && !pastEnd(m.pane.clip(), target))
            readings.push_back({m.pane, m.pane.playsAt() - target, m.pane.playsAt() - target});
    }
    return readings;
}

void PaneLink::trimTo(Member &m, double factor)
{
    m.recovery->stop();
    m.pane.trim(factor);
    m.trim = factor;
}

// Whether the panes are left alone now, after a stall of the program: its turns came late, and every
// course of speed under way is ended, as what it was planned from no longer holds.
bool PaneLink::stalled()
{
    const double now = steadySeconds();
    const bool late = m_lastTurnAt && now - *m_lastTurnAt > (kFollowIntervalMs + link::kStalledAfterMs) / 1000.0;
    m_lastTurnAt = now;
    if (late) {
        m_afterStallUntil = now + link::kAfterStallMs / 1000.0;
        for (Member &m : m_members)
            if (m.recovery->isActive())
                trimTo(m, 1.0);
    }
    return now < m_afterStallUntil;
}

void PaneLink::follow()
{
    const bool afterStall = stalled();
    Member *c = clock();
    if (!c || m_starting)
        return;
    if (!runs(*c)) {
        // A clip that ended before the others: the first one still playing keeps the time.
        if (c->pane.state() == PlaybackState::Ended) {
            for (Member &m : m_members)
                if (m.linked && runs(m)) {
                    m_clock = c = &m;
                    break;
                }
        }
        if (!runs(*c)) {
            putFollowersOnClockFrame();
            releasePicturesWhenSettled();
            startTogetherWhenSettled();
            return;
        }
    }
    if (m_movingFreely)
        return;
    if (afterStall)
        return;
    const double common = commonTime(*c);
    for (Member &m : m_members) {
        if (!m.linked || &m == c || m.nudging)
            continue;
        const link::LinkedEngine &engine = m.pane;
        const double target = targetOf(m, common);
        if (m.recovery->isActive())
            continue; // left to its course: readings during it wander by the sound's lag
        using Join = Member::Join;
        if (m.join == Join::Held) {
            prepareToJoin(m, std::max(0.0, -target));
            continue;
        }
        // Let go a moment before its time: it shows its first frame until then.
        if (m.join == Join::LetGo && target < 0.0)
            continue;
        m.join = Join::None;
        const FollowStep step = link::follow(onSteadyClock({target, engine.clip(), engine.settled(), engine.plays(), engine.playsAt(),
                                                            m.drift, std::max(engine.framesPerSecond(), c->pane.framesPerSecond()),
                                                            m_catchUp.isActive() ? link::kLongestCatchUpSeconds : 0.0}, m));
        m.drift = step.drift;
        switch (step.action) {
        case FollowStep::Action::Wait:
            // Its clip starts later: its first frame until its time comes, when it joins.
            if (engine.plays() || !m.waiting) {
                engine.pause();
                engine.showFrameAt(0.0);
            }
            m.waiting = true;
            trimTo(m, 1.0);
            prepareToJoin(m, -target);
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
            trimTo(m, step.trim);
            break;
        case FollowStep::Action::Recover:
            // At another speed than its own, a course's changes of speed stood the picture for a third
            // of a second and more (traced at twice the speed): there, a trim judged at each turn, in
            // small steps. A time scale (a few per cent off 1) is no such speed: judged in small steps,
            // a clip at 24/25 took over a second to come back from a few frames off.
            if (m.pane.pane()->speed() == 1.0)
                m.recovery->start(step.makeUp);
            else
                trimTo(m, link::recoveryTrim(-step.makeUp, m.trim));
            break;
        }
    }
}

} // namespace players
