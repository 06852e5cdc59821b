// Times the dependency reports on a synthetic estate the size of a large
// installation: 5,500 programs, 8,000 copybooks, 50,000 coboltable rows,
// 12,000 cobolsubs rows, nested copybooks with cycles and CALLs inside
// copybooks. The database is written with the real statements into a
// temporary folder (or the file given as the first argument, replaced and
// kept).
//
//   build/bench/bench_dependencies [DB_FILE]
//
// Prints the time to read the graph once, then each report's time (best
// and worst of five runs) and its row count.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

#include "common/Error.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/SideTables.h"
#include "reports/Dependencies.h"

using namespace trellant;
using namespace trellant::deps;

namespace {

constexpr int kPrograms = 5500;
constexpr int kCopybooks = 8000;
constexpr int kCatalogued = 7900; // the last 100 are referenced but not on disk
constexpr int kCopyRows = 50000;
constexpr int kCallRows = 12000;
constexpr int kNestedCopies = 3000;
constexpr int kCopybookCalls = 400;
constexpr int kSubprograms = 800; // the programs most CALLs go to

QString programName(int i)
{
    // Member names keep their case; one in three is lower-case on disk.
    const QString n = QStringLiteral("PGM%1").arg(i, 5, 10, QLatin1Char('0'));
    return i % 3 ? n : n.toLower();
}

QString copybookName(int i)
{
    return QStringLiteral("CPY%1").arg(i, 5, 10, QLatin1Char('0'));
}

void bind(QSqlQuery &q, const QList<QPair<QString, QVariant>> &values)
{
    for (const auto &v : values)
        q.bindValue(QLatin1Char(':') + v.first, v.second);
}

void writeEstate(const QString &file)
{
    std::mt19937 rng(20240601);
    // A few copybooks are included everywhere, most rarely: skewed choice.
    auto skewed = [&rng](int n) {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        return std::min(n - 1, int(std::pow(u(rng), 3.0) * n));
    };
    auto uniform = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    QFile::remove(file); // a fresh estate every run
    Database db;
    db.setParams({Protocol::Sqlite, file, {}, {}, {}});
    db.open();
    CreateTables(db);
    db.execDirect(sql::kCreateSourcefile);
    db.execDirect(sql::kCreateCopybookrefs);

    QSqlQuery src = db.prepare(sql::kInsertSourcefile);
    for (int i = 0; i < kPrograms; ++i) {
        bind(src, {{"pname", programName(i)},
                   {"ppath", "/estate/" + programName(i) + ".cbl"},
                   {"pkind", sql::kSourceKindProgram},
                   {"pbytes", 40000}});
        db.execPrepared(src);
    }
    QSqlQuery cat = db.prepare(sql::kInsertCopytable);
    for (int i = 0; i < kCatalogued; ++i) {
        bind(cat, {{"pcopy", copybookName(i)}});
        db.execPrepared(cat);
        bind(src, {{"pname", copybookName(i)},
                   {"ppath", "/estate/" + copybookName(i) + ".cpy"},
                   {"pkind", sql::kSourceKindCopybook},
                   {"pbytes", 3000}});
        db.execPrepared(src);
    }
    QSqlQuery copy = db.prepare(sql::kInsertCoboltable);
    for (int i = 0; i < kCopyRows; ++i) {
        // Every tenth name carries a sequence number, as columns 73-80 give.
        QString name = copybookName(skewed(kCopybooks));
        if (i % 10 == 0)
            name += QStringLiteral("     %1").arg(i, 8, 10, QLatin1Char('0'));
        bind(copy, {{"ppro", programName(uniform(kPrograms))},
                    {"pcpy", name},
                    {"pline", 10 + i % 900},
                    {"ptyp", i % 25 ? sql::kRefTypeCopy : sql::kRefTypeExecSql}});
        db.execPrepared(copy);
    }
    QSqlQuery call = db.prepare(sql::kInsertCobolsubs);
    for (int i = 0; i < kCallRows; ++i) {
        QString target;
        if (i % 20 == 0)
            target = QStringLiteral("MISS%1").arg(i % 300);
        else if (i % 20 == 1)
            target = QStringLiteral("CEE3ABD");
        else
            target = programName(skewed(kSubprograms)).toUpper();
        // Subprograms call further subprograms; the rest are main programs.
        const int caller = i % 3 ? uniform(kPrograms) : uniform(kSubprograms);
        bind(call, {{"pprog", programName(caller)}, {"psub", target}, {"pline", 100 + i % 4000}});
        db.execPrepared(call);
    }
    QSqlQuery refs = db.prepare(sql::kInsertCopybookrefs);
    for (int i = 0; i < kNestedCopies; ++i) {
        // Mostly towards higher numbers (a nest), sometimes back (cycles).
        const int from = uniform(kCatalogued);
        const int to = i % 50 ? std::min(kCopybooks - 1, from + 1 + uniform(200)) : uniform(kCatalogued);
        bind(refs, {{"pcopy", copybookName(from)},
                    {"pref", copybookName(to)},
                    {"pline", 5 + i % 60},
                    {"ptyp", sql::kRefTypeCopy}});
        db.execPrepared(refs);
    }
    for (int i = 0; i < kCopybookCalls; ++i) {
        bind(refs, {{"pcopy", copybookName(skewed(kCatalogued))},
                    {"pref", i % 4 ? programName(skewed(kSubprograms)).toUpper() : QStringLiteral("CEE3ABD")},
                    {"pline", 5 + i % 60},
                    {"ptyp", sql::kRefTypeCall}});
        db.execPrepared(refs);
    }
    db.commit();
    db.close();
}

struct Timing {
    double best = 1e9, worst = 0;
    int rows = 0;
};

template <class Fn>
Timing timeIt(Fn fn)
{
    Timing t;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        t.rows = fn();
        const double ms = clock.nsecsElapsed() / 1e6;
        t.best = std::min(t.best, ms);
        t.worst = std::max(t.worst, ms);
    }
    return t;
}

} // namespace

