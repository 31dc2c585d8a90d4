// Linked moves other than plain play, as a user who compares four encodes of one timeline meets them
// on a desktop: a 60 frames/s clip with half a second more at its head, the same timeline at 60, at
// 30, and at 60 with a keyframe only every 10 s, aligned and linked from a pane's menu; skipped,
// sought, scanned and started by X keys and clicks through xdotool; each pane's frame number read
// from screenshots of the whole screen (one X image request each, so that the panes are seen at once).
// After each move they show one moment, each at its offset, 0.3 s after the move and on from there;
// while a scan runs, at every step.
#include "numberedrun.h"
#include "support/atspi.h"
#include "support/program.h"
#include "support/steady.h"

#include <QElapsedTimer>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cmath>

using testing::passesWithin;

namespace {

using numbered::describe;
using numbered::framesOnScreen;
using numbered::key;
using numbered::xdotool;

constexpr int kClipSeconds = 30;
constexpr int kTimeoutMs = 20000;
constexpr int kNumbers = 1 << framenumber::kFrameBits;
// Pane 1's clip has half a second more at its head: its frame 30 carries the number 0, the ones before
// it count up to 0 from 4066.
constexpr int kHeadFrames = 30;
constexpr std::array<int, 4> kFramesPerSecond{60, 60, 30, 60};
// A move is judged this long after it is made, and from then on for the rest of a second.
constexpr int kJudgedAfterMs = 300;
constexpr int kWatchedForMs = 1000;
// Rewind and Fast forward scan at five times the speed.
constexpr double kScanFactor = 5.0;

// The moment of the timeline a pane's number stands for, in that pane's frames: a number of the
// longer head is a moment before the timeline's start.
int signedNumber(int number)
{
    return number >= kNumbers - kHeadFrames ? number - kNumbers : number;
}

int floorHalf(int n)
{
    return n >= 0 ? n / 2 : -((-n + 1) / 2);
}

// What one screenshot shows of the four panes.
struct Reading {
    QList<int> frames;
    qint64 atMs = 0; // after the move

    bool readable() const { return frames.size() == 4 && !frames.contains(-1); }
    // The timeline's moment pane n (1..4) shows, in seconds.
    double moment(int n) const { return double(signedNumber(frames.at(n - 1))) / kFramesPerSecond.at(std::size_t(n - 1)); }
    // Together: the 60 frames/s panes within one frame of each other, and the 30 frames/s pane within
    // one of its own frames of the frame each of them stands for.
    bool together() const
    {
        if (!readable())
            return false;
        const std::array<int, 3> sixty{signedNumber(frames.at(0)), signedNumber(frames.at(1)), signedNumber(frames.at(3))};
        const auto [low, high] = std::minmax_element(sixty.begin(), sixty.end());
        if (*high - *low > 1)
            return false;
        const int thirty = signedNumber(frames.at(2));
        return std::all_of(sixty.begin(), sixty.end(), [thirty](int n) { return std::abs(thirty - floorHalf(n)) <= 1; });
    }
    // The widest distance between two panes' moments, in milliseconds.
    double spreadMs() const
    {
        double low = moment(1), high = low;
        for (int n = 2; n <= 4; ++n) {
            low = std::min(low, moment(n));
            high = std::max(high, moment(n));
        }
        return (high - low) * 1000.0;
    }
    QString text() const
    {
        if (!readable())
            return QStringLiteral("%1 ms: %2 (unreadable)").arg(atMs).arg(describe(frames));
        return QStringLiteral("%1 ms: %2 (%3 ms apart)").arg(atMs).arg(describe(frames)).arg(spreadMs(), 0, 'f', 1);
    }
};

Reading readNow(const QElapsedTimer &since)
{
    Reading r;
    r.frames = framesOnScreen();
    r.atMs = since.elapsed();
    return r;
}

// Each reading that shows other frames than the one before it.
QStringList changes(const QList<Reading> &readings)
{
    QStringList seen;
    for (qsizetype i = 0; i < readings.size(); ++i)
        if (i == 0 || readings.at(i).frames != readings.at(i - 1).frames)
            seen << readings.at(i).text();
    return seen;
}

void pointerAway()
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
}

bool playing()
{
    const QList<int> before = framesOnScreen();
    QTest::qWait(250);
    const QList<int> after = framesOnScreen();
    return before.size() == 4 && after.size() == 4 && before.at(1) != after.at(1);
}

} // namespace

class LinkedMovesDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyPaneShowsTheSameMomentAfterTheMove_data();
    void everyPaneShowsTheSameMomentAfterTheMove();
    void thePaneWithTheLongerHeadJoinsWhenItsTimeComes();

