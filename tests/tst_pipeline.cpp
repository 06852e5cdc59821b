// The rebuild from lists to tables, with a recording observer in place of
// the window.
#include <QtTest>

#include <QSqlQuery>
#include <QSqlRecord>

#include "analysis/Pipeline.h"
#include "db/Database.h"
#include "db/RebuildState.h"
#include "db/Schema.h"
#include "inventory/SourceInventory.h"

using namespace trellant;

namespace {

class Recorder : public PipelineObserver {
public:
    QStringList events;
    void status(const QString &t) override { events << "status:" + t; }
    void fileNotFound(const QString &p) override { events << "missing:" + p; }
    void fileUnreadable(const QString &p, const QString &reason) override
    {
        events << "unreadable:" + p;
        reasons << reason;
    }
    QStringList reasons;
    void subroutineTooLong(const QString &n) override { events << "toolong:" + n; }
    void processEvents(EventPoint point) override
    {
        events << (point == EventPoint::Phase ? QStringLiteral("events") : QStringLiteral("row-events"));
    }
    void pause(int ms) override { events << QStringLiteral("pause:%1").arg(ms); }
    void setCursor(WaitCursor c) override
    {
        events << (c == WaitCursor::SQLWait ? QStringLiteral("cursor:sqlwait") : QStringLiteral("cursor:default"));
    }
};

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QStringList rows(Database &db, const QString &sql)
{
    QStringList out;
    db.openQuery(sql);
    QSqlQuery &q = db.qryLite();
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.record().count(); ++i)
            cols << q.value(i).toString();
        out << cols.join(QLatin1Char('|'));
    }
    db.closeQuery();
    return out;
}

} // namespace

class TestPipeline : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rebuildWithLineCounts();
    void rebuildWithoutLineCounts();
    void rebuildOverHalfBuiltDatabase();
    void emptyLists();
    void anyBytesRebuild();
    void unfinishedRebuildIsRecorded();
    void unreadableFileIsSkipped();
    void sideTablesWritten_data();
    void sideTablesWritten();

private:
    void rebuild(const QString &file, const QStringList &programs, const QStringList &copybooks, bool count,
                 Recorder &rec);
    QTemporaryDir m_dir;
    SourceLists m_lists;
};

void TestPipeline::initTestCase()
{
    const QString root = m_dir.filePath(QStringLiteral("src"));
    write(root + "/PROG1.CBL", "       COPY FIRST.\r\n"
                               "      * COPY COMMENTED.\r\n"
                               "\r\n"
                               "       CALL 'SUB1' USING A.\r\n"
                               "       COPY FIRST.\r\n");
    write(root + "/batch/prog2.cbl", "       EXEC SQL INCLUDE SQLCA END-EXEC.\n"
                                     "       CALL 'ABCDEFGHIJKLMNOPQRSTU' USING X.\n"
                                     "       COPY NEVER.\n");
    write(root + "/empty.cob", "");
    write(root + "/lib/ORDERS.cpy", "      * orders\n       01 ORDER-REC.\n");
    write(root + "/lib2/orders.CPY", "       01 X.\n");
    write(root + "/a.b.cpy", "");
    m_lists = FindSourceFiles(root);
    QCOMPARE(m_lists.programs.size(), 3);
    QCOMPARE(m_lists.copybooks.size(), 3);
}

void TestPipeline::rebuild(const QString &file, const QStringList &programs, const QStringList &copybooks, bool count,
                           Recorder &rec)
{
    Database db;
    auto reopen = [&] {
        db.setParams({Protocol::Sqlite, file, {}, {}, {}});
        db.resetRowsSinceCommit();
        db.open();
        EnsureTables(db);
    };
    reopen();
    ElapsedClock clock;
    RebuildPipeline p(db, rec, clock);
    p.run(programs, copybooks, count, reopen);
    db.close();
}

