// The real program on screens of other resolutions: run by CTest at 120 and 144 dpi and with a scale
// factor of 1.5, it keeps the window's, panes' and label's geometry in twips, and every control of a
// control bar is whole and readable, on a screenshot of the real program.
#include "support/atspi.h"
#include "support/desktop.h"
#include "support/media.h"
#include "support/title.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {


// The panes' rectangles in twips, as the window was designed: left, top, width, height.
constexpr int kPaneTwips[4][4] = {
    {120, 120, 4215, 3735}, {4440, 120, 4215, 3735}, {120, 3960, 4215, 3735}, {4560, 3960, 4215, 3735}};

// The resolution the screen has for this run: the font resolution times the scale factor.
double screenDpi()
{
    const double font = qEnvironmentVariableIsSet("QT_FONT_DPI") ? qEnvironmentVariable("QT_FONT_DPI").toDouble() : 96.0;
    const double scale =
        qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
    return font * scale;
}

int pixels(int twips)
{
    return int(std::lround(twips * screenDpi() / 1440.0));
}

// The bounding box of the pixels in the area that stand out from the colour at its corner.
QRect inkIn(const QImage &shot, QRect area)
{
    const QColor background = shot.pixelColor(area.topLeft());
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (std::max({std::abs(c.red() - background.red()), std::abs(c.green() - background.green()),
                          std::abs(c.blue() - background.blue())}) > 60)
                ink |= QRect(x, y, 1, 1);
        }
    return ink;
}

} // namespace

class ScreensTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void panesKeepTheirTwipsAndEveryControlIsWholeAndReadable();
    void cleanupTestCase();

private:
    QProcess m_program;
    unsigned long m_window = 0;
    QTemporaryDir m_dir;
};

void ScreensTest::initTestCase()
{
    qInfo("screen at %.0f dpi", screenDpi());
    QVERIFY(testing::accessibleTree(0).isEmpty()); // starts the session's accessibility bus
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    m_program.setProcessEnvironment(environment);
    m_program.start(QStringLiteral(FOURPLAYERS_BINARY), {});
    QVERIFY(m_program.waitForStarted());
    m_window = testing::findWindow(testing::kWindowTitle, 15000);
    QVERIFY2(m_window != 0, "the program's window did not appear");
    QVERIFY(QTest::qWaitFor([&] { return !testing::accessibleTree(m_program.processId()).isEmpty(); }, 20000));
}

