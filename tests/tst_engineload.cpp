// The window comes up before the media engine: its panes wait for it, keep what the user asks of
// them meanwhile, and, when the engine cannot be started, say why in each pane while the program
// stays up.
#include "app/engineloader.h"
#include "app/mainwindow.h"
#include "engine/queueingengine.h"
#include "pane/playerpane.h"
#include "support/media.h"
#include "support/menu.h"
#include "support/modalhelper.h"
#include "support/recordingengine.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace testing;

using EngineCall = std::function<void(players::PlaybackEngine &)>;
Q_DECLARE_METATYPE(EngineCall)

class EngineLoadTest : public QObject {
    Q_OBJECT

private slots:
    void engineThatCannotStartShowsWhyInEachPane_data();
    void engineThatCannotStartShowsWhyInEachPane();
    void whatThePaneIsAskedBeforeTheEngineComesReachesIt_data();
    void whatThePaneIsAskedBeforeTheEngineComesReachesIt();
    void theEngineReportsThroughThePane();
    void whatThePaneAndTheLinkAskReachesTheEngine_data();
    void whatThePaneAndTheLinkAskReachesTheEngine();
};

namespace {

// What the screen reader hears the picture say, e.g. "Player 1: opening red.mkv".
QString pictureSays(players::PlayerPane &pane)
{
    for (QWidget *w : pane.findChildren<QWidget *>())
        if (w->accessibleName().startsWith(pane.accessibleName() + QStringLiteral(": ")) &&
            w->metaObject()->className() == QByteArray("players::VideoView"))
            return w->accessibleName();
    return QString();
}

} // namespace

void EngineLoadTest::engineThatCannotStartShowsWhyInEachPane_data()
{
    QTest::addColumn<QString>("program"); // what is at the engine program's path: none, junk, a library
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<QString>("reason");
    QTest::addRow("missing") << QString() << true << QStringLiteral("No such file");
    QTest::addRow("not a program") << QStringLiteral("junk") << true << QStringLiteral("is not a program");
    QTest::addRow("a library") << QStringLiteral("libz") << true << QStringLiteral("is not a program");
    QTest::addRow("relative path") << QStringLiteral("junk") << false << QStringLiteral("not an absolute path");
}

void EngineLoadTest::engineThatCannotStartShowsWhyInEachPane()
{
    QFETCH(QString, program);
    QFETCH(bool, absolute);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("fourplayers-engine"));
    if (program == QLatin1String("junk")) {
        QFile junk(path);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
    } else if (program == QLatin1String("libz")) {
        QVERIFY(QFile::copy(QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1"), path));
    }
    // A relative name would be found in the working directory, where the junk lies.
    const QString given = absolute ? path : QStringLiteral("fourplayers-engine");
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));

    app::EngineLoader loader(given);
    app::MainWindow window(loader.factory(), QPointF(96, 96));
    loader.loadAfterFirstPaint(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(loader.isDone(), 20000);
    QDir::setCurrent(before);

    for (int n = 1; n <= 4; ++n) {
        const QString shown = window.pane(n).failureText();
        QVERIFY2(shown.startsWith(QStringLiteral("Cannot play\n")), qPrintable(shown));
        QVERIFY2(shown.contains(reason), qPrintable(shown));
        QCOMPARE(pictureSays(window.pane(n)), QStringLiteral("Player %1: cannot play").arg(n));
    }

    // The program stays up: its Help answers, and a file opened into a pane says it cannot play.
    ModalHelper helper;
    helper.acceptMessageBox();
    trigger(window, "mnusck");
    QCOMPARE(helper.boxes().size(), 1);
    QVERIFY(helper.boxes().first().text.contains(QStringLiteral("Ctrl")));
    QCOMPARE(window.label().text(), helper.boxes().first().text);
    helper.chooseFile(mediaPath(QStringLiteral("red.mkv")));
    trigger(window, "open3");
    QTRY_VERIFY_WITH_TIMEOUT(window.pane(3).failureText().startsWith(QStringLiteral("Cannot play \u201cred.mkv\u201d")),
                             10000);
    QVERIFY2(window.pane(3).failureText().contains(reason), qPrintable(window.pane(3).failureText()));
    QCOMPARE(pictureSays(window.pane(3)), QStringLiteral("Player 3: cannot play red.mkv"));
    QVERIFY(window.isVisible());
}

