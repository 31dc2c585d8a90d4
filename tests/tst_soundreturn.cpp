// What a pane's note says of its sound as mpv's output changes; when a pane's picture goes on its own clock and back on its sound's, and when its sound outputs
// are tried again, from what mpv tells while the pane plays.
#include "engine/mpv/soundfallback.h"
#include "engine/mpv/soundreturn.h"

#include <QtTest>

#include <cmath>

using players::SoundFallback;
using players::SoundReturn;
using Clock = SoundReturn::Clock;

namespace {

// What happens to the pane, in order.
struct Event {
    enum Kind { Plays, StandsStill, OutputLost, OutputBack, Moves, CourseBegins, CourseEnds } kind;
    double at = 0.0;       // the steady clock
    double position = 0.0; // mpv's position
    double soundAhead = 0.0;
};

// Tellings every 0.1 s from `from` while the pane plays, up to and with `to`; the position given
// by `position`, and the sound's lead by `ahead`.
template <typename Position, typename Ahead>
QList<Event> plays(double from, double to, Position position, Ahead ahead)
{
    QList<Event> events;
    for (int i = 0; from + i * 0.1 <= to + 1e-9; ++i) {
        const double t = from + i * 0.1;
        events.append({Event::Plays, t, position(t), ahead(t)});
    }
    return events;
}

QList<Event> playsOn(double from, double to)
{
    return plays(from, to, [](double t) { return t; }, [](double) { return 0.0; });
}

Event at(Event::Kind kind, double t)
{
    return {kind, t};
}

} // namespace

Q_DECLARE_METATYPE(QList<Event>)

class SoundReturnTest : public QObject {
    Q_OBJECT

private slots:
    void noteWhileSilent_data();
    void noteWhileSilent();
    void clockAndTries_data();
    void clockAndTries();
    void standTimedFromLastFrame_data();
    void standTimedFromLastFrame();
    void leadOnTheSoundsClockAgain_data();
    void leadOnTheSoundsClockAgain();
};

void SoundReturnTest::noteWhileSilent_data()
{
    using Note = SoundFallback::Note;
    QTest::addColumn<QByteArrayList>("outputs"); // mpv's output, one after another; "|" a new file
    QTest::addColumn<QList<Note>>("notes");
    QTest::newRow("sound throughout") << QByteArrayList{"pulse", "pulse"} << QList<Note>{Note::Stays, Note::Stays};
    QTest::newRow("silence: told once") << QByteArrayList{"null", "null", "null"}
                                        << QList<Note>{Note::Show, Note::Stays, Note::Stays};
    QTest::newRow("sound gone and back, twice")
        << QByteArrayList{"pulse", "null", "pulse", "null", "pipewire"}
        << QList<Note>{Note::Stays, Note::Show, Note::Hide, Note::Show, Note::Hide};
    QTest::newRow("a new file while silent: told again")
        << QByteArrayList{"null", "|", "null"} << QList<Note>{Note::Show, Note::Stays, Note::Show};
}

void SoundReturnTest::noteWhileSilent()
{
    QFETCH(QByteArrayList, outputs);
    QFETCH(QList<SoundFallback::Note>, notes);
    SoundFallback sound;
    sound.setOutputs("pipewire,pulse,alsa,null");
    QList<SoundFallback::Note> told;
    for (const QByteArray &output : outputs) {
        if (output == "|") {
            sound.newFile();
            told.append(SoundFallback::Note::Stays);
        } else {
            told.append(sound.outputIs(output));
        }
    }
    QCOMPARE(told, notes);
}

