// Aligning panes by their sound: clips of one sound track at known offsets, in the shapes encoders
// make (AAC in MP4, Opus in WebM, MP3, other rates, mono, sound that starts late or stops early,
// clips made 25/24, 24/25 and 1001/1000 as fast), made with ffmpeg when the tests are built. Each offset
// is found within 5 ms, with the clock the clip runs at; a pane whose sound is another, or none,
// keeps its offset and says so in its picture.

#include "link/panelink.h"
#include "soundalign/alignjob.h"
#include "soundalign/soundaligner.h"
#include "soundclips.h"
#include "support/menu.h"
#include "support/recordedwindow.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using players::soundalign::AlignSource;
using players::soundalign::SoundMatch;
using soundclips::kReferenceAt;

namespace {

const soundclips::Clip &clipNamed(const QString &name)
{
    for (const soundclips::Clip &c : soundclips::clips())
        if (QLatin1String(c.name) == name)
            return c;
    qFatal("no clip of that name");
}

QString note(players::PlayerPane &pane)
{
    auto *label = pane.findChild<QLabel *>(QStringLiteral("note"));
    return label && label->isVisible() ? label->text() : QString();
}

} // namespace

class SoundAlignTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void findsTheKnownOffset_data();
    void findsTheKnownOffset();
    void aClipOfAnotherSoundOrNoneIsNoMatch_data();
    void aClipOfAnotherSoundOrNoneIsNoMatch();
    void windowRunsRoundThePlace_data();
    void windowRunsRoundThePlace();
    void readsTheSoundOfAPlaceFarIntoTheFile();
    void refusesWhatIsNotAPlainFile();
    void menuItemAlignsTheOthersAndSaysWhereSoundDiffers();
    void referenceWithoutSoundLeavesEveryOffset();

private:
    // A clip, as the build made it.
    static QString path(const QString &file) { return QDir(QStringLiteral(TEST_MEDIA_DIR "/soundclips")).filePath(file); }
    AlignSource source(int number, const QString &file, double at = kReferenceAt) const
    {
        return {number, path(file), at, 40.0};
    }

    QTemporaryDir m_dir; // what a test writes of its own
};

void SoundAlignTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const soundclips::Clip &c : soundclips::clips())
        QVERIFY2(QFileInfo(path(QLatin1String(c.file))).size() > 0, c.file);
    QVERIFY(QFileInfo(path(QLatin1String(soundclips::kReference))).size() > 0);
}

void SoundAlignTest::findsTheKnownOffset_data()
{
    QTest::addColumn<QString>("clip");
    for (const soundclips::Clip &c : soundclips::clips())
        if (c.related)
            QTest::newRow(c.name) << QString::fromLatin1(c.name);
}

// Both panes stand at the same place of their clips, as after opening them and going there; the
// other's offset is where its clip plays the reference's sound.
void SoundAlignTest::findsTheKnownOffset()
{
    QFETCH(QString, clip);
    const soundclips::Clip &c = clipNamed(clip);
    const auto outcome = players::soundalign::alignBySound(source(1, soundclips::kReference), {source(2, c.file)});
    QVERIFY(outcome.referenceHasSound);
    QCOMPARE(outcome.results.size(), std::size_t(1));
    const SoundMatch &match = outcome.results[0].match;
    QVERIFY2(match.verdict == SoundMatch::Verdict::Found,
             qPrintable(QStringLiteral("correlation %1, clearness %2").arg(match.correlation).arg(match.clearness)));
    const double made = c.offset();
    QVERIFY2(std::abs(match.offset - made) <= c.knownWithin,
             qPrintable(QStringLiteral("found %1 s, made %2 s").arg(match.offset, 0, 'f', 4).arg(made, 0, 'f', 4)));
    QVERIFY2(std::abs(match.scale - 1.0 / c.speed) < 1e-6, qPrintable(QString::number(match.scale)));
}

