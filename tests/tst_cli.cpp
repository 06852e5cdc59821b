// trellant-cli end to end, as a script would run it. Most cases run on
// small trees the tests write; the ones on the shared corpus skip without it.
#include <QtTest>

#include "ByteNames.h"
#include "CliRunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "inventory/SourceInventory.h"

namespace {

const char *const kNoCorpus = "the shared corpus is not beside this checkout";

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

CliRun runCliIn(const QString &workingDir, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(workingDir);
    p.start(QStringLiteral(TRELLANT_CLI_PATH), args);
    if (!p.waitForFinished(120000))
        return {-1, {}, QStringLiteral("timed out")};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Text meant for a terminal: nothing below a space but the line ends,
// no DEL, no C1 control.
bool terminalSafe(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n') || u == 0x7F || (u >= 0x80 && u <= 0x9F))
            return false;
    }
    return true;
}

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
    void runErrors_data();
    void runErrors();
    void nameAfterDoubleDash();
    void csvFormulaCells();
    void databaseNamesAreFiles_data();
    void databaseNamesAreFiles();
    void undecodableAndControlNames();
    void startDirectoryNotUtf8();
    void searchFormats();
    void rebuildCarddemo();
    void rebuildDefaultsToWindowDatabase();
    void rebuildRefusesBadDatabase();

private:
    QString placeholders(QString arg) const;

    QTemporaryDir m_dir;
    QString m_tree; // a copy of the shared corpus, empty without it
    QString m_src;  // the small tree below, always there
    QString m_db;   // rebuilt from m_src with line counts
};

void TestCli::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Names beginning with the characters that make a spreadsheet formula
    // and a CALL name beginning with a dash.
    m_src = m_dir.filePath(QStringLiteral("src"));
    QVERIFY(writeFile(m_src + "/PROG1.CBL", "       COPY CUSTREC.\n       CALL 'SUBA'.\n"));
    QVERIFY(writeFile(m_src + "/=CALC.CBL", "       CALL '-RUN'.\n       CALL '@X'.\n"));
    QVERIFY(writeFile(m_src + "/DASH.CBL", "       CALL '-NOT'.\n"));
    QVERIFY(writeFile(m_src + "/lib/CUSTREC.cpy", "       01 C.\n"));
    m_db = m_dir.filePath(QStringLiteral("fixture.db"));
    const CliRun r = runCli({"rebuild", m_src, "--db", m_db, "--count-lines"});
    QVERIFY2(r.code == 0, qPrintable(r.err));

    const QString corpus = QStringLiteral(TRELLANT_CORPUS_DIR) + QStringLiteral("/carddemo");
    if (QFileInfo(corpus).isDir()) {
        m_tree = m_dir.filePath(QStringLiteral("carddemo"));
        QVERIFY(copyTree(corpus, m_tree));
    }
}

