#pragma once
// Every report trellant-cli prints, in one list: its name, the NAME it asks
// about, what it reads and how it runs. The command line parses, looks the
// report up here and runs it; its usage text is made from this list, and a
// test holds the manual page and the shell completion to it, so that a new
// report is one entry here (and its lines there) rather than a name spread
// over every file that lists reports.
#include <QString>
#include <QStringList>

#include <optional>

#include "reports/GraphExport.h"
#include "reports/IgnoreList.h"
#include "reports/Views.h"

namespace trellant {

class Database;

namespace catalogue {

// Which calls a report reads.
enum class Calls {
    None, // no calls, or only the line rules' ones; --all-calls does not apply
    Choice, // the line rules' calls, or with --all-calls every call the statement-level reading found
    StatementReading, // always the statement-level reading's tables
};

// What a report needs of the database beyond the four cross-reference
// tables, which every report requires.
enum Need : unsigned {
    NeedsNothingMore = 0,
    // Rows in linecounter: a rebuild that counted lines.
    NeedsLineCounts = 1,
    // The statement-level reading's tables (programcalls, programincludes).
    NeedsStatementTables = 2,
};

// Where a report comes from, for the texts that name a group of them.
enum class Family {
    AnalyzeView, // a view of the Analyze page's grid (Views.h)
    Dependency, // a report over the calls between programs (Dependencies.h, Estate.h)
    Estate, // a report over the jobs, CICS definitions and data (Estate.h) that follows no calls
};

// What a report is asked.
struct Request {
    Database &db;
    QString name; // the NAME, for a report that takes one
    bool allCalls = false; // --all-calls, for a report whose calls are a Choice
    deps::IgnoreList ignore; // for a report that uses the ignore list
    bool draw = false; // also make the drawing, for a report that draws
};

// What it answers.
struct Answer {
    ResultSet rows;
    std::optional<deps::Graph> graph; // when asked to draw
    std::optional<LineTotals> totals; // the line totals of line-counts
    // A report that cannot answer what it was asked: the reason for
    // standard error and the exit code; no rows are printed.
    QString refusal = QString();
    int refusalCode = 0;
};

struct Report {
    const char *name; // as typed: "copybooks-of"
    const char *argument; // the NAME it asks about ("PROGRAM"), or nullptr
    // Its lines in the usage's list of views, without the indent.
    const char *summary;
    Family family;
    Calls calls;
    bool usesIgnoreList; // --ignore, --no-ignore
    bool draws; // --format dot|mermaid
    unsigned needs; // Need flags of its own; needsWith() adds what `calls` brings
    // Runs inside the caller's read snapshot, after the checks that
    // needsWith() asks for. Throws Error as the database layer does.
    Answer (*run)(const Request &request);
    // Whether the NAME may be left out ("resources [KIND]").
    bool nameOptional = false;
    // Whether a NAME with an empty answer is a name of the database at all,
    // and what such a name is, for the error; nullptr: NameIsKnown (Views.h)
    // and "a program, copybook or subprogram name".
    bool (*knows)(Database &db, const QString &name) = nullptr;
    const char *knownAs = nullptr;

    bool takesName() const { return argument != nullptr; }
    bool requiresName() const { return takesName() && !nameOptional; }
    bool takesAllCalls() const { return calls == Calls::Choice; }
    // The Need flags of a run with or without --all-calls.
    unsigned needsWith(bool allCalls) const;
    // "copybooks-of PROGRAM", "line-counts"; an optional NAME is left to
    // the summary ("resources").
    QString synopsis() const;
};

// Every report, in the order the usage lists them.
const QList<Report> &Reports();
// The report called `name` exactly, or nullptr.
const Report *FindReport(const QString &name);
// The names, in the order of Reports().
QStringList ReportNames();

// The usage's list of views: one entry a report, its synopsis in a column
// of its own and the summary beside it.
QString ViewsUsage();

// "a, b and c", for the texts that say which reports an option goes with.
QString JoinNames(const QStringList &names);
// The names of the reports `pick` chooses, in the order of Reports().
QStringList NamesOf(bool (*pick)(const Report &));

} // namespace catalogue
} // namespace trellant
