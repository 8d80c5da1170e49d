#!/usr/bin/env bash
# Sets up, builds and starts Tarvik.exe in a Wine prefix of its own (Windows 7,
# 64-bit, Simplified Chinese), never in ~/.wine. Arguments go to Tarvik.exe.
# Without a display it runs under Xvfb and saves a screenshot to build/run/screen.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target Tarvik
cmake --install build/windows --prefix build/run/Tarvik >/dev/null

export WINEPREFIX="$PWD/build/run/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # wineboot once ended with 53 here on a busy machine although the prefix was
  # made: judge the boot by the prefix's hive, and say so plainly when it is missing.
  WINEARCH=win64 wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || { echo "the Wine prefix could not be made" >&2; exit 1; }
fi
target="$WINEPREFIX/drive_c/Tarvik"
mkdir -p "$target"
cp -a build/run/Tarvik/. "$target/"

if [ -n "${DISPLAY:-}" ]; then
  (cd "$target" && wine Tarvik.exe "$@")
else
  Xvfb :91 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; wineserver -k 2>/dev/null || true' EXIT
  export DISPLAY=:91
  # No window manager on Xvfb: Wine draws the caption bar itself.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  sleep 1
  (cd "$target" && wine Tarvik.exe "$@") &
  app=$!
  sleep "${TARVIK_SCREENSHOT_DELAY:-6}"
  import -display :91 -window root build/run/screen.png && echo "screenshot: build/run/screen.png"
  wineserver -k 2>/dev/null || true
  wait $app 2>/dev/null || true
fi
