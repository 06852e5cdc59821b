#include "db/Database.h"

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>

#include "db/Schema.h"

namespace trellant {

namespace {
QAtomicInt g_connectionCounter;
}

QString DriverForProtocol(Protocol protocol)
{
    switch (protocol) {
    case Protocol::Sqlite: return QStringLiteral("QSQLITE");
    case Protocol::Oracle: return QStringLiteral("QOCI");
    case Protocol::Postgres: return QStringLiteral("QPSQL");
    case Protocol::None: break;
    }
    return {};
}

Database::Database() : m_name(QStringLiteral("trellant-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
{
}

Database::~Database()
{
    close();
    m_query = QSqlQuery();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

void Database::setParams(const ConnectionParams &params)
{
    m_params = params;
}

QString Database::describe() const
{
    switch (protocol()) {
    case Protocol::Oracle: return QStringLiteral("the Oracle database %1").arg(m_params.database);
    case Protocol::Postgres:
        return QStringLiteral("the PostgreSQL database %1 on %2")
            .arg(m_params.database,
                 m_params.hostName.isEmpty() ? QStringLiteral("the local server") : m_params.hostName);
    default: return QStringLiteral("the database file %1").arg(m_params.database);
    }
}

void Database::fail(const QString &what, const QSqlError &error) const
{
    // PostgreSQL's "insufficient privilege": a role that may only read.
    if (protocol() == Protocol::Postgres && error.nativeErrorCode() == QLatin1String("42501"))
        throw Error(QStringLiteral("The user %1 may not change the tables of %2 (%3); nothing was changed. "
                                   "A rebuild needs a role that owns the tables.")
                        .arg(m_params.userName, describe(), error.databaseText().trimmed()));
    fail(what, error.text());
}

Error Database::notConnected(const QString &sql)
{
    return Error(QStringLiteral("Not connected to a database: cannot run \"%1\".").arg(sql),
                 QStringLiteral("Not connected to a database: connect first."), QStringLiteral("Statement: ") + sql);
}

void Database::fail(const QString &what, const QString &driverText) const
{
    const QString text = QStringLiteral("%1 failed on %2: %3").arg(what, describe(), driverText);
    // A quoted statement is SQL: for the details, not for the message.
    if (what.startsWith(QLatin1Char('"')))
        throw Error(text,
                    QStringLiteral("A statement failed on %1. The details show the statement and what the "
                                   "database said.")
                        .arg(describe()),
                    QStringLiteral("Statement: %1\n\nDatabase: %2").arg(what.mid(1, what.size() - 2), driverText));
    throw Error(text);
}

void Database::open()
{
    // A new connection starts a new count of rows towards the batch commit.
    m_rowsSinceCommit = 0;
    if (isOpen())
        return;
    const QString driver = DriverForProtocol(m_params.protocol);
    if (driver.isEmpty()) {
        throw Error(QStringLiteral("Cannot connect: no database protocol is selected."));
    }
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        if (m_params.protocol == Protocol::Oracle)
            throw Error(QStringLiteral("Cannot connect to %1: the Oracle driver (Qt SQL plugin QOCI) is not "
                                       "installed with this Qt installation.")
                            .arg(describe()));
        throw Error(
            QStringLiteral("Cannot connect to %1: the Qt SQL driver %2 is not installed.").arg(describe(), driver));
    }

    m_query = QSqlQuery();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_name);
    db.setDatabaseName(m_params.database);
    db.setUserName(m_params.userName);
    db.setPassword(m_params.password);
    if (m_params.protocol == Protocol::Postgres) {
        // "host:port", or a folder holding the server's Unix socket (also
        // with ":port", which names the socket file).
        QString host = m_params.hostName;
        const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0) {
            bool ok = false;
            const int port = host.mid(colon + 1).toInt(&ok);
            if (!ok || port <= 0 || port > 65535)
                throw Error(QStringLiteral("Cannot connect to %1: \"%2\" is not a port number.")
                                .arg(describe(), host.mid(colon + 1)));
            db.setPort(port);
            host.truncate(colon);
        }
        db.setHostName(host);
        db.setConnectOptions(m_params.options);
    } else {
        db.setHostName(m_params.hostName);
    }
    if (m_params.readOnly && driver == QLatin1String("QSQLITE"))
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
        const QString text = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw Error(QStringLiteral("Cannot open %1: %2").arg(describe(), text));
    }
    m_openProtocol = m_params.protocol;
    m_query = QSqlQuery(db);
    if (driver == QLatin1String("QSQLITE")) {
        // SQLite opens lazily: a file that is not a database, or one we may
        // not write, only shows itself at the first statement. Ask now so
        // that the error names the file at connect time.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("PRAGMA schema_version"))) {
            const QString text = probe.lastError().text();
            probe = QSqlQuery();
            m_query = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            m_openProtocol = Protocol::None;
            throw Error(QStringLiteral("Cannot open %1: %2").arg(describe(), text));
        }
    }
    m_inTransaction = false;
}

