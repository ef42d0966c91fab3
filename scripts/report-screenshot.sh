#!/usr/bin/env bash
# Refreshes docs/kerbitreport.png, the README's picture of kerbitreport's page: defect testing
# of circuit 16 (C17 with shorts) by voltage and by current on virtual boards just started,
# the report of both, and a screenshot of its page in headless Chromium.
#
#   bash scripts/report-screenshot.sh [BUILD_DIR]      (default build/default, built first)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
build=${1:-build/default}
if [[ $# -eq 0 ]]; then
  cmake --preset default -DKERBIT_REPORT=ON >/dev/null
  cmake --build --preset default --target kerbittest kerbitsim kerbitshim kerbitreport
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for run in voltage current; do
  extra=()
  [[ $run == current ]] && extra=(-bicm)
  "$build/sim/kerbitsim" -- "$build/tool/kerbittest" -quiet -circuit 16 -all_defects \
    "${extra[@]}" -tst "$work/$run.tst" examples/c17.tst >/dev/null
done
# From the work folder, so that the page names the files as c17-voltage.tst and so on.
reporter=$(realpath "$build/report/kerbitreport")
mv "$work/voltage.tst" "$work/c17-voltage.tst"
mv "$work/current.tst" "$work/c17-current.tst"
(cd "$work" && "$reporter" --quiet --circuit 16 --voltage c17-voltage.tst \
  --current c17-current.tst --output report)
/usr/bin/python3 tests/report/browser.py "$work/report/report.html" docs/kerbitreport.png
echo "docs/kerbitreport.png"
