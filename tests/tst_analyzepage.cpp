// The Analyze page of the real window, driven by Qt Test on a database
// rebuilt from the report tree; the rows are worked out by hand next to the
// tree in ReportFixture.h. The same reports from trellant-cli are in tst_cli.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>

#include <memory>

#include "DbPeek.h"
#include "PipelineSupport.h"
#include "ReportFixture.h"
#include "ScriptedDialogs.h"
#include "TempHome.h"
#include "TestFiles.h"
#include "WindowFixture.h"
#include "app/Unit1.h"
#include "app/Widgets.h"
#include "inventory/SourceInventory.h"

using namespace testsupport;
using namespace testsupport::fixture;
using namespace trellant;

namespace {

QStringList items(const QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// A row's values in order on one line of the text, apart from the padding.
bool holdsRow(const QString &text, const QString &row)
{
    QStringList parts;
    for (const QString &cell : row.split(QLatin1Char('|')))
        parts << QRegularExpression::escape(cell);
    // Both ends are anchored to line breaks or the ends of the text, so the row must fill its
    // line: "PROG1|X|3" matches "  PROG1   X  3 " but not a line with one more value after the 3.
    // The cells are escaped above because a name or heading may hold characters with a meaning in
    // a pattern.
    const QRegularExpression re(QStringLiteral("(^|\\n)[ \\t]*") + parts.join(QStringLiteral("[ \\t]+")) +
                                QStringLiteral("[ \\t]*(\\n|$)"));
    return text.contains(re);
}

} // namespace

// Drives one real window per test against a private copy of a database that is built once.
// initTestCase rebuilds that database from the report tree; init copies it to where the window
// looks, opens the window, connects and goes to the Analyze page; cleanup closes it and fails the
// test if an error was shown. Qt Test runs init and cleanup around each data row too, so rows
// cannot affect each other through the database or the window. Tests read results through
// gridRows, gridColumns, status and labels.
class TestAnalyzePage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showingThePageFillsTheNameLists();
    void longNameListsComeInParts();
    void typingRunsTheViewForEveryKeystroke();
    void arrowKeysRunTheViewOnceTheyRest();
    void pickingAName_data();
    void pickingAName();
    void everyCallChoice_data();
    void everyCallChoice();
    void columnWidths_data();
    void columnWidths();
    void reportButtons_data();
    void reportButtons();
    void lineCounter();
    void lineCounterNeedsCountedRebuild();
    void printWithoutView();
    void printView_data();
    void printView();
    void printCancelled();

private:
    QStringList gridRows() const;
    QStringList gridColumns() const;
    QString status() const { return m_w->StatusBar1->currentMessage(); }
    QStringList labels() const;
    void typeInto(QComboBox *combo, const QString &text);

    testsupport::WindowFixture m_fixture; // nothing of the user's own data or settings may be touched
    QString m_tree;
    // m_counted is the master built with counted lines, which the tests leave alone; m_windowDb is
    // the path of the copy the window opens, and tests may change that file because init replaces
    // it.
    QString m_counted, m_windowDb;
    SourceLists m_lists;
    // Declared before m_w, so that it is destroyed after the window, which holds a pointer to it.
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TForm1> m_w;
};

void TestAnalyzePage::initTestCase()
{
    // The home has to exist first: the fixture's path functions dereference it. A failed check
    // here leaves the function, and Qt Test then runs none of the tests.
    QVERIFY(m_fixture.startHome().isValid());
    m_tree = m_fixture.home().filePath(QStringLiteral("src"));
    QVERIFY(writeReportTree(m_tree));
    m_lists = FindSourceFiles(m_tree);
    QCOMPARE(m_lists.programs().size(), kProgramFiles);
    QCOMPARE(m_lists.copybooks().size(), kCopybookFiles);
    m_counted = m_fixture.home().filePath(QStringLiteral("counted.db"));
    // An empty list is the good result; anything else rebuildInto returns is printed by the
    // comparison and stops the run before a test works on a bad database.
    QCOMPARE(rebuildInto(m_counted, m_lists.programs(), m_lists.copybooks(), true), QStringList());
    // The window keeps its file in the data folder named after the executable.
    m_windowDb = m_fixture.dbPath();
}