private:
    QString makeClips();
    QString alignAndLink();
    // Pane 1's button of that name, in screen pixels, as the screen reader places it.
    QPoint buttonOfPaneOne(const QString &name);
    // Linked, and playing for a second and a half from that moment of the timeline.
    void playFrom(double moment);
    // The move's readings from when it was made on, for kWatchedForMs after the judged one.
    QList<Reading> watch(const QElapsedTimer &since, const std::function<bool(const Reading &)> &judged);
    // Every reading for that long from when `since` started.
    QList<Reading> watchFor(const QElapsedTimer &since, qint64 ms);
    // A scan's readings: every one shows one moment in all four panes, and the moment goes the
    // scan's way (+1 on, -1 back) by steps, at about the scan's pace.
    void expectOneMomentAtEveryStep(const QList<Reading> &during, const Reading &before, int way);

    QTemporaryDir m_dir;
    QStringList m_clips;
    desktop::Program m_program;
    QPoint m_skipBack, m_rewind, m_fastForward;
};

QString LinkedMovesDesktopTest::makeClips()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder");
    struct Shape {
        const char *name;
        int framesPerSecond;
        int keyframeEvery;
        int firstNumber;
    };
    const Shape shapes[] = {{"head.mp4", 60, 0, -kHeadFrames},
                            {"sixty.mp4", 60, 0, 0},
                            {"thirty.mp4", 30, 0, 0},
                            {"sparse.mp4", 60, 600, 0}};
    for (const Shape &shape : shapes) {
        m_clips << m_dir.filePath(QLatin1String(shape.name));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), framenumber::ffmpegArguments(m_clips.last(), shape.framesPerSecond, kClipSeconds,
                                                                            shape.keyframeEvery, shape.firstNumber));
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
            return QStringLiteral("ffmpeg made no clip: ") + QString::fromLocal8Bit(ffmpeg.readAllStandardError());
    }
    return {};
}

void LinkedMovesDesktopTest::initTestCase()
{
    QVERIFY(qEnvironmentVariableIsSet("PULSE_SERVER"));
    QVERIFY(testing::accessibleTree(0).isEmpty()); // starts the session's accessibility bus
    const QString failed = makeClips();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    // On the accessibility bus from its start, as when a screen reader runs: the tree places the buttons.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    m_program.process().setProcessEnvironment(environment);
    QVERIFY(m_program.start());
    m_skipBack = buttonOfPaneOne(QStringLiteral("Skip back"));
    m_rewind = buttonOfPaneOne(QStringLiteral("Rewind"));
    m_fastForward = buttonOfPaneOne(QStringLiteral("Fast forward"));
    QVERIFY(!m_skipBack.isNull() && !m_rewind.isNull() && !m_fastForward.isNull());
    const QString aligned = alignAndLink();
    QVERIFY2(aligned.isEmpty(), qPrintable(aligned));
}

void LinkedMovesDesktopTest::cleanupTestCase()
{
    m_program.process().kill();
}

