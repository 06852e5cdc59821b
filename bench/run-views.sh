#!/usr/bin/env bash
# Every view, name list and report of the Analyze page, and the dependency
# reports, on about a million coboltable rows, a million cobolsubs rows and
# 300,000 linecounter rows: the rows of a rebuild of the corpus copied with
# a suffix per copy (see bench_views.cpp). Each is timed without the view
# indexes and with them in the same run, median of RUNS; in SQLite always,
# and in a throw-away PostgreSQL server (started as bench/run-postgres.sh
# does) when the server programs are installed.
# Usage: bench/run-views.sh [RUNS]   (default 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
runs=${1:-5}
corpus=${TRELLANT_CORPUS:-$root/../shared/corpus/carddemo}
out=${TRELLANT_BENCH_DIR:-$here/out}
build=$root/build-bench-views
if [ ! -d "$corpus" ]; then
  echo "run-views.sh: the corpus $corpus is missing (set TRELLANT_CORPUS to a folder of COBOL sources)" >&2
  exit 1
fi
mkdir -p "$out"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELLANT_BUILD_TESTS=OFF \
  -DTRELLANT_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target trellant-cli bench_views bench_window >/dev/null
cli=$build/src/cli/trellant-cli bench=$build/bench/bench_views

rm -f "$out/corpus.db"
"$cli" rebuild "$corpus" --db "$out/corpus.db" --count-lines >/dev/null 2>&1
"$bench" "$out/corpus.db" "$out/views.db" "$runs"
# The window on the same rows (the indexes in place, as the table check
# leaves them): first screens, scrolling to the end, resident memory.
echo; echo "The window on these rows:"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_window" --million "$out/views.db"
rm -f "$out/views.db"

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "PostgreSQL: skipped (no server programs under /usr/lib/postgresql)"
  exit 0
fi
pg=$out/pg-views
as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
rm -rf "$pg"; mkdir -p "$pg"; echo bench-pw > "$pg/pw"
[ "$(id -u)" = 0 ] && chown -R postgres "$pg"
as_pg "$bin/initdb" -D "$pg/data" -A scram-sha-256 --pwfile="$pg/pw" -U postgres >/dev/null
as_pg "$bin/pg_ctl" -D "$pg/data" -o "-p 55498 -k $pg -c listen_addresses=''" -l "$pg/log" -w start >/dev/null
trap 'as_pg "$bin/pg_ctl" -D "$pg/data" -m fast stop >/dev/null; rm -rf "$pg"' EXIT
PGPASSWORD=bench-pw psql -q -h "$pg" -p 55498 -U postgres -c "CREATE DATABASE xref" >/dev/null
TRELLANT_DB_PASSWORD=bench-pw "$bench" "$out/corpus.db" "postgresql://postgres@/xref?host=$pg&port=55498" "$runs"
