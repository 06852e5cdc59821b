#include "db/TableRegistry.h"

#include "common/Error.h"
#include "db/Schema.h"

namespace trellant::tables {

namespace {

Column text(const char *name, int length, const char *parameter, bool notNull = false)
{
    return {QLatin1String(name), Type::Text, length, notNull, QLatin1String(parameter)};
}

Column integer(const char *name, const char *parameter)
{
    return {QLatin1String(name), Type::Integer, 0, false, QLatin1String(parameter)};
}

Index index(const char *name, const char *on, const char *include = "")
{
    return {QLatin1String(name), QLatin1String(on), QLatin1String(include)};
}

TableDef fixed(const char *name, const QString &create, const QString &createPostgres, const QString &insert,
               const QStringList &parameters, QList<Index> indexes = {})
{
    TableDef t;
    t.name = QLatin1String(name);
    t.indexes = std::move(indexes);
    t.fixedCreate = create;
    t.fixedCreatePostgres = createPostgres;
    t.fixedInsert = insert;
    t.fixedParameters = parameters;
    return t;
}

TableDef side(const char *name, QList<Column> columns, bool rebuilt = true, QList<Index> indexes = {})
{
    TableDef t;
    t.name = QLatin1String(name);
    t.columns = std::move(columns);
    t.rebuilt = rebuilt;
    t.indexes = std::move(indexes);
    return t;
}

// The estate reports (reports/Estate.h) look a name up in the side tables
// one name at a time while they walk the calls, so each column they look
// up by gets an index; a walk then costs in the rows it meets, not in the
// size of the tables.

QList<TableDef> makeAll()
{
    // DISTINCT name lists read the first column of an index in order; the
    // second column hands "programs using" and "callers of" their rows
    // already in program order, and the columns they carry besides the rest
    // of those views' rows: without them each of the answer's rows was one
    // lookup of the table, three times the time of reading the index (0.17
    // against 0.05 s for 177,430 callers). Rows with equal keys come out
    // of an index in the order they were written, as they come out of a
    // sort of the table; where the carried columns order them otherwise
    // (SQLite), the views put them back (RunView, PagedView), so no view's
    // order changes. The line listing's index is
    // descending as the listing is, so that its equal counts too come in
    // the order they were written; it lets each page of the grid start
    // where the last ended instead of sorting the table again for each
    // page, which made scrolling to the end of 300,000 rows take the
    // square of their number. On PostgreSQL the name columns are in byte order
    // ("C"), and so are UPPER(program) and the indexes built on them, which
    // is what the views compare in (QueryFor).
    QList<TableDef> all {
        fixed("coboltable", sql::kCreateCoboltable, sql::kCreateCoboltablePostgres, sql::kInsertCoboltable,
              {QStringLiteral(":ppro"), QStringLiteral(":pcpy"), QStringLiteral(":pline"), QStringLiteral(":ptyp")},
              {index("trellant_ix_coboltable_program", "program"),
               index("trellant_ix_coboltable_uprogram", "UPPER(program)"),
               index("trellant_ix_coboltable_users", "copybook, program", "codeline, copy_type")}),
        fixed("copytable", sql::kCreateCopytable, sql::kCreateCopytablePostgres, sql::kInsertCopytable,
              {QStringLiteral(":pcopy")}, {index("trellant_ix_copytable_copybooks", "copybooks")}),
        fixed("cobolsubs", sql::kCreateCobolsubs, sql::kCreateCobolsubsPostgres, sql::kInsertCobolsubs,
              {QStringLiteral(":pprog"), QStringLiteral(":psub"), QStringLiteral(":pline")},
              {index("trellant_ix_cobolsubs_program", "program"),
               index("trellant_ix_cobolsubs_uprogram", "UPPER(program)"),
               index("trellant_ix_cobolsubs_callers", "subroutine, program", "codeline")}),
        // The totals sum the programs' and the copybooks' rows apart: an
        // index that holds every column by type gives each sum its own rows
        // alone, read in one stretch, instead of the whole table twice.
        fixed("linecounter", sql::kCreateLinecounter, sql::kCreateLinecounterPostgres, sql::kInsertLinecounter,
              {QStringLiteral(":ppro"), QStringLiteral(":plines"), QStringLiteral(":pcode"), QStringLiteral(":pcmnt"),
               QStringLiteral(":pblank"), QStringLiteral(":ptyp")},
              {index("trellant_ix_linecounter_type",
                     "type, total_lines, code_lines, comment_lines, blank_lines, filename"),
               index("trellant_ix_linecounter_lines", "total_lines DESC")}),

        // One row per listed program and copybook that could be read. `name`
        // is stored the way the other tables store it, so the two can be
        // joined: a program's member name with its case (as
        // coboltable.program), a copybook's member name upper-cased (as
        // copytable.copybooks). `path` is the full path, `kind` is
        // kSourceKindProgram or kSourceKindCopybook (SideTables.h), `bytes`
        // the file size. Without this table a program that neither copies
        // nor calls anything (and was not line-counted) leaves no trace, and
        // a CALL of it would look like a call of a missing program.
        side("sourcefile",
             {text("name", 255, "pname", true), text("path", 4000, "ppath"), text("kind", 10, "pkind"),
              integer("bytes", "pbytes")},
             true, {index("trellant_ix_sourcefile_uname", "UPPER(name)")}),

        // The line rules applied to every catalogued copybook, as coboltable
        // and cobolsubs hold them for programs: nested COPY / EXEC SQL
        // INCLUDE, and CALLs written inside a copybook. `copybook` is the
        // catalogue name (as in copytable), `reference` the name as the rule
        // cut it from the line (upper-case, possibly with trailing sequence
        // numbers), `ref_type` one of kRefTypeCopy, kRefTypeExecSql,
        // kRefTypeCall.
        side("copybookrefs",
             {text("copybook", 28, "pcopy", true), text("reference", 255, "pref"), integer("codeline", "pline"),
              text("ref_type", 10, "ptyp")},
             true,
             {index("trellant_ix_copybookrefs_copybook", "copybook"),
              index("trellant_ix_copybookrefs_reference", "reference, copybook")}),

        // What the statement-level reading of each program finds (analysis/
        // StatementReader.h): every call, including CICS LINK and XCTL and
        // CALLs through a data name resolved to the literals it can hold.
        // `program` is stored as coboltable.program; `codeline` is the
        // program's line of the verb, or of the outermost COPY that brings
        // the statement in from a copybook; then `in_copybook` names the
        // copybook that holds it and `copybook_line` is its line there (NULL
        // / 0 for the program's own text). call_type: CALL, LINK or XCTL;
        // resolved_by: literal, value, move, condition, unresolved (then
        // `target` is the data name), or many (the data name can hold more
        // literals than the reading lists one row each for: `target` is the
        // data name and `literals` their number; NULL on every other row);
        // the texts of CallTypeText and ResolvedByText
        // (analysis/CallResolver.h).
        side("programcalls",
             {text("program", 255, "pprog", true), text("target", 255, "ptarget"), integer("codeline", "pline"),
              text("call_type", 10, "ptyp"), text("resolved_by", 12, "pres"), text("in_copybook", 255, "pincpy"),
              integer("copybook_line", "pcpyline"), integer("literals", "plits")},
             true,
             {index("trellant_ix_programcalls_uprogram", "UPPER(program)"),
              index("trellant_ix_programcalls_target", "target, program")}),

        // Every include the statement-level reading finds, including
        // statements that run over several lines, placed as programcalls'
        // rows are, so that an include nested in copybooks keeps its chain.
        // copy_type: "COPY" or "EXEC SQL", as coboltable.copy_type.
        side("programincludes",
             {text("program", 255, "pprog", true), text("copybook", 255, "pcpy"), integer("codeline", "pline"),
              text("copy_type", 10, "ptyp"), text("in_copybook", 255, "pincpy"), integer("copybook_line", "pcpyline")}),

        // The programs batch jobs start (analysis/jcl): one row per program a
        // job step runs. `job` is the JOB statement's name, `member` the
        // job's member name (job names repeat across members); `step` the
        // job's step; for a step inside a procedure `proc` and `procstep`
        // are the innermost procedure and its step (empty for a direct
        // step). started_by: pgm, tso (RUN PROGRAM in SYSTSIN), ims (the
        // region controller's PARM), unresolved (a symbol without a value)
        // or proc-not-found. `source` and `codeline`: the file and line
        // where the program's name stands. Names upper-case.
        side("jobsteps",
             {text("job", 8, "pjob"), text("member", 255, "pmember"), text("step", 8, "pstep"),
              text("procstep", 8, "pprocstep"), text("proc", 255, "pproc"), text("program", 255, "pprog"),
              text("started_by", 16, "pstarted"), text("source", 4000, "psource"), integer("codeline", "pline")},
             true,
             {index("trellant_ix_jobsteps_program", "program"), index("trellant_ix_jobsteps_job", "job"),
              index("trellant_ix_jobsteps_member", "member")}),

        // Every DD statement of a job step with a data set name, after the
        // job's overrides and symbols; `disp` is the first DISP
        // subparameter (NEW when absent). JOBLIB and JOBCAT have an empty
        // step.
        side("jobdatasets",
             {text("job", 8, "pjob"), text("member", 255, "pmember"), text("step", 8, "pstep"),
              text("procstep", 8, "pprocstep"), text("ddname", 8, "pdd"), text("dsn", 255, "pdsn"),
              text("disp", 8, "pdisp"), text("source", 4000, "psource"), integer("codeline", "pline")},
             true,
             {index("trellant_ix_jobdatasets_dsn", "dsn"), index("trellant_ix_jobdatasets_job", "job"),
              index("trellant_ix_jobdatasets_member", "member")}),

        // CICS resource definitions: DEFINE TRANSACTION and DEFINE FILE, from
        // definition files and from the input of the definitions utility in
        // jobs.
        side("transactions",
             {text("transid", 8, "ptrans"), text("program", 255, "pprog"), text("grp", 8, "pgrp"),
              text("source", 4000, "psource"), integer("codeline", "pline")},
             true, {index("trellant_ix_transactions_program", "program")}),
        side("cicsfiles",
             {text("file", 8, "pfile"), text("dsn", 255, "pdsn"), text("grp", 8, "pgrp"),
              text("source", 4000, "psource"), integer("codeline", "pline")},
             true, {index("trellant_ix_cicsfiles_dsn", "dsn")}),

        // What each program reads and writes, one row per statement and
        // resource, placed as programcalls' rows are. kind: table, file,
        // cics-file, queue, map, transaction; operation: create, read,
        // update, delete, send, receive, start, or unresolved; verb: the
        // statement's verb as written (SELECT, OPEN INPUT, READ, WRITEQ TS,
        // SEND MAP, ...); resolved_by as in programcalls. `resource` is
        // upper case: a table with its qualifier, a file's external name
        // (the ddname of its ASSIGN, or the literal), a CICS file, queue,
        // map set (or map) or transaction. What the reading cannot name is
        // kept, never dropped: resolved_by 'unresolved' says the resource's
        // name is not known, and `resource` is then the data name that holds
        // it (a CICS option never given a literal, an ASSIGN USING data name
        // without one, or the file name of an OPEN that no SELECT assigns);
        // operation 'unresolved' says what the statement does is not known
        // either, which is so only of dynamic SQL (PREPARE, EXECUTE
        // IMMEDIATE of a data name: `resource` is the data name that holds
        // the SQL text, and resolved_by is 'unresolved' too; a literal's
        // statement is read as any other).
        side("programdata",
             {text("program", 255, "pprog", true), text("kind", 12, "pkind"), text("resource", 255, "pres"),
              text("operation", 10, "pop"), text("verb", 20, "pverb"), text("resolved_by", 12, "presby"),
              integer("codeline", "pline"), text("in_copybook", 255, "pincpy"), integer("copybook_line", "pcpyline")},
             true,
             {index("trellant_ix_programdata_resource", "resource, kind"),
              index("trellant_ix_programdata_uprogram", "UPPER(program)"),
              index("trellant_ix_programdata_crud", "program, kind, resource, operation")}),

        // The rebuild record (RebuildState.h): written before the tables are
        // dropped and kept across rebuilds.
        side("rebuildstate",
             {text("state", 10, "pstate", true), text("started", 30, "pstarted"), text("finished", 30, "pfinished")},
             false),
    };
    return all;
}

QString columnType(const Column &c, Protocol protocol)
{
    if (protocol == Protocol::Postgres)
        return c.type == Type::Text ? QStringLiteral("VARCHAR COLLATE \"C\"") : QStringLiteral("BIGINT");
    return c.type == Type::Text ? QStringLiteral("VARCHAR(%1)").arg(c.length) : QStringLiteral("INTEGER");
}

} // namespace

const QList<TableDef> &All()
{
    static const QList<TableDef> all = makeAll();
    return all;
}

int IndexOf(QStringView name)
{
    const QList<TableDef> &all = All();
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i).name == name)
            return i;
    }
    throw Error(QStringLiteral("No table %1 is known.").arg(name));
}

