// Jobs, their procedures and control cards, and CICS definitions: the
// readers on small fixtures and bad input, a rebuild of a fixture tree into
// a real SQLite file, and the shared corpus's own members.
#include <QtTest>

#include <optional>
#include <random>

#include "DbPeek.h"
#include "PipelineSupport.h"
#include "TestFiles.h"
#include "analysis/jcl/CicsDefinitions.h"
#include "analysis/jcl/JclReader.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "inventory/SourceInventory.h"
#include "rebuild/Pipeline.h"

using namespace testsupport;
using namespace trellant;
using namespace trellant::jcl;

namespace {

const QString kJob = QStringLiteral("JOB.jcl");

// Members by name, as "procs/NAME.prc" or "cards/NAME.ctl"; names the
// fixtures generate: CHAIN<n> runs CHAIN<n+1> (a chain without end), FAN<d>
// runs FAN<d+1> forty times over (a fan that grows without bound).
struct Library {
    QHash<QString, QByteArray> members;
    QString folder;
    QString extension;
    mutable int lookups = 0;

    MemberLookup lookup() const
    {
        return [this](const QString &name) -> std::shared_ptr<const MemberText> {
            ++lookups;
            QByteArray text = members.value(name);
            static const QRegularExpression generated(QStringLiteral("^(CHAIN|FAN)(\\d+)$"));
            const QRegularExpressionMatch m = generated.match(name);
            if (text.isEmpty() && m.hasMatch()) {
                const QByteArray next = m.captured(1).toLatin1() + QByteArray::number(m.captured(2).toInt() + 1);
                text = "//" + name.toLatin1() + " PROC\n";
                for (int i = 0; i < (m.captured(1) == u"FAN" ? 40 : 1); ++i)
                    text += "//S" + QByteArray::number(i) + " EXEC " + next + "\n";
            }
            if (text.isEmpty())
                return nullptr;
            auto member = std::make_shared<MemberText>();
            member->path = folder + u'/' + name + extension;
            member->found = true;
            for (const QByteArray &line : text.split('\n'))
                member->lines.emplace_back(line.left(80).toStdString());
            return member;
        };
    }
};

Library procedureLibrary()
{
    Library lib;
    lib.folder = QStringLiteral("procs");
    lib.extension = QStringLiteral(".prc");
    lib.members.insert(QStringLiteral("PAYPROC"),
                       "//PAYPROC PROC HLQ=PROD,PROG=PAY01,OUT=RPT\n"
                       "//STEP1   EXEC PGM=&PROG\n"
                       "//IN      DD DSN=&HLQ..PAY.INPUT,DISP=SHR\n"
                       "//        DD DSN=&HLQ..PAY.EXTRA,DISP=SHR\n"
                       "//OUT     DD DSN=&HLQ..&OUT..DATA(+1),DISP=(NEW,CATLG)\n"
                       "//STEP2   EXEC PGM=PAY02\n"
                       "//LOG     DD DSN=&ENV..LOG,DISP=MOD\n"
                       "// PEND\n");
    lib.members.insert(QStringLiteral("OUTER"),
                       "//OUTER PROC\n"
                       "//O1 EXEC PAYPROC,HLQ=NEST,\n"
                       "//  PROG=INNER\n");
    lib.members.insert(QStringLiteral("SELF"), "//SELF PROC\n//X EXEC SELF\n");
    lib.members.insert(QStringLiteral("LOOPA"), "//LOOPA PROC\n//A EXEC LOOPB\n");
    lib.members.insert(QStringLiteral("LOOPB"), "//LOOPB PROC\n//B EXEC PROC=LOOPA\n");
    lib.members.insert(QStringLiteral("TSOPROC"), "//TSOPROC PROC\n//RUN EXEC PGM=IKJEFT1B\n//SYSTSIN DD DUMMY\n");
    lib.members.insert(QStringLiteral("CIRCLE"), "//CIRCLE PROC A=&B,B=&A\n//C EXEC PGM=&A\n");
    return lib;
}

Library cardLibrary()
{
    Library lib;
    lib.folder = QStringLiteral("cards");
    lib.extension = QStringLiteral(".ctl");
    lib.members.insert(QStringLiteral("KBNKTSO1"), "  DSN SYSTEM(DB2P)\n  RUN PROGRAM(FROMCARD) PLAN(P)\n  END\n");
    QByteArray manyRuns;
    for (int i = 0; i < 2000; ++i)
        manyRuns += "  RUN PROGRAM(B)\n";
    lib.members.insert(QStringLiteral("MANYRUNS"), manyRuns);
    lib.members.insert(QStringLiteral("CSDCARDS"),
                       "* definitions\n DEFINE TRANSACTION(TCRD) GROUP(G1)\n"
                       "        PROGRAM(CARDPGM)\n");
    return lib;
}

EstateRows readJob(const QByteArray &text, const Library &procs = procedureLibrary(),
                   const Library &cards = cardLibrary())
{
    JclReader reader(kJob, QStringLiteral("JOB"), procs.lookup(), cards.lookup());
    for (const QByteArray &line : text.split('\n'))
        reader.addLine(std::string_view(line.constData(), std::size_t(line.size())));
    return reader.finish();
}

QStringList stepRows(const EstateRows &e)
{
    QStringList out;
    for (const StepRow &r : e.steps)
        out << QStringList {r.step, r.procstep, r.proc, r.program, r.startedBy, r.source, QString::number(r.line)}.join(
            u'|');
    return out;
}

QStringList datasetRows(const EstateRows &e)
{
    QStringList out;
    for (const DatasetRow &r : e.datasets)
        out << QStringList {r.step, r.procstep, r.ddname, r.dsn, r.disp, r.source, QString::number(r.line)}.join(u'|');
    return out;
}

// The job's step rows, its data set rows when asked, and the one problem
// it names (or none).
void expectJob(const QByteArray &jcl, const QStringList &steps, const QString &problem,
               const std::optional<QStringList> &datasets = std::nullopt)
{
    const EstateRows e = readJob(jcl);
    QCOMPARE(stepRows(e), steps);
    if (datasets)
        QCOMPARE(datasetRows(e), *datasets);
    if (problem.isEmpty())
        QCOMPARE(e.problems, QStringList());
    else
        QVERIFY2(e.problems.contains(problem), qPrintable(e.problems.join(u'\n')));
}

QStringList definitionRows(const EstateRows &e)
{
    QStringList out;
    for (const TransactionRow &r : e.transactions)
        out << QStringList {QStringLiteral("T"), r.transid, r.program, r.group, r.source, QString::number(r.line)}.join(
            u'|');
    for (const CicsFileRow &r : e.files)
        out << QStringList {QStringLiteral("F"), r.file, r.dsn, r.group, r.source, QString::number(r.line)}.join(u'|');
    return out;
}

// A line of 80 columns: the statement padded to 72, then a sequence number.
QByteArray card(const QByteArray &statement, const QByteArray &sequence)
{
    return statement.leftJustified(72, ' ') + sequence;
}

} // namespace

