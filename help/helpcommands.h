#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace help {

// The Help menu's commands, named after their menu items.
class HelpCommands final {
public:
    HelpCommands(QLabel &label, QWidget &window);

    // Writes the shortcut list into the label in white, then shows it in a message box.
    void mnusck();
    // Shows the About line in a message box; leaves the label alone.
    void mnusoft();

private:
    void showBox(const QString &text);

    QLabel &m_label;
    QWidget &m_window;
};

} // namespace help
