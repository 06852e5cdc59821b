// The Analyze page's grid in the real window: sorting by a header click,
// the filter and its row count, copying, exporting (the command line's
// bytes), following a row to its source, printing with title, headings and
// page numbers, and views read as the grid scrolls. The database is the
// report tree of ReportFixture.h plus a program BIG with 10,000 includes.
#include <QtTest>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabWidget>
#include <QCheckBox>
#include <QTableView>
#include <QTextBlock>

#include <memory>

#include "CliRunner.h"
#include "DbPeek.h"
#include "PipelineSupport.h"
#include "ReportFixture.h"
#include "ScriptedDialogs.h"
#include "TempHome.h"
#include "TestFiles.h"
#include "WindowFixture.h"
#include "app/SourceViewer.h"
#include "app/Unit1.h"
#include "app/Widgets.h"
#include "inventory/SourceInventory.h"

using namespace testsupport;
using namespace testsupport::fixture;
using namespace trellant;

namespace {

const int kBigRows = 10000;

QString bigCopybook(int line)
{
    return QStringLiteral("CPY%1").arg(line, 5, 10, QLatin1Char('0'));
}

// The first column of every row in `rows` (values joined with '|').
QStringList firstCells(const QStringList &rows)
{
    QStringList out;
    for (const QString &r : rows)
        out << r.section(QLatin1Char('|'), 0, 0);
    return out;
}

} // namespace

class TestGrid : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void headerClickSortsAndReverses();
    void filterNarrowsRows_data();
    void filterNarrowsRows();
    void filteredSortedExport();
    void copySelection();
    void exportEqualsCommandLine_data();
    void exportEqualsCommandLine();
    void rowOpensSource_data();
    void rowOpensSource();
    void nameTooltipAndPathColumn();
    void folderColumnTellsCopiesApart();
    void viewerShowsAnyBytesAndCapsHugeFiles();
    void viewerFindAndGoToLine();
    void printedListing();
    void printPreview();
    void largeViewIsReadAsTheGridScrolls();
    void rebuildWhileAViewIsPartlyRead();
    void halfReadViewLeavesTheFileToAnotherRebuild();

private:
    QStringList gridRows() const;
    QStringList gridColumns() const;
    QString status() const { return m_w->StatusBar1->currentMessage(); }
    void pick(QComboBox *combo, const QString &name);
    void clickHeader(int column);
    int gridRow(const QString &row) const;
    void runAction(const QString &action);
    QString cliReport(const QStringList &args);

    testsupport::WindowFixture m_fixture; // nothing of the user's own data or settings may be touched
    QString m_tree;
    QString m_big, m_windowDb;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TForm1> m_w;
};

