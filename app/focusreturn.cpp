#include "app/focusreturn.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#ifdef FOURPLAYERS_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace app {

namespace {

// A window manager may take a moment to manage a new window or to settle after one closes; a request
// sent before that can be lost, so it is sent again while our window still has no focus.
constexpr int kRetryMs = 150;
constexpr int kTries = 10;

#ifdef FOURPLAYERS_HAVE_XCB
constexpr char kActiveWindow[] = "_NET_ACTIVE_WINDOW";

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return QGuiApplication::platformName() == QLatin1String("xcb") && x11 ? x11->connection() : nullptr;
}
#endif

} // namespace

FocusReturn::FocusReturn(QWidget &mainWindow) : QObject(&mainWindow), m_main(mainWindow)
{
    qApp->installEventFilter(this);
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &FocusReturn::retry);
#ifdef FOURPLAYERS_HAVE_XCB
    if (xcb_connection_t *connection = x11Connection()) {
        m_atomRequest = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(kActiveWindow)), kActiveWindow).sequence;
        xcb_flush(connection);
    }
#endif
}

std::uint32_t FocusReturn::activeWindowAtom()
{
#ifdef FOURPLAYERS_HAVE_XCB
    if (m_atomRequest) {
        if (xcb_connection_t *connection = x11Connection()) {
            xcb_intern_atom_reply_t *reply =
                xcb_intern_atom_reply(connection, xcb_intern_atom_cookie_t{*m_atomRequest}, nullptr);
            m_activeWindowAtom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
        }
        m_atomRequest.reset();
    }
#endif
    return m_activeWindowAtom;
}

FocusReturn::~FocusReturn()
{
    qApp->removeEventFilter(this);
#ifdef FOURPLAYERS_HAVE_XCB
    if (xcb_connection_t *connection = m_atomRequest ? x11Connection() : nullptr)
        xcb_discard_reply(connection, *m_atomRequest); // else kept by the connection for good
#endif
}

bool FocusReturn::isOurs(const QWidget &window) const
{
    // Tool tips come and go by themselves and never hold the keyboard.
    const Qt::WindowType type = window.windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Popup || type == Qt::Sheet;
}

bool FocusReturn::isView(const QWidget &window) const
{
    // A plain top-level window of ours other than the main window: a pane's full-screen picture.
    return &window != &m_main && window.windowType() == Qt::Window && !qobject_cast<const QDialog *>(&window);
}

QWidget *FocusReturn::home() const
{
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    if (m_view && m_view->isVisible())
        return m_view;
    return &m_main;
}

bool FocusReturn::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType())
        return false;
    auto *window = static_cast<QWidget *>(watched);
    if (!window->isWindow() || !isOurs(*window))
        return false;

    if (type == QEvent::Show) {
        if (isView(*window)) {
            m_view = window;
            for (QAction *action : m_main.findChildren<QAction *>())
                if (!action->shortcut().isEmpty())
                    window->addAction(action);
        } else if (qobject_cast<QDialog *>(window) && m_view && m_view->isVisible()) {
            m_view->close();
        }
        if (window == &m_main || isView(*window) || qobject_cast<QDialog *>(window))
            bringHomeLater();
    } else {
        if (window == m_view) {
            for (QAction *action : window->actions())
                window->removeAction(action);
            m_view = nullptr;
        }
        if (window != &m_main)
            bringHomeLater();
    }
    return false;
}

void FocusReturn::bringHomeLater()
{
    m_triesLeft = kTries;
    // After the window system has seen the window go or come: requests keep their order.
    QMetaObject::invokeMethod(this, &FocusReturn::bringHome, Qt::QueuedConnection);
}

void FocusReturn::bringHome()
{
    QWidget *target = home();
    if (!target->isVisible() || QApplication::activePopupWidget())
        return;
    activateThroughWindowManager(*target, activeWindowAtom());
    m_retry.start();
}

void FocusReturn::retry()
{
    QWidget *target = home();
    const QWindow *handle = target->windowHandle();
    if (!target->isVisible() || (handle && QGuiApplication::focusWindow() == handle) || --m_triesLeft <= 0)
        return;
    bringHome();
}

void activateThroughWindowManager(QWidget &window, std::uint32_t activeWindowAtom)
{
#ifdef FOURPLAYERS_HAVE_XCB
    if (xcb_connection_t *connection = x11Connection()) {
        xcb_atom_t active = activeWindowAtom;
        if (active == XCB_ATOM_NONE) {
            const xcb_intern_atom_cookie_t cookie =
                xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(kActiveWindow)), kActiveWindow);
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
            active = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
        }
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        if (active != XCB_ATOM_NONE && screen) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = xcb_window_t(window.winId());
            message.type = active;
            // Source 2, as a pager sends it: the user chose this window. Openbox refuses an
            // application's own request (source 1) for a window that is off the taskbar.
            message.data.data32[0] = 2;
            message.data.data32[1] = XCB_CURRENT_TIME;
            message.data.data32[2] = XCB_NONE;
            xcb_send_event(connection, 0, screen->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&message));
            xcb_flush(connection);
        }
    }
#else
    Q_UNUSED(activeWindowAtom);
#endif
    // Qt's own request: with no window manager it sets the input focus itself.
    window.activateWindow();
}

} // namespace app
