#!/usr/bin/env bash
# Benchmarks Tarvik.exe's unattended job under Wine against an empty program and
# a hand-written .cmd script doing the same job.
#   bash bench/run.sh [--runs N]
#   bash bench/run.sh --trace      (the system calls of each, bench/trace.py)
# Needs the Windows build (made here when missing), Wine, Xvfb, hyperfine.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/windows/Tarvik.exe ]; then
    cmake --preset windows >/dev/null && cmake --build --preset windows
fi
mkdir -p build/bench
# Same compiler and link options as Tarvik.exe (cmake/windows.cmake, Release).
i686-w64-mingw32-g++-win32 -Os -DNDEBUG -DUNICODE -D_UNICODE -static -static-libgcc \
    -static-libstdc++ -municode -mwindows -s bench/tools/empty.cpp -o build/bench/empty.exe
i686-w64-mingw32-g++-win32 -Os -DNDEBUG -DUNICODE -D_UNICODE -static -static-libgcc \
    -static-libstdc++ -municode -mwindows -s bench/tools/empty_window.cpp \
    -o build/bench/empty_window.exe -lcomctl32 -lole32
i686-w64-mingw32-g++-win32 -Os -DNDEBUG -DUNICODE -D_UNICODE -static -static-libgcc \
    -static-libstdc++ -municode -mwindows -s bench/tools/screen.cpp -o build/bench/screen.exe
# The same-job floor: kernel32 and advapi32 only, no C run-time.
i686-w64-mingw32-g++-win32 -Os -DNDEBUG -DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0601 -nostdlib \
    -nostartfiles -fno-exceptions -fno-rtti -mwindows -s -e _start@0 bench/tools/job_floor.cpp \
    -o build/bench/job_floor.exe -lkernel32 -ladvapi32 -lgcc
if [ "${1:-}" = --trace ]; then
    shift
    exec /usr/bin/python3 bench/trace.py "$@"
fi
exec /usr/bin/python3 bench/bench.py "$@"
