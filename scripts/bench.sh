#!/usr/bin/env bash
# Builds and runs the engine benchmark, then the page's display benchmark; both print their figures.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$ROOT/scripts/setup.sh"
configure "$ROOT/build" -DMOSSGLEN_BENCHMARKS=ON
build "$ROOT/build" mossglen_bench
"$ROOT/build/mossglen_bench"
node "$ROOT/benchmarks/page/displays-bench.mjs"
