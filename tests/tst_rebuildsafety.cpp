// What readers see when a rebuild does not finish, and that reading never
// writes: trellant-cli run as a nightly job and a script would run it, killed,
// starved of memory, or pointed at a file that is not its own.
#include <QtTest>

#include <QCryptographicHash>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "CliRunner.h"

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A file of `size` bytes that takes no disk: all zeros, no line end.
bool writeSparse(const QString &path, qint64 size)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(size);
}

QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QStringList tablesOf(const QString &file)
{
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(QStringLiteral("select name from sqlite_master where type = 'table' order by name"), db);
            while (q.next())
                out << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return out;
}

} // namespace

class TestRebuildSafety : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void killedRebuildIsReported();
    void reportsNeverWrite_data();
    void reportsNeverWrite();
    void endlessLineUnderMemoryLimit();

private:
    QTemporaryDir m_dir;
    QString m_tree;
};

void TestRebuildSafety::initTestCase()
{
    m_tree = m_dir.filePath(QStringLiteral("src"));
    writeFile(m_tree + "/PROG1.CBL", "       COPY CUSTREC.\n       CALL 'SUBA' USING X.\n");
    writeFile(m_tree + "/PROG2.CBL", "       COPY DATEUTL.\n");
    writeFile(m_tree + "/lib/CUSTREC.cpy", "       01 CUST-REC.\n");
    writeFile(m_tree + "/lib/UNUSED.cpy", "       01 X.\n");
}

void TestRebuildSafety::killedRebuildIsReported()
{
#ifndef Q_OS_UNIX
    QSKIP("needs kill -9");
#else
    // The first program is 64 GiB of nothing: the scan is still reading it
    // when the job is killed, after the old tables are gone and the
    // catalogue is in.
    const QString tree = m_dir.filePath(QStringLiteral("slow"));
    QVERIFY(QDir().mkpath(tree));
    QVERIFY(writeSparse(tree + "/AAAHUGE.CBL", qint64(64) << 30));
    QVERIFY(QFile::copy(m_tree + "/PROG1.CBL", tree + "/PROG1.CBL"));
    QVERIFY(QFile::copy(m_tree + "/lib/UNUSED.cpy", tree + "/UNUSED.cpy"));
    const QString db = m_dir.filePath(QStringLiteral("killed.db"));
    QCOMPARE(runCli({"rebuild", m_tree, "--db", db, "--count-lines"}).code, 0);
    QCOMPARE(runCli({"report", "line-counts", "--db", db}).code, 0);

    QProcess job;
    job.start(QStringLiteral(TRELLANT_CLI_PATH), {"rebuild", tree, "--db", db});
    QVERIFY(job.waitForStarted());
    QByteArray said;
    while (!said.contains("Analyzing program files.. ") && job.state() == QProcess::Running) {
        job.waitForReadyRead(1000);
        said += job.readAllStandardError();
    }
    QVERIFY2(said.contains("Analyzing program files.. "), said.constData());
    ::kill(pid_t(job.processId()), SIGKILL);
    QVERIFY(job.waitForFinished());

    for (const QString &view : {QStringLiteral("unused-copybooks"), QStringLiteral("line-counts")}) {
        const CliRun refused = runCli({"report", view, "--db", db});
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("is incomplete")) && refused.err.contains(db),
                 qPrintable(refused.err));
        QVERIFY(refused.out.isEmpty());
    }
    const CliRun allowed = runCli({"report", "unused-copybooks", "--db", db, "--allow-incomplete"});
    QCOMPARE(allowed.code, 0);
    QVERIFY2(allowed.err.contains(QStringLiteral("is incomplete")), qPrintable(allowed.err));
    QVERIFY2(allowed.out.contains(QStringLiteral("UNUSED")), qPrintable(allowed.out));

    // The next rebuild that finishes clears the mark.
    QCOMPARE(runCli({"rebuild", m_tree, "--db", db}).code, 0);
    QCOMPARE(runCli({"report", "unused-copybooks", "--db", db}).code, 0);
#endif
}

void TestRebuildSafety::reportsNeverWrite_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("another program's database") << "foreign" << 1 << "is not a Trellant cross-reference database";
    QTest::newRow("empty SQLite file") << "empty" << 1 << "the tables coboltable, copytable, cobolsubs, linecounter";
    QTest::newRow("read-only cross-reference") << "readonly" << 0 << "";
    QTest::newRow("cross-reference") << "ours" << 0 << "";
}

void TestRebuildSafety::reportsNeverWrite()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    QFETCH(QString, message);
    const QString file = m_dir.filePath(kind + QStringLiteral(".db"));
    if (kind == QLatin1String("foreign") || kind == QLatin1String("empty")) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            if (kind == QLatin1String("foreign"))
                QVERIFY(q.exec(QStringLiteral("create table invoices (id integer)")));
            else
                QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = 1")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("make"));
    } else {
        QCOMPARE(runCli({"rebuild", m_tree, "--db", file, "--count-lines"}).code, 0);
        if (kind == QLatin1String("readonly"))
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    }
    const QStringList tablesBefore = tablesOf(file);
    const QByteArray before = digest(file);

    for (const char *view : {"unused-copybooks", "line-counts"}) {
        const CliRun r = runCli({"report", QLatin1String(view), "--db", file});
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        if (code != 0)
            QVERIFY2(r.err.contains(file), qPrintable(r.err));
    }
    QCOMPARE(tablesOf(file), tablesBefore);
    QCOMPARE(digest(file), before);
    QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
}

void TestRebuildSafety::endlessLineUnderMemoryLimit()
{
#ifndef Q_OS_LINUX
    QSKIP("needs ulimit -v");
#else
    // A 1.5 GB file with no line end, under a 1 GB address-space limit: the
    // reader must not try to hold the line, and the rebuild must finish.
    const QString tree = m_dir.filePath(QStringLiteral("endless"));
    QVERIFY(QDir().mkpath(tree));
    QVERIFY(writeSparse(tree + "/ENDLESS.CBL", qint64(1536) << 20));
    QVERIFY(QFile::copy(m_tree + "/PROG1.CBL", tree + "/PROG1.CBL"));
    const QString db = m_dir.filePath(QStringLiteral("endless.db"));
    QProcess p;
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("ulimit -v 1048576 && exec \"$@\""),
                                     QStringLiteral("bash"), QStringLiteral(TRELLANT_CLI_PATH),
                                     QStringLiteral("rebuild"), tree, QStringLiteral("--db"), db,
                                     QStringLiteral("--count-lines")});
    QVERIFY(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, qPrintable(err));
    const CliRun lines = runCli({"report", "line-counts", "--db", db, "--format", "csv"});
    QCOMPARE(lines.code, 0);
    QVERIFY2(lines.out.contains(QStringLiteral("ENDLESS,1,1,0,0,program")), qPrintable(lines.out));
    QCOMPARE(runCli({"report", "subprograms-of", "PROG1", "--db", db}).code, 0);
#endif
}

QTEST_GUILESS_MAIN(TestRebuildSafety)
#include "tst_rebuildsafety.moc"
