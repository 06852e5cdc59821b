// The connection, the four tables and the batch commit, on real SQLite files.
#include <QtTest>

#include <optional>

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "DbPeek.h"
#include "TempHome.h"
#include "TestFiles.h"
#include "db/DataFolder.h"
#include "db/Database.h"
#include "db/DatabaseCopy.h"
#include "db/Durability.h"
#include "db/ReadSnapshot.h"
#include "db/RebuildState.h"
#include "db/RowWriter.h"
#include "db/Schema.h"
#include "db/SideTables.h"
#include "db/TableRegistry.h"

using namespace testsupport;
using namespace trellant;

namespace {

// Records what an Oracle connection would be sent and answers the probes
// from a set of existing (upper-case) table names.
class RecordingRunner : public SqlRunner {
public:
    // Statements, probes and commits share this one list, so a test can check their order as well
    // as their text.
    QStringList log;
    QSet<QString> existing;
    Protocol proto = Protocol::Oracle;
    Protocol protocol() const override { return proto; }
    void exec(const QString &s) override
    {
        log << s;
        // The third word of "CREATE TABLE coboltable (" is the table name. This needs single
        // blanks between the words and one before the bracket. A statement that does not begin
        // with CREATE is taken as a drop of the table it names.
        const QString name = s.section(QLatin1Char(' '), 2, 2).trimmed().toUpper();
        if (s.startsWith(QLatin1String("CREATE")))
            existing.insert(name);
        else
            existing.remove(name);
    }
    // The statement is only logged; the answer comes from the set that exec keeps up to date. A
    // table created earlier in the same run is therefore found by a later probe.
    int probe(const QString &statement, const QString &table) override
    {
        log << QStringLiteral("probe %1 [%2]").arg(statement, table);
        return existing.contains(table.toUpper()) ? 1 : 0;
    }
    void commit() override { log << QStringLiteral("commit"); }
    void closeQuery() override { }
};

// The view indexes of a file, by name.
QStringList indexNames(const QString &file)
{
    return sqlRows(file, QStringLiteral("select name from sqlite_master where type = 'index' and name like "
                                        "'trellant_ix_%' order by name"));
}

// Sorted by name to match the order by name in indexNames, so that the two lists can be compared
// directly.
QStringList allIndexNames()
{
    QStringList names;
    for (const IndexDef &ix : ViewIndexes())
        names << ix.name;
    names.sort();
    return names;
}

// Makes a file unwritable even for root (who may write any file whatever
// its permissions) by setting it immutable, and undoes that when it goes.
class UnwritableFile {
public:
    explicit UnwritableFile(const QString &file) : m_file(file)
    {
        // Taking away the write permission is enough for an ordinary user. If the file still
        // counts as writable, the immutable flag is tried, and ok() stays false when chattr cannot
        // be run or refuses. The caller must check ok() and skip the test in that case.
        QFile::setPermissions(file, QFileDevice::ReadOwner);
        if (!QFileInfo(file).isWritable()) {
            m_ok = true;
            return;
        }
        m_immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), file}) == 0;
        m_ok = m_immutable;
    }
    ~UnwritableFile()
    {
        // The flag has to go first: while a file is immutable the system refuses to change its
        // permissions, and the temporary folder could not be removed afterwards.
        if (m_immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_file});
        QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    bool ok() const { return m_ok; }

private:
    QString m_file;
    bool m_ok = false;
    // Set only when chattr succeeded, so the destructor does not try to lift a flag that was never
    // set.
    bool m_immutable = false;
};

// A bare connection, without the table check that OpenSqliteFile runs:
// the table operations under test are run by hand.
void openSqlite(Database &db, const QString &file)
{
    ConnectionParams params;
    params.protocol = Protocol::Sqlite;
    params.database = file;
    db.setParams(params);
    db.open();
}

} // namespace

class TestSchema : public QObject {
    Q_OBJECT
private slots:
    void ensureTables_data();
    void ensureTables();
    void dropTablesOnlyDropsWhatExists();
    void oracleProbesByProtocolName();
    void batchCommitSeenFromSecondConnection();
    void errorsNameTheFile_data();
    void errorsNameTheFile();
    void noProtocolAndMissingDriver();
    void refusedRowIsNamed_data();
    void refusedRowIsNamed();
    void heldRowsGoWithEachCommit();
    void readSnapshotKeepsOneMoment_data();
    void readSnapshotKeepsOneMoment();
    void statementForMessage_data();
    void statementForMessage();
    void dataFolder();
    void copyDatabaseFile_data();
    void copyDatabaseFile();
    void copyHoldsTheLoggedCommits();
    void writtenTextReadsBack_data();
    void writtenTextReadsBack();
    void networkFileSystems_data();
    void networkFileSystems();
    void localFileKeepsALog();
    void viewIndexesAtConnect_data();
    void viewIndexesAtConnect();
    void registryDialects_data();
    void registryDialects();
    void everyRegistryTableLivesAndDies_data();
    void everyRegistryTableLivesAndDies();

private:
    // Shared by the tests of this class, so those that use it give their files names of their own,
    // often with the data row's tag in them. A reused name would let one test see the tables of
    // another.
    QTemporaryDir m_dir;
};

