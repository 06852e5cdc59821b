// The rebuild from lists to tables, with a recording observer in place of
// the window.
#include <QtTest>

#include "DbPeek.h"
#include "PipelineSupport.h"
#include "TestFiles.h"
#include "rebuild/DeferredObserver.h"
#include "rebuild/Pipeline.h"
#include "db/Database.h"
#include "db/RebuildState.h"
#include "db/Schema.h"
#include "inventory/SourceInventory.h"
#include "rebuild/SourceKinds.h"

using namespace testsupport;
using namespace trellant;

namespace {
// A kind a test brings: job cards, counted like the others and written
// down here, with their line counts, as the rebuild hands them over.
QStringList g_jobsWritten;

FileReading readJob(ReadingContext &context, const QString &path, bool whole)
{
    ReadingContext::Wants wants;
    wants.scan = whole;
    return context.read(path, wants);
}

void writeJob(KindRows &out, const QString &path, FileReading reading)
{
    g_jobsWritten << QStringLiteral("%1|%2|%3").arg(path).arg(reading.counts.total).arg(reading.refs.size());
    out.observer.status(QStringLiteral("Job ") + path);
    out.pipeline.rowDone();
}
} // namespace

class TestPipeline : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rebuildWithLineCounts();
    void rebuildWithoutLineCounts();
    void rowsWrittenWhileLinesAreCounted();
    void keptSayingsAreBoundedAndInOrder();
    void rebuildOverHalfBuiltDatabase();
    void emptyLists();
    void anyBytesRebuild();
    void unfinishedRebuildIsRecorded();
    void unreadableFileIsSkipped();
    void sideTablesWritten_data();
    void sideTablesWritten();
    void statementTablesWritten();
    void programDataWritten();
    void cancelStopsBetweenFiles_data();
    void cancelStopsBetweenFiles();
    void cancelDoesNotWaitForAHugeProgram();
    void rebuildLeavesViewIndexes();
    void failedInsertNamesTheDatabase();
    void everyListedKindIsRead();
    void kindOfItsOwn_data();
    void kindOfItsOwn();

private:
    QTemporaryDir m_dir;
    SourceLists m_lists;
};

void TestPipeline::initTestCase()
{
    const QString root = m_dir.filePath(QStringLiteral("src"));
    QVERIFY(writeFile(root + "/PROG1.CBL",
                      "       COPY FIRST.\r\n"
                      "      * COPY COMMENTED.\r\n"
                      "\r\n"
                      "       CALL 'SUB1' USING A.\r\n"
                      "       COPY FIRST.\r\n"));
    QVERIFY(writeFile(root + "/batch/prog2.cbl",
                      "       EXEC SQL INCLUDE SQLCA END-EXEC.\n"
                      "       CALL 'ABCDEFGHIJKLMNOPQRSTU' USING X.\n"
                      "       COPY NEVER.\n"));
    QVERIFY(writeFile(root + "/empty.cob", ""));
    QVERIFY(writeFile(root + "/lib/ORDERS.cpy", "      * orders\n       01 ORDER-REC.\n"));
    QVERIFY(writeFile(root + "/lib2/orders.CPY", "       01 X.\n"));
    QVERIFY(writeFile(root + "/a.b.cpy", ""));
    m_lists = FindSourceFiles(root);
    QCOMPARE(m_lists.programs().size(), 3);
    QCOMPARE(m_lists.copybooks().size(), 3);
}