void SoundReturnTest::clockAndTries_data()
{
    QTest::addColumn<QList<Event>>("events");
    QTest::addColumn<QList<double>>("tries"); // when the outputs are tried again
    QTest::addColumn<Clock>("clock");         // after the last event
    QTest::addColumn<double>("framesPerSecond");

    QTest::newRow("playing with its sound: the sound's clock") << playsOn(0.0, 5.0) << QList<double>{} << Clock::Sound << 0.0;

    QTest::newRow("sound gone: own clock, tried every second while playing")
        << (QList<Event>{at(Event::OutputLost, 0.0)} + playsOn(0.0, 3.05)) << QList<double>{1.0, 2.0, 3.0} << Clock::Own << 0.0;

    QTest::newRow("gone sound is not tried while the pane does not play, and at once as it plays again")
        << (QList<Event>{at(Event::OutputLost, 0.0)} + playsOn(0.0, 0.5) + QList<Event>{at(Event::StandsStill, 0.6)} +
            playsOn(5.0, 6.55))
        << QList<double>{5.0, 6.0} << Clock::Own << 0.0;

    // A server that has just started takes the new output's sound a while after it opened.
    QTest::newRow("an output back, far behind its picture: started again once, at the picture; the own clock while it stays so")
        << (QList<Event>{at(Event::OutputLost, 0.0)} + playsOn(0.0, 1.5) + QList<Event>{at(Event::OutputBack, 1.55)} +
            plays(1.6, 6.0, [](double t) { return t; }, [](double) { return -0.5; }))
        << QList<double>{1.0, 2.1} << Clock::Own << 0.0;

    QTest::newRow("an output back, a tenth of a second behind its picture: the sound's clock, nothing tried")
        << (QList<Event>{at(Event::OutputLost, 0.0)} + playsOn(0.0, 1.5) + QList<Event>{at(Event::OutputBack, 1.55)} +
            plays(1.6, 4.0, [](double t) { return t; }, [](double) { return -0.12; }))
        << QList<double>{1.0} << Clock::Sound << 0.0;

    QTest::newRow("an output back, then a move: the sound's clock again")
        << (QList<Event>{at(Event::OutputLost, 0.0), at(Event::OutputBack, 0.5), at(Event::Moves, 0.6)} + playsOn(0.7, 3.0))
        << QList<double>{} << Clock::Sound << 0.0;

    QTest::newRow("a move while the sound is gone: the own clock stays")
        << (QList<Event>{at(Event::OutputLost, 0.0), at(Event::Moves, 0.5)} + playsOn(0.7, 1.0)) << QList<double>{}
        << Clock::Own << 0.0;

    QTest::newRow("the picture stands 0.1 s after it has moved: the sound's clock")
        << plays(0.0, 3.0, [](double t) { return t < 1.0 || t > 1.15 ? t : 1.0; }, [](double) { return 0.0; })
        << QList<double>{} << Clock::Sound << 0.0;

    QTest::newRow("the picture stands 0.2 s after it has moved: its own clock, nothing tried")
        << plays(0.0, 1.5, [](double t) { return t < 1.0 || t > 1.25 ? t : 1.0; }, [](double) { return 0.0; })
        << QList<double>{} << Clock::Own << 30.0;

    // Five frames a second: the position changes every 0.2 s.
    auto fifths = [](double t) { return std::floor(t * 5.0 + 1e-9) / 5.0; };
    QTest::newRow("0.2 s between frames at 5 frames/s: the sound's clock")
        << plays(0.0, 3.0, fifths, [](double) { return 0.0; }) << QList<double>{} << Clock::Sound << 5.0;

    QTest::newRow("at 5 frames/s, 0.8 s standing: its own clock")
        << plays(0.0, 1.9, [fifths](double t) { return t < 1.0 || t > 1.75 ? fifths(t) : 1.0; }, [](double) { return 0.0; })
        << QList<double>{} << Clock::Own << 5.0;

    QTest::newRow("at the start of play, 2.9 s standing is the output starting")
        << plays(0.0, 4.0, [](double t) { return std::max(0.0, t - 2.9); }, [](double) { return 0.0; })
        << QList<double>{} << Clock::Sound << 0.0;

    QTest::newRow("a new output's first moment, then 1.7 s taking no more: the sound's clock")
        << plays(0.0, 4.0, [](double t) { return t < 0.1 ? t : std::max(0.1, t - 1.7); }, [](double) { return 0.0; })
        << QList<double>{} << Clock::Sound << 30.0;

    QTest::newRow("at the start of play, 3.1 s standing is the sound standing")
        << plays(0.0, 3.4, [](double t) { return std::max(0.0, t - 3.1); }, [](double) { return 0.0; })
        << QList<double>{} << Clock::Own << 0.0;

    // The sound stands from 1 s to 3 s while the picture goes on; then runs again 2 s behind, and
    // is taken to run once it has kept that for half a second after its last change.
    auto behind = [](double t) { return t < 1.0 ? 0.0 : -(std::min(t, 3.0) - 1.0); };
    QTest::newRow("sound that stood runs again behind: started again once, at the picture")
        << plays(0.0, 6.0, [](double t) { return std::min(t, 1.0) + std::max(0.0, t - 1.3); }, behind)
        << QList<double>{3.6} << Clock::Own << 0.0;

    // As before, but the sound runs again 0.08 s behind.
    auto near = [](double t) { return t < 1.0 ? 0.0 : -std::min(0.08, (t - 1.0) * 0.08); };
    QTest::newRow("sound that stood runs again near its picture: nothing started")
        << plays(0.0, 6.0, [](double t) { return std::min(t, 1.0) + std::max(0.0, t - 1.3); }, near)
        << QList<double>{} << Clock::Own << 0.0;

    // A picture that stood for a busy machine: its sound ran on beside it.
    QTest::newRow("sound that runs beside its picture takes it back")
        << plays(0.0, 4.0, [](double t) { return t < 1.0 || t > 1.3 ? t : 1.0; }, [](double) { return -0.01; })
        << QList<double>{} << Clock::Sound << 0.0;

    QTest::newRow("sound back from its output's start, beside its picture: the sound's clock")
        << (QList<Event>{at(Event::OutputLost, 0.0)} + playsOn(0.0, 1.5) + QList<Event>{at(Event::OutputBack, 1.55)} +
            plays(1.6, 4.0, [](double t) { return t; }, [](double t) { return t < 2.5 ? -(t - 1.6) : -0.02; }))
        << QList<double>{1.0} << Clock::Sound << 0.0;

    QTest::newRow("paused 2 s, then playing on: the sound's clock")
        << (playsOn(0.0, 2.0) + QList<Event>{at(Event::StandsStill, 2.05)} +
            plays(4.0, 6.0, [](double t) { return t - 2.0; }, [](double) { return 0.0; }))
        << QList<double>{} << Clock::Sound << 30.0;

    QTest::newRow("a move starts play again: its output may take 1.7 s to run")
        << (playsOn(0.0, 2.0) + QList<Event>{at(Event::Moves, 2.05)} +
            plays(2.1, 5.0, [](double t) { return t < 3.8 ? 10.0 : 10.0 + t - 3.8; }, [](double) { return 0.0; }))
        << QList<double>{} << Clock::Sound << 30.0;

    // The sound stood, a seek started it again; then it went and came back, far behind its
    // picture: started again once for the output that came back, not twice.
    QTest::newRow("sound that stood is over at a move")
        << (plays(0.0, 2.0, [](double t) { return std::min(t, 1.0); }, [](double) { return 0.0; }) +
            QList<Event>{at(Event::Moves, 2.05), at(Event::OutputLost, 2.1), at(Event::OutputBack, 2.2)} +
            plays(2.3, 4.0, [](double t) { return t; }, [](double) { return -0.5; }))
        << QList<double>{2.8} << Clock::Own << 30.0;

    // The whole program stops from 1 s to 1.8 s (a stall of the machine): no look meanwhile, and
    // the picture stood with it while the output played on the sound it held, 0.3 s of it. Its
    // first frames after it come as late as the looks, or later. On its own clock the picture
    // would stay 0.3 s behind its sound from then on.
    auto stalled = [](double t) { return t <= 1.0 ? t : t < 2.0 ? 1.0 : t; };
    auto aheadAfter = [](double from) { return [from](double t) { return t < from ? 0.0 : 0.3; }; };
    QTest::newRow("a stall of the program: the sound's clock stays")
        << (playsOn(0.0, 1.0) + plays(1.8, 4.0, stalled, aheadAfter(1.8))) << QList<double>{} << Clock::Sound << 30.0;
    QTest::newRow("a stall of the program, twice: the sound's clock stays")
        << (playsOn(0.0, 1.0) + plays(1.8, 3.0, stalled, aheadAfter(1.8)) +
            plays(3.8, 5.0, [](double t) { return t < 4.0 ? 3.0 : t; }, aheadAfter(1.8)))
        << QList<double>{} << Clock::Sound << 30.0;
    // A course of speed from 1 s to 2.5 s: its first step stands the picture 0.7 s (the sound's lag
    // times the step, against another change of speed), and its sound runs on 0.3 s ahead
    // meanwhile, as mpv reckons it. The picture stays on the sound's clock, and after the course a
    // stand is judged again.
    auto courseStands = [](double t) { return t < 1.0 || t > 1.7 ? t : 1.0; };
    QTest::newRow("a course stands the picture a moment: the sound's clock stays")
        << (playsOn(0.0, 1.0) + QList<Event>{at(Event::CourseBegins, 1.0)} +
            plays(1.1, 2.5, courseStands, [](double t) { return t < 1.7 ? 0.3 : 0.0; }) +
            QList<Event>{at(Event::CourseEnds, 2.5)} + playsOn(2.6, 4.0))
        << QList<double>{} << Clock::Sound << 30.0;
    QTest::newRow("during a course, a stand of the sound: its own clock")
        << (playsOn(0.0, 1.0) + QList<Event>{at(Event::CourseBegins, 1.0)} +
            plays(1.1, 3.0, [](double t) { return std::min(t, 1.5); }, [](double) { return 0.0; }))
        << QList<double>{} << Clock::Own << 30.0;
    QTest::newRow("after a course, a stand of the sound: its own clock")
        << (playsOn(0.0, 1.0) + QList<Event>{at(Event::CourseBegins, 1.0), at(Event::CourseEnds, 2.0)} +
            plays(2.1, 3.0, [](double t) { return std::min(t, 2.5); }, [](double) { return 0.0; }))
        << QList<double>{} << Clock::Own << 30.0;

    // Looks on time, the picture standing for its sound as long as after the stall above.
    QTest::newRow("a picture that stands 0.9 s with the looks on time: its own clock")
        << plays(0.0, 1.6, stalled, [](double) { return 0.0; }) << QList<double>{} << Clock::Own << 30.0;

    QTest::newRow("sound that stood, then a move: the sound's clock again")
        << (plays(0.0, 2.0, [](double t) { return std::min(t, 1.0); }, [](double) { return 0.0; }) +
            QList<Event>{at(Event::Moves, 2.05)} + playsOn(2.1, 3.0))
        << QList<double>{} << Clock::Sound << 0.0;
}

