// Files dropped on a pane: into it, and on into the panes after it.
#include "pane/playerpane.h"

#include "pane/videoview.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace players {

namespace {

// The paths of a drop, exactly as dropped, when every item is a local file; empty otherwise.
QStringList droppedFiles(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    QStringList files;
    for (const QUrl &url : mime->urls()) {
        if (!url.isLocalFile())
            return {};
        const QString path = url.toLocalFile();
        if (!QFileInfo(path).isFile())
            return {};
        files << path;
    }
    return files;
}

} // namespace

void PlayerPane::dragEnterEvent(QDragEnterEvent *event)
{
    // Refused, and the cursor says so, unless every item is a local file.
    if (m_settings.enabled && !droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void PlayerPane::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_settings.enabled && !droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void PlayerPane::dropEvent(QDropEvent *event)
{
    const QStringList files = m_settings.enabled ? droppedFiles(event->mimeData()) : QStringList();
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // This pane and the following ones, in order; as many as there are panes for.
    qsizetype opened = 0;
    for (; opened < files.size(); ++opened) {
        PlayerPane *target = opened == 0 ? this : m_findPane ? m_findPane(m_number + int(opened)) : nullptr;
        if (!target)
            break;
        target->setFileName(files.at(opened));
    }
    const qsizetype leftOut = files.size() - opened;
    m_video->showNotice(leftOut == 0   ? QString()
                        : leftOut == 1 ? tr("1 file left out: no pane for it")
                                       : tr("%1 files left out: no pane for them").arg(leftOut));
}

} // namespace players
