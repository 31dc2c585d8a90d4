// The filter chain that gives a pane its picture, read as what it does to the picture: what is
// turned, where it is shrunk or cropped, and that nothing is turned before it is made small.
#include "engine/mpv/videofilter.h"

#include <QtTest>

using players::PictureRegion;
using players::VideoScale;

// Checks the filter chain text and the two small calculations behind it, with no window, no player
// and no application object. Each test comes as a pair: the _data function fills a table, and Qt
// Test runs the function of the same name once for each row, fetching the columns by name. The
// first test compares the chain filter by filter and by beginnings only; the one for enlarged
// regions compares the whole text. PictureRegion is declared a metatype here so that it can stand
// in such a table.
Q_DECLARE_METATYPE(PictureRegion)

class VideoFilterTest : public QObject {
    Q_OBJECT

private slots:
    void chainShrinksOrCropsToThePaneThenTurns_data();
    void chainShrinksOrCropsToThePaneThenTurns();
    void enlargedRegionIsCroppedThenScaledToItsSize_data();
    void enlargedRegionIsCroppedThenScaledToItsSize();
    void uprightRegionIsFoundInTheStoredPicture_data();
    void uprightRegionIsFoundInTheStoredPicture();
    void anglesAreTakenToQuarterTurns_data();
    void anglesAreTakenToQuarterTurns();
};

void VideoFilterTest::chainShrinksOrCropsToThePaneThenTurns_data()
{
    QTest::addColumn<VideoScale>("scale");
    QTest::addColumn<QSize>("pane");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QStringList>("steps"); // each in order, each the start of one filter

    // The odd width is what the 200 % row needs: half of 281 is taken up to 141, and 2 x 141 = 282
    // must be cut back to 281. The height halves evenly to 105.
    const QSize pane(281, 210);
    QTest::newRow("upright, fitted") << VideoScale::Fit << pane << 0
                                     << QStringList{"scale=w=281:h=210:force_original_aspect_ratio=decrease", "format=bgr0"};
    // A quarter turn: fitted to the pane's sides swapped, and turned once small.
    QTest::newRow("quarter turn, fitted") << VideoScale::Fit << pane << 90
                                          << QStringList{"scale=w=210:h=281:", "transpose=clock", "format=bgr0"};
    // At 100 % nothing is scaled, so the crop alone holds the picture to the pane. The min() keeps
    // a picture smaller than the pane whole.
    QTest::newRow("three quarters, at 100 %") << VideoScale::Original << pane << 270
                                              << QStringList{"crop=w='min(iw,210)':h='min(ih,281)':exact=1",
                                                             "transpose=cclock", "format=bgr0"};
    // The crop takes twice the pane, 2 x 281 = 562 by 2 x 210 = 420, because the halving comes
    // after it. A half turn leaves the sides unswapped and is made of two flips.
    QTest::newRow("half turn, at 50 %") << VideoScale::Half << pane << 180
                                        << QStringList{"crop=w='min(iw,562)':h='min(ih,420)':exact=1", "scale=",
                                                       "hflip", "vflip", "format=bgr0"};
    // At 200 % an odd pane's half, doubled, is a pixel more than the pane: cut back to it.
    QTest::newRow("upright, at 200 %") << VideoScale::Double << pane << 0
                                       << QStringList{"crop=w='min(iw,141)':h='min(ih,105)':exact=1", "scale=w=iw*2",
                                                      "crop=w='min(iw,281)':h='min(ih,210)':exact=1", "format=bgr0"};
    // A default QSize is not valid, so there is nothing to fit or crop to and the turn stands
    // alone, without even the format step.
    QTest::newRow("turned, before the pane has a size") << VideoScale::Fit << QSize() << 90 << QStringList{"transpose=clock"};
    // With nothing to do the chain is empty text, not an empty pair of brackets.
    QTest::newRow("upright, before the pane has a size") << VideoScale::Fit << QSize() << 0 << QStringList{};
}

void VideoFilterTest::chainShrinksOrCropsToThePaneThenTurns()
{
    QFETCH(VideoScale, scale);
    QFETCH(QSize, pane);
    QFETCH(int, rotation);
    QFETCH(QStringList, steps);
    const QString chain = QString::fromLatin1(players::videoFilterFor(scale, pane, rotation));
    // An empty chain has no lavfi wrapper, so it must leave before the check for one.
    if (steps.isEmpty()) {
        QVERIFY2(chain.isEmpty(), qPrintable(chain));
        return;
    }
    QVERIFY2(chain.startsWith(QLatin1String("lavfi=[")) && chain.endsWith(QLatin1Char(']')), qPrintable(chain));
    // The filters, split at the commas outside quotes.
    QStringList filters{QString()};
    // A comma inside quotes belongs to an expression such as min(iw,210) and must not end the
    // filter.
    bool quoted = false;
    // The opening "lavfi=[" is 7 characters and the closing bracket 1, hence the 8 taken off the
    // length.
    for (const QChar c : chain.mid(7, chain.size() - 8)) {
        if (c == QLatin1Char(',') && !quoted) {
            filters << QString();
            continue;
        }
        // The quote flips the state but is still copied, since the expected steps contain it.
        quoted ^= c == QLatin1Char('\'');
        filters.last() += c;
    }
    // The count comes first: it catches a filter too many, and keeps at(i) below from reaching
    // past the end.
    QCOMPARE(filters.size(), steps.size());
    for (qsizetype i = 0; i < steps.size(); ++i)
        QVERIFY2(filters.at(i).startsWith(steps.at(i)), qPrintable(QStringLiteral("%1 in %2").arg(steps.at(i), chain)));
}

