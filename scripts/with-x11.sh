#!/usr/bin/env bash
# Runs one command on a private Xvfb server with a small window manager, then tears both down.
# XVFB_DPI sets the screen's resolution (96 unless given).
set -euo pipefail
exec 3>&1
xvfb_log=$(mktemp)
Xvfb -displayfd 4 -screen 0 1280x1024x24 -dpi "${XVFB_DPI:-96}" -nolisten tcp 4>"$xvfb_log.fd" >"$xvfb_log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$xvfb_log.fd" ] && break; sleep 0.05; done
display=":$(head -n1 "$xvfb_log.fd")"
wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -f "$xvfb_log" "$xvfb_log.fd"
    [ -n "${XDG_RUNTIME_DIR:-}" ] && rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT
export DISPLAY="$display"
# A session's runtime folder, as a desktop login provides it.
XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
unset WAYLAND_DISPLAY
# No session bus unless the command brings its own: one that is not there is refused at once, where
# with none named the D-Bus library forks a helper to look for one, which can hang a sanitizer build.
export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=$XDG_RUNTIME_DIR/bus}"
export QT_QPA_PLATFORM=xcb
if [ "${WITH_WM:-1}" = 1 ]; then
    source "$(dirname "$0")/window-manager.sh"
    start_window_manager openbox /dev/null || echo "with-x11: openbox did not start" >&2
    wm_pid=$WM_PID
fi
"$@"
