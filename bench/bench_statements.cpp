// Times the statement-level reading (StatementReader, copybooks read in
// place through the catalogue) against the per-line rules (ScanLine) over
// the sources below a folder, with a warm cache, best of RUNS runs by
// processor time:
//
//   build/bench/bench_statements DIR [RUNS]     (default 3 runs)
//   build/bench/bench_statements DIR --dump     (the records of every program)
//   build/bench/bench_statements DIR --rebuild [ROUNDS]
//
// --rebuild times, in turn, the rebuild itself (RebuildPipeline with line
// counts, into a temporary SQLite file), the statement reading of every
// program with the copybook texts kept as the catalogue phase would keep
// them, and a bare read of the program files; the rebuild that feeds its own
// program pass to the reader costs about the first two less the third. Then
// the rebuild with the same reading in a second thread beside it.
//
// "line rules" reads every program and copybook once with ScanLine, as the
// rebuild does; "statements" reads every program with its copybooks in
// place; "both, one pass" feeds each program line to both, as a rebuild
// that adds the statement reading to its program pass would, so the extra
// cost of that rebuild is "both, one pass" less "line rules" over programs.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>

#include "analysis/LineReader.h"
#include "rebuild/Pipeline.h"
#include "analysis/Scanner.h"
#include "analysis/cobol/StatementReader.h"
#include "db/Database.h"
#include "db/Schema.h"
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
    for (const QString &path : lists.copybooks())
        catalogue.insert(MemberName(path).toUpper(), path);
    LineReader lines;

    if (args.size() > 2 && args[2] == QLatin1String("--rebuild")) {
        struct Quiet : PipelineObserver {
            void status(const QString &) override { }
            void fileNotFound(const QString &) override { }
            void fileUnreadable(const QString &, const QString &) override { }
            void subroutineTooLong(const QString &, const QString &, const QString &, qint64) override { }
        } quiet;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("bench.db"));
        const int rounds = args.size() > 3 ? std::max(1, args[3].toInt()) : 7;
        // The copybook texts as a rebuild would keep them while its catalogue
        // phase reads them anyway.
        std::vector<std::pair<QString, QByteArray>> texts;
        for (const QString &path : lists.copybooks()) {
            QByteArray text;
            if (lines.forEachLine(path, [&](std::string_view line) {
                    CatalogueCopybooks::AppendLine(text, line);
                    return true;
                }) == LineReader::Status::Done)
                texts.emplace_back(MemberName(path).toUpper(), std::move(text));
        }
        std::vector<double> rebuild, statements, reading, rebuildCpu, statementsCpu, readingCpu, together;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer t;
            t.start();
            double cpu = cpuMs();
            {
                Database db;
                OpenSqliteFile(db, file);
                ElapsedClock clock;
                RebuildPipeline pipeline(db, quiet, clock);
                pipeline.run(lists.programs(), lists.copybooks(), true, [&] { OpenSqliteFile(db, file); });
                db.close();
            }
            rebuild.push_back(double(t.nsecsElapsed()) / 1e6);
            rebuildCpu.push_back(cpuMs() - cpu);

            CatalogueCopybooks copybooks(catalogue);
            for (const auto &[name, text] : texts)
                copybooks.keep(name, text);
            StatementReader reader(&copybooks);
            t.restart();
            cpu = cpuMs();
            for (const QString &path : lists.programs()) {
                ProgramReferences refs;
                reader.readFile(lines, path, MemberName(path), refs);
            }
            statements.push_back(double(t.nsecsElapsed()) / 1e6);
            statementsCpu.push_back(cpuMs() - cpu);

            t.restart();
            cpu = cpuMs();
            for (const QString &path : lists.programs())
                lines.forEachLine(path, [](std::string_view) { return true; });
            reading.push_back(double(t.nsecsElapsed()) / 1e6);
            readingCpu.push_back(cpuMs() - cpu);

            // The same reading in a thread of its own beside the rebuild.
            t.restart();
            std::thread beside([&] {
                CatalogueCopybooks ownCopybooks(catalogue);
                for (const auto &[name, text] : texts)
                    ownCopybooks.keep(name, text);
                StatementReader ownReader(&ownCopybooks);
                LineReader ownLines;
                for (const QString &path : lists.programs()) {
                    ProgramReferences refs;
                    ownReader.readFile(ownLines, path, MemberName(path), refs);
                }
            });
            {
                Database db;
                OpenSqliteFile(db, file);
                ElapsedClock clock;
                RebuildPipeline pipeline(db, quiet, clock);
                pipeline.run(lists.programs(), lists.copybooks(), true, [&] { OpenSqliteFile(db, file); });
                db.close();
            }
            beside.join();
            together.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        auto median = [](std::vector<double> &v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        for (const bool cpuTime : {false, true}) {
            const double a = median(cpuTime ? rebuildCpu : rebuild), b = median(cpuTime ? statementsCpu : statements),
                         r = median(cpuTime ? readingCpu : reading);
            std::printf(
                "%s, medians of %d rounds: rebuild %.1f ms; statement reading of the programs, copybooks kept "
                "from the catalogue phase, %.1f ms, of which reading the files %.1f ms; a rebuild that feeds "
                "its program pass to the reader: about %.1f ms, %.2f times the rebuild\n",
                cpuTime ? "processor time" : "wall time", rounds, a, b, r, a + b - r, (a + b - r) / a);
        }
        const double a = median(rebuild), w = median(together);
        std::printf("wall time, the reading in a second thread beside the rebuild: %.1f ms, %.2f times the rebuild\n",
                    w, w / a);
        return 0;
    }

    if (dump) {
        CatalogueCopybooks copybooks(catalogue);
        StatementReader reader(&copybooks);
        QTextStream out(stdout);
        for (const QString &path : lists.programs()) {
            ProgramReferences refs;
            reader.readFile(lines, path, MemberName(path), refs);
            auto place = [](const StatementPlace &p) {
                return p.copybook.isEmpty()
                           ? QString::number(p.codeline)
                           : QStringLiteral("%1 (%2:%3)").arg(p.codeline).arg(p.copybook).arg(p.copybookLine);
            };
            for (const ProgramInclude &i : refs.includes)
                out << i.program << "\tinclude\t" << i.copybook << '\t' << IncludeTypeText(i.type) << '\t'
                    << place(i.place) << '\n';
            for (const ProgramCall &c : refs.calls)
                out << c.program << "\tcall\t" << c.target << '\t' << CallTypeText(c.type) << '\t'
                    << ResolvedByText(c.resolvedBy) << '\t' << place(c.place) << '\n';
            for (const QString &p : refs.problems)
                out << path << "\tproblem\t" << p << '\n';
        }
        return 0;
    }

    std::printf("%lld programs, %lld copybooks, best of %d runs\n", static_cast<long long>(lists.programs().size()),
                static_cast<long long>(lists.copybooks().size()), runs);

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
    lineRules(lists.programs());
    lineRules(lists.copybooks());

    const Run programsOnly = best(runs, [&] { return lineRules(lists.programs()); });
    qint64 diskReads = 0;
    const Run both = best(runs, [&] {
        // A new catalogue each run, as each rebuild has: copybooks come
        // from disk the first time they are included.
        CatalogueCopybooks fresh(catalogue);
        StatementReader reader(&fresh);
        Run r;
        for (const QString &path : lists.programs()) {
            ProgramReferences refs;
            reader.readFile(lines, path, MemberName(path), refs);
            r.rows += qint64(refs.calls.size() + refs.includes.size());
            r.bytes += lines.fileSize();
        }
        diskReads = fresh.diskReads();
        return r;
    });
    const Run allLines = best(runs, [&] {
        Run a = lineRules(lists.programs());
        const Run b = lineRules(lists.copybooks());
        a.rows += b.rows;
        a.bytes += b.bytes;
        return a;
    });
    const Run onePass = best(runs, [&] {
        CatalogueCopybooks fresh(catalogue);
        StatementReader reader(&fresh);
        Run r;
        std::vector<LineRef> found;
        for (const QString &path : lists.programs()) {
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
        for (const QString &path : lists.programs()) {
            ProgramReferences refs;
            bare.readFile(lines, path, MemberName(path), refs);
            r.rows += qint64(refs.calls.size() + refs.includes.size());
            r.bytes += lines.fileSize();
        }
        return r;
    });
    print("statements, copybooks not read", noCopybooks);
    bare.setPlainReading(true);
    const Run noCopybooksFull = best(runs, [&] {
        Run r;
        for (const QString &path : lists.programs()) {
            ProgramReferences refs;
            bare.readFile(lines, path, MemberName(path), refs);
            r.rows += qint64(refs.calls.size() + refs.includes.size());
            r.bytes += lines.fileSize();
        }
        return r;
    });
    print("  the same, plain reading", noCopybooksFull);
    print("line rules, programs", programsOnly);
    print("line rules, programs and copybooks", allLines);
    CatalogueCopybooks warm(catalogue, std::size_t(1) << 30);
    StatementReader warmReader(&warm);
    const Run cached = best(runs + 1, [&] {
        Run r;
        for (const QString &path : lists.programs()) {
            ProgramReferences refs;
            warmReader.readFile(lines, path, MemberName(path), refs);
            r.rows += qint64(refs.calls.size() + refs.includes.size());
            r.bytes += lines.fileSize();
        }
        return r;
    });
    print("statements (copybooks in place)", both);
    print("  the same, every copybook cached", cached);
    std::printf("%-34s %9lld\n", "copybooks read from disk", static_cast<long long>(diskReads));
    print("both, one pass over programs", onePass);
    std::printf("added to the program pass: %.1f ms (%.0f%% of the line rules over all files)\n",
                onePass.ms - programsOnly.ms, 100.0 * (onePass.ms - programsOnly.ms) / allLines.ms);
    return 0;
}