void TestSchema::ensureTables_data()
{
    QTest::addColumn<QStringList>("before");
    // The names are expected in the order the tables came into being. Tables from "before"
    // therefore lead the list, which is why the row with only copytable starts with copytable and
    // not with coboltable.
    QTest::addColumn<QStringList>("after");
    // The four tables, then the side tables the dependency reports read.
    const QStringList all {"coboltable",   "copytable",    "cobolsubs",       "linecounter", "sourcefile",
                           "copybookrefs", "programcalls", "programincludes", "jobsteps",    "jobdatasets",
                           "transactions", "cicsfiles",    "programdata"};
    QTest::newRow("new database") << QStringList() << all;
    // Three of the tables exist, so linecounter has to be added after them, followed by the side
    // tables.
    QTest::newRow("without linecounter") << QStringList {sql::kCreateCoboltable, sql::kCreateCopytable,
                                                         sql::kCreateCobolsubs}
                                         << all;
    // Only copytable: every other table is created with its own statement.
    QTest::newRow("only copytable") << QStringList {sql::kCreateCopytable}
                                    << QStringList {"copytable",  "coboltable",   "cobolsubs",    "linecounter",
                                                    "sourcefile", "copybookrefs", "programcalls", "programincludes",
                                                    "jobsteps",   "jobdatasets",  "transactions", "cicsfiles",
                                                    "programdata"};
    QTest::newRow("complete") << QStringList {sql::kCreateCoboltable, sql::kCreateCopytable, sql::kCreateCobolsubs,
                                              sql::kCreateLinecounter}
                              << all;
}

void TestSchema::ensureTables()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    const QString file = m_dir.filePath(QStringLiteral("ensure-%1.db").arg(QTest::currentDataTag()));
    // With no statements to run, the file is not prepared at all; opening the connection then has
    // to create it.
    if (!before.isEmpty())
        QVERIFY(execSql(file, before));
    {
        Database db;
        openSqlite(db, file);
        EnsureTables(db);
        EnsureTables(db); // a second check finds everything and creates nothing
        // Closed before the table names are read from the file by its path, so the result is what
        // was really stored.
        db.close();
    }
    QCOMPARE(tableNames(file), after);
}

void TestSchema::dropTablesOnlyDropsWhatExists()
{
    const QString file = m_dir.filePath(QStringLiteral("drop.db"));
    // copytable is one of the tables DropTables knows; "other" is not and has to survive.
    QVERIFY(execSql(file, {sql::kCreateCopytable, QStringLiteral("CREATE TABLE other (x INTEGER)")}));
    Database db;
    openSqlite(db, file);
    DropTables(db);
    EnsureTables(db);
    db.close();
    // "other" stays first because it was left alone. copytable now comes after coboltable, which
    // shows that it was dropped and made again, not just kept.
    QCOMPARE(tableNames(file), (QStringList {"other", "coboltable", "copytable", "cobolsubs", "linecounter",
                                             "sourcefile", "copybookrefs", "programcalls", "programincludes",
                                             "jobsteps", "jobdatasets", "transactions", "cicsfiles", "programdata"}));
}

namespace {
// The side tables of the estate around the programs, in registry order:
// with `probe`, each one's probe and CREATE; without, each one's DROP.
QStringList laterSideTables(const QString &probe = QString())
{
    // The names are written out here rather than read from the registry, so a change in the
    // registry's order shows up as a failed comparison.
    QStringList out;
    for (const char *name : {"jobsteps", "jobdatasets", "transactions", "cicsfiles", "programdata"}) {
        const tables::TableDef &t = tables::Find(QString::fromLatin1(name));
        if (probe.isEmpty()) {
            out << tables::DropStatement(t);
        } else {
            // The probe carries the upper-case name, as Oracle keeps unquoted names. The CREATE is
            // asked for in the SQLite dialect because the two dialects share one text, which
            // registryDialects checks.
            out << QStringLiteral("probe %1 [%2]").arg(probe, t.name.toUpper())
                << tables::CreateStatement(t, Protocol::Sqlite);
        }
    }
    return out;
}
} // namespace

void TestSchema::oracleProbesByProtocolName()
{
    // The runner starts with no tables and speaks for Oracle, so every probe answers 0 and is
    // followed by its CREATE.
    RecordingRunner r;
    EnsureTables(r);
    const QString probe = sql::kProbeOracle;
    // The whole log is compared: probe and CREATE take turns table by table, and a single commit
    // closes the run. A commit between two tables or a changed order would fail here.
    QCOMPARE(r.log,
             (QStringList {QStringLiteral("probe %1 [COBOLTABLE]").arg(probe), sql::kCreateCoboltable,
                           QStringLiteral("probe %1 [COPYTABLE]").arg(probe), sql::kCreateCopytable,
                           QStringLiteral("probe %1 [COBOLSUBS]").arg(probe), sql::kCreateCobolsubs,
                           QStringLiteral("probe %1 [LINECOUNTER]").arg(probe), sql::kCreateLinecounter,
                           QStringLiteral("probe %1 [SOURCEFILE]").arg(probe), sql::kCreateSourcefile,
                           QStringLiteral("probe %1 [COPYBOOKREFS]").arg(probe), sql::kCreateCopybookrefs,
                           QStringLiteral("probe %1 [PROGRAMCALLS]").arg(probe), sql::kCreateProgramcalls,
                           QStringLiteral("probe %1 [PROGRAMINCLUDES]").arg(probe), sql::kCreateProgramincludes} +
              laterSideTables(probe) + QStringList {QStringLiteral("commit")}));

    // An Oracle schema with COBOLTABLE but no COPYTABLE gets the missing ones.
    RecordingRunner half;
    half.existing = {QStringLiteral("COBOLTABLE")};
    EnsureTables(half);
    QVERIFY(half.log.contains(sql::kCreateCopytable));
    QVERIFY(!half.log.contains(sql::kCreateCoboltable));

    // Only the log is cleared. The set of existing tables now holds what EnsureTables created, so
    // DropTables finds each of them.
    half.log.clear();
    DropTables(half);
    // The filter leaves out the probes and the commit. Drops run in their own order, with
    // cobolsubs ahead of coboltable, unlike the creation order above.
    QCOMPARE(half.log.filter(QStringLiteral("DROP")),
             (QStringList {sql::kDropCobolsubs, sql::kDropCoboltable, sql::kDropCopytable, sql::kDropLinecounter,
                           sql::kDropSourcefile, sql::kDropCopybookrefs, sql::kDropProgramcalls,
                           sql::kDropProgramincludes} +
              laterSideTables()));

    RecordingRunner lite;
    // For SQLite both the probe statement and the spelling of the table name change: the name is
    // passed in lower case.
    lite.proto = Protocol::Sqlite;
    EnsureTables(lite);
    QVERIFY(lite.log.first().startsWith(QStringLiteral("probe %1 [coboltable]").arg(sql::kProbeSqlite)));

    RecordingRunner none;
    // Without a protocol there is no probe to choose, so the check has to throw instead of doing
    // nothing.
    none.proto = Protocol::None;
    QVERIFY_THROWS_EXCEPTION(Error, EnsureTables(none));
}

