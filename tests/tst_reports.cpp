// The Analyze page's views, line totals, print layout and exports, run on a
// real database rebuilt from the report tree, whose rows are worked out by
// hand in ReportFixture.h.
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlRecord>
#include <QStandardPaths>

#include <limits>

#include "DbPeek.h"
#include "PipelineSupport.h"
#include "ReportFixture.h"
#include "TestFiles.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "inventory/SourceInventory.h"
#include "rebuild/Pipeline.h"
#include "reports/Export.h"
#include "reports/GridText.h"
#include "reports/PagedView.h"
#include "reports/PrintLayout.h"
#include "reports/Problems.h"
#include "reports/Views.h"

using namespace testsupport;
using namespace trellant;

class TestReports : public QObject {
    Q_OBJECT
private slots:
    void problemListTexts();
    void initTestCase();
    void views_data();
    void views();
    void nameLists_data();
    void nameLists();
    void sameRowsWithoutIndexes();
    void pagesGiveTheWholeView_data();
    void pagesGiveTheWholeView();
    void unusedCopybooksAsTheQuestionAsks();
    void usersAndCallersInWrittenOrder();
    void answersReadOnlyTheirIndex_data();
    void answersReadOnlyTheirIndex();
    void resultReadsAsTheDriverReads();
    void resultRowsKeepEveryValue();
    void lineTotals();
    void lineTotalsReadTheirTypeOnly();
    void lineTotalsWithoutCopybooks();
    void lineCounterEmptyAfterRebuildWithoutCounting();
    void planColumns();
    void planLines_data();
    void planLines();
    void paintBreaksPages_data();
    void paintBreaksPages();
    void paintListing_data();
    void paintListing();
    void gridCaptions_data();
    void gridCaptions();
    void gridSourceColumns_data();
    void gridSourceColumns();
    void gridCopyText();
    void csv();
    void csvFormulaCells_data();
    void csvFormulaCells();
    void json();
    void text();
    void textEscapesControls();

private:
    QTemporaryDir m_dir;
    SourceLists m_lists;
    QString m_counted, m_uncounted, m_programsOnly;
};

void TestReports::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString root = m_dir.filePath(QStringLiteral("src"));
    QVERIFY(writeReportTree(root));
    m_lists = FindSourceFiles(root);
    QCOMPARE(m_lists.programs().size(), fixture::kProgramFiles);
    QCOMPARE(m_lists.copybooks().size(), fixture::kCopybookFiles);
    m_counted = m_dir.filePath(QStringLiteral("counted.db"));
    QCOMPARE(rebuildInto(m_counted, m_lists.programs(), m_lists.copybooks(), true), QStringList());
    m_uncounted = m_dir.filePath(QStringLiteral("uncounted.db"));
    QCOMPARE(rebuildInto(m_uncounted, m_lists.programs(), m_lists.copybooks(), false), QStringList());
    m_programsOnly = m_dir.filePath(QStringLiteral("programs-only.db"));
    QCOMPARE(rebuildInto(m_programsOnly, m_lists.programs(), {}, true), QStringList());
}

void TestReports::views_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("message");

    using namespace fixture;
    const auto row = [](const char *tag, View v, const QString &name) -> QTestData & {
        return QTest::newRow(tag) << int(v) << name;
    };

    row("copybooks of prog1 typed in lower case", View::CopybooksOf, "prog1")
        << kCopyColumns << kCopybooksOfProg1 << "4 rows selected";
    row("copybooks of PROG1", View::CopybooksOf, "PROG1") << kCopyColumns << kCopybooksOfProg1 << "4 rows selected";
    row("copybooks of lower-case prog2 typed PROG2", View::CopybooksOf, "PROG2")
        << kCopyColumns << kCopybooksOfProg2 << "1 rows selected";
    row("copybooks of lower-case prog2 typed prog2", View::CopybooksOf, "prog2")
        << kCopyColumns << kCopybooksOfProg2 << "1 rows selected";
    // The name must match whole: a prefix finds nothing.
    row("copybooks of a prefix", View::CopybooksOf, "prog") << kCopyColumns << QStringList {} << "0 rows selected";
    row("copybooks of no name", View::CopybooksOf, "") << kCopyColumns << QStringList {} << "0 rows selected";

    row("programs using custrec", View::ProgramsUsing, "custrec")
        << kCopyColumns << kProgramsUsingCustrec << "3 rows selected";
    row("programs using DATEUTL", View::ProgramsUsing, "DATEUTL")
        << kCopyColumns << kProgramsUsingDateutl << "2 rows selected";
    row("programs including sqlca", View::ProgramsUsing, "sqlca")
        << kCopyColumns << kProgramsUsingSqlca << "1 rows selected";
    row("programs using the unused OLDREC", View::ProgramsUsing, "OLDREC")
        << kCopyColumns << QStringList {} << "0 rows selected";

    row("subprograms of Prog1", View::SubprogramsOf, "Prog1")
        << kCallColumns << kSubprogramsOfProg1 << "1 rows selected";
    row("subprograms of PROG2", View::SubprogramsOf, "PROG2")
        << kCallColumns << kSubprogramsOfProg2 << "2 rows selected";
    row("subprograms of a program without CALL", View::SubprogramsOf, "NOCALL")
        << kCallColumns << QStringList {} << "0 rows selected";

    row("callers of suba", View::CallersOf, "suba") << kCallColumns << kCallersOfSuba << "2 rows selected";
    row("callers of SUBB", View::CallersOf, "SUBB") << kCallColumns << kCallersOfSubb << "1 rows selected";

    row("unused copybooks", View::UnusedCopybooks, {}) << kUnusedColumns << kUnusedCopybooks << "2 rows selected";
    row("duplicate copybooks", View::DuplicateCopybooks, {})
        << kDuplicateColumns << kDuplicateCopybooks << "2 rows selected";
    row("line counts", View::LineCounts, {}) << kLineColumns << kLineCounts << "9 rows selected";
}

