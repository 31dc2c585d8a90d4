// How many decoder threads each pane gets: from what its file asks for, and from the cores that the
// window's panes share.
#include "engine/decoderthreads.h"

#include <QtTest>

#include <numeric>
#include <vector>

using players::DecoderThreadShare;
using players::decoderThreadsWanted;
using players::VideoDemand;

namespace {

// The threads each of four panes gets that open the same file together.
int threadsEachOfFour(const VideoDemand &demand, int cores)
{
    DecoderThreadShare share(cores);
    // The ints serve only as four distinct addresses, one for each pane; nothing here sets or
    // reads their values.
    int panes[4];
    for (int &pane : panes)
        share.opening(&pane);
    // Each answer replaces the one before, so the last pane's is returned: it chose with all four
    // demands known. A pane that chooses earlier may be given less.
    int threads = 0;
    for (int &pane : panes)
        threads = share.choose(&pane, decoderThreadsWanted(demand));
    return threads;
}

} // namespace

// Qt Test calls a slot whose name ends in _data first, to fill a table, then runs the slot of the
// same name without that ending once for each row. QFETCH finds a column by the variable's name
// and type, so a column renamed on one side only fails when the test runs.
class DecoderThreadsTest : public QObject {
    Q_OBJECT

private slots:
    void oneThreadWhereOneKeepsUp_data();
    void oneThreadWhereOneKeepsUp();
    void harderStreamsWantMore();
    void panesOpenedTogetherShareEqually();
    void twoThreadsToACoreUnlessTheHeavyPanesHaveACoreEachOrLess_data();
    void twoThreadsToACoreUnlessTheHeavyPanesHaveACoreEachOrLess();
    void aLightPaneLeavesItsShareToTheOthers();
    void aPaneThatCloses_freesItsShareForTheNextFile();
    void loopFilterSkippedOnlyWhereTheDecoderFallsBehindAndTheFilterCannotBeSeen_data();
    void loopFilterSkippedOnlyWhereTheDecoderFallsBehindAndTheFilterCannotBeSeen();
    void anH264DecoderShortOfThreadsDecodesAheadAndDropsEveryBFrame_data();
    void anH264DecoderShortOfThreadsDecodesAheadAndDropsEveryBFrame();
};

void DecoderThreadsTest::oneThreadWhereOneKeepsUp_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("fps");
    QTest::addColumn<QByteArray>("codec");
    QTest::newRow("1080p30 H.264") << 1920 << 1080 << 30.0 << QByteArray("h264");
    QTest::newRow("720p30 H.264") << 1280 << 720 << 30.0 << QByteArray("h264");
    QTest::newRow("720p25 MPEG-4") << 1280 << 720 << 25.0 << QByteArray("mpeg4");
    QTest::newRow("480p30 HEVC") << 854 << 480 << 30.0 << QByteArray("hevc");
    // With no width, height or frame rate there is nothing to work the demand out from, and the
    // answer must still be one thread, not zero.
    QTest::newRow("size not known") << 0 << 0 << 0.0 << QByteArray("h264");
}

void DecoderThreadsTest::oneThreadWhereOneKeepsUp()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, fps);
    QFETCH(QByteArray, codec);
    QCOMPARE(decoderThreadsWanted({width, height, fps, codec}), 1);
}

void DecoderThreadsTest::harderStreamsWantMore()
{
    // 4K60 carries eight times the pixels a second of 1080p30: four times the picture at twice the
    // rate. The HEVC stream has the same figures as the second H.264 one, so the codec alone must
    // raise its count.
    const int h264At1080p30 = decoderThreadsWanted({1920, 1080, 30.0, "h264"});
    const int h264At4k60 = decoderThreadsWanted({3840, 2160, 60.0, "h264"});
    const int hevcAt4k60 = decoderThreadsWanted({3840, 2160, 60.0, "hevc"});
    QVERIFY2(h264At4k60 > h264At1080p30, qPrintable(QString::number(h264At4k60)));
    QVERIFY2(hevcAt4k60 > h264At4k60, qPrintable(QString::number(hevcAt4k60)));
    // A stream whose header gives no frame rate counts as 30 frames a second, not as no work.
    QCOMPARE(decoderThreadsWanted({3840, 2160, 0.0, "h264"}), decoderThreadsWanted({3840, 2160, 30.0, "h264"}));
    // A stream with absurd figures in its header still gets a bounded count.
    QVERIFY(decoderThreadsWanted({65536, 65536, 1000.0, "hevc"}) <= 16);
}

