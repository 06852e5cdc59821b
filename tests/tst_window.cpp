// The Settings page of the main window, driven the way a user drives it:
// search, connect, rebuild, disconnect, the database copy, the settings
// file, the protocol list, the page guard, Exit and the About box. Every
// test gets its own data folder and a fresh window; message boxes and file
// dialogs are answered by ScriptedDialogs.
#include <QtTest>

#include <QPainter>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QSysInfo>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>

#include "DbPeek.h"
#include "ScriptedDialogs.h"
#include "TempHome.h"
#include "TestFiles.h"
#include "WindowFixture.h"
#include "app/AboutUnit.h"
#include "app/Unit1.h"
#include "app/Widgets.h"
#include "common/Version.h"
#include "db/Database.h"
#include "db/RebuildState.h"
#include "db/Schema.h"

using namespace testsupport;

namespace {

// Expected status line when the window is connected but nothing has been searched for yet. It is
// compared as a whole string, so a change of wording in the window has to be repeated here.
const QString kSearchFirst = QStringLiteral("To run Rebuild Database, you need to search for source code first!");

// "Section/Key" -> the value exactly as it stands in the file.
QMap<QString, QString> iniEntries(const QString &path)
{
    QMap<QString, QString> out;
    QString section;
    // Splitting at the line feed and dropping a trailing carriage return reads CRLF and LF files
    // alike; settingsReadingRules feeds the window both kinds.
    for (QString line : QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // "[Path]" sets the prefix to "Path" for the lines that follow, so "From=x" below it is
        // stored under "Path/From".
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        // The first '=' divides key from value, so "From=a=b" keeps "a=b" whole. Lines with no '='
        // or with nothing before it are dropped, and a key that occurs twice in a section keeps
        // its last value. Quotes and blanks are left alone on purpose: the tests compare what
        // stands in the file, not what the window makes of it.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            out.insert(section + QLatin1Char('/') + line.left(eq), line.mid(eq + 1));
    }
    return out;
}

// Texts in row order, so that comparing the result with m_programs or m_copybooks checks the order
// as well as the content.
QStringList items(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// A label's text as shown, without the '&' that marks its Alt letter.
QString caption(const QLabel *label)
{
    // text() returns a copy, so removing the '&' here does not touch the label on screen.
    return label->text().remove(QLatin1Char('&'));
}

QString status(const TForm1 &w)
{
    return w.StatusBar1->currentMessage();
}

// Real key strokes rather than setText, so the line edit emits textEdited just as it does for a
// user. The field is cleared first because key strokes are inserted into whatever text is already
// there.
void typeStartDir(TForm1 &w, const QString &dir)
{
    w.DirectoryEdit1->lineEdit()->clear();
    QTest::keyClicks(w.DirectoryEdit1->lineEdit(), dir);
}

} // namespace

// QtTest runs each private slot as a test, except the reserved names: init and cleanup run around
// every data row, and a slot ending in _data supplies the rows for the test of the same name.
// searchAndConnect is no slot, so it is not run by itself. No state passes from one test to the
// next, because init rebuilds the members below.
class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void findWithEmptyStartDirChangesNothing();
    void searchFillsLists_data();
    void searchFillsLists();
    void connectBeforeSearch();
    void connectAfterSearch();
    void rebuildFillsTablesAndRestoresWindow();
    void failedRebuildRestoresWindow();
    void searchOfNoFolderSaysSo_data();
    void searchOfNoFolderSaysSo();
    void rebuildFromNothingAsksFirst_data();
    void rebuildFromNothingAsksFirst();
    void unfinishedRebuildShown();
    void idleWindowLocksNothing();
    void disconnect_data();
    void disconnect();
    void backupCopiesDatabase();
    void backupCancelled();
    void backupFailure_data();
    void backupFailure();
    void settingsRoundTrip_data();
    void settingsRoundTrip();
    void settingsReadingRules_data();
    void settingsReadingRules();
    void protocolChangeLoadsFields_data();
    void protocolChangeLoadsFields();
    void oracleConnectFailsWithoutDriver();
    void autoConnectAtStart_data();
    void autoConnectAtStart();
    void analyzePageNeedsConnection_data();
    void analyzePageNeedsConnection();
    void exitSavesLikeClosing();
    void aboutBox();
    void protocolItemDrawing_data();
    void protocolItemDrawing();

private:
    void searchAndConnect(TForm1 &w);

    // A home of its own for every test, so that each starts without a
    // settings file or a database.
    WindowFixture m_fixture;
    // Source folder that init fills; the expected table counts in the tests are worked out from
    // the files written there.
    QString m_src;
    // Full paths in the order ListBox1 must show them after a search of m_src.
    QStringList m_programs;
    // Full paths expected in ListBox2 after a search of m_src.
    QStringList m_copybooks;
};

// Runs before each data row. A check that fails here makes QtTest skip the test function that
// would have followed.
void TestWindow::init()
{
    m_fixture.startHome();
    QVERIFY(m_fixture.home().isValid());
    // Values set on the machine running the tests must not leak in: protocolChangeLoadsFields
    // expects an empty password field when no default password is set. Tests that want one set it
    // themselves before they open the window.
    m_fixture.home().unsetEnv("TRELLANT_ORACLE_DEFAULT_PASSWORD");
    m_fixture.home().unsetEnv("TRELLANT_CONTACT_EMAIL");

    // Programs come out as all *.PCO before all *.CBL, so the one in the
    // subfolder leads; the dot folder is never entered.
    m_src = m_fixture.sourceDir();
    // Adds two rows to the COPY count: the INCLUDE and COPY CPYA. The line between them has its
    // asterisk in column 7, which makes it a COBOL comment, so it must not be counted. With the
    // COPY in P1.PCO the total is 3.
    QVERIFY(writeFile(m_src + "/A.CBL",
                      "       EXEC SQL INCLUDE SQLCA END-EXEC.\n"
                      "      * COPY COMMENTED.\n"
                      "       COPY CPYA.\n"));
    QVERIFY(writeFile(m_src + "/CPYA.cpy", "       01 A PIC X.\n"));
    // Neither a program nor a copybook by its extension. If it were read all the same, its COPY
    // would push the count above 3.
    QVERIFY(writeFile(m_src + "/notes.txt", "       COPY NOTES.\n"));
    // Supplies the third COPY and the one CALL of the expected counts.
    QVERIFY(writeFile(m_src + "/sub/P1.PCO",
                      "       COPY CPYA.\n"
                      "       CALL 'SUBX' USING A.\n"));
    QVERIFY(writeFile(m_src + "/.hidden/H.CBL", "       COPY HIDDEN.\n"));
    m_programs = QStringList {m_src + "/sub/P1.PCO", m_src + "/A.CBL"};
    m_copybooks = QStringList {m_src + "/CPYA.cpy"};
}

