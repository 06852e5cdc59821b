// The window as someone who lives in it uses it: a rebuild that collects
// what it passed over into one list instead of a storm of boxes, that shows
// its progress and can be cancelled or closed; the keyboard, the menus and
// the mnemonics; what the window remembers; File > Copy SQLite; errors that
// keep their SQL in the details; Help > User guide. Every test gets its own
// data folder and a fresh window; dialogs are answered by ScriptedDialogs.
#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBrowser>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

#include "DbPeek.h"
#include "ScriptedDialogs.h"
#include "TempHome.h"
#include "TestFiles.h"
#include "WindowFixture.h"
#include "app/ProblemsDialog.h"
#include "app/Unit1.h"
#include "app/UserGuide.h"
#include "app/Widgets.h"
#include "app/WindowObserver.h"
#include "db/Database.h"
#include "db/RebuildState.h"
#include "db/Schema.h"

using namespace testsupport;

namespace {

// Gives the temporary message of the status bar, which is empty when none is showing.
QString status(const TForm1 &w)
{
    return w.StatusBar1->currentMessage();
}

// Takes its text by value because remove() works in place. The pattern drops an ampersand only
// where no other follows it, so "&Print" becomes "Print" and a doubled "&&" becomes a single "&",
// the way Qt draws it.
QString withoutMnemonic(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

// The letter Alt presses for a caption; a null QChar for none.
QChar mnemonic(const QString &text)
{
    // Upper case lets "&Print" and "Ste&ps" count as the same key. "Cop&ybooks" gives Y; a caption
    // without an ampersand, or with one as its last character, gives the null QChar that callers
    // test with isNull().
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toUpper() : QChar();
}

} // namespace

// Qt Test runs the private slots as tests, in the order they are declared, and calls a slot ending
// in _data first to fill the table for the slot of the same name. The tests share only m_fixture
// and m_src, which init() sets up afresh, so a test can be run alone or moved.
class TestWindowUx : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test, and again for each row of a data
    // table, so rows do not see each other's database or settings.
    void init();
    void cleanup();

    void problemsListAfterRebuild();
    void cancelMidRebuild();
    void pauseEndsWhenEventsOverrun_data();
    void pauseEndsWhenEventsOverrun();
    void closeDuringRebuildAsks_data();
    void closeDuringRebuildAsks();
    void shortcutsTriggerActions_data();
    void shortcutsTriggerActions();
    void actionsMenuHoldsEveryCommand();
    void mnemonicsOnEveryButtonAndLabel();
    void everyMenuItemHasItsOwnLetter();
    void keyboardMovesBetweenPagesAndOutOfTheGrid();
    void serverFieldsDisabledForSqlite_data();
    void serverFieldsDisabledForSqlite();
    void geometryAndColumnWidthsRemembered();
    void minimumSizeFitsSmallScreen();
    void longPathsShowWholeInTooltip();
    void startFolderPlaceholder();
    void greyRebuildButtonSaysWhy();
    void copySqliteKeepsAnalyzePageUsable();
    void sqlErrorGoesToDetails();
    void userGuide();

private:
    // Kept out of the slots section, or Qt Test would take it for a test.
    void searchAndConnect(TForm1 &w);

    WindowFixture m_fixture;
    // The folder that holds the COBOL sources of the running test; init() sets it again each time.
    QString m_src;
};

// Writes three programs and two copybooks: A and B copy CPYA, C copies CPYB, and A calls SUBX.
// Many tests count on just these numbers, such as "Programs found: 3" or "2 of 2 files", so
// another file here changes their expected values; a test that needs more writes its own.
void TestWindowUx::init()
{
    m_fixture.startHome();
    QVERIFY(m_fixture.home().isValid());
    // Set before a window is opened; problemsListAfterRebuild() expects this address at the end of
    // the summary box.
    m_fixture.home().setEnv("TRELLANT_SUPPORT_ADDRESS", "cobol-help@example.org");
    m_src = m_fixture.sourceDir();
    QVERIFY(writeFile(m_src + "/A.CBL", "       COPY CPYA.\n       CALL 'SUBX' USING A.\n"));
    QVERIFY(writeFile(m_src + "/B.CBL", "       COPY CPYA.\n"));
    QVERIFY(writeFile(m_src + "/C.CBL", "       COPY CPYB.\n"));
    QVERIFY(writeFile(m_src + "/CPYA.cpy", "       01 A PIC X.\n"));
    QVERIFY(writeFile(m_src + "/CPYB.cpy", "       01 B PIC X.\n"));
}

void TestWindowUx::cleanup()
{
    // An override cursor belongs to the whole application, not to one window, so a rebuild that
    // did not put it back would carry it over into the next test.
    QVERIFY(!QApplication::overrideCursor());
    m_fixture.endHome();
}

