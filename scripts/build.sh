#!/usr/bin/env bash
# Configures and builds the project into build/ (or $QX_BUILD_DIR): everything, or only the
# target $QX_BUILD_TARGET names (qx_program: the program folder without tests and benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${QX_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" ${QX_BUILD_TARGET:+--target "$QX_BUILD_TARGET"}
