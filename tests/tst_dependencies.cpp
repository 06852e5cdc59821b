// The dependency reports, their drawings and the ignore list, on small
// SQLite databases written row by row with the real statements. The rows
// and what every report must give for them are worked out by hand below.
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <functional>

#include "DbPeek.h"
#include "common/Error.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/SideTables.h"
#include "reports/Dependencies.h"
#include "reports/GraphExport.h"
#include "reports/GridText.h"
#include "reports/IgnoreList.h"

using namespace testsupport;
using namespace trellant;
using namespace trellant::deps;

namespace {

// ------------------------------------------------------------- the fixture
//
// Programs (sourcefile, in this order): SUBB SUBA PA pb PC PD ERRLOG zlog.
// SUBB is listed before SUBA so that SUBB is met first wherever rows are
// read in table order: a report that picked the first chain found instead of
// the one that sorts first would show SUBB where SUBA is expected.
//
// Copybook nest (copybookrefs), a cycle L1 > L2 > L3 > L1:
//   L1: COPY L2 (3)
//   L2: COPY L3 (4)
//   L3: COPY L1 (5), CALL ERRLOG (6), COPY ORPHAN (7), CALL MISSZ (8)
//   K2: COPY L3 (1), COPY NOSUCH (2), EXEC SQL INCLUDE SQLDA (3)
// Catalogue: L1 L2 L3 K2 CUSTREC (twice). Not catalogued: DFHAID SQLCA SQLDA
// GONE NOSUCH ORPHAN.
//
// Programs' COPYs (coboltable):
//   PA: L1 (10), DFHAID (5), SQLCA (6, EXEC SQL), NOSUCH (31)
//   pb: L2 (4), L1 (5), "CUSTREC     00012300" (12), GONE (10), GONE (9)
//   PC: L2 (2), K2 (3), GONE (1), DFHAID (1)
// CALLs (cobolsubs):
//   PA: SUBA (20), MISSX (40)              SUBA: SUBB (3), MISSY (9), ZLOG (10)
//   SUBB: SUBA (4), CEE3ABD (5), ZLOG (6)  pb: "SUBA 000100" (7)
//   PC: "MISSX 00004100" (41), PB (50)     PD: SUBB (1), SUBA (2)
// Every program that includes L3 (PA, pb, PC, through the nest) therefore
// calls ERRLOG and MISSZ as well.
struct CopyRow {
    const char *program, *copybook;
    int line;
    const char *type;
};
struct CallRow {
    const char *program, *subroutine;
    int line;
};

const char *const kPrograms[] = {"SUBB", "SUBA", "PA", "pb", "PC", "PD", "ERRLOG", "zlog"};
const char *const kCatalogue[] = {"L1", "L2", "L3", "K2", "CUSTREC", "CUSTREC"};
const CopyRow kCoboltable[] = {
    {"PA", "L1", 10, "COPY"},
    {"PA", "DFHAID", 5, "COPY"},
    {"PA", "SQLCA", 6, "EXEC SQL"},
    {"PA", "NOSUCH", 31, "COPY"},
    {"pb", "L2", 4, "COPY"},
    {"pb", "L1", 5, "COPY"},
    {"pb", "CUSTREC     00012300", 12, "COPY"},
    {"pb", "GONE", 10, "COPY"},
    {"pb", "GONE", 9, "COPY"},
    {"PC", "L2", 2, "COPY"},
    {"PC", "K2", 3, "COPY"},
    {"PC", "GONE", 1, "COPY"},
    {"PC", "DFHAID", 1, "COPY"},
};
const CallRow kCobolsubs[] = {
    {"PA", "SUBA", 20},       {"PA", "MISSX", 40},          {"SUBA", "SUBB", 3}, {"SUBA", "MISSY", 9},
    {"SUBB", "SUBA", 4},      {"SUBB", "CEE3ABD", 5},       {"SUBB", "ZLOG", 6}, {"SUBA", "ZLOG", 10},
    {"pb", "SUBA 000100", 7}, {"PC", "MISSX 00004100", 41}, {"PC", "PB", 50},    {"PD", "SUBB", 1},
    {"PD", "SUBA", 2},
};
const CopyRow kCopybookrefs[] = {
    {"L1", "L2", 3, "COPY"},     {"L2", "L3", 4, "COPY"},     {"L3", "L1", 5, "COPY"},
    {"L3", "ERRLOG", 6, "CALL"}, {"L3", "ORPHAN", 7, "COPY"}, {"L3", "MISSZ", 8, "CALL"},
    {"K2", "L3", 1, "COPY"},     {"K2", "NOSUCH", 2, "COPY"}, {"K2", "SQLDA", 3, "EXEC SQL"},
};

// The databases differ only in the side tables and in linecounter:
//   full        sourcefile and copybookrefs; linecounter holds one copybook
//               row named MISSY (a copybook's count must not make a program)
//   nosource    no sourcefile; linecounter counts ERRLOG and zlog as programs
//   emptysource an empty sourcefile, linecounter as in full: ERRLOG and zlog
//               are found nowhere, SUBA, SUBB, PD ... through the tables
//   bare        neither side table (an older database); linecounter as in
//               nosource
struct Variant {
    bool sourcefile, sourcefileRows, copybookrefs, countedPrograms;
};
const QHash<QString, Variant> &variants()
{
    static const QHash<QString, Variant> v {
        {QStringLiteral("full"), {true, true, true, false}},
        {QStringLiteral("nosource"), {false, false, true, true}},
        {QStringLiteral("emptysource"), {true, false, true, false}},
        {QStringLiteral("bare"), {false, false, false, true}},
    };
    return v;
}

void bindAll(QSqlQuery &q, const QList<QPair<QString, QVariant>> &values)
{
    for (const auto &v : values)
        q.bindValue(QLatin1Char(':') + v.first, v.second);
}

void writeDatabase(const QString &file, const Variant &v)
{
    Database db;
    OpenSqliteFile(db, file);
    // The table check creates the side tables too; a variant stands for a
    // database from before them by going without.
    db.execDirect(sql::kDropSourcefile);
    db.execDirect(sql::kDropCopybookrefs);
    QSqlQuery copy = db.prepare(sql::kInsertCoboltable);
    for (const CopyRow &r : kCoboltable) {
        bindAll(copy, {{"ppro", r.program}, {"pcpy", r.copybook}, {"pline", r.line}, {"ptyp", r.type}});
        db.execPrepared(copy);
    }
    QSqlQuery call = db.prepare(sql::kInsertCobolsubs);
    for (const CallRow &r : kCobolsubs) {
        bindAll(call, {{"pprog", r.program}, {"psub", r.subroutine}, {"pline", r.line}});
        db.execPrepared(call);
    }
    QSqlQuery cat = db.prepare(sql::kInsertCopytable);
    for (const char *c : kCatalogue) {
        bindAll(cat, {{"pcopy", c}});
        db.execPrepared(cat);
    }
    QSqlQuery lines = db.prepare(sql::kInsertLinecounter);
    auto count = [&](const char *name, const char *type) {
        bindAll(lines, {{"ppro", name}, {"plines", 10}, {"pcode", 8}, {"pcmnt", 1}, {"pblank", 1}, {"ptyp", type}});
        db.execPrepared(lines);
    };
    count("MISSY", "copybook");
    if (v.countedPrograms) {
        count("ERRLOG", "program");
        count("zlog", "program");
    }
    if (v.sourcefile) {
        db.execDirect(sql::kCreateSourcefile);
        if (v.sourcefileRows) {
            QSqlQuery src = db.prepare(sql::kInsertSourcefile);
            for (const char *p : kPrograms) {
                bindAll(src, {{"pname", p},
                              {"ppath", QStringLiteral("/src/%1.cbl").arg(QLatin1String(p))},
                              {"pkind", sql::kSourceKindProgram},
                              {"pbytes", 800}});
                db.execPrepared(src);
            }
            for (const char *c : {"L1", "L2", "L3", "K2", "CUSTREC"}) {
                bindAll(src, {{"pname", c},
                              {"ppath", QStringLiteral("/src/%1.cpy").arg(QLatin1String(c))},
                              {"pkind", sql::kSourceKindCopybook},
                              {"pbytes", 80}});
                db.execPrepared(src);
            }
        }
    }
    if (v.copybookrefs) {
        db.execDirect(sql::kCreateCopybookrefs);
        QSqlQuery refs = db.prepare(sql::kInsertCopybookrefs);
        for (const CopyRow &r : kCopybookrefs) {
            bindAll(refs, {{"pcopy", r.program}, {"pref", r.copybook}, {"pline", r.line}, {"ptyp", r.type}});
            db.execPrepared(refs);
        }
    }
    db.commit();
    db.close();
}

QString describeNode(const GraphNode &n)
{
    QString s = n.name + (n.kind == GraphNode::Program ? QStringLiteral(":program") : QStringLiteral(":copybook"));
    if (n.missing)
        s += QStringLiteral(":missing");
    if (n.ignored)
        s += QStringLiteral(":ignored");
    if (n.chosen)
        s += QStringLiteral(":chosen");
    if (n.unresolved)
        s += QStringLiteral(":unresolved");
    return s;
}

QStringList describeEdges(const Graph &g)
{
    QStringList out;
    for (const GraphEdge &e : g.edges) {
        QString s = g.nodes[e.from].name + QStringLiteral("->") + g.nodes[e.to].name;
        if (!e.label.isEmpty())
            s += QStringLiteral("[%1]").arg(e.label);
        out << s;
    }
    out.sort();
    return out;
}

struct DotRun {
    int exitCode = -1;
    QByteArray out, err;
};

DotRun runDot(const QString &dotText, const QString &format, const QString &dir)
{
    static int serial = 0;
    const QString file = QStringLiteral("%1/graph%2.dot").arg(dir).arg(++serial);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(dotText.toUtf8()) < 0)
        qFatal("cannot write %s", qPrintable(file));
    f.close();
    QProcess p;
    p.start(QStringLiteral("dot"), {QStringLiteral("-T") + format, file});
    DotRun r;
    if (!p.waitForStarted(10000)) {
        r.err = "dot (Graphviz) could not be started; scripts/packages.sh installs it";
        return r;
    }
    p.waitForFinished(60000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The texts Graphviz draws for each node, read from its JSON output: what a
// user would see, after Graphviz has undone the escaping.
QStringList dotDrawnTexts(const QByteArray &json)
{
    QStringList texts;
    const QJsonArray objects = QJsonDocument::fromJson(json).object().value(QStringLiteral("objects")).toArray();
    for (const QJsonValue &o : objects) {
        QString text;
        for (const QJsonValue &op : o.toObject().value(QStringLiteral("_ldraw_")).toArray()) {
            if (op.toObject().value(QStringLiteral("op")).toString() == QLatin1String("T"))
                text += op.toObject().value(QStringLiteral("text")).toString();
        }
        texts << text;
    }
    return texts;
}

// Mermaid's "#NNN;" entity codes turned back into characters, as a browser
// does: a code of half a UTF-16 pair is no character and reads as U+FFFD.
QString decodeMermaid(const QString &label)
{
    static const QRegularExpression entity(QStringLiteral("#(\\d+);"));
    QString out;
    qsizetype last = 0;
    for (auto it = entity.globalMatch(label); it.hasNext();) {
        const auto m = it.next();
        out += label.mid(last, m.capturedStart() - last);
        const uint code = m.captured(1).toUInt();
        const char32_t codePoint = (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF ? 0xFFFD : code;
        out += QString::fromUcs4(&codePoint, 1);
        last = m.capturedEnd();
    }
    return out + label.mid(last);
}

} // namespace

class TestDependencies : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void nameKey_data();
    void nameKey();
    void ignoreParse_data();
    void ignoreParse();
    void ignoreMatches_data();
    void ignoreMatches();
    void missing_data();
    void missing();
    void closures_data();
    void closures();
    void graphs_data();
    void graphs();
    void callKindsAndUnresolvedCalls();
    void dotParsesBack_data();
    void dotParsesBack();
    void mermaid_data();
    void mermaid();
    void drawingConventions_data();
    void drawingConventions();
    void reportNames();
    void loadRefusesForeignDatabase();
    void gridFindsWhatTheReportsFind_data();
    void gridFindsWhatTheReportsFind();

private:
    const DependencyGraph &graph(const QString &variant) const { return m_graphs.find(variant).value(); }
    Graph namedGraph(const QString &which) const;

    QTemporaryDir m_dir;
    QHash<QString, DependencyGraph> m_graphs;
};

void TestDependencies::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (auto it = variants().cbegin(); it != variants().cend(); ++it) {
        const QString file = m_dir.filePath(it.key() + QStringLiteral(".db"));
        writeDatabase(file, it.value());
        Database db;
        OpenSqliteForReading(db, file);
        m_graphs.insert(it.key(), DependencyGraph::load(db));
    }
    QCOMPARE(graph("full").programCount(), 8);
    QCOMPARE(graph("full").copybookCount(), 5);
}