// Brings the window to the point where a rebuild can start. The folder is set first because the
// search reads it, and both the search and the connection are needed before btnAnalyze is enabled.
// A failed check here returns to the calling test, not out of it.
void TestWindowUx::searchAndConnect(TForm1 &w)
{
    w.DirectoryEdit1->setText(m_src);
    QTest::mouseClick(w.btnFind, Qt::LeftButton);
    QTest::mouseClick(w.btnConnect, Qt::LeftButton);
    QVERIFY(w.isConnected());
    QVERIFY(w.btnAnalyze->isEnabled());
}

// ---------------------------------------------------------------- problems

void TestWindowUx::problemsListAfterRebuild()
{
    // A CALL name one character too long on line 3, and a file that goes
    // between the search and the rebuild.
    const QString longProgram = m_src + "/deep/LONGP.CBL";
    // The name is the 21 letters A to U. The CALL comes after a COPY and a comment line, so the
    // expected line number 3 also shows that comment lines are counted.
    QVERIFY(writeFile(longProgram, "       COPY CPYA.\n      * comment\n       CALL 'ABCDEFGHIJKLMNOPQRSTU'.\n"));
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    searchAndConnect(*w);
    const QString gone = m_src + "/B.CBL";
    QVERIFY(QFile::remove(gone));
    w->chkLines->setChecked(true); // the count misses the file too: one entry all the same
    QStringList busyWhenShown;
    // Notes each dialog that comes up while the window still calls itself busy. The list must stay
    // empty: the summary and the problem list wait until the rebuild has ended.
    d.onShown = [&](const QString &entry) {
        if (w->isBusy())
            busyWhenShown << entry;
    };
    QList<QStringList> rows;
    QString copied;
    const QString saved = m_fixture.home().filePath(QStringLiteral("problems.csv"));
    d.saveAnswer = saved;
    // Works the problem list while it is open: reads the cells, then presses Copy and Save. The
    // results go into locals, and the comparisons follow once the click on btnAnalyze has
    // returned.
    d.modalHook = [&](QDialog &dialog) {
        auto *list = qobject_cast<ProblemsDialog *>(&dialog);
        QVERIFY(list);
        for (int r = 0; r < list->TableProblems->rowCount(); ++r) {
            QStringList row;
            // item() returns null for a cell that was never filled, so the dialog has to put an
            // item even into blank cells, such as the line number of a file that was not found.
            for (int c = 0; c < list->TableProblems->columnCount(); ++c)
                row << list->TableProblems->item(r, c)->text();
            rows << row;
        }
        QTest::mouseClick(list->btnCopy, Qt::LeftButton);
        copied = QGuiApplication::clipboard()->text();
        QTest::mouseClick(list->btnSave, Qt::LeftButton);
    };

    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);

    QVERIFY2(busyWhenShown.isEmpty(), qPrintable(busyWhenShown.join('\n')));
    // take() hands over the dialogs recorded so far and empties the record, so a later check sees
    // only what came after it.
    const QStringList shown = d.take();
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown.at(0), QStringLiteral("info:The rebuild passed over 2 problems: 1 file not found, 1 subroutine name "
                                         "too long. The list follows.\nSubroutine name is too long!\n"
                                         "Please send program to cobol-help@example.org"));
    // The save dialog comes after the list in the record because it is opened from the list's own
    // button.
    QCOMPARE(shown.at(1), QStringLiteral("modal:ProblemsDialog"));
    QCOMPARE(shown.at(2), QStringLiteral("save:problems.csv"));
    // The file that is gone was never read, so its row has no program, line or name. The long name
    // fills all five columns.
    const QList<QStringList> expected {{QString(), gone, QString(),
                                        QStringLiteral("File: ") + gone + QStringLiteral(" not found"), QString()},
                                       {QStringLiteral("LONGP"), longProgram, QStringLiteral("3"),
                                        QStringLiteral("Subroutine name is too long!"),
                                        QStringLiteral("ABCDEFGHIJKLMNOPQRSTU")}};
    QCOMPARE(rows, expected);
    // The clipboard gets tabs and plain newlines, with a header row. Passing both paths in one
    // arg() call fills the places in a single pass, so a path that itself held "%2" would not be
    // filled in again.
    QCOMPARE(copied, QStringLiteral("program\tfile\tline\tmessage\tname\n\t%1\t\tFile: %1 not found\t\n"
                                    "LONGP\t%2\t3\tSubroutine name is too long!\tABCDEFGHIJKLMNOPQRSTU\n")
                         .arg(gone, longProgram));
    // The saved file has the same rows as the clipboard, but with commas and CRLF line ends.
    QCOMPARE(QString::fromUtf8(readFile(saved)),
             QStringLiteral("program,file,line,message,name\r\n,%1,,File: %1 not found,\r\n"
                            "LONGP,%2,3,Subroutine name is too long!,ABCDEFGHIJKLMNOPQRSTU\r\n")
                 .arg(gone, longProgram));
    // The rebuild went on past both.
    QCOMPARE(sqlRows(m_fixture.dbPath(), "select count(*) from coboltable"), QStringList {"3"});

    // The list stays at hand until the next rebuild.
    d.modalHook = nullptr;
    w->menuProblems->trigger();
    QCOMPARE(d.take(), QStringList {QStringLiteral("modal:ProblemsDialog")});
    // With B.CBL back and LONGP.CBL gone, three sound programs are left and the next rebuild has
    // nothing to report.
    QVERIFY(writeFile(gone, "       COPY CPYA.\n"));
    QVERIFY(QFile::remove(longProgram));
    // A new search is needed, since the list from the first one still names LONGP.CBL and the
    // rebuild would report it as not found.
    w->btnFind->click();
    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);
    QVERIFY2(d.shown.isEmpty(), qPrintable(d.shown.join('\n')));
    // An empty list here shows that a rebuild starts its own list and does not add to the one
    // before.
    QVERIFY(w->rebuildProblems().isEmpty());
}

