// trellant-cli report: the Analyze page's views, for scripts.
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>

#include <optional>

#include "Command.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "db/DataFolder.h"
#include "db/Database.h"
#include "db/ReadSnapshot.h"
#include "db/RebuildState.h"
#include "db/Schema.h"
#include "reports/Dependencies.h"
#include "reports/Export.h"
#include "reports/GraphExport.h"
#include "reports/IgnoreList.h"
#include "reports/Views.h"

namespace trellant::cli {

namespace {

// A view of the Analyze page, or one of the dependency reports.
struct ViewName {
    const char *name;
    std::optional<View> view;
    std::optional<deps::Report> report;
    bool takesName;
};

constexpr ViewName kViews[] = {
    {"copybooks-of", View::CopybooksOf, {}, true},
    {"programs-using", View::ProgramsUsing, {}, true},
    {"subprograms-of", View::SubprogramsOf, {}, true},
    {"callers-of", View::CallersOf, {}, true},
    {"unused-copybooks", View::UnusedCopybooks, {}, false},
    {"duplicate-copybooks", View::DuplicateCopybooks, {}, false},
    {"line-counts", View::LineCounts, {}, false},
    {"missing-copybooks", {}, deps::Report::MissingCopybooks, false},
    {"missing-programs", {}, deps::Report::MissingPrograms, false},
    {"impact-of", {}, deps::Report::ImpactOf, true},
    {"callers-closure", {}, deps::Report::CallersClosure, true},
    {"call-tree", {}, deps::Report::CallTree, true},
    {"unresolved-calls", View::UnresolvedCalls, {}, false},
};

static_assert(kReportStatementTimeout == 60, "the usage text below gives the default");

const char *const kReportUsage =
    "Usage: trellant-cli report VIEW [NAME] [--db FILE] [--format text|csv|json|dot|mermaid]\n"
    "                           [--ignore PATTERN]... [--no-ignore] [--all-calls]\n"
    "\n"
    "Prints a view of the cross-reference database with the rows and columns\n"
    "the window's grid shows, and \"N rows selected\" on standard error.\n"
    "A NAME that no table of the database holds is an error (exit 3), so\n"
    "that a typo does not pass for an empty answer.\n"
    "\n"
    "Views:\n"
    "  copybooks-of PROGRAM       copybooks a program includes (COPY, EXEC SQL)\n"
    "  programs-using COPYBOOK    programs that include a copybook\n"
    "  subprograms-of PROGRAM     subprograms a program calls\n"
    "  callers-of SUBPROGRAM      programs that call a subprogram\n"
    "  unused-copybooks           copybooks on disk that no program includes\n"
    "  duplicate-copybooks        copybook names found more than once\n"
    "  line-counts                line statistics per file, longest first,\n"
    "                             and the twelve totals\n"
    "  missing-copybooks          copybooks referenced but not on disk\n"
    "  missing-programs           CALL targets that are no program found\n"
    "  impact-of COPYBOOK         every program that includes it, also through\n"
    "                             nested copybooks, with depth and chain\n"
    "  callers-closure SUBPROGRAM every program that reaches it through CALLs\n"
    "  call-tree PROGRAM          every program it reaches through CALLs\n"
    "  unresolved-calls           CALLs, LINKs and XCTLs through a data name for\n"
    "                             which no literal was found, with program and line\n"
    "\n"
    "Names in the dependency reports are compared by their first word, upper-\n"
    "case (a sequence number in columns 73 to 80 does not count); a CALL in a\n"
    "copybook counts for every program that includes it.\n"
    "\n"
    "Options:\n"
    "  --db FILE|URI              the SQLite file (default: the window's coboldb.db),\n"
    "                             or postgresql://USER@HOST[:PORT]/DATABASE[?OPTIONS]\n"
    "                             with the password in TRELLANT_DB_PASSWORD\n"
    "  --format text|csv|json     text (default), CSV (RFC 4180) or a JSON array\n"
    "                             of objects keyed by column name\n"
    "  --format dot|mermaid       impact-of, callers-closure and call-tree as a\n"
    "                             Graphviz or Mermaid graph\n"
    "  --ignore PATTERN           also leave names matching PATTERN (* for any\n"
    "                             run) out of the missing-* reports; repeatable\n"
    "  --no-ignore                start from an empty ignore list instead of the\n"
    "                             default one (system copybooks and routines:\n"
    "                             DFH*, SQLCA, CEE*, CMQ*, ...)\n"
    "  --all-calls                subprograms-of, callers-of and the dependency\n"
    "                             reports over every call and include the\n"
    "                             statement-level reading found: CICS LINK and\n"
    "                             XCTL, CALL through a data name (one row for each\n"
    "                             literal it can hold), statements over several\n"
    "                             lines; without it, the line rules' rows\n"
    "  --allow-incomplete         report even when the last rebuild did not finish\n"
    "                             (the warning still goes to standard error)\n"
    "  --raw-csv                  CSV with every value as it is; without it a text\n"
    "                             beginning with = + - @, a tab or a carriage\n"
    "                             return gets a leading ' so that spreadsheets\n"
    "                             do not take it for a formula\n"
    "  --statement-timeout SECONDS  on a server, how long one statement may run\n"
    "                             before it is cancelled and the report fails\n"
    "                             (default 60, 0: no limit)\n"
    "  --busy-timeout SECONDS     on an SQLite file, how long a read waits for\n"
    "                             another program's lock before the report fails\n"
    "                             (default 5, 0: fail at once)\n"
    "  --quiet                    only warnings and errors on standard error: no\n"
    "                             \"N rows selected\", no line totals there; what\n"
    "                             goes to standard output stays the same\n"
    "  -h, --help                 show this help\n";

QString totalsText(const LineTotals &t)
{
    auto row = [](const char *caption, const LineTotals::Row &r) {
        return QStringLiteral("%1 %2 %3 %4 %5\n")
            .arg(QString::fromLatin1(caption).leftJustified(13))
            .arg(r.total, 10)
            .arg(r.code, 10)
            .arg(r.comment, 10)
            .arg(r.blank, 10);
    };
    return QStringLiteral("%1 %2 %3 %4 %5\n")
               .arg(QString().leftJustified(13))
               .arg(QStringLiteral("total"), 10)
               .arg(QStringLiteral("code"), 10)
               .arg(QStringLiteral("comment"), 10)
               .arg(QStringLiteral("blank"), 10) +
           row("Programs:", t.programs) + row("Copybooks:", t.copybooks) + row("TOTAL COUNT:", t.all);
}

void printResult(QTextStream &out, ResultSet rs, const QString &fmt, bool rawCsv)
{
    rs.columns = ReportHeadings(rs.columns);
    if (fmt == QLatin1String("csv"))
        out << ToCsv(rs, rawCsv ? CsvCells::Raw : CsvCells::Neutralised);
    else if (fmt == QLatin1String("json"))
        out << ToJson(rs);
    else
        out << ToText(rs);
}

} // namespace

int RunReport(const QStringList &args)
{
    QTextStream &out = Out();
    QTextStream &err = Err();
    const QString usage = QString::fromLatin1(kReportUsage) + QString::fromLatin1(kExitCodesUsage);
    auto usageError = [&](const QString &message) { return UsageError(message, usage); };

    QCommandLineParser parser;
    const QCommandLineOption dbOpt(QStringLiteral("db"), QStringLiteral("SQLite file."), QStringLiteral("file"));
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("Output format."),
                                    QStringLiteral("format"), QStringLiteral("text"));
    const QCommandLineOption allowIncomplete(QStringLiteral("allow-incomplete"),
                                             QStringLiteral("Report from an unfinished rebuild."));
    const QCommandLineOption rawCsv(QStringLiteral("raw-csv"), QStringLiteral("CSV values unchanged."));
    parser.addOption(dbOpt);
    parser.addOption(format);
    parser.addOption(allowIncomplete);
    parser.addOption(rawCsv);
    const QCommandLineOption ignoreOpt(QStringLiteral("ignore"), QStringLiteral("Ignore a name pattern."),
                                       QStringLiteral("pattern"));
    const QCommandLineOption noIgnoreOpt(QStringLiteral("no-ignore"), QStringLiteral("Empty ignore list."));
    parser.addOption(ignoreOpt);
    parser.addOption(noIgnoreOpt);
    const QCommandLineOption allCallsOpt(QStringLiteral("all-calls"),
                                         QStringLiteral("Every call the statement-level reading found."));
    parser.addOption(allCallsOpt);
    const QCommandLineOption timeoutOpt = StatementTimeoutOption();
    parser.addOption(timeoutOpt);
    const QCommandLineOption busyOpt = BusyTimeoutOption();
    parser.addOption(busyOpt);
    if (const int rc = ParseCommand(parser, args, usage, 0, 2, QStringLiteral("NAME")); rc >= 0)
        return rc;
    QString timeoutError;
    const int timeout = StatementTimeoutSeconds(parser, timeoutOpt, kReportStatementTimeout, timeoutError);
    if (timeout < 0)
        return usageError(timeoutError);
    const QStringList pos = parser.positionalArguments();
    if (pos.isEmpty())
        return usageError(QStringLiteral("missing VIEW"));
    const ViewName *chosen = nullptr;
    for (const ViewName &v : kViews) {
        if (pos.first() == QLatin1String(v.name))
            chosen = &v;
    }
    if (!chosen)
        return usageError(QStringLiteral("unknown view \"%1\"").arg(pos.first()));
    if (chosen->takesName && pos.size() < 2)
        return usageError(QStringLiteral("the view %1 needs a NAME").arg(pos.first()));
    if (pos.size() > (chosen->takesName ? 2 : 1))
        return usageError(QStringLiteral("unexpected argument \"%1\"").arg(pos.last()));
    const QString fmt = parser.value(format);
    const std::optional<deps::GraphFormat> graphFormat = deps::GraphFormatFromName(fmt);
    if (graphFormat && !(chosen->report && deps::ReportTakesName(*chosen->report)))
        return usageError(QStringLiteral("--format %1 goes with impact-of, callers-closure and call-tree").arg(fmt));
    if (!graphFormat) {
        if (const int rc =
                CheckFormat(fmt, {QStringLiteral("text"), QStringLiteral("csv"), QStringLiteral("json")}, usage);
            rc >= 0)
            return rc;
    }
    if ((parser.isSet(ignoreOpt) || parser.isSet(noIgnoreOpt)) &&
        !(chosen->report && !deps::ReportTakesName(*chosen->report)))
        return usageError(QStringLiteral("--ignore and --no-ignore go with missing-copybooks and missing-programs"));
    deps::IgnoreList ignore = parser.isSet(noIgnoreOpt) ? deps::IgnoreList() : deps::IgnoreList::defaults();
    if (parser.isSet(ignoreOpt)) {
        QStringList patterns = ignore.patterns();
        patterns << parser.values(ignoreOpt);
        ignore = deps::IgnoreList(patterns);
    }
    const bool allCalls = parser.isSet(allCallsOpt);
    if (allCalls && !chosen->report && !(chosen->view && AllCallsView(*chosen->view) != *chosen->view))
        return usageError(
            QStringLiteral("--all-calls goes with subprograms-of, callers-of and the dependency reports"));
    if (parser.isSet(rawCsv) && fmt != QLatin1String("csv"))
        return usageError(QStringLiteral("--raw-csv goes with --format csv"));

