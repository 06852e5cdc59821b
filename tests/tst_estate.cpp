// The reports of what runs each program and what it touches, through the
// command line on the small estate of EstateFixture.h, whose answers are
// worked out by hand there and below.
#include <QTemporaryDir>
#include <QtTest>

#include "CliRunner.h"
#include "EstateFixture.h"
#include "db/Database.h"
#include "db/RowWriter.h"
#include "db/Schema.h"
#include "db/SideTables.h"
#include "reports/Estate.h"

using namespace testsupport;
using namespace trellant;

namespace {

// The CSV rows of a run, without the header, "," between the values.
QStringList csvRows(const QString &out)
{
    // A row ends in CRLF, so the split leaves an empty piece after the last one, which
    // SkipEmptyParts drops. A report with no rows leaves just its header and so gives an empty
    // list. The rows are compared as raw text: a quoted value holding a line break would be cut in
    // two here.
    QStringList lines = out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst();
    return lines;
}

} // namespace

// Qt Test runs the private slots in the order declared, initTestCase() before the others. A slot
// ending in _data fills the table of the slot named before it, which then runs once for each row
// and reads the columns back with QFETCH.
class TestEstate : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void reports_data();
    void reports();
    void headers_data();
    void headers();
    void refusals_data();
    void refusals();
    void drawings_data();
    void drawings();
    void dataSetNames_data();
    void dataSetNames();
    void unreachableAtAnyDepth();

private:
    // Holds the databases written by the tests and is deleted with its contents when the test
    // object goes.
    QTemporaryDir m_dir;
    // The path of the estate written once in initTestCase(). The tests share it, so a test that
    // needs other content writes a file of its own in m_dir.
    QString m_db;
};

void TestEstate::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_db = m_dir.filePath(QStringLiteral("estate.db"));
    QVERIFY(writeEstateFile(m_db));
}