// ---------------------------------------------------------------- cancel and close

void TestWindowUx::cancelMidRebuild()
{
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    searchAndConnect(*w);
    // One full rebuild first, so that the database is complete and the unfinished state found
    // later can only come from the cancelled one.
    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);
    QVERIFY(d.take().isEmpty());
    QVERIFY(!w->btnCancel->isEnabled());

    QStringList bar;
    int presses = 0;
    // Connected after the first rebuild, so the handler sees the second one and the third. The
    // bar's text is read inside the signal, which means the bar has to be brought up to date
    // before the signal goes out.
    connect(w.get(), &TForm1::rebuildProgress, this, [&](int phase, qint64 done, qint64) {
        bar << w->ProgressBar1->text();
        QVERIFY(w->ProgressBar1->isVisible());
        // The increment is last in the condition, so presses counts only reports of the first
        // finished program, and Cancel is clicked on the first of them. The check for 1 after the
        // rebuild therefore also says that this step was reported once.
        if (phase == int(trellant::PipelineObserver::Phase::Programs) && done == 1 && presses++ == 0) {
            QVERIFY(w->btnCancel->isEnabled());
            QTest::mouseClick(w->btnCancel, Qt::LeftButton);
        }
    });

    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);

    QCOMPARE(presses, 1);
    // It stopped before the second program.
    QCOMPARE(bar.last(), QStringLiteral("Scanning programs: 1 of 3 files"));
    // Copybooks are loaded before programs are scanned, so a cancel in the program phase finds
    // both of them done.
    QVERIFY(bar.contains(QStringLiteral("Loading copybooks: 2 of 2 files")));
    QCOMPARE(d.take(), QStringList {QStringLiteral("info:The rebuild was cancelled. The database file %1 is marked "
                                                   "unfinished: it holds part of the cross-reference until a "
                                                   "rebuild finishes.")
                                        .arg(m_fixture.dbPath())});
    QCOMPARE(status(*w), QStringLiteral("Rebuild cancelled"));
    // isVisibleTo() asks whether the label would show inside the window, and so does not depend on
    // the window itself being on the screen.
    QVERIFY(w->lblRebuildState->isVisibleTo(w.get()));
    {
        // Reads the state through a handle of its own, straight from the file and not from what
        // the window believes. The inner scope ends that handle before the window writes to the
        // same file again.
        trellant::Database db;
        trellant::OpenSqliteFile(db, m_fixture.dbPath());
        QCOMPARE(trellant::ReadRebuildState(db).kind, trellant::RebuildState::Unfinished);
    }
    // The window is as before the rebuild, and the next one finishes.
    QVERIFY(!w->isBusy());
    QVERIFY(!w->ProgressBar1->isVisibleTo(w.get()));
    QVERIFY(!w->btnCancel->isEnabled());
    QVERIFY(w->PageControl1->isEnabled());
    QVERIFY(w->menuRebuild->isEnabled());
    QCOMPARE(w->screenCursor(), TForm1::ScreenCursor::Default);
    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);
    QVERIFY(d.take().isEmpty());
    QVERIFY(!w->lblRebuildState->isVisibleTo(w.get()));
    // The full run stored three programs before the cancelled one began. Still 3 after the last
    // run means that a rebuild replaces what it finds and does not add to it.
    QCOMPARE(sqlRows(m_fixture.dbPath(), "select count(*) from coboltable"), QStringList {"3"});
}

void TestWindowUx::pauseEndsWhenEventsOverrun_data()
{
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("eventsMs");
    // One round of events, 40 ms, is longer than the whole pause of 25 ms, so the time left is
    // below zero after the first round.
    QTest::newRow("events slower than the pause") << 25 << 40;
    // Here one round fits into the pause, but 40 is no multiple of 15, so the overrun can come in
    // a later round, when less than 15 ms is left.
    QTest::newRow("events slower than the time left") << 40 << 15;
    QTest::newRow("no pause at all") << 0 << 5;
}