void TestAnalyzePage::init()
{
    // The file is replaced while no window is open: cleanup has already destroyed the one from the
    // test before.
    QVERIFY(m_fixture.placeDatabase(m_counted));
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_w = m_fixture.openWindow(*m_dialogs);
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    // Connecting comes before the page change, because showing the page fills the name lists from
    // the database.
    m_w->btnConnect->click();
    QVERIFY(m_w->isConnected());
    m_w->PageControl1->setCurrentIndex(1);
    QCOMPARE(m_w->PageControl1->currentIndex(), 1);
}

void TestAnalyzePage::cleanup()
{
    // The pattern takes in both "error:" and "errorbox:" entries. They are copied out here because
    // the dialogs that hold them are destroyed two lines below.
    const QStringList errors = m_dialogs->shown.filter(QRegularExpression(QStringLiteral("^error")));
    m_w.reset();
    m_dialogs.reset();
    // Checked last: a failing QVERIFY2 returns at once and would otherwise leave the window open
    // for the next test.
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
}

QStringList TestAnalyzePage::gridRows() const
{
    return shownRows(*m_w->DBGrid1->model());
}

QStringList TestAnalyzePage::gridColumns() const
{
    return shownColumns(*m_w->DBGrid1->model());
}

QStringList TestAnalyzePage::labels() const
{
    // The order is total, code, comment, blank, first for programs, then copybooks, then both
    // together. lineCounter compares by position and builds its expected list in the same order,
    // so the two must change together.
    QStringList out;
    for (const QLabel *l :
         {m_w->lblTotP, m_w->lblCodeP, m_w->lblCommentP, m_w->lblBlankP, m_w->lblTotC, m_w->lblCodeC, m_w->lblCommentC,
          m_w->lblBlankC, m_w->lblTotA, m_w->lblCodeA, m_w->lblCommentA, m_w->lblBlankA})
        out << l->text();
    return out;
}

void TestAnalyzePage::typeInto(QComboBox *combo, const QString &text)
{
    // The keys go to the line edit one at a time, so each character is a separate change of the
    // text. They go in at the cursor: "pro" followed by a second call with "g1" gives "prog1". The
    // combo must be editable, or lineEdit() is null.
    QTest::keyClicks(combo->lineEdit(), text);
}

void TestAnalyzePage::showingThePageFillsTheNameLists()
{
    const QStringList &pco = kProgramsWithIncludes, &cpy = kIncludedCopybooks, &psub = kProgramsWithCalls,
                      &sub = kSubprograms;
    QCOMPARE(items(m_w->ComboPco), pco);
    QCOMPARE(items(m_w->ComboCpy), cpy);
    QCOMPARE(items(m_w->ComboPSub), psub);
    QCOMPARE(items(m_w->ComboSub), sub);
    // Filling the four lists opens no view, so the grid has nothing to show until the user asks
    // for something.
    QVERIFY(!m_w->currentView().isOpen());

    // A typed name survives showing the page again, and the lists are
    // filled afresh, not added to.
    typeInto(m_w->ComboCpy, QStringLiteral("dateutl"));
    // Leaves an open view with two rows and its status message behind, so that the checks after
    // the page change can tell what was closed and what was kept.
    m_w->btnDuplCpy->click();
    QCOMPARE(status(), QStringLiteral("2 rows selected"));
    QVERIFY(m_w->currentView().isOpen());
    m_w->PageControl1->setCurrentIndex(0);
    m_w->PageControl1->setCurrentIndex(1);
    QCOMPARE(items(m_w->ComboPco), pco);
    QCOMPARE(items(m_w->ComboCpy), cpy);
    QCOMPARE(items(m_w->ComboPSub), psub);
    QCOMPARE(items(m_w->ComboSub), sub);
    QCOMPARE(m_w->ComboCpy->currentText(), QStringLiteral("dateutl"));

    // The grid does not follow the list queries: it is emptied, and the
    // status still tells about the last view.
    QVERIFY(!m_w->currentView().isOpen());
    QCOMPARE(m_w->DBGrid1->model()->rowCount(), 0);
    QCOMPARE(m_w->DBGrid1->model()->columnCount(), 0);
    QCOMPARE(status(), QStringLiteral("2 rows selected"));
}

