#pragma once
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "common/Connection.h"
#include "db/ResultRows.h"

namespace trellant {

class Database;

// A result read in full: the column titles (the field names) and the rows.
// This is the "current view" the grid shows and the printer walks.
struct ResultSet {
    QStringList columns;
    ResultRows rows;
    int rowCount() const { return int(rows.size()); }
};

// The statements of the Analyze page.
namespace viewsql {
inline const QString kComboPco = QStringLiteral("SELECT distinct program FROM coboltable order by program");
inline const QString kComboCpy = QStringLiteral("SELECT distinct copybook FROM coboltable order by copybook");
inline const QString kComboPSub = QStringLiteral("SELECT distinct program FROM cobolsubs order by program");
inline const QString kComboSub = QStringLiteral("SELECT distinct subroutine FROM cobolsubs order by subroutine");
// Program names keep the case of their file names, so both sides are
// upper-cased: prog1 (from prog1.cbl) is found as prog1 and as PROG1.
inline const QString kCopybooksOf = QStringLiteral(
    "SELECT program, copybook, codeline, copy_type FROM coboltable WHERE UPPER(program) = UPPER(:pco) order by "
    "program, copybook");
inline const QString kProgramsUsing = QStringLiteral(
    "SELECT program, copybook, codeline, copy_type FROM coboltable WHERE copybook = UPPER(:copy) order by program");
// On SQLite the whole answer of the two above comes from the index that
// carries their columns, with each row's rowid, in program order: the
// index orders one program's rows by line and then by rowid, the view by
// rowid alone (the order they were written, which differs when two files
// share a member name). RunView puts each program's rows back in rowid
// order; asked as "order by program, rowid" SQLite would sort them itself,
// in two to three times the time of reading them.
inline const QString kProgramsUsingByIndex = QStringLiteral(
    "SELECT program, copybook, codeline, copy_type, rowid FROM coboltable WHERE copybook = UPPER(:copy) order by "
    "program");
inline const QString kCallersOfByIndex = QStringLiteral(
    "SELECT program, subroutine, codeline, rowid FROM cobolsubs where subroutine = UPPER(:sub) order by program");
inline const QString kSubprogramsOf = QStringLiteral(
    "SELECT program, subroutine, codeline FROM cobolsubs where UPPER(program) = UPPER(:pco) order by program, "
    "subroutine");
inline const QString kCallersOf = QStringLiteral(
    "SELECT program, subroutine, codeline FROM cobolsubs where subroutine = UPPER(:sub) order by program");
// Copybooks no program includes: every catalogue row whose name no
// coboltable row names. Asked as NOT IN, which SQLite answers from
// coboltable's copybook index directly, one lookup per catalogue row in
// name order (tens of milliseconds at a million rows), and without that
// index by building the list once; a correlated NOT EXISTS would scan the
// table once per catalogue row there. NOT IN is false for a name in the
// list and, once the list holds a NULL, unknown for every other name, so
// "IS NOT FALSE" and the catalogue's NULL names give exactly the rows of
// the NOT EXISTS question.
inline const QString kUnusedCopybooks = QStringLiteral(
    "SELECT * FROM copytable WHERE copybooks IS NULL OR (copybooks NOT IN (SELECT coboltable.copybook FROM "
    "coboltable)) IS NOT FALSE ORDER BY copytable.copybooks");
// The same question as asked, with NOT EXISTS: on PostgreSQL an anti join
// of the two names' indexes, read once each (about a tenth of a second at a
// million rows), whatever the memory a session may give a hashed NOT IN;
// without it NOT IN goes through the whole list once per catalogue row.
inline const QString kUnusedCopybooksAsked = QStringLiteral(
    "SELECT * FROM copytable WHERE  NOT EXISTS (SELECT coboltable.copybook FROM coboltable WHERE  "
    "coboltable.copybook = copytable.copybooks) ORDER BY copytable.copybooks");
inline const QString kDuplicateCopybooks =
    QStringLiteral("SELECT copybooks, COUNT(copybooks) FROM copytable GROUP BY copybooks HAVING COUNT(copybooks) > 1");
inline const QString kLineCounterCount = QStringLiteral("SELECT COUNT (*) as COUNTX FROM linecounter");
inline const QString kLineSums = QStringLiteral(
    "SELECT sum(filename) AS zero, sum(total_lines) AS lines, sum(code_lines) AS code, sum(comment_lines) AS comment, "
    "sum(blank_lines) AS blank FROM linecounter WHERE type = :ptyp");
// PostgreSQL has no sum of text; the column is there for its place only.
inline const QString kLineSumsPostgres = QStringLiteral(
    "SELECT sum(0) AS zero, sum(total_lines) AS lines, sum(code_lines) AS code, sum(comment_lines) AS comment, "
    "sum(blank_lines) AS blank FROM linecounter WHERE type = :ptyp");
inline const QString kLineListing = QStringLiteral("SELECT * FROM linecounter ORDER BY total_lines DESC ");
// The same two questions over every call the statement-level reading found
// (db/SideTables.h programcalls): CICS LINK and XCTL too, and data names
// with the literals they can hold, one row each.
inline const QString kSubprogramsOfAllCalls = QStringLiteral(
    "SELECT program, target, codeline, call_type, resolved_by FROM programcalls WHERE UPPER(program) = UPPER(:pco) "
    "ORDER BY program, codeline, target");
inline const QString kCallersOfAllCalls = QStringLiteral(
    "SELECT program, target, codeline, call_type, resolved_by FROM programcalls WHERE target = UPPER(:sub) "
    "ORDER BY program, codeline");
// What the reading could not resolve: data names no literal was found for.
inline const QString kUnresolvedCalls = QStringLiteral(
    "SELECT program, target AS data_name, codeline, call_type, in_copybook, copybook_line FROM programcalls "
    "WHERE resolved_by = 'unresolved' ORDER BY program, codeline, target");
} // namespace viewsql

enum class View {
    CopybooksOf, // ComboPco: the copybooks a program includes
    ProgramsUsing, // ComboCpy: the programs that include a copybook
    SubprogramsOf, // ComboPSub: the subprograms a program calls
    CallersOf, // ComboSub: the programs that call a subprogram
    UnusedCopybooks, // "Cpy not used"
    DuplicateCopybooks, // "Dupl Cpy"
    LineCounts, // "Code line counter": every counted file, longest first
    SubprogramsOfAllCalls, // SubprogramsOf over every call the statement-level reading found
    CallersOfAllCalls, // CallersOf over the same
    UnresolvedCalls, // data names of calls no literal was found for
};

// The view that answers `v`'s question from every call the statement-level
// reading found; `v` itself where there is none.
View AllCallsView(View v);
// Whether a view reads the statement-level reading's tables.
bool ReadsStatementTables(View v);

// The statement and the parameter name of a view (empty for none); the
// statement as the database `protocol` answers it fastest, rows and order
// the same on every one.
QString ViewStatement(View v, Protocol protocol);
QString ViewParameter(View v);

// Runs a statement on the shared query and reads the whole result.
ResultSet OpenResult(Database &db, const QString &sql, const QString &param = {}, const QVariant &value = {});

// Runs a view with its name parameter bound as a string, unchanged.
ResultSet RunView(Database &db, View v, const QString &name = {});

// The four name lists of the Analyze page.
enum class NameList {
    ProgramsWithIncludes, // ComboPco: programs that include a copybook
    IncludedCopybooks, // ComboCpy: copybooks some program includes
    ProgramsWithCalls, // ComboPSub: programs that call a subprogram
    Subprograms, // ComboSub: subprograms some program calls
};

QString NameListStatement(NameList list);

// The items of one of the four name lists, in the order of its statement.
QStringList LoadNames(Database &db, NameList list);

// The same, a part at a time: a list of a few hundred thousand names takes
// a few hundred milliseconds to read, and its first names come at once.
// On SQLite the list's statement runs on a forward-only query of its own,
// beside whatever else the connection runs, and its snapshot holds the
// list to one rebuild. A server's connection runs one statement at a time
// and a statement left open would hold the tables against another
// program's rebuild, so there each part is a statement of its own in a
// read snapshot of its own: the names after the last one read, in order.
// A part that finds the database rebuilt since the first starts the list
// again with the new rebuild's names, so a list never mixes two.
class NameListReader {
public:
    NameListReader(Database &db, NameList list);
    // Appends up to `count` more names to `into`; true once the last name
    // is read (the statement is then finished). Empties `into` first when
    // the list starts again. Throws an Error naming the statement when the
    // database fails.
    bool read(int count, QStringList &into);
    // Finishes the statement; what was read stays read.
    void stop();

private:
    bool readPart(int count, QStringList &into);

    Database &m_db;
    NameList m_list;
    QString m_statement;
    QSqlQuery m_query;
    bool m_inParts = false;
    bool m_done = false;
    bool m_started = false;
    QString m_stamp; // the rebuild the names read so far come from
    QString m_last; // the last name read, when m_started
};

// Whether `name` is a name of the database: a program, copybook or
// subprogram that any table of the cross-reference (or a side table that
// exists) holds, matched regardless of case and also by NameKey, as the
// dependency reports match. An empty answer about a name that is nowhere
// is a typo, not a result. One pass over each name column.
bool NameIsKnown(Database &db, const QString &name);

// "N rows selected", with no singular form.
QString RowCountMessage(int rows);

// The twelve line totals. A type without rows sums to 0.
struct LineTotals {
    struct Row {
        qint64 total = 0, code = 0, comment = 0, blank = 0;
    };
    Row programs, copybooks, all;
};

// True when linecounter has no rows; leaves the counting result in `counting`.
bool HasNoLineCounts(Database &db, ResultSet *counting = nullptr);
LineTotals ComputeLineTotals(Database &db);

inline const QString kRebuildWithLineCountsMessage =
    QStringLiteral("You have to Rebuild Database with count COBOL lines!");

} // namespace trellant
