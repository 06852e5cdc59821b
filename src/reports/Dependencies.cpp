/*
 * Turns the cross-reference tables into a graph of programs and copybooks and answers questions
 * over it as table rows or as a drawing. load() streams database rows into a Builder, which gives
 * names integer ids and collects references; finish() then derives the neighbour lists and hands
 * the data over as const. The closure reports run one breadth-first search over those lists, turn
 * its levels into rows with a depth and a chain, and pass the rows either to a ResultSet or to a
 * GraphMaker. Ids of programs and copybooks are separate number ranges that overlap, so a bare id
 * means nothing without knowing which of the two it belongs to. The derived lists are empty until
 * finish() has run, so no query may come before it.
 */
#include "reports/Dependencies.h"

#include "common/StoredName.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVector>

#include <algorithm>
#include <numeric>

#include "common/Error.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/SideTables.h"

namespace trellant {
namespace deps {

namespace {

const QString kChainSeparator = QStringLiteral(" > ");

// Where a reference is written: program or copybook `from`, at `line`.
struct Loc {
    // An index into the program vectors, or into the copybook vectors when inCopybook is set. The
    // default -1 is no place at all and must not reach fromKey() or locText(), which index with it
    // unchecked.
    int from = -1;
    qint64 line = 0;
    bool inCopybook = false;
};

// A program's CALL of `target`, written in the program itself (copybook -1)
// or in copybook `copybook` that it includes.
struct Callee {
    int target;
    // The copybook that holds the CALL text itself, not the one the program names in its own COPY,
    // when the two differ through nesting.
    int copybook;
};

void sortUnique(QVector<int> &v)
{
    // std::unique drops only neighbouring duplicates, so the sort has to come first: {4, 1, 4}
    // becomes {1, 4, 4} and then {1, 4}. Counts taken from the size of such a list rely on this.
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// Rank of every id in the order of its key (then its shown name, then id),
// so that later comparisons of names are comparisons of ints.
QVector<int> rankByKey(const QVector<QString> &keys, const QVector<QString> &names)
{
    QVector<int> ids(keys.size());
    std::iota(ids.begin(), ids.end(), 0);
    std::sort(ids.begin(), ids.end(), [&](int a, int b) {
        if (const int c = keys[a].compare(keys[b]))
            return c < 0;
        if (const int c = names[a].compare(names[b]))
            return c < 0;
        // The id as last resort makes the order total, so the ranks do not depend on how
        // std::sort, which is not stable, treats equal elements.
        return a < b;
    });
    // Inverts the sorted list, from position -> id to id -> position. Keys C, A, B sort to ids {1,
    // 2, 0}, which gives the ranks {2, 0, 1}: id 0 (C) comes last.
    QVector<int> rank(keys.size());
    for (int i = 0; i < ids.size(); ++i)
        rank[ids[i]] = i;
    return rank;
}

// Breadth-first from `start`, keeping for every node reached one shortest
// chain: the one whose names sort first. With `suffix` a node's chain is
// the node followed by its link's chain (walking towards the start, as
// impact-of and callers-closure show it); otherwise it is the link's chain
// followed by the node (walking away from the start, as call-tree shows
// it). Either way the best link of a node is its neighbour on the previous
// level whose chain sorts first, so each level is scanned in chain order
// and the first discovery wins; the new level is then put in chain order,
// which needs only the node's key rank and its link's rank. Every node is
// visited once, so cycles end.
struct Reach {
    QVector<int> dist; // -1: not reached
    QVector<int> link; // the next node of the chain towards the start
    QVector<QVector<int>> levels; // levels[d]: the nodes at distance d, in chain order
};

// `neighbours(x, visit)` must call visit(y) for each neighbour y of x; duplicates and x itself do
// no harm, since a node that already has a distance is passed over. `start` must be a valid id, so
// callers turn away -1 first. `order` must hold one rank per node.
template <class Neighbours>
Reach shortestChains(int n, int start, const QVector<int> &order, bool suffix, Neighbours neighbours)
{
    Reach r;
    r.dist = QVector<int>(n, -1);
    r.link = QVector<int>(n, -1);
    QVector<int> rank(n, 0);
    QVector<int> level {start};
    r.dist[start] = 0;
    for (int d = 0; !level.isEmpty(); ++d) {
        // Ranks are positions within the current level. Entries of older levels stay behind in the
        // vector but are not read, because the nodes sorted below all have their link in this
        // level.
        for (int i = 0; i < level.size(); ++i)
            rank[level[i]] = i;
        QVector<int> next;
        for (const int x : level) {
            neighbours(x, [&](int y) {
                // The distance is set on discovery, not when the node is scanned, so a node with
                // two neighbours in this level enters `next` once and keeps the link whose chain
                // sorts first. The start has distance 0 and is never found again, even if it
                // refers to itself.
                if (r.dist[y] < 0) {
                    r.dist[y] = d + 1;
                    r.link[y] = x;
                    next.append(y);
                }
            });
        }
        // The two modes differ in which name leads the chain. Take Z linked to A and C linked to
        // B, with A before B: with `suffix` the chains start with Z and C, so C goes first;
        // without it they start with A and B, so Z goes first.
        std::sort(next.begin(), next.end(), [&](int a, int b) {
            const int la = rank[r.link[a]], lb = rank[r.link[b]];
            if (suffix)
                return order[a] != order[b] ? order[a] < order[b] : la < lb;
            return la != lb ? la < lb : order[a] < order[b];
        });
        // Stored before `level` is replaced, so levels[0] is the start alone and an empty level is
        // never stored. Callers that must leave out the start begin at level 1.
        r.levels.append(level);
        level = std::move(next);
    }
    return r;
}

QString graphTitle(Report r, const QString &key)
{
    return ReportName(r) + QLatin1Char(' ') + key;
}

} // namespace

// The vectors of programs run in parallel, as do those of copybooks: an id is the position in each
// of them, and ids are handed out in the order names are first met. Interning must therefore
// append to all of them together. The Builder fills this while it is mutable; a finished graph
// sees it as const.
struct DependencyGraph::Data {
    // Programs: everything found plus every CALL target.
    QVector<QString> progKey, progName;
    // 1 once the name has been added as a program or has been the place where a reference is
    // written; 0 while it is known only as the target of a call. It is never reset, and a 0 is
    // what makes a program missing.
    QVector<char> progFound;
    QHash<QString, int> progIndex;
    // Copybooks: the catalogue plus every name referenced.
    QVector<QString> cpyKey;
    // Being the origin of a reference does not set this, unlike progFound: a copybook whose own
    // text was read but which the catalogue lacks still counts as missing.
    QVector<char> cpyCatalogued;
    QHash<QString, int> cpyIndex;
    // The references as read: (copybook, where) and (target, where).
    QVector<QPair<int, Loc>> includes;
    // Repeated references stay as separate entries here, because the missing reports look for the
    // earliest place among them. Duplicates are removed only in the lists that finish() derives.
    QVector<QPair<int, Loc>> calls;
    // The kinds of the calls of a program, by (caller << 32 | target), where
    // not a plain CALL: "LINK", "CALL/XCTL".
    QHash<quint64, QString> callKinds;
    // Calls whose target is only a data name. They get no program id and no place in `callees` or
    // `callers`, so they show up in the call tree's drawing and not in its rows.
    struct Unresolved {
        int program;
        QString dataName;
        qint64 line;
        QString kind;
    };
    QVector<Unresolved> unresolved;