void TestDependencies::nameKey_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("key");
    QTest::newRow("sequence number") << "CUSTREC     00012300"
                                     << "CUSTREC";
    QTest::newRow("short junk, lower case") << "suba 000100"
                                            << "SUBA";
    QTest::newRow("leading blanks and a tab") << "  \tErrLog\tX"
                                              << "ERRLOG";
    QTest::newRow("quote kept by the line rule") << "X' 0001230"
                                                 << "X";
    QTest::newRow("quoted") << "\"PGM-1\""
                            << "PGM-1";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks only") << "   "
                                 << "";
}

void TestDependencies::nameKey()
{
    QFETCH(QString, stored);
    QFETCH(QString, key);
    QCOMPARE(NameKey(stored), key);
}

void TestDependencies::ignoreParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("patterns");
    QTest::newRow("mixed separators") << " dfh*, SQLCA;cee*\t\nMQOPEN ,; "
                                      << QStringList {"DFH*", "SQLCA", "CEE*", "MQOPEN"};
    QTest::newRow("repeats dropped, first order kept") << "B A b" << QStringList {"B", "A"};
    QTest::newRow("empty") << "" << QStringList {};
    QTest::newRow("separators only") << " ,; ;" << QStringList {};
}

void TestDependencies::ignoreParse()
{
    QFETCH(QString, text);
    QFETCH(QStringList, patterns);
    const IgnoreList list = IgnoreList::parse(text);
    QCOMPARE(list.patterns(), patterns);
    QCOMPARE(IgnoreList::parse(list.toString()), list);
    // The defaults survive the settings string too.
    QCOMPARE(IgnoreList::parse(IgnoreList::defaults().toString()), IgnoreList::defaults());
}

