#pragma once
// What the Analyze page's grid shows and hands on, without Widgets: column
// captions and alignment, the numbers as shown, the tab-separated text a
// copy puts on the clipboard, the title of a view, which column of a row
// names a source file, the files the sourcefile table knows by name, and
// the statement a view reads lazily.
#include <QHash>
#include <QList>
#include <QLocale>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

#include "reports/Views.h"

namespace trellant {

class Database;

namespace grid {

// The caption of a field: a count (an expression "COUNT(...)") reads
// "count"; every other field keeps its name, which is what the command line
// and the exports use.
QString ColumnCaption(const QString &field);

// Integer and floating values as the database gives them.
bool IsNumber(const QVariant &v);

// A value as text for the grid: numbers with the locale's thousands
// separators, NULL as nothing, everything else as it is.
QString ShownText(const QVariant &v, const QLocale &locale = QLocale());
// A value as text for copies and exports: numbers plain.
QString PlainText(const QVariant &v);

// Rows as tab-separated text with a first line of headings, each line ended
// by "\n". A tab or a line end inside a cell becomes a blank, so that every
// cell stays in its place when pasted into a spreadsheet.
QString ToTsv(const QStringList &headings, const QList<QStringList> &rows);

// The title of a view as a printout and a file name show it.
QString ViewTitle(View view, const QString &name = {});

// A name that can be looked up as a file (a title that holds characters no
// folder takes has them as "_").
QString FileNameFor(const QString &title, const QString &fallback = QStringLiteral("view"));

enum class SourceKind { Any, Program, Copybook };

// Whether a column holds the names of files found (coboltable.program,
// linecounter.filename: a program's whole member name) or names as
// statements reference them (a CALL target, a COPY: the first word), which
// common/StoredName.h compares differently.
enum class NameUse { Found, Referenced };

// Which column of a row names a source file, of which kind, and which
// column holds the line in it (-1: none).
struct SourceColumn {
    int column = -1;
    SourceKind kind = SourceKind::Any;
    int lineColumn = -1;
    NameUse use = NameUse::Found;
    bool isValid() const { return column >= 0; }
};

// The column to follow when the cell in `clicked` is activated: that column
// when it names a file, otherwise the row's first name column. A line
// column (codeline) belongs to the first name column only: coboltable and
// cobolsubs count lines in the program, not in the copybook or subprogram.
SourceColumn SourceColumnFor(const QStringList &fields, int clicked);

// Every name column of a result (for tooltips and the Path column).
QList<SourceColumn> NameColumns(const QStringList &fields);

// The kind a name column gives; `typeValue` is the row's "type" value
// (linecounter's program / copybook) where the column needs one.
SourceKind KindOf(const SourceColumn &c, const QVariantList &row, const QStringList &fields);

// One file from the sourcefile table.
struct SourceFile {
    QString name;
    QString path;
    SourceKind kind = SourceKind::Any;
};

// The files of the sourcefile table by name. Names compare as the
// dependency reports compare them (common/StoredName.h): a program found by
// its whole name, a referenced one by its first word without quotation
// marks, a copybook by its first word; upper-cased.
class SourceFiles {
public:
    // Reads the whole table; a database from before the table existed
    // gives an empty index.
    static SourceFiles load(Database &db);
    void add(const SourceFile &f);
    // The files named `name` of `kind` (Any: of every kind), programs first,
    // each kind in the order of the paths.
    QList<SourceFile> find(const QString &name, SourceKind kind, NameUse use = NameUse::Found) const;
    int size() const { return int(m_files.size()); }
    // The folder holding every file read: the start directory of the
    // rebuild, as far as the files tell.
    const QString &root() const { return m_root; }
    // The folder of `path` below root() ("." for root itself), as a
    // user tells a test library's copy from a production one.
    QString folderOf(const QString &path) const;

private:
    QList<SourceFile> m_files;
    QMultiHash<QString, int> m_programs; // by FoundProgramKey; files of no known kind too
    QMultiHash<QString, int> m_copybooks; // by ReferenceKey
    QString m_root;
};

// How many rows a view has, without reading them.
qint64 CountViewRows(Database &db, View view, const QString &name = {});

} // namespace grid
} // namespace trellant