void TestAnalyzePage::longNameListsComeInParts()
{
    // Twenty thousand more programs: the list shows its first names at once
    // and the rest between events, in the order of its statement.
    QStringList inserts {QStringLiteral("BEGIN")};
    // The number is padded to five digits, so 42 gives BIG00042 and all 20000 names differ. BEGIN
    // and COMMIT put the inserts into one transaction; otherwise SQLite would commit each row
    // separately, which is far slower.
    for (int i = 0; i < 20000; ++i)
        inserts << QStringLiteral("INSERT INTO coboltable VALUES ('BIG%1', 'CUSTREC', 1, 'COPY')").arg(i, 5, 10, QLatin1Char('0'));
    inserts << QStringLiteral("COMMIT");
    QString error;
    QVERIFY2(execSql(m_windowDb, inserts, &error), qPrintable(error));
    // The expected names come from the list's own statement, so the comparisons below cover the
    // order as well as the names.
    const QStringList all = sqlRows(m_windowDb, viewsql::kComboPco);
    QCOMPARE(all.size(), 20000 + kProgramsWithIncludes.size());

    // init filled the lists before the rows were added; leaving the page and coming back reads
    // them again.
    m_w->PageControl1->setCurrentIndex(0);
    m_w->PageControl1->setCurrentIndex(1);
    const int first = m_w->ComboPco->count();
    // Nothing has processed events since the page change, so the count is that of the first part:
    // more than none, fewer than all.
    QVERIFY2(first > 0 && first < all.size(), qPrintable(QString::number(first)));
    QCOMPARE(items(m_w->ComboPco), all.mid(0, first));
    // The window answers meanwhile: a view runs beside the list's statement.
    typeInto(m_w->ComboPco, QStringLiteral("prog1"));
    QCOMPARE(gridRows(), kCopybooksOfProg1);
    // QTRY_COMPARE keeps the event loop running until the count fits or its time is up, which lets
    // the remaining parts arrive.
    QTRY_COMPARE(m_w->ComboPco->count(), all.size());
    QCOMPARE(items(m_w->ComboPco), all);
    // The parts added later must not overwrite what was typed while the list was incomplete.
    QCOMPARE(m_w->ComboPco->currentText(), QStringLiteral("prog1"));

    // A rebuild while a list is still being read: the list's statement
    // ends first, or the old tables could not be dropped.
    m_w->PageControl1->setCurrentIndex(0);
    m_w->PageControl1->setCurrentIndex(1);
    // Makes sure that the list is still being read; if it were already complete, the rebuild below
    // would prove nothing about the open statement.
    QVERIFY(m_w->ComboPco->count() < all.size());
    m_w->PageControl1->setCurrentIndex(0);
    m_w->DirectoryEdit1->setText(m_tree);
    m_w->btnFind->click();
    // The scripted answer is no unless set, so a question during the rebuild would otherwise be
    // declined.
    m_dialogs->questionAnswer = true;
    m_w->btnAnalyze->click();
    // The added programs have no source in the tree, so a count of 0 shows that the table was
    // built anew. It is read straight after the click, with no wait for the rebuild.
    QCOMPARE(sqlRows(m_windowDb, QStringLiteral("select count(*) from coboltable where program like 'BIG%'")),
             QStringList {"0"});
    m_w->PageControl1->setCurrentIndex(1);
    // The list is short again and complete as soon as the page is shown.
    QCOMPARE(items(m_w->ComboPco), kProgramsWithIncludes);
}

