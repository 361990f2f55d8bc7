#!/usr/bin/env bash
# Builds and runs the engine benchmark, the page's display benchmark and the window benchmark
# (the built bundle's editor in a host window under a display of its own); all print their figures.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$ROOT/scripts/setup.sh"
configure "$ROOT/build" -DMOSSGLEN_BENCHMARKS=ON
build "$ROOT/build" mossglen_bench Mossglen_VST3 mossglen_window_bench
"$ROOT/build/mossglen_bench"
node "$ROOT/benchmarks/page/displays-bench.mjs"
"$ROOT/tests/editor/run-with-display.sh" "$ROOT/build/mossglen_window_bench_artefacts/Release/mossglen_window_bench"
