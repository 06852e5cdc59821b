// The report catalogue against every place a user reads the reports from:
// `trellant-cli report --help`, the manual page, the bash completion and
// the README. A report added to the catalogue and forgotten in one of
// them, or left in one after it is gone, fails here.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "CliRunner.h"
#include "ReportFixture.h"
#include "reports/Catalogue.h"
#include "reports/Dependencies.h"

using namespace trellant;

namespace {

QString sourceFile(const QString &relative)
{
    QFile f(QStringLiteral(TRELLANT_SOURCE_DIR "/") + relative);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QStringList catalogueSynopses()
{
    QStringList out;
    for (const catalogue::Report &r : catalogue::Reports())
        out << r.synopsis();
    return out;
}

// "copybooks-of PROGRAM" for each entry of the usage's list of views.
QStringList helpSynopses(const QString &help)
{
    QStringList out;
    const qsizetype start = help.indexOf(QStringLiteral("\nViews:\n"));
    if (start < 0)
        return out;
    const qsizetype end = help.indexOf(QStringLiteral("\n\n"), start + 1);
    const QStringList lines = help.mid(start + 8, end - start - 8).split(QLatin1Char('\n'));
    static const QRegularExpression entry(QStringLiteral("^  ([a-z][a-z-]*)( [A-Z]+)?( |$)"));
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = entry.match(line);
        if (m.hasMatch())
            out << m.captured(1) + m.captured(2);
    }
    return out;
}

// The entries of the manual's VIEWS section: ".BI name\-x " ARG"" or
// ".B name\-x" after each ".TP".
QStringList manSynopses(const QString &page)
{
    QStringList out;
    const qsizetype start = page.indexOf(QStringLiteral("\n.SH VIEWS\n"));
    if (start < 0)
        return out;
    const qsizetype end = page.indexOf(QStringLiteral("\n.SH "), start + 1);
    const QStringList lines = page.mid(start, end - start).split(QLatin1Char('\n'));
    static const QRegularExpression entry(QStringLiteral("^\\.BI? ([a-z\\\\-]+)(?: \" ([A-Z]+)\")?$"));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines.at(i) != QLatin1String(".TP"))
            continue;
        const QRegularExpressionMatch m = entry.match(lines.at(i + 1));
        if (!m.hasMatch()) {
            out << QStringLiteral("unreadable entry: ") + lines.at(i + 1);
            continue;
        }
        QString name = m.captured(1);
        name.replace(QStringLiteral("\\-"), QStringLiteral("-"));
        out << (m.captured(2).isEmpty() ? name : name + QLatin1Char(' ') + m.captured(2));
    }
    return out;
}

// The words of the completion's `local views="..."`.
QStringList completionNames(const QString &script)
{
    static const QRegularExpression views(QStringLiteral("local views=\"([^\"]*)\""));
    const QRegularExpressionMatch m = views.match(script);
    if (!m.hasMatch())
        return {};
    return m.captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

} // namespace

class TestCatalogue : public QObject {
    Q_OBJECT

private slots:
    void entriesAreWellFormed();
    void listsAgree_data();
    void listsAgree();
    void readmeNamesEveryReport();
    void optionErrorsNameTheReports_data();
    void optionErrorsNameTheReports();
    void uncalledPrograms_data();
    void uncalledPrograms();
    void uncalledProgramsFromTheCommandLine();
};

