#include "app/panelink.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace players {

namespace {

// Drifted by less than this share of a frame, a follower is left as it is (the readings wander by
// a few milliseconds, and acting on that made panes drift apart); by less than the
// seconds when the frame rate is not known.
constexpr double kInStepFrames = 0.5;
constexpr double kInStepSeconds = 0.004;
// How much of each new reading goes into a follower's drift.
constexpr double kDriftSmoothing = 0.3;
// Off by more than this, a follower is sought; closer, its speed is trimmed.
constexpr double kSeekBeyondSeconds = 0.5;
// The largest trim of speed, either way: too small a change to hear, the pitch kept.
constexpr double kLargestTrim = 0.04;
// A follower off by this much gets the largest trim; closer, less in proportion. At half this, the
// followers overshot the clock in the first second after a start, by two frames at 60 frames/s.
constexpr double kFullTrimSeconds = kLargestTrim;
// For the first second and a half after a joint start, this often, a pane whose picture started
// behind the others is moved on at once, by up to this much.
constexpr int kCatchUpEveryMs = 100;
constexpr int kCatchUpRounds = 15;
constexpr double kLongestCatchUpSeconds = 0.1;

// Where a clip can show a time: its first frame before it begins, its last after it ends (half a
// frame before its end, where that frame shows). A length not known yet sets no end.
double reachable(const PlaybackEngine &engine, double target)
{
    const double atLeast = std::max(0.0, target);
    if (engine.duration() <= 0)
        return atLeast;
    const double fps = engine.framesPerSecond();
    const double last = fps > 0 ? std::max(0.0, engine.duration() - 0.5 / fps) : engine.duration();
    return std::min(atLeast, last);
}

bool pastEnd(const PlaybackEngine &engine, double target)
{
    return engine.duration() > 0 && target >= engine.duration();
}

// A pane that stands still shows the frame for the time when that frame begins by then and the
// next one does not. Frame times in a container are rounded to its time base: a millisecond of slack.
constexpr double kFrameTimeSlack = 0.001;
bool showsFrameFor(const PlaybackEngine &engine, double seconds)
{
    const double fps = engine.framesPerSecond();
    const double at = engine.position();
    return fps > 0 && at <= seconds + kFrameTimeSlack && seconds < at + 1.0 / fps - kFrameTimeSlack;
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
    : QObject(parent), m_linkAction(tr("Link panes")), m_alignAction(tr("Align panes here"))
{
    m_linkAction.setObjectName(QStringLiteral("linkPanes"));
    m_linkAction.setCheckable(true);
    m_alignAction.setObjectName(QStringLiteral("alignPanes"));
    m_alignAction.setEnabled(false);
    connect(&m_linkAction, &QAction::toggled, this, &PaneLink::turned);
    connect(&m_alignAction, &QAction::triggered, this, &PaneLink::alignHere);
    m_holdTimer.setInterval(kHoldIntervalMs);
    connect(&m_holdTimer, &QTimer::timeout, this, &PaneLink::hold);
    m_catchUpTimer.setInterval(kCatchUpEveryMs);
    connect(&m_catchUpTimer, &QTimer::timeout, this, &PaneLink::catchUpLate);

    for (std::size_t i = 0; i < panes.size(); ++i) {
        Member &m = m_members.at(i);
        m.pane = panes.at(i);
        m.pane->setLinkActions({&m_linkAction, &m_alignAction});
        connect(m.pane, &PlayerPane::intended, this,
                [this, &m](PaneIntent intent, double value) { intended(m, intent, value); });
        // A command of the window's on one pane is that pane's alone: it leaves, and shows it.
        connect(m.pane, &PlayerPane::leftLink, this, [this, &m] {
            m.letGo = true;
            refresh();
        });
        PlaybackEngine &engine = m.pane->engine();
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
}

int PaneLink::clockPane() const
{
    const Member *c = const_cast<PaneLink *>(this)->clock();
    return c ? c->pane->number() : 0;
}

void PaneLink::turned(bool on)
{
    for (Member &m : m_members)
        m.letGo = false;
    refresh();
    if (on) {
        // Offsets of zero until aligned: every pane goes to the clock's time.
        m_holdTimer.start();
        hold();
    } else {
        endJointStart();
        m_holdTimer.stop();
        m_catchUpTimer.stop();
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
        hold();
}

void PaneLink::refresh()
{
    for (Member &m : m_members) {
        const bool linked = isOn() && !m.letGo && holdsMedia(m.pane->engine().state());
        if (linked != m.linked)
            m.pane->engine().setTrimmed(linked);
        if (m.linked && !linked) {
            m.pane->engine().setSpeedTrim(1.0);
            m.pane->engine().holdPicture(false);
            m.waiting = false;
        }
        m.linked = linked;
        showMark(m);
    }
    m_alignAction.setEnabled(std::count_if(m_members.begin(), m_members.end(), [](const Member &m) {
                                 return holdsMedia(m.pane->engine().state());
                             }) > 1);
}

void PaneLink::showMark(Member &m)
{
    m.pane->setLinked(m.linked, markFor(m.offset));
}

void PaneLink::alignHere()
{
    // Measured from the pane the user last acted on, or the first that holds a file: it reads zero.
    auto eligible = [](const Member &m) { return holdsMedia(m.pane->engine().state()); };
    const Member *reference = m_clock && eligible(*m_clock) ? m_clock : nullptr;
    for (const Member &m : m_members)
        if (!reference && eligible(m))
            reference = &m;
    if (!reference)
        return;
    const double at = reference->pane->engine().playbackPosition();
    for (Member &m : m_members) {
        if (!eligible(m))
            continue;
        m.offset = m.pane->engine().playbackPosition() - at;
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
    return m.pane->engine().playbackPosition() - m.offset;
}

bool PaneLink::sameFrames(const Member &a, const Member &b) const
{
    const double fa = a.pane->engine().framesPerSecond(), fb = b.pane->engine().framesPerSecond();
    return fa > 0 && fb > 0 && std::abs(fa - fb) < 1e-3 * fa;
}

double PaneLink::targetFor(const Member &m, double common) const
{
    return common + m.offset;
}

void PaneLink::intended(Member &from, PaneIntent intent, double value)
{
    if (!from.linked) {
        from.pane->apply(intent, value);
        return;
    }
    m_clock = &from;
    // What the user does now sets the panes apart, or together, by itself.
    m_catchUpRounds = 0;
    m_catchUpTimer.stop();
    // Play again while they get ready to start together: they are starting already.
    if (intent == PaneIntent::Play && m_starting)
        return;
    // Paused or stopped meanwhile, none of them starts; anything else acts on playing panes.
    endJointStart(intent != PaneIntent::Pause && intent != PaneIntent::Stop);
    if (intent == PaneIntent::Play && from.pane->engine().state() != PlaybackState::Playing)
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
    from.pane->apply(intent, value);
    const bool toValue = intent == PaneIntent::SeekTo || intent == PaneIntent::Scrub;
    const double common = toValue ? value - from.offset : commonTime(from);
    for (Member &m : m_members) {
        if (!m.linked || &m == &from)
            continue;
        PlaybackEngine &engine = m.pane->engine();
        const double target = targetFor(m, common);
        const double to = reachable(engine, target);
        switch (intent) {
        case PaneIntent::Play:
            // Which of those that do not play now waits for its time is the hold's to tell.
            if (placeToPlay(m, common))
                m.pane->apply(PaneIntent::Play);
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
            const bool steps = sameFrames(from, m) && engine.state() != PlaybackState::Playing && !m.waiting &&
                               engine.isSettled() && showsFrameFor(engine, reachable(engine, target));
            m.pane->apply(steps ? intent : PaneIntent::Pause);
            break;
        }
        case PaneIntent::Pause:
        case PaneIntent::Stop:
            m.pane->apply(intent);
            break;
        case PaneIntent::Scan:
            m.pane->apply(intent, value);
            break;
        case PaneIntent::Scrub:
            // As quickly as the dragged pane: each of its moves is one of every pane's.
            m.pane->apply(intent, to);
            break;
        }
    }
    // Paused followers are put on the clock's frame as each pane settles, and at every hold.
}

// A follower about to play with the clock goes to the clock's common time, unless it is near enough
// to it already. Whether it plays now: a clip whose time has not come shows its first frame, one
// that has ended keeps its last.
bool PaneLink::placeToPlay(Member &m, double common)
{
    PlaybackEngine &engine = m.pane->engine();
    const double target = targetFor(m, common);
    const double to = reachable(engine, target);
    if (std::abs(engine.playbackPosition() - to) > kSeekBeyondSeconds || engine.state() == PlaybackState::Ended)
        engine.showFrameAt(to);
    return target >= 0.0 && !pastEnd(engine, target);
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
    QList<PlaybackEngine *> starting{&from.pane->engine()};
    from.pane->engine().playHeld();
    for (Member &m : m_members) {
        if (!m.linked || &m == &from || !placeToPlay(m, common))
            continue;
        PlaybackEngine &engine = m.pane->engine();
        if (engine.state() == PlaybackState::Playing) {
            m.pane->apply(PaneIntent::Play);
            continue;
        }
        engine.playHeld();
        starting << &engine;
    }
    m_starting = true;
    m_jointStart = new StartTogether(starting, this, StartTogether::Afterwards::Nothing);
    connect(m_jointStart, &StartTogether::released, this, [this] {
        m_starting = false;
        m_catchUpRounds = kCatchUpRounds;
        m_catchUpTimer.start();
        hold();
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
            m.pane->engine().release();
}

void PaneLink::holdPictures()
{
    for (Member &m : m_members)
        if (m.linked)
            m.pane->engine().holdPicture(true);
    m_picturesHeld = true;
}

void PaneLink::releasePicturesWhenSettled()
{
    if (!m_picturesHeld)
        return;
    for (const Member &m : m_members)
        if (m.linked && !m.pane->engine().isSettled())
            return;
    releasePictures();
}

void PaneLink::releasePictures()
{
    m_picturesHeld = false;
    for (Member &m : m_members)
        m.pane->engine().holdPicture(false);
}

void PaneLink::seekFollower(Member &m, double to)
{
    m.soughtTo = to;
    m.pane->engine().showFrameAt(to);
}

// The followers of a clock that stands still show the frame for its time. Only what a settled pane
// shows counts: one whose seek or step is under way reports where the move aims, or where it began.
// A seek or a step lost in a busy engine is mended here, as each pane settles and at every hold.
void PaneLink::settlePaused()
{
    Member *c = clock();
    if (!c || m_movingFreely || m_starting)
        return;
    const PlaybackEngine &clockEngine = c->pane->engine();
    if (clockEngine.state() == PlaybackState::Playing || !clockEngine.isSettled())
        return;
    const double common = clockEngine.position() - c->offset;
    for (Member &m : m_members) {
        if (!m.linked || &m == c)
            continue;
        PlaybackEngine &engine = m.pane->engine();
        const double target = targetFor(m, common);
        m.waiting = target < 0.0;
        if (engine.state() == PlaybackState::Playing) {
            engine.pause();
            continue; // judged once it stands
        }
        if (!engine.isSettled())
            continue; // judged when it settles
        const double to = reachable(engine, target);
        // Once sought to a time, a pane whose clip cannot show that frame exactly is left there.
        if (showsFrameFor(engine, to) || (m.soughtTo && std::abs(*m.soughtTo - to) < 1e-6))
            continue;
        seekFollower(m, to);
    }
}

// Right after a joint start, one pane's sound now and then starts a step of the sound server's
// later than the others' (60 ms with PulseAudio's null sink: the stream's clock stands once more),
// and its picture with it; trims of a few per cent took two seconds to make that up. So a pane
// behind the one furthest ahead by more than half a frame has its picture moved on at once, against
// its own sound, as Open In All's panes are.
void PaneLink::catchUpLate()
{
    if (--m_catchUpRounds <= 0)
        m_catchUpTimer.stop();
    Member *c = clock();
    if (!c || m_starting || m_movingFreely || c->pane->engine().state() != PlaybackState::Playing)
        return;
    const double common = commonTime(*c);
    std::array<double, 4> ahead{};
    std::optional<double> leader;
    auto playsNow = [this, common](const Member &m) {
        const PlaybackEngine &engine = m.pane->engine();
        const double target = targetFor(m, common);
        return m.linked && engine.state() == PlaybackState::Playing && engine.isSettled() && target >= 0.0 &&
               !pastEnd(engine, target);
    };
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        const Member &m = m_members.at(i);
        if (!playsNow(m))
            continue;
        ahead.at(i) = m.pane->engine().playbackPosition() - targetFor(m, common);
        leader = std::max(leader.value_or(ahead.at(i)), ahead.at(i));
    }
    bool caughtUp = false;
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        Member &m = m_members.at(i);
        if (!leader || !playsNow(m))
            continue;
        const double behind = *leader - ahead.at(i);
        const double fps = m.pane->engine().framesPerSecond();
        if (fps > 0 && behind > kInStepFrames / fps && behind < kLongestCatchUpSeconds) {
            m.pane->engine().catchUp(behind);
            caughtUp = true;
        }
    }
    if (caughtUp)
        for (Member &m : m_members)
            m.drift = 0.0;
}

void PaneLink::hold()
{
    Member *c = clock();
    if (!c || m_starting)
        return;
    if (c->pane->engine().state() != PlaybackState::Playing) {
        // A clip that ended before the others: the first one still playing keeps the time.
        if (c->pane->engine().state() == PlaybackState::Ended) {
            for (Member &m : m_members)
                if (m.linked && m.pane->engine().state() == PlaybackState::Playing) {
                    m_clock = c = &m;
                    break;
                }
        }
        if (c->pane->engine().state() != PlaybackState::Playing) {
            settlePaused();
            releasePicturesWhenSettled();
            return;
        }
    }
    if (m_movingFreely)
        return;
    const double common = commonTime(*c);
    for (Member &m : m_members) {
        if (!m.linked || &m == c)
            continue;
        PlaybackEngine &engine = m.pane->engine();
        const double target = targetFor(m, common);
        if (target < 0.0) {
            // Its clip starts later: its first frame until its time comes.
            if (engine.state() == PlaybackState::Playing || !m.waiting) {
                engine.pause();
                engine.showFrameAt(0.0);
            }
            m.waiting = true;
            engine.setSpeedTrim(1.0);
            continue;
        }
        if (pastEnd(engine, target))
            continue; // its clip has ended: it keeps its last frame
        if (!engine.isSettled())
            continue; // a seek under way: judged once it shows where it went
        if (engine.state() != PlaybackState::Playing) {
            engine.showFrameAt(target);
            m.pane->apply(PaneIntent::Play);
            m.waiting = false;
            continue;
        }
        const double off = engine.playbackPosition() - target;
        if (std::abs(off) > kSeekBeyondSeconds) {
            engine.setSpeedTrim(1.0);
            engine.showFrameAt(target);
            m.drift = 0.0;
            continue;
        }
        // Each reading is off by a few milliseconds, as the engines report when they can: act on
        // the trend, and leave a pane alone while it stays within a fraction of a frame.
        m.drift += kDriftSmoothing * (off - m.drift);
        const double fps = std::max(engine.framesPerSecond(), c->pane->engine().framesPerSecond());
        const double inStep = fps > 0 ? kInStepFrames / fps : kInStepSeconds;
        if (std::abs(m.drift) < inStep)
            engine.setSpeedTrim(1.0);
        else
            engine.setSpeedTrim(1.0 - std::clamp(m.drift / kFullTrimSeconds * kLargestTrim, -kLargestTrim, kLargestTrim));
    }
}

} // namespace players