void TestWindow::cleanup()
{
    // An override cursor belongs to the application and not to a window, so one left behind would
    // outlive its window and carry over into the next test.
    QVERIFY(!QApplication::overrideCursor());
    m_fixture.endHome();
}

// Brings the window to the state where a rebuild is possible. Both halves are needed: btnAnalyze
// stays disabled after a search without a connection and after a connection without a search, as
// searchFillsLists and connectBeforeSearch show.
void TestWindow::searchAndConnect(TForm1 &w)
{
    typeStartDir(w, m_src);
    QTest::mouseClick(w.btnFind, Qt::LeftButton);
    QTest::mouseClick(w.btnConnect, Qt::LeftButton);
    QVERIFY(w.isConnected());
    QCOMPARE(w.programCount(), 2);
    QVERIFY(w.btnAnalyze->isEnabled());
}

// ---------------------------------------------------------------- search

void TestWindow::findWithEmptyStartDirChangesNothing()
{
    // Declared before the window, here and in the other tests, so that it is destroyed after the
    // window that uses it.
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    // A successful search comes first so that the lists and captions hold something the refused
    // search could wrongly clear.
    typeStartDir(*w, m_src);
    QTest::mouseClick(w->btnFind, Qt::LeftButton);
    QCOMPARE(items(w->ListBox1), m_programs);

    w->DirectoryEdit1->lineEdit()->clear();
    QTest::mouseClick(w->btnFind, Qt::LeftButton);

    // Comparing the whole list proves that one error box appeared and nothing else.
    // ScriptedDialogs records each dialog as its kind, a colon and its text.
    QCOMPARE(d.shown, QStringList {QStringLiteral("error:StartDir cannot be empty!")});
    QCOMPARE(items(w->ListBox1), m_programs);
    QCOMPARE(items(w->ListBox2), m_copybooks);
    QCOMPARE(caption(w->LblCount), QStringLiteral("Programs found: 2"));
    QCOMPARE(caption(w->lblCopys), QStringLiteral("Copybooks found: 1"));
    QCOMPARE(w->programCount(), 2);
}

void TestWindow::searchFillsLists_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("button") << false;
    QTest::newRow("menu") << true;
}

void TestWindow::searchFillsLists()
{
    QFETCH(bool, fromMenu);
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    // Both ways of starting a search go through this one helper, so the button and the menu item
    // are held to the same results.
    auto search = [&](const QString &dir) {
        typeStartDir(*w, dir);
        if (fromMenu)
            w->menuSearch->trigger();
        else
            QTest::mouseClick(w->btnFind, Qt::LeftButton);
    };
    // A second search replaces what the first one found.
    search(m_src + QStringLiteral("/sub"));
    // P1.PCO is the one source file in the subfolder; CPYA.cpy lies in the folder above, hence no
    // copybooks. The second search must then give 2 and 1 and not add to these figures.
    QCOMPARE(items(w->ListBox1), QStringList {m_programs.first()});
    QCOMPARE(caption(w->lblCopys), QStringLiteral("Copybooks found: 0"));
    // A text of the test's own: if it still stands at the end, the search wrote nothing to the
    // status line.
    w->StatusBar1->showMessage(QStringLiteral("before the search"));

    search(m_src);

    QCOMPARE(items(w->ListBox1), m_programs);
    QCOMPARE(items(w->ListBox2), m_copybooks);
    QCOMPARE(caption(w->LblCount), QStringLiteral("Programs found: 2"));
    QCOMPARE(caption(w->lblCopys), QStringLiteral("Copybooks found: 1"));
    QCOMPARE(w->programCount(), 2);
    QVERIFY(d.shown.isEmpty());
    QCOMPARE(w->screenCursor(), TForm1::ScreenCursor::Default);
    // Not connected: nothing to rebuild into, and nothing to report yet.
    QCOMPARE(status(*w), QStringLiteral("before the search"));
    QVERIFY(!w->btnAnalyze->isEnabled());
}

// ---------------------------------------------------------------- connection

void TestWindow::connectBeforeSearch()
{
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    QCOMPARE(w->cbxProtocol->currentIndex(), 1); // no settings file: SQLite
    // Makes sure that the file found after the click was created by connecting.
    QVERIFY(!QFile::exists(m_fixture.dbPath()));

    QTest::mouseClick(w->btnConnect, Qt::LeftButton);

    QVERIFY2(d.shown.isEmpty(), qPrintable(d.shown.join('\n')));
    QVERIFY(w->isConnected());
    QVERIFY(QFile::exists(m_fixture.dbPath()));
    // The tables exist but are empty. The four arguments stand for COPY and INCLUDE statements,
    // copybooks, calls and line counts, in that order.
    QCOMPARE(tableCounts(m_fixture.dbPath()), expectedTableCounts(0, 0, 0, 0));
    QCOMPARE(status(*w), kSearchFirst);
    QVERIFY(!w->btnAnalyze->isEnabled());

    typeStartDir(*w, m_src);
    QTest::mouseClick(w->btnFind, Qt::LeftButton);
    QVERIFY(w->btnAnalyze->isEnabled());
    // With a connection the search does report its count on the status line; without one it leaves
    // the line alone, which searchFillsLists checks.
    QCOMPARE(status(*w), QStringLiteral("Programs found: 2"));
}