void TestSchema::batchCommitSeenFromSecondConnection()
{
    const QString file = m_dir.filePath(QStringLiteral("batch.db"));
    Database writer;
    openSqlite(writer, file);
    EnsureTables(writer);
    // Starts the count at zero, so the commit points below do not depend on what the table check
    // did before.
    writer.resetRowsSinceCommit();

    Database reader;
    openSqlite(reader, file);
    // Counts the rows as a second connection sees them. Rows the writer has not committed are not
    // visible there, so a jump in this number marks a commit.
    auto visible = [&reader] {
        reader.openQuery(QStringLiteral("select count(*) from copytable"));
        reader.qryLite().first();
        const int n = reader.qryLite().value(0).toInt();
        reader.closeQuery();
        reader.commit(); // a fresh snapshot for the next look
        return n;
    };

    // Prepared once, then only its value is bound anew for each row.
    QSqlQuery insert = writer.prepare(sql::kInsertCopytable);
    for (int i = 1; i <= 2002; ++i) {
        insert.bindValue(QStringLiteral(":pcopy"), QStringLiteral("C%1").arg(i));
        writer.execPrepared(insert);
        // Called after the insert, so the row just written belongs to the batch that this call may
        // commit.
        writer.noteRowInserted();
        if (i == 1000)
            QCOMPARE(visible(), 0);
        // The commit comes when the count goes past 1000, so the 1001st row is the first to
        // trigger it and is part of that batch.
        if (i == 1001)
            QCOMPARE(visible(), 1001);
        // Row 2001 is only the 1000th of the second batch, so the reader still sees 1001. The next
        // row makes it 1001 again and brings the total to 2002.
        if (i == 2001)
            QCOMPARE(visible(), 1001);
        if (i == 2002)
            QCOMPARE(visible(), 2002);
    }
    // Row 2002 ended a batch, so the counter is back at zero and nothing is waiting.
    QCOMPARE(writer.rowsSinceCommit(), 0);
}

void TestSchema::errorsNameTheFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("not a database") << QByteArray("this is not an SQLite file, just text\n").repeated(200) << false;
    QTest::newRow("read-only file") << QByteArray() << true;
}

void TestSchema::errorsNameTheFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, readOnly);
    const QString file = m_dir.filePath(QStringLiteral("bad-%1.db").arg(readOnly ? 1 : 0));
    if (readOnly) {
        // The table has to be made while the file can still be written; the permission is taken
        // away afterwards.
        QVERIFY(execSql(file, {sql::kCreateCopytable}));
        QFile::setPermissions(file, QFileDevice::ReadOwner);
        if (QFileInfo(file).isWritable())
            QSKIP("running as a user who may write any file");
    } else {
        QVERIFY(writeFile(file, content));
    }
    // Stays empty if nothing throws. The check at the end then fails, because an empty text does
    // not hold the file name.
    QString message;
    // It does not matter whether opening, dropping or creating is the step that fails: whichever
    // Error comes out has to name the file.
    try {
        Database db;
        openSqlite(db, file);
        DropTables(db);
        EnsureTables(db);
    } catch (const Error &e) {
        message = e.text();
    }
    QVERIFY2(message.contains(file), qPrintable(message));
}

void TestSchema::refusedRowIsNamed_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("row");
    // The rows go to SQLite several in a statement: a row refused with its
    // statement's rows alone taken back is found again row by row; a
    // refusal that ends the transaction, or one that is no row's doing,
    // names the rows of the statement.
    const QString trigger = QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON cobolsubs WHEN NEW.subroutine = "
                                           "'BAD' BEGIN SELECT RAISE(%1, 'refused by a trigger'); END");
    const QString both = QStringLiteral("one of the 2 rows from ('PROG1', 'GOOD', 3) to ('PROG''1', 'BAD', 7)");
    QTest::newRow("statement") << trigger.arg(QLatin1String("ABORT")) << "refused by a trigger"
                               << "the row ('PROG''1', 'BAD', 7)";
    QTest::newRow("transaction") << trigger.arg(QLatin1String("ROLLBACK")) << "refused by a trigger" << both;
    QTest::newRow("read-only") << "PRAGMA query_only = 1" << "readonly database" << both;
}

