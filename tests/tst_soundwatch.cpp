// What a pane asks of mpv for its sound as mpv's output changes and as the pane plays: the note
// that there is no sound, the picture put on its own clock and back on its sound's, and the
// outputs tried again. Each row plays a script on the test's own clock (support/virtualclock.h),
// so that a second of playing takes no second.
#include "engine/mpv/soundwatch.h"
#include "support/virtualclock.h"

#include <QtTest>

#include <chrono>
#include <optional>

using players::SoundFallback;
using players::SoundWatch;
using testing::VirtualClock;
using std::chrono::milliseconds;

// Qt Test keeps a row's values as QVariant, so a column type must be a declared metatype. The
// macro belongs at global scope, which is why these stand before the namespace.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<milliseconds>)

namespace {

// The engine's side: what the watch reads of the pane, and what it asked mpv for, in order.
class Pane {
public:
    // The watch reaches the pane through five callbacks: the time in seconds, a reading, and three
    // requests written to asked in the order they come. No row expects a "lead", so one asked for
    // fails its row.
    Pane()
        : watch({[] { return double(VirtualClock::instance().now()) / 1000.0; },
                 [this] {
                     // One reading counts as one look, which is how looksOnlyWhileItMoves measures
                     // the pace of the watch.
                     ++looks;
                     return SoundWatch::Reading{plays, position, 0.0};
                 },
                 [this](bool own) { asked << (own ? QStringLiteral("own") : QStringLiteral("sound")); },
                 [this] { asked << QStringLiteral("reload"); },
                 [this](double seconds) { asked << QStringLiteral("lead %1").arg(seconds); }})
    {
        // 0.02 s of picture for 20 ms of clock is normal speed. The timer fires only while a
        // "wait" runs the clock, so "plays" followed at once by "stalls" or "pauses" shows no new
        // frame.
        frames.setInterval(20);
        QObject::connect(&frames, &QTimer::timeout, [this] {
            position += 0.02;
            watch.told(position);
        });
        // 30 ms is shorter than the 50 ms between looks on purpose: if being told again restarted
        // the wait for the next look, that look would never come.
        nudges.setInterval(30);
        QObject::connect(&nudges, &QTimer::timeout, [this] { watch.setMoving(true); });
    }

    // One line of the script.
    void play(const QString &line)
    {
        // A line is a word and at most one argument. value(1) gives an empty string where there is
        // none, and "output " with its trailing space passes an empty output name.
        const QStringList words = line.split(' ');
        const QString &what = words.at(0);
        const QString how = words.value(1);
        if (what == "tries") {
            watch.setOutputs(how.toLatin1());
        } else if (what == "output") {
            // Each "output" line adds exactly one note, "stays" included, so a row's notes match
            // its output lines one for one.
            switch (watch.outputIs(how.toLatin1())) {
            case SoundFallback::Note::Show:
                notes << QStringLiteral("said");
                break;
            case SoundFallback::Note::Hide:
                notes << QStringLiteral("unsaid");
                break;
            case SoundFallback::Note::Stays:
                notes << QStringLiteral("stays");
                break;
            }
        } else if (what == "plays") { // mpv plays on, a frame every 20 ms
            watch.setMoving(true);
            plays = true;
            frames.start();
        } else if (what == "stalls") { // the pane plays, but no frame comes
            // plays stays true, so the readings go on saying that the pane plays while the
            // position no longer changes. That is what tells a stall from a pause.
            frames.stop();
        } else if (what == "moves") { // on by itself (a scan, a wait for the joint start), not playing
            // Frames already running are not stopped: the position still goes on, and only the
            // reading's plays turns false.
            watch.setMoving(true);
            plays = false;
        } else if (what == "pauses") {
            watch.setMoving(false);
            plays = false;
            frames.stop();
        } else if (what == "nudged") { // the engine tells the watch again and again that it moves
            // No script line stops this timer, so a "pauses" after it would be undone within 30 ms
            // of the next wait.
            nudges.start();
        } else if (what == "seek") {
            // Only the watch is told; position stays where it was.
            watch.moved();
        } else if (what == "file") {
            watch.newFile();
        } else if (what == "again") {
            watch.retry();
        } else if (what == "wait") {
            // Set back before the clock runs, so looks from earlier waits do not count. An
            // argument that is no number becomes 0 and the clock does not advance.
            looks = 0;
            VirtualClock::instance().runFor(how.toInt());
        } else {
            // QFAIL returns from play() alone. The row is marked as failed, but the caller's loop
            // still goes through the lines left.
            QFAIL(qPrintable("no such line in a script: " + line));
        }
    }