void TestWindow::connectAfterSearch()
{
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    typeStartDir(*w, m_src);
    QTest::mouseClick(w->btnFind, Qt::LeftButton);
    // Planted so that the last check can tell that connecting after a search leaves the status
    // line as it was, with no reminder to search first.
    w->StatusBar1->showMessage(QStringLiteral("searched"));

    QTest::mouseClick(w->btnConnect, Qt::LeftButton);

    QVERIFY(d.shown.isEmpty());
    QVERIFY(w->isConnected());
    QVERIFY(w->btnAnalyze->isEnabled());
    QCOMPARE(status(*w), QStringLiteral("searched"));
}

// Disconnect must reach the same end state whether or not there was anything to close.
void TestWindow::disconnect_data()
{
    QTest::addColumn<bool>("connectFirst");
    QTest::newRow("nothing open") << false;
    QTest::newRow("connected after a search") << true;
}

// Inside this class the name hides QObject::disconnect, so an unqualified disconnect(...) written
// in a test here would mean this slot.
void TestWindow::disconnect()
{
    QFETCH(bool, connectFirst);
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    if (connectFirst)
        searchAndConnect(*w);

    QTest::mouseClick(w->btnDisconnect, Qt::LeftButton);

    QVERIFY(d.shown.isEmpty());
    QCOMPARE(status(*w), QStringLiteral("Disconnected"));
    QVERIFY(!w->btnAnalyze->isEnabled());
    // Two separate facts: what the window reports about itself, and whether the database
    // connection underneath is really closed.
    QVERIFY(!w->isConnected());
    QVERIFY(!w->connection().isOpen());
}

// ---------------------------------------------------------------- rebuild

void TestWindow::rebuildFillsTablesAndRestoresWindow()
{
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    searchAndConnect(*w);
    w->chkLines->setChecked(true);
    // Anchored at both ends, and the blank before the final '$' is part of the text. "Loading
    // complete after 0 hours 0 minutes 1 seconds " matches with its trailing blank and fails
    // without it.
    const QRegularExpression done(QStringLiteral("^Loading complete after \\d+ hours \\d+ minutes \\d+ seconds $"));

    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);

    QVERIFY2(d.shown.isEmpty(), qPrintable(d.shown.join('\n')));
    QVERIFY2(done.match(status(*w)).hasMatch(), qPrintable(status(*w)));
    // Two COPY and one EXEC SQL INCLUDE, one copybook, one CALL, and line
    // counts for the two programs and the copybook.
    QCOMPARE(tableCounts(m_fixture.dbPath()), expectedTableCounts(3, 1, 1, 3));
    QCOMPARE(w->screenCursor(), TForm1::ScreenCursor::Default);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!w->isBusy());
    QVERIFY(w->PageControl1->isEnabled());
    QVERIFY(w->menuBar()->isEnabled());
    // An action carries its own enabled state, so an enabled menu bar does not show that its
    // entries were switched back on. Each is checked by itself and named in the failure message.
    for (QAction *a : {w->MenuBackup, w->MenuItemFileExit, w->menuSearch, w->About1})
        QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
    QVERIFY(w->btnAnalyze->isEnabled());

    // A listed program deleted since the search is reported and skipped;
    // the old rows go and the rest is loaded again, without line counts.
    const QString gone = m_src + "/A.CBL";
    QVERIFY(QFile::remove(gone));
    w->chkLines->setChecked(false);

    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);

    // Told once at the end, with the list, rather than in a box during the
    // rebuild.
    QCOMPARE(d.take(), (QStringList {QStringLiteral("info:The rebuild passed over 1 problem: 1 file not found. "
                                                    "The list follows."),
                                     QStringLiteral("modal:ProblemsDialog")}));
    QCOMPARE(w->rebuildProblems().items().first().file, gone);
    QVERIFY2(done.match(status(*w)).hasMatch(), qPrintable(status(*w)));
    // With A.CBL gone, its INCLUDE and its COPY drop out and the COPY in P1.PCO remains: 3 becomes
    // 1. The copybook and the call are untouched, and the line counts fall from 3 to 0 because
    // chkLines is no longer ticked.
    QCOMPARE(tableCounts(m_fixture.dbPath()), expectedTableCounts(1, 1, 1, 0));
    QCOMPARE(w->screenCursor(), TForm1::ScreenCursor::Default);
    QVERIFY(w->PageControl1->isEnabled());
    QVERIFY(w->btnAnalyze->isEnabled());
}

void TestWindow::failedRebuildRestoresWindow()
{
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    searchAndConnect(*w);
    // Another program overwrites the database file while the window holds
    // it open: the first statement of the rebuild fails.
    QVERIFY(writeFile(m_fixture.dbPath(), QByteArray("this is not a database\n").repeated(200)));

    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);

    // One box and no more, and it has to name the database file so that the user knows which one
    // is damaged.
    QCOMPARE(d.shown.size(), 1);
    QVERIFY2(d.shown.first().startsWith(QStringLiteral("error:")), qPrintable(d.shown.first()));
    QVERIFY2(d.shown.first().contains(m_fixture.dbPath()), qPrintable(d.shown.first()));
    // From here on the same state is expected as after a successful rebuild: cursor, busy flag,
    // pages, menu and button must all be given back on the error path too.
    QCOMPARE(w->screenCursor(), TForm1::ScreenCursor::Default);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!w->isBusy());
    QVERIFY(w->PageControl1->isEnabled());
    QVERIFY(w->menuBar()->isEnabled());
    for (QAction *a : {w->MenuBackup, w->MenuItemFileExit, w->menuSearch, w->About1})
        QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
    QVERIFY(w->btnAnalyze->isEnabled());
}

void TestWindow::searchOfNoFolderSaysSo_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected"); // %1: the path as typed
    QTest::newRow("missing") << QStringLiteral("no-such-folder") << QStringLiteral("The folder %1 does not exist.");
    // Names the A.CBL that init wrote, so this row relies on the source folder being called "src"
    // inside the test's home.
    QTest::newRow("a file") << QStringLiteral("src/A.CBL") << QStringLiteral("%1 is a file, not a folder.");
}