void TestReports::views()
{
    QFETCH(int, view);
    QFETCH(QString, name);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, rows);
    QFETCH(QString, message);

    Database db;
    OpenSqliteForReading(db, m_counted);
    const ResultSet rs = RunView(db, View(view), name);
    QCOMPARE(rs.columns, columns);
    QCOMPARE(joinedRows(rs), rows);
    QCOMPARE(RowCountMessage(rs.rowCount()), message);
    // What the window says of a view it reads as the grid scrolls.
    QCOMPARE(grid::CountViewRows(db, View(view), name), qint64(rows.size()));
}

void TestReports::nameLists_data()
{
    QTest::addColumn<NameList>("list");
    QTest::addColumn<QStringList>("names");
    // Binary order: upper-case names sort before lower-case ones.
    QTest::newRow("programs with copybooks") << NameList::ProgramsWithIncludes << fixture::kProgramsWithIncludes;
    QTest::newRow("copybooks used") << NameList::IncludedCopybooks << fixture::kIncludedCopybooks;
    QTest::newRow("programs with calls") << NameList::ProgramsWithCalls << fixture::kProgramsWithCalls;
    QTest::newRow("subprograms") << NameList::Subprograms << fixture::kSubprograms;
}

void TestReports::nameLists()
{
    QFETCH(NameList, list);
    QFETCH(QStringList, names);
    Database db;
    OpenSqliteForReading(db, m_counted);
    QCOMPARE(LoadNames(db, list), names);
}

void TestReports::sameRowsWithoutIndexes()
{
    // The rebuild leaves the view indexes; a database without them (one
    // written before they existed, opened read-only) must give every view
    // and list the same rows in the same order, only slower.
    const QString bare = m_dir.filePath(QStringLiteral("no-indexes.db"));
    QFile::remove(bare);
    QVERIFY(QFile::copy(m_counted, bare));
    QStringList drops;
    for (const IndexDef &ix : ViewIndexes())
        drops << QStringLiteral("DROP INDEX ") + ix.name; // fails, and says so, if the rebuild left one out
    QString error;
    QVERIFY2(execSql(bare, drops, &error), qPrintable(error));
    QCOMPARE(sqlRows(bare, "select count(*) from sqlite_master where type = 'index'"), QStringList {"0"});

    Database indexed, plain;
    OpenSqliteForReading(indexed, m_counted);
    OpenSqliteForReading(plain, bare);
    // Names in both cases, one that several rows share and one not there.
    const QStringList names {"prog1", "PROG1", "PROG2", "prog2",  "Prog1", "custrec", "DATEUTL",
                             "sqlca", "suba",  "SUBB",  "OLDREC", "",      "nosuch"};
    for (const View v : {View::CopybooksOf, View::ProgramsUsing, View::SubprogramsOf, View::CallersOf,
                         View::UnusedCopybooks, View::DuplicateCopybooks, View::LineCounts}) {
        for (const QString &name : ViewParameter(v).isEmpty() ? QStringList {QString()} : names) {
            const ResultSet a = RunView(indexed, v, name), b = RunView(plain, v, name);
            QCOMPARE(a.columns, b.columns);
            QCOMPARE(joinedRows(a), joinedRows(b));
        }
    }
    for (const NameList l : {NameList::ProgramsWithIncludes, NameList::IncludedCopybooks, NameList::ProgramsWithCalls,
                             NameList::Subprograms})
        QCOMPARE(LoadNames(indexed, l), LoadNames(plain, l));
}

void TestReports::pagesGiveTheWholeView_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("nullCounts");
    QTest::newRow("line listing, some counts NULL") << int(View::LineCounts) << QString() << true;
    QTest::newRow("line listing") << int(View::LineCounts) << QString() << false;
    QTest::newRow("callers of one name") << int(View::CallersOf) << QStringLiteral("many") << false;
}

void TestReports::pagesGiveTheWholeView()
{
    // The grid's pages, each asked for after the last row read, give the
    // rows of the whole view once each and in its order, runs of equal
    // keys and NULL keys included, with the view indexes or without.
    QFETCH(int, view);
    QFETCH(QString, name);
    QFETCH(bool, nullCounts);
    const QString file = m_dir.filePath(QStringLiteral("pages-%1.db").arg(QTest::currentDataTag()).replace(' ', '-'));
    QFile::remove(file);
    QStringList rows;
    for (int i = 0; i < 60; ++i) {
        const QString count = nullCounts && i % 4 == 0 ? QStringLiteral("NULL") : QString::number(i % 7);
        rows << QStringLiteral("INSERT INTO linecounter VALUES ('F%1', %2, 1, 0, 0, 'program')").arg(i).arg(count)
             << QStringLiteral("INSERT INTO cobolsubs VALUES ('P%1', 'MANY', %2)").arg(i % 5).arg(i);
    }
    {
        Database db;
        OpenSqliteFile(db, file);
        db.close();
    }
    QString error;
    QVERIFY2(execSql(file, rows, &error), qPrintable(error));
    for (const bool indexed : {true, false}) {
        if (!indexed) {
            QStringList drops;
            for (const IndexDef &ix : ViewIndexes())
                drops << QStringLiteral("DROP INDEX IF EXISTS ") + ix.name;
            QVERIFY2(execSql(file, drops, &error), qPrintable(error));
        }
        Database db;
        if (indexed) {
            OpenSqliteFile(db, file);
            EnsureIndexes(db);
        } else {
            OpenSqliteForReading(db, file);
        }
        const QStringList whole = joinedRows(RunView(db, View(view), name));
        QCOMPARE(whole.size(), 60);
        grid::PagedView pages(db, View(view), name, 7);
        ResultSet read;
        for (;;) {
            read.rows << pages.takeRows();
            if (pages.atEnd())
                break;
            pages.readPage(7);
        }
        QCOMPARE(joinedRows(read), whole);
    }
}