void TestSchema::refusedRowIsNamed()
{
    // A row the database refuses: the message names the table's insert by
    // its first line and the row by its values, on one line.
    QFETCH(QString, refusal);
    QFETCH(QString, reason);
    QFETCH(QString, row);
    const QString file = m_dir.filePath(QStringLiteral("refused-%1.db").arg(QLatin1String(QTest::currentDataTag())));
    Database db;
    openSqlite(db, file);
    EnsureTables(db);
    db.execDirect(refusal);
    db.commit();
    QString text, detail;
    try {
        RowWriter rows(db);
        rows.call(QStringLiteral("PROG1"), QStringLiteral("GOOD"), 3);
        rows.call(QStringLiteral("PROG'1"), QStringLiteral("BAD"), 7);
        rows.flush();
    } catch (const Error &e) {
        text = e.text();
        detail = e.detail();
    }
    QVERIFY2(text.startsWith(QStringLiteral("\"INSERT INTO cobolsubs ")), qPrintable(text));
    QVERIFY2(text.contains(row), qPrintable(text));
    QVERIFY2(text.contains(reason) && text.contains(file), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1Char('\n')), qPrintable(text));
    QVERIFY2(detail.contains(QStringLiteral("Row: ") + row), qPrintable(detail));
    if (row.startsWith(QLatin1String("the row")))
        QVERIFY2(text.startsWith(QStringLiteral("\"INSERT INTO cobolsubs (program,subroutine,codeline) VALUES(")),
                 qPrintable(text));
    db.rollback();
}

void TestSchema::heldRowsGoWithEachCommit()
{
    // Rows are held back to go several in a statement. Each commit of the
    // rebuild's rule (after the 1001st row) holds every row written before
    // it, of every table and of every writer, as another connection reads
    // them; a rollback drops what is held.
    const QString file = m_dir.filePath(QStringLiteral("held.db"));
    Database db;
    openSqlite(db, file);
    EnsureTables(db);
    db.commit();
    db.resetRowsSinceCommit();
    const auto count = [&](const char *table) {
        return sqlRows(file, QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).value(0).toInt();
    };
    {
        RowWriter calls(db), counts(db);
        for (int i = 0; i < 700; ++i) {
            calls.call(QStringLiteral("P%1").arg(i / 7), QStringLiteral("S%1").arg(i), i);
            calls.include(QStringLiteral("P%1").arg(i / 7), QStringLiteral("C%1").arg(i), i, QStringLiteral("COPY"));
            if (i < 300 && count("cobolsubs") != 0)
                QFAIL("a row was committed before the 1001st");
            if (i == 450)
                counts.lineCount(QStringLiteral("P1"), 10, 8, 1, 1, QStringLiteral("program"));
        }
        // 1,401 rows so far: the commit after the 1001st held rows 1 to 1,001.
        QCOMPARE(count("cobolsubs") + count("coboltable") + count("linecounter"), 1001);
        QCOMPARE(count("linecounter"), 1);
        QCOMPARE(sqlRows(file, "select program, subroutine, codeline from cobolsubs order by rowid limit 2"),
                 (QStringList {"P0|S0|0", "P0|S1|1"}));
        calls.call(QStringLiteral("DROPPED"), QStringLiteral("X"), 1);
        db.rollback();
        calls.call(QStringLiteral("KEPT"), QStringLiteral("Y"), 2);
        calls.flush();
        db.commit();
    }
    QCOMPARE(sqlRows(file, "select program from cobolsubs where program in ('DROPPED', 'KEPT')"),
             QStringList {"KEPT"});
    // In the order written, each table by itself: the calls of the first
    // 500 rounds, which with their includes and the line count are the
    // 1,001 rows committed, then the one after the rollback.
    QStringList expected;
    for (int i = 0; i < 500; ++i)
        expected << QStringLiteral("S%1").arg(i);
    expected << QStringLiteral("Y");
    QCOMPARE(sqlRows(file, "select subroutine from cobolsubs order by rowid"), expected);
}

void TestSchema::readSnapshotKeepsOneMoment_data()
{
    QTest::addColumn<bool>("snapshot");
    QTest::newRow("statement by statement") << false;
    QTest::newRow("in a read snapshot") << true;
}

void TestSchema::readSnapshotKeepsOneMoment()
{
    // A reader reads the rebuild record, a rebuild starts and commits, the
    // reader reads the rows: in a snapshot the rows are still those the
    // record spoke for. The file keeps a write-ahead log, so the rebuild's
    // commit does not wait for the reader either way.
    QFETCH(bool, snapshot);
    const QString file = m_dir.filePath(QStringLiteral("moment-%1.db").arg(snapshot));
    {
        Database db;
        OpenSqliteFile(db, file);
        // Start, row, commit and finish leave a record that reads as Complete, together with the
        // one row the record speaks for.
        MarkRebuildStarted(db);
        db.execDirect(QStringLiteral("INSERT INTO copytable (copybooks) VALUES ('OLD')"));
        db.commit();
        MarkRebuildFinished(db);
    }
    Database reader;
    OpenSqliteForReading(reader, file);
    // Optional, so the same steps can run with and without the snapshot. It is opened before the
    // record is read, so that the record and the rows come from the same moment.
    std::optional<ReadSnapshot> read;
    if (snapshot)
        read.emplace(reader);
    QCOMPARE(ReadRebuildState(reader).kind, RebuildState::Complete);

    bool committed = false;
    {
        // A plain Qt connection plays the other process. With a busy timeout of 0, a commit that
        // had to wait for the reader would fail at once instead of being hidden by a retry.
        QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("moment-writer"));
        writer.setDatabaseName(file);
        writer.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        QVERIFY(writer.open());
        QSqlQuery w(writer);
        QVERIFY(w.exec(QStringLiteral("BEGIN")));
        // The changed record and the replaced row go into one transaction, so a reader sees both
        // or neither.
        QVERIFY(w.exec(QStringLiteral("UPDATE rebuildstate SET state = 'running'")));
        QVERIFY(w.exec(QStringLiteral("DELETE FROM copytable")));
        QVERIFY(w.exec(QStringLiteral("INSERT INTO copytable (copybooks) VALUES ('NEW')")));
        committed = w.exec(QStringLiteral("COMMIT"));
        reader.openQuery(QStringLiteral("SELECT copybooks FROM copytable"));
        QVERIFY(reader.qryLite().next());
        const QString seen = reader.qryLite().value(0).toString();
        reader.closeQuery();
        // Without a snapshot each statement sees the latest commit, so the reader has a Complete
        // record from before and a NEW row from after. The snapshot still gives OLD.
        QCOMPARE(seen, snapshot ? QStringLiteral("OLD") : QStringLiteral("NEW"));
        QVERIFY(committed);
        // The snapshot has to end before the last check, which expects the reader to see the
        // record as the writer left it.
        if (read)
            read->end();
        if (!committed)
            QVERIFY2(w.exec(QStringLiteral("COMMIT")), qPrintable(w.lastError().text()));
        // Lets go of the connection before it is closed. Qt complains when removeDatabase is
        // called while a query or a handle still uses the connection, which is also why the writer
        // lives in a block of its own.
        w = QSqlQuery();
        writer.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("moment-writer"));
    QCOMPARE(ReadRebuildState(reader).kind, RebuildState::Unfinished);
}

