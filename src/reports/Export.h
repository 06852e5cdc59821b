#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace trellant {

struct ResultSet;

// What CSV does with a text cell that a spreadsheet would take for a formula.
enum class CsvCells {
    // A text beginning with '=', '+', '-', '@', a tab or a carriage return
    // gets a leading "'": names come from file names and source lines,
    // which anyone who can write to the tree chooses, and a spreadsheet
    // opening the file must not run them. Numbers are never changed.
    Neutralised,
    // Every value as it is, for programs that read the file as data.
    Raw,
};

// The command line's renderings of a view.
// RFC 4180: CRLF line ends, fields quoted when needed. Neutralised cells
// have control characters and undecodable bytes escaped as ToText does
// (tab, CR and LF kept, quoted); Raw cells are as they are.
QString ToCsv(const ResultSet &rs, CsvCells cells = CsvCells::Neutralised);
// An array of objects keyed by column name, the keys in column order (as
// a reader that keeps the order shows them, and as CSV and text have them);
// values as they are.
QString ToJson(const ResultSet &rs);
// Aligned columns under a title line, control characters and undecodable
// bytes escaped (DisplayText) so that a name cannot drive the terminal.
// ToTextBytes is the same text as UTF-8, written as such: a large answer
// is not made twice, once in UTF-16 and once more for the terminal.
QString ToText(const ResultSet &rs);
QByteArray ToTextBytes(const ResultSet &rs);

// The headings the command line prints for a result's field names. The
// drivers name a field differently: SQLite keeps an expression as written
// ("COUNT(copybooks)") and a name's case, PostgreSQL names a count "count"
// and folds names to lower case. A report must read the same from either,
// so a count is "count" (grid::ColumnCaption, as the window shows it) and
// every heading is lower case.
QStringList ReportHeadings(const QStringList &fields);

} // namespace trellant
