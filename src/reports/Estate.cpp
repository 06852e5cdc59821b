/*
 * Answers questions that cross job steps, CICS transactions, program calls and data resources,
 * querying the database on request instead of loading a whole graph. Where a report has both a
 * table and a drawing, the two share one row gatherer (startedRows, readJob or useRows), so they
 * show the same facts. CallWalker looks up calls one program at a time; walkCallers climbs from a
 * program to its starts and walkCallees descends from the starts. Names must be reduced to keys
 * before they are compared: FoundProgramKey for a member name, ReferenceKey for a reference.
 * Missing job, transaction or data tables mean fewer rows, not an error.
 */
#include "reports/Estate.h"

#include "common/StoredName.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "db/Database.h"
#include "db/Schema.h"
#include "db/SideTables.h"
#include "reports/IgnoreList.h"

namespace trellant::estate {

namespace {

const QString kChainSeparator = QStringLiteral(" > ");
// The next two values fill Start::kind, which is shown in the kind column and compared when rows
// are sorted or drawn, so each spelling is kept in one place.
const QString kJobStep = QStringLiteral("job step");
const QString kTransaction = QStringLiteral("transaction");
// Stands in the started_by column for transactions, whose table has no such column;
// StartedByGraph() upper-cases it for the arrow's label.
const QString kCics = QStringLiteral("cics");

// jobsteps.started_by values that name a program; "unresolved" and
// "proc-not-found" rows name a symbol or a procedure instead.
const QString kStartsProgram = QStringLiteral("started_by IN ('pgm', 'tso', 'ims')");

// Asked before a table that an older database may lack is named in a statement, since a SELECT
// from an absent table would fail the whole report.
bool hasTable(Database &db, const char *name)
{
    DatabaseRunner runner(db);
    return TableExists(runner, QString::fromLatin1(name));
}

QString text(const QSqlQuery &q, int i)
{
    return q.value(i).toString();
}

// The parameters that find a stored name by its first word: the name
// itself, or the name followed by whatever the line rule kept after it (a
// blank and a sequence number, a closing quotation mark and the rest of the
// line). Every byte that can end a first word (blank, tab, quotation mark)
// sorts below '(', so the range holds them all and keeps the lookup on the
// column's index; ReferenceKey() then drops what merely sorts alike.
Database::Params keyParams(const QString &key)
{
    // For SUBA the range runs from "SUBA" up to, but not including, "SUBA(". It takes in "SUBA
    // 000100" and leaves out "SUBAB", because B sorts above the parenthesis. It also takes in
    // "SUBA#X", since # sorts below it, which is why the callers compare ReferenceKey() again on
    // each row.
    return {{QStringLiteral("k"), key}, {QStringLiteral("hi"), key + QLatin1Char('(')}};
}

// A column name cannot be bound as a parameter, so it is spliced in and must be a literal from
// this code. The statement then needs both :k and :hi, which keyParams() supplies.
QString byKey(const char *column)
{
    return QStringLiteral("(%1 >= :k AND %1 < :hi)").arg(QLatin1String(column));
}

// The calls of the estate, asked one program at a time.
class CallWalker {
public:
    // Chooses the source of calls for the walker's whole life. With Calls::All a database without
    // the statement-level tables is refused here, before a walk begins. Otherwise the presence of
    // copybookrefs is looked up once rather than for each program visited.
    CallWalker(Database &db, Calls calls) : m_db(db), m_all(calls == Calls::All)
    {
        if (m_all)
            RequireStatementTables(db);
        else
            m_refs = hasTable(db, "copybookrefs");
    }

    // The keys of the programs that call `key`, in their own text or in a
    // copybook they include; sorted.
    QStringList callersOf(const QString &key)
    {
        // A set, because a program with several CALLs of the same target, or one that reaches it
        // both directly and through a copybook, must count once.
        QSet<QString> out;
        if (m_all) {
            const QString sql =
                QStringLiteral("SELECT program, target, resolved_by FROM programcalls WHERE %1").arg(byKey("target"));
            m_db.forEachRow(
                sql,
                [&](QSqlQuery &q) {
                    const QString by = text(q, 2);
                    // In rows marked unresolved or many the target is a data name, not a program,
                    // so a match on it would invent a caller. The key is compared again because
                    // the range in the statement is wider than the name.
                    if (by != sql::kResolvedUnresolved && by != sql::kResolvedMany && ReferenceKey(text(q, 1)) == key)
                        out.insert(FoundProgramKey(text(q, 0)));
                },
                keyParams(key));
        } else {
            const QString sql =
                QStringLiteral("SELECT program, subroutine FROM cobolsubs WHERE %1").arg(byKey("subroutine"));
            m_db.forEachRow(
                sql,
                [&](QSqlQuery &q) {
                    if (ReferenceKey(text(q, 1)) == key)
                        out.insert(FoundProgramKey(text(q, 0)));
                },
                keyParams(key));
            // Needed for the line rules alone: cobolsubs holds what stands in the program's own
            // text, while programcalls already credits a copybook's call to the program it was
            // read in.
            if (m_refs)
                programsThroughCopybooks(key, out);
        }
        // A stored name with nothing usable in it gives an empty key; left in, it would become one
        // shared node that links unrelated programs.
        out.remove(QString());
        QStringList list(out.cbegin(), out.cend());
        // A QSet has no dependable iteration order, so the list is sorted to give the same walk on
        // each run.
        list.sort();
        return list;
    }

    // The keys of what `key` calls; sorted.
    QStringList calleesOf(const QString &key)
    {
        // The two sides of a call are looked up differently. The calling side is a member name and
        // is compared whole, so a program "Q R" is not mistaken for Q; the called side is a
        // reference and is cut to its first word by ReferenceKey().
        QSet<QString> out;
        const Database::Params params {{QStringLiteral("k"), key}};
        if (m_all) {
            m_db.forEachRow(
                QStringLiteral("SELECT target, resolved_by FROM programcalls WHERE UPPER(program) = :k"),
                [&](QSqlQuery &q) {
                    const QString by = text(q, 1);
                    if (by != sql::kResolvedUnresolved && by != sql::kResolvedMany)
                        out.insert(ReferenceKey(text(q, 0)));
                },
                params);
        } else {
            m_db.forEachRow(
                QStringLiteral("SELECT subroutine FROM cobolsubs WHERE UPPER(program) = :k"),
                [&](QSqlQuery &q) { out.insert(ReferenceKey(text(q, 0))); }, params);
            // Adds the calls that stand in copybooks. The program's own COPY lines give the first
            // copybooks, and callsInCopybooks() goes on from there through the nested ones.
            if (m_refs) {
                QStringList copybooks;
                m_db.forEachRow(
                    QStringLiteral("SELECT copybook FROM coboltable WHERE UPPER(program) = :k"),
                    [&](QSqlQuery &q) { copybooks << ReferenceKey(text(q, 0)); }, params);
                callsInCopybooks(copybooks, out);
            }
        }
        out.remove(QString());
        QStringList list(out.cbegin(), out.cend());
        list.sort();
        return list;
    }

private:
    // Programs that include, however deeply, a copybook with a CALL of `key`.
    void programsThroughCopybooks(const QString &key, QSet<QString> &out)
    {
        // Climbs from the CALL outwards. If L3 calls SUBA, L2 includes L3 and MAIN includes L2,
        // then L3 is queued first, its includer L2 is queued next, and coboltable yields MAIN when
        // L2 is taken up.
        QStringList pending;
        QSet<QString> seen;
        m_db.forEachRow(
            QStringLiteral("SELECT copybook, reference FROM copybookrefs WHERE ref_type = :t AND %1")
                .arg(byKey("reference")),
            [&](QSqlQuery &q) {
                const QString c = ReferenceKey(text(q, 0));
                if (ReferenceKey(text(q, 1)) == key && !seen.contains(c)) {
                    // Marked when queued rather than when taken up, so a copybook waiting in the
                    // list is not queued twice and copybooks that include each other cannot keep
                    // the loop going.
                    seen.insert(c);
                    pending << c;
                }
            },
            keyParams(key) + Database::Params {{QStringLiteral("t"), sql::kRefTypeCall}});
        while (!pending.isEmpty()) {
            const QString c = pending.takeLast();
            // Programs that include this copybook themselves. Those that get it through another
            // copybook turn up when that outer copybook has its turn.
            m_db.forEachRow(
                QStringLiteral("SELECT program, copybook FROM coboltable WHERE %1").arg(byKey("copybook")),
                [&](QSqlQuery &q) {
                    if (ReferenceKey(text(q, 1)) == c)
                        out.insert(FoundProgramKey(text(q, 0)));
                },
                keyParams(c));
            // The same table holds calls and inclusions. Leaving the CALL rows out keeps a program
            // that shares the copybook's name from being followed as if it were included.
            m_db.forEachRow(
                QStringLiteral("SELECT copybook, reference FROM copybookrefs WHERE ref_type <> :t AND %1")
                    .arg(byKey("reference")),
                [&](QSqlQuery &q) {
                    const QString outer = ReferenceKey(text(q, 0));
                    if (ReferenceKey(text(q, 1)) == c && !seen.contains(outer)) {
                        seen.insert(outer);
                        pending << outer;
                    }
                },
                keyParams(c) + Database::Params {{QStringLiteral("t"), sql::kRefTypeCall}});
        }
    }

