#include "pane/fourframes.h"

#include "pane/playerpane.h"
#include "pane/videoview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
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
        // Over the pane's full-screen picture when it has one: under it, no one would see it.
        folder = QFileDialog::getExistingDirectory(
            asking.pictureWindow(), tr("Save the four frames in"),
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
            m_shots.push_back({pane, {}, false, false});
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

// Each frame is written as soon as its engine hands it over, while the others still take theirs:
// the encoding of one overlaps the decoding of the next. The sheet goes with the first frame in
// the panes' order, whose name it takes.
void FourFrames::grabbed(std::size_t index, const QImage &picture, double seconds)
{
    Shot &shot = m_shots[index];
    shot.answered = true;
    if (shot.pane)
        shot.name = nameFor(shot.pane->engine().fileName(), seconds);
    shot.written = !picture.isNull();
    if (shot.written) {
        m_anyTaken = true;
        write(picture, shot.name);
    }
    for (const Shot &each : m_shots) {
        if (m_sheetWritten || !each.answered)
            break;
        if (!each.written)
            continue;
        m_sheetWritten = true;
        write(m_sheet, QStringLiteral("sheet ") + each.name);
    }
    finishIfDone();
}

void FourFrames::write(const QImage &picture, const QString &name)
{
    ++m_writing;
    const QPointer<FourFrames> self(this);
    const QString folder = m_folder;
    QThreadPool::globalInstance()->start([self, folder, picture, name] {
        QString failed;
        const QString path = writeNew(picture, folder, name, &failed);
        QMetaObject::invokeMethod(qApp, [self, path, failed] {
            if (self)
                self->written(path, failed);
        });
    });
}

void FourFrames::written(const QString &path, const QString &why)
{
    --m_writing;
    if (path.isEmpty())
        m_why = why;
    else
        m_written << path;
    finishIfDone();
}

void FourFrames::finishIfDone()
{
    if (m_writing > 0)
        return;
    for (const Shot &shot : m_shots)
        if (!shot.answered)
            return;
    if (!m_anyTaken)
        tell({}, tr("no frame could be taken"));
    else
        tell(m_written, m_why);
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