void TestEstate::reports_data()
{
    // The arguments that follow "report" on the command line; reports() adds the database and the
    // CSV format itself.
    QTest::addColumn<QStringList>("args");
    // The expected rows without the header, in the order printed, since the two lists are compared
    // element by element.
    QTest::addColumn<QStringList>("rows");

    // kind,job,member,step,procstep,proc,program,started_by,depth,via,source,codeline
    QTest::newRow("started-by: through a chain with a cycle, three deep")
        << QStringList {"started-by", "LEAF"}
        << QStringList {"job step,PAYJOB,PAYJOB1,STEP4,,,SUBY,tso,1,LEAF,/jcl/PAYJOB1.jcl,12",
                        "job step,NIGHTLY,NIGHT,STEP01,,,MAINB,ims,3,SUBX > SUBY > LEAF,/jcl/NIGHT.jcl,4",
                        "job step,PAYJOB,PAYJOB1,STEP1,,,MAINB,pgm,3,SUBX > SUBY > LEAF,/jcl/PAYJOB1.jcl,3"};
    // With no call in between, depth is 0 and via is empty. The name is typed in lower case and
    // still finds MAINB.
    QTest::newRow("started-by: a program a step starts itself, in any case")
        << QStringList {"started-by", "mainb"}
        << QStringList {"job step,NIGHTLY,NIGHT,STEP01,,,MAINB,ims,0,,/jcl/NIGHT.jcl,4",
                        "job step,PAYJOB,PAYJOB1,STEP1,,,MAINB,pgm,0,,/jcl/PAYJOB1.jcl,3"};
    QTest::newRow("started-by: a CALL written in a copybook")
        << QStringList {"started-by", "ERRLOG"}
        << QStringList {"transaction,TRN1,GRP1,,,,ONLN1,cics,2,ONLSUB > ERRLOG,/csd/defs.csd,10"};
    // The call is found both ways with this option, yet it must give one row and not two.
    QTest::newRow("started-by: every call, the same through the statement reading")
        << QStringList {"started-by", "ERRLOG", "--all-calls"}
        << QStringList {"transaction,TRN1,GRP1,,,,ONLN1,cics,2,ONLSUB > ERRLOG,/csd/defs.csd,10"};
    // An empty answer about a known program is a success: reports() still expects exit code 0 and
    // "0 rows selected".
    QTest::newRow("started-by: a LINK only with every call") << QStringList {"started-by", "LINKED"} << QStringList {};
    QTest::newRow("started-by: a LINK followed with --all-calls")
        << QStringList {"started-by", "LINKED", "--all-calls"}
        << QStringList {"transaction,TRN1,GRP1,,,,ONLN1,cics,1,LINKED,/csd/defs.csd,10"};
    // CYCA is called, but only from within its cycle, so the search has to end without finding a
    // start and without going round for ever.
    QTest::newRow("started-by: a cycle nothing starts") << QStringList {"started-by", "CYCA"} << QStringList {};
    // The name is asked for without the quotation mark, and via shows it without the mark too.
    QTest::newRow("started-by: a CALL kept with its closing quotation mark")
        << QStringList {"started-by", "QCALLED"}
        << QStringList {"transaction,TRN1,GRP1,,,,ONLN1,cics,1,QCALLED,/csd/defs.csd,10"};

    // job,member,step,procstep,proc,program,started_by,ddname,dsn,disp
    const QStringList payjob {"PAYJOB,PAYJOB1,,,,,,JOBLIB,LOAD.LIB,SHR",
                              "PAYJOB,PAYJOB1,STEP1,,,MAINB,pgm,INFILE,AWS.ACCT.DATA,SHR",
                              "PAYJOB,PAYJOB1,STEP1,,,MAINB,pgm,OUTFILE,AWS.GDG.OUT(+1),NEW",
                              "PAYJOB,PAYJOB1,STEP2,PS1,PAYPROC,IDCAMS,pgm,SYSIN,AWS.CTL,SHR",
                              "PAYJOB,PAYJOB1,STEP3,,,MISSPGM,pgm,,,",
                              "PAYJOB,PAYJOB1,STEP4,,,SUBY,tso,,,",
                              "PAYJOB,PAYJOB1,STEP5,,,&PGM,unresolved,,,"};
    // One row for each DD, so STEP1 with two of them takes two rows. A step without a DD still
    // gets one, with ddname, dsn and disp empty. JOBLIB belongs to the job and not to a step, so
    // its step and program columns are empty and it comes first. STEP2 runs the procedure PAYPROC,
    // and the program is that of its step PS1. A program name that is still a symbol, &PGM, is
    // kept as written and marked unresolved.
    QTest::newRow("steps-of: by job name, in step order") << QStringList {"steps-of", "PAYJOB"} << payjob;
    // Job and member have different names in the estate, and either one leads to the same rows.
    QTest::newRow("steps-of: by member name") << QStringList {"steps-of", "PAYJOB1"} << payjob;
    QTest::newRow("steps-of: lower case") << QStringList {"steps-of", "payjob"} << payjob;

    // program,started_by,starts,first,found
    QTest::newRow("entry-points") << QStringList {"entry-points"}
                                  << QStringList {"GONEPGM,cics,1,TRN2,no",         "IDCAMS,pgm,1,PAYJOB1.STEP2.PS1,no",
                                                  "MAINB,ims,1,NIGHT.STEP01,yes",   "MAINB,pgm,1,PAYJOB1.STEP1,yes",
                                                  "MISSPGM,pgm,1,PAYJOB1.STEP3,no", "ONLN1,cics,1,TRN1,yes",
                                                  "SUBY,tso,1,PAYJOB1.STEP4,yes"};

    // LINKED counts as unreachable here because the one way to it is a LINK, which is followed
    // only with --all-calls. CYCA and CYCB call each other but nothing starts them, so being
    // called is not enough to be reachable.
    QTest::newRow("unreachable-programs: line rules")
        << QStringList {"unreachable-programs"} << QStringList {"CYCA", "CYCB", "DEAD1", "DEAD2", "LINKED"};
    QTest::newRow("unreachable-programs: every call reaches LINKED")
        << QStringList {"unreachable-programs", "--all-calls"} << QStringList {"CYCA", "CYCB", "DEAD1", "DEAD2"};

    // subroutine,callers,first_call: nothing a CALL names is missing here;
    // the steps' and transactions' programs follow, IDCAMS on the ignore list.
    QTest::newRow("missing-programs: what steps and transactions name")
        << QStringList {"missing-programs"} << QStringList {"GONEPGM,1,defs.csd:11", "MISSPGM,1,PAYJOB1.jcl:9"};
    // IDCAMS comes back at the line of the procedure that names it, PAYPROC.prc:2, and not at the
    // job step that runs the procedure.
    QTest::newRow("missing-programs: without the ignore list")
        << QStringList {"missing-programs", "--no-ignore"}
        << QStringList {"GONEPGM,1,defs.csd:11", "IDCAMS,1,PAYPROC.prc:2", "MISSPGM,1,PAYJOB1.jcl:9"};

    // program,kind,resource,operation,verb,codeline,in_copybook,copybook_line,job,step,ddname,disp,dsn
    QTest::newRow("users-of: a table") << QStringList {"users-of", "CUSTOMER"}
                                       << QStringList {"MAINB,table,CUSTOMER,read,SELECT,50,,,,,,,",
                                                       "MAINB,table,CUSTOMER,update,UPDATE,51,SQLCPY,7,,,,,",
                                                       "ONLSUB,table,CUSTOMER,delete,DELETE,70,,,,,,,"};
    // The CSV keeps its 13 columns for each kind of use; those that tell of a copybook or a job
    // step stay empty for a CICS file.
    QTest::newRow("users-of: a CICS file")
        << QStringList {"users-of", "acctfil"} << QStringList {"ONLN1,cics-file,ACCTFIL,read,READ,60,,,,,,,"};
    // Two ways lead from a data set to a program. ONLN1 reads ACCTFIL, whose CICS definition names
    // the data set. SUBY reads INFILE, which is a DD of STEP1; that step starts MAINB, so the DD
    // has to be carried down the calls to SUBY. DEAD1 reads a file called INFILE as well, but no
    // step reaches it, so it must not appear.
    QTest::newRow("users-of: a data set through a DD and a CICS file definition")
        << QStringList {"users-of", "AWS.ACCT.DATA"}
        << QStringList {"ONLN1,cics-file,ACCTFIL,read,READ,60,,,,,,,AWS.ACCT.DATA",
                        "SUBY,file,INFILE,read,READ,40,,,PAYJOB,STEP1,INFILE,SHR,AWS.ACCT.DATA"};
    // The bare name takes in its generations (0) and (+1). AWS.GDG.OUTPUT is also in the estate
    // and begins with the same letters, so a plain prefix comparison would wrongly add it.
    QTest::newRow("users-of: a generation data group, not a longer name")
        << QStringList {"users-of", "AWS.GDG.OUT"}
        << QStringList {"LEAF,file,GDGIN,read,READ,5,,,NIGHTLY,STEP01,GDGIN,SHR,AWS.GDG.OUT(0)",
                        "SUBY,file,OUTFILE,create,WRITE,41,,,PAYJOB,STEP1,OUTFILE,NEW,AWS.GDG.OUT(+1)"};
    // With a generation in the question only that one answers, so the (+1) written by SUBY drops
    // out.
    QTest::newRow("users-of: one generation")
        << QStringList {"users-of", "AWS.GDG.OUT(0)"}
        << QStringList {"LEAF,file,GDGIN,read,READ,5,,,NIGHTLY,STEP01,GDGIN,SHR,AWS.GDG.OUT(0)"};
    QTest::newRow("users-of: a map, a queue")
        << QStringList {"users-of", "TSQ1"} << QStringList {"ONLN1,queue,TSQ1,create,WRITEQ TS,62,,,,,,,"};

    // program,kind,resource,C,R,U,D,other
    QTest::newRow("crud") << QStringList {"crud"}
                          << QStringList {"DEAD1,file,INFILE,,X,,,",       "LEAF,file,GDGIN,,X,,,",
                                          "LEAF,file,OTHER,,X,,,",         "MAINB,table,CUSTOMER,,X,X,,",
                                          "ONLN1,cics-file,ACCTFIL,,X,,,", "ONLN1,map,MAPSET1,,,,,send",
                                          "ONLN1,queue,TSQ1,X,,,,",        "ONLN1,transaction,TRN2,,,,,start",
                                          "ONLSUB,table,CUSTOMER,,,,X,",   "SUBY,file,INFILE,,X,,,",
                                          "SUBY,file,OUTFILE,X,,,,"};

    // kind,resource,programs,readers,writers
    QTest::newRow("resources") << QStringList {"resources"}
                               << QStringList {"cics-file,ACCTFIL,1,1,0",
                                               "dataset,AWS.ACCT.DATA,1,1,0",
                                               "dataset,AWS.CTL,1,1,0",
                                               "dataset,AWS.GDG.OUT,1,1,1",
                                               "dataset,AWS.GDG.OUTPUT,1,1,0",
                                               "file,GDGIN,1,1,0",
                                               "file,INFILE,2,2,0",
                                               "file,OTHER,1,1,0",
                                               "file,OUTFILE,1,0,1",
                                               "map,MAPSET1,1,0,1",
                                               "queue,TSQ1,1,0,1",
                                               "table,CUSTOMER,2,1,2",
                                               "transaction,TRN1,1,0,0",
                                               "transaction,TRN2,2,0,0"};
    // MAINB reads and updates CUSTOMER and ONLSUB deletes from it: 2 programs, 1 reader, 2
    // writers. A program that does both counts on each side, so readers and writers may add up to
    // more than programs.
    QTest::newRow("resources of one kind")
        << QStringList {"resources", "table"} << QStringList {"table,CUSTOMER,2,1,2"};

    // program,kind,data_name,operation,verb,codeline,in_copybook,copybook_line
    QTest::newRow("unresolved-data") << QStringList {"unresolved-data"}
                                     << QStringList {"ONLN1,queue,WS-QNAME,create,WRITEQ TS,64,,"};
}

