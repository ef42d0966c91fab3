#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz: the whole tree coverage-instrumented,
# with AddressSanitizer and UndefinedBehaviorSanitizer) and runs them.
#
#   scripts/fuzz.sh [ci]            each target for 60 s (FUZZ_SECONDS overrides)
#   scripts/fuzz.sh long [RUNS [TARGET...]]
#                                   each target (all three by default) for RUNS executions
#                                   (default 10000000), side by side, one process each
#   scripts/fuzz.sh build           configure and build only
#
# Any crash, sanitizer report, leak, hang (an input running over 10 s) or memory blow-up fails
# the run; libFuzzer keeps the input under build/fuzz/artifacts/<target>/. Inputs that found new
# paths collect in build/fuzz/corpus/<target>/, seeded from fuzz/corpus/<target>/ (the committed
# seeds are never written). Add a found crash to fuzz/corpus/<target>/ to keep it as a
# regression test: every build replays that folder (ctest -L fuzz).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

mode=${1:-ci}
build=$top/build/fuzz
targets=(tst_reader command_line exchange)

configure_and_build() {
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKERBIT_FUZZ=ON -DKERBIT_SANITIZE=ON \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
  cmake --build "$build" --target fuzz_targets -- -j4
}

# run_target NAME LOG OPTIONS...: fuzzes one target; its exit status is libFuzzer's.
run_target() {
  local name=$1 log=$2
  shift 2
  local corpus=$build/corpus/$name artifacts=$build/artifacts/$name
  mkdir -p "$corpus" "$artifacts"
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/fuzz/fuzz_$name" "$corpus" "$top/fuzz/corpus/$name" \
    -artifact_prefix="$artifacts/" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 \
    -max_len=8192 -close_fd_mask=3 -print_final_stats=1 "$@" >"$log" 2>&1
}

# Prints "NAME: N executions in S s" from a finished log.
summary() {
  local name=$1 log=$2
  local runs seconds
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  seconds=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  echo "$name: ${runs:-?} executions in ${seconds:-?} s"
}

report() {
  local name=$1 log=$2 status=$3
  if [[ $status -ne 0 ]]; then
    echo "FAIL $name (libFuzzer status $status), log $log:" >&2
    grep -E 'ERROR|broken|SUMMARY|Test unit written|timeout|leak' "$log" | head -20 >&2 || true
    return 1
  fi
  summary "$name" "$log"
}

configure_and_build
case "$mode" in
build)
  ;;
ci)
  seconds=${FUZZ_SECONDS:-60}
  failed=0
  for name in "${targets[@]}"; do
    log=$build/$name-ci.log
    status=0
    run_target "$name" "$log" -max_total_time="$seconds" || status=$?
    report "$name" "$log" "$status" || failed=1
  done
  exit "$failed"
  ;;
long)
  runs=${2:-10000000}
  if [[ $# -gt 2 ]]; then
    targets=("${@:3}")
  fi
  declare -A pids
  for name in "${targets[@]}"; do
    run_target "$name" "$build/$name-long.log" -runs="$runs" &
    pids[$name]=$!
  done
  failed=0
  for name in "${targets[@]}"; do
    status=0
    wait "${pids[$name]}" || status=$?
    report "$name" "$build/$name-long.log" "$status" || failed=1
  done
  exit "$failed"
  ;;
*)
  echo "usage: $0 [ci | long [RUNS] | build]" >&2
  exit 2
  ;;
esac