    bool plays = false;
    double position = 0.0;
    QTimer frames;
    QTimer nudges;
    // The callbacks use looks and asked, which are constructed after watch, so they may run only
    // once the Pane is complete.
    SoundWatch watch;
    int looks = 0; // during the last wait
    QStringList asked;
    QStringList notes; // what the pane's note did at each output told
};

} // namespace

class SoundWatchTest : public QObject {
    Q_OBJECT

private slots:
    void asksMpvAsTheSoundComesAndGoes_data();
    void asksMpvAsTheSoundComesAndGoes();
    void aStandIsJudgedWhenItIsDue();
    void looksOnlyWhileItMoves_data();
    void looksOnlyWhileItMoves();
    void standLookedAtBeforeTheNextLook_data();
    void standLookedAtBeforeTheNextLook();
};

void SoundWatchTest::asksMpvAsTheSoundComesAndGoes_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("notes");

    QTest::newRow("an output that plays: nothing asked")
        << QStringList{"tries pulse,alsa", "output pulse", "plays", "wait 2000"} << QStringList{} << QStringList{"stays"};
    // There is no wait in the script, so the request must come from within outputIs() itself, not
    // from a later look.
    QTest::newRow("fallen back to silence: said, and the picture on its own clock")
        << QStringList{"tries pulse", "output null"} << QStringList{"own"} << QStringList{"said"};
    QTest::newRow("told again: said once")
        << QStringList{"tries pulse", "output null", "output null"} << QStringList{"own"} << QStringList{"said", "stays"};
    QTest::newRow("between two outputs: nothing changes")
        << QStringList{"tries pulse", "output null", "output "} << QStringList{"own"} << QStringList{"said", "stays"};
    QTest::newRow("silence asked for: nothing lost, nothing said")
        << QStringList{"tries null", "output null", "plays", "wait 3000"} << QStringList{} << QStringList{"stays"};
    QTest::newRow("the sound back: no longer said; the picture keeps its own clock until it moves")
        << QStringList{"tries pulse", "output null", "output pulse", "wait 500", "seek"}
        << QStringList{"own", "sound"} << QStringList{"said", "unsaid"};
    // The new file makes the note due again but not the request: the picture is already on its own
    // clock, so "own" stands once.
    QTest::newRow("a new file: said again if it is silent too")
        << QStringList{"tries pulse", "output null", "file", "output null"} << QStringList{"own"}
        << QStringList{"said", "said"};
    QTest::newRow("a seek while silent: the picture stays on its own clock")
        << QStringList{"tries pulse", "output null", "seek"} << QStringList{"own"} << QStringList{"said"};
    QTest::newRow("played again while silent: the outputs tried again")
        << QStringList{"tries pulse", "output null", "again"} << QStringList{"own", "reload"} << QStringList{"said"};
    QTest::newRow("played again with sound: nothing tried")
        << QStringList{"tries pulse", "output pulse", "again"} << QStringList{} << QStringList{"stays"};
    // Tries a second apart fall at about 1000 and 2000 ms; the third would come at 3000, well
    // after the 2600 ms waited.
    QTest::newRow("silent while it plays: the outputs tried again every second")
        << QStringList{"tries pulse", "output null", "plays", "wait 2600"} << QStringList{"own", "reload", "reload"}
        << QStringList{"said"};
    QTest::newRow("silent while paused: nothing tried")
        << QStringList{"tries pulse", "output null", "plays", "pauses", "wait 2600"} << QStringList{"own"}
        << QStringList{"said"};
    QTest::newRow("silent while it moves but does not play: nothing tried")
        << QStringList{"tries pulse", "output null", "moves", "wait 2600"} << QStringList{"own"} << QStringList{"said"};
    // 400 ms is well past the 150 ms or so after which a stand is judged. The output is still
    // pulse, so no note is shown.
    QTest::newRow("a picture that stands for its sound goes on its own clock")
        << QStringList{"tries pulse", "output pulse", "plays", "wait 1000", "stalls", "wait 400"} << QStringList{"own"}
        << QStringList{"stays"};
    QTest::newRow("a picture that stands while paused keeps its sound's clock")
        << QStringList{"tries pulse", "output pulse", "plays", "wait 1000", "pauses", "wait 4000"} << QStringList{}
        << QStringList{"stays"};
    QTest::newRow("a picture that stands where silence was asked for keeps its sound's clock")
        << QStringList{"tries null", "output null", "plays", "wait 1000", "stalls", "wait 4000"} << QStringList{}
        << QStringList{"stays"};
    QTest::newRow("a stand, then a new file: back on the sound's clock")
        << QStringList{"tries pulse", "output pulse", "plays", "wait 1000", "stalls", "wait 400", "file"}
        << QStringList{"own", "sound"} << QStringList{"stays"};
    // The same 400 ms gives "own" when the stall comes in the middle of playing. Here no frame has
    // come since the restart, and the watch must allow longer than that.
    QTest::newRow("played again: a stand as it starts again is waited out")
        << QStringList{"tries pulse", "output pulse", "plays", "wait 1000", "pauses", "plays", "stalls", "wait 400"}
        << QStringList{} << QStringList{"stays"};
    // setMoving(true) is merely repeated here, so the new start shows only in the readings. The
    // 200 ms leave time for several looks to see plays as false.
    QTest::newRow("played again after it moved without playing: a stand as it starts is waited out")
        << QStringList{"tries pulse", "output pulse", "plays", "wait 1000", "moves", "wait 200", "plays", "stalls", "wait 400"}
        << QStringList{} << QStringList{"stays"};
    QTest::newRow("a stand after a seek: back on the sound's clock")
        << QStringList{"tries pulse", "output pulse", "plays", "wait 1000", "stalls", "wait 400", "seek"}
        << QStringList{"own", "sound"} << QStringList{"stays"};
}