void TestEstate::reports()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, rows);
    // The tested arguments go in the middle, so options such as --all-calls stand next to the view
    // they belong to.
    const CliRun run = runCli(QStringList {"report"} + args + QStringList {"--db", m_db, "--format", "csv"});
    // The error text is printed on failure; without it a wrong exit code would not say what the
    // command line complained about.
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QCOMPARE(csvRows(run.out), rows);
    // The comparison is exact, so a warning printed beside the row count fails the test as well.
    QCOMPARE(run.err, QStringLiteral("%1 rows selected\n").arg(rows.size()));
}

void TestEstate::headers_data()
{
    // These runs check the column names that csvRows() drops, so a column renamed or moved is
    // noticed here.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("header");
    QTest::newRow("started-by") << QStringList {"started-by", "LEAF"}
                                << "kind,job,member,step,procstep,proc,program,started_by,depth,via,source,codeline";
    QTest::newRow("steps-of") << QStringList {"steps-of", "NIGHT"}
                              << "job,member,step,procstep,proc,program,started_by,ddname,dsn,disp";
    QTest::newRow("users-of") << QStringList {"users-of", "TSQ1"}
                              << "program,kind,resource,operation,verb,codeline,in_copybook,copybook_line,job,step,"
                                 "ddname,disp,dsn";
    QTest::newRow("crud") << QStringList {"crud"} << "program,kind,resource,C,R,U,D,other";
}