void TestPipeline::rebuildWithLineCounts()
{
    const QString file = m_dir.filePath(QStringLiteral("full.db"));
    QStringList programs = m_lists.programs;
    const QString gone = m_dir.filePath(QStringLiteral("src/GONE.CBL"));
    programs.insert(1, gone);
    Recorder rec;
    rebuild(file, programs, m_lists.copybooks, true, rec);

    Database db;
    db.setParams({Protocol::Sqlite, file, {}, {}, {}});
    db.open();
    QCOMPARE(rows(db, "select program, copybook, codeline, copy_type from coboltable order by rowid"),
             (QStringList{"PROG1|FIRST|1|COPY", "PROG1|FIRST|5|COPY", "prog2|SQLCA|1|EXEC SQL"}));
    // The too-long name ends prog2's scan: COPY NEVER on line 3 is not read.
    QCOMPARE(rows(db, "select program, subroutine, codeline from cobolsubs"), (QStringList{"PROG1|SUB1|4"}));
    QCOMPARE(rows(db, "select copybooks from copytable order by copybooks"), (QStringList{"A.B", "ORDERS", "ORDERS"}));
    const QStringList counts = rows(db, "select * from linecounter order by type desc, filename");
    QCOMPARE(counts.size(), 6);
    QVERIFY(counts.contains("PROG1|5|3|1|1|program"));
    QVERIFY(counts.contains("prog2|3|3|0|0|program"));
    QVERIFY(counts.contains("empty|0|0|0|0|program"));
    QVERIFY(counts.contains("ORDERS|2|1|1|0|copybook"));
    QVERIFY(counts.contains("orders|1|1|0|0|copybook"));
    QVERIFY(counts.contains("a.b|0|0|0|0|copybook"));
    db.close();

    const QStringList &e = rec.events;
    QCOMPARE(e.mid(0, 3), (QStringList{"status:Deleting old data.. ", "events", "cursor:sqlwait"}));
    QCOMPARE(e.mid(3, 4), (QStringList{"status:Analyzing COBOL files.. ", "events", "pause:1000",
                                       "status:Analyzing line counter.. "}));
    QCOMPARE(e.count("missing:" + gone), 2); // once by the line counter, once by the scan
    QCOMPARE(e.count("toolong:ABCDEFGHIJKLMNOPQRSTU"), 1);
    QCOMPARE(e.count("pause:1000"), 3);
    // The loader and the scanner offer the window a look after every row.
    QCOMPARE(e.count("row-events"), 3 + 3 + 1);
    QVERIFY(e.contains("status:Loading Done!"));
    QVERIFY(e.contains("status:Loading a.b"));
    QCOMPARE(e.filter(QRegularExpression("^status:Loading complete after ")).size(), 4);
    QCOMPARE(e.mid(e.size() - 3, 2), (QStringList{"events", "cursor:default"}));
    QVERIFY(e.last().startsWith("status:Loading complete after 0 hours 0 minutes "));
}

void TestPipeline::rebuildWithoutLineCounts()
{
    const QString file = m_dir.filePath(QStringLiteral("nolines.db"));
    Recorder first;
    rebuild(file, m_lists.programs, m_lists.copybooks, true, first);
    Recorder second;
    rebuild(file, m_lists.programs, m_lists.copybooks, false, second);
    Database db;
    db.setParams({Protocol::Sqlite, file, {}, {}, {}});
    db.open();
    QCOMPARE(rows(db, "select count(*) from linecounter"), QStringList{"0"});
    QCOMPARE(rows(db, "select count(*) from coboltable"), QStringList{"3"});
    QCOMPARE(second.events.count("pause:1000"), 2);
    QVERIFY(!second.events.contains("status:Analyzing line counter.. "));
}

void TestPipeline::rebuildOverHalfBuiltDatabase()
{
    // A database holding only copytable must still rebuild.
    const QString file = m_dir.filePath(QStringLiteral("half.db"));
    {
        Database db;
        db.setParams({Protocol::Sqlite, file, {}, {}, {}});
        db.open();
        db.execDirect(sql::kCreateCopytable);
        db.commit();
    }
    Recorder rec;
    rebuild(file, m_lists.programs, m_lists.copybooks, false, rec);
    Database db;
    db.setParams({Protocol::Sqlite, file, {}, {}, {}});
    db.open();
    QCOMPARE(rows(db, "select count(*) from copytable"), QStringList{"3"});
    QCOMPARE(rows(db, "select count(*) from cobolsubs"), QStringList{"1"});
}

