#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include "common/Connection.h"
#include "common/Error.h"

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
    // beginRebuild() also makes sure that no other rebuild of the same
    // tables runs (throws an Error saying so), endRebuild() commits.
    bool rebuildsInOneTransaction() const { return protocol() == Protocol::Postgres; }
    void beginRebuild();
    void endRebuild();
    void abandonRebuild(); // rolls back; never throws
    bool inTransaction() const { return m_inTransaction; }
    // Between beginRebuild() and endRebuild() on a server that rebuilds in
    // one transaction.
    bool inOneTransactionRebuild() const { return m_holdCommits; }

    // The shared query that views and reports leave their result in.
    QSqlQuery &qryLite() { return m_query; }
    void closeQuery();

    // Runs `sql` on the shared query with string parameters bound by name.
    void openQuery(const QString &sql, const QList<QPair<QString, QVariant>> &params = {});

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
    qint32 rowsSinceCommit() const { return m_rowsSinceCommit; }

    // "the database file /x/coboldb.db" or "the Oracle database xe".
    QString describe() const;
    // The statement goes to the error's details, out of the message.
    static Error notConnected(const QString &sql);
    [[noreturn]] void fail(const QString &what, const QString &driverText) const;
    [[noreturn]] void fail(const QString &what, const QSqlError &error) const;

    QSqlDatabase handle() const { return QSqlDatabase::database(m_name, false); }

private:
    void beginTransaction();
    void ensureTransaction()
    {
        if (!m_inTransaction)
            beginTransaction();
    }

    QString m_name;
    ConnectionParams m_params;
    Protocol m_openProtocol = Protocol::None;
    QSqlQuery m_query;
    qint32 m_rowsSinceCommit = 0;
    bool m_inTransaction = false;
    bool m_holdCommits = false;
};

// The Qt driver that serves a protocol; empty for None.
QString DriverForProtocol(Protocol protocol);

} // namespace trellant