void TestDependencies::ignoreMatches_data()
{
    QTest::addColumn<QString>("list"); // "<defaults>" for the default list
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ignored");
    // System members the sample corpus really references.
    for (const char *n : {"DFHAID", "DFHBMSCA", "SQLCA", "CMQV", "CMQGMOV", "MQOPEN", "MQPUT1", "CEE3ABD", "CEEDAYS",
                          "CBLTDLI", "DSNTIAC"})
        QTest::newRow(n) << "<defaults>" << n << true;
    // Its application members, and names that only look similar.
    for (const char *n : {"CSUTLDTC", "COBDATFT", "MVSWAIT", "CBSTM03B", "CUSTREC", "MQSEND01", "SQLCAX", "XDFHAID"})
        QTest::newRow(n) << "<defaults>" << n << false;
    QTest::newRow("default, stored with junk and lower case") << "<defaults>"
                                                              << "dfhaid   00012300" << true;
    QTest::newRow("empty list ignores nothing") << ""
                                                << "DFHAID" << false;
    QTest::newRow("star alone") << "*"
                                << "ANYTHING" << true;
    QTest::newRow("star matches nothing too") << "ABC*"
                                              << "ABC" << true;
    QTest::newRow("inner stars") << "A*B*C"
                                 << "AXXBYYC" << true;
    QTest::newRow("inner stars, tail missing") << "A*B*C"
                                               << "AXXBYY" << false;
    QTest::newRow("backtracking") << "*AB"
                                  << "AAB" << true;
    QTest::newRow("leading star, suffix differs") << "*AB"
                                                  << "ABA" << false;
    QTest::newRow("pattern in lower case") << "ceE*"
                                           << "CEE3ABD" << true;
    QTest::newRow("no wildcard is exact") << "SQLCA"
                                          << "SQLCA1" << false;
    QTest::newRow("question mark is literal") << "A?C"
                                              << "ABC" << false;
}

void TestDependencies::ignoreMatches()
{
    QFETCH(QString, list);
    QFETCH(QString, name);
    QFETCH(bool, ignored);
    const IgnoreList l = list == QLatin1String("<defaults>") ? IgnoreList::defaults() : IgnoreList::parse(list);
    QCOMPARE(l.matches(name), ignored);
}