void TestReports::unusedCopybooksAsTheQuestionAsks()
{
    // The question as it is asked: catalogue rows whose name no coboltable
    // row names. The view's faster statement must give its rows, in its
    // order, on any database: names that differ only in case or in a
    // trailing blank, empty names, NULL references, duplicates, empty
    // tables, with and without the indexes.
    const QString asked = viewsql::kUnusedCopybooksAsked;
    const QString file = m_dir.filePath(QStringLiteral("random-unused.db"));
    const QVariant null(QMetaType::fromType<QString>());
    const QVariantList pool {QStringLiteral("A"),
                             QStringLiteral("a"),
                             QStringLiteral("A "),
                             QStringLiteral("B"),
                             QStringLiteral("C"),
                             QString(""),
                             null};
    QRandomGenerator random(20261215);
    for (int round = 0; round < 200; ++round) {
        QFile::remove(file);
        {
            Database db;
            OpenSqliteFile(db, file); // the tables and, at the end, the view indexes
            if (round % 2) {
                for (const IndexDef &ix : ViewIndexes())
                    db.execDirect(QStringLiteral("DROP INDEX IF EXISTS ") + ix.name);
            }
            // The catalogue's names are NOT NULL; the pool's last name is NULL.
            const auto fill = [&](const QString &insert, int most, int names) {
                for (int i = int(random.bounded(most + 1)); i > 0; --i) {
                    QSqlQuery q = db.prepare(insert);
                    q.addBindValue(pool.at(int(random.bounded(names))));
                    db.execPrepared(q);
                }
            };
            fill(QStringLiteral("INSERT INTO copytable (copybooks) VALUES (?)"), 6, int(pool.size()) - 1);
            fill(QStringLiteral("INSERT INTO coboltable (program, copybook, codeline, copy_type) "
                                "VALUES ('P', ?, 1, 'COPY')"),
                 round % 5 == 0 ? 0 : 8, int(pool.size()));
            db.commit();
        }
        Database db;
        OpenSqliteForReading(db, file);
        const ResultSet want = OpenResult(db, asked), got = OpenResult(db, viewsql::kUnusedCopybooks);
        QCOMPARE(got.columns, want.columns);
        QVERIFY2(
            got.rows == want.rows,
            qPrintable(
                QStringLiteral("round %1: %2 rows, %3 asked").arg(round).arg(got.rowCount()).arg(want.rowCount())));
    }
}

void TestReports::usersAndCallersInWrittenOrder()
{
    // "Programs using" and "callers of" read an index that orders one
    // program's rows by line; their rows must still come in the order they
    // were written, as the view's statement gives them from the table: two
    // files of one member name, lines out of order, NULL lines and types,
    // names beyond ASCII, with and without the indexes.
    const QString file = m_dir.filePath(QStringLiteral("random-order.db"));
    const QVariant null(QMetaType::fromType<QString>());
    const QStringList programs {"P", "P", "p", QStringLiteral("\u00C4"), "Q"};
    const QStringList names {"CPY", "X"};
    QRandomGenerator random(20270104);
    for (int round = 0; round < 60; ++round) {
        QFile::remove(file);
        {
            Database db;
            OpenSqliteFile(db, file);
            if (round % 2) {
                for (const IndexDef &ix : ViewIndexes())
                    db.execDirect(QStringLiteral("DROP INDEX IF EXISTS ") + ix.name);
            }
            for (int i = int(random.bounded(40)); i > 0; --i) {
                const QString program = programs.at(int(random.bounded(int(programs.size()))));
                const QString name = names.at(int(random.bounded(int(names.size()))));
                const QVariant line = random.bounded(6) ? QVariant(qlonglong(random.bounded(5))) : null;
                QSqlQuery copy = db.prepare(QStringLiteral("INSERT INTO coboltable VALUES (?, ?, ?, ?)"));
                copy.addBindValue(program);
                copy.addBindValue(name);
                copy.addBindValue(line);
                copy.addBindValue(random.bounded(3) ? QVariant(QStringLiteral("COPY")) : null);
                db.execPrepared(copy);
                QSqlQuery call = db.prepare(QStringLiteral("INSERT INTO cobolsubs VALUES (?, ?, ?)"));
                call.addBindValue(program);
                call.addBindValue(name);
                call.addBindValue(line);
                db.execPrepared(call);
            }
            db.commit();
            if (round % 2 == 0)
                EnsureIndexes(db); // made once the rows are in, as a rebuild makes them
        }
        Database db;
        OpenSqliteForReading(db, file);
        for (const View v : {View::ProgramsUsing, View::CallersOf}) {
            const QString written = ViewStatement(v, Protocol::Sqlite) + QStringLiteral(", rowid");
            for (const QString &name : {QStringLiteral("cpy"), QStringLiteral("X"), QStringLiteral("none")}) {
                const ResultSet want = OpenResult(db, written, ViewParameter(v), name);
                const ResultSet got = RunView(db, v, name);
                QCOMPARE(got.columns, want.columns);
                QVERIFY2(got.rows == want.rows, qPrintable(QStringLiteral("round %1, view %2 of %3: %4 rows")
                                                               .arg(round)
                                                               .arg(int(v))
                                                               .arg(name)
                                                               .arg(want.rowCount())));
            }
        }
    }
}

void TestReports::answersReadOnlyTheirIndex_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("index");
    QTest::newRow("programs using") << viewsql::kProgramsUsingByIndex << "copy"
                                    << "trellant_ix_coboltable_users";
    QTest::newRow("callers of") << viewsql::kCallersOfByIndex << "sub"
                                << "trellant_ix_cobolsubs_callers";
    // A page of the grid asks the view's own statement by key.
    QTest::newRow("a page of callers of") << viewsql::kCallersOf + QStringLiteral(", cobolsubs.rowid LIMIT 50") << "sub"
                                          << "trellant_ix_cobolsubs_callers";
}

