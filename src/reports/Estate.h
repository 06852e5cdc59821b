#pragma once
// The reports about what runs each program and what it touches: the job
// steps and transactions that start a program, a job's steps and data sets,
// the estate's entry points and what none of them reaches, the users of a
// table, file, queue, map, transaction or data set, the CRUD matrix and the
// list of resources. They read the side tables the rebuild fills from the
// jobs, the CICS definitions and the programs' statements (jobsteps,
// jobdatasets, transactions, cicsfiles, programdata; db/TableRegistry.cpp).
//
// Unlike the dependency reports (Dependencies.h) they do not read the whole
// call graph into memory: on a large estate that takes seconds, while these
// questions touch a small part of it. A walk through the calls asks the
// indexed tables for one program's callers or callees at a time and visits
// every program once (so a cycle of calls ends); the walk that keeps each
// program's chain (started-by) goes at most kMaxCallDepth calls deep, the
// others (what a step reaches, unreachable programs) to the end.
//
// Names: a program is compared by its key (common/StoredName.h): a program
// found by its whole member name, a called or started name by its first
// word, upper-cased. Job, step, data set and resource names are stored
// upper-case and compared upper-cased.
#include <QString>
#include <QStringList>

#include "reports/GraphExport.h"
#include "reports/IgnoreList.h"
#include "reports/Views.h"

namespace trellant {

class Database;

namespace estate {

// The longest chain of calls a walk follows.
inline constexpr int kMaxCallDepth = 64;

// Which calls a walk follows: the line rules' (cobolsubs, and CALLs written
// in copybooks through copybookrefs), or every call the statement-level
// reading resolved (programcalls: CALL, LINK, XCTL, data names resolved to
// literals).
enum class Calls { LineRules, All };

// started-by PROGRAM: every job step and transaction that starts PROGRAM
// (depth 0) or a program from which a chain of calls leads to it. Columns:
// kind ("job step" or "transaction"), job (the job or the transaction id),
// member (the job's member; the transaction's group), step, procstep, proc,
// program (the program started), started_by (pgm, tso, ims, ... or cics),
// depth, via (the chain from what `program` calls to PROGRAM, as
// callers-closure shows it), source, codeline. Ordered by depth, then
// program, then kind, job, member and the order of the steps.
ResultSet StartedBy(Database &db, const QString &program, Calls calls);
// The same drawn: the program asked about, the programs of the chains, and a
// node for each job and transaction with an arrow to the program it starts.
deps::Graph StartedByGraph(Database &db, const QString &program, Calls calls);

// steps-of JOB: the steps of the job (by job name or member name) in their
// order, each with the data sets of its DD statements. Columns: job, member,
// step, procstep, proc, program, started_by, ddname, dsn, disp. A step
// without data sets is one row with the last three empty; the job's JOBLIB
// and JOBCAT come first with an empty step.
ResultSet StepsOf(Database &db, const QString &job);
// The same drawn: the job, its steps' programs and their data sets.
deps::Graph StepsOfGraph(Database &db, const QString &job);

// entry-points: every program a job step or transaction starts, with how.
// Columns: program, started_by, starts (how many steps or transactions),
// first (the first of them: MEMBER.STEP or the transaction id), found (yes
// when the estate has the program). Ordered by program, then started_by.
ResultSet EntryPoints(Database &db);

// Whether the estate knows any entry point: a job step or a transaction.
bool HasEntryPoints(Database &db);

// unreachable-programs: the programs found that no entry point reaches
// through calls. Column: program. Ordered by key.
ResultSet UnreachablePrograms(Database &db, Calls calls);

// The programs that job steps and transactions name but the estate lacks,
// with where: columns as missing-programs' (subroutine, callers: how many
// steps and transactions name it, first_call: MEMBER:LINE of the first).
// Those on `ignored` are left out by the caller.
ResultSet MissingStartedPrograms(Database &db);

// Appends to missing-programs' rows those of MissingStartedPrograms that no
// row names already and `ignore` does not leave out.
void AppendMissingStartedPrograms(Database &db, ResultSet &missing, const deps::IgnoreList &ignore);

// What programs touch: for each of `programs` (by key, at most `limit`)
// its tables, files and CICS files, with the operations joined by "/".
struct Touch {
    QString program, kind, resource, operations;
};
QList<Touch> DataTouchedBy(Database &db, const QStringList &programs, int limit = 1000);

// users-of NAME: every program that touches the table, file (ddname), CICS
// file, queue, map set or transaction NAME, and for a data set name the
// programs that reach it through a job step's DD statement or a CICS file
// definition. Columns: program, kind, resource, operation, verb, codeline,
// in_copybook, copybook_line, job, step, ddname, disp, dsn.
ResultSet UsersOf(Database &db, const QString &name, Calls calls);
deps::Graph UsersOfGraph(Database &db, const QString &name, Calls calls);

// Whether a data set name `dsn` as a DD statement writes it is `asked` or,
// for a generation data group's name, one of its generations: X.Y(+1),
// X.Y(0), X.Y(-1), X.Y.G0001V00.
bool DataSetMatches(const QString &asked, const QString &dsn);

// crud: one row per program, kind and resource, with C, R, U and D marked
// "X" and other operations (send, receive, start) named. Columns: program,
// kind, resource, C, R, U, D, other.
ResultSet Crud(Database &db);

// resources [KIND]: every table, file, data set, CICS file, queue, map set
// and transaction, with how many programs touch, read and write it. KIND
// limits it to one kind. Columns: kind, resource, programs, readers,
// writers.
ResultSet Resources(Database &db, const QString &kind);
// The kinds resources takes.
QStringList ResourceKinds();

// unresolved-data: programdata rows the reader could not resolve. Columns:
// program, kind, data_name, operation, verb, codeline, in_copybook,
// copybook_line.
ResultSet UnresolvedData(Database &db);

// Whether `name` is a job, job member, program, transaction, resource or
// data set name of the side tables, for the typo check of the command line.
bool EstateNameIsKnown(Database &db, const QString &name);

// The names worth asking about, for the window's pick lists: programs that
// steps and transactions start or that are called, jobs, and resources and
// data sets; sorted.
QStringList ProgramNames(Database &db);
QStringList JobNames(Database &db);
QStringList ResourceNames(Database &db);

} // namespace estate
} // namespace trellant