int run(int argc, char **argv);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        return run(argc, argv);
    } catch (const Error &e) {
        std::fprintf(stderr, "bench_dependencies: %s\n", qPrintable(e.text()));
        return 1;
    }
}

int run(int argc, char **argv)
{
    QTemporaryDir dir;
    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath(QStringLiteral("estate.db"));
    QTextStream out(stdout);

    QElapsedTimer clock;
    clock.start();
    writeEstate(file);
    out << "estate written in " << clock.elapsed() << " ms: " << file << "\n";

    Database db;
    db.setParams({Protocol::Sqlite, file, {}, {}, {}, true});
    db.open();
    DependencyGraph graph;
    const Timing load = timeIt([&] {
        graph = DependencyGraph::load(db);
        return graph.programCount();
    });
    out << QStringLiteral("load                        %1 .. %2 ms  (%3 programs, %4 copybooks)\n")
               .arg(load.best, 0, 'f', 1)
               .arg(load.worst, 0, 'f', 1)
               .arg(graph.programCount())
               .arg(graph.copybookCount());

    const IgnoreList ignore = IgnoreList::defaults();
    // The most-included copybook, the most-called subprogram, a subprogram
    // that calls others (reaching far), and a main program.
    const QList<QPair<QString, std::function<int()>>> reports {
        {"missing-copybooks", [&] { return graph.missingCopybooks(ignore).rowCount(); }},
        {"missing-programs", [&] { return graph.missingPrograms(ignore).rowCount(); }},
        {"impact-of " + copybookName(0), [&] { return graph.impactOf(copybookName(0)).rowCount(); }},
        {"impact-of " + copybookName(7000), [&] { return graph.impactOf(copybookName(7000)).rowCount(); }},
        {"callers-closure " + programName(0).toUpper(),
         [&] { return graph.callersClosure(programName(0)).rowCount(); }},
        {"callers-closure " + programName(700).toUpper(),
         [&] { return graph.callersClosure(programName(700)).rowCount(); }},
        {"call-tree " + programName(1).toUpper(), [&] { return graph.callTree(programName(1)).rowCount(); }},
        {"call-tree " + programName(4000).toUpper(), [&] { return graph.callTree(programName(4000)).rowCount(); }},
        // Rows here are the lines of the DOT text.
        {"dot of call-tree " + programName(1).toUpper(),
         [&] { return int(ToDot(graph.callTreeGraph(programName(1), ignore)).count(QLatin1Char('\n'))); }},
        {"dot of impact-of " + copybookName(0),
         [&] { return int(ToDot(graph.impactGraph(copybookName(0), ignore)).count(QLatin1Char('\n'))); }},
    };
    for (const auto &r : reports) {
        const Timing t = timeIt(r.second);
        out << QStringLiteral("%1 %2 .. %3 ms  (%4 rows)\n")
                   .arg(r.first, -27)
                   .arg(t.best, 0, 'f', 1)
                   .arg(t.worst, 0, 'f', 1)
                   .arg(t.rows);
    }
    return 0;
}
