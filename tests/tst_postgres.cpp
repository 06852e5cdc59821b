// A team's cross-reference on a real PostgreSQL server that the test starts
// itself: the command line rebuilds and reports there with the same rows as
// in an SQLite file, readers never see a half-built cross-reference, a role
// that may only read is told so, and connection errors name the server.
#include <QtTest>

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <csignal>

#include "CliRunner.h"
#include "EstateFixture.h"
#include "DbPeek.h"
#include "PgCluster.h"
#include "TestFiles.h"
#include "common/Connection.h"
#include "db/Database.h"
#include "db/DatabaseUri.h"
#include "db/RebuildState.h"
#include "db/Schema.h"
#include "db/SideTables.h"
#include "reports/GridText.h"
#include "reports/PagedView.h"
#include "reports/ResultModel.h"
#include "reports/Views.h"
#include "settings/SettingsStore.h"

using namespace testsupport;

namespace {

QProcessEnvironment withPassword(const QString &password)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TRELLANT_DB_PASSWORD"), password);
    return env;
}

// The rows of a CSV report, without the heading (column titles may differ
// between the databases: SQLite names a count "COUNT(copybooks)").
QStringList csvRows(const CliRun &run)
{
    QStringList lines = run.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst();
    return lines;
}

// The column headings of a report as printed: the first line of text
// (cells apart by two blanks or more) or CSV, the keys of JSON's first
// object in the order they are written.
QStringList headings(const CliRun &run, const QString &format)
{
    if (format == QLatin1String("json")) {
        QStringList keys;
        static const QRegularExpression key(QStringLiteral("^        \"((?:[^\"\\\\]|\\\\.)*)\":"));
        for (const QString &line : run.out.split(QLatin1Char('\n'))) {
            if (line == QLatin1String("    }") || line == QLatin1String("    },"))
                break;
            if (const QRegularExpressionMatch m = key.match(line); m.hasMatch())
                keys << m.captured(1);
        }
        return keys;
    }
    if (format == QLatin1String("csv"))
        return run.out.section(QStringLiteral("\r\n"), 0, 0).split(QLatin1Char(','));
    return run.out.section(QLatin1Char('\n'), 0, 0).split(QRegularExpression(QStringLiteral(" {2,}")));
}

} // namespace

class TestPostgres : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void sameRowsAsSqlite_data();
    void sameRowsAsSqlite();
    void sameHeadingsAsSqlite_data();
    void sameHeadingsAsSqlite();
    void estateReportsAsOnSqlite_data();
    void estateReportsAsOnSqlite();
    void uriForms_data();
    void uriForms();
    void connectionErrors_data();
    void connectionErrors();
    void readersSeeOnlyWholeRebuilds();
    void readOnlyRole();
    void hostileOptionValuesStayValues_data();
    void hostileOptionValuesStayValues();
    void refusedBatchIsNamedShortly();
    void stuckStatementsAndVanishedClients();
    void storedPasswordFallback_data();
    void storedPasswordFallback();
    void viewIndexes();
    void unusedCopybooksAntiJoinAtScale();
    void gridReadsAPageAtATime();
    void nameListsReadInParts();
    void pagesReadTheirOwnRows_data();
    void pagesReadTheirOwnRows();
    void nulInNamesStoredAlike();
    void resultReadsAsTheDriverReads();
    void rebuildsLeaveNoGrowth();

private:
    QString uri(const QString &user, const QString &extra = {}) const
    {
        return QStringLiteral("postgresql://%1@%2/xref%3").arg(user, m_pg.host(), extra);
    }
    CliRun asBuilder(const QStringList &args) const { return runCli(args, withPassword(QStringLiteral("b'pw"))); }
    // How a program connects to `database` on the test server as `user`.
    trellant::ConnectionParams params(const QString &database, const QString &user, const QString &password) const
    {
        trellant::ConnectionParams p;
        p.protocol = trellant::Protocol::Postgres;
        p.database = database;
        p.hostName = m_pg.host();
        p.userName = user;
        p.password = password;
        return p;
    }

    // The estate of EstateFixture.h in database "estate" and in an SQLite
    // file beside it; false when it could not be written.
    bool writeEstates();

    PgCluster m_pg;
    QTemporaryDir m_dir;
    QString m_estateSqlite;
    QString m_tree;
    QString m_sqlite;
};

void TestPostgres::initTestCase()
{
    QString error;
    if (!m_pg.start(&error)) {
        if (PgCluster::required())
            QFAIL(qPrintable(QStringLiteral("the PostgreSQL test server did not start: ") + error));
        QSKIP(qPrintable(QStringLiteral("no PostgreSQL test server: ") + error));
    }
    // Two roles as a team would set them up: one that rebuilds (and owns the
    // tables), one that may only read what it builds.
    QVERIFY2(m_pg.admin(QStringLiteral("postgres"),
                        {QStringLiteral("CREATE ROLE builder LOGIN PASSWORD 'b''pw'"),
                         QStringLiteral("CREATE ROLE reader LOGIN PASSWORD 'r-pw'"),
                         QStringLiteral("CREATE DATABASE xref OWNER builder")},
                        &error),
             qPrintable(error));
    QVERIFY2(m_pg.admin(QStringLiteral("xref"),
                        {QStringLiteral("GRANT USAGE ON SCHEMA public TO reader"),
                         QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE builder IN SCHEMA public "
                                        "GRANT SELECT ON TABLES TO reader")},
                        &error),
             qPrintable(error));

    // Names with quotes and bytes that are not ASCII travel to the server
    // and back unchanged.
    m_tree = m_dir.filePath(QStringLiteral("src"));
    QVERIFY(writeFile(m_tree + "/PROG1.CBL",
                      "       COPY CUSTREC.\n"
                      "       COPY 'AB''CD'.\n"
                      "       CALL 'SUBA' USING X.\n"
                      "       COPY CAF\xC9.\n"));
    QVERIFY(writeFile(m_tree + "/Caf\xC3\xA9.cbl",
                      "       COPY CUSTREC.\n"
                      "       CALL 'PROG1'.\n"
                      "      * a comment\n"
                      "       CALL 'prog9'.\n"));
    QVERIFY(writeFile(m_tree + "/lib/CUSTREC.cpy", "       01 CUST.\n       COPY NESTED.\n"));
    QVERIFY(writeFile(m_tree + "/lib/NESTED.cpy", "       CALL 'DEEPSUB'.\n"));
    QVERIFY(writeFile(m_tree + "/lib/UNUSED.cpy", "       01 X.\n"));
    QVERIFY(writeFile(m_tree + "/lib2/unused.cpy", "       01 Y.\n"));
    // More rows than one multi-row INSERT takes on the server.
    QByteArray many;
    for (int i = 0; i < 2 * 250 + 17; ++i)
        many += QStringLiteral("       CALL 'M%1'.\n").arg(i, 4, 10, QLatin1Char('0')).toLatin1();
    QVERIFY(writeFile(m_tree + "/MANY.CBL", many));
    m_sqlite = m_dir.filePath(QStringLiteral("x.db"));
    QCOMPARE(runCli({"rebuild", m_tree, "--db", m_sqlite, "--count-lines"}).code, 0);
    const CliRun pg = asBuilder({"rebuild", m_tree, "--db", uri("builder"), "--count-lines"});
    QVERIFY2(pg.code == 0, qPrintable(pg.err));
    QVERIFY2(pg.out.startsWith(QStringLiteral("Rebuilt the PostgreSQL database xref on ")), qPrintable(pg.out));
}