void TestSchema::statementForMessage_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("shown");
    const QString row = QStringLiteral("(?,?,?)");
    QStringList rows;
    for (int i = 0; i < 250; ++i)
        rows << row;
    // The first group of placeholders is kept and the others are replaced by a count, so 250 rows
    // still give a short message.
    QTest::newRow("multi-row insert") << QStringLiteral("INSERT INTO cobolsubs VALUES ") + rows.join(QLatin1Char(','))
                                      << "INSERT INTO cobolsubs VALUES (?,?,?), ... (250 rows)";
    // Only the first line is shown, and the dots tell that more followed.
    QTest::newRow("several lines") << "SELECT a\n  FROM b\n WHERE c"
                                   << "SELECT a ...";
    QTest::newRow("one short line") << "DELETE FROM copytable"
                                    << "DELETE FROM copytable";
    // The 7 characters of "SELECT " and 113 x's make 120, the length at which a single line is cut
    // before the dots are added.
    QTest::newRow("a long line") << QStringLiteral("SELECT ") + QStringLiteral("x").repeated(300)
                                 << QStringLiteral("SELECT ") + QStringLiteral("x").repeated(113) + " ...";
}

void TestSchema::statementForMessage()
{
    QFETCH(QString, sql);
    QFETCH(QString, shown);
    QCOMPARE(Database::StatementForMessage(sql), shown);
}

void TestSchema::noProtocolAndMissingDriver()
{
    Database db;
    // The file path is valid, so the missing protocol is the only cause for the refusal.
    db.setParams({Protocol::None, m_dir.filePath(QStringLiteral("x.db")), {}, {}, {}});
    QVERIFY_THROWS_EXCEPTION(Error, db.open());
    QVERIFY(!db.isOpen());
    db.setParams({Protocol::Oracle, QStringLiteral("xe"), QStringLiteral("localhost"), QStringLiteral("system"),
                  QStringLiteral("s3cret")});
    // With a driver installed, open would try to reach a server and fail for another reason than
    // the one tested here.
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")))
        QSKIP("this Qt installation has an Oracle driver");
    try {
        db.open();
        QFAIL("open without an Oracle driver must fail");
    } catch (const Error &e) {
        QVERIFY(e.text().contains(QStringLiteral("Oracle driver")));
        // The password is among the parameters, but must not turn up in a message that users see
        // or pass on.
        QVERIFY(!e.text().contains(QStringLiteral("s3cret")));
    }
    QVERIFY(!db.isOpen());
}

void TestSchema::dataFolder()
{
    TempHome home;
    QVERIFY(home.isValid());
    const QString sep = QDir::separator();
    const QString local = QDir::toNativeSeparators(home.localAppData());
    QCOMPARE(DataFolderPath(QStringLiteral("trellant")), local + sep + "trellant" + sep);
    QCOMPARE(DatabaseFilePath(QStringLiteral("trellant")), local + sep + "trellant" + sep + "coboldb.db");
    // Without the variable the base folder depends on the machine, so only the end of the path is
    // checked.
    home.unsetEnv("LOCALAPPDATA");
    QVERIFY(DataFolderPath(QStringLiteral("trellant")).endsWith(sep + QStringLiteral("trellant") + sep));
}

void TestSchema::copyDatabaseFile_data()
{
    QTest::addColumn<QString>("target"); // relative to a fresh folder holding src.db and plain.txt
    QTest::addColumn<bool>("copied");
    QTest::newRow("new file") << "copy.db" << true;
    QTest::newRow("over an existing file") << "plain.txt" << true;
    QTest::newRow("folder missing") << "no-such-folder/copy.db" << false;
    QTest::newRow("below a file") << "plain.txt/copy.db" << false;
    QTest::newRow("onto itself") << "src.db" << false;
    // Compared as text the two paths differ, yet they lead to the same file. The folder "sub" is
    // created in the test so that this path can be followed.
    QTest::newRow("onto itself by another path") << "sub/../src.db" << false;
}