void TestWindowUx::pauseEndsWhenEventsOverrun()
{
    // Handling the window's events can take longer than the time left of a
    // pause (a busy machine, a window being dragged); the pause must then
    // end, not sleep for the unsigned value of a negative time.
    QFETCH(int, pauseMs);
    QFETCH(int, eventsMs);
    trellant::ProblemList problems;
    WindowObserver::Hooks hooks;
    int rounds = 0;
    hooks.processEvents = [&] {
        ++rounds;
        // Stands in for slow event handling; it sleeps on the thread that called pause().
        QThread::msleep(static_cast<unsigned long>(eventsMs));
    };
    WindowObserver observer(problems, hooks);
    // Atomic because the pausing thread writes it while the test thread polls it. The plain int
    // rounds needs no such care, as it is read only after join().
    std::atomic<bool> ended {false};
    // The pause runs on a thread of its own so that one which does not end fails the test after
    // ten seconds instead of hanging the whole run.
    std::thread pausing([&] {
        observer.pause(pauseMs);
        ended = true;
    });
    QElapsedTimer waited;
    waited.start();
    while (!ended && waited.elapsed() < 10000)
        QThread::msleep(5);
    if (!ended) {
        pausing.detach();
        QFAIL("the pause did not end");
    }
    pausing.join();
    // At least one round even for a pause of 0 ms: pause() has to let the window handle its events
    // whatever the length.
    QVERIFY(rounds >= 1);
}

void TestWindowUx::closeDuringRebuildAsks_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes: cancel and close") << true;
    QTest::newRow("no: go on") << false;
}

void TestWindowUx::closeDuringRebuildAsks()
{
    QFETCH(bool, answer);
    ScriptedDialogs d;
    d.questionAnswer = answer;
    auto w = m_fixture.openWindow(d);
    searchAndConnect(*w);
    bool closedWhileBusy = false;
    connect(w.get(), &TForm1::rebuildProgress, this, [&](int phase, qint64 done, qint64) {
        // The first of the two copybooks, so the rebuild still has most of its work ahead. close()
        // delivers the close event before it returns, and the scripted answer is given within that
        // call.
        if (phase == int(trellant::PipelineObserver::Phase::Copybooks) && done == 1) {
            w->close();
            // Once true it stays true, so a window that vanished for just one step would still be
            // caught.
            closedWhileBusy = closedWhileBusy || !w->isVisible();
        }
    });

    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);

    QVERIFY(!closedWhileBusy); // the close waits for the cancel
    const QStringList shown = d.take();
    // The question is the only dialog in both rows. After a yes, the box that cancelMidRebuild()
    // expects about the cancelled rebuild must not appear, since the window is going away.
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(QStringLiteral("question:A rebuild is running. Cancel it and close the window?")),
             qPrintable(shown.first()));
    QCOMPARE(w->isVisible(), !answer);
    trellant::Database db;
    trellant::OpenSqliteFile(db, m_fixture.dbPath());
    // Yes leaves a partly written database marked unfinished; no lets the same rebuild run to its
    // end.
    QCOMPARE(trellant::ReadRebuildState(db).kind,
             answer ? trellant::RebuildState::Unfinished : trellant::RebuildState::Complete);
    db.close();
    if (!answer)
        QCOMPARE(sqlRows(m_fixture.dbPath(), "select count(*) from coboltable"), QStringList {"3"});
}

// ---------------------------------------------------------------- keyboard and menus

void TestWindowUx::shortcutsTriggerActions_data()
{
    QTest::addColumn<QKeySequence>("key");
    // The effect is a plain word that the test branches on. A word it does not know ends in the
    // last branch, the one for the guide, so a new row needs a branch of its own.
    QTest::addColumn<QString>("effect");
    QTest::newRow("F5 searches") << QKeySequence(Qt::Key_F5) << "search";
    QTest::newRow("Ctrl+R rebuilds") << QKeySequence(Qt::CTRL | Qt::Key_R) << "rebuild";
    QTest::newRow("Ctrl+P prints") << QKeySequence(Qt::CTRL | Qt::Key_P) << "print";
    QTest::newRow("Ctrl+Q exits") << QKeySequence(Qt::CTRL | Qt::Key_Q) << "exit";
    QTest::newRow("F1 opens the guide") << QKeySequence(Qt::Key_F1) << "guide";
}

void TestWindowUx::shortcutsTriggerActions()
{
    QFETCH(QKeySequence, key);
    QFETCH(QString, effect);
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    // Shortcuts are matched against the active window, so the key must not be sent before
    // activation has come through.
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->DirectoryEdit1->setText(m_src);
    // The search row starts without a search, or the three entries in ListBox1 could not be put
    // down to the key.
    if (effect != QLatin1String("search"))
        searchAndConnect(*w);
    if (effect == QLatin1String("print")) {
        // Runs a report first so that there is a view to print, then drops whatever dialogs it
        // brought up; the record then holds only what the key causes.
        w->PageControl1->setCurrentIndex(1);
        QTest::mouseClick(w->btnNotUsed, Qt::LeftButton);
        d.take();
    }

    QTest::keySequence(w.get(), key);

    if (effect == QLatin1String("search")) {
        QCOMPARE(w->ListBox1->count(), 3);
    } else if (effect == QLatin1String("rebuild")) {
        // searchAndConnect() does not rebuild, so three stored programs can only come from the
        // key.
        QCOMPARE(sqlRows(m_fixture.dbPath(), "select count(*) from coboltable"), QStringList {"3"});
    } else if (effect == QLatin1String("print")) {
        QCOMPARE(d.take(), QStringList {QStringLiteral("print")});
    } else if (effect == QLatin1String("exit")) {
        QVERIFY(!w->isVisible());
    } else {
        QCOMPARE(d.take(), QStringList {QStringLiteral("modal:UserGuide")});
    }
}