class TestJcl : public QObject {
    Q_OBJECT
private slots:
    void statements_data();
    void statements();
    void procedures_data();
    void procedures();
    void utilities_data();
    void utilities();
    void definitions_data();
    void definitions();
    void badInput_data();
    void badInput();
    void problemsKeepThePathAsItIs();
    void rebuildWritesSideTables();
    void rebuildSurvivesBadMembers();
    void corpus();
};

void TestJcl::statements_data()
{
    QTest::addColumn<QByteArray>("jcl");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("problem"); // a text one of the problems holds; empty: none

    QTest::newRow("EXEC PGM=") << QByteArray("//PAYJOB JOB (ACCT),'PAY'\n//S1 EXEC PGM=ABC\n")
                               << QStringList {"S1|||ABC|pgm|JOB.jcl|2"} << QString();
    QTest::newRow("names upper-case") << QByteArray("//j job\n//s1 exec pgm=abc\n")
                                      << QStringList {"S1|||ABC|pgm|JOB.jcl|2"} << QString();
    QTest::newRow("sequence numbers in 73-80")
        << card("//S1    EXEC PGM=PROG1", "00000100") + "\n" + card("//S2    EXEC PGM=PROG2,", "00000200") + "\n" +
               card("//         REGION=0M", "00000300")
        << QStringList {"S1|||PROG1|pgm|JOB.jcl|1", "S2|||PROG2|pgm|JOB.jcl|2"} << QString();
    QTest::newRow("continuation, comments between, PGM on the second line")
        << QByteArray("//S1 EXEC COND=(0,NE),  a comment\n//* a comment statement\n//   PGM=LATER\n")
        << QStringList {"S1|||LATER|pgm|JOB.jcl|3"} << QString();
    QTest::newRow("quotes hold commas, blanks and doubled quotes")
        << QByteArray("//S1 EXEC PGM=ONE,PARM='A, B,''C'',D=E'\n//S2 EXEC PGM=TWO\n")
        << QStringList {"S1|||ONE|pgm|JOB.jcl|1", "S2|||TWO|pgm|JOB.jcl|2"} << QString();
    QTest::newRow("in-stream data is no statement")
        << QByteArray("//S1 EXEC PGM=X\n//IN DD *\n RUN PROGRAM(NOT)\n/*\n//S2 EXEC PGM=Y\n")
        << QStringList {"S1|||X|pgm|JOB.jcl|1", "S2|||Y|pgm|JOB.jcl|5"} << QString();
    QTest::newRow("DD DATA holds // lines up to /*")
        << QByteArray("//S1 EXEC PGM=X\n//IN DD DATA\n//S2 EXEC PGM=HIDDEN\n/*\n//S3 EXEC PGM=Z\n")
        << QStringList {"S1|||X|pgm|JOB.jcl|1", "S3|||Z|pgm|JOB.jcl|5"} << QString();
    QTest::newRow("DLM= delimiter")
        << QByteArray("//S1 EXEC PGM=X\n//IN DD *,DLM=$$\n/*\n//S2 EXEC PGM=HIDDEN\n$$\n//S3 EXEC PGM=Z\n")
        << QStringList {"S1|||X|pgm|JOB.jcl|1", "S3|||Z|pgm|JOB.jcl|6"} << QString();
    QTest::newRow("in-stream procedure")
        << QByteArray(
               "//J JOB\n//INPROC PROC P=DEF\n//PS1 EXEC PGM=&P\n// PEND\n//S1 EXEC INPROC\n"
               "//S2 EXEC INPROC,P=OVR\n")
        << QStringList {"S1|PS1|INPROC|DEF|pgm|JOB.jcl|3", "S2|PS1|INPROC|OVR|pgm|JOB.jcl|3"} << QString();
    QTest::newRow("SET symbols, with and without the period")
        << QByteArray("// SET P=ABC\n// SET Q=&P.D\n//S1 EXEC PGM=&Q\n//S2 EXEC PGM=&P.\n")
        << QStringList {"S1|||ABCD|pgm|JOB.jcl|3", "S2|||ABC|pgm|JOB.jcl|4"} << QString();
    QTest::newRow("a symbol without a value")
        << QByteArray("//S1 EXEC PGM=&NOPE\n") << QStringList {"S1|||&NOPE|unresolved|JOB.jcl|1"}
        << QString("JOB.jcl line 1: the symbol &NOPE has no value");
    QTest::newRow("procedure not found") << QByteArray("//S1 EXEC NOSUCH\n")
                                         << QStringList {"S1||NOSUCH||proc-not-found|JOB.jcl|1"}
                                         << QString("JOB.jcl line 1: the procedure NOSUCH was not found");
}