void TestSchema::copyDatabaseFile()
{
    QFETCH(QString, target);
    QFETCH(bool, copied);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src.db"));
    // The length is given because the bytes hold a NUL after "format 3", where a plain C string
    // would end. The 41 counts 16 bytes up to and including that NUL and 25 after it.
    const QByteArray bytes("SQLite format 3\0 and the rest of the file", 41);
    QVERIFY(writeFile(source, bytes));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("plain.txt")), "keep me"));
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    // Three days back, so a copy that simply got the current time cannot pass for one that kept
    // the time of its source.
    const QDateTime stamp = QDateTime::currentDateTimeUtc().addDays(-3);
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    const QString full = dir.filePath(target);
    // Holds what stood at the target before the copy, or nothing if it cannot be opened, as with a
    // missing folder. A refused copy is compared with this afterwards.
    const QByteArray before = [&] {
        QFile f(full);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    QString error;
    try {
        CopyDatabaseFile(source, full);
    } catch (const Error &e) {
        error = e.text();
    }

    QFile result(full);
    const QByteArray after = result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
    if (copied) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(after, bytes);
        // Compared in whole seconds, since file systems differ in how finely they keep times.
        QCOMPARE(QFileInfo(full).lastModified().toUTC().toSecsSinceEpoch(), stamp.toSecsSinceEpoch());
    } else {
        QVERIFY(error.contains(source));
        QCOMPARE(after, before); // what stood there before is untouched
    }
    // Holds for both outcomes: neither a finished nor a refused copy may leave a file of that name
    // beside the target.
    QVERIFY(!QFile::exists(full + QStringLiteral(".partial")));
}

void TestSchema::copyHoldsTheLoggedCommits()
{
    // Another process holds the file open: its last commits are still in
    // the write-ahead log, not yet in the file itself.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("live.db"));
    Database writer;
    openSqlite(writer, source);
    // Turns off the automatic checkpoint, so the commits that follow stay in the log and are not
    // moved into the main file.
    writer.execDirect(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    writer.commit();
    writer.execDirect(QStringLiteral("CREATE TABLE t (x INTEGER)"));
    for (int i = 0; i < 50; ++i)
        writer.execDirect(QStringLiteral("INSERT INTO t VALUES (%1)").arg(i));
    writer.commit();
    // Makes sure the case is really set up: with an empty log, a plain copy of the main file would
    // pass as well.
    QVERIFY(QFileInfo(source + QStringLiteral("-wal")).size() > 0);

    const QString copy = dir.filePath(QStringLiteral("copy.db"));
    CopyDatabaseFile(source, copy);
    // Closed only after the copy. When the last connection to a file closes, SQLite moves the log
    // into the main file, and the copy would then have nothing left to prove.
    writer.close();
    Database reader;
    openSqlite(reader, copy);
    QSqlQuery q(reader.handle());
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM t")) && q.next());
    QCOMPARE(q.value(0).toInt(), 50);
}

void TestSchema::writtenTextReadsBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QStringLiteral("COACTUPC");
    QTest::newRow("latin-1") << QStringLiteral("CAF\u00C9");
    // This character takes four bytes in UTF-8 and two units in a QString, so a length counted in
    // the wrong unit would cut the text.
    QTest::newRow("beyond the basic plane") << QString::fromUtf8("P\xF0\x9D\x84\x9EX");
    // The length 5 is passed so that the QString keeps what follows the NUL. The write has to hand
    // over a length too, or only AB would come back.
    QTest::newRow("a NUL inside") << QString::fromLatin1("AB\0CD", 5);
    QTest::newRow("empty") << QString(QLatin1String(""));
    // A file name's byte that is no UTF-8, as the names keep it: UTF-8
    // cannot hold it, so it comes back as the server keeps it, one stand-in
    // in its place with the characters around it intact.
    QTest::newRow("an undecodable byte of a file name")
        << QStringLiteral("/src/A") + QChar(0xDCE9) + QStringLiteral(".cbl");
}

void TestSchema::writtenTextReadsBack()
{
    // The rebuild hands SQLite its texts as UTF-8 bytes of its own making:
    // every text must come back as UTF-8 holds it (as it went in, but for a
    // lone surrogate), as the server's driver sends it, and as text.
    QFETCH(QString, text);
    // For well-formed text this gives the same text again. The lone surrogate 0xDCE9 has no UTF-8
    // form, so the round trip puts a replacement character in its place, and that is what the
    // database should return.
    const QString stored = QString::fromUtf8(text.toUtf8());
    const QString file = m_dir.filePath(QStringLiteral("text-%1.db").arg(QTest::currentDataTag()));
    {
        Database db;
        openSqlite(db, file);
        EnsureTables(db);
        RowWriter rows(db);
        // The same text goes into two columns, once with an ending added, so a text that was cut
        // short also shows in the second column.
        rows.include(text, text + QStringLiteral("-CPY"), 7, QStringLiteral("COPY"));
        rows.flush();
        db.commit();
    }
    Database db;
    // Read back through a new connection opened for reading, after the writing one is gone.
    OpenSqliteForReading(db, file);
    QSqlQuery q(db.handle());
    QVERIFY(q.exec(QStringLiteral("SELECT program, copybook, typeof(program) FROM coboltable")) && q.next());
    QCOMPARE(q.value(0).toString(), stored);
    QCOMPARE(q.value(1).toString(), stored + QStringLiteral("-CPY"));
    // Text handed over as bytes could end up stored as a blob, which toString would hide; typeof
    // shows how SQLite really holds it.
    QCOMPARE(q.value(2).toString(), QStringLiteral("text"));
}