void TestWindowUx::actionsMenuHoldsEveryCommand()
{
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    // Caption without its ampersand, mapped to its shortcut. The commands in the loop further down
    // are looked up with contains() because they need no shortcut, and value() gives an empty
    // string both for those and for a caption that is not there.
    QMap<QString, QString> menu;
    for (QAction *a : w->MenuAction->actions())
        if (!a->isSeparator())
            menu.insert(withoutMnemonic(a->text()), a->shortcut().toString());
    QCOMPARE(menu.value("Search Source files"), QStringLiteral("F5"));
    QCOMPARE(menu.value("Rebuild Database"), QStringLiteral("Ctrl+R"));
    QCOMPARE(menu.value("Print"), QStringLiteral("Ctrl+P"));
    for (const char *name : {"Connect", "Disconnect", "Duplicate copybooks", "Copybooks not used", "Code line counter",
                             "Missing copybooks", "Missing programs", "Problems of the last rebuild..."})
        QVERIFY2(menu.contains(QLatin1String(name)), name);
    QCOMPARE(w->MenuItemFileExit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // A report from the menu shows its page and runs there.
    searchAndConnect(*w);
    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);
    w->menuMissingCpy->trigger();
    QCOMPARE(w->PageControl1->currentIndex(), 1);
    QCOMPARE(w->currentView().result().columns.size(), 3);
    w->menuNotUsed->trigger();
    // No rows, because each copybook is used: CPYA by A and B, CPYB by C. The column name then
    // tells that the report did run.
    QCOMPARE(w->currentView().result().rows.size(), 0);
    QCOMPARE(w->currentView().result().columns.first(), QStringLiteral("copybooks"));
    QVERIFY2(d.shown.isEmpty(), qPrintable(d.shown.join('\n')));
}

void TestWindowUx::everyMenuItemHasItsOwnLetter()
{
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    for (QAction *m : w->menuBar()->actions()) {
        // One map for each menu, since a letter has to be unique only among the items that are
        // open together.
        QMap<QChar, QString> taken;
        // Each entry of the menu bar must own a menu; for a bare action m->menu() would be null.
        for (QAction *a : m->menu()->actions()) {
            if (a->isSeparator())
                continue;
            const QChar key = mnemonic(a->text());
            QVERIFY2(!key.isNull(), qPrintable(m->text() + " > " + a->text()));
            QVERIFY2(!taken.contains(key), qPrintable(a->text() + " / " + taken.value(key)));
            taken.insert(key, a->text());
        }
    }
}

