#!/usr/bin/env bash
# Bag benchmark: FILES data files of about 16 KiB (variations of the sample
# file, written by nvmkbench with the project's own code, a hundred a folder)
# packed by `nvf archive -j 2` against `nvf export --to json` of the same
# files, and the bag checked by `nvf verify` against `sha256sum -c` of its
# manifest. Each pair runs in turn (A B A B ...), RUNS times, every run into
# a fresh output; the medians of the wall-clock times are compared.
#
#   bench/bag.sh [FILES=10000] [RUNS=3]
#
# Goals: nvf archive -j 2 at most 4 x the time of nvf export --to json;
# nvf verify at most 1.5 x the time of sha256sum -c.
set -euo pipefail
cd "$(dirname "$0")/.."
FILES=${1:-10000}
RUNS=${2:-3}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j2 --target nvf nvmkbench >/dev/null
BIN=$PWD/build-bench
W=$(mktemp -d "${TMPDIR:-/tmp}/nvbag.XXXXXX")
trap 'rm -rf "$W"' EXIT

"$BIN/nvmkbench" archive "$FILES" samples/sample.NVF "$W/src"
(cd "$W/src" && find . -type f | sort) >"$W/list"
bytes=$(du -sb "$W/src" | cut -f1)

seconds() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
median() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }

archive() { "$BIN/nvf" archive -j 2 -o "$W/bag" "$W/src"; }
# One nvf export over all the files, into one folder per source folder.
export_json() {
  (cd "$W/src" && for d in */; do
     "$BIN/nvf" export --to json --force -o "$W/json/$d" "$d"*
   done)
}
(cd "$W/src" && for d in */; do mkdir -p "$W/json/$d"; done)
verify() { "$BIN/nvf" verify -j 2 "$W/bag"; }
shasum() { (cd "$W/bag" && sha256sum --quiet -c manifest-sha256.txt); }

ta=() te=() tv=() ts=()
for _ in $(seq "$RUNS"); do
  rm -rf "$W/bag"
  ta+=("$(seconds archive)")
  te+=("$(seconds export_json)")
  tv+=("$(seconds verify)")
  ts+=("$(seconds shasum)")
done
"$BIN/nvf" verify "$W/bag" >/dev/null 2>&1 && valid=yes || valid=NO
bag=$(du -sb "$W/bag" | cut -f1)

a=$(median "${ta[@]}") e=$(median "${te[@]}") v=$(median "${tv[@]}") s=$(median "${ts[@]}")
ra=$(echo "$a / $e" | bc -l) rv=$(echo "$v / $s" | bc -l)
verdict() { if [ "$(echo "$1 <= $2" | bc -l)" = 1 ]; then echo met; else echo "NOT met"; fi; }
printf '%d files, %.1f MiB; the bag %.1f MiB\n' "$FILES" "$(echo "$bytes / 1048576" | bc -l)" "$(echo "$bag / 1048576" | bc -l)"
printf 'nvf archive -j 2        %8.3f s\n' "$a"
printf 'nvf export --to json    %8.3f s\n' "$e"
printf 'nvf verify -j 2         %8.3f s\n' "$v"
printf 'sha256sum -c            %8.3f s\n' "$s"
printf 'archive / export  %.2f (goal <= 4): %s\n' "$ra" "$(verdict "$ra" 4)"
printf 'verify / sha256sum %.2f (goal <= 1.5): %s\n' "$rv" "$(verdict "$rv" 1.5)"
echo "the bag verifies: $valid"
