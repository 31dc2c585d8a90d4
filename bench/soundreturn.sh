#!/usr/bin/env bash
# Installs what is missing, builds, and measures a sound server restarted and a sink suspended
# while four panes play, in a desktop session of its own. Prints one table.
#   bash bench/soundreturn.sh [ROUNDS] [CORES]
source "$(dirname "$0")/../scripts/common.sh"
install_missing_packages
configure_and_build "$BUILD_DIR"
exec "$ROOT/tests/desktop/desktop-session.sh" openbox server \
    "$BUILD_DIR/bench/fourplayers_soundbench" "$BUILD_DIR/app/fourplayers" "${1:-3}" "${2:-7,8}"