void ScreensTest::panesKeepTheirTwipsAndEveryControlIsWholeAndReadable()
{
    // Every pane holds a clip, so that the time shows and the buttons are usable.
    QVERIFY(testing::openInAllByKeyboard(m_window, testing::mediaPath(QStringLiteral("moving.mkv"))));
    QJsonObject root;
    QVERIFY(QTest::qWaitFor([&] {
        root = testing::accessibleTree(m_program.processId());
        return testing::accessibleNodes(root, [](const QJsonObject &n) {
                   return n.value(QStringLiteral("name")).toString().contains(QStringLiteral(": playing moving.mkv"));
               }).size() == 4;
    }, 30000));
    // Stopped, so that the screenshot and the tree tell of the same moment.
    testing::runTool(QStringLiteral("xdotool"),
                     {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(m_window)});
    testing::runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+s")});
    QVERIFY(QTest::qWaitFor([&] {
        root = testing::accessibleTree(m_program.processId());
        return testing::accessibleNodes(root, [](const QJsonObject &n) {
                   return n.value(QStringLiteral("name")).toString().contains(QStringLiteral(": stopped in moving.mkv"));
               }).size() == 4;
    }, 10000));
    // The pointer out of the way, so that no button is drawn hovered.
    testing::runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    QTest::qWait(200);
    const QString shotPath = m_dir.filePath(QStringLiteral("screen.png"));
    testing::runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-i"),
                                                qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"),
                                                QStringLiteral("1"), shotPath});
    const QImage shot(shotPath);
    QVERIFY2(!shot.isNull(), "no screenshot");
    if (qEnvironmentVariableIsSet("SCREENSHOT_COPY"))
        shot.save(qEnvironmentVariable("SCREENSHOT_COPY"));

    // The program reports places in its own pixels; the screen has more of them when scaled.
    const QRect frame = testing::accessibleExtents(
        testing::accessibleNodes(root, [](const QJsonObject &n) { return n.value(QStringLiteral("role")).toString() == QStringLiteral("frame"); }).value(0));
    const QString geometry = testing::runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QString::number(m_window)});
    const QString size = geometry.section(QStringLiteral("Geometry: "), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
    const double ratio = size.section(QLatin1Char('x'), 0, 0).toDouble() / frame.width();
    QVERIFY2(frame.width() > 0 && ratio >= 1.0, qPrintable(geometry));
    auto onScreen = [&](QRect r) {
        return QRect(int(std::lround(r.x() * ratio)), int(std::lround(r.y() * ratio)), int(std::lround(r.width() * ratio)),
                     int(std::lround(r.height() * ratio)));
    };

    QList<QRect> panes;
    for (int n = 1; n <= 4; ++n)
        panes << onScreen(testing::accessibleExtents(testing::accessibleNamed(root, QStringLiteral("Player %1").arg(n))));
    for (int n = 0; n < 4; ++n) {
        const QString what = QStringLiteral("pane %1 at %2 dpi: %3,%4 %5x%6").arg(n + 1).arg(screenDpi())
                                 .arg(panes[n].x() - panes[0].x()).arg(panes[n].y() - panes[0].y())
                                 .arg(panes[n].width()).arg(panes[n].height());
        QVERIFY2(std::abs(panes[n].width() - pixels(kPaneTwips[n][2])) <= 1, qPrintable(what));
        QVERIFY2(std::abs(panes[n].height() - pixels(kPaneTwips[n][3])) <= 1, qPrintable(what));
        QVERIFY2(std::abs(panes[n].x() - panes[0].x() - pixels(kPaneTwips[n][0] - kPaneTwips[0][0])) <= 1, qPrintable(what));
        QVERIFY2(std::abs(panes[n].y() - panes[0].y() - pixels(kPaneTwips[n][1] - kPaneTwips[0][1])) <= 1, qPrintable(what));
    }

    const char *buttons[] = {"Play", "Pause", "Stop", "Skip back", "Rewind", "Fast forward", "Skip forward", "Mute"};
    for (int n = 1; n <= 4; ++n) {
        const QRect pane = panes.at(n - 1);
        QList<QRect> taken;
        const QJsonObject paneNode = testing::accessibleNamed(root, QStringLiteral("Player %1").arg(n));
        auto place = [&](const QString &name, QJsonObject node = {}) {
            if (node.isEmpty())
                node = testing::accessibleNamed(paneNode, name);
            const QRect at = onScreen(testing::accessibleExtents(node));
            const QString what = QStringLiteral("%1 at %2 dpi").arg(name).arg(screenDpi());
            [&] { QVERIFY2(!at.isEmpty() && pane.contains(at), qPrintable(what + QStringLiteral(" is not inside its pane"))); }();
            // Side by side, they may share the edge pixel that rounding to the screen gives both.
            for (const QRect &other : std::as_const(taken))
                if (!QTest::currentTestFailed())
                    [&] {
                        QVERIFY2(!other.adjusted(1, 1, -1, -1).intersects(at.adjusted(1, 1, -1, -1)),
                                 qPrintable(what + QStringLiteral(" overlaps another control")));
                    }();
            taken << at;
            return at;
        };
        for (const char *button : buttons) {
            const QString name = QStringLiteral("Player %1: %2").arg(n).arg(QLatin1String(button));
            const QRect at = place(name);
            if (QTest::currentTestFailed())
                return;
            // A greyed button is faded on purpose; the others are checked for a whole, clear icon.
            if (!testing::accessibleStates(testing::accessibleNamed(root, name)).contains(QStringLiteral("enabled")))
                continue;
            // The whole icon inside its button: ink, none of it on the button's edge.
            const QRect ink = inkIn(shot, at);
            QVERIFY2(!ink.isEmpty() && at.adjusted(1, 1, -1, -1).contains(ink),
                     qPrintable(QStringLiteral("%1: icon %2,%3 %4x%5 in %6,%7 %8x%9").arg(name).arg(ink.x()).arg(ink.y())
                                    .arg(ink.width()).arg(ink.height()).arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())));
        }
        for (const char *slider : {"Seek", "Volume"}) {
            place(QStringLiteral("Player %1: %2").arg(n).arg(QLatin1String(slider)));
            if (QTest::currentTestFailed())
                return;
        }
        // The time beside the seek bar, whole: "0:03 / 0:20", its text clear of its edges.
        const QList<QJsonObject> times = testing::accessibleNodes(paneNode, [](const QJsonObject &o) {
                return o.value(QStringLiteral("role")).toString() == QStringLiteral("label") &&
                       o.value(QStringLiteral("name")).toString().endsWith(QStringLiteral(" / 0:20"));
            });
        QCOMPARE(times.size(), 1);
        const QRect time = place(QStringLiteral("time of pane %1").arg(n), times.first());
        const QRect ink = inkIn(shot, time);
        QVERIFY2(!ink.isEmpty() && time.adjusted(0, 0, -1, 0).contains(ink) && ink.right() < time.right(),
                 qPrintable(QStringLiteral("time of pane %1 cut off").arg(n)));
        // Tall enough to read: its text is at least as tall as at 96 dpi times the resolution.
        QVERIFY2(ink.height() >= 7 * screenDpi() / 96.0, qPrintable(QStringLiteral("time %1 px tall").arg(ink.height())));
    }
}

void ScreensTest::cleanupTestCase()
{
    if (m_window)
        testing::closeWindow(m_window);
    if (!m_program.waitForFinished(5000))
        m_program.kill();
}

QTEST_GUILESS_MAIN(ScreensTest)
#include "tst_screens.moc"
