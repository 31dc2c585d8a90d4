#include "app/windowhints.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef FOURPLAYERS_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#endif

namespace app {

#ifdef FOURPLAYERS_HAVE_XCB
namespace {

xcb_intern_atom_cookie_t askForAtom(xcb_connection_t *connection, const char *name)
{
    return xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
}

xcb_atom_t atomFrom(xcb_connection_t *connection, xcb_intern_atom_cookie_t cookie)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace
#endif

void keepOffTaskbar(QWidget &window)
{
#ifdef FOURPLAYERS_HAVE_XCB
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11 || !x11->connection())
        return; // not on X11: no taskbar hint there to set
    xcb_connection_t *connection = x11->connection();
    const auto id = xcb_window_t(window.winId());
    // Both asked for before either answer is awaited: one round trip to the server, not two.
    const xcb_intern_atom_cookie_t stateCookie = askForAtom(connection, "_NET_WM_STATE");
    const xcb_intern_atom_cookie_t skipTaskbarCookie = askForAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t state = atomFrom(connection, stateCookie);
    const xcb_atom_t skipTaskbar = atomFrom(connection, skipTaskbarCookie);
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;
    // On a window not yet mapped the state is a plain property; Qt merges its own states into it.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &skipTaskbar);
    xcb_flush(connection);
#else
    Q_UNUSED(window);
#endif
}

} // namespace app
