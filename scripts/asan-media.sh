#!/usr/bin/env bash
# Builds the media engine's tests (demuxer, decoder, format fixers, tags, MediaInfo queries,
# stream choice, encoders, muxer, output stream parameters, the audio and video converters,
# subtitle burn-in, whole conversions, the media probe) and the audio-effect library's tests with AddressSanitizer and
# LeakSanitizer into a build folder of its own (build-asan, or $QX_ASAN_BUILD_DIR) and runs
# them. Arguments go to the test programs, for example --gtest_filter='MCDeMuxerBaseTest.*'.
# Fails on any test failure or sanitizer report; leaks inside the libraries themselves are
# listed in lsan-media.supp.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QX_ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=address \
  -DQX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"${QX_JOBS:-4}" --target test_media test_audio_effect_library
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan-media.supp:print_suppressions=0}
"$build/tests/test_audio_effect_library" "$@"
"$build/tests/test_media" "$@"