void SoundWatchTest::asksMpvAsTheSoundComesAndGoes()
{
    QFETCH(QStringList, script);
    // A new Pane for each row leaves no state behind. The virtual clock is shared and runs on
    // between rows, so only spans of time may be relied on, not its absolute value.
    Pane pane;
    for (const QString &line : script)
        pane.play(line);
    QTEST(pane.asked, "asked");
    QTEST(pane.notes, "notes");
}

// Judged at the next look, a stand would cost one pane's picture up to 50 ms more than another's.
void SoundWatchTest::aStandIsJudgedWhenItIsDue()
{
    VirtualClock &clock = VirtualClock::instance();
    double position = 0.0;
    qint64 lastFrameAt = 0;
    std::optional<qint64> ownAt;
    SoundWatch watch({[&clock] { return double(clock.now()) / 1000.0; },
                      [&position] { return SoundWatch::Reading{true, position, 0.0}; },
                      [&](bool own) {
                          if (own && !ownAt)
                              ownAt = clock.now();
                      },
                      [] {}, [](double) {}});
    // No output is told in this test, so the own clock can come only from a stand and not from a
    // fall to null.
    watch.setOutputs("pulse");
    watch.setMoving(true);
    // Frames every 20 ms for a second, each 7 ms after a look or 3 ms before one.
    QTimer frames;
    frames.setInterval(20);
    QObject::connect(&frames, &QTimer::timeout, [&] {
        position += 0.02;
        lastFrameAt = clock.now();
        watch.told(position);
    });
    // Looks run from 0 in steps of 50 ms and frames from 7 in steps of 20, so the last frame comes
    // at 1007 ms.
    clock.runFor(7);
    frames.start();
    clock.runFor(1000);
    frames.stop();
    clock.runFor(400);
    QVERIFY(ownAt);
    // The regular looks nearest the due time come 143 and 193 ms after the last frame: one too
    // early, the other far too late. Only a look of its own, set for the due time, lands in this
    // window.
    QVERIFY2(*ownAt - lastFrameAt > 150 && *ownAt - lastFrameAt <= 152,
             qPrintable(QStringLiteral("judged %1 ms after the last frame").arg(*ownAt - lastFrameAt)));
}

