#!/usr/bin/env bash
# Builds and runs the whole test suite under every preset. Fails when anything fails.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
bash scripts/deps.sh build tests windows

presets=(default asan)
for preset in "${presets[@]}"; do
  echo "=== preset $preset ==="
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

# --- Windows: mingw-w64 cross builds, tests under wine (64-bit always, 32-bit when wine can) ---
bash tests/windows/test-windows.sh

# --- Hardening: every fuzz target for about a minute (clang, build/fuzz); the valgrind memory
# checks run above as faults.test_memcheck in the default preset. See docs/reliability.md. ---
bash scripts/fuzz.sh ci
