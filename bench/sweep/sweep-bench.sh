#!/usr/bin/env bash
# Wall times of a whole campaign (all 18 circuits, both methods, 64 vectors) on 1 and 8
# virtual boards, the speed-up, and the ratio to the floor.
# Usage: bench/sweep/sweep-bench.sh [BUILD_DIR] [ROUNDS] (default build/default, 3 rounds).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$top/build/default}" && pwd)
export KERBITSWEEP=$build/sweep/kerbitsweep KERBITSIM=$build/sim/kerbitsim
export KERBITTEST=$build/tool/kerbittest
exec python3 "$top/bench/sweep/sweep_bench.py" "${2:-3}"