void TestWindowUx::keyboardMovesBetweenPagesAndOutOfTheGrid()
{
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    searchAndConnect(*w);
    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);
    // After a rebuild the focus is on a control the user sees.
    QVERIFY(QApplication::focusWidget());
    QVERIFY(QApplication::focusWidget()->isVisible());

    QTest::keyClick(w.get(), Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(w->PageControl1->currentIndex(), 1);
    // Gives the grid a view to show before the focus is sent into it.
    w->ComboPco->setEditText(QStringLiteral("A"));
    // From the filter, Tab goes to the grid, and from the grid on out.
    w->edtFilter->setFocus();
    QTest::keyClick(w->edtFilter, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w->DBGrid1);
    // A QTableView by default uses Tab to step from cell to cell, which would trap the keyboard
    // user; the grid has to have that turned off for this to pass.
    QTest::keyClick(w->DBGrid1, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != w->DBGrid1);
    // The page keys work from inside the grid too, both ways round.
    w->DBGrid1->setFocus();
    QTest::keyClick(w->DBGrid1, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(w->PageControl1->currentIndex(), 2);
    // Sent to whatever has the focus, as a real key press would be, so the page change must also
    // have left the focus on some widget.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(w->PageControl1->currentIndex(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(w->PageControl1->currentIndex(), 2);
}

void TestWindowUx::mnemonicsOnEveryButtonAndLabel()
{
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    // The letters of the menu bar work on every page, so they are collected first and are barred
    // on all three.
    QSet<QChar> menuKeys;
    for (QAction *a : w->menuBar()->actions())
        menuKeys << mnemonic(a->text());
    // Each page is judged by itself: only one is shown at a time, so the same letter may serve on
    // another page.
    for (QWidget *page : {w->TabSheet1, w->TabSheet2, w->TabSheet3}) {
        // Two captions with one letter would make Alt cycle instead of act,
        // and a menu's letter would shadow a page's.
        QMap<QChar, QString> taken;
        // Checks one caption and books its letter. A failed check leaves only the lambda, so the
        // loop goes on to the next caption with the test already marked as failed.
        const auto claim = [&](const QString &caption) {
            const QChar key = mnemonic(caption);
            QVERIFY2(!key.isNull(), qPrintable(caption));
            QVERIFY2(!menuKeys.contains(key), qPrintable(caption));
            QVERIFY2(!taken.contains(key), qPrintable(caption + " / " + taken.value(key)));
            taken.insert(key, caption);
        };
        for (QAbstractButton *b : page->findChildren<QAbstractButton *>()) {
            // findChildren() also returns buttons that Qt puts inside its own widgets, such as the
            // corner button of a table. Only push buttons and check boxes are held to the rule.
            if (qobject_cast<QPushButton *>(b) || qobject_cast<QCheckBox *>(b)) {
                if (b == w->btnZoomIn || b == w->btnZoomOut)
                    continue; // "+" and "-": Ctrl+wheel zooms
                claim(b->text());
            }
        }
        // Only labels with a buddy count, because without one the letter of a QLabel has nowhere
        // to send the focus.
        for (QLabel *l : page->findChildren<QLabel *>())
            if (l->buddy())
                claim(l->text());
        // Keeps the loops from passing without having found anything to check.
        QVERIFY(taken.size() >= 6);
    }
    // The counts a search writes keep their letters.
    w->DirectoryEdit1->setText(m_src);
    QTest::mouseClick(w->btnFind, Qt::LeftButton);
    QCOMPARE(w->LblCount->text(), QStringLiteral("&Programs found: 3"));
    QCOMPARE(w->lblCopys->text(), QStringLiteral("Cop&ybooks found: 2"));
    // Field labels lead to their fields.
    for (QLabel *l : {w->Label11, w->LblCount, w->lblCopys, w->lblHostName, w->Label1, w->Label7, w->Label19})
        QVERIFY2(l->buddy(), qPrintable(l->objectName()));
}

void TestWindowUx::serverFieldsDisabledForSqlite_data()
{
    // The number is the index in cbxProtocol, so reordering the entries of that box changes what
    // these rows mean.
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("oracle") << 0 << true;
    QTest::newRow("sqlite") << 1 << false;
    QTest::newRow("postgresql") << 2 << true;
}

void TestWindowUx::serverFieldsDisabledForSqlite()
{
    QFETCH(int, protocol);
    QFETCH(bool, enabled);
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    // Setting the index a combo box already has sends no change signal. Going by way of another
    // entry, 0 then 1 for SQLite, 1 then 0 or 2 for the others, makes sure that the handler runs.
    w->cbxProtocol->setCurrentIndex(protocol == 1 ? 0 : 1); // a change either way
    w->cbxProtocol->setCurrentIndex(protocol);
    for (QWidget *f : std::initializer_list<QWidget *> {w->edtHostName, w->edtDatabase, w->edtUserName, w->edtPassword})
        QCOMPARE(f->isEnabled(), enabled);
    // The label with the file path takes the place of the server fields, so it shows just when
    // they are disabled.
    QCOMPARE(w->lblSqliteFile->isVisibleTo(w.get()), !enabled);
    if (!enabled)
        QCOMPARE(w->lblSqliteFile->text(),
                 QStringLiteral("SQLite file: ") + QDir::toNativeSeparators(m_fixture.dbPath()));
}

// ---------------------------------------------------------------- what the window remembers

void TestWindowUx::geometryAndColumnWidthsRemembered()
{
    {
        ScriptedDialogs d;
        auto w = m_fixture.openWindow(d);
        searchAndConnect(*w);
        QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);
        w->PageControl1->setCurrentIndex(1);
        w->resize(900, 520);
        QTest::mouseClick(w->btnNotUsed, Qt::LeftButton);
        // Must come after the report has filled the grid: the width is kept under the name of the
        // column that section 0 shows at that moment, here "copybooks".
        w->DBGrid1->horizontalHeader()->resizeSection(0, 333); // as a drag on the header does
        QVERIFY(d.shown.isEmpty());
    }
    // Read after the inner scope has ended, as the window writes its settings on the way out.
    const QByteArray ini = readFile(m_fixture.iniPath());
    QVERIFY2(ini.contains("[Window]") && ini.contains("GridColumns=copybooks:333"), ini.constData());

    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    QCOMPARE(w->size(), QSize(900, 520));
    searchAndConnect(*w);
    w->PageControl1->setCurrentIndex(1);
    // Any view with that column gets the width; other columns the view's own.
    w->ComboCpy->setEditText(QStringLiteral("CPYA"));
    QCOMPARE(w->currentView().result().columns.at(1), QStringLiteral("copybook"));
    // This view has "copybook" as its second column, a different name from the saved "copybooks",
    // so no column of it may take the saved width.
    const int programWidth = w->DBGrid1->columnWidth(0);
    QTest::mouseClick(w->btnNotUsed, Qt::LeftButton);
    QCOMPARE(w->DBGrid1->columnWidth(0), 333);
    QVERIFY(programWidth != 333);
}

