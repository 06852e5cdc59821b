#!/usr/bin/env bash
# Rebuild time of this checkout against an earlier revision, side by side on
# the same estate with a warm cache: trellant-cli rebuild --count-lines of
# each, alternating, median of RUNS.
# Usage: bench/compare.sh REV [COPIES] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
rev=$1 copies=${2:-135} runs=${3:-5}
corpus=${TRELLANT_CORPUS:-$root/../shared/corpus/carddemo}
out=${TRELLANT_BENCH_DIR:-$here/out}
mkdir -p "$out"

build_cli() { # SOURCE BUILD
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELLANT_BUILD_TESTS=OFF -DTRELLANT_BUILD_GUI=OFF \
    -DTRELLANT_BUILD_BENCH=OFF -DTRELLANT_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$2" --target trellant-cli >/dev/null
}
# A tree and a build of its own per revision: sources unpacked over an older
# build would leave objects the build system thinks are up to date.
sha=$(git -C "$root" rev-parse --short "$rev")
old_src=$out/rev-$sha-src old_build=$out/rev-$sha-build
rm -rf "$old_src" "$old_build"; mkdir -p "$old_src"
git -C "$root" archive "$rev" | tar -x -C "$old_src"
build_cli "$old_src" "$old_build"
build_cli "$root" "$root/build-bench"
old=$old_build/src/cli/trellant-cli new=$root/build-bench/src/cli/trellant-cli

estate=$out/estate
"$here/make-estate.sh" "$corpus" "$estate" "$copies"
find "$estate" -type f -exec cat {} + >/dev/null

time_one() { # CLI DB
  rm -f "$2"
  local t0 t1
  t0=$(date +%s.%N); "$1" rebuild "$estate" --db "$2" --count-lines >/dev/null 2>&1; t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f\n", b - a}'
}
: > "$out/old.txt"; : > "$out/new.txt"
for _ in $(seq "$runs"); do
  time_one "$old" "$out/old.db" >> "$out/old.txt"
  time_one "$new" "$out/new.db" >> "$out/new.txt"
done
median() { sort -n "$1" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mo=$(median "$out/old.txt") mn=$(median "$out/new.txt")
echo "revision $rev: median $mo s  ($(tr '\n' ' ' < "$out/old.txt"))"
echo "this checkout: median $mn s  ($(tr '\n' ' ' < "$out/new.txt"))"
awk -v o="$mo" -v n="$mn" 'BEGIN {printf "ratio this/revision: %.3f\n", n / o}'