    DatabaseChoice source = ChooseDatabase(parser, dbOpt, DatabaseFilePath(QString::fromLatin1(kWindowProgramName)));
    if (!source.usageError.isEmpty())
        return usageError(source.usageError);
    if (QString busyError; !ApplyBusyTimeout(parser, busyOpt, source.params, busyError))
        return usageError(busyError);
    // A report must not leave an empty database behind where none was.
    if (source.isFile() && !QFileInfo(source.params.database).isFile())
        throw Error(QStringLiteral("The database file %1 does not exist; run \"trellant-cli rebuild\" first.")
                        .arg(source.params.database));

    // A report only reads: it opens the database read-only and creates
    // nothing, so pointing it at some other program's database changes
    // nothing there.
    Database db;
    db.setApplicationName(QStringLiteral("trellant-cli report"));
    db.setStatementTimeout(timeout);
    source.params.readOnly = true;
    OpenCrossReference(db, source.params, TableCheck::No);
    // The record and every row the report reads come from one moment: a
    // rebuild that commits meanwhile must not show in part.
    ReadSnapshot snapshot(db);
    const RebuildState state = ReadRebuildState(db);
    if (state.kind == RebuildState::Unfinished) {
        err << "trellant-cli: " << IncompleteRebuildText(db, state) << "\n";
        if (!parser.isSet(allowIncomplete)) {
            err << "trellant-cli: nothing reported; use --allow-incomplete to report what is there\n";
            return 1;
        }
    }
    RequireCrossReference(db);