// @SRC@: the small tree; @DB@: its database; @DIR@: a folder.
QString TestCli::placeholders(QString arg) const
{
    return arg.replace(QLatin1String("@SRC@"), m_src)
        .replace(QLatin1String("@DB@"), m_db)
        .replace(QLatin1String("@DIR@"), m_dir.path());
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message"); // in the error, when given
    QTest::newRow("no command") << QStringList() << 2 << "";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "";
    QTest::newRow("unknown option") << QStringList{"search", "/tmp", "--colour"} << 2
                                    << "unknown option --colour; put -- before a START_DIR that begins with -";
    QTest::newRow("missing start dir") << QStringList{"rebuild"} << 2 << "";
    QTest::newRow("extra argument") << QStringList{"search", "/a", "/b"} << 2 << "";
    QTest::newRow("bad format") << QStringList{"search", "/tmp", "--format", "xml"} << 2 << "";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "";
    QTest::newRow("command help") << QStringList{"rebuild", "--help"} << 0 << "";
    QTest::newRow("search help") << QStringList{"search", "-h"} << 0 << "";
    QTest::newRow("report help") << QStringList{"report", "-help"} << 0 << "";
    // A NAME that begins with a dash was taken for a bundle of one-letter
    // options ("Unknown options: N, O, T").
    QTest::newRow("name begins with a dash") << QStringList{"report", "callers-of", "-NOT", "--db", "@DB@"} << 2
                                             << "unknown option -NOT; put -- before a NAME that begins with -";
    QTest::newRow("start dir begins with a dash")
        << QStringList{"search", "-src"} << 2 << "unknown option -src; put -- before a START_DIR that begins with -";
    QTest::newRow("option with a value") << QStringList{"rebuild", "@SRC@", "-colour=red"} << 2
                                         << "unknown option -colour;";
    QTest::newRow("empty --db, rebuild") << QStringList{"rebuild", "@SRC@", "--db", ""} << 2
                                         << "--db needs a file name";
    QTest::newRow("empty --db, report") << QStringList{"report", "line-counts", "--db", ""} << 2
                                        << "--db needs a file name";
    QTest::newRow("empty --db=, report") << QStringList{"report", "unused-copybooks", "--db="} << 2
                                         << "--db needs a file name";
    QTest::newRow("raw CSV without CSV") << QStringList{"report", "line-counts", "--db", "@DB@", "--raw-csv"} << 2
                                         << "--raw-csv goes with --format csv";
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    for (QString &a : args)
        a = placeholders(a);
    const CliRun r = runCli(args);
    QCOMPARE(r.code, code);
    const QString &usage = code == 0 ? r.out : r.err;
    QVERIFY(usage.contains(QStringLiteral("Usage: trellant-cli")));
    QVERIFY2(usage.contains(QStringLiteral("\"--\" ends the options")), qPrintable(usage));
    if (!message.isEmpty())
        QVERIFY2(r.err.startsWith(QStringLiteral("trellant-cli: ") + message), qPrintable(r.err));
}

// Errors of a run (exit 1): the text names what is at fault, readably.
void TestCli::runErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("rebuild into a folder") << QStringList{"rebuild", "@SRC@", "--db", "@DIR@"}
                                           << "The database file @DIR@ is a folder, not a file.";
    QTest::newRow("report from a folder") << QStringList{"report", "line-counts", "--db", "@DIR@"}
                                          << "The database file @DIR@ is a folder, not a file.";
    QTest::newRow("escape sequence in a start dir") << QStringList{"search", "@DIR@/no\x1B[2Jsuch"}
                                                    << "The start directory @DIR@/no\\x1B[2Jsuch does not exist";
    QTest::newRow("newline in a database name") << QStringList{"report", "line-counts", "--db", "@DIR@/a\nb.db"}
                                                << "The database file @DIR@/a\\nb.db does not exist";
}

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

    const CliRun lines = runCli({"report", "line-counts", "--db", m_db, "--format", "csv"});
    QCOMPARE(lines.code, 0);
    QVERIFY2(lines.out.contains(QStringLiteral("\r\n'=CALC,2,2,0,0,program\r\n")), qPrintable(lines.out));
}

// A --db value is a file name, never one of SQLite's special names: the
// rebuild writes a file of that name in the current folder, and a report
// reads it back.
void TestCli::databaseNamesAreFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("memory") << ":memory:";
    QTest::newRow("URI, memory mode") << "file:x.db?mode=memory";
    QTest::newRow("URI, shared memory") << "file::memory:?cache=shared";
}