void TestGrid::initTestCase()
{
    // Thousands separators as a reader in the US sees them.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(m_fixture.startHome().isValid());
    m_tree = m_fixture.home().filePath(QStringLiteral("src"));
    QVERIFY(writeReportTree(m_tree));
    const SourceLists lists = FindSourceFiles(m_tree);
    m_big = m_fixture.home().filePath(QStringLiteral("big.db"));
    QCOMPARE(rebuildInto(m_big, lists.programs(), lists.copybooks(), true), QStringList());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(m_big);
        QVERIFY(db.open());
        QVERIFY(db.transaction());
        QSqlQuery q(db);
        QVERIFY(q.prepare(QStringLiteral(
            "INSERT INTO coboltable (program, copybook, codeline, copy_type) VALUES ('BIG', :c, :l, 'COPY')")));
        for (int line = 1; line <= kBigRows; ++line) {
            q.bindValue(QStringLiteral(":c"), bigCopybook(line));
            q.bindValue(QStringLiteral(":l"), line);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        QVERIFY(db.commit());
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    m_windowDb = m_fixture.dbPath();
}

void TestGrid::init()
{
    QVERIFY(m_fixture.placeDatabase(m_big));
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_w = m_fixture.openWindow(*m_dialogs);
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    m_w->btnConnect->click();
    QVERIFY(m_w->isConnected());
    // The call views as the command line's callers-of gives them: the line
    // rules' rows.
    m_w->chkAnalyzeAllCalls->setChecked(false);
    m_w->PageControl1->setCurrentIndex(1);
    QCOMPARE(m_w->PageControl1->currentIndex(), 1);
}

void TestGrid::cleanup()
{
    const QStringList errors = m_dialogs->shown.filter(QRegularExpression(QStringLiteral("^error")));
    m_w.reset();
    m_dialogs.reset();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
}

QStringList TestGrid::gridRows() const
{
    return shownRows(*m_w->DBGrid1->model());
}

QStringList TestGrid::gridColumns() const
{
    return shownColumns(*m_w->DBGrid1->model());
}

void TestGrid::pick(QComboBox *combo, const QString &name)
{
    combo->setEditText(name);
}

void TestGrid::clickHeader(int column)
{
    QHeaderView *h = m_w->DBGrid1->horizontalHeader();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
}

int TestGrid::gridRow(const QString &row) const
{
    return int(gridRows().indexOf(row));
}

// "combo:ComboPco:PROG1" types a name; "button:Button1" clicks a button.
void TestGrid::runAction(const QString &action)
{
    const QStringList parts = action.split(QLatin1Char(':'));
    if (parts.first() == QLatin1String("combo"))
        pick(m_w->findChild<QComboBox *>(parts.at(1)), parts.at(2));
    else
        QTest::mouseClick(m_w->findChild<QPushButton *>(parts.at(1)), Qt::LeftButton);
}

QString TestGrid::cliReport(const QStringList &args)
{
    const CliRun run = runCli(QStringList {QStringLiteral("report")} + args + QStringList {"--db", m_big});
    if (run.code != 0)
        return QStringLiteral("<trellant-cli failed: %1>").arg(run.err);
    return run.out;
}

// ---------------------------------------------------------------- sort

void TestGrid::headerClickSortsAndReverses()
{
    m_w->Button1->click();
    QCOMPARE(gridRows(), kLineCounts);
    QCOMPARE(m_w->DBGrid1->horizontalHeader()->sortIndicatorSection(), -1);

    // Names: case does not separate them, upper case first among equals.
    clickHeader(0);
    QCOMPARE(firstCells(gridRows()), (QStringList {"CUSTREC", "DATEUTL", "DATEUTL", "dateutl", "NOCALL", "OLDREC",
                                                   "OLDREC", "PROG1", "prog2"}));
    clickHeader(0);
    QCOMPARE(firstCells(gridRows()), (QStringList {"prog2", "PROG1", "OLDREC", "OLDREC", "NOCALL", "dateutl", "DATEUTL",
                                                   "DATEUTL", "CUSTREC"}));
    QCOMPARE(m_w->DBGrid1->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    // Numbers as numbers: 9 after 10 only in reverse.
    pick(m_w->ComboPco, QStringLiteral("BIG"));
    clickHeader(2);
    QCOMPARE(m_w->DBGrid1->model()->rowCount(), kBigRows);
    QStringList firstLines;
    for (int r = 0; r < 11; ++r)
        firstLines << m_w->DBGrid1->model()->index(r, 2).data().toString();
    QCOMPARE(firstLines, (QStringList {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));

    // A new view comes in its own order.
    m_w->Button1->click();
    QCOMPARE(gridRows(), kLineCounts);
    QCOMPARE(m_w->DBGrid1->horizontalHeader()->sortIndicatorSection(), -1);
}

// ---------------------------------------------------------------- filter

void TestGrid::filterNarrowsRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("any case") << "dateutl" << QStringList {"DATEUTL", "DATEUTL", "dateutl"};
    // ("OLD" alone would also keep the rows whose Folder names old/.)
    QTest::newRow("part of a name") << "OLDR" << QStringList {"OLDREC", "OLDREC"};
    QTest::newRow("a number column") << "8" << QStringList {"CUSTREC"};
    QTest::newRow("another column") << "program" << QStringList {"PROG1", "prog2", "NOCALL"};
    QTest::newRow("nothing") << "zz" << QStringList {};
}

void TestGrid::filterNarrowsRows()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    m_w->Button1->click();
    QCOMPARE(m_w->lblRows->text(), QStringLiteral("9 rows"));
    // Ctrl+F reaches the filter box from anywhere in the window.
    m_w->ComboPco->setFocus();
    QTest::keyClick(m_w.get(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), m_w->edtFilter);
    QTest::keyClicks(QApplication::focusWidget(), text);
    QCOMPARE(firstCells(gridRows()), names);
    QCOMPARE(m_w->lblRows->text(), QStringLiteral("%1 of 9 rows").arg(names.size()));
    // A new view keeps the filter.
    m_w->Button1->click();
    QCOMPARE(firstCells(gridRows()), names);
    m_w->edtFilter->clear();
    QCOMPARE(gridRows(), kLineCounts);
    QCOMPARE(m_w->lblRows->text(), QStringLiteral("9 rows"));
}

void TestGrid::filteredSortedExport()
{
    m_w->Button1->click();
    QTest::keyClicks(m_w->edtFilter, QStringLiteral("DATEUTL"));
    clickHeader(1); // total_lines, ascending
    const QString target = m_fixture.home().filePath(QStringLiteral("filtered.csv"));
    m_dialogs->saveAnswer = target;
    m_w->actExportCsv->trigger();
    QCOMPARE(m_dialogs->take(), QStringList {"save:Line_counts.csv"});
    QCOMPARE(QString::fromUtf8(readFile(target)),
             QStringLiteral("filename,total_lines,code_lines,comment_lines,blank_lines,type\r\n"
                            "dateutl,1,1,0,0,copybook\r\nDATEUTL,3,2,1,0,copybook\r\nDATEUTL,4,3,0,1,copybook\r\n"));
    QCOMPARE(status(), QStringLiteral("3 rows exported to ") + target);
}

// ---------------------------------------------------------------- copy

void TestGrid::copySelection()
{
    pick(m_w->ComboPco, QStringLiteral("PROG1"));
    QCOMPARE(gridRows(), kCopybooksOfProg1);
    QTableView *g = m_w->DBGrid1;
    g->setFocus();
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(0, 1)).center());
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      g->visualRect(g->model()->index(2, 1)).center());
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral(
                 "program\tcopybook\tcodeline\tcopy_type\nPROG1\tCUSTREC\t3\tCOPY\nPROG1\tDATEUTL\t5\tCOPY\n"));
    QCOMPARE(status(), QStringLiteral("2 rows copied"));

    // Columns in their on-screen order; a count under its caption; the
    // context menu offers the same.
    m_w->btnDuplCpy->click();
    g->horizontalHeader()->moveSection(1, 0);
    g->selectAll();
    QVERIFY(m_w->GridMenu->actions().contains(m_w->actCopy));
    m_w->actCopy->trigger();
    // Both names are held in several folders: the Folder column comes along.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("count\tcopybooks\tFolder\n3\tDATEUTL\tlib; lib2; old\n2\tOLDREC\tlib; old\n"));

    // Numbers plain, whatever the locale shows.
    g->horizontalHeader()->moveSection(0, 1);
    pick(m_w->ComboPco, QStringLiteral("BIG"));
    g->clearSelection();
    g->selectionModel()->select(g->model()->index(199, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(g->model()->index(199, 2).data().toString(), QStringLiteral("200"));
    clickHeader(2);
    clickHeader(2); // descending: 10,000 first
    g->clearSelection();
    g->selectionModel()->select(g->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(g->model()->index(0, 2).data().toString(), QStringLiteral("10,000"));
    m_w->actCopy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("program\tcopybook\tcodeline\tcopy_type\nBIG\tCPY10000\t10000\tCOPY\n"));
}

// ---------------------------------------------------------------- export

void TestGrid::exportEqualsCommandLine_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("cli");
    QTest::addColumn<bool>("json");
    QTest::addColumn<QString>("preset");
    QTest::newRow("copybooks of PROG1, CSV")
        << "combo:ComboPco:PROG1" << QStringList {"copybooks-of", "PROG1"} << false << "Copybooks_of_program_PROG1.csv";
    QTest::newRow("callers of SUBA, JSON")
        << "combo:ComboSub:SUBA" << QStringList {"callers-of", "SUBA"} << true << "Callers_of_subprogram_SUBA.json";
    QTest::newRow("duplicate copybooks, JSON")
        << "button:btnDuplCpy" << QStringList {"duplicate-copybooks"} << true << "Duplicate_copybooks.json";
    QTest::newRow("line counts, CSV") << "button:Button1" << QStringList {"line-counts"} << false << "Line_counts.csv";
    // Read as the grid scrolls: the export reads the rest first.
    QTest::newRow("10,000 rows, CSV") << "combo:ComboPco:BIG" << QStringList {"copybooks-of", "BIG"} << false
                                      << "Copybooks_of_program_BIG.csv";
}