void TestJcl::statements()
{
    QFETCH(QByteArray, jcl);
    QFETCH(QStringList, steps);
    QFETCH(QString, problem);
    expectJob(jcl, steps, problem);
}

void TestJcl::procedures_data()
{
    QTest::addColumn<QByteArray>("jcl");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("datasets");
    QTest::addColumn<QString>("problem");

    const QStringList defaults {"S|STEP1|PAYPROC|PAY01|pgm|procs/PAYPROC.prc|2",
                                "S|STEP2|PAYPROC|PAY02|pgm|procs/PAYPROC.prc|6"};
    QTest::newRow("defaults") << QByteArray("//J JOB\n// SET ENV=QA\n//S EXEC PAYPROC\n") << defaults
                              << QStringList {"S|STEP1|IN|PROD.PAY.INPUT|SHR|procs/PAYPROC.prc|3",
                                              "S|STEP1|IN|PROD.PAY.EXTRA|SHR|procs/PAYPROC.prc|4",
                                              "S|STEP1|OUT|PROD.RPT.DATA(+1)|NEW|procs/PAYPROC.prc|5",
                                              "S|STEP2|LOG|QA.LOG|MOD|procs/PAYPROC.prc|7"}
                              << QString();
    QTest::newRow("EXEC values over the defaults")
        << QByteArray("// SET ENV=QA\n//S EXEC PROC=PAYPROC,HLQ=TEST,\n//  PROG=PAY09,REGION=0M\n")
        << QStringList {"S|STEP1|PAYPROC|PAY09|pgm|procs/PAYPROC.prc|2", defaults.at(1)}
        << QStringList {"S|STEP1|IN|TEST.PAY.INPUT|SHR|procs/PAYPROC.prc|3",
                        "S|STEP1|IN|TEST.PAY.EXTRA|SHR|procs/PAYPROC.prc|4",
                        "S|STEP1|OUT|TEST.RPT.DATA(+1)|NEW|procs/PAYPROC.prc|5",
                        "S|STEP2|LOG|QA.LOG|MOD|procs/PAYPROC.prc|7"}
        << QString();
    QTest::newRow("a symbol the procedure leaves without a value")
        << QByteArray("//S EXEC PAYPROC\n") << defaults
        << QStringList {"S|STEP1|IN|PROD.PAY.INPUT|SHR|procs/PAYPROC.prc|3",
                        "S|STEP1|IN|PROD.PAY.EXTRA|SHR|procs/PAYPROC.prc|4",
                        "S|STEP1|OUT|PROD.RPT.DATA(+1)|NEW|procs/PAYPROC.prc|5",
                        "S|STEP2|LOG|&ENV..LOG|MOD|procs/PAYPROC.prc|7"}
        << QString("procs/PAYPROC.prc line 7: the symbol &ENV has no value");
    QTest::newRow("overrides: merged, concatenation, added")
        << QByteArray(
               "// SET ENV=QA\n//S EXEC PAYPROC\n//STEP1.IN DD DSN=OVR.INPUT\n//   DD DISP=OLD\n"
               "//STEP1.OUT DD DISP=(MOD,KEEP)\n//STEP2.NEWDD DD DSN=&&TEMP,DISP=(,PASS)\n")
        << defaults
        << QStringList {"S|STEP1|IN|OVR.INPUT|SHR|JOB.jcl|3", "S|STEP1|IN|PROD.PAY.EXTRA|OLD|procs/PAYPROC.prc|4",
                        "S|STEP1|OUT|PROD.RPT.DATA(+1)|MOD|procs/PAYPROC.prc|5",
                        "S|STEP2|LOG|QA.LOG|MOD|procs/PAYPROC.prc|7", "S|STEP2|NEWDD|&&TEMP|NEW|JOB.jcl|6"}
        << QString();
    QTest::newRow("an override without a step name: the last step's, as an unqualified one")
        << QByteArray("// SET ENV=QA\n//S EXEC PAYPROC\n//.LOG DD DSN=OVR.LOG\n") << defaults
        << QStringList {"S|STEP1|IN|PROD.PAY.INPUT|SHR|procs/PAYPROC.prc|3",
                        "S|STEP1|IN|PROD.PAY.EXTRA|SHR|procs/PAYPROC.prc|4",
                        "S|STEP1|OUT|PROD.RPT.DATA(+1)|NEW|procs/PAYPROC.prc|5", "S|STEP2|LOG|OVR.LOG|MOD|JOB.jcl|3"}
        << QString();
    QTest::newRow("nested procedure") << QByteArray("// SET ENV=QA\n//S EXEC OUTER\n")
                                      << QStringList {"S|STEP1|PAYPROC|INNER|pgm|procs/PAYPROC.prc|2", defaults.at(1)}
                                      << QStringList {"S|STEP1|IN|NEST.PAY.INPUT|SHR|procs/PAYPROC.prc|3",
                                                      "S|STEP1|IN|NEST.PAY.EXTRA|SHR|procs/PAYPROC.prc|4",
                                                      "S|STEP1|OUT|NEST.RPT.DATA(+1)|NEW|procs/PAYPROC.prc|5",
                                                      "S|STEP2|LOG|QA.LOG|MOD|procs/PAYPROC.prc|7"}
                                      << QString();
    QTest::newRow("JOBLIB and its concatenation")
        << QByteArray("//J JOB\n//JOBLIB DD DSN=MY.LOAD,DISP=SHR\n//  DD DSN=SYS.LOAD\n//S EXEC PGM=X\n")
        << QStringList {"S|||X|pgm|JOB.jcl|4"}
        << QStringList {"||JOBLIB|MY.LOAD|SHR|JOB.jcl|2", "||JOBLIB|SYS.LOAD|NEW|JOB.jcl|3"} << QString();
    QTest::newRow("a procedure that runs itself")
        << QByteArray("//S EXEC SELF\n") << QStringList() << QStringList()
        << QString("procs/SELF.prc line 2: the procedure SELF runs itself; it is not read again");
    QTest::newRow("two procedures in a circle")
        << QByteArray("//S EXEC LOOPA\n") << QStringList() << QStringList()
        << QString("procs/LOOPB.prc line 2: the procedure LOOPA runs itself; it is not read again");
}

