// A scan carried out: each row plays a script of what the user asks and what mpv tells against a
// transport and a scan, the engine's way, on the test's own clock (support/virtualclock.h), and
// reads what the engine is asked to do on mpv and what the pane shows.
#include "engine/mpv/scan.h"
#include "engine/mpv/transport.h"
#include "support/virtualclock.h"

#include <QtTest>

using players::PlaybackState;
using players::Scan;
using players::Transport;
using testing::VirtualClock;

namespace {

QString stateName(PlaybackState state)
{
    switch (state) {
    case PlaybackState::Playing: return "Playing";
    case PlaybackState::Paused: return "Paused";
    case PlaybackState::Stopped: return "Stopped";
    case PlaybackState::Ended: return "Ended";
    default: return "other";
    }
}

} // namespace

class ScanTest : public QObject {
    Q_OBJECT

private slots:
    void scansPlayStepAndEnd_data();
    void scansPlayStepAndEnd();
};

void ScanTest::scansPlayStepAndEnd_data()
{
    // Each step: "play", "pause" (asked, once loaded), "at S" (mpv tells the time S), "scan F",
    // "end", "finish", "goon" (after the last end or finish), "atend" (mpv's end-of-file flag),
    // "wait N" (ms).
    QTest::addColumn<QStringList>("script");
    // What the engine was asked: "speed F", "pause yes|no" (as the transport derives it), "factor
    // F" (shown alone), "shown STATE F", "seek S", "frame S", "stood".
    QTest::addColumn<QStringList>("asked");

    QTest::newRow("a fast forward plays at its factor, shown playing")
        << QStringList{"play", "scan 4"} << QStringList{"speed 4", "pause no", "shown Playing 4"};
    QTest::newRow("a fast forward from paused plays too")
        << QStringList{"pause", "scan 4"} << QStringList{"speed 4", "pause no", "shown Playing 4"};
    QTest::newRow("a fast forward the user ends goes on from the frame it shows")
        << QStringList{"pause", "scan 4", "at 12.5", "finish", "goon"}
        << QStringList{"speed 4", "pause no", "shown Playing 4", "factor 0", "speed 0", "pause yes",
                       "shown Paused 0", "frame 12.5"};
    QTest::newRow("a fast forward ended for a new file: its factor shown alone, no frame sought")
        << QStringList{"play", "scan 4", "end"}
        << QStringList{"speed 4", "pause no", "shown Playing 4", "factor 0", "speed 0", "pause no"};
    QTest::newRow("a fast forward that reached the end: it plays from the start, no frame sought")
        << QStringList{"play", "scan 4", "atend", "finish", "goon"}
        << QStringList{"speed 4", "pause no", "shown Playing 4", "factor 0", "speed 0", "pause no",
                       "shown Playing 0"};
    QTest::newRow("a rewind stands and steps back every 0.2 s")
        << QStringList{"play", "at 10", "scan -2", "wait 450"}
        << QStringList{"speed -2", "pause yes", "shown Playing -2", "seek 9.6", "seek 9.2"};
    QTest::newRow("a rewind ended by the user: nothing sought")
        << QStringList{"play", "at 10", "scan -2", "finish", "goon", "wait 450"}
        << QStringList{"speed -2", "pause yes", "shown Playing -2", "factor 0", "speed 0", "pause no",
                       "shown Playing 0"};
    QTest::newRow("a rewind reaches the start: it stands there, paused, though the user played")
        << QStringList{"play", "at 0.5", "scan -2", "wait 1000"}
        << QStringList{"speed -2", "pause yes", "shown Playing -2", "seek 0.1", "factor 0", "speed 0",
                       "pause yes", "seek 0", "stood Paused"};
    QTest::newRow("a rewind turned into a fast forward: no step after")
        << QStringList{"play", "at 10", "scan -2", "scan 4", "wait 450"}
        << QStringList{"speed -2", "pause yes", "shown Playing -2", "speed 4", "pause no", "shown Playing 4"};
    QTest::newRow("a fast forward moved from outside stands, at its own speed, and takes no step")
        << QStringList{"play", "at 10", "stepped 5", "wait 450"}
        << QStringList{"speed 0", "pause yes", "shown Playing 5"};
    QTest::newRow("a rewind moved from outside takes no step")
        << QStringList{"play", "at 10", "stepped -5", "wait 450"}
        << QStringList{"speed 0", "pause yes", "shown Playing -5"};
    QTest::newRow("a fast forward moved from outside, ended: nothing sought, nothing decoded ahead")
        << QStringList{"play", "at 10", "stepped 5", "finish", "goon"}
        << QStringList{"speed 0", "pause yes", "shown Playing 5", "factor 0", "speed 0", "pause no", "shown Playing 0"};
    QTest::newRow("no scan: nothing to end")
        << QStringList{"play", "end", "finish", "goon", "wait 450"} << QStringList{};
}

void ScanTest::scansPlayStepAndEnd()
{
    QFETCH(QStringList, script);
    VirtualClock &clock = VirtualClock::instance();
    QStringList asked;
    Transport transport;
    transport.open(Transport::Ask::Play, false);
    transport.loaded();
    double latest = 0.0;
    const auto number = [](double value) { return QString::number(value, 'g', 10); };
    Scan scan(transport, {[&](double factor) { asked << "speed " + number(factor); },
                          [&] { asked << (transport.pauses(false) ? "pause yes" : "pause no"); },
                          [&] { asked << "factor " + number(transport.scanFactor()); },
                          [&] { asked << "shown " + stateName(transport.shown()) + " " + number(transport.scanFactor()); },
                          [&] { return latest; },
                          [&](double to) {
                              asked << "seek " + number(to);
                              latest = to; // as mpv tells once it has gone there
                          },
                          [&](double at) { asked << "frame " + number(at); },
                          [&] { asked << "stood " + stateName(transport.shown()); }});
    double ended = 0.0;
    for (const QString &step : script) {
        const QString how = step.section(' ', 1);
        if (step == "play" || step == "pause")
            transport.ask(step == "play" ? Transport::Ask::Play : Transport::Ask::Pause);
        else if (step.startsWith("at "))
            latest = how.toDouble();
        else if (step.startsWith("scan "))
            scan.start(how.toDouble());
        else if (step.startsWith("stepped ")) // moved from outside, a step at a time
            scan.start(how.toDouble(), Transport::ScanMoves::FromOutside);
        else if (step == "end")
            ended = scan.end();
        else if (step == "finish")
            ended = scan.finish();
        else if (step == "goon")
            scan.goOn(ended);
        else if (step == "atend")
            transport.setAtEnd(true);
        else if (step.startsWith("wait "))
            clock.runFor(how.toLongLong());
    }
    QTEST(asked, "asked");
}

FOURPLAYERS_VIRTUAL_CLOCK_MAIN(ScanTest)
#include "tst_scan.moc"