void TestPipeline::rebuildWithLineCounts()
{
    const QString file = m_dir.filePath(QStringLiteral("full.db"));
    QStringList programs = m_lists.programs();
    const QString gone = m_dir.filePath(QStringLiteral("src/GONE.CBL"));
    programs.insert(1, gone);
    RecordingObserver rec;
    rebuildInto(file, programs, m_lists.copybooks(), true, rec);

    QCOMPARE(sqlRows(file, "select program, copybook, codeline, copy_type from coboltable order by rowid"),
             (QStringList {"PROG1|FIRST|1|COPY", "PROG1|FIRST|5|COPY", "prog2|SQLCA|1|EXEC SQL"}));
    // The too-long name ends prog2's scan: COPY NEVER on line 3 is not read.
    QCOMPARE(sqlRows(file, "select program, subroutine, codeline from cobolsubs"), (QStringList {"PROG1|SUB1|4"}));
    QCOMPARE(sqlRows(file, "select copybooks from copytable order by copybooks"),
             (QStringList {"A.B", "ORDERS", "ORDERS"}));
    const QStringList counts = sqlRows(file, "select * from linecounter order by type desc, filename");
    QCOMPARE(counts.size(), 6);
    QVERIFY(counts.contains("PROG1|5|3|1|1|program"));
    QVERIFY(counts.contains("prog2|3|3|0|0|program"));
    QVERIFY(counts.contains("empty|0|0|0|0|program"));
    QVERIFY(counts.contains("ORDERS|2|1|1|0|copybook"));
    QVERIFY(counts.contains("orders|1|1|0|0|copybook"));
    QVERIFY(counts.contains("a.b|0|0|0|0|copybook"));

    const QStringList &e = rec.events;
    QCOMPARE(e.mid(0, 3), (QStringList {"status:Deleting old data.. ", "events", "cursor:sqlwait"}));
    QCOMPARE(e.mid(3, 4), (QStringList {"status:Analyzing COBOL files.. ", "events", "pause:1000",
                                        "status:Analyzing line counter.. "}));
    QCOMPARE(e.count("missing:" + gone), 2); // once by the line counter, once by the scan
    QCOMPARE(e.count("toolong:ABCDEFGHIJKLMNOPQRSTU"), 1);
    // Where it is: the program, its file and the line of the CALL.
    QCOMPARE(rec.tooLongAt, QStringList {"prog2|" + m_lists.programs().at(1) + "|2"});
    QCOMPARE(e.count("pause:1000"), 3);
    // The line counter offers the window a look after every file it counts
    // (four programs, one gone, and three copybooks), the loader and the
    // scanner after every row.
    QCOMPARE(e.count("row-events"), 3 + 3 + 3 + 3 + 1);
    // Progress: once as each phase starts, once after each file.
    QCOMPARE(rec.progressed,
             (QStringList {"0:0/4", "0:1/4", "0:2/4", "0:3/4", "0:4/4", "1:0/3", "1:1/3", "1:2/3", "1:3/3", "2:0/3",
                           "2:1/3", "2:2/3", "2:3/3", "3:0/4", "3:1/4", "3:2/4", "3:3/4", "3:4/4"}));
    QVERIFY(e.contains("status:Loading Done!"));
    QVERIFY(e.contains("status:Loading a.b"));
    QCOMPARE(e.filter(QRegularExpression("^status:Loading complete after ")).size(), 4);
    QCOMPARE(e.mid(e.size() - 3, 2), (QStringList {"events", "cursor:default"}));
    QVERIFY(e.last().startsWith("status:Loading complete after 0 hours 0 minutes "));
}

void TestPipeline::rebuildWithoutLineCounts()
{
    const QString file = m_dir.filePath(QStringLiteral("nolines.db"));
    RecordingObserver first;
    rebuildInto(file, m_lists.programs(), m_lists.copybooks(), true, first);
    RecordingObserver second;
    rebuildInto(file, m_lists.programs(), m_lists.copybooks(), false, second);
    QCOMPARE(sqlRows(file, "select count(*) from linecounter"), QStringList {"0"});
    QCOMPARE(sqlRows(file, "select count(*) from coboltable"), QStringList {"3"});
    QCOMPARE(second.events.count("pause:1000"), 2);
    QVERIFY(!second.events.contains("status:Analyzing line counter.. "));
}

namespace {
// Looks at the file, from a connection of its own, as the copybooks'
// lines begin to be counted.
class PeekingObserver : public RecordingObserver {
public:
    QString file;
    QStringList seen;
    void progress(Phase phase, qsizetype done, qsizetype total) override
    {
        RecordingObserver::progress(phase, done, total);
        if (phase == Phase::CopybookLines && done == 0)
            seen = sqlRows(file, QStringLiteral("select program, copybook, codeline from coboltable order by rowid"));
    }
};
} // namespace

void TestPipeline::rowsWrittenWhileLinesAreCounted()
{
    // The programs' rows do not wait for every line count: by the time the
    // programs are counted (and the count committed), the rows of every
    // program read so far are in, while the observer still hears the
    // phases one after the other.
    const QString file = m_dir.filePath(QStringLiteral("ahead.db"));
    PeekingObserver rec;
    rec.file = file;
    rebuildInto(file, m_lists.programs(), m_lists.copybooks(), true, rec);
    const QStringList all =
        sqlRows(file, QStringLiteral("select program, copybook, codeline from coboltable order by rowid"));
    QCOMPARE(all.size(), 3);
    QCOMPARE(rec.seen, all);
    QCOMPARE(rec.progressed.first(), QStringLiteral("0:0/3"));
    QCOMPARE(rec.progressed.last(), QStringLiteral("3:3/3"));
    QVERIFY(rec.events.indexOf(QStringLiteral("status:Analyzing program files.. ")) >
            rec.events.lastIndexOf(QStringLiteral("status:Loading Done!")));
}

