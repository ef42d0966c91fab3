#!/usr/bin/env bash
# Builds everything (default preset) and runs the main job: defect testing of every cell of
# the C17 circuit with shorts (circuit 16) on a virtual board, with the shipped exhaustive
# vectors, by voltage and then by current (-bicm), each on a board just started; then the
# report of both runs. The results go under build/main-job/; the shipped example is never
# rewritten.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
bash scripts/deps.sh build main-job
# The programs only: the tests and their packages are scripts/test-all.sh's.
cmake --preset default -DBUILD_TESTING=OFF -DKERBIT_REPORT=ON >/dev/null
cmake --build --preset default

bin=./build/default
out=build/main-job
voltage=$out/c17-all-defects.tst
current=$out/c17-all-defects-bicm.tst
mkdir -p "$out"
$bin/sim/kerbitsim -- \
  $bin/tool/kerbittest -circuit 16 -all_defects -tst "$voltage" examples/c17.tst
echo
echo "Fault summary and coverage in $voltage:"
sed -n '/^\.FAULTS/,$p' "$voltage"

$bin/sim/kerbitsim -- \
  $bin/tool/kerbittest -quiet -circuit 16 -all_defects -bicm -tst "$current" examples/c17.tst
echo
echo "Fault summary and coverage of the current test (-bicm) in $current:"
sed -n '/^\.FAULTS/,$p' "$current"

echo
echo "Report of both runs:"
$bin/report/kerbitreport --circuit 16 --voltage "$voltage" --current "$current" \
  --output "$out/report"