void TestDependencies::missing_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("ignore"); // "<defaults>" for the default list
    QTest::addColumn<QStringList>("rows");
    const QString defaults = QStringLiteral("<defaults>");
    // GONE: pb at 10 and 9, PC at 1: pb sorts before PC, and 9 before 10
    // as a number. NOSUCH: K2's line 2 sorts before PA's line 31, but only
    // PA counts as a program. ORPHAN is referenced by a copybook only.
    // CUSTREC with its sequence number is catalogued.
    QTest::newRow("copybooks, default list")
        << "full"
        << "missing-copybooks" << defaults << QStringList {"GONE|2|pb:9", "NOSUCH|1|K2:2", "ORPHAN|0|L3:7"};
    QTest::newRow("copybooks, empty list") << "full"
                                           << "missing-copybooks"
                                           << "" << QStringList {"DFHAID|2|PA:5", "GONE|2|pb:9",   "NOSUCH|1|K2:2",
                                                                 "SQLCA|1|PA:6",  "ORPHAN|0|L3:7", "SQLDA|0|K2:3"};
    QTest::newRow("copybooks, older database")
        << "bare"
        << "missing-copybooks" << defaults << QStringList {"GONE|2|pb:9", "NOSUCH|1|PA:31"};
    // MISSZ is called in L3, so by PA, pb and PC through the nest; MISSX by
    // PA and by PC (with a sequence number); MISSY by SUBA only (a
    // copybook's line count named MISSY does not make it a program).
    QTest::newRow("programs, default list")
        << "full"
        << "missing-programs" << defaults << QStringList {"MISSZ|3|L3:8", "MISSX|2|PA:40", "MISSY|1|SUBA:9"};
    QTest::newRow("programs, empty list")
        << "full"
        << "missing-programs"
        << "" << QStringList {"MISSZ|3|L3:8", "MISSX|2|PA:40", "CEE3ABD|1|SUBB:5", "MISSY|1|SUBA:9"};
    QTest::newRow("programs, own list") << "full"
                                        << "missing-programs"
                                        << "miss*" << QStringList {"CEE3ABD|1|SUBB:5"};
    QTest::newRow("programs, no sourcefile: counted programs are found")
        << "nosource"
        << "missing-programs" << defaults << QStringList {"MISSZ|3|L3:8", "MISSX|2|PA:40", "MISSY|1|SUBA:9"};
    // Without sourcefile rows only the tables tell which programs exist:
    // SUBA and SUBB (cobolsubs), pb (coboltable) still are, ERRLOG and zlog
    // are not. ZLOG: SUBA:10 sorts before SUBB:6.
    QTest::newRow("programs, empty sourcefile")
        << "emptysource"
        << "missing-programs" << defaults
        << QStringList {"ERRLOG|3|L3:6", "MISSZ|3|L3:8", "MISSX|2|PA:40", "ZLOG|2|SUBA:10", "MISSY|1|SUBA:9"};
    QTest::newRow("programs, older database")
        << "bare"
        << "missing-programs" << defaults << QStringList {"MISSX|2|PA:40", "MISSY|1|SUBA:9"};
}

void TestDependencies::missing()
{
    QFETCH(QString, variant);
    QFETCH(QString, report);
    QFETCH(QString, ignore);
    QFETCH(QStringList, rows);
    const IgnoreList list = ignore == QLatin1String("<defaults>") ? IgnoreList::defaults() : IgnoreList::parse(ignore);
    const std::optional<Report> r = ReportFromName(report);
    QVERIFY(r);
    const ResultSet rs = graph(variant).run(*r, {}, list);
    const QStringList columns = report == QLatin1String("missing-copybooks")
                                    ? QStringList {"copybook", "programs", "first_reference"}
                                    : QStringList {"subroutine", "callers", "first_call"};
    QCOMPARE(rs.columns, columns);
    QCOMPARE(joinedRows(rs), rows);
}

