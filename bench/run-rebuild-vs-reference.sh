#!/usr/bin/env bash
# The rebuild against the least any reader of the same files must spend:
# `trellant-cli rebuild` of the benchmark estate, with and without
# --count-lines, next to the reference reader (bench/reference_reader.cpp:
# each file read once in 256 KiB chunks, line ends counted, one thread) and
# next to ripgrep searching the same files for COPY and CALL lines (its
# default threads), alternating round by round, median of RUNS, warm
# cache; cloc over the same list once. With OLD_CLI set to another build's
# trellant-cli, that one is timed in the same rounds too (before/after).
# Then the peak resident memory of the rebuild (GNU time's %M) on the estate
# and on a folder holding one very large program (BIG_MB of generated COBOL
# lines, 1024 unless given).
# Usage: bench/run-rebuild-vs-reference.sh [COPIES] [RUNS] [BIG_MB]   (135, 5, 1024)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
copies=${1:-135} runs=${2:-5} big_mb=${3:-1024}
corpus=${TRELLANT_CORPUS:-$root/../shared/corpus/carddemo}
out=${TRELLANT_BENCH_DIR:-$here/out}
build=$root/build-bench-views

if ! command -v cloc >/dev/null || ! command -v rg >/dev/null || [ ! -x /usr/bin/time ]; then
  apt-get update -qq && apt-get install -y -qq cloc ripgrep time >/dev/null
fi
mkdir -p "$out"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELLANT_BUILD_TESTS=OFF \
  -DTRELLANT_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target trellant-cli reference_reader >/dev/null
cli=$build/src/cli/trellant-cli reader=$build/bench/reference_reader

estate=$out/estate
"$here/make-estate.sh" "$corpus" "$estate" "$copies"
# The files the rebuild reads, as its own search lists them.
list=$out/rebuild-files.txt
# Programs and copybooks only: the reference reader reads COBOL, and the
# lists of the other kinds (jobs, procedures, ...) follow them.
"$cli" search "$estate" | sed -n '/^Programs found: /,/^Jobs found: /p' |
    grep -v -e '^Programs found: ' -e '^Copybooks found: ' -e '^Jobs found: ' > "$list"
files=$(wc -l < "$list")
bytes=$(xargs -d '\n' stat -c '%s' < "$list" | awk '{s+=$1} END {print s}')