void SoundReturnTest::clockAndTries()
{
    QFETCH(QList<Event>, events);
    QFETCH(QList<double>, tries);
    QFETCH(Clock, clock);
    QFETCH(double, framesPerSecond);
    SoundReturn sound;
    sound.setFramesPerSecond(framesPerSecond);
    QList<double> tried;
    for (const Event &event : events) {
        switch (event.kind) {
        case Event::Plays:
            if (sound.playing(event.at, event.position, event.soundAhead))
                tried.append(event.at);
            break;
        case Event::StandsStill:
            sound.notPlaying();
            break;
        case Event::OutputLost:
            sound.outputLost(true);
            break;
        case Event::OutputBack:
            sound.outputLost(false);
            break;
        case Event::Moves:
            sound.moved();
            break;
        case Event::CourseBegins:
        case Event::CourseEnds:
            sound.course(event.kind == Event::CourseBegins);
            break;
        }
    }
    QCOMPARE(tried.size(), tries.size());
    for (qsizetype i = 0; i < tries.size(); ++i)
        QVERIFY2(std::abs(tried.at(i) - tries.at(i)) < 0.06, qPrintable(QStringLiteral("tried at %1").arg(tried.at(i))));
    QCOMPARE(sound.clock(), clock);
}

// Panes looked at on the same looks, whose pictures stood at different moments between two looks:
// each is judged to stand for its sound the same time after its own last frame, not at a look.
void SoundReturnTest::standTimedFromLastFrame_data()
{
    QTest::addColumn<double>("lastFrameAt");
    QTest::newRow("just after a look") << 10.001;
    QTest::newRow("between two looks") << 10.025;
    QTest::newRow("just before a look") << 10.049;
}