void TestDependencies::closures_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("rows");
    // impact-of L3: pb includes L2 (depth 2) and L1 (3); PC includes L2 and
    // K2, both at depth 2, and "K2 > L3" sorts first; PA only through L1.
    QTest::newRow("impact, nested") << "full"
                                    << "impact-of"
                                    << "L3" << QStringList {"pb|2|L2 > L3", "PC|2|K2 > L3", "PA|3|L1 > L2 > L3"};
    // Round the cycle: L3 includes L1 again, and the walk still ends.
    QTest::newRow("impact, through the cycle") << "full"
                                               << "impact-of"
                                               << "l1" << QStringList {"PA|1|L1", "pb|1|L1", "PC|3|K2 > L3 > L1"};
    QTest::newRow("impact, sequence number") << "full"
                                             << "impact-of"
                                             << "custrec" << QStringList {"pb|1|CUSTREC"};
    QTest::newRow("impact, missing copybook") << "full"
                                              << "impact-of"
                                              << "GONE" << QStringList {"pb|1|GONE", "PC|1|GONE"};
    QTest::newRow("impact, unknown") << "full"
                                     << "impact-of"
                                     << "NOPE" << QStringList {};
    // PA -> SUBA -> SUBB -> CEE3ABD, SUBB -> SUBA closes a cycle; ERRLOG and
    // MISSZ are called in L3, which PA includes through L1 and L2.
    QTest::newRow("call tree") << "full"
                               << "call-tree"
                               << "pa" << QStringList {"ERRLOG|1|ERRLOG",      "MISSX|1|MISSX",
                                                       "MISSZ|1|MISSZ",        "SUBA|1|SUBA",
                                                       "MISSY|2|SUBA > MISSY", "SUBB|2|SUBA > SUBB",
                                                       "zlog|2|SUBA > zlog",   "CEE3ABD|3|SUBA > SUBB > CEE3ABD"};
    // PD calls SUBB first, then SUBA; both call ZLOG: "SUBA > zlog" sorts
    // first.
    QTest::newRow("call tree, equal chains") << "full"
                                             << "call-tree"
                                             << "PD"
                                             << QStringList {"SUBA|1|SUBA", "SUBB|1|SUBB", "CEE3ABD|2|SUBB > CEE3ABD",
                                                             "MISSY|2|SUBA > MISSY", "zlog|2|SUBA > zlog"};
    QTest::newRow("call tree, nothing called") << "full"
                                               << "call-tree"
                                               << "ERRLOG" << QStringList {};
    QTest::newRow("call tree, unknown") << "full"
                                        << "call-tree"
                                        << "NOPE" << QStringList {};
    // SUBB: SUBA and PD call it; PA and pb call SUBA; PC calls pb. SUBB
    // reaches itself through SUBA but is not a row.
    QTest::newRow("callers, two hops and a cycle")
        << "full"
        << "callers-closure"
        << "subb"
        << QStringList {"PD|1|SUBB", "SUBA|1|SUBB", "PA|2|SUBA > SUBB", "pb|2|SUBA > SUBB", "PC|3|pb > SUBA > SUBB"};
    QTest::newRow("callers, equal chains")
        << "full"
        << "callers-closure"
        << "ZLOG" << QStringList {"SUBA|1|zlog",      "SUBB|1|zlog",      "PA|2|SUBA > zlog",
                                  "pb|2|SUBA > zlog", "PD|2|SUBA > zlog", "PC|3|pb > SUBA > zlog"};
    QTest::newRow("callers, call in a nested copybook")
        << "full"
        << "callers-closure"
        << "ERRLOG" << QStringList {"PA|1|ERRLOG", "pb|1|ERRLOG", "PC|1|ERRLOG"};
    QTest::newRow("callers, nobody") << "full"
                                     << "callers-closure"
                                     << "PA" << QStringList {};
    // Not found anywhere, ZLOG is shown by its key.
    QTest::newRow("callers, program not found")
        << "emptysource"
        << "callers-closure"
        << "zlog" << QStringList {"SUBA|1|ZLOG",      "SUBB|1|ZLOG",      "PA|2|SUBA > ZLOG",
                                  "pb|2|SUBA > ZLOG", "PD|2|SUBA > ZLOG", "PC|3|pb > SUBA > ZLOG"};
}

void TestDependencies::closures()
{
    QFETCH(QString, variant);
    QFETCH(QString, report);
    QFETCH(QString, name);
    QFETCH(QStringList, rows);
    const std::optional<Report> r = ReportFromName(report);
    QVERIFY(r);
    const ResultSet rs = graph(variant).run(*r, name, IgnoreList::defaults());
    QCOMPARE(rs.columns, (QStringList {"program", "depth", "via"}));
    QCOMPARE(joinedRows(rs), rows);
    // The depth is a number, the length of the chain.
    for (const QVariantList &row : rs.rows)
        QCOMPARE(row.value(1).toInt(), int(row.value(2).toString().split(QStringLiteral(" > ")).size()));
}

Graph TestDependencies::namedGraph(const QString &which) const
{
    const QStringList parts = which.split(QLatin1Char(' '));
    return graph("full").graph(*ReportFromName(parts[0]), parts.value(1), IgnoreList::defaults());
}

void TestDependencies::graphs_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QStringList>("nodes");
    QTest::addColumn<QStringList>("edges");
    QTest::newRow("impact-of") << "impact-of L3"
                               << QStringList {"L3:copybook:chosen", "pb:program", "L2:copybook", "PC:program",
                                               "K2:copybook",        "PA:program", "L1:copybook"}
                               << QStringList {"K2->L3[include]", "L1->L2[include]", "L2->L3[include]", "PA->L1[include]", "PC->K2[include]", "pb->L2[include]"};
    QTest::newRow("call-tree")
        << "call-tree PA" << QStringList {"PA:program:chosen",     "ERRLOG:program", "MISSX:program:missing",
                                          "MISSZ:program:missing", "SUBA:program",   "MISSY:program:missing",
                                          "SUBB:program",          "zlog:program",   "CEE3ABD:program:missing:ignored"}
        << QStringList {"PA->ERRLOG[CALL in L3]", "PA->MISSX[CALL]",  "PA->MISSZ[CALL in L3]", "PA->SUBA[CALL]",
                        "SUBA->MISSY[CALL]",       "SUBA->SUBB[CALL]", "SUBA->zlog[CALL]",       "SUBB->CEE3ABD[CALL]"};
    QTest::newRow("callers-closure") << "callers-closure ZLOG"
                                     << QStringList {"zlog:program:chosen", "SUBA:program", "SUBB:program",
                                                     "PA:program",          "pb:program",   "PD:program",
                                                     "PC:program"}
                                     << QStringList {"PA->SUBA[CALL]",   "PC->pb[CALL]",     "PD->SUBA[CALL]",
                                                     "SUBA->zlog[CALL]", "SUBB->zlog[CALL]", "pb->SUBA[CALL]"};
    QTest::newRow("unknown name") << "impact-of nope" << QStringList {"NOPE:copybook:missing:chosen"} << QStringList {};
}

