#include "pane/fourframes.h"

#include "pane/playerpane.h"
#include "pane/videoview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMutex>
#include <QPainter>
#include <QRunnable>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThreadPool>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace players {

namespace {

constexpr int kPaneCount = 4;
constexpr int kMostNumbered = 1000; // names tried beside one that is taken

// Gives the file the name only where no file has it, in one step: a file made meanwhile under that
// name, by another save or anyone else, is never replaced. (QFile::rename falls back to copying
// over the other file when the rename is refused.)
bool renameWithoutReplacing(const QString &from, const QString &to)
{
#ifdef Q_OS_LINUX
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot refuse in the rename: a second link is refused where the name is taken.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
#else
    return !QFile::exists(to) && QFile::rename(from, to);
#endif
}

QString &chosenFolder()
{
    static QString folder; // for the run only
    return folder;
}

} // namespace

QString FourFrames::folder()
{
    return chosenFolder();
}

void FourFrames::setFolder(const QString &folder)
{
    chosenFolder() = folder;
}

QString FourFrames::nameFor(const QString &clipPath, double seconds)
{
    const qint64 ms = std::isfinite(seconds) && seconds > 0 ? qint64(std::llround(seconds * 1000.0)) : 0;
    const QString time = QStringLiteral("%1-%2-%3.%4")
                             .arg(ms / 3600000)
                             .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                             .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                             .arg(ms % 1000, 3, 10, QLatin1Char('0'));
    QString clip = QFileInfo(clipPath).completeBaseName();
    if (clip.isEmpty())
        clip = QStringLiteral("frame");
    return clip + QLatin1Char(' ') + time + QStringLiteral(".png");
}

// Written whole under a name of its own first, then given its name only where none is taken: the
// rename refuses to replace a file, so a file made meanwhile by anyone else stays as it is.
QString FourFrames::writeNew(const QImage &picture, const QString &folder, const QString &name, QString *why)
{
    const QDir dir(folder);
    QTemporaryFile file(dir.filePath(QStringLiteral(".saving-XXXXXX.png")));
    // zlib's fastest level: a noisy 1080p frame takes a tenth of the time of its default, for a
    // file a fifth larger.
    constexpr int kFastestCompression = 80; // Qt's PNG quality for zlib level 1
    if (!file.open() || !picture.save(&file, "PNG", kFastestCompression) || !file.flush()) {
        *why = file.errorString().isEmpty() ? QObject::tr("the picture could not be written") : file.errorString();
        return {};
    }
    file.close();
    const QString stem = QFileInfo(name).completeBaseName();
    for (int n = 1; n <= kMostNumbered; ++n) {
        const QString target =
            dir.filePath(n == 1 ? name : QStringLiteral("%1 (%2).png").arg(stem).arg(n));
        if (QFile::exists(target))
            continue;
        if (renameWithoutReplacing(file.fileName(), target)) {
            file.setAutoRemove(false);
            return target;
        }
    }
    *why = QObject::tr("every name for %1 is taken").arg(name);
    return {};
}

void FourFrames::save(PlayerPane &asking)
{
    QString folder = chosenFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QFileDialog::getExistingDirectory(
            asking.window(), tr("Save the four frames in"),
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
        if (folder.isEmpty())
            return; // the user chose none: nothing is written
        chosenFolder() = folder;
    }
    auto *job = new FourFrames(asking, folder);
    job->start();
}

FourFrames::FourFrames(PlayerPane &asking, const QString &folder) : QObject(&asking), m_asking(&asking), m_folder(folder)
{
}

void FourFrames::start()
{
    QRect sheetArea;
    QList<PlayerPane *> panes;
    for (int n = 1; n <= kPaneCount; ++n) {
        PlayerPane *pane = m_asking->paneNumbered(n);
        if (!pane)
            continue;
        panes << pane;
        sheetArea |= QRect(pane->mapTo(pane->window(), QPoint(0, 0)), pane->size());
        const PlaybackEngine &engine = pane->engine();
        if (engine.showsFrame() && engine.hasVideo())
            m_shots.push_back({pane, {}, {}, false});
    }
    if (m_shots.empty()) {
        tell({}, tr("no pane shows a picture"));
        return;
    }
    // The sheet is of this moment, as the window shows it.
    m_sheet = QImage(sheetArea.size() * m_asking->devicePixelRatioF(), QImage::Format_RGB32);
    m_sheet.setDevicePixelRatio(m_asking->devicePixelRatioF());
    m_sheet.fill(Qt::black);
    {
        QPainter painter(&m_sheet);
        for (PlayerPane *pane : panes)
            painter.drawPixmap(pane->mapTo(pane->window(), QPoint(0, 0)) - sheetArea.topLeft(), pane->grab());
    }
    for (std::size_t i = 0; i < m_shots.size(); ++i) {
        PlaybackEngine &engine = m_shots[i].pane->engine();
        // Once: a grab asked for by another save answers this one too.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(&engine, &PlaybackEngine::frameGrabbed, this,
                              [this, i, connection](const QImage &picture, double seconds) {
                                  disconnect(*connection);
                                  grabbed(i, picture, seconds);
                              });
        engine.grabFrame();
    }
}

void FourFrames::grabbed(std::size_t index, const QImage &picture, double seconds)
{
    Shot &shot = m_shots[index];
    shot.answered = true;
    shot.picture = picture;
    if (shot.pane)
        shot.name = nameFor(shot.pane->engine().fileName(), seconds);
    for (const Shot &each : m_shots)
        if (!each.answered)
            return;
    writeAll();
}

void FourFrames::writeAll()
{
    struct Work {
        QImage picture;
        QString name;
    };
    std::vector<Work> work;
    QString sheetName;
    for (const Shot &shot : m_shots) {
        if (shot.picture.isNull())
            continue;
        if (sheetName.isEmpty())
            sheetName = QStringLiteral("sheet ") + shot.name;
        work.push_back({shot.picture, shot.name});
    }
    if (work.empty()) {
        tell({}, tr("no frame could be taken"));
        return;
    }
    work.push_back({m_sheet, sheetName});
    // One worker for each picture, so that they are written side by side; the last to finish tells.
    struct Results {
        QMutex lock;
        QStringList written;
        QString why;
        std::size_t left = 0;
    };
    auto results = std::make_shared<Results>();
    results->left = work.size();
    const QPointer<FourFrames> self(this);
    const QString folder = m_folder;
    for (Work &each : work) {
        QThreadPool::globalInstance()->start([self, folder, results, each = std::move(each)] {
            QString failed;
            const QString path = writeNew(each.picture, folder, each.name, &failed);
            QMutexLocker locked(&results->lock);
            if (path.isEmpty())
                results->why = failed;
            else
                results->written << path;
            if (--results->left > 0)
                return;
            QMetaObject::invokeMethod(qApp, [self, written = results->written, why = results->why] {
                if (self)
                    self->tell(written, why);
            });
        });
    }
}

void FourFrames::tell(const QStringList &written, const QString &why)
{
    if (m_asking) {
        const QString saved = tr("Saved %1 pictures in %2").arg(written.size()).arg(QDir::toNativeSeparators(m_folder));
        m_asking->showNotice(why.isEmpty() ? saved
                             : written.isEmpty() ? tr("Nothing saved: %1").arg(why)
                                                 : saved + QLatin1Char('\n') + tr("Not saved: %1").arg(why));
    }
    emit finished(written, why);
    deleteLater();
}

} // namespace players