// Each clip through the File menu's key for its pane; each paused by a click on its picture and sent
// by "Go to time..." to the timeline's 10th second, pane 1 to its 10.5th; then "Align panes here"
// from pane 1's menu. Empty when all four stand on one moment, linked.
QString LinkedMovesDesktopTest::alignAndLink()
{
    QList<int> shown;
    for (int n = 1; n <= 4; ++n) {
        if (!testing::openByKeyboard(m_program.window(), QStringLiteral("ctrl+%1").arg(QChar(u'a' + n)), m_clips.at(n - 1)))
            return QStringLiteral("no file dialog for pane %1").arg(n);
        // Each plays once it is open; the next dialog waits for that.
        if (!QTest::qWaitFor([&] { return (shown = framesOnScreen()).size() == n && shown.last() > 0 && shown.last() < 1000; },
                             kTimeoutMs))
            return QStringLiteral("pane %1 did not play: %2").arg(n).arg(describe(shown));
    }
    const std::array<int, 4> standing{600, 600, 300, 600};
    for (int n = 1; n <= 4; ++n) {
        // A pane's picture may be hidden a moment by the box just gone, or a tip under the pointer.
        if (!QTest::qWaitFor([n] { return numbered::clickPane(n, 1) || (pointerAway(), false); }, kTimeoutMs))
            return QStringLiteral("four pictures not seen: %1").arg(describe(framesOnScreen()));
        key(QStringLiteral("g"));
        if (!desktop::waitForKeyboardIn(QStringLiteral("Go to time")))
            return QStringLiteral("no \"Go to time\" box for pane %1").arg(n);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        xdotool({QStringLiteral("type"), n == 1 ? QStringLiteral("10.5 s") : QStringLiteral("10 s")});
        key(QStringLiteral("Return"));
        if (!desktop::waitForKeyboardAt(m_program.window()))
            return QStringLiteral("the box for pane %1 kept the keyboard").arg(n);
        if (!QTest::qWaitFor([&] { return (shown = framesOnScreen()).size() == 4 && shown.at(n - 1) == standing.at(std::size_t(n - 1)); },
                             kTimeoutMs))
            return QStringLiteral("pane %1 did not go to its 10th second: %2").arg(n).arg(describe(shown));
    }
    // Pane 1's right-click menu, paused: its enabled items run Play, Stop, Previous frame, Next
    // frame, Link panes, then Align panes here.
    if (!QTest::qWaitFor([] { return numbered::choosePaneOneMenuItem(6) || (pointerAway(), false); }, kTimeoutMs))
        return QStringLiteral("four pictures not seen: %1").arg(describe(framesOnScreen()));
    // Linked: Space in pane 1 plays all four, and again stands them on one moment.
    QTest::qWait(500);
    key(QStringLiteral("space"));
    if (!QTest::qWaitFor([&] { return (shown = framesOnScreen()).size() == 4 && shown.at(1) > 660 && shown.at(2) > 330; }, kTimeoutMs))
        return QStringLiteral("Space played the panes not all: %1").arg(describe(shown));
    key(QStringLiteral("space"));
    Reading r;
    if (!QTest::qWaitFor([&] { return (r.frames = framesOnScreen(), r.together()); }, kTimeoutMs))
        return QStringLiteral("linked, they stood apart: %1").arg(describe(r.frames));
    return {};
}

QPoint LinkedMovesDesktopTest::buttonOfPaneOne(const QString &name)
{
    QJsonObject tree;
    QJsonObject button;
    const QString spoken = QStringLiteral("Player 1: ") + name;
    if (!QTest::qWaitFor([&] {
            tree = testing::accessibleTree(m_program.process().processId());
            button = testing::accessibleNamed(tree, spoken);
            return !button.isEmpty();
        }, 30000))
        return {};
    // At 96 dpi under openbox, the program's pixels are the screen's.
    const QRect said = testing::accessibleExtents(button);
    return said.isValid() && m_program.paneRect(1).contains(said.center()) ? said.center() : QPoint();
}

void LinkedMovesDesktopTest::playFrom(double moment)
{
    if (playing())
        key(QStringLiteral("space"));
    key(QStringLiteral("g"));
    QVERIFY(desktop::waitForKeyboardIn(QStringLiteral("Go to time")));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    // Pane 1's own time: half a second on from the timeline's.
    xdotool({QStringLiteral("type"), QStringLiteral("%1 s").arg(moment + double(kHeadFrames) / 60, 0, 'f', 3)});
    key(QStringLiteral("Return"));
    QVERIFY(desktop::waitForKeyboardAt(m_program.window()));
    Reading r;
    const int at = int(std::lround(moment * 60));
    QVERIFY2(passesWithin(kTimeoutMs, [&] { return r.frames = framesOnScreen(), r.together() && r.frames.at(1) == at; }),
             qPrintable(r.text()));
    key(QStringLiteral("space"));
    QVERIFY2(passesWithin(kTimeoutMs, [&] { return r.frames = framesOnScreen(), r.readable() && r.frames.at(1) > at + 30; }),
             qPrintable(r.text()));
    QTest::qWait(1000);
}

QList<Reading> LinkedMovesDesktopTest::watch(const QElapsedTimer &since, const std::function<bool(const Reading &)> &judged)
{
    QList<Reading> readings;
    qint64 judgedAt = -1;
    while (judgedAt < 0 || since.elapsed() < judgedAt + kWatchedForMs) {
        readings << readNow(since);
        if (judgedAt < 0 && judged(readings.last()))
            judgedAt = readings.last().atMs;
        if (since.elapsed() > kTimeoutMs)
            break;
    }
    return readings;
}

QList<Reading> LinkedMovesDesktopTest::watchFor(const QElapsedTimer &since, qint64 ms)
{
    QList<Reading> readings;
    while (since.elapsed() < ms)
        readings << readNow(since);
    return readings;
}