void TestGrid::exportEqualsCommandLine()
{
    QFETCH(QString, action);
    QFETCH(QStringList, cli);
    QFETCH(bool, json);
    QFETCH(QString, preset);
    runAction(action);
    const QString target = m_fixture.home().filePath(QStringLiteral("export"));
    QFile::remove(target);
    m_dialogs->saveAnswer = target;
    if (json)
        m_w->actExportJson->trigger();
    else
        QTest::keyClick(m_w.get(), Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(m_dialogs->take(), QStringList {"save:" + preset});
    const QString expected = cliReport(cli + QStringList {"--format", json ? "json" : "csv"});
    QVERIFY(expected.size() > 40);
    QCOMPARE(QString::fromUtf8(readFile(target)), expected);

    // Cancelled: nothing written.
    QFile::remove(target);
    m_dialogs->saveAnswer.reset();
    m_w->actExportCsv->trigger();
    QVERIFY(!QFile::exists(target));
}

// ---------------------------------------------------------------- to the source

void TestGrid::rowOpensSource_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("enter"); // Enter instead of a double click
    QTest::addColumn<QStringList>("files"); // below the tree
    QTest::addColumn<int>("line"); // 0: none named
    QTest::newRow("program at its line") << "combo:ComboPco:PROG1"
                                         << "PROG1|DATEUTL|5|COPY" << 0 << false << QStringList {"PROG1.CBL"} << 5;
    QTest::newRow("line cell opens the program") << "combo:ComboSub:SUBB"
                                                 << "prog2|SUBB|4" << 2 << true << QStringList {"batch/prog2.cbl"} << 4;
    QTest::newRow("copybook with three files")
        << "combo:ComboPco:PROG1"
        << "PROG1|DATEUTL|5|COPY" << 1 << true << QStringList {"lib/DATEUTL.cpy", "lib2/DATEUTL.cpy", "old/dateutl.CPY"}
        << 0;
    QTest::newRow("line counts name a copybook")
        << "button:Button1"
        << "CUSTREC|8|4|2|2|copybook" << 0 << false << QStringList {"lib/CUSTREC.cpy"} << 0;
    QTest::newRow("unused copybook") << "button:btnNotUsed"
                                     << "OLDREC" << 0 << false << QStringList {"lib/OLDREC.cpy", "old/OLDREC.cpy"} << 0;
}

