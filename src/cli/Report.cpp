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
#include "reports/Catalogue.h"
#include "reports/Dependencies.h"
#include "reports/Export.h"
#include "reports/GraphExport.h"
#include "reports/IgnoreList.h"
#include "reports/Views.h"

namespace trellant::cli {

namespace {

static_assert(kReportStatementTimeout == 60, "the usage text below gives the default");

// Up to the list of views.
const char *const kReportUsageStart =
    "Usage: trellant-cli report VIEW [NAME] [--db FILE] [--format text|csv|json|dot|mermaid]\n"
    "                           [--ignore PATTERN]... [--no-ignore] [--all-calls]\n"
    "\n"
    "Prints a view of the cross-reference database with the rows and columns\n"
    "the window's grid shows, and \"N rows selected\" on standard error.\n"
    "A NAME that no table of the database holds is an error (exit 3), so\n"
    "that a typo does not pass for an empty answer.\n"
    "\n"
    "Views:\n";

// After the list of views, which the catalogue makes.
const char *const kReportUsageEnd =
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
    "  --format dot|mermaid       impact-of, callers-closure, call-tree,\n"
    "                             started-by, steps-of and users-of as a\n"
    "                             Graphviz or Mermaid graph\n"
    "  --ignore PATTERN           also leave names matching PATTERN (* for any\n"
    "                             run) out of the missing-* reports; repeatable\n"
    "  --no-ignore                start from an empty ignore list instead of the\n"
    "                             default one (system copybooks and routines:\n"
    "                             DFH*, SQLCA, CEE*, CMQ*, ..., and the system\n"
    "                             utilities job steps run: IDCAMS, SORT, ...)\n"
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

// Lays out a heading and three rows with the same widths, a caption of 13 characters and four
// right-aligned columns of 10, so that they line up.
QString totalsText(const LineTotals &t)
{
    // "TOTAL COUNT:" has 12 characters and still leaves a blank within the 13. A longer caption or
    // a number of more than 10 digits is not cut but pushes the rest of its row to the right, so a
    // new caption should stay within the width.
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
    // rs is this function's own copy, so the headings can be replaced without touching the
    // caller's answer. It happens before the format is looked at, so all three formats get the
    // same headings.
    rs.columns = ReportHeadings(rs.columns);
    // The format was checked by the caller, so the last branch means text. That table comes as
    // bytes and goes out through WriteOut(), past the text stream, while CSV and JSON are
    // streamed.
    if (fmt == QLatin1String("csv"))
        out << ToCsv(rs, rawCsv ? CsvCells::Raw : CsvCells::Neutralised);
    else if (fmt == QLatin1String("json"))
        out << ToJson(rs);
    else
        WriteOut(ToTextBytes(rs));
}

// The reports an option goes with, for its usage error.
QString DrawingReports()
{
    // The names are taken from the catalogue's flags, so the message follows by itself when a
    // report gains or loses the option.
    return catalogue::JoinNames(catalogue::NamesOf([](const catalogue::Report &r) { return r.draws; }));
}

QString IgnoringReports()
{
    return catalogue::JoinNames(catalogue::NamesOf([](const catalogue::Report &r) { return r.usesIgnoreList; }));
}

// The views by name, the dependency reports as a group when every one of
// them takes the option.
QString AllCallsReports()
{
    using catalogue::Family;
    // The Analyze views that take the option are named one by one; the dependency reports are
    // added below, as a group or by name.
    QStringList with = catalogue::NamesOf(
        [](const catalogue::Report &r) { return r.takesAllCalls() && r.family == Family::AnalyzeView; });
    const QStringList deps = catalogue::NamesOf(
        [](const catalogue::Report &r) { return r.takesAllCalls() && r.family == Family::Dependency; });
    const QStringList allDeps =
        catalogue::NamesOf([](const catalogue::Report &r) { return r.family == Family::Dependency; });
    // The lists are equal only when no dependency report refuses the option. If one did, deps
    // would be shorter than allDeps and its names would be listed singly. The test for an empty
    // list keeps the group from being named when it has no members.
    if (!deps.isEmpty() && deps == allDeps)
        with << QStringLiteral("the dependency reports");
    else
        with << deps;
    return catalogue::JoinNames(with);
}

} // namespace

// Works in three stages: the arguments are checked against the catalogue's entry for the view, the
// database is opened and its state checked, and only then does the report run and print. Later
// stages rely on the earlier ones, for instance on fmt being a known format. Failures that are
// thrown as Error are not caught here and pass to the caller.
int RunReport(const QStringList &args)
{
    // References to the shared streams. A second QTextStream on the same output would have a
    // buffer of its own, and the texts could come out in the wrong order.
    QTextStream &out = Out();
    QTextStream &err = Err();
    // Put together before parsing, because ParseCommand() already prints it for --help and for
    // errors.
    const QString usage = QString::fromLatin1(kReportUsageStart) + catalogue::ViewsUsage() +
                          QString::fromLatin1(kReportUsageEnd) + QString::fromLatin1(kExitCodesUsage);
    auto usageError = [&](const QString &message) { return UsageError(message, usage); };

    QCommandLineParser parser;
    const QCommandLineOption dbOpt(QStringLiteral("db"), QStringLiteral("SQLite file."), QStringLiteral("file"));
    // The default makes parser.value(format) give "text" when the option is absent, so the checks
    // below need no case for a missing format.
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
    // How many arguments fit depends on the view, which is not known yet, so 0 to 2 pass here.
    // With a minimum of 1 a missing view would be reported as a missing NAME.
    if (const int rc = ParseCommand(parser, args, usage, 0, 2, QStringLiteral("NAME")); rc >= 0)
        return rc;
    QString timeoutError;
    const int timeout = StatementTimeoutSeconds(parser, timeoutOpt, kReportStatementTimeout, timeoutError);
    if (timeout < 0)
        return usageError(timeoutError);
    const QStringList pos = parser.positionalArguments();
    if (pos.isEmpty())
        return usageError(QStringLiteral("missing VIEW"));
    const catalogue::Report *chosen = catalogue::FindReport(pos.first());
    if (!chosen)
        return usageError(QStringLiteral("unknown view \"%1\"").arg(pos.first()));
    if (chosen->requiresName() && pos.size() < 2)
        return usageError(QStringLiteral("the view %1 needs a NAME").arg(pos.first()));
    // takesName() also covers views whose NAME is optional. ParseCommand() has already refused a
    // third argument, so this catches only a NAME given to a view that takes none, and pos.last()
    // is that argument.
    if (pos.size() > (chosen->takesName() ? 2 : 1))
        return usageError(QStringLiteral("unexpected argument \"%1\"").arg(pos.last()));
    const QString fmt = parser.value(format);
    // Holds a value only for a graph format. It decides three things further on: whether the view
    // must be able to draw, whether the report is asked for a graph, and how the answer is
    // printed.
    const std::optional<deps::GraphFormat> graphFormat = deps::GraphFormatFromName(fmt);
    if (graphFormat && !chosen->draws)
        return usageError(QStringLiteral("--format %1 goes with %2").arg(fmt, DrawingReports()));
    // A word that is no graph format must be one of these three, so a misspelt "dott" ends here as
    // an unknown format.
    if (!graphFormat) {
        if (const int rc =
                CheckFormat(fmt, {QStringLiteral("text"), QStringLiteral("csv"), QStringLiteral("json")}, usage);
            rc >= 0)
            return rc;
    }
    // An option that would have no effect on the chosen view is refused rather than passed over,
    // here and for --all-calls and --raw-csv below.
    if ((parser.isSet(ignoreOpt) || parser.isSet(noIgnoreOpt)) && !chosen->usesIgnoreList)
        return usageError(QStringLiteral("--ignore and --no-ignore go with %1").arg(IgnoringReports()));
    // --no-ignore only picks the list to start from, and --ignore adds to it. Given together, in
    // either order, they leave just the patterns typed: "--ignore ABC* --no-ignore" ignores ABC*
    // and nothing else.
    deps::IgnoreList ignore = parser.isSet(noIgnoreOpt) ? deps::IgnoreList() : deps::IgnoreList::defaults();
    if (parser.isSet(ignoreOpt)) {
        QStringList patterns = ignore.patterns();
        patterns << parser.values(ignoreOpt);
        ignore = deps::IgnoreList(patterns);
    }
    const bool allCalls = parser.isSet(allCallsOpt);
    if (allCalls && !chosen->takesAllCalls())
        return usageError(QStringLiteral("--all-calls goes with %1").arg(AllCallsReports()));
    if (parser.isSet(rawCsv) && fmt != QLatin1String("csv"))
        return usageError(QStringLiteral("--raw-csv goes with --format csv"));

    // Comes after the checks that need the arguments alone, since for a server it may read the
    // window's settings file and print a warning.
    DatabaseChoice source = ChooseDatabase(parser, dbOpt, DatabaseFilePath(QString::fromLatin1(kWindowProgramName)));
    if (!source.usageError.isEmpty())
        return usageError(source.usageError);
    // Changes source.params, so it has to run before they are used to open the database.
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
    // Must be set before the call below, which opens the connection from these parameters. The
    // table check is put off with TableCheck::No and made by RequireCrossReference() further down,
    // inside the snapshot.
    source.params.readOnly = true;
    OpenCrossReference(db, source.params, TableCheck::No);
    // The record and every row the report reads come from one moment: a
    // rebuild that commits meanwhile must not show in part.
    ReadSnapshot snapshot(db);
    const RebuildState state = ReadRebuildState(db);
    // Only an unfinished rebuild is stopped here; other states go on. The warning is printed with
    // --allow-incomplete and with --quiet too, because it tells that the rows may be incomplete.
    if (state.kind == RebuildState::Unfinished) {
        err << "trellant-cli: " << IncompleteRebuildText(db, state) << "\n";
        if (!parser.isSet(allowIncomplete)) {
            err << "trellant-cli: nothing reported; use --allow-incomplete to report what is there\n";
            return 1;
        }
    }
    // Left until the rebuild record has been looked at: a rebuild drops the tables before it
    // refills them, and after an interrupted one the message above says more than one about
    // missing tables.
    RequireCrossReference(db);
    // A set of bits, one for each kind of data the view depends on. It is asked with allCalls
    // because the option can change what the view reads. The needs are tested before the report
    // runs, so that a lack of data is told as such and not as an empty answer.
    const unsigned needs = chosen->needsWith(allCalls);
    if ((needs & catalogue::NeedsLineCounts) && HasNoLineCounts(db)) {
        err << kRebuildWithLineCountsMessage << "\n";
        return 1;
    }
    if (needs & catalogue::NeedsStatementTables)
        RequireStatementTables(db);

    // An empty name means that no NAME was given, which at this point can only be a view that does
    // not require one.
    const QString name = chosen->takesName() && pos.size() > 1 ? pos.at(1) : QString();
    // The request carries the open db, so the report reads within the snapshot taken above. Its
    // last field tells the report whether a graph is wanted.
    const catalogue::Answer answer =
        chosen->run(catalogue::Request {db, name, allCalls, ignore, graphFormat.has_value()});
    // A refusal is not an empty answer and brings its own exit code, so it is handled before the
    // rows are looked at.
    if (answer.refusalCode != 0) {
        err << "trellant-cli: " << answer.refusal << "\n";
        return answer.refusalCode;
    }
    const ResultSet &rs = answer.rows;
    // Asked only when the answer is empty, and in the same snapshot as it,
    // so that a typo does not pass for an empty answer.
    if (chosen->requiresName() && rs.rowCount() == 0 &&
        !(chosen->knows ? chosen->knows(db, name) : NameIsKnown(db, name))) {
        // A view can bring its own lookup and its own words for what NAME stands for; without them
        // NameIsKnown() and the general wording serve. A name that is known but has no rows does
        // not come here: it gives an empty result and exit code 0. This holds for the graph
        // formats as well, since they are printed only further down.
        err << "trellant-cli: " << DisplayText(name) << " is not "
            << (chosen->knownAs ? chosen->knownAs : "a program, copybook or subprogram name") << " in "
            << DisplayText(db.describe()) << "\n";
        return kExitUnknownName;
    }
    // All reading is done, so the snapshot ends before the output starts, and a slow reader of
    // standard output does not hold it open. On the early returns above it is destroyed before db,
    // because it was declared after it.
    snapshot.end();
    if (graphFormat) {
        // Relies on two things: only a view that draws gets here with a graph format, and such a
        // view fills answer.graph when the request asks for it. A graph is printed alone, without
        // totals or a row count.
        out << deps::RenderGraph(*answer.graph, *graphFormat);
        return 0;
    }
    printResult(out, rs, fmt, parser.isSet(rawCsv));
    // The table has already gone to the device through WriteOut(), so totals streamed now follow
    // it. Under text they are part of the result and stay with --quiet; beside CSV and JSON they
    // are a status text and are left out.
    if (answer.totals) {
        // Text keeps the totals under the table; CSV and JSON stay one
        // document each, so their totals go beside the row count.
        if (fmt == QLatin1String("text"))
            out << "\n" << totalsText(*answer.totals);
        else if (!Quiet())
            err << totalsText(*answer.totals);
    }
    // Printed for an empty answer too, so that a log shows the report ran and found nothing.
    if (!Quiet())
        err << RowCountMessage(rs.rowCount()) << "\n";
    return 0;
}

} // namespace trellant::cli