void TestWindow::searchOfNoFolderSaysSo()
{
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    // The lists are filled first, so the later count of 0 shows that a search of an impossible
    // folder empties them. An empty field behaves differently: it raises an error box and keeps
    // the old lists.
    searchAndConnect(*w);
    const QString typed = m_fixture.home().filePath(relative);

    typeStartDir(*w, typed);
    QTest::mouseClick(w->btnFind, Qt::LeftButton);

    // The path must come back exactly as typed, and on the status line rather than in a box.
    QCOMPARE(status(*w), expected.arg(typed));
    QCOMPARE(w->ListBox1->count(), 0);
    QVERIFY(d.shown.isEmpty());
}

void TestWindow::rebuildFromNothingAsksFirst_data()
{
    // What the user replies to the question whether to rebuild although nothing was found.
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("searchAgain"); // or rebuild with the field changed since the search
    QTest::newRow("no, after a search") << false << true;
    QTest::newRow("no, field changed since the search") << false << false;
    QTest::newRow("yes") << true << false;
}

void TestWindow::rebuildFromNothingAsksFirst()
{
    QFETCH(bool, answer);
    QFETCH(bool, searchAgain);
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    searchAndConnect(*w);
    // The first rebuild gives the database rows that the second could wipe out. chkLines is left
    // unticked, which is why the fourth count is 0.
    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);
    QCOMPARE(tableCounts(m_fixture.dbPath()), expectedTableCounts(3, 1, 1, 0));
    // Drops anything shown so far, so that the next take() holds the question alone.
    d.take();

    // A typo in the folder; the lists of the last search belong to another
    // folder and must not be what the rebuild uses.
    typeStartDir(*w, m_fixture.home().filePath(QStringLiteral("sr")));
    if (searchAgain)
        QTest::mouseClick(w->btnFind, Qt::LeftButton);
    // Has to be set before the click, because the question is raised and answered while the click
    // is being handled.
    d.questionAnswer = answer;
    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);

    const QStringList shown = d.take();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(QStringLiteral("question:No programs and no copybooks were found in ")),
             qPrintable(shown.first()));
    QVERIFY2(shown.first().contains(m_fixture.dbPath()), qPrintable(shown.first()));
    // Holds in the rows without a new search as well: changing the field and pressing the rebuild
    // button must be enough to get rid of the old folder's lists.
    QCOMPARE(w->ListBox1->count(), 0);
    if (answer) {
        // A yes is taken at its word: the old rows go and nothing replaces them, so all four
        // counts are 0.
        QCOMPARE(tableCounts(m_fixture.dbPath()), expectedTableCounts(0, 0, 0, 0));
        QVERIFY(status(*w).startsWith(QStringLiteral("Loading complete after ")));
    } else {
        QCOMPARE(tableCounts(m_fixture.dbPath()), expectedTableCounts(3, 1, 1, 0));
        QCOMPARE(status(*w), QStringLiteral("Rebuild cancelled; the database was not changed."));
    }
    QVERIFY(w->PageControl1->isEnabled());
    QVERIFY(!w->isBusy());
}

void TestWindow::unfinishedRebuildShown()
{
    // A rebuild killed by another process (or a full disk) left its record
    // behind: the window says so at connect and keeps saying so beside the
    // status line until a rebuild finishes.
    {
        using namespace trellant;
        // No window has run in this home yet, so the data folder may be absent, and SQLite creates
        // a missing file but not a missing folder.
        QDir().mkpath(m_fixture.dataFolder());
        // Lives in a block of its own, so this object is gone before the window opens the same
        // file.
        Database db;
        OpenSqliteFile(db, m_fixture.dbPath());
        MarkRebuildStarted(db);
    }
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    // The mark stands in the database, so the window can't know of it before it connects. isHidden
    // asks about the label itself, whereas isVisible would also depend on its parents being shown.
    QVERIFY(w->lblRebuildState->isHidden());
    searchAndConnect(*w);
    QCOMPARE(d.shown.size(), 1);
    QVERIFY2(d.shown.first().startsWith(QStringLiteral("error:The cross-reference in the database file ") +
                                        m_fixture.dbPath() + QStringLiteral(" is incomplete")),
             qPrintable(d.shown.first()));
    QVERIFY(!w->lblRebuildState->isHidden());
    d.take();

    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);
    QVERIFY2(d.shown.isEmpty(), qPrintable(d.shown.join('\n')));
    // A rebuild that runs to its end takes the notice away again.
    QVERIFY(w->lblRebuildState->isHidden());

    // A rebuild of the window's own that fails leaves the mark up.
    QVERIFY(writeFile(m_fixture.dbPath(), QByteArray("this is not a database\n").repeated(200)));
    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);
    QCOMPARE(d.shown.size(), 1);
    // The error box is dismissed and gone, but the label must go on telling the user that the
    // tables can't be relied on.
    QVERIFY(!w->lblRebuildState->isHidden());
}

void TestWindow::idleWindowLocksNothing()
{
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    searchAndConnect(*w);
    QTest::mouseClick(w->btnAnalyze, Qt::LeftButton);
    w->PageControl1->setCurrentIndex(1);
    w->ComboPco->setEditText(QStringLiteral("A"));
    // Two rows, as many as A.CBL has INCLUDE and COPY statements. The check makes sure that a view
    // has really been read from the database before the lock is tried.
    QCOMPARE(w->currentView().result().rowCount(), 2);

    // The window sits idle with a view on screen; another program must be
    // able to take the database for writing at once.
    const QString name = QStringLiteral("tst_window_writer");
    {
        // A connection name of its own keeps this apart from the default connection and from those
        // of the window. The block matters too: the QSqlDatabase and the QSqlQuery must be
        // destroyed before removeDatabase, or Qt warns that the connection is still in use.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(m_fixture.dbPath());
        // Without a timeout of 0 the driver would wait and retry for a while, and a lock held
        // briefly by the window could go unnoticed. This way a held lock makes the statement fail
        // at once.
        other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        QVERIFY(other.open());
        QSqlQuery q(other);
        QVERIFY2(q.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("DELETE FROM cobolsubs")));
        QVERIFY2(q.exec(QStringLiteral("COMMIT")), qPrintable(q.lastError().text()));
        other.close();
    }
    QSqlDatabase::removeDatabase(name);
    // The third count goes from 1 to 0, so the other program's delete was really committed and the
    // remaining rows were left alone.
    QCOMPARE(tableCounts(m_fixture.dbPath()), expectedTableCounts(3, 1, 0, 0));
}