void TestPipeline::keptSayingsAreBoundedAndInOrder()
{
    // What the row phases say while the counts are written is kept, within
    // a bound that tells the rows to wait, and said afterwards in its
    // order: a program's many equal statuses as many, a cancel asked at
    // once and seen before the next file.
    RecordingObserver to;
    ElapsedClock clock;
    DeferredObserver kept(to, clock);
    kept.defer();
    kept.progress(PipelineObserver::Phase::Programs, 0, 2);
    for (int i = 0; i < 3; ++i)
        kept.status(QStringLiteral("Loading A"));
    kept.fileNotFound(QStringLiteral("/gone/B.cbl"));
    kept.progress(PipelineObserver::Phase::Programs, 1, 2);
    int statuses = 0;
    // The bound is bytes kept: reached long before a million statuses.
    while (!kept.full() && statuses < 1'000'000)
        kept.status(QStringLiteral("Loading %1").arg(++statuses));
    QVERIFY(kept.full());
    QVERIFY(to.events.isEmpty() && to.progressed.isEmpty());

    kept.replay();
    QCOMPARE(to.progressed, (QStringList {"3:0/2", "3:1/2"}));
    // The window's events come between them as often as the replay lasts.
    const QStringList said = to.events.filter(QRegularExpression(QStringLiteral("^(status|missing):")));
    QVERIFY(to.events.size() - said.size() == to.events.count(QStringLiteral("row-events")));
    QCOMPARE(said.mid(0, 5), (QStringList {"status:Loading A", "status:Loading A", "status:Loading A",
                                           "missing:/gone/B.cbl", "status:Loading 1"}));
    QCOMPARE(said.size(), 4 + statuses);
    QCOMPARE(said.last(), QStringLiteral("status:Loading %1").arg(statuses));
    QVERIFY(!kept.full());
    kept.status(QStringLiteral("after"));
    QCOMPARE(to.events.last(), QStringLiteral("status:after")); // passed on at once from then on

    // A cancel asked while it says the kept progress stops it before the
    // next file, as the phases would have.
    RecordingObserver cancelling;
    cancelling.cancel = [&] { return !cancelling.progressed.isEmpty(); };
    DeferredObserver second(cancelling, clock);
    second.defer();
    second.progress(PipelineObserver::Phase::Copybooks, 0, 2);
    second.status(QStringLiteral("Loading C"));
    QVERIFY_THROWS_EXCEPTION(RebuildCancelled, second.replay());
    QCOMPARE(cancelling.progressed, QStringList {"2:0/2"});
    QVERIFY(cancelling.events.isEmpty());
}

void TestPipeline::rebuildOverHalfBuiltDatabase()
{
    // A database holding only copytable must still rebuild.
    const QString file = m_dir.filePath(QStringLiteral("half.db"));
    QVERIFY(execSql(file, {sql::kCreateCopytable}));
    RecordingObserver rec;
    rebuildInto(file, m_lists.programs(), m_lists.copybooks(), false, rec);
    QCOMPARE(sqlRows(file, "select count(*) from copytable"), QStringList {"3"});
    QCOMPARE(sqlRows(file, "select count(*) from cobolsubs"), QStringList {"1"});
}

void TestPipeline::emptyLists()
{
    const QString file = m_dir.filePath(QStringLiteral("empty.db"));
    RecordingObserver rec;
    rebuildInto(file, {}, {}, false, rec);
    for (const char *t : {"coboltable", "cobolsubs", "copytable", "linecounter"})
        QCOMPARE(sqlRows(file, QStringLiteral("select count(*) from %1").arg(QLatin1String(t))), QStringList {"0"});
    QCOMPARE(rec.events.filter(QRegularExpression("^status:Loading [^cD]")).size(), 0);
}

void TestPipeline::anyBytesRebuild()
{
    // Random bytes, with line ends, Ctrl-Z, NUL and the keywords sprinkled
    // in: the rebuild must finish and every count must add up.
    const QString root = m_dir.filePath(QStringLiteral("noise"));
    QRandomGenerator rng(20261214);
    const QList<QByteArray> pieces {
        "\r", "\n", "\r\n", QByteArray("\0", 1), "\x1A",  "       COPY ", "CALL '", "EXEC SQL INCLUDE ", "END-EXEC",
        ".",  "'",  "\"",   "      *",           "USING", "REPLACING",    " IN ",   "\xC3\xA9",          "\xFF\xFE"};
    for (int f = 0; f < 60; ++f) {
        QByteArray bytes;
        const int parts = int(rng.bounded(400));
        for (int i = 0; i < parts; ++i) {
            if (rng.bounded(3) == 0)
                bytes += pieces.at(int(rng.bounded(int(pieces.size()))));
            else
                bytes += char(rng.bounded(256));
        }
        QVERIFY(writeFile(root + QStringLiteral("/P%1.CBL").arg(f), bytes));
        QVERIFY(writeFile(root + QStringLiteral("/C%1.cpy").arg(f), bytes.right(int(bytes.size()) / 2)));
    }
    const SourceLists lists = FindSourceFiles(root);
    QCOMPARE(lists.programs().size(), 60);
    const QString file = m_dir.filePath(QStringLiteral("noise.db"));
    RecordingObserver rec;
    rebuildInto(file, lists.programs(), lists.copybooks(), true, rec);
    QVERIFY(rec.events.last().startsWith(QStringLiteral("status:Loading complete after ")));

    QCOMPARE(sqlRows(file, "select count(*) from linecounter"), QStringList {"120"});
    QCOMPARE(sqlRows(file,
                     "select count(*) from linecounter where total_lines <> code_lines + comment_lines + blank_lines"),
             QStringList {"0"});
    QCOMPARE(sqlRows(file, "select count(*) from copytable"), QStringList {"60"});
    // The noise holds statements, and their names are stored; none is the
    // NULL a failed conversion would give.
    QVERIFY(sqlRows(file, "select count(*) from coboltable").value(0).toInt() > 0);
    QVERIFY(sqlRows(file, "select count(*) from cobolsubs").value(0).toInt() > 0);
    QCOMPARE(sqlRows(file, "select count(*) from coboltable where copybook is null"), QStringList {"0"});
    QCOMPARE(sqlRows(file, "select count(*) from cobolsubs where subroutine is null"), QStringList {"0"});
}