void TestAnalyzePage::typingRunsTheViewForEveryKeystroke()
{
    // A run of a view resets the grid's model once, so the number of resets is the number of runs:
    // three after "pro", five after "g1".
    QSignalSpy runs(m_w->DBGrid1->model(), &QAbstractItemModel::modelReset);
    typeInto(m_w->ComboPco, QStringLiteral("pro"));
    QCOMPARE(runs.count(), 3);
    typeInto(m_w->ComboPco, QStringLiteral("g1"));
    QCOMPARE(runs.count(), 5);
    QCOMPARE(m_w->ComboPco->currentText(), QStringLiteral("prog1"));
    QCOMPARE(gridColumns(), kCopyColumns);
    // The name was typed in lower case and must find the rows of PROG1 all the same.
    QCOMPARE(gridRows(), kCopybooksOfProg1);
    QCOMPARE(status(), QStringLiteral("4 rows selected"));

    // Clearing the name runs the view once more and finds nothing.
    QTest::keyClick(m_w->ComboPco->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    // Selecting the text does not change it, so the Delete key alone adds a run and the count goes
    // from 5 to 6.
    QTest::keyClick(m_w->ComboPco->lineEdit(), Qt::Key_Delete);
    QCOMPARE(m_w->ComboPco->currentText(), QString());
    QCOMPARE(runs.count(), 6);
    // A view that finds nothing stays open with no rows, unlike the closed view after a page
    // change.
    QVERIFY(m_w->currentView().isOpen());
    QCOMPARE(gridRows(), QStringList {});
    QCOMPARE(status(), QStringLiteral("0 rows selected"));
}

void TestAnalyzePage::arrowKeysRunTheViewOnceTheyRest()
{
    QSignalSpy runs(m_w->DBGrid1->model(), &QAbstractItemModel::modelReset);
    QComboBox *box = m_w->ComboPco;
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Up);
    // Nothing is selected at the start, so the index goes from -1 to 0, to 1 and back to 0.
    QCOMPARE(box->currentText(), box->itemText(0));
    QCOMPARE(runs.count(), 0); // no query per step
    // The run comes later, from the event loop, and uses the name the keys ended on, as the title
    // below shows.
    QTRY_COMPARE(runs.count(), 1);
    QCOMPARE(m_w->currentViewTitle(), QStringLiteral("Copybooks of program %1").arg(box->itemText(0)));
    // Waits on to catch a late second run: three steps must give one run in all, not one now and
    // others afterwards.
    QTest::qWait(400);
    QCOMPARE(runs.count(), 1);
}

void TestAnalyzePage::pickingAName_data()
{
    // The combo column holds an object name, which the test looks up with findChild. An expected
    // message says "rows" even for a single one.
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("message");
    QTest::newRow("copybooks of lower-case prog2") << "ComboPco"
                                                   << "prog2" << kCopyColumns << kCopybooksOfProg2 << "1 rows selected";
    QTest::newRow("programs using CUSTREC") << "ComboCpy"
                                            << "CUSTREC" << kCopyColumns << kProgramsUsingCustrec << "3 rows selected";
    QTest::newRow("programs including SQLCA") << "ComboCpy"
                                              << "SQLCA" << kCopyColumns << kProgramsUsingSqlca << "1 rows selected";
    QTest::newRow("subprograms of prog2") << "ComboPSub"
                                          << "prog2" << kCallColumns << kSubprogramsOfProg2 << "2 rows selected";
    QTest::newRow("callers of SUBA") << "ComboSub"
                                     << "SUBA" << kCallColumns << kCallersOfSuba << "2 rows selected";
    QTest::newRow("callers of SUBB") << "ComboSub"
                                     << "SUBB" << kCallColumns << kCallersOfSubb << "1 rows selected";
}

void TestAnalyzePage::pickingAName()
{
    QFETCH(QString, combo);
    QFETCH(QString, name);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, rows);
    QFETCH(QString, message);
    auto *box = m_w->findChild<QComboBox *>(combo);
    QVERIFY(box);
    // The line rules' rows: the choice of every call is tested on its own.
    m_w->chkAnalyzeAllCalls->setChecked(false);
    // findText compares exactly, case included, so a data row must spell the name as the list
    // does; prog2 is in lower case there.
    const int index = box->findText(name);
    QVERIFY(index >= 0);
    // Setting the index from code runs the view before the call returns, so the grid can be read
    // without the wait the arrow keys need.
    box->setCurrentIndex(index);
    QCOMPARE(gridColumns(), columns);
    QCOMPARE(gridRows(), rows);
    QCOMPARE(status(), message);
}

void TestAnalyzePage::everyCallChoice_data()
{
    QTest::addColumn<bool>("every");
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("title");
    const QString lineRules = QStringLiteral(" (CALL literals only)");
    const QString all = QStringLiteral(" (all calls: CALL, LINK, XCTL, data names, copybooks)");
    QTest::newRow("every call of MAIN")
        << true << "ComboPSub"
        << "MAIN"
        << QStringList {"MAIN|SUBA|3|CALL|literal", "MAIN|LOGGER|4|CALL|literal", "MAIN|MENU|5|XCTL|literal",
                        "MAIN|ORDERS|7|CALL|value"}
        << "Subprograms of program MAIN" + all;
    QTest::newRow("line rules of MAIN") << false << "ComboPSub"
                                        << "MAIN" << QStringList {"MAIN|SUBA|3", "MAIN|WS-PGM|7"} << "Subprograms of program MAIN" + lineRules;
    QTest::newRow("callers of MENU, every call")
        << true << "ComboSub"
        << "MENU" << QStringList {"MAIN|MENU|5|XCTL|literal"} << "Callers of subprogram MENU" + all;
    // MENU is reached by XCTL alone, so the line rules find no caller and the view is empty.
    QTest::newRow("callers of MENU, line rules")
        << false << "ComboSub"
        << "MENU" << QStringList {} << "Callers of subprogram MENU" + lineRules;
}