// ---------------------------------------------------------------- File > Copy SQLite

void TestWindow::backupCopiesDatabase()
{
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    QTest::mouseClick(w->btnConnect, Qt::LeftButton);
    QVERIFY(w->isConnected());
    const QString target = m_fixture.home().filePath(QStringLiteral("copy.db"));
    // The path the scripted save dialog will return; it must be in place before the menu item is
    // triggered, since the dialog is answered during the trigger.
    d.saveAnswer = target;

    w->MenuBackup->trigger();

    // One save dialog, with the database's own file name offered as the default, and no further
    // box.
    QCOMPARE(d.shown, QStringList {QStringLiteral("save:coboldb.db")});
    QVERIFY(w->isConnected()); // connected again after the copy
    QCOMPARE(status(*w), QStringLiteral("Copy located in ") + target);
    // Read after the copy was made and the window had connected again. Equal bytes therefore also
    // mean that reconnecting did not change the database file.
    const QByteArray original = readFile(m_fixture.dbPath());
    QVERIFY(!original.isEmpty());
    QCOMPARE(readFile(target), original);
    // No file under this working name may be left beside a finished copy.
    QVERIFY(!QFile::exists(target + QStringLiteral(".partial")));
    // Equal bytes are not enough if both files were bad: the copy must also open as a database
    // with its tables, empty here because nothing was rebuilt.
    QCOMPARE(tableCounts(target), expectedTableCounts(0, 0, 0, 0));
}

void TestWindow::backupCancelled()
{
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    QTest::mouseClick(w->btnConnect, Qt::LeftButton);
    QVERIFY(w->isConnected());
    // An empty optional stands for a dialog closed without choosing a file.
    d.saveAnswer = std::nullopt;

    w->MenuBackup->trigger();

    QCOMPARE(d.shown, QStringList {QStringLiteral("save:coboldb.db")});
    // The trailing blank is part of the text the window shows.
    QCOMPARE(status(*w), QStringLiteral("Copy coboldb.db was cancelled "));
    QVERIFY(w->isConnected());
    QVERIFY(w->connection().isOpen());
}

void TestWindow::backupFailure_data()
{
    QTest::addColumn<QString>("target"); // relative to the test's home folder
    // Three ways for a copy to fail: the target's folder is absent, its parent is a file rather
    // than a folder, or the target is the source itself.
    QTest::newRow("folder missing") << QStringLiteral("no-such-folder/copy.db");
    QTest::newRow("below a file") << QStringLiteral("plain.txt/copy.db");
    QTest::newRow("the database itself") << QStringLiteral("local/tst_window/coboldb.db"); // TempHome's LOCALAPPDATA
}

void TestWindow::backupFailure()
{
    QFETCH(QString, target);
    target = m_fixture.home().filePath(target);
    // Written in every row, though it is the "below a file" row that needs it as the false parent
    // folder.
    QVERIFY(writeFile(m_fixture.home().filePath(QStringLiteral("plain.txt")), "not a folder\n"));
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    QTest::mouseClick(w->btnConnect, Qt::LeftButton);
    QVERIFY(w->isConnected());
    // The rows, not the bytes: closing the connection for the copy folds
    // the write-ahead log back into the file.
    const QMap<QString, int> original = tableCounts(m_fixture.dbPath());
    // Guards the later comparison: two empty maps would be equal as well and prove nothing.
    QVERIFY(!original.isEmpty());
    d.saveAnswer = target;

    w->MenuBackup->trigger();

    // The save dialog is in the list too, so the errors are picked out before they are counted.
    const QStringList errors = d.shown.filter(QRegularExpression(QStringLiteral("^error:")));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(target), qPrintable(errors.first()));
    QVERIFY2(!status(*w).startsWith(QStringLiteral("Copy located in")), qPrintable(status(*w)));
    QCOMPARE(tableCounts(m_fixture.dbPath()), original);
    // A failed copy must leave nothing at the target. The row where the target is the database
    // itself is exempt, since that file has to survive, and its rows were compared just above.
    if (target != m_fixture.dbPath())
        QVERIFY(!QFileInfo::exists(target));
}

// ---------------------------------------------------------------- settings file

void TestWindow::settingsRoundTrip_data()
{
    QTest::addColumn<bool>("lines");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("autoConnect");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("entries"); // must stand in the file as given
    // Serves for two checks in the second window: whether the box is ticked, and whether the
    // window connected by itself.
    QTest::addColumn<bool>("autoAfter");

    QTest::newRow("sqlite, connect at start")
        << true << 1 << true << QString()
        << QStringList {"Settings/LineCounter=1", "Path/From=C:\\src", "Settings/Protocol=1", "SettingsLte/Auto=1"}
        << true;
    // Connecting at start is offered for SQLite only; the tick is not kept.
    QTest::newRow("oracle") << false << 0 << true << QStringLiteral("tiger-7f3")
                            << QStringList {"Settings/LineCounter=0",      "Path/From=C:\\src",
                                            "Settings/Protocol=0",         "SettingsOra/db=orcl",
                                            "SettingsOra/HostName=dbhost", "SettingsOra/User=scott"}
                            << false;
}

