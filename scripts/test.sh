#!/usr/bin/env bash
# Sets up, builds and runs every test: the native unit tests and the tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The Wine tests' template prefixes need nothing of the build: they boot while it runs
# (the suite's first test then finds them ready).
mkdir -p build/native
/usr/bin/python3 tests/wine/winehost.py templates > build/native/templates.log 2>&1 &
templates=$!
trap 'kill "$templates" 2>/dev/null || true' EXIT  # a failed build leaves no boot behind
bash scripts/build.sh
wait "$templates" || { cat build/native/templates.log; exit 1; }
trap - EXIT
# Most of a Wine test's time is waiting for Wine and the X server, not the processor
# (on 2 cores 8 at a time take 0.7x the time of 4): two tests a core and four more.
jobs=$(( $(nproc) * 2 + 4 ))
[ "$jobs" -gt 32 ] && jobs=32
ctest --preset all -j "$jobs"
