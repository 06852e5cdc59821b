#!/usr/bin/env bash
# Rebuild benchmark: trellant-cli rebuild --count-lines on a large estate,
# next to cat and cloc on the same files, all in one run with a warm cache.
# Usage: bench/run.sh [COPIES]   (default 135 copies of the corpus: 14,310 files, 305 MB)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
copies=${1:-135}
corpus=${TRELLANT_CORPUS:-$root/../shared/corpus/carddemo}
out=${TRELLANT_BENCH_DIR:-$here/out}
build=$root/build-bench

if ! command -v cloc >/dev/null || [ ! -x /usr/bin/time ]; then
  apt-get update -qq && apt-get install -y -qq cloc time >/dev/null
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELLANT_BUILD_TESTS=OFF -DTRELLANT_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target trellant-cli >/dev/null
cli=$build/src/cli/trellant-cli

mkdir -p "$out"
estate=$out/estate
"$here/make-estate.sh" "$corpus" "$estate" "$copies"

list=$out/files.txt
find "$estate" -type f \( -iname '*.cbl' -o -iname '*.cob' -o -iname '*.pco' -o -iname '*.cpy' \) > "$list"
files=$(wc -l < "$list")
bytes=$(xargs -d '\n' stat -c '%s' < "$list" | awk '{s+=$1} END {print s}')
mb=$(awk -v b="$bytes" 'BEGIN {printf "%.1f", b / 1e6}')

now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", b - a}'; }

# Warm the cache, then time cat over the same files.
xargs -d '\n' cat < "$list" > /dev/null
t0=$(now); xargs -d '\n' cat < "$list" > /dev/null; t1=$(now)
cat_s=$(secs "$t0" "$t1")

db=$out/bench.db
rm -f "$db"
t0=$(now)
/usr/bin/time -f '%M' -o "$out/rss.txt" "$cli" rebuild "$estate" --db "$db" --count-lines > "$out/rebuild.txt" 2> /dev/null
t1=$(now)
tr_s=$(secs "$t0" "$t1")
rss_mb=$(awk '{printf "%.1f", $1 / 1024}' "$out/rss.txt")
rows=$(sed -n 's/.*rows: linecounter \([0-9]*\), copytable \([0-9]*\), coboltable \([0-9]*\), cobolsubs \([0-9]*\).*/\1 \2 \3 \4/p' "$out/rebuild.txt" | awk '{print $1+$2+$3+$4}')
read_bytes=$(sed -n 's/.* \([0-9]*\) bytes read.*/\1/p' "$out/rebuild.txt")

t0=$(now); cloc --quiet --skip-uniqueness "$estate" > "$out/cloc.txt" 2>&1 || true; t1=$(now)
cloc_s=$(secs "$t0" "$t1")

# One more run with a 90 MB program and a 50 MB one-line file: peak memory may
# hold the longest line once, and nothing more of the files.
big=$out/estate-big
rm -rf "$big"; mkdir -p "$big"
awk 'BEGIN { for (i = 0; i < 1250000; i++) printf "%06d     MOVE WS-A TO WS-B.                                          \n", i % 1000000 }' > "$big/HUGE.CBL"
head -c 50000000 /dev/zero | tr '\0' 'x' > "$big/ONELINE.CBL"
/usr/bin/time -f '%M' -o "$out/rss-big.txt" "$cli" rebuild "$big" --db "$out/big.db" --count-lines > /dev/null 2>&1
rss_big=$(awk '{printf "%.1f", $1 / 1024}' "$out/rss-big.txt")

awk -v files="$files" -v mb="$mb" -v rows="$rows" -v rb="$read_bytes" -v tr="$tr_s" -v cat="$cat_s" -v cloc="$cloc_s" \
    -v rss="$rss_mb" -v rssbig="$rss_big" 'BEGIN {
  printf "estate:            %d files, %.1f MB\n", files, mb
  printf "trellant rebuild:  %.3f s  %.0f files/s  %.1f MB/s (estate)  %.1f MB/s (bytes read: %.1f MB)  %.0f rows/s (%d rows)\n", tr, files / tr, mb / tr, rb / 1e6 / tr, rb / 1e6, rows / tr, rows
  printf "cat:               %.3f s  %.1f MB/s\n", cat, mb / cat
  printf "cloc:              %.3f s  %.1f MB/s\n", cloc, mb / cloc
  printf "ratios:            trellant/cat time %.2f   cloc/trellant time %.1f (trellant is %.1fx cloc)\n", tr / cat, cloc / tr, cloc / tr
  printf "peak RSS:          %.1f MB on the estate; %.1f MB on a 90 MB program plus a 50 MB single-line file\n", rss, rssbig
}'
