// A pane's time to the frame: the time shown and typed in the form chosen for all panes, "Copy
// time", the speed, the time scale it is linked at, a loop of one section, and the link's offset of
// the pane nudged or typed. Its own menu block and keys, kept apart from the rest of the pane.
#include "pane/playerpane.h"

#include "pane/controlbar.h"
#include "pane/menukey.h"
#include "pane/videoview.h"

#include <QActionGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>

#include <cmath>

namespace players {

namespace {

using frametime::LoopSpan;
using frametime::TimeFormat;

// In seconds, as offsets are; also the step of the arrows in the offset dialog.
constexpr double kOneMillisecond = 0.001;
// A pane this close before its loop's end is taken round now; closer than this to it, a timer
// takes it round at the moment the end comes.
constexpr double kLoopEndSlack = 0.002;
constexpr double kLoopTimerWithin = 0.5;

} // namespace

// Connects the engine's signals to the frame rate display and the loop. The engine must exist by
// now, and a second call would connect everything twice.
void PlayerPane::setUpTiming()
{
    PlaybackEngine *e = m_engine.get();
    // The frame rate is known once the file is open, and its time is counted in it from then on.
    auto showRate = [this] { m_controls->setFrameRate(m_engine->framesPerSecond()); };
    connect(e, &PlaybackEngine::durationChanged, this, showRate);
    connect(e, &PlaybackEngine::tracksChanged, this, showRate);
    // Each position report looks at the loop afresh, which also corrects a timer set from an
    // earlier position.
    connect(e, &PlaybackEngine::positionChanged, this, [this, showRate] {
        showRate();
        checkLoop();
    });
    // The loop is emptied before checkLoop runs, so that the check finds none and just stops the
    // timer.
    connect(e, &PlaybackEngine::stateChanged, this, [this](PlaybackState state) {
        // A new file has a loop of its own to be set.
        if (state == PlaybackState::Opening || state == PlaybackState::Idle)
            m_loop = {};
        checkLoop();
    });
    // One timeout for each start: checkLoop decides every time whether another is needed.
    m_loopTimer.setSingleShot(true);
    connect(&m_loopTimer, &QTimer::timeout, this, &PlayerPane::checkLoop);
}

// The pane keeps the format for the menu's check mark, while the control bar uses it to write the
// time.
void PlayerPane::setTimeFormat(TimeFormat format)
{
    m_timeFormat = format;
    m_controls->setTimeFormat(format);
}

// Taken from the control bar, so the copied time and the one offered in the dialog read just as
// shown.
QString PlayerPane::timeText() const
{
    return m_controls->positionText();
}

// False when there is no media, when the tracker is disabled or when the text cannot be read;
// nothing moves then. The frame rate goes to the parser because the text may count frames.
bool PlayerPane::goToTime(const QString &typed)
{
    if (!holdsMedia(m_engine->state()) || !m_settings.enableTracker)
        return false;
    const std::optional<double> to = frametime::parseTime(typed, m_engine->framesPerSecond());
    if (!to)
        return false;
    userDoes(PaneIntent::SeekTo, *to);
    return true;
}

void PlayerPane::setTimeScale(double ratio)
{
    // Written as "not greater than 0" so that NaN is turned away too. An unchanged ratio sends no
    // signal.
    if (!(ratio > 0) || ratio == m_timeScale)
        return;
    m_timeScale = ratio;
    // Applied before the signal, so that listeners find the new rate in force. While the pane is
    // not linked the ratio is only kept, and the engine's rate stays as it was.
    applyRate();
    emit timeScaleChanged();
}

void PlayerPane::setLoop(LoopSpan loop)
{
    m_loop = loop;
    // A new loop starts unarmed, and checkLoop arms it only if playback is before its end. With
    // the end at 10 s, playback at 8 s goes round at 10, while playback at 12 s plays on.
    m_loopArmed = false;
    checkLoop();
}

// The engine plays at the pane's rate from its settings, times its speed, times its time scale
// while it is linked.
void PlayerPane::applyRate()
{
    // A rate of 0 or less in the settings counts as normal.
    const double base = m_settings.rate > 0 ? m_settings.rate : 1.0;
    // With base 1, speed 0.5 and time scale 1.25, the engine runs at 0.625 while linked and at 0.5
    // otherwise.
    const double rate = base * m_speed * (m_linked ? m_timeScale : 1.0);
    if (rate == m_rateApplied)
        return;
    m_rateApplied = rate;
    m_engine->setRate(rate);
    // A loop timer already running was worked out from the old rate, so it has to be set again.
    checkLoop();
}

// Carries out the timing intents that the keys, the menu and checkLoop send. The value is a speed
// factor for SetSpeed and a time in seconds for the start, the end and going round; LoopClear does
// not use it. Other intents are left alone.
void PlayerPane::applyTiming(PaneIntent intent, double value)
{
    switch (intent) {
    case PaneIntent::SetSpeed:
        if (value > 0) {
            m_speed = value;
            applyRate();
        }
        break;
    case PaneIntent::LoopStart:
        // Only one edge is given at a time, so the loop in place is passed along to be combined
        // with it.
        setLoop(frametime::withStart(m_loop, value));
        break;
    case PaneIntent::LoopEnd:
        setLoop(frametime::withEnd(m_loop, value));
        break;
    case PaneIntent::LoopClear:
        setLoop({});
        break;
    case PaneIntent::LoopRound:
        m_engine->seek(value);
        break;
    default:
        break;
    }
}

// Playback that comes to the loop's end from before it goes round. Positions come a few times a
// second: within half a second of the end, a timer is set for the moment it comes.
void PlayerPane::checkLoop()
{
    // Stopped before anything else, so that each early return below leaves no timeout pending from
    // an earlier position, rate or loop.
    m_loopTimer.stop();
    if (!m_loop.isSet() || m_engine->state() != PlaybackState::Playing || m_engine->isScanning())
        return;
    const double at = m_engine->playbackPosition();
    if (at < m_loop.end - kLoopEndSlack) {
        // Armed means that playback was seen before the end. With the end at 10 s, positions below
        // 9.998 arm it, and from 9.998 on it is due.
        m_loopArmed = true;
        // Further from the end, or with no answer, the next position report decides. With 0.12 s
        // left the timer gets 120 ms; 0.0004 s would round to 0, so it is raised to 1 ms to keep
        // the timer from firing over and over without a pause. Should it fire a little early, this
        // same branch sets it again.
        if (const std::optional<double> left = frametime::untilLoopEnd(m_loop, at, m_rateApplied); left && *left < kLoopTimerWithin)
            m_loopTimer.start(std::max(1, int(std::lround(*left * 1000))));
        return;
    }
    // Sent past the end by the user, it plays on from there.
    if (!std::exchange(m_loopArmed, false))
        return;
    // The loop was disarmed just above, so further reports from past the end, arriving before the
    // seek takes effect, do not send this again. A position before the end arms it once more.
    userDoes(PaneIntent::LoopRound, m_loop.start);
}

// Sends the change in seconds and stores nothing here. A pane that is not linked or holds no media
// sends nothing.
void PlayerPane::nudgeOffset(double by)
{
    if (m_linked && holdsMedia(m_engine->state()))
        emit offsetNudged(by);
}

// Cancelling leaves the pane and its notice as they are. The state can change while the dialog is
// open, which is why goToTime checks it again. The notice quotes at most 40 characters of what was
// typed.
void PlayerPane::askGoToTime()
{
    if (!holdsMedia(m_engine->state()))
        return;
    bool ok = false;
    const QString typed = QInputDialog::getText(this, tr("Go to time"),
                                                tr("Time (1:23, 0:01:23.12 with the frame, a frame number, or 83.5 s):"),
                                                QLineEdit::Normal, timeText(), &ok);
    // A time that cannot be read moves nothing, and the pane says so.
    if (ok)
        m_video->showNotice(goToTime(typed) ? QString() : tr("Not a time: %1").arg(typed.left(40)));
}

void PlayerPane::askOffset()
{
    if (!holdsMedia(m_engine->state()))
        return;
    bool ok = false;
    // The reader is a callback that may not be set; the dialog then starts from 0.
    const double now = m_readOffset ? m_readOffset() : 0.0;
    // Limits of 24 hours either way, with three decimals, so to the millisecond. What is sent on
    // is the whole offset, unlike a nudge, which sends a difference.
    const double seconds = QInputDialog::getDouble(this, tr("Offset"), tr("Seconds ahead of the other panes:"), now,
                                                   -86400.0, 86400.0, 3, &ok, Qt::WindowFlags(), kOneMillisecond);
    if (ok)
        emit offsetTyped(seconds);
}

void PlayerPane::copyTime()
{
    // With no media the clipboard keeps what it had.
    if (holdsMedia(m_engine->state()))
        QGuiApplication::clipboard()->setText(timeText());
}

// True means the key belongs to this block, even when it could do nothing just now; false leaves
// it to the caller.
bool PlayerPane::handleTimingKey(QKeyEvent *event)
{
    const bool loaded = holdsMedia(m_engine->state());
    // One frame in seconds, 0.04 at 25 frames a second. It is 0 while the rate is unknown, and the
    // bracket keys then do nothing.
    const double frame = m_engine->framesPerSecond() > 0 ? 1.0 / m_engine->framesPerSecond() : 0.0;
    switch (event->key()) {
    case Qt::Key_BracketLeft:
    case Qt::Key_BracketRight:
        if (frame > 0)
            nudgeOffset(event->key() == Qt::Key_BracketRight ? frame : -frame);
        return true;
    // Qt reports the character typed, so braces arrive as keys of their own rather than as
    // brackets with Shift.
    case Qt::Key_BraceLeft:
    case Qt::Key_BraceRight:
        nudgeOffset(event->key() == Qt::Key_BraceRight ? kOneMillisecond : -kOneMillisecond);
        return true;
    case Qt::Key_Less:
    case Qt::Key_Greater:
        // The step is worked out here from this pane's speed, so the intent carries the resulting
        // speed and not a direction.
        userDoes(PaneIntent::SetSpeed, frametime::stepSpeed(m_speed, event->key() == Qt::Key_Less ? -1 : 1));
        return true;
    case Qt::Key_Backspace:
        userDoes(PaneIntent::SetSpeed, frametime::kNormalSpeed);
        return true;
    case Qt::Key_A:
    case Qt::Key_B:
        // The position is read from the engine as the key is handled, so the edge lies where
        // playback is at that moment.
        if (loaded)
            userDoes(event->key() == Qt::Key_A ? PaneIntent::LoopStart : PaneIntent::LoopEnd, m_engine->playbackPosition());
        return true;
    case Qt::Key_L:
        userDoes(PaneIntent::LoopClear);
        return true;
    case Qt::Key_G:
        askGoToTime();
        return true;
    case Qt::Key_O:
        if (loaded)
            askOffset();
        return true;
    default:
        return false;
    }
}

// Adds its items straight to the menu given and remembers that menu, so that updateTimingMenu can
// find them again.
void PlayerPane::addTimingMenu(QMenu *menu)
{
    menu->addSeparator();
    m_timingMenu = menu;
    // The object names are the link to updateTimingMenu, which looks items up by them. A name
    // changed here must be changed there too.
    auto named = [](QAction *action, const char *name) {
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    QMenu *offset = menu->addMenu(tr("Offset"));
    offset->setObjectName(QStringLiteral("offsetMenu"));
    // One frame of this pane's clip.
    auto byFrames = [this](int frames) {
        // The offset is in seconds: at 25 frames a second, one frame is 1 / 25 = 0.04.
        if (m_engine->framesPerSecond() > 0)
            nudgeOffset(frames / m_engine->framesPerSecond());
    };
    named(offset->addAction(withKey(tr("+1 frame"), QStringLiteral("]")), this, [byFrames] { byFrames(1); }),
          "offsetPlusFrame");
    named(offset->addAction(withKey(tr("\u22121 frame"), QStringLiteral("[")), this, [byFrames] { byFrames(-1); }),
          "offsetMinusFrame");
    named(offset->addAction(withKey(tr("+1 ms"), QStringLiteral("}")), this, [this] { nudgeOffset(kOneMillisecond); }),
          "offsetPlusMillisecond");
    named(offset->addAction(withKey(tr("\u22121 ms"), QStringLiteral("{")), this, [this] { nudgeOffset(-kOneMillisecond); }),
          "offsetMinusMillisecond");
    offset->addSeparator();
    named(offset->addAction(withKey(tr("Offset..."), tr("O")), this, &PlayerPane::askOffset), "typeOffset");

    named(menu->addAction(withKey(tr("Go to time..."), tr("G")), this, &PlayerPane::askGoToTime), "goToTime");
    named(menu->addAction(tr("Copy time"), this, &PlayerPane::copyTime), "copyTime");

    QMenu *shown = menu->addMenu(tr("Time shown as"));
    shown->setObjectName(QStringLiteral("timeFormat"));
    auto *formats = new QActionGroup(shown);
    const std::pair<QString, TimeFormat> forms[] = {
        {tr("Clock (1:23)"), TimeFormat::Clock},
        {tr("Clock and frame (0:01:23.12)"), TimeFormat::ClockAndFrame},
        {tr("Frame number"), TimeFormat::FrameNumber},
    };
    for (const auto &[caption, format] : forms) {
        // One choice for every pane.
        QAction *action = shown->addAction(caption, this, [this, format] {
            for (PlayerPane *pane : allPanes())
                pane->setTimeFormat(format);
        });
        action->setCheckable(true);
        // The data of each checkable item holds the value that updateTimingMenu compares with the
        // pane's own.
        action->setData(int(format));
        formats->addAction(action);
    }

    QMenu *speed = menu->addMenu(tr("Speed"));
    speed->setObjectName(QStringLiteral("speed"));
    auto *speeds = new QActionGroup(speed);
    for (double value : frametime::kSpeeds) {
        const QString name = frametime::speedName(value);
        QAction *action = speed->addAction(value == frametime::kNormalSpeed ? withKey(tr("1 (normal)"), tr("Backspace")) : name,
                                           this, [this, value] { userDoes(PaneIntent::SetSpeed, value); });
        action->setCheckable(true);
        action->setData(value);
        speeds->addAction(action);
    }
    speed->addSeparator();
    // Steps from the speed at the time of the click, since the lambda reads m_speed only when it
    // runs.
    speed->addAction(withKey(tr("Slower"), QStringLiteral("<")), this,
                     [this] { userDoes(PaneIntent::SetSpeed, frametime::stepSpeed(m_speed, -1)); });
    speed->addAction(withKey(tr("Faster"), QStringLiteral(">")), this,
                     [this] { userDoes(PaneIntent::SetSpeed, frametime::stepSpeed(m_speed, 1)); });

    QMenu *scale = menu->addMenu(tr("Time scale"));
    scale->setObjectName(QStringLiteral("timeScale"));
    auto *scales = new QActionGroup(scale);
    for (const frametime::TimeScale &entry : frametime::kTimeScales) {
        const double ratio = entry.ratio;
        // Can be chosen while the pane is not linked; applyRate brings it in once it is.
        QAction *action = scale->addAction(tr(entry.name), this, [this, ratio] { setTimeScale(ratio); });
        action->setCheckable(true);
        action->setData(ratio);
        scales->addAction(action);
    }

    QMenu *loop = menu->addMenu(tr("Loop"));
    loop->setObjectName(QStringLiteral("loop"));
    named(loop->addAction(withKey(tr("Loop starts here"), tr("A")), this,
                          [this] { userDoes(PaneIntent::LoopStart, m_engine->playbackPosition()); }),
          "loopStart");
    named(loop->addAction(withKey(tr("Loop ends here"), tr("B")), this,
                          [this] { userDoes(PaneIntent::LoopEnd, m_engine->playbackPosition()); }),
          "loopEnd");
    named(loop->addAction(withKey(tr("Clear loop"), tr("L")), this, [this] { userDoes(PaneIntent::LoopClear); }),
          "loopClear");
}

void PlayerPane::updateTimingMenu()
{
    if (!m_timingMenu)
        return;
    const bool loaded = holdsMedia(m_engine->state());
    const bool knownRate = m_engine->framesPerSecond() > 0;
    // findChild looks through submenus as well, so one search from the top menu reaches every
    // item.
    auto item = [this](const char *name) { return m_timingMenu->findChild<QAction *>(QString::fromLatin1(name)); };
    for (const char *name : {"offsetPlusMillisecond", "offsetMinusMillisecond"})
        item(name)->setEnabled(loaded && m_linked);
    for (const char *name : {"offsetPlusFrame", "offsetMinusFrame"})
        item(name)->setEnabled(loaded && m_linked && knownRate);
    for (const char *name : {"typeOffset", "copyTime", "loopStart", "loopEnd"})
        item(name)->setEnabled(loaded);
    item("goToTime")->setEnabled(loaded && m_settings.enableTracker);
    // A start set without an end is no complete loop yet, but it can be cleared as well.
    item("loopClear")->setEnabled(m_loop.isSet() || m_loop.start > 0);
    auto check = [this](const char *menu, auto matches) {
        // Passes over separators and plain commands such as Slower and Faster, which share the
        // submenu with the choices.
        for (QAction *action : m_timingMenu->findChild<QMenu *>(QString::fromLatin1(menu))->actions())
            if (action->isCheckable())
                action->setChecked(matches(action->data()));
    };
    check("timeFormat", [this](const QVariant &d) { return d.toInt() == int(m_timeFormat); });
    // Compared with a small tolerance, since doubles that went through arithmetic may differ in
    // the last digits. A speed that is not in the list leaves all its items unchecked.
    check("speed", [this](const QVariant &d) { return std::abs(d.toDouble() - m_speed) < 1e-9; });
    check("timeScale", [this](const QVariant &d) { return std::abs(d.toDouble() - m_timeScale) < 1e-12; });
}

} // namespace players
