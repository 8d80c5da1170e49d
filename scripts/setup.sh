#!/usr/bin/env bash
# Installs what building and testing Tarvik needs on Debian 12, as root (or with
# sudo). Safe to run again: it only installs what is missing.
set -euo pipefail

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

packages=(
  # the cross toolchains for the 32- and 64-bit Windows executables, and the native one
  g++-mingw-w64-i686-win32 gcc-mingw-w64-i686-win32 binutils-mingw-w64-i686 mingw-w64-i686-dev
  g++-mingw-w64-x86-64-win32 gcc-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  g++ cmake ninja-build
  # GoogleTest: the native tests link Debian's build, the Windows tests build its sources
  libgtest-dev googletest
  # Wine with its 32-bit half: WoW64 in a 64-bit prefix and a pure 32-bit prefix
  wine wine32:i386 wine64 libwine libwine:i386
  # a display for windows and message boxes, screenshots, a CJK font for the Chinese UI
  xvfb xauth x11-utils imagemagick fonts-wqy-microhei
  # drawing the resources, and reading them back in the tests
  python3-pil
  # the zh_CN locale gives Wine the 936 ANSI code page
  locales
  # the Wine tests' runner; YAML for the manual's Ansible tasks (Debian's ansible,
  # 250 MB with its collections, is too big to install for one syntax check)
  python3 python3-pytest python3-yaml
  # the benchmark
  hyperfine
  # real Windows hive files: libhivex for the native test of a target's registry, and
  # two readers of their own (hivexget, reglookup) for what it wrote
  libhivex-dev libhivex-bin reglookup
  # fuzzing the picture walks (scripts/fuzz.sh): clang with libFuzzer
  clang
  # a Wine test that ends a backup at one exact system call (a signal injected there)
  strace
)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
  as_root apt-get update -qq
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf8$'; then
  as_root sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen >/dev/null
fi