void TestGrid::rowOpensSource()
{
    QFETCH(QString, action);
    QFETCH(QString, row);
    QFETCH(int, column);
    QFETCH(bool, enter);
    QFETCH(QStringList, files);
    QFETCH(int, line);
    runAction(action);
    const int r = gridRow(row);
    QVERIFY2(r >= 0, qPrintable(gridRows().join('\n')));
    QTableView *g = m_w->DBGrid1;
    const QModelIndex cell = g->model()->index(r, column);
    g->setFocus();
    g->setCurrentIndex(cell);
    if (enter) {
        QTest::keyClick(g, Qt::Key_Return);
    } else {
        // A double click, as the platform delivers it: a click, then the
        // second press as a double click.
        const QPoint at = g->visualRect(cell).center();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
    }

    SourceViewer *v = m_w->sourceViewer();
    QVERIFY(v);
    QVERIFY(v->isVisible());
    QStringList expected;
    for (const QString &f : files)
        expected << m_tree + QLatin1Char('/') + f;
    QCOMPARE(v->choices(), expected);
    QCOMPARE(v->currentPath(), expected.first());
    QCOMPARE(v->cbxFile->isEnabled(), files.size() > 1);
    QCOMPARE(v->highlightedLine(), line);
    QCOMPARE(v->currentLine(), qMax(1, line));
    const QString firstFile = QString::fromLatin1(readFile(expected.first()));
    QCOMPARE(v->text() + QLatin1Char('\n'), firstFile);
    if (line > 0)
        QCOMPARE(v->memSource->textCursor().block().text(), firstFile.split('\n').at(line - 1));

    // Another of the files, chosen in the list.
    if (files.size() > 1) {
        v->cbxFile->setCurrentIndex(1);
        emit v->cbxFile->activated(1);
        QCOMPARE(v->currentPath(), expected.at(1));
        QCOMPARE(v->text() + QLatin1Char('\n'), QString::fromLatin1(readFile(expected.at(1))));
    }
}