void TestJcl::procedures()
{
    QFETCH(QByteArray, jcl);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, datasets);
    QFETCH(QString, problem);
    expectJob(jcl, steps, problem, datasets);
}

void TestJcl::utilities_data()
{
    QTest::addColumn<QByteArray>("jcl");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("problem");

    QTest::newRow("TSO, in-stream, RUN over two lines")
        << QByteArray(
               "//T EXEC PGM=IKJEFT01\n//SYSTSIN DD *\n  DSN SYSTEM(DB2P)\n"
               "  RUN PROGRAM(PAYDB2) PLAN(PAYPLAN) -\n      PARMS('X')\n  RUN -\n      PROG(SECOND)\n"
               "  END\n/*\n")
        << QStringList {"T|||IKJEFT01|pgm|JOB.jcl|1", "T|||PAYDB2|tso|JOB.jcl|4", "T|||SECOND|tso|JOB.jcl|7"}
        << QString();
    QTest::newRow("TSO, a control-card member")
        << QByteArray("//T EXEC PGM=IKJEFT1A\n//SYSTSIN DD DSN=MY.CNTL(KBNKTSO1),DISP=SHR\n")
        << QStringList {"T|||IKJEFT1A|pgm|JOB.jcl|1", "T|||FROMCARD|tso|cards/KBNKTSO1.ctl|2"} << QString();
    QTest::newRow("TSO, a member that is not there")
        << QByteArray("//T EXEC PGM=IKJEFT01\n//SYSTSIN DD DSN=MY.CNTL(NOCARD),DISP=SHR\n")
        << QStringList {"T|||IKJEFT01|pgm|JOB.jcl|1"}
        << QString("JOB.jcl line 2: the control-card member NOCARD was not found");
    QTest::newRow("TSO, SYSTSIN given by the job to a procedure")
        << QByteArray("//S EXEC TSOPROC\n//RUN.SYSTSIN DD *\n RUN PROGRAM(OVRPGM)\n/*\n")
        << QStringList {"S|RUN|TSOPROC|IKJEFT1B|pgm|procs/TSOPROC.prc|2", "S|RUN|TSOPROC|OVRPGM|tso|JOB.jcl|3"}
        << QString();
    QTest::newRow("IMS PARM=(BMP,X,PSB)")
        << QByteArray("//I EXEC PGM=DFSRRC00,PARM=(BMP,IMSPGM1,PSB1)\n")
        << QStringList {"I|||DFSRRC00|pgm|JOB.jcl|1", "I|||IMSPGM1|ims|JOB.jcl|1"} << QString();
    QTest::newRow("IMS PARM='DLI,X,...' on a continuation")
        << QByteArray("//I EXEC PGM=DFSRRC00,REGION=4M,\n//      PARM='DLI,IMSPGM2,PSB2,,,,,N'\n")
        << QStringList {"I|||DFSRRC00|pgm|JOB.jcl|1", "I|||IMSPGM2|ims|JOB.jcl|2"} << QString();
    QTest::newRow("IMS PARM='BMP,X' and DBB") << QByteArray(
                                                     "//I EXEC PGM=DFSRRC00,PARM='BMP,IMSPGM3'\n"
                                                     "//J EXEC PGM=DFSRRC00,PARM=(DBB,IMSPGM4)\n")
                                              << QStringList {"I|||DFSRRC00|pgm|JOB.jcl|1", "I|||IMSPGM3|ims|JOB.jcl|1",
                                                              "J|||DFSRRC00|pgm|JOB.jcl|2", "J|||IMSPGM4|ims|JOB.jcl|2"}
                                              << QString();
    QTest::newRow("IMS utility region runs no program of its own")
        << QByteArray("//U EXEC PGM=DFSRRC00,PARM=(ULU,DFSURGU0,DB1)\n") << QStringList {"U|||DFSRRC00|pgm|JOB.jcl|1"}
        << QString();
}

