// Real playback through real panes: what shows in the pane's pixels, what the audio output carries,
// and what a pane shows when a file cannot be played.
#include "app/mainwindow.h"
#include "engine/mpvengine.h"
#include "pane/playerpane.h"
#include "support/media.h"
#include "support/pane.h"
#include "support/sound.h"
#include "support/steady.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QSignalSpy>
#include <QMenu>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtEndian>
#include <QtTest>

#include <cmath>

using players::PlaybackState;
using testing::grabPixels;
using testing::levelDb;
using testing::Pcm;
using testing::readWav;
using testing::soundToWav;
using testing::wavLevelDb;
using testing::mediaPath;
using testing::control;
using testing::videoPixels;
using testing::shareOfColour;

namespace {

// A file played over and over, its sound into a WAV file at about a sound card's pace: written as
// fast as the machine goes, its time would be told only as each pass began, and priming for a joint
// start, which plays until the file's time has moved on, took 10 to 60 s.
players::EngineOptions looped(const testing::PacedWav &sound)
{
    players::EngineOptions options = sound.options();
    options.append(qMakePair(QByteArray("loop-file"), QByteArray("inf")));
    return options;
}

// The wait bounds a hang only.
constexpr int kPrimingWaitMs = 20000;

// The level of every half second, in dB, for a failure to show where sound was missing.
QString levelCourse(const Pcm &pcm)
{
    QStringList levels;
    for (qsizetype from = 0, step = pcm.rate / 2; step > 0 && from < pcm.frames(); from += step)
        levels << QString::number(levelDb(pcm, from, std::min(pcm.frames(), from + step)), 'f', 0);
    return levels.join(QLatin1Char(' '));
}

// The pitch of a tone in a WAV file, in Hz, from its first channel's rising zero crossings,
// skipping the first and last quarter second.
double wavToneHz(const QString &path)
{
    const Pcm pcm = readWav(path);
    const qsizetype skip = pcm.rate / 4;
    qsizetype first = -1, last = -1, rises = 0;
    for (qsizetype f = skip + 1; f < pcm.frames() - skip; ++f) {
        if (pcm.samples.at((f - 1) * pcm.channels) < 0 && pcm.samples.at(f * pcm.channels) >= 0) {
            if (first < 0)
                first = f;
            else
                ++rises;
            last = f;
        }
    }
    return rises > 0 ? double(rises) * pcm.rate / double(last - first) : NAN;
}

// Whether every 16-bit sample written so far to a WAV file, finished or not, is silence; given a byte
// offset, every one from there on (at most `bytes` of them).
bool onlySilenceIn(const QString &path, qint64 fromByte = 0, qint64 bytes = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // nothing written at all
    const qsizetype data = file.read(64 * 1024).indexOf("data");
    if (data < 0)
        return file.size() <= 64; // a header at most
    const qint64 samples = data + 8;
    file.seek(fromByte > samples ? samples + (fromByte - samples) / 4 * 4 : samples);
    // In pieces: an output not held to time may have written gigabytes of it.
    qint64 left = bytes < 0 ? std::numeric_limits<qint64>::max() : bytes;
    for (QByteArray piece = file.read(std::min<qint64>(left, 1 << 20)); !piece.isEmpty() && left > 0;
         left -= piece.size(), piece = file.read(std::min<qint64>(left, 1 << 20)))
        for (qsizetype at = 0; at + 2 <= piece.size(); at += 2)
            if (std::abs(qFromLittleEndian<qint16>(piece.constData() + at)) > 1)
                return false;
    return true;
}

} // namespace