void TestWindowUx::minimumSizeFitsSmallScreen()
{
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    // 1280x800 at a scale of 2: the whole window, each page in turn.
    const QSize small(640, 400);
    searchAndConnect(*w);
    for (int page = 0; page < 3; ++page) {
        w->PageControl1->setCurrentIndex(page);
        // Takes the larger value of the layout's hint and the fixed minimum in each direction, so
        // neither can push the window past 640 by 400. It is asked again for each page, since the
        // need can change with the page shown.
        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
        QVERIFY2(least.width() <= small.width() && least.height() <= small.height(),
                 qPrintable(QStringLiteral("page %1: %2x%3").arg(page).arg(least.width()).arg(least.height())));
    }
    w->resize(small);
    // resize() is held to the minimum size, so an equal size shows that the window really did
    // shrink that far.
    QCOMPARE(w->size(), small);
}

void TestWindowUx::longPathsShowWholeInTooltip()
{
    // A folder name of 120 letters makes the path far too long for the list, yet stays below the
    // 255 that common file systems allow for one name.
    const QString deep = m_src + QStringLiteral("/") + QString(120, u'd') + QStringLiteral("/LONGNAME.CBL");
    QVERIFY(writeFile(deep, "       COPY CPYA.\n"));
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    w->DirectoryEdit1->setText(m_src);
    QTest::mouseClick(w->btnFind, Qt::LeftButton);
    QStringList tips;
    // Both lists are read because the long path is a program and CPYB.cpy is a copybook.
    for (QListWidget *list : {w->ListBox1, w->ListBox2})
        for (int i = 0; i < list->count(); ++i)
            tips << list->item(i)->toolTip();
    QVERIFY2(tips.contains(deep), qPrintable(tips.join('\n')));
    QVERIFY(tips.contains(m_src + "/CPYB.cpy"));
}

// Goes through the tooltip's three states in order. At the start both the connection and the
// search are lacking, and the hint names the connection first.
void TestWindowUx::greyRebuildButtonSaysWhy()
{
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    QVERIFY(!w->btnAnalyze->isEnabled());
    QVERIFY2(w->btnAnalyze->toolTip().startsWith(QStringLiteral("Connect first")),
             qPrintable(w->btnAnalyze->toolTip()));
    QTest::mouseClick(w->btnConnect, Qt::LeftButton);
    QVERIFY(w->isConnected());
    QVERIFY(!w->btnAnalyze->isEnabled());
    QVERIFY2(w->btnAnalyze->toolTip().startsWith(QStringLiteral("Search for sources first")),
             qPrintable(w->btnAnalyze->toolTip()));
    // Clicks Connect a second time on a window that is already connected; the helper's own check
    // shows that this does not disconnect it.
    searchAndConnect(*w);
    QVERIFY2(w->btnAnalyze->toolTip().startsWith(QStringLiteral("Rebuild the cross-reference")),
             qPrintable(w->btnAnalyze->toolTip()));
}

void TestWindowUx::startFolderPlaceholder()
{
    {
        ScriptedDialogs d;
        auto w = m_fixture.openWindow(d);
        QCOMPARE(w->DirectoryEdit1->text(), QString());
        QCOMPARE(w->DirectoryEdit1->lineEdit()->placeholderText(), QStringLiteral("select folder"));
        // Searched for, the hint is no folder: the field is empty.
        QTest::mouseClick(w->btnFind, Qt::LeftButton);
        QCOMPARE(d.take(), QStringList {QStringLiteral("error:StartDir cannot be empty!")});
    }
    // An empty field is saved as the hint text, not as an empty value. The next window has to turn
    // that text back into an empty field, which the second block checks.
    QVERIFY2(readFile(m_fixture.iniPath()).contains("From=select folder\n"), readFile(m_fixture.iniPath()).constData());
    {
        ScriptedDialogs d;
        auto w = m_fixture.openWindow(d);
        QCOMPARE(w->DirectoryEdit1->text(), QString());
        // Set without a search, so the folder must be saved when the window goes and not only when
        // it is used.
        w->DirectoryEdit1->setText(m_src);
    }
    QVERIFY(readFile(m_fixture.iniPath()).contains("From=" + m_src.toUtf8() + "\n"));
}

// ---------------------------------------------------------------- File > Copy SQLite, errors, Help