void TestPostgres::cleanupTestCase()
{
    m_pg.stop();
}

void TestPostgres::sameRowsAsSqlite_data()
{
    QTest::addColumn<QStringList>("report");
    for (const char *v :
         {"unused-copybooks", "duplicate-copybooks", "line-counts", "missing-copybooks", "missing-programs"})
        QTest::newRow(v) << QStringList {QLatin1String(v)};
    QTest::newRow("copybooks-of") << QStringList {"copybooks-of", "prog1"};
    QTest::newRow("programs-using") << QStringList {"programs-using", "custrec"};
    QTest::newRow("programs-using, not ASCII") << QStringList {"programs-using", "CAF\u00C9"};
    QTest::newRow("subprograms-of, not ASCII") << QStringList {"subprograms-of", "Caf\u00E9"};
    QTest::newRow("callers-of") << QStringList {"callers-of", "suba"};
    QTest::newRow("subprograms-of, many rows") << QStringList {"subprograms-of", "MANY"};
    QTest::newRow("impact-of") << QStringList {"impact-of", "NESTED"};
    QTest::newRow("callers-closure") << QStringList {"callers-closure", "SUBA"};
    QTest::newRow("call-tree") << QStringList {"call-tree", "Caf\u00E9"};
}

bool TestPostgres::writeEstates()
{
    if (!m_estateSqlite.isEmpty())
        return true;
    QString error;
    if (!m_pg.admin(QStringLiteral("postgres"), {QStringLiteral("CREATE DATABASE estate OWNER builder")}, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    // An empty tree's rebuild leaves every table there, empty.
    const QString empty = m_dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    const CliRun made = asBuilder({"rebuild", empty, "--db", uri("builder").replace("/xref", "/estate"), "--quiet"});
    if (made.code != 0) {
        qWarning("%s", qPrintable(made.err));
        return false;
    }
    trellant::Database db;
    db.setParams(params(QStringLiteral("estate"), QStringLiteral("builder"), QStringLiteral("b'pw")));
    db.open();
    writeEstate(db);
    db.close();
    const QString file = m_dir.filePath(QStringLiteral("estate.db"));
    if (!writeEstateFile(file))
        return false;
    m_estateSqlite = file;
    return true;
}

// The reports of what runs each program and what it touches read the side
// tables through the server's own comparisons and orders: the same rows.
void TestPostgres::estateReportsAsOnSqlite_data()
{
    QTest::addColumn<QStringList>("report");
    QTest::newRow("started-by") << QStringList {"started-by", "LEAF"};
    QTest::newRow("started-by, every call") << QStringList {"started-by", "LINKED", "--all-calls"};
    QTest::newRow("steps-of") << QStringList {"steps-of", "PAYJOB"};
    QTest::newRow("entry-points") << QStringList {"entry-points"};
    QTest::newRow("unreachable-programs") << QStringList {"unreachable-programs"};
    QTest::newRow("users-of a data set") << QStringList {"users-of", "AWS.ACCT.DATA"};
    QTest::newRow("users-of a generation data group") << QStringList {"users-of", "AWS.GDG.OUT"};
    QTest::newRow("crud") << QStringList {"crud"};
    QTest::newRow("resources") << QStringList {"resources"};
    QTest::newRow("missing-programs") << QStringList {"missing-programs"};
}

void TestPostgres::estateReportsAsOnSqlite()
{
    QFETCH(QStringList, report);
    QVERIFY(writeEstates());
    const CliRun lite =
        runCli(QStringList {"report"} + report + QStringList {"--db", m_estateSqlite, "--format", "csv"});
    const CliRun pg = asBuilder(QStringList {"report"} + report +
                                QStringList {"--db", uri("builder").replace("/xref", "/estate"), "--format", "csv"});
    QVERIFY2(lite.code == 0, qPrintable(lite.err));
    QVERIFY2(pg.code == 0, qPrintable(pg.err));
    QVERIFY2(!csvRows(lite).isEmpty(), qPrintable(lite.out));
    QCOMPARE(csvRows(pg), csvRows(lite));
}

void TestPostgres::sameRowsAsSqlite()
{
    QFETCH(QStringList, report);
    const CliRun lite = runCli(QStringList {"report"} + report + QStringList {"--db", m_sqlite, "--format", "csv"});
    const CliRun pg =
        asBuilder(QStringList {"report"} + report + QStringList {"--db", uri("builder"), "--format", "csv"});
    QCOMPARE(lite.code, 0);
    QVERIFY2(pg.code == 0, qPrintable(pg.err));
    QVERIFY2(!csvRows(lite).isEmpty() || report.first() == QLatin1String("duplicate-copybooks"), qPrintable(lite.out));
    QStringList expected = csvRows(lite), actual = csvRows(pg);
    if (report.first() == QLatin1String("line-counts")) {
        // Ordered by line count only: files with as many lines tie, and
        // ties come in each database's own order.
        QCOMPARE(actual.size(), expected.size());
        for (qsizetype i = 0; i < actual.size(); ++i)
            QCOMPARE(actual.at(i).section(QLatin1Char(','), 1, 1), expected.at(i).section(QLatin1Char(','), 1, 1));
        expected.sort();
        actual.sort();
    }
    QCOMPARE(actual, expected);
}

// Every report names its columns alike on both backends, in each format,
// whatever each driver calls a field.
void TestPostgres::sameHeadingsAsSqlite_data()
{
    QTest::addColumn<QStringList>("report");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("expected");
    const struct {
        QStringList report;
        QStringList expected;
    } reports[] = {
        {{"duplicate-copybooks"}, {"copybooks", "count"}},
        {{"line-counts"}, {"filename", "total_lines", "code_lines", "comment_lines", "blank_lines", "type"}},
        {{"callers-of", "SUBA"}, {"program", "subroutine", "codeline"}},
        {{"programs-using", "CUSTREC"}, {"program", "copybook", "codeline", "copy_type"}},
        {{"unused-copybooks"}, {"copybooks"}},
        {{"missing-programs"}, {"subroutine", "callers", "first_call"}},
        {{"impact-of", "NESTED"}, {"program", "depth", "via"}},
    };
    for (const auto &r : reports) {
        for (const char *format : {"text", "csv", "json"})
            QTest::addRow("%s %s", qPrintable(r.report.first()), format) << r.report << format << r.expected;
    }
}

void TestPostgres::sameHeadingsAsSqlite()
{
    QFETCH(QStringList, report);
    QFETCH(QString, format);
    QFETCH(QStringList, expected);
    const CliRun lite = runCli(QStringList {"report"} + report + QStringList {"--db", m_sqlite, "--format", format});
    const CliRun pg =
        asBuilder(QStringList {"report"} + report + QStringList {"--db", uri("builder"), "--format", format});
    QVERIFY2(lite.code == 0, qPrintable(lite.err));
    QVERIFY2(pg.code == 0, qPrintable(pg.err));
    QCOMPARE(headings(lite, format), expected);
    QCOMPARE(headings(pg, format), expected);
}

void TestPostgres::uriForms_data()
{
    QTest::addColumn<QString>("suffix"); // after postgresql://builder@HOST:PORT/xref, or a whole URI with %1 = port
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("plain") << "" << 0 << "";
    QTest::newRow("driver options") << "?sslmode=disable&connect_timeout=5&application_name=trellant-test" << 0 << "";
    QTest::newRow("Unix socket") << "postgres://builder@/xref?host=SOCKET&port=%1" << 0 << "";
    QTest::newRow("no database") << "postgresql://builder@127.0.0.1:%1" << 2 << "names no database";
    QTest::newRow("password in the URI") << "postgresql://builder:secret@127.0.0.1:%1/xref" << 2
                                         << "give it in TRELLANT_DB_PASSWORD";
    QTest::newRow("unknown option") << "?bogus=1" << 2 << "unknown option \"bogus\"";
    QTest::newRow("bad timeout") << "?connect_timeout=soon" << 2 << "connect_timeout";
    QTest::newRow("malformed") << "postgresql://builder@[127.0.0.1:%1/xref" << 2 << "malformed";
}

void TestPostgres::uriForms()
{
    QFETCH(QString, suffix);
    QFETCH(int, code);
    QFETCH(QString, message);
    QString target = suffix.contains(QLatin1String("://")) ? suffix : uri(QStringLiteral("builder"), suffix);
    target.replace(QStringLiteral("%1"), QString::number(m_pg.port()));
    target.replace(QStringLiteral("SOCKET"), m_pg.socketDir());
    const CliRun run = asBuilder({"report", "unused-copybooks", "--db", target});
    QVERIFY2(run.code == code, qPrintable(run.err));
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(!run.err.contains(QStringLiteral("b'pw")));
    if (code == 0)
        QCOMPARE(csvRows(asBuilder({"report", "unused-copybooks", "--db", target, "--format", "csv"})),
                 (QStringList {"NESTED", "UNUSED", "UNUSED"}));
}

void TestPostgres::connectionErrors_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("serverDown");
    QTest::newRow("wrong password") << "wrong-secret" << false;
    QTest::newRow("server down") << "b'pw" << true;
}

void TestPostgres::connectionErrors()
{
    QFETCH(QString, password);
    QFETCH(bool, serverDown);
    // A port where nothing listens: the connect must fail, and say where.
    const QString host = serverDown ? QStringLiteral("127.0.0.1:1") : m_pg.host();
    QElapsedTimer timer;
    timer.start();
    const CliRun run = runCli({"report", "unused-copybooks", "--db",
                               QStringLiteral("postgresql://builder@%1/xref?connect_timeout=3").arg(host)},
                              withPassword(password));
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(QStringLiteral("the PostgreSQL database xref on ") + host), qPrintable(run.err));
    QVERIFY2(!run.err.contains(password), qPrintable(run.err));
    QVERIFY2(timer.elapsed() < 60000, "a connect that should fail kept the job waiting");
}

