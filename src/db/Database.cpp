#include "db/Database.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlDriver>
#include <QSqlError>

#include "db/DatabaseUri.h"
#include "db/Durability.h"
#include "db/Schema.h"

namespace trellant {

namespace {
QAtomicInt g_connectionCounter;
// How often a server session that runs a statement looks whether its
// client is still there.
constexpr int kCheckClientMs = 5000;
} // namespace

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

bool PostgresConnectOptions(const ConnectionParams &params, QString &options, QString &error,
                            const QString &applicationName)
{
    QStringList names;
    if (!QuoteConnectOptions(params.options, options, error, &names))
        return false;
    QStringList added;
    if (!applicationName.isEmpty() && !names.contains(QLatin1String("application_name")))
        added << ConnectOption(QStringLiteral("application_name"), applicationName);
    // A server that vanishes without a word (a cable, a firewall) is found
    // out within two minutes, and so is a client by the server.
    static const std::pair<const char *, const char *> keepalives[] = {{"keepalives", "1"},
                                                                       {"keepalives_idle", "60"},
                                                                       {"keepalives_interval", "10"},
                                                                       {"keepalives_count", "6"}};
    for (const auto &[name, value] : keepalives) {
        if (!names.contains(QLatin1String(name)))
            added << ConnectOption(QLatin1String(name), QLatin1String(value));
    }
    if (!options.isEmpty())
        added.prepend(options);
    options = added.join(QLatin1Char(' '));
    return true;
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

void Database::fail(const QString &what, const QSqlError &error, const QString &rows) const
{
    // PostgreSQL's "insufficient privilege": a role that may only read.
    if (protocol() == Protocol::Postgres && error.nativeErrorCode() == QLatin1String("42501"))
        throw Error(QStringLiteral("The user %1 may not change the tables of %2 (%3); nothing was changed. "
                                   "A rebuild needs a role that owns the tables.")
                        .arg(m_params.userName, describe(), error.databaseText().trimmed()));
    // PostgreSQL's "query canceled": the statement timeout ran out.
    if (protocol() == Protocol::Postgres && error.nativeErrorCode() == QLatin1String("57014") && m_statementTimeout > 0)
        fail(what,
             QStringLiteral("the statement ran longer than the statement timeout of %1 s and was cancelled (%2)")
                 .arg(m_statementTimeout)
                 .arg(error.databaseText().trimmed()),
             rows);
    fail(what, error.text(), rows);
}

Error Database::notConnected(const QString &sql)
{
    return Error(QStringLiteral("Not connected to a database: cannot run \"%1\".").arg(sql),
                 QStringLiteral("Not connected to a database: connect first."), QStringLiteral("Statement: ") + sql);
}

QString Database::StatementForMessage(const QString &sql)
{
    static constexpr qsizetype kMaxChars = 120;
    const qsizetype lineEnd = sql.indexOf(QLatin1Char('\n'));
    QString shown = (lineEnd < 0 ? sql : sql.left(lineEnd)).trimmed();
    bool cut = lineEnd >= 0 && !sql.mid(lineEnd).trimmed().isEmpty();
    // Rows of placeholders say nothing after the first.
    const QLatin1String between("),(");
    if (const qsizetype rows = shown.count(between); rows > 0) {
        shown = QStringLiteral("%1, ... (%2 rows)").arg(shown.left(shown.indexOf(between) + 1)).arg(rows + 1);
    }
    if (shown.size() > kMaxChars) {
        shown.truncate(kMaxChars);
        cut = true;
    }
    return cut ? shown + QStringLiteral(" ...") : shown;
}

QString Database::RowsForMessage(const QVariantList &values, int columns)
{
    static constexpr qsizetype kMaxValueChars = 60;
    if (columns <= 0 || values.isEmpty())
        return {};
    const auto row = [&](qsizetype first) {
        QStringList shown;
        for (qsizetype i = first; i < std::min(first + columns, values.size()); ++i) {
            const QVariant &v = values.at(i);
            if (v.isNull()) {
                shown << QStringLiteral("NULL");
            } else if (v.metaType().id() == QMetaType::QString) {
                QString text = v.toString();
                const bool cut = text.size() > kMaxValueChars;
                text.truncate(kMaxValueChars);
                text.replace(QLatin1Char('\''), QLatin1String("''"));
                shown << QLatin1Char('\'') + text + (cut ? QStringLiteral("...'") : QStringLiteral("'"));
            } else {
                shown << v.toString();
            }
        }
        return QLatin1Char('(') + shown.join(QStringLiteral(", ")) + QLatin1Char(')');
    };
    const qsizetype rows = (values.size() + columns - 1) / columns;
    if (rows == 1)
        return QStringLiteral("the row ") + row(0);
    return QStringLiteral("one of the %1 rows from %2 to %3").arg(rows).arg(row(0), row((rows - 1) * columns));
}

void Database::fail(const QString &what, const QString &driverText, const QString &rows) const
{
    // The driver's words over several lines read as one.
    QStringList lines;
    for (const QString &line : driverText.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    const QString said = lines.join(QLatin1Char(' '));
    // A quoted statement is SQL: for the details, not for the message.
    if (what.startsWith(QLatin1Char('"'))) {
        const QString statement = StatementForMessage(what.mid(1, what.size() - 2));
        const QString where = rows.isEmpty() ? QString() : QStringLiteral(" (writing %1)").arg(rows);
        throw Error(QStringLiteral("\"%1\" failed on %2%3: %4").arg(statement, describe(), where, said),
                    QStringLiteral("A statement failed on %1. The details show the statement and what the "
                                   "database said.")
                        .arg(describe()),
                    QStringLiteral("Statement: %1%2\n\nDatabase: %3")
                        .arg(statement, rows.isEmpty() ? QString() : QStringLiteral("\nRow: ") + rows, said));
    }
    throw Error(QStringLiteral("%1 failed on %2: %3").arg(what, describe(), said));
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
        // "host:port", "[IPv6]:port", or a folder holding the server's Unix
        // socket (also with ":port", which names the socket file).
        HostAndPort where;
        QString error;
        if (!SplitHostPort(m_params.hostName, where, error))
            throw Error(QStringLiteral("Cannot connect to %1: %2.").arg(describe(), error));
        if (where.port != -1)
            db.setPort(where.port);
        db.setHostName(where.host);
        QString options;
        if (!PostgresConnectOptions(m_params, options, error,
                                    m_applicationName.isEmpty() ? QCoreApplication::applicationName()
                                                                : m_applicationName))
            throw Error(QStringLiteral("Cannot connect to %1: %2.").arg(describe(), error));
        db.setConnectOptions(options);
    } else {
        db.setHostName(m_params.hostName);
    }
    if (driver == QLatin1String("QSQLITE")) {
        QStringList options;
        if (m_params.readOnly)
            options << QStringLiteral("QSQLITE_OPEN_READONLY");
        if (m_params.busyTimeoutMs >= 0)
            options << QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_params.busyTimeoutMs);
        db.setConnectOptions(options.join(QLatin1Char(';')));
    }
    if (!db.open()) {
        const QString text = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw Error(QStringLiteral("Cannot open %1: %2").arg(describe(), text));
    }
    m_openProtocol = m_params.protocol;
    if (driver == QLatin1String("QPSQL")) {
        QString failed;
        {
            QSqlQuery session(db);
            // A stuck server or a statement waiting on a lock must end in an
            // error, not hang a job; and the session of a client that is
            // gone must end too, with the locks it holds.
            if (m_statementTimeout > 0 &&
                !session.exec(QStringLiteral("SET statement_timeout = %1").arg(qint64(m_statementTimeout) * 1000)))
                failed = session.lastError().text();
            if (failed.isEmpty() && session.exec(QStringLiteral("SHOW server_version_num")) && session.next() &&
                session.value(0).toInt() >= 140000 &&
                !session.exec(QStringLiteral("SET client_connection_check_interval = %1").arg(kCheckClientMs)))
                failed = session.lastError().text();
        }
        if (!failed.isEmpty()) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            m_openProtocol = Protocol::None;
            throw Error(QStringLiteral("Cannot open %1: %2").arg(describe(), failed));
        }
    }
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
        probe.finish(); // a mode is not changed under a statement still open
        if (!m_params.readOnly)
            setDurability(DurabilityFor(m_params.database));
    }
    m_inTransaction = false;
}

