#pragma once
// A small estate written straight into the side tables the rebuild fills
// from jobs, CICS definitions and the programs' statements, for the tests
// of the estate reports (reports/Estate.h). The rows, and what each report
// must give for them, are worked out by hand:
//
// Programs found (sourcefile): MAINB SUBX SUBY LEAF ONLN1 ONLSUB ERRLOG
// LINKED DEAD1 DEAD2 CYCA CYCB QCALLED.
// CALLs (cobolsubs): MAINB > SUBX (10), SUBX > SUBY (20), SUBY > "LEAF
// 000300" (30), SUBY > SUBX (31: a cycle), ONLN1 > ONLSUB (5), DEAD1 > DEAD2
// (7), CYCA > CYCB (1), CYCB > CYCA (2), ONLN1 > "QCALLED' END-CAL" (6, as
// the line rule keeps CALL 'QCALLED' END-CALL.). ONLSUB copies ERRCPY, which CALLs
// ERRLOG (copybookrefs). The statement-level reading (programcalls) has the
// same calls, ONLSUB > ERRLOG read through ERRCPY, and ONLN1 LINK LINKED,
// which only --all-calls follows, and an unresolved data name.
//
// Jobs (jobsteps, in step order):
//   PAYJOB (member PAYJOB1): STEP1 MAINB; STEP2 runs procedure PAYPROC whose
//   step PS1 runs IDCAMS (line 2 of the procedure, before the job's lines);
//   STEP3 MISSPGM (not in the estate); STEP4 runs SUBY under TSO; STEP5 a
//   symbol without a value.
//   NIGHTLY (member NIGHT): STEP01 the IMS region controller with MAINB.
// Transactions: TRN1 > ONLN1, TRN2 > GONEPGM (not in the estate).
// Data sets (jobdatasets): PAYJOB1's JOBLIB LOAD.LIB; STEP1 INFILE
// AWS.ACCT.DATA SHR, OUTFILE AWS.GDG.OUT(+1) NEW; STEP2.PS1 SYSIN AWS.CTL;
// NIGHT STEP01 GDGIN AWS.GDG.OUT(0), MASTER AWS.GDG.OUT.G0001V00, OTHER
// AWS.GDG.OUTPUT (a longer name, not a generation).
// CICS files: ACCTFIL on AWS.ACCT.DATA.
// programdata: SUBY reads INFILE (40) and writes OUTFILE (41); DEAD1 reads
// INFILE too (no step runs it); LEAF reads GDGIN (5) and OTHER (6); MAINB
// reads (50) and updates (51, in copybook SQLCPY line 7) table CUSTOMER,
// ONLSUB deletes from it (70); ONLN1 reads CICS file ACCTFIL (60), sends map
// set MAPSET1 (61), writes queue TSQ1 (62), starts TRN2 (63) and writes a
// queue named by data name WS-QNAME, unresolved (64).
#include <QString>

namespace trellant {
class Database;
}

namespace testsupport {

// Writes the estate into the tables of an open database that has them.
void writeEstate(trellant::Database &db);
// The four tables and the estate in a new SQLite file; with `entryPoints`
// false no job step and no transaction.
[[nodiscard]] bool writeEstateFile(const QString &file, bool entryPoints = true);

} // namespace testsupport
