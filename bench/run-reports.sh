#!/usr/bin/env bash
# Whole `trellant-cli report` processes of the largest views on an SQLite
# database (bench_views leaves one of a million rows behind when given a
# file), each next to the sqlite3 shell printing the same statement's rows
# (the least any reader of them spends), alternating round by round, median
# of RUNS, warm cache. With OLD_CLI set to another build's trellant-cli it
# is timed in the same rounds, on OLD_DB when given (a database with that
# build's own indexes) or else on DB. DB may be a postgresql:// URI (the
# password in TRELLANT_DB_PASSWORD); the shell's column is then left out.
# Usage: bench/run-reports.sh DB [RUNS]   (default 7)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
db=$1 runs=${2:-7}
cli=${CLI:-$root/build-bench-views/src/cli/trellant-cli}
old_cli=${OLD_CLI:-} old_db=${OLD_DB:-$1}
out=${TRELLANT_BENCH_DIR:-$here/out}
mkdir -p "$out"
server=; case $db in postgres:*|postgresql:*) server=1 ;; esac
[ -n "$server" ] || command -v sqlite3 >/dev/null || { apt-get update -qq && apt-get install -y -qq sqlite3 >/dev/null; }

# view, name, and the statement the shell prints for it
reports=(
  "programs-using|DFHAID|SELECT program, copybook, codeline, copy_type FROM coboltable WHERE copybook = 'DFHAID' ORDER BY program"
  "callers-of|CEE3ABD|SELECT program, subroutine, codeline FROM cobolsubs WHERE subroutine = 'CEE3ABD' ORDER BY program"
  "callers-of|MVSWAIT|SELECT program, subroutine, codeline FROM cobolsubs WHERE subroutine = 'MVSWAIT' ORDER BY program"
  "unused-copybooks||SELECT * FROM copytable WHERE copybooks NOT IN (SELECT copybook FROM coboltable) ORDER BY copybooks"
  "duplicate-copybooks||SELECT copybooks, COUNT(copybooks) FROM copytable GROUP BY copybooks HAVING COUNT(copybooks) > 1"
  "copybooks-of|COACTUPC-1|SELECT program, copybook, codeline, copy_type FROM coboltable WHERE UPPER(program) = 'COACTUPC-1' ORDER BY program, copybook"
)
secs() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f\n", b - a}'; }
time_cmd() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; t1=$(date +%s.%N); secs "$t0" "$t1"; }
median() { sort -n "$1" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

printf '%-28s %10s %10s %10s %8s\n' "report (median of $runs, ms)" "rows" "this" "old" "sqlite3"
for entry in "${reports[@]}"; do
  IFS='|' read -r view name statement <<< "$entry"
  args=("$view"); [ -n "$name" ] && args+=("$name")
  : > "$out/t-new.txt"; : > "$out/t-old.txt"; : > "$out/t-shell.txt"
  for _ in $(seq "$runs"); do
    time_cmd "$cli" report "${args[@]}" --db "$db" >> "$out/t-new.txt"
    [ -n "$old_cli" ] && time_cmd "$old_cli" report "${args[@]}" --db "$old_db" >> "$out/t-old.txt"
    [ -n "$server" ] || time_cmd sqlite3 "$db" "$statement" >> "$out/t-shell.txt"
  done
  rows=$("$cli" report "${args[@]}" --db "$db" --format csv 2>/dev/null | tail -n +2 | wc -l)
  ms() { awk -v s="$1" 'BEGIN {printf "%.0f", s * 1000}'; }
  old='-'; [ -n "$old_cli" ] && old=$(ms "$(median "$out/t-old.txt")")
  shell='-'; [ -n "$server" ] || shell=$(ms "$(median "$out/t-shell.txt")")
  printf '%-28s %10s %10s %10s %8s\n' "$view $name" "$rows" "$(ms "$(median "$out/t-new.txt")")" "$old" "$shell"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"
