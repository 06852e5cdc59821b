// trellant-cli end to end, as a script would run it.
#include <QtTest>

#include "CliRunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "inventory/SourceInventory.h"

namespace {

bool copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + src.mid(from.size());
        if (it.fileInfo().isDir()) {
            QDir().mkpath(dst);
        } else if (!QFile::copy(src, dst)) {
            return false;
        }
    }
    return true;
}

QStringList query(const QString &file, const QString &sql)
{
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        if (!db.open())
            return {QStringLiteral("cannot open")};
        QSqlQuery q(db);
        if (!q.exec(sql))
            return {QStringLiteral("bad query")};
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < 6 && q.value(i).isValid(); ++i)
                cols << q.value(i).toString();
            out << cols.join(QLatin1Char('|'));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return out;
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void searchFormats();
    void rebuildCarddemo();
    void rebuildDefaultsToWindowDatabase();
    void rebuildRefusesBadDatabase();

private:
    QTemporaryDir m_dir;
    QString m_tree;
};

void TestCli::initTestCase()
{
    const QString corpus = QStringLiteral(TRELLANT_CORPUS_DIR) + QStringLiteral("/carddemo");
    if (!QFileInfo(corpus).isDir())
        QSKIP("the shared corpus is not beside this checkout");
    m_tree = m_dir.filePath(QStringLiteral("carddemo"));
    QVERIFY(copyTree(corpus, m_tree));
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("no command") << QStringList() << 2;
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2;
    QTest::newRow("unknown option") << QStringList{"search", "/tmp", "--colour"} << 2;
    QTest::newRow("missing start dir") << QStringList{"rebuild"} << 2;
    QTest::newRow("extra argument") << QStringList{"search", "/a", "/b"} << 2;
    QTest::newRow("bad format") << QStringList{"search", "/tmp", "--format", "xml"} << 2;
    QTest::newRow("help") << QStringList{"--help"} << 0;
    QTest::newRow("command help") << QStringList{"rebuild", "--help"} << 0;
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    const CliRun r = runCli(args);
    QCOMPARE(r.code, code);
    QVERIFY((code == 0 ? r.out : r.err).contains(QStringLiteral("Usage: trellant-cli")));
}

void TestCli::searchFormats()
{
    const CliRun text = runCli({"search", m_tree});
    QCOMPARE(text.code, 0);
    const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // 44 programs (*.cbl, *.CBL) and 62 copybooks (*.cpy, *.CPY), counted with find -iname.
    QCOMPARE(lines.first(), QStringLiteral("Programs found: 44"));
    QCOMPARE(lines.at(45), QStringLiteral("Copybooks found: 62"));
    QCOMPARE(lines.size(), 1 + 44 + 1 + 62);

    const trellant::SourceLists lists = trellant::SearchSources(m_tree);
    QCOMPARE(lines.mid(1, 44), lists.programs);
    QCOMPARE(lines.mid(46), lists.copybooks);

    const CliRun json = runCli({"search", m_tree, "--format", "json"});
    QCOMPARE(json.code, 0);
    const QJsonObject obj = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(obj.value("programs").toVariant().toStringList(), lists.programs);
    QCOMPARE(obj.value("copybooks").toVariant().toStringList(), lists.copybooks);
}

void TestCli::rebuildCarddemo()
{
    const QString db = m_dir.filePath(QStringLiteral("carddemo.db"));
    const CliRun r = runCli({"rebuild", m_tree, "--db", db, "--count-lines"});
    QCOMPARE(r.code, 0);
    QVERIFY(r.err.contains(QStringLiteral("Analyzing program files.. ")));
    QVERIFY(r.err.trimmed().split('\n').last().startsWith(QStringLiteral("Loading complete after ")));

    // Expected figures were worked out with grep over the corpus, not taken
    // from the program: lines of length >= 7, no "*" in column 7, holding the
    // keyword and no skip word. "COPY " matches 348 lines, two of which are
    // "...-COPY  REPLACING ..." with nothing between COPY and REPLACING (no
    // name, so no row); EXEC SQL INCLUDE matches 7 and "CALL " 62 lines.
    QCOMPARE(query(db, "select copy_type, count(*) from coboltable group by copy_type order by 1"),
             (QStringList{"COPY|346", "EXEC SQL|7"}));
    QCOMPARE(query(db, "select count(*) from cobolsubs"), QStringList{"62"});
    QCOMPARE(query(db, "select count(*) from copytable"), QStringList{"62"});
    // 106 files; 40,825 line ends by wc -l plus one copybook without a final
    // line end; 4,894 lines with "*" in column 7; 1,934 lines shorter than 7.
    QCOMPARE(query(db, "select type, count(*) from linecounter group by type order by type"),
             (QStringList{"copybook|62", "program|44"}));
    QCOMPARE(query(db, "select sum(total_lines), sum(comment_lines), sum(blank_lines), sum(code_lines) from linecounter"),
             QStringList{"40826|4894|1934|33998"});
    // A hand-checked program: COBSWAIT holds one CALL, 'MVSWAIT'.
    QCOMPARE(query(db, "select subroutine from cobolsubs where program = 'COBSWAIT'"), QStringList{"MVSWAIT"});

    // Running it again gives the same tables (the old rows are dropped).
    QCOMPARE(runCli({"rebuild", m_tree, "--db", db}).code, 0);
    QCOMPARE(query(db, "select count(*) from coboltable"), QStringList{"353"});
    QCOMPARE(query(db, "select count(*) from linecounter"), QStringList{"0"});
}

void TestCli::rebuildDefaultsToWindowDatabase()
{
    QTemporaryDir appdata;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCALAPPDATA"), appdata.path());
    const CliRun r = runCli({"rebuild", m_tree}, env);
    QCOMPARE(r.code, 0);
    const QString expected = appdata.path() + QStringLiteral("/trellant/coboldb.db");
    QVERIFY(QFileInfo::exists(expected));
    QCOMPARE(query(expected, "select count(*) from copytable"), QStringList{"62"});
}

void TestCli::rebuildRefusesBadDatabase()
{
    const QString bogus = m_dir.filePath(QStringLiteral("notes.db"));
    QFile f(bogus);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("plain text, not a database\n").repeated(100));
    f.close();
    const QByteArray before = [&] { QFile g(bogus); g.open(QIODevice::ReadOnly); return g.readAll(); }();
    const CliRun r = runCli({"rebuild", m_tree, "--db", bogus});
    QVERIFY(r.code != 0);
    QVERIFY2(r.err.contains(bogus), qPrintable(r.err));
    QFile g(bogus);
    QVERIFY(g.open(QIODevice::ReadOnly));
    QCOMPARE(g.readAll(), before); // nothing written into a file that is not ours

    // A start directory that is not there must not empty a database.
    const QString kept = m_dir.filePath(QStringLiteral("kept.db"));
    QCOMPARE(runCli({"rebuild", m_tree, "--db", kept}).code, 0);
    for (const QStringList &args : {QStringList{"rebuild", m_tree + "/no-such-folder", "--db", kept},
                                    QStringList{"search", m_tree + "/no-such-folder"}}) {
        const CliRun typo = runCli(args);
        QCOMPARE(typo.code, 1);
        QVERIFY2(typo.err.contains(m_tree + "/no-such-folder"), qPrintable(typo.err));
    }
    QCOMPARE(query(kept, "select count(*) from copytable"), QStringList{"62"});

    const CliRun noDir = runCli({"rebuild", m_tree, "--db", bogus + "/inside.db"});
    QVERIFY(noDir.code != 0);
    QVERIFY2(noDir.err.contains(bogus + "/inside.db"), qPrintable(noDir.err));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
