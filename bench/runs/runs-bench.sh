#!/usr/bin/env bash
# Wall times of defect-testing runs on a virtual board with scripted answers, next to their
# floor of 10 ms per chunk. Usage: bench/runs/runs-bench.sh [BUILD_DIR] (default build/default).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$top/build/default}" && pwd)
export KERBITTEST=$build/tool/kerbittest KERBITSIM=$build/sim/kerbitsim
export PYTHONPATH=$top/tests:$top/tests/runs PYTHONDONTWRITEBYTECODE=1
"$build/bench/runs/kerbit_sleep_bench" 300
exec python3 "$top/bench/runs/runs_bench.py"
