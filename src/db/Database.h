#pragma once
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/Connection.h"
#include "common/Error.h"
#include "db/Durability.h"
#include "db/PendingRows.h"
#include "db/ResultRows.h"

class QLockFile;
struct sqlite3;

namespace trellant {

// The program's one database connection with its one shared query object.
// Commits are manual: the first write after a commit opens a transaction,
// which ends only with commit(). Reads outside a write run on their own and
// finish at once, so an idle connection never holds a lock that would keep
// another program (a nightly rebuild, a second window) from writing. Every
// failure raises an Error whose text names the database (the file for
// SQLite).
class Database {
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Kept and used at the next open; an open connection is not touched.
    void setParams(const ConnectionParams &params);
    const ConnectionParams &params() const { return m_params; }
    Protocol protocol() const { return m_openProtocol != Protocol::None ? m_openProtocol : m_params.protocol; }

    // Who this connection is in a server's list of sessions (PostgreSQL's
    // application_name, which a second rebuild's refusal also names), unless
    // the connection's options give one; empty: the program's name. Used at
    // the next open().
    void setApplicationName(const QString &name) { m_applicationName = name; }
    // Seconds a statement may run before a server cancels it (PostgreSQL's
    // statement_timeout); 0, the default, sets no limit. Used at the next
    // open(). A server session also checks now and then that its client is
    // still there (TCP keep-alives; client_connection_check_interval from
    // PostgreSQL 14), so that the session of a killed client ends, and
    // with it the locks and the transaction it held.
    void setStatementTimeout(int seconds) { m_statementTimeout = std::max(seconds, 0); }
    int statementTimeout() const { return m_statementTimeout; }

    void open(); // resets the batch-commit count; does nothing more when already open
    void close(); // closes the shared query too; does nothing when closed
    bool isOpen() const;

    void execDirect(const QString &sql); // a statement without a result set
    void commit(); // ends the open transaction, if any
    void rollback(); // drops the open transaction's work, if any

    // A server with transactional DDL (PostgreSQL) rebuilds in one
    // transaction: other connections keep reading the previous tables until
    // it commits, and a failed or killed rebuild leaves them as they were.
    // While the rebuild holds the transaction, commit() commits nothing;
    // endRebuild() commits.
    //
    // beginRebuild() also makes sure that no other rebuild of the same
    // tables runs, whatever the timing (throws an Error saying so, and who
    // holds it): on PostgreSQL an advisory lock of the transaction, on an
    // SQLite file a lock file beside it (FILE.rebuild-lock) naming the
    // process that holds it. Either ends with the process that holds it, so a
    // killed rebuild never keeps the next one out. endRebuild() and
    // abandonRebuild() let it go; closing and opening the connection in
    // between (the rebuild's reconnect) does not.
    bool rebuildsInOneTransaction() const { return protocol() == Protocol::Postgres; }
    void beginRebuild();
    void endRebuild();
    void abandonRebuild(); // rolls back; never throws
    bool inTransaction() const { return m_inTransaction; }
    // Between beginRebuild() and endRebuild() on a server that rebuilds in
    // one transaction.
    bool inOneTransactionRebuild() const { return m_holdCommits; }

    // What ReadSnapshot runs on: a read transaction that sees one moment
    // of the database (PostgreSQL: REPEATABLE READ READ ONLY; SQLite: a
    // deferred BEGIN whose first read takes the shared lock). A pending
    // write is committed first. endReadSnapshot() commits (throws),
    // abandonReadSnapshot() rolls back (never throws). Nothing on other
    // protocols.
    void beginReadSnapshot();
    void endReadSnapshot();
    void abandonReadSnapshot();
    // Inside a read snapshot on a server, whether the current schema holds
    // the table `lowerCaseName`, from one reading of the catalogue for the
    // whole snapshot: the snapshot sees the catalogue as it was when it
    // began, so asking each table apart, three round trips each, would
    // only give the same answers slower. Empty outside a snapshot and on
    // other protocols, whose probes are asked as they come.
    std::optional<bool> tableInSnapshot(const QString &lowerCaseName);
    // Whether the database's definition of `table` declares `column` NOT
    // NULL (false where it does not, where either is unknown, and on
    // protocols that are not asked).
    bool declaredNotNull(const QString &table, const QString &column);
    bool inReadSnapshot() const { return m_readSnapshot; }