const TableDef &Find(QStringView name)
{
    return All().at(IndexOf(name));
}

QString CreateStatement(const TableDef &t, Protocol protocol)
{
    if (!t.isSideTable())
        return protocol == Protocol::Postgres ? t.fixedCreatePostgres : t.fixedCreate;
    QStringList columns;
    for (const Column &c : t.columns)
        columns << c.name + QLatin1Char(' ') + columnType(c, protocol) +
                       (c.notNull ? QStringLiteral(" NOT NULL") : QString());
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, columns.join(QStringLiteral(", ")));
}

QString DropStatement(const TableDef &t)
{
    return QStringLiteral("DROP TABLE %1 ").arg(t.name.toUpper());
}

QString InsertStatement(const TableDef &t)
{
    if (!t.isSideTable())
        return t.fixedInsert;
    QStringList names;
    for (const Column &c : t.columns)
        names << c.name;
    return QStringLiteral("INSERT INTO %1 (%2) VALUES(%3)")
        .arg(t.name, names.join(QLatin1Char(',')), InsertParameters(t).join(QLatin1Char(',')));
}

QStringList InsertParameters(const TableDef &t)
{
    if (!t.isSideTable())
        return t.fixedParameters;
    QStringList out;
    for (const Column &c : t.columns)
        out << QLatin1Char(':') + c.parameter;
    return out;
}

QString IndexStatement(const TableDef &t, const Index &ix, Protocol protocol)
{
    const QString head = QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 ").arg(ix.name, t.name);
    if (ix.include.isEmpty())
        return head + QStringLiteral("(%1)").arg(ix.on);
    if (protocol == Protocol::Postgres)
        return head + QStringLiteral("(%1) INCLUDE (%2)").arg(ix.on, ix.include);
    return head + QStringLiteral("(%1, %2)").arg(ix.on, ix.include);
}

const QStringList &RetiredIndexes()
{
    // Replaced by the _users and _callers indexes, which carry the rest of
    // their views' columns.
    static const QStringList names {QStringLiteral("trellant_ix_coboltable_copybook"),
                                    QStringLiteral("trellant_ix_cobolsubs_subroutine")};
    return names;
}

} // namespace trellant::tables