void TestJcl::utilities()
{
    QFETCH(QByteArray, jcl);
    QFETCH(QStringList, steps);
    QFETCH(QString, problem);
    expectJob(jcl, steps, problem);
}

void TestJcl::definitions_data()
{
    QTest::addColumn<bool>("inJob");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("keywords in any order over several lines")
        << false
        << QByteArray(
               "* a comment DEFINE TRANSACTION(NOPE)\n"
               " DEFINE TRANSACTION(CAUP) GROUP(CARDDEMO)\n"
               " DESCRIPTION(ACCOUNT (UPDATE) 'A) B')\n"
               "        TWASIZE(0) PROGRAM(COACTUPC)\n"
               " DEFINE PROGRAM(COACTUPC) GROUP(CARDDEMO)\n"
               " define file(acctdat) dsname(aws.acct.ksds)\n"
               "   group(cardDemo)\n"
               "  DEFINE TRANS(T2) PROGRAM(P2)\n"
               "  DEF FILE(NODSN) GROUP(G)\n"
               "  ALTER TRANSACTION(ALT) PROGRAM(NOTNEW)\n")
        << QStringList {"T|CAUP|COACTUPC|CARDDEMO|defs.csd|2", "T|T2|P2||defs.csd|8",
                        "F|ACCTDAT|AWS.ACCT.KSDS|CARDDEMO|defs.csd|6", "F|NODSN||G|defs.csd|9"};
    QTest::newRow("DFHCSDUP in a job, symbols in its data")
        << true
        << QByteArray(
               "//J JOB\n// SET HLQ=AWS.TEST\n//STEP1 EXEC PGM=DFHCSDUP,PARM='CSD(READWRITE)'\n"
               "//SYSIN DD *,SYMBOLS=JCLONLY\n  DEFINE FILE(F1) GROUP(G)\n     DSNAME(&HLQ..F1)\n"
               "  DEFINE TRANSACTION(T1) GROUP(G) PROGRAM(P1)\n/*\n")
        << QStringList {"T|T1|P1|G|JOB.jcl|7", "F|F1|AWS.TEST.F1|G|JOB.jcl|5"};
    QTest::newRow("DFHCSDUP, a control-card member")
        << true << QByteArray("//STEP1 EXEC PGM=DFHCSDUP\n//SYSIN DD DSN=X.CNTL(CSDCARDS),DISP=SHR\n")
        << QStringList {"T|TCRD|CARDPGM|G1|cards/CSDCARDS.ctl|2"};
}

void TestJcl::definitions()
{
    QFETCH(bool, inJob);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, rows);
    EstateRows e;
    if (inJob) {
        e = readJob(text);
    } else {
        CicsDefinitionsReader reader(e, QStringLiteral("defs.csd"));
        qint64 no = 0;
        for (const QByteArray &line : text.split('\n'))
            reader.addLine(line.toStdString(), ++no);
        reader.finish();
    }
    QCOMPARE(definitionRows(e), rows);
    QCOMPARE(e.problems, QStringList());
}

