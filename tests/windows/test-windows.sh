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
    # 32-bit wine itself now and then dies with SIGSEGV as a test program exits, after the
    # program has passed (about one run in 300, with no wine diagnostic). A test that fails
    # there gets one more run; the 64-bit build runs the same tests without a second chance.
    retry=()
    [[ "$preset" == mingw-i686 ]] && retry=(--repeat until-pass:2)
    ctest --preset "$preset" "${retry[@]}" || failed+=("$preset")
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
