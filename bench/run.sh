#!/usr/bin/env bash
# Conversion benchmark: builds the data files with the project's own code,
# converts them both ways and prints the figures next to basenc on the same
# bytes. Median of 5 runs, warm cache, all files in one folder.
#
#   bench/run.sh [RAW_MIB=256] [PEAKS=1000000]
set -euo pipefail
cd "$(dirname "$0")/.."
MIB=${1:-256}
PEAKS=${2:-1000000}
RUNS=5
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j2 --target nvf2asc nvf nvmkbench >/dev/null
BIN=$PWD/build-bench
W=$(mktemp -d "${TMPDIR:-/tmp}/nvbench.XXXXXX")
trap 'rm -rf "$W"' EXIT

# median of RUNS wall-clock seconds of a command (output discarded)
median() {
  local times=()
  for _ in $(seq $RUNS); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null
    t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(( (RUNS + 1) / 2 ))p"
}

# peak resident memory in KiB
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

echo "== $MIB MiB of random raw data"
"$BIN/nvmkbench" raw "$MIB" "$W/raw.NVF" "$W/raw.bin"
"$BIN/nvf2asc" "$W/raw.NVF" "$W/raw.ASC"
basenc --base16 -w72 "$W/raw.bin" > "$W/raw.hex"
to_asc=$(median "$BIN/nvf2asc" "$W/raw.NVF" "$W/out1.ASC")
enc=$(median sh -c "basenc --base16 -w72 '$W/raw.bin' > '$W/enc.hex'")
to_nvf=$(median "$BIN/nvf2asc" "$W/raw.ASC" "$W/out2.NVF")
dec=$(median sh -c "basenc -d --base16 -w72 '$W/raw.hex' > '$W/dec.bin' 2>/dev/null || basenc -d --base16 '$W/raw.hex' > '$W/dec.bin'")
mem_asc=$(peak_kib "$BIN/nvf2asc" "$W/raw.NVF" "$W/out1.ASC")
mem_nvf=$(peak_kib "$BIN/nvf2asc" "$W/raw.ASC" "$W/out2.NVF")
cmp -s "$W/out2.NVF" "$W/raw.NVF" && same=yes || same=NO
raw_kib=$(( MIB * 1024 ))
printf 'NVF -> ASC  %8.3f s   basenc --base16 -w72     %8.3f s   ratio %.2f (target <= 1)\n' "$to_asc" "$enc" "$(echo "$to_asc / $enc" | bc -l)"
printf 'ASC -> NVF  %8.3f s   basenc -d --base16 / 2   %8.3f s   ratio %.2f (target <= 1)\n' "$to_nvf" "$(echo "$dec / 2" | bc -l)" "$(echo "$to_nvf / ($dec / 2)" | bc -l)"
printf 'peak memory NVF -> ASC %.2f x raw, ASC -> NVF %.2f x raw (target < 1.5)\n' "$(echo "$mem_asc / $raw_kib" | bc -l)" "$(echo "$mem_nvf / $raw_kib" | bc -l)"
echo "round trip gives the same NVF bytes: $same"
# The JSON form of the same file (nvf), next to nvf2asc's times.
rm -f "$W"/out* "$W"/enc.hex "$W"/dec.bin "$W/raw.hex"
to_json=$(median "$BIN/nvf" export --to json --force "$W/raw.NVF")
mkdir -p "$W/imp"
from_json=$(median "$BIN/nvf" import --force -o "$W/imp" "$W/raw.json")
mem_json=$(peak_kib "$BIN/nvf" export --to json --force "$W/raw.NVF")
mem_imp=$(peak_kib "$BIN/nvf" import --force -o "$W/imp" "$W/raw.json")
cmp -s "$W/imp/raw.NVF" "$W/raw.NVF" && same=yes || same=NO
printf 'NVF -> JSON %8.3f s (%.2f x NVF -> ASC), JSON -> NVF %8.3f s (%.2f x ASC -> NVF)\n' "$to_json" "$(echo "$to_json / $to_asc" | bc -l)" "$from_json" "$(echo "$from_json / $to_nvf" | bc -l)"
printf 'peak memory NVF -> JSON %.2f x raw, JSON -> NVF %.2f x raw\n' "$(echo "$mem_json / $raw_kib" | bc -l)" "$(echo "$mem_imp / $raw_kib" | bc -l)"
echo "JSON round trip gives the same NVF bytes: $same"
rm -rf "$W"/raw.* "$W/imp"

echo "== peaks"
"$BIN/nvmkbench" peaks "$PEAKS" "$W/p1.NVF"
"$BIN/nvmkbench" peaks $((PEAKS * 2)) "$W/p2.NVF"
t1=$(median "$BIN/nvf2asc" "$W/p1.NVF" "$W/p1.ASC")
t2=$(median "$BIN/nvf2asc" "$W/p2.NVF" "$W/p2.ASC")
b1=$(median "$BIN/nvf2asc" "$W/p1.ASC" "$W/p1b.NVF")
b2=$(median "$BIN/nvf2asc" "$W/p2.ASC" "$W/p2b.NVF")
printf '%d peaks NVF -> ASC %.3f s, %d peaks %.3f s, ratio %.2f (target <= 2.2)\n' "$PEAKS" "$t1" $((PEAKS * 2)) "$t2" "$(echo "$t2 / $t1" | bc -l)"
printf '%d peaks ASC -> NVF %.3f s, %d peaks %.3f s, ratio %.2f (target <= 2.2)\n' "$PEAKS" "$b1" $((PEAKS * 2)) "$b2" "$(echo "$b2 / $b1" | bc -l)"
