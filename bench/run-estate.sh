#!/usr/bin/env bash
# The estate reports (started-by, steps-of, entry-points, unreachable-programs,
# users-of, crud, resources, unresolved-data) as whole `trellant-cli report`
# processes on a synthetic database of the size bench/run-views.sh uses:
# 400,000 programs, a million coboltable and a million cobolsubs rows, and
# side tables at that scale: 20,000 job steps, 60,000 DD data sets, 2,000
# transactions, 1,000 CICS files and 100,000 programdata rows. The rows are
# made by SQL (sqlite3) after an empty rebuild has created the tables and
# their indexes, so that the reports read an indexed database as after a
# real rebuild. Each report: median wall time of RUNS runs, in ms.
# Usage: bench/run-estate.sh [RUNS]   (default 5; needs sqlite3)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
runs=${1:-5}
out=${TRELLANT_BENCH_DIR:-$here/out}
cli=${TRELLANT_CLI:-$root/build/src/cli/trellant-cli}
db=$out/estate.db
mkdir -p "$out" "$out/empty"
rm -f "$db"
"$cli" rebuild "$out/empty" --db "$db" --quiet

sqlite3 "$db" <<'SQL'
PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 399999)
INSERT INTO sourcefile (name, path, kind, bytes) SELECT printf('P%06d', i), printf('/src/P%06d.cbl', i), 'program', 1000 FROM n;
-- Two or three calls a program, mostly of programs after it (batch chains),
-- some of a few shared subprograms (the estate's utilities).
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999999)
INSERT INTO cobolsubs (program, subroutine, codeline)
SELECT printf('P%06d', i % 400000),
       CASE WHEN i % 10 = 0 THEN printf('P%06d', (i / 10) % 200)
            ELSE printf('P%06d', min(399999, (i % 400000) + 1 + (i * 7) % 40)) END,
       i % 3000 FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999999)
INSERT INTO coboltable (program, copybook, codeline, copy_type)
SELECT printf('P%06d', i % 400000), printf('C%05d', (i * 13) % 30000), i % 3000, 'COPY' FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 29999)
INSERT INTO copytable (copybooks) SELECT printf('C%05d', i) FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999)
INSERT INTO jobsteps (job, member, step, procstep, proc, program, started_by, source, codeline)
SELECT printf('J%05d', i / 5), printf('J%05d', i / 5), printf('STEP%d', i % 5 + 1), '', '',
       CASE WHEN i % 5 = 4 THEN 'IDCAMS' ELSE printf('P%06d', (i * 97) % 400000) END, 'pgm',
       printf('/jcl/J%05d.jcl', i / 5), i % 5 * 10 + 3 FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 59999)
INSERT INTO jobdatasets (job, member, step, procstep, ddname, dsn, disp, source, codeline)
SELECT printf('J%05d', i / 15), printf('J%05d', i / 15), printf('STEP%d', (i / 3) % 5 + 1), '',
       printf('DD%d', i % 3),
       CASE WHEN i % 3 = 2 THEN printf('AWS.GDG%04d(+1)', i % 5000) ELSE printf('AWS.DATA%04d', i % 5000) END,
       CASE WHEN i % 3 = 2 THEN 'NEW' ELSE 'SHR' END, printf('/jcl/J%05d.jcl', i / 15), i % 15 + 4 FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999)
INSERT INTO transactions (transid, program, grp, source, codeline)
SELECT printf('T%03d', i), printf('P%06d', (i * 191) % 400000), 'GRP', '/csd/defs.csd', i FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999)
INSERT INTO cicsfiles (file, dsn, grp, source, codeline)
SELECT printf('F%04d', i), printf('AWS.DATA%04d', i), 'GRP', '/csd/defs.csd', i FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999)
INSERT INTO programdata (program, kind, resource, operation, verb, resolved_by, codeline, in_copybook, copybook_line)
SELECT printf('P%06d', (i * 4) % 400000),
       CASE i % 5 WHEN 0 THEN 'table' WHEN 1 THEN 'file' WHEN 2 THEN 'cics-file' WHEN 3 THEN 'queue' ELSE 'map' END,
       CASE i % 5 WHEN 0 THEN printf('TBL%04d', i % 2000) WHEN 1 THEN printf('DD%d', i % 3)
                  WHEN 2 THEN printf('F%04d', i % 1000) WHEN 3 THEN printf('Q%03d', i % 500)
                  ELSE printf('M%03d', i % 500) END,
       CASE i % 4 WHEN 0 THEN 'read' WHEN 1 THEN 'update' WHEN 2 THEN 'create' ELSE 'delete' END,
       'VERB', CASE WHEN i % 1000 = 0 THEN 'unresolved' ELSE 'literal' END, i % 3000, NULL, NULL FROM n;
COMMIT;
ANALYZE;
SQL

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
time_report() {
  local label=$1
  shift
  local times=() i start end rows
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    rows=$("$cli" report "$@" --db "$db" 2>&1 >/dev/null | tail -1 || true)
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  printf '| %-40s | %-18s | %6s |\n' "$label" "$rows" "$(printf '%s\n' "${times[@]}" | median)"
}

echo "| report | answer | ms |"
echo "|---|---|---|"
time_report "started-by P000150 (a shared utility)" started-by P000150
time_report "started-by P200000" started-by P200000
time_report "steps-of J01234" steps-of J01234
time_report "entry-points" entry-points
time_report "unreachable-programs" unreachable-programs
time_report "users-of TBL0040" users-of TBL0040
time_report "users-of AWS.DATA0042" users-of AWS.DATA0042
time_report "users-of AWS.GDG0044" users-of AWS.GDG0044
time_report "users-of AWS.GDG0044(+1)" users-of "AWS.GDG0044(+1)"
time_report "crud" crud
time_report "resources" resources
time_report "resources table" resources table
time_report "unresolved-data" unresolved-data
time_report "missing-programs (reads the whole graph)" missing-programs
rm -f "$db"