void TestGrid::nameTooltipAndPathColumn()
{
    pick(m_w->ComboPco, QStringLiteral("PROG1"));
    const QAbstractItemModel *m = m_w->DBGrid1->model();
    const int r = gridRow(QStringLiteral("PROG1|DATEUTL|5|COPY"));
    QVERIFY(r >= 0);
    QCOMPARE(m->index(r, 1).data(Qt::ToolTipRole).toString(),
             QStringList({m_tree + "/lib/DATEUTL.cpy", m_tree + "/lib2/DATEUTL.cpy", m_tree + "/old/dateutl.CPY"})
                 .join('\n'));
    QCOMPARE(m->index(r, 0).data(Qt::ToolTipRole).toString(), m_tree + "/PROG1.CBL");
    QVERIFY(m->index(r, 2).data(Qt::ToolTipRole).isNull()); // a line number names no file

    // A subprogram no file is named after: nothing to open, and said so.
    pick(m_w->ComboSub, QStringLiteral("SUBA"));
    QVERIFY(m->index(0, 1).data(Qt::ToolTipRole).isNull());
    m_w->DBGrid1->setCurrentIndex(m->index(0, 1));
    emit m_w->DBGrid1->activated(m->index(0, 1));
    QVERIFY(!m_w->sourceViewer());
    QCOMPARE(status(), QStringLiteral("No source file of SUBA is known: it was not found by the last rebuild."));

    // The Path column: switched on, kept for the next view, switched off.
    m_w->actShowPaths->trigger();
    QCOMPARE(gridColumns(), (QStringList {"program", "subroutine", "codeline", "Path"}));
    QCOMPARE(m->index(0, 3).data().toString(), m_tree + "/PROG1.CBL");
    m_w->btnNotUsed->click();
    QCOMPARE(gridRows(), (QStringList {"OLDREC|" + m_tree + "/lib/OLDREC.cpy; " + m_tree + "/old/OLDREC.cpy",
                                       "OLDREC|" + m_tree + "/lib/OLDREC.cpy; " + m_tree + "/old/OLDREC.cpy"}));
    m_w->actShowPaths->trigger();
    QCOMPARE(gridColumns(), kUnusedColumns);
}

void TestGrid::folderColumnTellsCopiesApart()
{
    // DATEUTL is in lib/, lib2/ and old/ (as dateutl), OLDREC in lib/ and
    // old/: the line counts name them three and two times.
    m_w->Button1->click();
    const QAbstractItemModel *m = m_w->DBGrid1->model();
    QCOMPARE(shownColumns(*m, true).last(), QStringLiteral("Folder"));
    QStringList folders;
    for (const QString &row : shownRows(*m, true))
        folders << row.section(QLatin1Char('|'), 0, 0) + QLatin1Char(':') + row.section(QLatin1Char('|'), -1);
    folders.sort();
    QCOMPARE(folders, (QStringList {"CUSTREC:lib", "DATEUTL:lib; lib2; old", "DATEUTL:lib; lib2; old", "NOCALL:.",
                                    "OLDREC:lib; old", "OLDREC:lib; old", "PROG1:.", "dateutl:lib; lib2; old",
                                    "prog2:batch"}));
    QVERIFY2(m_w->lblViewTitle->text().contains(QStringLiteral("2 names held in several folders")),
             qPrintable(m_w->lblViewTitle->text()));
    // The exports keep the view's own columns, as the command line gives them.
    QVERIFY(!m_w->currentView().result().columns.contains(QStringLiteral("Folder")));

    // A view whose names are each one file's has no Folder column.
    m_w->ComboPSub->setEditText(QStringLiteral("prog2"));
    QVERIFY(!shownColumns(*m, true).contains(QStringLiteral("Folder")));
    QVERIFY2(!m_w->lblViewTitle->text().contains(QStringLiteral("several folders")),
             qPrintable(m_w->lblViewTitle->text()));
}

