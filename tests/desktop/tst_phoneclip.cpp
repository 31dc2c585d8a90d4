// A phone's portrait video, as phones store it (turned, with a tag that turns it back), opened
// through the real dialog on a real desktop beside a playing pane, then into all four panes: the
// program stays up, the other pane plays on with its sound, and every picture shows upright.
#include "support/mark.h"
#include "support/program.h"
#include "support/steady.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace desktop;

namespace {

// The mark shows upright, as a portrait, in the pane: found by its own colours, apart from the
// pane's control bar.
QString portraitFault(const QRect &pane)
{
    const QImage shot = grab(pane);
    QRect marked;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            const bool navy = qBlue(p) > 100 && qRed(p) < 60 && qGreen(p) < 60;
            const bool red = qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) < 100;
            const bool green = qGreen(p) > 150 && qRed(p) < 100 && qBlue(p) < 100;
            if (navy || red || green)
                marked |= QRect(x, y, 1, 1);
        }
    if (marked.isEmpty())
        return QStringLiteral("no picture of the clip");
    const testing::Seen seen = testing::look(shot.copy(marked));
    if (const QString fault = testing::uprightFault(seen); !fault.isEmpty())
        return fault;
    if (seen.red.isEmpty() || seen.green.isEmpty())
        return QStringLiteral("no bars of the mark");
    // 1080 x 1920: 9 wide to 16 high.
    if (std::abs(double(marked.width()) / marked.height() - 9.0 / 16) > 0.03)
        return QStringLiteral("not at a portrait's aspect: %1").arg(testing::describe(marked));
    return {};
}

} // namespace

class PhoneClipTest : public QObject {
    Q_OBJECT

private slots:
    void portraitClipPlaysUprightBesideAnotherAndInAllFour();
};

void PhoneClipTest::portraitClipPlaysUprightBesideAnotherAndInAllFour()
{
    QTemporaryDir dir;
    const QString stored = dir.filePath(QStringLiteral("stored.mp4"));
    const QString phone = dir.filePath(QStringLiteral("phone.mp4"));
    // 1080 x 1920 upright, stored as 1920 x 1080 turned back a quarter, with its sound; then tagged,
    // as a phone tags it, by a second run that copies the streams.
    const QStringList make{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                           testing::markedSource(1080, 1920, 20, 15) + QStringLiteral(",transpose=cclock"), "-f", "lavfi",
                           "-i", "aevalsrc=0.9*sin(2*PI*550*t):s=48000:d=20", "-c:v", "libx264", "-preset", "ultrafast",
                           "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", stored};
    QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"), make), 0);
    QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-i", stored, "-map", "0", "-c",
                                                          "copy", "-metadata:s:v:0", "rotate=270", phone}),
             0);

    Program program;
    QVERIFY2(program.start(), "the program's window did not appear");
    QString failed = chooseFile(QStringLiteral("ctrl+b"), QStringLiteral(TEST_MEDIA_DIR "/journey1.mkv"));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY2(waitForMoving(program.pictureRect(1)), "pane 1 does not play");

    failed = chooseFile(QStringLiteral("ctrl+c"), phone);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QString fault;
    QVERIFY2(testing::passesWithin(20000, [&] { return (fault = portraitFault(program.paneRect(2))).isEmpty(); }),
             qPrintable(fault));
    // Seconds after it shows (a turned picture once ended the program two seconds after the dialog
    // closed), pane 1 still plays, and is heard.
    for (int look = 0; look < 3; ++look)
        QVERIFY2(waitForMoving(program.pictureRect(1)), "pane 1 stopped beside the portrait clip");
    QVERIFY2(program.isRunning(), qPrintable(program.errors()));
    double level = 0;
    QVERIFY2(testing::passesWithin(10000, [&] { return (level = soundLevel()) > 0.001; }),
             qPrintable(QStringLiteral("sound level %1").arg(level)));

    failed = chooseFile(QStringLiteral("ctrl+a"), phone); // Open In All
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    for (int pane = 1; pane <= 4; ++pane)
        QVERIFY2(testing::passesWithin(20000, [&] {
            return (fault = portraitFault(program.paneRect(pane))).isEmpty();
        }),
                 qPrintable(QStringLiteral("pane %1: %2").arg(pane).arg(fault)));
    QVERIFY2(testing::passesWithin(10000, [&] { return (level = soundLevel()) > 0.001; }),
             qPrintable(QStringLiteral("sound level %1").arg(level)));

    // Full screen, by a double click on pane 3's picture, and back by Esc.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect pane3 = program.pictureRect(3);
    click(pane3.center(), 1, 2);
    QVERIFY2(testing::passesWithin(10000, [&] { return (fault = portraitFault(screen)).isEmpty(); }),
             qPrintable(fault));
    key(QStringLiteral("Escape"));
    QVERIFY2(testing::passesWithin(10000, [&] { return (fault = portraitFault(program.paneRect(3))).isEmpty(); }),
             qPrintable(fault));
    QVERIFY2(program.isRunning(), qPrintable(program.errors()));
}

QTEST_MAIN(PhoneClipTest)
#include "tst_phoneclip.moc"