void EngineLoadTest::whatThePaneIsAskedBeforeTheEngineComesReachesIt_data()
{
    QTest::addColumn<bool>("held");
    QTest::addRow("open") << false;
    QTest::addRow("open held, then released") << true;
}

void EngineLoadTest::whatThePaneIsAskedBeforeTheEngineComesReachesIt()
{
    QFETCH(bool, held);
    const QString clip = mediaPath(QStringLiteral("red.mkv"));

    auto queueing = std::make_unique<players::QueueingEngine>();
    players::QueueingEngine *engine = queueing.get();
    players::PlayerPane pane(1, players::defaultPaneSettings(), std::move(queueing));
    pane.resize(300, 280);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));

    if (held) {
        pane.setFileNameForJointStart(clip);
        engine->release();
    } else {
        pane.setFileName(clip);
    }
    // Typed before the engine is here: the volume step down and the mute.
    QTest::keyClick(&pane, Qt::Key_Down);
    QTest::keyClick(&pane, Qt::Key_M);
    QCOMPARE(pictureSays(pane), QStringLiteral("Player 1: opening red.mkv"));
    QVERIFY(pane.failureText().isEmpty());

    CallLog log;
    engine->attach(std::make_unique<RecordingEngine>(1, log));
    const QStringList calls = log.calls;
    const qsizetype opened = calls.indexOf(QStringLiteral("1 %1 %2").arg(held ? "openHeld" : "open", clip));
    QVERIFY2(opened >= 0, qPrintable(calls.join(QLatin1Char('|'))));
    QCOMPARE(calls.count(QStringLiteral("1 %1 %2").arg(held ? "openHeld" : "open", clip)), 1);
    // In the order the user gave them: the file, then the volume step and the mute.
    const qsizetype muted = calls.indexOf(QStringLiteral("1 setMuted on"));
    QVERIFY2(muted > opened, qPrintable(calls.join(QLatin1Char('|'))));
    const qsizetype lastVolume = calls.lastIndexOf(QRegularExpression(QStringLiteral("1 setVolume .*")));
    QVERIFY2(lastVolume > opened, qPrintable(calls.join(QLatin1Char('|'))));
    QVERIFY(calls.at(lastVolume) != QStringLiteral("1 setVolume %1").arg(players::defaultPaneSettings().volume));
    if (held)
        QCOMPARE(calls.indexOf(QStringLiteral("1 release")), opened + 1);
    QVERIFY2(!log.frameSizes.isEmpty(), "the picture's size never reached the engine");

    // Asked again once it is here, it goes straight through.
    log.calls.clear();
    pane.stop();
    QCOMPARE(log.calls, QStringList{QStringLiteral("1 stop")});
}

void EngineLoadTest::theEngineReportsThroughThePane()
{
    auto queueing = std::make_unique<players::QueueingEngine>();
    players::QueueingEngine *engine = queueing.get();
    players::PlayerPane pane(2, players::defaultPaneSettings(), std::move(queueing));
    pane.resize(300, 280);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));

    CallLog log;
    auto recording = std::make_unique<RecordingEngine>(2, log);
    RecordingEngine *fake = recording.get();
    engine->attach(std::move(recording));
    const QString clip = mediaPath(QStringLiteral("red.mkv"));
    pane.setFileName(clip);
    fake->pretendFile(clip, 4.0);
    fake->pretend(players::PlaybackState::Playing);
    fake->pretendPosition(1.0);
    QCOMPARE(pictureSays(pane), QStringLiteral("Player 2: playing red.mkv, 0:01 of 0:04"));

    // A file of sound alone shows its sign in the picture; a file with a picture does not.
    auto showsSoundSign = [&pane] {
        auto *picture = pane.findChild<QWidget *>(QStringLiteral("video"));
        return shareOfColour(grabPixels(*picture), QColor(150, 150, 150), 12) > 0.002;
    };
    fake->pretendTracks(false, {});
    QTRY_VERIFY(showsSoundSign());
    fake->pretendTracks(true, {});
    QTRY_VERIFY(!showsSoundSign());

    // A note of the engine's shows on the picture; the link hears when a seek has settled.
    fake->pretendNote(QStringLiteral("no sound output"));
    auto *note = pane.findChild<QLabel *>(QStringLiteral("note"));
    QVERIFY(note);
    QTRY_VERIFY(note->isVisible());
    QCOMPARE(note->text(), QStringLiteral("no sound output"));
    QSignalSpy settled(engine, &players::PlaybackEngine::settled);
    fake->pretendSettled();
    QCOMPARE(settled.count(), 1);

    // A failure of the engine's shows as the pane's, with its reason.
    fake->pretendFailure(QStringLiteral("no decoder for this file"));
    QCOMPARE(pane.failureText(), QStringLiteral("Cannot play \u201cred.mkv\u201d\nno decoder for this file"));
}