void TestReports::answersReadOnlyTheirIndex()
{
    // Each row a lookup of the table cost six times the reading of the
    // index: the answer comes from the index alone.
    QFETCH(QString, statement);
    QFETCH(QString, parameter);
    QFETCH(QString, index);
    Database db;
    OpenSqliteForReading(db, m_counted);
    const QString plan = QStringLiteral("EXPLAIN QUERY PLAN ") + statement;
    QStringList steps;
    db.forEachRow(plan, [&](QSqlQuery &q) { steps << q.value(3).toString(); }, {{parameter, QStringLiteral("X")}});
    QVERIFY2(steps.join(' ').contains(QStringLiteral("COVERING INDEX ") + index), qPrintable(steps.join(' ')));
}

void TestReports::resultReadsAsTheDriverReads()
{
    // A whole result is read from the SQLite library itself: every value
    // as Qt's driver gives it, of the same type, a repeated text too, and
    // texts that are no valid UTF-8 as the driver decodes them.
    const QString file = m_dir.filePath(QStringLiteral("values.db"));
    QFile::remove(file);
    {
        Database db;
        OpenSqliteFile(db, file);
        db.close();
    }
    QString error;
    QVERIFY2(execSql(file,
                     {QStringLiteral("CREATE TABLE v (k INTEGER, a VARCHAR(20), b)"),
                      QStringLiteral("INSERT INTO v VALUES (1, NULL, NULL), (2, 'PROG1', 7), (3, 'PROG1', -7), "
                                     "(4, '', 2.5), (5, 'PROG1 ', x'00FF'), (6, '\u00C4NDERN', 'x'), "
                                     "(7, '\u00C4NDERN', ''), (8, CAST(x'41FF42' AS TEXT), 'y'), "
                                     "(9, CAST(x'41FE42' AS TEXT), 'y'), (10, CAST(x'610062' AS TEXT), NULL), "
                                     "(12, CAST(x'418042' AS TEXT), CAST(x'E282' AS TEXT)), "
                                     "(11, 'prog1', -9223372036854775808), "
                                     "(13, 'ESC' || char(27) || ']0;x', 'tab' || char(9) || 'del' || char(127)), "
                                     "(14, 'ESC' || char(27) || ']0;x', 1e300)")},
                     &error),
             qPrintable(error));
    Database db;
    OpenSqliteForReading(db, file);
    for (const QString &sql : {QStringLiteral("SELECT a, b, k AS n FROM v ORDER BY k"),
                               QStringLiteral("SELECT a FROM v WHERE a = :name OR k = :k OR b = :blob ORDER BY k")}) {
        const Database::Params params {{QStringLiteral("name"), QStringLiteral("\u00C4NDERN")},
                                       {QStringLiteral("k"), 2},
                                       {QStringLiteral("blob"), QByteArray("\x00\xFF", 2)}};
        const testsupport::DriverComparison compared = testsupport::compareWithDriver(db, sql, params);
        QVERIFY2(compared.firstDifference.isEmpty(), qPrintable(compared.firstDifference));
        QVERIFY(compared.driver.rowCount() >= 4); // the second statement: the two names, the number and the blob
        // The text report of what was read, whose ASCII texts are kept as
        // their bytes, is the one of the same values as QVariants.
        QCOMPARE(ToText(compared.read), ToText(compared.driver));
        QCOMPARE(ToCsv(compared.read), ToCsv(compared.driver));
        QCOMPARE(ToJson(compared.read), ToJson(compared.driver));
    }
    // A statement SQLite cannot run is named in the error.
    const QString failure = testsupport::readAllFailure(db, QStringLiteral("SELECT nosuch FROM v"));
    QVERIFY2(failure.contains(QStringLiteral("SELECT nosuch FROM v")), qPrintable(failure));
    QVERIFY2(failure.contains(QStringLiteral("no such column")), qPrintable(failure));
}

