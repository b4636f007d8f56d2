#!/usr/bin/env bash
# Conversion benchmark: builds the data files with the project's own code
# (bench/MakeBench.cpp, target nvmkbench), converts them both ways and prints
# each figure next to its goal, "met" or "NOT met".
#
#   bench/run.sh [--quick] [RAW_MIB=256] [PEAKS=1000000] [FILES=10000]
#
# Each comparison runs its commands side by side in one go, in turn
# (A B A B ...), RUNS times each, and takes the median wall-clock time of each
# command. Every run writes into a fresh, empty folder beside its inputs, so no
# output exists beforehand. All of it is done once in /dev/shm (when it
# exists) and once on disk, in a folder under build-bench/.
#
#   raw data   RAW_MIB of random bytes in four raw-data records:
#              nvf2asc X.NVF <= 0.3 x basenc --base16 -w72 X.NVF,
#              nvf2asc X.ASC <= 0.3 x basenc -d --base16 of that hex text,
#              peak memory <= 64 MiB both ways and for nvf import; the JSON
#              times (nvf export / nvf import) as information; ASC -> NVF and
#              JSON -> NVF give the same bytes
#   peaks      PEAKS and 2 x PEAKS peak records:
#              NVF -> ASC <= 1.5 x, ASC -> NVF <= 2.5 x basenc --base16 -w72
#              on the PEAKS file; 2 x PEAKS <= 2.05 x the time of PEAKS and
#              peak memory <= half the 2 x PEAKS .NVF file, both ways;
#              nvf export --to json <= 1.2 x, nvf import of that JSON
#              <= 1.5 x and nvf export --to csv <= 1.0 x NVF -> ASC, peak
#              memory of nvf import <= 64 MiB; JSON -> NVF gives the same bytes
#   archive    FILES copies of samples/sample.NVF (each with its own sample
#              name and data bytes, as nvmkbench archive makes them), a
#              hundred a folder, warm in the page cache:
#              nvf convert -j2 -o OUT of the folder <= 2 x cp -r of it
#   small files FILES files of 16 KiB of raw data in one folder, warm:
#              nvf convert -j2 -o OUT of the folder <= 2 x cp -r of it
#   small file a loop of LOOP nvf2asc runs on samples/sample.NVF
#              <= 1.5 x a loop of LOOP cp of the same file
#
# Options and environment:
#   --quick        a smoke run: 16 MiB, 50000 peaks, 1000 files, 3 runs,
#                  loops of 50
#   BENCH_RUNS     runs of each command (default 5, --quick 3)
#   BENCH_LOOP     invocations in a small-file loop (default 200, --quick 50)
#   BENCH_PLACES   "tmpfs disk" (default), "tmpfs" or "disk"
#
# Exit status 0 when everything ran, goals met or not; 1 when a conversion
# failed or a round trip gave other bytes; 2 on a wrong argument.

# shellcheck disable=SC2317  # the run_* commands are called by name
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,/^$/{/^$/d;s/^# \{0,1\}//;p}' "$0"; }

QUICK=0
args=()
for a in "$@"; do
  case $a in
    --quick) QUICK=1 ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "bench/run.sh: unknown option $a" >&2; exit 2 ;;
    *) args+=("$a") ;;
  esac
done
if ((QUICK)); then RAW_MIB=16 PEAKS=50000 FILES=1000 RUNS=3 LOOP=50
else RAW_MIB=256 PEAKS=1000000 FILES=10000 RUNS=5 LOOP=200; fi
RAW_MIB=${args[0]:-$RAW_MIB}
PEAKS=${args[1]:-$PEAKS}
FILES=${args[2]:-$FILES}
RUNS=${BENCH_RUNS:-$RUNS}
LOOP=${BENCH_LOOP:-$LOOP}
PLACES=${BENCH_PLACES:-tmpfs disk}
for v in RAW_MIB PEAKS FILES RUNS LOOP; do
  [[ ${!v} =~ ^[1-9][0-9]*$ ]] || { echo "bench/run.sh: $v must be a positive whole number, not '${!v}'" >&2; exit 2; }