    // The casts through quint32 keep a negative id from spreading its sign bits over the other
    // half. For 2 and 5 the key is 2 * 4294967296 + 5 = 8589934597, and the pair 5 and 2 gets a
    // different one.
    static quint64 pairKey(int from, int to) { return quint64(quint32(from)) << 32 | quint32(to); }
    QString callKind(int from, int to) const
    {
        // A pair without an entry reads as a plain CALL. That covers calls written in copybooks
        // too, for which addCall() records no kind.
        return callKinds.value(pairKey(from, to), sql::kRefTypeCall);
    }

    // Worked out by finish().
    QVector<int> progOrder, cpyOrder;
    QVector<QVector<int>> cpyIncludedBy; // copybook -> copybooks that include it
    QVector<QVector<int>> progIncludedBy; // copybook -> programs that include it themselves
    QVector<QVector<Callee>> callees; // program -> what it calls, in its text or its copybooks
    QVector<QVector<int>> callers; // program -> the programs that call it so
    int found = 0, catalogued = 0;

    // The tables list a program's rows together: the last name found is
    // looked up once for all of them.
    QString lastFound;
    int lastFoundId = -1;

    int program(const QString &stored, bool isFound)
    {
        // Compares the spelling as stored, so a hit skips working out the key. Only names added as
        // found are remembered: a hit then implies that progFound is already set and nothing needs
        // updating. A name that came to nothing leaves -1 here and is looked up again.
        if (isFound && lastFoundId >= 0 && stored == lastFound)
            return lastFoundId;
        const int id = internProgram(stored, isFound);
        if (isFound) {
            lastFound = stored;
            lastFoundId = id;
        }
        return id;
    }

    // Returns the id for the name, or -1 when no name remains to store; callers must test for that
    // before using it as an index. Spellings with the same UpperName() share one id.
    int internProgram(QStringView stored, bool isFound)
    {
        // One rule with the views: a program found is its whole member name.
        const QString word = isFound ? FoundProgramName(stored) : ReferencedName(stored);
        if (word.isEmpty())
            return -1;
        const QString key = UpperName(word);
        const auto it = progIndex.constFind(key);
        if (it == progIndex.cend()) {
            const int id = int(progKey.size());
            progIndex.insert(key, id);
            progKey.append(key);
            // A call target has no member name to show, so its key stands in until the program
            // itself is found.
            progName.append(isFound ? word : key);
            progFound.append(isFound);
            return id;
        }
        const int id = *it;
        // A target that turns out to exist is promoted in place: its id stays, so calls recorded
        // earlier remain valid, and its shown name changes to the found spelling. Once found,
        // further spellings change nothing, so the first one found is the one shown.
        if (isFound && !progFound[id]) {
            progFound[id] = 1;
            progName[id] = word;
        }
        return id;
    }

    // The same scheme as for programs, but a copybook is shown by its key alone. The flag can only
    // go up, so the order of catalogue rows and references does not matter. Returns -1 for an
    // empty key.
    int copybook(QStringView stored, bool isCatalogued)
    {
        const QString key = NameKey(stored);
        if (key.isEmpty())
            return -1;
        const auto it = cpyIndex.constFind(key);
        if (it == cpyIndex.cend()) {
            const int id = int(cpyKey.size());
            cpyIndex.insert(key, id);
            cpyKey.append(key);
            cpyCatalogued.append(isCatalogued);
            return id;
        }
        if (isCatalogued)
            cpyCatalogued[*it] = 1;
        return *it;
    }

    int findProgram(const QString &name) const
    {
        // The keys are tried in the order given and the first one known to the graph wins. A
        // missing program that is called somewhere counts as known, which lets callers-closure be
        // asked about it.
        for (const QString &key : ProgramLookupKeys(name)) {
            if (const int id = progIndex.value(key, -1); id >= 0)
                return id;
        }
        return -1;
    }
    int findCopybook(const QString &name) const { return cpyIndex.value(NameKey(name), -1); }

    const QString &fromKey(const Loc &l) const { return l.inCopybook ? cpyKey[l.from] : progKey[l.from]; }