void TestDependencies::callKindsAndUnresolvedCalls()
{
    // MAIN transfers to MENU and also calls it; a second XCTL goes through
    // a data name no literal resolves, and so does a CALL of MENU's.
    DependencyGraph::Builder b;
    b.addProgram(QStringLiteral("MAIN"));
    b.addProgram(QStringLiteral("MENU"));
    b.addCall(DependencyGraph::Origin::Program, QStringLiteral("MAIN"), QStringLiteral("MENU"), 5,
              QStringLiteral("XCTL"));
    b.addCall(DependencyGraph::Origin::Program, QStringLiteral("MAIN"), QStringLiteral("MENU"), 9,
              QStringLiteral("CALL"));
    b.addCall(DependencyGraph::Origin::Program, QStringLiteral("MAIN"), QStringLiteral("LOGGER"), 11,
              QStringLiteral("LINK"));
    b.addUnresolvedCall(QStringLiteral("MAIN"), QStringLiteral("CDEMO-MENU-OPT-PGMNAME(WS-OPTION)"), 7,
                        QStringLiteral("XCTL"));
    b.addUnresolvedCall(QStringLiteral("MENU"), QStringLiteral("WS-NEXT"), 3, QStringLiteral("CALL"));
    const DependencyGraph graph = b.finish();

    const Graph g = graph.graph(Report::CallTree, QStringLiteral("MAIN"), IgnoreList());
    QStringList nodes;
    for (const GraphNode &n : g.nodes)
        nodes << describeNode(n);
    nodes.sort();
    QCOMPARE(nodes, (QStringList {"CDEMO-MENU-OPT-PGMNAME(WS-OPTION): data name, not resolved, line 7:program:unresolved",
                                  "LOGGER:program:missing", "MAIN:program:chosen", "MENU:program",
                                  "WS-NEXT: data name, not resolved, line 3:program:unresolved"}));
    QCOMPARE(describeEdges(g),
             (QStringList {"MAIN->CDEMO-MENU-OPT-PGMNAME(WS-OPTION): data name, not resolved, line 7[XCTL]",
                           "MAIN->LOGGER[LINK]", "MAIN->MENU[XCTL/CALL]",
                           "MENU->WS-NEXT: data name, not resolved, line 3[CALL]"}));
    // The exports carry the kinds and mark the unresolved names.
    const QString dot = ToDot(g);
    QVERIFY2(dot.contains(QStringLiteral("label=\"XCTL/CALL\"")), qPrintable(dot));
    QVERIFY2(dot.contains(QStringLiteral("label=\"LINK\"")), qPrintable(dot));
    QVERIFY2(dot.contains(QStringLiteral("#ffe8cc")), qPrintable(dot));
    const QString mermaid = ToMermaid(g);
    QVERIFY2(mermaid.contains(QStringLiteral("|XCTL|")), qPrintable(mermaid));
    QVERIFY2(mermaid.contains(QStringLiteral(" unresolved\n")), qPrintable(mermaid));
    // The tree's rows are the programs alone, as before.
    QCOMPARE(graph.run(Report::CallTree, QStringLiteral("MAIN"), IgnoreList()).rowCount(), 2);
}

void TestDependencies::graphs()
{
    QFETCH(QString, which);
    QFETCH(QStringList, nodes);
    QFETCH(QStringList, edges);
    const Graph g = namedGraph(which);
    QStringList got;
    for (const GraphNode &n : g.nodes)
        got << describeNode(n);
    QCOMPARE(got, nodes);
    QCOMPARE(describeEdges(g), edges);
}

namespace {

// Names that are hard on both formats: quotes, backslashes, brackets, the
// characters of their own syntax, entities, non-ASCII beyond 16 bits.
Graph awkwardGraph()
{
    Graph g;
    g.title = QStringLiteral("call-tree \"Q\\");
    const QStringList names {QStringLiteral("Q\"X\\"),  QStringLiteral("<b>{x}|y"), QStringLiteral("A[1]#35;"),
                             QStringLiteral("ÄRGER-£"), QStringLiteral("A&amp;B&"), QStringLiteral("PGM-\U0001F600"),
                             QStringLiteral("end\\")};
    for (int i = 0; i < names.size(); ++i)
        g.nodes.append({names[i], i % 2 ? GraphNode::Copybook : GraphNode::Program, i == 2, i == 3, i == 0});
    g.edges = {{0, 1, {}}, {0, 2, QStringLiteral("in \"X\"|")}, {2, 3, {}}, {3, 4, {}}};
    return g;
}

Graph graphByName(const QString &which, const std::function<Graph(const QString &)> &named)
{
    return which == QLatin1String("awkward names") ? awkwardGraph() : named(which);
}

} // namespace

void TestDependencies::dotParsesBack_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("impact-of") << "impact-of L3";
    QTest::newRow("call-tree") << "call-tree PA";
    QTest::newRow("callers-closure") << "callers-closure ZLOG";
    QTest::newRow("unknown name") << "call-tree NOPE";
    QTest::newRow("awkward names") << "awkward names";
}

void TestDependencies::dotParsesBack()
{
    QFETCH(QString, which);
    const Graph g = graphByName(which, [this](const QString &w) { return namedGraph(w); });
    const QString dot = ToDot(g);
    const DotRun svg = runDot(dot, QStringLiteral("svg"), m_dir.path());
    QVERIFY2(svg.exitCode == 0, svg.err.constData());
    QVERIFY(svg.out.contains("<svg"));
    // Graphviz draws every name exactly as the report shows it.
    const DotRun json = runDot(dot, QStringLiteral("json"), m_dir.path());
    QVERIFY2(json.exitCode == 0, json.err.constData());
    QStringList expected;
    for (const GraphNode &n : g.nodes)
        expected << n.name;
    QCOMPARE(dotDrawnTexts(json.out), expected);
}

void TestDependencies::mermaid_data()
{
    dotParsesBack_data();
}