done
((${#args[@]} <= 3)) || { echo "bench/run.sh: at most three numbers (RAW_MIB PEAKS FILES)" >&2; exit 2; }

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
build_log=$({ cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" &&
  cmake --build build-bench -j2 --target nvf2asc nvf nvmkbench; } 2>&1) ||
  { printf '%s\n' "$build_log" >&2; echo "bench/run.sh: the build failed" >&2; exit 1; }
BIN=$PWD/build-bench

# --- places ------------------------------------------------------------------

declare -A DIR
PLACE_NAMES=()
cleanup() { for p in "${PLACE_NAMES[@]}"; do rm -rf "${DIR[$p]}"; done; }
trap cleanup EXIT
trap 'exit 130' INT TERM
for p in $PLACES; do
  case $p in
    tmpfs) [[ -d /dev/shm && -w /dev/shm ]] || { echo "(no writable /dev/shm: tmpfs left out)"; continue; }
      DIR[$p]=$(mktemp -d /dev/shm/nvbench.XXXXXX) ;;
    disk) DIR[$p]=$(mktemp -d "$BIN/bench.XXXXXX") ;;
    *) echo "bench/run.sh: BENCH_PLACES holds '$p'; it takes tmpfs and disk" >&2; exit 2 ;;
  esac
  PLACE_NAMES+=("$p")
