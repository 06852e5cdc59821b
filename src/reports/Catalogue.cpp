#include "reports/Catalogue.h"

#include <QSet>

#include "reports/Dependencies.h"
#include "reports/Estate.h"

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

// The line rules' missing programs, then the programs that job steps and
// transactions name and the estate lacks, where no row names them already.
Answer RunMissingPrograms(const Request &r)
{
    Answer a = RunDependencyReport<deps::Report::MissingPrograms>(r);
    estate::AppendMissingStartedPrograms(r.db, a.rows, r.ignore);
    return a;
}

estate::Calls estateCalls(const Request &r)
{
    return r.allCalls ? estate::Calls::All : estate::Calls::LineRules;
}

Answer RunStartedBy(const Request &r)
{
    Answer a;
    a.rows = estate::StartedBy(r.db, r.name, estateCalls(r));
    if (r.draw)
        a.graph = estate::StartedByGraph(r.db, r.name, estateCalls(r));
    return a;
}

Answer RunStepsOf(const Request &r)
{
    Answer a;
    a.rows = estate::StepsOf(r.db, r.name);
    if (r.draw)
        a.graph = estate::StepsOfGraph(r.db, r.name);
    return a;
}

Answer RunUsersOf(const Request &r)
{
    Answer a;
    a.rows = estate::UsersOf(r.db, r.name, estateCalls(r));
    if (r.draw)
        a.graph = estate::UsersOfGraph(r.db, r.name, estateCalls(r));
    return a;
}

Answer RunEntryPoints(const Request &r)
{
    return {estate::EntryPoints(r.db), std::nullopt, std::nullopt};
}

// Without a job or a transaction definition every program would be listed:
// that is no answer, so the report says why it has none.
Answer RunUnreachablePrograms(const Request &r)
{
    Answer a;
    if (!estate::HasEntryPoints(r.db)) {
        a.refusal = QStringLiteral(
            "the database has no job steps and no transaction definitions, so no entry "
            "points are known; rebuild with the jobs and CICS definitions among the sources");
        a.refusalCode = 2;
        return a;
    }
    a.rows = estate::UnreachablePrograms(r.db, estateCalls(r));
    return a;
}

Answer RunCrud(const Request &r)
{
    return {estate::Crud(r.db), std::nullopt, std::nullopt};
}

Answer RunResources(const Request &r)
{
    Answer a;
    const QString kind = r.name.trimmed().toLower();
    if (!kind.isEmpty() && !estate::ResourceKinds().contains(kind)) {
        a.refusal =
            QStringLiteral("unknown kind \"%1\"; resources takes %2").arg(r.name, JoinNames(estate::ResourceKinds()));
        a.refusalCode = 2;
        return a;
    }
    a.rows = estate::Resources(r.db, kind);
    return a;
}

Answer RunUnresolvedData(const Request &r)
{
    return {estate::UnresolvedData(r.db), std::nullopt, std::nullopt};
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
constexpr Family kEstate = Family::Estate;
constexpr const char *kEstateName = "a job, program, transaction, resource or data set name";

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
         NeedsNothingMore, &RunMissingPrograms},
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
        {"started-by", "PROGRAM",
         "job steps and transactions that start it,\ndirectly or through calls, with depth and chain", kDeps,
         Calls::Choice, false, true, NeedsNothingMore, &RunStartedBy, false, &estate::EstateNameIsKnown, kEstateName},
        {"steps-of", "JOB", "a job's steps in order (by job or member name):\nprocedure, program and DD data sets",
         kEstate, Calls::None, false, true, NeedsNothingMore, &RunStepsOf, false, &estate::EstateNameIsKnown,
         kEstateName},
        {"entry-points", nullptr, "programs that job steps and transactions start,\nwith how", kEstate, Calls::None,
         false, false, NeedsNothingMore, &RunEntryPoints},
        {"unreachable-programs", nullptr, "programs found that no job step or transaction\nreaches through calls",
         kDeps, Calls::Choice, false, false, NeedsNothingMore, &RunUnreachablePrograms},
        {"users-of", "NAME",
         "programs that touch a table, file, CICS file,\nqueue, map or transaction; for a data set the\nprograms "
         "that reach it through DD statements\nand CICS file definitions",
         kDeps, Calls::Choice, false, true, NeedsNothingMore, &RunUsersOf, false, &estate::EstateNameIsKnown,
         kEstateName},
        {"crud", nullptr, "the CRUD matrix: one row per program and\nresource, C, R, U and D marked", kEstate,
         Calls::None, false, false, NeedsNothingMore, &RunCrud},
        {"resources", "KIND",
         "every table, file, data set, CICS file, queue,\nmap and transaction, with how many programs\nread and "
         "write it; an optional KIND (table,\nfile, dataset, cics-file, queue, map,\ntransaction) keeps one kind",
         kEstate, Calls::None, false, false, NeedsNothingMore, &RunResources, true},
        {"unresolved-data", nullptr,
         "data the reading could not name (a data name\nfor a file, queue or map), with line", kEstate, Calls::None,
         false, false, NeedsNothingMore, &RunUnresolvedData},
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
    if (argument && !nameOptional)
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