void TestPostgres::readersSeeOnlyWholeRebuilds()
{
    // The first program is 4 GiB of nothing: the rebuild is still reading it
    // while the reader and a second rebuild try their luck, and when it is
    // killed.
    const QString slow = m_dir.filePath(QStringLiteral("slow"));
    QDir().mkpath(slow);
    {
        QFile huge(slow + QStringLiteral("/AAAHUGE.CBL"));
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(4) << 30));
    }
    QVERIFY(writeFile(slow + "/OTHER.CBL", "       COPY ELSEWHERE.\n"));
    const QStringList before =
        csvRows(asBuilder({"report", "unused-copybooks", "--db", uri("builder"), "--format", "csv"}));
    QCOMPARE(before, (QStringList {"NESTED", "UNUSED", "UNUSED"}));

    QProcess job;
    job.setProcessEnvironment(withPassword(QStringLiteral("b'pw")));
    job.start(cliPath(), {"rebuild", slow, "--db", uri("builder")});
    QVERIFY(job.waitForStarted());
    const QByteArray said = readErrorUntil(job, "Analyzing program files.. ");
    QVERIFY2(said.contains("Analyzing program files.. "), said.constData());

    // The old tables are emptied and refilled inside the rebuild's
    // transaction: a reader sees the whole previous cross-reference.
    const CliRun reader = runCli({"report", "unused-copybooks", "--db", uri("reader"), "--format", "csv"},
                                 withPassword(QStringLiteral("r-pw")));
    QVERIFY2(reader.code == 0, qPrintable(reader.err));
    QCOMPARE(csvRows(reader), before);
    // A second rebuild does not interleave with the first: it stops at once.
    const CliRun second = asBuilder({"rebuild", m_tree, "--db", uri("builder")});
    QCOMPARE(second.code, 1);
    QVERIFY2(second.err.contains(QStringLiteral("Another rebuild of the PostgreSQL database xref")),
             qPrintable(second.err));

    ::kill(pid_t(job.processId()), SIGKILL);
    QVERIFY(job.waitForFinished());
    QCOMPARE(csvRows(asBuilder({"report", "unused-copybooks", "--db", uri("builder"), "--format", "csv"})), before);
    QCOMPARE(asBuilder({"report", "callers-of", "SUBA", "--db", uri("builder")}).code, 0);
}

void TestPostgres::readOnlyRole()
{
    const QProcessEnvironment readerEnv = withPassword(QStringLiteral("r-pw"));
    const CliRun read = runCli({"report", "callers-of", "SUBA", "--db", uri("reader"), "--format", "csv"}, readerEnv);
    QVERIFY2(read.code == 0, qPrintable(read.err));
    QCOMPARE(csvRows(read), QStringList {"PROG1,SUBA,3"});

    const CliRun rebuild = runCli({"rebuild", m_tree, "--db", uri("reader")}, readerEnv);
    QCOMPARE(rebuild.code, 1);
    QVERIFY2(rebuild.err.contains(QStringLiteral("The user reader may not change the tables of the PostgreSQL "
                                                 "database xref")),
             qPrintable(rebuild.err));
    // Nothing was lost.
    QCOMPARE(csvRows(runCli({"report", "callers-of", "SUBA", "--db", uri("reader"), "--format", "csv"}, readerEnv)),
             QStringList {"PROG1,SUBA,3"});
}

void TestPostgres::hostileOptionValuesStayValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("a blank and a port") << "nightly port=1";
    QTest::newRow("a quote and a port") << "x' port='1";
    QTest::newRow("server options") << "x options=-csearch_path=pg_temp";
    QTest::newRow("backslashes and quotes") << "a\\' host='nowhere.invalid";
}