void TestEstate::headers()
{
    QFETCH(QStringList, args);
    QFETCH(QString, header);
    const CliRun run = runCli(QStringList {"report"} + args + QStringList {"--db", m_db, "--format", "csv"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    // The first piece before a CRLF is the header line; the rows after it are left to reports().
    QCOMPARE(run.out.section(QStringLiteral("\r\n"), 0, 0), header);
}

// What the reports refuse, and with which exit code.
void TestEstate::refusals_data()
{
    // False asks for an estate written without its entry points, true for the shared one.
    QTest::addColumn<bool>("entryPoints");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    // Only the beginning of the message. Some go on with text that varies, such as the path of the
    // database after "name in ".
    QTest::addColumn<QString>("err");

    // Exit code 2 here and not an empty list: with nothing known to start a program, each of them
    // would look unreachable.
    QTest::newRow("no entry points known") << false << QStringList {"unreachable-programs"} << 2
                                           << "trellant-cli: the database has no job steps and no transaction "
                                              "definitions, so no entry points are known";
    QTest::newRow("an unknown kind") << true << QStringList {"resources", "tables"} << 2
                                     << "trellant-cli: unknown kind \"tables\"; resources takes table, file";
    // A well-formed question about a name the database does not hold gives 3, while a question
    // that cannot be asked as put gives 2.
    QTest::newRow("an unknown job") << true << QStringList {"steps-of", "NOSUCH"} << 3
                                    << "trellant-cli: NOSUCH is not a job, program, transaction, resource or data set "
                                       "name in ";
    QTest::newRow("an unknown data set") << true << QStringList {"users-of", "AWS.NONE"} << 3
                                         << "trellant-cli: AWS.NONE is not a job";
    QTest::newRow("steps-of needs a job")
        << true << QStringList {"steps-of"} << 2 << "trellant-cli: the view steps-of needs a NAME";
    QTest::newRow("crud takes no name") << true << QStringList {"crud", "X"} << 2
                                        << "trellant-cli: unexpected argument \"X\"";
    QTest::newRow("crud is not drawn") << true << QStringList {"crud", "--format", "dot"} << 2
                                       << "trellant-cli: --format dot goes with";
}

void TestEstate::refusals()
{
    QFETCH(bool, entryPoints);
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, err);
    QString db = m_db;
    if (!entryPoints) {
        // Written by the first row that needs it and used again by later ones, as m_dir lives as
        // long as the test object.
        db = m_dir.filePath(QStringLiteral("noentry.db"));
        if (!QFileInfo::exists(db))
            QVERIFY(writeEstateFile(db, false));
    }
    // No --format is added here, because the row about crud brings its own.
    const CliRun run = runCli(QStringList {"report"} + args + QStringList {"--db", db});
    QCOMPARE(run.code, code);
    QVERIFY2(run.err.startsWith(err), qPrintable(run.err));
    // A refusal leaves standard output empty, so a script that reads it is not handed half a
    // report.
    QCOMPARE(run.out, QString());
}

// The drawings: every kind in its own shape, the arrows of the answer.
void TestEstate::drawings_data()
{
    QTest::addColumn<QStringList>("args");
    // Pieces of lines rather than whole ones: most stop before the closing bracket, so further
    // attributes of a node do not matter.
    QTest::addColumn<QStringList>("lines"); // lines the DOT text holds

    // n0 is the name asked about, whichever kind it is. The job gets a node of its own and the
    // step becomes the label of an arrow.
    QTest::newRow("started-by a job") << QStringList {"started-by", "SUBY"}
                                      << QStringList {"n0 [label=\"SUBY\", shape=box",
                                                      "[label=\"PAYJOB\", shape=component", "label=\"STEP4\""};
    QTest::newRow("started-by a transaction")
        << QStringList {"started-by", "ERRLOG"}
        << QStringList {"n0 [label=\"ERRLOG\", shape=box", "[label=\"TRN1\", shape=hexagon", "label=\"CICS\""};
    // The step is the label of the arrow from the job to its program. For a step inside a
    // procedure the label joins both names, STEP2.PS1.
    QTest::newRow("steps-of") << QStringList {"steps-of", "PAYJOB"}
                              << QStringList {"n0 [label=\"PAYJOB\", shape=component",
                                              "[label=\"AWS.GDG.OUT(+1)\", shape=box3d", "n0 -> n1 [label=\"STEP1\"]",
                                              "[label=\"STEP2.PS1\"]"};
    QTest::newRow("users-of a table") << QStringList {"users-of", "CUSTOMER"}
                                      << QStringList {"n0 [label=\"CUSTOMER\", shape=cylinder", "label=\"delete\""};
    // The file names of the programs, ACCTFIL and INFILE, are nodes between the data set and its
    // users.
    QTest::newRow("users-of a data set") << QStringList {"users-of", "AWS.ACCT.DATA"}
                                         << QStringList {"n0 [label=\"AWS.ACCT.DATA\", shape=box3d",
                                                         "[label=\"ACCTFIL\", shape=tab",
                                                         "[label=\"INFILE\", shape=tab", "label=\"PAYJOB.STEP1\""};
}

void TestEstate::drawings()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, lines);
    const CliRun dot = runCli(QStringList {"report"} + args + QStringList {"--db", m_db, "--format", "dot"});
    QVERIFY2(dot.code == 0, qPrintable(dot.err));
    // Each piece is looked for anywhere in the text, so the order in which nodes and arrows are
    // printed is free.
    for (const QString &l : lines)
        QVERIFY2(dot.out.contains(l), qPrintable(l + QStringLiteral(" not in:\n") + dot.out));
    // The same question drawn the second way; only success and the opening line are checked.
    const CliRun mermaid = runCli(QStringList {"report"} + args + QStringList {"--db", m_db, "--format", "mermaid"});
    QVERIFY2(mermaid.code == 0, qPrintable(mermaid.err));
    QVERIFY(mermaid.out.startsWith(QStringLiteral("flowchart LR\n")));
}

