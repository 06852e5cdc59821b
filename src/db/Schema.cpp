/*
 * Creates, checks, empties, drops and indexes the tables that the registry lists, and opens
 * connections so that they end up with those tables or are refused. The logic on SqlRunner decides
 * which statements are sent; the overloads on Database wrap the connection in a DatabaseRunner and
 * hand over to it, and EnsureTables there adds recovery from failures and the index check.
 * OpenCrossReference leads a writing connection into EnsureTables and a read-only one into
 * RequireCrossReference. Probes and row checks share the connection's one query, so each closes or
 * finishes its read before the next statement runs.
 */
#include "db/Schema.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>

#include "db/Database.h"
#include "db/TableRegistry.h"

namespace trellant {
namespace {

// The four tables, the ones every database must hold.
bool isCrossReference(const tables::TableDef &t)
{
    // A registry table counts as required unless it is marked as a side table, so a new entry
    // without that mark is demanded of every database that is opened.
    return !t.isSideTable();
}

bool IndexExists(SqlRunner &db, const QString &probe, const QString &name)
{
    return db.probe(probe, name) > 0;
}

} // namespace

// Built on the first call and kept for the life of the process. Each entry carries the statement
// for both databases, so the list does not depend on the connection; IndexDef::createFor picks
// one.
const QList<IndexDef> &ViewIndexes()
{
    static const QList<IndexDef> defs = [] {
        QList<IndexDef> out;
        for (const tables::TableDef &t : tables::All()) {
            for (const tables::Index &ix : t.indexes)
                out.append({ix.name, t.name, tables::IndexStatement(t, ix, Protocol::Sqlite),
                            tables::IndexStatement(t, ix, Protocol::Postgres)});
        }
        return out;
    }();
    return defs;
}

// The count must be named COUNTX, since DatabaseRunner::probe reads it by that name. An empty
// result is the sign for "no indexes here", on which both EnsureIndexes and EnsureTables stop
// early.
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
        db.exec(ix.createFor(db.protocol()));
        created = true;
    }
    for (const QString &name : tables::RetiredIndexes()) {
        if (!IndexExists(db, probe, name))
            continue;
        db.exec(QStringLiteral("DROP INDEX ") + name);
        // The flag stands for any change, so a run that only dropped a retired index is committed
        // too.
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
    // Unlike the index probe, which answers with an empty string, a table check without a protocol
    // has no meaningful result and ends in an Error.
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

// The SQLite text serves as the key: it is compared whole with the text generated for each
// registry table, so a difference of one space is enough to end in the Error.
QString CreateStatementFor(const QString &create, Protocol protocol)
{
    for (const tables::TableDef &t : tables::All()) {
        if (tables::CreateStatement(t, Protocol::Sqlite) == create)
            return tables::CreateStatement(t, protocol);
    }
    throw Error(QStringLiteral("\"%1\" is not the CREATE of a known table.").arg(create));
}

QString QueryFor(const QString &query, Protocol protocol)
{
    if (protocol != Protocol::Postgres)
        return query;
    static const QRegularExpression upperParam(QStringLiteral("UPPER\\(:(\\w+)\\)"));
    QString pg = query;
    // For example, UPPER(:name) becomes UPPER(CAST(:name AS VARCHAR) COLLATE "C"). The colon in
    // the pattern keeps UPPER(program), a column, as it is.
    pg.replace(upperParam, QStringLiteral("UPPER(CAST(:\\1 AS VARCHAR) COLLATE \"C\")"));
    return pg;
}

// Nothing is probed first, so the four tables must be absent. Side tables are left to
// EnsureTables.
void CreateTables(SqlRunner &db)
{
    for (const tables::TableDef &t : tables::All()) {
        if (isCrossReference(t))
            db.exec(tables::CreateStatement(t, db.protocol()));
    }
    db.commit();
}

void DropTables(SqlRunner &db)
{
    // A read still open on one of the tables would stand in the way of its DROP.
    db.closeQuery();
    if (db.protocol() == Protocol::Postgres) {
        // Inside the rebuild's one transaction: emptied, not dropped, so that
        // readers keep the previous rows (and are not blocked) until the
        // new ones are committed.
        for (const tables::TableDef &t : tables::All()) {
            // Tables not marked as rebuilt keep their rows, and one that does not exist yet is
            // skipped rather than failing the whole run.
            if (t.rebuilt && TableExists(db, t.name))
                db.exec(QStringLiteral("DELETE FROM ") + t.name);
        }
        db.closeQuery();
        db.commit();
        return;
    }
    // The four in the order they were always dropped in, then the side
    // tables.
    static const char16_t *const crossReferenceDropOrder[] = {u"cobolsubs", u"coboltable", u"copytable",
                                                              u"linecounter"};
    QList<const tables::TableDef *> order;
    for (const char16_t *name : crossReferenceDropOrder)
        order << &tables::Find(name);
    // The four are already in the list by name, so only side tables are added here; otherwise one
    // of them could be dropped twice.
    for (const tables::TableDef &t : tables::All()) {
        if (t.isSideTable() && t.rebuilt)
            order << &t;
    }
    for (const tables::TableDef *t : std::as_const(order)) {
        if (TableExists(db, t->name))
            db.exec(tables::DropStatement(*t));
    }
    db.closeQuery();
    db.commit();
}

void EnsureTables(SqlRunner &db)
{
    bool created = false;
    for (const tables::TableDef &t : tables::All()) {
        if (t.rebuilt && !TableExists(db, t.name)) {
            db.exec(tables::CreateStatement(t, db.protocol()));
            created = true;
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
    // Only the table probe can be answered from the connection's snapshot. An index probe has a
    // different text and goes to the server, as does a table for which the snapshot gives no
    // answer.
    if (statement == sql::kProbePostgres) {
        if (const std::optional<bool> known = m_db.tableInSnapshot(tableName))
            return *known ? 1 : 0;
    }
    m_db.closeQuery();
    m_db.openQuery(statement, {{QStringLiteral("tname"), tableName}});
    QSqlQuery &q = m_db.qryLite();
    // A count(*) yields one row even when it counts nothing, so a missing row is reported as a
    // failure and not taken for "does not exist".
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

// LIMIT is understood by both protocols that get here, because EnsureTables returns before this
// check when there is no index probe.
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
        // PostgreSQL refuses further statements in a transaction after an error, so the failed one
        // must be ended before the tables can be probed again.
        db.rollback();
        for (const tables::TableDef &t : tables::All()) {
            if (isCrossReference(t) && !TableExists(r, t.name))
                throw;
        }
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
            // An index missing from an empty table does not count by itself. Once one filled table
            // lacks an index, though, EnsureIndexes creates all the missing ones, those of empty
            // tables included.
            if (!IndexExists(r, probe, ix.name) && TableHasRows(db, ix.table)) {
                missing = true;
                break;
            }
        }
        // A retired index counts even when its table is empty. Once missing is true, the remaining
        // names are no longer probed.
        for (const QString &name : tables::RetiredIndexes())
            missing = missing || IndexExists(r, probe, name);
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

void ReclaimRebuiltTables(Database &db)
{
    if (db.protocol() != Protocol::Postgres || !db.isOpen())
        return;
    // VACUUM runs outside a transaction and takes a lock that readers and
    // the rows of a next rebuild do not wait for.
    db.commit();
    for (const tables::TableDef &t : tables::All()) {
        if (!t.rebuilt)
            continue;
        QSqlQuery q(db.handle());
        // QSqlQuery::exec reports a failure by returning false, and that result is not used, so a
        // table that cannot be vacuumed does not keep the next one from its turn.
        q.exec(QStringLiteral("VACUUM (ANALYZE) ") + t.name);
    }
}

// Gathers all the missing names before throwing, so one message tells the whole state: with two
// gone it reads "the tables coboltable, copytable are missing", with one "the table copytable is
// missing".
void RequireCrossReference(Database &db)
{
    DatabaseRunner runner(db);
    QStringList missing;
    for (const tables::TableDef &t : tables::All()) {
        if (isCrossReference(t) && !TableExists(runner, t.name))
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
    // Set before the table check, so that the check's own queries already run in the read-only
    // session. The check argument has no effect on a writing connection, which returned above.
    db.readOnlySession();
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

// Stops at the first table with a row. COUNT(*) needs no row limit, so the same text serves each
// protocol, and the result is copied out before the query is closed.
bool CrossReferenceHasRows(Database &db)
{
    DatabaseRunner runner(db);
    for (const tables::TableDef &t : tables::All()) {
        if (!isCrossReference(t) || !TableExists(runner, t.name))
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
    // Oracle gets the limit as a ROWNUM condition in place of LIMIT.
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

// RequireCrossReference comes first because the last two row checks read coboltable and cobolsubs,
// which must exist by then. With both statement tables empty, 12 rows in cobolsubs lead to the
// Error, while no rows there or in coboltable pass: such a source has nothing to report.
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

// Any Error counts as a no, so a query that fails with one answers false just as a missing table
// does.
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
