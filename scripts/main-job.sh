#!/usr/bin/env bash
# Builds everything (default preset) and runs the main job.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
./build/default/tool/kerbittest -list
