#!/usr/bin/env bash
# Installs what is missing, builds, and runs the benchmark on a private X server. Prints one table.
# Takes a few minutes; extra arguments go to bench/run.py (e.g. --rounds 3).
source "$(dirname "$0")/../scripts/common.sh"
install_missing_packages
configure_and_build "$BUILD_DIR"
exec "$ROOT/scripts/with-x11.sh" python3 "$ROOT/bench/run.py" --build "$BUILD_DIR" "$@"