void TestAnalyzePage::everyCallChoice()
{
    // A CALL in a copybook, a CICS XCTL and a CALL through a data name: the
    // line rules' table has none of them.
    QFETCH(bool, every);
    QFETCH(QString, combo);
    QFETCH(QString, name);
    QFETCH(QStringList, rows);
    QFETCH(QString, title);
    const QString tree = m_fixture.home().filePath(QStringLiteral("calls"));
    QVERIFY(writeLines(tree + "/MAIN.cbl",
                       {"       WORKING-STORAGE SECTION.", "       01 WS-PGM PIC X(8) VALUE 'ORDERS'.",
                        "           CALL 'SUBA'.", "           COPY LOGCALL.",
                        "           EXEC CICS XCTL PROGRAM('MENU') END-EXEC.", "      * by name",
                        "           CALL WS-PGM."}));
    QVERIFY(writeLines(tree + "/LOGCALL.cpy", {"           CALL 'LOGGER'."}));
    const SourceLists lists = FindSourceFiles(tree);
    // The window lets go of the file before rebuildInto writes to that same path, and connects
    // again to see the new content.
    m_w->btnDisconnect->click();
    QCOMPARE(rebuildInto(m_windowDb, lists.programs(), lists.copybooks(), false), QStringList());
    m_w->btnConnect->click();
    m_w->PageControl1->setCurrentIndex(1);
    // On by default where the database has the statement-level reading.
    QVERIFY(m_w->chkAnalyzeAllCalls->isChecked());

    auto *box = m_w->findChild<QComboBox *>(combo);
    QVERIFY(box);
    box->setEditText(name);
    // Setting the text has already run the view with the box checked. For the line rules the click
    // clears the box and must run the view again for the same name, without a new pick.
    if (!every)
        QTest::mouseClick(m_w->chkAnalyzeAllCalls, Qt::LeftButton); // the question is asked again
    QCOMPARE(m_w->chkAnalyzeAllCalls->isChecked(), every);
    QCOMPARE(gridRows(), rows);
    QCOMPARE(m_w->currentViewTitle(), title);
    QCOMPARE(m_w->lblViewTitle->text(), title);
}

void TestAnalyzePage::columnWidths_data()
{
    // The two copybook views widen their columns and the two call views do not.
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("widened");
    QTest::newRow("copybooks of a program") << "ComboPco"
                                            << "PROG1" << true;
    QTest::newRow("programs using a copybook") << "ComboCpy"
                                               << "DATEUTL" << true;
    QTest::newRow("subprograms of a program") << "ComboPSub"
                                              << "PROG1" << false;
    QTest::newRow("callers of a subprogram") << "ComboSub"
                                             << "SUBA" << false;
}

void TestAnalyzePage::columnWidths()
{
    QFETCH(QString, combo);
    QFETCH(QString, name);
    QFETCH(bool, widened);
    // Widen first, so that a view which must not widen cannot pass on
    // widths that happen to be left over.
    m_w->ComboPco->setCurrentIndex(m_w->ComboPco->findText(QStringLiteral("PROG1")));
    auto *box = m_w->findChild<QComboBox *>(combo);
    QVERIFY(box);
    // Clearing the selection makes the next line a real change. In the first data row PROG1 is
    // already selected in this combo, and setting the same index again would signal nothing and
    // run no view.
    box->setCurrentIndex(-1);
    box->setCurrentIndex(box->findText(name));
    QVERIFY(m_w->DBGrid1->model()->rowCount() > 0);
    const QFontMetrics fm(m_w->DBGrid1->font());
    const QStringList titles = gridColumns();
    // Keeps the loop below from passing on a grid with no columns.
    QVERIFY(titles.size() >= 3);
    for (int c = 0; c < titles.size(); ++c) {
        // A widened column is its title's width in the grid's font plus 150 pixels: a title 60
        // pixels wide gives 210. In the views that are not widened, no column may have that width.
        const int titleWidth = fm.horizontalAdvance(titles.at(c)) + 150;
        if (widened)
            QCOMPARE(m_w->DBGrid1->columnWidth(c), titleWidth);
        else
            QVERIFY2(m_w->DBGrid1->columnWidth(c) != titleWidth, qPrintable(titles.at(c)));
    }
}