    // Which of two places sorts first: by the key of the program or
    // copybook, then by line; a program before a copybook of the same name.
    bool locBefore(const Loc &a, const Loc &b) const
    {
        // The name decides before the line: ABC:20 comes before ABD:5. The remaining steps only
        // separate places that share a name.
        if (const int c = fromKey(a).compare(fromKey(b)))
            return c < 0;
        if (a.line != b.line)
            return a.line < b.line;
        if (a.inCopybook != b.inCopybook)
            return !a.inCopybook;
        return a.from < b.from;
    }

    QString locText(const Loc &l) const
    {
        return (l.inCopybook ? cpyKey[l.from] : progName[l.from]) + QLatin1Char(':') + QString::number(l.line);
    }

    // The copybook in which `from` calls `to`, or -1 when it does so in its
    // own text (or not at all).
    int callWrittenIn(int from, int to) const
    {
        // finish() leaves at most one entry per target, so the first match is the only one.
        for (const Callee &c : callees[from]) {
            if (c.target == to)
                return c.copybook;
        }
        return -1;
    }

    void finish();
};

// The order of the steps matters: the include lists must be complete before the walk that spreads
// copybook calls, the ranks must exist before the callees are sorted by them, and `callers` is
// read off the callees after their duplicates are gone.
void DependencyGraph::Data::finish()
{
    const int np = int(progKey.size());
    const int nc = int(cpyKey.size());
    progOrder = rankByKey(progKey, progName);
    cpyOrder = rankByKey(cpyKey, cpyKey);
    found = int(std::count(progFound.cbegin(), progFound.cend(), 1));
    catalogued = int(std::count(cpyCatalogued.cbegin(), cpyCatalogued.cend(), 1));

    cpyIncludedBy = QVector<QVector<int>>(nc);
    progIncludedBy = QVector<QVector<int>>(nc);
    // Turns each include round, from "x includes c" to "c is included by x". The place's flag
    // picks the list, because its `from` is a copybook id in one case and a program id in the
    // other.
    for (const auto &inc : includes)
        (inc.second.inCopybook ? cpyIncludedBy : progIncludedBy)[inc.first].append(inc.second.from);
    for (QVector<int> &v : cpyIncludedBy)
        sortUnique(v);
    for (QVector<int> &v : progIncludedBy)
        sortUnique(v);

    callees = QVector<QVector<Callee>>(np);
    QVector<QVector<int>> cpyCalls(nc);
    for (const auto &call : calls) {
        if (call.second.inCopybook)
            cpyCalls[call.second.from].append(call.first);
        else
            callees[call.second.from].append({call.first, -1});
    }
    // A CALL in a copybook is a CALL of every program that includes the
    // copybook, however deeply: walk up from each such copybook once.
    QVector<int> seenCpy(nc, -1), seenProg(np, -1);
    QVector<int> stack;
    for (int c = 0; c < nc; ++c) {
        if (cpyCalls[c].isEmpty())
            continue;
        sortUnique(cpyCalls[c]);
        stack = {c};
        // The marks hold the number of the copybook the walk began at instead of a yes or no, so
        // they need no clearing between walks: a mark left by an earlier copybook differs from c.
        // They also end the walk when copybooks include each other.
        seenCpy[c] = c;
        while (!stack.isEmpty()) {
            const int x = stack.takeLast();
            // Say P includes B, B includes C, and C calls T. The walk starts at C, climbs to B,
            // finds P there and gives it the callee {T, C}. The entry names C, where the CALL
            // stands, and not B, through which P got it.
            for (const int p : progIncludedBy[x]) {
                if (seenProg[p] == c)
                    continue;
                seenProg[p] = c;
                for (const int t : cpyCalls[c])
                    callees[p].append({t, c});
            }
            for (const int y : cpyIncludedBy[x]) {
                if (seenCpy[y] != c) {
                    seenCpy[y] = c;
                    stack.append(y);
                }
            }
        }
    }
    // One entry per target: the program's own CALL if it has one, else the
    // copybook whose name sorts first (it labels the arrow in a drawing).
    callers = QVector<QVector<int>>(np);
    for (int p = 0; p < np; ++p) {
        QVector<Callee> &v = callees[p];
        std::sort(v.begin(), v.end(), [&](const Callee &a, const Callee &b) {
            if (a.target != b.target)
                return a.target < b.target;
            // A call in the program's own text ranks -1, ahead of any copybook's rank of 0 or
            // more. Since std::unique keeps the first entry of a run, {T, C} and {T, -1} come down
            // to {T, -1}.
            const int ra = a.copybook < 0 ? -1 : cpyOrder[a.copybook];
            const int rb = b.copybook < 0 ? -1 : cpyOrder[b.copybook];
            return ra < rb;
        });
        v.erase(std::unique(v.begin(), v.end(), [](const Callee &a, const Callee &b) { return a.target == b.target; }),
                v.end());
        // Programs are taken in ascending id and each has one entry per target, so every `callers`
        // list comes out sorted and free of duplicates. Its size is the number of distinct callers
        // that missing-programs prints.
        for (const Callee &c : v)
            callers[c.target].append(p);
    }
}

// ---------------------------------------------------------------- Builder

struct DependencyGraph::Builder::State {
    std::shared_ptr<Data> d = std::make_shared<Data>();
};

DependencyGraph::Builder::Builder() : m_s(std::make_unique<State>())
{
}
DependencyGraph::Builder::~Builder() = default;

void DependencyGraph::Builder::addProgram(const QString &name)
{
    m_s->d->program(name, true);
}

void DependencyGraph::Builder::addCatalogued(const QString &copybook)
{
    m_s->d->copybook(copybook, true);
}

void DependencyGraph::Builder::addInclude(Origin origin, const QString &from, const QString &copybook, qint64 line)
{
    Data &d = *m_s->d;
    const bool inCopybook = origin == Origin::Copybook;
    // A program that a reference is written in must have been read, so it is added as found; a
    // copybook in the same role is not added as catalogued. The flag also has to agree with the
    // id, since it tells later code which vectors `from` indexes.
    const int f = inCopybook ? d.copybook(from, false) : d.program(from, true);
    const int c = d.copybook(copybook, false);
    // The pair is stored target first, then place. If either name comes to nothing the reference
    // is dropped, though the other name stays known to the graph.
    if (f >= 0 && c >= 0)
        d.includes.append({c, Loc {f, line, inCopybook}});
}

void DependencyGraph::Builder::addCall(Origin origin, const QString &from, const QString &target, qint64 line,
                                       const QString &kind)
{
    Data &d = *m_s->d;
    const bool inCopybook = origin == Origin::Copybook;
    const int f = inCopybook ? d.copybook(from, false) : d.program(from, true);
    // The target is added as not found, which leaves the flag of a program already found alone. If
    // no found row for it ever arrives, missing-programs lists it.
    const int t = d.program(target, false);
    if (f < 0 || t < 0)
        return;
    d.calls.append({t, Loc {f, line, inCopybook}});
    const QString k = kind.trimmed().toUpper();
    // For a copybook f is a copybook id, and a key made from it could collide with that of a
    // program with the same number.
    if (inCopybook || k.isEmpty())
        return;
    // Every kind the program calls the target with, in the order first met.
    const quint64 key = Data::pairKey(f, t);
    const auto it = d.callKinds.find(key);
    if (it == d.callKinds.end()) {
        if (k != sql::kRefTypeCall)
            d.callKinds.insert(key, k);
    } else if (!it->split(QLatin1Char('/')).contains(k)) {
        *it += QLatin1Char('/') + k;
    }
}

void DependencyGraph::Builder::addUnresolvedCall(const QString &from, const QString &dataName, qint64 line,
                                                 const QString &kind)
{
    Data &d = *m_s->d;
    // The data name is kept as text and not interned as a program, or it would be listed among the
    // missing programs.
    const int f = d.program(from, true);
    if (f >= 0)
        d.unresolved.append({f, dataName, line, kind.trimmed().toUpper()});
}

DependencyGraph DependencyGraph::Builder::finish()
{
    std::shared_ptr<Data> d = std::move(m_s->d);
    // The builder gets fresh, empty data, so it can go on being used and cannot change the graph
    // it has just handed out.
    m_s->d = std::make_shared<Data>();
    d->finish();
    return DependencyGraph(std::move(d));
}

// ---------------------------------------------------------------- graph

DependencyGraph::DependencyGraph() : DependencyGraph(Builder().finish())
{
}

DependencyGraph::DependencyGraph(std::shared_ptr<const Data> d) : m_d(std::move(d))
{
}

int DependencyGraph::programCount() const
{
    // Counts the programs found. The number of ids can be larger, because targets known only from
    // calls have ids as well.
    return m_d->found;
}

int DependencyGraph::copybookCount() const
{
    return m_d->catalogued;
}

namespace {

template <class RowFn>
void forEachRow(Database &db, const QString &sql, RowFn row)
{
    db.closeQuery();
    db.forEachRow(sql, row);
}

} // namespace

// Reads one of two sets of tables. With Calls::All the references come from programincludes and
// programcalls, and coboltable and cobolsubs only contribute program names; otherwise those two
// supply the references. The tables sourcefile and copybookrefs are optional and are passed over
// when absent, while the other requirements are checked before any row is read.
DependencyGraph DependencyGraph::load(Database &db, Calls calls)
{
    RequireCrossReference(db);
    DatabaseRunner runner(db);
    const bool hasSourcefile = TableExists(runner, QStringLiteral("sourcefile"));
    const bool hasRefs = TableExists(runner, QStringLiteral("copybookrefs"));
    const bool all = calls == Calls::All;
    if (all)
        RequireStatementTables(db);

    Builder b;
    // Found programs first, so that rows show their member names.
    if (hasSourcefile) {
        forEachRow(db, QStringLiteral("SELECT name FROM sourcefile WHERE kind = '%1'").arg(sql::kSourceKindProgram),
                   [&](QSqlQuery &q) { b.addProgram(q.value(0).toString()); });
    }
    forEachRow(db, QStringLiteral("SELECT filename FROM linecounter WHERE type = 'program'"),
               [&](QSqlQuery &q) { b.addProgram(q.value(0).toString()); });
    forEachRow(db, QStringLiteral("SELECT copybooks FROM copytable"),
               [&](QSqlQuery &q) { b.addCatalogued(q.value(0).toString()); });
    if (all) {
        // Programs the line rules saw stay programs found, whatever else.
        forEachRow(db, QStringLiteral("SELECT DISTINCT program FROM coboltable"),
                   [&](QSqlQuery &q) { b.addProgram(q.value(0).toString()); });
        forEachRow(db, QStringLiteral("SELECT DISTINCT program FROM cobolsubs"),
                   [&](QSqlQuery &q) { b.addProgram(q.value(0).toString()); });
        forEachRow(db,
                   QStringLiteral(
                       "SELECT program, copybook, codeline, in_copybook, copybook_line FROM programincludes"),
                   [&](QSqlQuery &q) {
                       // A null in_copybook means that the COPY stands in the program's own text,
                       // at codeline. Otherwise the reference belongs to that copybook at
                       // copybook_line, and the program of the row is not used: it is tied to the
                       // inner copybook through the chain of includes instead.
                       if (q.isNull(3))
                           b.addInclude(Origin::Program, q.value(0).toString(), q.value(1).toString(),
                                        q.value(2).toLongLong());
                       else
                           b.addInclude(Origin::Copybook, q.value(3).toString(), q.value(1).toString(),
                                        q.value(4).toLongLong());
                   });
        forEachRow(db, QStringLiteral("SELECT program, target, codeline, call_type, resolved_by FROM programcalls"),
                   [&](QSqlQuery &q) {
                       const QString resolvedBy = q.value(4).toString();
                       if (resolvedBy == sql::kResolvedMany)
                           return; // a data name of too many literals to name one program
                       // Here the target column holds a data name, not a program, so the row must
                       // not go through addCall().
                       if (resolvedBy == sql::kResolvedUnresolved)
                           b.addUnresolvedCall(q.value(0).toString(), q.value(1).toString(), q.value(2).toLongLong(),
                                               q.value(3).toString());
                       else
                           b.addCall(Origin::Program, q.value(0).toString(), q.value(1).toString(),
                                     q.value(2).toLongLong(), q.value(3).toString());
                   });
    } else {
        forEachRow(db, QStringLiteral("SELECT program, copybook, codeline FROM coboltable"), [&](QSqlQuery &q) {
            b.addInclude(Origin::Program, q.value(0).toString(), q.value(1).toString(), q.value(2).toLongLong());
        });
        forEachRow(db, QStringLiteral("SELECT program, subroutine, codeline FROM cobolsubs"), [&](QSqlQuery &q) {
            b.addCall(Origin::Program, q.value(0).toString(), q.value(1).toString(), q.value(2).toLongLong());
        });
    }
    if (hasRefs) {
        forEachRow(db, QStringLiteral("SELECT copybook, reference, codeline, ref_type FROM copybookrefs"),
                   [&](QSqlQuery &q) {
                       const QString type = q.value(3).toString().trimmed().toUpper();
                       // With Calls::All the calls come from programcalls alone, so CALL rows are
                       // skipped here, while the include rows are taken in both modes. An include
                       // that programincludes lists too does no harm, since duplicates drop out of
                       // the neighbour lists. Rows of other types are ignored.
                       if (type == sql::kRefTypeCall) {
                           if (!all)
                               b.addCall(Origin::Copybook, q.value(0).toString(), q.value(1).toString(),
                                         q.value(2).toLongLong());
                       } else if (type == sql::kRefTypeCopy || type == sql::kRefTypeExecSql) {
                           b.addInclude(Origin::Copybook, q.value(0).toString(), q.value(1).toString(),
                                        q.value(2).toLongLong());
                       }
                   });
    }
    return b.finish();
}

// ---------------------------------------------------------------- missing

namespace {

// `id` indexes the `keys` vector handed to missingResult(), so rows of copybooks and of programs
// must not be mixed.
struct MissingRow {
    int id;
    int count;
    Loc first;
};

ResultSet missingResult(const QStringList &columns, QVector<MissingRow> rows, const QVector<QString> &keys,
                        const DependencyGraph::Data &d)
{
    // The most used names come first and ties go by key: Z with 5, then A and B with 3 each. Keys
    // are unique within a vector, so the order is total.
    std::sort(rows.begin(), rows.end(), [&](const MissingRow &a, const MissingRow &b) {
        if (a.count != b.count)
            return a.count > b.count;
        return keys[a.id] < keys[b.id];
    });
    ResultSet rs;
    rs.columns = columns;
    rs.rows.reserve(rows.size());
    for (const MissingRow &r : rows)
        rs.rows.append({keys[r.id], r.count, d.locText(r.first)});
    return rs;
}

} // namespace

ResultSet DependencyGraph::missingCopybooks(const IgnoreList &ignore) const
{
    const Data &d = *m_d;
    struct Acc {
        bool seen = false;
        Loc first;
        QVector<int> programs;
    };
    QVector<Acc> acc(d.cpyKey.size());
    for (const auto &inc : d.includes) {
        if (d.cpyCatalogued[inc.first])
            continue;
        Acc &a = acc[inc.first];
        // `seen` is tested first because an untouched `first` has no valid id to compare.
        // References arrive in table order, so the earliest place has to be picked by comparison.
        if (!a.seen || d.locBefore(inc.second, a.first))
            a.first = inc.second;
        a.seen = true;
        // Only programs that include the copybook in their own text are counted. One that is named
        // solely by other copybooks still gets a row, with a count of 0 and its first place inside
        // a copybook.
        if (!inc.second.inCopybook)
            a.programs.append(inc.second.from);
    }
    QVector<MissingRow> rows;
    for (int c = 0; c < acc.size(); ++c) {
        Acc &a = acc[c];
        if (!a.seen || ignore.matches(d.cpyKey[c]))
            continue;
        sortUnique(a.programs);
        rows.append({c, int(a.programs.size()), a.first});
    }
    return missingResult({QStringLiteral("copybook"), QStringLiteral("programs"), QStringLiteral("first_reference")},
                         std::move(rows), d.cpyKey, d);
}

ResultSet DependencyGraph::missingPrograms(const IgnoreList &ignore) const
{
    const Data &d = *m_d;
    QVector<Loc> first(d.progKey.size());
    QVector<char> seen(d.progKey.size(), 0);
    for (const auto &call : d.calls) {
        const int t = call.first;
        if (d.progFound[t])
            continue;
        if (!seen[t] || d.locBefore(call.second, first[t]))
            first[t] = call.second;
        seen[t] = 1;
    }
    QVector<MissingRow> rows;
    for (int t = 0; t < seen.size(); ++t) {
        // The count comes from `callers`, which includes programs that call t through a copybook.
        // A CALL in a copybook that no program includes gives a row with 0 callers.
        if (seen[t] && !ignore.matches(d.progKey[t]))
            rows.append({t, int(d.callers[t].size()), first[t]});
    }
    return missingResult({QStringLiteral("subroutine"), QStringLiteral("callers"), QStringLiteral("first_call")},
                         std::move(rows), d.progKey, d);
}

ResultSet DependencyGraph::uncalledPrograms() const
{
    const Data &d = *m_d;
    // progOrder maps id to rank; this turns it round so that walking byKey visits the ids by name.
    // Ranks {2, 0, 1} give the ids {1, 2, 0}.
    QVector<int> byKey(d.progOrder.size());
    for (int id = 0; id < d.progOrder.size(); ++id)
        byKey[d.progOrder[id]] = id;
    ResultSet rs;
    rs.columns = QStringList {QStringLiteral("program"), QStringLiteral("calls")};
    for (const int p : byKey) {
        if (!d.progFound[p])
            continue;
        const QVector<int> &callers = d.callers[p];
        // A program that calls only itself still counts as uncalled. Calls through unresolved data
        // names are not in `callers`, so a program reached solely that way is listed too.
        if (std::any_of(callers.cbegin(), callers.cend(), [p](int c) { return c != p; }))
            continue;
        // The number of distinct targets, not of CALL statements, and it includes targets called
        // from copybooks.
        rs.rows.append(QVariantList {d.progName[p], int(d.callees[p].size())});
    }
    return rs;
}

// ---------------------------------------------------------------- closures

namespace {

const QStringList &closureColumns()
{
    static const QStringList c {QStringLiteral("program"), QStringLiteral("depth"), QStringLiteral("via")};
    return c;
}

// A closure's rows: the programs, their depth, and their chain of node ids
// as `via` shows it (copybooks for impact-of, programs for the others).
struct ClosureRow {
    int program;
    int depth;
    QVector<int> chain;
};

QVector<ClosureRow> impactRows(const DependencyGraph::Data &d, int target)
{
    QVector<ClosureRow> rows;
    if (target < 0)
        return rows;
    const Reach r = shortestChains(int(d.cpyKey.size()), target, d.cpyOrder, true, [&](int x, auto visit) {
        for (const int y : d.cpyIncludedBy[x])
            visit(y);
    });
    // The first copybook met, level by level in chain order, that a program
    // includes itself gives that program's depth and chain.
    QVector<char> done(d.progKey.size(), 0);
    // Level 0 counts here, unlike in the call closures: its node is the copybook asked about, and
    // programs that include it directly are the first rows.
    for (int level = 0; level < r.levels.size(); ++level) {
        for (const int x : r.levels[level]) {
            for (const int p : d.progIncludedBy[x]) {
                if (done[p])
                    continue;
                done[p] = 1;
                // If PAY includes A and A includes B, impact-of B has the levels {B} and {A}. PAY
                // is met at level 1, which gives depth 2 and the chain "A > B". Following the
                // links until -1 makes the target the last name of the chain.
                ClosureRow row {p, level + 1, {}};
                for (int c = x; c >= 0; c = r.link[c])
                    row.chain.append(c);
                rows.append(std::move(row));
            }
        }
    }
    return rows;
}

QVector<ClosureRow> callerRows(const DependencyGraph::Data &d, int target)
{
    QVector<ClosureRow> rows;
    if (target < 0)
        return rows;
    const Reach r = shortestChains(int(d.progKey.size()), target, d.progOrder, true, [&](int x, auto visit) {
        for (const int y : d.callers[x])
            visit(y);
    });
    // Level 0 is the target itself, so a program that calls itself is not listed among its own
    // callers.
    for (int level = 1; level < r.levels.size(); ++level) {
        for (const int y : r.levels[level]) {
            ClosureRow row {y, level, {}};
            // The chain starts at the program that y calls and ends at the target; y itself is
            // left out because it has its own column. If A calls B and B calls C, callers-closure
            // C shows A at depth 2 via "B > C".
            for (int c = r.link[y]; c >= 0; c = r.link[c])
                row.chain.append(c);
            rows.append(std::move(row));
        }
    }
    return rows;
}

QVector<ClosureRow> callTreeRows(const DependencyGraph::Data &d, int start)
{
    QVector<ClosureRow> rows;
    if (start < 0)
        return rows;
    const Reach r = shortestChains(int(d.progKey.size()), start, d.progOrder, false, [&](int x, auto visit) {
        for (const Callee &c : d.callees[x])
            visit(c.target);
    });
    for (int level = 1; level < r.levels.size(); ++level) {
        for (const int y : r.levels[level]) {
            ClosureRow row {y, level, {}};
            // Links lead back towards the start, so names are put in front to read in calling
            // order. The start is left out and the last name is the program of the row: if A calls
            // B and B calls C, call-tree A shows C via "B > C". callTreeGraph() relies on this
            // shape.
            for (int c = y; c != start; c = r.link[c])
                row.chain.prepend(c);
            rows.append(std::move(row));
        }
    }
    return rows;
}

void sortRows(QVector<ClosureRow> &rows, const QVector<int> &progOrder)
{
    // Replaces the chain order of the search by program name within each depth. A program occurs
    // in one row only and ranks are distinct, so no ties remain.
    std::sort(rows.begin(), rows.end(), [&](const ClosureRow &a, const ClosureRow &b) {
        return a.depth != b.depth ? a.depth < b.depth : progOrder[a.program] < progOrder[b.program];
    });
}

// chainOfCopybooks must match where the rows came from, true for impactRows() and false for the
// other two, because it decides which vector the chain's ids index. A name the graph does not know
// arrives as no rows and yields the column headings alone.
ResultSet closureResult(const DependencyGraph::Data &d, QVector<ClosureRow> rows, bool chainOfCopybooks)
{
    sortRows(rows, d.progOrder);
    ResultSet rs;
    rs.columns = closureColumns();
    rs.rows.reserve(rows.size());
    for (const ClosureRow &row : rows) {
        QStringList names;
        names.reserve(row.chain.size());
        for (const int id : row.chain)
            names << (chainOfCopybooks ? d.cpyKey[id] : d.progName[id]);
        rs.rows.append({d.progName[row.program], row.depth, names.join(kChainSeparator)});
    }
    return rs;
}

// Builds a drawing node by node, each graph node added once.
class GraphMaker {
public:
    // Keeps references to the data and the ignore list, so both must outlive the maker.
    GraphMaker(const DependencyGraph::Data &d, const IgnoreList &ignore, const QString &title)
        : m_d(d), m_ignore(ignore)
    {
        m_g.title = title;
    }

