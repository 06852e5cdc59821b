/*
 * Opens SQLite files on short-lived connections and turns their contents into strings and maps a
 * test can compare. The functions that take a file name hand a lambda to withConnection, which
 * prepares the connection but leaves opening it to the lambda, so each one decides how a failed
 * open shows: as a row, as an empty result or as an error text. Result sets and table models are
 * flattened into the same '|' joined rows. The functions that take a Database run on the caller's
 * own connection instead, and compareWithDriver reads one statement twice, through readAll and
 * through the driver.
 */
#include "DbPeek.h"

#include <QAbstractItemModel>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include "common/Error.h"
#include "db/Database.h"
#include "reports/Views.h"

namespace testsupport {

namespace {

// The order counts: expectedTableCounts pairs its parameters with these names by index.
const QStringList kTables {QStringLiteral("coboltable"), QStringLiteral("copytable"), QStringLiteral("cobolsubs"),
                           QStringLiteral("linecounter")};

// Runs `use` on a private connection to `file` and removes the connection
// afterwards; the QSqlDatabase handle must be gone before it is removed.
template <typename Use>
void withConnection(const QString &file, bool readOnly, Use &&use)
{
    static int serial = 0;
    // A named connection leaves Qt's default connection, which the program under test may be
    // using, alone.
    const QString name = QStringLiteral("testsupport_%1").arg(++serial);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // Has to be set before open(). Without it the driver opens read-write and creates a
        // missing file, so a wrong path would look like an empty database.
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        // Queries made inside `use` are locals there, so they are gone before the connection
        // closes.
        use(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

QStringList sqlRows(const QString &file, const QString &sql)
{
    QStringList out;
    withConnection(file, true, [&](QSqlDatabase &db) {
        if (!db.open()) {
            out << QStringLiteral("<cannot open %1: %2>").arg(file, db.lastError().text());
            return;
        }
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            out << QStringLiteral("<query failed: %1>").arg(q.lastError().text());
            return;
        }
        while (q.next()) {
            QStringList cells;
            // The row ('a', NULL, 3) gives "a||3"; NULL and an empty text look the same.
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            out << cells.join(QLatin1Char('|'));
        }
    });
    return out;
}

QMap<QString, int> tableCounts(const QString &file)
{
    QMap<QString, int> counts;
    withConnection(file, true, [&](QSqlDatabase &db) {
        if (!db.open())
            return;
        for (const QString &t : kTables) {
            QSqlQuery q(db);
            // The && binds tighter than ?:, so a failed count gives -1, while an empty table gives
            // 0.
            counts[t] = q.exec(QStringLiteral("select count(*) from %1").arg(t)) && q.next() ? q.value(0).toInt() : -1;
        }
    });
    return counts;
}

QMap<QString, int> expectedTableCounts(int coboltable, int copytable, int cobolsubs, int linecounter)
{
    return {{kTables[0], coboltable}, {kTables[1], copytable}, {kTables[2], cobolsubs}, {kTables[3], linecounter}};
}

QStringList tableNames(const QString &file)
{
    QStringList names;
    withConnection(file, true, [&](QSqlDatabase &db) {
        if (!db.open())
            return;
        // Tables SQLite makes for itself, such as sqlite_sequence, are listed too.
        QSqlQuery q(QStringLiteral("select name from sqlite_master where type = 'table' order by rowid"), db);
        while (q.next())
            names << q.value(0).toString();
    });
    return names;
}

bool execSql(const QString &file, const QStringList &statements, QString *error)
{
    QString failure;
    withConnection(file, false, [&](QSqlDatabase &db) {
        if (!db.open()) {
            failure = QStringLiteral("cannot open %1: %2").arg(file, db.lastError().text());
            return;
        }
        // Stops at the first failure. No transaction is opened here, so the statements before it
        // stay applied unless the list itself begins one.
        for (const QString &s : statements) {
            QSqlQuery q(db);
            if (!q.exec(s)) {
                // Both texts go into one arg() call, so a "%2" inside the SQL is not taken for a
                // placeholder.
                failure = QStringLiteral("%1: %2").arg(s, q.lastError().text());
                return;
            }
        }
    });
    // Written on success too, which clears an older message.
    if (error)
        *error = failure;
    return failure.isEmpty();
}

QStringList joinedRows(const trellant::ResultSet &result)
{
    QStringList out;
    for (const QVariantList &row : result.rows) {
        QStringList cells;
        // Nulls are tested first so that a null of a number type cannot show as a number.
        for (const QVariant &v : row)
            cells << (v.isNull() ? QString() : v.toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

namespace {
bool isFolderColumn(const QAbstractItemModel &model, int column)
{
    // The column is known by its title alone; under another title it would no longer be left out.
    return model.headerData(column, Qt::Horizontal).toString() == QLatin1String("Folder");
}
} // namespace

QStringList shownRows(const QAbstractItemModel &model, bool withFolders)
{
    QStringList out;
    // Covers the rows the model reports now; fetchMore() is not called.
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c) {
            if (withFolders || !isFolderColumn(model, c))
                cells << model.data(model.index(r, c)).toString();
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QStringList shownColumns(const QAbstractItemModel &model, bool withFolders)
{
    QStringList out;
    for (int c = 0; c < model.columnCount(); ++c) {
        if (withFolders || !isFolderColumn(model, c))
            out << model.headerData(c, Qt::Horizontal).toString();
    }
    return out;
}

QString readAllFailure(trellant::Database &db, const QString &sql)
{
    QStringList columns;
    try {
        db.readAll(sql, {}, columns);
    } catch (const trellant::Error &e) {
        // Other exception types pass through to the test.
        return e.text();
    }
    return {};
}

DriverComparison compareWithDriver(trellant::Database &db, const QString &sql,
                                   const QList<QPair<QString, QVariant>> &params)
{
    DriverComparison c;
    c.read.rows = db.readAll(sql, params, c.read.columns);
    QSqlQuery q = db.read(sql, params);
    for (int i = 0; i < q.record().count(); ++i)
        c.driver.columns << q.record().fieldName(i);
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < c.driver.columns.size(); ++i)
            row << q.value(i);
        c.driver.rows << row;
    }
    db.endRead(q, sql);
    // Columns and row counts are compared first, so the loop below can use the driver's bounds for
    // both results.
    if (c.read.columns != c.driver.columns) {
        c.firstDifference = QStringLiteral("columns %1 against %2")
                                .arg(c.read.columns.join(QLatin1Char(',')), c.driver.columns.join(QLatin1Char(',')));
        return c;
    }
    if (c.read.rowCount() != c.driver.rowCount()) {
        c.firstDifference = QStringLiteral("%1 rows against %2").arg(c.read.rowCount()).arg(c.driver.rowCount());
        return c;
    }
    for (int r = 0; r < c.driver.rowCount(); ++r) {
        for (int i = 0; i < c.driver.columns.size(); ++i) {
            const QVariant g = c.read.rows.value(r, i), w = c.driver.rows.value(r, i);
            // Equality alone is too weak: QVariant finds an int 5 equal to a qlonglong 5, and a
            // null may equal its type's default value.
            if (g.metaType() == w.metaType() && g.isNull() == w.isNull() && g == w)
                continue;
            // Row and column count from 0, as in "row 0, column 1: 5 (int) against 5 (qlonglong)".
            // The cell texts go in last and together, so a '%' in them is left alone.
            c.firstDifference = QStringLiteral("row %1, column %2: %3 (%4) against %5 (%6)")
                                    .arg(r)
                                    .arg(i)
                                    .arg(g.toString(), QString::fromLatin1(g.metaType().name()), w.toString(),
                                         QString::fromLatin1(w.metaType().name()));
            return c;
        }
    }
    return c;
}

} // namespace testsupport
