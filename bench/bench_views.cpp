// Times every view, name list and report of the Analyze page, and the
// dependency reports, on a database of about a million coboltable rows, a
// million cobolsubs rows and 300,000 linecounter rows, first without the
// indexes of ViewIndexes() and then with them, in the same run.
//
//   build/bench/bench_views SOURCE_DB TARGET [RUNS]
//
// SOURCE_DB is an SQLite file written by `trellant-cli rebuild --count-lines`
// of a real estate (bench/run-views.sh uses ../shared/corpus): its rows are
// copied again and again with the names of its programs and catalogued
// copybooks given a suffix per copy ("COACTUPC-17"), so every copy is an
// estate of its own while names from outside (DFHAID, CEE3ABD) are shared by
// all of them, as in a real installation. TARGET is an SQLite file
// (replaced) or a postgresql:// URI (its tables are replaced; the password
// comes from TRELLANT_DB_PASSWORD). Each figure is the median of RUNS (5)
// runs: "first" is the statement run and its first 50 rows read (what a
// grid needs for its first screen), "all" every row read as the command
// line and the printout read them.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "common/Error.h"
#include "db/Database.h"
#include "db/DatabaseUri.h"
#include "db/Schema.h"
#include "reports/Dependencies.h"
#include "reports/GridText.h"
#include "reports/IgnoreList.h"
#include "reports/PagedView.h"
#include "reports/Views.h"

using namespace trellant;

namespace {

constexpr int kCopyRowsWanted = 1000000;
constexpr int kCallRowsWanted = 1000000;
constexpr int kLineRowsWanted = 300000;
constexpr int kRowsPerInsert = 500;
constexpr int kFirstScreen = 50;

struct Source {
    QList<QVariantList> coboltable, cobolsubs, linecounter;
    QStringList copytable;
    QSet<QString> programs; // upper-case
    QSet<QString> catalogue; // upper-case
};

QList<QVariantList> readRows(Database &db, const QString &sql)
{
    QList<QVariantList> rows;
    for (const ResultRows::Row &row : OpenResult(db, sql).rows)
        rows << row.toList();
    return rows;
}

Source readSource(const QString &file)
{
    Database db;
    OpenSqliteForReading(db, file);
    Source s;
    s.coboltable = readRows(db, QStringLiteral("SELECT program, copybook, codeline, copy_type FROM coboltable"));
    s.cobolsubs = readRows(db, QStringLiteral("SELECT program, subroutine, codeline FROM cobolsubs"));
    s.linecounter = readRows(db, QStringLiteral("SELECT * FROM linecounter"));
    for (const QVariantList &r : readRows(db, QStringLiteral("SELECT copybooks FROM copytable"))) {
        s.copytable << r.value(0).toString();
        s.catalogue.insert(r.value(0).toString().toUpper());
    }
    for (const QVariantList &r : s.linecounter) {
        if (r.value(5).toString() == QLatin1String("program"))
            s.programs.insert(r.value(0).toString().toUpper());
    }
    for (const auto *rows : {&s.coboltable, &s.cobolsubs})
        for (const QVariantList &r : *rows)
            s.programs.insert(r.value(0).toString().toUpper());
    db.close();
    if (s.coboltable.isEmpty() || s.cobolsubs.isEmpty() || s.linecounter.isEmpty())
        throw Error(QStringLiteral("%1 needs rows in coboltable, cobolsubs and linecounter (rebuild with "
                                   "--count-lines)")
                        .arg(file));
    return s;
}

QString suffixed(const QString &name, int copy)
{
    return name + QLatin1Char('-') + QString::number(copy);
}

// A name of the estate gets the copy's suffix; one from outside stays.
QString copyName(const QVariant &v, const QSet<QString> &own, int copy)
{
    if (v.isNull())
        return {};
    const QString name = v.toString();
    return own.contains(name.toUpper()) ? suffixed(name, copy) : name;
}

QString literal(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QString) {
        QString s = v.toString();
        s.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + s + QLatin1Char('\'');
    }
    return QString::number(v.toLongLong());
}