void TestPipeline::emptyLists()
{
    const QString file = m_dir.filePath(QStringLiteral("empty.db"));
    Recorder rec;
    rebuild(file, {}, {}, false, rec);
    Database db;
    db.setParams({Protocol::Sqlite, file, {}, {}, {}});
    db.open();
    for (const char *t : {"coboltable", "cobolsubs", "copytable", "linecounter"})
        QCOMPARE(rows(db, QStringLiteral("select count(*) from %1").arg(QLatin1String(t))), QStringList{"0"});
    QCOMPARE(rec.events.filter(QRegularExpression("^status:Loading [^cD]")).size(), 0);
}

void TestPipeline::anyBytesRebuild()
{
    // Random bytes, with line ends, Ctrl-Z, NUL and the keywords sprinkled
    // in: the rebuild must finish and every count must add up.
    const QString root = m_dir.filePath(QStringLiteral("noise"));
    QRandomGenerator rng(20261214);
    const QList<QByteArray> pieces{"\r", "\n", "\r\n", QByteArray("\0", 1), "\x1A", "       COPY ", "CALL '",
                                   "EXEC SQL INCLUDE ", "END-EXEC", ".", "'", "\"", "      *", "USING", "REPLACING",
                                   " IN ", "\xC3\xA9", "\xFF\xFE"};
    for (int f = 0; f < 60; ++f) {
        QByteArray bytes;
        const int parts = int(rng.bounded(400));
        for (int i = 0; i < parts; ++i) {
            if (rng.bounded(3) == 0)
                bytes += pieces.at(int(rng.bounded(int(pieces.size()))));
            else
                bytes += char(rng.bounded(256));
        }
        write(root + QStringLiteral("/P%1.CBL").arg(f), bytes);
        write(root + QStringLiteral("/C%1.cpy").arg(f), bytes.right(int(bytes.size()) / 2));
    }
    const SourceLists lists = FindSourceFiles(root);
    QCOMPARE(lists.programs.size(), 60);
    const QString file = m_dir.filePath(QStringLiteral("noise.db"));
    Recorder rec;
    rebuild(file, lists.programs, lists.copybooks, true, rec);
    QVERIFY(rec.events.last().startsWith(QStringLiteral("status:Loading complete after ")));

    Database db;
    db.setParams({Protocol::Sqlite, file, {}, {}, {}});
    db.open();
    QCOMPARE(rows(db, "select count(*) from linecounter"), QStringList{"120"});
    QCOMPARE(rows(db, "select count(*) from linecounter where total_lines <> code_lines + comment_lines + blank_lines"),
             QStringList{"0"});
    QCOMPARE(rows(db, "select count(*) from copytable"), QStringList{"60"});
    // The noise holds statements, and their names are stored; none is the
    // NULL a failed conversion would give.
    QVERIFY(rows(db, "select count(*) from coboltable").value(0).toInt() > 0);
    QVERIFY(rows(db, "select count(*) from cobolsubs").value(0).toInt() > 0);
    QCOMPARE(rows(db, "select count(*) from coboltable where copybook is null"), QStringList{"0"});
    QCOMPARE(rows(db, "select count(*) from cobolsubs where subroutine is null"), QStringList{"0"});
}

namespace {
// A rebuild that dies in its last phase, as a killed process or a full disk
// would end it.
class FailingRecorder : public Recorder {
public:
    void status(const QString &t) override
    {
        Recorder::status(t);
        if (t == QLatin1String("Analyzing program files.. "))
            throw Error(QStringLiteral("No space left on device"));
    }
};

RebuildState stateOf(const QString &file)
{
    Database db;
    db.setParams({Protocol::Sqlite, file, {}, {}, {}});
    db.open();
    return ReadRebuildState(db);
}
} // namespace