void TestWindowUx::copySqliteKeepsAnalyzePageUsable()
{
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    searchAndConnect(*w);
    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);
    w->PageControl1->setCurrentIndex(1);
    // One entry for each of the three programs; the same count after the copy shows that the list
    // was neither emptied nor filled twice.
    QCOMPARE(w->ComboPco->count(), 3);
    const QString target = m_fixture.home().filePath(QStringLiteral("copy.db"));
    d.saveAnswer = target;

    w->MenuBackup->trigger();

    QCOMPARE(d.take(), QStringList {QStringLiteral("save:coboldb.db")});
    QCOMPARE(status(*w), QStringLiteral("Copy located in ") + target);
    // Counted in the copied file itself, so the copy has to be a working database and not just a
    // file of that name.
    QCOMPARE(tableCounts(target), expectedTableCounts(3, 2, 1, 0));
    QVERIFY(w->isConnected());
    QCOMPARE(w->PageControl1->currentIndex(), 1);
    QCOMPARE(w->ComboPco->count(), 3);
    w->ComboPco->setEditText(QStringLiteral("A"));
    // A copies only CPYA, hence one row. That the query works at all shows the window's connection
    // came through the copy.
    QCOMPARE(w->currentView().result().rowCount(), 1);
    QVERIFY(d.shown.isEmpty());

    // A copy that fails leaves the connection too.
    d.saveAnswer = m_fixture.home().filePath(QStringLiteral("no-such-folder/copy.db"));
    w->MenuBackup->trigger();
    // Nothing has been taken from the record since the first copy, so these two are the save
    // dialog and then the error.
    QCOMPARE(d.shown.size(), 2);
    QVERIFY2(d.shown.at(1).startsWith(QStringLiteral("error:Cannot copy")), qPrintable(d.shown.at(1)));
    QVERIFY(w->isConnected());
    // B and not A again: text that is already there sends no change signal, and the result from
    // before would answer the check.
    w->ComboPco->setEditText(QStringLiteral("B"));
    QCOMPARE(w->currentView().result().rowCount(), 1);
}

void TestWindowUx::sqlErrorGoesToDetails()
{
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    searchAndConnect(*w);
    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);
    w->PageControl1->setCurrentIndex(1);
    {
        // Another program takes a table away under the window.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(m_fixture.dbPath());
        QVERIFY(other.open());
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("DROP TABLE cobolsubs")));
        other.close();
    }
    // Called after the block because Qt wants no QSqlDatabase object left on a connection that is
    // being removed; the variable other has to be gone by then.
    QSqlDatabase::removeDatabase(QStringLiteral("other"));

    w->chkAnalyzeAllCalls->setChecked(false); // the view over the table taken away
    w->ComboPSub->setEditText(QStringLiteral("A"));

    // Nothing was taken from the record in this test, so this also says that the rebuild and the
    // change of the check box brought up no box of their own.
    QCOMPARE(d.shown.size(), 1);
    const QString box = d.shown.first();
    QVERIFY2(box.startsWith(QStringLiteral("error:A statement failed on the database file ") + m_fixture.dbPath()),
             qPrintable(box));
    // The box is for the user and names only the file; the statement and the table belong in the
    // details, which the next checks look at.
    QVERIFY2(!box.contains(QStringLiteral("SELECT"), Qt::CaseInsensitive) && !box.contains(QStringLiteral("cobolsubs")),
             qPrintable(box));
    QCOMPARE(d.details.size(), 1);
    QVERIFY2(d.details.first().contains(QStringLiteral("FROM cobolsubs")), qPrintable(d.details.first()));
    QVERIFY2(d.details.first().contains(QStringLiteral("no such table")), qPrintable(d.details.first()));
}

void TestWindowUx::userGuide()
{
    ScriptedDialogs d;
    QString guide;
    QStringList pictures;
    // Runs while the guide is open and gathers its text and pictures; the comparisons follow after
    // the menu action has returned.
    d.modalHook = [&guide, &pictures](QDialog &dialog) {
        auto *g = qobject_cast<UserGuide *>(&dialog);
        QVERIFY(g);
        guide = g->Browser->toPlainText();
        // The pictures the guide shows are built in beside it.
        for (const char *picture : {"dependencies-users-of.png", "dependencies-steps-of.png"}) {
            // Loads the picture by the relative name and decodes the bytes, so only a name that
            // leads to a real image gets into the list.
            const QVariant data = g->Browser->loadResource(QTextDocument::ImageResource, QUrl(QLatin1String(picture)));
            if (data.isValid() && !QImage::fromData(data.toByteArray()).isNull())
                pictures << QLatin1String(picture);
        }
    };
    auto w = m_fixture.openWindow(d);
    w->menuUserGuide->trigger();
    QCOMPARE(d.take(), QStringList {QStringLiteral("modal:UserGuide")});
    // What each page does, the command line and the settings file; the
    // Markdown is rendered, not shown as source.
    for (const char *part : {"Settings page", "Analyze page", "Dependencies page", "trellant-cli rebuild START_DIR",
                             "trellant.ini", "Ctrl+R"})
        QVERIFY2(guide.contains(QLatin1String(part)), part);
    QVERIFY(!guide.contains(QStringLiteral("## ")));
    QCOMPARE(pictures, (QStringList {"dependencies-users-of.png", "dependencies-steps-of.png"}));
}

// Builds a QApplication and runs the slots of the class. The moc file is included below because a
// class with Q_OBJECT declared in a .cpp file has its generated code compiled along with that
// file.
QTEST_MAIN(TestWindowUx)
#include "tst_windowux.moc"
