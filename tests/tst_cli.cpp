// trellant-cli end to end, as a script or a nightly job would run it: usage
// and errors, names no terminal should see raw, the reports against the core
// views, and what readers see when a rebuild does not finish. Every case runs
// on small trees the test writes; a few run once more on the shared corpus
// when it is beside this checkout, and only those rows skip without it.
#include <QtTest>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <tuple>

#include "ByteNames.h"
#include "CliRunner.h"
#include "DbPeek.h"
#include "PipelineSupport.h"
#include "ReportFixture.h"
#include "TempHome.h"
#include "TestFiles.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "inventory/SourceInventory.h"
#include "inventory/SourcePatterns.h"
#include "reports/GridText.h"
#include "reports/Views.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace testsupport;
using namespace trellant;

namespace {

// The kinds the search lists after the programs and copybooks, by title.
const std::vector<std::pair<QString, QString>> kOtherKinds {{kJobKind, QStringLiteral("Jobs")},
                                                            {kProcedureKind, QStringLiteral("Procedures")},
                                                            {kControlCardKind, QStringLiteral("Control cards")},
                                                            {kDefinitionKind, QStringLiteral("Definitions")}};
// Their lines for a tree that has none of them.
const QStringList kNoOtherKinds {"Jobs found: 0", "Procedures found: 0", "Control cards found: 0",
                                 "Definitions found: 0"};

// Reason given by the corpus rows when they skip: treeNamed() returns an empty path for "carddemo"
// without the corpus, and each test that takes a tree checks for that before it runs anything.
const char *const kNoCorpus = "the shared corpus is not beside this checkout";

// Text meant for a terminal: nothing below a space but the line ends,
// no DEL, no C1 control.
bool terminalSafe(const QString &text)
{
    // Works on UTF-16 units. A tab or a carriage return fails as well, since the line feed is the
    // one control accepted; a letter such as U+00E9 passes because it lies above the C1 range,
    // while U+009B inside that range fails.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n') || u == 0x7F || (u >= 0x80 && u <= 0x9F))
            return false;
    }
    return true;
}

// Copies a folder with everything below it, hidden entries included. Each target path is `to` plus
// what follows `from` in the source path, so for "/c/carddemo" the entry "/c/carddemo/app/X.cbl"
// lands at `to` + "/app/X.cbl". Give `from` without a trailing slash: the remainder has to begin
// with one.
bool copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    // Folders are listed along with files so that the loop can make them with mkpath(); a file
    // copy does not create its parent folder, and an empty folder would otherwise be lost.
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + src.mid(from.size());
        if (it.fileInfo().isDir()) {
            QDir().mkpath(dst);
        } else if (!QFile::copy(src, dst)) {
            // QFile::copy() does not overwrite, so a target that already holds a file of the same
            // name ends the copy with false, leaving what was copied up to then.
            return false;
        }
    }
    return true;
}

// SHA-256 over the file's whole content. reportsNeverWrite() takes it before and after the
// reports, so a single changed byte is noticed, even one that leaves the tables looking the same.
QByteArray digest(const QString &path)
{
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256);
}

// The line totals of a line-count report, blanks squeezed.
QStringList totalsIn(const QString &text)
{
    // The colon is part of each heading looked for, so "Programs found: 6" is not mistaken for a
    // total. Squeezing the blanks turns padded columns such as "Programs:   12    9" into
    // "Programs: 12 9", the form reportLineCountTotals() builds from the fixture's figures.
    QStringList found;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.simplified();
        if (line.startsWith(QLatin1String("Programs:")) || line.startsWith(QLatin1String("Copybooks:")) ||
            line.startsWith(QLatin1String("TOTAL COUNT:")))
            found << line;
    }
    return found;
}

// Numbers as text with `separator` between them: "|" gives the form sqlRows() returns a row in, a
// blank gives the form totalsIn() leaves. An empty list gives an empty string.
QString joined(const QList<qint64> &figures, const QString &separator)
{
    QStringList parts;
    for (qint64 f : figures)
        parts << QString::number(f);
    return parts.join(separator);
}

} // namespace

// QtTest calls initTestCase() first and then the private slots in the order declared, each once
// per row of its _data function. The trees and databases built at the start are shared: tests read
// them, or copy a database before locking it, and put their own results under other names in
// m_dir. A test that changed m_db or m_reportDb would alter the outcome of those after it.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    // Usage and errors.
    void usageErrors_data();
    void usageErrors();
    void runErrors_data();
    void runErrors();
    void nameAfterDoubleDash();
    void csvFormulaCells();
    void databaseNamesAreFiles_data();
    void databaseNamesAreFiles();
    void undecodableAndControlNames();
    void startDirectoryNotUtf8();

    // Search and rebuild, on the report tree and on the corpus.
    void searchFormats_data();
    void searchFormats();
    void sourcePatterns_data();
    void sourcePatterns();
    void rebuildReadsTheKindsGiven();
    void rebuildFillsTables_data();
    void rebuildFillsTables();
    void rebuildTellsWhereNameTooLong();
    void rebuildTellsReadingProblems();
    void includeBombStaysLinear();
    void rebuildDefaultsToWindowDatabase_data();
    void rebuildDefaultsToWindowDatabase();
    void rebuildRefusesBadDatabase_data();
    void rebuildRefusesBadDatabase();

    // Reports on the report tree, against the core's views.
    void reportMatchesCoreViews_data();
    void reportMatchesCoreViews();
    void reportLineCountTotals();
    void reportLineCountsMissing();
    void reportUsage_data();
    void reportUsage();
    void reportMissingDatabase();

    // Rebuilds that do not finish, and reading that never writes.
    void killedRebuildIsReported();
    void dataSetFollowedFromJobsAndDefinitions();
    void secondRebuildOfAFileIsRefused();
    void reportsDuringRebuildSeeOneEstate();
    void reportsNeverWrite_data();
    void reportsNeverWrite();
    void endlessLineUnderMemoryLimit();

    // The dependency reports.
    void dependencyReports_data();
    void dependencyReports();
    void dependencyGraphs_data();
    void dependencyGraphs();
    void allCallsReports_data();
    void allCallsReports();
    void allCallsNeedTheirTables();
    void oddNamesShownAlike_data();
    void oddNamesShownAlike();

    // What a nightly job needs: a quiet log, a wait for another program's
    // lock, and a typo told apart from an empty answer.
    void quietLeavesOnlyWarnings_data();
    void quietLeavesOnlyWarnings();
    void quietKeepsWarnings();
    void busyTimeoutBoundsTheWait_data();
    void busyTimeoutBoundsTheWait();
    void busyTimeoutOutlastsALock();
    void unknownNameExitsThree_data();
    void unknownNameExitsThree();
    void jsonKeysInColumnOrder();

private:
    // The tree of the dependency reports, rebuilt once; empty when that failed.
    QString depsDatabase();
    // Writes `files` (path below the tree -> text) into a tree called
    // `name`, rebuilds it once into name.db and returns that file; empty
    // when that failed.
    QString fixtureDatabase(const QString &name, const QList<QPair<QString, QByteArray>> &files);
    // A small CICS estate whose calls only the statement-level reading sees.
    QString allCallsDatabase();
    QString placeholders(QString arg) const;
    // The report tree, or the copy of the corpus (empty without it).
    QString treeNamed(const QString &tree) const;
    // Rows for the tests that need only a tree and the number of its copybooks: `tree` goes to
    // treeNamed(), `catalogue` is compared with the row count of copytable.
    void addTreeRows();

    // Holds the trees and databases that outlive a single test, and is removed with the test
    // object. As one folder serves them all, two tests must not choose the same tree or database
    // name unless they mean to share it.
    QTemporaryDir m_dir;
    QString m_src; // names a spreadsheet or an option parser could take for something else
    QString m_db; // rebuilt from m_src with line counts
    QString m_reportTree; // see ReportFixture.h
    QString m_reportDb; // rebuilt from it by the core, with line counts
    QString m_reportUncounted; // the same without
    QString m_jobTree; // two programs, a used and an unused copybook
    QString m_carddemo; // a copy of the shared corpus, empty without it
};

// Builds what the other tests share; when a check here fails, QtTest runs none of them. The small
// tree is rebuilt by the command line itself, the report tree by the core, so that the report
// tests have a database that does not depend on the rebuild command.
void TestCli::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Names beginning with the characters that make a spreadsheet formula
    // and a CALL name beginning with a dash.
    m_src = m_dir.filePath(QStringLiteral("src"));
    QVERIFY(writeFile(m_src + "/PROG1.CBL", "       COPY CUSTREC.\n       CALL 'SUBA'.\n"));
    QVERIFY(writeFile(m_src + "/=CALC.CBL", "       CALL '-RUN'.\n       CALL '@X'.\n"));
    // The called name looks like an option, which is what the "--" separator and the hint about it
    // are tried with: `callers-of -NOT` is a usage error, `callers-of -- -NOT` finds this line.
    QVERIFY(writeFile(m_src + "/DASH.CBL", "       CALL '-NOT'.\n"));
    QVERIFY(writeFile(m_src + "/lib/CUSTREC.cpy", "       01 C.\n"));
    m_db = m_dir.filePath(QStringLiteral("fixture.db"));
    // Line counts are asked for because csvFormulaCells() and the quiet test run line-counts on
    // this database; without them that report ends in an error.
    const CliRun r = runCli({"rebuild", m_src, "--db", m_db, "--count-lines"});
    QVERIFY2(r.code == 0, qPrintable(r.err));

    m_reportTree = m_dir.filePath(QStringLiteral("report"));
    QVERIFY(writeReportTree(m_reportTree));
    const SourceLists lists = FindSourceFiles(m_reportTree);
    // Checks the files found against the fixture's own figures first, so that a difference in the
    // search shows up here and not as a puzzling row count in a later report test.
    QCOMPARE(lists.programs().size(), fixture::kProgramFiles);
    QCOMPARE(lists.copybooks().size(), fixture::kCopybookFiles);
    m_reportDb = m_dir.filePath(QStringLiteral("report-counted.db"));
    // The last argument turns line counting on. The same file lists go into both databases, so the
    // counted and the uncounted one differ in the line counts alone.
    QCOMPARE(rebuildInto(m_reportDb, lists.programs(), lists.copybooks(), true), QStringList());
    m_reportUncounted = m_dir.filePath(QStringLiteral("report-uncounted.db"));
    QCOMPARE(rebuildInto(m_reportUncounted, lists.programs(), lists.copybooks(), false), QStringList());

    m_jobTree = m_dir.filePath(QStringLiteral("job"));
    // PROG1 copies CUSTREC, which has a file; PROG2 copies DATEUTL, which has none; no program
    // copies UNUSED. The answer of unused-copybooks on this tree is therefore the single row
    // UNUSED, which the tests of interrupted rebuilds rely on.
    QVERIFY(writeFile(m_jobTree + "/PROG1.CBL", "       COPY CUSTREC.\n       CALL 'SUBA' USING X.\n"));
    QVERIFY(writeFile(m_jobTree + "/PROG2.CBL", "       COPY DATEUTL.\n"));
    QVERIFY(writeFile(m_jobTree + "/lib/CUSTREC.cpy", "       01 CUST-REC.\n"));
    QVERIFY(writeFile(m_jobTree + "/lib/UNUSED.cpy", "       01 X.\n"));

    const QString corpus = QStringLiteral(TRELLANT_CORPUS_DIR) + QStringLiteral("/carddemo");
    // The corpus is optional. Without it m_carddemo stays empty, and that is the signal the
    // "carddemo" rows skip on. With it, the tests work on the copy below m_dir and leave the
    // shared folder alone.
    if (QFileInfo(corpus).isDir()) {
        m_carddemo = m_dir.filePath(QStringLiteral("carddemo"));
        QVERIFY(copyTree(corpus, m_carddemo));
    }
}

// @SRC@: the small tree; @DB@: its database; @DIR@: a folder.
QString TestCli::placeholders(QString arg) const
{
    // `arg` is taken by value, so replacing in place does not touch the caller's string. Text
    // without a marker comes back as it was, which lets the data tables mix markers and plain
    // arguments freely.
    return arg.replace(QLatin1String("@SRC@"), m_src)
        .replace(QLatin1String("@DB@"), m_db)
        .replace(QLatin1String("@DIR@"), m_dir.path());
}

QString TestCli::treeNamed(const QString &tree) const
{
    // Any name but "carddemo" gives the report tree, so a misspelt tree name in a data table would
    // run on that tree and not skip.
    return tree == QLatin1String("carddemo") ? m_carddemo : m_reportTree;
}

// ---------------------------------------------------------------- usage and errors

