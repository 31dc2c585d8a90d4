/*
 * Builds a fresh modal dialog for each request, starting from the last accepted path if there is
 * one, and stores a new path only after an accepted, non-empty choice.
 */
#include "settings/opendialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace players {

OpenFileDialog::OpenFileDialog(QWidget &window, const DialogSettings &settings)
    : m_window(window), m_settings(settings)
{
}

bool OpenFileDialog::showOpen()
{
    // No title, filter, folder or extension is preset: the dialog shows its own defaults.
    QFileDialog dialog(&m_window);
    dialog.setObjectName(QStringLiteral("CD1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(m_settings.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!m_fileName.isEmpty()) {
        dialog.setDirectory(QFileInfo(m_fileName).absolutePath());
        dialog.selectFile(m_fileName);
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    // Reached only after acceptance, so a cancel keeps the earlier path as the next starting
    // point.
    m_fileName = chosen.first();
    return true;
}

} // namespace players
