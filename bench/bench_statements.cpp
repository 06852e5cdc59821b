// Times the statement-level reading (StatementReader, copybooks read in
// place through the catalogue) against the per-line rules (ScanLine) over
// the sources below a folder, with a warm cache, best of RUNS runs by
// processor time:
//
//   build/bench/bench_statements DIR [RUNS]     (default 3 runs)
//   build/bench/bench_statements DIR --dump     (the records of every program)
//
// "line rules" reads every program and copybook once with ScanLine, as the
// rebuild does; "statements" reads every program with its copybooks in
// place; "both, one pass" feeds each program line to both, as a rebuild
// that adds the statement reading to its program pass would, so the extra
// cost of that rebuild is "both, one pass" less "line rules" over programs.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "analysis/LineReader.h"
#include "analysis/Scanner.h"
#include "analysis/StatementReader.h"
#include "inventory/MemberName.h"
#include "inventory/SourceInventory.h"

using namespace trellant;

namespace {

struct Run {
    double ms = 0; // processor time of this thread: other loads on the machine count less than in wall time
    double wallMs = 0;
    qint64 rows = 0;
    quint64 bytes = 0;
};

double cpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

template <class F>
Run best(int runs, F &&once)
{
    Run b;
    b.ms = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = cpuMs();
        Run r = once();
        r.ms = cpuMs() - cpu0;
        r.wallMs = double(t.nsecsElapsed()) / 1e6;
        if (r.ms < b.ms)
            b = r;
    }
    return b;
}

void print(const char *what, const Run &r)
{
    std::printf("%-34s %8.1f ms cpu %8.1f ms wall %8.1f MB/s %8lld rows\n", what, r.ms, r.wallMs,
                double(r.bytes) / 1e3 / r.ms, static_cast<long long>(r.rows));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_statements DIR [RUNS | --dump]\n");
        return 2;
    }
    const bool dump = args.size() > 2 && args[2] == QLatin1String("--dump");
    const int runs = args.size() > 2 && !dump ? std::max(1, args[2].toInt()) : 3;

    const SourceLists lists = FindSourceFiles(args[1]);
    QHash<QString, QString> catalogue;
    for (const QString &path : lists.copybooks)
        catalogue.insert(MemberName(path).toUpper(), path);
    LineReader lines;

    if (dump) {
        CatalogueCopybooks copybooks(catalogue);
        StatementReader reader(&copybooks);
        QTextStream out(stdout);
        for (const QString &path : lists.programs) {
            ProgramReferences refs;
            reader.readFile(lines, path, MemberName(path), refs);
            auto place = [](const StatementPlace &p) {
                return p.copybook.isEmpty() ? QString::number(p.codeline)
                                            : QStringLiteral("%1 (%2:%3)").arg(p.codeline).arg(p.copybook).arg(p.copybookLine);
            };
            for (const ProgramInclude &i : refs.includes)
                out << i.program << "\tinclude\t" << i.copybook << '\t' << IncludeTypeText(i.type) << '\t' << place(i.place)
                    << '\n';
            for (const ProgramCall &c : refs.calls)
                out << c.program << "\tcall\t" << c.target << '\t' << CallTypeText(c.type) << '\t'
                    << ResolvedByText(c.resolvedBy) << '\t' << place(c.place) << '\n';
            for (const QString &p : refs.problems)
                out << path << "\tproblem\t" << p << '\n';
        }
        return 0;
    }

    std::printf("%lld programs, %lld copybooks, best of %d runs\n", static_cast<long long>(lists.programs.size()),
                static_cast<long long>(lists.copybooks.size()), runs);

    auto lineRules = [&](const QStringList &files) {
        Run r;
        std::vector<LineRef> refs;
        for (const QString &path : files) {
            lines.forEachLine(path, [&](std::string_view line) {
                refs.clear();
                ScanLine(line, refs);
                r.rows += qint64(refs.size());
                return true;
            });
            r.bytes += lines.fileSize();
        }
        return r;
    };
    // Warm the cache.
    lineRules(lists.programs);
    lineRules(lists.copybooks);

    const Run programsOnly = best(runs, [&] { return lineRules(lists.programs); });
    qint64 diskReads = 0;
    const Run both = best(runs, [&] {
        // A new catalogue each run, as each rebuild has: copybooks come
        // from disk the first time they are included.
        CatalogueCopybooks fresh(catalogue);
        StatementReader reader(&fresh);
        Run r;
        for (const QString &path : lists.programs) {
            ProgramReferences refs;
            reader.readFile(lines, path, MemberName(path), refs);
            r.rows += qint64(refs.calls.size() + refs.includes.size());
            r.bytes += lines.fileSize();
        }
        diskReads = fresh.diskReads();
        return r;
    });
    const Run allLines = best(runs, [&] {
        Run a = lineRules(lists.programs);
        const Run b = lineRules(lists.copybooks);
        a.rows += b.rows;
        a.bytes += b.bytes;
        return a;
    });
    const Run onePass = best(runs, [&] {
        CatalogueCopybooks fresh(catalogue);
        StatementReader reader(&fresh);
        Run r;
        std::vector<LineRef> found;
        for (const QString &path : lists.programs) {
            reader.beginProgram(MemberName(path));
            lines.forEachLine(path, [&](std::string_view line) {
                found.clear();
                ScanLine(line, found);
                r.rows += qint64(found.size());
                reader.addLine(line);
                return true;
            });
            const ProgramReferences refs = reader.endProgram();
            r.rows += qint64(refs.calls.size() + refs.includes.size());
            r.bytes += lines.fileSize();
        }
        return r;
    });
    StatementReader bare(nullptr);
    const Run noCopybooks = best(runs, [&] {
        Run r;
        for (const QString &path : lists.programs) {
            ProgramReferences refs;
            bare.readFile(lines, path, MemberName(path), refs);
            r.rows += qint64(refs.calls.size() + refs.includes.size());
            r.bytes += lines.fileSize();
        }
        return r;
    });
    print("statements, copybooks not read", noCopybooks);
    bare.setPassOverQuietLines(false);
    const Run noCopybooksFull = best(runs, [&] {
        Run r;
        for (const QString &path : lists.programs) {
            ProgramReferences refs;
            bare.readFile(lines, path, MemberName(path), refs);
            r.rows += qint64(refs.calls.size() + refs.includes.size());
            r.bytes += lines.fileSize();
        }
        return r;
    });
    print("  the same, every line read in full", noCopybooksFull);
    print("line rules, programs", programsOnly);
    print("line rules, programs and copybooks", allLines);
    print("statements (copybooks in place)", both);
    std::printf("%-34s %9lld\n", "copybooks read from disk", static_cast<long long>(diskReads));
    print("both, one pass over programs", onePass);
    std::printf("added to the program pass: %.1f ms (%.0f%% of the line rules over all files)\n",
                onePass.ms - programsOnly.ms, 100.0 * (onePass.ms - programsOnly.ms) / allLines.ms);
    return 0;
}
