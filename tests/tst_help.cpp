// The Help menu: the shortcut list in the label and in its box, and the About box.
#include "app/mainwindow.h"
#include "support/menu.h"
#include "support/modalhelper.h"
#include "support/recordedwindow.h"
#include "support/recordingengine.h"

#include <QAction>
#include <QLabel>
#include <QtTest>

namespace {

// The uneven spaces around "=" and "||" belong to the expected text: label and box are compared
// with it character by character, so tidying them here would fail the tests.
const QString kList = QStringLiteral(
    "Open file in All=Ctrl+A ||Open file In Player1= Ctrl+B || Open file In Player2 = Ctrl+C || Open file In "
    "Player3 = Ctrl+D || Open file In Player4 = Ctrl+E || Exit = Ctrl+X ||Stop File in Player1 = Ctrl+F ||  Stop "
    "File in Player2 =Ctrl+G ||Stop File in Player3 =Ctrl+H  ||Stop File in Player4 = Ctrl+I || Stop All Files = "
    "Ctrl+S || Play File in Player1 = Ctrl+J || Play File in Player2 = Ctrl+K || Play File in Player3 =Ctrl+L ||Play "
    "File in Player4 =Ctrl+M || Play All Files =Ctrl+P");
const QString kTitle = QStringLiteral("WELLCOME TO ORVY'S SOFT");


} // namespace

class HelpTest : public QObject {
    Q_OBJECT

private slots:
    void shortcutListGoesToTheLabelInWhiteAndToItsBox();
    void aboutBoxShowsOneLineAndLeavesTheLabelAlone();
    void labelTextShowsOnlyBetweenTheUpperPanes();
};

void HelpTest::shortcutListGoesToTheLabelInWhiteAndToItsBox()
{
    // Guards the expected text itself: an accidental edit to the long literal is caught here,
    // before it is compared with the window.
    QCOMPARE(kList.size(), 481);
    testing::RecordedWindow recorded;
    // The names refer to parts of recorded, so it has to stay alive as long as they are used.
    auto &[log, window] = recorded;
    window.show();
    ModalHelper helper;
    // One accept is asked for ahead of each trigger that opens a box; the count of boxes seen is
    // checked against the same number afterwards.
    helper.acceptMessageBox();
    helper.acceptMessageBox();
    testing::trigger(window, "mnusck");
    testing::trigger(window, "mnusck"); // again: the same box, the label as it was

    QCOMPARE(helper.boxes().size(), 2);
    for (const ModalHelper::SeenBox &box : helper.boxes()) {
        QCOMPARE(box.title, kTitle);
        QCOMPARE(box.text, kList);
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
        QVERIFY(!box.hasIcon);
    }
    QCOMPARE(window.label().text(), kList);
    QCOMPARE(window.label().palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(log.calls, QStringList()); // the panes are not touched
}

void HelpTest::aboutBoxShowsOneLineAndLeavesTheLabelAlone()
{
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    window.show();
    ModalHelper helper;
    helper.acceptMessageBox();
    testing::trigger(window, "mnusoft");
    // About is opened first, while the label is still empty, to show that it writes nothing there;
    // further down it is opened after the list, to show that it does not clear the label either.
    QVERIFY(window.label().text().isEmpty());

    helper.acceptMessageBox();
    helper.acceptMessageBox();
    testing::trigger(window, "mnusck");
    testing::trigger(window, "mnusoft");
    QCOMPARE(window.label().text(), kList);

    // The boxes are kept in the order they opened: 0 is About, 1 the shortcut list, 2 About again.
    QCOMPARE(helper.boxes().size(), 3);
    const ModalHelper::SeenBox &about = helper.boxes().at(0);
    QCOMPARE(about.title, kTitle);
    QCOMPARE(about.text, QStringLiteral("Four Media Players, version 1.00, by orvy soft"));
    QCOMPARE(about.buttons, QStringList{QStringLiteral("OK")});
    QVERIFY(!about.hasIcon);
    QCOMPARE(helper.boxes().at(2).text, about.text);
}

void HelpTest::labelTextShowsOnlyBetweenTheUpperPanes()
{
    testing::RecordedWindow recorded(QPointF(96, 96));
    auto &[log, window] = recorded;
    QVERIFY(recorded.shown());
    QWidget &client = *window.centralWidget();
    // Taken before the label has text, so that any difference in the later picture comes from
    // showing the list.
    const QImage before = client.grab().toImage();
    ModalHelper helper;
    helper.acceptMessageBox();
    testing::trigger(window, "mnusck");
    const QImage after = client.grab().toImage();

    // The strip between mp1 and mp2: x 289..295, y 8..200 at 96 dpi.
    const QRect strip(289, 8, 7, 193);
    int whiteInStrip = 0;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            if (strip.contains(x, y)) {
                // The comparison adds 1 or 0. A grey level above 200 counts nearly white pixels
                // too, as the edges of smoothed letters are not pure white.
                whiteInStrip += qGray(after.pixel(x, y)) > 200;
                continue;
            }
            if (after.pixel(x, y) != before.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) changed outside the strip").arg(x).arg(y)));
        }
    }
    // Without this count a label that shows nothing at all would pass, since no pixel outside the
    // strip would have changed.
    QVERIFY2(whiteInStrip > 10, qPrintable(QStringLiteral("%1 white pixels in the strip").arg(whiteInStrip)));
}

QTEST_MAIN(HelpTest)
#include "tst_help.moc"
