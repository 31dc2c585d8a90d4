// What a pane shows and whether mpv plays: each row plays a script of what the user asks and what
// mpv does against the transport, the engine's way, and reads what the pane would show and what
// mpv was told.
#include "engine/mpv/transport.h"

#include <QtTest>

#include <optional>

using players::PlaybackState;
using players::Transport;

// Lets the expected state be a column of the table, fetched again by its type.
Q_DECLARE_METATYPE(players::PlaybackState)

namespace {

// The engine's side: every change is followed by mpv's pause as the transport decides it, sent
// only when mpv's may differ, as the engine sends it.
class Engine {
public:
    Transport transport;
    // "speed" marks only that the playing speed was put back; the speeds used for scanning are not
    // recorded.
    QStringList sent; // "pause", "play", "speed": what mpv was told, in order
    // Stays as the last "priming" line left it and goes into each later pause decision: "plays"
    // sets it, and another word, such as "done", clears it.
    bool priming = false;

    // Runs one script line, a verb with an optional word after it. The verb changes the transport,
    // then the pause step at the bottom sends what follows from the change, unless the branch
    // returns first.
    void play(const QString &line)
    {
        const QStringList words = line.split(' ');
        const QString &what = words.at(0);
        const QString how = words.value(1);
        if (what == "open") {
            // "open held" asks to play but held, while "open pause" asks to pause and is not held.
            transport.open(how == "pause" ? Transport::Ask::Pause : Transport::Ask::Play, how == "held");
        } else if (what == "loaded") {
            transport.loaded();
            // Makes the transport tell mpv its pause once more after loading, even if unchanged.
            // That is why scripts with "loaded" expect two equal entries at the start, such as
            // "play", "play".
            transport.forgetPause();
        } else if (what == "failed") {
            transport.failed();
        } else if (what == "ask") {
            // A word other than play or pause counts as stop.
            transport.ask(how == "play" ? Transport::Ask::Play
                                        : how == "pause" ? Transport::Ask::Pause : Transport::Ask::Stop);
        } else if (what == "release") {
            transport.release();
        } else if (what == "hold") {
            transport.hold();
        } else if (what == "priming") {
            priming = how == "plays";
        } else if (what == "scan") {
            transport.scan(how.toDouble());
        } else if (what == "scanstepped") { // moved from outside, a step at a time
            transport.scan(how.toDouble(), Transport::ScanMoves::FromOutside);
        } else if (what == "endscan") {
            // A result of 0 means no scan was under way, so nothing is recorded. "speed" goes in
            // before the pause step, so it stands ahead of the "play" or "pause" that ends the
            // scan.
            if (transport.endScan() != 0.0)
                sent << "speed"; // the engine puts the playing speed back once a scan ends
        } else if (what == "noend") { // mpv's end-of-file flag clears, as after a seek from the end
            transport.setAtEnd(false);
        } else if (what == "eof") {
            transport.setAtEnd(true);
            return; // mpv pauses there by itself: nothing is sent
        } else if (what == "end") {
            transport.reachEnd(how == "rewinds");
            // A plain end sends nothing. With "rewinds" the line goes on to the pause step, which
            // sends "pause".
            if (how != "rewinds")
                return;
        } else if (what == "leave") {
            transport.leaveEnd();
        } else {
            // QFAIL returns from this function only: the row is marked as failed, but the caller's
            // loop still goes on to the next line.
            QFAIL(qPrintable("no such line in a script: " + line));
        }
        // The condition tests whether there is anything to send, not its value: an optional
        // holding false enters too and sends "play". pauseSent then records it, so that asking for
        // the same again sends nothing.
        if (const std::optional<bool> paused = transport.pauseToSend(priming)) {
            sent << (*paused ? "pause" : "play");
            transport.pauseSent(*paused);
        }
    }
};

} // namespace