// The value reaches the server as application_name and nothing else: the
// session runs on the test server's port with the usual search path.
void TestPostgres::hostileOptionValuesStayValues()
{
    QFETCH(QString, value);
    trellant::ConnectionParams p;
    QString error;
    const QString text = QStringLiteral("postgresql://builder@%1/xref?application_name=%2")
                             .arg(m_pg.host(), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    QCOMPARE(trellant::ParseDatabaseUri(text, p, error), trellant::UriParse::Ok);
    p.password = QStringLiteral("b'pw");
    trellant::Database db;
    db.setParams(p);
    db.open();
    QSqlQuery q(db.handle());
    QVERIFY(q.exec(QStringLiteral("SELECT current_setting('application_name'), inet_server_port(), "
                                  "current_setting('search_path')")) &&
            q.next());
    QCOMPARE(q.value(0).toString(), value);
    QCOMPARE(q.value(1).toInt(), m_pg.port());
    QCOMPARE(q.value(2).toString(), QStringLiteral("\"$user\", public"));
}

void TestPostgres::refusedBatchIsNamedShortly()
{
    // A row the server refuses in the middle of a multi-row INSERT: the
    // message shows the statement's first row of placeholders and which
    // rows it held, on one line, not the whole statement.
    QString error;
    QVERIFY2(m_pg.admin(QStringLiteral("xref"),
                        {QStringLiteral("CREATE FUNCTION refuse_call() RETURNS trigger LANGUAGE plpgsql AS "
                                        "$$ BEGIN RAISE EXCEPTION 'refused by a trigger'; END $$"),
                         QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON cobolsubs FOR EACH ROW "
                                        "WHEN (NEW.subroutine = 'M0300') EXECUTE FUNCTION refuse_call()")},
                        &error),
             qPrintable(error));
    const CliRun run = asBuilder({"rebuild", m_tree, "--db", uri("builder")});
    QVERIFY2(m_pg.admin(QStringLiteral("xref"),
                        {QStringLiteral("DROP TRIGGER refuse ON cobolsubs"),
                         QStringLiteral("DROP FUNCTION refuse_call()")},
                        &error),
             qPrintable(error));
    QCOMPARE(run.code, 1);
    const QString said = run.err.section(QStringLiteral("trellant-cli: "), -1);
    QVERIFY2(said.startsWith(QStringLiteral("\"INSERT INTO cobolsubs VALUES (?,?,?), ... (250 rows)\" failed on the "
                                            "PostgreSQL database xref")),
             qPrintable(said));
    // The rows in the order the rebuild wrote them, the refused one among them.
    const QRegularExpressionMatch rows =
        QRegularExpression(QStringLiteral("one of the 250 rows from \\('MANY', 'M(\\d{4})', \\d+\\) to "
                                          "\\('MANY', 'M(\\d{4})', \\d+\\)"))
            .match(said);
    QVERIFY2(rows.hasMatch(), qPrintable(said));
    QVERIFY(rows.captured(1).toInt() <= 300 && rows.captured(2).toInt() >= 300);
    QVERIFY2(said.contains(QStringLiteral("refused by a trigger")), qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("\\n")) && said.size() < 500, qPrintable(said));
    // Nothing changed.
    QCOMPARE(csvRows(asBuilder({"report", "callers-of", "SUBA", "--db", uri("builder"), "--format", "csv"})),
             QStringList {"PROG1,SUBA,3"});
}

void TestPostgres::stuckStatementsAndVanishedClients()
{
    // A trigger that sleeps for five minutes on one row stands for a stuck
    // server.
    QString error;
    QVERIFY2(m_pg.admin(QStringLiteral("xref"),
                        {QStringLiteral("CREATE FUNCTION slow_call() RETURNS trigger LANGUAGE plpgsql AS "
                                        "$$ BEGIN PERFORM pg_sleep(300); RETURN NEW; END $$"),
                         QStringLiteral("CREATE TRIGGER slow BEFORE INSERT ON cobolsubs FOR EACH ROW "
                                        "WHEN (NEW.subroutine = 'SLEEPY') EXECUTE FUNCTION slow_call()")},
                        &error),
             qPrintable(error));
    const auto dropTrigger = qScopeGuard([this] {
        m_pg.admin(QStringLiteral("xref"),
                   {QStringLiteral("DROP TRIGGER slow ON cobolsubs"), QStringLiteral("DROP FUNCTION slow_call()")});
    });
    const QString sleepy = m_dir.filePath(QStringLiteral("sleepy"));
    QVERIFY(writeFile(sleepy + "/SLEEPY.CBL", "       CALL 'SLEEPY'.\n"));
    const QStringList before =
        csvRows(asBuilder({"report", "callers-of", "SUBA", "--db", uri("builder"), "--format", "csv"}));
    QCOMPARE(before, QStringList {"PROG1,SUBA,3"});

    // The timeout ends the statement, and the rebuild with an error.
    QElapsedTimer timer;
    timer.start();
    const CliRun timedOut = asBuilder({"rebuild", sleepy, "--db", uri("builder"), "--statement-timeout", "2"});
    QCOMPARE(timedOut.code, 1);
    QVERIFY2(timedOut.err.contains(QStringLiteral("ran longer than the statement timeout of 2 s")),
             qPrintable(timedOut.err));
    QVERIFY2(timer.elapsed() < 30000, "the statement timeout did not end the rebuild");
    QCOMPARE(csvRows(asBuilder({"report", "callers-of", "SUBA", "--db", uri("builder"), "--format", "csv"})), before);

    // Without a timeout the rebuild sits in the trigger; a second one is
    // told who holds the rebuild, and since when.
    QProcess stuck;
    stuck.setProcessEnvironment(withPassword(QStringLiteral("b'pw")));
    stuck.start(cliPath(), {"rebuild", sleepy, "--db", uri("builder"), "--statement-timeout", "0"});
    QVERIFY(stuck.waitForStarted());
    const QString sleeping = QStringLiteral(
        "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_stat_activity WHERE wait_event = 'PgSleep' "
        "AND application_name = 'trellant-cli rebuild') THEN RAISE EXCEPTION 'not yet'; END IF; END $$");
    QTRY_VERIFY_WITH_TIMEOUT(m_pg.admin(QStringLiteral("xref"), {sleeping}), 30000);
    const CliRun second = asBuilder({"rebuild", m_tree, "--db", uri("builder")});
    QCOMPARE(second.code, 1);
    QVERIFY2(second.err.contains(QStringLiteral("Another rebuild of the PostgreSQL database xref on %1 is running "
                                                "(\"trellant-cli rebuild\" from 127.0.0.1 since ")
                                     .arg(m_pg.host())),
             qPrintable(second.err));

    // Killed, its session ends soon, and with it its lock: the next
    // rebuild goes through.
    ::kill(pid_t(stuck.processId()), SIGKILL);
    QVERIFY(stuck.waitForFinished());
    timer.restart();
    CliRun next;
    do {
        next = asBuilder({"rebuild", m_tree, "--db", uri("builder")});
    } while (next.code != 0 && timer.elapsed() < 60000 && (QTest::qWait(500), true));
    QVERIFY2(next.code == 0, qPrintable(next.err));
    QCOMPARE(csvRows(asBuilder({"report", "callers-of", "SUBA", "--db", uri("builder"), "--format", "csv"})), before);
}

