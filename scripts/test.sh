#!/usr/bin/env bash
# Sets up, builds and runs every test: the native unit tests and the tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
jobs=$(( $(nproc) * 2 ))
[ "$jobs" -gt 16 ] && jobs=16
ctest --preset all -j "$jobs"
