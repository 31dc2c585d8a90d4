/*
 * Shows the help texts in a message box; mnusck() also leaves the shortcut list in the label, in
 * white.
 */
#include "help/helpcommands.h"

#include "help/helptexts.h"

#include <QLabel>
#include <QMessageBox>

namespace help {

HelpCommands::HelpCommands(QLabel &label, QWidget &window) : m_label(label), m_window(window) {}

void HelpCommands::mnusck()
{
    QPalette palette = m_label.palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_label.setPalette(palette);
    m_label.setText(shortcutListText());
    showBox(shortcutListText());
}

void HelpCommands::mnusoft()
{
    showBox(aboutText());
}

void HelpCommands::showBox(const QString &text)
{
    // One OK button, no icon, modal to the window.
    QMessageBox box(QMessageBox::NoIcon, helpTitle(), text, QMessageBox::Ok, &m_window);
    // Otherwise Qt guesses the format, and text that looks like HTML would lose its tags and line
    // breaks.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

} // namespace help