void TestReports::resultRowsKeepEveryValue()
{
    // Every value comes back as it went in, of its type, through each way
    // of building, joining and cutting rows.
    const QVariantList values {QVariant(), QVariant(QMetaType::fromType<QString>()), QString(""), QStringLiteral("PROG1"),
                               QStringLiteral("\u00C4NDERN"), QStringLiteral("A") + QChar(0xDC80) + QStringLiteral("B"), 7, qlonglong(-9223372036854775807LL - 1),
                               qulonglong(18446744073709551615ULL), QVariant(QMetaType::fromType<qulonglong>()),
                               2.5, QVariant(QMetaType::fromType<int>()), QByteArray("\x00\xFF", 2), true,
                               QDate(2027, 1, 4)};
    ResultRows built;
    // Cell by cell, as a reader of the database builds them, the ASCII
    // texts as bytes and one of them shared.
    built.beginRow();
    for (const QVariant &v : values) {
        const QString text = v.metaType().id() == QMetaType::QString && !v.isNull() ? v.toString() : QString();
        if (!text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
            built.addAscii(text.toLatin1().constData(), text.size());
        else
            built.addValue(v);
    }
    const auto check = [&](const ResultRows::Row &row, const QVariantList &want, const char *how) {
        QCOMPARE(row.size(), want.size());
        for (int c = 0; c < want.size(); ++c) {
            const QVariant got = row.at(c);
            QVERIFY2(got.metaType() == want.at(c).metaType() && got.isNull() == want.at(c).isNull() &&
                         got == want.at(c),
                     qPrintable(QStringLiteral("%1, column %2: %3 against %4")
                                    .arg(QLatin1String(how))
                                    .arg(c)
                                    .arg(got.toString(), want.at(c).toString())));
        }
        QVERIFY(!row.at(want.size()).isValid());
    };
    ResultRows rows {values};
    check(rows.at(0), values, "appended");
    check(built.at(0), values, "built");
    QVERIFY(rows == built);
    const ResultRows::Cell shared = built.addAscii("SUBA", 4);
    built.addCell(shared);

    ResultRows joined;
    joined.beginRow();
    joined.addAscii("FIRST", 5);
    joined.addValue(1);
    joined << built; // to rows that hold texts and bytes of their own
    joined << joined.at(1); // a row of itself
    joined << rows.at(0);
    joined << joined; // itself, whole
    QCOMPARE(joined.size(), 8);
    const QVariantList longer = values + QVariantList {QStringLiteral("SUBA"), QStringLiteral("SUBA")};
    for (const int r : {0, 4})
        check(joined.at(r), {QStringLiteral("FIRST"), 1}, "joined");
    for (const int r : {1, 2, 5, 6})
        check(joined.at(r), longer, "joined");
    for (const int r : {3, 7})
        check(joined.at(r), values, "joined");

    ResultRows cut = joined; // a copy: the original keeps its cells
    cut.reorder({3, 0, 2});
    cut.truncateRows(5);
    QCOMPARE(cut.size(), 3);
    check(cut.at(0), values.mid(0, 5), "reordered and cut");
    check(cut.at(1), {QStringLiteral("FIRST"), 1}, "reordered and cut");
    check(cut.at(2), longer.mid(0, 5), "reordered and cut");
    check(joined.at(3), values, "the copy's original");
    QVERIFY(!cut.value(3).value(0).isValid());
    QVERIFY(cut != joined);
}

void TestReports::lineTotals()
{
    Database db;
    OpenSqliteForReading(db, m_counted);
    ResultSet counting;
    QVERIFY(!HasNoLineCounts(db, &counting));
    QCOMPARE(joinedRows(counting), QStringList {"9"});

    const LineTotals t = ComputeLineTotals(db);
    const auto figures = [](const LineTotals::Row &r) { return QList<qint64> {r.total, r.code, r.comment, r.blank}; };
    QCOMPARE(figures(t.programs), fixture::kProgramTotals);
    QCOMPARE(figures(t.copybooks), fixture::kCopybookTotals);
    QCOMPARE(figures(t.all), fixture::kAllTotals);
    for (const LineTotals::Row &r : {t.programs, t.copybooks, t.all})
        QCOMPARE(r.total, r.code + r.comment + r.blank);
}

void TestReports::lineTotalsReadTheirTypeOnly()
{
    // Each of the two sums reads its own type's rows from the index that
    // holds every column, not the whole table.
    Database db;
    OpenSqliteForReading(db, m_counted);
    for (const QString &type : {QStringLiteral("program"), QStringLiteral("copybook")}) {
        const QString statement = QStringLiteral("EXPLAIN QUERY PLAN ") + viewsql::kLineSums;
        QSqlQuery q = db.read(statement, {{QStringLiteral("ptyp"), type}});
        QStringList plan;
        while (q.next())
            plan << q.value(3).toString();
        db.endRead(q, statement);
        QVERIFY2(plan.join(' ').contains(QStringLiteral("COVERING INDEX trellant_ix_linecounter_type")),
                 qPrintable(plan.join(' ')));
    }
}

void TestReports::lineTotalsWithoutCopybooks()
{
    Database db;
    OpenSqliteForReading(db, m_programsOnly);
    QVERIFY(!HasNoLineCounts(db));
    const LineTotals t = ComputeLineTotals(db);
    // No copybook rows sum to NULL, which must read as 0, not fail.
    QCOMPARE(t.copybooks.total, 0);
    QCOMPARE(t.copybooks.code, 0);
    QCOMPARE(t.copybooks.comment, 0);
    QCOMPARE(t.copybooks.blank, 0);
    const QList<qint64> &programs = fixture::kProgramTotals; // total, code, comment, blank
    QCOMPARE(t.programs.total, programs[0]);
    QCOMPARE(t.all.total, programs[0]);
    QCOMPARE(t.all.code, programs[1]);
    QCOMPARE(t.all.comment, programs[2]);
    QCOMPARE(t.all.blank, programs[3]);
}

void TestReports::lineCounterEmptyAfterRebuildWithoutCounting()
{
    Database db;
    OpenSqliteForReading(db, m_uncounted);
    ResultSet counting;
    QVERIFY(HasNoLineCounts(db, &counting));
    // The window shows this counting result in the grid.
    QCOMPARE(counting.columns, QStringList {"COUNTX"});
    QCOMPARE(joinedRows(counting), QStringList {"0"});
    // The rest of the tables are there all the same.
    QCOMPARE(RunView(db, View::CopybooksOf, "PROG1").rowCount(), 4);
}

void TestReports::planColumns()
{
    // A grid 800 wide printed on a page 4000 wide: widths scale by 5 from a
    // margin of 200.
    const PrintPlan plan = PlanPrint(4000, 6000, 50, {100, 200, 100}, 800, 1);
    QCOMPARE(plan.columnX, (QList<int> {200, 700, 1700}));
}

void TestReports::planLines_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    // Page 6000 high, lines 50 high: lines at 300, 350, ..., 5400 (103 of
    // them); a line moving y past 5400 starts the next page.
    QTest::newRow("no rows") << 0 << 1;
    QTest::newRow("one row") << 1 << 1;
    QTest::newRow("one line short of a page") << 102 << 1;
    QTest::newRow("exactly a page leaves an empty page") << 103 << 2;
    QTest::newRow("one line on the second page") << 104 << 2;
    QTest::newRow("exactly two pages") << 206 << 3;
}

void TestReports::planLines()
{
    QFETCH(int, rows);
    QFETCH(int, pages);
    const PrintPlan plan = PlanPrint(4000, 6000, 50, {100, 200, 100}, 800, rows);
    QCOMPARE(plan.pageCount, pages);
    QCOMPARE(plan.linePage.size(), rows);
    QCOMPARE(plan.lineY.size(), rows);
    for (int r = 0; r < rows; ++r) {
        const int onPage = r % 103;
        QCOMPARE(plan.linePage.at(r), r / 103);
        QCOMPARE(plan.lineY.at(r), 300 + 50 * onPage);
    }
    if (rows >= 104) {
        QCOMPARE(plan.lineY.at(102), 5400);
        QCOMPARE(plan.linePage.at(103), 1);
        QCOMPARE(plan.lineY.at(103), 300);
    }
}

void TestReports::paintBreaksPages_data()
{
    QTest::addColumn<bool>("fillExactly");
    QTest::newRow("three and a bit pages") << false;
    QTest::newRow("exactly one full page") << true;
}