void TestAnalyzePage::reportButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("Cpy not used") << "btnNotUsed" << kUnusedColumns << kUnusedCopybooks;
    // The grid's caption of the count is "count", not the SQL expression
    // the command line names the field after.
    QTest::newRow("Dupl Cpy") << "btnDuplCpy" << QStringList {kDuplicateColumns.first(), "count"}
                              << kDuplicateCopybooks;
}

void TestAnalyzePage::reportButtons()
{
    QFETCH(QString, button);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, rows);
    auto *b = m_w->findChild<QPushButton *>(button);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(gridColumns(), columns);
    QCOMPARE(gridRows(), rows);
    // Both reports find two rows, so the message is fixed here and not part of the data.
    QCOMPARE(status(), QStringLiteral("2 rows selected"));
    // The busy cursor has to be gone in both places, in the form's own setting and as the
    // application's override cursor.
    QCOMPARE(m_w->screenCursor(), TForm1::ScreenCursor::Default);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestAnalyzePage::lineCounter()
{
    // The labels start out empty, so the figures below can only come from the button.
    QVERIFY(labels().join(QString()).isEmpty());
    QTest::mouseClick(m_w->Button1, Qt::LeftButton);
    QCOMPARE(m_dialogs->shown, QStringList {});
    QStringList totals; // total, code, comment, blank of programs, copybooks, all
    // Flattens the three lists of figures into one, in the order labels() returns its texts.
    for (const QList<qint64> *figures : {&kProgramTotals, &kCopybookTotals, &kAllTotals}) {
        for (qint64 f : *figures)
            totals << QString::number(f);
    }
    QCOMPARE(labels(), totals);
    QCOMPARE(gridColumns(), kLineColumns);
    QCOMPARE(gridRows(), kLineCounts);
    QCOMPARE(status(), QStringLiteral("9 rows selected"));
    QCOMPARE(m_w->screenCursor(), TForm1::ScreenCursor::Default);
}

void TestAnalyzePage::lineCounterNeedsCountedRebuild()
{
    QTest::mouseClick(m_w->Button1, Qt::LeftButton);
    // Kept to show later that a refused count leaves the figures of the last good one in place.
    const QStringList before = labels();
    QCOMPARE(before.first(), QString::number(kProgramTotals.first()));

    // Rebuild through the window, this time without counting lines.
    m_w->DirectoryEdit1->setText(m_tree);
    m_w->btnFind->click();
    QCOMPARE(m_w->programCount(), 3);
    m_w->chkLines->setChecked(false);
    QVERIFY(m_w->btnAnalyze->isEnabled());
    // The click returns when the rebuild is over, which the isBusy check confirms.
    m_w->btnAnalyze->click();
    QVERIFY(!m_w->isBusy());
    // Drops what the rebuild showed, so that the comparison below sees the entries of the button
    // alone.
    m_dialogs->take();

    QTest::mouseClick(m_w->Button1, Qt::LeftButton);
    QCOMPARE(m_dialogs->shown, QStringList {"info:You have to Rebuild Database with count COBOL lines!"});
    QCOMPARE(labels(), before);
    // In place of the line counts the grid shows one COUNTX column with the single row 0.
    QCOMPARE(gridColumns(), QStringList {"COUNTX"});
    QCOMPARE(gridRows(), QStringList {"0"});
    QCOMPARE(m_w->screenCursor(), TForm1::ScreenCursor::Default);
}

void TestAnalyzePage::printWithoutView()
{
    // With a path set, the scripted print dialog would accept and print to it. That neither a
    // "print" entry nor a file turns up shows that the window stopped before asking.
    m_dialogs->pdfPath = m_fixture.home().filePath(QStringLiteral("nothing.pdf"));
    QTest::mouseClick(m_w->btnPrint, Qt::LeftButton);
    QVERIFY(!m_dialogs->shown.contains(QStringLiteral("print")));
    QVERIFY2(status().contains(QStringLiteral("Nothing to print")), qPrintable(status()));
    QVERIFY(!QFileInfo::exists(m_dialogs->pdfPath));
}