void TestEstate::dataSetNames_data()
{
    // The name typed by the user comes first and the one found in the job second. The two are not
    // interchangeable: A.B takes in A.B(0), but A.B(0) does not take in A.B(+1).
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("dsn");
    QTest::addColumn<bool>("matches");
    QTest::newRow("the same") << "A.B"
                              << "A.B" << true;
    QTest::newRow("any case") << "a.b"
                              << "A.B" << true;
    QTest::newRow("relative +1") << "A.B"
                                 << "A.B(+1)" << true;
    QTest::newRow("relative 0") << "A.B"
                                << "A.B(0)" << true;
    QTest::newRow("relative -12") << "A.B"
                                  << "A.B(-12)" << true;
    // An absolute generation is G, four digits, V and two digits, as the last qualifier.
    QTest::newRow("absolute") << "A.B"
                              << "A.B.G0001V00" << true;
    QTest::newRow("a longer name") << "A.B"
                                   << "A.BC" << false;
    QTest::newRow("a qualifier more") << "A.B"
                                      << "A.B.C" << false;
    // Parentheses alone do not make a generation: a signed number or 0 does, a member name does
    // not.
    QTest::newRow("a member") << "A.B"
                              << "A.B(MEM)" << false;
    // Three digits after G make this an ordinary qualifier, so it is a longer name like A.B.C.
    QTest::newRow("not quite absolute") << "A.B"
                                        << "A.B.G001V00" << false;
    QTest::newRow("the generation asked") << "A.B(0)"
                                          << "A.B(0)" << true;
    QTest::newRow("another generation") << "A.B(0)"
                                        << "A.B(+1)" << false;
    // An empty question matches nothing; taken as a prefix it would match each data set.
    QTest::newRow("nothing asked") << ""
                                   << "A.B" << false;
}

