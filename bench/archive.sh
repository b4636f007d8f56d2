#!/usr/bin/env bash
# Archive benchmark: a folder of many small data files (variations of the
# sample file, written by nvmkbench with the project's own code, a hundred a
# folder), converted by one `nvf convert -j 2` against a shell loop of one
# nvf2asc per file and against `cp -r` of the same folder. Each command writes
# over the outputs of its previous run; median of RUNS runs after one warm-up.
#
#   bench/archive.sh [FILES=10000] [RUNS=5]
set -euo pipefail
cd "$(dirname "$0")/.."
FILES=${1:-10000}
RUNS=${2:-5}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j2 --target nvf2asc nvf nvmkbench >/dev/null
BIN=$PWD/build-bench
W=$(mktemp -d "${TMPDIR:-/tmp}/nvarchive.XXXXXX")
trap 'rm -rf "$W"' EXIT

"$BIN/nvmkbench" archive "$FILES" samples/sample.NVF "$W/src"
bytes=$(du -sb "$W/src" | cut -f1)

# median of RUNS wall-clock seconds of a command, after one run not counted
median() {
  "$@" >/dev/null 2>&1 || true
  local times=()
  for _ in $(seq "$RUNS"); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(( (RUNS + 1) / 2 ))p"
}

# One nvf2asc per file, into the same folder structure.
loop() {
  (cd "$W/src" && for f in */*.NVF; do "$BIN/nvf2asc" "$f" "$W/loop/${f%.NVF}.ASC"; done)
}
(cd "$W/src" && for d in */; do mkdir -p "$W/loop/$d"; done)

t_nvf=$(median "$BIN/nvf" convert -j 2 --force -o "$W/nvf" "$W/src")
t_nvf1=$(median "$BIN/nvf" convert -j 1 --force -o "$W/nvf1" "$W/src")
t_loop=$(median loop)
t_cp=$(median cp -rT "$W/src" "$W/copy")
t_check=$(median "$BIN/nvf" check -j 2 "$W/src")
diff -r -q "$W/nvf" "$W/loop" >/dev/null && same=yes || same=NO

rate() { echo "$FILES / $1" | bc -l; }
printf '%d files, %.1f MiB\n' "$FILES" "$(echo "$bytes / 1048576" | bc -l)"
printf 'nvf convert -j 2   %8.3f s  %8.0f files/s\n' "$t_nvf" "$(rate "$t_nvf")"
printf 'nvf convert -j 1   %8.3f s  %8.0f files/s\n' "$t_nvf1" "$(rate "$t_nvf1")"
printf 'nvf2asc loop       %8.3f s  %8.0f files/s\n' "$t_loop" "$(rate "$t_loop")"
printf 'cp -r              %8.3f s  %8.0f files/s\n' "$t_cp" "$(rate "$t_cp")"
printf 'nvf check -j 2     %8.3f s  %8.0f files/s\n' "$t_check" "$(rate "$t_check")"
printf 'nvf convert -j 2 is %.1f x the nvf2asc loop (goal >= 5) and %.2f x the time of cp -r (goal <= 3)\n' \
  "$(echo "$t_loop / $t_nvf" | bc -l)" "$(echo "$t_nvf / $t_cp" | bc -l)"
echo "outputs the same as the nvf2asc loop's: $same"
