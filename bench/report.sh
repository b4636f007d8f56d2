#!/usr/bin/env bash
# Size and peak memory of nvf report on a file of very many peaks: builds a
# sample whose method holds PEAKS peak records (bench/MakeBench.cpp, target
# nvmkbench), writes its page and prints each figure next to its goal, "met"
# or "NOT met".
#
#   bench/report.sh [PEAKS=300000]
#
#   page size       <= 20 MB
#   peak memory     <= 200 MB (maximum resident set of nvf report)
#
# BUILD names the build folder (default build). Exit status 0 when the page
# was written, goals met or not; 1 when nvf report failed.
set -euo pipefail
cd "$(dirname "$0")/.."

PEAKS=${1:-300000}
BUILD=${BUILD:-build}
cmake --build "$BUILD" --target nvf nvmkbench >/dev/null
D=$(mktemp -d "${TMPDIR:-/tmp}/nvf-report-bench.XXXXXX")
trap 'rm -rf "$D"' EXIT

"$BUILD/nvmkbench" peaks "$PEAKS" "$D/peaks.NVF"
/usr/bin/time -f %M -o "$D/mem" "$BUILD/nvf" report -o "$D" "$D/peaks.NVF"

goal() {  # goal WHAT VALUE LIMIT UNIT
  local verdict=met
  awk "BEGIN { exit !($2 > $3) }" && verdict="NOT met"
  printf '%-32s %10s %s (goal <= %s %s): %s\n' "$1" "$2" "$4" "$3" "$4" "$verdict"
}
echo "nvf report of $PEAKS peaks ($(stat -c %s "$D/peaks.NVF") bytes of .NVF)"
goal "page size" "$(awk "BEGIN { printf \"%.2f\", $(stat -c %s "$D/peaks.html") / 1e6 }")" 20 MB
goal "peak memory" "$(awk "BEGIN { printf \"%.1f\", $(tail -n 1 "$D/mem") * 1024 / 1e6 }")" 200 MB
