#!/usr/bin/env bash
# Fuzzes the picture walks natively with libFuzzer (clang, Debian's packages):
#   scripts/fuzz.sh [SECONDS] [JOBS]
# Seeds are made from pictures of every kind and the metafiles the tests build;
# the corpus and any crash land in build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
jobs=${2:-4}
out=build/fuzz
mkdir -p "$out/corpus" "$out/seeds" "$out/crashes"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I. tests/fuzz/picture_walk_fuzz.cpp pictures/metafile.cpp pictures/dib.cpp \
  pictures/picture_check.cpp -o "$out/picture_walk_fuzz"
/usr/bin/python3 tests/fuzz/seeds.py "$out/seeds"
# Each job's log (fuzz-N.log) goes to the current folder.
cd "$out"
./picture_walk_fuzz -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" \
  -max_len=65536 -artifact_prefix=crashes/ -print_final_stats=1 corpus seeds