    const QString name = chosen->takesName ? pos.at(1) : QString();
    // Asked only when the answer is empty, and in the same snapshot as it.
    auto unknownName = [&](const ResultSet &rs) {
        if (!chosen->takesName || rs.rowCount() > 0 || NameIsKnown(db, name))
            return false;
        err << "trellant-cli: " << DisplayText(name) << " is not a program, copybook or subprogram name in "
            << DisplayText(db.describe()) << "\n";
        return true;
    };
    if (chosen->report) {
        const deps::DependencyGraph graph =
            deps::DependencyGraph::load(db, allCalls ? deps::DependencyGraph::Calls::All
                                                     : deps::DependencyGraph::Calls::LineRules);
        const ResultSet rs = graph.run(*chosen->report, name, ignore);
        if (unknownName(rs))
            return kExitUnknownName;
        snapshot.end();
        if (graphFormat) {
            out << deps::RenderGraph(graph.graph(*chosen->report, name, ignore), *graphFormat);
            return 0;
        }
        printResult(out, rs, fmt, parser.isSet(rawCsv));
        if (!Quiet())
            err << RowCountMessage(rs.rowCount()) << "\n";
        return 0;
    }

    LineTotals totals;
    if (chosen->view == View::LineCounts) {
        if (HasNoLineCounts(db)) {
            err << kRebuildWithLineCountsMessage << "\n";
            return 1;
        }
        totals = ComputeLineTotals(db);
    }
    const View view = allCalls ? AllCallsView(*chosen->view) : *chosen->view;
    if (ReadsStatementTables(view))
        RequireStatementTables(db);
    const ResultSet rs = RunView(db, view, name);
    if (unknownName(rs))
        return kExitUnknownName;
    snapshot.end();
    printResult(out, rs, fmt, parser.isSet(rawCsv));
    if (chosen->view == View::LineCounts) {
        // Text keeps the totals under the table; CSV and JSON stay one
        // document each, so their totals go beside the row count.
        if (fmt == QLatin1String("text"))
            out << "\n" << totalsText(totals);
        else if (!Quiet())
            err << totalsText(totals);
    }
    if (!Quiet())
        err << RowCountMessage(rs.rowCount()) << "\n";
    return 0;
}

} // namespace trellant::cli
