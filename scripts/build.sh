#!/usr/bin/env bash
# Builds both presets: Tarvik.exe and its Windows test programs, then the native core.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset windows >/dev/null
cmake --build --preset windows
cmake --preset native >/dev/null
cmake --build --preset native
