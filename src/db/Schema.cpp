#include "db/Schema.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>

#include "db/Database.h"
#include "db/SideTables.h"

namespace trellant {
namespace {

struct TableDef {
    QString name;
    const QString &create;
    const QString &drop;
};

// Creation order; the drop order differs and is kept separately.
const QList<TableDef> &tables()
{
    static const QList<TableDef> defs {
        {QStringLiteral("coboltable"), sql::kCreateCoboltable, sql::kDropCoboltable},
        {QStringLiteral("copytable"), sql::kCreateCopytable, sql::kDropCopytable},
        {QStringLiteral("cobolsubs"), sql::kCreateCobolsubs, sql::kDropCobolsubs},
        {QStringLiteral("linecounter"), sql::kCreateLinecounter, sql::kDropLinecounter},
    };
    return defs;
}

// Written by every rebuild beside the four, dropped and created with them;
// a database from before they existed gains them at its next table check.
const QList<TableDef> &sideTables()
{
    static const QList<TableDef> defs {
        {QStringLiteral("sourcefile"), sql::kCreateSourcefile, sql::kDropSourcefile},
        {QStringLiteral("copybookrefs"), sql::kCreateCopybookrefs, sql::kDropCopybookrefs},
        {QStringLiteral("programcalls"), sql::kCreateProgramcalls, sql::kDropProgramcalls},
        {QStringLiteral("programincludes"), sql::kCreateProgramincludes, sql::kDropProgramincludes},
    };
    return defs;
}

bool IndexExists(SqlRunner &db, const QString &probe, const QString &name)
{
    return db.probe(probe, name) > 0;
}

} // namespace

const QList<IndexDef> &ViewIndexes()
{
    // DISTINCT name lists read the first column in order; the second column
    // hands "programs using" and "callers of" their rows already in program
    // order. Rows with equal keys come out of an index in the order they
    // were written, as they come out of a sort of the table, so no view's
    // order changes. The line listing gets none: it is read whole, and at
    // 300,000 rows sorting the table is cheaper than fetching each row by
    // an index, while its first rows still come within 100 ms. On
    // PostgreSQL the name columns are in byte order ("C"), and so are
    // UPPER(program) and the indexes built on them, which is what the views
    // compare in (QueryFor).
    static const QList<IndexDef> defs {
        {QStringLiteral("trellant_ix_coboltable_program"), QStringLiteral("coboltable"),
         QStringLiteral("CREATE INDEX IF NOT EXISTS trellant_ix_coboltable_program ON coboltable (program)")},
        {QStringLiteral("trellant_ix_coboltable_uprogram"), QStringLiteral("coboltable"),
         QStringLiteral("CREATE INDEX IF NOT EXISTS trellant_ix_coboltable_uprogram ON coboltable (UPPER(program))")},
        {QStringLiteral("trellant_ix_coboltable_copybook"), QStringLiteral("coboltable"),
         QStringLiteral(
             "CREATE INDEX IF NOT EXISTS trellant_ix_coboltable_copybook ON coboltable (copybook, program)")},
        {QStringLiteral("trellant_ix_cobolsubs_program"), QStringLiteral("cobolsubs"),
         QStringLiteral("CREATE INDEX IF NOT EXISTS trellant_ix_cobolsubs_program ON cobolsubs (program)")},
        {QStringLiteral("trellant_ix_cobolsubs_uprogram"), QStringLiteral("cobolsubs"),
         QStringLiteral("CREATE INDEX IF NOT EXISTS trellant_ix_cobolsubs_uprogram ON cobolsubs (UPPER(program))")},
        {QStringLiteral("trellant_ix_cobolsubs_subroutine"), QStringLiteral("cobolsubs"),
         QStringLiteral(
             "CREATE INDEX IF NOT EXISTS trellant_ix_cobolsubs_subroutine ON cobolsubs (subroutine, program)")},
        {QStringLiteral("trellant_ix_copytable_copybooks"), QStringLiteral("copytable"),
         QStringLiteral("CREATE INDEX IF NOT EXISTS trellant_ix_copytable_copybooks ON copytable (copybooks)")},
    };
    return defs;
}

QString IndexProbeStatementFor(Protocol protocol)
{
    switch (protocol) {
    case Protocol::Sqlite:
        return QStringLiteral("select count(*) as COUNTX from sqlite_master WHERE type='index' AND name=:tname");
    case Protocol::Postgres:
        return QStringLiteral(
            "select count(*) as COUNTX from pg_indexes where schemaname = current_schema() "
            "and indexname = :tname");
    case Protocol::Oracle:
    case Protocol::None: break;
    }
    return {};
}

void EnsureIndexes(SqlRunner &db)
{
    const QString probe = IndexProbeStatementFor(db.protocol());
    if (probe.isEmpty())
        return;
    bool created = false;
    for (const IndexDef &ix : ViewIndexes()) {
        // Asked first rather than left to IF NOT EXISTS: on PostgreSQL even
        // a CREATE INDEX that finds the index waits for the table's lock,
        // so a window connecting during a rebuild would hang until it ends.
        if (IndexExists(db, probe, ix.name) || !TableExists(db, ix.table))
            continue;
        db.exec(ix.create);
        created = true;
    }
    if (created)
        db.commit();
}

QString ProbeStatementFor(Protocol protocol)
{
    switch (protocol) {
    case Protocol::Sqlite: return sql::kProbeSqlite;
    case Protocol::Oracle: return sql::kProbeOracle;
    case Protocol::Postgres: return sql::kProbePostgres;
    case Protocol::None: break;
    }
    throw Error(QStringLiteral("Cannot check the tables: no database protocol is selected."));
}

bool TableExists(SqlRunner &db, const QString &lowerCaseName)
{
    const Protocol proto = db.protocol();
    // SQLite's catalogue keeps the names as created (lower case); Oracle's
    // user_tables lists them in upper case.
    const QString name = proto == Protocol::Oracle ? lowerCaseName.toUpper() : lowerCaseName;
    return db.probe(ProbeStatementFor(proto), name) > 0;
}

QString CreateStatementFor(const QString &create, Protocol protocol)
{
    if (protocol != Protocol::Postgres)
        return create;
    static const QRegularExpression varchar(QStringLiteral("VARCHAR\\(\\d+\\)"));
    static const QRegularExpression integer(QStringLiteral("\\bINTEGER\\b"));
    QString pg = create;
    pg.replace(varchar, QStringLiteral("VARCHAR COLLATE \"C\""));
    pg.replace(integer, QStringLiteral("BIGINT"));
    return pg;
}

QString QueryFor(const QString &query, Protocol protocol)
{
    if (protocol != Protocol::Postgres)
        return query;
    static const QRegularExpression upperParam(QStringLiteral("UPPER\\(:(\\w+)\\)"));
    QString pg = query;
    pg.replace(upperParam, QStringLiteral("UPPER(CAST(:\\1 AS VARCHAR) COLLATE \"C\")"));
    return pg;
}

void CreateTables(SqlRunner &db)
{
    for (const TableDef &t : tables())
        db.exec(CreateStatementFor(t.create, db.protocol()));
    db.commit();
}

void DropTables(SqlRunner &db)
{
    db.closeQuery();
    if (db.protocol() == Protocol::Postgres) {
        // Inside the rebuild's one transaction: emptied, not dropped, so that
        // readers keep the previous rows (and are not blocked) until the
        // new ones are committed.
        for (const QList<TableDef> *group : {&tables(), &sideTables()}) {
            for (const TableDef &t : *group) {
                if (TableExists(db, t.name))
                    db.exec(QStringLiteral("DELETE FROM ") + t.name);
            }
        }
        db.closeQuery();
        db.commit();
        return;
    }
    static const QStringList dropOrder {QStringLiteral("cobolsubs"), QStringLiteral("coboltable"),
                                        QStringLiteral("copytable"), QStringLiteral("linecounter")};
    for (const QString &name : dropOrder) {
        if (!TableExists(db, name))
            continue;
        for (const TableDef &t : tables()) {
            if (t.name == name)
                db.exec(t.drop);
        }
    }
    for (const TableDef &t : sideTables()) {
        if (TableExists(db, t.name))
            db.exec(t.drop);
    }
    db.closeQuery();
    db.commit();
}

void EnsureTables(SqlRunner &db)
{
    bool created = false;
    for (const QList<TableDef> *group : {&tables(), &sideTables()}) {
        for (const TableDef &t : *group) {
            if (!TableExists(db, t.name)) {
                db.exec(CreateStatementFor(t.create, db.protocol()));
                created = true;
            }
        }
    }
    if (created)
        db.commit();
}

Protocol DatabaseRunner::protocol() const
{
    return m_db.protocol();
}

void DatabaseRunner::exec(const QString &statement)
{
    m_db.execDirect(statement);
}

int DatabaseRunner::probe(const QString &statement, const QString &tableName)
{
    m_db.closeQuery();
    m_db.openQuery(statement, {{QStringLiteral("tname"), tableName}});
    QSqlQuery &q = m_db.qryLite();
    if (!q.first())
        m_db.fail(QStringLiteral("\"%1\"").arg(statement), QStringLiteral("no result row"));
    const int n = q.value(QStringLiteral("COUNTX")).toInt();
    // An open read on the catalogue would lock the tables against the DROP
    // or CREATE that usually follows.
    q.finish();
    return n;
}

void DatabaseRunner::commit()
{
    m_db.commit();
}

void DatabaseRunner::closeQuery()
{
    m_db.closeQuery();
}

void CreateTables(Database &db)
{
    DatabaseRunner r(db);
    CreateTables(static_cast<SqlRunner &>(r));
}

void DropTables(Database &db)
{
    DatabaseRunner r(db);
    DropTables(static_cast<SqlRunner &>(r));
}

namespace {

bool TableHasRows(Database &db, const QString &table)
{
    db.closeQuery();
    db.openQuery(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(table));
    const bool rows = db.qryLite().next();
    db.closeQuery();
    return rows;
}

} // namespace

void EnsureTables(Database &db)
{
    DatabaseRunner r(db);
    try {
        EnsureTables(static_cast<SqlRunner &>(r));
    } catch (const Error &) {
        // A database from before a side table existed, on a file or for a
        // role that may not create it: the readers do without (they fall
        // back on the four tables, or say that a rebuild is needed). Only
        // the four tables are a must, and a rebuild sees its own failures.
        if (db.inOneTransactionRebuild())
            throw;
        db.rollback();
        for (const TableDef &t : tables()) {
            if (!TableExists(r, t.name))
                throw;
        }
    }
    if (db.protocol() == Protocol::Postgres) {
        db.execDirect(sql::kSessionWorkMem);
        db.commit();
    }
    const QString probe = IndexProbeStatementFor(db.protocol());
    if (probe.isEmpty())
        return;
    // A rebuild that holds its transaction must see its own failures; any
    // other connection goes on without the indexes, only slower.
    const bool inRebuild = db.inTransaction();
    try {
        bool missing = false;
        for (const IndexDef &ix : ViewIndexes()) {
            if (!IndexExists(r, probe, ix.name) && TableHasRows(db, ix.table)) {
                missing = true;
                break;
            }
        }
        if (missing)
            EnsureIndexes(db);
    } catch (const Error &) {
        if (inRebuild)
            throw;
        db.rollback();
        db.closeQuery();
    }
}

void EnsureIndexes(Database &db)
{
    DatabaseRunner r(db);
    EnsureIndexes(static_cast<SqlRunner &>(r));
}

void RequireCrossReference(Database &db)
{
    DatabaseRunner runner(db);
    QStringList missing;
    for (const TableDef &t : tables()) {
        if (!TableExists(runner, t.name))
            missing << t.name;
    }
    if (missing.isEmpty())
        return;
    throw Error(QStringLiteral("%1 is not a Trellant cross-reference database: %2 %3 missing. "
                               "Run \"trellant-cli rebuild\" to create one.")
                    .arg(db.describe(),
                         (missing.size() > 1 ? QStringLiteral("the tables ") : QStringLiteral("the table ")) +
                             missing.join(QStringLiteral(", ")),
                         missing.size() > 1 ? QStringLiteral("are") : QStringLiteral("is")));
}

void OpenCrossReference(Database &db, const ConnectionParams &params, TableCheck check)
{
    db.setParams(params);
    db.open();
    if (!params.readOnly) {
        EnsureTables(db);
        return;
    }
    if (params.protocol == Protocol::Postgres) {
        // Said once for the session; committed at once, so the reader holds
        // no transaction of its own while it reads.
        db.execDirect(sql::kSessionReadOnly);
        db.execDirect(sql::kSessionWorkMem);
        db.commit();
    }
    if (check == TableCheck::Yes)
        RequireCrossReference(db);
}

void OpenSqliteFile(Database &db, const QString &file)
{
    ConnectionParams params;
    params.protocol = Protocol::Sqlite;
    params.database = file;
    OpenCrossReference(db, params);
}

void OpenSqliteForReading(Database &db, const QString &file)
{
    ConnectionParams params;
    params.protocol = Protocol::Sqlite;
    params.database = file;
    params.readOnly = true;
    OpenCrossReference(db, params);
}

bool CrossReferenceHasRows(Database &db)
{
    DatabaseRunner runner(db);
    for (const TableDef &t : tables()) {
        if (!TableExists(runner, t.name))
            continue;
        db.closeQuery();
        db.openQuery(QStringLiteral("SELECT COUNT(*) FROM ") + t.name);
        QSqlQuery &q = db.qryLite();
        const bool rows = q.next() && q.value(0).toLongLong() > 0;
        db.closeQuery();
        if (rows)
            return true;
    }
    return false;
}

namespace {
bool HasAnyRow(Database &db, const QString &table)
{
    const QString sql = db.protocol() == Protocol::Oracle
                            ? QStringLiteral("SELECT 1 FROM %1 WHERE ROWNUM = 1").arg(table)
                            : QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(table);
    db.closeQuery();
    db.openQuery(sql);
    const bool any = db.qryLite().next();
    db.closeQuery();
    return any;
}
} // namespace

void RequireStatementTables(Database &db)
{
    RequireCrossReference(db);
    DatabaseRunner runner(db);
    const QString calls = QStringLiteral("programcalls"), includes = QStringLiteral("programincludes");
    const bool present = TableExists(runner, calls) && TableExists(runner, includes);
    if (present && (HasAnyRow(db, calls) || HasAnyRow(db, includes) ||
                    !(HasAnyRow(db, QStringLiteral("coboltable")) || HasAnyRow(db, QStringLiteral("cobolsubs")))))
        return;
    throw Error(QStringLiteral("The cross-reference in %1 has no rows of the statement-level reading (programcalls, "
                               "programincludes): it was rebuilt before that reading existed. Rebuild it to "
                               "report all calls.")
                    .arg(db.describe()));
}

bool HasStatementTables(Database &db)
{
    try {
        RequireStatementTables(db);
        return true;
    } catch (const Error &) {
        return false;
    }
}

} // namespace trellant
