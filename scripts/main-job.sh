#!/usr/bin/env bash
# Builds everything (default preset) and runs the main job: defect testing of every cell of
# the C17 circuit with shorts (circuit 16) on a virtual board, with the shipped exhaustive
# vectors. The results go to a new file under build/; the shipped example is never rewritten.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
bash scripts/deps.sh build main-job
# The programs only: the tests and their packages are scripts/test-all.sh's.
cmake --preset default -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset default

results=build/main-job/c17-all-defects.tst
mkdir -p "$(dirname "$results")"
./build/default/sim/kerbitsim -- \
  ./build/default/tool/kerbittest -circuit 16 -all_defects -tst "$results" examples/c17.tst
echo
echo "Fault summary and coverage in $results:"
sed -n '/^\.FAULTS/,$p' "$results"