void SoundWatchTest::looksOnlyWhileItMoves_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("looks"); // during the last wait

    const QStringList sound{"tries pulse", "output pulse"};
    // 1000 / 50 = 20, the look at the very end of the wait included.
    QTest::newRow("playing: every 50 ms") << sound + QStringList{"plays", "wait 1000"} << 20;
    QTest::newRow("told again and again that it moves: every 50 ms") << sound + QStringList{"plays", "nudged", "wait 1000"} << 20;
    QTest::newRow("standing: never") << sound + QStringList{"pauses", "wait 1000"} << 0;
    QTest::newRow("paused after playing: no more") << sound + QStringList{"plays", "wait 500", "pauses", "wait 1000"} << 0;
    // Frames 7 ms after each look: the last at 1007 ms, its stand judged at 1158 ms.
    const QStringList offset{"moves", "wait 7", "plays", "wait 1000", "stalls"};
    // The wait ends at 1157 ms, one before the look that is due. The pause must cancel that single
    // look as well as the regular ones.
    QTest::newRow("paused just before a stand was to be judged: no more")
        << sound + offset + QStringList{"wait 150", "pauses", "wait 1000"} << 0;
    // From 1007 to 1407 ms there are eight regular looks, 1050 to 1400, and one at 1158. Had the
    // extra look restarted the 50 ms count, there would be only eight in all.
    QTest::newRow("a stand judged: once more, when it was due") << sound + offset + QStringList{"wait 400"} << 9;
}

void SoundWatchTest::looksOnlyWhileItMoves()
{
    QFETCH(QStringList, script);
    Pane pane;
    for (const QString &line : script)
        pane.play(line);
    QTEST(pane.looks, "looks");
}

// due is in seconds and the answer in milliseconds. An empty answer means that no extra look is
// needed, because nothing is due or the regular look comes soon enough.
void SoundWatchTest::standLookedAtBeforeTheNextLook_data()
{
    QTest::addColumn<std::optional<double>>("due");
    QTest::addColumn<std::optional<milliseconds>>("in");

    QTest::newRow("nothing to judge") << std::optional<double>{} << std::optional<milliseconds>{};
    QTest::newRow("due now") << std::optional<double>{0.0} << std::optional<milliseconds>{1};
    // 30.1 ms is rounded up to 31 and one more is added, so the look falls after the due moment
    // and never just short of it.
    QTest::newRow("in a part of a millisecond") << std::optional<double>{0.0301} << std::optional<milliseconds>{32};
    QTest::newRow("just before the next look") << std::optional<double>{0.049} << std::optional<milliseconds>{50};
    // From 50 ms on, the regular look does the judging, so the limit itself already gives no extra
    // look.
    QTest::newRow("at the next look") << std::optional<double>{0.05} << std::optional<milliseconds>{};
    QTest::newRow("after it") << std::optional<double>{0.2} << std::optional<milliseconds>{};
}

void SoundWatchTest::standLookedAtBeforeTheNextLook()
{
    QFETCH(std::optional<double>, due);
    QTEST(SoundWatch::standLookIn(due), "in");
}

// The class has Q_OBJECT in a .cpp file, so the generated .moc must be included here, after the
// class is defined.
FOURPLAYERS_VIRTUAL_CLOCK_MAIN(SoundWatchTest)
#include "tst_soundwatch.moc"
