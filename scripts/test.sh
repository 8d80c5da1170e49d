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
cmake --preset windows >/dev/null
cmake --preset native >/dev/null
# Nor do the Wine tests need the native build, nor it the Windows one: it builds at
# the lowest priority beside them, on the processor time they leave (most of a Wine
# test's time is waiting for Wine and the X server), and its tests run after it.
# A group of its own (to be ended whole), in the same session: a new session
# would be a scheduling group of its own, which shares the processors evenly
# with this one whatever its priority.
set -m
nice -n 19 cmake --build --preset native > build/native/build.log 2>&1 &
native=$!
set +m
# A failed build leaves nothing running behind.
trap 'kill "$templates" 2>/dev/null || true; kill -- -"$native" 2>/dev/null || true' EXIT
cmake --build --preset windows
wait "$templates" || { cat build/native/templates.log; exit 1; }
# Two tests a core and four more: on 2 cores 8 at a time take 0.7x the time of 4.
jobs=$(( $(nproc) * 2 + 4 ))
[ "$jobs" -gt 32 ] && jobs=32
status=0
ctest --preset wine -j "$jobs" || status=$?
built=0
wait "$native" || built=$?
trap - EXIT
cat build/native/build.log
[ "$built" -eq 0 ] || exit "$built"
ctest --preset native -j "$jobs" || status=$?
exit "$status"
