#!/usr/bin/env bash
# The cost of the device search on a virtual board, next to its floor: the same search on this
# machine without kerbitsim (256 nodes that do not exist). The board is served at node 255, the
# last one searched, so every other node is looked at first.
# Usage: bench/sim/search-bench.sh [BUILD_DIR] [ROUNDS] (defaults: build/default, 200).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$top/build/default}" && pwd)
rounds=${2:-200}
bench=$build/bench/sim/kerbit_search_bench
floor=$("$bench" "$rounds")
virtual=$("$build/sim/kerbitsim" --nodes 255 -- "$bench" "$rounds")
echo "without kerbitsim (floor):  $floor"
echo "kerbitsim, board at 255:    $virtual"
awk -v f="$floor" -v v="$virtual" 'BEGIN {
    split(f, a, " "); split(v, b, " ");
    printf "ratio of the medians: %.2f\n", b[2] / a[2] }'
