#include "reports/Catalogue.h"

#include "reports/Dependencies.h"

namespace trellant::catalogue {

namespace {

// A view of the Analyze page; --all-calls picks its other statement where
// it has one.
template <View kView>
Answer RunAnalyzeView(const Request &r)
{
    return {RunView(r.db, r.allCalls ? AllCallsView(kView) : kView, r.name), std::nullopt, std::nullopt};
}

Answer RunLineCounts(const Request &r)
{
    Answer a;
    a.totals = ComputeLineTotals(r.db);
    a.rows = RunView(r.db, View::LineCounts);
    return a;
}

// A report over the dependency graph, read once for the rows and the
// drawing.
template <deps::Report kReport>
Answer RunDependencyReport(const Request &r)
{
    const deps::DependencyGraph graph =
        deps::DependencyGraph::load(r.db, r.allCalls ? deps::DependencyGraph::Calls::All
                                                     : deps::DependencyGraph::Calls::LineRules);
    Answer a;
    a.rows = graph.run(kReport, r.name, r.ignore);
    if (r.draw)
        a.graph = graph.graph(kReport, r.name, r.ignore);
    return a;
}

// Programs no other program calls, over either set of calls.
Answer RunUncalledPrograms(const Request &r)
{
    const deps::DependencyGraph graph =
        deps::DependencyGraph::load(r.db, r.allCalls ? deps::DependencyGraph::Calls::All
                                                     : deps::DependencyGraph::Calls::LineRules);
    return {graph.uncalledPrograms(), std::nullopt, std::nullopt};
}

constexpr Family kView = Family::AnalyzeView;
constexpr Family kDeps = Family::Dependency;

} // namespace

const QList<Report> &Reports()
{
    // A summary line of at most 50 characters keeps the usage within 80 columns.
    static const QList<Report> reports {
        {"copybooks-of", "PROGRAM", "copybooks a program includes (COPY, EXEC SQL)", kView, Calls::None, false, false,
         NeedsNothingMore, &RunAnalyzeView<View::CopybooksOf>},
        {"programs-using", "COPYBOOK", "programs that include a copybook", kView, Calls::None, false, false,
         NeedsNothingMore, &RunAnalyzeView<View::ProgramsUsing>},
        {"subprograms-of", "PROGRAM", "subprograms a program calls", kView, Calls::Choice, false, false,
         NeedsNothingMore, &RunAnalyzeView<View::SubprogramsOf>},
        {"callers-of", "SUBPROGRAM", "programs that call a subprogram", kView, Calls::Choice, false, false,
         NeedsNothingMore, &RunAnalyzeView<View::CallersOf>},
        {"unused-copybooks", nullptr, "copybooks on disk that no program includes", kView, Calls::None, false, false,
         NeedsNothingMore, &RunAnalyzeView<View::UnusedCopybooks>},
        {"duplicate-copybooks", nullptr, "copybook names found more than once", kView, Calls::None, false, false,
         NeedsNothingMore, &RunAnalyzeView<View::DuplicateCopybooks>},
        {"line-counts", nullptr, "line statistics per file, longest first,\nand the twelve totals", kView, Calls::None,
         false, false, NeedsLineCounts, &RunLineCounts},
        {"missing-copybooks", nullptr, "copybooks referenced but not on disk", kDeps, Calls::Choice, true, false,
         NeedsNothingMore, &RunDependencyReport<deps::Report::MissingCopybooks>},
        {"missing-programs", nullptr, "CALL targets that are no program found", kDeps, Calls::Choice, true, false,
         NeedsNothingMore, &RunDependencyReport<deps::Report::MissingPrograms>},
        {"impact-of", "COPYBOOK",
         "every program that includes it, also through\nnested copybooks, with depth and chain", kDeps, Calls::Choice,
         false, true, NeedsNothingMore, &RunDependencyReport<deps::Report::ImpactOf>},
        {"callers-closure", "SUBPROGRAM", "every program that reaches it through CALLs", kDeps, Calls::Choice, false,
         true, NeedsNothingMore, &RunDependencyReport<deps::Report::CallersClosure>},
        {"call-tree", "PROGRAM", "every program it reaches through CALLs", kDeps, Calls::Choice, false, true,
         NeedsNothingMore, &RunDependencyReport<deps::Report::CallTree>},
        {"unresolved-calls", nullptr,
         "CALLs, LINKs and XCTLs through a data name for\nwhich no literal was found, with program and line", kView,
         Calls::StatementReading, false, false, NeedsNothingMore, &RunAnalyzeView<View::UnresolvedCalls>},
        {"uncalled-programs", nullptr, "programs found that no other program calls:\nentry points and dead code", kDeps,
         Calls::Choice, false, false, NeedsNothingMore, &RunUncalledPrograms},
    };
    return reports;
}

unsigned Report::needsWith(bool allCalls) const
{
    const bool statements = calls == Calls::StatementReading || (calls == Calls::Choice && allCalls);
    return needs | (statements ? NeedsStatementTables : 0u);
}

QString Report::synopsis() const
{
    QString s = QString::fromLatin1(name);
    if (argument)
        s += QLatin1Char(' ') + QString::fromLatin1(argument);
    return s;
}

const Report *FindReport(const QString &name)
{
    for (const Report &r : Reports()) {
        if (name == QLatin1String(r.name))
            return &r;
    }
    return nullptr;
}

QStringList ReportNames()
{
    QStringList names;
    for (const Report &r : Reports())
        names << QString::fromLatin1(r.name);
    return names;
}

QString ViewsUsage()
{
    // The synopsis in a column of 26, the summary from column 30.
    const QString indent(29, QLatin1Char(' '));
    QString out;
    for (const Report &r : Reports()) {
        const QStringList lines = QString::fromLatin1(r.summary).split(QLatin1Char('\n'));
        out += QStringLiteral("  ") + r.synopsis().leftJustified(26) + QLatin1Char(' ') + lines.first() +
               QLatin1Char('\n');
        for (qsizetype i = 1; i < lines.size(); ++i)
            out += indent + lines.at(i) + QLatin1Char('\n');
    }
    return out;
}

QStringList NamesOf(bool (*pick)(const Report &))
{
    QStringList names;
    for (const Report &r : Reports()) {
        if (pick(r))
            names << QString::fromLatin1(r.name);
    }
    return names;
}

QString JoinNames(const QStringList &names)
{
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

} // namespace trellant::catalogue