class PlaybackTest : public QObject {
    Q_OBJECT

private slots:
    void fileShowsInItsPaneOnly();
    void stopFreezesThePictureAndPlayMovesItAgain();
    void startingVolumeIsThirtyTwoPointFourDecibelsDown();
    void heldFileStartsFromItsBeginningWithTheUsersSound_data();
    void heldFileStartsFromItsBeginningWithTheUsersSound();
    void fileTakenByTheUserWhileItOpensDoesWhatTheUserAsked_data();
    void fileTakenByTheUserWhileItOpensDoesWhatTheUserAsked();
    void standingFileHeldForAJointStartIsSilentUntilReleased_data();
    void standingFileHeldForAJointStartIsSilentUntilReleased();
    void trimmedSoundKeepsItsLevelAndPitch_data();
    void trimmedSoundKeepsItsLevelAndPitch();
    void fileThatCannotPlayIsShownInItsPaneWhileOthersPlayOn();
    void heldArrowKeysSeekFiveSecondsForEveryPress();
    void frameKeysStepOneFrameAndPause();
    void pictureFollowsADraggedSeekBar();
    void soundAloneShowsItsSignAndVideoDoesNot();
    void subtitlesStayOffUntilChosenInTheMenu();
    void soloSoundIsHeardFromOnePaneOnly_data();
    void soloSoundIsHeardFromOnePaneOnly();
    void soundStopsWhenTheEngineGoes();
    void soundOnlyWhileReleasedAndPlaying();
};

void PlaybackTest::fileShowsInItsPaneOnly()
{
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    window.pane(2).setFileName(mediaPath(QStringLiteral("red.mkv")));
    // No play call: the pane starts by itself.
    QTRY_COMPARE_WITH_TIMEOUT(window.pane(2).engine().state(), PlaybackState::Playing, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(shareOfColour(videoPixels(window.pane(2)), Qt::red) > 0.5, 10000);
    for (int n : {1, 3, 4}) {
        QCOMPARE(window.pane(n).engine().state(), PlaybackState::Idle);
        QCOMPARE(shareOfColour(videoPixels(window.pane(n)), Qt::red), 0.0);
    }
    // The video is fitted with its aspect kept: a 2:1 picture fills the width and leaves bars above
    // and below.
    const QImage pixels = videoPixels(window.pane(2));
    QCOMPARE(shareOfColour(pixels.copy(0, 0, pixels.width(), 10), Qt::black, 10), 1.0);
    QCOMPARE(shareOfColour(pixels.copy(0, pixels.height() - 10, pixels.width(), 10), Qt::black, 10), 1.0);
    QVERIFY(shareOfColour(pixels.copy(0, pixels.height() / 2 - 5, pixels.width(), 10), Qt::red) > 0.95);
}

void PlaybackTest::stopFreezesThePictureAndPlayMovesItAgain()
{
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    players::PlayerPane &pane = window.pane(1);
    pane.setFileName(mediaPath(QStringLiteral("moving.mkv")));
    QTRY_VERIFY_WITH_TIMEOUT(pane.engine().position() > 0.5, 10000);

    const QImage playing = videoPixels(pane);
    QTRY_VERIFY_WITH_TIMEOUT(videoPixels(pane) != playing, 5000);

    pane.stop();
    QTRY_COMPARE(pane.engine().state(), PlaybackState::Stopped);
    QTest::qWait(300);
    const QImage stopped = videoPixels(pane);
    QTest::qWait(500);
    QCOMPARE(videoPixels(pane), stopped);
    QCOMPARE(pane.engine().fileName(), mediaPath(QStringLiteral("moving.mkv")));

    pane.play();
    QTRY_COMPARE(pane.engine().state(), PlaybackState::Playing);
    QTRY_VERIFY_WITH_TIMEOUT(videoPixels(pane) != stopped, 5000);
}

void PlaybackTest::startingVolumeIsThirtyTwoPointFourDecibelsDown()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    {
        players::MpvEngine engine(players::defaultPaneSettings(), soundToWav(out));
        engine.open(mediaPath(QStringLiteral("tone.wav")));
        QTRY_COMPARE_WITH_TIMEOUT(engine.state(), PlaybackState::Ended, 20000);
    } // the engine finishes its output file when it goes
    const double input = wavLevelDb(mediaPath(QStringLiteral("tone.wav")));
    const double output = wavLevelDb(out);
    QVERIFY2(std::isfinite(input) && std::isfinite(output), "levels could not be measured");
    const double change = output - input;
    QVERIFY2(std::abs(change - -32.4) <= 0.3, qPrintable(QStringLiteral("level changed by %1 dB").arg(change)));
}

