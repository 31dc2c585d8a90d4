#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <optional>

class QWidget;

namespace app {

// Keeps the keyboard with the window the user works in. Some window managers (openbox among them)
// give the focus back after a dialog, a box or a full-screen view closes only to windows that are on
// the taskbar, and do not give it to such a new window either; ours is kept off the taskbar. So
// whenever a window of ours closes, and when the main window first appears, the window the user
// works in is activated again through the window manager; Qt then gives the keyboard back to the
// control inside it that last had it.
//
// A full-screen view is part of the main window: while it is shown, the main window's shortcuts
// work in it too, and a dialog opened from it ends the view first, as it would otherwise open
// behind it.
class FocusReturn final : public QObject {
    Q_OBJECT

public:
    explicit FocusReturn(QWidget &mainWindow);
    ~FocusReturn() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isOurs(const QWidget &window) const;
    bool isView(const QWidget &window) const;
    QWidget *home() const;
    void bringHomeLater();
    void bringHome();
    void retry();
    std::uint32_t activeWindowAtom();

    QWidget &m_main;
    QPointer<QWidget> m_view; // a full-screen view now shown, if any
    int m_triesLeft = 0;
    QTimer m_retry;
    // The name of the window manager's activation request, asked for when this is made, so that the
    // answer is in by the time the window first appears and the first request waits for no reply.
    std::optional<unsigned int> m_atomRequest;
    std::uint32_t m_activeWindowAtom = 0;
};

// Asks the window manager to make the window the active one, as a pager or taskbar does when the
// user picks it; where no window manager runs, gives it the input focus directly. activeWindowAtom:
// the X server's number for _NET_ACTIVE_WINDOW, asked for here when not given.
void activateThroughWindowManager(QWidget &window, std::uint32_t activeWindowAtom = 0);

} // namespace app