void TestCli::usageErrors_data()
{
    // Arguments, exit code and, where it matters, the start of the error text. An empty message
    // means that only the code and the usage text are checked for that row.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message"); // in the error, when given
    QTest::newRow("no command") << QStringList() << 2 << "";
    QTest::newRow("unknown command") << QStringList {"frobnicate"} << 2 << "";
    QTest::newRow("unknown option") << QStringList {"search", "/tmp", "--colour"} << 2
                                    << "unknown option --colour; put -- before a START_DIR that begins with -";
    QTest::newRow("missing start dir") << QStringList {"rebuild"} << 2 << "";
    QTest::newRow("extra argument") << QStringList {"search", "/a", "/b"} << 2 << "";
    QTest::newRow("bad format") << QStringList {"search", "/tmp", "--format", "xml"} << 2 << "";
    // Help that was asked for ends with 0 and goes to standard output, unlike the usage text after
    // a mistake. The four help rows cover the spellings --help, -h and -help, with and without a
    // command.
    QTest::newRow("help") << QStringList {"--help"} << 0 << "";
    QTest::newRow("command help") << QStringList {"rebuild", "--help"} << 0 << "";
    QTest::newRow("search help") << QStringList {"search", "-h"} << 0 << "";
    QTest::newRow("report help") << QStringList {"report", "-help"} << 0 << "";
    // A NAME that begins with a dash was taken for a bundle of one-letter
    // options ("Unknown options: N, O, T").
    QTest::newRow("name begins with a dash") << QStringList {"report", "callers-of", "-NOT", "--db", "@DB@"} << 2
                                             << "unknown option -NOT; put -- before a NAME that begins with -";
    QTest::newRow("start dir begins with a dash")
        << QStringList {"search", "-src"} << 2 << "unknown option -src; put -- before a START_DIR that begins with -";
    // The message names the option without its value: "-colour", not "-colour=red". The semicolon
    // in the expected text makes sure that the name ends there.
    QTest::newRow("option with a value") << QStringList {"rebuild", "@SRC@", "-colour=red"} << 2
                                         << "unknown option -colour;";
    QTest::newRow("empty --db, rebuild") << QStringList {"rebuild", "@SRC@", "--db", ""} << 2
                                         << "--db needs a file name";
    QTest::newRow("empty --db, report") << QStringList {"report", "line-counts", "--db", ""} << 2
                                        << "--db needs a file name";
    // The same empty value written with "=" in one argument. It must be told apart from a --db
    // that was not given, which stands for the default database.
    QTest::newRow("empty --db=, report") << QStringList {"report", "unused-copybooks", "--db="} << 2
                                         << "--db needs a file name";
    // "-1" begins with a dash but has to be taken as the value of --busy-timeout: the error
    // expected is about the number of seconds, not about an unknown option -1.
    QTest::newRow("negative busy timeout, report")
        << QStringList {"report", "line-counts", "--db", "@DB@", "--busy-timeout", "-1"} << 2
        << "--busy-timeout needs a number of seconds from 0 up";
    QTest::newRow("busy timeout not a number, rebuild")
        << QStringList {"rebuild", "@SRC@", "--db", "@DB@", "--busy-timeout", "soon"} << 2
        << "--busy-timeout needs a number of seconds from 0 up";
    QTest::newRow("raw CSV without CSV") << QStringList {"report", "line-counts", "--db", "@DB@", "--raw-csv"} << 2
                                         << "--raw-csv goes with --format csv";
}

// Runs one row and checks that the usage text went to the right stream. The error line has to come
// before the usage, since it is compared with the very beginning of standard error.
void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    for (QString &a : args)
        a = placeholders(a);
    const CliRun r = runCli(args);
    QCOMPARE(r.code, code);
    // Help goes to standard output with code 0, and the usage after a mistake to standard error.
    // The reference binds to a member of `r`, so it stays valid while `r` lives.
    const QString &usage = code == 0 ? r.out : r.err;
    QVERIFY(usage.contains(QStringLiteral("Usage: trellant-cli")));
    QVERIFY2(usage.contains(QStringLiteral("\"--\" ends the options")), qPrintable(usage));
    if (!message.isEmpty())
        QVERIFY2(r.err.startsWith(QStringLiteral("trellant-cli: ") + message), qPrintable(r.err));
}

// Errors of a run (exit 1): the text names what is at fault, readably.
void TestCli::runErrors_data()
{
    // The messages carry the same markers as the arguments, since paths under the temporary folder
    // are known only at run time. Control characters are expected spelled out: the ESC byte as the
    // four characters \x1B, the newline as the two characters \n.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("rebuild into a folder")
        << QStringList {"rebuild", "@SRC@", "--db", "@DIR@"} << "The database file @DIR@ is a folder, not a file.";
    QTest::newRow("report from a folder")
        << QStringList {"report", "line-counts", "--db", "@DIR@"} << "The database file @DIR@ is a folder, not a file.";
    QTest::newRow("escape sequence in a start dir")
        << QStringList {"search", "@DIR@/no\x1B[2Jsuch"} << "The start directory @DIR@/no\\x1B[2Jsuch does not exist";
    QTest::newRow("newline in a database name") << QStringList {"report", "line-counts", "--db", "@DIR@/a\nb.db"}
                                                << "The database file @DIR@/a\\nb.db does not exist";
}

// A run error is exactly one line with no usage text after it. The count of line ends also catches
// a name printed raw: "a\nb.db" unescaped would make two lines of the message.
void TestCli::runErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    for (QString &a : args)
        a = placeholders(a);
    const CliRun r = runCli(args);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith(QStringLiteral("trellant-cli: ") + placeholders(message)), qPrintable(r.err));
    QVERIFY2(terminalSafe(r.err), qPrintable(r.err));
    QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
}

// After "--" the argument -NOT is read as the NAME, though options came before it. Columns are
// padded to their widest cell plus two blanks, so "DASH" is followed by three blanks to match the
// width of "program" and then the two of the gap.
void TestCli::nameAfterDoubleDash()
{
    const CliRun r = runCli({"report", "callers-of", "--db", m_db, "--", "-NOT"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("program  subroutine  codeline\n"
                                   "DASH     -NOT        1\n"));
    QCOMPARE(r.err, QStringLiteral("1 rows selected\n"));
}

// CSV cells that a spreadsheet would run as formulas get a leading "'";
// --raw-csv and JSON give the values unchanged; numbers never change.
void TestCli::csvFormulaCells()
{
    // Both names in each row begin with a character that needs the quote, while the line numbers 1
    // and 2 are written bare. The rows come in the order of the calls in the source.
    const CliRun csv = runCli({"report", "subprograms-of", "=CALC", "--db", m_db, "--format", "csv"});
    QCOMPARE(csv.code, 0);
    QCOMPARE(csv.out, QStringLiteral("program,subroutine,codeline\r\n'=CALC,'-RUN,1\r\n'=CALC,'@X,2\r\n"));
    const CliRun raw = runCli({"report", "subprograms-of", "=CALC", "--db", m_db, "--format", "csv", "--raw-csv"});
    QCOMPARE(raw.code, 0);
    QCOMPARE(raw.out, QStringLiteral("program,subroutine,codeline\r\n=CALC,-RUN,1\r\n=CALC,@X,2\r\n"));
    const CliRun json = runCli({"report", "subprograms-of", "=CALC", "--db", m_db, "--format", "json"});
    QCOMPARE(json.code, 0);
    const QJsonArray rows = QJsonDocument::fromJson(json.out.toUtf8()).array();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).toObject().value("program").toString(), QStringLiteral("=CALC"));
    QCOMPARE(rows.at(0).toObject().value("subroutine").toString(), QStringLiteral("-RUN"));

    // The two lines of =CALC are both code, hence total 2, code 2, comment 0, blank 0. Only the
    // name gets the quote; the figures must stay numbers for a spreadsheet to add up.
    const CliRun lines = runCli({"report", "line-counts", "--db", m_db, "--format", "csv"});
    QCOMPARE(lines.code, 0);
    QVERIFY2(lines.out.contains(QStringLiteral("\r\n'=CALC,2,2,0,0,program\r\n")), qPrintable(lines.out));
}

// A --db value is a file name, never one of SQLite's special names: the
// rebuild writes a file of that name in the current folder, and a report
// reads it back.
void TestCli::databaseNamesAreFiles_data()
{
    // Names that SQLite gives a meaning of its own: the in-memory database and two URI forms of
    // it. Taken in that sense they would leave no file behind, and a second process would find
    // nothing.
    QTest::addColumn<QString>("name");
    QTest::newRow("memory") << ":memory:";
    QTest::newRow("URI, memory mode") << "file:x.db?mode=memory";
    QTest::newRow("URI, shared memory") << "file::memory:?cache=shared";
}

void TestCli::databaseNamesAreFiles()
{
    QFETCH(QString, name);
    // Each row works in a folder of its own, because the database is named relative to the current
    // folder and must appear exactly there.
    QTemporaryDir cwd;
    const QString file = cwd.path() + QLatin1Char('/') + name; // filePath() takes ':' for a resource
    const CliRun r = runCliIn(cwd.path(), {"rebuild", m_src, "--db", name});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith(QStringLiteral("Rebuilt ") + file + QStringLiteral(": 3 programs")), qPrintable(r.out));
    QVERIFY(QFileInfo(file).isFile());
    // Four calls: one in PROG1, two in =CALC and one in DASH. Reading the file from the test
    // itself shows that the rows are on disk under the literal name.
    QCOMPARE(sqlRows(file, "select count(*) from cobolsubs"), QStringList {"4"});
    QCOMPARE(sqlRows(file, "select copybooks from copytable"), QStringList {"CUSTREC"});

    // A second process has to interpret the name the same way as the rebuild did; a database held
    // in memory would have ended with the first one.
    const CliRun report = runCliIn(cwd.path(), {"report", "callers-of", "SUBA", "--db", name, "--format", "csv"});
    QCOMPARE(report.code, 0);
    QCOMPARE(report.out, QStringLiteral("program,subroutine,codeline\r\nPROG1,SUBA,2\r\n"));
}

// File names that are not UTF-8 or hold control characters: the search
// lists them readably on one line each, the rebuild reads every one of them
// and stores readable names, and no text output carries a control character.
void TestCli::undecodableAndControlNames()
{
#ifndef Q_OS_UNIX
    QSKIP("file names are bytes on Unix only");
#else
    QTemporaryDir dir;
    const QString root = dir.path();
    const QByteArray rootBytes = QFile::encodeName(root);
    // Removes the tree by its byte names. The guard is declared after `dir`, so it runs before the
    // destructor of `dir`, while the folder is still there.
    const auto cleanUp = qScopeGuard([&] { removeTree(rootBytes); });
    // One file and the forms its name takes. Bytes that are not UTF-8 are spelled out in text and
    // in JSON alike; control characters are spelled out in text only, since JSON has its own
    // escapes for them and gives the name back unchanged.
    struct Named {
        QByteArray name; // on disk
        QString shown; // in text output
        QString json; // in JSON
        QByteArray content;
    };
    // Names that fail as UTF-8 in different ways, such as a lead byte without its continuation or
    // an overlong form, and two valid names with control characters. Each program holds one
    // statement with a name of its own, so the table rows checked below tell which files were
    // read.
    const QList<Named> files {
        {"\xE9.CBL", "\\xE9.CBL", "\\xE9.CBL", "       CALL 'SUBA'.\n"},
        {"bad\xC3(.CBL", "bad\\xC3(.CBL", "bad\\xC3(.CBL", "       COPY CPYA.\n"},
        {"\xED\xA0\x80x.cob", "\\xED\\xA0\\x80x.cob", "\\xED\\xA0\\x80x.cob", "       CALL 'SUBB'.\n"},
        {"new\nline.CBL", "new\\nline.CBL", "new\nline.CBL", "       CALL 'SUBC'.\n"},
        {"esc\x1B]0;owned\x07.CBL", "esc\\x1B]0;owned\\x07.CBL", "esc\x1B]0;owned\x07.CBL", "       CALL 'SUBD'.\n"},
        {"\xC0\xAF.cpy", "\\xC0\\xAF.cpy", "\\xC0\\xAF.cpy", "       01 A.\n"},
    };
    for (const Named &f : files)
        QVERIFY(writeBytes(rootBytes + "/" + f.name, f.content));
    // A link to nowhere is listed and then reported missing, by a readable name.
    QVERIFY(::symlink("/nowhere", (rootBytes + "/gone\x1B[2J\xFF.CBL").constData()) == 0);

    // The expected paths, split by the .cpy ending into the two kinds. The link to nowhere is
    // added to the programs afterwards, as it has no entry in `files`.
    QStringList programs, copybooks, jsonPrograms, jsonCopybooks;
    for (const Named &f : files) {
        (f.name.endsWith(".cpy") ? copybooks : programs) << root + "/" + f.shown;
        (f.name.endsWith(".cpy") ? jsonCopybooks : jsonPrograms) << root + "/" + f.json;
    }
    programs << root + "/gone\\x1B[2J\\xFF.CBL";
    jsonPrograms << root + "/gone\x1B[2J\\xFF.CBL";

    const CliRun text = runCli({"search", root});
    QCOMPARE(text.code, 0);
    QVERIFY2(terminalSafe(text.out), qPrintable(text.out));
    // The output ends with a line feed, so the split leaves an empty last element, which is taken
    // off. What remains is 2 headings, 6 programs, 1 copybook and 4 counts of other kinds, 13
    // lines; a raw newline in a name would make it more.
    QStringList lines = text.out.split(QLatin1Char('\n'));
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.size(), 2 + programs.size() + copybooks.size() + 4);
    QCOMPARE(lines.first(), QStringLiteral("Programs found: 6"));
    QCOMPARE(lines.at(7), QStringLiteral("Copybooks found: 1"));
    QCOMPARE(QSet<QString>(lines.begin() + 1, lines.begin() + 7), QSet<QString>(programs.begin(), programs.end()));
    QCOMPARE(lines.at(8), copybooks.first());
    QCOMPARE(lines.mid(9), kNoOtherKinds);

    const CliRun json = runCli({"search", root, "--format", "json"});
    QCOMPARE(json.code, 0);
    const QJsonObject obj = QJsonDocument::fromJson(json.out.toUtf8()).object();
    // JSON escapes a control character and the parser turns it back, so the newline in
    // "new\nline.CBL" arrives as a real newline. Bytes that could not be decoded stay as the text
    // \xE9 and the like.
    const QStringList jp = obj.value("programs").toVariant().toStringList();
    QCOMPARE(QSet<QString>(jp.begin(), jp.end()), QSet<QString>(jsonPrograms.begin(), jsonPrograms.end()));
    QCOMPARE(obj.value("copybooks").toVariant().toStringList(), jsonCopybooks);

    const QString db = dir.filePath(QStringLiteral("names.db"));
    const CliRun rebuild = runCli({"rebuild", root, "--db", db, "--count-lines"});
    QCOMPARE(rebuild.code, 0);
    QVERIFY2(terminalSafe(rebuild.err), qPrintable(rebuild.err));
    // Only the link to nowhere is missing: once counting lines, once scanning.
    const QString gone =
        QStringLiteral("warning: File: ") + root + QStringLiteral("/gone\\x1B[2J\\xFF.CBL not found\n");
    QCOMPARE(rebuild.err.count(QStringLiteral("not found")), 2);
    QCOMPARE(rebuild.err.count(gone), 2);
    // Progress lines carry program names too and have to be escaped the same way as lists and
    // warnings.
    QVERIFY(rebuild.err.contains(QStringLiteral("Loading esc\\x1B]0;owned\\x07\n")));
    // Names that are not UTF-8 are stored read as Latin-1.
    QCOMPARE(sqlRows(db, "select subroutine, program from cobolsubs order by subroutine"),
             (QStringList {QStringLiteral("SUBA|\u00E9"), QStringLiteral("SUBB|\u00ED\u00A0\u0080x"),
                           QStringLiteral("SUBC|new\nline"), QStringLiteral("SUBD|esc\x1B]0;owned\x07")}));
    QCOMPARE(sqlRows(db, "select program, copybook from coboltable"), QStringList {QStringLiteral("bad\u00C3(|CPYA")});
    QCOMPARE(sqlRows(db, "select copybooks from copytable"), QStringList {QStringLiteral("\u00C0\u00AF")});
    // Five readable programs and one copybook. The link to nowhere has no content to count and
    // gets no row.
    QCOMPARE(sqlRows(db, "select count(*) from linecounter"), QStringList {"6"});

    // The text report escapes what the database holds; JSON keeps it.
    const CliRun report = runCli({"report", "subprograms-of", "esc\x1B]0;owned\x07", "--db", db});
    QCOMPARE(report.code, 0);
    // The padding follows the text as shown: the escaped name is 19 characters wide where the
    // stored one has 13, so the next column starts at 21. Measured on the stored name, the columns
    // would not line up.
    QCOMPARE(report.out, QStringLiteral("program              subroutine  codeline\n"
                                        "esc\\x1B]0;owned\\x07  SUBD        1\n"));
    const CliRun counts = runCli({"report", "line-counts", "--db", db});
    QCOMPARE(counts.code, 0);
    QVERIFY2(terminalSafe(counts.out), qPrintable(counts.out));
    QVERIFY(counts.out.contains(QStringLiteral("\n\u00ED\u00A0\\u0080x ")));
    QVERIFY(counts.out.contains(QStringLiteral("\nnew\\nline ")));
    const CliRun countsJson = runCli({"report", "line-counts", "--db", db, "--format", "json"});
    QCOMPARE(countsJson.code, 0);
    QStringList names;
    for (const QJsonValue &v : QJsonDocument::fromJson(countsJson.out.toUtf8()).array())
        names << v.toObject().value("filename").toString();
    QVERIFY(names.contains(QStringLiteral("new\nline")));
    QVERIFY(names.contains(QStringLiteral("esc\x1B]0;owned\x07")));