void DecoderThreadsTest::panesOpenedTogetherShareEqually()
{
    const VideoDemand hevc4k{3840, 2160, 60.0, "hevc"};
    // The core counts lie on both sides of the rule for four heavy panes: 4 leaves them a core
    // each, 8 and 15 leave more. At two threads to a core, 15 gives 30, which four panes cannot
    // split evenly, so shares may differ by one.
    for (int cores : {4, 8, 15}) {
        DecoderThreadShare share(cores);
        int panes[4];
        for (int &pane : panes)
            share.opening(&pane); // Open In All: every pane opens before any file is read
        std::vector<int> given;
        for (int &pane : panes)
            given.push_back(share.choose(&pane, decoderThreadsWanted(hevc4k)));
        const QString seen = QStringLiteral("%1 cores: %2 %3 %4 %5")
                                 .arg(cores).arg(given[0]).arg(given[1]).arg(given[2]).arg(given[3]);
        QVERIFY2(*std::min_element(given.begin(), given.end()) + 1 >= *std::max_element(given.begin(), given.end()),
                 qPrintable(seen));
        // The sum is checked besides the spread, since four equal shares could still leave cores
        // idle or crowd them.
        const int total = std::accumulate(given.begin(), given.end(), 0);
        if (cores > 4)
            QVERIFY2(given[0] > 1, qPrintable(seen));
        else // a core each or less: one thread to a core, none left idle
            QVERIFY2(total == cores, qPrintable(seen));
        QVERIFY2(total <= 2 * cores, qPrintable(seen));
    }
}

void DecoderThreadsTest::twoThreadsToACoreUnlessTheHeavyPanesHaveACoreEachOrLess_data()
{
    QTest::addColumn<int>("cores");
    QTest::addColumn<QList<int>>("wanted"); // by the four panes, each opened before any file is read
    QTest::addColumn<QList<int>>("given");
    // Four heavy panes on four cores have just a core each, so each gets one thread, not the two
    // that eight threads among four would make.
    QTest::newRow("4 x 4K60 H.264 on 4 cores") << 4 << QList<int>{4, 4, 4, 4} << QList<int>{1, 1, 1, 1};
    QTest::newRow("4 x 4K60 H.264 on 8 cores") << 8 << QList<int>{4, 4, 4, 4} << QList<int>{4, 4, 4, 4};
    // Two threads to a core make 16 on 8 cores, so each pane gets 4 although it wants 8.
    QTest::newRow("4 x 4K60 HEVC on 8 cores") << 8 << QList<int>{8, 8, 8, 8} << QList<int>{4, 4, 4, 4};
    // Only one pane wants more than one thread, and four cores are more than one for it, so two
    // threads to a core holds: 8 threads, less one for each light pane, leave it 5 of the 8 it
    // wants.
    QTest::newRow("4K60 HEVC beside three 1080p on 4 cores") << 4 << QList<int>{8, 1, 1, 1} << QList<int>{5, 1, 1, 1};
    // The two heavy panes have a core each, so they drop to one thread. The light panes still get
    // theirs, which makes four threads on two cores: no pane goes without.
    QTest::newRow("two 4K60 HEVC beside two 1080p on 2 cores") << 2 << QList<int>{8, 8, 1, 1}
                                                               << QList<int>{1, 1, 1, 1};
    QTest::newRow("4 x 1080p on 2 cores") << 2 << QList<int>{1, 1, 1, 1} << QList<int>{1, 1, 1, 1};
}