// Three steps: a first window is filled in and closed, the file it wrote is inspected, and a
// second window must come up with the same values. Looking at the file in between keeps a writer
// and a reader that are wrong in the same way from passing.
void TestWindow::settingsRoundTrip()
{
    QFETCH(bool, lines);
    QFETCH(int, protocol);
    QFETCH(bool, autoConnect);
    QFETCH(QString, password);
    QFETCH(QStringList, entries);
    QFETCH(bool, autoAfter);
    const QString startDir = QStringLiteral("C:\\src");
    {
        ScriptedDialogs d;
        auto w = m_fixture.openWindow(d);
        w->chkLines->setChecked(lines);
        typeStartDir(*w, startDir);
        // Before the Oracle fields are filled in, because a change of protocol loads those fields
        // anew and would overwrite them.
        w->cbxProtocol->setCurrentIndex(protocol);
        if (protocol == 0) {
            w->edtDatabase->setText(QStringLiteral("orcl"));
            w->edtHostName->setText(QStringLiteral("dbhost"));
            w->edtUserName->setText(QStringLiteral("scott"));
            w->edtPassword->setText(password);
        }
        w->chkAuto->setChecked(autoConnect);
        // Destroying the window is what saves the settings, so the file can be read only after
        // this. The dialogs object is still alive and can show whether closing raised a box.
        w.reset();
        QVERIFY2(d.shown.isEmpty(), qPrintable(d.shown.join('\n')));
    }

    const QMap<QString, QString> ini = iniEntries(m_fixture.iniPath());
    for (const QString &e : entries) {
        const qsizetype eq = e.indexOf(QLatin1Char('='));
        QCOMPARE(ini.value(e.left(eq), QStringLiteral("<missing>")), e.mid(eq + 1));
    }
    QCOMPARE(ini.contains(QStringLiteral("SettingsLte/Auto")), protocol == 1);
    if (!password.isEmpty()) {
        // The password must be stored, yet its plain bytes may occur nowhere in the file. The
        // second window then has to get the original text back.
        QVERIFY(ini.contains(QStringLiteral("SettingsOra/Password")));
        QVERIFY(!readFile(m_fixture.iniPath()).contains(password.toUtf8()));
    }

    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    QVERIFY2(d.shown.isEmpty(), qPrintable(d.shown.join('\n')));
    QCOMPARE(w->chkLines->isChecked(), lines);
    QCOMPARE(w->DirectoryEdit1->text(), startDir);
    QCOMPARE(w->cbxProtocol->currentIndex(), protocol);
    QCOMPARE(w->chkAuto->isChecked(), autoAfter);
    QCOMPARE(w->isConnected(), autoAfter);
    if (protocol == 0) {
        QCOMPARE(w->edtDatabase->text(), QStringLiteral("orcl"));
        QCOMPARE(w->edtHostName->text(), QStringLiteral("dbhost"));
        QCOMPARE(w->edtUserName->text(), QStringLiteral("scott"));
        QCOMPARE(w->edtPassword->text(), password);
    }
}

void TestWindow::settingsReadingRules_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("lines");
    QTest::addColumn<QString>("startDir");
    // The entry as it must stand in the file after the window is closed, which shows how the value
    // that was read is written back.
    QTest::addColumn<QString>("savedEntry");

    const QString none = QStringLiteral("select folder");
    // Text that is no number counts like a missing entry: SQLite is chosen, as it is without a
    // settings file. This row also has CRLF line ends.
    QTest::newRow("protocol not a number")
        << QByteArray("[Settings]\r\nProtocol=abc\r\n") << 1 << false << none << "Settings/Protocol=1";
    // A number with no matching item is not replaced by the default: nothing is selected, and -1
    // is what gets saved.
    QTest::newRow("protocol out of range")
        << QByteArray("[Settings]\nProtocol=5\n") << -1 << false << none << "Settings/Protocol=-1";
    // "yes" does not tick the box, while "1x" in the next row does. Both come back in plain form,
    // as 0 and 1.
    QTest::newRow("line counter yes") << QByteArray("[Settings]\nLineCounter=yes\nProtocol=1\n") << 1 << false << none
                                      << "Settings/LineCounter=0";
    QTest::newRow("line counter 1x") << QByteArray("[Settings]\nLineCounter=1x\nProtocol=1\n") << 1 << true << none
                                     << "Settings/LineCounter=1";
    // The surrounding quotes are not part of the folder name but protect the blanks at its ends,
    // so they must be written again on saving.
    QTest::newRow("double-quoted start dir with blanks")
        << QByteArray("[Path]\nFrom=\" C:\\my src \"\n") << 1 << false << QStringLiteral(" C:\\my src ")
        << "Path/From=\" C:\\my src \"";
    // Unchanged, so its line is not rewritten: the quotes stay.
    QTest::newRow("single-quoted start dir") << QByteArray("[Path]\nFrom='D:\\cobol'\n") << 1 << false
                                             << QStringLiteral("D:\\cobol") << "Path/From='D:\\cobol'";
}

void TestWindow::settingsReadingRules()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, protocol);
    QFETCH(bool, lines);
    QFETCH(QString, startDir);
    QFETCH(QString, savedEntry);
    // Must be written before the window opens, because the settings are read at that point.
    QVERIFY(writeFile(m_fixture.iniPath(), ini));

    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    QVERIFY2(d.shown.isEmpty(), qPrintable(d.shown.join('\n')));
    QCOMPARE(w->cbxProtocol->currentIndex(), protocol);
    QCOMPARE(w->chkLines->isChecked(), lines);
    // "select folder" shows as the empty field's hint.
    QCOMPARE(w->DirectoryEdit1->text().isEmpty() ? w->DirectoryEdit1->lineEdit()->placeholderText()
                                                 : w->DirectoryEdit1->text(),
             startDir);
    // None of these files has an Auto entry, so the window must not connect on its own.
    QVERIFY(!w->isConnected());
    w.reset();

    const qsizetype eq = savedEntry.indexOf(QLatin1Char('='));
    QCOMPARE(iniEntries(m_fixture.iniPath()).value(savedEntry.left(eq), QStringLiteral("<missing>")),
             savedEntry.mid(eq + 1));
}

// ---------------------------------------------------------------- protocol list

void TestWindow::protocolChangeLoadsFields_data()
{
    QTest::addColumn<QString>("envPassword");
    QTest::newRow("default password set") << QStringLiteral("Env-Secret-91");
    QTest::newRow("no default password") << QString();
}