done
((${#PLACE_NAMES[@]})) || { echo "bench/run.sh: no place to measure in" >&2; exit 2; }

# --- timing ------------------------------------------------------------------

# The wall clock in microseconds, without starting a process where bash has
# $EPOCHREALTIME.
if [[ -n ${EPOCHREALTIME:-} ]]; then
  now() { NOW=${EPOCHREALTIME/[.,]/}; }
else
  now() { NOW=$(($(date +%s%N) / 1000)); }
fi

PLACE='' D='' O=''  # the current place, its inputs' folder and its outputs' folder
WRAP=()             # put before the program of a run_* command (peak memory)
declare -A TIMES MED MEM
FAILED=0

# A failed command ends the benchmark: its figures would mean nothing.
command_failed() {
  echo "bench/run.sh: $1 failed with exit status $2 in $D:" >&2
  tail -n 20 "$D/log" >&2
  exit 1
}

# fresh NAME: an empty output folder for one run of run_NAME.
fresh() { rm -rf "$O/$1.d" && mkdir "$O/$1.d"; }

# side_by_side NAME...: runs run_NAME of each NAME RUNS times, in turn, and
# sets TIMES (microseconds of each run) and MED (their median) for the place.
# The disk's pending writes of the previous run are flushed before each run.
side_by_side() {
  local r name t0 status
  for name; do TIMES[$PLACE:$name]=; done
  for ((r = 0; r < RUNS; r++)); do
    for name; do
      fresh "$name"
      sync -f "$O/$name.d"
      status=0
      now; t0=$NOW
      "run_$name" >"$D/log" 2>&1 || status=$?
      now
      ((status == 0)) || command_failed "$name" "$status"
      TIMES[$PLACE:$name]+=" $((NOW - t0))"
    done
  done
  for name; do
    read -ra r <<<"${TIMES[$PLACE:$name]}"
    MED[$PLACE:$name]=$(median "${r[@]}")
  done
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# peak_kib NAME: one more run of run_NAME, under /usr/bin/time; sets MEM to its
# maximum resident set size in KiB.
peak_kib() {
  local status=0
  fresh "$1"
  WRAP=(/usr/bin/time -f %M -o "$D/mem")
  "run_$1" >"$D/log" 2>&1 || status=$?
  WRAP=()
  ((status == 0)) || command_failed "$1" "$status"
  MEM[$PLACE:$1]=$(tail -n 1 "$D/mem")
}

# --- printing ----------------------------------------------------------------

calc() {  # calc EXPR [DECIMALS, or g for four significant digits]
  local f=".${2:-3}f"
  [[ ${2-} == g ]] && f=.4g
  awk "BEGIN { printf \"%$f\", $1 }"
}
secs() { calc "${MED[$PLACE:$1]} / 1e6"; }
mib() { calc "$1 / 1048576" 1; }
fsize() { stat -c %s "$1"; }
count() {  # 1000000 -> 1M, 50000 -> 50k
  if (($1 % 1000000 == 0)); then echo "$(($1 / 1000000))M"
  elif (($1 % 1000 == 0)); then echo "$(($1 / 1000))k"
  else echo "$1"; fi
}

# time_line NAME LABEL: the median of run_NAME and the spread of its runs.
time_line() {
  local t lo hi
  read -ra t <<<"${TIMES[$PLACE:$1]}"
  lo=$(printf '%s\n' "${t[@]}" | sort -n | head -n 1)
  hi=$(printf '%s\n' "${t[@]}" | sort -n | tail -n 1)
  printf '    %-44s %10s s   (%s .. %s)\n' "$2" "$(secs "$1")" "$(calc "$lo / 1e6")" "$(calc "$hi / 1e6")"
}

# The summary: one row per figure, one column per place.
ROWS=()
declare -A GOAL CELL
# say FORMAT ARG...: printf without the line's trailing blanks.
# shellcheck disable=SC2059
say() { local line; printf -v line "$@"; echo "${line%"${line##*[! ]}"}"; }
record() {  # record LABEL GOAL_TEXT VALUE_TEXT [VERDICT]
  [[ -v GOAL[$1] ]] || { ROWS+=("$1"); GOAL[$1]=$2; }
  CELL[$PLACE|$1]="$3${4:+ $4}"
  say '    %-44s %10s   %-13s %s' "$1" "$3" "$2" "${4-}"
}

# goal LABEL VALUE LIMIT DIGITS [UNIT]: a figure that should be at most LIMIT
# (both awk expressions), shown with DIGITS decimals but judged unrounded.
goal() {
  local verdict="NOT met"
  awk "BEGIN { exit !(($2) <= ($3)) }" && verdict=met
  record "$1" "<= $(calc "$3" g)${5:+ $5}" "$(calc "$2" "$4")${5:+ $5}" "$verdict"
}

# same LABEL FILE EXPECTED: a round trip that must give the same bytes.
same() {
  if cmp -s "$2" "$3"; then record "$1" "same bytes" yes ""
  else record "$1" "same bytes" DIFFERS "FAILED"; FAILED=1; fi
}

# in_places FUNCTION: FUNCTION once in each place, inputs copied from the first.
in_places() {
  local first=${PLACE_NAMES[0]} f
  for PLACE in "${PLACE_NAMES[@]}"; do
    D=${DIR[$PLACE]} O=${DIR[$PLACE]}/out
    if [[ $PLACE != "$first" ]]; then
      for f in "${INPUTS[@]}"; do cp -r "${DIR[$first]}/$f" "$D/$f"; done
    fi
    mkdir -p "$O"
    echo "  -- $PLACE ($(stat -f -c %T "$D"))"
    "$1"
    rm -rf "$O"
  done
  for PLACE in "${PLACE_NAMES[@]}"; do
    for f in "${INPUTS[@]}"; do rm -rf "${DIR[$PLACE]:?}/$f"; done
  done
}

load() { cut -d ' ' -f 1-3 /proc/loadavg 2>/dev/null || echo '?'; }

echo "nvf2asc conversion benchmark: median of $RUNS runs, commands side by side in turn"
for p in "${PLACE_NAMES[@]}"; do printf '  %-6s %s (%s)\n' "$p" "${DIR[$p]}" "$(stat -f -c %T "${DIR[$p]}")"; done
echo "  $(nproc) cores, load average $(load) at the start"

# --- raw data ----------------------------------------------------------------

run_raw_asc() { "${WRAP[@]}" "$BIN/nvf2asc" "$D/raw.NVF" "$O/raw_asc.d/raw.ASC"; }
run_raw_enc() { "${WRAP[@]}" basenc --base16 -w72 "$D/raw.NVF" >"$O/raw_enc.d/raw.hex"; }
run_raw_nvf() { "${WRAP[@]}" "$BIN/nvf2asc" "$D/raw.ASC" "$O/raw_nvf.d/raw.NVF"; }
run_raw_dec() { "${WRAP[@]}" basenc -d --base16 "$D/raw.hex" >"$O/raw_dec.d/raw.NVF"; }
run_raw_json() { "${WRAP[@]}" "$BIN/nvf" export --to json -o "$O/raw_json.d" "$D/raw.NVF"; }
run_raw_import() { "${WRAP[@]}" "$BIN/nvf" import -o "$O/raw_import.d" "$D/raw.json"; }

raw_place() {
  local mem_limit=64
  peak_kib raw_asc
  peak_kib raw_nvf
  peak_kib raw_json
  peak_kib raw_import
  side_by_side raw_asc raw_enc raw_nvf raw_dec raw_json raw_import
  cmp -s "$O/raw_dec.d/raw.NVF" "$D/raw.NVF" ||
    { echo "bench/run.sh: basenc -d did not give back raw.NVF" >&2; exit 1; }
  time_line raw_asc "nvf2asc raw.NVF (NVF -> ASC)"
  time_line raw_enc "basenc --base16 -w72 raw.NVF"
  time_line raw_nvf "nvf2asc raw.ASC (ASC -> NVF)"
  time_line raw_dec "basenc -d --base16 (hex text)"
  time_line raw_json "nvf export --to json raw.NVF"
  time_line raw_import "nvf import raw.json"
  goal "raw NVF -> ASC / basenc" "${MED[$PLACE:raw_asc]} / ${MED[$PLACE:raw_enc]}" 0.3 2
  goal "raw ASC -> NVF / basenc -d" "${MED[$PLACE:raw_nvf]} / ${MED[$PLACE:raw_dec]}" 0.3 2
  goal "raw peak memory NVF -> ASC" "${MEM[$PLACE:raw_asc]} / 1024" "$mem_limit" 1 MiB
  goal "raw peak memory ASC -> NVF" "${MEM[$PLACE:raw_nvf]} / 1024" "$mem_limit" 1 MiB
  record "raw NVF -> JSON / NVF -> ASC" info "$(calc "${MED[$PLACE:raw_json]} / ${MED[$PLACE:raw_asc]}" 2)"
  record "raw JSON -> NVF / ASC -> NVF" info "$(calc "${MED[$PLACE:raw_import]} / ${MED[$PLACE:raw_nvf]}" 2)"
  record "raw peak memory NVF -> JSON" info "$(calc "${MEM[$PLACE:raw_json]} / 1024" 1) MiB"
  goal "raw peak memory JSON -> NVF" "${MEM[$PLACE:raw_import]} / 1024" "$mem_limit" 1 MiB
  same "raw round trip ASC -> NVF" "$O/raw_nvf.d/raw.NVF" "$D/raw.NVF"
  same "raw round trip JSON -> NVF" "$O/raw_import.d/raw.NVF" "$D/raw.NVF"
}

raw_inputs() {
  D=${DIR[${PLACE_NAMES[0]}]}
  "$BIN/nvmkbench" raw "$RAW_MIB" "$D/raw.NVF" "$D/raw.bin"
  rm "$D/raw.bin"
  "$BIN/nvf2asc" "$D/raw.NVF" "$D/raw.ASC" >"$D/log" || command_failed "nvf2asc raw.NVF" $?
  "$BIN/nvf" export --to json "$D/raw.NVF" >"$D/log" || command_failed "nvf export raw.NVF" $?
  # The hex text basenc decodes: its own, with line breaks when it reads
  # them back, without otherwise.
  basenc --base16 -w72 "$D/raw.NVF" >"$D/raw.hex"
  if ! { basenc -d --base16 "$D/raw.hex" >"$D/raw.back" 2>/dev/null && cmp -s "$D/raw.back" "$D/raw.NVF"; }; then
    echo "  (basenc -d does not take line breaks: the hex text is one line)"
    basenc --base16 -w0 "$D/raw.NVF" >"$D/raw.hex"
  fi
  rm -f "$D/raw.back"
  INPUTS=(raw.NVF raw.ASC raw.hex raw.json)
  printf '\n== raw data: %s MiB in four raw-data records (raw.NVF %s MiB, raw.ASC %s MiB, hex text %s MiB)\n' \
    "$RAW_MIB" "$(mib "$(fsize "$D/raw.NVF")")" "$(mib "$(fsize "$D/raw.ASC")")" "$(mib "$(fsize "$D/raw.hex")")"
}

raw_inputs
in_places raw_place

# --- peaks -------------------------------------------------------------------

P1=$(count "$PEAKS") P2=$(count $((PEAKS * 2)))
run_pk_enc() { "${WRAP[@]}" basenc --base16 -w72 "$D/p1.NVF" >"$O/pk_enc.d/p1.hex"; }
run_pk1_asc() { "${WRAP[@]}" "$BIN/nvf2asc" "$D/p1.NVF" "$O/pk1_asc.d/p1.ASC"; }
run_pk1_nvf() { "${WRAP[@]}" "$BIN/nvf2asc" "$D/p1.ASC" "$O/pk1_nvf.d/p1.NVF"; }
run_pk2_asc() { "${WRAP[@]}" "$BIN/nvf2asc" "$D/p2.NVF" "$O/pk2_asc.d/p2.ASC"; }
run_pk2_nvf() { "${WRAP[@]}" "$BIN/nvf2asc" "$D/p2.ASC" "$O/pk2_nvf.d/p2.NVF"; }
run_pk_json() { "${WRAP[@]}" "$BIN/nvf" export --to json -o "$O/pk_json.d" "$D/p1.NVF"; }
run_pk_import() { "${WRAP[@]}" "$BIN/nvf" import -o "$O/pk_import.d" "$D/p1.json"; }
run_pk_csv() { "${WRAP[@]}" "$BIN/nvf" export --to csv -o "$O/pk_csv.d" "$D/p1.NVF"; }

peaks_place() {
  local half
  half="$(fsize "$D/p2.NVF") / 2 / 1048576"  # MiB
  peak_kib pk2_asc
  peak_kib pk2_nvf
  peak_kib pk_import
  side_by_side pk_enc pk1_asc pk1_nvf pk2_asc pk2_nvf pk_json pk_import pk_csv
  time_line pk_enc "basenc --base16 -w72 p1.NVF"
  time_line pk1_asc "nvf2asc p1.NVF ($P1 peaks, NVF -> ASC)"
  time_line pk1_nvf "nvf2asc p1.ASC ($P1 peaks, ASC -> NVF)"
  time_line pk2_asc "nvf2asc p2.NVF ($P2 peaks, NVF -> ASC)"
  time_line pk2_nvf "nvf2asc p2.ASC ($P2 peaks, ASC -> NVF)"
  time_line pk_json "nvf export --to json p1.NVF"
  time_line pk_import "nvf import p1.json"
  time_line pk_csv "nvf export --to csv p1.NVF"
  goal "$P1 peaks NVF -> ASC / basenc" "${MED[$PLACE:pk1_asc]} / ${MED[$PLACE:pk_enc]}" 1.5 2
  goal "$P1 peaks ASC -> NVF / basenc" "${MED[$PLACE:pk1_nvf]} / ${MED[$PLACE:pk_enc]}" 2.5 2
  goal "$P2 / $P1 peaks NVF -> ASC" "${MED[$PLACE:pk2_asc]} / ${MED[$PLACE:pk1_asc]}" 2.05 2
  goal "$P2 / $P1 peaks ASC -> NVF" "${MED[$PLACE:pk2_nvf]} / ${MED[$PLACE:pk1_nvf]}" 2.05 2
  goal "$P2 peaks peak memory NVF -> ASC" "${MEM[$PLACE:pk2_asc]} / 1024" "$half" 1 MiB
  goal "$P2 peaks peak memory ASC -> NVF" "${MEM[$PLACE:pk2_nvf]} / 1024" "$half" 1 MiB
  goal "$P1 peaks NVF -> JSON / NVF -> ASC" "${MED[$PLACE:pk_json]} / ${MED[$PLACE:pk1_asc]}" 1.2 2
  goal "$P1 peaks JSON -> NVF / NVF -> ASC" "${MED[$PLACE:pk_import]} / ${MED[$PLACE:pk1_asc]}" 1.5 2
  goal "$P1 peaks NVF -> CSV / NVF -> ASC" "${MED[$PLACE:pk_csv]} / ${MED[$PLACE:pk1_asc]}" 1.0 2
  goal "$P1 peaks peak memory JSON -> NVF" "${MEM[$PLACE:pk_import]} / 1024" 64 1 MiB
  same "$P1 peaks round trip JSON -> NVF" "$O/pk_import.d/p1.NVF" "$D/p1.NVF"
}

peaks_inputs() {
  D=${DIR[${PLACE_NAMES[0]}]}
  "$BIN/nvmkbench" peaks "$PEAKS" "$D/p1.NVF"
  "$BIN/nvmkbench" peaks $((PEAKS * 2)) "$D/p2.NVF"
  "$BIN/nvf2asc" "$D/p1.NVF" "$D/p1.ASC" >"$D/log" || command_failed "nvf2asc p1.NVF" $?
  "$BIN/nvf2asc" "$D/p2.NVF" "$D/p2.ASC" >"$D/log" || command_failed "nvf2asc p2.NVF" $?
  "$BIN/nvf" export --to json "$D/p1.NVF" >"$D/log" || command_failed "nvf export p1.NVF" $?
  INPUTS=(p1.NVF p1.ASC p2.NVF p2.ASC p1.json)
  printf '\n== peaks: %s and %s (p1.NVF %s MiB, p1.ASC %s MiB, p1.json %s MiB, p2.NVF %s MiB, p2.ASC %s MiB)\n' \
    "$P1" "$P2" "$(mib "$(fsize "$D/p1.NVF")")" "$(mib "$(fsize "$D/p1.ASC")")" "$(mib "$(fsize "$D/p1.json")")" \
    "$(mib "$(fsize "$D/p2.NVF")")" "$(mib "$(fsize "$D/p2.ASC")")"
}

peaks_inputs
in_places peaks_place

# --- archive -----------------------------------------------------------------

run_arch_convert() { "$BIN/nvf" convert -j2 -o "$O/arch_convert.d" "$D/archive"; }
run_arch_cp() { cp -r "$D/archive" "$O/arch_cp.d/"; }

arch_place() {
  # Warm: every input read once before the runs.
  find "$D/archive" -type f -exec cat {} + >/dev/null
  side_by_side arch_convert arch_cp
  local n
  n=$(find "$O/arch_convert.d" -name '*.ASC' | wc -l)
  ((n == FILES)) || { echo "bench/run.sh: nvf convert wrote $n of $FILES outputs" >&2; exit 1; }
  time_line arch_convert "nvf convert -j2 ($FILES copies of the sample)"
  time_line arch_cp "cp -r ($FILES copies of the sample)"
  record "archive convert, files/s" info "$(calc "$FILES / (${MED[$PLACE:arch_convert]} / 1e6)" 0)"
  goal "archive convert -j2 / cp -r" "${MED[$PLACE:arch_convert]} / ${MED[$PLACE:arch_cp]}" 2 2
}

D=${DIR[${PLACE_NAMES[0]}]}
"$BIN/nvmkbench" archive "$FILES" samples/sample.NVF "$D/archive" || command_failed "nvmkbench archive" $?
INPUTS=(archive)
printf '\n== archive: %d copies of samples/sample.NVF (%s KiB), a hundred a folder\n' "$FILES" \
  "$(calc "$(fsize samples/sample.NVF) / 1024" 1)"
in_places arch_place

# --- small files -------------------------------------------------------------

run_many_convert() { "$BIN/nvf" convert -j2 -o "$O/many_convert.d" "$D/small"; }
run_many_cp() { cp -r "$D/small" "$O/many_cp.d/"; }

many_place() {
  # Warm: every input read once before the runs.
  cat "$D"/small/* >/dev/null
  side_by_side many_convert many_cp
  local n
  n=$(find "$O/many_convert.d" -name '*.ASC' | wc -l)
  ((n == FILES)) || { echo "bench/run.sh: nvf convert wrote $n of $FILES outputs" >&2; exit 1; }
  time_line many_convert "nvf convert -j2 ($FILES files)"
  time_line many_cp "cp -r ($FILES files)"
  record "small files convert, files/s" info "$(calc "$FILES / (${MED[$PLACE:many_convert]} / 1e6)" 0)"
  goal "small files convert -j2 / cp -r" "${MED[$PLACE:many_convert]} / ${MED[$PLACE:many_cp]}" 2 2
}

D=${DIR[${PLACE_NAMES[0]}]}
"$BIN/nvmkbench" small "$FILES" 16 "$D/small" || command_failed "nvmkbench small" $?
INPUTS=(small)
printf '\n== small files: %d files of %s KiB of raw data in one folder\n' "$FILES" \
  "$(calc "$(fsize "$D/small/f00000.NVF") / 1024" 1)"
in_places many_place

# --- small file --------------------------------------------------------------

run_small_nvf2asc() {
  local i
  for ((i = 0; i < LOOP; i++)); do "$BIN/nvf2asc" "$D/sample.NVF" "$O/small_nvf2asc.d/$i.ASC" || return; done
}
run_small_cp() {
  local i
  for ((i = 0; i < LOOP; i++)); do cp "$D/sample.NVF" "$O/small_cp.d/$i.NVF" || return; done
}

small_place() {
  side_by_side small_nvf2asc small_cp
  time_line small_nvf2asc "$LOOP x nvf2asc sample.NVF"
  time_line small_cp "$LOOP x cp sample.NVF"
  record "small file nvf2asc, ms a file" info "$(calc "${MED[$PLACE:small_nvf2asc]} / $LOOP / 1000" 2)"
  record "small file cp, ms a file" info "$(calc "${MED[$PLACE:small_cp]} / $LOOP / 1000" 2)"
  goal "small file nvf2asc / cp" "${MED[$PLACE:small_nvf2asc]} / ${MED[$PLACE:small_cp]}" 1.5 2
}

D=${DIR[${PLACE_NAMES[0]}]}
cp samples/sample.NVF "$D/sample.NVF"
INPUTS=(sample.NVF)
printf '\n== small file: loops of %d invocations on samples/sample.NVF (%s KiB)\n' "$LOOP" \
  "$(calc "$(fsize "$D/sample.NVF") / 1024" 1)"
in_places small_place

# --- summary -----------------------------------------------------------------

printf '\n== summary: raw data %s MiB, peaks %s / %s, %s copies of the sample, %s small files, median of %d runs; load average %s at the end\n' \
  "$RAW_MIB" "$P1" "$P2" "$FILES" "$FILES" "$RUNS" "$(load)"
summary_row() { local f='%-36s %-13s' && f+=$(printf ' %%-20s%.0s' "${PLACE_NAMES[@]}") && say "$f" "$@"; }
summary_row figure goal "${PLACE_NAMES[@]}"
for r in "${ROWS[@]}"; do
  cells=()
  for p in "${PLACE_NAMES[@]}"; do cells+=("${CELL[$p|$r]:--}"); done
  summary_row "$r" "${GOAL[$r]}" "${cells[@]}"
done
if ((FAILED)); then echo "a round trip gave other bytes" >&2; fi
exit "$FAILED"