void SoundReturnTest::standTimedFromLastFrame()
{
    QFETCH(double, lastFrameAt);
    SoundReturn sound;
    sound.setFramesPerSecond(30.0);
    // Plays on 2 s, looked at every 50 ms and told between the looks.
    for (int i = 0; i < 40; ++i) {
        const double t = 8.0 + i * 0.05;
        sound.playing(t, t, 0.0);
        sound.told(t + 0.01, t + 0.01);
    }
    // The last frame comes between the look at 10 s and the next; then the picture stands.
    const double stoodAt = 10.2;
    sound.playing(10.0, 10.0, 0.0);
    sound.told(lastFrameAt, stoodAt);
    sound.playing(10.05, stoodAt, 0.0);
    QCOMPARE(sound.clock(), Clock::Sound);
    const double judged = lastFrameAt + SoundReturn::kLongestStandSeconds;
    QVERIFY(sound.standJudgedIn(10.05));
    QVERIFY(std::abs(10.05 + *sound.standJudgedIn(10.05) - judged) < 1e-9);
    sound.playing(judged - 0.002, stoodAt, 0.0);
    QCOMPARE(sound.clock(), Clock::Sound);
    sound.playing(judged + 0.002, stoodAt, 0.0);
    QCOMPARE(sound.clock(), Clock::Own);
    QVERIFY(!sound.standJudgedIn(judged + 0.002));
}