#endif
}

// A start directory given as bytes that are not UTF-8 is the folder of
// those bytes.
void TestCli::startDirectoryNotUtf8()
{
#ifndef Q_OS_UNIX
    QSKIP("file names are bytes on Unix only");
#else
    QTemporaryDir dir;
    // The folder's name begins with the single byte E9, which is not UTF-8 on its own. The path is
    // built and used as bytes throughout, as a QString could not carry it unchanged.
    const QByteArray start = QFile::encodeName(dir.path()) + "/\xE9tat";
    const auto cleanUp = qScopeGuard([&] { removeTree(QFile::encodeName(dir.path())); });
    QVERIFY(::mkdir(start.constData(), 0700) == 0);
    QVERIFY(writeBytes(start + "/P.CBL", "       CALL 'SUBA'.\n"));
    // QProcess passes arguments as UTF-8; a shell passes the bytes.
    QProcess p;
    // The shell's printf makes the byte from its octal form: 351 octal is E9 hexadecimal. The
    // program path is passed as $0 and the folder as $1, which keeps both out of the quoting, and
    // exec replaces the shell, so the exit code read below is the program's own.
    p.start(QStringLiteral("/bin/sh"), {"-c", "exec \"$0\" search \"$1/$(printf '\\351')tat\"", cliPath(), dir.path()});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
             QStringLiteral("Programs found: 1\n%1/\\xE9tat/P.CBL\nCopybooks found: 0\n").arg(dir.path()) +
                 kNoOtherKinds.join(u'\n') + u'\n');
#endif
}

// ---------------------------------------------------------------- search and rebuild

// The search lists what the core's search finds, in its order, as text and
// as JSON.
void TestCli::searchFormats_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<int>("programs");
    QTest::addColumn<int>("copybooks");
    QTest::newRow("report tree") << "report" << fixture::kProgramFiles << fixture::kCopybookFiles;
    // 44 programs (*.cbl, *.CBL) and 62 copybooks (*.cpy, *.CPY), counted with find -iname.
    QTest::newRow("carddemo") << "carddemo" << 44 << 62;
}

void TestCli::searchFormats()
{
    QFETCH(QString, tree);
    QFETCH(int, programs);
    QFETCH(int, copybooks);
    const QString root = treeNamed(tree);
    if (root.isEmpty())
        QSKIP(kNoCorpus);
    const CliRun text = runCli({"search", root});
    QCOMPARE(text.code, 0);
    const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("Programs found: %1").arg(programs));
    QCOMPARE(lines.at(programs + 1), QStringLiteral("Copybooks found: %1").arg(copybooks));

    // The core's own search on the same folder gives the names and their order. The fixed counts
    // above keep the two from agreeing on a wrong number of files.
    const SourceLists lists = FindSourceFiles(root);
    QCOMPARE(lines.mid(1, programs), lists.programs());
    QCOMPARE(lines.mid(programs + 2, copybooks), lists.copybooks());
    // The other kinds follow, each under its count, as the core finds them.
    QStringList others;
    // A kind without files still contributes its "found: 0" line and nothing more, so the whole
    // remainder of the output can be compared in one step.
    for (const auto &[kind, title] : kOtherKinds) {
        others << QStringLiteral("%1 found: %2").arg(title).arg(lists.paths(kind).size());
        others << lists.paths(kind);
    }
    QCOMPARE(lines.mid(programs + 2 + copybooks), others);

    const CliRun json = runCli({"search", root, "--format", "json"});
    QCOMPARE(json.code, 0);
    const QJsonObject obj = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(obj.value("programs").toVariant().toStringList(), lists.programs());
    QCOMPARE(obj.value("copybooks").toVariant().toStringList(), lists.copybooks());
}

// Which files search lists for the [Sources] keys of the window's settings
// file and the options. Expected lines: paths below the tree begin "/".
void TestCli::sourcePatterns_data()
{
    QTest::addColumn<QByteArray>("sources"); // [Sources] lines; empty: no settings file
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("lines"); // standard output, whole
    QTest::addColumn<QString>("error"); // in standard error
    // Closing lines shared by the rows that give these three kinds no file.
    const QStringList noMore {"Procedures found: 0", "Control cards found: 0", "Definitions found: 0"};
    // With no settings file the default program and copybook patterns apply: they take A.cbl and
    // B.cpy and leave X.dcl and the extensionless PAY01 out. "*.jcl" finds RUN.JCL, so patterns
    // ignore case.
    QTest::newRow("jobs from the option")
        << QByteArray() << QStringList {"--jobs", "*.jcl"} << 0
        << QStringList {"Programs found: 1", "/A.cbl",      "Copybooks found: 1", "/B.cpy",
                        "Jobs found: 1",     "/jcl/RUN.JCL"} +
               noMore
        << QString();
    QTest::newRow("the keys of the settings file")
        << QByteArray("Jobs=*.jcl\nPrograms= *.cbl ; cobol/* \nCopybooks=*.cpy;*.dcl\n") << QStringList {} << 0
        << QStringList {"Programs found: 2",  "/A.cbl",      "/app/cobol/PAY01",
                        "Copybooks found: 2", "/B.cpy",      "/X.dcl",
                        "Jobs found: 1",      "/jcl/RUN.JCL"} +
               noMore
        << QString();
    // A key replaces the default patterns of its kind and does not add to them: with
    // Copybooks=*.dcl the file B.cpy is no longer listed. An empty option value means none of that
    // kind, even though the key names a pattern.
    QTest::newRow("an option over its key, the other keys kept")
        << QByteArray("Jobs=*.jcl\nCopybooks=*.dcl\n") << QStringList {"--jobs", ""} << 0
        << QStringList {"Programs found: 1", "/A.cbl", "Copybooks found: 1", "/X.dcl", "Jobs found: 0"} + noMore
        << QString();
    QTest::newRow("empty keys: none of the kind")
        << QByteArray("Programs=\nCopybooks=\nJobs=\n") << QStringList {} << 0
        << QStringList {"Programs found: 0", "Copybooks found: 0", "Jobs found: 0"} + noMore << QString();
    // Kinds are tried in the order they are listed. A.cbl matches Programs and Jobs and stays a
    // program; RUN.JCL matches Jobs and Definitions and is a job; only PAY01 is left for
    // Definitions.
    QTest::newRow("a file two kinds match goes to the first")
        << QByteArray("Jobs=*.jcl;*.cbl\n") << QStringList {"--definitions", "cobol/*;*.jcl"} << 0
        << QStringList {"Programs found: 1",    "/A.cbl",          "Copybooks found: 1",  "/B.cpy",
                        "Jobs found: 1",        "/jcl/RUN.JCL",    "Procedures found: 0", "Control cards found: 0",
                        "Definitions found: 1", "/app/cobol/PAY01"}
        << QString();
    // A mistake in the settings file ends with 1, the same mistake in an option with 2 and a
    // message naming the option. In both cases nothing is printed on standard output.
    QTest::newRow("a bad key fails naming it")
        << QByteArray("Jobs=;\n") << QStringList {} << 1 << QStringList {} << QStringLiteral("[Sources] Jobs: ");
    // The faulty key is not complained about once an option gives that kind its patterns. The
    // empty options for the other kinds ask for none of them.
    QTest::newRow("an option stands in for a bad key")
        << QByteArray("Jobs=;\n")
        << QStringList {"--jobs", "*.jcl", "--procedures", "", "--control-cards", "", "--definitions", ""} << 0
        << QStringList {"Programs found: 1", "/A.cbl",      "Copybooks found: 1", "/B.cpy",
                        "Jobs found: 1",     "/jcl/RUN.JCL"} +
               noMore
        << QString();
    QTest::newRow("a bad option is a usage error naming it")
        << QByteArray() << QStringList {"--programs", " ; "} << 2 << QStringList {}
        << QStringLiteral("trellant-cli: --programs: \";\" holds no pattern");
    QTest::newRow("a control character in an option")
        << QByteArray() << QStringList {"--control-cards", "*.ctl\t"} << 2 << QStringList {}
        << QStringLiteral("trellant-cli: --control-cards: the patterns hold a control character (U+0009)");
}

// Writes the same five files for each row and, where the row gives keys, a settings file with
// them. Standard output is compared whole, so a file listed in excess fails as surely as a missing
// one.
void TestCli::sourcePatterns()
{
    QFETCH(QByteArray, sources);
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(QStringList, lines);
    QFETCH(QString, error);
    TempHome home; // the window's settings file of this test alone
    QVERIFY(home.isValid());
    const QString root = home.filePath(QStringLiteral("estate"));
    for (const char *file : {"A.cbl", "B.cpy", "X.dcl", "app/cobol/PAY01", "jcl/RUN.JCL"})
        QVERIFY(writeFile(root + u'/' + QLatin1String(file), "       COPY B.\n"));
    if (!sources.isEmpty())
        QVERIFY(writeFile(home.localAppData() + QStringLiteral("/trellant/trellant.ini"),
                          "[Settings]\nProtocol=1\n\n[Sources]\n" + sources));
    const CliRun run = runCli(QStringList {"search", root} + options);
    QCOMPARE(run.code, code);
    // For rows that expect no error the text is empty, which contains() finds in any string; for
    // those the exit code and the output decide.
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
    // Paths in the table begin with "/" below the tree and get the real root here; headings have
    // no leading slash and are taken as they stand.
    QStringList expected;
    for (const QString &line : lines)
        expected << (line.startsWith(u'/') ? root + line : line);
    QCOMPARE(run.out.split(u'\n', Qt::SkipEmptyParts), expected);
}

// The rebuild reads the files the patterns give it: an extensionless
// member in a folder of programs is a program with its rows, a file the
// program patterns no longer take is none.
void TestCli::rebuildReadsTheKindsGiven()
{
    TempHome home;
    QVERIFY(home.isValid());
    const QString root = home.filePath(QStringLiteral("estate"));
    QVERIFY(writeFile(root + "/app/cbl/PAY01", "       COPY CPYA.\n       CALL 'SUBA'.\n"));
    QVERIFY(writeFile(root + "/OLD.CBL", "       COPY CPYB.\n"));
    QVERIFY(writeFile(root + "/CPYA.cpy", "       01 A PIC X.\n"));
    QVERIFY(writeFile(root + "/jcl/RUN.jcl", "//RUN JOB\n"));
    QVERIFY(writeFile(home.localAppData() + QStringLiteral("/trellant/trellant.ini"),
                      "[Sources]\nPrograms=*.CBL\nJobs=*.jcl\n"));
    const QString db = home.filePath(QStringLiteral("x.db"));
    const CliRun r = runCli({"rebuild", root, "--db", db, "--programs", "cbl/*", "--count-lines"});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.startsWith(QStringLiteral("Programs found: 1\nCopybooks found: 1\nJobs found: 1\n")),
             qPrintable(r.err));
    // One row only: the COPY CPYB in OLD.CBL would show here if the file had been read as a
    // program.
    QCOMPARE(sqlRows(db, "select program, copybook from coboltable"), QStringList {"PAY01|CPYA"});
    QCOMPARE(sqlRows(db, "select program, subroutine from cobolsubs"), QStringList {"PAY01|SUBA"});
    // Restricted to the two kinds of interest, so rows of other types, such as one for the job, do
    // not matter to this check.
    QCOMPARE(sqlRows(db,
                     "select type, count(*) from linecounter where type in ('program', 'copybook') group by "
                     "type order by type"),
             (QStringList {"copybook|1", "program|1"}));

    const CliRun bad = runCli({"rebuild", root, "--db", db, "--jobs", ";"});
    QCOMPARE(bad.code, 2);
    QVERIFY2(bad.err.startsWith(QStringLiteral("trellant-cli: --jobs: ")), qPrintable(bad.err));
}

