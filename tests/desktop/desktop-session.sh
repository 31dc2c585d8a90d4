#!/usr/bin/env bash
# Runs one command in a desktop session of its own: a private Xvfb server, a window manager, and
# either a private PulseAudio server whose only output is a null sink, or no sound at all.
#   desktop-session.sh WM SOUND command...
# WM: openbox, xfwm4, icewm or none. SOUND: server (a sound server, no sound card) or none (neither).
# The command finds the sound server's socket in PULSE_SERVER, and in DESKTOP_SOUND_START a command
# that starts the server (again), and in DESKTOP_SOUND_PIDFILE the file that holds its pid.
set -euo pipefail
wm="$1" sound="$2"
shift 2

session=$(mktemp -d)
chmod 700 "$session"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -f "$session/sound.pid" ] && kill "$(cat "$session/sound.pid")" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$session"
}
trap cleanup EXIT

wait_for() { # tries command...: polls until the command succeeds
    local tries="$1"; shift
    for _ in $(seq "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
    echo "desktop-session: gave up waiting for: $*" >&2; cat "$session"/*.log >&2
    return 1
}

Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp 4>"$session/display" >"$session/xvfb.log" 2>&1 &
pids+=($!)
wait_for 200 test -s "$session/display"
export DISPLAY=":$(head -n1 "$session/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
# A session's runtime folder, as a desktop login provides it; no PipeWire server runs in it.
export XDG_RUNTIME_DIR="$session/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export HOME="$session/home"
mkdir "$HOME"
# No sound card: ALSA finds no configuration, so no device at all.
export ALSA_CONFIG_PATH="$session/no-alsa.conf"
: >"$ALSA_CONFIG_PATH"
# The sound server's clients never start a server of their own.
export PULSE_CLIENTCONFIG="$session/client.conf"
echo "autospawn = no" >"$PULSE_CLIENTCONFIG"

# A session bus, as a desktop login starts one: some window managers keep their settings behind it.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$session/bus" >"$session/dbus.log" 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$session/bus"
wait_for 200 test -S "$session/bus"

case "$sound" in
server)
    export PULSE_SERVER="unix:$session/pulse"
    export DESKTOP_SOUND_START="$session/start-sound.sh"
    export DESKTOP_SOUND_PIDFILE="$session/sound.pid"
    cat >"$DESKTOP_SOUND_START" <<EOS
#!/bin/sh
pulseaudio --daemonize=no -n --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \\
    --load="module-native-protocol-unix socket=$session/pulse auth-anonymous=1" \\
    --load="module-null-sink sink_name=out rate=48000" \\
    --load="module-always-sink" >>"$session/pulse.log" 2>&1 </dev/null &
echo \$! >"$session/sound.pid"
EOS
    chmod +x "$DESKTOP_SOUND_START"
    "$DESKTOP_SOUND_START" >/dev/null
    wait_for 200 pactl info
    ;;
none)
    export PULSE_SERVER="unix:$session/no-pulse"
    ;;
*) echo "desktop-session: unknown sound set-up $sound" >&2; exit 2 ;;
esac

case "$wm" in
openbox | xfwm4 | icewm | none) ;;
*) echo "desktop-session: unknown window manager $wm" >&2; exit 2 ;;
esac
source "$(dirname "$0")/../../scripts/window-manager.sh"
if [ "$wm" != none ]; then
    if ! start_window_manager "$wm" "$session/wm.log"; then
        echo "desktop-session: gave up starting $wm" >&2; cat "$session"/*.log >&2
        exit 1
    fi
    pids+=("$WM_PID")
fi
export DESKTOP_WM="$wm"
rc=0
"$@" || rc=$?
# DESKTOP_KEEP_LOGS=DIR keeps the session's logs (X server, window manager, sound server) there.
[ -z "${DESKTOP_KEEP_LOGS:-}" ] || cp -r "$session" "$DESKTOP_KEEP_LOGS"
exit $rc