void TestWindow::protocolChangeLoadsFields()
{
    QFETCH(QString, envPassword);
    // Set before the window is opened. The row without a password relies on init having removed
    // the variable.
    if (!envPassword.isEmpty())
        qputenv("TRELLANT_ORACLE_DEFAULT_PASSWORD", envPassword.toUtf8());
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    // Connects to SQLite first, so that the change of protocol has an open connection to close.
    QTest::mouseClick(w->btnConnect, Qt::LeftButton);
    QVERIFY(w->isConnected());

    w->cbxProtocol->setCurrentIndex(0);

    QVERIFY(!w->isConnected());
    QVERIFY(!w->connection().isOpen());
    QCOMPARE(status(*w), QStringLiteral("Disconnected"));
    QCOMPARE(w->edtDatabase->text(), QStringLiteral("xe"));
    QCOMPARE(w->edtHostName->text(), QSysInfo::machineHostName());
    QCOMPARE(w->edtUserName->text(), QStringLiteral("system"));
    // One comparison covers both rows: the default password if the variable is set, an empty field
    // if it is not.
    QCOMPARE(w->edtPassword->text(), envPassword);

    w->cbxProtocol->setCurrentIndex(1);

    // Back on SQLite, none of the Oracle values may linger, the password least of all.
    for (QLineEdit *e : {w->edtDatabase, w->edtHostName, w->edtUserName, w->edtPassword})
        QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName() + ": " + e->text()));
    QVERIFY(d.shown.isEmpty());
}

void TestWindow::oracleConnectFailsWithoutDriver()
{
    // The test needs the connection to fail for want of a driver; with one installed the outcome
    // would depend on whatever server it reached.
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")))
        QSKIP("an Oracle driver is installed here");
    const QString secret = QStringLiteral("Pw-Never-Shown-5150");
    qputenv("TRELLANT_ORACLE_DEFAULT_PASSWORD", secret.toUtf8());
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    w->cbxProtocol->setCurrentIndex(0);
    // Proves that the password really is in the field. Otherwise its absence from the messages
    // below would mean nothing.
    QCOMPARE(w->edtPassword->text(), secret);

    QTest::mouseClick(w->btnConnect, Qt::LeftButton);

    QCOMPARE(d.shown.size(), 1);
    QVERIFY2(d.shown.first().startsWith(QStringLiteral("error:")), qPrintable(d.shown.first()));
    QVERIFY2(d.shown.first().contains(QStringLiteral("Oracle driver")), qPrintable(d.shown.first()));
    QVERIFY(!w->isConnected());
    QVERIFY(!w->btnAnalyze->isEnabled());
    // Searches the error box and the status line alike, as either could repeat the connection
    // details.
    for (const QString &text : d.shown + QStringList {status(*w)})
        QVERIFY2(!text.contains(secret), qPrintable(text));
}

// ---------------------------------------------------------------- start-up and pages

void TestWindow::autoConnectAtStart_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("statusText");
    // Both rows ask to connect at start and differ only in the protocol, so the outcome rests on
    // that alone.
    QTest::newRow("sqlite") << QByteArray("[Settings]\nProtocol=1\n[SettingsLte]\nAuto=1\n") << true << kSearchFirst;
    QTest::newRow("oracle") << QByteArray("[Settings]\nProtocol=0\n[SettingsLte]\nAuto=1\n") << false << QString();
}

void TestWindow::autoConnectAtStart()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, connected);
    QFETCH(QString, statusText);
    QVERIFY(writeFile(m_fixture.iniPath(), ini));

    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);

    QVERIFY2(d.shown.isEmpty(), qPrintable(d.shown.join('\n')));
    QCOMPARE(w->isConnected(), connected);
    // For Oracle the tick in the file is not taken over, in line with settingsRoundTrip.
    QCOMPARE(w->chkAuto->isChecked(), connected);
    // Tells whether a SQLite file was created: the Oracle row must not produce one as a side
    // effect.
    QCOMPARE(QFile::exists(m_fixture.dbPath()), connected);
    QCOMPARE(status(*w), statusText);
    QVERIFY(!w->btnAnalyze->isEnabled());
}

void TestWindow::analyzePageNeedsConnection_data()
{
    QTest::addColumn<bool>("connectFirst");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("statusText");
    QTest::newRow("not connected") << false << 0
                                   << QStringLiteral("You have to connect to a database before change page");
    QTest::newRow("connected") << true << 1 << kSearchFirst;
}

void TestWindow::analyzePageNeedsConnection()
{
    QFETCH(bool, connectFirst);
    QFETCH(int, page);
    QFETCH(QString, statusText);
    ScriptedDialogs d;
    auto w = m_fixture.openWindow(d);
    if (connectFirst)
        QTest::mouseClick(w->btnConnect, Qt::LeftButton);

    // Switching by code has to pass the same guard as a click on the tab. Without a connection the
    // page must be back at 0 when the call returns.
    w->PageControl1->setCurrentIndex(1);

    QCOMPARE(w->PageControl1->currentIndex(), page);
    QCOMPARE(status(*w), statusText);
    QVERIFY(d.shown.isEmpty());
}

void TestWindow::exitSavesLikeClosing()
{
    // The same control values, once left through File > Exit and once by
    // destroying the window, each in a home of its own.
    auto run = [this](bool viaExit) {
        ScriptedDialogs d;
        auto w = m_fixture.openWindow(d);
        // The later check that Exit hides the window says something only if the window was on
        // screen before.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->chkLines->setChecked(true);
        typeStartDir(*w, QStringLiteral("C:\\work\\cobol"));
        w->chkAuto->setChecked(true);
        if (viaExit) {
            w->MenuItemFileExit->trigger();
            QVERIFY(!w->isVisible());
        }
        // On the Exit route the settings file is compared after both Exit and this destruction, so
        // destroying the window afterwards must not spoil what Exit saved.
        w.reset();
        QVERIFY(d.shown.isEmpty());
    };
    run(true);
    if (QTest::currentTestFailed())
        return;
    QByteArray viaClose;
    {
        TempHome other; // in place of this test's home until the end of the block
        QVERIFY(other.isValid());
        run(false);
        if (QTest::currentTestFailed())
            return;
        // Read inside the block, while the second home still exists. The path is spelled out
        // because it lies in that home and not in the one startHome set up.
        viaClose = readFile(other.localAppData() + QStringLiteral("/tst_window/tst_window.ini"));
    }

    const QByteArray viaExit = readFile(m_fixture.iniPath());
    const QMap<QString, QString> ini = iniEntries(m_fixture.iniPath());
    // These four values are checked before the two files are compared, as two files that both lack
    // the settings would be equal too.
    QCOMPARE(ini.value("Settings/LineCounter"), QStringLiteral("1"));
    QCOMPARE(ini.value("Path/From"), QStringLiteral("C:\\work\\cobol"));
    QCOMPARE(ini.value("Settings/Protocol"), QStringLiteral("1"));
    QCOMPARE(ini.value("SettingsLte/Auto"), QStringLiteral("1"));
    // Compared byte for byte, so the order of the entries and the line ends must agree as well as
    // the values.
    QCOMPARE(viaExit, viaClose);
}

