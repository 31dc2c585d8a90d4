// The main window as the user sees it: its children's places, stacking, focus and label, and what
// happens when it cannot be built.
#include "app/mainwindow.h"
#include "app/startup.h"
#include "pane/playerpane.h"
#include "support/modalhelper.h"
#include "support/recordedwindow.h"
#include "support/recordingengine.h"
#include "support/title.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QtTest>

// Builds the main window with engines that record their calls instead of playing, and checks what
// can be seen of it: geometry at two resolutions, window flags, stacking, Tab order, label and
// accessible names. Most tests hold a RecordedWindow and look at the window directly, showing it
// only where activation, painting or visibility matters. The last two supply engine factories that
// throw for pane 2 and go through app::run. One kind of exception stays inside its pane, while the
// other stops the window from being built and ends the run with status 1.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void childrenStandAtTheirRectangles_data();
    void childrenStandAtTheirRectangles();
    void windowSettings();
    void panesLieAboveTheLabelAndTakeTheFocusInOrder();
    void labelStartsEmptyInBoldSansSerif();
    void everyPaneIsAnAccessiblePlayerWithItsControls();
    void engineThatCannotBeMadeShowsInItsPaneAndTheWindowStaysUp();
    void windowThatCannotBeBuiltIsReportedAndNoWindowShows();
};

void WindowTest::childrenStandAtTheirRectangles_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QString>("child");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<QSize>("client");

    // At 96 dpi, 15 twips to a pixel.
    const QSize at96(598, 515);
    QTest::newRow("96 mp1") << 96.0 << "mp1" << QRect(8, 8, 281, 249) << at96;
    QTest::newRow("96 mp2") << 96.0 << "mp2" << QRect(296, 8, 281, 249) << at96;
    QTest::newRow("96 mp3") << 96.0 << "mp3" << QRect(8, 264, 281, 249) << at96;
    // mp4 stands 8 pixels further right than mp2 above it, so the panes do not form an even grid.
    QTest::newRow("96 mp4") << 96.0 << "mp4" << QRect(304, 264, 281, 249) << at96;
    QTest::newRow("96 Label1") << 96.0 << "Label1" << QRect(8, 8, 513, 193) << at96;
    // At 144 dpi, 10 twips to a pixel; half pixels round up.
    const QSize at144(897, 773);
    // The same twips as above, divided by 10: a width of 281 x 15 = 4215 gives 421.5, so 422, and
    // a height of 249 x 15 = 3735 gives 373.5, so 374.
    QTest::newRow("144 mp1") << 144.0 << "mp1" << QRect(12, 12, 422, 374) << at144;
    QTest::newRow("144 mp2") << 144.0 << "mp2" << QRect(444, 12, 422, 374) << at144;
    QTest::newRow("144 mp3") << 144.0 << "mp3" << QRect(12, 396, 422, 374) << at144;
    QTest::newRow("144 mp4") << 144.0 << "mp4" << QRect(456, 396, 422, 374) << at144;
    QTest::newRow("144 Label1") << 144.0 << "Label1" << QRect(12, 12, 770, 290) << at144;
}

void WindowTest::childrenStandAtTheirRectangles()
{
    QFETCH(double, dpi);
    QFETCH(QString, child);
    QFETCH(QRect, expected);
    QFETCH(QSize, client);

    // The window is not shown here: the rectangles must be right as soon as it is built.
    testing::RecordedWindow recorded(QPointF(dpi, dpi));
    // Both names refer to members of recorded, which therefore has to outlive their use.
    auto &[log, window] = recorded;
    auto *widget = window.findChild<QWidget *>(child);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), expected);
    QCOMPARE(window.centralWidget()->size(), client);
}

void WindowTest::windowSettings()
{
    testing::RecordedWindow recorded(QPointF(96, 96));
    auto &[log, window] = recorded;
    QVERIFY(recorded.shown());

    QCOMPARE(window.objectName(), QStringLiteral("Form1"));
    QCOMPARE(window.windowTitle(), testing::kWindowTitle);
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // The client area sits below the menu bar, and the window cannot be resized.
    QCOMPARE(window.centralWidget()->geometry().top(), window.menuBar()->geometry().bottom() + 1);
    // Equal limits are what fix the size, so the resize to 900 x 900 below has no effect on the
    // client area.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    window.resize(900, 900);
    QCOMPARE(window.centralWidget()->size(), QSize(598, 515));
    QVERIFY(!window.windowIcon().isNull());
}

