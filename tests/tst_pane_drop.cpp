// Files dragged onto a pane: opened there and in the panes after it, exactly as dropped; anything
// else refused while it is dragged.
#include "app/mainwindow.h"
#include "pane/playerpane.h"
#include "settings/opendialog.h"
#include "support/recordedwindow.h"
#include "support/recordingengine.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// The widget the drag events are sent to, found by object name; null if the pane has no child
// called that.
QWidget *video(players::PlayerPane &pane)
{
    return pane.findChild<QWidget *>(QStringLiteral("video"));
}

// An empty result means either that the pane has no such label or that the label is hidden.
// isVisible() is also false while the window itself is not shown, so callers check
// recorded.shown() first.
QString notice(players::PlayerPane &pane)
{
    auto *label = pane.findChild<QLabel *>(QStringLiteral("notice"));
    return label && label->isVisible() ? label->text() : QString();
}

// Drags the data over the picture as a file manager does; true when the pane takes it.
bool dragOver(players::PlayerPane &pane, QMimeData &data)
{
    QWidget *target = video(pane);
    const QPoint at = target->rect().center();
    // Qt creates drag and drop events as ignored, and sendEvent returns only once they are
    // handled, so isAccepted() tells what the handlers decided. The enter has to come first: Qt
    // passes the later move and drop to the widget that accepted it.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    return move.isAccepted();
}

bool drop(players::PlayerPane &pane, QMimeData &data)
{
    // A refused drag ends here and no drop event is sent, so false means refused either while
    // dragging or at the drop.
    if (!dragOver(pane, data))
        return false;
    QWidget *target = video(pane);
    QDropEvent event(QPointF(target->rect().center()), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

// The caller owns the returned data.
QMimeData *filesData(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    // fromLocalFile takes the path as literal text, so the "%20" in "e%20f.ogg" stays part of the
    // name and is not read as a space.
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

} // namespace

// Each test builds its own window over recording engines, sends it synthetic drags, and compares
// the engine calls in the log and the pane's notice with what the dropped files should give.
class PaneDropTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void filesOpenInThePaneAndTheOnesAfterIt_data();
    void filesOpenInThePaneAndTheOnesAfterIt();
    void anythingButLocalFilesIsRefused();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Full paths in the order init() lists the names; the data rows take the first one to six of
    // them.
    QStringList m_files;
};

// QtTest runs this before each test function and again before each data row, so no row sees
// another's files.
void PaneDropTest::init()
{
    // Replacing the old object also deletes its directory from disk.
    m_dir = std::make_unique<QTemporaryDir>();
    m_files.clear();
    // Names that a shell or a command line would read otherwise.
    for (const char *name : {"a clip.mkv", "-b.mp4", "c;rm -rf x.mkv", "d 'quoted'.webm", "e%20f.ogg", "f.mkv"}) {
        const QString path = m_dir->filePath(QString::fromUtf8(name));
        // Opening for writing is enough to create an empty file. It has to exist, since a missing
        // one is refused.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        m_files << path;
    }
}

void PaneDropTest::filesOpenInThePaneAndTheOnesAfterIt_data()
{
    QTest::addColumn<int>("pane");
    QTest::addColumn<int>("files");
    // The notice expected in the pane dropped on; empty when every file finds a pane.
    QTest::addColumn<QString>("left");
    QTest::newRow("one on pane 1") << 1 << 1 << "";
    QTest::newRow("three on pane 2") << 2 << 3 << "";
    // Panes 3 and 4 take one file each, so two of the four are left.
    QTest::newRow("four on pane 3") << 3 << 4 << "2 files left out: no pane for them";
    QTest::newRow("two on pane 4") << 4 << 2 << "1 file left out: no pane for it";
    QTest::newRow("six on pane 1") << 1 << 6 << "2 files left out: no pane for them";
}

void PaneDropTest::filesOpenInThePaneAndTheOnesAfterIt()
{
    QFETCH(int, pane);
    QFETCH(int, files);
    QFETCH(QString, left);
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    auto &[log, window] = recorded;
    const QStringList dropped = m_files.mid(0, files);
    std::unique_ptr<QMimeData> data(filesData(dropped));
    QVERIFY(drop(window.pane(pane), *data));
    QStringList expected;
    // Stops at pane 4. Four files on pane 3 give "3 open" and "4 open" with the first two paths;
    // the next would be pane 5.
    for (int i = 0; i < files && pane + i <= 4; ++i)
        expected << QStringLiteral("%1 open %2").arg(pane + i).arg(dropped.at(i));
    // The whole log is compared, so an extra open, another order or an altered path fails too.
    QCOMPARE(log.calls, expected);
    QCOMPARE(notice(window.pane(pane)), left);
    // The open-file dialog still offers what it offered before.
    QCOMPARE(window.openDialog().fileName(), QString());
}

void PaneDropTest::anythingButLocalFilesIsRefused()
{
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    auto &[log, window] = recorded;
    players::PlayerPane &pane = window.pane(2);

    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/clip.mp4"))});
    QMimeData text;
    // The path of a file that does exist, but given as text and not as a URL.
    text.setText(m_files.first());
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(m_dir->path())});
    QMimeData missing;
    missing.setUrls({QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("gone.mkv")))});
    QMimeData mixed;
    // One good file does not carry the other: the whole drag is refused.
    mixed.setUrls({QUrl::fromLocalFile(m_files.first()), QUrl(QStringLiteral("ftp://example.org/x.mkv"))});
    for (QMimeData *data : {&web, &text, &folder, &missing, &mixed}) {
        QVERIFY(!dragOver(pane, *data)); // the cursor says no while it is dragged
        QVERIFY(!drop(pane, *data));
    }
    QCOMPARE(log.calls, QStringList());
    // Refusing puts no notice in the pane either.
    QCOMPARE(notice(pane), QString());
}

QTEST_MAIN(PaneDropTest)
#include "tst_pane_drop.moc"