void TestPostgres::storedPasswordFallback_data()
{
    QTest::addColumn<QString>("storedUser");
    QTest::addColumn<QString>("storedHost"); // empty: the server's
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<int>("code");
    QTest::newRow("same user, server and database") << "builder"
                                                    << "" << false << 0;
    // A password saved for another user or server is never sent.
    QTest::newRow("stored for another user") << "reader"
                                             << "" << false << 1;
    QTest::newRow("stored for another server") << "builder"
                                               << "127.0.0.1:1" << false << 1;
    QTest::newRow("stored value damaged") << "builder"
                                          << "" << true << 1;
}

void TestPostgres::storedPasswordFallback()
{
    QFETCH(QString, storedUser);
    QFETCH(QString, storedHost);
    QFETCH(bool, damaged);
    QFETCH(int, code);
    // The window's settings and key in folders of this case's own, which the
    // command line inherits; no password in the environment.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray oldLocal = qgetenv("LOCALAPPDATA"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("LOCALAPPDATA", oldLocal);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    qputenv("LOCALAPPDATA", QFile::encodeName(home.filePath(QStringLiteral("local"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    const QString ini = home.filePath(QStringLiteral("local/trellant/trellant.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(ini).absolutePath()));
    {
        trellant::SettingsStore store(ini);
        trellant::ConnectionParams fields;
        fields.protocol = trellant::Protocol::Postgres;
        fields.hostName = storedHost.isEmpty() ? m_pg.host() : storedHost;
        fields.database = QStringLiteral("xref");
        fields.userName = storedUser;
        fields.password = QStringLiteral("b'pw");
        QVERIFY(store.saveAll({false, QString(), trellant::Protocol::Postgres, fields, false}));
    }
    if (damaged) {
        QByteArray text = readFile(ini);
        const int at = text.indexOf("Password=enc1:");
        QVERIFY(at >= 0);
        text.replace(at + 14, 4, "AAAA");
        QVERIFY(writeFile(ini, text));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TRELLANT_DB_PASSWORD"));
    const CliRun run = runCli({"report", "unused-copybooks", "--db", uri("builder"), "--format", "csv"}, env);
    QVERIFY2(run.code == code, qPrintable(run.err));
    QVERIFY2(!run.err.contains(QStringLiteral("b'pw")), qPrintable(run.err));
    if (code == 0)
        QCOMPARE(csvRows(run), (QStringList {"NESTED", "UNUSED", "UNUSED"}));
    else
        QVERIFY2(run.err.contains(QStringLiteral("the PostgreSQL database xref on ") + m_pg.host()),
                 qPrintable(run.err));
    if (damaged)
        QVERIFY2(run.err.contains(QStringLiteral("warning: ")) && run.err.contains(ini), qPrintable(run.err));
}

void TestPostgres::viewIndexes()
{
    using namespace trellant;
    // Asked of the server itself: a DO block that fails unless the schema
    // holds exactly `n` of the view indexes.
    const auto indexCount = [this](int n) {
        QString error;
        const bool ok =
            m_pg.admin(QStringLiteral("xref"),
                       {QStringLiteral("DO $$BEGIN IF (SELECT count(*) FROM pg_indexes WHERE schemaname = 'public' AND "
                                       "indexname LIKE 'trellant\\_ix\\_%') <> %1 THEN RAISE EXCEPTION 'not %1 view "
                                       "indexes'; END IF; END$$")
                            .arg(n)},
                       &error);
        if (!ok)
            qWarning("%s", qPrintable(error));
        return ok;
    };
    const int all = int(ViewIndexes().size());
    QVERIFY(indexCount(all)); // left by the rebuild of initTestCase

    // A database from before the indexes.
    QStringList drops;
    for (const IndexDef &ix : ViewIndexes())
        drops << QStringLiteral("DROP INDEX ") + ix.name;
    QVERIFY(m_pg.admin(QStringLiteral("xref"), drops));
    QVERIFY(indexCount(0));

    const auto connect = [this](const QString &user, const QString &password) {
        Database db;
        OpenCrossReference(db, params(QStringLiteral("xref"), user, password)); // writable, as the window connects
        QVERIFY(!db.inTransaction());
        db.openQuery(QStringLiteral("SELECT count(*) FROM coboltable"));
        QVERIFY(db.qryLite().next());
        QVERIFY(db.qryLite().value(0).toInt() > 0);
        db.close();
    };
    // The reader may not create them: it connects and reads all the same.
    connect(QStringLiteral("reader"), QStringLiteral("r-pw"));
    QVERIFY(indexCount(0));
    // The owner's next connect makes them.
    connect(QStringLiteral("builder"), QStringLiteral("b'pw"));
    QVERIFY(indexCount(all));
    // Those of an earlier version, which the tables would keep across
    // rebuilds, go at the owner's next connect.
    QVERIFY(m_pg.admin(
        QStringLiteral("xref"),
        {QStringLiteral("CREATE INDEX trellant_ix_coboltable_copybook ON coboltable (copybook, program)"),
         QStringLiteral("CREATE INDEX trellant_ix_cobolsubs_subroutine ON cobolsubs (subroutine, program)")}));
    QVERIFY(indexCount(all + 2));
    connect(QStringLiteral("builder"), QStringLiteral("b'pw"));
    QVERIFY(indexCount(all));

    // The views' statements as the server gets them (QueryFor) can use
    // them: the expression and the byte-order collation match. Sequential
    // scans are ruled out, as the tables here are too small to need an index.
    for (const QString &query :
         {QueryFor(QStringLiteral("SELECT program, copybook, codeline, copy_type FROM coboltable WHERE "
                                  "UPPER(program) = UPPER(:pco) order by program, copybook"),
                   Protocol::Postgres)
              .replace(QStringLiteral(":pco"), QStringLiteral("'prog1'")),
          QStringLiteral("SELECT program, subroutine, codeline FROM cobolsubs where subroutine = 'SUBA' order by "
                         "program"),
          QString(viewsql::kLineSumsPostgres).replace(QStringLiteral(":ptyp"), QStringLiteral("'program'"))}) {
        QString error;
        QVERIFY2(m_pg.admin(QStringLiteral("xref"),
                            {QStringLiteral("DO $$DECLARE r text; used bool := false; BEGIN "
                                            "PERFORM set_config('enable_seqscan', 'off', true); "
                                            "FOR r IN EXECUTE 'EXPLAIN %1' LOOP "
                                            "IF r LIKE '%trellant_ix_%' THEN used := true; END IF; END LOOP; "
                                            "IF NOT used THEN RAISE EXCEPTION 'no view index in the plan'; END IF; "
                                            "END$$")
                                 .arg(QString(query).replace(QLatin1Char('\''), QStringLiteral("''")))},
                            &error),
                 qPrintable(query + QStringLiteral(": ") + error));
    }
}

void TestPostgres::unusedCopybooksAntiJoinAtScale()
{
    using namespace trellant;
    // A million references: past what the server hashes for a NOT IN with
    // its default work memory, when it would compare each of the 60,000
    // catalogue rows with every reference instead. "Cpy not used" must be
    // an anti join there, whatever memory the session has.
    QString error;
    QVERIFY2(m_pg.admin(QStringLiteral("postgres"), {QStringLiteral("CREATE DATABASE xbig OWNER builder")}, &error),
             qPrintable(error));
    QVERIFY2(m_pg.admin(QStringLiteral("xbig"),
                        {CreateStatementFor(sql::kCreateCoboltable, Protocol::Postgres),
                         CreateStatementFor(sql::kCreateCopytable, Protocol::Postgres),
                         CreateStatementFor(sql::kCreateCobolsubs, Protocol::Postgres),
                         CreateStatementFor(sql::kCreateLinecounter, Protocol::Postgres),
                         CreateStatementFor(sql::kCreateSourcefile, Protocol::Postgres),
                         CreateStatementFor(sql::kCreateCopybookrefs, Protocol::Postgres),
                         QStringLiteral("INSERT INTO coboltable SELECT 'P' || (g / 10), 'C' || (g % 50000), g, 'COPY' "
                                        "FROM generate_series(1, 1000000) g"),
                         QStringLiteral("INSERT INTO copytable SELECT 'C' || g FROM generate_series(1, 60000) g"),
                         QStringLiteral("ANALYZE"),
                         QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader"),
                         QStringLiteral("GRANT USAGE ON SCHEMA public TO reader")},
                        &error),
             qPrintable(error));
    // Both ways in: a report's read-only opening and the window's table check.
    for (const bool readOnly : {true, false}) {
        Database db;
        ConnectionParams p = params(QStringLiteral("xbig"), QStringLiteral("reader"), QStringLiteral("r-pw"));
        p.readOnly = readOnly;
        OpenCrossReference(db, p);
        QSqlQuery q(db.handle()); // EXPLAIN cannot be prepared
        QVERIFY2(q.exec(QStringLiteral("EXPLAIN ") + ViewStatement(View::UnusedCopybooks, db.protocol())),
                 qPrintable(q.lastError().text()));
        QStringList plan;
        while (q.next())
            plan << q.value(0).toString();
        q = QSqlQuery();
        db.close();
        const QString shown = plan.join('\n');
        QVERIFY2(shown.contains(QStringLiteral("Anti Join")) && !shown.contains(QStringLiteral("SubPlan")),
                 qPrintable(shown));
    }
}

void TestPostgres::gridReadsAPageAtATime()
{
    using namespace trellant;
    // Views read a page at a time on the program's one connection, by key,
    // with no statement or transaction left open between two pages.
    QVERIFY(m_pg.admin(QStringLiteral("postgres"), {QStringLiteral("CREATE DATABASE gridview OWNER builder")}));
    Database main;
    OpenCrossReference(main, params(QStringLiteral("gridview"), QStringLiteral("builder"), QStringLiteral("b'pw")));
    // 1,000 callers of one name under 7 program names: pages end inside
    // runs of equal keys. 300 subprograms of one program, a third without
    // a name: the server sorts NULL last, SQLite first.
    for (int i = 0; i < 1000; ++i)
        main.execDirect(QStringLiteral("INSERT INTO cobolsubs VALUES ('P%1', 'MANY', %2)").arg(i % 7).arg(i + 1));
    for (int i = 0; i < 300; ++i)
        main.execDirect(i % 3 == 0 ? QStringLiteral("INSERT INTO cobolsubs VALUES ('PNULL', NULL, %1)").arg(i + 1)
                                   : QStringLiteral("INSERT INTO cobolsubs VALUES ('PNULL', 'S%1', %2)")
                                         .arg(i % 50, 3, 10, QLatin1Char('0'))
                                         .arg(i + 1));
    main.commit();

    const auto text = [](const QVariantList &row) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        return cells.join(QLatin1Char('|'));
    };
    for (const auto &[view, name] : {std::pair {View::CallersOf, QStringLiteral("many")},
                                     std::pair {View::SubprogramsOf, QStringLiteral("pnull")}}) {
        QVERIFY(grid::PagedView::pages(main, view));
        const ResultSet whole = RunView(main, view, name);
        grid::PagedView pages(main, view, name, 64);
        QCOMPARE(pages.columns(), whole.columns);
        QStringList read;
        int pagesRead = 0;
        for (;; ++pagesRead) {
            for (const QVariantList &row : pages.takeRows())
                read << text(row);
            if (pages.atEnd())
                break;
            if (pagesRead == 3) {
                // Half read, as a window is left overnight: another session
                // drops the table at once instead of waiting for the view.
                Database other;
                OpenCrossReference(other, params(QStringLiteral("gridview"), QStringLiteral("builder"),
                                                 QStringLiteral("b'pw")));
                other.execDirect(QStringLiteral("SET lock_timeout = '3s'"));
                other.execDirect(QStringLiteral("DROP TABLE cobolsubs"));
                other.rollback();
                other.close();
            }
            pages.readPage(64);
        }
        QVERIFY(pagesRead >= 4);
        // Every row once, in the view's order as the server gives it whole
        // (rows of equal keys may come in either order).
        QStringList expected;
        for (const QVariantList &row : whole.rows)
            expected << text(row);
        QCOMPARE(read.size(), expected.size());
        const auto keys = [](const QStringList &rows) {
            QStringList out;
            for (const QString &r : rows)
                out << r.section(QLatin1Char('|'), 0, 1);
            return out;
        };
        QCOMPARE(keys(read), keys(expected));
        QStringList sortedRead = read, sortedExpected = expected;
        sortedRead.sort();
        sortedExpected.sort();
        QCOMPARE(sortedRead, sortedExpected);
    }
    main.close();
}