void TestJcl::badInput_data()
{
    QTest::addColumn<QByteArray>("jcl");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("maxSteps");

    QByteArray longStatement = "//S1 EXEC PGM=X,\n";
    qint64 operands = 6, cutAt = 0; // the line where the operands pass 256 KB
    for (int i = 0; i < 20000; ++i) {
        const QByteArray operand = "A" + QByteArray::number(i) + "=" + QByteArray(40, 'V') + ",";
        longStatement += "//   " + operand + "\n";
        operands += operand.size();
        if (!cutAt && operands > qint64(JclReader::kMaxStatement))
            cutAt = i + 2;
    }
    longStatement += "//   B=1\n//S2 EXEC PGM=AFTER\n";
    QTest::newRow("a statement of 1 MB")
        << longStatement
        << QString("JOB.jcl line %1: a statement longer than 262144 bytes; the rest of it is not read").arg(cutAt) << 2;
    QByteArray longSet = "// SET BIG='";
    for (int i = 0; i < 20000; ++i)
        longSet += QByteArray(59, 'X') + "\n//             ";
    longSet += "'\n//S EXEC PGM=&BIG\n";
    QTest::newRow("a SET of a 1 MB value")
        << longSet << QString("JOB.jcl line 1: the value of BIG is longer than 255 bytes; it is cut there") << 1;
    QTest::newRow("a chain of procedures without end")
        << QByteArray("//S EXEC CHAIN0\n")
        << QString("procs/CHAIN14.prc line 2: procedures nested more than 15 deep; CHAIN15 is not read") << 0;
    QTest::newRow("a fan of procedures")
        << QByteArray("//S EXEC FAN0\n//T EXEC PGM=AFTER\n")
        << QString(
               "procs/FAN13.prc line 27: the procedures of this job bring in too many statements; "
               "the rest of them are not read")
        << 1;
    // Short jobs that bring in much, again and again: an in-stream
    // procedure with 2,000 lines of data run 300 times, and a 2,000-line
    // control-card member read by 300 steps, would each make 600,000 rows.
    QByteArray dataProc = "//P PROC\n//S EXEC PGM=IKJEFT01\n//SYSTSIN DD *\n";
    QByteArray cardSteps;
    for (int i = 0; i < 2000; ++i)
        dataProc += " RUN PROGRAM(A)\n";
    dataProc += "/*\n// PEND\n";
    for (int i = 0; i < 300; ++i) {
        dataProc += "//X EXEC P\n";
        cardSteps += "//T EXEC PGM=IKJEFT01\n//SYSTSIN DD DSN=LIB(MANYRUNS)\n";
    }
    QTest::newRow("a procedure of much data run again and again") << dataProc << QString() << 250000;
    QTest::newRow("a large control-card member read step after step")
        << cardSteps
        << QString(
               "JOB.jcl line %1: the control-card members of this job bring in too many lines; "
               "the rest of them are not read")
               .arg(2 * 102 + 2)
        << 250000;
    QByteArray overridden = "//RUN EXEC PAYPROC\n";
    for (int i = 0; i < 20000; ++i)
        overridden += "//STEP1.D" + QByteArray::number(i) + " DD DSN=A.B" + QByteArray::number(i) + "\n";
    QTest::newRow("a procedure overridden twenty thousand times")
        << overridden
        << QString(
               "JOB.jcl line 1002: more than 1000 DD statements override the procedure PAYPROC; "
               "the rest are not applied")
        << 2;
    QTest::newRow("symbols in a circle") << QByteArray("// SET A=&B\n// SET B=&A\n//S EXEC PGM=&B\n//T EXEC CIRCLE\n")
                                         << QString("JOB.jcl line 1: the symbol &B has no value") << 2;
    QTest::newRow("a symbol that doubles") << QByteArray(
                                                  "// SET A=XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX\n"
                                                  "// SET B=&A&A&A&A&A&A&A&A\n// SET C=&B&B&B&B&B&B&B&B\n"
                                                  "//S EXEC PGM=&C&C&C&C&C&C&C&C\n")
                                           << QString(
                                                  "JOB.jcl line 2: the value of B is longer than 255 bytes; "
                                                  "it is cut there")
                                           << 1;
    QTest::newRow("an open quote to the end")
        << QByteArray("//S EXEC PGM=X,PARM='OPEN\n//NOT EXEC PGM=Y\n") << QString() << 1;
    QTest::newRow("a PROC without PEND") << QByteArray("//P PROC\n//X EXEC PGM=NEVER\n")
                                         << QString("JOB.jcl line 3: the in-stream procedure P has no PEND") << 0;
}

void TestJcl::badInput()
{
    QFETCH(QByteArray, jcl);
    QFETCH(QString, problem);
    QFETCH(int, maxSteps);
    const Library procs = procedureLibrary();
    const EstateRows e = readJob(jcl, procs);
    if (!problem.isEmpty())
        QVERIFY2(e.problems.contains(problem), qPrintable(e.problems.mid(0, 5).join(u'\n')));
    QVERIFY2(int(e.steps.size()) <= maxSteps + 1, qPrintable(QString::number(e.steps.size())));
    for (const StepRow &r : e.steps)
        QVERIFY(r.program.size() <= int(JclReader::kMaxStatement));
    QVERIFY(e.problems.size() <= EstateRows::kMaxProblems + 1);
    // A procedure is read once a job, however often it is run.
    QVERIFY2(procs.lookups <= 20, qPrintable(QString::number(procs.lookups)));
}

void TestJcl::problemsKeepThePathAsItIs()
{
    // A path may hold "%2": the problem names the file as it is.
    const QString path = QStringLiteral("jobs/100%2 %1.jcl");
    const Library procs = procedureLibrary(), cards = cardLibrary();
    JclReader reader(path, QStringLiteral("100%2 %1"), procs.lookup(), cards.lookup());
    reader.addLine("//S EXEC NOSUCH");
    QCOMPARE(reader.finish().problems, QStringList {path + " line 1: the procedure NOSUCH was not found"});
}