    // `chosen` takes effect only on the call that creates the node. The graph functions therefore
    // add the name asked about before any arrow can create it unmarked.
    int program(int id, bool chosen = false)
    {
        return node(m_programs, id, [&] {
            GraphNode n {m_d.progName[id], GraphNode::Program, !m_d.progFound[id], false, chosen};
            // Only a missing program can be ignored; one that was found is drawn normally even if
            // its name matches the list.
            n.ignored = n.missing && m_ignore.matches(m_d.progKey[id]);
            return n;
        });
    }

    int copybook(int id, bool chosen = false)
    {
        return node(m_copybooks, id, [&] {
            GraphNode n {m_d.cpyKey[id], GraphNode::Copybook, !m_d.cpyCatalogued[id], false, chosen};
            n.ignored = n.missing && m_ignore.matches(m_d.cpyKey[id]);
            return n;
        });
    }

    // The name asked about when the graph does not know it at all.
    void unknown(const QString &name, GraphNode::Kind kind)
    {
        // This node is not entered in the id maps, as there is no id for it. It is marked missing
        // and chosen and makes up the whole drawing, since its callers return right after.
        m_g.nodes.append({NameKey(name), kind, true, false, true});
    }

    void edge(int from, int to, const QString &label = {}) { m_g.edges.append({from, to, label}); }