void TestDependencies::mermaid()
{
    QFETCH(QString, which);
    const Graph g = graphByName(which, [this](const QString &w) { return namedGraph(w); });
    const QString text = ToMermaid(g);
    QVERIFY(text.startsWith(QLatin1String("flowchart ")) || text.startsWith(QLatin1String("graph ")));
    // One node statement per node, whose label decodes to the name and
    // holds none of the characters that end a label or start syntax.
    static const QRegularExpression nodeLine(QStringLiteral("^  (n\\d+)\\(?\\[\"([^\"]*)\"\\]\\)?$"),
                                             QRegularExpression::MultilineOption);
    QStringList labels;
    for (auto it = nodeLine.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        QVERIFY2(!m.captured(2).contains(QRegularExpression(QStringLiteral("[\\[\\]{}|<>\\\\]"))),
                 qPrintable(m.captured(2)));
        labels << decodeMermaid(m.captured(2));
    }
    QStringList expected;
    for (const GraphNode &n : g.nodes)
        expected << n.name;
    QCOMPARE(labels, expected);
    // One arrow line per edge, between known ids.
    static const QRegularExpression arrowLine(QStringLiteral("^  n(\\d+) (-->|-\\.->)(\\|[^|\"]*\\|)? n(\\d+)$"),
                                              QRegularExpression::MultilineOption);
    int arrows = 0;
    for (auto it = arrowLine.globalMatch(text); it.hasNext(); it.next())
        ++arrows;
    QCOMPARE(arrows, g.edges.size());
}

void TestDependencies::drawingConventions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("ignored");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("dotNode"); // expected in the node's DOT statement
    QTest::addColumn<QString>("mermaidNode"); // the node's Mermaid statement
    QTest::addColumn<QString>("mermaidClasses"); // the classes it is in, in class-line order
    QTest::newRow("program") << int(GraphNode::Program) << false << false << false
                             << "shape=box, style=filled, fillcolor=\"#dbe9f6\""
                             << "n0[\"X\"]"
                             << "program";
    QTest::newRow("copybook") << int(GraphNode::Copybook) << false << false << false
                              << "shape=note, style=filled, fillcolor=\"#fff2cc\""
                              << "n0([\"X\"])"
                              << "copybook";
    QTest::newRow("missing program") << int(GraphNode::Program) << true << false << false
                                     << "shape=box, style=\"filled,dashed\", fillcolor=\"#f8d7da\""
                                     << "n0[\"X\"]"
                                     << "program missing";
    QTest::newRow("missing copybook, ignored") << int(GraphNode::Copybook) << true << true << false
                                               << "shape=note, style=\"filled,dotted\", fillcolor=\"#eeeeee\""
                                               << "n0([\"X\"])"
                                               << "copybook ignored";
    QTest::newRow("chosen") << int(GraphNode::Program) << false << false << true << "peripheries=2"
                            << "n0[\"X\"]"
                            << "program chosen";
}

void TestDependencies::drawingConventions()
{
    QFETCH(int, kind);
    QFETCH(bool, missing);
    QFETCH(bool, ignored);
    QFETCH(bool, chosen);
    QFETCH(QString, dotNode);
    QFETCH(QString, mermaidNode);
    QFETCH(QString, mermaidClasses);
    Graph g;
    g.title = QStringLiteral("t");
    g.nodes = {{QStringLiteral("X"), GraphNode::Kind(kind), missing, ignored, chosen},
               {QStringLiteral("P"), GraphNode::Program, false, false, false},
               {QStringLiteral("C"), GraphNode::Copybook, false, false, false}};
    g.edges = {{1, 0, {}}, {0, 2, {}}, {0, 1, QStringLiteral("in C")}};

    const QStringList dot = ToDot(g).split(QLatin1Char('\n'));
    const QString nodeStatement = dot.filter(QStringLiteral("n0 [label=\"X\"")).value(0);
    QVERIFY2(nodeStatement.contains(dotNode), qPrintable(nodeStatement));
    QCOMPARE(nodeStatement.contains(QLatin1String("peripheries")), chosen);
    // Arrows into copybooks (includes) are dashed, CALL arrows solid.
    QVERIFY(dot.contains(QStringLiteral("  n0 -> n2 [style=dashed];")));
    QVERIFY(dot.contains(QStringLiteral("  n0 -> n1 [label=\"in C\"];")));
    QVERIFY(dot.contains(kind == GraphNode::Copybook ? QStringLiteral("  n1 -> n0 [style=dashed];")
                                                     : QStringLiteral("  n1 -> n0;")));

    const QStringList mermaid = ToMermaid(g).split(QLatin1Char('\n'));
    QVERIFY(mermaid.contains(QStringLiteral("  ") + mermaidNode));
    QStringList classes;
    for (const QString &line : mermaid) {
        static const QRegularExpression classLine(QStringLiteral("^  class (\\S+) (\\w+)$"));
        const auto m = classLine.match(line);
        if (m.hasMatch() && m.captured(1).split(QLatin1Char(',')).contains(QLatin1String("n0")))
            classes << m.captured(2);
    }
    QCOMPARE(classes.join(QLatin1Char(' ')), mermaidClasses);
    QVERIFY(mermaid.contains(QStringLiteral("  n0 -.-> n2")));
    QVERIFY(mermaid.contains(QStringLiteral("  n0 -->|in C| n1")));
}

void TestDependencies::reportNames()
{
    const QStringList names = ReportNames();
    QCOMPARE(names,
             (QStringList {"missing-copybooks", "missing-programs", "impact-of", "callers-closure", "call-tree"}));
    for (const QString &n : names) {
        const std::optional<Report> r = ReportFromName(n);
        QVERIFY(r);
        QCOMPARE(ReportName(*r), n);
        if (ReportTakesName(*r)) {
            QCOMPARE(graph("full").graph(*r, QStringLiteral("X"), {}).nodes.size(), 1);
        } else {
            QVERIFY_THROWS_EXCEPTION(Error, graph("full").graph(*r, {}, {}));
        }
    }
    QVERIFY(!ReportFromName(QStringLiteral("impact")));
    QVERIFY(!GraphFormatFromName(QStringLiteral("svg")));
    QCOMPARE(GraphFormatFromName(QStringLiteral("DOT")), GraphFormat::Dot);
}