void TestJcl::rebuildWritesSideTables()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("estate"));
    QVERIFY(writeFile(root + "/cbl/PAY01.cbl", "       CALL 'SUB1'.\n"));
    QVERIFY(writeFile(root + "/jcl/NIGHTLY.jcl",
                      "//NIGHT JOB (1),'PAY'\n"
                      "//JOBLIB DD DSN=PAY.LOAD,DISP=SHR\n"
                      "//RUNPAY EXEC PAYPROC,HLQ=TEST\n"
                      "//STEP1.IN DD DSN=OVR.INPUT\n"
                      "//TSO EXEC PGM=IKJEFT01\n"
                      "//SYSTSIN DD DSN=PAY.CNTL(TSOCARD),DISP=SHR\n"
                      "//GONE EXEC MISSING\n"));
    QVERIFY(writeFile(root + "/proc/PAYPROC.prc",
                      "//PAYPROC PROC HLQ=PROD\n"
                      "//STEP1 EXEC PGM=PAY01\n"
                      "//IN DD DSN=&HLQ..INPUT,DISP=OLD\n"));
    QVERIFY(writeFile(root + "/ctl/TSOCARD.ctl", " DSN SYSTEM(X)\n RUN PROGRAM(PAYDB2)\n"));
    QVERIFY(writeFile(root + "/csd/ONLINE.csd",
                      " DEFINE TRANSACTION(PAYT) GROUP(PAYG)\n   PROGRAM(PAY01)\n"
                      " DEFINE FILE(PAYF) GROUP(PAYG) DSNAME(PAY.KSDS)\n"));
    const SourceLists lists = FindSourceFiles(root);
    const QString file = dir.filePath(QStringLiteral("estate.db"));
    RecordingObserver rec;
    rebuildInto(file, lists.byKind, true, rec);
    const QString jcl = root + "/jcl/NIGHTLY.jcl", prc = root + "/proc/PAYPROC.prc", ctl = root + "/ctl/TSOCARD.ctl",
                  csd = root + "/csd/ONLINE.csd";
    QCOMPARE(sqlRows(file,
                     "select job, member, step, procstep, proc, program, started_by, source, codeline "
                     "from jobsteps order by rowid"),
             (QStringList {"NIGHT|NIGHTLY|RUNPAY|STEP1|PAYPROC|PAY01|pgm|" + prc + "|2",
                           "NIGHT|NIGHTLY|TSO|||IKJEFT01|pgm|" + jcl + "|5",
                           "NIGHT|NIGHTLY|TSO|||PAYDB2|tso|" + ctl + "|2",
                           "NIGHT|NIGHTLY|GONE||MISSING||proc-not-found|" + jcl + "|7"}));
    QCOMPARE(sqlRows(file,
                     "select job, member, step, procstep, ddname, dsn, disp, source, codeline "
                     "from jobdatasets order by rowid"),
             (QStringList {"NIGHT|NIGHTLY|||JOBLIB|PAY.LOAD|SHR|" + jcl + "|2",
                           "NIGHT|NIGHTLY|RUNPAY|STEP1|IN|OVR.INPUT|OLD|" + jcl + "|4",
                           "NIGHT|NIGHTLY|TSO||SYSTSIN|PAY.CNTL(TSOCARD)|SHR|" + jcl + "|6"}));
    QCOMPARE(sqlRows(file, "select transid, program, grp, source, codeline from transactions"),
             QStringList {"PAYT|PAY01|PAYG|" + csd + "|1"});
    QCOMPARE(sqlRows(file, "select file, dsn, grp, source, codeline from cicsfiles"),
             QStringList {"PAYF|PAY.KSDS|PAYG|" + csd + "|3"});
    // The new kinds count no lines; the program's rows are as ever.
    QCOMPARE(sqlRows(file, "select filename, type from linecounter"), QStringList {"PAY01|program"});
    QCOMPARE(sqlRows(file, "select program, subroutine from cobolsubs"), QStringList {"PAY01|SUB1"});
    QCOMPARE(rec.problems(), QStringList {"reading:NIGHTLY:" + jcl + " line 7: the procedure MISSING was not found"});
    QVERIFY(rec.progressed.contains(QStringLiteral("%1:1/1").arg(int(PipelineObserver::Phase::Jobs))));
}

