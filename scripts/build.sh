#!/usr/bin/env bash
# Builds the Mossglen VST3 bundle, installing what the build needs first.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$ROOT/scripts/setup.sh"
configure "$ROOT/build" -DMOSSGLEN_TESTS=OFF
build "$ROOT/build" Mossglen_VST3
echo "Built $ROOT/build/Mossglen_artefacts/Release/VST3/Mossglen.vst3"