void TestReports::paintBreaksPages()
{
    QFETCH(bool, fillExactly);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");

    const QString pdf = m_dir.filePath(fillExactly ? "full-page.pdf" : "pages.pdf");
    PrintPlan plan;
    int rows = 0;
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        // How many lines one page takes depends on the font and the page;
        // the plan of a long listing says.
        const QList<int> widths {120, 240};
        const PrintPlan probe =
            PlanPrint(writer.width(), writer.height(), painter.fontMetrics().height(), widths, 400, 1000);
        const int perPage = int(probe.linePage.count(0));
        QVERIFY(perPage > 5);
        rows = fillExactly ? perPage : 3 * perPage + 2;
        ResultSet rs;
        rs.columns = QStringList {"key", "value"};
        for (int r = 0; r < rows; ++r)
            rs.rows.append(QVariantList {QStringLiteral("K%1").arg(r, 4, 10, QLatin1Char('0')), r * 7});
        plan = PaintResult(writer, painter, rs, widths, 400);
        painter.end();
    }
    QCOMPARE(plan.pageCount, fillExactly ? 2 : 4);

    const QString all = pdfText(pdf);
    QCOMPARE(int(all.count(QLatin1Char('\f'))), plan.pageCount);
    const QStringList pages = all.split(QLatin1Char('\f'));
    for (int r = 0; r < rows; ++r) {
        const QString key = QStringLiteral("K%1").arg(r, 4, 10, QLatin1Char('0'));
        const QRegularExpression line(QStringLiteral("(^|\\n)[ \\t]*%1[ \\t]+%2[ \\t]*(\\n|$)").arg(key).arg(r * 7));
        QVERIFY2(pages.at(plan.linePage.at(r)).contains(line), qPrintable(key));
    }
    if (fillExactly)
        QVERIFY(pages.at(1).trimmed().isEmpty());
}

void TestReports::paintListing_data()
{
    QTest::addColumn<bool>("fillExactly");
    QTest::newRow("three and a bit pages") << false;
    QTest::newRow("exactly one full page") << true;
}

void TestReports::paintListing()
{
    QFETCH(bool, fillExactly);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    const QString pdf = m_dir.filePath(fillExactly ? "listing-full.pdf" : "listing.pdf");
    PrintPlan plan;
    int rows = 0;
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        const QList<int> widths {120, 240};
        const PrintPlan probe =
            PlanPrint(writer.width(), writer.height(), painter.fontMetrics().height(), widths, 400, 1000);
        const int perPage = int(probe.linePage.count(0));
        rows = fillExactly ? perPage : 3 * perPage + 2;
        PrintListing listing;
        listing.title = QStringLiteral("Keys and values");
        listing.date = QStringLiteral("2026-12-14");
        listing.headings = QStringList {"key", "value"};
        listing.columnWidths = widths;
        listing.gridWidth = 400;
        listing.rightAligned = {false, true};
        for (int r = 0; r < rows; ++r)
            listing.rows << QStringList {QStringLiteral("K%1").arg(r, 4, 10, QLatin1Char('0')),
                                         QString::number(qint64(r) * r * r)};
        plan = PaintListing(writer, painter, listing);
        painter.end();
    }
    // No empty page after a full one.
    QCOMPARE(plan.pageCount, fillExactly ? 1 : 4);
    const QString all = pdfText(pdf);
    QCOMPARE(int(all.count(QLatin1Char('\f'))), plan.pageCount);
    const QStringList pages = all.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), plan.pageCount);
    for (int p = 0; p < plan.pageCount; ++p) {
        const QStringList lines = pages.at(p).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.first().trimmed(), QStringLiteral("Keys and values"));
        QVERIFY2(lines.at(1).contains(QRegularExpression(QStringLiteral("^\\s*key\\s+value\\s*$"))),
                 qPrintable(lines.at(1)));
        QVERIFY2(lines.last().contains(QRegularExpression(
                     QStringLiteral("2026-12-14\\s+page %1 of %2\\s*$").arg(p + 1).arg(plan.pageCount))),
                 qPrintable(lines.last()));
        // The values end in one column, whatever their width: right-aligned.
        QSet<qsizetype> ends;
        for (const QString &line : lines.mid(2, lines.size() - 3)) {
            qsizetype end = line.size();
            while (end > 0 && line.at(end - 1).isSpace())
                --end;
            ends << end;
        }
        QVERIFY2(ends.size() == 1, qPrintable(pages.at(p)));
    }
    for (int r = 0; r < rows; ++r) {
        const QString key = QStringLiteral("K%1").arg(r, 4, 10, QLatin1Char('0'));
        QVERIFY2(pages.at(plan.linePage.at(r)).contains(key), qPrintable(key));
    }
}

void TestReports::gridCaptions_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("caption");
    QTest::newRow("count of a column") << "COUNT(copybooks)"
                                       << "count";
    QTest::newRow("count of rows, spaced") << "count (*)"
                                           << "count";
    QTest::newRow("a named count stays") << "COUNTX"
                                         << "COUNTX";
    QTest::newRow("a field") << "copy_type"
                             << "copy_type";
    QTest::newRow("a word that holds count") << "account"
                                             << "account";
}

void TestReports::gridCaptions()
{
    QFETCH(QString, field);
    QFETCH(QString, caption);
    QCOMPARE(grid::ColumnCaption(field), caption);
}

void TestReports::gridSourceColumns_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("lineColumn");
    const QStringList copy = testsupport::fixture::kCopyColumns;
    const QStringList call = testsupport::fixture::kCallColumns;
    const int program = int(grid::SourceKind::Program), copybook = int(grid::SourceKind::Copybook),
              any = int(grid::SourceKind::Any);
    QTest::newRow("program cell: the program at the line") << copy << 0 << 0 << program << 2;
    QTest::newRow("copybook cell: the copybook, no line") << copy << 1 << 1 << copybook << -1;
    QTest::newRow("line cell: the program") << copy << 2 << 0 << program << 2;
    QTest::newRow("subroutine cell: the subprogram, no line") << call << 1 << 1 << program << -1;
    QTest::newRow("line counts") << testsupport::fixture::kLineColumns << 3 << 0 << any << -1;
    QTest::newRow("nothing to open") << QStringList {"COUNTX"} << 0 << -1 << any << -1;
}