void SoundAlignTest::aClipOfAnotherSoundOrNoneIsNoMatch_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<int>("verdict");
    QTest::newRow("unrelated sound") << QStringLiteral("unrelated sound") << int(SoundMatch::Verdict::Unclear);
    QTest::newRow("silence") << QStringLiteral("silence") << int(SoundMatch::Verdict::NoSound);
    QTest::newRow("no sound track") << QStringLiteral("no sound track") << int(SoundMatch::Verdict::NoSound);
}

void SoundAlignTest::aClipOfAnotherSoundOrNoneIsNoMatch()
{
    QFETCH(QString, clip);
    QFETCH(int, verdict);
    const auto outcome =
        players::soundalign::alignBySound(source(1, soundclips::kReference), {source(2, clipNamed(clip).file)});
    QCOMPARE(outcome.results.size(), std::size_t(1));
    const SoundMatch &match = outcome.results[0].match;
    QVERIFY2(int(match.verdict) == verdict,
             qPrintable(QStringLiteral("verdict %1, correlation %2, clearness %3")
                            .arg(int(match.verdict)).arg(match.correlation).arg(match.clearness)));
}

void SoundAlignTest::windowRunsRoundThePlace_data()
{
    QTest::addColumn<double>("at");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("start");
    QTest::newRow("in the middle") << 100.0 << 300.0 << 85.0;
    QTest::newRow("near the start") << 5.0 << 300.0 << 0.0;
    QTest::newRow("near the end") << 295.0 << 300.0 << 270.0;
    QTest::newRow("a clip shorter than the window") << 5.0 << 12.0 << 0.0;
    QTest::newRow("length not known") << 100.0 << 0.0 << 85.0;
}

void SoundAlignTest::windowRunsRoundThePlace()
{
    QFETCH(double, at);
    QFETCH(double, duration);
    QFETCH(double, start);
    QCOMPARE(players::soundalign::windowStart(at, duration), start);
}

// Far from the start the file is sought, not read from its beginning: the sound read is still the
// sound of that time.
void SoundAlignTest::readsTheSoundOfAPlaceFarIntoTheFile()
{
    using players::soundalign::decodeSound;
    for (const char *file : {"track.wav", "mp3_minus0_75.mp3", "aac_minus2.mp4"}) {
        const auto whole = decodeSound(path(QLatin1String(file)), 0.0, 60.0, 8000);
        const auto part = decodeSound(path(QLatin1String(file)), 34.0, 4.0, 8000);
        QVERIFY2(whole && part, file);
        QVERIFY2(std::abs(part->start - 34.0) < 0.001, qPrintable(QString::number(part->start)));
        QCOMPARE(part->samples.size(), std::size_t(4 * 8000));
        // The same 4 s as read from the start: the two line up best at no lag (within a sample,
        // as the resampler's steps may fall between the input's samples differently), not 10 ms off.
        auto likeness = [&](int lag) {
            double both = 0.0, one = 0.0, other = 0.0;
            for (std::size_t i = 0; i < part->samples.size(); ++i) {
                const double a = part->samples[i];
                const double b = whole->samples[std::size_t(34 * 8000 + std::ptrdiff_t(i) + lag)];
                both += a * b;
                one += a * a;
                other += b * b;
            }
            return both / std::sqrt(one * other);
        };
        int best = -80;
        for (int lag = -80; lag <= 80; ++lag)
            if (likeness(lag) > likeness(best))
                best = lag;
        QVERIFY2(std::abs(best) <= 1 && likeness(best) > 0.7,
                 qPrintable(QStringLiteral("%1: best at %2 samples, %3").arg(file).arg(best).arg(likeness(best))));
    }
}

