// What a screen reader finds of the real program: its panes, their controls and what they hold, read
// through AT-SPI from outside the program on a real X server, as Orca or any other reader reads it.
#include "support/atspi.h"
#include "support/desktop.h"
#include "support/media.h"
#include "support/title.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <functional>

namespace {


void collect(const QJsonObject &node, const std::function<bool(const QJsonObject &)> &fits, QList<QJsonObject> &out)
{
    out << testing::accessibleNodes(node, fits);
}

QJsonObject named(const QJsonObject &root, const QString &name)
{
    return testing::accessibleNamed(root, name);
}

QStringList statesOf(const QJsonObject &node)
{
    return testing::accessibleStates(node);
}

} // namespace

// The slots run in the order they are declared and share one running program. The first check
// expects panes that hold no file, and the second loads a clip into them, so swapping the two
// would break the first.
class ScreenReaderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void panesAreListedOneToFourEachWithItsNamedControls();
    void valuesAndStatesReachTheReader();
    void cleanupTestCase();

private:
    // What the reader finds now, after pressing the named object when one is given.
    QJsonObject tree(const QString &press = QString());

    QProcess m_program;
    // Stays 0 until the window is found, which tells cleanupTestCase whether there is a window to
    // close.
    unsigned long m_window = 0;
};

// Each call takes a fresh reading of the program by its process id and keeps nothing, so a caller
// waiting for a change has to call again.
QJsonObject ScreenReaderTest::tree(const QString &press)
{
    return testing::accessibleTree(m_program.processId(), press);
}

void ScreenReaderTest::initTestCase()
{
    // A desktop session has its accessibility bus before any program starts: asking once starts it.
    QVERIFY(tree().isEmpty());
    // Built on the session's own environment, because the set given to the process replaces the
    // inherited one: without it the program would lose the display. It has to be set before
    // start().
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes Qt publish its accessibility tree even though no screen reader is announced as
    // running.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    m_program.setProcessEnvironment(environment);
    m_program.start(QStringLiteral(FOURPLAYERS_BINARY), {});
    QVERIFY(m_program.waitForStarted());
    m_window = testing::findWindow(testing::kWindowTitle, 15000);
    QVERIFY2(m_window != 0, "the program's window did not appear");
    // The window can be on screen before its tree can be read, so the first non-empty reading
    // marks the program as ready.
    QVERIFY(QTest::qWaitFor([&] { return !tree().isEmpty(); }, 20000));
}

void ScreenReaderTest::panesAreListedOneToFourEachWithItsNamedControls()
{
    const QJsonObject root = tree();
    QList<QJsonObject> panes;
    // Controls begin the same way as their pane, as in "Player 1: Play", so the colon is what
    // keeps them out of this list.
    collect(root, [](const QJsonObject &n) { return n.value(QStringLiteral("name")).toString().startsWith(QStringLiteral("Player ")) &&
                                                     !n.value(QStringLiteral("name")).toString().contains(QLatin1Char(':')); },
            panes);
    QStringList order;
    for (const QJsonObject &pane : std::as_const(panes)) {
        order << pane.value(QStringLiteral("name")).toString();
        QCOMPARE(pane.value(QStringLiteral("role")).toString(), QStringLiteral("panel"));
    }
    // Checks number and order together. A mismatch ends the test here, so panes.at(n - 1) below
    // stays in range.
    QCOMPARE(order, (QStringList{"Player 1", "Player 2", "Player 3", "Player 4"}));

    const std::pair<const char *, const char *> controls[] = {
        {"Play", "push button"}, {"Pause", "push button"}, {"Stop", "push button"},
        {"Skip back", "push button"}, {"Rewind", "check box"}, {"Fast forward", "check box"},
        {"Skip forward", "push button"}, {"Mute", "check box"}, {"Seek", "slider"}, {"Volume", "slider"},
    };
    QSet<QString> names;
    for (int n = 1; n <= 4; ++n) {
        const QJsonObject &pane = panes.at(n - 1);
        for (const auto &[control, role] : controls) {
            const QString name = QStringLiteral("Player %1: %2").arg(n).arg(QLatin1String(control));
            // Searched from the pane's node and not from the root, so a control with the right
            // name under another pane counts as missing.
            const QJsonObject found = named(pane, name);
            QVERIFY2(!found.isEmpty(), qPrintable(name + QStringLiteral(" is not inside its pane")));
            QCOMPARE(found.value(QStringLiteral("role")).toString(), QString::fromLatin1(role));
            names << name;
        }
        const QJsonObject picture = named(pane, QStringLiteral("Player %1: no file").arg(n));
        QVERIFY2(!picture.isEmpty(), qPrintable(QStringLiteral("pane %1 does not say it holds nothing").arg(n)));
        QCOMPARE(picture.value(QStringLiteral("role")).toString(), QStringLiteral("image"));
        const QJsonObject volume = named(pane, QStringLiteral("Player %1: Volume").arg(n));
        // A slider's value is an array of current, lowest and highest, in that order: here 29 on a
        // scale of 0 to 100.
        QCOMPARE(volume.value(QStringLiteral("value")).toArray(), (QJsonArray{29, 0, 100}));
    }
    // Four panes times the ten rows of controls; a row added there changes this number.
    QCOMPARE(names.size(), 40); // no two controls of the window share a name
}

