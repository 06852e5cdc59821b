#!/usr/bin/env bash
# The rebuild of the benchmark estate into a local PostgreSQL server (Unix
# socket) next to the same rebuild into SQLite, alternating, median of RUNS;
# then each report against the server, timed from the command line (process
# start and connect included).
# Usage: bench/run-postgres.sh [COPIES] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
copies=${1:-135} runs=${2:-3}
corpus=${TRELLANT_CORPUS:-$root/../shared/corpus/carddemo}
out=${TRELLANT_BENCH_DIR:-$here/out}
build=$root/build-bench
mkdir -p "$out"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELLANT_BUILD_TESTS=OFF -DTRELLANT_BUILD_GUI=OFF \
  -DTRELLANT_BUILD_BENCH=OFF -DTRELLANT_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target trellant-cli >/dev/null
cli=$build/src/cli/trellant-cli
estate=$out/estate
"$here/make-estate.sh" "$corpus" "$estate" "$copies"
find "$estate" -type f -exec cat {} + >/dev/null

# A throw-away server; as root it runs as the postgres account.
pg=$out/pg bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
rm -rf "$pg"; mkdir -p "$pg"; echo bench-pw > "$pg/pw"
[ "$(id -u)" = 0 ] && chown -R postgres "$pg"
as_pg "$bin/initdb" -D "$pg/data" -A scram-sha-256 --pwfile="$pg/pw" -U postgres >/dev/null
as_pg "$bin/pg_ctl" -D "$pg/data" -o "-p 55499 -k $pg -c listen_addresses=''" -l "$pg/log" -w start >/dev/null
trap 'as_pg "$bin/pg_ctl" -D "$pg/data" -m fast stop >/dev/null' EXIT
PGPASSWORD=bench-pw psql -q -h "$pg" -p 55499 -U postgres -c "CREATE DATABASE xref" >/dev/null
uri="postgresql://postgres@/xref?host=$pg&port=55499"
export TRELLANT_DB_PASSWORD=bench-pw

time_one() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N); awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f\n", b - a}'; }
: > "$out/pg.txt"; : > "$out/lite.txt"
for _ in $(seq "$runs"); do
  rm -f "$out/lite.db"
  time_one "$cli" rebuild "$estate" --db "$out/lite.db" --count-lines >> "$out/lite.txt"
  time_one "$cli" rebuild "$estate" --db "$uri" --count-lines >> "$out/pg.txt"
done
median() { sort -n "$1" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ml=$(median "$out/lite.txt") mp=$(median "$out/pg.txt")
echo "rebuild into SQLite:     median $ml s ($(tr '\n' ' ' < "$out/lite.txt"))"
echo "rebuild into PostgreSQL: median $mp s ($(tr '\n' ' ' < "$out/pg.txt"))"
awk -v l="$ml" -v p="$mp" 'BEGIN {printf "ratio PostgreSQL/SQLite: %.2f\n", p / l}'
prog=$(sqlite3 "$out/lite.db" "select program from coboltable group by program order by count(*) desc limit 1" 2>/dev/null || echo D001COACTUPC)
cpy=$(sqlite3 "$out/lite.db" "select copybook from coboltable group by copybook order by count(*) desc limit 1" 2>/dev/null || echo D001CSMSG01Y)
sub=$(sqlite3 "$out/lite.db" "select subroutine from cobolsubs group by subroutine order by count(*) desc limit 1" 2>/dev/null || echo CSUTLDTC)
for view in "copybooks-of $prog" "programs-using $cpy" "subprograms-of $prog" "callers-of $sub" unused-copybooks \
            duplicate-copybooks line-counts missing-copybooks missing-programs "impact-of $cpy" "callers-closure $sub" \
            "call-tree $prog"; do
  # shellcheck disable=SC2086
  printf '%-40s %s s\n' "$view" "$(time_one "$cli" report $view --db "$uri")"
done
