// trellant-cli report: the Analyze page's views, for scripts.
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>

#include "Command.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "db/DataFolder.h"
#include "db/Database.h"
#include "db/RebuildState.h"
#include "db/Schema.h"
#include "reports/Export.h"
#include "reports/Views.h"

namespace trellant::cli {

namespace {

struct ViewName {
    const char *name;
    View view;
    bool takesName;
};

constexpr ViewName kViews[] = {
    {"copybooks-of", View::CopybooksOf, true},          {"programs-using", View::ProgramsUsing, true},
    {"subprograms-of", View::SubprogramsOf, true},      {"callers-of", View::CallersOf, true},
    {"unused-copybooks", View::UnusedCopybooks, false}, {"duplicate-copybooks", View::DuplicateCopybooks, false},
    {"line-counts", View::LineCounts, false},
};

const char *const kReportUsage =
    "Usage: trellant-cli report VIEW [NAME] [--db FILE] [--format text|csv|json]\n"
    "\n"
    "Prints a view of the cross-reference database with the rows and columns\n"
    "the window's grid shows, and \"N rows selected\" on standard error.\n"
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
    "\n"
    "Options:\n"
    "  --db FILE                  the SQLite file (default: the window's coboldb.db)\n"
    "  --format text|csv|json     text (default), CSV (RFC 4180) or a JSON array\n"
    "                             of objects keyed by column name\n"
    "  --allow-incomplete         report even when the last rebuild did not finish\n"
    "                             (the warning still goes to standard error)\n"
    "  --raw-csv                  CSV with every value as it is; without it a text\n"
    "                             beginning with = + - @, a tab or a carriage\n"
    "                             return gets a leading ' so that spreadsheets\n"
    "                             do not take it for a formula\n"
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

} // namespace

int RunReport(const QStringList &args)
{
    QTextStream &out = Out();
    QTextStream &err = Err();
    const QString usage = QString::fromLatin1(kReportUsage);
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
    if (const int rc = ParseCommand(parser, args, usage, 0, 2, QStringLiteral("NAME")); rc >= 0)
        return rc;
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
    if (const int rc = CheckFormat(fmt, {QStringLiteral("text"), QStringLiteral("csv"), QStringLiteral("json")}, usage);
        rc >= 0)
        return rc;
    if (parser.isSet(rawCsv) && fmt != QLatin1String("csv"))
        return usageError(QStringLiteral("--raw-csv goes with --format csv"));

    const QString file = DatabaseFile(parser, dbOpt, DatabaseFilePath(QString::fromLatin1(kWindowProgramName)));
    if (file.isEmpty())
        return usageError(kDbNeedsName);
    // A report must not leave an empty database behind where none was.
    if (!QFileInfo(file).isFile())
        throw Error(
            QStringLiteral("The database file %1 does not exist; run \"trellant-cli rebuild\" first.").arg(file));

    // A report only reads: it opens the file read-only and creates nothing,
    // so pointing it at some other program's database changes nothing there.
    Database db;
    OpenSqliteForReading(db, file);
    const RebuildState state = ReadRebuildState(db);
    if (state.kind == RebuildState::Unfinished) {
        err << "trellant-cli: " << IncompleteRebuildText(db, state) << "\n";
        if (!parser.isSet(allowIncomplete)) {
            err << "trellant-cli: nothing reported; use --allow-incomplete to report what is there\n";
            return 1;
        }
    }

    LineTotals totals;
    if (chosen->view == View::LineCounts) {
        if (HasNoLineCounts(db)) {
            err << kRebuildWithLineCountsMessage << "\n";
            return 1;
        }
        totals = ComputeLineTotals(db);
    }
    const ResultSet rs = RunView(db, chosen->view, chosen->takesName ? pos.at(1) : QString());
    if (fmt == QLatin1String("csv"))
        out << ToCsv(rs, parser.isSet(rawCsv) ? CsvCells::Raw : CsvCells::Neutralised);
    else if (fmt == QLatin1String("json"))
        out << ToJson(rs);
    else
        out << ToText(rs);
    if (chosen->view == View::LineCounts) {
        // Text keeps the totals under the table; CSV and JSON stay one
        // document each, so their totals go beside the row count.
        if (fmt == QLatin1String("text"))
            out << "\n" << totalsText(totals);
        else
            err << totalsText(totals);
    }
    err << RowCountMessage(rs.rowCount()) << "\n";
    return 0;
}

} // namespace trellant::cli