// ---------------------------------------------------------------- About

void TestWindow::aboutBox()
{
    ScriptedDialogs d;
    QStringList seen;
    // Runs while the dialog is up, the one moment when its controls can be read. It fills seen by
    // reference, and its checks return from the lambda alone, so the test asks currentTestFailed()
    // after each trigger.
    d.modalHook = [&seen](QDialog &dialog) {
        auto *box = qobject_cast<TAboutBox *>(&dialog);
        QVERIFY(box);
        QVERIFY(!box->ProgramIcon->pixmap().isNull());
        QVERIFY(box->OKButton->isDefault());
        QCOMPARE(box->size(), QSize(304, 213));
        // Equal minimum and maximum mean that the user can't resize the box.
        QCOMPARE(box->minimumSize(), box->maximumSize());
        seen << QStringList {box->windowTitle(),    box->ProductName->text(), box->Version->text(),
                             box->Comments->text(), box->OKButton->text(),    box->Copyright->text(),
                             box->Email->text()}
                    .join(QLatin1Char('|'));
    };
    auto w = m_fixture.openWindow(d);

    w->About1->trigger();
    QVERIFY(!QTest::currentTestFailed());
    // Opened a second time to show that the box comes up again with the same content.
    w->About1->trigger();
    QVERIFY(!QTest::currentTestFailed());

    QCOMPARE(d.shown, (QStringList {QStringLiteral("modal:AboutBox"), QStringLiteral("modal:AboutBox")}));
    QCOMPARE(seen.size(), 2);
    const QStringList parts = seen.first().split(QLatin1Char('|'));
    QCOMPARE(parts.mid(0, 5), (QStringList {QStringLiteral("About"), QStringLiteral("Trellant"),
                                            QStringLiteral("Version %1").arg(QLatin1String(trellant::kVersion)),
                                            QStringLiteral("Trellant with LineCounter"), QStringLiteral("Close")}));
    QVERIFY(!parts.at(5).isEmpty()); // copyright
    QVERIFY(!parts.at(6).isEmpty()); // contact address
    QCOMPARE(seen.at(1), seen.at(0));
}

void TestWindow::protocolItemDrawing_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("selected");
    QTest::newRow("oracle") << 0 << false;
    QTest::newRow("sqlite-3 selected") << 1 << true;
    QTest::newRow("postgresql") << 2 << false;
    // Index 3 has neither a picture nor an item, so the background is all that may be drawn.
    QTest::newRow("no picture at that index") << 3 << false;
}

void TestWindow::protocolItemDrawing()
{
    QFETCH(int, index);
    QFETCH(bool, selected);
    ScriptedDialogs dialogs;
    auto w = m_fixture.openWindow(dialogs);
    QImage image(160, ProtocolCombo::kItemHeight, QImage::Format_ARGB32);
    // A colour that the palette below does not use, so a spot the drawing leaves unfilled shows up
    // as wrong.
    image.fill(Qt::magenta);
    // The four colours are fixed here so that the expected pixels do not depend on the desktop's
    // theme.
    QPalette pal = w->cbxProtocol->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Highlight, Qt::darkBlue);
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    {
        // The block ends the painter before the pixels are read from the image.
        QPainter p(&image);
        w->cbxProtocolDrawItem(p, index, image.rect(), selected, pal);
    }
    const QColor background = selected ? Qt::darkBlue : Qt::white;
    // The rectangle is filled with the item's brush...
    QCOMPARE(image.pixelColor(image.width() - 1, 0), background);
    // ...the picture sits at (left + 2, top + 1)...
    if (index < w->ImageList1.size()) {
        const QImage pic = w->ImageList1.at(index).toImage();
        bool same = true;
        for (int y = 0; y < pic.height(); ++y)
            for (int x = 0; x < pic.width(); ++x)
                if (pic.pixelColor(x, y).alpha() == 255 && image.pixelColor(x + 2, y + 1) != pic.pixelColor(x, y))
                    same = false;
        QVERIFY(same);
    } else {
        // Walks along the middle row through the place where a picture would be and expects
        // nothing but background.
        for (int x = 0; x < ProtocolCombo::kItemHeight + 2; ++x)
            QCOMPARE(image.pixelColor(x, image.height() / 2), background);
    }
    // ...and the text starts at item height + 2: right of the picture (which
    // ends at x = 18), the first mark that is not background is the text's.
    int firstMark = -1;
    // Goes column by column from the left, so the first hit is the leftmost pixel of the text. The
    // inner break leaves only the loop over y; the condition on firstMark then ends the outer one.
    for (int x = 18; x < image.width() && firstMark < 0; ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) != background) {
                firstMark = x;
                break;
            }
    if (index < w->cbxProtocol->count()) {
        // Some play is allowed for the shape of the first letter and for smoothed edges: the first
        // mark may lie from kItemHeight + 1 to kItemHeight + 7, around the nominal start at
        // kItemHeight + 2.
        QVERIFY2(firstMark >= ProtocolCombo::kItemHeight + 2 - 1, qPrintable(QString::number(firstMark)));
        QVERIFY2(firstMark < ProtocolCombo::kItemHeight + 2 + 6, qPrintable(QString::number(firstMark)));
    } else {
        QCOMPARE(firstMark, -1); // no such item: nothing to write
    }
}

// Supplies main() with a QApplication, which the widgets need. The .moc file has to be included
// below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
