// A file to start jointly with others plays a moment first, muted and unseen, and is ready only
// once its sound has run and it stands where it began. Each row is a script of what happens to the
// file, with what the engine makes of it after each line.
#include "engine/mpv/priming.h"

#include <QtTest>

using players::Priming;

namespace {

// The engine's side, as MpvEngine drives priming: the file is loaded, and opened to start jointly.
class Engine {
public:
    Priming priming;
    QList<double> seeks; // where priming sent the file back to
    int readinessTold = 0; // times the joint start was told that the file is ready

    void play(const QString &line)
    {
        const QStringList words = line.split(' ');
        const QString &what = words.at(0);
        const double value = words.size() > 1 ? words.at(1).toDouble() : 0.0;
        if (what == "start") {
            priming.start();
        } else if (what == "time") { // mpv tells where the file is
            if (priming.awaitsBeginning())
                priming.begin(value);
            else if (priming.playedEnough(value))
                seeks << priming.rewind();
        } else if (what == "eof") {
            if (priming.stage() == Priming::Stage::Playing)
                seeks << priming.rewind();
        } else if (what == "restart") { // mpv shows the frame it went to
            priming.restarted();
        } else if (what == "frame") {
            priming.frameDrawn();
        } else if (what == "heard") { // played at the pane's rate, not for priming
            priming.soundPlayed(value);
        } else if (what == "cut") {
            priming.soundInterrupted();
        } else if (what == "forget") {
            priming.forgetSound();
        } else if (what == "end") {
            if (const std::optional<double> back = priming.end())
                seeks << *back;
        } else {
            QFAIL(qPrintable("no such line in a script: " + line));
        }
        // The engine asks at each frame and each restart; asked after every line here.
        if (priming.tellReadiness())
            ++readinessTold;
    }

    // What the file does now: R ready for the joint start, P plays for priming (mpv unpaused),
    // . waits paused and is not ready.
    QChar doing() const
    {
        if (priming.isReady())
            return priming.plays() ? QChar('?') : QChar('R');
        return priming.plays() ? QChar('P') : QChar('.');
    }
};

} // namespace

class PrimingTest : public QObject {
    Q_OBJECT

private slots:
    void readyOnlyOnceItsSoundHasRunAndItIsBack_data();
    void readyOnlyOnceItsSoundHasRunAndItIsBack();
    void startPictureStaysWhilePrimingPlays_data();
    void startPictureStaysWhilePrimingPlays();
};

void PrimingTest::readyOnlyOnceItsSoundHasRunAndItIsBack_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("doing"); // after each line of the script
    QTest::addColumn<QList<double>>("seeks");
    QTest::addColumn<int>("told"); // times the joint start was told that the file is ready

    QTest::newRow("plays from its beginning for a moment, goes back there, then is ready")
        << QStringList{"start", "time 0", "time 0.1", "time 0.29", "time 0.3", "restart"} << ".PPP.R"
        << QList<double>{0.0} << 1;
    QTest::newRow("its first frame comes before its sound has run: not ready then")
        << QStringList{"start", "frame", "time 0", "frame", "time 0.2", "frame"} << "..PPPP" << QList<double>{} << 0;
    QTest::newRow("back at the start but its frame not yet shown: not ready")
        << QStringList{"start", "time 0", "time 0.4", "frame"} << ".P.." << QList<double>{0.0} << 0;
    QTest::newRow("begins where it was opened at, and goes back there")
        << QStringList{"start", "time 12.5", "time 12.7", "time 12.9", "restart"} << ".PP.R"
        << QList<double>{12.5} << 1;
    QTest::newRow("a clip shorter than priming goes back at its end, its sound started all the same")
        << QStringList{"start", "time 0", "time 0.1", "eof", "restart"} << ".PP.R" << QList<double>{0.0} << 1;
    QTest::newRow("the end before its beginning is known goes back to 0")
        << QStringList{"start", "eof", "restart"} << "..R" << QList<double>{0.0} << 1;
    QTest::newRow("a restart while it plays does not make it ready")
        << QStringList{"start", "time 0", "restart", "time 0.1"} << ".PPP" << QList<double>{} << 0;
    QTest::newRow("ended while playing: sent back to where it began, and not ready")
        << QStringList{"start", "time 3", "time 3.1", "end", "restart"} << ".PP.." << QList<double>{3.0} << 0;
    QTest::newRow("ended before it began playing: nothing to undo")
        << QStringList{"start", "end"} << ".." << QList<double>{} << 0;
    QTest::newRow("ended once back: nothing to undo")
        << QStringList{"start", "time 0", "time 0.3", "restart", "end"} << ".P.R." << QList<double>{0.0} << 1;
    QTest::newRow("its sound has run once primed: started again, ready at once")
        << QStringList{"start", "time 0", "time 0.3", "restart", "end", "start"} << ".P.R.R"
        << QList<double>{0.0} << 2;
    QTest::newRow("its sound ran while it played for the user: ready at once")
        << QStringList{"heard 5", "heard 5.2", "heard 5.4", "start"} << "...R" << QList<double>{} << 1;
    QTest::newRow("a sound run as long as priming's counts, as priming's own does")
        << QStringList{"heard 0", "heard 0.3", "start"} << "..R" << QList<double>{} << 1;
    QTest::newRow("a sound run too short: primed first")
        << QStringList{"heard 5", "heard 5.2", "start", "time 5.2"} << "...P" << QList<double>{} << 0;
    QTest::newRow("a sound run cut short counts again from the next time heard")
        << QStringList{"heard 5", "heard 5.2", "cut", "heard 9", "heard 9.2", "start"} << "......"
        << QList<double>{} << 0;
    QTest::newRow("another sound output has not run: primed first")
        << QStringList{"heard 5", "heard 5.4", "forget", "start", "time 5.4"} << "....P" << QList<double>{} << 0;
}

void PrimingTest::readyOnlyOnceItsSoundHasRunAndItIsBack()
{
    QFETCH(QStringList, script);
    QFETCH(QString, doing);
    QCOMPARE(doing.size(), script.size());
    Engine engine;
    QString done;
    for (const QString &line : script) {
        engine.play(line);
        done += engine.doing();
    }
    QCOMPARE(done, doing);
    QTEST(engine.seeks, "seeks");
    QTEST(engine.readinessTold, "told");
}

void PrimingTest::startPictureStaysWhilePrimingPlays_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<bool>("keeps"); // the start picture stays shown
    QTest::addColumn<bool>("skips"); // frames mpv hands over are not drawn over it

    QTest::newRow("the first frame drawn is the start picture")
        << QStringList{"start", "frame"} << true << true;
    QTest::newRow("no frame drawn yet: the next one is drawn") << QStringList{"start", "time 0"} << false << false;
    QTest::newRow("kept while it goes back") << QStringList{"start", "frame", "time 0", "time 0.3"} << true << true;
    QTest::newRow("ready: frames are drawn again, to show the start")
        << QStringList{"start", "frame", "time 0", "time 0.3", "restart"} << true << false;
    QTest::newRow("a frame drawn with priming off is no start picture") << QStringList{"frame"} << false << false;
    QTest::newRow("ended: frames are drawn") << QStringList{"start", "frame", "end"} << true << false;
}

void PrimingTest::startPictureStaysWhilePrimingPlays()
{
    QFETCH(QStringList, script);
    Engine engine;
    for (const QString &line : script)
        engine.play(line);
    QTEST(engine.priming.keepsStartPicture(), "keeps");
    QTEST(engine.priming.skipsFrames(), "skips");
}

QTEST_GUILESS_MAIN(PrimingTest)
#include "tst_priming.moc"