void TestGrid::viewerShowsAnyBytesAndCapsHugeFiles()
{
    // Latin-1 bytes, UTF-8 and a NUL, each on a line of its own.
    const QString mixed = m_fixture.home().filePath(QStringLiteral("bytes/MIXED.cbl"));
    static const char bytes[] =
        "      * caf\xE9\n      * \xC3\xBC"
        "ber\r\n       DISPLAY 'A\0B'.\n";
    QVERIFY(writeFile(mixed, QByteArray(bytes, sizeof bytes - 1)));
    SourceViewer v;
    v.showFiles(QStringLiteral("MIXED"), {{QStringLiteral("MIXED"), mixed, grid::SourceKind::Program}}, 2);
    QCOMPARE(v.text(), QString::fromUtf8("      * caf\u00E9\n      * \u00FCber\n       DISPLAY 'A") + QChar(0) +
                           QStringLiteral("B'."));
    QCOMPARE(v.highlightedLine(), 2);
    QVERIFY(v.lblNote->isHidden());

    // A file longer than the viewer shows: its start, and a note.
    const QString huge = m_fixture.home().filePath(QStringLiteral("bytes/HUGE.cbl"));
    QVERIFY(writeFile(huge, QByteArray("       MOVE A TO B.\n").repeated(SourceViewer::kMaxShownLines + 10)));
    v.showFiles(QStringLiteral("HUGE"), {{QStringLiteral("HUGE"), huge, grid::SourceKind::Program}}, 1);
    QCOMPARE(v.memSource->blockCount(), SourceViewer::kMaxShownLines);
    QVERIFY(!v.lblNote->isHidden());
    QVERIFY2(v.lblNote->text().contains(huge) && v.lblNote->text().contains(QStringLiteral("200,000")),
             qPrintable(v.lblNote->text()));

    // A file gone since the rebuild is named.
    const QString gone = m_fixture.home().filePath(QStringLiteral("bytes/GONE.cbl"));
    v.showFiles(QStringLiteral("GONE"), {{QStringLiteral("GONE"), gone, grid::SourceKind::Program}}, 3);
    QCOMPARE(v.text(), QString());
    QVERIFY2(v.lblNote->text().contains(gone), qPrintable(v.lblNote->text()));
}

void TestGrid::viewerFindAndGoToLine()
{
    pick(m_w->ComboPco, QStringLiteral("PROG1"));
    QTableView *g = m_w->DBGrid1;
    const QModelIndex cell = g->model()->index(0, 0);
    emit g->activated(cell);
    SourceViewer *v = m_w->sourceViewer();
    QVERIFY(v);
    QCOMPARE(v->currentLine(), 3); // PROG1|CUSTREC|3
    QVERIFY(QTest::qWaitForWindowExposed(v));
    v->activateWindow();
    v->memSource->setFocus();

    QTest::keyClick(v->memSource, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), v->edtFind);
    QTest::keyClicks(v->edtFind, QStringLiteral("call"));
    QTest::keyClick(v->edtFind, Qt::Key_Return);
    QCOMPARE(v->currentLine(), 7);
    QCOMPARE(v->edtLine->text(), QStringLiteral("7")); // Line follows Find
    // The last hit: round to the first again (line 7 is the only CALL).
    QTest::keyClick(v->edtFind, Qt::Key_Return);
    QCOMPARE(v->currentLine(), 7);
    QVERIFY(!v->findNext(QStringLiteral("no such text")));
    QCOMPARE(v->currentLine(), 7);

    QTest::keyClick(v->memSource, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), v->edtLine);
    QTest::keyClicks(v->edtLine, QStringLiteral("6"));
    QTest::keyClick(v->edtLine, Qt::Key_Return);
    QCOMPARE(v->currentLine(), 6);
    QVERIFY(v->memSource->textCursor().block().text().contains(QStringLiteral("EXEC SQL INCLUDE SQLCA")));
    // The line the row named stays marked.
    QCOMPARE(v->highlightedLine(), 3);
    // Line numbers stand in a margin of their own.
    QVERIFY(v->memSource->viewport()->geometry().left() > v->memSource->fontMetrics().horizontalAdvance(QStringLiteral("99")));

    // Enter (or a double click) on a COPY statement opens the copybook;
    // elsewhere it does nothing.
    QVERIFY(!v->openCopybookAtCursor());
    v->goToLine(3); // COPY CUSTREC.
    QTest::keyClick(v->memSource, Qt::Key_Return);
    QVERIFY2(v->currentPath().endsWith(QStringLiteral("/lib/CUSTREC.cpy")), qPrintable(v->currentPath()));
    QVERIFY(v->text().contains(QStringLiteral("01 CUST-REC.")));
}

// ---------------------------------------------------------------- printing