void TestCli::rebuildFillsTables_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QStringList>("copyTypes"); // coboltable rows by copy_type
    QTest::addColumn<int>("calls"); // cobolsubs rows
    QTest::addColumn<int>("catalogue"); // copytable rows
    QTest::addColumn<QStringList>("fileTypes"); // linecounter rows by type
    QTest::addColumn<QString>("lineSums"); // total|comment|blank|code
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("subprograms"); // of that program
    // The sum of the counts in copyTypes, for the corpus 346 + 7 = 353. The second rebuild is
    // checked against it.
    QTest::addColumn<int>("includes"); // coboltable rows

    // The fixture lists total, code, comment, blank, while the query of the test sums total,
    // comment, blank, code; the indexes 0, 2, 3, 1 put them in that order. The last three add up
    // to the first, for the corpus 4894 + 1934 + 33998 = 40826.
    const QList<qint64> &all = fixture::kAllTotals; // total, code, comment, blank
    QTest::newRow("report tree") << "report" << fixture::kCopyTypeCounts << fixture::kCobolsubsRows
                                 << fixture::kCopytableRows << fixture::kLineCounterTypes
                                 << joined({all[0], all[2], all[3], all[1]}, QStringLiteral("|")) << "PROG1"
                                 << QStringList {"SUBA"} << fixture::kCoboltableRows;
    // Expected figures were worked out with grep over the corpus, not taken
    // from the program: lines of length >= 7, no "*" in column 7, holding the
    // keyword and no skip word. "COPY " matches 348 lines, two of which are
    // "...-COPY  REPLACING ..." with nothing between COPY and REPLACING (no
    // name, so no row); EXEC SQL INCLUDE matches 7 and "CALL " 62 lines.
    // 106 files; 40,825 line ends by wc -l plus one copybook without a final
    // line end; 4,894 lines with "*" in column 7; 1,934 lines shorter than 7.
    // A hand-checked program: COBSWAIT holds one CALL, 'MVSWAIT'.
    QTest::newRow("carddemo") << "carddemo" << QStringList {"COPY|346", "EXEC SQL|7"} << 62 << 62
                              << QStringList {"copybook|62", "program|44"} << "40826|4894|1934|33998"
                              << "COBSWAIT" << QStringList {"MVSWAIT"} << 353;
}

// Rebuilds the tree with line counts and compares each table with figures obtained without the
// program. The second rebuild goes into the same file, which shows that rows are replaced and not
// added to.
void TestCli::rebuildFillsTables()
{
    QFETCH(QString, tree);
    QFETCH(QStringList, copyTypes);
    QFETCH(int, calls);
    QFETCH(int, catalogue);
    QFETCH(QStringList, fileTypes);
    QFETCH(QString, lineSums);
    QFETCH(QString, program);
    QFETCH(QStringList, subprograms);
    QFETCH(int, includes);
    const QString root = treeNamed(tree);
    if (root.isEmpty())
        QSKIP(kNoCorpus);
    const QString db = m_dir.filePath(tree + QStringLiteral("-rebuilt.db"));
    const CliRun r = runCli({"rebuild", root, "--db", db, "--count-lines"});
    QCOMPARE(r.code, 0);
    QVERIFY(r.err.contains(QStringLiteral("Analyzing program files.. ")));
    // The closing status must be the last line of standard error: a script that watches the log
    // can take it as the end of the work.
    QVERIFY(r.err.trimmed().split('\n').last().startsWith(QStringLiteral("Loading complete after ")));

    QCOMPARE(sqlRows(db, "select copy_type, count(*) from coboltable group by copy_type order by 1"), copyTypes);
    QCOMPARE(sqlRows(db, "select count(*) from cobolsubs"), QStringList {QString::number(calls)});
    QCOMPARE(sqlRows(db, "select count(*) from copytable"), QStringList {QString::number(catalogue)});
    QCOMPARE(sqlRows(db, "select type, count(*) from linecounter group by type order by type"), fileTypes);
    QCOMPARE(sqlRows(db,
                     "select sum(total_lines), sum(comment_lines), sum(blank_lines), sum(code_lines) from linecounter"),
             QStringList {lineSums});
    QCOMPARE(sqlRows(db, QStringLiteral("select subroutine from cobolsubs where program = '%1'").arg(program)),
             subprograms);

    // Running it again gives the same tables (the old rows are dropped).
    QCOMPARE(runCli({"rebuild", root, "--db", db}).code, 0);
    QCOMPARE(sqlRows(db, "select count(*) from coboltable"), QStringList {QString::number(includes)});
    // This second run was not given --count-lines. The counts of the first run are dropped with
    // the other rows and not kept as if they belonged to the new ones.
    QCOMPARE(sqlRows(db, "select count(*) from linecounter"), QStringList {"0"});
}

// A called name that is too long is a warning and not a failure: the rebuild still ends with 0.
// The CALL stands on the second line of the file, which is the line number the message must give.
void TestCli::rebuildTellsWhereNameTooLong()
{
    const QString root = m_dir.filePath(QStringLiteral("toolong"));
    const QString program = root + QStringLiteral("/deep/LONGP.CBL");
    QVERIFY(writeFile(program, "       COPY CPYA.\n       CALL 'ABCDEFGHIJKLMNOPQRSTU' USING X.\n"));
    const CliRun r = runCli({"rebuild", root, "--db", m_dir.filePath(QStringLiteral("toolong.db"))});
    QCOMPARE(r.code, 0);
    // Program, file and line: the one program among thousands can be found.
    const QString expected = QStringLiteral(
                                 "warning: LONGP (%1, line 2): ABCDEFGHIJKLMNOPQRSTU\n"
                                 "warning: Subroutine name is too long!\n"
                                 "warning: Please send program to ")
                                 .arg(program);
    QVERIFY2(r.err.contains(expected), qPrintable(r.err));
}

void TestCli::rebuildTellsReadingProblems()
{
    // What the statement reading could not read or list, named once by its
    // program.
    const QString root = m_dir.filePath(QStringLiteral("readingproblems"));
    // DEEP copies C0, and each Cn copies the next one. C0 is nesting level 1, so C49 is level 50
    // and the last one read; C50 would be the 51st and is the one named in the warning.
    QVERIFY(writeFile(root + QStringLiteral("/DEEP.CBL"), "       COPY C0.\n"));
    for (int i = 0; i < 60; ++i)
        QVERIFY(writeFile(root + QStringLiteral("/lib/C%1.cpy").arg(i),
                          QStringLiteral("       COPY C%1.\n").arg(i + 1).toLatin1()));
    QByteArray picks;
    for (int i = 0; i < 65; ++i)
        picks += QStringLiteral("       MOVE 'P%1' TO WS-PGM.\n").arg(i).toLatin1();
    QVERIFY(writeFile(root + QStringLiteral("/PICKS.CBL"), picks + "       CALL WS-PGM.\n       CALL WS-PGM.\n"));
    const QString db = m_dir.filePath(QStringLiteral("readingproblems.db"));
    const CliRun r = runCli({"rebuild", root, "--db", db});
    QCOMPARE(r.code, 0);
    // Progress lines are left out and the warnings sorted, so the comparison does not depend on
    // the order in which the programs are reported. The list is compared whole: a warning repeated
    // for the second CALL would fail.
    QStringList warnings = r.err.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^warning")));
    warnings.sort();
    QCOMPARE(warnings,
             (QStringList {QStringLiteral("warning: DEEP: the copybook C50 was not read: more than 50 "
                                          "copybooks nested or 10000 read"),
                           QStringLiteral("warning: PICKS: the data name WS-PGM can hold 65 program names, "
                                          "more than 64: each call through it is recorded once, as 'many'")}));
    // Each call keeps a single row with the data name as its target and the number of literals,
    // 65, in place of 65 rows with a program name each.
    QCOMPARE(sqlRows(db, "select target, codeline, resolved_by, literals from programcalls"),
             (QStringList {QStringLiteral("WS-PGM|66|many|65"), QStringLiteral("WS-PGM|67|many|65")}));
    // Not a program: no missing program, no call in the call tree.
    const CliRun tree = runCli({"report", "call-tree", "PICKS", "--all-calls", "--db", db, "--format", "csv"});
    QVERIFY2(tree.code == 0, qPrintable(tree.err));
    QCOMPARE(tree.out, QStringLiteral("program,depth,via\r\n"));
}

void TestCli::includeBombStaysLinear()
{
    // Copybooks that each include all the others: each is read once a
    // program, so the rows grow as the text read, and impact-of answers.
    const int n = 60;
    const QString root = m_dir.filePath(QStringLiteral("bomb"));
    for (int i = 0; i < n; ++i) {
        QByteArray text;
        for (int j = 0; j < n; ++j) {
            if (j != i)
                text += QStringLiteral("       COPY B%1.\n").arg(j).toLatin1();
        }
        QVERIFY(writeFile(root + QStringLiteral("/lib/B%1.cpy").arg(i), text));
    }
    QVERIFY(writeFile(root + QStringLiteral("/P1.CBL"), "       COPY B0.\n"));
    QVERIFY(writeFile(root + QStringLiteral("/P2.CBL"), "       COPY B1.\n"));
    const QString db = m_dir.filePath(QStringLiteral("bomb.db"));
    const CliRun r = runCli({"rebuild", root, "--db", db});
    QCOMPARE(r.code, 0);
    QCOMPARE(sqlRows(db, "select program, count(*) from programincludes group by program order by program"),
             (QStringList {QStringLiteral("P1|%1").arg(1 + n * (n - 1)),
                           QStringLiteral("P2|%1").arg(1 + n * (n - 1))}));
    // Many paths lead to B59, and the shortest is reported: P1 reaches it through B0 at depth 2.
    // The report has to remember which copybooks it has visited, as the includes run in circles.
    const CliRun impact = runCli({"report", "impact-of", "B59", "--all-calls", "--db", db, "--format", "csv"});
    QVERIFY2(impact.code == 0, qPrintable(impact.err));
    QCOMPARE(impact.out, QStringLiteral("program,depth,via\r\nP1,2,B0 > B59\r\nP2,2,B1 > B59\r\n"));
}

void TestCli::addTreeRows()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<int>("catalogue"); // copytable rows
    QTest::newRow("report tree") << "report" << fixture::kCopytableRows;
    QTest::newRow("carddemo") << "carddemo" << 62;
}

void TestCli::rebuildDefaultsToWindowDatabase_data()
{
    addTreeRows();
}

void TestCli::rebuildDefaultsToWindowDatabase()
{
    QFETCH(QString, tree);
    QFETCH(int, catalogue);
    const QString root = treeNamed(tree);
    if (root.isEmpty())
        QSKIP(kNoCorpus);
    // LOCALAPPDATA is pointed at an empty folder because no --db is given: the rebuild writes to
    // the window's own database, and without this it would be the one of the user running the
    // tests. The trellant folder below it does not exist yet, so the rebuild has to make it.
    QTemporaryDir appdata;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCALAPPDATA"), appdata.path());
    const CliRun r = runCli({"rebuild", root}, env);
    QCOMPARE(r.code, 0);
    const QString expected = appdata.path() + QStringLiteral("/trellant/coboldb.db");
    QVERIFY(QFileInfo::exists(expected));
    QCOMPARE(sqlRows(expected, "select count(*) from copytable"), QStringList {QString::number(catalogue)});
}

void TestCli::rebuildRefusesBadDatabase_data()
{
    addTreeRows();
}

// Three wrong calls and what they must leave alone: a file that is not a database, a start
// directory that does not exist, and a database path below something that is not a folder. The
// message has to name the path at fault each time.
void TestCli::rebuildRefusesBadDatabase()
{
    QFETCH(QString, tree);
    QFETCH(int, catalogue);
    const QString root = treeNamed(tree);
    if (root.isEmpty())
        QSKIP(kNoCorpus);
    const QString dir = m_dir.filePath(QStringLiteral("refused-") + tree);
    QVERIFY(QDir().mkpath(dir));
    const QString bogus = dir + QStringLiteral("/notes.db");
    const QByteArray before = QByteArray("plain text, not a database\n").repeated(100);
    QVERIFY(writeFile(bogus, before));
    const CliRun r = runCli({"rebuild", root, "--db", bogus});
    QVERIFY(r.code != 0);
    QVERIFY2(r.err.contains(bogus), qPrintable(r.err));
    QCOMPARE(readFile(bogus), before); // nothing written into a file that is not ours

    // A start directory that is not there must not empty a database.
    const QString kept = dir + QStringLiteral("/kept.db");
    // Fills the database first, so there are rows to lose. The check after the loop finds the same
    // number of copybooks, which shows that the start directory is examined before the old tables
    // are dropped.
    QCOMPARE(runCli({"rebuild", root, "--db", kept}).code, 0);
    for (const QStringList &args : {QStringList {"rebuild", root + "/no-such-folder", "--db", kept},
                                    QStringList {"search", root + "/no-such-folder"}}) {
        const CliRun typo = runCli(args);
        QCOMPARE(typo.code, 1);
        QVERIFY2(typo.err.contains(root + "/no-such-folder"), qPrintable(typo.err));
    }
    QCOMPARE(sqlRows(kept, "select count(*) from copytable"), QStringList {QString::number(catalogue)});

    // The parent of this path is notes.db, a plain file, so the folder can neither be found nor
    // made.
    const CliRun noDir = runCli({"rebuild", root, "--db", bogus + "/inside.db"});
    QVERIFY(noDir.code != 0);
    QVERIFY2(noDir.err.contains(bogus + "/inside.db"), qPrintable(noDir.err));
}

