#include "pane/fullscreenwindow.h"

#include <QCloseEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace players {

FullScreenWindow::FullScreenWindow() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("fullScreen"));
    setAttribute(Qt::WA_QuitOnClose, false);
    // Black from its first showing, before the picture has painted.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void FullScreenWindow::present(QWidget &picture, const QString &title, const QScreen *screen)
{
    layout()->addWidget(&picture);
    picture.show();
    setWindowTitle(title);
    // Where no window manager makes the window cover the screen, it is placed there by hand.
    if (screen)
        setGeometry(screen->geometry());
    showFullScreen();
    activateWindow();
}

void FullScreenWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit endedElsewhere();
}

void FullScreenWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Only the window system's own hiding; the owner's hide() is its own doing.
    if (event->spontaneous())
        emit endedElsewhere();
}

} // namespace players