void VideoFilterTest::enlargedRegionIsCroppedThenScaledToItsSize_data()
{
    QTest::addColumn<VideoScale>("scale");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<PictureRegion>("region");
    QTest::addColumn<QString>("chain");

    const QRectF part(0.1, 0.2, 0.3, 0.4);
    // The last member of the region picks the scaler: true gives bilinear, false gives neighbor.
    QTest::newRow("upright, smooth") << VideoScale::Fit << 0 << PictureRegion{part, QSize(281, 200), true}
                                     << "lavfi=[crop=w=iw*0.300000:h=ih*0.400000:x=iw*0.100000:y=ih*0.200000:exact=1,"
                                        "scale=w=281:h=200:flags=bilinear,setsar=1,format=bgr0]";
    // The scale the pane was at is replaced: only the region is shown.
    QTest::newRow("upright, sharp, at 200 %") << VideoScale::Double << 0 << PictureRegion{part, QSize(120, 210), false}
                                              << "lavfi=[crop=w=iw*0.300000:h=ih*0.400000:x=iw*0.100000:y=ih*0.200000:exact=1,"
                                                 "scale=w=120:h=210:flags=neighbor,setsar=1,format=bgr0]";
    // Turned: the stored picture's part, at the size's sides swapped, and turned once small.
    QTest::newRow("a quarter turn") << VideoScale::Fit << 90 << PictureRegion{part, QSize(281, 200), false}
                                    << "lavfi=[crop=w=iw*0.400000:h=ih*0.300000:x=iw*0.200000:y=ih*0.600000:exact=1,"
                                       "scale=w=200:h=281:flags=neighbor,setsar=1,transpose=clock,format=bgr0]";
    // A default region means no enlargement, so the chain is the ordinary one for the pane.
    QTest::newRow("whole") << VideoScale::Fit << 0 << PictureRegion{}
                           << "lavfi=[scale=w=281:h=210:force_original_aspect_ratio=decrease:flags=fast_bilinear,format=bgr0]";
}

void VideoFilterTest::enlargedRegionIsCroppedThenScaledToItsSize()
{
    QFETCH(VideoScale, scale);
    QFETCH(int, rotation);
    QFETCH(PictureRegion, region);
    QFETCH(QString, chain);
    // The pane is 281 x 210 in each row, but only the "whole" row takes its size from it; the
    // others scale to the region's own size.
    QCOMPARE(QString::fromLatin1(players::videoFilterFor(scale, QSize(281, 210), rotation, region)), chain);
}

void VideoFilterTest::uprightRegionIsFoundInTheStoredPicture_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QRectF>("stored");
    // The upright picture's region 0.1, 0.2, 0.3 x 0.4. A quarter turn clockwise shows the stored
    // picture's left edge at the top, and its bottom edge on the left.
    QTest::newRow("upright") << 0 << QRectF(0.1, 0.2, 0.3, 0.4);
    // The stored x is the upright y, 0.2; the stored y is 1 - 0.1 - 0.3 = 0.6; width and height
    // change places.
    QTest::newRow("a quarter") << 90 << QRectF(0.2, 0.6, 0.4, 0.3);
    // Both edges are counted from the far side: 1 - 0.1 - 0.3 = 0.6 and 1 - 0.2 - 0.4 = 0.4.
    QTest::newRow("a half") << 180 << QRectF(0.6, 0.4, 0.3, 0.4);
    // Here x is 1 - 0.2 - 0.4 = 0.4, and y is the upright x, 0.1.
    QTest::newRow("three quarters") << 270 << QRectF(0.4, 0.1, 0.4, 0.3);
}

void VideoFilterTest::uprightRegionIsFoundInTheStoredPicture()
{
    QFETCH(int, rotation);
    QFETCH(QRectF, stored);
    const QRectF found = players::storedRegionOf(QRectF(0.1, 0.2, 0.3, 0.4), rotation);
    // Sums such as 1 - 0.1 - 0.3 are not exact in binary, so a tiny difference is allowed.
    QVERIFY2(std::abs(found.x() - stored.x()) < 1e-9 && std::abs(found.y() - stored.y()) < 1e-9 &&
                 std::abs(found.width() - stored.width()) < 1e-9 && std::abs(found.height() - stored.height()) < 1e-9,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(found.x()).arg(found.y()).arg(found.width()).arg(found.height())));
}

void VideoFilterTest::anglesAreTakenToQuarterTurns_data()
{
    // Qt Test insists that a value has its column's type, hence the LL on each angle below.
    QTest::addColumn<long long>("degrees");
    QTest::addColumn<int>("turn");
    QTest::newRow("none") << 0LL << 0;
    QTest::newRow("a quarter") << 90LL << 90;
    // A negative angle is brought into the round: -90 + 360 = 270.
    QTest::newRow("a quarter back") << -90LL << 270;
    QTest::newRow("once round and a quarter") << 450LL << 90;
    QTest::newRow("just short of a quarter") << 89LL << 90;
    QTest::newRow("nearer none") << 44LL << 0;
    // 359 is nearest to 360, which must come out as 0 and not as a fifth value.
    QTest::newRow("nearly round") << 359LL << 0;
    // 315 lies midway between 270 and 360; it goes up to 360, and so to 0.
    QTest::newRow("halfway goes on") << 315LL << 0;
}

void VideoFilterTest::anglesAreTakenToQuarterTurns()
{
    QFETCH(long long, degrees);
    QFETCH(int, turn);
    QCOMPARE(players::quarterTurnOf(degrees), turn);
}

QTEST_APPLESS_MAIN(VideoFilterTest)
#include "tst_videofilter.moc"