namespace {
// A rebuild that dies in its last phase, as a killed process or a full disk
// would end it.
class FailingObserver : public RecordingObserver {
public:
    void status(const QString &t) override
    {
        RecordingObserver::status(t);
        if (t == QLatin1String("Analyzing program files.. "))
            throw Error(QStringLiteral("No space left on device"));
    }
};

RebuildState stateOf(const QString &file)
{
    Database db;
    OpenSqliteFile(db, file);
    return ReadRebuildState(db);
}
} // namespace

void TestPipeline::unfinishedRebuildIsRecorded()
{
    const QString file = m_dir.filePath(QStringLiteral("interrupted.db"));
    QCOMPARE(stateOf(file).kind, RebuildState::Unknown);
    RecordingObserver ok;
    rebuildInto(file, m_lists.programs(), m_lists.copybooks(), true, ok);
    const RebuildState done = stateOf(file);
    QCOMPARE(done.kind, RebuildState::Complete);
    QVERIFY(!done.finished.isEmpty());

    // The catalogue and the line counts are in, the program scan has not
    // been heard of (its rows may be in, written while the lines were
    // counted): a reader must learn that this is not a cross-reference to
    // trust.
    FailingObserver failing;
    QVERIFY_THROWS_EXCEPTION(Error, rebuildInto(file, m_lists.programs(), m_lists.copybooks(), true, failing));
    QCOMPARE(failing.progressed.filter(QRegularExpression("^3:")), QStringList());
    const RebuildState state = stateOf(file);
    QCOMPARE(state.kind, RebuildState::Unfinished);
    QCOMPARE(sqlRows(file, "select count(*) from copytable"), QStringList {"3"});
    QCOMPARE(sqlRows(file, "select count(*) from linecounter"), QStringList {"6"});
    Database db;
    OpenSqliteFile(db, file);
    const QString text = IncompleteRebuildText(db, state);
    QVERIFY2(text.contains(file) && text.contains(QStringLiteral("incomplete")), qPrintable(text));
    db.close();

    RecordingObserver again;
    rebuildInto(file, m_lists.programs(), m_lists.copybooks(), false, again);
    QCOMPARE(stateOf(file).kind, RebuildState::Complete);
}

void TestPipeline::unreadableFileIsSkipped()
{
#ifndef Q_OS_LINUX
    QSKIP("needs /proc/self/mem, a file nobody can read from its start");
#else
    // Readable by permissions, even to root, yet every read from its start
    // fails: it must be skipped with its reason, and the rest rebuilt.
    const QString mem = m_dir.filePath(QStringLiteral("src2/MEM.CBL"));
    QDir().mkpath(QFileInfo(mem).path());
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), mem));
    QStringList programs = m_lists.programs();
    programs.prepend(mem);
    const QString file = m_dir.filePath(QStringLiteral("unreadable.db"));
    RecordingObserver rec;
    rebuildInto(file, programs, m_lists.copybooks(), true, rec);

    QCOMPARE(rec.events.count("unreadable:" + mem), 2); // the line counter and the scan
    QCOMPARE(rec.reasons.size(), 2);
    QVERIFY2(rec.reasons.first().contains(mem), qPrintable(rec.reasons.first()));
    QVERIFY(rec.events.last().startsWith(QStringLiteral("status:Loading complete after ")));
    QCOMPARE(stateOf(file).kind, RebuildState::Complete);
    QCOMPARE(sqlRows(file, "select count(*) from linecounter where filename = 'MEM'"), QStringList {"0"});
    QCOMPARE(sqlRows(file, "select count(*) from linecounter"), QStringList {"6"});
    QCOMPARE(sqlRows(file, "select count(*) from coboltable"), QStringList {"3"});
#endif
}

void TestPipeline::sideTablesWritten_data()
{
    QTest::addColumn<bool>("countLines");
    QTest::newRow("copybooks read by the catalogue") << false;
    QTest::newRow("copybooks read once, by the line count") << true;
}