void TestAnalyzePage::printView_data()
{
    // An action is a verb and its argument: "type:prog1" types into ComboPco, "button:Button1"
    // clicks the button with that object name.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("title");
    QTest::newRow("copybooks of prog1") << "type:prog1" << kCopybooksOfProg1 << "Copybooks of program prog1";
    QTest::newRow("line counts") << "button:Button1" << kLineCounts << "Line counts";
    QTest::newRow("unused copybooks") << "button:btnNotUsed" << kUnusedCopybooks << "Copybooks not used";
}

void TestAnalyzePage::printView()
{
    QFETCH(QString, action);
    QFETCH(QStringList, rows);
    QFETCH(QString, title);
    // pdfText runs this program; without it the printed pages cannot be read back.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    // Takes all that follows the first colon, so "button:btnNotUsed" gives "btnNotUsed".
    const QString what = action.section(QLatin1Char(':'), 1);
    if (action.startsWith(QLatin1String("type:")))
        typeInto(m_w->ComboPco, what);
    else
        QTest::mouseClick(m_w->findChild<QPushButton *>(what), Qt::LeftButton);
    QCOMPARE(gridRows(), rows);

    QString texts[2];
    // The view is printed twice, since the first print must not use it up: the second has to hold
    // the same text.
    for (int i = 0; i < 2; ++i) {
        // Puts the user on the first row, which the check at the end of the loop expects to find
        // unchanged after printing.
        m_w->DBGrid1->setCurrentIndex(m_w->DBGrid1->model()->index(0, 0));
        // The data tag and the pass go into the name, as in "line counts-0.pdf" and "line
        // counts-1.pdf", so the second pass cannot read the first one's file.
        m_dialogs->pdfPath = m_fixture.home().filePath(QStringLiteral("%1-%2.pdf").arg(QTest::currentDataTag()).arg(i));
        m_dialogs->take();
        QTest::mouseClick(m_w->btnPrint, Qt::LeftButton);
        QCOMPARE(m_dialogs->shown, QStringList {"print"});
        QVERIFY(QFileInfo(m_dialogs->pdfPath).size() > 0);
        texts[i] = pdfText(m_dialogs->pdfPath);
        QCOMPARE(gridRows(), rows);
        // Printed as the grid shows them, a Folder column and all.
        for (const QString &row : shownRows(*m_w->DBGrid1->model(), true))
            QVERIFY2(holdsRow(texts[i], row), qPrintable(row + QLatin1String("\n---\n") + texts[i]));
        // A title, the headings, the date and the page number.
        QCOMPARE(texts[i].section(QLatin1Char('\n'), 0, 0).trimmed(), title);
        // The headings must stand together on one line in the grid's order, just like a row of
        // values.
        QVERIFY2(holdsRow(texts[i], shownColumns(*m_w->DBGrid1->model(), true).join(QLatin1Char('|'))),
                 qPrintable(texts[i]));
        // The date is today's in ISO form, and each of these views is short enough for a single
        // page.
        QVERIFY2(texts[i].contains(QRegularExpression(QDate::currentDate().toString(Qt::ISODate) +
                                                      QStringLiteral("\\s+page 1 of 1"))),
                 qPrintable(texts[i]));
        // The grid stays on the row the user was on.
        QCOMPARE(m_w->DBGrid1->currentIndex().row(), 0);
    }
    QCOMPARE(texts[1], texts[0]);
}

void TestAnalyzePage::printCancelled()
{
    m_w->btnNotUsed->click();
    m_dialogs->pdfPath = m_fixture.home().filePath(QStringLiteral("cancelled.pdf"));
    // printAnswer is asked before pdfPath is looked at, so the dialog is cancelled although a path
    // is set; the path just names the file that must not appear.
    m_dialogs->printAnswer = [](QPrinter &) { return false; };
    QTest::mouseClick(m_w->btnPrint, Qt::LeftButton);
    QCOMPARE(m_dialogs->shown, QStringList {"print"});
    QVERIFY(!QFileInfo::exists(m_dialogs->pdfPath));
    QCOMPARE(gridRows(), kUnusedCopybooks);
}

// Supplies main() with an application object and runs the slots in the order of their declaration.
// The .moc file is included below because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_MAIN(TestAnalyzePage)
#include "tst_analyzepage.moc"