    // A CALL arrow between two programs, labelled with the copybook it is
    // written in when that is not the caller's own text.
    void callEdge(int fromProgram, int toProgram)
    {
        // A result of 0 or more means the caller has no CALL of this target in its own text. No
        // kind is recorded for such a pair, so the label is the plain one with the copybook added,
        // as in "CALL in CPY1".
        const int c = m_d.callWrittenIn(fromProgram, toProgram);
        const int from = program(fromProgram); // nodes are numbered in the order they are met
        const int to = program(toProgram);
        const QString kind = m_d.callKind(fromProgram, toProgram);
        edge(from, to, c < 0 ? kind : kind + QStringLiteral(" in ") + m_d.cpyKey[c]);
    }

    void includeEdge(int from, int to) { edge(from, to, QStringLiteral("include")); }

    // The calls of `programId` through data names no literal resolves, each
    // a node of its own.
    void unresolvedCalls(int programId)
    {
        if (m_unresolvedShown.contains(programId))
            return;
        m_unresolvedShown.insert(programId);
        for (const auto &u : m_d.unresolved) {
            if (u.program != programId)
                continue;
            const int from = program(programId);
            GraphNode n {QStringLiteral("%1: data name, not resolved, line %2").arg(u.dataName).arg(u.line),
                         GraphNode::Program, false, false, false};
            n.unresolved = true;
            // Read after program(), which may itself append a node, and before the append below,
            // so that it is the index the new node will get.
            const int to = int(m_g.nodes.size());
            m_g.nodes.append(n);
            edge(from, to, u.kind.isEmpty() ? sql::kRefTypeCall : u.kind);
        }
    }