    // The CALLs written in `copybooks` and in the copybooks they include.
    void callsInCopybooks(QStringList pending, QSet<QString> &out)
    {
        // Starts with the copybooks given, so one that is included again further down is not
        // queued a second time. The list may itself name a copybook twice; that costs a second
        // read but changes nothing, since the results go into a set.
        QSet<QString> seen(pending.cbegin(), pending.cend());
        while (!pending.isEmpty()) {
            const QString c = pending.takeLast();
            m_db.forEachRow(QStringLiteral("SELECT reference, ref_type FROM copybookrefs WHERE copybook = :k"),
                            [&](QSqlQuery &q) {
                                const QString ref = ReferenceKey(text(q, 0));
                                // A CALL row names a program and ends there; any other row names a
                                // nested copybook whose own rows must be read too.
                                if (text(q, 1).trimmed().toUpper() == sql::kRefTypeCall) {
                                    out.insert(ref);
                                } else if (!seen.contains(ref)) {
                                    seen.insert(ref);
                                    pending << ref;
                                }
                            },
                            {{QStringLiteral("k"), c}});
        }
    }

    // Held by reference, so the database must outlive the walker.
    Database &m_db;
    bool m_all;
    // Stays false with Calls::All, where copybookrefs is not consulted.
    bool m_refs = false;
};

// Breadth-first through the calls from `start`, at most kMaxCallDepth deep,
// each program visited once. Towards the callers every node keeps the
// shortest chain to the start whose names sort first, as callers-closure
// shows it.
struct Walk {
    // A node is a position shared by keys, depth and link, so the three lists must grow together;
    // index leads from a key back to its position.
    QStringList keys; // 0: the start
    QVector<int> depth;
    // Holds -1 for the start, which is what ends the loop in chain().
    QVector<int> link; // the next node towards the start
    QHash<QString, int> index;