    // The shared query that views and reports leave their result in.
    QSqlQuery &qryLite() { return m_query; }
    void closeQuery();

    // Runs `sql` on the shared query with string parameters bound by name.
    void openQuery(const QString &sql, const QList<QPair<QString, QVariant>> &params = {});

    // Every read of the views, name lists, counts and reports goes through
    // here: `sql` on a query of its own, forward only (the driver keeps no
    // copy of the rows read), with the dialect's parameter rule (QueryFor)
    // applied and `params` bound by name (without their colon). A failure
    // raises the Error of fail(), naming the statement.
    using Params = QList<QPair<QString, QVariant>>;
    QSqlQuery read(const QString &sql, const Params &params = {});
    // Ends a read of `sql` that next() has stepped through: finishes it and
    // raises the Error of fail() when a row could not be read.
    void endRead(QSqlQuery &q, const QString &sql);
    // Every row of `sql`, each value as read() and QSqlQuery::value() give
    // it (a number as qlonglong or double, a text as QString, NULL as a null
    // QString), and the field names in `columns`. On an SQLite file the rows
    // come from the library itself (RowReader.cpp): Qt's driver has SQLite
    // turn every text into UTF-16 in a buffer of its own first, and a name
    // that repeats the one above it in its column is shared here instead of
    // copied, which took most of the time of a view of many rows.
    // On a PostgreSQL server the rows come in one reply through libpq
    // (PostgresReader.cpp) rather than one row per reply.
    ResultRows readAll(const QString &sql, const Params &params, QStringList &columns);
    // The SQLite library's handle of an open SQLite connection, or null.
    ::sqlite3 *sqliteHandle();
    // Reads every row of `sql`, calling `row(QSqlQuery &)` for each,
    // and ends the read.
    template <class RowFn>
    void forEachRow(const QString &sql, RowFn row, const Params &params = {})
    {
        QSqlQuery q = read(sql, params);
        while (q.next())
            row(q);
        endRead(q, sql);
    }

    // What the connection's database can do, for the readers that choose
    // how to read; no reader asks which database it is.
    //
    // Several statements can be open at once on this one connection, so a
    // view can be read a screen at a time on it while the name lists and
    // other reads run (SQLite).
    bool runsStatementsSideBySide() const { return protocol() == Protocol::Sqlite; }
    // Views are read a page at a time by key, no statement left open
    // between two pages: an open one would lock another program's rebuild
    // out of the file (SQLite) or keep its DROP TABLE waiting (PostgreSQL).
    bool pagesByKey() const { return protocol() == Protocol::Sqlite || protocol() == Protocol::Postgres; }
    // The column that tells rows of equal keys apart, in the order rows are
    // stored: SQLite's rowid, PostgreSQL's ctid (which stays put while no
    // one writes the table; a rebuild, the only writer, changes the
    // rebuild record). Empty where views are not paged.
    QString rowAddressColumn() const
    {
        return protocol() == Protocol::Sqlite     ? QStringLiteral("rowid")
               : protocol() == Protocol::Postgres ? QStringLiteral("ctid")
                                                  : QString();
    }
    // Whether NULL sorts before every value in ascending order (SQLite) or
    // after it (PostgreSQL; before it in descending order).
    bool sortsNullsFirst() const { return protocol() != Protocol::Postgres; }
    // The database is a file the connection holds open (SQLite).
    bool holdsFile() const { return protocol() == Protocol::Sqlite; }
    // sum() takes a text column (PostgreSQL has none).
    bool sumsText() const { return protocol() != Protocol::Postgres; }
    // Tells a server session that it only reads, with the work memory the
    // views need (PostgreSQL), and commits; nothing elsewhere.
    void readOnlySession();

