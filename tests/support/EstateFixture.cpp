/*
 * Fills a database with a hand-made estate of programs, calls, jobs, data sets and data accesses
 * whose rows refer to each other by name and line. writeRows does the work through one RowWriter,
 * and the two public functions differ in who owns the database: writeEstate uses an open one,
 * writeEstateFile opens and closes its own. Both commit after writeRows has flushed. A changed
 * name or line usually has to change in several tables at once, because the links between them
 * exist only as equal values.
 */
#include "EstateFixture.h"

#include "db/Database.h"
#include "db/RowWriter.h"
#include "db/Schema.h"
#include "db/SideTables.h"
#include "db/TableRegistry.h"

namespace testsupport {

namespace {

// Leaves the commit to the caller. Without entryPoints the job steps and transactions are left
// out, but everything else, data sets included, is still written.
void writeRows(trellant::Database &db, bool entryPoints)
{
    using trellant::tables::IndexOf;
    trellant::RowWriter w(db);
    for (const char *p :
         {"MAINB", "SUBX", "SUBY", "LEAF", "ONLN1", "ONLSUB", "ERRLOG", "LINKED", "DEAD1", "DEAD2", "CYCA", "CYCB",
          "QCALLED"})
        w.sourceFile(QString::fromLatin1(p), QStringLiteral("/src/%1.cbl").arg(QLatin1String(p)),
                     trellant::sql::kSourceKindProgram, 100);
    const struct {
        const char *from, *to;
        int line;
    } calls[] = {{"MAINB", "SUBX", 10}, {"SUBX", "SUBY", 20},   {"SUBY", "LEAF     000300", 30},
                 {"SUBY", "SUBX", 31},  {"ONLN1", "ONLSUB", 5}, {"DEAD1", "DEAD2", 7},
                 {"CYCA", "CYCB", 1},   {"CYCB", "CYCA", 2},
                 // CALL 'QCALLED' END-CALL. as the line rule keeps it: up to the
                 // full stop, less the first and the last character.
                 {"ONLN1", "QCALLED' END-CAL", 6}};
    // Each entry goes in twice: as the raw text that the line rule keeps, and as a statement-level
    // call cut at the first space. "LEAF     000300" is thus stored whole by call() and as LEAF by
    // programCall().
    for (const auto &c : calls) {
        w.call(QString::fromLatin1(c.from), QString::fromLatin1(c.to), c.line);
        w.programCall(QString::fromLatin1(c.from), QString::fromLatin1(c.to).section(QLatin1Char(' '), 0, 0), c.line,
                      QStringLiteral("CALL"), QStringLiteral("literal"), {}, 0);
    }
    w.copybook(QStringLiteral("ERRCPY"));
    w.copybook(QStringLiteral("SQLCPY"));
    w.include(QStringLiteral("ONLSUB"), QStringLiteral("ERRCPY"), 3, QStringLiteral("COPY"));
    w.include(QStringLiteral("MAINB"), QStringLiteral("SQLCPY"), 51, QStringLiteral("COPY"));
    w.copybookRef(QStringLiteral("ERRCPY"), QStringLiteral("ERRLOG"), 4, QStringLiteral("CALL"));
    w.programCall(QStringLiteral("ONLSUB"), QStringLiteral("ERRLOG"), 3, QStringLiteral("CALL"),
                  QStringLiteral("literal"), QStringLiteral("ERRCPY"), 4);
    w.programCall(QStringLiteral("ONLN1"), QStringLiteral("LINKED"), 8, QStringLiteral("LINK"),
                  QStringLiteral("literal"), {}, 0);
    w.programCall(QStringLiteral("ONLN1"), QStringLiteral("WS-PGM"), 9, QStringLiteral("XCTL"),
                  QStringLiteral("unresolved"), {}, 0);

    if (entryPoints) {
        const int steps = IndexOf(u"jobsteps");
        const QString job = QStringLiteral("/jcl/PAYJOB1.jcl"), proc = QStringLiteral("/proc/PAYPROC.prc");
        // job, member, step, procstep, proc, program, started_by, source, codeline
        w.row(steps, {"PAYJOB", "PAYJOB1", "STEP1", "", "", "MAINB", "pgm", job, 3});
        // The line counts within the procedure, not the job. Sorting PAYJOB by line alone would
        // put this step (2) before STEP1 (3), so the row shows whether step order is really kept.
        w.row(steps, {"PAYJOB", "PAYJOB1", "STEP2", "PS1", "PAYPROC", "IDCAMS", "pgm", proc, 2});
        w.row(steps, {"PAYJOB", "PAYJOB1", "STEP3", "", "", "MISSPGM", "pgm", job, 9});
        w.row(steps, {"PAYJOB", "PAYJOB1", "STEP4", "", "", "SUBY", "tso", job, 12});
        w.row(steps, {"PAYJOB", "PAYJOB1", "STEP5", "", "", "&PGM", "unresolved", job, 15});
        w.row(steps, {"NIGHTLY", "NIGHT", "STEP01", "", "", "MAINB", "ims", QStringLiteral("/jcl/NIGHT.jcl"), 4});
        const int trans = IndexOf(u"transactions");
        w.row(trans, {"TRN1", "ONLN1", "GRP1", "/csd/defs.csd", 10});
        w.row(trans, {"TRN2", "GONEPGM", "GRP1", "/csd/defs.csd", 11});
    }
    // Written even without entryPoints, so these rows can name steps that have no jobsteps row.
    const int dds = IndexOf(u"jobdatasets");
    // job, member, step, procstep, ddname, dsn, disp, source, codeline
    w.row(dds, {"PAYJOB", "PAYJOB1", "", "", "JOBLIB", "LOAD.LIB", "SHR", "/jcl/PAYJOB1.jcl", 2});
    // SUBY reads INFILE though this step runs MAINB: the data set is reached through the calls
    // MAINB > SUBX > SUBY.
    w.row(dds, {"PAYJOB", "PAYJOB1", "STEP1", "", "INFILE", "AWS.ACCT.DATA", "SHR", "/jcl/PAYJOB1.jcl", 4});
    w.row(dds, {"PAYJOB", "PAYJOB1", "STEP1", "", "OUTFILE", "AWS.GDG.OUT(+1)", "NEW", "/jcl/PAYJOB1.jcl", 5});
    w.row(dds, {"PAYJOB", "PAYJOB1", "STEP2", "PS1", "SYSIN", "AWS.CTL", "SHR", "/proc/PAYPROC.prc", 3});
    // This row and the next name generations of AWS.GDG.OUT, as does OUTFILE above with (+1).
    // OTHER only begins with the same letters, so matching by prefix would wrongly take it in.
    w.row(dds, {"NIGHTLY", "NIGHT", "STEP01", "", "GDGIN", "AWS.GDG.OUT(0)", "SHR", "/jcl/NIGHT.jcl", 5});
    w.row(dds, {"NIGHTLY", "NIGHT", "STEP01", "", "MASTER", "AWS.GDG.OUT.G0001V00", "OLD", "/jcl/NIGHT.jcl", 6});
    w.row(dds, {"NIGHTLY", "NIGHT", "STEP01", "", "OTHER", "AWS.GDG.OUTPUT", "SHR", "/jcl/NIGHT.jcl", 7});
    // The same data set as INFILE of STEP1, so one data set is used both by a job and, through
    // ONLN1, online.
    w.row(IndexOf(u"cicsfiles"), {"ACCTFIL", "AWS.ACCT.DATA", "GRP1", "/csd/defs.csd", 20});

    const int data = IndexOf(u"programdata");
    const QVariant none; // NULL: the program's own text
    // program, kind, resource, operation, verb, resolved_by, codeline, in_copybook, copybook_line
    w.row(data, {"SUBY", "file", "INFILE", "read", "READ", "literal", 40, none, none});
    w.row(data, {"SUBY", "file", "OUTFILE", "create", "WRITE", "literal", 41, none, none});
    w.row(data, {"DEAD1", "file", "INFILE", "read", "READ", "literal", 3, none, none});
    w.row(data, {"LEAF", "file", "GDGIN", "read", "READ", "literal", 5, none, none});
    w.row(data, {"LEAF", "file", "OTHER", "read", "READ", "literal", 6, none, none});
    w.row(data, {"MAINB", "table", "CUSTOMER", "read", "SELECT", "literal", 50, none, none});
    w.row(data, {"MAINB", "table", "CUSTOMER", "update", "UPDATE", "literal", 51, "SQLCPY", 7});
    w.row(data, {"ONLSUB", "table", "CUSTOMER", "delete", "DELETE", "literal", 70, none, none});
    w.row(data, {"ONLN1", "cics-file", "ACCTFIL", "read", "READ", "literal", 60, none, none});
    w.row(data, {"ONLN1", "map", "MAPSET1", "send", "SEND MAP", "literal", 61, none, none});
    w.row(data, {"ONLN1", "queue", "TSQ1", "create", "WRITEQ TS", "literal", 62, none, none});
    w.row(data, {"ONLN1", "transaction", "TRN2", "start", "START", "literal", 63, none, none});
    w.row(data, {"ONLN1", "queue", "WS-QNAME", "create", "WRITEQ TS", "unresolved", 64, none, none});
    // Both callers commit as soon as this returns, so the writer has to be flushed first.
    w.flush();
}

} // namespace

// Errors reach the caller as exceptions here, and the database stays open.
void writeEstate(trellant::Database &db)
{
    writeRows(db, true);
    db.commit();
}

bool writeEstateFile(const QString &file, bool entryPoints)
{
    // Any exception, from the open to the close, becomes false, and its text is dropped. The file
    // may then exist with only part of the work done.
    try {
        trellant::Database db;
        trellant::OpenSqliteFile(db, file);
        writeRows(db, entryPoints);
        db.commit();
        db.close();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace testsupport