    // With keys SUBB, SUBA, MAIN and links -1, 0, 1, chain(2) gives SUBA, SUBB: the programs
    // called on the way from MAIN, without MAIN itself. For the start it gives an empty list,
    // hence an empty via at depth 0.
    QStringList chain(int node) const // from the node's link to the start
    {
        QStringList names;
        for (int c = link[node]; c >= 0; c = link[c])
            names << keys[c];
        return names;
    }
};

Walk walkCallers(CallWalker &calls, const QString &start)
{
    // Works level by level, so the first time a program is met is also its smallest depth. The
    // callers of a level are fetched with fresh queries for each node, which makes the cost grow
    // with the number of programs reached.
    Walk w;
    w.keys << start;
    w.depth << 0;
    w.link << -1;
    w.index.insert(start, 0);
    QVector<int> level {0};
    // Nodes found in round d get depth d + 1, so the deepest possible row has depth kMaxCallDepth
    // and callers beyond it are not looked for. The walk ends sooner when a level brings nobody
    // new.
    for (int d = 0; d < kMaxCallDepth && !level.isEmpty(); ++d) {
        // The place of each node within its sorted level, kept apart because the sort below needs
        // it to compare two links.
        QHash<int, int> rank;
        for (int i = 0; i < level.size(); ++i)
            rank.insert(level[i], i);
        QVector<int> next;
        // The level is in sorted order, and the first node to reach a caller becomes its link. If
        // MAIN calls both SUBA and SUBC and both call SUBB, SUBA comes first and MAIN's chain is
        // "SUBA > SUBB".
        for (const int x : level) {
            for (const QString &caller : calls.callersOf(w.keys[x])) {
                // Covers the start as well, so recursion back to the program asked about adds no
                // row and no loop.
                if (w.index.contains(caller))
                    continue;
                const int id = int(w.keys.size());
                w.index.insert(caller, id);
                w.keys << caller;
                w.depth << d + 1;
                w.link << x;
                next << id;
            }
        }
        // The chain of a node is the node, then its link's chain: ordered by
        // the node's key, then by its link's place.
        std::sort(next.begin(), next.end(), [&](int a, int b) {
            if (const int c = w.keys[a].compare(w.keys[b]))
                return c < 0;
            return rank.value(w.link[a]) < rank.value(w.link[b]);
        });
        // Replaced only after the sort, since the next round depends on visiting its nodes in that
        // order.
        level = std::move(next);
    }
    return w;
}

// Every program reached from `starts` through calls, the starts included,
// however deep: no chain is kept, and each program is visited once.
QSet<QString> walkCallees(CallWalker &calls, const QStringList &starts)
{
    // Duplicate starts collapse here. A called name with no program behind it stays in the result
    // too: it has no calls to follow, but it was reached. The result has no order, so callers that
    // show it must sort it.
    QSet<QString> seen(starts.cbegin(), starts.cend());
    QStringList level(seen.cbegin(), seen.cend());
    while (!level.isEmpty()) {
        QStringList next;
        for (const QString &x : level) {
            for (const QString &y : calls.calleesOf(x)) {
                if (!seen.contains(y)) {
                    seen.insert(y);
                    next << y;
                }
            }
        }
        level = std::move(next);
    }
    return seen;
}

// A job step or transaction that starts a program.
struct Start {
    QString kind; // kJobStep or kTransaction
    // A transaction uses the same fields: job holds its transid and member its group, while step,
    // procstep and proc stay empty.
    QString job, member, step, procstep, proc, program, startedBy, source;
    qint64 codeline = 0;
    // The position in the list readStarts() returns, used as the last tie-break so that sorted
    // rows come out the same each time.
    int order = 0; // the order the rows were written in
};

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Every start of the estate, job steps first in the order written.
QVector<Start> readStarts(Database &db, bool programsOnly)
{
    // programsOnly narrows the job steps to those whose program column names a program. It has no
    // bearing on transactions, which are read in full either way.
    QVector<Start> out;
    if (hasTable(db, "jobsteps")) {
        const QString sql =
            QStringLiteral(
                "SELECT job, member, step, procstep, proc, program, started_by, source, "
                "codeline FROM jobsteps%1 ORDER BY %2")
                .arg(programsOnly ? QStringLiteral(" WHERE ") + kStartsProgram : QString(), db.rowAddressColumn());
        db.forEachRow(sql, [&](QSqlQuery &q) {
            // The values are matched to the members of Start by position, so a new member there
            // means a change both here and in the transaction rows below. The list's size before
            // the append becomes the row's order.
            out.append({kJobStep, text(q, 0), text(q, 1), text(q, 2), text(q, 3), text(q, 4), text(q, 5), text(q, 6),
                        text(q, 7), q.value(8).toLongLong(), int(out.size())});
        });
    }
    if (hasTable(db, "transactions")) {
        db.forEachRow(QStringLiteral("SELECT transid, program, grp, source, codeline FROM transactions ORDER BY %1")
                          .arg(db.rowAddressColumn()),
                      [&](QSqlQuery &q) {
                          out.append({kTransaction,
                                      text(q, 0),
                                      text(q, 2),
                                      {},
                                      {},
                                      {},
                                      text(q, 1),
                                      kCics,
                                      text(q, 3),
                                      q.value(4).toLongLong(),
                                      int(out.size())});
                      });
    }
    return out;
}

QString startPlace(const Start &s)
{
    return fileName(s.source) + QLatin1Char(':') + QString::number(s.codeline);
}

// The programs found: sourcefile's, or on a database from before it the
// programs the line rules saw.
QVector<QPair<QString, QString>> foundPrograms(Database &db) // (key, shown name)
{
    // A map keyed by the upper-cased name: it sorts the result and lets two spellings of one
    // program, SubA and SUBA, come out once, shown as whichever was read first.
    QMap<QString, QString> byKey;
    auto add = [&](const QString &stored) {
        const QString key = FoundProgramKey(stored);
        if (!key.isEmpty() && !byKey.contains(key))
            byKey.insert(key, FoundProgramName(stored));
    };
    // The presence of the table decides, not its contents: when sourcefile exists its program rows
    // are taken alone, even if there are none.
    if (hasTable(db, "sourcefile")) {
        db.forEachRow(QStringLiteral("SELECT name FROM sourcefile WHERE kind = :k"),
                      [&](QSqlQuery &q) { add(text(q, 0)); }, {{QStringLiteral("k"), sql::kSourceKindProgram}});
    } else {
        for (const char *sql : {"SELECT DISTINCT program FROM coboltable", "SELECT DISTINCT program FROM cobolsubs",
                                "SELECT filename FROM linecounter WHERE type = 'program'"})
            db.forEachRow(QString::fromLatin1(sql), [&](QSqlQuery &q) { add(text(q, 0)); });
    }
    QVector<QPair<QString, QString>> out;
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
        out.append({it.key(), it.value()});
    return out;
}

// The keys of the programs that job steps and transactions start and the
// estate has: asked of the index on sourcefile's names in one statement,
// rather than reading every program found.
QSet<QString> startedProgramsFound(Database &db)
{
    QSet<QString> found;
    // Without sourcefile there is no index to ask, so all programs found are returned, started or
    // not. That is enough for the callers, which merely test whether a started name is in the set.
    if (!hasTable(db, "sourcefile")) {
        for (const auto &p : foundPrograms(db))
            found.insert(p.first);
        return found;
    }
    // Refers to the outer table as s, so both statements below must give theirs that alias.
    const QString exists = QStringLiteral(
        "EXISTS (SELECT 1 FROM sourcefile f WHERE UPPER(f.name) = UPPER(s.program) AND f.kind = 'program')");
    QStringList sql;
    if (hasTable(db, "jobsteps"))
        sql << QStringLiteral("SELECT DISTINCT s.program FROM jobsteps s WHERE ") + exists;
    if (hasTable(db, "transactions"))
        sql << QStringLiteral("SELECT DISTINCT s.program FROM transactions s WHERE ") + exists;
    for (const QString &statement : sql)
        db.forEachRow(statement, [&](QSqlQuery &q) { found.insert(FoundProgramKey(text(q, 0))); });
    return found;
}

bool programIsFound(Database &db, const QString &key)
{
    // The key must already be upper-cased, as FoundProgramKey() leaves it, because just the stored
    // side is folded in the SQL.
    bool found = false;
    if (hasTable(db, "sourcefile")) {
        db.forEachRow(QStringLiteral("SELECT name FROM sourcefile WHERE kind = :kind AND UPPER(name) = :k"),
                      [&](QSqlQuery &) { found = true; },
                      {{QStringLiteral("kind"), sql::kSourceKindProgram}, {QStringLiteral("k"), key}});
        // A miss in sourcefile is not final: the tables of the line rules are still asked, so a
        // program known there alone counts as found.
        if (found)
            return true;
    }
    for (const char *sql : {"SELECT program FROM coboltable WHERE UPPER(program) = :k",
                            "SELECT program FROM cobolsubs WHERE UPPER(program) = :k"}) {
        db.forEachRow(QString::fromLatin1(sql), [&](QSqlQuery &) { found = true; }, {{QStringLiteral("k"), key}});
        if (found)
            return true;
    }
    return false;
}

ResultSet result(const QStringList &columns)
{
    ResultSet rs;
    rs.columns = columns;
    return rs;
}

QString graphTitle(const char *report, const QString &name)
{
    return QString::fromLatin1(report) + QLatin1Char(' ') + name;
}

// Nodes added once each, by kind and name.
class Drawing {
public:
    explicit Drawing(const QString &title) { m_g.title = title; }

    // Returns the node's position, adding it on first use. For a node already there the chosen and
    // missing arguments are ignored, so the node asked about has to be added before anything else
    // mentions it.
    int node(deps::GraphNode::Kind kind, const QString &name, bool chosen = false, bool missing = false)
    {
        // The kind is part of the identity: a job PAY and a program PAY are two nodes, not one.
        const QString id = QString::number(int(kind)) + QLatin1Char(':') + name;
        if (const auto it = m_nodes.constFind(id); it != m_nodes.cend())
            return *it;
        deps::GraphNode n;
        n.name = name;
        n.kind = kind;
        n.chosen = chosen;
        n.missing = missing;
        // Edges refer to nodes by this position, so nodes may be appended but not removed or
        // reordered.
        const int i = int(m_g.nodes.size());
        m_g.nodes.append(n);
        m_nodes.insert(id, i);
        return i;
    }

    void edge(int from, int to, const QString &label)
    {
        // The label belongs to the identity of an arrow. Two steps of one job that start the same
        // program give two arrows, while a call met again in another chain is drawn once.
        const QString id = QStringLiteral("%1>%2:%3").arg(from).arg(to).arg(label);
        if (m_edges.contains(id))
            return;
        m_edges.insert(id);
        m_g.edges.append({from, to, label});
    }

