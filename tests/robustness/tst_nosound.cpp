// A pane that finds no sound output plays its picture alone and says so in a small note, once per
// file; a pane told to play silently says nothing; and four panes finding no sound at once never
// hold up the window.
#include "app/mainwindow.h"
#include "engine/mpvengine.h"
#include "pane/playerpane.h"
#include "engine/soundoutput.h"
#include "support/media.h"
#include "support/watch.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using players::PlaybackState;
using testing::mediaPath;

class NoSoundTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void paneWithoutSoundSaysSoOncePerFile_data();
    void paneWithoutSoundSaysSoOncePerFile();
    void fourPanesWithoutSoundKeepTheWindowAnswering();

private:
    QTemporaryDir m_dir;
};

void NoSoundTest::initTestCase()
{
    // No sound anywhere: no PipeWire or PulseAudio server, no client that starts one, no sound card.
    QVERIFY(m_dir.isValid());
    qputenv("PIPEWIRE_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    QFile noCards(m_dir.filePath(QStringLiteral("alsa.conf")));
    QVERIFY(noCards.open(QIODevice::WriteOnly));
    noCards.close();
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(noCards.fileName()));
    QFile config(m_dir.filePath(QStringLiteral("client.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("autospawn = no\n");
    config.close();
    qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(config.fileName()));
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(m_dir.filePath(QStringLiteral("no-server"))));
}

void NoSoundTest::paneWithoutSoundSaysSoOncePerFile_data()
{
    QTest::addColumn<QByteArray>("outputs");
    QTest::addColumn<bool>("noted");
    QTest::newRow("no sound output") << players::soundOutputs() << true;
    QTest::newRow("silence was asked for") << QByteArray("null") << false;
}

void NoSoundTest::paneWithoutSoundSaysSoOncePerFile()
{
    QFETCH(QByteArray, outputs);
    QFETCH(bool, noted);
    app::MainWindow window(players::mpvEngineFactory({{"ao", outputs}}), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    players::PlayerPane &pane = window.pane(1);
    QSignalSpy notes(&pane.engine(), &players::PlaybackEngine::noticed);
    auto *note = pane.findChild<QLabel *>(QStringLiteral("note"));
    QVERIFY(note);

    // Twice the same clip with a tone, a silent one between.
    const QString clips[] = {QStringLiteral("red.mkv"), QStringLiteral("moving.mkv"), QStringLiteral("red.mkv")};
    int expected = 0;
    for (const QString &clip : clips) {
        pane.setFileName(mediaPath(clip));
        QTRY_COMPARE_WITH_TIMEOUT(pane.engine().state(), PlaybackState::Playing, 10000);
        // The picture plays on, on its own clock.
        QTRY_VERIFY2_WITH_TIMEOUT(pane.engine().position() > 1.0,
                                  qPrintable(QStringLiteral("%1 stays at %2 s").arg(clip).arg(pane.engine().position())),
                                  10000);
        if (noted && clip == QLatin1String("red.mkv"))
            ++expected;
        QCOMPARE(notes.size(), expected);
        QCOMPARE(note->isVisible(), noted && clip == QLatin1String("red.mkv"));
        if (note->isVisible())
            QVERIFY2(note->text().contains(QLatin1String("No sound")), qPrintable(note->text()));
    }
}

void NoSoundTest::fourPanesWithoutSoundKeepTheWindowAnswering()
{
    app::MainWindow window(players::mpvEngineFactory(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    robustness::Heartbeat heartbeat;
    for (int number = 1; number <= 4; ++number)
        window.pane(number).setFileName(mediaPath(QStringLiteral("red.mkv")));
    for (int number = 1; number <= 4; ++number)
        QTRY_VERIFY_WITH_TIMEOUT(window.pane(number).engine().position() > 1.0, 10000);
    qInfo("longest the window went unanswered: %lld ms", qlonglong(heartbeat.longestGapMs()));
    QVERIFY2(heartbeat.longestGapMs() < 200, qPrintable(QString::number(heartbeat.longestGapMs())));
}

QTEST_MAIN(NoSoundTest)
#include "tst_nosound.moc"
