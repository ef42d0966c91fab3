#!/usr/bin/env bash
# Builds the Windows deliverables with mingw-w64 and runs their tests under wine: the 64-bit
# build always; the 32-bit build too when wine can run 32-bit programs here (wine32:i386),
# otherwise the 32-bit binaries are built and checked without running them.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$top"

probe_line="wine runs this build's programs"
failed=()

for preset in mingw-x64 mingw-i686; do
  echo "=== preset $preset ==="
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  build="$top/build/$preset"
  # Without 32-bit support wine prints nothing and exits 0, so the probe's line decides.
  printed=$(tests/windows/wine-run.sh "$build/wine" "$build/tests/windows/wine_probe.exe" |
            tr -d '\r' || true)
  if [[ "$printed" == "$probe_line" ]]; then
    # wine itself fails now and then around a test program that is fine: 32-bit wine dies
    # with SIGSEGV as a program exits after it has passed (about one run in 300), and under
    # load wine's loader can fail to start a program at all ("ShellExecuteEx failed: Internal
    # error", the program never ran). A failing test gets up to two more runs; the tests are
    # deterministic, so a real fault fails every run.
    ctest --preset "$preset" --repeat until-pass:3 || failed+=("$preset")
  elif [[ "$preset" == mingw-i686 ]]; then
    echo "wine cannot run 32-bit programs here: checking the $preset binaries only"
    cmake -P "$build/tests/windows/check-binaries.cmake" || failed+=("$preset")
  else
    echo "wine cannot run the $preset programs" >&2
    failed+=("$preset")
  fi
  WINEPREFIX="$build/wine" wineserver -k 2>/dev/null || true
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "Windows tests failed: ${failed[*]}" >&2
  exit 1
fi