// Multi-row INSERTs: a server answers each statement with a round trip, so
// one row per statement would make the loading the longest part of the run.
class BulkInsert {
public:
    BulkInsert(Database &db, const QString &table)
        : m_db(db), m_head(QStringLiteral("INSERT INTO %1 VALUES ").arg(table))
    {
    }
    ~BulkInsert() { flush(); }
    void add(const QVariantList &row)
    {
        QStringList cells;
        for (const QVariant &v : row)
            cells << literal(v);
        m_values << QLatin1Char('(') + cells.join(QLatin1Char(',')) + QLatin1Char(')');
        ++m_rows;
        if (m_values.size() >= kRowsPerInsert)
            flush();
    }
    void flush()
    {
        if (m_values.isEmpty())
            return;
        m_db.execDirect(m_head + m_values.join(QLatin1Char(',')));
        m_values.clear();
    }
    qint64 rows() const { return m_rows; }

private:
    Database &m_db;
    QString m_head;
    QStringList m_values;
    qint64 m_rows = 0;
};

struct Counts {
    qint64 coboltable = 0, cobolsubs = 0, linecounter = 0, copytable = 0;
};

Counts writeEstate(Database &db, const Source &s)
{
    const int copyCopies = (kCopyRowsWanted + int(s.coboltable.size()) - 1) / int(s.coboltable.size());
    const int callCopies = (kCallRowsWanted + int(s.cobolsubs.size()) - 1) / int(s.cobolsubs.size());
    const int lineCopies = (kLineRowsWanted + int(s.linecounter.size()) - 1) / int(s.linecounter.size());
    DropTables(db);
    EnsureTables(db);
    // Tables are emptied rather than dropped on a server, and keep their
    // indexes: the first half of the run is without them. (The server's
    // notice for each one that is not there says nothing here.)
    if (db.protocol() == Protocol::Postgres)
        db.execDirect(QStringLiteral("SET client_min_messages = warning"));
    for (const IndexDef &ix : ViewIndexes())
        db.execDirect(QStringLiteral("DROP INDEX IF EXISTS ") + ix.name);
    db.commit();
    Counts c;
    {
        BulkInsert ins(db, QStringLiteral("coboltable"));
        for (int i = 1; i <= copyCopies; ++i)
            for (const QVariantList &r : s.coboltable)
                ins.add({copyName(r[0], s.programs, i), copyName(r[1], s.catalogue, i), r[2], r[3]});
        ins.flush();
        c.coboltable = ins.rows();
    }
    {
        BulkInsert ins(db, QStringLiteral("copytable"));
        for (int i = 1; i <= copyCopies; ++i)
            for (const QString &name : s.copytable)
                ins.add({suffixed(name, i)});
        ins.flush();
        c.copytable = ins.rows();
    }
    {
        BulkInsert ins(db, QStringLiteral("cobolsubs"));
        for (int i = 1; i <= callCopies; ++i)
            for (const QVariantList &r : s.cobolsubs)
                ins.add({copyName(r[0], s.programs, i), copyName(r[1], s.programs, i), r[2]});
        ins.flush();
        c.cobolsubs = ins.rows();
    }
    {
        BulkInsert ins(db, QStringLiteral("linecounter"));
        for (int i = 1; i <= lineCopies; ++i)
            for (const QVariantList &r : s.linecounter)
                ins.add({suffixed(r[0].toString(), i), r[1], r[2], r[3], r[4], r[5]});
        ins.flush();
        c.linecounter = ins.rows();
    }
    db.commit();
    return c;
}

// The name with the most rows in column `col` of `rows`, as stored.
QString mostFrequent(const QList<QVariantList> &rows, int col)
{
    QHash<QString, int> n;
    for (const QVariantList &r : rows)
        if (!r.value(col).isNull())
            ++n[r.value(col).toString()];
    QString best;
    int most = -1;
    for (auto it = n.cbegin(); it != n.cend(); ++it) {
        if (it.value() > most || (it.value() == most && it.key() < best)) {
            best = it.key();
            most = it.value();
        }
    }
    return best;
}

// The name with the most rows among those the copies share (names from
// outside the estate), or failing that the first copy's most frequent one.
QString widest(const QList<QVariantList> &rows, int col, const QSet<QString> &own)
{
    QList<QVariantList> shared;
    for (const QVariantList &r : rows)
        if (!r.value(col).isNull() && !own.contains(r.value(col).toString().toUpper()))
            shared << r;
    return shared.isEmpty() ? suffixed(mostFrequent(rows, col), 1) : mostFrequent(shared, col);
}

struct Timing {
    double ms = 0;
    qint64 rows = 0;
};

