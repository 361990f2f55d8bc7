#!/usr/bin/env bash
# Builds what the tests need and runs every test through CTest.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$ROOT/scripts/setup.sh"

# The state fuzzer needs clang's libFuzzer, so it gets a tree of its own.
CC=clang CXX=clang++ configure "$ROOT/build-fuzz" -DMOSSGLEN_FUZZ_ONLY=ON
build "$ROOT/build-fuzz" mossglen_state_fuzzer

# The display feed's thread test needs ThreadSanitizer on the engine and JUCE alike, so it gets a tree of its own.
configure "$ROOT/build-tsan" -DMOSSGLEN_TSAN_ONLY=ON
build "$ROOT/build-tsan" mossglen_tsan_display_feed

configure "$ROOT/build" -DMOSSGLEN_TESTS=ON \
    -DMOSSGLEN_STATE_FUZZER="$ROOT/build-fuzz/mossglen_state_fuzzer" \
    -DMOSSGLEN_TSAN_TEST="$ROOT/build-tsan/mossglen_tsan_display_feed"
build "$ROOT/build" Mossglen_VST3 mossglen_all_tests

cd "$ROOT/build"
ctest --output-on-failure --parallel "$JOBS"