void Database::beginTransaction()
{
    QSqlDatabase db = handle();
    if (!db.transaction())
        fail(QStringLiteral("Starting a transaction"), db.lastError());
    m_inTransaction = true;
}

void Database::close()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    m_query.finish();
    m_query = QSqlQuery();
    {
        QSqlDatabase db = handle();
        if (db.isOpen()) {
            // Work after the last commit is left to the engine, as a closed
            // transaction that was never committed.
            if (m_inTransaction)
                db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_name);
    m_openProtocol = Protocol::None;
    m_inTransaction = false;
    m_holdCommits = false;
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(m_name) && handle().isOpen();
}

void Database::execDirect(const QString &sql)
{
    if (!isOpen())
        throw notConnected(sql);
    ensureTransaction();
    QSqlQuery q(handle());
    if (!q.exec(sql))
        fail(QStringLiteral("\"%1\"").arg(sql), q.lastError());
}

void Database::commit()
{
    if (!m_inTransaction || m_holdCommits)
        return;
    QSqlDatabase db = handle();
    if (!db.commit())
        fail(QStringLiteral("Commit"), db.lastError());
    m_inTransaction = false;
}

void Database::rollback()
{
    if (!m_inTransaction)
        return;
    m_query.finish();
    handle().rollback();
    m_inTransaction = false;
    m_holdCommits = false;
}

void Database::beginRebuild()
{
    if (!rebuildsInOneTransaction())
        return;
    commit();
    ensureTransaction();
    m_holdCommits = true;
    // One rebuild at a time per schema: a second one would interleave its
    // deletes and inserts with the first's. The lock ends with the
    // transaction, also when the process dies.
    QSqlQuery q(handle());
    if (!q.exec(QStringLiteral("SELECT pg_try_advisory_xact_lock(hashtext(current_schema()), 7420001)")) || !q.next()) {
        const QSqlError e = q.lastError();
        q = QSqlQuery();
        rollback();
        fail(QStringLiteral("Taking the rebuild lock"), e);
    }
    if (!q.value(0).toBool()) {
        q = QSqlQuery();
        rollback();
        throw Error(QStringLiteral("Another rebuild of %1 is running; nothing was changed. Try again when it has "
                                   "finished.")
                        .arg(describe()));
    }
}

void Database::endRebuild()
{
    if (!m_holdCommits)
        return;
    m_holdCommits = false;
    commit();
}

void Database::abandonRebuild()
{
    try {
        rollback();
    } catch (...) {
    }
    m_holdCommits = false;
}

void Database::closeQuery()
{
    m_query.finish();
    m_query.clear();
}

void Database::openQuery(const QString &sql, const QList<QPair<QString, QVariant>> &params)
{
    if (!isOpen())
        throw notConnected(sql);
    m_query = QSqlQuery(handle());
    // Results are read front to back once; no need to keep them for seeking.
    m_query.setForwardOnly(true);
    if (!m_query.prepare(QueryFor(sql, protocol())))
        fail(QStringLiteral("\"%1\"").arg(sql), m_query.lastError());
    for (const auto &p : params)
        m_query.bindValue(QLatin1Char(':') + p.first, p.second);
    if (!m_query.exec())
        fail(QStringLiteral("\"%1\"").arg(sql), m_query.lastError());
}

QSqlQuery Database::prepare(const QString &sql)
{
    if (!isOpen())
        throw notConnected(sql);
    QSqlQuery q(handle());
    if (!q.prepare(sql))
        fail(QStringLiteral("\"%1\"").arg(sql), q.lastError());
    return q;
}

void Database::execPrepared(QSqlQuery &q)
{
    ensureTransaction();
    if (!q.exec())
        fail(QStringLiteral("\"%1\"").arg(q.lastQuery()), q.lastError());
}

} // namespace trellant