// The file is a user's: a pipe, a device, a playlist that points elsewhere is not read.
void SoundAlignTest::refusesWhatIsNotAPlainFile()
{
    using players::soundalign::decodeSound;
    QString why;
    QVERIFY(!decodeSound(QStringLiteral("/dev/zero"), 0.0, 1.0, 8000, &why));
    QCOMPARE(why, QStringLiteral("not a plain file"));
    QVERIFY(!decodeSound(m_dir.path(), 0.0, 1.0, 8000, &why));
    // A playlist and a list of files to join, both naming a clip that would play.
    QFile playlist(m_dir.filePath(QStringLiteral("list.m3u8")));
    QVERIFY(playlist.open(QIODevice::WriteOnly));
    playlist.write(QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:40\n#EXTINF:40,\n%1\n#EXT-X-ENDLIST\n")
                       .arg(path(QLatin1String(soundclips::kReference))).toUtf8());
    playlist.close();
    QVERIFY(!decodeSound(playlist.fileName(), 0.0, 1.0, 8000));
    QFile joined(m_dir.filePath(QStringLiteral("joined.ffconcat")));
    QVERIFY(joined.open(QIODevice::WriteOnly));
    joined.write(QStringLiteral("ffconcat version 1.0\nfile '%1'\n").arg(path(QLatin1String(soundclips::kReference))).toUtf8());
    joined.close();
    QVERIFY(!decodeSound(joined.fileName(), 0.0, 1.0, 8000));
}

// From the pane's menu: the others whose sound matches are linked at their offsets, shown beside
// their times; the one with another sound keeps its offset and its picture says why.
void SoundAlignTest::menuItemAlignsTheOthersAndSaysWhereSoundDiffers()
{
    testing::RecordedWindow w;
    QVERIFY(w.shown());
    const QString files[] = {QLatin1String(soundclips::kReference), QStringLiteral("pal_pitch.mp4"),
                             QStringLiteral("unrelated.mp4"), QStringLiteral("silent.mkv")};
    for (int n = 1; n <= 4; ++n) {
        w.engine(n).pretendFile(path(files[n - 1]), 40.0);
        w.engine(n).pretend(players::PlaybackState::Paused);
        w.engine(n).pretendPosition(kReferenceAt);
    }
    QVERIFY(!w.window.paneLink().isOn());
    QAction *item = testing::menuItem(w.window.pane(1), QStringLiteral("Align the others to this pane by sound"));
    QVERIFY(item);
    QVERIFY(item->isEnabled());
    QSignalSpy done(&w.window.soundAligner(), &players::SoundAligner::finished);
    item->trigger();
    QVERIFY(!item->isEnabled()); // one at a time
    QVERIFY(done.wait(20000));
    QVERIFY(item->isEnabled());

    // One pane matches: it and this one are linked, it at its offset, shown beside its time.
    QVERIFY(w.window.paneLink().isOn());
    QCOMPARE(w.window.pane(1).linkMark(), QStringLiteral("linked"));
    // Its sound runs 25/24 as fast: its time scale is set to 24/25, and the engine plays it at that
    // rate, so that from this place on the two keep one sound. Its offset is the one that puts this
    // place of pane 1 (at common time 15 s) on its own: 15.360 s less 15 s at 24/25.
    const double scale = 24.0 / 25.0;
    QCOMPARE(w.window.pane(2).timeScale(), scale);
    QVERIFY(w.log.calls.contains(QStringLiteral("2 setRate %1").arg(scale)));
    QCOMPARE(w.window.pane(2).linkMark(), QStringLiteral("linked +0.960 s"));
    const double offset = clipNamed("25/24 as fast, pitch raised").offset();
    QVERIFY(std::abs(w.window.paneLink().offset(2) + kReferenceAt * scale - (kReferenceAt + offset)) <= 0.005);
    QCOMPARE(note(w.window.pane(2)),
             QStringLiteral("Aligned to Player 1 by sound; its sound runs 4.2 % faster, time scale 24/25"));
    QCOMPARE(w.window.pane(1).timeScale(), 1.0);
    QCOMPARE(note(w.window.pane(1)), QString());
    // Left alone: not linked, no offset, and each says why.
    for (int n : {3, 4}) {
        QVERIFY(!w.window.pane(n).isLinked());
        QCOMPARE(w.window.paneLink().offset(n), 0.0);
    }
    QCOMPARE(note(w.window.pane(3)), QStringLiteral("Sound unlike Player 1's here: offset left as it was"));
    QCOMPARE(note(w.window.pane(4)), QStringLiteral("No sound to align by: offset left as it was"));

    // Again with the link on for all four and another clip in pane 3: a pane already linked keeps
    // its offset when it has no sound.
    w.engine(3).pretendFile(path(QStringLiteral("aac_minus2.mp4")), 40.0);
    w.window.paneLink().setOn(false);
    w.window.paneLink().setOn(true);
    QVERIFY(w.window.pane(4).isLinked());
    w.window.soundAligner().alignTo(1);
    QVERIFY(done.wait(20000));
    QCOMPARE(w.window.pane(3).linkMark(), QStringLiteral("linked \u22122.000 s"));
    QCOMPARE(note(w.window.pane(3)), QStringLiteral("Aligned to Player 1 by sound"));
    QCOMPARE(w.window.pane(4).linkMark(), QStringLiteral("linked"));

    // Aligned to the faster clip at its time scale of 24/25, the reference's sound runs slower by as
    // much: its time scale stays 1, and so does pane 3's. Each keeps the place it had beside pane 2.
    const double secondsOn = w.window.paneLink().offset(1);
    w.window.soundAligner().alignTo(2);
    QVERIFY(done.wait(20000));
    QCOMPARE(note(w.window.pane(1)),
             QStringLiteral("Aligned to Player 2 by sound; its sound runs 4.0 % slower, time scale None"));
    QCOMPARE(w.window.pane(2).timeScale(), scale);
    QCOMPARE(w.window.pane(1).timeScale(), 1.0);
    QCOMPARE(w.window.pane(3).timeScale(), 1.0);
    QVERIFY2(std::abs(w.window.paneLink().offset(1) - secondsOn) <= 0.005, qPrintable(QString::number(w.window.paneLink().offset(1))));
}

