// The window on a real X server with a window manager: the hints it gives, what the window manager
// makes of them, and the program's own process from start to close.
#include "app/mainwindow.h"
#include "support/desktop.h"
#include "support/recordedwindow.h"
#include "support/recordingengine.h"
#include "support/title.h"

#include <QMenuBar>
#include <QProcess>
#include <QtTest>

namespace {

QString xprop(WId window, const QString &property)
{
    return testing::runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), property});
}

} // namespace

class WindowX11Test : public QObject {
    Q_OBJECT

private slots:
    void windowManagerSeesAFixedWindowOffTheTaskbar();
    void windowManagerCannotResizeIt();
    void programIgnoresArgumentsAndEndsAtOnceWhenClosed();
    void ctrlXEndsTheProgramAtOnce();
    void windowManagerGetsTheProgramsIcon();
};

void WindowX11Test::windowManagerSeesAFixedWindowOffTheTaskbar()
{
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    QVERIFY(recorded.shown());
    const WId id = window.winId();
    // The window manager has taken the window once it has put a frame round it.
    QTRY_VERIFY_WITH_TIMEOUT(xprop(id, QStringLiteral("_NET_FRAME_EXTENTS")).contains(QLatin1Char('=')), 5000);

    const QSize size = window.size();
    const QString hints = xprop(id, QStringLiteral("WM_NORMAL_HINTS"));
    const QString sizeText = QStringLiteral("%1 by %2").arg(size.width()).arg(size.height());
    QVERIFY2(hints.contains(QStringLiteral("minimum size: ") + sizeText), qPrintable(hints));
    QVERIFY2(hints.contains(QStringLiteral("maximum size: ") + sizeText), qPrintable(hints));
    QCOMPARE(window.centralWidget()->size(), QSize(598, 515));
    QCOMPARE(window.size().height(), 515 + window.menuBar()->height());

    QTRY_VERIFY_WITH_TIMEOUT(xprop(id, QStringLiteral("_NET_WM_STATE")).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")),
                             3000);

    // The frame the window asks for: title, system menu and close box, no minimise or maximise box.
    const QString motif = xprop(id, QStringLiteral("_MOTIF_WM_HINTS"));
    const QStringList fields = motif.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    QVERIFY2(fields.size() >= 3, qPrintable(motif));
    bool ok = false;
    const uint functions = fields.at(1).trimmed().toUInt(&ok, 16);
    QVERIFY(ok);
    const uint decorations = fields.at(2).trimmed().toUInt(&ok, 16);
    QVERIFY(ok);
    enum : uint { FuncMove = 0x4, FuncMinimize = 0x8, FuncMaximize = 0x10, FuncClose = 0x20 };
    enum : uint { DecorTitle = 0x8, DecorMenu = 0x10, DecorMinimize = 0x20, DecorMaximize = 0x40 };
    QVERIFY2((functions & (FuncMove | FuncClose)) == (FuncMove | FuncClose), qPrintable(motif));
    QVERIFY2(!(functions & (FuncMinimize | FuncMaximize)), qPrintable(motif));
    QVERIFY2((decorations & (DecorTitle | DecorMenu)) == (DecorTitle | DecorMenu), qPrintable(motif));
    QVERIFY2(!(decorations & (DecorMinimize | DecorMaximize)), qPrintable(motif));

    // What the window manager then offers for it: closing and moving, not resizing or maximising.
    const QString actions = xprop(id, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
    QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")), qPrintable(actions));
    QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_MOVE")), qPrintable(actions));
    for (const char *absent : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
        QVERIFY2(!actions.contains(QLatin1String(absent)), qPrintable(actions));
}

void WindowX11Test::windowManagerCannotResizeIt()
{
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    QVERIFY(recorded.shown());
    const QSize before = window.size();
    testing::runTool(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QString::number(window.winId()),
                                    QStringLiteral("900"), QStringLiteral("800")});
    QTest::qWait(500);
    QCOMPARE(window.size(), before);
    QCOMPARE(window.centralWidget()->size(), QSize(598, 515));
}

void WindowX11Test::programIgnoresArgumentsAndEndsAtOnceWhenClosed()
{
    QProcess program;
    // Qt's own options among them: none may change the window.
    program.start(QStringLiteral(FOURPLAYERS_BINARY),
                  {QStringLiteral("-qwindowtitle"), QStringLiteral("Other"), QStringLiteral("-reverse"),
                   QStringLiteral("-qwindowgeometry"), QStringLiteral("100x100+0+0"),
                   QStringLiteral("/no/such/file.mkv")});
    QVERIFY(program.waitForStarted());
    const WId id = testing::findWindow(testing::kWindowTitle, 15000);
    QVERIFY2(id != 0, "the program's window did not appear");
    const QString geometry = testing::runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QString::number(id)});
    QVERIFY2(geometry.contains(QStringLiteral("Geometry: 598x")), qPrintable(geometry));

    // Closed as the close box does it: the window manager asks the window to close. Nothing asks
    // the user anything first: a question would keep it running.
    testing::closeWindow(id);
    QVERIFY(program.waitForFinished(5000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), QString());
}

void WindowX11Test::ctrlXEndsTheProgramAtOnce()
{
    QProcess program;
    program.start(QStringLiteral(FOURPLAYERS_BINARY), {});
    QVERIFY(program.waitForStarted());
    const WId id = testing::findWindow(testing::kWindowTitle, 15000);
    QVERIFY2(id != 0, "the program's window did not appear");
    testing::runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(id)});
    testing::runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+x")});
    // Nothing asks the user anything first: a question would keep it running.
    QVERIFY(program.waitForFinished(5000));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), QString());
}

void WindowX11Test::windowManagerGetsTheProgramsIcon()
{
    QProcess program;
    program.start(QStringLiteral(FOURPLAYERS_BINARY), {});
    QVERIFY(program.waitForStarted());
    const WId id = testing::findWindow(testing::kWindowTitle, 15000);
    QVERIFY2(id != 0, "the program's window did not appear");

    // The numbers as the window manager reads them: width, height, then each pixel as ARGB.
    const QString text = testing::runTool(QStringLiteral("xprop"),
                                          {QStringLiteral("-id"), QString::number(id), QStringLiteral("-f"),
                                           QStringLiteral("_NET_WM_ICON"), QStringLiteral("32c"),
                                           QStringLiteral("=$0+"), QStringLiteral("_NET_WM_ICON")});
    program.kill();
    program.waitForFinished(5000);
    const QStringList fields = text.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QVERIFY2(fields.size() > 2, qPrintable(text.left(200)));
    QList<quint32> numbers;
    for (const QString &field : fields) {
        bool ok = false;
        numbers << field.trimmed().toUInt(&ok);
        QVERIFY2(ok, qPrintable(field));
    }

    const QImage picture = QImage(QStringLiteral(":/icons/fourplayers.png")).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!picture.isNull());
    QCOMPARE(numbers.at(0), quint32(picture.width()));
    QCOMPARE(numbers.at(1), quint32(picture.height()));
    QCOMPARE(numbers.size(), 2 + picture.width() * picture.height());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (numbers.at(2 + y * picture.width() + x) != picture.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("the icon's pixel (%1, %2) differs from the program's picture").arg(x).arg(y)));
}

QTEST_MAIN(WindowX11Test)
#include "tst_window_x11.moc"