secs() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f\n", b - a}'; }
time_cmd() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N); secs "$t0" "$t1"; }
median() { sort -n "$1" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

"$reader" "$list" >/dev/null # warm the cache
grep_calls() { xargs -d '\n' -a "$list" rg -n -i -e '^.{6} .*\bCOPY\b' -e '\bCALL\b' || true; }
old_cli=${OLD_CLI:-}
: > "$out/t-rebuild.txt"; : > "$out/t-plain.txt"; : > "$out/t-reader.txt"; : > "$out/t-rg.txt"
: > "$out/t-old.txt"; : > "$out/t-old-plain.txt"
for _ in $(seq "$runs"); do
  rm -f "$out/ref.db"*
  time_cmd "$cli" rebuild "$estate" --db "$out/ref.db" --count-lines >> "$out/t-rebuild.txt"
  rm -f "$out/ref.db"*
  time_cmd "$cli" rebuild "$estate" --db "$out/ref.db" >> "$out/t-plain.txt"
  if [ -n "$old_cli" ]; then
    rm -f "$out/ref.db"*
    time_cmd "$old_cli" rebuild "$estate" --db "$out/ref.db" --count-lines >> "$out/t-old.txt"
    rm -f "$out/ref.db"*
    time_cmd "$old_cli" rebuild "$estate" --db "$out/ref.db" >> "$out/t-old-plain.txt"
  fi
  time_cmd "$reader" "$list" >> "$out/t-reader.txt"
  time_cmd grep_calls >> "$out/t-rg.txt"
done
t0=$(date +%s.%N); cloc --quiet --list-file="$list" > "$out/cloc.txt" 2>&1 || true; t1=$(date +%s.%N)
cloc_s=$(secs "$t0" "$t1")
rm -f "$out/ref.db"
/usr/bin/time -f '%M' -o "$out/rss.txt" "$cli" rebuild "$estate" --db "$out/ref.db" --count-lines >/dev/null 2>&1

# One program of BIG_MB: a block of ordinary lines (COPY and CALL among
# them) repeated.
big=$out/estate-one-big-file
rm -rf "$big"; mkdir -p "$big"
perl -e '
  my ($mb) = @ARGV;
  my $block = "";
  for my $i (1 .. 800) {
    my $text = $i % 97 == 0 ? "COPY CUSTREC." : $i % 89 == 0 ? "CALL \x27SUBA\x27 USING WS-A." :
               $i % 7 == 0 ? "*> a comment line" : "MOVE WS-A TO WS-B.";
    $block .= sprintf("%06d     %-62s%8s\n", $i, $text, "");
  }
  my $n = int($mb * 1024 * 1024 / length($block)) + 1;
  print $block for 1 .. $n;
' "$big_mb" > "$big/HUGE.CBL"
printf '       01 CUST-REC PIC X.\n' > "$big/CUSTREC.cpy"
rm -f "$out/big.db"
t0=$(date +%s.%N)
/usr/bin/time -f '%M' -o "$out/rss-big.txt" "$cli" rebuild "$big" --db "$out/big.db" --count-lines >/dev/null 2>&1
t1=$(date +%s.%N)
big_s=$(secs "$t0" "$t1")
big_bytes=$(stat -c '%s' "$big/HUGE.CBL")
rm -rf "$big" "$out/big.db" "$out/ref.db"

mr=$(median "$out/t-rebuild.txt") mf=$(median "$out/t-reader.txt") mp=$(median "$out/t-plain.txt") mg=$(median "$out/t-rg.txt")
echo "estate: $files files, $(awk -v b="$bytes" 'BEGIN {printf "%.1f", b / 1e6}') MB ($copies copies of $corpus); median of $runs, warm cache"
echo "trellant-cli rebuild --count-lines: $mr s ($(tr '\n' ' ' < "$out/t-rebuild.txt"))"
echo "trellant-cli rebuild:               $mp s ($(tr '\n' ' ' < "$out/t-plain.txt"))"
if [ -n "$old_cli" ]; then
  echo "OLD_CLI rebuild --count-lines:      $(median "$out/t-old.txt") s ($(tr '\n' ' ' < "$out/t-old.txt"))"
  echo "OLD_CLI rebuild:                    $(median "$out/t-old-plain.txt") s ($(tr '\n' ' ' < "$out/t-old-plain.txt"))"
fi
echo "reference reader:                   $mf s ($(tr '\n' ' ' < "$out/t-reader.txt"))"
echo "rg COPY|CALL over the same files:   $mg s ($(tr '\n' ' ' < "$out/t-rg.txt"))"
awk -v r="$mr" -v p="$mp" -v f="$mf" -v g="$mg" 'BEGIN {printf "ratios: --count-lines/reference %.2f, /rg %.2f; plain/reference %.2f, /rg %.2f\n", r / f, r / g, p / f, p / g}'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "cloc (once):                        $cloc_s s"
awk -v r="$mr" -v f="$mf" -v c="$cloc_s" 'BEGIN {printf "ratio rebuild/reference: %.2f   cloc/reference: %.2f   cloc/rebuild: %.2f\n", r / f, c / f, c / r}'
awk -v a="$(cat "$out/rss.txt")" -v b="$(cat "$out/rss-big.txt")" -v mb="$(awk -v b="$big_bytes" 'BEGIN {printf "%.0f", b / 1e6}')" -v s="$big_s" \
  'BEGIN {printf "peak RSS of the rebuild: %.1f MB on the estate; %.1f MB on one %s MB program (rebuilt in %.1f s)\n", a / 1024, b / 1024, mb, s}'