void PlaybackTest::heldFileStartsFromItsBeginningWithTheUsersSound_data()
{
    QTest::addColumn<bool>("mutedWhileHeld");
    QTest::newRow("sound on") << false;
    QTest::newRow("muted while held") << true;
}

// A held file plays a moment, muted, before it waits for its start: what is heard afterwards is the
// whole file from its beginning, at the user's volume, or nothing if the user muted it meanwhile.
void PlaybackTest::heldFileStartsFromItsBeginningWithTheUsersSound()
{
    QFETCH(bool, mutedWhileHeld);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    {
        players::MpvEngine engine(players::defaultPaneSettings(), soundToWav(out));
        QSignalSpy ready(&engine, &players::PlaybackEngine::readyToStart);
        engine.openHeld(mediaPath(QStringLiteral("tone.wav")));
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 10000);
        // It shows that it is starting to play, and stands at its beginning.
        QCOMPARE(engine.state(), PlaybackState::Playing);
        QCOMPARE(engine.position(), 0.0);
        if (mutedWhileHeld)
            engine.setMuted(true);
        engine.release();
        QTRY_COMPARE_WITH_TIMEOUT(engine.state(), PlaybackState::Ended, 20000);
    }
    const double input = wavLevelDb(mediaPath(QStringLiteral("tone.wav")));
    // After the muted moment (as long as the whole file, with an output that is not held to time),
    // the whole tone: a start even a few tenths late would leave silence in its last three seconds.
    const double output = wavLevelDb(out, 3.0);
    if (mutedWhileHeld) {
        QVERIFY2(!(output > -90.0), qPrintable(QStringLiteral("heard %1 dB").arg(output)));
        return;
    }
    QVERIFY2(std::isfinite(input) && std::isfinite(output), "levels could not be measured");
    const double change = output - input;
    QVERIFY2(std::abs(change - -32.4) <= 0.3,
             qPrintable(QStringLiteral("level changed by %1 dB").arg(change)));
}

void PlaybackTest::fileTakenByTheUserWhileItOpensDoesWhatTheUserAsked_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("action");
    QTest::addColumn<PlaybackState>("then");
    QTest::newRow("held, played on its own") << true << QStringLiteral("play") << PlaybackState::Playing;
    QTest::newRow("held, paused") << true << QStringLiteral("pause") << PlaybackState::Paused;
    QTest::newRow("held, stopped") << true << QStringLiteral("stop") << PlaybackState::Stopped;
    QTest::newRow("paused") << false << QStringLiteral("pause") << PlaybackState::Paused;
    QTest::newRow("stopped") << false << QStringLiteral("stop") << PlaybackState::Stopped;
}

// Play, pause or stop while a file still opens: once open, it does what the user asked, not what it
// would have done by itself, and its sound is heard only if it plays. A held file so taken has
// nothing left for a joint start to wait for, and says so at once (the others would otherwise wait
// for it until their wait runs out).
void PlaybackTest::fileTakenByTheUserWhileItOpensDoesWhatTheUserAsked()
{
    QFETCH(bool, held);
    QFETCH(QString, action);
    QFETCH(PlaybackState, then);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    testing::PacedWav sound(out);
    players::MpvEngine engine(players::defaultPaneSettings(), looped(sound));
    QSignalSpy ready(&engine, &players::PlaybackEngine::readyToStart);
    if (held)
        engine.openHeld(mediaPath(QStringLiteral("tone.wav")));
    else
        engine.open(mediaPath(QStringLiteral("tone.wav")));
    QCOMPARE(engine.state(), PlaybackState::Opening);
    QCOMPARE(ready.count(), 0);
    if (action == QLatin1String("play"))
        engine.play();
    else if (action == QLatin1String("pause"))
        engine.pause();
    else
        engine.stop();
    QCOMPARE(ready.count(), held ? 1 : 0);
    QTRY_COMPARE_WITH_TIMEOUT(engine.state(), then, 30000);
    QTest::qWait(1500);
    QCOMPARE(ready.count(), held ? 1 : 0);
    QCOMPARE(engine.state(), then);
    if (then == PlaybackState::Playing) {
        const qint64 before = QFileInfo(out).size();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(out).size() > before + 48000 * 4, 10000);
        QVERIFY2(!onlySilenceIn(out), "nothing heard");
    } else {
        QVERIFY2(!QFileInfo::exists(out) || onlySilenceIn(out), "sound went out");
    }
}