void TestCli::databaseNamesAreFiles()
{
    QFETCH(QString, name);
    QTemporaryDir cwd;
    const QString file = cwd.path() + QLatin1Char('/') + name; // filePath() takes ':' for a resource
    const CliRun r = runCliIn(cwd.path(), {"rebuild", m_src, "--db", name});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.startsWith(QStringLiteral("Rebuilt ") + file + QStringLiteral(": 3 programs")), qPrintable(r.out));
    QVERIFY(QFileInfo(file).isFile());
    QCOMPARE(query(file, "select count(*) from cobolsubs"), QStringList{"4"});
    QCOMPARE(query(file, "select copybooks from copytable"), QStringList{"CUSTREC"});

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
    const auto cleanUp = qScopeGuard([&] { removeTree(rootBytes); });
    struct Named {
        QByteArray name;    // on disk
        QString shown;      // in text output
        QString json;       // in JSON
        QByteArray content;
    };
    const QList<Named> files{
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
    QStringList lines = text.out.split(QLatin1Char('\n'));
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.size(), 2 + programs.size() + copybooks.size());
    QCOMPARE(lines.first(), QStringLiteral("Programs found: 6"));
    QCOMPARE(lines.at(7), QStringLiteral("Copybooks found: 1"));
    QCOMPARE(QSet<QString>(lines.begin() + 1, lines.begin() + 7), QSet<QString>(programs.begin(), programs.end()));
    QCOMPARE(lines.at(8), copybooks.first());

    const CliRun json = runCli({"search", root, "--format", "json"});
    QCOMPARE(json.code, 0);
    const QJsonObject obj = QJsonDocument::fromJson(json.out.toUtf8()).object();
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
    QVERIFY(rebuild.err.contains(QStringLiteral("Loading esc\\x1B]0;owned\\x07\n")));
    // Names that are not UTF-8 are stored read as Latin-1.
    QCOMPARE(query(db, "select subroutine, program from cobolsubs order by subroutine"),
             (QStringList{QStringLiteral("SUBA|\u00E9"), QStringLiteral("SUBB|\u00ED\u00A0\u0080x"),
                          QStringLiteral("SUBC|new\nline"), QStringLiteral("SUBD|esc\x1B]0;owned\x07")}));
    QCOMPARE(query(db, "select program, copybook from coboltable"), QStringList{QStringLiteral("bad\u00C3(|CPYA")});
    QCOMPARE(query(db, "select copybooks from copytable"), QStringList{QStringLiteral("\u00C0\u00AF")});
    QCOMPARE(query(db, "select count(*) from linecounter"), QStringList{"6"});

    // The text report escapes what the database holds; JSON keeps it.
    const CliRun report = runCli({"report", "subprograms-of", "esc\x1B]0;owned\x07", "--db", db});
    QCOMPARE(report.code, 0);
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
    const QByteArray start = QFile::encodeName(dir.path()) + "/\xE9tat";
    const auto cleanUp = qScopeGuard([&] { removeTree(QFile::encodeName(dir.path())); });
    QVERIFY(::mkdir(start.constData(), 0700) == 0);
    QVERIFY(writeBytes(start + "/P.CBL", "       CALL 'SUBA'.\n"));
    // QProcess passes arguments as UTF-8; a shell passes the bytes.
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {"-c", "exec \"$0\" search \"$1/$(printf '\\351')tat\"",
                                        QStringLiteral(TRELLANT_CLI_PATH), dir.path()});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
             QStringLiteral("Programs found: 1\n%1/\\xE9tat/P.CBL\nCopybooks found: 0\n").arg(dir.path()));
#endif
}

void TestCli::searchFormats()
{
    if (m_tree.isEmpty())
        QSKIP(kNoCorpus);
    const CliRun text = runCli({"search", m_tree});
    QCOMPARE(text.code, 0);
    const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // 44 programs (*.cbl, *.CBL) and 62 copybooks (*.cpy, *.CPY), counted with find -iname.
    QCOMPARE(lines.first(), QStringLiteral("Programs found: 44"));
    QCOMPARE(lines.at(45), QStringLiteral("Copybooks found: 62"));
    QCOMPARE(lines.size(), 1 + 44 + 1 + 62);

    const trellant::SourceLists lists = trellant::FindSourceFiles(m_tree);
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
    if (m_tree.isEmpty())
        QSKIP(kNoCorpus);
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
    if (m_tree.isEmpty())
        QSKIP(kNoCorpus);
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
    if (m_tree.isEmpty())
        QSKIP(kNoCorpus);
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