void TestGrid::printedListing()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    pick(m_w->ComboPco, QStringLiteral("PROG1"));
    m_dialogs->pdfPath = m_fixture.home().filePath(QStringLiteral("prog1.pdf"));
    m_w->btnPrint->click();
    QString text = pdfText(m_dialogs->pdfPath);
    QStringList lines = text.split(QLatin1Char('\n'));
    QVERIFY2(lines.first().trimmed() == QStringLiteral("Copybooks of program PROG1"), qPrintable(text));
    QVERIFY2(text.contains(
                 QRegularExpression(QStringLiteral("\\n\\s*program\\s+copybook\\s+codeline\\s+copy_type\\s*\\n"))),
             qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression(today + QStringLiteral("\\s+page 1 of 1"))), qPrintable(text));
    QCOMPARE(text.count(QLatin1Char('\f')), 1);

    // Many pages, sorted and in the grid's column order: every page has the
    // title, the headings and its number.
    pick(m_w->ComboPco, QStringLiteral("BIG"));
    clickHeader(2);
    clickHeader(2);
    m_w->DBGrid1->horizontalHeader()->moveSection(3, 0);
    m_w->DBGrid1->setCurrentIndex(m_w->DBGrid1->model()->index(5, 1));
    m_dialogs->pdfPath = m_fixture.home().filePath(QStringLiteral("big.pdf"));
    m_w->btnPrint->click();
    text = pdfText(m_dialogs->pdfPath);
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    const int n = int(pages.size());
    QVERIFY2(n > 10, qPrintable(QString::number(n)));
    for (int p = 0; p < n; ++p) {
        const QString &page = pages.at(p);
        QVERIFY2(page.contains(QStringLiteral("Copybooks of program BIG")), qPrintable(page));
        QVERIFY2(page.contains(QRegularExpression(QStringLiteral("copy_type\\s+program\\s+copybook\\s+codeline"))),
                 qPrintable(page));
        QVERIFY2(page.contains(QStringLiteral("page %1 of %2").arg(p + 1).arg(n)), qPrintable(page));
    }
    // Numbers right-aligned and with separators, the largest first.
    QVERIFY2(pages.first().contains(QRegularExpression(QStringLiteral("COPY\\s+BIG\\s+CPY10000\\s+10,000\\s*\\n"))),
             qPrintable(pages.first()));
    QVERIFY(pages.first().indexOf(QStringLiteral("CPY10000")) < pages.first().indexOf(QStringLiteral("CPY09999")));
    QVERIFY(pages.last().contains(QStringLiteral("CPY00001")));
    QCOMPARE(m_w->DBGrid1->currentIndex().row(), 5);

    // The filter prints what it leaves.
    QTest::keyClicks(m_w->edtFilter, QStringLiteral("CPY0999"));
    QCOMPARE(m_w->lblRows->text(), QStringLiteral("10 of 10,000 rows"));
    m_w->btnPrint->click();
    text = pdfText(m_dialogs->pdfPath);
    QVERIFY2(text.contains(QStringLiteral("page 1 of 1")), qPrintable(text));
    QCOMPARE(text.count(QStringLiteral("CPY0999")), 10);
    QVERIFY(!text.contains(QStringLiteral("CPY10000")));
}

void TestGrid::printPreview()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    m_w->actPrintPreview->trigger();
    QCOMPARE(m_dialogs->take(), QStringList {}); // nothing shown yet
    m_w->btnDuplCpy->click();
    m_dialogs->previewPdfPath = m_fixture.home().filePath(QStringLiteral("preview.pdf"));
    m_w->actPrintPreview->trigger();
    QCOMPARE(m_dialogs->take(), QStringList {"preview"});
    const QString text = pdfText(m_dialogs->previewPdfPath);
    QVERIFY2(text.contains(QStringLiteral("Duplicate copybooks")), qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("copybooks\\s+count\\s+Folder\\s*\\n"))), qPrintable(text));
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("DATEUTL\\s+3\\s+lib; lib2; old\\s*\\n"))), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("page 1 of 1")), qPrintable(text));
}

// ---------------------------------------------------------------- lazy reading