void TestPostgres::pagesReadTheirOwnRows_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("table");
    QTest::newRow("callers of one name") << int(trellant::View::CallersOf) << QStringLiteral("MANY")
                                         << QStringLiteral("cobolsubs");
    QTest::newRow("line listing") << int(trellant::View::LineCounts) << QString() << QStringLiteral("linecounter");
}

void TestPostgres::pagesReadTheirOwnRows()
{
    using namespace trellant;
    // Each page of a view starts where the last ended: reading a view of
    // n rows in pages reads about n rows of its table, not n for each page.
    QFETCH(int, view);
    QFETCH(QString, name);
    QFETCH(QString, table);
    const QString database = QStringLiteral("pages%1").arg(QTest::currentDataTag()[0] == 'c' ? 1 : 2);
    QVERIFY(m_pg.admin(QStringLiteral("postgres"), {QStringLiteral("CREATE DATABASE %1 OWNER builder").arg(database)}));
    Database main;
    OpenCrossReference(main, params(database, QStringLiteral("builder"), QStringLiteral("b'pw")));
    constexpr int kRows = 4000;
    main.execDirect(QStringLiteral("INSERT INTO cobolsubs SELECT 'P' || (i % 997), 'MANY', i FROM "
                                   "generate_series(1, %1) i")
                        .arg(kRows));
    main.execDirect(QStringLiteral("INSERT INTO linecounter SELECT 'F' || i, i % 613, 0, 0, 0, 'program' FROM "
                                   "generate_series(1, %1) i")
                        .arg(kRows));
    main.commit();
    EnsureIndexes(main);
    main.execDirect(QStringLiteral("ANALYZE"));
    main.commit();

    const auto tuplesRead = [&] {
        // This session's counts reach the statistics when its next
        // transaction ends.
        main.execDirect(QStringLiteral("SELECT pg_stat_force_next_flush()"));
        main.commit();
        QSqlQuery q =
            main.read(QStringLiteral(
                          "SELECT coalesce(seq_tup_read, 0) + coalesce(idx_tup_fetch, 0) FROM pg_stat_user_tables "
                          "WHERE relname = :t"),
                      {{QStringLiteral("t"), table}});
        const qint64 n = q.next() ? q.value(0).toLongLong() : -1;
        q.finish();
        main.commit();
        return n;
    };
    const qint64 before = tuplesRead();
    QVERIFY(before >= 0);
    grid::PagedView pages(main, View(view), name, 50);
    int rows = 0;
    for (;;) {
        rows += pages.takeRows().size();
        if (pages.atEnd())
            break;
        pages.readPage(50);
    }
    QCOMPARE(rows, kRows);
    const qint64 read = tuplesRead() - before;
    QVERIFY2(read < 3 * kRows,
             qPrintable(
                 QStringLiteral("%1 rows of %2 read for %3 rows in pages of 50").arg(read).arg(table).arg(kRows)));
    main.close();
}