void Database::setDurability(Durability durability)
{
    // Both are best efforts: a file another process holds in the other
    // mode, or whose folder may not take the log beside it, stays as it is,
    // and every mode SQLite keeps a file in is sound with the
    // synchronisation chosen for it here.
    QSqlQuery q(handle());
    const bool logged = durability == Durability::LoggedLocal;
    QString mode;
    if (q.exec(logged ? QStringLiteral("PRAGMA journal_mode=WAL") : QStringLiteral("PRAGMA journal_mode=DELETE")) &&
        q.next())
        mode = q.value(0).toString().toLower();
    if (mode == QLatin1String("wal")) {
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // The log is copied back into the file every 1,000 pages and then
        // kept at no more than 64 MiB rather than at its largest size.
        q.exec(QStringLiteral("PRAGMA journal_size_limit=67108864"));
    } else {
        q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    }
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
    m_snapshotTables.reset();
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
    m_readSnapshot = false;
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
    if (m_holdCommits || m_readSnapshot)
        return;
    for (PendingRows *rows : m_pendingRows)
        rows->writePending();
    if (!m_inTransaction)
        return;
    QSqlDatabase db = handle();
    if (!db.commit())
        fail(QStringLiteral("Commit"), db.lastError());
    m_inTransaction = false;
}