void TestPipeline::sideTablesWritten()
{
    QFETCH(bool, countLines);
    const QString root = m_dir.filePath(QStringLiteral("deps"));
    const QByteArray outer(
        "       COPY INNER.\n"
        "       CALL 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' USING X.\n"
        "       EXEC SQL INCLUDE SQLCA END-EXEC.\n");
    const QByteArray inner(
        "      * COPY NOTME.\n"
        "       CALL 'SUBX'.\n");
    const QByteArray main("       COPY OUTER.\n");
    QVERIFY(writeFile(root + "/MAIN.CBL", main));
    QVERIFY(writeFile(root + "/cpy/OUTER.cpy", outer));
    QVERIFY(writeFile(root + "/cpy/inner.cpy", inner));
    const SourceLists lists = FindSourceFiles(root);
    QStringList programs = lists.programs();
    programs << root + "/GONE.CBL";
    const QString file = m_dir.filePath(QStringLiteral("deps-%1.db").arg(countLines));
    RecordingObserver rec;
    rebuildInto(file, programs, lists.copybooks(), countLines, rec);

    // One row per listed file that could be read: name as the other tables
    // store it, the path as found, the kind and the size.
    QStringList expectedFiles {"MAIN|" + root + "/MAIN.CBL|program|" + QString::number(main.size()),
                               "OUTER|" + root + "/cpy/OUTER.cpy|copybook|" + QString::number(outer.size()),
                               "INNER|" + root + "/cpy/inner.cpy|copybook|" + QString::number(inner.size())};
    expectedFiles.sort();
    QCOMPARE(sqlRows(file, "select name, path, kind, bytes from sourcefile order by name, path").join(','),
             QStringList(expectedFiles).join(','));
    // The line rules applied to each copybook; a CALL name too long for
    // cobolsubs is kept whole, says nothing and stops nothing.
    QCOMPARE(sqlRows(file,
                     "select copybook, reference, codeline, ref_type from copybookrefs order by copybook, codeline"),
             (QStringList {"INNER|SUBX|2|CALL", "OUTER|INNER|1|COPY", "OUTER|ABCDEFGHIJKLMNOPQRSTUVWXYZ|2|CALL",
                           "OUTER|SQLCA|3|EXEC SQL"}));
    QVERIFY(rec.events.filter(QStringLiteral("toolong:")).isEmpty());
    QCOMPARE(sqlRows(file, "select count(*) from cobolsubs"), QStringList {"0"});
    QCOMPARE(sqlRows(file, "select program, copybook, codeline from coboltable"), QStringList {"MAIN|OUTER|1"});
    // The side rows bring no status texts of their own.
    QCOMPARE(rec.events.filter(QRegularExpression("^status:Loading (OUTER|inner)$")).size(), countLines ? 4 : 2);
}

void TestPipeline::statementTablesWritten()
{
    const QString root = m_dir.filePath(QStringLiteral("statements"));
    // A LINK over three lines, a CALL through a data name that two MOVEs and
    // a VALUE in a copybook fill, an EXEC SQL INCLUDE over two lines (which
    // the line rules miss), and a data name nothing fills. Columns 73 to 80
    // hold sequence numbers that must not be read.
    const QByteArray pgma(
        "000100 IDENTIFICATION DIVISION.                                         PGMA0001\n"
        "       PROGRAM-ID. PGMA.\n"
        "       DATA DIVISION.\n"
        "       WORKING-STORAGE SECTION.\n"
        "       COPY WSNAMES.\n"
        "       01 WS-PGM PIC X(8).\n"
        "       PROCEDURE DIVISION.\n"
        "           MOVE 'SUBX' TO WS-PGM.\n"
        "           CALL WS-PGM.                                                 PGMA0009\n"
        "           EXEC CICS LINK\n"
        "      * the program to link to\n"
        "                PROGRAM('PGMB')\n"
        "           END-EXEC.\n"
        "           EXEC SQL\n"
        "               INCLUDE SQLDEF\n"
        "           END-EXEC.\n"
        "           MOVE 'SUBY' TO WS-PGM.\n"
        "           CALL WS-OTHER.\n"
        "           CALL WS-NONE.\n");
    const QByteArray wsnames(
        "       01 WS-OTHER PIC X(8) VALUE 'DATERTN'.\n"
        "       01 WS-NONE PIC X(8).\n");
    const QByteArray pgmb(
        "       PROGRAM-ID. PGMB.\n"
        "       01 WS-NEXT PIC X(8) VALUE 'PGMA'.\n"
        "           EXEC CICS XCTL PROGRAM(WS-NEXT) END-EXEC.\n");
    QVERIFY(writeFile(root + "/PGMA.CBL", pgma));
    QVERIFY(writeFile(root + "/PGMB.CBL", pgmb));
    QVERIFY(writeFile(root + "/cpy/WSNAMES.cpy", wsnames));
    const SourceLists lists = FindSourceFiles(root);
    QCOMPARE(lists.programs().size(), 2);
    // A listed program that is gone keeps the others' rows in their places.
    QStringList programs {root + "/GONE.CBL", lists.programs().at(0), lists.programs().at(1)};
    if (!programs.at(1).endsWith(QStringLiteral("PGMA.CBL")))
        programs.swapItemsAt(1, 2);
    const QString file = m_dir.filePath(QStringLiteral("statements.db"));
    RecordingObserver rec;
    rebuildInto(file, programs, lists.copybooks(), true, rec);

    // In list order (rowid), statement order within a program.
    QCOMPARE(sqlRows(file,
                     "select program, target, codeline, call_type, resolved_by, coalesce(in_copybook, '-'), "
                     "copybook_line from programcalls order by rowid"),
             (QStringList {"PGMA|SUBX|9|CALL|move|-|0", "PGMA|SUBY|9|CALL|move|-|0", "PGMA|PGMB|10|LINK|literal|-|0",
                           "PGMA|DATERTN|18|CALL|value|-|0", "PGMA|WS-NONE|19|CALL|unresolved|-|0",
                           "PGMB|PGMA|3|XCTL|value|-|0"}));
    QCOMPARE(sqlRows(file, "select program, copybook, codeline, copy_type from programincludes order by rowid"),
             (QStringList {"PGMA|WSNAMES|5|COPY", "PGMA|SQLDEF|14|EXEC SQL"}));
    // The line rules' rows are what they were: the split INCLUDE is not there.
    QCOMPARE(sqlRows(file, "select program, copybook, codeline, copy_type from coboltable order by rowid"),
             QStringList {"PGMA|WSNAMES|5|COPY"});
    QCOMPARE(sqlRows(file, "select program, subroutine, codeline from cobolsubs order by rowid"),
             (QStringList {"PGMA|WS-PGM|9", "PGMA|WS-OTHER|18", "PGMA|WS-NONE|19"}));
    // Counted and scanned: told twice, as before; the second reading adds nothing.
    QCOMPARE(rec.problems(), QStringList(2, "missing:" + root + "/GONE.CBL"));
}