void TestPostgres::nameListsReadInParts()
{
    using namespace trellant;
    // The window's name lists come a part at a time between events. Each
    // part is a statement of its own: nothing stays open to hold another
    // program's rebuild back, every name comes once in the list's order,
    // and a list never mixes the names of two rebuilds.
    QVERIFY(m_pg.admin(QStringLiteral("postgres"), {QStringLiteral("CREATE DATABASE namelists OWNER builder")}));
    const ConnectionParams where =
        params(QStringLiteral("namelists"), QStringLiteral("builder"), QStringLiteral("b'pw"));
    Database main;
    OpenCrossReference(main, where);
    MarkRebuildStarted(main); // makes the record's table
    main.execDirect(sql::kClearRebuildState);
    main.execDirect(
        QStringLiteral("INSERT INTO rebuildstate (state, started, finished) VALUES ('complete', "
                       "'2026-01-01T00:00:00Z', '2026-01-01T00:01:00Z')"));
    // Names repeated across rows, a part boundary inside a run of equal
    // names, and copybooks without a name, which the server lists last.
    for (int i = 0; i < 200; ++i) {
        main.execDirect(QStringLiteral("INSERT INTO coboltable VALUES ('P%1', %2, %3, 'COPY')")
                            .arg(i % 23, 2, 10, QLatin1Char('0'))
                            .arg(i % 5 == 0 ? QStringLiteral("NULL") : QStringLiteral("'C%1'").arg(i % 31))
                            .arg(i + 1));
        main.execDirect(
            QStringLiteral("INSERT INTO cobolsubs VALUES ('P%1', 'S%2', %3)").arg(i % 17).arg(i % 41).arg(i));
    }
    main.commit();
    // Another program's session: its statements, then committed or not.
    const auto inOtherSession = [&](const QStringList &statements, bool commit) {
        Database other;
        OpenCrossReference(other, where);
        for (const QString &statement : statements)
            other.execDirect(statement);
        if (commit)
            other.commit();
        else
            other.rollback();
        other.close();
    };

    for (NameList list : {NameList::ProgramsWithIncludes, NameList::IncludedCopybooks, NameList::ProgramsWithCalls,
                          NameList::Subprograms}) {
        const QStringList whole = LoadNames(main, list);
        NameListReader reader(main, list);
        QStringList read;
        int parts = 1;
        while (!reader.read(4, read)) {
            ++parts;
            // Between two parts another program may take the tables at once.
            inOtherSession({QStringLiteral("SET lock_timeout = '3s'"), QStringLiteral("DROP TABLE coboltable"),
                            QStringLiteral("DROP TABLE cobolsubs")},
                           false);
        }
        QCOMPARE(read, whole);
        QVERIFY(parts >= whole.size() / 4);
    }

    // A rebuild by another program between two parts: the list starts again
    // and holds the new rebuild's names only.
    NameListReader reader(main, NameList::Subprograms);
    QStringList read;
    QVERIFY(!reader.read(5, read));
    QCOMPARE(read.size(), 5);
    inOtherSession({QStringLiteral("DELETE FROM cobolsubs"),
                    QStringLiteral("INSERT INTO cobolsubs VALUES ('Q1', 'NEW1', 1), ('Q1', 'NEW2', 2)"),
                    QStringLiteral("UPDATE rebuildstate SET finished = '2026-01-02T00:01:00Z'")},
                   true);
    QVERIFY(reader.read(5, read));
    QCOMPARE(read, (QStringList {QStringLiteral("NEW1"), QStringLiteral("NEW2")}));
    main.close();
}

void TestPostgres::resultReadsAsTheDriverReads()
{
    using namespace trellant;
    // A whole result is read through libpq in one reply: every value as
    // Qt's driver gives it, of the same type, NULL of each type, a repeated
    // text, numbers of every kind the server sums and averages into,
    // parameters by name (one twice, one the statement lacks), and the
    // types it leaves to the driver (date, bytea) read by it.
    QVERIFY(m_pg.admin(QStringLiteral("postgres"), {QStringLiteral("CREATE DATABASE xvalues OWNER builder")}));
    QVERIFY(m_pg.admin(
        QStringLiteral("xvalues"),
        {QStringLiteral("CREATE TABLE v (k INTEGER, a VARCHAR(20), b TEXT, c CHAR(4), s SMALLINT, big BIGINT, "
                        "f BOOLEAN, n NUMERIC, d DATE, x BYTEA)"),
         QStringLiteral("INSERT INTO v VALUES (1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
                        "(2, 'PROG1', 'x', 'ab', 7, 9223372036854775807, true, 1.5, '2027-01-04', '\\x00ff'), "
                        "(3, 'PROG1', '', 'ab', -7, -9223372036854775808, false, -2, '1999-12-31', ''), "
                        "(4, '\u00C4NDERN', 'it''s :notaname', 'c', 0, 0, true, 0, NULL, NULL), "
                        "(5, 'prog1', E'tab\\tESC\\x1b', '', 32767, 1, false, NULL, NULL, NULL)"),
         QStringLiteral("ALTER TABLE v OWNER TO builder")}));
    Database db;
    db.setParams(params(QStringLiteral("xvalues"), QStringLiteral("builder"), QStringLiteral("b'pw")));
    db.open();
    const Database::Params named {{QStringLiteral("name"), QStringLiteral("PROG1")},
                                  {QStringLiteral("k"), 4},
                                  {QStringLiteral("unused"), QStringLiteral("x")}};
    for (const QString &sql :
         {QStringLiteral("SELECT a, b, c, s, big, f, k AS n, k::text AS kt, ctid, 'x'::name AS nm FROM v ORDER BY k"),
          QStringLiteral("SELECT a, ':x' AS q FROM v WHERE a = :name OR k = :k OR UPPER(:name) = b ORDER BY k"),
          QStringLiteral("SELECT count(*), sum(s), sum(big), avg(k), sum(n), 1e300::float8 AS e, 'Infinity'::float8 AS i, "
                         "'-Infinity'::float4 AS mi, 0.1::float4 AS ff, 123456789012345678901234567890.5 AS wide FROM v"),
          QStringLiteral("SELECT k, n, d, x FROM v ORDER BY k")}) {
        const testsupport::DriverComparison compared = testsupport::compareWithDriver(db, sql, named);
        QVERIFY2(compared.firstDifference.isEmpty(), qPrintable(sql + QStringLiteral(": ") + compared.firstDifference));
        QVERIFY(compared.driver.rowCount() > 0);
    }
    // Another statement's rows still being read on the connection: the
    // whole result reads as the driver reads it then, and the statement
    // cut short says so rather than end as if it had no more rows.
    {
        QSqlQuery open = db.read(QStringLiteral("SELECT i FROM generate_series(1, 200000) i"));
        QVERIFY(open.next());
        const testsupport::DriverComparison compared =
            testsupport::compareWithDriver(db, QStringLiteral("SELECT a, k FROM v ORDER BY k"));
        QVERIFY2(compared.firstDifference.isEmpty(), qPrintable(compared.firstDifference));
        QCOMPARE(compared.read.rowCount(), 5);
        QVERIFY(!open.next());
        QVERIFY(open.lastError().isValid());
    }
    // The server's refusal is named as the driver's was.
    const QString failure = testsupport::readAllFailure(db, QStringLiteral("SELECT nosuch FROM v"));
    QVERIFY2(failure.contains(QStringLiteral("SELECT nosuch FROM v")), qPrintable(failure));
    QVERIFY2(failure.contains(QStringLiteral("nosuch")) && failure.contains(QStringLiteral("does not exist")),
             qPrintable(failure));
    db.close();
}

