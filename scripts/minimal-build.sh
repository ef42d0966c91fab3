#!/usr/bin/env bash
# The library and kerbittest alone (preset minimal: no tests, every optional part off), the
# build that needs nothing but cmake, ninja-build and g++. Fails when the configure looked for
# anything beyond them.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
build=build/minimal
rm -rf "$build"
cmake --preset minimal >/dev/null
cmake --build --preset minimal
# What the optional parts and the tests would have looked for.
if found=$(grep -E '^(GTest_DIR|Java_JAVAC_EXECUTABLE|JNI_INCLUDE_DIRS|pybind11_DIR|Python3_INCLUDE_DIR)[:=]' \
             "$build/CMakeCache.txt"); then
  echo "$0: the minimal configure looked for more than it builds:" >&2
  echo "$found" >&2
  exit 1
fi
for program in tool/kerbittest kerbit/libKerbit.a kerbit/libKerbit.so.1; do
  [[ -e "$build/$program" ]] || { echo "$0: $build/$program was not built" >&2; exit 1; }
done
"$build/tool/kerbittest" -list >/dev/null
echo "minimal build: the library and kerbittest from cmake, ninja-build and g++ alone"