void ScreenReaderTest::valuesAndStatesReachTheReader()
{
    QVERIFY(testing::openInAllByKeyboard(m_window, testing::mediaPath(QStringLiteral("moving.mkv"))));
    // Every pane plays the 20 s clip: the picture says so, the seek bar's value is its time in seconds.
    QJsonObject root;
    // Each round replaces root, so after the wait it holds the very reading in which the four
    // panes had passed 2 seconds, and the checks below work on that one moment.
    QVERIFY(QTest::qWaitFor([&] {
        root = tree();
        for (int n = 1; n <= 4; ++n) {
            const QJsonArray seek = named(root, QStringLiteral("Player %1: Seek").arg(n)).value(QStringLiteral("value")).toArray();
            // A pane whose slider is missing or has no value yet gives an array of another size,
            // which means waiting on, not failing.
            if (seek.size() != 3 || seek.at(0).toDouble() < 2)
                return false;
        }
        return true;
    }, 30000));
    for (int n = 1; n <= 4; ++n) {
        const QJsonArray seek = named(root, QStringLiteral("Player %1: Seek").arg(n)).value(QStringLiteral("value")).toArray();
        QCOMPARE(seek.at(1).toDouble(), 0.0);
        QCOMPARE(seek.at(2).toDouble(), 20.0);
        QVERIFY(seek.at(0).toDouble() <= 20.0);
        QList<QJsonObject> pictures;
        // The seconds keep moving, so they are left open: "Player 1: playing moving.mkv, 0:03 of
        // 0:20" matches by its start and its end.
        const QString prefix = QStringLiteral("Player %1: playing moving.mkv, 0:").arg(n);
        collect(root, [&](const QJsonObject &o) { return o.value(QStringLiteral("name")).toString().startsWith(prefix) &&
                                                         o.value(QStringLiteral("name")).toString().endsWith(QStringLiteral(" of 0:20")); },
                pictures);
        QVERIFY2(pictures.size() == 1, qPrintable(prefix));
    }

    // Muting pane 2 as a reader's user does it: the button says it is pressed, the others do not.
    root = tree(QStringLiteral("Player 2: Mute"));
    // Polls without a name to press, since a second press would switch the mute off again. The
    // last reading stays in root for the other three panes.
    QVERIFY(QTest::qWaitFor([&] { return statesOf(named(root = tree(), QStringLiteral("Player 2: Mute"))).contains(QStringLiteral("checked")); }, 10000));
    for (int n : {1, 3, 4})
        QVERIFY(!statesOf(named(root, QStringLiteral("Player %1: Mute").arg(n))).contains(QStringLiteral("checked")));
}

void ScreenReaderTest::cleanupTestCase()
{
    if (m_window)
        testing::closeWindow(m_window);
    // Closing the window gives the program 5 seconds to end by itself; after that it is killed so
    // that it does not outlive the test.
    if (!m_program.waitForFinished(5000))
        m_program.kill();
}

QTEST_GUILESS_MAIN(ScreenReaderTest)
#include "tst_screenreader.moc"
