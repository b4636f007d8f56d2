#!/usr/bin/env bash
# Archive database benchmark: `nvf export --to sqlite` against `nvf export
# --to csv` of the same files (data files written by nvmkbench with the
# project's own code). Prints each ratio next to its goal, "met" or "NOT met".
#
#   bench/sqlite.sh [FILES=10000] [PEAKS=1000000] [RUNS=5]
#
#   small files  FILES variations of samples/sample.NVF (16 KiB each) into a
#                new database <= 1.5 x their CSV export
#   many peaks   one file of PEAKS peaks into a new database <= 2 x its CSV
#                export
#   re-run       the FILES again into their database, nothing changed,
#                <= 0.1 x the run that made it
#   peak memory  of the many-peaks runs, each file read record by record:
#                nvf export --to sqlite and --to csv <= 64 MiB each
#
# The two commands of a comparison run in turn (A B A B ...), RUNS times each,
# every run into a fresh output (a new database, an empty folder); the median
# wall-clock time of each is compared. Built in Release in build-bench/, or
# with BENCH_BUILD=DIR the programs of that (configured) build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
FILES=${1:-10000}
PEAKS=${2:-1000000}
RUNS=${3:-5}
for v in FILES PEAKS RUNS; do
  [[ ${!v} =~ ^[1-9][0-9]*$ ]] || { echo "bench/sqlite.sh: $v must be a positive whole number" >&2; exit 2; }
done
if [ -n "${BENCH_BUILD:-}" ]; then
  BIN=$(cd "$BENCH_BUILD" && pwd)
else
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
  BIN=$PWD/build-bench
fi
cmake --build "$BIN" -j2 --target nvf nvmkbench >/dev/null
W=$(mktemp -d "${TMPDIR:-/tmp}/nvsqlite.XXXXXX")
trap 'rm -rf "$W"' EXIT

"$BIN/nvmkbench" archive "$FILES" samples/sample.NVF "$W/src"
"$BIN/nvmkbench" peaks "$PEAKS" "$W/peaks.NVF"
mapfile -t list < <(cd "$W" && find src -name '*.NVF' | sort)

now() { date +%s.%N; }
# seconds of one run of a command (its output to /dev/null; a failure stops)
seconds() {
  local t0 t1
  t0=$(now)
  "$@" >/dev/null
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}
median() { printf '%s\n' "$@" | sort -g | sed -n "$(( ($# + 1) / 2 ))p"; }

n=0
csv_small() { rm -rf "$W/csv"; mkdir "$W/csv"; (cd "$W" && "$BIN/nvf" export --to csv -o csv "${list[@]}"); }
db_small() { rm -f "$W/small.sqlite"; (cd "$W" && "$BIN/nvf" export --to sqlite -o small.sqlite src); }
csv_peaks() { rm -rf "$W/csv"; mkdir "$W/csv"; "$BIN/nvf" export --to csv -o "$W/csv" "$W/peaks.NVF"; }
db_peaks() { rm -f "$W/peaks.sqlite"; "$BIN/nvf" export --to sqlite -o "$W/peaks.sqlite" "$W/peaks.NVF"; }
db_rerun() { (cd "$W" && "$BIN/nvf" export --to sqlite -o small.sqlite src); }

# compare NAME GOAL A B: median of B / median of A against GOAL
compare() {
  local name=$1 goal=$2 a=$3 b=$4 ta=() tb=()
  "$a" >/dev/null; "$b" >/dev/null  # warm-up, not counted
  for _ in $(seq "$RUNS"); do
    ta+=("$(seconds "$a")")
    tb+=("$(seconds "$b")")
  done
  local ma mb ratio verdict
  ma=$(median "${ta[@]}")
  mb=$(median "${tb[@]}")
  ratio=$(echo "$mb / $ma" | bc -l)
  verdict=$(echo "$ratio <= $goal" | bc -l)
  printf '%-12s %-24s %8.3f s   %-24s %8.3f s   %5.2f x (goal <= %s x) %s\n' "$name" "$a" "$ma" "$b" "$mb" \
    "$ratio" "$goal" "$([ "$verdict" = 1 ] && echo met || echo 'NOT met')"
}

echo "$FILES files of $(( $(du -sb "$W/src" | cut -f1) / FILES )) bytes, $PEAKS peaks; median of $RUNS runs"
compare "small files" 1.5 csv_small db_small
compare "many peaks" 2 csv_peaks db_peaks
# the peak resident memory (KiB) of one run into $W/mem
mem_db() { rm -f "$W/peaks.sqlite"; /usr/bin/time -f %M -o "$W/mem" "$BIN/nvf" export --to sqlite -o "$W/peaks.sqlite" "$W/peaks.NVF"; }
mem_csv() { rm -rf "$W/csv"; mkdir "$W/csv"; /usr/bin/time -f %M -o "$W/mem" "$BIN/nvf" export --to csv -o "$W/csv" "$W/peaks.NVF"; }
# peak NAME GOAL_MIB RUN: the peak memory of RUN against GOAL
peak() {
  local name=$1 goal=$2 kb
  "$3" >/dev/null 2>&1
  kb=$(tail -1 "$W/mem")
  [[ $kb =~ ^[0-9]+$ ]] || { echo "bench/sqlite.sh: $3: no memory figure" >&2; exit 1; }
  printf '%-12s %-24s %8d KiB peak memory (goal <= %s MiB) %s\n' "$name" "$3" "$kb" "$goal" \
    "$([ "$kb" -le $((goal * 1024)) ] && echo met || echo 'NOT met')"
}
peak "many peaks" 64 mem_db
peak "many peaks" 64 mem_csv
# The database exists now: every re-run finds all files unchanged.
db_small >/dev/null
compare "re-run" 0.1 db_small db_rerun