void TestSchema::networkFileSystems_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("network");
    // The last entry is in upper case, so the comparison must not depend on case.
    for (const char *t : {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs", "9p", "ceph", "glusterfs", "NFS4"})
        QTest::newRow(t) << QByteArray(t) << true;
    // Names that merely end in "fs" are not enough to count as a network. An empty type counts as
    // local and gets a readable row name.
    for (const char *t : {"ext4", "xfs", "btrfs", "tmpfs", "zfs", "apfs", "NTFS", "overlay", ""})
        QTest::newRow(*t ? t : "unknown") << QByteArray(t) << false;
}

void TestSchema::networkFileSystems()
{
    QFETCH(QByteArray, type);
    QFETCH(bool, network);
    QCOMPARE(IsNetworkFileSystemType(type), network);
}

void TestSchema::localFileKeepsALog()
{
    // A local file is written through the log with normal synchronisation
    // (a commit without waiting for the disk); a connection that only
    // reads changes nothing.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("local.db"));
    // On a share the log is not expected, so the checks below would say nothing about a local
    // file.
    if (DurabilityFor(file) != Durability::LoggedLocal)
        QSKIP("the temporary folder is on a network share");
    Database db;
    // Opened without the table check, so the two settings read below come from opening the
    // connection alone.
    openSqlite(db, file);
    QSqlQuery q(db.handle());
    QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
    QVERIFY(q.exec(QStringLiteral("PRAGMA synchronous")) && q.next());
    QCOMPARE(q.value(0).toInt(), 1); // NORMAL
}

void TestSchema::viewIndexesAtConnect_data()
{
    QTest::addColumn<bool>("rows");
    QTest::addColumn<bool>("unwritable");
    QTest::addColumn<bool>("indexed");
    QTest::addColumn<bool>("retired");
    // A database written before the indexes existed gains them at its next
    // connect; empty tables wait for the rebuild, which makes them after
    // its rows are in; a file that cannot be written still connects. One
    // with the indexes of an earlier version loses them for the new ones.
    QTest::newRow("older database with rows") << true << false << true << false;
    QTest::newRow("empty tables") << false << false << false << false;
    QTest::newRow("older database, unwritable file") << true << true << false << false;
    QTest::newRow("older database with retired indexes") << true << false << true << true;
}

void TestSchema::viewIndexesAtConnect()
{
    QFETCH(bool, rows);
    QFETCH(bool, unwritable);
    QFETCH(bool, indexed);
    QFETCH(bool, retired);
    const QString file = m_dir.filePath(
        QStringLiteral("ix-%1.db")
            .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));
    // Every table of a rebuild, only the indexes missing.
    QStringList statements {sql::kCreateCoboltable,  sql::kCreateCopytable,  sql::kCreateCobolsubs,
                            sql::kCreateLinecounter, sql::kCreateSourcefile, sql::kCreateCopybookrefs};
    if (rows)
        statements << QStringLiteral("INSERT INTO coboltable VALUES ('Prog1', 'CUST', 3, 'COPY')")
                   << QStringLiteral("INSERT INTO cobolsubs VALUES ('Prog1', 'SUBA', 4)")
                   << QStringLiteral("INSERT INTO copytable VALUES ('CUST')")
                   << QStringLiteral("INSERT INTO linecounter VALUES ('Prog1', 5, 3, 1, 1, 'program')");
    if (retired)
        statements << QStringLiteral("CREATE INDEX trellant_ix_coboltable_copybook ON coboltable (copybook, program)")
                   << QStringLiteral("CREATE INDEX trellant_ix_cobolsubs_subroutine ON cobolsubs (subroutine, program)");
    QVERIFY(execSql(file, statements));
    QCOMPARE(indexNames(file).size(), retired ? 2 : 0);
    std::optional<UnwritableFile> guard;
    if (unwritable) {
        guard.emplace(file);
        if (!guard->ok())
            QSKIP("cannot make a file unwritable here");
    }
    {
        Database db;
        OpenSqliteFile(db, file);
        db.openQuery(QStringLiteral("select count(*) from coboltable"));
        QVERIFY(db.qryLite().next());
        QCOMPARE(db.qryLite().value(0).toInt(), rows ? 1 : 0);
        db.closeQuery();
        EnsureTables(db); // a second check finds what it needs or gives up again
        QVERIFY(!db.inTransaction());
        db.close();
    }
    QCOMPARE(indexNames(file), indexed ? allIndexNames() : QStringList());
    if (indexed) {
        // The table check leaves the indexes it made in use.
        QVERIFY(sqlRows(file, "explain query plan select distinct program from coboltable order by program")
                    .join('\n')
                    .contains("trellant_ix_coboltable_program"));
    }
}

void TestSchema::registryDialects_data()
{
    QTest::addColumn<int>("table");
    // The row carries the table's position in the registry, which is also what RowWriter takes;
    // the name serves only as the tag.
    for (int i = 0; i < tables::All().size(); ++i)
        QTest::newRow(qPrintable(tables::All().at(i).name)) << i;
}