void Database::rollback()
{
    if (m_readSnapshot) {
        abandonReadSnapshot();
        return;
    }
    for (PendingRows *rows : m_pendingRows)
        rows->dropPending();
    if (!m_inTransaction)
        return;
    m_query.finish();
    handle().rollback();
    m_inTransaction = false;
    m_holdCommits = false;
}

void Database::requireDatabaseFile()
{
    // A connection to a file kept with a write-ahead log reads what it has
    // cached as long as the log says nothing changed, so a file another
    // program has overwritten would not show itself before the rebuild had
    // dropped the tables and written into it.
    QFile file(m_params.database);
    if (!file.open(QIODevice::ReadOnly))
        return; // a file that is not there yet is made by the rebuild's statements
    const QByteArray header = file.read(16);
    if (!header.isEmpty() && header != QByteArray("SQLite format 3\0", 16))
        fail(QStringLiteral("Starting a rebuild"), QStringLiteral("file is not a database"));
}

void Database::lockRebuildFile()
{
    const QString path = m_params.database + QStringLiteral(".rebuild-lock");
    auto lock = std::make_unique<QLockFile>(path);
    // A rebuild may run for hours: only a holder whose process no longer
    // runs makes the lock stale, never its age.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_rebuildLock = std::move(lock);
        return;
    }
    if (lock->error() != QLockFile::LockFailedError)
        throw Error(
            QStringLiteral("Cannot create the rebuild lock %1 beside %2; nothing was changed.").arg(path, describe()));
    qint64 pid = 0;
    QString host, program;
    QString holder;
    if (lock->getLockInfo(&pid, &host, &program)) {
        const QDateTime since = QFileInfo(path).lastModified();
        holder = QStringLiteral(" (%1, process %2 on %3, since %4)")
                     .arg(program.isEmpty() ? QStringLiteral("a program") : program)
                     .arg(pid)
                     .arg(host.isEmpty() ? QStringLiteral("this computer") : host,
                          since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    throw Error(QStringLiteral("Another rebuild of %1 is running%2; nothing was changed. Try again when it has "
                               "finished.")
                    .arg(describe(), holder));
}

QString Database::rebuildLockHolder()
{
    // The session that holds the rebuild's advisory lock: a lock of two
    // int4 keys shows the first as classid (unsigned), the second as objid.
    // Another role's sessions may show no details; then none are given.
    QSqlQuery q(handle());
    if (!q.exec(QStringLiteral("SELECT a.application_name, host(a.client_addr), "
                               "extract(epoch FROM coalesce(a.xact_start, a.backend_start))::bigint "
                               "FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                               "WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 2 AND l.objid = 7420001 "
                               "AND l.classid::bigint = (hashtext(current_schema())::bigint & 4294967295) "
                               "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database())")) ||
        !q.next())
        return {};
    const QString program = q.value(0).toString();
    const QString client = q.value(1).isNull() ? QStringLiteral("a local socket") : q.value(1).toString();
    QStringList said;
    if (!program.isEmpty())
        said << QStringLiteral("\"%1\"").arg(program);
    said << QStringLiteral("from %1").arg(client);
    if (!q.value(2).isNull())
        said << QStringLiteral("since %1")
                    .arg(QDateTime::fromSecsSinceEpoch(q.value(2).toLongLong())
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return QStringLiteral(" (%1)").arg(said.join(QLatin1Char(' ')));
}

void Database::beginRebuild()
{
    if (protocol() == Protocol::Sqlite) {
        requireDatabaseFile();
        lockRebuildFile();
        return;
    }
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
        const QString holder = rebuildLockHolder();
        q = QSqlQuery();
        rollback();
        throw Error(QStringLiteral("Another rebuild of %1 is running%2; nothing was changed. Try again when it has "
                                   "finished.")
                        .arg(describe(), holder));
    }
}

void Database::endRebuild()
{
    if (m_holdCommits) {
        m_holdCommits = false;
        commit();
    }
    m_rebuildLock.reset();
}

void Database::abandonRebuild()
{
    try {
        rollback();
    } catch (...) {
    }
    m_holdCommits = false;
    m_rebuildLock.reset();
}

void Database::beginReadSnapshot()
{
    const Protocol p = protocol();
    if (!isOpen() || m_readSnapshot || (p != Protocol::Postgres && p != Protocol::Sqlite))
        return;
    commit();
    const QString begin = p == Protocol::Postgres ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")
                                                  : QStringLiteral("BEGIN");
    QSqlQuery q(handle());
    if (!q.exec(begin))
        fail(QStringLiteral("\"%1\"").arg(begin), q.lastError());
    // Reads inside it must not open a transaction of their own.
    m_inTransaction = true;
    m_readSnapshot = true;
    m_snapshotTables.reset();
}

bool Database::declaredNotNull(const QString &table, const QString &column)
{
    QString statement;
    switch (protocol()) {
    case Protocol::Postgres:
        statement = QStringLiteral(
            "SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() "
            "AND table_name = :t AND column_name = :c AND is_nullable = 'NO'");
        break;
    case Protocol::Sqlite:
        statement = QStringLiteral("SELECT 1 FROM pragma_table_info(:t) WHERE name = :c AND \"notnull\" <> 0");
        break;
    default: return false;
    }
    QSqlQuery q = read(statement, {{QStringLiteral("t"), table}, {QStringLiteral("c"), column}});
    const bool notNull = q.next();
    endRead(q, statement);
    return notNull;
}

std::optional<bool> Database::tableInSnapshot(const QString &lowerCaseName)
{
    if (!m_readSnapshot || protocol() != Protocol::Postgres)
        return std::nullopt;
    if (!m_snapshotTables) {
        const QString list =
            QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema()");
        QSet<QString> names;
        QSqlQuery q = read(list);
        while (q.next())
            names.insert(q.value(0).toString());
        endRead(q, list);
        m_snapshotTables = std::move(names);
    }
    return m_snapshotTables->contains(lowerCaseName);
}

void Database::endReadSnapshot()
{
    if (!m_readSnapshot)
        return;
    m_readSnapshot = false;
    m_snapshotTables.reset();
    m_inTransaction = false;
    m_query.finish();
    QSqlQuery q(handle());
    if (!q.exec(QStringLiteral("COMMIT")))
        fail(QStringLiteral("Ending the read"), q.lastError());
}

void Database::abandonReadSnapshot()
{
    if (!m_readSnapshot)
        return;
    m_readSnapshot = false;
    m_snapshotTables.reset();
    m_inTransaction = false;
    if (!isOpen())
        return;
    m_query.finish();
    QSqlQuery q(handle());
    q.exec(QStringLiteral("ROLLBACK"));
}

void Database::closeQuery()
{
    m_query.finish();
    m_query.clear();
}

void Database::openQuery(const QString &sql, const QList<QPair<QString, QVariant>> &params)
{
    // The statement before goes first: on PostgreSQL dropping a prepared
    // statement is a statement of its own, which would discard the rows of
    // one started before it.
    m_query = QSqlQuery(handle());
    m_query = read(sql, params);
}

QSqlQuery Database::read(const QString &sql, const Params &params)
{
    if (!isOpen())
        throw notConnected(sql);
    QSqlQuery q(handle());
    // Results are read front to back once; no need to keep them for seeking.
    q.setForwardOnly(true);
    if (!q.prepare(QueryFor(sql, protocol())))
        fail(QStringLiteral("\"%1\"").arg(sql), q.lastError());
    for (const auto &p : params)
        q.bindValue(QLatin1Char(':') + p.first, p.second);
    if (!q.exec())
        fail(QStringLiteral("\"%1\"").arg(sql), q.lastError());
    return q;
}

void Database::endRead(QSqlQuery &q, const QString &sql)
{
    const QSqlError error = q.lastError();
    q.finish();
    if (error.isValid())
        fail(QStringLiteral("\"%1\"").arg(sql), error);
}

void Database::readOnlySession()
{
    if (protocol() != Protocol::Postgres)
        return;
    // Said once for the session; committed at once, so the reader holds
    // no transaction of its own while it reads.
    execDirect(sql::kSessionReadOnly);
    commit();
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
