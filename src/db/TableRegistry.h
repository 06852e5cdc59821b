#pragma once
// Every table a rebuild writes, described once. The CREATE of each
// database's dialect, the INSERT and the order of its values, the drop and
// check lists and the indexes are all made from these entries, so a new
// side table is one entry in TableRegistry.cpp (and the code that fills it).
//
// The four cross-reference tables (coboltable, copytable, cobolsubs,
// linecounter) keep the statements they were always created and filled
// with (Schema.h): their entries hold that SQL as written.
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "common/Connection.h"

namespace trellant {
namespace tables {

enum class Type { Text, Integer };

struct Column {
    QString name;
    Type type = Type::Text;
    // VARCHAR(length) where the database takes a length as written (SQLite,
    // Oracle). PostgreSQL enforces lengths, which SQLite never did, and
    // names cut from real sources can be longer: there texts are unbounded.
    int length = 0;
    bool notNull = false;
    // The one-row INSERT's placeholder for the column, without its colon.
    QString parameter;
};

// An index the views and name lists read through; names begin with
// "trellant_ix_" so that they cannot clash with anything a site adds.
struct Index {
    QString name;
    QString on; // the indexed columns or expressions: "copybook, program"
    // Columns the index only carries, so that a view reading them needs no
    // lookup of the table's rows: PostgreSQL's INCLUDE, keys after `on` on
    // SQLite (which orders rows of equal `on` by them, so the views that
    // read such an index put those rows back in rowid order themselves).
    QString include;
};

struct TableDef {
    QString name; // lower case, as created
    QList<Column> columns; // a side table's, in order; empty for the four
    QList<Index> indexes;
    // The four tables: their statements as written (Schema.h).
    QString fixedCreate; // SQLite and Oracle
    QString fixedCreatePostgres;
    QString fixedInsert;
    QStringList fixedParameters; // of fixedInsert, ":name", in the order of the columns
    // Dropped and created with the cross-reference by every rebuild, and
    // made by the table check when missing. A table kept across rebuilds
    // (the rebuild record) is left to the code that keeps it.
    bool rebuilt = true;
    bool isSideTable() const { return fixedCreate.isEmpty(); }
};

// Creation order: the four (coboltable, copytable, cobolsubs, linecounter),
// then the side tables, then the tables kept across rebuilds.
const QList<TableDef> &All();
// Where `name` stands in All(); throws an Error for a name not listed.
int IndexOf(QStringView name);
const TableDef &Find(QStringView name);

// The CREATE TABLE as the protocol's database takes it. SQLite and Oracle
// get VARCHAR(n) and INTEGER; PostgreSQL unbounded VARCHAR in byte order
// ("C", so that every view gives its rows in SQLite's order, whatever the
// server's locale) and BIGINT (line numbers and counts are 64-bit, its
// INTEGER is not).
QString CreateStatement(const TableDef &t, Protocol protocol);
// "DROP TABLE NAME ", as the four were always dropped.
QString DropStatement(const TableDef &t);
// The one-row INSERT with a named placeholder for every column, in order.
QString InsertStatement(const TableDef &t);
// Its placeholders, ":name", in the order of the table's columns.
QStringList InsertParameters(const TableDef &t);
// CREATE INDEX IF NOT EXISTS in the dialect of `protocol`.
QString IndexStatement(const TableDef &t, const Index &ix, Protocol protocol);
// Indexes an earlier version made under names no longer listed: the table
// check drops them where it finds them, or a server, whose tables keep
// their indexes across rebuilds, would keep them up to date for nothing.
const QStringList &RetiredIndexes();

} // namespace tables
} // namespace trellant
