#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test, all side by side; fails when any test
# fails. Window tests (label "gui") each start an X display of their own (Xvfb); the others need
# none.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# Everything, whatever target a caller left in the environment for run.sh's build.
QX_BUILD_TARGET= ./scripts/build.sh
build=${QX_BUILD_DIR:-build}
# Only the window tests get a display, their own; no test sees the caller's.
unset DISPLAY WAYLAND_DISPLAY
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