void TestPipeline::programDataWritten()
{
    const QString root = m_dir.filePath(QStringLiteral("programdata"));
    // A batch program's files, a Db2 statement and CICS commands, one of
    // them in a copybook with its name in the program, and a queue nothing
    // names: rows in statement order, placed as programcalls' rows are.
    const QByteArray batch(
        "       IDENTIFICATION DIVISION.\n"
        "       PROGRAM-ID. BATCH1.\n"
        "       ENVIRONMENT DIVISION.\n"
        "       FILE-CONTROL.\n"
        "           SELECT TRAN-FILE ASSIGN TO UT-S-TRANIN.                      BATC0005\n"
        "           SELECT RPT-FILE ASSIGN TO RPTOUT.\n"
        "       PROCEDURE DIVISION.\n"
        "           OPEN INPUT TRAN-FILE\n"
        "                OUTPUT RPT-FILE.\n"
        "           EXEC SQL\n"
        "             SELECT COUNT(*) INTO :WS-N FROM CARDDEMO.ACCOUNT A\n"
        "           END-EXEC.\n");
    const QByteArray online(
        "       PROGRAM-ID. ONLINE1.\n"
        "       01 WS-FILE PIC X(8) VALUE 'ACCTDAT'.\n"
        "           COPY ACCTIO.\n"
        "           EXEC CICS WRITEQ TS QUEUE(WS-Q) FROM(X) END-EXEC.\n"
        "           EXEC CICS RETURN TRANSID('OL01') END-EXEC.\n");
    const QByteArray acctio(
        "      * reads the account\n"
        "           EXEC CICS READ FILE(WS-FILE) INTO(R) END-EXEC.\n");
    QVERIFY(writeFile(root + "/BATCH1.CBL", batch));
    QVERIFY(writeFile(root + "/ONLINE1.CBL", online));
    QVERIFY(writeFile(root + "/cpy/ACCTIO.cpy", acctio));
    const SourceLists lists = FindSourceFiles(root);
    QStringList programs = lists.programs();
    std::sort(programs.begin(), programs.end());
    const QString file = m_dir.filePath(QStringLiteral("programdata.db"));
    RecordingObserver rec;
    rebuildInto(file, programs, lists.copybooks(), true, rec);
    QCOMPARE(sqlRows(file,
                     "select program, kind, resource, operation, verb, resolved_by, codeline, "
                     "coalesce(in_copybook, '-'), copybook_line from programdata order by rowid"),
             (QStringList {"BATCH1|file|TRANIN|read|OPEN INPUT|literal|8|-|0",
                           "BATCH1|file|RPTOUT|create|OPEN OUTPUT|literal|8|-|0",
                           "BATCH1|table|CARDDEMO.ACCOUNT|read|SELECT|literal|10|-|0",
                           "ONLINE1|cics-file|ACCTDAT|read|READ|value|3|ACCTIO|2",
                           "ONLINE1|queue|WS-Q|create|WRITEQ TS|unresolved|4|-|0",
                           "ONLINE1|transaction|OL01|start|RETURN|literal|5|-|0"}));
    // The tables of before are as they were.
    QCOMPARE(sqlRows(file, "select program, target, call_type from programcalls order by rowid"), QStringList());
    QCOMPARE(sqlRows(file, "select program, copybook, codeline, copy_type from coboltable order by rowid"),
             QStringList {"ONLINE1|ACCTIO|3|COPY"});
    QCOMPARE(rec.problems(), QStringList());
}

void TestPipeline::cancelStopsBetweenFiles_data()
{
    QTest::addColumn<int>("phase"); // PipelineObserver::Phase
    QTest::addColumn<int>("after"); // files done in it
    QTest::addColumn<int>("copybooksAtLeast"); // the copytable rows of the phases before the stop
    QTest::newRow("counting program lines") << int(PipelineObserver::Phase::ProgramLines) << 1 << 0;
    QTest::newRow("loading copybooks") << int(PipelineObserver::Phase::Copybooks) << 2 << 0;
    QTest::newRow("scanning programs") << int(PipelineObserver::Phase::Programs) << 1 << 3;
}