void PlaybackTest::standingFileHeldForAJointStartIsSilentUntilReleased_data()
{
    QTest::addColumn<bool>("soundRan");
    QTest::newRow("opened standing, its sound never ran") << false;
    QTest::newRow("paused after an earlier joint start") << true;
}

// A linked play from standing holds each pane for a joint start: it shows at once that it plays, says
// when it is ready (one whose sound never ran first plays a moment, muted; one whose sound has run is
// ready at once), and is heard only from its release on.
void PlaybackTest::standingFileHeldForAJointStartIsSilentUntilReleased()
{
    QFETCH(bool, soundRan);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    auto written = [&out] { return QFileInfo(out).size(); };
    players::PaneSettings settings = players::defaultPaneSettings();
    settings.autoStart = soundRan;
    testing::PacedWav sound(out);
    players::MpvEngine engine(settings, looped(sound));
    QSignalSpy ready(&engine, &players::PlaybackEngine::readyToStart);
    if (soundRan) {
        engine.openHeld(mediaPath(QStringLiteral("tone.wav")));
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, kPrimingWaitMs);
        const qint64 before = written();
        engine.release();
        QTRY_VERIFY_WITH_TIMEOUT(written() > before + 48000 * 4, 10000);
        engine.pause();
    } else {
        engine.open(mediaPath(QStringLiteral("tone.wav")));
    }
    QTRY_COMPARE_WITH_TIMEOUT(engine.state(), PlaybackState::Paused, 30000);
    QTest::qWait(500);
    const qint64 held = written();
    const qsizetype readyBefore = ready.count();

    engine.playHeld();
    QCOMPARE(engine.state(), PlaybackState::Playing);
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), readyBefore + 1, kPrimingWaitMs);
    QTest::qWait(500);
    // Its first seconds, from where it was held.
    const qint64 twoSeconds = 2 * 48000 * 4;
    QVERIFY2(onlySilenceIn(out, held, twoSeconds), "heard before its start");

    const qint64 released = written();
    engine.release();
    QTRY_VERIFY_WITH_TIMEOUT(written() > released + twoSeconds, 10000);
    QVERIFY2(!onlySilenceIn(out, released, twoSeconds), "nothing heard after its start");
}

void PlaybackTest::trimmedSoundKeepsItsLevelAndPitch_data()
{
    QTest::addColumn<double>("trim");
    QTest::newRow("no trim") << 1.0;
    QTest::newRow("slower") << 0.96;
    QTest::newRow("faster") << 1.04;
}

// A linked pane's sound goes through the engine's trimming all the time it is linked: untrimmed it
// must sound as it would unlinked, and trimmed only its speed may change, never its pitch or level.
void PlaybackTest::trimmedSoundKeepsItsLevelAndPitch()
{
    QFETCH(double, trim);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    {
        players::MpvEngine engine(players::defaultPaneSettings(), soundToWav(out));
        engine.open(mediaPath(QStringLiteral("tone.wav")));
        engine.setTrimmed(true);
        engine.setSpeedTrim(trim);
        QTRY_COMPARE_WITH_TIMEOUT(engine.state(), PlaybackState::Ended, 20000);
    }
    const QString in = mediaPath(QStringLiteral("tone.wav"));
    const double change = wavLevelDb(out) - wavLevelDb(in);
    QVERIFY2(std::abs(change - -32.4) <= 0.3, qPrintable(QStringLiteral("level changed by %1 dB").arg(change)));
    const double pitch = wavToneHz(out) / wavToneHz(in);
    QVERIFY2(std::abs(pitch - 1.0) <= 0.005, qPrintable(QStringLiteral("pitch changed by %1").arg(pitch)));
    // All of the tone, at the trimmed speed: nothing lost or repeated where the trimming went in.
    // Within 2 %, where the trim is 4 %: the output's start and end take about 1 % off, and a trim
    // that never reached the speed must not pass.
    const double length = double(readWav(out).frames()) / readWav(in).frames();
    QVERIFY2(std::abs(length * trim - 1.0) <= 0.02, qPrintable(QStringLiteral("%1 times as long").arg(length)));
}

