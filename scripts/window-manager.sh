# Sourced: start_window_manager NAME LOG starts openbox, xfwm4 or icewm on $DISPLAY, its output
# appended to LOG, and returns once it owns the screen (its pid in WM_PID), or 1 if it never did.
# A window manager has been seen to fail to open the display once in a full parallel test run: one
# that ends before it owns the screen is started again, up to three times.

wm_owns_screen() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

start_window_manager() {
    local name="$1" log="$2" attempt
    WM_PID=
    for _ in $(seq 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.05; done # the server answers
    for attempt in 1 2 3; do
        case "$name" in
        openbox) openbox --sm-disable >>"$log" 2>&1 & ;;
        xfwm4) xfwm4 --compositor=off --sm-client-disable >>"$log" 2>&1 & ;;
        icewm) icewm >>"$log" 2>&1 & ;;
        *) echo "unknown window manager $name" >&2; return 2 ;;
        esac
        WM_PID=$!
        for _ in $(seq 200); do
            wm_owns_screen && return 0
            kill -0 "$WM_PID" 2>/dev/null || break
            sleep 0.05
        done
        wm_owns_screen && return 0
        echo "$name did not take the screen (try $attempt)" >&2
        kill "$WM_PID" 2>/dev/null || true
        wait "$WM_PID" 2>/dev/null || true
        WM_PID=
    done
    return 1
}
