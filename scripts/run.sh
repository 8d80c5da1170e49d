#!/usr/bin/env bash
# Sets up, builds and starts Tarvik.exe in a Wine prefix of its own (Windows 7,
# 64-bit, Simplified Chinese), never in ~/.wine. Arguments go to Tarvik.exe.
# Ends with Tarvik's exit code and says where its error log is. Without a display
# it runs under an Xvfb of its own (a free display number): an unattended run
# (/AUTO ...) ends by itself; a window is photographed to build/run/screen.png
# and then closed.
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
screen="$PWD/build/run/screen.png"
code_file="$target/run-exit.txt"
rm -f "$screen" "$code_file"
log="$target/Tarvik_ERR.TXT"
log_before=$(stat -c %s "$log" 2>/dev/null || echo 0)

# Wine passes on the low byte of an exit status only; cmd's %ERRORLEVEL% has it whole.
# The redirection comes first, or "echo 5>file" would redirect stream 5.
printf '@echo off\r\nstart /wait "" "C:\\Tarvik\\Tarvik.exe" %%*\r\nset TARVIK_EXIT=%%ERRORLEVEL%%\r\n>"C:\\Tarvik\\run-exit.txt" echo %%TARVIK_EXIT%%\r\n' \
  >"$target/run-tarvik.cmd"

# The unattended mode: /AUTO as the first word, in any case.
unattended=false
if [ $# -gt 0 ] && [ "${1^^}" = "/AUTO" ]; then unattended=true; fi

run_tarvik() { (cd "$target" && wine cmd /c 'C:\Tarvik\run-tarvik.cmd' "$@"); }

# A window on the display (the main window, any message box, the chooser): a
# viewable top-level window larger than a point. Without a window manager Wine's
# windows are the root's own children.
window_shown() {
  local id
  for id in $(xwininfo -display "$DISPLAY" -root -children 2>/dev/null | awk '/^ +0x/ {print $1}'); do
    xwininfo -display "$DISPLAY" -id "$id" 2>/dev/null |
      awk '/Map State: IsViewable/ {v=1} /Width:/ {w=$2} /Height:/ {h=$2} END {exit !(v && w > 1 && h > 1)}' &&
      return 0
  done
  return 1
}

photographed=false
if [ -n "${DISPLAY:-}" ]; then
  run_tarvik "$@" || true
else
  displays=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displays" >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true; wineserver -k 2>/dev/null || true; rm -f "$displays"' EXIT
  for _ in $(seq 100); do [ -s "$displays" ] && break; sleep 0.1; done
  [ -s "$displays" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$displays")"
  # No window manager on Xvfb: Wine draws the caption bar itself.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  run_tarvik "$@" &
  app=$!
  # An unattended run is waited for as long as it takes; only a window, which
  # waits for a person, is photographed after a while and then closed.
  waited=0
  delay="${TARVIK_SCREENSHOT_DELAY:-6}"
  while kill -0 $app 2>/dev/null; do
    if window_shown || { ! $unattended && [ "$waited" -ge $((delay * 10)) ]; }; then
      sleep "$delay"
      import -display "$DISPLAY" -window root "$screen" && photographed=true
      wineserver -k 2>/dev/null || true
      break
    fi
    sleep 0.5
    waited=$((waited + 5))
  done
  wait $app 2>/dev/null || true
fi

$photographed && echo "screenshot: $screen (the window was closed after it)"
if [ "$(stat -c %s "$log" 2>/dev/null || echo 0)" -gt "$log_before" ]; then
  echo "error log: $log (this run added a block)"
else
  echo "error log: nothing added to $log"
fi
if [ ! -s "$code_file" ]; then
  $photographed && exit 0
  echo "Tarvik did not report an exit code" >&2
  exit 1
fi
code=$(tr -d '\r\n ' <"$code_file")
echo "exit code: $code"
# A shell status keeps 0-255: a failure whose low byte is 0 must not read as success.
if [ "$code" != 0 ] && [ $(( code & 255 )) -eq 0 ]; then exit 1; fi
exit $(( code & 255 ))