void PlaybackTest::fileThatCannotPlayIsShownInItsPaneWhileOthersPlayOn()
{
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.pane(1).setFileName(mediaPath(QStringLiteral("moving.mkv")));
    QTRY_VERIFY_WITH_TIMEOUT(window.pane(1).engine().position() > 0.2, 10000);

    struct Case {
        QString path;
        QString shownName;
    };
    const Case cases[] = {
        {mediaPath(QStringLiteral("damaged.mkv")), QStringLiteral("damaged.mkv")},
        {mediaPath(QStringLiteral("no such file.mkv")), QStringLiteral("no such file.mkv")},
    };
    players::PlayerPane &bad = window.pane(3);
    for (const Case &c : cases) {
        bad.setFileName(c.path);
        QTRY_COMPARE_WITH_TIMEOUT(bad.engine().state(), PlaybackState::Failed, 10000);
        const QString shown = bad.failureText();
        QVERIFY2(shown.contains(c.shownName), qPrintable(shown));
        QVERIFY2(shown.contains(bad.engine().failure()) && !bad.engine().failure().isEmpty(), qPrintable(shown));
        auto *message = bad.findChild<QWidget *>(QStringLiteral("message"));
        QVERIFY(message && message->isVisible());
        QVERIFY(bad.rect().contains(QRect(message->mapTo(&bad, QPoint(0, 0)), message->size())));

        // The other pane plays on.
        const QImage before = videoPixels(window.pane(1));
        QCOMPARE(window.pane(1).engine().state(), PlaybackState::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(videoPixels(window.pane(1)) != before, 5000);
    }

    // And the pane takes the next file as usual.
    bad.setFileName(mediaPath(QStringLiteral("red.mkv")));
    QTRY_COMPARE_WITH_TIMEOUT(bad.engine().state(), PlaybackState::Playing, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(shareOfColour(videoPixels(bad), Qt::red) > 0.5, 10000);
    QVERIFY(bad.failureText().isEmpty());
}

namespace {

// Opens the file and waits until it shows, paused at the start.
bool openPaused(players::PlayerPane &pane, const QString &name)
{
    pane.setFileName(mediaPath(name));
    if (!QTest::qWaitFor([&] { return pane.engine().state() == PlaybackState::Playing; }, 10000))
        return false;
    QTest::keyClick(&pane, Qt::Key_Space);
    QTest::keyClick(&pane, Qt::Key_Home);
    return QTest::qWaitFor([&] { return pane.engine().state() == PlaybackState::Paused; }, 5000);
}

bool near(double value, double wanted, double within = 0.3)
{
    return std::abs(value - wanted) <= within;
}

} // namespace

void PlaybackTest::heldArrowKeysSeekFiveSecondsForEveryPress()
{
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    players::PlayerPane &pane = window.pane(2);
    QVERIFY(openPaused(pane, QStringLiteral("moving.mkv")));
    QTRY_VERIFY_WITH_TIMEOUT(near(pane.engine().position(), 0.0), 5000);
    // A held key: one press and two of the keyboard's repeats, faster than the engine reports back.
    QWidget *volume = control(pane, QStringLiteral("Volume"));
    volume->setFocus(Qt::TabFocusReason);
    QTest::keyPress(volume, Qt::Key_Right);
    QTest::keyEvent(QTest::Press, volume, Qt::Key_Right, Qt::NoModifier, -1);
    QTest::keyEvent(QTest::Press, volume, Qt::Key_Right, Qt::NoModifier, -1);
    QTest::keyRelease(volume, Qt::Key_Right);
    QTRY_VERIFY2_WITH_TIMEOUT(near(pane.engine().position(), 15.0), qPrintable(QString::number(pane.engine().position())),
                              5000);
    QTest::keyClick(&pane, Qt::Key_Left);
    QTRY_VERIFY2_WITH_TIMEOUT(near(pane.engine().position(), 10.0), qPrintable(QString::number(pane.engine().position())),
                              5000);
    QCOMPARE(pane.engine().state(), PlaybackState::Paused);
}

void PlaybackTest::frameKeysStepOneFrameAndPause()
{
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    players::PlayerPane &pane = window.pane(1);
    pane.setFileName(mediaPath(QStringLiteral("moving.mkv")));
    QTRY_VERIFY_WITH_TIMEOUT(pane.engine().position() > 1.0, 10000);
    // From playing: a step pauses there.
    QTest::keyClick(&pane, Qt::Key_Period);
    QTRY_COMPARE(pane.engine().state(), PlaybackState::Paused);
    QTest::qWait(300);
    const double at = pane.engine().position();
    const QImage still = videoPixels(pane);
    QTest::keyClick(&pane, Qt::Key_Period);
    QTRY_VERIFY_WITH_TIMEOUT(videoPixels(pane) != still, 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(near(pane.engine().position(), at + 0.04, 0.005),
                              qPrintable(QStringLiteral("%1 after %2").arg(pane.engine().position()).arg(at)), 5000);
    QTest::keyClick(&pane, Qt::Key_Comma);
    QTRY_VERIFY2_WITH_TIMEOUT(near(pane.engine().position(), at, 0.005),
                              qPrintable(QStringLiteral("%1 back from %2").arg(pane.engine().position()).arg(at + 0.04)),
                              5000);
    QTRY_VERIFY_WITH_TIMEOUT(videoPixels(pane) == still, 5000);
    QCOMPARE(pane.engine().state(), PlaybackState::Paused);
}

void PlaybackTest::pictureFollowsADraggedSeekBar()
{
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    players::PlayerPane &pane = window.pane(3);
    QVERIFY(openPaused(pane, QStringLiteral("moving.mkv")));
    auto *seek = qobject_cast<QSlider *>(control(pane, QStringLiteral("Seek")));
    QTRY_VERIFY(seek->isEnabled());
    QTest::qWait(300);
    const QImage start = videoPixels(pane);
    const int y = seek->height() / 2;
    QTest::mousePress(seek, Qt::LeftButton, {}, QPoint(3, y));
    QVERIFY(seek->isSliderDown());
    const QPoint half(seek->width() / 2, y);
    QMouseEvent move(QEvent::MouseMove, QPointF(half), QPointF(seek->mapToGlobal(half)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(seek, &move);
    // Still held: the picture has gone to about the middle of the clip.
    QTRY_VERIFY_WITH_TIMEOUT(videoPixels(pane) != start, 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(near(pane.engine().position(), 10.0, 1.5), qPrintable(QString::number(pane.engine().position())),
                              5000);
    QVERIFY(seek->isSliderDown());
    QTest::mouseRelease(seek, Qt::LeftButton, {}, half);
    QTRY_VERIFY_WITH_TIMEOUT(near(pane.engine().position(), 20.0 * seek->value() / seek->maximum(), 0.1), 5000);
}

void PlaybackTest::soundAloneShowsItsSignAndVideoDoesNot()
{
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    players::PlayerPane &pane = window.pane(4);
    auto *picture = pane.findChild<QWidget *>(QStringLiteral("video"));
    const QColor quietGrey(150, 150, 150);
    pane.setFileName(mediaPath(QStringLiteral("tone.wav")));
    QTRY_COMPARE_WITH_TIMEOUT(pane.engine().state(), PlaybackState::Playing, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(shareOfColour(videoPixels(pane), quietGrey, 12) > 0.002, 5000);
    QCOMPARE(picture->toolTip(), QStringLiteral("tone.wav"));
    // Its time is said once the file's length is known, which may come a moment after its sign.
    QTRY_VERIFY2_WITH_TIMEOUT(picture->accessibleName().startsWith(QStringLiteral("Player 4: playing tone.wav, 0:")),
                              qPrintable(picture->accessibleName()), 5000);

    pane.setFileName(mediaPath(QStringLiteral("red.mkv")));
    QTRY_VERIFY_WITH_TIMEOUT(shareOfColour(videoPixels(pane), Qt::red) > 0.5, 10000);
    QCOMPARE(shareOfColour(videoPixels(pane), quietGrey, 12), 0.0);
    QCOMPARE(picture->toolTip(), QStringLiteral("red.mkv"));
}

void PlaybackTest::subtitlesStayOffUntilChosenInTheMenu()
{
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    players::PlayerPane &pane = window.pane(1);
    pane.setFileName(mediaPath(QStringLiteral("subtitled.mkv")));
    QTRY_VERIFY_WITH_TIMEOUT(pane.engine().position() > 0.5, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(pane.engine().subtitleTracks().size(), 2, 5000);
    QTest::qWait(300);
    QCOMPARE(shareOfColour(videoPixels(pane), Qt::white, 30), 0.0); // off as the settings say

    auto *picture = pane.findChild<QWidget *>(QStringLiteral("video"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), picture->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(picture, &event);
    auto *subtitles = pane.findChild<QMenu *>(QStringLiteral("subtitles"));
    QVERIFY(subtitles);
    QStringList captions;
    for (QAction *action : subtitles->actions())
        captions << action->text();
    QCOMPARE(captions, (QStringList{"Off", "[eng]", "[fra]"}));
    subtitles->actions().at(1)->trigger();
    pane.findChild<QMenu *>(QStringLiteral("contextMenu"))->close();
    QTRY_VERIFY_WITH_TIMEOUT(shareOfColour(videoPixels(pane), Qt::white, 30) > 0.001, 5000);
    QTRY_COMPARE(pane.engine().subtitleTrack(), 1);

    QApplication::sendEvent(picture, &event);
    subtitles->actions().at(0)->trigger();
    pane.findChild<QMenu *>(QStringLiteral("contextMenu"))->close();
    QTRY_COMPARE_WITH_TIMEOUT(shareOfColour(videoPixels(pane), Qt::white, 30), 0.0, 5000);

    // Another pane's file, and the next file here, start with subtitles off again.
    QCOMPARE(window.pane(2).engine().subtitleTrack(), 0);
    QApplication::sendEvent(picture, &event);
    subtitles->actions().at(2)->trigger();
    pane.findChild<QMenu *>(QStringLiteral("contextMenu"))->close();
    QTRY_VERIFY_WITH_TIMEOUT(shareOfColour(videoPixels(pane), Qt::white, 30) > 0.001, 5000);
    pane.setFileName(mediaPath(QStringLiteral("subtitled.mkv")));
    QTRY_VERIFY_WITH_TIMEOUT(pane.engine().position() > 0.5, 10000);
    QTest::qWait(300);
    QCOMPARE(shareOfColour(videoPixels(pane), Qt::white, 30), 0.0);
    QCOMPARE(pane.engine().subtitleTrack(), 0);
}

void PlaybackTest::soloSoundIsHeardFromOnePaneOnly_data()
{
    QTest::addColumn<QList<int>>("solos"); // panes whose solo is chosen, in order
    QTest::addColumn<QList<bool>>("heard");
    // Pane 3 is muted by its own button before any solo.
    QTest::newRow("solo in pane 2") << QList<int>{2} << QList<bool>{false, true, false, false};
    QTest::newRow("solo in 3, a muted pane") << QList<int>{3} << QList<bool>{false, false, true, false};
    QTest::newRow("solo in 2, then 1") << QList<int>{2, 1} << QList<bool>{true, false, false, false};
    QTest::newRow("solo in 2, then 1, then 1 again") << QList<int>{2, 1, 1} << QList<bool>{true, true, false, true};
    QTest::newRow("solo in 4 twice") << QList<int>{4, 4} << QList<bool>{true, true, false, true};
}

void PlaybackTest::soloSoundIsHeardFromOnePaneOnly()
{
    QFETCH(QList<int>, solos);
    QFETCH(QList<bool>, heard);
    QTemporaryDir dir;
    auto outFor = [&](int pane) { return dir.filePath(QStringLiteral("pane%1.wav").arg(pane)); };
    {
        const players::EngineFactory engines = [&](int pane, const players::PaneSettings &settings) {
            return std::make_unique<players::MpvEngine>(
                settings, soundToWav(outFor(pane)));
        };
        app::MainWindow window(engines, QPointF(96, 96));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(qobject_cast<QToolButton *>(control(window.pane(3), QStringLiteral("Mute"))),
                          Qt::LeftButton);
        for (int pane : solos)
            QTest::keyClick(&window.pane(pane), Qt::Key_S);
        // What the mute buttons show is what is heard.
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(qobject_cast<QToolButton *>(control(window.pane(n), QStringLiteral("Mute")))->isChecked(),
                     !heard.at(n - 1));
        for (int n = 1; n <= 4; ++n)
            window.pane(n).setFileName(mediaPath(QStringLiteral("tone.wav")));
        for (int n = 1; n <= 4; ++n)
            QTRY_COMPARE_WITH_TIMEOUT(window.pane(n).engine().state(), PlaybackState::Ended, 20000);
    } // the engines finish their output files as they go
    const double input = wavLevelDb(mediaPath(QStringLiteral("tone.wav")));
    for (int n = 1; n <= 4; ++n) {
        const double level = wavLevelDb(outFor(n));
        const QString what = QStringLiteral("pane %1: %2 dB").arg(n).arg(level);
        if (heard.at(n - 1))
            QVERIFY2(std::isfinite(level) && std::abs(level - input - -32.4) <= 0.5, qPrintable(what));
        else
            QVERIFY2(!std::isnan(level) && level < input - 90, qPrintable(what));
    }
}

void PlaybackTest::soundStopsWhenTheEngineGoes()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    auto written = [&out] { return QFileInfo(out).size(); };
    // Looped for ever: only the engine's end can stop the sound.
    auto engine = std::make_unique<players::MpvEngine>(
        players::defaultPaneSettings(),
        players::EngineOptions{{"ao", "pcm"}, {"ao-pcm-file", QFile::encodeName(out)}, {"loop-file", "inf"}});
    engine->open(mediaPath(QStringLiteral("tone.wav")));
    QTRY_VERIFY_WITH_TIMEOUT(written() > 4 * 48000 * 4, 10000); // more than one pass of the tone
    engine.reset();
    const qint64 atEnd = written();
    QTest::qWait(500);
    QCOMPARE(written(), atEnd);
}

void PlaybackTest::soundOnlyWhileReleasedAndPlaying()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    auto written = [&out] { return QFileInfo(out).size(); };
    // Sound stays out: nothing more is written for 300 ms on end. Waits for that up to `withinMs`;
    // given no more than those 300 ms, nothing may go out from the first look.
    auto silent = [&written](int withinMs) { return testing::steadyFor(300, withinMs, written); };
    testing::PacedWav sound(out);
    players::MpvEngine engine(players::defaultPaneSettings(), looped(sound));
    QSignalSpy ready(&engine, &players::PlaybackEngine::readyToStart);
    engine.openHeld(mediaPath(QStringLiteral("tone.wav")));
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, kPrimingWaitMs);
    QVERIFY2(silent(300), "sound while held");
    // Before its start a held file runs its sound output a moment, muted, so that the four panes'
    // outputs start alike: what went out so far is silence.
    QVERIFY2(onlySilenceIn(out), "sound went out before the start");

    engine.release();
    const qint64 released = written();
    qint64 before = released;
    QTRY_VERIFY_WITH_TIMEOUT(written() > before + 48000 * 4, 10000); // a second of sound and more

    engine.pause();
    QVERIFY(silent(10000));
    engine.play();
    before = written();
    QTRY_VERIFY_WITH_TIMEOUT(written() > before + 48000 * 4, 10000);
    engine.stop();
    QVERIFY(silent(10000));
    QVERIFY(silent(300));
    engine.play();
    before = written();
    QTRY_VERIFY_WITH_TIMEOUT(written() > before + 48000 * 4, 10000);
    // And what went out from the start on is the tone at the starting volume, not silence: its first
    // two seconds, from where the file stood at the release.
    const Pcm started = readWav(out, released, 2 * 48000 * 4);
    const double change = levelDb(started, 0, started.frames()) - wavLevelDb(mediaPath(QStringLiteral("tone.wav")));
    QVERIFY2(std::abs(change - -32.4) <= 1.0,
             qPrintable(QStringLiteral("level changed by %1 dB; each half second: %2").arg(change).arg(levelCourse(started))));
}

QTEST_MAIN(PlaybackTest)
#include "tst_playback.moc"