void WindowTest::panesLieAboveTheLabelAndTakeTheFocusInOrder()
{
    testing::RecordedWindow recorded(QPointF(96, 96));
    auto &[log, window] = recorded;
    window.show();
    // QApplication::focusWidget() answers only for the active window, so the focus checks below
    // have to wait for activation.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Children are painted in order: the label first, beneath every pane.
    const QObjectList children = window.centralWidget()->children();
    const qsizetype label = children.indexOf(&window.label());
    for (int n = 1; n <= 4; ++n)
        QVERIFY(label < children.indexOf(&window.pane(n)));
    // Of the other children, the label overlaps panes 1 and 2 only.
    const QRect labelRect = window.label().geometry();
    // At 96 dpi the label covers x 8 to 520 and y 8 to 200. Pane 2 starts at x 296, within it;
    // panes 3 and 4 start at y 264, below it.
    QVERIFY(labelRect.intersects(window.pane(1).geometry()));
    QVERIFY(labelRect.intersects(window.pane(2).geometry()));
    QVERIFY(!labelRect.intersects(window.pane(3).geometry()));
    QVERIFY(!labelRect.intersects(window.pane(4).geometry()));

    QCOMPARE(QApplication::focusWidget(), &window.pane(1));
    // Tab goes through a pane's own controls, then on to the next pane.
    auto tabOutOfPane = [&](int n) {
        // The limit of 20 keeps a pane that holds on to the focus from hanging the test: the
        // caller's comparison then fails instead.
        for (int presses = 0; presses < 20; ++presses) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // isAncestorOf() is false for the pane itself, so only the controls within it count as
            // still inside.
            if (!window.pane(n).isAncestorOf(QApplication::focusWidget()))
                return;
        }
    };
    for (int n = 2; n <= 4; ++n) {
        // Leaving pane n - 1 must land on pane n itself, not on one of its controls.
        tabOutOfPane(n - 1);
        QCOMPARE(QApplication::focusWidget(), &window.pane(n));
    }
    // The label never takes the focus: Tab comes round to pane 1 again.
    tabOutOfPane(4);
    QCOMPARE(QApplication::focusWidget(), &window.pane(1));
    QCOMPARE(window.label().focusPolicy(), Qt::NoFocus);
}

void WindowTest::labelStartsEmptyInBoldSansSerif()
{
    testing::RecordedWindow recorded(QPointF(96, 96));
    auto &[log, window] = recorded;
    QLabel &label = window.label();
    QCOMPARE(label.objectName(), QStringLiteral("Label1"));
    QVERIFY(label.text().isEmpty());
    QCOMPARE(label.font().pointSize(), 12);
    QCOMPARE(label.font().weight(), QFont::Bold);
    QVERIFY(!label.font().italic() && !label.font().underline() && !label.font().strikeOut());
    QVERIFY(label.wordWrap());
    QCOMPARE(label.alignment(), Qt::AlignLeft | Qt::AlignTop);
    QVERIFY(!label.autoFillBackground());

    // At start only the panes and the background can be seen: the strip between panes 1 and 2 is
    // background colour through and through.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage client = window.centralWidget()->grab().toImage();
    // Pane 1 ends before x = 8 + 281 = 289 and pane 2 starts at 296, so 292 lies in the strip
    // between them, which the label also covers.
    const QRgb background = client.pixel(292, 100);
    QCOMPARE(QColor(background), QColor(1, 0, 66));
    // The rows run down the label's height, 8 + 193 = 201, by fours; across the strip each column
    // is looked at. Anything the label painted there would differ from the background.
    for (int y = 8; y < 201; y += 4)
        for (int x = 289; x < 296; ++x)
            QCOMPARE(client.pixel(x, y), background);
}

