#pragma once

#include <QString>
#include <QStringList>

// Driving the program's own process on the X server as a user would, through xdotool and wmctrl.
namespace testing {

// Runs a desktop tool and returns what it printed, or an empty string if it did not finish in time.
QString runTool(const QString &program, const QStringList &arguments, int timeoutMs = 10000);

// The id of a top-level window with exactly this title once it is on screen, or 0. (The program
// makes its window before it sizes and shows it.)
unsigned long findWindow(const QString &title, int timeoutMs);

// Chooses Open In All with its key, then types the path into the file dialog and presses Return.
// False when no dialog came up.
bool openInAllByKeyboard(unsigned long window, const QString &path);
// The same with another of the File menu's keys ("ctrl+b" opens into pane 1).
bool openByKeyboard(unsigned long window, const QString &key, const QString &path);

// Asks the window manager to close the window, as its close box does.
void closeWindow(unsigned long window);

// How many of the open files of the process and of its children (a program's engines) are this file.
int openCount(qint64 pid, const QString &path);

} // namespace testing