void TestDependencies::loadRefusesForeignDatabase()
{
    const QString file = m_dir.filePath(QStringLiteral("foreign.db"));
    QVERIFY(execSql(file, {sql::kCreateCopytable}));
    // Read-only without the check OpenSqliteForReading makes: the load must
    // refuse the file on its own.
    ConnectionParams params;
    params.protocol = Protocol::Sqlite;
    params.database = file;
    params.readOnly = true;
    Database db;
    db.setParams(params);
    db.open();
    try {
        DependencyGraph::load(db);
        QFAIL("a database without coboltable was read");
    } catch (const Error &e) {
        QVERIFY2(e.text().contains(file) && e.text().contains(QLatin1String("coboltable")), qPrintable(e.text()));
    }
}

void TestDependencies::gridFindsWhatTheReportsFind_data()
{
    // A name as a row stores it, in the column of a CALL target or of a
    // COPY, and the file the grid must open for it: the one the dependency
    // reports count the name as found by ("" where they call it missing).
    // Files: programs S1, "Q R" (a blank in its file name) and MAIN, and
    // copybooks CUSTREC, "CPY." and one whose name holds U+FFFD.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("copybook");
    QTest::addColumn<QString>("file");
    const QString fffd = QStringLiteral("X\uFFFDY");
    QTest::newRow("call: quote and text the line rule kept") << "S1' END-I" << false << "S1";
    QTest::newRow("call: quoted") << "'S1'" << false << "S1";
    QTest::newRow("call: double quotes, sequence number") << "\"S1\" 000100" << false << "S1";
    QTest::newRow("call: tab before the sequence number") << "S1\t000100" << false << "S1";
    QTest::newRow("call: sequence number") << "S1      00004100" << false << "S1";
    QTest::newRow("call: lower case, blanks around") << "  s1  " << false << "S1";
    QTest::newRow("call: first word of a file name with a blank") << "Q" << false << "";
    // A CALL target is its first word, also where the whole of it would
    // name a program found.
    QTest::newRow("call: a file name with a blank, whole") << "q r" << false << "";
    QTest::newRow("call: trailing dot") << "S1." << false << "";
    QTest::newRow("copy: sequence number") << "CUSTREC     00012300" << true << "CUSTREC";
    QTest::newRow("copy: lower case") << "custrec" << true << "CUSTREC";
    QTest::newRow("copy: quoted") << "'CUSTREC'" << true << "CUSTREC";
    QTest::newRow("copy: trailing dot") << "CUSTREC." << true << "";
    QTest::newRow("copy: a name ending in a dot") << "cpy." << true << "CPY.";
    QTest::newRow("copy: U+FFFD") << QStringLiteral("x\uFFFDy 000100") << true << fffd;
    QTest::newRow("copy: U+FFFD alone") << QStringLiteral("\uFFFD") << true << "";
}

void TestDependencies::gridFindsWhatTheReportsFind()
{
    QFETCH(QString, name);
    QFETCH(bool, copybook);
    QFETCH(QString, file);
    const QString path =
        m_dir.filePath(QStringLiteral("lookup-%1.db")
                           .arg(QTest::currentDataTag())
                           .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9./-]")), QStringLiteral("_")));
    {
        Database db;
        OpenSqliteFile(db, path);
        QSqlQuery src = db.prepare(sql::kInsertSourcefile);
        const QString programs[] = {QStringLiteral("S1"), QStringLiteral("Q R"), QStringLiteral("MAIN")};
        for (const QString &p : programs) {
            bindAll(src, {{"pname", p},
                          {"ppath", "/src/" + p + ".cbl"},
                          {"pkind", sql::kSourceKindProgram},
                          {"pbytes", 80}});
            db.execPrepared(src);
        }
        QSqlQuery cat = db.prepare(sql::kInsertCopytable);
        const QString copybooks[] = {QStringLiteral("CUSTREC"), QStringLiteral("CPY."), QStringLiteral("X\uFFFDY")};
        for (const QString &c : copybooks) {
            bindAll(src, {{"pname", c},
                          {"ppath", "/src/" + c + ".cpy"},
                          {"pkind", sql::kSourceKindCopybook},
                          {"pbytes", 80}});
            db.execPrepared(src);
            bindAll(cat, {{"pcopy", c}});
            db.execPrepared(cat);
        }
        if (copybook) {
            QSqlQuery copy = db.prepare(sql::kInsertCoboltable);
            bindAll(copy, {{"ppro", "MAIN"}, {"pcpy", name}, {"pline", 1}, {"ptyp", "COPY"}});
            db.execPrepared(copy);
        } else {
            QSqlQuery call = db.prepare(sql::kInsertCobolsubs);
            bindAll(call, {{"pprog", "MAIN"}, {"psub", name}, {"pline", 1}});
            db.execPrepared(call);
        }
        db.commit();
    }
    Database db;
    OpenSqliteForReading(db, path);
    const DependencyGraph g = DependencyGraph::load(db);
    const ResultSet missing = copybook ? g.missingCopybooks({}) : g.missingPrograms({});
    QCOMPARE(missing.rowCount(), file.isEmpty() ? 1 : 0);

    const grid::SourceFiles files = grid::SourceFiles::load(db);
    QStringList found;
    const grid::SourceKind kind = copybook ? grid::SourceKind::Copybook : grid::SourceKind::Program;
    for (const grid::SourceFile &f : files.find(name, kind, grid::NameUse::Referenced))
        found << f.name;
    QCOMPARE(found, file.isEmpty() ? QStringList() : QStringList {file});
}

QTEST_GUILESS_MAIN(TestDependencies)
#include "tst_dependencies.moc"