void TestPipeline::unfinishedRebuildIsRecorded()
{
    const QString file = m_dir.filePath(QStringLiteral("interrupted.db"));
    QCOMPARE(stateOf(file).kind, RebuildState::Unknown);
    Recorder ok;
    rebuild(file, m_lists.programs, m_lists.copybooks, true, ok);
    const RebuildState done = stateOf(file);
    QCOMPARE(done.kind, RebuildState::Complete);
    QVERIFY(!done.finished.isEmpty());

    // The catalogue and the line counts are in, the program scan is not: a
    // reader must learn that this is not a cross-reference to trust.
    FailingRecorder failing;
    QVERIFY_THROWS_EXCEPTION(Error, rebuild(file, m_lists.programs, m_lists.copybooks, true, failing));
    const RebuildState state = stateOf(file);
    QCOMPARE(state.kind, RebuildState::Unfinished);
    Database db;
    db.setParams({Protocol::Sqlite, file, {}, {}, {}});
    db.open();
    QCOMPARE(rows(db, "select count(*) from copytable"), QStringList{"3"});
    QCOMPARE(rows(db, "select count(*) from coboltable"), QStringList{"0"});
    const QString text = IncompleteRebuildText(db, state);
    QVERIFY2(text.contains(file) && text.contains(QStringLiteral("incomplete")), qPrintable(text));
    db.close();

    Recorder again;
    rebuild(file, m_lists.programs, m_lists.copybooks, false, again);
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
    QStringList programs = m_lists.programs;
    programs.prepend(mem);
    const QString file = m_dir.filePath(QStringLiteral("unreadable.db"));
    Recorder rec;
    rebuild(file, programs, m_lists.copybooks, true, rec);

    QCOMPARE(rec.events.count("unreadable:" + mem), 2); // the line counter and the scan
    QCOMPARE(rec.reasons.size(), 2);
    QVERIFY2(rec.reasons.first().contains(mem), qPrintable(rec.reasons.first()));
    QVERIFY(rec.events.last().startsWith(QStringLiteral("status:Loading complete after ")));
    QCOMPARE(stateOf(file).kind, RebuildState::Complete);
    Database db;
    db.setParams({Protocol::Sqlite, file, {}, {}, {}});
    db.open();
    QCOMPARE(rows(db, "select count(*) from linecounter where filename = 'MEM'"), QStringList{"0"});
    QCOMPARE(rows(db, "select count(*) from linecounter"), QStringList{"6"});
    QCOMPARE(rows(db, "select count(*) from coboltable"), QStringList{"3"});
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
    const QByteArray outer("       COPY INNER.\n"
                           "       CALL 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' USING X.\n"
                           "       EXEC SQL INCLUDE SQLCA END-EXEC.\n");
    const QByteArray inner("      * COPY NOTME.\n"
                           "       CALL 'SUBX'.\n");
    const QByteArray main("       COPY OUTER.\n");
    write(root + "/MAIN.CBL", main);
    write(root + "/cpy/OUTER.cpy", outer);
    write(root + "/cpy/inner.cpy", inner);
    const SourceLists lists = FindSourceFiles(root);
    QStringList programs = lists.programs;
    programs << root + "/GONE.CBL";
    const QString file = m_dir.filePath(QStringLiteral("deps-%1.db").arg(countLines));
    Recorder rec;
    rebuild(file, programs, lists.copybooks, countLines, rec);

    Database db;
    OpenSqliteFile(db, file);
    // One row per listed file that could be read: name as the other tables
    // store it, the path as found, the kind and the size.
    QStringList expectedFiles{"MAIN|" + root + "/MAIN.CBL|program|" + QString::number(main.size()),
                              "OUTER|" + root + "/cpy/OUTER.cpy|copybook|" + QString::number(outer.size()),
                              "INNER|" + root + "/cpy/inner.cpy|copybook|" + QString::number(inner.size())};
    expectedFiles.sort();
    QCOMPARE(rows(db, "select name, path, kind, bytes from sourcefile order by name, path").join(','),
             QStringList(expectedFiles).join(','));
    // The line rules applied to each copybook; a CALL name too long for
    // cobolsubs is kept whole, says nothing and stops nothing.
    QCOMPARE(rows(db, "select copybook, reference, codeline, ref_type from copybookrefs order by copybook, codeline"),
             (QStringList{"INNER|SUBX|2|CALL", "OUTER|INNER|1|COPY", "OUTER|ABCDEFGHIJKLMNOPQRSTUVWXYZ|2|CALL",
                          "OUTER|SQLCA|3|EXEC SQL"}));
    QVERIFY(rec.events.filter(QStringLiteral("toolong:")).isEmpty());
    QCOMPARE(rows(db, "select count(*) from cobolsubs"), QStringList{"0"});
    QCOMPARE(rows(db, "select program, copybook, codeline from coboltable"), QStringList{"MAIN|OUTER|1"});
    // The side rows bring no status texts of their own.
    QCOMPARE(rec.events.filter(QRegularExpression("^status:Loading (OUTER|inner)$")).size(), countLines ? 4 : 2);
}

QTEST_GUILESS_MAIN(TestPipeline)
#include "tst_pipeline.moc"