// ---------------------------------------------------------------- reports

// Every view in every format gives the columns and rows the core's view
// gives on the same database, and the row count on standard error.
void TestCli::reportMatchesCoreViews_data()
{
    // The view travels as its command line name and as the number of the core's enum value, the
    // latter turned back with View(viewId) in the test.
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("viewId");
    QTest::addColumn<QString>("format");
    const struct {
        const char *arg;
        const char *name;
        View view;
    } views[] = {
        {"copybooks-of", "prog1", View::CopybooksOf},
        {"programs-using", "custrec", View::ProgramsUsing},
        {"subprograms-of", "PROG2", View::SubprogramsOf},
        {"callers-of", "suba", View::CallersOf},
        {"unused-copybooks", "", View::UnusedCopybooks},
        {"duplicate-copybooks", "", View::DuplicateCopybooks},
        {"line-counts", "", View::LineCounts},
    };
    // Seven views in three formats make 21 rows. Several names are given in lower case although
    // the fixture may hold them otherwise, so the lookup's indifference to case is exercised with
    // them.
    for (const auto &v : views) {
        for (const char *format : {"text", "csv", "json"})
            QTest::addRow("%s %s", v.arg, format) << v.arg << v.name << int(v.view) << format;
    }
    // A copybook's name asked as a program: known, so an empty answer.
    QTest::newRow("copybooks-of nothing") << "copybooks-of"
                                          << "CUSTREC" << int(View::CopybooksOf) << "csv";
}

void TestCli::reportMatchesCoreViews()
{
    QFETCH(QString, view);
    QFETCH(QString, name);
    QFETCH(int, viewId);
    QFETCH(QString, format);

    Database db;
    // The expected rows come from the core, read directly from the same file. The connection is
    // closed before the program starts, so the two do not have the database open at once.
    OpenSqliteForReading(db, m_reportDb);
    const ResultSet expected = RunView(db, View(viewId), name);
    db.close();

    QStringList args {"report", view};
    if (!name.isEmpty())
        args << name;
    args << "--db" << m_reportDb << "--format" << format;
    const CliRun r = runCli(args);
    QCOMPARE(r.code, 0);
    // The row count is the last line of standard error; the totals that line-counts writes there
    // for CSV may come before it.
    QCOMPARE(r.err.trimmed().split(QLatin1Char('\n')).last(), RowCountMessage(expected.rowCount()));

    QStringList columns, rows;
    if (format == QLatin1String("json")) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray arr = doc.array();
        for (const QJsonValue &v : arr) {
            const QJsonObject o = v.toObject();
            // As many keys as columns, together with the lookup of each caption below, means that
            // the object has exactly the expected keys and no others.
            QCOMPARE(o.size(), expected.columns.size());
            QStringList cells;
            for (int c = 0; c < expected.columns.size(); ++c) {
                // `rows` holds the rows finished so far, so its size is the index of the current
                // one in the expected result. value() gives an empty entry past the end, so
                // surplus rows end in a failed comparison and not in a crash.
                const QJsonValue cell = o.value(grid::ColumnCaption(expected.columns.at(c)).toLower());
                // Numbers stay numbers, names stay text.
                const bool number = expected.rows.value(rows.size()).value(c).typeId() == QMetaType::LongLong;
                QCOMPARE(cell.isDouble(), number);
                cells << (cell.isDouble() ? QString::number(cell.toInteger()) : cell.toString());
            }
            rows << cells.join(QLatin1Char('|'));
        }
        for (const QString &c : std::as_const(expected.columns))
            columns << grid::ColumnCaption(c).toLower(); // the keys were checked above
    } else {
        // The first empty element marks the end of the table: for CSV the one after the final line
        // end, for text the blank line before the totals. It must not be at 0, as the headings
        // come first.
        QStringList lines = r.out.split(format == QLatin1String("csv") ? QStringLiteral("\r\n") : QStringLiteral("\n"));
        // Text ends the table with a blank line before the totals or the end.
        const int end = int(lines.indexOf(QString()));
        QVERIFY(end >= 1);
        lines = lines.mid(0, end);
        // Text columns are at least two blanks apart, so a cell with a single blank inside it
        // stays in one piece. The cells are joined again with "|", the form joinedRows() gives the
        // expected rows.
        const QRegularExpression sep(format == QLatin1String("csv") ? QStringLiteral(",") : QStringLiteral(" {2,}"));
        columns = lines.takeFirst().split(sep);
        for (const QString &line : lines)
            rows << line.trimmed().split(sep).join(QLatin1Char('|'));
    }
    // The headings read as on every backend: a count is "count".
    QStringList headings;
    for (const QString &c : std::as_const(expected.columns))
        headings << grid::ColumnCaption(c).toLower();
    QCOMPARE(columns, headings);
    QCOMPARE(rows, joinedRows(expected));
}

void TestCli::reportLineCountTotals()
{
    // One blank between the figures, as totalsIn() squeezes the padding of the report's columns.
    const QString sep = QStringLiteral(" ");
    const QStringList totals {QStringLiteral("Programs: ") + joined(fixture::kProgramTotals, sep),
                              QStringLiteral("Copybooks: ") + joined(fixture::kCopybookTotals, sep),
                              QStringLiteral("TOTAL COUNT: ") + joined(fixture::kAllTotals, sep)};
    const CliRun text = runCli({"report", "line-counts", "--db", m_reportDb});
    QCOMPARE(text.code, 0);
    QCOMPARE(totalsIn(text.out), totals);
    // CSV stays one document; its totals go to standard error.
    const CliRun csv = runCli({"report", "line-counts", "--db", m_reportDb, "--format", "csv"});
    QCOMPARE(csv.code, 0);
    QCOMPARE(totalsIn(csv.err), totals);
    // A line of totals among the rows would be read as data by whatever takes the CSV, so none may
    // appear on standard output.
    QCOMPARE(totalsIn(csv.out), QStringList {});
}

// The database is complete but was built without counting lines. The report must say how to get
// the counts and print nothing, as an empty table or an empty JSON array would look like an
// answer.
void TestCli::reportLineCountsMissing()
{
    for (const char *format : {"text", "json"}) {
        const CliRun r = runCli({"report", "line-counts", "--db", m_reportUncounted, "--format", format});
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(QStringLiteral("You have to Rebuild Database with count COBOL lines!")),
                 qPrintable(r.err));
        QCOMPARE(r.out, QString());
    }
}

void TestCli::reportUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no view") << QStringList {"report"};
    // "copybooks" is the beginning of copybooks-of, but a view has to be given by its full name.
    QTest::newRow("unknown view") << QStringList {"report", "copybooks"};
    QTest::newRow("copybooks-of without NAME") << QStringList {"report", "copybooks-of"};
    QTest::newRow("callers-of without NAME") << QStringList {"report", "callers-of", "--format", "csv"};
    QTest::newRow("NAME where none is taken") << QStringList {"report", "unused-copybooks", "OLDREC"};
    QTest::newRow("unknown format") << QStringList {"report", "unused-copybooks", "--format", "xml"};
}

// --db is added after the row's own arguments, so what is wrong is the view, the name or the
// format and not a missing database. The usage shown is the one of the report command.
void TestCli::reportUsage()
{
    QFETCH(QStringList, args);
    const CliRun r = runCli(args + QStringList {"--db", m_reportDb});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(QStringLiteral("Usage: trellant-cli report VIEW [NAME]")), qPrintable(r.err));
    QCOMPARE(r.out, QString());
}

void TestCli::reportMissingDatabase()
{
    // One path in a folder that does not exist and one in a folder that does. The second matters
    // most for the last check: SQLite creates a missing file on an ordinary open, and a report
    // must not leave an empty database behind.
    const QString missing = m_dir.filePath(QStringLiteral("nowhere/none.db"));
    const QString missingHere = m_dir.filePath(QStringLiteral("none.db"));
    for (const QString &file : {missing, missingHere}) {
        const CliRun r = runCli({"report", "duplicate-copybooks", "--db", file});
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(file), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(file));
    }
}

// ---------------------------------------------------------------- the estate around the programs

void TestCli::dataSetFollowedFromJobsAndDefinitions()
{
    // One data set, reached by a batch program through its job step's DD
    // statement, by the subprogram that program calls (same step), and by
    // an online program through the CICS file its definition names.
    const QString tree = m_dir.filePath(QStringLiteral("estate"));
    // The division headers that both programs with a SELECT need before it.
    const QByteArray head = "       IDENTIFICATION DIVISION.\n"
                            "       ENVIRONMENT DIVISION.\n"
                            "       INPUT-OUTPUT SECTION.\n"
                            "       FILE-CONTROL.\n";
    // The chain for the batch program: ACCT-FILE is assigned to ACCTFILE, the DD statement of that
    // name in STEP1 gives PROD.ACCOUNTS, and OPEN I-O makes the use an update.
    QVERIFY(writeFile(tree + "/cbl/BATCH1.cbl", head +
                                                    "           SELECT ACCT-FILE ASSIGN TO ACCTFILE.\n"
                                                    "       PROCEDURE DIVISION.\n"
                                                    "           OPEN I-O ACCT-FILE.\n"
                                                    "           CALL 'SUBW'.\n"));
    // Only the last part of UT-S-OUTDD is the DD name. No job step runs SUBW itself, so OUTDD can
    // be found only in STEP1, which runs its caller BATCH1.
    QVERIFY(writeFile(tree + "/cbl/SUBW.cbl", head +
                                                  "           SELECT OUT-FILE ASSIGN TO UT-S-OUTDD.\n"
                                                  "       PROCEDURE DIVISION.\n"
                                                  "           OPEN OUTPUT OUT-FILE.\n"));
    QVERIFY(writeFile(tree + "/cbl/ONLINE1.cbl", "       PROCEDURE DIVISION.\n"
                                                 "           EXEC CICS READ FILE('ACCTF') INTO(WS-REC)\n"
                                                 "                RIDFLD(WS-KEY) END-EXEC.\n"));
    // Neither a job step nor a transaction nor a CALL names this program, so it is the one row of
    // unreachable-programs. ONLINE1 is kept off that list by the transaction ONL1 below.
    QVERIFY(writeFile(tree + "/cbl/ORPHAN.cbl", "       PROCEDURE DIVISION.\n           STOP RUN.\n"));
    QVERIFY(writeFile(tree + "/jcl/NIGHTLY.jcl", "//NIGHTLY  JOB (ACCT),'NIGHT'\n"
                                                 "//STEP1    EXEC PGM=BATCH1\n"
                                                 "//ACCTFILE DD DSN=PROD.ACCOUNTS,DISP=OLD\n"
                                                 "//OUTDD    DD DSN=PROD.OUT(+1),DISP=(NEW,CATLG),\n"
                                                 "//            UNIT=SYSDA\n"));
    // Ties the CICS file name ACCTF to the same data set the job uses, which is how a batch and an
    // online program come together in one report.
    QVERIFY(writeFile(tree + "/csd/APP.csd", "DEFINE FILE(ACCTF) GROUP(APP)\n"
                                             "       DSNAME(PROD.ACCOUNTS)\n"
                                             "DEFINE TRANSACTION(ONL1) GROUP(APP) PROGRAM(ONLINE1)\n"));
    const QString db = m_dir.filePath(QStringLiteral("estate.db"));
    const CliRun rebuilt = runCli({"rebuild", tree, "--db", db});
    QVERIFY2(rebuilt.code == 0, qPrintable(rebuilt.err));

    // Runs a report as CSV and returns its rows without the headings; trimming takes off the
    // carriage return that the split leaves. The exit code is not looked at here: a failed report
    // gives no rows, and the comparison of the caller fails.
    const auto rows = [&](const QStringList &args) {
        const CliRun r = runCli(QStringList {"report"} + args + QStringList {"--db", db, "--format", "csv"});
        QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!lines.isEmpty())
            lines.removeFirst(); // the headings
        for (QString &line : lines)
            line = line.trimmed();
        return lines;
    };
    const QStringList accounts = rows({"users-of", "PROD.ACCOUNTS"});
    QCOMPARE(accounts.size(), 2);
    // The expressions pin the columns that matter and leave those between open with ".*": program,
    // kind, name, use and statement at the start, then job, step, DD name and disposition.
    QVERIFY2(accounts.filter(QRegularExpression("^BATCH1,file,ACCTFILE,update,OPEN I-O,.*NIGHTLY,STEP1,ACCTFILE,OLD"))
                     .size() == 1,
             qPrintable(accounts.join('\n')));
    QVERIFY2(accounts.filter(QRegularExpression("^ONLINE1,cics-file,ACCTF,read,READ,")).size() == 1,
             qPrintable(accounts.join('\n')));
    // The generation data group's base name finds its generation (+1), and
    // the subprogram that writes it runs in the step of its caller.
    const QStringList out = rows({"users-of", "PROD.OUT"});
    QVERIFY2(out.size() == 1 && out.first().startsWith("SUBW,file,OUTDD,create,OPEN OUTPUT,") &&
                 out.first().contains("NIGHTLY,STEP1,OUTDD,NEW"),
             qPrintable(out.join('\n')));
    const QStringList started = rows({"started-by", "SUBW"});
    QVERIFY2(started.size() == 1 && started.first().contains("NIGHTLY") && started.first().contains("BATCH1"),
             qPrintable(started.join('\n')));
    QCOMPARE(rows({"unreachable-programs"}), QStringList {"ORPHAN"});
}