void TestReports::gridSourceColumns()
{
    QFETCH(QStringList, fields);
    QFETCH(int, clicked);
    QFETCH(int, column);
    QFETCH(int, kind);
    QFETCH(int, lineColumn);
    const grid::SourceColumn c = grid::SourceColumnFor(fields, clicked);
    QCOMPARE(c.column, column);
    QCOMPARE(int(c.kind), kind);
    QCOMPARE(c.lineColumn, lineColumn);
}

void TestReports::gridCopyText()
{
    // A tab or a line end inside a cell would move the cells after it.
    QCOMPARE(grid::ToTsv({"a", "b"}, {{"x\ty", "1"}, {"two\r\nlines", ""}}),
             QStringLiteral("a\tb\nx y\t1\ntwo  lines\t\n"));
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QCOMPARE(grid::ShownText(QVariant(qlonglong(1234567)), us), QStringLiteral("1,234,567"));
    QCOMPARE(grid::PlainText(QVariant(qlonglong(1234567))), QStringLiteral("1234567"));
    QCOMPARE(grid::ShownText(QVariant(QStringLiteral("1234567")), us), QStringLiteral("1234567")); // text stays
    QCOMPARE(grid::ShownText(QVariant()), QString());
}

void TestReports::csv()
{
    ResultSet rs;
    rs.columns = QStringList {"name", "note", "n"};
    rs.rows = {
        {"A", "plain", 1}, {"B,C", "say \"hi\"", 2}, {"D", "two\nlines", QVariant()}, {"E", "ends\r", 4}, {"", "", 0}};
    QCOMPARE(ToCsv(rs), QStringLiteral("name,note,n\r\n"
                                       "A,plain,1\r\n"
                                       "\"B,C\",\"say \"\"hi\"\"\",2\r\n"
                                       "D,\"two\nlines\",\r\n"
                                       "E,\"ends\r\",4\r\n"
                                       ",,0\r\n"));

    ResultSet quotedTitle;
    quotedTitle.columns = QStringList {"a,b"};
    QCOMPARE(ToCsv(quotedTitle), QStringLiteral("\"a,b\"\r\n"));
}

// A text a spreadsheet would run as a formula gets a leading "'" unless the
// raw values are asked for; numbers never do, quoting still applies.
void TestReports::csvFormulaCells_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("neutralised");
    QTest::addColumn<QString>("raw");
    QTest::newRow("equals") << QVariant("=HYPERLINK(\"x\")") << "\"'=HYPERLINK(\"\"x\"\")\""
                            << "\"=HYPERLINK(\"\"x\"\")\"";
    QTest::newRow("plus") << QVariant("+1") << "'+1"
                          << "+1";
    QTest::newRow("minus in a text") << QVariant("-NOT") << "'-NOT"
                                     << "-NOT";
    QTest::newRow("at") << QVariant("@SUM(A1)") << "'@SUM(A1)"
                        << "@SUM(A1)";
    QTest::newRow("tab") << QVariant("\t=1") << "'\t=1"
                         << "\t=1";
    QTest::newRow("carriage return") << QVariant("\r=1") << "\"'\r=1\""
                                     << "\"\r=1\"";
    QTest::newRow("with a comma") << QVariant("=A1,B1") << "\"'=A1,B1\""
                                  << "\"=A1,B1\"";
    QTest::newRow("negative integer") << QVariant(qlonglong(-5)) << "-5"
                                      << "-5";
    QTest::newRow("negative int") << QVariant(int(-7)) << "-7"
                                  << "-7";
    QTest::newRow("negative double") << QVariant(-2.5) << "-2.5"
                                     << "-2.5";
    QTest::newRow("sign inside") << QVariant("A=B-C") << "A=B-C"
                                 << "A=B-C";
    QTest::newRow("empty") << QVariant("") << ""
                           << "";
    QTest::newRow("null") << QVariant() << ""
                          << "";
    // Escaped as the text report shows them; tab, CR and LF are quoted.
    QTest::newRow("escape sequence") << QVariant("ESC\x1B]0;X\x07") << "ESC\\x1B]0;X\\x07"
                                     << "ESC\x1B]0;X\x07";
    QTest::newRow("C1 control and DEL") << QVariant(QStringLiteral("A\u009BB\u007F")) << "A\\u009BB\\x7F"
                                        << "A\u009BB\u007F";
    QTest::newRow("undecodable byte") << QVariant(QString(QChar(0xDCE9))) << "\\xE9" << QString(QChar(0xDCE9));
    QTest::newRow("escape then formula") << QVariant("\x1B=1") << "\\x1B=1"
                                         << "\x1B=1";
}

void TestReports::csvFormulaCells()
{
    QFETCH(QVariant, value);
    QFETCH(QString, neutralised);
    QFETCH(QString, raw);
    const ResultSet rs {{"name", "n"}, {{value, 1}}};
    QCOMPARE(ToCsv(rs), "name,n\r\n" + neutralised + ",1\r\n");
    QCOMPARE(ToCsv(rs, CsvCells::Neutralised), ToCsv(rs));
    QCOMPARE(ToCsv(rs, CsvCells::Raw), "name,n\r\n" + raw + ",1\r\n");
}