void LinkedMovesDesktopTest::expectOneMomentAtEveryStep(const QList<Reading> &during, const Reading &before, int way)
{
    const QStringList seen = changes(during);
    const QString story = QStringLiteral("from %1: %2").arg(before.text(), seen.join(QLatin1String("; ")));
    QVERIFY2(!during.isEmpty(), "no reading during the scan");
    // The figures: how far apart at worst, how many moments shown, and the longest any pane stood.
    double worst = 0.0;
    qint64 apartMs = 0;
    QSet<int> moments;
    std::array<qint64, 4> longestStand{}, stoodFrom{};
    for (qsizetype i = 0; i < during.size(); ++i) {
        const Reading &r = during.at(i);
        worst = std::max(worst, r.readable() ? r.spreadMs() : 1e9);
        if (i > 0 && !during.at(i - 1).together())
            apartMs += r.atMs - during.at(i - 1).atMs;
        if (r.readable())
            moments.insert(signedNumber(r.frames.at(1)));
        for (std::size_t n = 0; n < 4; ++n) {
            if (i == 0 || r.frames.value(int(n)) != during.at(i - 1).frames.value(int(n)))
                stoodFrom.at(n) = r.atMs;
            longestStand.at(n) = std::max(longestStand.at(n), r.atMs - stoodFrom.at(n));
        }
    }
    qInfo("%s, during the scan: at worst %.1f ms apart, apart for %lld of %lld ms (%lld readings); %lld moments shown; the "
          "longest stand %lld %lld %lld %lld ms",
          QTest::currentDataTag(), worst, apartMs, during.last().atMs, qlonglong(during.size()), qlonglong(moments.size()),
          longestStand.at(0),
          longestStand.at(1), longestStand.at(2), longestStand.at(3));
    qInfo("%s", qPrintable(story));
    for (const Reading &r : during)
        QVERIFY2(r.together(), qPrintable(QStringLiteral("apart during the scan at %1; %2").arg(r.text(), story)));
    // At the scan's pace, five times the speed: at least half of that by its end, in steps shown
    // at least every half second.
    const Reading &last = during.last();
    const double went = (last.moment(2) - before.moment(2)) * way;
    QVERIFY2(went >= kScanFactor / 2 * last.atMs / 1000.0, qPrintable(QStringLiteral("went %1 s; %2").arg(went).arg(story)));
    QVERIFY2(moments.size() >= last.atMs / 500, qPrintable(story));
    for (qint64 stood : longestStand)
        QVERIFY2(stood <= 500, qPrintable(story));
}

void LinkedMovesDesktopTest::everyPaneShowsTheSameMomentAfterTheMove_data()
{
    QTest::addColumn<QString>("move");
    QTest::addColumn<double>("from");
    // Where the move takes the timeline from where it is, in seconds: at least or at most this far.
    QTest::addColumn<double>("landsOnAtLeast");
    QTest::addColumn<double>("landsOnAtMost");
    QTest::newRow("skip back") << QStringLiteral("Left") << 15.0 << -5.5 << -4.0;
    QTest::newRow("skip forward") << QStringLiteral("Right") << 5.0 << 4.5 << 6.0;
    // A click 60 % along pane 1's seek bar as found on the screen, whose left end may be the handle's
    // edge (at a sixth): between its 18th and its 23rd second.
    QTest::newRow("seek-bar click") << QStringLiteral("seek bar") << 5.0 << 11.0 << 19.0;
    // Scans at five times the speed: 3 s of fast forward, 2 s of rewind.
    QTest::newRow("fast forward, then off") << QStringLiteral("Fast forward") << 3.0 << 8.0 << 20.0;
    QTest::newRow("rewind, then off") << QStringLiteral("Rewind") << 25.0 << -14.0 << -5.0;
}