void EngineLoadTest::whatThePaneAndTheLinkAskReachesTheEngine_data()
{
    QTest::addColumn<EngineCall>("call");
    QTest::addColumn<QString>("reached");
    using players::PlaybackEngine;
    QTest::addRow("play") << EngineCall([](PlaybackEngine &e) { e.play(); }) << "1 play";
    QTest::addRow("pause") << EngineCall([](PlaybackEngine &e) { e.pause(); }) << "1 pause";
    QTest::addRow("seek") << EngineCall([](PlaybackEngine &e) { e.seek(1.5); }) << "1 seek 1.5";
    QTest::addRow("skip") << EngineCall([](PlaybackEngine &e) { e.seekBy(-5.0); }) << "1 seekBy -5";
    QTest::addRow("fast forward") << EngineCall([](PlaybackEngine &e) { e.scan(4.0); }) << "1 scan 4";
    QTest::addRow("frame back") << EngineCall([](PlaybackEngine &e) { e.stepFrame(false); }) << "1 stepFrame off";
    QTest::addRow("captions") << EngineCall([](PlaybackEngine &e) { e.setSubtitleTrack(2); }) << "1 setSubtitleTrack 2";
    QTest::addRow("own pitch-keeping") << EngineCall([](PlaybackEngine &e) { e.setTrimmed(true); }) << "1 setTrimmed on";
    QTest::addRow("speed trim") << EngineCall([](PlaybackEngine &e) { e.setSpeedTrim(1.02); }) << "1 setSpeedTrim 1.02";
    QTest::addRow("picture held") << EngineCall([](PlaybackEngine &e) { e.holdPicture(true); }) << "1 holdPicture on";
    QTest::addRow("picture let go") << EngineCall([](PlaybackEngine &e) { e.holdPicture(false); }) << "1 holdPicture off";
    QTest::addRow("frame shown") << EngineCall([](PlaybackEngine &e) { e.showFrameAt(2.5); }) << "1 showFrameAt 2.5";
    QTest::addRow("held play") << EngineCall([](PlaybackEngine &e) { e.playHeld(); }) << "1 playHeld";
    QTest::addRow("seek-bar drag") << EngineCall([](PlaybackEngine &e) { e.scrub(3.0); }) << "1 scrub 3";
    QTest::addRow("catch up") << EngineCall([](PlaybackEngine &e) { e.catchUp(0.04); }) << "1 catchUp 0.04";
}

// In the program every pane holds the stand-in: what the pane, the link and the joint start ask of it
// once the engine is here must reach that engine, and what it answers must come from it.
void EngineLoadTest::whatThePaneAndTheLinkAskReachesTheEngine()
{
    QFETCH(EngineCall, call);
    QFETCH(QString, reached);
    players::QueueingEngine queueing;
    QVERIFY(!queueing.holdsStartPicture());
    CallLog log;
    auto recording = std::make_unique<RecordingEngine>(1, log);
    RecordingEngine *fake = recording.get();
    queueing.attach(std::move(recording));
    call(queueing);
    QCOMPARE(log.calls, QStringList{reached});
    fake->pretendHoldsStartPicture(true);
    QVERIFY(queueing.holdsStartPicture());
}

QTEST_MAIN(EngineLoadTest)
#include "tst_engineload.moc"
