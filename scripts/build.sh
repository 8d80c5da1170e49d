#!/usr/bin/env bash
# Builds both presets: Tarvik.exe and its Windows test programs, and the native core.
# Neither needs the other, so they build side by side (the Windows build's end, its
# x64 half and links, leaves processors to the native one); the native build's
# output follows the Windows build's.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset windows >/dev/null
cmake --preset native >/dev/null
setsid cmake --build --preset native > build/native/build.log 2>&1 &
native=$!
trap 'kill -- -"$native" 2>/dev/null || true' EXIT  # a failed build leaves no build behind
cmake --build --preset windows
status=0
wait "$native" || status=$?
trap - EXIT
cat build/native/build.log
exit "$status"