void WindowTest::everyPaneIsAnAccessiblePlayerWithItsControls()
{
    testing::RecordedWindow recorded(QPointF(96, 96));
    auto &[log, window] = recorded;
    // isVisible() is true only when the window holding the control is shown too.
    QVERIFY(recorded.shown());
    const QStringList controls = {"Play", "Pause", "Stop", "Skip back", "Rewind", "Fast forward",
                                  "Skip forward", "Seek", "Mute", "Volume"};
    for (int n = 1; n <= 4; ++n) {
        players::PlayerPane &pane = window.pane(n);
        QCOMPARE(pane.accessibleName(), QStringLiteral("Player %1").arg(n));
        for (const QString &name : controls) {
            const QList<QWidget *> all = pane.findChildren<QWidget *>();
            // Named after its pane, so that a screen reader tells the four apart.
            const QString spoken = QStringLiteral("Player %1: %2").arg(n).arg(name);
            const auto it = std::find_if(all.begin(), all.end(),
                                         [&](QWidget *w) { return w->accessibleName() == spoken; });
            QVERIFY2(it != all.end(), qPrintable(QStringLiteral("pane %1 has no %2").arg(n).arg(name)));
            QVERIFY2((*it)->isVisible(), qPrintable(name));
            // The tooltip may carry more in brackets, but must begin with the plain name, without
            // the pane's.
            QVERIFY2((*it)->toolTip() == name || (*it)->toolTip().startsWith(name + QStringLiteral(" (")),
                     qPrintable((*it)->toolTip()));
            // The control's corner is mapped into the pane's coordinates, as it may sit in a
            // widget between; its whole rectangle has to fit, so that none of it is cut off.
            QVERIFY(pane.rect().contains(QRect((*it)->mapTo(&pane, QPoint(0, 0)), (*it)->size())));
        }
    }
}

void WindowTest::engineThatCannotBeMadeShowsInItsPaneAndTheWindowStaysUp()
{
    ModalHelper helper;
    // Set up before the run: a message box nobody answers would hold it up. None is expected, as
    // the count at the end checks.
    helper.acceptMessageBox();
    CallLog log;
    const players::EngineFactory failing =
        [&log](int pane, const players::PaneSettings &) -> std::unique_ptr<players::PlaybackEngine> {
        // The type decides the outcome: an EngineError becomes text in pane 2, while the
        // std::runtime_error of the next test keeps the whole window from being built.
        if (pane == 2)
            throw players::EngineError("the media engine (libmpv) could not be created");
        return std::make_unique<RecordingEngine>(pane, log);
    };

    // Looked at from inside the program's own event loop, which Exit ends.
    QString seen;
    QTimer look;
    // app::run makes the window itself and returns only at the end, so a timer looks for the
    // window every 20 ms.
    look.setInterval(20);
    connect(&look, &QTimer::timeout, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<app::MainWindow *>(top);
            if (!window || !window->isVisible())
                continue;
            // Stopped first, so that the steps below are taken once only.
            look.stop();
            seen = window->pane(2).failureText();
            // Pane 1 is given a file to prove that its engine works: the open call must turn up in
            // the log.
            window->pane(1).setFileName(QStringLiteral("/media/one.mkv"));
            // Without this the event loop would go on and app::run would not return.
            window->findChild<QAction *>(QStringLiteral("mnuexit"))->trigger();
            break;
        }
    });
    look.start();
    const int status = app::run(*qApp, failing);
    // An engine missing from one pane does not count as a failure of the program.
    QCOMPARE(status, 0);
    QCOMPARE(seen, QStringLiteral("Cannot play\nthe media engine (libmpv) could not be created"));
    // The other panes have their engines.
    QVERIFY2(log.calls.contains(QStringLiteral("1 open /media/one.mkv")), qPrintable(log.calls.join(QLatin1Char('|'))));
    QCOMPARE(helper.boxes().size(), 0);
}

void WindowTest::windowThatCannotBeBuiltIsReportedAndNoWindowShows()
{
    ModalHelper helper;
    helper.acceptMessageBox();
    CallLog log;
    const players::EngineFactory broken =
        [&log](int pane, const players::PaneSettings &) -> std::unique_ptr<players::PlaybackEngine> {
        if (pane == 2)
            throw std::runtime_error("out of libmpv handles");
        return std::make_unique<RecordingEngine>(pane, log);
    };
    // Built directly, the window lets the exception out to its caller; the run below has to catch
    // the same one and turn it into a message box and a status.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, app::MainWindow window(broken));

    const int status = app::run(*qApp, broken);
    QCOMPARE(status, 1);
    QCOMPARE(helper.boxes().size(), 1);
    QVERIFY(helper.boxes().first().text.contains(QStringLiteral("libmpv")));
    QVERIFY(helper.boxes().first().hasIcon);
    // A window object may still exist, but none may be visible.
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<app::MainWindow *>(top) || !top->isVisible());
}

// Widgets need a QApplication, which this main creates; it is also the qApp handed to app::run.
QTEST_MAIN(WindowTest)
#include "tst_window.moc"