// A skip, a seek-bar click or a scan of playing linked panes, in pane 1: 0.3 s after the move (after
// the scan's button is pressed again to end it), all four show the moment the move took them to,
// each at its offset, and they stay so while they play on for a second. While a scan runs, every
// screenshot shows one moment in the four, going the scan's way. Scanned each by itself, the panes
// were a second and more apart for half the rewind and most of the fast forward, and at a fast
// forward's end pane 1 now and then stood a fifth of a second while the others played on.
void LinkedMovesDesktopTest::everyPaneShowsTheSameMomentAfterTheMove()
{
    QFETCH(QString, move);
    QFETCH(double, from);
    QFETCH(double, landsOnAtLeast);
    QFETCH(double, landsOnAtMost);
    playFrom(from);
    Reading before;
    QVERIFY2(passesWithin(kTimeoutMs, [&] { return before.frames = framesOnScreen(), before.together(); }),
             qPrintable(before.text()));

    // The move is made when its event is sent: timed from just before xdotool sends it.
    QElapsedTimer since;
    if (move == QLatin1String("seek bar")) {
        const numbered::SeekBar bar = numbered::seekBarOf(1);
        QVERIFY2(bar.y >= 0, "no seek bar under pane 1's picture");
        since.start();
        xdotool({QStringLiteral("mousemove"), QString::number(bar.at(0.6)), QString::number(bar.y), QStringLiteral("click"),
                 QStringLiteral("1")});
    } else if (move == QLatin1String("Left") || move == QLatin1String("Right")) {
        since.start();
        key(move);
    } else {
        const bool rewinds = move == QLatin1String("Rewind");
        const QPoint at = rewinds ? m_rewind : m_fastForward;
        QElapsedTimer scanning;
        scanning.start();
        desktop::click(at);
        const QList<Reading> during = watchFor(scanning, rewinds ? 2000 : 3000);
        since.start();
        desktop::click(at);
        expectOneMomentAtEveryStep(during, before, rewinds ? -1 : 1);
    }
    const QList<Reading> readings = watch(since, [](const Reading &r) { return r.atMs >= kJudgedAfterMs; });
    const QStringList seen = changes(readings);
    const QString story = QStringLiteral("%1 from %2: %3").arg(move, before.text(), seen.join(QLatin1String("; ")));
    auto judged = std::find_if(readings.begin(), readings.end(), [](const Reading &r) { return r.atMs >= kJudgedAfterMs; });
    QVERIFY2(judged != readings.end(), qPrintable(story));
    double worst = 0.0;
    for (auto r = judged; r != readings.end(); ++r)
        worst = std::max(worst, r->readable() ? r->spreadMs() : 1e9);
    qInfo("%s: %.1f ms apart at %lld ms, at worst %.1f ms apart until %lld ms", QTest::currentDataTag(), judged->spreadMs(),
          judged->atMs, worst, readings.last().atMs);
    // At the move's place: the moment moved from the one before by as much as the move goes.
    const double moved = judged->readable() ? judged->moment(2) - before.moment(2) - judged->atMs / 1000.0 : 0.0;
    QVERIFY2(judged->readable() && moved >= landsOnAtLeast && moved <= landsOnAtMost, qPrintable(story));
    const auto apart = std::find_if(judged, readings.end(), [](const Reading &r) { return !r.together(); });
    if (apart == readings.end())
        return;
    qInfo("%s", qPrintable(story));
    QVERIFY2(apart->together(), qPrintable(QStringLiteral("apart at %1; %2").arg(apart->text(), story)));
}

// Skip back in the pane with the longer head, standing, then Play: pane 1 plays its head while the
// others stand on their first frames; each starts when its time comes, on its frame. 0.3 s after
// their time came all four show the same moment, and stay so for a second.
void LinkedMovesDesktopTest::thePaneWithTheLongerHeadJoinsWhenItsTimeComes()
{
    playFrom(2.0);
    key(QStringLiteral("space"));
    desktop::click(m_skipBack);
    Reading r;
    QVERIFY2(passesWithin(kTimeoutMs,
                          [&] { return r.frames = framesOnScreen(), r.frames == QList<int>({kNumbers - kHeadFrames, 0, 0, 0}); }),
             qPrintable(r.text()));
    QTest::qWait(500);
    QCOMPARE(framesOnScreen(), QList<int>({kNumbers - kHeadFrames, 0, 0, 0}));
    key(QStringLiteral("space"));
    QElapsedTimer since;
    since.start();
    const auto timeCame = [](const Reading &r) { return r.readable() && r.moment(1) >= kJudgedAfterMs / 1000.0; };
    const QList<Reading> readings = watch(since, timeCame);
    const QStringList seen = changes(readings);
    const QString story = seen.join(QLatin1String("; "));
    auto judged = std::find_if(readings.begin(), readings.end(), timeCame);
    QVERIFY2(judged != readings.end(), qPrintable(story));
    double worst = 0.0;
    for (auto reading = judged; reading != readings.end(); ++reading)
        worst = std::max(worst, reading->readable() ? reading->spreadMs() : 1e9);
    qInfo("joining: %.1f ms apart %d ms after their time came, at worst %.1f ms apart for the second after",
          judged->spreadMs(), int(std::lround(judged->moment(1) * 1000)), worst);
    if (!std::all_of(judged, readings.end(), [](const Reading &r) { return r.together(); }))
        qInfo("%s", qPrintable(story));
    QVERIFY2(judged->together(), qPrintable(story));
    for (auto reading = judged; reading != readings.end(); ++reading)
        QVERIFY2(reading->together(), qPrintable(QStringLiteral("apart again at %1; %2").arg(reading->text(), story)));
}

QTEST_MAIN(LinkedMovesDesktopTest)
#include "tst_linkedmoves.moc"
