#pragma once
// Looks into SQLite files from outside: each call opens the file on a
// connection of its own, read-only, and closes it again, so that what a test
// sees is what is on disk, not what the connection under test holds.
#include <QMap>
#include <QString>
#include <QStringList>

class QAbstractItemModel;

#include "reports/Views.h"

namespace trellant {
class Database;
}

namespace testsupport {

// The rows of `sql`, each row's values joined with '|' (NULL as empty). A
// file that cannot be opened gives one row "<cannot open FILE: reason>", a
// statement that fails "<query failed: reason>", so that a comparison shows
// why.
QStringList sqlRows(const QString &file, const QString &sql);

// Row counts of the four cross-reference tables (coboltable, copytable,
// cobolsubs, linecounter), -1 for a table that is missing; an empty map when
// the file cannot be opened.
QMap<QString, int> tableCounts(const QString &file);
// The map tableCounts gives for these counts, to compare it with.
QMap<QString, int> expectedTableCounts(int coboltable, int copytable, int cobolsubs, int linecounter);

// The names of the tables in the order they were created.
QStringList tableNames(const QString &file);

// Runs the statements on the file, read-write, creating it when missing:
// for fixtures the program itself would never write (another program's
// database, half-built tables). False with the failing statement in `error`.
[[nodiscard]] bool execSql(const QString &file, const QStringList &statements, QString *error = nullptr);

// `sql` read whole by Database::readAll and read by Qt's driver value by
// value (QSqlQuery::value), and the first value that differs between the
// two in its value, its type or its nullness ("row R, column C: ..."), or
// a difference of their columns or row counts; empty when none does.
struct DriverComparison {
    trellant::ResultSet read;
    trellant::ResultSet driver;
    QString firstDifference;
};
DriverComparison compareWithDriver(trellant::Database &db, const QString &sql,
                                   const QList<QPair<QString, QVariant>> &params = {});

// The text of the Error Database::readAll throws for `sql`; empty when it
// reads the statement without one.
QString readAllFailure(trellant::Database &db, const QString &sql);

// A result's rows as sqlRows gives them.
QStringList joinedRows(const trellant::ResultSet &result);

// What a table model shows (DisplayRole), a row a line joined with '|',
// and its column titles.
// The grid's Folder column (names held in several folders) is left out
// unless `withFolders`: most checks are of a view's own fields, and the
// fixtures hold such names on purpose.
QStringList shownRows(const QAbstractItemModel &model, bool withFolders = false);
QStringList shownColumns(const QAbstractItemModel &model, bool withFolders = false);

} // namespace testsupport