void TestPipeline::cancelStopsBetweenFiles()
{
    QFETCH(int, phase);
    QFETCH(int, after);
    QFETCH(int, copybooksAtLeast);
    const QString file = m_dir.filePath(QStringLiteral("cancelled-%1.db").arg(phase));
    RecordingObserver first;
    rebuildInto(file, m_lists.programs(), m_lists.copybooks(), true, first);
    const QString copies = QStringLiteral("select copybooks from copytable order by rowid");
    const QString includes = QStringLiteral("select program, copybook, codeline from coboltable order by rowid");
    const QStringList allCopies = sqlRows(file, copies), allIncludes = sqlRows(file, includes);

    RecordingObserver rec;
    const QString stopAt = QStringLiteral("%1:%2/").arg(phase).arg(after);
    rec.cancel = [&] { return !rec.progressed.isEmpty() && rec.progressed.last().startsWith(stopAt); };
    QVERIFY_THROWS_EXCEPTION(RebuildCancelled, rebuildInto(file, m_lists.programs(), m_lists.copybooks(), true, rec));
    // Nothing is heard after the file it stopped before, and the record
    // says the rebuild did not finish. The phases before it stay; the rows
    // written ahead of the line counts and committed with them may stay
    // too, but each table holds the first of its rows, never a mix.
    QVERIFY2(rec.progressed.last().startsWith(stopAt), qPrintable(rec.progressed.join(' ')));
    QCOMPARE(stateOf(file).kind, RebuildState::Unfinished);
    const QStringList copiesLeft = sqlRows(file, copies), includesLeft = sqlRows(file, includes);
    QVERIFY(copiesLeft.size() >= copybooksAtLeast);
    QCOMPARE(copiesLeft, allCopies.mid(0, copiesLeft.size()));
    QCOMPARE(includesLeft, allIncludes.mid(0, includesLeft.size()));
}

void TestPipeline::rebuildLeavesViewIndexes()
{
    // Dropping the tables drops their indexes; every rebuild makes them again
    // once its rows are in, with or without line counts.
    QStringList expected;
    for (const IndexDef &ix : ViewIndexes())
        expected << ix.name;
    expected.sort();
    const QString file = m_dir.filePath(QStringLiteral("indexed.db"));
    for (const bool countLines : {true, false}) {
        RecordingObserver rec;
        rebuildInto(file, m_lists.programs(), m_lists.copybooks(), countLines, rec);
        QCOMPARE(sqlRows(file,
                         "select name from sqlite_master where type = 'index' and name like 'trellant_ix_%' "
                         "order by name"),
                 expected);
        QCOMPARE(sqlRows(file, "select count(*) from coboltable"), QStringList {"3"});
    }
}

