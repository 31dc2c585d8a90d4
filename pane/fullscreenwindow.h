#pragma once

#include <QWidget>

class QScreen;

namespace players {

// The window a pane's picture covers the screen in: a top-level of its own with nothing in it but
// the picture, made once and hidden between full screens, never torn down while shown. (Qt gives
// the focus of a top-level it destroys to the window it is moved into, without making that window
// active: the window manager's activation then changes nothing for Qt, and no widget of ours has
// the keyboard until the user goes to another program and back.) Hidden, it goes as a closed
// dialog does, and the window system gives the keyboard back to the main window.
//
// It never refuses to close, so that quitting closes it with every other window, and it is not
// the program's window: closing it never ends the program, closing the main window does.
class FullScreenWindow final : public QWidget {
    Q_OBJECT

public:
    FullScreenWindow();

    // Takes the picture into the window and covers the screen with it.
    void present(QWidget &picture, const QString &title, const QScreen *screen);

signals:
    // The window was closed or hidden by someone other than its owner (the window manager, the
    // program's end): the picture is to go home.
    void endedElsewhere();

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

} // namespace players
