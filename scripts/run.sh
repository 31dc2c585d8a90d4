#!/usr/bin/env bash
# Installs what is missing, builds, and starts Four Media Players.
source "$(dirname "$0")/common.sh"
install_missing_packages
configure_and_build "$BUILD_DIR" -DFOURPLAYERS_FAULT_DOOR=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting the program on a virtual X server (xvfb-run)." >&2
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD_DIR/app/fourplayers"
fi
exec "$BUILD_DIR/app/fourplayers"