class TransportTest : public QObject {
    Q_OBJECT

private slots:
    void showsWhatWasAskedAndPausesMpvOnce_data();
    void showsWhatWasAskedAndPausesMpvOnce();
};

void TransportTest::showsWhatWasAskedAndPausesMpvOnce_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<PlaybackState>("shown");
    QTest::addColumn<bool>("movesOn"); // its position moves on at its speed
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<bool>("fromStart"); // a play starts it from its beginning

    const PlaybackState Idle = PlaybackState::Idle, Opening = PlaybackState::Opening,
                        Playing = PlaybackState::Playing, Paused = PlaybackState::Paused,
                        Stopped = PlaybackState::Stopped, Ended = PlaybackState::Ended,
                        Failed = PlaybackState::Failed;
    // fromStart defaults to false, so only the rows about a file at its end spell it out.
    const auto row = [](const char *name, const QStringList &script, PlaybackState shown, bool movesOn,
                        const QStringList &sent, bool fromStart = false) {
        QTest::newRow(name) << script << shown << movesOn << sent << fromStart;
    };
    row("no file yet", {}, Idle, false, {});
    row("a file to play shows it opens", {"open play"}, Opening, false, {"play"});
    row("loaded, it plays", {"open play", "loaded"}, Playing, true, {"play", "play"});
    row("a file opened paused stands once loaded", {"open pause", "loaded"}, Paused, false, {"pause", "pause"});
    // "open pause" sends pause, "ask play" sends play, and "loaded" repeats the play because the
    // pause was forgotten there.
    row("asked to play while it opens, it plays once loaded", {"open pause", "ask play", "loaded"}, Playing, true,
        {"pause", "play", "play"});
    row("a file that cannot be played has failed", {"open play", "failed"}, Failed, false, {"play"});
    // What is shown and what mpv does differ here: the pane shows Playing, but mpv is paused and
    // the position does not move on.
    row("a held file shows it plays, and mpv stands", {"open held", "loaded"}, Playing, false, {"pause", "pause"});
    row("a held file plays while priming plays it, and stands again after",
        {"open held", "loaded", "priming plays", "priming done"}, Playing, false, {"pause", "pause", "play", "pause"});
    row("released, a held file plays", {"open held", "loaded", "release"}, Playing, true, {"pause", "pause", "play"});
    // Nothing follows the two pauses: mpv already stands for the hold, and the user's pause keeps
    // it standing after the release.
    row("a held file the user paused stands when released", {"open held", "loaded", "ask pause", "release"}, Paused,
        false, {"pause", "pause"});
    row("held again while it plays, it stands and shows it plays", {"open play", "loaded", "hold"}, Playing, false,
        {"play", "play", "pause"});
    // mpv steps a frame unpaused and pauses after it: a pause sent again would cancel the step.
    row("a pause is sent once: a frame step under way goes on",
        {"open play", "loaded", "ask pause", "ask pause", "ask stop", "noend"}, Stopped, false,
        {"play", "play", "pause"});
    row("play after pause", {"open play", "loaded", "ask pause", "ask play"}, Playing, true,
        {"play", "play", "pause", "play"});
    // mpv already plays, yet opening sends "play" a third time, since what was sent for the last
    // file does not count for the next.
    row("another file is told its pause afresh", {"open play", "loaded", "open play"}, Opening, false,
        {"play", "play", "play"});
    // The scan unpauses mpv although a pause was asked. movesOn is false because the position runs
    // at the scan's speed and not the file's own.
    row("a fast forward plays, shown playing, its position its own", {"open pause", "loaded", "scan 5"}, Playing,
        false, {"pause", "pause", "play"});
    row("a rewind steps back paused, shown playing", {"open play", "loaded", "scan -5"}, Playing, false,
        {"play", "play", "pause"});
    row("a fast forward moved a step at a time stands between its steps, shown playing",
        {"open play", "loaded", "scanstepped 5"}, Playing, false, {"play", "play", "pause"});
    // mpv was paused from the start and the steps need it paused, so the scan itself sends
    // nothing.
    row("a rewind moved a step at a time stands, shown playing", {"open pause", "loaded", "scanstepped -5"}, Playing,
        false, {"pause", "pause"});
    row("a scan moved a step at a time ended plays on, as asked before it",
        {"open play", "loaded", "scanstepped 5", "endscan"}, Playing, true, {"play", "play", "pause", "speed", "play"});
    row("a scan plays a held file", {"open held", "loaded", "scan 5"}, Playing, false, {"pause", "pause", "play"});
    row("a scan ended goes back to pause, as asked before it", {"open pause", "loaded", "scan 5", "endscan"}, Paused,
        false, {"pause", "pause", "play", "speed", "pause"});
    row("a rewind ended goes back to playing, as asked before it", {"open play", "loaded", "scan -5", "endscan"},
        Playing, true, {"play", "play", "pause", "speed", "play"});
    row("no scan to end: nothing changes", {"open play", "loaded", "endscan"}, Playing, true, {"play", "play"});
    // The pause is asked while the rewind already has mpv paused, so it sends nothing, and ending
    // the scan adds only "speed".
    row("a rewind that reaches the start of a playing file stands there",
        {"open play", "loaded", "scan -5", "ask pause", "endscan"}, Paused, false, {"play", "play", "pause", "speed"});
    row("at its end it has ended, and mpv is told nothing", {"open play", "loaded", "eof", "end"}, Ended, false,
        {"play", "play"}, true);
    // The last thing sent was "play", yet it is sent again: mpv paused by itself at the end of the
    // file, so the transport may not take it as still playing.
    row("played at its end, mpv is told to play again, from the start",
        {"open play", "loaded", "eof", "end", "ask play"}, Playing, true, {"play", "play", "play"}, true);
    // Unlike "eof" and "end", "noend" reaches the pause step, and a pause goes out because mpv's
    // own pause at the end no longer holds it.
    row("shown ended after mpv's flag cleared, it still plays from the start",
        {"open play", "loaded", "eof", "end", "noend"}, Ended, false, {"play", "play", "pause"}, true);
    row("at its end with rewind it stops, paused at once", {"open play", "loaded", "eof", "end rewinds"}, Stopped,
        false, {"play", "play", "pause"}, true);
    // Leaving the end also drops the start from the beginning: fromStart is false here, but true
    // in the rows that stay at the end.
    row("moved back from its end it stands paused, and plays on from there",
        {"open play", "loaded", "eof", "end", "leave"}, Paused, false, {"play", "play", "pause"});
    // The scan sends the third "play"; ending it sends "speed", then "pause".
    row("a scan from its end ends paused", {"open play", "loaded", "eof", "end", "scan 5", "endscan"}, Paused,
        false, {"play", "play", "play", "speed", "pause"}, true);
    // The hold sends two pauses and the scan a play, "eof" and "end" send nothing, and the new
    // file sends the last play.
    row("another file opens afresh: not held, not ended, not scanning",
        {"open held", "loaded", "scan 5", "eof", "end", "open play"}, Opening, false, {"pause", "pause", "play", "play"});
}

void TransportTest::showsWhatWasAskedAndPausesMpvOnce()
{
    QFETCH(QStringList, script);
    QFETCH(PlaybackState, shown);
    // A new engine for each row, so no state passes from one script to the next.
    Engine engine;
    for (const QString &line : script)
        engine.play(line);
    QCOMPARE(engine.transport.shown(), shown);
    QTEST(engine.transport.playsAtItsSpeed(), "movesOn");
    QTEST(engine.sent, "sent");
    QTEST(engine.transport.playsFromStart(), "fromStart");
    // Loaded just when it shows a file that is open.
    QCOMPARE(engine.transport.isLoaded(), players::holdsMedia(shown));
}

QTEST_GUILESS_MAIN(TransportTest)
#include "tst_transport.moc"