// ---------------------------------------------------------------- rebuilds that do not finish

void TestCli::killedRebuildIsReported()
{
#ifndef Q_OS_UNIX
    QSKIP("needs kill -9");
#else
    // The first program is 64 GiB of nothing: the scan is still reading it
    // when the job is killed, after the old tables are gone and the
    // catalogue is in.
    const QString tree = m_dir.filePath(QStringLiteral("slow"));
    QVERIFY(QDir().mkpath(tree));
    // 64 shifted by 30 bits is 68,719,476,736 bytes. The file is sparse, so it takes up hardly any
    // disk space while still being that long to read.
    QVERIFY(writeSparse(tree + "/AAAHUGE.CBL", qint64(64) << 30));
    QVERIFY(QFile::copy(m_jobTree + "/PROG1.CBL", tree + "/PROG1.CBL"));
    QVERIFY(QFile::copy(m_jobTree + "/lib/UNUSED.cpy", tree + "/UNUSED.cpy"));
    const QString db = m_dir.filePath(QStringLiteral("killed.db"));
    // A finished rebuild with line counts comes first, and its reports work. What is refused after
    // the kill is therefore due to the interrupted run, not to a database that never had its
    // tables.
    QCOMPARE(runCli({"rebuild", m_jobTree, "--db", db, "--count-lines"}).code, 0);
    QCOMPARE(runCli({"report", "line-counts", "--db", db}).code, 0);

    QProcess job;
    job.start(cliPath(), {"rebuild", tree, "--db", db});
    QVERIFY(job.waitForStarted());
    // Waits for the text that opens the scan of the programs. Killing the job earlier could leave
    // the old tables in place, and the test would then look at another state.
    const QByteArray said = readErrorUntil(job, "Analyzing program files.. ");
    QVERIFY2(said.contains("Analyzing program files.. "), said.constData());
    ::kill(pid_t(job.processId()), SIGKILL);
    QVERIFY(job.waitForFinished());

    // Both kinds of view are refused with nothing on standard output, so a script that overlooks
    // the exit code has no partial list to work with.
    for (const QString &view : {QStringLiteral("unused-copybooks"), QStringLiteral("line-counts")}) {
        const CliRun refused = runCli({"report", view, "--db", db});
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("is incomplete")) && refused.err.contains(db),
                 qPrintable(refused.err));
        QVERIFY(refused.out.isEmpty());
    }
    // The option turns the refusal into a warning: the same words on standard error, but code 0
    // and the rows. UNUSED can be listed because the catalogue was stored before the scan began.
    const CliRun allowed = runCli({"report", "unused-copybooks", "--db", db, "--allow-incomplete"});
    QCOMPARE(allowed.code, 0);
    QVERIFY2(allowed.err.contains(QStringLiteral("is incomplete")), qPrintable(allowed.err));
    QVERIFY2(allowed.out.contains(QStringLiteral("UNUSED")), qPrintable(allowed.out));

    // The next rebuild that finishes clears the mark.
    QCOMPARE(runCli({"rebuild", m_jobTree, "--db", db}).code, 0);
    QCOMPARE(runCli({"report", "unused-copybooks", "--db", db}).code, 0);
#endif
}

void TestCli::secondRebuildOfAFileIsRefused()
{
#ifndef Q_OS_UNIX
    QSKIP("needs kill -9");
#else
    // The first rebuild sits on 64 GiB of nothing while a second one of
    // the same file is tried; then it is killed, and its lock must not keep
    // the next rebuild out.
    const QString tree = m_dir.filePath(QStringLiteral("held"));
    QVERIFY(QDir().mkpath(tree));
    QVERIFY(writeSparse(tree + "/AAAHUGE.CBL", qint64(64) << 30));
    // A copybook that exists in the held tree alone. If anything of the killed rebuild survived
    // the last one, HELDONLY would appear beside UNUSED in the final report.
    QVERIFY(writeFile(tree + "/lib/HELDONLY.cpy", "       01 X.\n"));
    const QString db = m_dir.filePath(QStringLiteral("held.db"));
    QCOMPARE(runCli({"rebuild", m_jobTree, "--db", db}).code, 0);

    QProcess holder;
    holder.start(cliPath(), {"rebuild", tree, "--db", db});
    QVERIFY(holder.waitForStarted());
    const QByteArray said = readErrorUntil(holder, "Analyzing program files.. ");
    QVERIFY2(said.contains("Analyzing program files.. "), said.constData());

    // Four seconds lie below the driver's default wait of five for a locked database, so a second
    // rebuild that merely ran into the database lock would be too slow for this check.
    QElapsedTimer timer;
    timer.start();
    const CliRun second = runCli({"rebuild", m_jobTree, "--db", db});
    QCOMPARE(second.code, 1);
    QVERIFY2(second.err.contains(QStringLiteral("Another rebuild of the database file %1 is running").arg(db)),
             qPrintable(second.err));
    // The message names the process that holds the file, so that a user can find it; the number
    // must be that of the job started here.
    QVERIFY2(second.err.contains(QStringLiteral("process %1").arg(holder.processId())), qPrintable(second.err));
    QVERIFY2(timer.elapsed() < 4000, "the second rebuild waited instead of stopping at once");
    QVERIFY(second.out.isEmpty());
    // The refused attempt must not have disturbed the first rebuild either.
    QCOMPARE(holder.state(), QProcess::Running);

    ::kill(pid_t(holder.processId()), SIGKILL);
    QVERIFY(holder.waitForFinished());
    // The lock's owner is gone without having released it. The rebuild has to recognise that and
    // go ahead with no manual removal of anything.
    const CliRun after = runCli({"rebuild", m_jobTree, "--db", db});
    QVERIFY2(after.code == 0, qPrintable(after.err));
    const CliRun unused = runCli({"report", "unused-copybooks", "--db", db, "--format", "csv"});
    QCOMPARE(unused.code, 0);
    QCOMPARE(unused.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1), QStringList {"UNUSED"});
#endif
}

void TestCli::reportsDuringRebuildSeeOneEstate()
{
    // Reports run one after the other while a second process rebuilds the
    // file from the other estate: each one is refused as unfinished or
    // shows exactly one estate's rows, never a mix of the two.
    struct Estate {
        QString tree;
        QStringList subprograms; // of PROG, sorted
        QStringList files; // line-counts' names, sorted
    };
    QList<Estate> estates;
    // The two trees share the program name PROG and nothing else: called names are A00000 onwards
    // in one and B00000 onwards in the other, and the numbers of rows differ threefold. A report
    // that mixed them, or stopped halfway, matches neither list.
    for (const auto &[prefix, calls, copybooks] : {std::tuple {"A", 2000, 200}, std::tuple {"B", 6000, 600}}) {
        Estate e;
        e.tree = m_dir.filePath(QStringLiteral("race-%1").arg(QLatin1String(prefix)));
        QByteArray text;
        for (int i = 0; i < calls; ++i) {
            // Zero padding to five digits gives each call a distinct name of equal length, A00007
            // for the eighth.
            const QString sub = QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i, 5, 10, QLatin1Char('0'));
            text += QStringLiteral("       CALL '%1'.\n").arg(sub).toLatin1();
            e.subprograms << sub;
        }
        QVERIFY(writeFile(e.tree + "/PROG.CBL", text));
        e.files << QStringLiteral("PROG");
        for (int i = 0; i < copybooks; ++i) {
            const QString name = QStringLiteral("%1C%2").arg(QLatin1String(prefix)).arg(i, 4, 10, QLatin1Char('0'));
            QVERIFY(writeFile(e.tree + "/lib/" + name + ".cpy", "       01 X.\n"));
            e.files << name;
        }
        e.subprograms.sort();
        e.files.sort();
        estates << e;
    }
    const QString db = m_dir.filePath(QStringLiteral("race.db"));
    QCOMPARE(runCli({"rebuild", estates.at(0).tree, "--db", db, "--count-lines"}).code, 0);

    // Picks one CSV column by position, without the heading line. Splitting at the commas is
    // enough because none of the names written above contains one.
    const auto column = [](const CliRun &run, int index) {
        QStringList values;
        for (const QString &line : run.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1))
            values << line.section(QLatin1Char(','), index, index);
        values.sort();
        return values;
    };
    int shown = 0, refused = 0;
    // The file starts out with the first tree. Even rounds rebuild it from the second and odd
    // rounds from the first, so each round replaces one estate by the other.
    for (int round = 0; round < 4; ++round) {
        QProcess rebuild;
        rebuild.start(cliPath(), {"rebuild", estates.at(1 - round % 2).tree, "--db", db, "--count-lines"});
        QVERIFY(rebuild.waitForStarted());
        // Reports run for as long as the rebuild does, at most 40 a round, alternating between the
        // two views: subprograms-of for even numbers, line-counts for odd ones.
        for (int n = 0; n < 40 && rebuild.state() == QProcess::Running; ++n) {
            const bool lines = n % 2;
            const CliRun r =
                runCli(lines ? QStringList {"report", "line-counts", "--db", db, "--format", "csv"}
                             : QStringList {"report", "subprograms-of", "PROG", "--db", db, "--format", "csv"});
            // The one failure allowed is the refusal of an unfinished database. Any other error,
            // such as a locked file or a missing table, fails the test at the next check.
            if (r.code == 1 && r.err.contains(QStringLiteral("is incomplete"))) {
                ++refused;
                continue;
            }
            QVERIFY2(r.code == 0, qPrintable(r.err));
            // The name compared is in the first column of line-counts and in the second of
            // subprograms-of.
            const QStringList got = column(r, lines ? 0 : 1);
            bool whole = false;
            for (const Estate &e : estates)
                whole = whole || got == (lines ? e.files : e.subprograms);
            QVERIFY2(whole, qPrintable(QStringLiteral("round %1: %2 rows of %3, from %4 to %5")
                                           .arg(round)
                                           .arg(got.size())
                                           .arg(lines ? "line-counts" : "subprograms-of")
                                           .arg(got.value(0), got.value(got.size() - 1))));
            ++shown;
        }
        QVERIFY(rebuild.waitForFinished(120000));
        QCOMPARE(rebuild.exitCode(), 0);
    }
    // Only printed, not checked: how many reports fall into which phase of the rebuild depends on
    // the speed of the machine.
    qInfo("%d reports shown, %d refused as unfinished", shown, refused);
}

void TestCli::reportsNeverWrite_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("another program's database") << "foreign" << 1 << "is not a Trellant cross-reference database";
    QTest::newRow("empty SQLite file") << "empty" << 1 << "the tables coboltable, copytable, cobolsubs, linecounter";
    QTest::newRow("read-only cross-reference") << "readonly" << 0 << "";
    QTest::newRow("cross-reference") << "ours" << 0 << "";
}

// Runs two reports on a file of each kind and compares its tables and its digest before and after.
// The refused files and the accepted ones go through the same checks.
void TestCli::reportsNeverWrite()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    QFETCH(QString, message);
    const QString file = m_dir.filePath(kind + QStringLiteral(".db"));
    if (kind == QLatin1String("foreign")) {
        QVERIFY(execSql(file, {QStringLiteral("create table invoices (id integer)")}));
    } else if (kind == QLatin1String("empty")) {
        // Setting the version makes SQLite write its header, which gives a valid database file
        // without a single table.
        QVERIFY(execSql(file, {QStringLiteral("PRAGMA user_version = 1")}));
    } else {
        QCOMPARE(runCli({"rebuild", m_jobTree, "--db", file, "--count-lines"}).code, 0);
        // Takes the write permission away, so a report that opened the file for writing or tried
        // to add a missing table would have to fail on this row.
        if (kind == QLatin1String("readonly"))
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    }
    const QStringList tablesBefore = tableNames(file);
    const QByteArray before = digest(file);

    for (const char *view : {"unused-copybooks", "line-counts"}) {
        const CliRun r = runCli({"report", QLatin1String(view), "--db", file});
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        if (code != 0)
            QVERIFY2(r.err.contains(file), qPrintable(r.err));
    }
    QCOMPARE(tableNames(file), tablesBefore);
    QCOMPARE(digest(file), before);
    // A rollback journal beside the file would mean that a write transaction had been started and
    // not ended.
    QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
}

