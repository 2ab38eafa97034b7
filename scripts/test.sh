#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (under a virtual display, since some
# tests open real windows). Fails when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
build=${QX_BUILD_DIR:-build}
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
