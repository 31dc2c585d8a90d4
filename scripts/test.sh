#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
#   bash scripts/test.sh [--sanitize] [ctest arguments...]
# --sanitize builds a second tree (build-asan) with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the tests there; anything after it goes to ctest, e.g. -L robustness.
# There every report a sanitizer writes fails the run, whichever test or process wrote it.
# A test that fails is tried once more, and fails the run if it fails again: a few tests that time
# four engines' frames against each other still miss by a frame now and then on a loaded machine
# (docs/testing.md lists them). The first failure stays in the log, to be looked into.
source "$(dirname "$0")/common.sh"

sanitize=0
if [ "${1:-}" = --sanitize ]; then
    sanitize=1
    shift
fi

install_missing_packages
if [ "$sanitize" = 1 ]; then
    BUILD_DIR="${SANITIZE_BUILD_DIR:-$ROOT/build-asan}"
    configure_and_build "$BUILD_DIR" -DFOURPLAYERS_SANITIZE=ON -DFOURPLAYERS_FAULT_DOOR=ON
    # libmpv and its libraries are not built with the sanitizer: operator new/delete pairs inside
    # them cannot be matched up, so that one check is off. Leaks are checked at every exit; only
    # system libraries' own leaks are suppressed, one by one, in the file named here.
    reports="$BUILD_DIR/sanitizer-reports"
    rm -rf "$reports"
    mkdir -p "$reports"
    export ASAN_OPTIONS="detect_leaks=1:new_delete_type_mismatch=0:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0:log_path=$reports/asan"
    export LSAN_OPTIONS="suppressions=$ROOT/tests/robustness/sanitizer/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
else
    configure_and_build "$BUILD_DIR" -DFOURPLAYERS_FAULT_DOOR=ON
fi
cd "$BUILD_DIR"
tests=(ctest --output-on-failure --parallel "$(nproc)" --timeout 600 --repeat until-pass:2 "$@")
if [ "$sanitize" = 0 ]; then
    exec "${tests[@]}"
fi
status=0
"${tests[@]}" || status=$?
if compgen -G "$reports/*" > /dev/null; then
    echo "The sanitizers reported faults:"
    for report in "$reports"/*; do
        echo "== $report"
        cat "$report"
    done
    exit 1
fi
exit "$status"