// What the command line relies on when it runs an entry.
void TestCatalogue::entriesAreWellFormed()
{
    QSet<QString> seen;
    for (const catalogue::Report &r : catalogue::Reports()) {
        const QString name = QString::fromLatin1(r.name);
        QVERIFY2(!seen.contains(name), qPrintable(name + " twice"));
        seen.insert(name);
        QCOMPARE(catalogue::FindReport(name), &r);
        QVERIFY2(r.run, qPrintable(name));
        // A drawing is of the name asked about.
        QVERIFY2(!r.draws || r.takesName(), qPrintable(name));
        // The usage's columns: synopsis up to 26, summary lines up to 50.
        QVERIFY2(r.synopsis().size() <= 26, qPrintable(name));
        for (const QString &line : QString::fromLatin1(r.summary).split(QLatin1Char('\n')))
            QVERIFY2(!line.isEmpty() && line.size() <= 50, qPrintable(name + ": " + line));
    }
    // The dependency graph names its reports in the drawings' titles; they
    // are the names the command line takes.
    for (const QString &name : deps::ReportNames())
        QVERIFY2(catalogue::FindReport(name), qPrintable(name + " is not a report of the catalogue"));
    QCOMPARE(catalogue::FindReport(QStringLiteral("copybooks")), nullptr);
    QCOMPARE(catalogue::FindReport(QStringLiteral("COPYBOOKS-OF")), nullptr);
}

void TestCatalogue::listsAgree_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("expected");

    const testsupport::CliRun help = testsupport::runCli({QStringLiteral("report"), QStringLiteral("--help")});
    QCOMPARE(help.code, 0);
    const QString page = sourceFile(QStringLiteral("packaging/trellant-cli.1"));
    QVERIFY(!page.isEmpty());
    const QString completion = sourceFile(QStringLiteral("packaging/trellant-cli.bash"));
    QVERIFY(!completion.isEmpty());

    QTest::newRow("report --help") << helpSynopses(help.out) << catalogueSynopses();
    QTest::newRow("manual page") << manSynopses(page) << catalogueSynopses();
    QTest::newRow("bash completion") << completionNames(completion) << catalogue::ReportNames();
}

// The same reports, in the same order, each with its NAME where it takes one.
void TestCatalogue::listsAgree()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, expected);
    for (const QString &e : expected)
        QVERIFY2(listed.contains(e), qPrintable(e + " is missing"));
    for (const QString &l : listed)
        QVERIFY2(expected.contains(l), qPrintable(l + " is not a report of the catalogue"));
    QCOMPARE(listed, expected);
}

void TestCatalogue::readmeNamesEveryReport()
{
    QString readme = sourceFile(QStringLiteral("README.md"));
    QVERIFY(!readme.isEmpty());
    readme.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    for (const QString &synopsis : catalogueSynopses())
        QVERIFY2(readme.contains(QLatin1Char('`') + synopsis + QLatin1Char('`')), qPrintable(synopsis));
}

// The usage errors that say which reports an option goes with are made from
// the catalogue; with the reports of today they read as they always did.
void TestCatalogue::optionErrorsNameTheReports_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("a drawing") << QStringList {"line-counts", "--format", "dot"}
                               << "--format dot goes with impact-of, callers-closure, call-tree, started-by, "
                                  "steps-of and users-of";
    QTest::newRow("the ignore list") << QStringList {"impact-of", "X", "--ignore", "Y*"}
                                     << "--ignore and --no-ignore go with missing-copybooks and missing-programs";
    QTest::newRow("all calls") << QStringList {"unresolved-calls", "--all-calls"}
                               << "--all-calls goes with subprograms-of, callers-of and the dependency reports";
}

void TestCatalogue::optionErrorsNameTheReports()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const testsupport::CliRun run = testsupport::runCli(QStringList {QStringLiteral("report")} + args);
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.startsWith(QStringLiteral("trellant-cli: ") + message + QLatin1Char('\n')),
             qPrintable(run.err.left(200)));
}