void TestReports::json()
{
    ResultSet rs;
    rs.columns = QStringList {"program", "codeline", "zip", "missing"};
    rs.rows = {{"PROG1", qlonglong(3), "007", QVariant()}, {"say \"hi\"", 12, "", QVariant()}};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(ToJson(rs).toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(doc.isArray());
    const QJsonArray arr = doc.array();
    QCOMPARE(arr.size(), 2);
    const QJsonObject first = arr.at(0).toObject();
    QCOMPARE(first.keys(), (QStringList {"codeline", "missing", "program", "zip"}));
    QCOMPARE(first.value("program"), QJsonValue("PROG1"));
    QVERIFY(first.value("codeline").isDouble());
    QCOMPARE(first.value("codeline").toInteger(), 3);
    QCOMPARE(first.value("zip"), QJsonValue("007")); // digits in a text stay text
    QVERIFY(first.value("missing").isNull());
    const QJsonObject second = arr.at(1).toObject();
    QCOMPARE(second.value("program"), QJsonValue("say \"hi\""));
    QCOMPARE(second.value("codeline"), QJsonValue(12));

    QCOMPARE(QJsonDocument::fromJson(ToJson(ResultSet {{"a"}, {}}).toUtf8()).array().size(), 0);
}

void TestReports::text()
{
    ResultSet rs;
    rs.columns = QStringList {"program", "copybook", "codeline"};
    rs.rows = {{"PROG1", "CUSTREC", 3}, {"prog2", "X", 12345678}, {"LONGPROGRAM", QVariant(), 1}};
    QCOMPARE(ToText(rs), QStringLiteral("program      copybook  codeline\n"
                                        "PROG1        CUSTREC   3\n"
                                        "prog2        X         12345678\n"
                                        "LONGPROGRAM            1\n"));
    QCOMPARE(ToText(ResultSet {{"copybooks"}, {}}), QStringLiteral("copybooks\n"));
    // Numbers of every sign and size, and a number that is no whole one.
    const ResultSet numbers {{"n", "x"},
                             {{qlonglong(-5), 1.5},
                              {std::numeric_limits<qlonglong>::min(), 0},
                              {0, QVariant(QMetaType::fromType<int>())},
                              {std::numeric_limits<qlonglong>::max(), -0.25},
                              {std::numeric_limits<qulonglong>::max(), qulonglong(0)}}};
    QCOMPARE(ToText(numbers), QStringLiteral("n                     x\n"
                                             "-5                    1.5\n"
                                             "-9223372036854775808  0\n"
                                             "0                     \n"
                                             "9223372036854775807   -0.25\n"
                                             "18446744073709551615  0\n"));

    // One long cell in the last column, which is never padded, takes room
    // once, not once for every line.
    ResultSet wide;
    wide.columns = QStringList {"program", "via"};
    for (int i = 0; i < 2000; ++i)
        wide.rows.append({QStringLiteral("P%1").arg(i), i == 7 ? QString(5000, u'V') : QStringLiteral("V")});
    const QString out = ToText(wide);
    QCOMPARE(out.size(), (2000 + 1) * (7 + 2 + 1) + 3 + 1999 + 5000);
    QVERIFY2(out.capacity() < 2 * out.size(), qPrintable(QString::number(out.capacity())));
}

// Names come from file names and source lines: text output shows their
// control characters escaped, and the columns line up on what is shown.
void TestReports::textEscapesControls()
{
    ResultSet rs;
    rs.columns = QStringList {"program", "n"};
    rs.rows = {{"new\nline", 1}, {"esc\x1B]0;owned\x07", 2}, {QStringLiteral("c1\u009B2J"), 3}, {"tab\tcr\r", 4}};
    // A text the rows share, as a whole result shares a repeated name, is
    // shown escaped on every row.
    rs.rows << rs.rows.at(3) << rs.rows.at(3);
    QCOMPARE(ToText(rs), QStringLiteral("program              n\n"
                                        "new\\nline            1\n"
                                        "esc\\x1B]0;owned\\x07  2\n"
                                        "c1\\u009B2J           3\n"
                                        "tab\\tcr\\r            4\n"
                                        "tab\\tcr\\r            4\n"
                                        "tab\\tcr\\r            4\n"));
}

void TestReports::problemListTexts()
{
    qputenv("TRELLANT_SUPPORT_ADDRESS", "cobol-help@example.org");
    ProblemList list;
    const Problem gone {Problem::NotFound, QString(), "/src/GONE.CBL", 0, "File: /src/GONE.CBL not found", QString()};
    list.add(gone);
    list.add(gone); // told by the line count and again by the scan: kept once
    list.add({Problem::NameTooLong, "=P", "/src/a\tb/=P.CBL", 12, "Subroutine name is too long!",
              "ABC\nDEFGHIJKLMNOPQRSTUV"});
    QCOMPARE(list.size(), 2);

    // A tab or line break inside a value would shift every cell after it.
    QCOMPARE(list.toTsv(),
             QStringLiteral("program\tfile\tline\tmessage\tname\n"
                            "\t/src/GONE.CBL\t\tFile: /src/GONE.CBL not found\t\n"
                            "=P\t/src/a b/=P.CBL\t12\tSubroutine name is too long!\tABC DEFGHIJKLMNOPQRSTUV\n"));
    // The command line's CSV: quoted where needed, formulas neutralised.
    const QString csv = list.toCsv();
    QVERIFY2(csv.startsWith(QStringLiteral("program,file,line,message,name\r\n")), qPrintable(csv));
    QVERIFY2(csv.contains(QStringLiteral("'=P,")), qPrintable(csv));
    QVERIFY2(csv.contains(QStringLiteral(",12,")), qPrintable(csv));
    QVERIFY2(csv.contains(QStringLiteral("\"ABC\nDEFGHIJKLMNOPQRSTUV\"")), qPrintable(csv));

    const QString summary = list.summary();
    QVERIFY2(summary.startsWith(QStringLiteral("The rebuild passed over 2 problems: 1 file not found, "
                                               "1 subroutine name too long.")),
             qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("Please send program to cobol-help@example.org")), qPrintable(summary));
    ProblemList missingOnly;
    missingOnly.add(gone);
    QVERIFY(!missingOnly.summary().contains(QStringLiteral("send program")));
    qunsetenv("TRELLANT_SUPPORT_ADDRESS");
}

QTEST_MAIN(TestReports)
#include "tst_reports.moc"