    // Moves the graph out, so the drawing must not be used afterwards.
    deps::Graph take() { return std::move(m_g); }

private:
    deps::Graph m_g;
    QHash<QString, int> m_nodes;
    QSet<QString> m_edges;
};

// Both sorts of file share one shape. A kind not named here, "dataset" included, falls through to
// a data set.
deps::GraphNode::Kind kindOfResource(const QString &kind)
{
    if (kind == QLatin1String("table"))
        return deps::GraphNode::Table;
    if (kind == QLatin1String("file") || kind == QLatin1String("cics-file"))
        return deps::GraphNode::File;
    if (kind == QLatin1String("queue"))
        return deps::GraphNode::Queue;
    if (kind == QLatin1String("map"))
        return deps::GraphNode::Map;
    if (kind == QLatin1String("transaction"))
        return deps::GraphNode::Transaction;
    return deps::GraphNode::DataSet;
}

} // namespace

// ---------------------------------------------------------------- started-by

namespace {

struct StartedRow {
    Start start;
    int depth;
    // Empty when the step or transaction starts the program asked about itself.
    QString via;
};

QVector<StartedRow> startedRows(Database &db, const QString &program, Calls calls, Walk *walkOut = nullptr)
{
    // Climbs from the program to all its callers first and then keeps the starts whose program is
    // among them. If a step starts MAIN, MAIN calls SUBA and SUBA calls SUBB, asking for SUBB
    // gives that step with depth 2 and via "SUBA > SUBB".
    CallWalker walker(db, calls);
    const QStringList keys = ProgramLookupKeys(program);
    // The whole member name first; a name asked with a trailing word is
    // looked for by its first word when nothing starts or calls the whole.
    Walk w = walkCallers(walker, keys.first());
    QVector<StartedRow> rows;
    auto collect = [&](const Walk &walk) {
        // Emptied at the beginning so that the second attempt below does not add to the first.
        rows.clear();
        for (const Start &s : readStarts(db, true)) {
            // Started names are references and are cut to their first word here, as the called
            // names in the walk are.
            const int node = walk.index.value(ReferenceKey(s.program), -1);
            if (node >= 0)
                rows.append({s, walk.depth[node], walk.chain(node).join(kChainSeparator)});
        }
    };
    collect(w);
    // Tried only when the whole name gave no rows, so a member whose name really has two words is
    // not mixed up with the program named by its first word. The walk is replaced along with the
    // rows, because the drawing needs the one that matches them.
    if (rows.isEmpty() && keys.size() > 1) {
        w = walkCallers(walker, keys.at(1));
        collect(w);
    }
    // Nearest starts first, then by program, with job steps ahead of transactions. The comparison
    // ends with the order of reading, which differs for any two rows, so the result does not
    // depend on how std::sort treats equal ones.
    std::sort(rows.begin(), rows.end(), [](const StartedRow &a, const StartedRow &b) {
        if (a.depth != b.depth)
            return a.depth < b.depth;
        const QString pa = ReferenceKey(a.start.program), pb = ReferenceKey(b.start.program);
        if (const int c = pa.compare(pb))
            return c < 0;
        if (a.start.kind != b.start.kind)
            return a.start.kind == kJobStep;
        if (const int c = a.start.job.compare(b.start.job))
            return c < 0;
        if (const int c = a.start.member.compare(b.start.member))
            return c < 0;
        return a.start.order < b.start.order;
    });
    // Handed over last: the rows already hold their chains as text and no longer need the walk.
    if (walkOut)
        *walkOut = std::move(w);
    return rows;
}

} // namespace

ResultSet StartedBy(Database &db, const QString &program, Calls calls)
{
    // The columns are matched to the values below by position; a change to one list needs the same
    // change in the other.
    ResultSet rs = result({"kind", "job", "member", "step", "procstep", "proc", "program", "started_by", "depth", "via",
                           "source", "codeline"});
    for (const StartedRow &r : startedRows(db, program, calls)) {
        const Start &s = r.start;
        rs.rows.append({s.kind, s.job, s.member, s.step, s.procstep, s.proc, s.program, s.startedBy, r.depth, r.via,
                        s.source, s.codeline});
    }
    return rs;
}

deps::Graph StartedByGraph(Database &db, const QString &program, Calls calls)
{
    // Receives the walk behind the rows, whose links let the chains be drawn without asking the
    // database again.
    Walk w;
    const QVector<StartedRow> rows = startedRows(db, program, calls, &w);
    // The title takes the walk's start rather than the text asked, so it shows the first word when
    // that is what produced the rows.
    Drawing g(graphTitle("started-by", w.keys.value(0, UpperName(program))));
    // Added first so that it carries the chosen mark; the chains below ask for the same node
    // without it. It is also there when nothing starts the program.
    g.node(deps::GraphNode::Program, w.keys.value(0), true);
    for (const StartedRow &r : rows) {
        const Start &s = r.start;
        const int node = w.index.value(ReferenceKey(s.program), -1);
        // The chain of calls down to the program asked about.
        for (int c = node; c >= 0 && w.link[c] >= 0; c = w.link[c])
            g.edge(g.node(deps::GraphNode::Program, w.keys[c]), g.node(deps::GraphNode::Program, w.keys[w.link[c]]),
                   sql::kRefTypeCall);
        // Equal to the chain's first node when there is a chain, and to the chosen node when the
        // program is started directly.
        const int started = g.node(deps::GraphNode::Program, ReferenceKey(s.program));
        if (s.kind == kJobStep) {
            const int job = g.node(deps::GraphNode::Job, s.job);
            // The arrow reads "STEP1" for a step of the job itself and "STEP1.RUN" for step RUN of
            // a procedure that STEP1 invokes.
            QString step = s.step;
            if (!s.procstep.isEmpty())
                step += QLatin1Char('.') + s.procstep;
            g.edge(job, started, step);
        } else {
            g.edge(g.node(deps::GraphNode::Transaction, s.job), started, s.startedBy.toUpper());
        }
    }
    return g.take();
}

// ---------------------------------------------------------------- steps-of

namespace {

struct Step {
    QString job, member, step, procstep, proc, program, startedBy;
};

struct DataSetRow {
    QString job, member, step, procstep, ddname, dsn, disp;
};

QString stepKey(const QString &member, const QString &step, const QString &procstep)
{
    // Joined by a line break so that the parts cannot run together: "AB" with "C" and "A" with
    // "BC" stay different keys. The key joins a step to its data sets, and the job name is not
    // part of it.
    return member + QLatin1Char('\n') + step + QLatin1Char('\n') + procstep;
}

void readJob(Database &db, const QString &job, QVector<Step> &steps, QVector<DataSetRow> &datasets)
{
    // The name may be that of a job or of the member that holds it. Members may be stored in mixed
    // case, so the name is tried both upper-cased and as typed.
    const Database::Params params {{QStringLiteral("j"), job.trimmed().toUpper()},
                                   {QStringLiteral("m"), job.trimmed()}};
    if (hasTable(db, "jobsteps")) {
        // Sorted by member, then in the order written, so the steps of a member stay in the
        // sequence in which they were stored.
        db.forEachRow(
            QStringLiteral("SELECT job, member, step, procstep, proc, program, started_by FROM jobsteps "
                           "WHERE job = :j OR member = :j OR member = :m ORDER BY member, %1")
                .arg(db.rowAddressColumn()),
            [&](QSqlQuery &q) {
                steps.append({text(q, 0), text(q, 1), text(q, 2), text(q, 3), text(q, 4), text(q, 5), text(q, 6)});
            },
            params);
    }
    // Read separately from the steps, so a job whose steps have no data sets, or the reverse,
    // still gives what there is.
    if (hasTable(db, "jobdatasets")) {
        db.forEachRow(
            QStringLiteral("SELECT job, member, step, procstep, ddname, dsn, disp FROM jobdatasets "
                           "WHERE job = :j OR member = :j OR member = :m ORDER BY member, %1")
                .arg(db.rowAddressColumn()),
            [&](QSqlQuery &q) {
                datasets.append({text(q, 0), text(q, 1), text(q, 2), text(q, 3), text(q, 4), text(q, 5), text(q, 6)});
            },
            params);
    }
}

} // namespace

ResultSet StepsOf(Database &db, const QString &job)
{
    ResultSet rs =
        result({"job", "member", "step", "procstep", "proc", "program", "started_by", "ddname", "dsn", "disp"});
    QVector<Step> steps;
    QVector<DataSetRow> datasets;
    readJob(db, job, steps, datasets);
    // Holds positions in datasets, in the order read, so the DD statements of a step can be listed
    // without searching the whole list again for each step.
    QHash<QString, QVector<int>> byStep;
    for (int i = 0; i < datasets.size(); ++i)
        byStep[stepKey(datasets[i].member, datasets[i].step, datasets[i].procstep)].append(i);
    // Collected from both lists, since a member may have data sets but no steps and would
    // otherwise be left out.
    QSet<QString> members;
    for (const Step &s : steps)
        members.insert(s.member);
    for (const DataSetRow &d : datasets)
        members.insert(d.member);
    QStringList order(members.cbegin(), members.cend());
    order.sort();
    for (const QString &member : order) {
        // JOBLIB and JOBCAT: the job's own data sets, before its steps.
        for (const DataSetRow &d : datasets) {
            if (d.member == member && d.step.isEmpty())
                rs.rows.append(
                    {d.job, d.member, QString(), QString(), QString(), QString(), QString(), d.ddname, d.dsn, d.disp});
        }
        // The steps of this member whose data sets are already listed.
        QSet<QString> shown;
        for (const Step &s : steps) {
            if (s.member != member)
                continue;
            const QString key = stepKey(s.member, s.step, s.procstep);
            // Two step rows can share one key, and their data sets cannot be told apart. With two
            // DD statements the first such step gets two rows and the next gets one row with empty
            // DD columns, so nothing is listed twice.
            const QVector<int> dds = shown.contains(key) ? QVector<int> {} : byStep.value(key);
            shown.insert(key);
            // A step without data sets still gets its row, or it would vanish from the report.
            if (dds.isEmpty())
                rs.rows.append({s.job, s.member, s.step, s.procstep, s.proc, s.program, s.startedBy, QString(),
                                QString(), QString()});
            for (const int i : dds)
                rs.rows.append({s.job, s.member, s.step, s.procstep, s.proc, s.program, s.startedBy, datasets[i].ddname,
                                datasets[i].dsn, datasets[i].disp});
        }
    }
    return rs;
}

deps::Graph StepsOfGraph(Database &db, const QString &job)
{
    QVector<Step> steps;
    QVector<DataSetRow> datasets;
    readJob(db, job, steps, datasets);
    Drawing g(graphTitle("steps-of", job.trimmed().toUpper()));
    // Drawn under the name asked, also when that is a member's name, and present even if no steps
    // were found.
    const int root = g.node(deps::GraphNode::Job, job.trimmed().toUpper(), true);
    // Leads from a step to the node of the program it runs, so the data sets read separately can
    // be hung on it.
    QHash<QString, int> programOf;
    for (const Step &s : steps) {
        // A step that names no program has no node to draw, and its data sets are left out with
        // it.
        if (s.program.isEmpty())
            continue;
        const int p = g.node(deps::GraphNode::Program, s.program);
        programOf.insert(stepKey(s.member, s.step, s.procstep), p);
        g.edge(root, p, s.procstep.isEmpty() ? s.step : s.step + QLatin1Char('.') + s.procstep);
    }
    for (const DataSetRow &d : datasets) {
        // Gives -1 for a data set whose step has no program in the map, in which case no arrow is
        // drawn.
        const int p = programOf.value(stepKey(d.member, d.step, d.procstep), -1);
        if (p >= 0)
            g.edge(p, g.node(deps::GraphNode::DataSet, d.dsn), d.ddname + QLatin1Char(' ') + d.disp);
    }
    return g.take();
}

// ---------------------------------------------------------------- entry points

bool HasEntryPoints(Database &db)
{
    // COUNT(*) returns one row even for an empty table, so the number has to be read; the arrival
    // of a row says nothing. Transactions are asked only when the job steps gave none.
    bool any = false;
    if (hasTable(db, "jobsteps"))
        db.forEachRow(QStringLiteral("SELECT COUNT(*) FROM jobsteps WHERE ") + kStartsProgram,
                      [&](QSqlQuery &q) { any = any || q.value(0).toLongLong() > 0; });
    if (!any && hasTable(db, "transactions"))
        db.forEachRow(QStringLiteral("SELECT COUNT(*) FROM transactions"),
                      [&](QSqlQuery &q) { any = any || q.value(0).toLongLong() > 0; });
    return any;
}

ResultSet EntryPoints(Database &db)
{
    // Groups the starts by program and by the way they are started, so a program run both by a job
    // step and by a transaction has two rows.
    ResultSet rs = result({"program", "started_by", "starts", "first", "found"});
    struct Acc {
        QString program, how, first;
        int starts = 0;
    };
    // An ordered map, which is what sorts the report by program and then by started_by.
    std::map<std::pair<QString, QString>, Acc> acc;
    for (const Start &s : readStarts(db, true)) {
        const QString key = ReferenceKey(s.program);
        if (key.isEmpty())
            continue;
        Acc &a = acc[{key, s.startedBy}];
        // The first start read for a pair fills in the names; later ones just raise the count. As
        // readStarts() keeps the order written, the first column shows the earliest stored start,
        // for example "PAYJOB.STEP1.RUN" for a job step or the transid for a transaction.
        if (a.starts++ == 0) {
            a.program = key;
            a.how = s.startedBy;
            a.first = s.kind == kJobStep ? s.member + QLatin1Char('.') +
                                               (s.procstep.isEmpty() ? s.step : s.step + QLatin1Char('.') + s.procstep)
                                         : s.job;
        }
    }
    const QSet<QString> found = startedProgramsFound(db);
    for (const auto &e : acc) {
        const Acc &a = e.second;
        rs.rows.append({a.program, a.how, a.starts, a.first,
                        found.contains(a.program) ? QStringLiteral("yes") : QStringLiteral("no")});
    }
    return rs;
}

ResultSet UnreachablePrograms(Database &db, Calls calls)
{
    // Walks down from all starts together and lists the programs found that the walk did not meet.
    // With no starts nothing is reached and the whole estate is listed; HasEntryPoints() tells a
    // caller when the job and transaction tables offer no start.
    ResultSet rs = result({"program"});
    QStringList starts;
    for (const Start &s : readStarts(db, true))
        starts << ReferenceKey(s.program);
    // A start without a usable program name would otherwise be looked up as a program with an
    // empty name.
    starts.removeAll(QString());
    CallWalker walker(db, calls);
    const QSet<QString> reached = walkCallees(walker, starts);
    for (const auto &p : foundPrograms(db)) {
        // A program is started by its member name; a step that names it by
        // its first word reaches it too.
        if (!reached.contains(p.first) && !reached.contains(ReferenceKey(p.second)))
            rs.rows.append({p.second});
    }
    return rs;
}

ResultSet MissingStartedPrograms(Database &db)
{
    // Uses the column names of DependencyGraph::missingPrograms(), so that
    // AppendMissingStartedPrograms() can add these rows to that report. Here callers counts starts
    // rather than distinct programs.
    ResultSet rs = result({"subroutine", "callers", "first_call"});
    const QSet<QString> found = startedProgramsFound(db);
    struct Acc {
        int count = 0;
        QString first;
    };
    QMap<QString, Acc> missing;
    for (const Start &s : readStarts(db, true)) {
        const QString key = ReferenceKey(s.program);
        // Tried under both keys, since the name may be stored as a whole member name or with a
        // trailing word after it.
        if (key.isEmpty() || found.contains(key) || found.contains(FoundProgramKey(s.program)))
            continue;
        Acc &a = missing[key];
        const QString place = startPlace(s);
        // The place kept is the smallest as text, so it does not depend on the order in which the
        // starts were read.
        if (a.count++ == 0 || place < a.first)
            a.first = place;
    }
    QList<QString> keys = missing.keys();
    // The keys come sorted from the map and a stable sort keeps that order among equal counts,
    // which gives count descending, then name.
    std::stable_sort(keys.begin(), keys.end(),
                     [&](const QString &a, const QString &b) { return missing[a].count > missing[b].count; });
    for (const QString &k : keys)
        rs.rows.append({k, missing[k].count, missing[k].first});
    return rs;
}

void AppendMissingStartedPrograms(Database &db, ResultSet &missing, const deps::IgnoreList &ignore)
{
    // A program that is both called and started keeps the row it already has, with the count of
    // its callers; the starts are not added to it. New rows go to the end and the whole is not
    // sorted again.
    QSet<QString> listed;
    for (const QVariantList &row : missing.rows)
        listed.insert(row.value(0).toString());
    for (const QVariantList &row : MissingStartedPrograms(db).rows) {
        const QString name = row.value(0).toString();
        if (!listed.contains(name) && !ignore.matches(name))
            missing.rows.append(row);
    }
}

QList<Touch> DataTouchedBy(Database &db, const QStringList &programs, int limit)
{
    // One entry per program, kind and resource, with the operations joined: a table that is read
    // and updated may show as "read/update".
    QList<Touch> out;
    if (!hasTable(db, "programdata"))
        return out;
    // The limit is on the programs looked up, not on the entries returned; names beyond it are
    // passed over without a sign in the result.
    for (qsizetype i = 0; i < programs.size() && i < limit; ++i) {
        const QString key = FoundProgramKey(programs[i]);
        std::map<std::pair<QString, QString>, QStringList> ops;
        // NULL has to be allowed for by name: in SQL a comparison of NULL with <> is not true, so
        // without the first test the rows that needed no resolving would be lost.
        db.forEachRow(QStringLiteral("SELECT kind, resource, operation FROM programdata WHERE UPPER(program) = :k "
                                     "AND kind IN ('table', 'file', 'cics-file') AND (resolved_by IS NULL OR "
                                     "resolved_by <> 'unresolved')"),
                      [&](QSqlQuery &q) {
                          QStringList &o = ops[{text(q, 0), text(q, 1)}];
                          if (!o.contains(text(q, 2)))
                              o << text(q, 2);
                      },
                      {{QStringLiteral("k"), key}});
        for (const auto &e : ops)
            out.append({programs[i], e.first.first, e.first.second, e.second.join(QLatin1Char('/'))});
    }
    return out;
}

// ---------------------------------------------------------------- users-of

bool DataSetMatches(const QString &asked, const QString &dsn)
{
    // Asking for X.Y finds X.Y, X.Y(+1) and X.Y.G0001V00, but not X.YZ or X.Y.Z. It does not work
    // the other way round: asking for X.Y(+1) finds that generation alone.
    const QString a = asked.trimmed().toUpper();
    const QString d = dsn.trimmed().toUpper();
    if (a.isEmpty())
        return false;
    if (a == d)
        return true;
    if (!d.startsWith(a) || d.size() <= a.size())
        return false;
    // For X.Y and X.Y(+1) the rest is "(+1)". Both patterns are anchored at each end, so whatever
    // follows the name must be a generation and nothing more.
    const QString rest = d.mid(a.size());
    // X.Y(+1), X.Y(0), X.Y(-2): a relative generation.
    static const QRegularExpression relative(QStringLiteral("^\\([+-]?[0-9]{1,3}\\)$"));
    // X.Y.G0001V00: an absolute one.
    static const QRegularExpression absolute(QStringLiteral("^\\.G[0-9]{4}V[0-9]{2}$"));
    return relative.match(rest).hasMatch() || absolute.match(rest).hasMatch();
}

namespace {

struct UseRow {
    QString program, kind, resource, operation, verb;
    qint64 codeline;
    QString inCopybook;
    QVariant copybookLine; // NULL for the program's own text
    // Filled only for a use found through a data set. An empty dsn marks a use of the resource
    // itself, and UsersOfGraph() tells the two apart by it.
    QString job, step, ddname, disp, dsn;
};

void readUses(Database &db, const QString &where, const Database::Params &params,
              const std::function<void(UseRow &&)> &each)
{
    // The condition is pasted in as text and must come from this code; names asked about belong in
    // params. The column order is tied to the positions read below.
    db.forEachRow(
        QStringLiteral("SELECT program, kind, resource, operation, verb, codeline, in_copybook, "
                       "copybook_line FROM programdata WHERE ") +
            where,
        [&](QSqlQuery &q) {
            // The five empty values are job, step, ddname, disp and dsn, which the caller adds
            // when it came by way of a data set.
            each({text(q, 0),
                  text(q, 1),
                  text(q, 2),
                  text(q, 3),
                  text(q, 4),
                  q.value(5).toLongLong(),
                  text(q, 6),
                  q.value(7),
                  {},
                  {},
                  {},
                  {},
                  {}});
        },
        params);
}

// The data sets of the DD statements and CICS files that `name` names.
template <class Fn>
void forEachDataSet(Database &db, const char *table, const char *columns, const QString &name, Fn fn)
{
    // The callback gets the query standing on a matching row and reads the further columns by
    // position. The column list must begin with dsn, because the match is made on column 0.
    const QString n = name.trimmed().toUpper();
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE dsn = :k OR (dsn >= :lo AND dsn < :hi)")
                            .arg(QLatin1String(columns), QLatin1String(table));
    // A generation's suffix begins with "(" or "."; both sort before "0" and
    // after the name itself, so one range covers them.
    db.forEachRow(sql,
                  [&](QSqlQuery &q) {
                      // The range also takes in longer names such as X.Y.Z, since their next
                      // character is a full stop as well; this test drops them.
                      if (DataSetMatches(n, text(q, 0)))
                          fn(q);
                  },
                  {{QStringLiteral("k"), n},
                   {QStringLiteral("lo"), n + QLatin1Char('(')},
                   {QStringLiteral("hi"), n + QLatin1Char('/')}});
}

QVector<UseRow> useRows(Database &db, const QString &name, Calls calls)
{
    // Finds uses in three ways: the name as the resource itself, as a data set behind a DD
    // statement, and as a data set behind a CICS file. All are tried for each name, as nothing in
    // the name says which kind it is.
    QVector<UseRow> rows;
    if (!hasTable(db, "programdata"))
        return rows;
    const QString n = name.trimmed().toUpper();
    // The resource itself: a table, ddname, CICS file, queue, map set or
    // transaction.
    readUses(db, QStringLiteral("resource = :k AND (resolved_by IS NULL OR resolved_by <> 'unresolved')"),
             {{QStringLiteral("k"), n}}, [&](UseRow &&r) { rows.append(std::move(r)); });
    // A data set through the DD statements of job steps: the step's program
    // and what it calls run in the step and see its ddnames.
    if (hasTable(db, "jobdatasets") && hasTable(db, "jobsteps")) {
        struct Dd {
            QString job, member, step, procstep, ddname, dsn, disp;
        };
        QVector<Dd> dds;
        forEachDataSet(db, "jobdatasets", "dsn, job, member, step, procstep, ddname, disp", n, [&](QSqlQuery &q) {
            // A data set that belongs to the job as a whole has no step and so no program to tie
            // it to.
            if (!text(q, 3).isEmpty())
                dds.append({text(q, 1), text(q, 2), text(q, 3), text(q, 4), text(q, 5), text(q, 0), text(q, 6)});
        });
        CallWalker walker(db, calls);
        // A program often runs in many steps and the walk through its calls is costly, so each
        // started program is walked once for the whole report.
        QHash<QString, QSet<QString>> reachedFrom; // program -> what runs in its step
        for (const Dd &dd : dds) {
            QStringList programs;
            db.forEachRow(QStringLiteral(
                              "SELECT program FROM jobsteps WHERE job = :j AND member = :m AND step = :s AND "
                              "procstep = :p AND ") +
                              kStartsProgram,
                          [&](QSqlQuery &q) { programs << ReferenceKey(text(q, 0)); },
                          {{QStringLiteral("j"), dd.job},
                           {QStringLiteral("m"), dd.member},
                           {QStringLiteral("s"), dd.step},
                           {QStringLiteral("p"), dd.procstep}});
            // If STEP1 runs MAIN and MAIN calls SUBA, both are looked at. A file CUSTIN that SUBA
            // reads is then tied to the data set on STEP1's DD CUSTIN, although no step names
            // SUBA.
            QSet<QString> running;
            for (const QString &p : programs) {
                if (!reachedFrom.contains(p))
                    reachedFrom.insert(p, walkCallees(walker, {p}));
                running.unite(reachedFrom.value(p));
            }
            QStringList sorted(running.cbegin(), running.cend());
            sorted.sort();
            for (const QString &p : sorted) {
                // The link between program and job is the ddname: the resource of a file use is
                // compared with the name on the DD statement. A use is repeated for each DD that
                // fits, because each may be in another job.
                readUses(db, QStringLiteral("UPPER(program) = :p AND kind = 'file' AND resource = :dd"),
                         {{QStringLiteral("p"), p}, {QStringLiteral("dd"), dd.ddname}}, [&](UseRow &&r) {
                             r.job = dd.job;
                             r.step = dd.procstep.isEmpty() ? dd.step : dd.step + QLatin1Char('.') + dd.procstep;
                             r.ddname = dd.ddname;
                             r.disp = dd.disp;
                             r.dsn = dd.dsn;
                             rows.append(std::move(r));
                         });
            }
        }
    }
    // A data set through the CICS file definitions that name it.
    if (hasTable(db, "cicsfiles")) {
        QVector<QPair<QString, QString>> files; // (file, dsn)
        forEachDataSet(db, "cicsfiles", "dsn, file", n, [&](QSqlQuery &q) { files.append({text(q, 1), text(q, 0)}); });
        // A file that several rows define has its uses listed once, with the data set of the first
        // matching row.
        QSet<QString> seen;
        for (const auto &f : files) {
            if (seen.contains(f.first))
                continue;
            seen.insert(f.first);
            readUses(db, QStringLiteral("resource = :f AND kind = 'cics-file'"), {{QStringLiteral("f"), f.first}},
                     [&](UseRow &&r) {
                         // The ddname stays empty, which is how the drawing recognises a use
                         // through a CICS file.
                         r.dsn = f.second;
                         rows.append(std::move(r));
                     });
        }
    }
    // Stable, so uses of the same program and line keep the order in which they were found:
    // direct, through a DD statement, through a CICS file.
    std::stable_sort(rows.begin(), rows.end(), [](const UseRow &a, const UseRow &b) {
        if (const int c = FoundProgramKey(a.program).compare(FoundProgramKey(b.program)))
            return c < 0;
        if (a.codeline != b.codeline)
            return a.codeline < b.codeline;
        // NULL converts to 0, so a use in the program's own text sorts ahead of one in a copybook
        // included at the same line.
        return a.copybookLine.toLongLong() < b.copybookLine.toLongLong();
    });
    return rows;
}

} // namespace

ResultSet UsersOf(Database &db, const QString &name, Calls calls)
{
    ResultSet rs = result({"program", "kind", "resource", "operation", "verb", "codeline", "in_copybook",
                           "copybook_line", "job", "step", "ddname", "disp", "dsn"});
    for (const UseRow &r : useRows(db, name, calls))
        rs.rows.append({r.program, r.kind, r.resource, r.operation, r.verb, r.codeline, r.inCopybook, r.copybookLine,
                        r.job, r.step, r.ddname, r.disp, r.dsn});
    return rs;
}

deps::Graph UsersOfGraph(Database &db, const QString &name, Calls calls)
{
    // Direct uses are drawn as program to resource. Uses through a data set get a file node in
    // between, so the drawing shows under which ddname or CICS file the program knows it.
    const QVector<UseRow> rows = useRows(db, name, calls);
    const QString n = name.trimmed().toUpper();
    Drawing g(graphTitle("users-of", n));
    // The name asked about: the resource of the first direct use, else a
    // data set.
    deps::GraphNode::Kind kind = deps::GraphNode::DataSet;
    for (const UseRow &r : rows) {
        if (r.dsn.isEmpty()) {
            kind = kindOfResource(r.kind);
            break;
        }
    }
    // Added before the rows so that it is marked as chosen, and drawn even when there are no uses.
    const int root = g.node(kind, n, true);
    for (const UseRow &r : rows) {
        const int p = g.node(deps::GraphNode::Program, r.program);
        if (r.dsn.isEmpty()) {
            g.edge(p, root, r.operation);
            continue;
        }
        // Through a ddname or a CICS file to the data set.
        const int via = g.node(deps::GraphNode::File, r.resource);
        g.edge(p, via, r.operation);
        // The second arrow tells how the file is bound to the data set: by the job and step for a
        // DD statement, such as "PAYJOB.STEP1", or by a CICS definition.
        g.edge(via, root, r.ddname.isEmpty() ? QStringLiteral("CICS file") : r.job + QLatin1Char('.') + r.step);
    }
    return g.take();
}

// ---------------------------------------------------------------- crud, resources

ResultSet Crud(Database &db)
{
    ResultSet rs = result({"program", "kind", "resource", "C", "R", "U", "D", "other"});
    if (!hasTable(db, "programdata"))
        return rs;
    const QString mark = QStringLiteral("X");
    QVariantList row;
    QString program, kind, resource;
    QStringList other;
    // Closes the open row, if there is one. The test matters for the first row read, when nothing
    // is open yet, and for a table without rows.
    auto flush = [&] {
        if (row.isEmpty())
            return;
        row[7] = other.join(QLatin1Char('/'));
        rs.rows.append(row);
        row.clear();
        other.clear();
    };
    // The index on (program, kind, resource, operation) hands the rows over
    // in this order, so each row of the matrix is a run of them.
    db.forEachRow(QStringLiteral("SELECT program, kind, resource, operation FROM programdata WHERE resolved_by IS "
                                 "NULL OR resolved_by <> 'unresolved' ORDER BY program, kind, resource, operation"),
                  [&](QSqlQuery &q) {
                      const QString p = text(q, 0), k = text(q, 1), r = text(q, 2), op = text(q, 3);
                      // Any change of program, kind or resource begins a new row. This depends on
                      // the ORDER BY: unsorted rows would split one resource over several lines.
                      if (row.isEmpty() || p != program || k != kind || r != resource) {
                          flush();
                          program = p;
                          kind = k;
                          resource = r;
                          row = QVariantList {p, k, r, QString(), QString(), QString(), QString(), QString()};
                      }
                      static const QStringList crud {QStringLiteral("create"), QStringLiteral("read"),
                                                     QStringLiteral("update"), QStringLiteral("delete")};
                      // The list follows the order of the columns: "update" is at position 2 and
                      // so marks column 5, which is U. Operations outside the four are collected
                      // by name for the last column.
                      const qsizetype i = crud.indexOf(op);
                      if (i >= 0)
                          row[3 + int(i)] = mark;
                      else if (!op.isEmpty() && !other.contains(op))
                          other << op;
                  });
    // The last run has no following row to close it.
    flush();
    return rs;
}

QStringList ResourceKinds()
{
    // The values Resources() compares its kind argument with, in lower case as it expects them.
    return {QStringLiteral("table"), QStringLiteral("file"), QStringLiteral("dataset"),    QStringLiteral("cics-file"),
            QStringLiteral("queue"), QStringLiteral("map"),  QStringLiteral("transaction")};
}

namespace {

// A generation data group's name for any of its generations.
QString dataSetBase(const QString &dsn)
{
    // Anchored at the end only, so it cuts a suffix: X.Y(+1) and X.Y.G0001V00 both become X.Y and
    // are counted together. X.Y(MEMBER) stays whole, because the parentheses must hold one to
    // three digits.
    static const QRegularExpression generation(QStringLiteral("(\\([+-]?[0-9]{1,3}\\)|\\.G[0-9]{4}V[0-9]{2})$"));
    QString base = dsn;
    base.remove(generation);
    return base;
}

} // namespace

ResultSet Resources(Database &db, const QString &kind)
{
    ResultSet rs = result({"kind", "resource", "programs", "readers", "writers"});
    // Empty means all kinds.
    const QString only = kind.trimmed().toLower();
    // Sets, so a program counts once in each column however often it uses the resource. One that
    // both reads and updates is a reader and a writer, which is why the two need not add up to
    // programs.
    struct Acc {
        QSet<QString> programs, readers, writers;
    };
    std::map<std::pair<QString, QString>, Acc> acc;
    auto wanted = [&](const QString &k) { return only.isEmpty() || only == k; };
    // An operation in neither list still counts its program under programs.
    static const QStringList reads {QStringLiteral("read"), QStringLiteral("receive")};
    static const QStringList writes {QStringLiteral("create"), QStringLiteral("update"), QStringLiteral("delete"),
                                     QStringLiteral("send")};
    if (hasTable(db, "programdata")) {
        db.forEachRow(QStringLiteral("SELECT kind, resource, program, operation FROM programdata WHERE resolved_by "
                                     "IS NULL OR resolved_by <> 'unresolved'"),
                      [&](QSqlQuery &q) {
                          const QString k = text(q, 0);
                          if (!wanted(k))
                              return;
                          Acc &a = acc[{k, text(q, 1)}];
                          const QString p = FoundProgramKey(text(q, 2)), op = text(q, 3);
                          a.programs.insert(p);
                          if (reads.contains(op))
                              a.readers.insert(p);
                          else if (writes.contains(op))
                              a.writers.insert(p);
                      });
    }
    if (wanted(QStringLiteral("transaction")) && hasTable(db, "transactions")) {
        db.forEachRow(QStringLiteral("SELECT transid, program FROM transactions"), [&](QSqlQuery &q) {
            // The program a transaction starts is counted as a program of it, but neither as a
            // reader nor as a writer.
            acc[{QStringLiteral("transaction"), text(q, 0)}].programs.insert(ReferenceKey(text(q, 1)));
        });
    }
    if (wanted(QStringLiteral("cics-file")) && hasTable(db, "cicsfiles")) {
        db.forEachRow(QStringLiteral("SELECT file FROM cicsfiles"), [&](QSqlQuery &q) {
            // Looking up the entry creates it. A file that is defined but used by no program is
            // thus listed with zeros.
            acc[{QStringLiteral("cics-file"), text(q, 0)}];
        });
    }
    // A data set by the programs of the steps whose DD statements name it:
    // DISP=SHR reads, NEW, MOD and OLD write.
    if (wanted(QStringLiteral("dataset")) && hasTable(db, "jobdatasets") && hasTable(db, "jobsteps")) {
        // The left join keeps data sets whose step has no row in jobsteps. Data sets of the job as
        // a whole are left out by the test on step.
        db.forEachRow(QStringLiteral("SELECT d.dsn, d.disp, s.program FROM jobdatasets d LEFT JOIN jobsteps s ON "
                                     "s.job = d.job AND s.member = d.member AND s.step = d.step AND s.procstep = "
                                     "d.procstep WHERE d.step <> ''"),
                      [&](QSqlQuery &q) {
                          // Made before the program is checked, so a data set without a known
                          // program is still listed, with zeros.
                          Acc &a = acc[{QStringLiteral("dataset"), dataSetBase(text(q, 0))}];
                          const QString p = ReferenceKey(text(q, 2));
                          if (p.isEmpty())
                              return;
                          a.programs.insert(p);
                          const QString disp = text(q, 1).trimmed().toUpper();
                          // Anything but exactly SHR, an empty disposition too, makes the program
                          // a writer.
                          if (disp == QLatin1String("SHR"))
                              a.readers.insert(p);
                          else
                              a.writers.insert(p);
                      });
    }
    for (const auto &e : acc) {
        if (e.first.second.isEmpty())
            continue;
        rs.rows.append({e.first.first, e.first.second, int(e.second.programs.size()), int(e.second.readers.size()),
                        int(e.second.writers.size())});
    }
    return rs;
}

ResultSet UnresolvedData(Database &db)
{
    // Gives the same columns as the statement below, so a caller sees one shape whether or not the
    // table exists. The two lists have to be changed together.
    if (!hasTable(db, "programdata"))
        return result(
            {"program", "kind", "data_name", "operation", "verb", "codeline", "in_copybook", "copybook_line"});
    return OpenResult(db, QStringLiteral("SELECT program, kind, resource AS data_name, operation, verb, codeline, "
                                         "in_copybook, copybook_line FROM programdata WHERE resolved_by = "
                                         "'unresolved' ORDER BY program, codeline, resource"));
}

// ---------------------------------------------------------------- names

bool EstateNameIsKnown(Database &db, const QString &name)
{
    // Tries the job, transaction and data tables first, then data set names with their
    // generations, and last the programs and the names NameIsKnown() covers. It stops at the first
    // hit.
    const QString n = name.trimmed().toUpper();
    if (n.isEmpty())
        return false;
    // :k is the name upper-cased and :raw the name as typed, needed for members stored in mixed
    // case.
    static const struct {
        const char *table;
        const char *where;
    } kLookups[] = {
        {"jobsteps", "job = :k OR member = :k OR member = :raw OR program = :k"},
        {"transactions", "transid = :k OR program = :k"},
        {"programdata", "resource = :k OR UPPER(program) = :k"},
        {"cicsfiles", "file = :k"},
    };
    const Database::Params params {{QStringLiteral("k"), n}, {QStringLiteral("raw"), name.trimmed()}};
    bool known = false;
    for (const auto &l : kLookups) {
        if (!hasTable(db, l.table))
            continue;
        db.forEachRow(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(QLatin1String(l.table), QLatin1String(l.where)),
            [&](QSqlQuery &q) { known = known || q.value(0).toLongLong() > 0; }, params);
        if (known)
            return true;
    }
    // cicsfiles comes up a second time because here the name is tried as a data set, not as a
    // file; X.Y is known if just X.Y(+1) is stored.
    for (const char *table : {"jobdatasets", "cicsfiles"}) {
        if (hasTable(db, table))
            forEachDataSet(db, table, "dsn", n, [&](QSqlQuery &) { known = true; });
        if (known)
            return true;
    }
    return programIsFound(db, FoundProgramKey(name)) || NameIsKnown(db, name);
}

namespace {

QStringList distinctNames(Database &db, const QStringList &statements)
{
    // Merges the answers of several statements, where DISTINCT in each cannot remove what two of
    // them share. The set also sorts the names; blank ones are dropped.
    std::set<QString> names;
    for (const QString &sql : statements)
        db.forEachRow(sql, [&](QSqlQuery &q) {
            const QString v = text(q, 0).trimmed();
            if (!v.isEmpty())
                names.insert(v);
        });
    return QStringList(names.cbegin(), names.cend());
}

} // namespace

QStringList ProgramNames(Database &db)
{
    QStringList sql;
    if (hasTable(db, "jobsteps"))
        sql << QStringLiteral("SELECT DISTINCT program FROM jobsteps WHERE ") + kStartsProgram;
    if (hasTable(db, "transactions"))
        sql << QStringLiteral("SELECT DISTINCT program FROM transactions");
    // Called names are offered along with the started ones, as both can be asked about. cobolsubs
    // is read without a test, so it must exist.
    sql << QStringLiteral("SELECT DISTINCT subroutine FROM cobolsubs");
    QStringList names = distinctNames(db, sql);
    for (QString &n : names)
        n = ReferenceKey(n);
    // Needed after the names are cut to their keys: "SUBA" and "SUBA 000100" were two entries and
    // are now both SUBA.
    names.removeDuplicates();
    return names;
}

QStringList JobNames(Database &db)
{
    // An estate without job steps gives an empty list rather than a failed read.
    if (!hasTable(db, "jobsteps"))
        return {};
    return distinctNames(db, {QStringLiteral("SELECT DISTINCT job FROM jobsteps")});
}

QStringList ResourceNames(Database &db)
{
    // Offers what useRows() can look up: resources, and data sets from DD statements and CICS
    // files. Data sets are listed as stored, so each generation has its own entry.
    QStringList sql;
    if (hasTable(db, "programdata"))
        sql << QStringLiteral(
            "SELECT DISTINCT resource FROM programdata WHERE resolved_by IS NULL OR resolved_by "
            "<> 'unresolved'");
    if (hasTable(db, "jobdatasets"))
        sql << QStringLiteral("SELECT DISTINCT dsn FROM jobdatasets");
    if (hasTable(db, "cicsfiles"))
        sql << QStringLiteral("SELECT DISTINCT dsn FROM cicsfiles");
    return distinctNames(db, sql);
}

} // namespace trellant::estate