// The report added through the catalogue alone: programs found that no
// other program calls.
void TestCatalogue::uncalledPrograms_data()
{
    QTest::addColumn<QStringList>("found"); // programs found
    QTest::addColumn<QStringList>("includes"); // "PROGRAM<COPYBOOK"
    QTest::addColumn<QStringList>("calls"); // "FROM>TARGET", FROM a copybook when it begins with "cpy "
    QTest::addColumn<QStringList>("rows"); // "program|calls"

    QTest::newRow("a caller and the program it calls")
        << QStringList {"A", "B"} << QStringList {} << QStringList {"A>B"} << QStringList {"A|1"};
    QTest::newRow("a call written in an included copybook")
        << QStringList {"P", "Q"} << QStringList {"P<CALLS"} << QStringList {"cpy CALLS>Q"} << QStringList {"P|1"};
    QTest::newRow("a program that calls only itself")
        << QStringList {"R"} << QStringList {} << QStringList {"R>R"} << QStringList {"R|1"};
    QTest::newRow("two programs that call each other")
        << QStringList {"A", "B"} << QStringList {} << QStringList {"A>B", "B>A"} << QStringList {};
    QTest::newRow("a missing target is no row, a call of it counts")
        << QStringList {"A"} << QStringList {} << QStringList {"A>GONE", "A>GONE", "A>ALSO"} << QStringList {"A|2"};
    QTest::newRow("called by key: first word, any case")
        << QStringList {"SubA", "main"} << QStringList {} << QStringList {"main>SUBA 000120"} << QStringList {"main|1"};
    QTest::newRow("ordered by key, shown as found") << QStringList {"zeta", "Alpha", "beta"} << QStringList {}
                                                    << QStringList {} << QStringList {"Alpha|0", "beta|0", "zeta|0"};
    QTest::newRow("no programs") << QStringList {} << QStringList {} << QStringList {} << QStringList {};
}

void TestCatalogue::uncalledPrograms()
{
    QFETCH(QStringList, found);
    QFETCH(QStringList, includes);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, rows);
    using deps::DependencyGraph;
    DependencyGraph::Builder b;
    for (const QString &p : found)
        b.addProgram(p);
    qint64 line = 0;
    for (const QString &i : includes)
        b.addInclude(DependencyGraph::Origin::Program, i.section(QLatin1Char('<'), 0, 0),
                     i.section(QLatin1Char('<'), 1), ++line);
    for (QString c : calls) {
        const bool inCopybook = c.startsWith(QLatin1String("cpy "));
        if (inCopybook)
            c = c.mid(4);
        b.addCall(inCopybook ? DependencyGraph::Origin::Copybook : DependencyGraph::Origin::Program,
                  c.section(QLatin1Char('>'), 0, 0), c.section(QLatin1Char('>'), 1), ++line);
    }
    const ResultSet rs = b.finish().uncalledPrograms();
    QCOMPARE(rs.columns, (QStringList {"program", "calls"}));
    QStringList got;
    for (const QVariantList &row : rs.rows)
        got << row.at(0).toString() + QLatin1Char('|') + row.at(1).toString();
    QCOMPARE(got, rows);
}

// Through the command line: the catalogue's entry takes --all-calls, no
// NAME and no drawing. In the report tree no program calls another.
void TestCatalogue::uncalledProgramsFromTheCommandLine()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tree = dir.filePath(QStringLiteral("tree"));
    QVERIFY(testsupport::writeReportTree(tree));
    const QString db = dir.filePath(QStringLiteral("x.db"));
    const testsupport::CliRun rebuild = testsupport::runCli({"rebuild", tree, "--db", db, "--quiet"});
    QVERIFY2(rebuild.code == 0, qPrintable(rebuild.err));

    const QString expected = QStringLiteral("program,calls\r\nNOCALL,0\r\nPROG1,1\r\nprog2,2\r\n");
    for (const QStringList &extra : {QStringList {}, QStringList {"--all-calls"}}) {
        const testsupport::CliRun run =
            testsupport::runCli(QStringList {"report", "uncalled-programs", "--db", db, "--format", "csv"} + extra);
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(run.out, expected);
        QCOMPARE(run.err, QStringLiteral("3 rows selected\n"));
    }
    const testsupport::CliRun named = testsupport::runCli({"report", "uncalled-programs", "PROG1", "--db", db});
    QCOMPARE(named.code, 2);
    QVERIFY2(named.err.startsWith(QStringLiteral("trellant-cli: unexpected argument \"PROG1\"\n")),
             qPrintable(named.err));
    const testsupport::CliRun drawn =
        testsupport::runCli({"report", "uncalled-programs", "--db", db, "--format", "mermaid"});
    QCOMPARE(drawn.code, 2);
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