void TestCli::endlessLineUnderMemoryLimit()
{
#ifndef Q_OS_LINUX
    QSKIP("needs ulimit -v");
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer maps terabytes of shadow memory at start, which no
    // address-space limit leaves room for: the program would abort before
    // it reads a byte.
    QSKIP("a sanitizer's shadow memory does not fit under ulimit -v");
#else
    // A 1.5 GB file with no line end, under a 1 GB address-space limit: the
    // reader must not try to hold the line, and the rebuild must finish.
    const QString tree = m_dir.filePath(QStringLiteral("endless"));
    QVERIFY(QDir().mkpath(tree));
    // 1536 shifted by 20 bits is 1,610,612,736 bytes, half as much again as the limit set below,
    // which ulimit counts in units of 1024 bytes: 1048576 of them are 1 GiB. The file is sparse
    // and holds no line end.
    QVERIFY(writeSparse(tree + "/ENDLESS.CBL", qint64(1536) << 20));
    QVERIFY(QFile::copy(m_jobTree + "/PROG1.CBL", tree + "/PROG1.CBL"));
    const QString db = m_dir.filePath(QStringLiteral("endless.db"));
    QProcess p;
    // The limit is set in a shell that then replaces itself with the program, so it applies to the
    // rebuild and not to the test. The second "bash" fills $0; the words after it are what "$@"
    // runs.
    p.start(QStringLiteral("bash"),
            {QStringLiteral("-c"), QStringLiteral("ulimit -v 1048576 && exec \"$@\""), QStringLiteral("bash"),
             cliPath(), QStringLiteral("rebuild"), tree, QStringLiteral("--db"), db, QStringLiteral("--count-lines")});
    QVERIFY(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Told apart from the exit code, because a program that dies when it runs out of memory ends
    // in a crash and has no meaningful code.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, qPrintable(err));
    const CliRun lines = runCli({"report", "line-counts", "--db", db, "--format", "csv"});
    QCOMPARE(lines.code, 0);
    // Text without a line end still counts as one line, here a line of code. The report on PROG1
    // that follows shows that the rebuild also took in the other program of the tree.
    QVERIFY2(lines.out.contains(QStringLiteral("ENDLESS,1,1,0,0,program")), qPrintable(lines.out));
    QCOMPARE(runCli({"report", "subprograms-of", "PROG1", "--db", db}).code, 0);
#endif
}

void TestCli::oddNamesShownAlike_data()
{
    // Two reports that name the same thing, and how both show it.
    QTest::addColumn<QStringList>("first"); // report and its argument
    QTest::addColumn<QString>("firstColumn");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QString>("secondColumn");
    QTest::addColumn<QString>("name");
    QTest::newRow("blank in a program's file name")
        << QStringList {"callers-of", "SUBQ"} << "program" << QStringList {"callers-closure", "SUBQ"} << "program"
        << "Q R";
    QTest::newRow("lower case program") << QStringList {"callers-of", "SUBQ"} << "program"
                                        << QStringList {"callers-closure", "subq"} << "program"
                                        << "Mixed";
    QTest::newRow("escape in a called name")
        << QStringList {"subprograms-of", "CALLER"} << "subroutine" << QStringList {"call-tree", "CALLER"} << "program"
        << "ESC\x1BZ";
    QTest::newRow("control character in a called name")
        << QStringList {"callers-of", "BEL\aX"} << "subroutine" << QStringList {"call-tree", "CALLER"} << "program"
        << "BEL\aX";
    QTest::newRow("the program asked about by its whole name")
        << QStringList {"subprograms-of", "Q R"} << "program" << QStringList {"callers-closure", "SUBQ"} << "program"
        << "Q R";
}

// Looks for one name in two reports, first as stored, through JSON, and then as shown in the text.
// The two reports get at their names in different ways, and a user must be able to recognise the
// same program in both.
void TestCli::oddNamesShownAlike()
{
    QFETCH(QStringList, first);
    QFETCH(QString, firstColumn);
    QFETCH(QStringList, second);
    QFETCH(QString, secondColumn);
    QFETCH(QString, name);
    const QString db =
        fixtureDatabase(QStringLiteral("oddnames"), {{QStringLiteral("/Q R.cbl"), "       CALL 'SUBQ'.\n"},
                                                     {QStringLiteral("/Mixed.cbl"), "       CALL 'SUBQ'.\n"},
                                                     {QStringLiteral("/CALLER.cbl"),
                                                      "       CALL 'ESC\x1BZ'.\n"
                                                      "       CALL 'BEL\aX'.\n"}});
    QVERIFY(!db.isEmpty());
    // The cells of a column of a report, as JSON holds them (as stored),
    // and as the text report shows them.
    auto cells = [&db](const QStringList &report, const QString &column, QStringList &shown) {
        const CliRun json = runCli(QStringList {"report"} + report + QStringList {"--db", db, "--format", "json"});
        const CliRun text = runCli(QStringList {"report"} + report + QStringList {"--db", db});
        QStringList out;
        for (const QJsonValue &row : QJsonDocument::fromJson(json.out.toUtf8()).array())
            out << row.toObject().value(column).toString();
        shown = text.out.split(QLatin1Char('\n'));
        return out;
    };
    QStringList firstText, secondText;
    const QStringList a = cells(first, firstColumn, firstText);
    const QStringList b = cells(second, secondColumn, secondText);
    QVERIFY2(a.contains(name), qPrintable(a.join(QLatin1Char('|'))));
    QVERIFY2(b.contains(name), qPrintable(b.join(QLatin1Char('|'))));
    // The text reports show it by the same escaped text, as a whole cell.
    const QString shown = QString(name)
                              .replace(QLatin1Char('\x1B'), QLatin1String("\\x1B"))
                              .replace(QLatin1Char('\a'), QLatin1String("\\x07"));
    // A cell ends at the edge of the line or at two blanks. A name with one blank, such as "Q R",
    // is thus matched whole, and a longer name that merely contains it is not.
    const QRegularExpression cell(QStringLiteral("(^|  )%1(  |$)").arg(QRegularExpression::escape(shown)));
    QVERIFY2(!firstText.filter(cell).isEmpty(), qPrintable(firstText.join('\n')));
    QVERIFY2(!secondText.filter(cell).isEmpty(), qPrintable(secondText.join('\n')));
}

QString TestCli::fixtureDatabase(const QString &name, const QList<QPair<QString, QByteArray>> &files)
{
    const QString tree = m_dir.filePath(name);
    const QString db = m_dir.filePath(name + QStringLiteral(".db"));
    // An existing file is returned as it is, without a look at `files`. This lets each data row
    // ask for the database while the rebuild runs once, and it means that a name has to stand for
    // one set of files.
    if (QFile::exists(db))
        return db;
    bool written = true;
    for (const auto &[path, text] : files)
        written = written && writeFile(tree + path, text);
    const CliRun rebuild = runCli({"rebuild", tree, "--db", db});
    // The reason goes to the log here, since the caller only sees an empty name and stops at its
    // own check.
    if (!written || rebuild.code != 0) {
        qWarning("cannot build the fixture %s: %s", qPrintable(name), qPrintable(rebuild.err));
        return {};
    }
    return db;
}

QString TestCli::depsDatabase()
{
    return fixtureDatabase(QStringLiteral("deps"),
                           {
                               {QStringLiteral("/DEPMAIN.CBL"),
                                "       COPY OUTER.                                                       00000100\n"
                                "       COPY MISSCPY.\n"
                                "       CALL 'NOWHERE'.\n"},
                               {QStringLiteral("/SUBX.CBL"), "       CALL 'SUBY'.\n"},
                               {QStringLiteral("/cpy/OUTER.cpy"), "       COPY INNER.\n"},
                               {QStringLiteral("/cpy/INNER.cpy"),
                                "       CALL 'SUBX'.\n       COPY OUTER.\n       COPY SQLCA.\n"},
                           });
}

void TestCli::dependencyReports_data()
{
    // DEPMAIN copies OUTER, which copies INNER (which copies OUTER again: a
    // cycle) and SQLCA; INNER calls SUBX, which calls SUBY; DEPMAIN copies
    // MISSCPY and calls NOWHERE; a sequence number in columns 73 to 80
    // follows one COPY.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("rows"); // CSV rows without the heading
    QTest::newRow("missing copybooks, system names ignored")
        << QStringList {"missing-copybooks"} << QStringList {"MISSCPY,1,DEPMAIN:2"};
    // With nothing ignored SQLCA appears. Its only COPY is in the copybook INNER and its count is
    // 0, while MISSCPY, copied by a program directly, has 1.
    QTest::newRow("missing copybooks, nothing ignored")
        << QStringList {"missing-copybooks", "--no-ignore"} << QStringList {"MISSCPY,1,DEPMAIN:2", "SQLCA,0,INNER:3"};
    // The pattern hides MISSCPY whatever its case, and SQLCA is still absent from the result: a
    // pattern given by the user adds to the system names ignored by default.
    QTest::newRow("missing copybooks, a pattern of ours")
        << QStringList {"missing-copybooks", "--ignore", "miss*"} << QStringList {};
    QTest::newRow("missing programs") << QStringList {"missing-programs"}
                                      << QStringList {"NOWHERE,1,DEPMAIN:3", "SUBY,1,SUBX:1"};
    // DEPMAIN does not copy INNER itself; the report goes back over OUTER and gives depth 2 with
    // the path. The circle between OUTER and INNER must not add rows or keep it from ending.
    QTest::newRow("impact through the nest")
        << QStringList {"impact-of", "inner"} << QStringList {"DEPMAIN,2,OUTER > INNER"};
    // The CALL of SUBX is written in INNER, yet SUBX is at depth 1: a call in a copybook counts as
    // one of the program that takes the copybook in. SUBY follows at depth 2.
    QTest::newRow("call tree through a copybook")
        << QStringList {"call-tree", "depmain"}
        << QStringList {"NOWHERE,1,NOWHERE", "SUBX,1,SUBX", "SUBY,2,SUBX > SUBY"};
    QTest::newRow("callers closure") << QStringList {"callers-closure", "SUBY"}
                                     << QStringList {"SUBX,1,SUBY", "DEPMAIN,2,SUBX > SUBY"};
}

void TestCli::dependencyReports()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, rows);
    const QString db = depsDatabase();
    QVERIFY(!db.isEmpty());
    const CliRun run = runCli(QStringList {"report"} + args + QStringList {"--db", db, "--format", "csv"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QStringList lines = run.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    lines.removeFirst();
    QCOMPARE(lines, rows);
    QVERIFY2(run.err.contains(QStringLiteral("%1 rows selected").arg(rows.size())), qPrintable(run.err));
}

void TestCli::dependencyGraphs_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected"); // in the output, or the error
    QTest::newRow("dot") << QStringList {"impact-of", "INNER", "--format", "dot"} << 0 << "digraph";
    QTest::newRow("mermaid") << QStringList {"call-tree", "DEPMAIN", "--format", "mermaid"} << 0 << "flowchart";
    // A list of missing names has no graph to draw, so the format is a usage error and not an
    // empty drawing.
    QTest::newRow("no drawing of a list")
        << QStringList {"missing-copybooks", "--format", "dot"} << 2 << "goes with impact-of";
    QTest::newRow("ignore list only for missing names")
        << QStringList {"impact-of", "INNER", "--no-ignore"} << 2 << "go with missing-copybooks";
}

void TestCli::dependencyGraphs()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, expected);
    const QString db = depsDatabase();
    QVERIFY(!db.isEmpty());
    const CliRun run = runCli(QStringList {"report"} + args + QStringList {"--db", db});
    QCOMPARE(run.code, code);
    QVERIFY2((code == 0 ? run.out : run.err).contains(expected), qPrintable(run.out + run.err));
    if (code == 0 && args.contains(QStringLiteral("dot"))) {
        // Graphviz itself must take what we write.
        QProcess dot;
        // Needs the dot program of Graphviz on the search path; where it cannot be started, this
        // row fails at the next line.
        dot.start(QStringLiteral("dot"), {QStringLiteral("-Tsvg")});
        QVERIFY(dot.waitForStarted());
        dot.write(run.out.toUtf8());
        // Ends the input. dot reads up to the end of the file before it draws, so without this it
        // would go on waiting and waitForFinished() would run into its time limit.
        dot.closeWriteChannel();
        QVERIFY(dot.waitForFinished());
        QVERIFY2(dot.exitCode() == 0, dot.readAllStandardError().constData());
        QVERIFY(dot.readAllStandardOutput().contains("<svg"));
    }
}

QString TestCli::allCallsDatabase()
{
    return fixtureDatabase(QStringLiteral("allcalls"),
                           {
                               {QStringLiteral("/MENU.CBL"),
                                "       01 WS-NEXT PIC X(8) VALUE 'ACCT'.\n"
                                "           MOVE 'BILL' TO WS-NEXT.\n"
                                "           EXEC CICS XCTL\n"
                                "                PROGRAM(WS-NEXT)\n"
                                "           END-EXEC.\n"},
                               {QStringLiteral("/ACCT.CBL"),
                                "       01 WS-RTN PIC X(8).\n"
                                "           EXEC CICS LINK PROGRAM('DATEUTL')\n"
                                "                COMMAREA(WS-AREA) END-EXEC.\n"
                                "           CALL WS-RTN.\n"
                                "           EXEC SQL\n"
                                "              INCLUDE MISSQL\n"
                                "           END-EXEC.\n"},
                               {QStringLiteral("/DATEUTL.CBL"), "       PROGRAM-ID. DATEUTL.\n"},
                           });
}

void TestCli::allCallsReports_data()
{
    // MENU hands on to ACCT (the VALUE) or BILL (a MOVE) with an XCTL over
    // three lines; ACCT links to DATEUTL, calls through a data name nothing
    // fills, and includes a missing copybook with an EXEC SQL over three
    // lines. The line rules see only ACCT's CALL WS-RTN.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("rows"); // CSV rows without the heading
    QTest::newRow("call tree, line rules") << QStringList {"call-tree", "MENU"} << QStringList {};
    // Both programs that WS-NEXT can hold are listed. BILL has no source file and ends there; ACCT
    // leads on to DATEUTL at depth 2.
    QTest::newRow("call tree, all calls") << QStringList {"call-tree", "MENU", "--all-calls"}
                                          << QStringList {"ACCT,1,ACCT", "BILL,1,BILL", "DATEUTL,2,ACCT > DATEUTL"};
    QTest::newRow("callers closure, all calls") << QStringList {"callers-closure", "dateutl", "--all-calls"}
                                                << QStringList {"ACCT,1,DATEUTL", "MENU,2,ACCT > DATEUTL"};
    // The line rules take the word after CALL for a program name, so the data name WS-RTN turns up
    // as a missing program.
    QTest::newRow("missing programs, line rules")
        << QStringList {"missing-programs"} << QStringList {"WS-RTN,1,ACCT:4"};
    // A data name no literal was found for is not a missing program.
    QTest::newRow("missing programs, all calls")
        << QStringList {"missing-programs", "--all-calls"} << QStringList {"BILL,1,MENU:3"};
    QTest::newRow("missing copybooks, line rules") << QStringList {"missing-copybooks"} << QStringList {};
    QTest::newRow("missing copybooks, all calls")
        << QStringList {"missing-copybooks", "--all-calls"} << QStringList {"MISSQL,1,ACCT:5"};
    QTest::newRow("callers of, all calls")
        << QStringList {"callers-of", "dateutl", "--all-calls"} << QStringList {"ACCT,DATEUTL,2,LINK,literal"};
    // One XCTL gives two rows with the same line, and the last column tells where each name came
    // from: ACCT from the VALUE clause, BILL from the MOVE.
    QTest::newRow("subprograms of, all calls") << QStringList {"subprograms-of", "menu", "--all-calls"}
                                               << QStringList {"MENU,ACCT,3,XCTL,value", "MENU,BILL,3,XCTL,move"};
    // This report works on the statement reading by its nature and takes no --all-calls. The empty
    // cell and the 0 say that no literal was found for WS-RTN.
    QTest::newRow("unresolved calls") << QStringList {"unresolved-calls"} << QStringList {"ACCT,WS-RTN,4,CALL,,0"};
}