void DecoderThreadsTest::twoThreadsToACoreUnlessTheHeavyPanesHaveACoreEachOrLess()
{
    QFETCH(int, cores);
    QFETCH(QList<int>, wanted);
    QFETCH(QList<int>, given);
    DecoderThreadShare share(cores);
    int panes[4];
    for (int &pane : panes)
        share.opening(&pane);
    // In the first round a pane chooses while those after it have yet to say what they want; the
    // second round asks again with all four known, and only that one must match the table.
    QList<int> got;
    for (int i = 0; i < 4; ++i)
        got.append(share.choose(&panes[i], wanted.at(i)));
    // Each pane's share once all four files are known, as when each opens its next file.
    QList<int> again;
    for (int i = 0; i < 4; ++i)
        again.append(share.choose(&panes[i], wanted.at(i)));
    QCOMPARE(again, given);
    // A pane that chose while the others' files were not known yet took no more than that.
    for (int i = 0; i < 4; ++i)
        QVERIFY2(got.at(i) <= given.at(i), qPrintable(QStringLiteral("pane %1: %2").arg(i + 1).arg(got.at(i))));
}

void DecoderThreadsTest::aLightPaneLeavesItsShareToTheOthers()
{
    DecoderThreadShare share(8);
    int light = 0, heavy[3];
    share.opening(&light);
    for (int &pane : heavy)
        share.opening(&pane);
    // The light pane chooses first, so its want of one thread is known when the heavy panes ask.
    // At two threads to a core, 8 cores give 16; the 15 left make 5 for each of three, against 4
    // in an even split among four.
    QCOMPARE(share.choose(&light, decoderThreadsWanted({1920, 1080, 30.0, "h264"})), 1);
    std::vector<int> given;
    for (int &pane : heavy)
        given.push_back(share.choose(&pane, decoderThreadsWanted({3840, 2160, 60.0, "hevc"})));
    // Four panes sharing alike would get a quarter each; the light one takes only one thread.
    DecoderThreadShare alike(8);
    int panes[4];
    for (int &pane : panes)
        alike.opening(&pane);
    // Only the first pane of this second share chooses; the other three are open but have not said
    // what they want.
    const int quarter = alike.choose(&panes[0], decoderThreadsWanted({3840, 2160, 60.0, "hevc"}));
    for (int threads : given)
        QVERIFY2(threads >= quarter, qPrintable(QStringLiteral("%1 < %2").arg(threads).arg(quarter)));
    // The check on each pane would also pass if the threads that the light pane leaves went
    // unused. The sum must be greater, so at least one heavy pane has to gain from them.
    QVERIFY(given[0] + given[1] + given[2] > 3 * quarter);
}

void DecoderThreadsTest::aPaneThatCloses_freesItsShareForTheNextFile()
{
    DecoderThreadShare share(4);
    int first = 0, second = 0;
    const int wanted = decoderThreadsWanted({3840, 2160, 60.0, "hevc"});
    share.opening(&first);
    share.opening(&second);
    share.choose(&first, wanted);
    const int beside = share.choose(&second, wanted);
    // The first pane has to leave before the second chooses again, or both would still be sharing.
    // At two threads to a core, 4 cores give 8 threads: 4 each for two equal panes, up to 8 for
    // one alone.
    share.leave(&first);
    share.opening(&second); // the second pane opens a new file, now alone
    const int alone = share.choose(&second, wanted);
    QVERIFY2(alone > beside, qPrintable(QStringLiteral("%1 alone, %2 beside another").arg(alone).arg(beside)));
}

void DecoderThreadsTest::loopFilterSkippedOnlyWhereTheDecoderFallsBehindAndTheFilterCannotBeSeen_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("fps");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<int>("cores"); // shared by four panes playing the same
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<bool>("skipped");
    const QSize pane(281, 249);
    // This row has both too few threads and a small picture. The next two each take one of these
    // away: 16 cores give enough threads, and 1920x1080 is half the stream's width and height,
    // large enough for the filter's work to be seen.
    QTest::newRow("4K60 HEVC, 4 cores, in a pane") << 3840 << 2160 << 60.0 << QByteArray("hevc") << 4 << pane << true;
    QTest::newRow("4K60 HEVC, 16 cores, in a pane") << 3840 << 2160 << 60.0 << QByteArray("hevc") << 16 << pane << false;
    QTest::newRow("4K60 HEVC, 4 cores, full screen") << 3840 << 2160 << 60.0 << QByteArray("hevc") << 4
                                                     << QSize(1920, 1080) << false;
    // One thread is enough for this stream, so even two cores shared by four panes leave the
    // filter on.
    QTest::newRow("1080p30 H.264, 2 cores, in a pane") << 1920 << 1080 << 30.0 << QByteArray("h264") << 2 << pane
                                                       << false;
    QTest::newRow("1080p60 HEVC, 1 core, in a pane") << 1920 << 1080 << 60.0 << QByteArray("hevc") << 1 << pane << true;
    QTest::newRow("size not known") << 0 << 0 << 0.0 << QByteArray("hevc") << 1 << pane << false;
    // QSize() is invalid, with a width and height of -1. It must not pass for a very small
    // picture.
    QTest::newRow("pane not laid out") << 3840 << 2160 << 60.0 << QByteArray("hevc") << 4 << QSize() << false;
}

