#!/usr/bin/env bash
# Reads and writes TST files of 100,000 and 1,000,000 vectors (5 inputs, 2 outputs) and prints
# time and peak memory next to `wc -l` and `cp` of the same file.
#   bench/tst/tst-bench.sh [BUILD_DIR]   (default build/default; build kerbit_tst_bench first)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$top/build/default}
bench=$build/bench/tst/kerbit_tst_bench
if [[ ! -x "$bench" ]]; then
  echo "kerbit_tst_bench not found under $build: ninja -C $build kerbit_tst_bench" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall time and peak resident size of one command; the launcher is static so that its own
# memory does not count as the command's.
peak="$work/peak-rss"
cc -O2 -static -o "$peak" "$top/bench/tst/PeakRss.c" 2>/dev/null || cc -O2 -o "$peak" "$top/bench/tst/PeakRss.c"

for count in 100000 1000000; do
  file="$work/bench-$count.tst"
  "$bench" generate "$file" "$count"
  bytes=$(stat -c %s "$file")
  echo "=== $count vectors, file $bytes bytes ($(awk "BEGIN{printf \"%.1f\", $bytes/1048576}") MiB) ==="
  printf '%-6s ' "wc -l"; "$peak" wc -l "$file"
  printf '%-6s ' "cp";    "$peak" cp "$file" "$work/copy.tst"
  "$bench" measure "$file"
  rm -f "$file" "$file.out" "$work/copy.tst"
done