    // Moves the graph out, so this has to be the last call on the maker.
    Graph take() { return std::move(m_g); }

private:
    template <class Make>
    int node(QHash<int, int> &index, int id, Make make)
    {
        // The stored number is the node's position in m_g.nodes. Nodes are only appended, so
        // numbers already used in edges stay valid.
        const auto it = index.constFind(id);
        if (it != index.cend())
            return *it;
        const int n = int(m_g.nodes.size());
        m_g.nodes.append(make());
        index.insert(id, n);
        return n;
    }

    const DependencyGraph::Data &m_d;
    const IgnoreList &m_ignore;
    Graph m_g;
    // Two maps, because a program and a copybook can have the same id.
    QHash<int, int> m_programs, m_copybooks;
    QSet<int> m_unresolvedShown;
};

} // namespace

ResultSet DependencyGraph::impactOf(const QString &copybook) const
{
    return closureResult(*m_d, impactRows(*m_d, m_d->findCopybook(copybook)), true);
}

ResultSet DependencyGraph::callersClosure(const QString &subprogram) const
{
    return closureResult(*m_d, callerRows(*m_d, m_d->findProgram(subprogram)), false);
}

ResultSet DependencyGraph::callTree(const QString &program) const
{
    return closureResult(*m_d, callTreeRows(*m_d, m_d->findProgram(program)), false);
}

Graph DependencyGraph::impactGraph(const QString &copybook, const IgnoreList &ignore) const
{
    const Data &d = *m_d;
    const int target = d.findCopybook(copybook);
    GraphMaker g(d, ignore, graphTitle(Report::ImpactOf, NameKey(copybook)));
    if (target < 0) {
        g.unknown(copybook, GraphNode::Copybook);
        return g.take();
    }
    g.copybook(target, true);
    QVector<ClosureRow> rows = impactRows(d, target);
    // Gives the drawing the row order of the table, and so numbers the nodes in that order as
    // well.
    sortRows(rows, d.progOrder);
    QVector<char> linked(d.cpyKey.size(), 0); // a copybook's arrow towards the target is drawn once
    for (const ClosureRow &row : rows) {
        const int from = g.program(row.program);
        g.includeEdge(from, g.copybook(row.chain.first()));
        for (int i = 0; i + 1 < row.chain.size(); ++i) {
            // Each copybook has one link towards the target, so once its arrow is drawn the rest
            // of the chain is drawn too and the loop can stop. With P via "A > B" and Q via "C > A
            // > B", P draws P-A and A-B; Q then adds Q-C and C-A and stops at A.
            if (linked[row.chain[i]])
                break;
            linked[row.chain[i]] = 1;
            const int inner = g.copybook(row.chain[i]);
            g.includeEdge(inner, g.copybook(row.chain[i + 1]));
        }
    }
    return g.take();
}

Graph DependencyGraph::callersGraph(const QString &subprogram, const IgnoreList &ignore) const
{
    const Data &d = *m_d;
    const int target = d.findProgram(subprogram);
    GraphMaker g(d, ignore, graphTitle(Report::CallersClosure, NameKey(subprogram)));
    if (target < 0) {
        g.unknown(subprogram, GraphNode::Program);
        return g.take();
    }
    g.program(target, true);
    QVector<ClosureRow> rows = callerRows(d, target);
    sortRows(rows, d.progOrder);
    // One arrow per row is enough: the next program of the chain is either the target or has a row
    // that draws its own arrow. The drawing thus shows one shortest chain per caller, not every
    // call between them.
    for (const ClosureRow &row : rows)
        g.callEdge(row.program, row.chain.first());
    return g.take();
}

Graph DependencyGraph::callTreeGraph(const QString &program, const IgnoreList &ignore) const
{
    const Data &d = *m_d;
    const int start = d.findProgram(program);
    GraphMaker g(d, ignore, graphTitle(Report::CallTree, NameKey(program)));
    if (start < 0) {
        g.unknown(program, GraphNode::Program);
        return g.take();
    }
    g.program(start, true);
    QVector<ClosureRow> rows = callTreeRows(d, start);
    sortRows(rows, d.progOrder);
    for (const ClosureRow &row : rows) {
        // The last name of the chain is the program itself, so its caller is the one before: for
        // {B, C} that is B. A chain of one name means that the start calls the program directly.
        const int caller = row.chain.size() > 1 ? row.chain[row.chain.size() - 2] : start;
        g.callEdge(caller, row.program);
    }
    // What the programs of the tree call through names nothing resolves.
    g.unresolvedCalls(start);
    // The rows do not contain the start, which is why it is handled separately. Running this after
    // the arrows of the tree numbers the unresolved nodes last.
    for (const ClosureRow &row : rows)
        g.unresolvedCalls(row.program);
    return g.take();
}

QStringList DependencyGraph::names(Report r) const
{
    const Data &d = *m_d;
    // Ids in key order: the order the rows and pick lists share.
    auto inOrder = [](const QVector<int> &order, auto keep) {
        // Ranks are a permutation of 0 to n - 1, so every slot is filled exactly once.
        QVector<int> ids(order.size());
        for (int id = 0; id < order.size(); ++id)
            ids[order[id]] = id;
        QVector<int> kept;
        for (const int id : ids) {
            if (keep(id))
                kept.append(id);
        }
        return kept;
    };
    QStringList out;
    switch (r) {
    case Report::ImpactOf:
        for (const int c : inOrder(d.cpyOrder, [&](int c) {
                 return !d.progIncludedBy[c].isEmpty() || !d.cpyIncludedBy[c].isEmpty();
             }))
            out << d.cpyKey[c];
        break;
    case Report::CallTree:
        for (const int p : inOrder(d.progOrder, [&](int p) { return !d.callees[p].isEmpty(); }))
            out << d.progName[p];
        break;
    case Report::CallersClosure:
        // Missing programs can appear here as well, since being called is all that is asked for.
        for (const int p : inOrder(d.progOrder, [&](int p) { return !d.callers[p].isEmpty(); }))
            out << d.progName[p];
        break;
    case Report::MissingCopybooks:
    case Report::MissingPrograms: break;
    }
    return out;
}

// ---------------------------------------------------------------- dispatch

ResultSet DependencyGraph::run(Report r, const QString &name, const IgnoreList &ignore) const
{
    // `name` has no effect on the two missing reports, and `ignore` has none on the three
    // closures, whose rows list ignored names like any other.
    switch (r) {
    case Report::MissingCopybooks: return missingCopybooks(ignore);
    case Report::MissingPrograms: return missingPrograms(ignore);
    case Report::ImpactOf: return impactOf(name);
    case Report::CallersClosure: return callersClosure(name);
    case Report::CallTree: return callTree(name);
    }
    return {};
}

Graph DependencyGraph::graph(Report r, const QString &name, const IgnoreList &ignore) const
{
    switch (r) {
    case Report::ImpactOf: return impactGraph(name, ignore);
    case Report::CallersClosure: return callersGraph(name, ignore);
    case Report::CallTree: return callTreeGraph(name, ignore);
    case Report::MissingCopybooks:
    case Report::MissingPrograms: break;
    }
    // Reached for the two missing reports, so a caller that offers drawings has to limit them to
    // the three closure reports.
    throw Error(QStringLiteral("The report \"%1\" has no graph; graphs are drawn for impact-of, callers-closure "
                               "and call-tree.")
                    .arg(ReportName(r)));
}

QString ReportName(Report r)
{
    switch (r) {
    case Report::MissingCopybooks: return QStringLiteral("missing-copybooks");
    case Report::MissingPrograms: return QStringLiteral("missing-programs");
    case Report::ImpactOf: return QStringLiteral("impact-of");
    case Report::CallersClosure: return QStringLiteral("callers-closure");
    case Report::CallTree: return QStringLiteral("call-tree");
    }
    return {};
}

QStringList ReportNames()
{
    QStringList names;
    // The list is written out, here and in ReportFromName(), so a new report has to be added to
    // both as well as to ReportName(); the compiler does not notice an omission in a list.
    for (Report r : {Report::MissingCopybooks, Report::MissingPrograms, Report::ImpactOf, Report::CallersClosure,
                     Report::CallTree})
        names << ReportName(r);
    return names;
}

std::optional<Report> ReportFromName(const QString &name)
{
    for (Report r : {Report::MissingCopybooks, Report::MissingPrograms, Report::ImpactOf, Report::CallersClosure,
                     Report::CallTree}) {
        // The comparison is exact and case-sensitive: "impact-of" is found, "Impact-Of" gives
        // nullopt.
        if (ReportName(r) == name)
            return r;
    }
    return std::nullopt;
}

bool ReportTakesName(Report r)
{
    // The same three reports that graph() can draw.
    return r == Report::ImpactOf || r == Report::CallersClosure || r == Report::CallTree;
}

} // namespace deps
} // namespace trellant