void TestEstate::dataSetNames()
{
    QFETCH(QString, asked);
    QFETCH(QString, dsn);
    QFETCH(bool, matches);
    // Calls the comparison directly, without a database or the command line, so a failure here
    // points at the name rule alone.
    QCOMPARE(trellant::estate::DataSetMatches(asked, dsn), matches);
}

QTEST_GUILESS_MAIN(TestEstate)
void TestEstate::unreachableAtAnyDepth()
{
    // A chain of calls far deeper than any drawing goes: every program on it
    // is reached from the step that starts its head, however deep.
    const QString file = m_dir.filePath(QStringLiteral("deep.db"));
    // A file of its own, as the programs added below would change the answers the other tests
    // expect from m_db.
    QVERIFY(writeEstateFile(file));
    {
        Database db;
        OpenSqliteFile(db, file);
        RowWriter w(db);
        QString caller = QStringLiteral("LEAF"); // three calls below STEP1's MAINB
        // The chain is LEAF, DEEP1, DEEP2 and so on. LEAF is one call below STEP4's SUBY, so even
        // by the shortest way the last program is kMaxCallDepth + 11 calls deep, beyond the limit
        // from whichever step the count begins.
        for (int i = 1; i <= estate::kMaxCallDepth + 10; ++i) {
            const QString program = QStringLiteral("DEEP%1").arg(i);
            w.sourceFile(program, QStringLiteral("/src/%1.cbl").arg(program), sql::kSourceKindProgram, 100);
            w.call(caller, program, i);
            // The program just written calls the next one, which makes a single line and not a fan
            // under LEAF.
            caller = program;
        }
        // What the writer still holds has to reach the database before the commit. The block then
        // ends, so writer and connection are gone before the command line opens the file.
        w.flush();
        db.commit();
    }
    const CliRun run = runCli({"report", "unreachable-programs", "--db", file, "--format", "csv"});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    // The list is the same as for the plain estate. Had the walk stopped at a depth limit, the
    // last DEEP programs would be listed too.
    QCOMPARE(csvRows(run.out), (QStringList {"CYCA", "CYCB", "DEAD1", "DEAD2", "LINKED"}));
}

#include "tst_estate.moc"
