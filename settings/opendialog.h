#pragma once

#include "settings/dialogblock.h"

#include <QString>

class QWidget;

namespace players {

// The one open-file dialog of the window. It keeps the last file chosen, through whichever command,
// and opens in that file's folder with the file selected.
class OpenFileDialog final {
public:
    OpenFileDialog(QWidget &window, const DialogSettings &settings);

    // Shows the dialog modal to the window; true when the user chose a file, false on cancel.
    bool showOpen();
    // The path of the last file chosen, exactly as the dialog reported it; empty before the first.
    QString fileName() const { return m_fileName; }

private:
    QWidget &m_window;
    DialogSettings m_settings;
    QString m_fileName;
};

} // namespace players