void TestGrid::halfReadViewLeavesTheFileToAnotherRebuild()
{
    // The name lists are read out between events first (in moments).
    QTRY_VERIFY(m_w->nameListsComplete());
    // A long view open and half scrolled, as a window is left overnight.
    QAbstractItemModel *m = m_w->DBGrid1->model();
    pick(m_w->ComboPco, QStringLiteral("BIG"));
    while (m->rowCount() < kBigRows / 2 && m->canFetchMore({}))
        m->fetchMore({});
    const int shown = m->rowCount();
    QVERIFY2(shown >= kBigRows / 2 && shown < kBigRows, qPrintable(QString::number(shown)));
    QVERIFY(!m_w->currentView().isComplete());
    // The rows come in the view's order across the pages, none twice.
    for (int r = 0; r < shown; ++r)
        QCOMPARE(m->index(r, 1).data().toString(), bigCopybook(r + 1));

    // The nightly job rebuilds the same file meanwhile, from another process.
    const CliRun run = runCli({QStringLiteral("rebuild"), m_tree, QStringLiteral("--db"), m_windowDb});
    QVERIFY2(run.code == 0, qPrintable(run.err));

    // Scrolling on gives no row of the new rebuild after those of the old,
    // and says why.
    m->fetchMore({});
    QCOMPARE(m->rowCount(), shown);
    QVERIFY(!m->canFetchMore({}));
    QVERIFY2(status().contains(QStringLiteral("rebuilt by another program")), qPrintable(status()));
}

void TestGrid::largeViewIsReadAsTheGridScrolls()
{
    QAbstractItemModel *m = m_w->DBGrid1->model();
    pick(m_w->ComboPco, QStringLiteral("BIG"));
    const int first = m->rowCount();
    QVERIFY2(first > 0 && first < kBigRows, qPrintable(QString::number(first)));
    QVERIFY(!m_w->currentView().isComplete());
    // The counts tell of every row all the same.
    QCOMPARE(status(), QStringLiteral("10000 rows selected"));
    QCOMPARE(m_w->lblRows->text(), QStringLiteral("10,000 rows"));
    QCOMPARE(m->index(first - 1, 2).data().toString(), QLocale().toString(first));

    QVERIFY(m->canFetchMore({}));
    m->fetchMore({});
    QCOMPARE(m->rowCount(), 2 * first);
    m_w->DBGrid1->scrollToBottom();
    QApplication::processEvents();
    QVERIFY(m->rowCount() > 2 * first);
    QVERIFY(m->rowCount() < kBigRows);

    // A sort reads the rest, and the database is then free for a writer.
    clickHeader(1);
    QCOMPARE(m->rowCount(), kBigRows);
    QVERIFY(m_w->currentView().isComplete());
    QCOMPARE(m->index(kBigRows - 1, 1).data().toString(), bigCopybook(kBigRows));
    QCOMPARE(m->index(kBigRows - 1, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
             Qt::AlignRight);
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        other.setDatabaseName(m_windowDb);
        other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        QVERIFY(other.open());
        QSqlQuery q(other);
        QVERIFY2(q.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("COMMIT")));
        q = QSqlQuery();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));

    // A filter too reads every row of a new view.
    m_w->ComboPco->setEditText(QString());
    QTest::keyClicks(m_w->edtFilter, QStringLiteral("CPY09"));
    pick(m_w->ComboPco, QStringLiteral("BIG"));
    QCOMPARE(m->rowCount(), 1000);
    QCOMPARE(m_w->lblRows->text(), QStringLiteral("1,000 of 10,000 rows"));
}

void TestGrid::rebuildWhileAViewIsPartlyRead()
{
    // A disconnect with a view partly read: the query ends before the
    // connection.
    pick(m_w->ComboPco, QStringLiteral("BIG"));
    QVERIFY(!m_w->currentView().isComplete());
    m_w->btnDisconnect->click();
    QVERIFY(!m_w->isConnected());
    m_w->btnConnect->click();
    QVERIFY(m_w->isConnected());

    // A rebuild drops the tables the view reads.
    pick(m_w->ComboPco, QString());
    pick(m_w->ComboPco, QStringLiteral("BIG"));
    QVERIFY(!m_w->currentView().isComplete());
    m_w->PageControl1->setCurrentIndex(0);
    m_w->DirectoryEdit1->setText(m_tree);
    m_w->btnFind->click();
    m_w->btnAnalyze->click();
    QVERIFY(!m_w->isBusy());
    QVERIFY2(m_w->lblRebuildState->isHidden(), qPrintable(m_dialogs->shown.join('\n')));
    // The rebuild replaced the tables: BIG is gone.
    m_w->PageControl1->setCurrentIndex(1);
    pick(m_w->ComboPco, QStringLiteral("BIG"));
    QCOMPARE(m_w->DBGrid1->model()->rowCount(), 0);
    pick(m_w->ComboPco, QStringLiteral("PROG1"));
    QCOMPARE(gridRows(), kCopybooksOfProg1);
}

QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