void TestPostgres::nulInNamesStoredAlike()
{
    using namespace trellant;
    // A NUL byte in a name, in the line rules' tables and the statement
    // reading's: the server refuses a NUL in a text, SQLite's readers stop
    // at one. Both store it as U+FFFD and hold the same rows.
    const QString tree = m_dir.filePath(QStringLiteral("nul"));
    auto withNul = [](const char *text) { return QByteArray(text).replace('@', '\0'); };
    QVERIFY(writeFile(tree + "/NULPROG.CBL", withNul("       COPY N@UL.\n"
                                                     "       COPY 'Q@T'.\n"
                                                     "       CALL 'A@B'.\n"
                                                     "       COPY NULBOOK.\n")));
    QVERIFY(writeFile(tree + "/lib/NULBOOK.cpy", withNul("       COPY X@Y.\n       CALL 'C@D'.\n")));
    const QString lite = m_dir.filePath(QStringLiteral("nul.db"));
    const CliRun liteRun = runCli({"rebuild", tree, "--db", lite});
    QVERIFY2(liteRun.code == 0, qPrintable(liteRun.err));
    QVERIFY(m_pg.admin(QStringLiteral("postgres"), {QStringLiteral("CREATE DATABASE xnul OWNER builder")}));
    const CliRun pgRun =
        asBuilder({"rebuild", tree, "--db", QStringLiteral("postgresql://builder@%1/xnul").arg(m_pg.host())});
    QVERIFY2(pgRun.code == 0, qPrintable(pgRun.err));

    auto rows = [](const ConnectionParams &p) {
        Database db;
        OpenCrossReference(db, p);
        QStringList out;
        for (const char *sql :
             {"SELECT program, copybook, copy_type FROM coboltable", "SELECT program, subroutine FROM cobolsubs",
              "SELECT copybook, reference, ref_type FROM copybookrefs",
              "SELECT program, copybook, in_copybook FROM programincludes",
              "SELECT program, target, resolved_by FROM programcalls"}) {
            db.openQuery(QLatin1String(sql));
            while (db.qryLite().next()) {
                const QSqlRecord r = db.qryLite().record();
                QStringList row;
                for (int i = 0; i < r.count(); ++i)
                    row << r.value(i).toString();
                out << row.join(QLatin1Char('|'));
            }
            db.closeQuery();
        }
        db.close();
        out.sort();
        return out;
    };
    ConnectionParams liteParams;
    liteParams.protocol = Protocol::Sqlite;
    liteParams.database = lite;
    const QStringList expected = rows(liteParams);
    const QStringList actual = rows(params(QStringLiteral("xnul"), QStringLiteral("builder"), QStringLiteral("b'pw")));
    QCOMPARE(actual, expected);
    const QString fffd(QChar(0xFFFD));
    for (const QString &name : {QStringLiteral("N%1UL"), QStringLiteral("Q%1T"), QStringLiteral("A%1B"),
                                QStringLiteral("X%1Y"), QStringLiteral("C%1D")}) {
        QVERIFY2(expected.filter(name.arg(fffd)).size() >= 1, qPrintable(name + ": " + expected.join('\n')));
    }
    QVERIFY2(expected.filter(QChar(0)).isEmpty(), qPrintable(expected.join('\n')));
}

QTEST_GUILESS_MAIN(TestPostgres)
#include "tst_postgres.moc"

void TestPostgres::rebuildsLeaveNoGrowth()
{
    // The server's rebuild empties the tables in its transaction instead of
    // dropping them; twenty rebuilds one after the other must not leave
    // twenty rebuilds' worth of dead rows behind.
    QString error;
    QVERIFY2(m_pg.admin(QStringLiteral("postgres"), {QStringLiteral("CREATE DATABASE grow OWNER builder")}, &error),
             qPrintable(error));
    const QString tree = m_dir.filePath(QStringLiteral("grow"));
    for (int p = 0; p < 20; ++p) {
        QByteArray text;
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("       COPY C%1.\n       CALL 'S%1'.\n").arg(i).toLatin1();
        QVERIFY(writeFile(tree + QStringLiteral("/P%1.CBL").arg(p), text));
    }
    const QString db = QStringLiteral("postgresql://builder@%1/grow").arg(m_pg.host());
    const auto size = [&] {
        trellant::Database conn;
        trellant::OpenCrossReference(conn,
                                     params(QStringLiteral("grow"), QStringLiteral("builder"), QStringLiteral("b'pw")));
        QSqlQuery q(conn.handle());
        q.exec(
            QStringLiteral("SELECT sum(pg_total_relation_size(c.oid)) FROM pg_class c JOIN pg_namespace n ON "
                           "n.oid = c.relnamespace WHERE n.nspname = 'public' AND c.relkind = 'r'"));
        return q.next() ? q.value(0).toLongLong() : -1;
    };
    QCOMPARE(asBuilder({"rebuild", tree, "--db", db, "--count-lines"}).code, 0);
    const qint64 once = size();
    QVERIFY(once > 0);
    for (int i = 1; i < 20; ++i)
        QCOMPARE(asBuilder({"rebuild", tree, "--db", db, "--count-lines"}).code, 0);
    const qint64 after = size();
    QVERIFY2(after <= 2 * once,
             qPrintable(QStringLiteral("%1 bytes after one rebuild, %2 after twenty").arg(once).arg(after)));
}
