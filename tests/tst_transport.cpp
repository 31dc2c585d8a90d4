// What a pane shows and whether mpv plays: each row plays a script of what the user asks and what
// mpv does against the transport, the engine's way, and reads what the pane would show and what
// mpv was told.
#include "engine/mpv/transport.h"

#include <QtTest>

#include <optional>

using players::PlaybackState;
using players::Transport;

Q_DECLARE_METATYPE(players::PlaybackState)

namespace {

// The engine's side: every change is followed by mpv's pause as the transport decides it, sent
// only when mpv's may differ, as the engine sends it.
class Engine {
public:
    Transport transport;
    QStringList sent; // "pause", "play": what mpv was told, in order
    bool priming = false;

    void play(const QString &line)
    {
        const QStringList words = line.split(' ');
        const QString &what = words.at(0);
        const QString how = words.value(1);
        if (what == "open") {
            transport.open(how == "pause" ? Transport::Ask::Pause : Transport::Ask::Play, how == "held");
        } else if (what == "loaded") {
            transport.loaded();
            transport.forgetPause();
        } else if (what == "failed") {
            transport.failed();
        } else if (what == "ask") {
            transport.ask(how == "play" ? Transport::Ask::Play
                                        : how == "pause" ? Transport::Ask::Pause : Transport::Ask::Stop);
        } else if (what == "letgo") {
            transport.letGo();
        } else if (what == "hold") {
            transport.hold();
        } else if (what == "priming") {
            priming = how == "plays";
        } else if (what == "scan") {
            transport.scan(how.toDouble());
        } else if (what == "endscan") {
            transport.endScan();
        } else if (what == "eof") {
            transport.setAtEnd(true);
            return; // mpv pauses there by itself: nothing is sent
        } else if (what == "end") {
            transport.reachEnd(how == "rewinds");
            if (how != "rewinds")
                return;
        } else if (what == "leave") {
            transport.leaveEnd();
        } else {
            QFAIL(qPrintable("no such line in a script: " + line));
        }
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

    QTest::newRow("no file yet") << QStringList{} << PlaybackState::Idle << false << QStringList{};
    QTest::newRow("a file to play shows it opens, and plays once loaded")
        << QStringList{"open play"} << PlaybackState::Opening << false << QStringList{"play"};
    QTest::newRow("loaded, it plays") << QStringList{"open play", "loaded"} << PlaybackState::Playing << true
                                      << QStringList{"play", "play"};
    QTest::newRow("a file opened paused stands once loaded")
        << QStringList{"open pause", "loaded"} << PlaybackState::Paused << false << QStringList{"pause", "pause"};
    QTest::newRow("asked to play while it opens, it plays once loaded")
        << QStringList{"open pause", "ask play", "loaded"} << PlaybackState::Playing << true
        << QStringList{"pause", "play", "play"};
    QTest::newRow("a file that cannot be played has failed")
        << QStringList{"open play", "failed"} << PlaybackState::Failed << false << QStringList{"play"};
    QTest::newRow("a held file shows it plays, and mpv stands")
        << QStringList{"open held", "loaded"} << PlaybackState::Playing << false << QStringList{"pause", "pause"};
    QTest::newRow("a held file plays while priming plays it, and stands again after")
        << QStringList{"open held", "loaded", "priming plays", "priming done"} << PlaybackState::Playing << false
        << QStringList{"pause", "pause", "play", "pause"};
    QTest::newRow("let go, a held file plays")
        << QStringList{"open held", "loaded", "letgo"} << PlaybackState::Playing << true
        << QStringList{"pause", "pause", "play"};
    QTest::newRow("a held file the user paused stands when let go")
        << QStringList{"open held", "loaded", "ask pause", "letgo"} << PlaybackState::Paused << false
        << QStringList{"pause", "pause"};
    QTest::newRow("held again while it plays, it stands and shows it plays")
        << QStringList{"open play", "loaded", "hold"} << PlaybackState::Playing << false
        << QStringList{"play", "play", "pause"};
    // mpv steps a frame unpaused and pauses after it: a pause sent again would cancel the step.
    QTest::newRow("a pause is sent once: a frame step under way goes on")
        << QStringList{"open play", "loaded", "ask pause", "ask pause", "ask stop"} << PlaybackState::Stopped
        << false << QStringList{"play", "play", "pause"};
    QTest::newRow("play after pause") << QStringList{"open play", "loaded", "ask pause", "ask play"}
                                      << PlaybackState::Playing << true << QStringList{"play", "play", "pause", "play"};
    QTest::newRow("a fast forward plays, shown playing, its position its own")
        << QStringList{"open pause", "loaded", "scan 5"} << PlaybackState::Playing << false
        << QStringList{"pause", "pause", "play"};
    QTest::newRow("a rewind steps back paused, shown playing")
        << QStringList{"open play", "loaded", "scan -5"} << PlaybackState::Playing << false
        << QStringList{"play", "play", "pause"};
    QTest::newRow("a scan plays a held file")
        << QStringList{"open held", "loaded", "scan 5"} << PlaybackState::Playing << false
        << QStringList{"pause", "pause", "play"};
    QTest::newRow("a scan ended goes back to pause, as asked before it")
        << QStringList{"open pause", "loaded", "scan 5", "endscan"} << PlaybackState::Paused << false
        << QStringList{"pause", "pause", "play", "pause"};
    QTest::newRow("a rewind ended goes back to playing, as asked before it")
        << QStringList{"open play", "loaded", "scan -5", "endscan"} << PlaybackState::Playing << true
        << QStringList{"play", "play", "pause", "play"};
    QTest::newRow("a rewind that reaches the start of a playing file stands there")
        << QStringList{"open play", "loaded", "scan -5", "ask pause", "endscan"} << PlaybackState::Paused << false
        << QStringList{"play", "play", "pause"};
    QTest::newRow("at its end it has ended, and mpv is told nothing")
        << QStringList{"open play", "loaded", "eof", "end"} << PlaybackState::Ended << false
        << QStringList{"play", "play"};
    QTest::newRow("played from its end, mpv is told to play again")
        << QStringList{"open play", "loaded", "eof", "end", "ask play"} << PlaybackState::Playing << true
        << QStringList{"play", "play", "play"};
    QTest::newRow("at its end with rewind it stops, paused at once")
        << QStringList{"open play", "loaded", "eof", "end rewinds"} << PlaybackState::Stopped << false
        << QStringList{"play", "play", "pause"};
    QTest::newRow("moved back from its end it stands paused")
        << QStringList{"open play", "loaded", "eof", "end", "leave"} << PlaybackState::Paused << false
        << QStringList{"play", "play", "pause"};
    QTest::newRow("a scan from its end ends paused")
        << QStringList{"open play", "loaded", "eof", "end", "scan 5", "endscan"} << PlaybackState::Paused << false
        << QStringList{"play", "play", "play", "pause"};
    QTest::newRow("another file opens afresh: not held, not ended, not scanning")
        << QStringList{"open held", "loaded", "scan 5", "eof", "end", "open play"} << PlaybackState::Opening << false
        << QStringList{"pause", "pause", "play", "play"};
}

void TransportTest::showsWhatWasAskedAndPausesMpvOnce()
{
    QFETCH(QStringList, script);
    QFETCH(PlaybackState, shown);
    Engine engine;
    for (const QString &line : script)
        engine.play(line);
    QCOMPARE(engine.transport.shown(), shown);
    QTEST(engine.transport.playsAtItsSpeed(), "movesOn");
    QTEST(engine.sent, "sent");
}

QTEST_GUILESS_MAIN(TransportTest)
#include "tst_transport.moc"