    // A statement prepared once and bound for each row, for the rebuild's
    // inserts; it lives on the same connection and transaction.
    QSqlQuery prepare(const QString &sql);
    void execPrepared(QSqlQuery &q);
    // For a writer that runs its statements on the driver's own handle:
    // opens the transaction the next row belongs to, as execPrepared does.
    void beginWrite() { ensureTransaction(); }

    // The batch-commit rule: after the 1001st row since the last reset the
    // transaction is committed.
    void noteRowInserted()
    {
        if (++m_rowsSinceCommit > 1000) {
            commit();
            m_rowsSinceCommit = 0;
        }
    }
    void resetRowsSinceCommit() { m_rowsSinceCommit = 0; }
    // A writer that holds rows back, from its first row to its end.
    void addPendingRows(PendingRows *rows) { m_pendingRows.push_back(rows); }
    void removePendingRows(PendingRows *rows)
    {
        m_pendingRows.erase(std::remove(m_pendingRows.begin(), m_pendingRows.end(), rows), m_pendingRows.end());
    }
    qint32 rowsSinceCommit() const { return m_rowsSinceCommit; }

    // "the database file /x/coboldb.db" or "the Oracle database xe".
    QString describe() const;
    // The statement goes to the error's details, out of the message.
    static Error notConnected(const QString &sql);
    // `what` is a description ("Commit") or a statement in double quotes;
    // a statement is shown as StatementForMessage() has it. `rows`, when
    // known, says which row or rows the statement was writing
    // (RowsForMessage()).
    [[noreturn]] void fail(const QString &what, const QString &driverText, const QString &rows = {}) const;
    [[noreturn]] void fail(const QString &what, const QSqlError &error, const QString &rows = {}) const;
    // A statement as a message shows it: its first line, cut to a readable
    // length, and of a multi-row INSERT the first row of placeholders and
    // how many rows it holds.
    static QString StatementForMessage(const QString &sql);
    // "the row ('PROG1', 'SUBA', 3)" for the values of one row in the
    // order of the table's columns, or for several rows of `columns` values
    // each "one of the 250 rows from (...) to (...)"; long texts are cut.
    static QString RowsForMessage(const QVariantList &values, int columns);

    QSqlDatabase handle() const { return QSqlDatabase::database(m_name, false); }

private:
    // readAll() through libpq on a server connection: false, with nothing
    // read, where it cannot (another protocol, no libpq, a parameter or a
    // column of a type it does not read as the driver does).
    bool readAllFromServer(const QString &sql, const Params &params, QStringList &columns, ResultRows &rows);
    void beginTransaction();
    void setDurability(Durability durability);
    void ensureTransaction()
    {
        if (!m_inTransaction)
            beginTransaction();
    }

    void requireDatabaseFile();
    void lockRebuildFile();
    QString rebuildLockHolder(); // " (\"name\" from client since time)", or empty

    QString m_name;
    ConnectionParams m_params;
    std::unique_ptr<QLockFile> m_rebuildLock;
    Protocol m_openProtocol = Protocol::None;
    QSqlQuery m_query;
    qint32 m_rowsSinceCommit = 0;
    std::vector<PendingRows *> m_pendingRows;
    bool m_inTransaction = false;
    bool m_holdCommits = false;
    bool m_readSnapshot = false;
    std::optional<QSet<QString>> m_snapshotTables; // read once a snapshot, when first asked
    QString m_applicationName;
    int m_statementTimeout = 0;
};

// The connection options Qt's PostgreSQL driver gets for `params`: its
// options with every value quoted (QuoteConnectOptions), then, where they
// do not say otherwise, `applicationName` (when not empty) and TCP
// keep-alives. False with `error` naming the option that cannot be passed
// on.
bool PostgresConnectOptions(const ConnectionParams &params, QString &options, QString &error,
                            const QString &applicationName = {});

// The Qt driver that serves a protocol; empty for None.
QString DriverForProtocol(Protocol protocol);

} // namespace trellant
