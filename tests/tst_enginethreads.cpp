// The threads of four real engines playing side by side follow what the panes play, not the
// number of cores the process may use: the same four files on a few cores and on all of them keep
// as many threads, less what the decoders were given for each.
#include "engine/mpvengine.h"
#include "support/media.h"

#include <QDir>
#include <QThread>
#include <QtTest>

#include <sched.h>

#include <memory>
#include <vector>

using players::MpvEngine;
using players::VideoScale;
using testing::mediaPath;

namespace {

const QSize kPane(281, 249); // a pane's picture at 96 dpi
constexpr int kFewCores = 2;

int processThreads()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Keeps the calling thread, and every thread started from it from now on (mpv's engines and all
// their threads among them), to the first `cores` cores it may use, until destroyed.
class CoresLimit {
public:
    explicit CoresLimit(int cores)
    {
        CPU_ZERO(&m_before);
        sched_getaffinity(0, sizeof m_before, &m_before);
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < cores; ++cpu) {
            if (CPU_ISSET(cpu, &m_before)) {
                CPU_SET(cpu, &fewer);
                ++kept;
            }
        }
        m_applied = sched_setaffinity(0, sizeof fewer, &fewer) == 0;
    }
    ~CoresLimit() { sched_setaffinity(0, sizeof m_before, &m_before); }
    CoresLimit(const CoresLimit &) = delete;
    CoresLimit &operator=(const CoresLimit &) = delete;

    bool applied() const { return m_applied; }

private:
    cpu_set_t m_before;
    bool m_applied = false;
};

struct FourPlaying {
    int cores = 0;          // that the engines' threads could use
    int threads = 0;        // the process's, while the four play, less those before they were made
    int decoderThreads = 0; // libavcodec's own threads among them, as the engines chose them
};

// Four engines of one window play the clip side by side, each shown at a pane's size. Sets what
// the process held while all four played; fails the test if they did not.
void playFour(const QString &clip, VideoScale scale, int balance, FourPlaying &seen)
{
    seen.cores = QThread::idealThreadCount(); // as the engines' factory counts them
    const int before = processThreads();
    players::PaneSettings settings = players::defaultPaneSettings();
    settings.balance = balance;
    settings.playCount = 0; // over and over, so that every pane still plays when counted
    const players::EngineFactory factory = testing::quietMpvEngines();
    std::vector<std::unique_ptr<players::PlaybackEngine>> engines;
    for (int number = 1; number <= 4; ++number) {
        engines.push_back(factory(number, settings));
        engines.back()->setVideoScale(scale);
        engines.back()->setFrameSize(kPane);
        engines.back()->open(mediaPath(clip));
    }
    auto mpv = [&engines](std::size_t i) { return static_cast<MpvEngine *>(engines.at(i).get()); };
    // Every filter chain is built once a picture has come through it and the sound has moved on.
    for (std::size_t i = 0; i < engines.size(); ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(mpv(i)->framesRendered() > 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(engines.at(i)->position() > 0.2, 30000);
    }
    seen.threads = processThreads() - before;
    for (std::size_t i = 0; i < engines.size(); ++i) {
        // The filters are in place: the picture that leaves them is smaller than the file's.
        const int fileWidth = mpv(i)->propertyText("video-params/w").toInt();
        const int shownWidth = mpv(i)->propertyText("video-out-params/w").toInt();
        QVERIFY2(shownWidth > 0 && shownWidth < fileWidth, qPrintable(QStringLiteral("%1 of %2").arg(shownWidth).arg(fileWidth)));
        if (balance != 0)
            QVERIFY2(mpv(i)->propertyText("af").contains("pan="), mpv(i)->propertyText("af").constData());
    }
    seen.decoderThreads = 0;
    for (std::size_t i = 0; i < engines.size(); ++i) {
        const int chosen = mpv(i)->timing().decoderThreads;
        seen.decoderThreads += chosen > 1 ? chosen : 0; // one decodes on mpv's own thread
    }
}

QString described(const FourPlaying &seen)
{
    return QStringLiteral("%1 threads, %2 of them the decoders', on %3 cores")
        .arg(seen.threads)
        .arg(seen.decoderThreads)
        .arg(seen.cores);
}

} // namespace

class EngineThreadsTest : public QObject {
    Q_OBJECT

private slots:
    void threadsDoNotGrowWithTheCores_data();
    void threadsDoNotGrowWithTheCores();
};

void EngineThreadsTest::threadsDoNotGrowWithTheCores_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<VideoScale>("scale");
    QTest::addColumn<int>("balance");
    // H.264 with AAC sound, shrunk in the filters to fit the pane.
    QTest::newRow("shrunk to fit, with sound") << "numbered30.mp4" << VideoScale::Fit << 0;
    // Cropped to the pane, sound through the balance filter.
    QTest::newRow("at its own size, balanced") << "numbered30.mp4" << VideoScale::Original << 2000;
    QTest::newRow("shrunk by half, balanced") << "timeline.mkv" << VideoScale::Half << -2000;
    // Decoders that get more threads on more cores: only theirs may grow.
    QTest::newRow("4K60 H.264, shrunk to fit") << "big_h264.mp4" << VideoScale::Fit << 0;
}

void EngineThreadsTest::threadsDoNotGrowWithTheCores()
{
    QFETCH(QString, clip);
    QFETCH(VideoScale, scale);
    QFETCH(int, balance);
    FourPlaying all;
    playFour(clip, scale, balance, all);
    if (QTest::currentTestFailed())
        return;
    if (all.cores <= kFewCores)
        QSKIP("the process may use too few cores to compare with fewer");
    FourPlaying few;
    {
        const CoresLimit limit(kFewCores);
        QVERIFY(limit.applied());
        playFour(clip, scale, balance, few);
    }
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(few.cores, kFewCores);
    qInfo("%s; %s", qPrintable(described(few)), qPrintable(described(all)));
    QVERIFY2(all.threads - all.decoderThreads <= few.threads - few.decoderThreads,
             qPrintable(described(few) + QStringLiteral(" against ") + described(all)));
}

QTEST_MAIN(EngineThreadsTest)
#include "tst_enginethreads.moc"