void SoundAlignTest::referenceWithoutSoundLeavesEveryOffset()
{
    testing::RecordedWindow w;
    QVERIFY(w.shown());
    const QString files[] = {QLatin1String(soundclips::kReference), QStringLiteral("silent.mkv")};
    QAction &item = w.window.soundAligner().action(1);
    for (int n = 1; n <= 2; ++n) {
        w.engine(n).pretendFile(path(files[n - 1]), 40.0);
        w.engine(n).pretend(players::PlaybackState::Paused);
        w.engine(n).pretendPosition(kReferenceAt);
        // With one file open there is nothing to align it with.
        QCOMPARE(item.isEnabled(), n == 2);
    }
    QVERIFY(item.isEnabled());
    QVERIFY(!w.window.soundAligner().action(3).isEnabled()); // a pane with no file
    QSignalSpy done(&w.window.soundAligner(), &players::SoundAligner::finished);
    // Silence in the other pane: it keeps its offset and says so; the panes with no file are not
    // compared, and say nothing.
    w.window.soundAligner().alignTo(1);
    QVERIFY(done.wait(20000));
    QVERIFY(!w.window.paneLink().isOn());
    QCOMPARE(note(w.window.pane(2)), QStringLiteral("No sound to align by: offset left as it was"));
    for (int n : {1, 3, 4})
        QCOMPARE(note(w.window.pane(n)), QString());

    // No sound in this pane: nothing to align the others by, and it says so.
    w.engine(1).pretendFile(path(QStringLiteral("picture_only.mkv")), 40.0);
    w.engine(2).pretendFile(path(QStringLiteral("aac_minus2.mp4")), 40.0);
    w.window.soundAligner().alignTo(1);
    QVERIFY(done.wait(20000));
    QVERIFY(!w.window.paneLink().isOn());
    QCOMPARE(w.window.paneLink().offset(2), 0.0);
    QCOMPARE(note(w.window.pane(1)), QStringLiteral("No sound here to align the others by"));
}

QTEST_MAIN(SoundAlignTest)
#include "tst_soundalign.moc"