// Back on the sound's clock, mpv makes the picture wait for its sound: the picture is led on by
// all of the sound's lag but a moment, once, and by nothing after a move.
void SoundReturnTest::leadOnTheSoundsClockAgain_data()
{
    QTest::addColumn<double>("soundAhead");
    QTest::addColumn<bool>("moves");
    QTest::addColumn<double>("lead");
    QTest::newRow("0.12 s behind") << -0.12 << false << 0.12 - SoundReturn::kLongestStandAtReturn;
    QTest::newRow("0.03 s behind: a moment's wait") << -0.03 << false << 0.0;
    QTest::newRow("ahead of its picture") << 0.1 << false << 0.0;
    QTest::newRow("0.12 s behind, then a move") << -0.12 << true << 0.0;
}

void SoundReturnTest::leadOnTheSoundsClockAgain()
{
    QFETCH(double, soundAhead);
    QFETCH(bool, moves);
    QFETCH(double, lead);
    SoundReturn sound;
    sound.outputLost(true);
    for (double t = 0.0; t < 1.55; t += 0.1)
        sound.playing(t, t, 0.0);
    sound.outputLost(false);
    for (double t = 1.6; t < 3.0 && sound.clock() == Clock::Own; t += 0.1)
        sound.playing(t, t, soundAhead);
    QCOMPARE(sound.clock(), Clock::Sound);
    if (moves)
        sound.moved();
    const double taken = sound.takeLead();
    QVERIFY2(std::abs(taken - lead) < 1e-9, qPrintable(QStringLiteral("led by %1").arg(taken)));
    QCOMPARE(sound.takeLead(), 0.0);
}

QTEST_APPLESS_MAIN(SoundReturnTest)
#include "tst_soundreturn.moc"