void TestJcl::rebuildSurvivesBadMembers()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("estate"));
    QVERIFY(writeFile(root + "/PAY01.cbl", "       CALL 'SUB1'.\n"));
    // One line of 100 MB, then a step: the line is read to column 80.
    {
        QFile big(root + "/HUGE.jcl");
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write("//HUGE JOB ");
        const QByteArray chunk(1 << 20, 'A');
        for (int i = 0; i < 100; ++i)
            big.write(chunk);
        big.write("\n//S EXEC PGM=AFTER\n");
    }
    // Any bytes, as a job, a procedure and a CICS definition file.
    std::mt19937 random(7);
    QByteArray noise(1 << 20, '\0');
    for (char &c : noise)
        c = char(random() % 256);
    for (int i = 0; i < noise.size(); i += 97)
        noise.insert(i, i % 2 ? "\n//S EXEC " : ",'&&A&B.(");
    QVERIFY(writeFile(root + "/NOISE.jcl", noise + "\n//N EXEC NOISE\n"));
    QVERIFY(writeFile(root + "/NOISE.prc", noise));
    QVERIFY(writeFile(root + "/NOISE.csd", noise));
    QVERIFY(writeFile(root + "/CARDS.csd", " DEFINE TRANSACTION(OKAY) PROGRAM(PAY01)\n"));
    // A procedure that is there but cannot be read.
    QVERIFY(writeFile(root + "/LOCKED.prc", "//LOCKED PROC\n"));
    QVERIFY(writeFile(root + "/USELOCK.jcl", "//S EXEC LOCKED\n"));
    QFile::setPermissions(root + "/LOCKED.prc", QFileDevice::Permissions());
    const bool unreadable = !QFile(root + "/LOCKED.prc").open(QIODevice::ReadOnly);

    const SourceLists lists = FindSourceFiles(root);
    const QString file = dir.filePath(QStringLiteral("bad.db"));
    RecordingObserver rec;
    rebuildInto(file, lists.byKind, false, rec);
    QCOMPARE(sqlRows(file, "select program, subroutine from cobolsubs"), QStringList {"PAY01|SUB1"});
    QCOMPARE(sqlRows(file, "select job, step, program from jobsteps where member = 'HUGE'"),
             QStringList {"HUGE|S|AFTER"});
    QCOMPARE(sqlRows(file, "select transid, program from transactions where transid = 'OKAY'"),
             QStringList {"OKAY|PAY01"});
    if (unreadable) {
        const QString prc = root + "/LOCKED.prc";
        QVERIFY2(rec.problems()
                         .filter(QRegularExpression(QStringLiteral("^reading:USELOCK:.*USELOCK.jcl line 1: "
                                                                   "the procedure LOCKED could not be read")))
                         .size() == 1,
                 qPrintable(rec.problems().join(u'\n')));
    }
    QFile::setPermissions(root + "/LOCKED.prc", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestJcl::corpus()
{
    const QString root = QStringLiteral("/work/shared/corpus/carddemo");
    if (!QFileInfo::exists(root + "/app/jcl"))
        QSKIP("The shared corpus is not on this machine.");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("carddemo.db"));
    const SourceLists lists = FindSourceFiles(root);
    QVERIFY(lists.paths(kJobKind).size() >= 38);
    RecordingObserver rec;
    rebuildInto(file, lists.byKind, false, rec);
    const auto rows = [&](const char *sql) { return sqlRows(file, QString::fromLatin1(sql)); };
    // A CICS transaction and the program it runs, from the definitions file.
    QCOMPARE(rows("select program, grp, source from transactions where transid = 'CAUP' "
                  "and source like '%/app/csd/CARDDEMO.CSD'"),
             QStringList {"COACTUPC|CARDDEMO|" + root + "/app/csd/CARDDEMO.CSD"});
    // A job that runs a program through a procedure, with the job's overrides.
    QCOMPARE(rows("select step, procstep, program, started_by, source, codeline from jobsteps "
                  "where member = 'TRANREPT' and proc = 'REPROC'"),
             QStringList {"STEP05R|PRC001|IDCAMS|pgm|" + root + "/app/proc/REPROC.prc|21"});
    QCOMPARE(rows("select dsn, disp, source, codeline from jobdatasets where member = 'TRANREPT' "
                  "and step = 'STEP05R' and procstep = 'PRC001' order by rowid"),
             (QStringList {"AWS.M2.CARDDEMO.TRANSACT.VSAM.KSDS|SHR|" + root + "/app/jcl/TRANREPT.jcl|27",
                           "AWS.M2.CARDDEMO.TRANSACT.BKUP(+1)|NEW|" + root + "/app/jcl/TRANREPT.jcl|33",
                           "AWS.M2.CARDDEMO.CNTL(REPROCT)|SHR|" + root + "/app/proc/REPROC.prc|28"}));
    // The programs that utilities start: TSO in-stream and from a member, IMS.
    QCOMPARE(rows("select step, program from jobsteps where member = 'MNTTRDB2' and started_by = 'tso'"),
             QStringList {"STEP1|COBTUPDT"});
    QCOMPARE(rows("select step, program, source from jobsteps where member = 'CREADB21' and started_by = 'tso' "
                  "and step = 'CRCRDDB'"),
             QStringList {"CRCRDDB|DSNTIAD|" + root + "/app/app-transaction-type-db2/ctl/DB2TIAD1.ctl"});
    QCOMPARE(rows("select program from jobsteps where member = 'CBPAUP0J' and started_by = 'ims'"),
             QStringList {"CBPAUP0C"});
    // The definitions a job gives DFHCSDUP, with the job's symbols.
    QCOMPARE(rows("select transid, program, codeline from transactions where source like '%/CBADMCDJ.jcl' "
                  "order by rowid"),
             (QStringList {"CCDM|COADM00C|147", "CCT1|COTSTP1C|150", "CCT2|COTSTP2C|152", "CCT3|COTSTP3C|154",
                           "CCT4|COTSTP4C|156"}));
    QVERIFY(rows("select count(*) from jobsteps where started_by = 'proc-not-found'").value(0) == "0");
}

QTEST_GUILESS_MAIN(TestJcl)
#include "tst_jcl.moc"