void TestCli::allCallsReports()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, rows);
    const QString db = allCallsDatabase();
    QVERIFY(!db.isEmpty());
    const CliRun run = runCli(QStringList {"report"} + args + QStringList {"--db", db, "--format", "csv"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QStringList lines = run.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    lines.removeFirst();
    QCOMPARE(lines, rows);
}

void TestCli::allCallsNeedTheirTables()
{
    const QString db = allCallsDatabase();
    QVERIFY(!db.isEmpty());
    // With a report that has no calls to widen, the option is a usage error, found before the
    // state of the tables matters.
    const CliRun misplaced = runCli({"report", "line-counts", "--all-calls", "--db", db});
    QCOMPARE(misplaced.code, 2);
    QVERIFY2(misplaced.err.contains(QStringLiteral("--all-calls goes with")), qPrintable(misplaced.err));

    // A database rebuilt before the reading existed: its tables missing, or
    // created empty by a later table check. Either way the user is told to
    // rebuild, rather than shown no calls.
    const QString old = m_dir.filePath(QStringLiteral("allcalls-old.db"));
    // Applied to a fresh copy each time, together with emptying programincludes: once the calls
    // table is gone, once it is there without rows. The shared database is left as it was.
    for (const char *change : {"DROP TABLE programcalls", "DELETE FROM programcalls"}) {
        QFile::remove(old);
        QVERIFY(QFile::copy(db, old));
        QVERIFY(execSql(old, {QStringLiteral("DELETE FROM programincludes"), QString::fromLatin1(change)}));
        for (const QStringList &args : {QStringList {"call-tree", "MENU"}, QStringList {"unresolved-calls"}}) {
            // unresolved-calls reads those tables without being told to, so the option is added
            // for call-tree only.
            const QStringList all =
                args.first() == QLatin1String("unresolved-calls") ? QStringList() : QStringList {"--all-calls"};
            const CliRun run = runCli(QStringList {"report"} + args + all + QStringList {"--db", old});
            QCOMPARE(run.code, 1);
            QVERIFY2(run.err.contains(QStringLiteral("Rebuild it to report all calls")), qPrintable(run.err));
            QVERIFY2(run.err.contains(old), qPrintable(run.err));
        }
    }
}

// ---------------------------------------------------------------- nightly jobs

// --quiet: standard error holds nothing on a run without warnings, and
// standard output is what it is without the option.
void TestCli::quietLeavesOnlyWarnings_data()
{
    QTest::addColumn<QStringList>("args");
    // The search has no status texts; it takes the option all the same.
    QTest::newRow("search") << QStringList {"search", "@SRC@"};
    QTest::newRow("rebuild") << QStringList {"rebuild", "@SRC@", "--db", "@DIR@/quiet.db", "--count-lines"};
    QTest::newRow("report") << QStringList {"report", "callers-of", "SUBA", "--db", "@DB@"};
    QTest::newRow("report, no rows") << QStringList {"report", "copybooks-of", "CUSTREC", "--db", "@DB@"};
    QTest::newRow("dependency report") << QStringList {"report", "callers-closure", "SUBA", "--db", "@DB@"};
    // The totals that CSV leaves beside the row count go too.
    QTest::newRow("line counts as CSV") << QStringList {"report", "line-counts", "--db", "@DB@", "--format", "csv"};
}

// Runs the same command twice, the second time with --quiet. The rebuild thus goes twice into the
// same file, and its line on standard output has to be identical both times.
void TestCli::quietLeavesOnlyWarnings()
{
    QFETCH(QStringList, args);
    for (QString &a : args)
        a = placeholders(a);
    const CliRun loud = runCli(args);
    QCOMPARE(loud.code, 0);
    // Makes sure that there was something to silence. The search is exempt, as it writes no status
    // texts.
    QVERIFY(args.first() == QLatin1String("search") || !loud.err.isEmpty());
    const CliRun quiet = runCli(args + QStringList {"--quiet"});
    QCOMPARE(quiet.code, 0);
    QCOMPARE(quiet.err, QString());
    QCOMPARE(quiet.out, loud.out);
}

// A name that is too long gives a warning in an otherwise silent run. It has to be the first thing
// on standard error, with the counts of files found gone, while the result line on standard output
// stays.
void TestCli::quietKeepsWarnings()
{
    const QString root = m_dir.filePath(QStringLiteral("quietwarn"));
    QVERIFY(writeFile(root + "/LONGP.CBL", "       CALL 'ABCDEFGHIJKLMNOPQRSTU' USING X.\n"));
    const CliRun r = runCli({"rebuild", root, "--db", m_dir.filePath(QStringLiteral("quietwarn.db")), "--quiet"});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.startsWith(QStringLiteral("warning: LONGP (")), qPrintable(r.err));
    QVERIFY2(!r.err.contains(QStringLiteral("found:")), qPrintable(r.err));
    QVERIFY2(r.out.startsWith(QStringLiteral("Rebuilt ")), qPrintable(r.out));
}

// Another program holds the file's write lock for the whole run: the
// report waits as long as --busy-timeout says, or the driver's 5 s, and
// then fails naming the lock.
void TestCli::busyTimeoutBoundsTheWait_data()
{
    QTest::addColumn<QStringList>("option");
    QTest::addColumn<int>("atLeastMs");
    QTest::addColumn<int>("belowMs");
    // Lower bounds sit a little below the time asked for, and upper bounds leave room for a slow
    // machine. The bounds of the first two rows stay under 5 s, so a run that ignored the option
    // and used the default would fail them.
    QTest::newRow("0: at once") << QStringList {"--busy-timeout", "0"} << 0 << 2500;
    QTest::newRow("1.5 s") << QStringList {"--busy-timeout", "1.5"} << 1400 << 4500;
    QTest::newRow("default") << QStringList() << 4800 << 15000;
}

void TestCli::busyTimeoutBoundsTheWait()
{
    QFETCH(QStringList, option);
    QFETCH(int, atLeastMs);
    QFETCH(int, belowMs);
    const QString file = m_dir.filePath(QStringLiteral("locked.db"));
    // The rows share one file name and QFile::copy() does not overwrite, so the copy of the row
    // before has to go. Working on a copy keeps the lock away from the database of the other
    // tests.
    QFile::remove(file);
    QVERIFY(QFile::copy(m_db, file));
    {
        // The connection lives in a block of its own: removeDatabase() after it expects that no
        // QSqlDatabase or QSqlQuery still uses the connection, and Qt warns when one does.
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(file);
        QVERIFY(holder.open());
        QSqlQuery lock(holder);
        // With a write-ahead log a writer holds no reader back; a file kept
        // with the rollback journal, as on a network share, does.
        QVERIFY(lock.exec(QStringLiteral("PRAGMA journal_mode=DELETE")) && lock.next());
        QCOMPARE(lock.value(0).toString(), QStringLiteral("delete"));
        lock.finish();
        // Takes the lock at once and not at the first write. With a rollback journal it shuts out
        // readers as well as writers.
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QElapsedTimer clock;
        clock.start();
        const CliRun r = runCli(QStringList {"report", "callers-of", "SUBA", "--db", file} + option);
        const qint64 waited = clock.elapsed();
        // The lock is let go before the results are checked, because a failing check leaves the
        // function on the spot.
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        lock = QSqlQuery();
        holder.close();
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("locked")), qPrintable(r.err));
        QVERIFY2(waited >= atLeastMs && waited < belowMs, qPrintable(QString::number(waited)));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
}

// A lock let go while the report waits: the report then reads.
void TestCli::busyTimeoutOutlastsALock()
{
    // Here the lock is held for about 1.5 s and the report may wait up to 20 s, so it has to end
    // with its row and code 0, not with an error about the lock.
    const QString file = m_dir.filePath(QStringLiteral("briefly-locked.db"));
    QFile::remove(file);
    QVERIFY(QFile::copy(m_db, file));
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(file);
        QVERIFY(holder.open());
        QSqlQuery lock(holder);
        QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QProcess job;
        job.start(cliPath(), {"report", "callers-of", "SUBA", "--db", file, "--format", "csv", "--busy-timeout", "20"});
        QVERIFY(job.waitForStarted());
        // Keeps the lock while the report starts up and comes to the database.
        QTest::qWait(1500);
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        // waitForFinished() returns false for a process that has already ended, so that state is
        // asked for first; a report that was quick after the rollback is no failure.
        QVERIFY(job.state() == QProcess::NotRunning || job.waitForFinished(30000));
        QCOMPARE(job.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(job.readAllStandardOutput()),
                 QStringLiteral("program,subroutine,codeline\r\nPROG1,SUBA,2\r\n"));
        lock = QSqlQuery();
        holder.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
}

// A name the database knows nowhere ends with 3 and says so; a name it
// knows, in any role and any case, gives its answer, empty or not, and 0.
void TestCli::unknownNameExitsThree_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("rows"); // CSV rows on exit 0
    // The database knows three programs, the copybook CUSTREC and the called names SUBA, -RUN, @X
    // and -NOT. SUBB is none of these, though it differs from SUBA by one letter.
    QTest::newRow("callers-of a typo") << QStringList {"callers-of", "SUBB"} << 3 << 0;
    QTest::newRow("copybooks-of a typo") << QStringList {"copybooks-of", "PROGI"} << 3 << 0;
    QTest::newRow("programs-using a typo") << QStringList {"programs-using", "CUSTRC"} << 3 << 0;
    QTest::newRow("subprograms-of a typo, all calls")
        << QStringList {"subprograms-of", "NOPE", "--all-calls"} << 3 << 0;
    QTest::newRow("impact-of a typo") << QStringList {"impact-of", "CUSTRC"} << 3 << 0;
    QTest::newRow("call-tree a typo") << QStringList {"call-tree", "PROGI"} << 3 << 0;
    // An unknown name must not produce a drawing with a single lonely box; the run ends with 3 and
    // prints nothing, as for a list.
    QTest::newRow("callers-closure a typo as a graph")
        << QStringList {"callers-closure", "SUBB", "--format", "dot"} << 3 << 0;
    QTest::newRow("a copybook asked as a program") << QStringList {"copybooks-of", "custrec"} << 0 << 0;
    QTest::newRow("a subprogram asked as a caller") << QStringList {"subprograms-of", "SUBA"} << 0 << 0;
    // DASH is a known program without callers, so the answer is an empty list and the code 0: this
    // is the difference from a typo that a job can act on.
    QTest::newRow("a program no one calls") << QStringList {"callers-closure", "DASH"} << 0 << 0;
    QTest::newRow("lower case") << QStringList {"subprograms-of", "prog1"} << 0 << 1;
    // Only the first word counts as the name, so a line pasted with its sequence number still
    // finds CUSTREC, and through it the one program that copies it.
    QTest::newRow("with a sequence number") << QStringList {"impact-of", "CUSTREC 00012300"} << 0 << 1;
}

// Checks the two outcomes against each other: code 3 with one exact message and no output, or code
// 0 with the headings and the expected number of rows.
void TestCli::unknownNameExitsThree()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(int, rows);
    // The row for the drawing brings its own --format, so none is added for it; the others are
    // asked for as CSV, where rows can be counted by their line ends.
    const bool graph = args.contains(QStringLiteral("dot"));
    QStringList full = QStringList {"report"} + args + QStringList {"--db", m_db};
    if (!graph)
        full << "--format"
             << "csv";
    const CliRun r = runCli(full);
    QCOMPARE(r.code, code);
    if (code == 3) {
        QCOMPARE(r.out, QString());
        // The name is the second argument of each row and is repeated as typed. The text is
        // compared whole, so neither a usage text nor a row count may follow it.
        QCOMPARE(r.err, QStringLiteral("trellant-cli: %1 is not a program, copybook or subprogram name in the "
                                       "database file %2\n")
                            .arg(args.at(1), m_db));
    } else {
        QCOMPARE(r.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), 1 + rows);
    }
}

// The keys of each JSON object come in the order of the CSV and text
// columns, not sorted.
void TestCli::jsonKeysInColumnOrder()
{
    const CliRun r = runCli({"report", "callers-of", "SUBA", "--db", m_db, "--format", "json"});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("[\n"
                                   "    {\n"
                                   "        \"program\": \"PROG1\",\n"
                                   "        \"subroutine\": \"SUBA\",\n"
                                   "        \"codeline\": 2\n"
                                   "    }\n"
                                   "]\n"));
    // No rows give an empty array and not an empty output, so a script can parse the result in the
    // same way in both cases.
    const CliRun none = runCli({"report", "copybooks-of", "CUSTREC", "--db", m_db, "--format", "json"});
    QCOMPARE(none.code, 0);
    QCOMPARE(none.out, QStringLiteral("[\n]\n"));
}

// Runs with a QCoreApplication, which needs no display; that suits a test that works through
// processes and files alone.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