Timing median(int runs, const std::function<qint64()> &once)
{
    QList<double> ms;
    qint64 rows = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        rows = once();
        ms << t.nsecsElapsed() / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    return {ms.at(ms.size() / 2), rows};
}

// The first screen read the way the window's grid reads a view: the first
// page by key in a snapshot of its own (grid::PagedView), or, for a view
// that is not one table's rows, the whole view.
qint64 firstScreen(Database &db, View v, const QString &name)
{
    db.closeQuery();
    if (grid::PagedView::pages(db, v)) {
        grid::PagedView pages(db, v, name, kFirstScreen);
        return pages.takeRows().size();
    }
    return qMin<qint64>(RunView(db, v, name).rowCount(), kFirstScreen);
}

struct Item {
    QString label;
    std::function<qint64()> first; // empty: the item has no first screen
    std::function<qint64()> all;
};

struct Row {
    QString label;
    Timing firstWithout, allWithout, firstWith, allWith;
    bool hasFirst = false;
};

QString fmt(double ms)
{
    return ms < 10 ? QString::number(ms, 'f', 2) : QString::number(ms, 'f', 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_views SOURCE_DB TARGET_DB_OR_URI [RUNS]\n");
        return 2;
    }
    const int runs = args.size() > 3 ? std::max(1, args.at(3).toInt()) : 5;
    try {
        const Source src = readSource(args.at(1));

        ConnectionParams params;
        QString error;
        switch (ParseDatabaseUri(args.at(2), params, error)) {
        case UriParse::Malformed: throw Error(error);
        case UriParse::NotUri:
            QFile::remove(args.at(2));
            params = {};
            params.protocol = Protocol::Sqlite;
            params.database = args.at(2);
            break;
        case UriParse::Ok: params.password = qEnvironmentVariable("TRELLANT_DB_PASSWORD"); break;
        }
        Database db;
        OpenCrossReference(db, params);
        const bool server = db.protocol() == Protocol::Postgres;

        QElapsedTimer load;
        load.start();
        const Counts c = writeEstate(db, src);
        const double loadSecs = load.elapsed() / 1000.0;
        if (server) {
            // The figures are those of a server whose statistics are up to
            // date, as autovacuum leaves them a minute after a rebuild.
            QSqlQuery q(db.handle());
            if (!q.exec(QStringLiteral("VACUUM ANALYZE")))
                throw Error(QStringLiteral("VACUUM ANALYZE: ") + q.lastError().text());
        }

        // The names asked about: the program with the most rows of the
        // corpus in its first copy (a typical answer), and the shared name
        // with the most rows over all copies (the largest).
        const QString program = suffixed(mostFrequent(src.coboltable, 0), 1);
        const QString caller = suffixed(mostFrequent(src.cobolsubs, 0), 1);
        const QString copybook = suffixed(mostFrequent(src.coboltable, 1), 1);
        const QString bigCopybook = widest(src.coboltable, 1, src.catalogue);
        const QString subprogram = widest(src.cobolsubs, 1, src.programs);

        const deps::IgnoreList ignore = deps::IgnoreList::defaults();
        auto view = [&db](View v, const QString &name) {
            return Item {QString(), [&db, v, name] { return firstScreen(db, v, name); },
                         [&db, v, name] { return qint64(RunView(db, v, name).rowCount()); }};
        };
        QList<Item> items;
        auto add = [&items](const QString &label, Item item) {
            item.label = label;
            items << item;
        };
        add(QStringLiteral("list ComboPco"),
            {{}, {}, [&db] { return qint64(LoadNames(db, NameList::ProgramsWithIncludes).size()); }});
        add(QStringLiteral("list ComboCpy"),
            {{}, {}, [&db] { return qint64(LoadNames(db, NameList::IncludedCopybooks).size()); }});
        add(QStringLiteral("list ComboPSub"),
            {{}, {}, [&db] { return qint64(LoadNames(db, NameList::ProgramsWithCalls).size()); }});
        add(QStringLiteral("list ComboSub"),
            {{}, {}, [&db] { return qint64(LoadNames(db, NameList::Subprograms).size()); }});
        add(QStringLiteral("copybooks-of ") + program, view(View::CopybooksOf, program));
        add(QStringLiteral("copybooks-of ") + program.toLower(), view(View::CopybooksOf, program.toLower()));
        add(QStringLiteral("programs-using ") + copybook, view(View::ProgramsUsing, copybook));
        add(QStringLiteral("programs-using ") + bigCopybook, view(View::ProgramsUsing, bigCopybook));
        add(QStringLiteral("subprograms-of ") + caller, view(View::SubprogramsOf, caller));
        add(QStringLiteral("callers-of ") + subprogram, view(View::CallersOf, subprogram));
        add(QStringLiteral("unused-copybooks"), view(View::UnusedCopybooks, {}));
        add(QStringLiteral("duplicate-copybooks"), view(View::DuplicateCopybooks, {}));
        add(QStringLiteral("line-counts"), view(View::LineCounts, {}));
        add(QStringLiteral("line count check"), {{}, {}, [&db] { return qint64(HasNoLineCounts(db) ? 0 : 1); }});
        add(QStringLiteral("line totals"), {{}, {}, [&db] { return qint64(ComputeLineTotals(db).all.total > 0); }});
        // The dependency reports read the tables once into a graph and
        // answer from memory; the reading is what a database can speed up.
        deps::DependencyGraph graph;
        add(QStringLiteral("dependency graph read"), {{}, {}, [&db, &graph] {
                                                          graph = deps::DependencyGraph::load(db);
                                                          return qint64(graph.programCount());
                                                      }});
        add(QStringLiteral("missing-copybooks"),
            {{}, {}, [&graph, &ignore] { return qint64(graph.missingCopybooks(ignore).rowCount()); }});
        add(QStringLiteral("missing-programs"),
            {{}, {}, [&graph, &ignore] { return qint64(graph.missingPrograms(ignore).rowCount()); }});
        add(QStringLiteral("impact-of ") + bigCopybook,
            {{}, {}, [&graph, bigCopybook] { return qint64(graph.impactOf(bigCopybook).rowCount()); }});
        add(QStringLiteral("callers-closure ") + subprogram,
            {{}, {}, [&graph, subprogram] { return qint64(graph.callersClosure(subprogram).rowCount()); }});
        add(QStringLiteral("call-tree ") + caller,
            {{}, {}, [&graph, caller] { return qint64(graph.callTree(caller).rowCount()); }});

        QList<Row> table;
        for (const Item &it : items) {
            Row r;
            r.label = it.label;
            r.hasFirst = bool(it.first);
            table << r;
        }
        auto measure = [&](bool with) {
            for (int i = 0; i < items.size(); ++i) {
                Row &r = table[i];
                (with ? r.allWith : r.allWithout) = median(runs, items[i].all);
                if (r.hasFirst)
                    (with ? r.firstWith : r.firstWithout) = median(runs, items[i].first);
            }
        };
        measure(false);
        QElapsedTimer ixTimer;
        ixTimer.start();
        EnsureIndexes(db);
        const double ixSecs = ixTimer.elapsed() / 1000.0;
        if (server) {
            QSqlQuery q(db.handle());
            q.exec(QStringLiteral("ANALYZE"));
        }
        measure(true);

        std::printf(
            "%s: coboltable %lld rows, cobolsubs %lld, linecounter %lld, copytable %lld; loaded in %.1f s, "
            "indexes made in %.2f s; median of %d runs, ms\n",
            qPrintable(db.describe()), c.coboltable, c.cobolsubs, c.linecounter, c.copytable, loadSecs, ixSecs, runs);
        std::printf("%-40s %9s | %9s %9s | %9s %9s\n", "", "rows", "first", "all", "first", "all");
        std::printf("%-40s %9s | %19s | %19s\n", "", "", "without indexes", "with indexes");
        for (const Row &r : table) {
            const QString fw = r.hasFirst ? fmt(r.firstWithout.ms) : QStringLiteral("-");
            const QString fi = r.hasFirst ? fmt(r.firstWith.ms) : QStringLiteral("-");
            std::printf("%-40s %9lld | %9s %9s | %9s %9s\n", qPrintable(r.label), r.allWith.rows, qPrintable(fw),
                        qPrintable(fmt(r.allWithout.ms)), qPrintable(fi), qPrintable(fmt(r.allWith.ms)));
            if (r.allWith.rows != r.allWithout.rows)
                std::printf("  ROWS DIFFER: %lld without indexes\n", r.allWithout.rows);
        }
        db.close();
    } catch (const Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
