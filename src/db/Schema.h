#pragma once
#include <QString>
#include <QStringList>

#include "common/Connection.h"

namespace trellant {

class Database;

namespace sql {
inline const QString kCreateCoboltable = QStringLiteral(
    "CREATE TABLE coboltable (program   VARCHAR(20) NOT NULL, copybook  VARCHAR(28), codeline  INTEGER, copy_type "
    "VARCHAR(10))");
inline const QString kCreateCopytable = QStringLiteral("CREATE TABLE copytable (copybooks VARCHAR(28) NOT NULL)");
inline const QString kCreateCobolsubs = QStringLiteral(
    "CREATE TABLE cobolsubs (program    VARCHAR(20) NOT NULL, subroutine VARCHAR(20), codeline INTEGER)");
inline const QString kCreateLinecounter = QStringLiteral(
    "CREATE TABLE linecounter (filename   VARCHAR(20) NOT NULL, total_lines  INTEGER, code_lines  INTEGER, "
    "comment_lines INTEGER, blank_lines INTEGER, type VARCHAR(10))");
// The same four as PostgreSQL gets them (TableRegistry.h says why).
inline const QString kCreateCoboltablePostgres = QStringLiteral(
    "CREATE TABLE coboltable (program   VARCHAR COLLATE \"C\" NOT NULL, copybook  VARCHAR COLLATE \"C\", codeline  "
    "BIGINT, copy_type VARCHAR COLLATE \"C\")");
inline const QString kCreateCopytablePostgres =
    QStringLiteral("CREATE TABLE copytable (copybooks VARCHAR COLLATE \"C\" NOT NULL)");
inline const QString kCreateCobolsubsPostgres = QStringLiteral(
    "CREATE TABLE cobolsubs (program    VARCHAR COLLATE \"C\" NOT NULL, subroutine VARCHAR COLLATE \"C\", codeline "
    "BIGINT)");
inline const QString kCreateLinecounterPostgres = QStringLiteral(
    "CREATE TABLE linecounter (filename   VARCHAR COLLATE \"C\" NOT NULL, total_lines  BIGINT, code_lines  BIGINT, "
    "comment_lines BIGINT, blank_lines BIGINT, type VARCHAR COLLATE \"C\")");
inline const QString kDropCobolsubs = QStringLiteral("DROP TABLE COBOLSUBS ");
inline const QString kDropCoboltable = QStringLiteral("DROP TABLE COBOLTABLE ");
inline const QString kDropCopytable = QStringLiteral("DROP TABLE COPYTABLE ");
inline const QString kDropLinecounter = QStringLiteral("DROP TABLE LINECOUNTER ");
inline const QString kProbeSqlite =
    QStringLiteral("select count(*) as COUNTX from sqlite_master WHERE type='table' AND name=:tname");
inline const QString kProbeOracle =
    QStringLiteral("select count(*) as COUNTX from user_tables where table_name = upper(:tname)");
inline const QString kProbePostgres = QStringLiteral(
    "select count(*) as COUNTX from information_schema.tables where table_schema = current_schema() "
    "and table_name = :tname");

inline const QString kInsertCoboltable =
    QStringLiteral("INSERT INTO coboltable (program,copybook,codeline,copy_type) VALUES(:ppro,:pcpy,:pline,:ptyp)");
inline const QString kInsertCobolsubs =
    QStringLiteral("INSERT INTO cobolsubs (program,subroutine,codeline) VALUES(:pprog,:psub,:pline)");
inline const QString kInsertCopytable = QStringLiteral("INSERT INTO copytable (copybooks) VALUES(:pcopy)");
inline const QString kInsertLinecounter =
    QStringLiteral("INSERT INTO linecounter  VALUES(:ppro,:plines,:pcode,:pcmnt,:pblank,:ptyp)");
// A session that only reads: said once, so that no statement of it can
// change the cross-reference.
inline const QString kSessionReadOnly = QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
} // namespace sql

// What the table operations need of a connection. The real one is the
// Database; tests put a recording stand-in in its place to see which
// statements an Oracle connection would be sent.
class SqlRunner {
public:
    virtual ~SqlRunner() = default;
    virtual Protocol protocol() const = 0;
    virtual void exec(const QString &statement) = 0;
    // Runs an existence probe with :tname bound and returns its COUNTX.
    virtual int probe(const QString &statement, const QString &tableName) = 0;
    virtual void commit() = 0;
    virtual void closeQuery() = 0;
};

// The probe statement for a protocol; throws for None.
QString ProbeStatementFor(Protocol protocol);

// The CREATE TABLE of a table of TableRegistry.h, given as SQLite takes it,
// as the protocol's database takes it (tables::CreateStatement). Throws for
// a statement that is not one of the registry's.
QString CreateStatementFor(const QString &create, Protocol protocol);

// A query as the protocol's database takes it. PostgreSQL upper-cases a
// parameter by the database's locale (É for é), SQLite and the columns of
// CreateStatementFor only ASCII letters: there every UPPER(:name) is asked
// in byte order too, so a name matches exactly when it does in SQLite.
QString QueryFor(const QString &query, Protocol protocol);

// Whether a table exists, asked the way the connection's database wants it.
bool TableExists(SqlRunner &db, const QString &lowerCaseName);

// All four tables, in the order coboltable, copytable, cobolsubs,
// linecounter, with one commit.
void CreateTables(SqlRunner &db);

// Drops whichever of the four tables (and then of the side tables of
// SideTables.h) exist (a half-built database must not
// keep the user from rebuilding), then commits.
void DropTables(SqlRunner &db);

// The table check after every connect: each missing table, of the four and
// then of the side tables, is created with its own statement; one commit if
// anything was created.
void EnsureTables(SqlRunner &db);

// The indexes that let every view, name list and report of the Analyze page
// find its rows without reading whole tables: one per name column the
// views select DISTINCT or filter on, and one on UPPER(program) for the
// views that compare program names case-blind. The views' statements rely
// on them only through the planner, so a database without them gives the
// same rows, only slower. Names begin with "trellant_ix_" so that they
// cannot clash with anything a site adds.
struct IndexDef {
    QString name;
    QString table;
    QString create; // CREATE INDEX IF NOT EXISTS ..., on SQLite
    QString createPostgres; // the same on PostgreSQL (INCLUDE for the carried columns)
    const QString &createFor(Protocol protocol) const
    {
        return protocol == Protocol::Postgres ? createPostgres : create;
    }
};
const QList<IndexDef> &ViewIndexes();

// The probe for an index by name; empty for protocols that get no indexes
// (Oracle: its own statements would need a schema we cannot test here).
QString IndexProbeStatementFor(Protocol protocol);

// Creates each of ViewIndexes() that is missing and drops each of the
// retired indexes (tables::RetiredIndexes) it finds, then commits; does
// nothing on a protocol without an index probe. Throws on a failure. The
// rebuild calls it after its last phase: building an index over the rows
// once costs less than keeping it up to date row by row.
void EnsureIndexes(SqlRunner &db);

// Adapter from the real connection.
class DatabaseRunner : public SqlRunner {
public:
    explicit DatabaseRunner(Database &db) : m_db(db) { }
    Protocol protocol() const override;
    void exec(const QString &statement) override;
    int probe(const QString &statement, const QString &tableName) override;
    void commit() override;
    void closeQuery() override;

private:
    Database &m_db;
};

// Convenience: the three table operations on the real connection.
void CreateTables(Database &db);
void DropTables(Database &db);
// The table check on the real connection also gives the indexes of
// ViewIndexes() to tables that hold rows and lack them (a database from
// before they existed). Tables still empty, such as the rebuild's own
// reconnect right after dropping them, wait for EnsureIndexes at the end of
// the rebuild. A connection that cannot create them (a file the user may
// only read, a server role without the right) connects all the same.
void EnsureTables(Database &db);
void EnsureIndexes(Database &db);
// After a rebuild has committed: on a server that empties the tables rather
// than dropping them (PostgreSQL), the rows the rebuild deleted still take
// their room until a vacuum marks it free for the next rebuild's rows;
// without it every rebuild would add the size of the whole cross-reference.
// Best effort: a vacuum that fails leaves a finished rebuild finished.
void ReclaimRebuiltTables(Database &db);
// For readers that must not create anything: throws an Error naming the
// database when one of the four tables is missing (another program's file,
// or an empty one).
void RequireCrossReference(Database &db);

// Connects `db` and makes sure it holds a cross-reference: with the table
// check (EnsureTables) for writing, or, for params.readOnly, by refusing a
// database without the four tables (RequireCrossReference) and creating
// nothing; a read-only server session is also set to refuse every write.
// `check` No leaves a read-only connection's table check to the caller,
// who makes it inside its ReadSnapshot, after reading the rebuild record:
// a rebuild that has just dropped the tables is then told as unfinished.
enum class TableCheck { Yes, No };
void OpenCrossReference(Database &db, const ConnectionParams &params, TableCheck check = TableCheck::Yes);

// Connects `db` to an SQLite file, creating it when missing, and runs the
// table check: how the window and the command line open their database.
void OpenSqliteFile(Database &db, const QString &file);

// Connects `db` to an existing SQLite file for reading only; nothing is
// created, and a file without the four tables is refused (RequireCrossReference).
void OpenSqliteForReading(Database &db, const QString &file);

// Whether any of the four tables holds a row (missing tables hold none).
bool CrossReferenceHasRows(Database &db);

// For reports over the statement-level reading: throws an Error naming the
// database when its tables are missing, or were only created by a table
// check and never filled while the line rules' tables have rows (a
// database rebuilt before the reading existed).
void RequireStatementTables(Database &db);
// The same as a question: false where RequireStatementTables would throw.
bool HasStatementTables(Database &db);

} // namespace trellant
