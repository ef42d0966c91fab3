#!/usr/bin/env bash
# Campaign wall times on virtual boards: a lot of 8 chips against one chip, and --pool on 1, 8
# and 16 boards against the floor, with 64 vectors and exhaustive.
# Usage: bench/sweep/sweep-bench.sh [BUILD_DIR] [ROUNDS] (default build/default, 3 rounds).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$top/build/default}" && pwd)
export KERBITSWEEP=$build/sweep/kerbitsweep KERBITSIM=$build/sim/kerbitsim
# The chip layout comes from the tests' runs area, which names kerbittest too.
export KERBITTEST=$build/tool/kerbittest
exec python3 "$top/bench/sweep/sweep_bench.py" "${2:-3}"