void DecoderThreadsTest::loopFilterSkippedOnlyWhereTheDecoderFallsBehindAndTheFilterCannotBeSeen()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, fps);
    QFETCH(QByteArray, codec);
    QFETCH(int, cores);
    QFETCH(QSize, shown);
    QFETCH(bool, skipped);
    const VideoDemand demand{width, height, fps, codec};
    // The thread count comes from a real share among four panes, not from the table, so a change
    // in how threads are shared can change these results too.
    const int threads = threadsEachOfFour(demand, cores);
    QCOMPARE(players::skipsLoopFilter(demand, threads, shown), skipped);
}

void DecoderThreadsTest::anH264DecoderShortOfThreadsDecodesAheadAndDropsEveryBFrame_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("fps");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<int>("cores"); // shared by four panes playing the same
    QTest::addColumn<bool>("ahead");
    QTest::addColumn<QByteArray>("dropped");
    // The two answers go together in every row: bidir where frames are decoded ahead, nonref where
    // they are not.
    QTest::newRow("4K60 H.264, 4 cores") << 3840 << 2160 << 60.0 << QByteArray("h264") << 4 << true << QByteArray("bidir");
    QTest::newRow("4K60 H.264, 8 cores") << 3840 << 2160 << 60.0 << QByteArray("h264") << 8 << false << QByteArray("nonref");
    // HEVC is as short of cores here as H.264 in the first row, yet nothing is decoded ahead: the
    // codec decides as well as the thread count.
    QTest::newRow("4K60 HEVC, 4 cores") << 3840 << 2160 << 60.0 << QByteArray("hevc") << 4 << false << QByteArray("nonref");
    QTest::newRow("4K60 HEVC, 16 cores") << 3840 << 2160 << 60.0 << QByteArray("hevc") << 16 << false << QByteArray("nonref");
    QTest::newRow("1080p30 H.264, 2 cores") << 1920 << 1080 << 30.0 << QByteArray("h264") << 2 << false << QByteArray("nonref");
    // This row and the next lie on either side of the limit: 4K30 is decoded ahead, while 1080p60,
    // with half the pixels a second, is not.
    QTest::newRow("4K30 H.264, 2 cores") << 3840 << 2160 << 30.0 << QByteArray("h264") << 2 << true << QByteArray("bidir");
    QTest::newRow("1080p60 H.264, 1 core") << 1920 << 1080 << 60.0 << QByteArray("h264") << 1 << false << QByteArray("nonref");
    QTest::newRow("size not known") << 0 << 0 << 0.0 << QByteArray("h264") << 1 << false << QByteArray("nonref");
}

void DecoderThreadsTest::anH264DecoderShortOfThreadsDecodesAheadAndDropsEveryBFrame()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, fps);
    QFETCH(QByteArray, codec);
    QFETCH(int, cores);
    QFETCH(bool, ahead);
    QFETCH(QByteArray, dropped);
    const VideoDemand demand{width, height, fps, codec};
    const int threads = threadsEachOfFour(demand, cores);
    // Only whether frames are decoded ahead is checked, not how many, so that number can change
    // without touching the table.
    QCOMPARE(players::framesDecodedAhead(demand, threads) > 0, ahead);
    QCOMPARE(players::framesDroppedWhenLate(demand, threads), dropped);
}

QTEST_MAIN(DecoderThreadsTest)
#include "tst_decoderthreads.moc"