void TestSchema::registryDialects()
{
    // PostgreSQL gets each table's columns with the same names, order and
    // NOT NULLs, only in its own types: unbounded texts in byte order and
    // 64-bit numbers. The four tables' two texts are written by hand, so a
    // slip in either shows here.
    QFETCH(int, table);
    const tables::TableDef &t = tables::All().at(table);
    // The expected text is derived from the SQLite one: VARCHAR with any length in brackets
    // becomes VARCHAR COLLATE "C", and the whole word INTEGER becomes BIGINT. Whatever else
    // differs between the two texts fails the comparison.
    QString expected = tables::CreateStatement(t, Protocol::Sqlite);
    expected.replace(QRegularExpression(QStringLiteral("VARCHAR\\(\\d+\\)")), QStringLiteral("VARCHAR COLLATE \"C\""));
    expected.replace(QRegularExpression(QStringLiteral("\\bINTEGER\\b")), QStringLiteral("BIGINT"));
    QCOMPARE(tables::CreateStatement(t, Protocol::Postgres), expected);
    QCOMPARE(tables::CreateStatement(t, Protocol::Oracle), tables::CreateStatement(t, Protocol::Sqlite));
    // Starts from the SQLite statement alone and must reach the same text, so both ways to the
    // PostgreSQL form agree.
    QCOMPARE(CreateStatementFor(tables::CreateStatement(t, Protocol::Sqlite), Protocol::Postgres), expected);
    QVERIFY(tables::CreateStatement(t, Protocol::Sqlite).startsWith(QStringLiteral("CREATE TABLE %1 (").arg(t.name)));
    // One placeholder a column, in the order of the columns.
    const QString insert = tables::InsertStatement(t);
    const QStringList parameters = tables::InsertParameters(t);
    // A set drops duplicates, so equal sizes mean that no parameter name occurs twice.
    QCOMPARE(QSet<QString>(parameters.cbegin(), parameters.cend()).size(), parameters.size());
    qsizetype at = 0;
    for (const QString &p : parameters) {
        // Searches on from the last hit. The word boundary keeps a name from matching the start of
        // a longer one, as :pcopy would in :pcopybook. A missing or misplaced parameter gives -1,
        // which is not greater than "at" and fails.
        const qsizetype next =
            insert.indexOf(QRegularExpression(QRegularExpression::escape(p) + QStringLiteral("\\b")), at);
        QVERIFY2(next > at, qPrintable(p));
        at = next;
    }
    QCOMPARE(tables::DropStatement(t), QStringLiteral("DROP TABLE %1 ").arg(t.name.toUpper()));
    // The table is not in the registry, so there is no PostgreSQL text for it and the call has to
    // throw rather than pass the statement through.
    QVERIFY_THROWS_EXCEPTION(Error,
                             CreateStatementFor(QStringLiteral("CREATE TABLE other (x INTEGER)"), Protocol::Postgres));
}

void TestSchema::everyRegistryTableLivesAndDies_data()
{
    // Uses the same rows, one per registry entry, so a new entry is covered by both tests.
    registryDialects_data();
}

void TestSchema::everyRegistryTableLivesAndDies()
{
    // What a new entry of the registry gets without a line of its own
    // elsewhere: created by the table check with its columns as listed,
    // written by the rebuild's writer in the order of its columns and
    // counted, dropped by the rebuild (unless kept across rebuilds), and its
    // indexes made.
    QFETCH(int, table);
    const tables::TableDef &t = tables::All().at(table);
    const QString file = m_dir.filePath(QStringLiteral("registry-%1.db").arg(t.name));
    {
        Database db;
        OpenSqliteFile(db, file);
        // Tables kept across rebuilds are not made at connect. The first check proves that, then
        // the table is created by hand so the remaining steps can run.
        if (!t.rebuilt) {
            QVERIFY(!tableNames(file).contains(t.name));
            db.execDirect(tables::CreateStatement(t, Protocol::Sqlite));
            db.commit();
        }
        QVERIFY(tableNames(file).contains(t.name));
        // One line per column in the form name|type|notnull, for example "x|INTEGER|0". Its order
        // is the column order of the real table.
        const QStringList info =
            sqlRows(file, QStringLiteral("select name, type, \"notnull\" from pragma_table_info('%1')").arg(t.name));
        if (t.isSideTable()) {
            QStringList expected;
            for (const tables::Column &c : t.columns)
                expected << QStringLiteral("%1|%2|%3")
                                .arg(c.name, c.type == tables::Type::Text ? QStringLiteral("VARCHAR(%1)").arg(c.length)
                                                                          : QStringLiteral("INTEGER"))
                                .arg(c.notNull ? 1 : 0);
            QCOMPARE(info, expected);
        }
        // One row: a distinct value a column, text or number as the column takes.
        QList<QVariant> written;
        // The type is the second part of each line. Column 0 as text gets "v0" and column 1 as a
        // number gets 101, so two values that changed places would be noticed.
        for (int i = 0; i < info.size(); ++i)
            written << (info.at(i).section(QLatin1Char('|'), 1, 1) == QLatin1String("INTEGER")
                            ? QVariant(qint64(100 + i))
                            : QVariant(QStringLiteral("v%1").arg(i)));
        QVERIFY(!written.isEmpty());
        {
            RowWriter rows(db);
            rows.row(table, written);
            // Sends out rows still held back, so that the count and the later read include this
            // one.
            rows.flush();
            QCOMPARE(rows.rowsWritten(table), 1);
        }
        // Needed before the next check, which reads from the file by its path and would not see an
        // uncommitted row.
        db.commit();
        QStringList shown;
        for (const QVariant &v : written)
            shown << v.toString();
        QCOMPARE(sqlRows(file, QStringLiteral("select * from %1").arg(t.name)), QStringList {shown.join('|')});
        // Called once the table holds a row, because empty tables are left without indexes until
        // they are filled.
        EnsureIndexes(db);
        QStringList indexes;
        for (const tables::Index &ix : t.indexes)
            indexes << ix.name;
        // Ordered by rowid, not by name, so the indexes are compared in the order the registry
        // lists them.
        QCOMPARE(sqlRows(file, QStringLiteral("select name from sqlite_master where type = 'index' and tbl_name = '%1' "
                                              "order by rowid")
                                   .arg(t.name)),
                 indexes);
        DropTables(db);
        db.close();
    }
    // After the drop, only a table that is kept across rebuilds may still be there.
    QCOMPARE(tableNames(file).contains(t.name), !t.rebuilt);
}

// Runs the tests in a core application without a GUI. The moc file has to be included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
