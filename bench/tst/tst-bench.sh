#!/usr/bin/env bash
# Memory and time of the TST reader, the writer and kerbittest on large files, as figures next
# to the size of the file and to `cp` of it. Not a test: nothing here passes or fails.
#   bench/tst/tst-bench.sh [BUILD_DIR] [COUNT...]
# BUILD_DIR defaults to build/default (build kerbit_tst_bench, kerbit_bench_no_pause,
# kerbittest and kerbitsim there first); COUNT defaults to 1000000 10000000 vectors.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$top/build/default}" && pwd)
shift || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The launcher that reports a command's peak is static, so that its own memory is not counted.
cc -O2 -static -o "$work/peak-rss" "$top/bench/tst/PeakRss.c" 2>/dev/null ||
  cc -O2 -o "$work/peak-rss" "$top/bench/tst/PeakRss.c"
exec python3 "$top/bench/tst/tst_bench.py" "$build" "$work" "$@"