void TestPipeline::cancelDoesNotWaitForAHugeProgram()
{
    // The statement reading starts with the rebuild and is deep in a 1 TiB
    // program (sparse: no disk is used) when the rebuild is cancelled at the
    // first copybook. Ending the rebuild must not wait for the rest of that
    // read, which would take many minutes.
    const QString root = m_dir.filePath(QStringLiteral("huge"));
    QVERIFY(QDir().mkpath(root));
    {
        QFile huge(root + QStringLiteral("/HUGE.CBL"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        if (!huge.resize(qint64(1) << 40))
            QSKIP("this file system holds no sparse file of 1 TiB");
    }
    QVERIFY(writeFile(root + "/cpy/ONE.cpy", "       01 A PIC X.\n"));
    const SourceLists lists = FindSourceFiles(root);
    const QString file = m_dir.filePath(QStringLiteral("huge.db"));
    RecordingObserver rec;
    rec.cancel = [] { return true; };
    QVERIFY_THROWS_EXCEPTION(RebuildCancelled, rebuildInto(file, lists.programs(), lists.copybooks(), false, rec));
    QCOMPARE(stateOf(file).kind, RebuildState::Unfinished);
}

void TestPipeline::failedInsertNamesTheDatabase()
{
    // Another program takes coboltable away between the catalogue and the
    // scan: the scan's first insert must fail with an error that names the
    // database and the statement, and the rebuild stays unfinished.
    const QString file = m_dir.filePath(QStringLiteral("taken.db"));
    RecordingObserver rec;
    bool renamed = false;
    QString error;
    rec.cancel = [&] {
        if (!renamed && rec.events.contains(QStringLiteral("status:Analyzing program files.. "))) {
            renamed = true;
            if (!execSql(file, {QStringLiteral("ALTER TABLE coboltable RENAME TO elsewhere")}, &error))
                qWarning("rename failed: %s", qPrintable(error));
        }
        return false;
    };
    try {
        rebuildInto(file, m_lists.programs(), m_lists.copybooks(), false, rec);
        QFAIL("the rebuild went on without its table");
    } catch (const Error &e) {
        const QString text = e.text();
        QVERIFY2(text.contains(file) && text.contains(QStringLiteral("INSERT INTO coboltable")), qPrintable(text));
    }
    QVERIFY(renamed);
    QVERIFY(error.isEmpty());
    QCOMPARE(stateOf(file).kind, RebuildState::Unfinished);
}

void TestPipeline::everyListedKindIsRead()
{
    // A kind the search lists that no reader reads would vanish from the
    // rebuild without a word: the two tables name the same kinds.
    QStringList listed, read;
    for (const SourcePatterns::Kind &kind : SourcePatterns::standard().kinds())
        listed << kind.name;
    for (const SourceKind &kind : SourceKinds())
        read << kind.name;
    QCOMPARE(read, listed);
    QCOMPARE(listed,
             (QStringList {kProgramKind, kCopybookKind, kJobKind, kProcedureKind, kControlCardKind, kDefinitionKind}));
}

void TestPipeline::kindOfItsOwn_data()
{
    QTest::addColumn<bool>("countLines");
    QTest::newRow("with line counts") << true;
    QTest::newRow("without") << false;
}

void TestPipeline::kindOfItsOwn()
{
    QFETCH(bool, countLines);
    // A third kind next to the registered ones, the pipeline's loop as it
    // is: its files are counted under its name after the others', and its
    // rows come after the programs', in list order.
    const QString root = m_dir.filePath(QStringLiteral("src"));
    const QString jobs = m_dir.filePath(QStringLiteral("jobs"));
    // Names no standard kind takes: a file goes to the first kind that
    // matches it.
    QVERIFY(writeFile(jobs + "/NIGHTLY.run", "//NIGHTLY JOB\n//STEP1 EXEC PGM=PROG1\n       COPY FIRST.\n"));
    QVERIFY(writeFile(jobs + "/old/WEEKLY.RUN", "//WEEKLY JOB\n"));
    std::vector<SourcePatterns::Kind> patterns = SourcePatterns::standard().kinds();
    patterns.push_back({QStringLiteral("jcl"), {QStringLiteral("*.run")}});
    SourceLists lists = FindSourceFiles(root, SourcePatterns(patterns));
    lists.byKind.insert(QStringLiteral("jcl"), FindSourceFiles(jobs, SourcePatterns(patterns)).paths("jcl"));
    const QStringList listed = lists.paths("jcl");
    QCOMPARE(listed.size(), 2);
    std::vector<SourceKind> kinds = SourceKinds();
    kinds.push_back({QStringLiteral("jcl"), readJob, writeJob, PipelineObserver::Phase::CopybookLines,
                     PipelineObserver::Phase::Programs, 2, QStringLiteral("Reading jobs.. "), QString(), false});

    const QString plain = m_dir.filePath(QStringLiteral("kinds-plain.db"));
    const QString withJobs = m_dir.filePath(QStringLiteral("kinds-jobs.db"));
    RecordingObserver plainRec;
    rebuildInto(plain, lists.programs(), lists.copybooks(), countLines, plainRec);
    g_jobsWritten.clear();
    RecordingObserver rec;
    {
        Database db;
        const auto reopen = [&] {
            db.resetRowsSinceCommit();
            OpenSqliteFile(db, withJobs);
        };
        reopen();
        ElapsedClock clock;
        RebuildPipeline pipeline(db, rec, clock, kinds);
        pipeline.run(lists.byKind, countLines, reopen);
        QCOMPARE(pipeline.stats().rowsOf(u"linecounter"), countLines ? 3 + 3 + 2 : 0);
        db.close();
    }
    QCOMPARE(g_jobsWritten, (QStringList {listed.at(0) + "|3|1", listed.at(1) + "|1|0"}));
    for (const QString table : {"coboltable", "cobolsubs", "copytable", "sourcefile", "programcalls"}) {
        const QString all = "select * from " + table + " order by rowid";
        QCOMPARE(sqlRows(withJobs, all), sqlRows(plain, all));
    }
    QCOMPARE(sqlRows(withJobs, "select * from linecounter where type <> 'jcl' order by rowid"),
             sqlRows(plain, "select * from linecounter order by rowid"));
    QCOMPARE(sqlRows(withJobs, "select filename, total_lines from linecounter where type = 'jcl' order by rowid"),
             countLines ? (QStringList {"NIGHTLY|3", "WEEKLY|1"}) : QStringList());

    // Its phases come last in their rounds; its status before its rows.
    const QStringList &p = rec.progressed;
    const qsizetype jobRows = p.lastIndexOf("3:0/2");
    QVERIFY(jobRows > p.lastIndexOf("3:3/3"));
    QCOMPARE(p.mid(jobRows), (QStringList {"3:0/2", "3:1/2", "3:2/2"}));
    if (countLines) {
        const qsizetype jobCounts = p.indexOf("1:0/2");
        QVERIFY(jobCounts > p.indexOf("1:3/3"));
        QVERIFY(jobCounts < p.indexOf("2:0/3"));
    }
    const QStringList &e = rec.events;
    const qsizetype jobsSaid = e.indexOf("status:Reading jobs.. ");
    QVERIFY(jobsSaid > e.lastIndexOf(QRegularExpression("^status:Loading (PROG1|prog2|empty)$")));
    QCOMPARE(e.at(jobsSaid + 1), QStringLiteral("pause:1000"));
    QVERIFY(e.indexOf("status:Job " + listed.at(0)) > jobsSaid);
}

QTEST_GUILESS_MAIN(TestPipeline)
#include "tst_pipeline.moc"
