// The Dependencies page's questions about jobs, transactions and data, in the
// real window (offscreen) on the small estate of EstateFixture.h.
#include <QtTest>

#include <QAbstractGraphicsShapeItem>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>

#include "DbPeek.h"
#include "EstateFixture.h"
#include "ScriptedDialogs.h"
#include "WindowFixture.h"
#include "app/GraphView.h"
#include "app/Unit1.h"
#include "reports/GraphExport.h"

using namespace trellant;
using deps::GraphNode;
using testsupport::ScriptedDialogs;

// Each test, and each row of a test's table, gets a fresh window: init() prepares the database and
// the dialogs, the test opens the window itself, and cleanup() takes both down.
class TestEstatePage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void questions_data();
    void questions();
    void clickOnAJobShowsItsSteps();
    void impactNamesTheDataItsProgramsTouch();
    void gridReports_data();
    void gridReports();

private:
    void openWindow();
    // The texts of the tree's first level under the name asked about.
    QStringList answerItems() const;
    // The index of the first node with this kind and name, or -1. The kind is part of the search
    // because nodes of different kinds may share a name.
    int nodeOf(GraphNode::Kind kind, const QString &name) const;

    testsupport::WindowFixture m_fixture;
    QString m_built;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    // Declared after m_dialogs, which the window is opened with, so the window is destroyed first
    // even where cleanup() did not run.
    std::unique_ptr<TForm1> m_w;
};

void TestEstatePage::initTestCase()
{
    // The home has to be there first, since the path of the estate file is taken from it.
    QVERIFY(m_fixture.startHome().isValid());
    m_built = m_fixture.home().filePath(QStringLiteral("estate.db"));
    QVERIFY(testsupport::writeEstateFile(m_built));
}

void TestEstatePage::init()
{
    // Removes the settings a window may have saved in the test before, so each one starts from the
    // defaults. It is no failure when there is no such file, so the result is not checked.
    QFile::remove(m_fixture.iniPath());
    QVERIFY(m_fixture.placeDatabase(m_built));
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

void TestEstatePage::cleanup()
{
    // Collected before the dialogs are released. m_dialogs is null when init() failed before
    // creating it.
    const QStringList errors =
        m_dialogs ? m_dialogs->shown.filter(QRegularExpression(QStringLiteral("^error"))) : QStringList();
    // The window goes before the dialogs it was given.
    m_w.reset();
    m_dialogs.reset();
    // Comes last because a failing QVERIFY2 returns at once, which would leave the window open for
    // the next test.
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
}

void TestEstatePage::openWindow()
{
    m_w = testsupport::WindowFixture::openWindow(*m_dialogs);
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    m_w->btnConnect->click();
    QVERIFY(m_w->isConnected());
    // The questions are asked on the page at index 2; connecting comes first, so that there is a
    // database to ask.
    m_w->PageControl1->setCurrentIndex(2);
}

QStringList TestEstatePage::answerItems() const
{
    QStringList out;
    const QTreeWidgetItem *root = m_w->TreeDeps->topLevelItem(0);
    // The test for root covers an empty tree, which gives an empty list.
    for (int i = 0; root && i < root->childCount(); ++i)
        out << root->child(i)->text(0);
    return out;
}

int TestEstatePage::nodeOf(GraphNode::Kind kind, const QString &name) const
{
    const deps::Graph &g = m_w->GraphDeps->graph();
    for (int i = 0; i < g.nodes.size(); ++i) {
        if (g.nodes[i].kind == kind && g.nodes[i].name == name)
            return i;
    }
    return -1;
}

void TestEstatePage::questions_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("items");
    // The nearest start comes first: STEP4 is one call away from LEAF, the other two are three
    // calls away.
    QTest::newRow("started by, through calls")
        << "ComboDepStart"
        << "LEAF"
        << "started-by LEAF: 3 starts" << QStringList {"PAYJOB.STEP4", "NIGHTLY.STEP01", "PAYJOB.STEP1"};
    // Six items but 5 steps: JOBLIB belongs to the job and is listed without being counted.
    QTest::newRow("steps of a job") << "ComboDepJob"
                                    << "PAYJOB"
                                    << "steps-of PAYJOB: 5 steps"
                                    << QStringList {"JOBLIB: LOAD.LIB", "STEP1: MAINB", "STEP2.PS1: IDCAMS",
                                                    "STEP3: MISSPGM",   "STEP4: SUBY",  "STEP5: &PGM"};
    QTest::newRow("users of a data set") << "ComboDepUse"
                                         << "AWS.ACCT.DATA"
                                         << "users-of AWS.ACCT.DATA: 2 uses" << QStringList {"ONLN1", "SUBY"};
    QTest::newRow("users of a generation data group") << "ComboDepUse"
                                                      << "AWS.GDG.OUT"
                                                      << "users-of AWS.GDG.OUT: 2 uses" << QStringList {"LEAF", "SUBY"};
}

void TestEstatePage::questions()
{
    QFETCH(QString, combo);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QStringList, items);
    openWindow();
    // The box is found by its object name, so the table can name it as text.
    auto *box = m_w->findChild<QComboBox *>(combo);
    QVERIFY(box);
    // Setting the text is enough to ask the question; no key or button follows.
    box->setEditText(name);
    QCOMPARE(m_w->lblDepTitle->text(), title);
    QCOMPARE(answerItems(), items);
    // The drawing holds the name asked about, marked as chosen.
    const deps::Graph &g = m_w->GraphDeps->graph();
    // Checked before first() is used, which must not be called on an empty list.
    QVERIFY(!g.nodes.isEmpty());
    QVERIFY(g.nodes.first().chosen);
    QCOMPARE(g.nodes.first().name, name);
}

// A job drawn in its own shape and colour; a click on it asks for its steps.
void TestEstatePage::clickOnAJobShowsItsSteps()
{
    openWindow();
    m_w->ComboDepStart->setEditText(QStringLiteral("SUBY"));
    const int job = nodeOf(GraphNode::Job, QStringLiteral("PAYJOB"));
    QVERIFY(job >= 0);
    const QAbstractGraphicsShapeItem *item = m_w->GraphDeps->nodeItem(job);
    QVERIFY(item);
    // A bare node with only its kind set is enough to look up the colour a job should have.
    GraphNode sample;
    sample.kind = GraphNode::Job;
    QCOMPARE(item->brush().color(), QColor(QLatin1String(deps::ColoursOf(sample).fill)));
    const int program = nodeOf(GraphNode::Program, QStringLiteral("SUBY"));
    QVERIFY(program >= 0);
    // Compares the job with a program in the same drawing, so giving both kinds one colour would
    // fail.
    QVERIFY(item->brush().color() != m_w->GraphDeps->nodeItem(program)->brush().color());
    QVERIFY(item->toolTip().contains(QStringLiteral("Click for its steps")));

    // Calls the handler with the node's index instead of sending a mouse event, so the test does
    // not depend on where the node was laid out.
    m_w->GraphDepsNodeClick(job);
    QCOMPARE(m_w->lblDepTitle->text(), QStringLiteral("steps-of PAYJOB: 5 steps"));
    QCOMPARE(m_w->ComboDepJob->currentText(), QStringLiteral("PAYJOB"));
    QVERIFY(answerItems().contains(QStringLiteral("STEP4: SUBY")));
    // A data set of the steps asks for its users.
    const int dataSet = nodeOf(GraphNode::DataSet, QStringLiteral("AWS.ACCT.DATA"));
    QVERIFY(dataSet >= 0);
    m_w->GraphDepsNodeClick(dataSet);
    QCOMPARE(m_w->lblDepTitle->text(), QStringLiteral("users-of AWS.ACCT.DATA: 2 uses"));
}

// The impact of a copybook: its programs and, under each, the tables and
// files it touches, in the tree and in the drawing.
void TestEstatePage::impactNamesTheDataItsProgramsTouch()
{
    openWindow();
    m_w->ComboDepCpy->setEditText(QStringLiteral("SQLCPY"));
    // ONLSUB uses CUSTOMER too, but not through SQLCPY, so it is not among the answers.
    QCOMPARE(answerItems(), QStringList {"MAINB"});
    const QTreeWidgetItem *mainb = m_w->TreeDeps->topLevelItem(0)->child(0);
    QCOMPARE(mainb->childCount(), 1);
    QCOMPARE(mainb->child(0)->text(0), QStringLiteral("CUSTOMER"));
    // Only the UPDATE is written in the copybook, the SELECT stands in MAINB itself. The item
    // still shows both, as it tells what the program does with the table as a whole.
    QCOMPARE(mainb->child(0)->text(2), QStringLiteral("table, read/update"));
    const int table = nodeOf(GraphNode::Table, QStringLiteral("CUSTOMER"));
    QVERIFY(table >= 0);
    const deps::Graph &g = m_w->GraphDeps->graph();
    bool arrow = false;
    // from and to are positions in g.nodes. The arrow has to run from the program to the table;
    // one drawn the other way does not count.
    for (const deps::GraphEdge &e : g.edges)
        arrow = arrow || (e.to == table && g.nodes[e.from].name == QLatin1String("MAINB"));
    QVERIFY(arrow);
}

void TestEstatePage::gridReports_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("rows");
    // LINKED is in the list, so the button follows the calls as the command line does without
    // --all-calls.
    QTest::newRow("unreachable") << "btnUnreachable" << QStringList {"CYCA", "CYCB", "DEAD1", "DEAD2", "LINKED"};
    QTest::newRow("entry points") << "btnEntryPoints"
                                  << QStringList {"GONEPGM|cics|1|TRN2|no",         "IDCAMS|pgm|1|PAYJOB1.STEP2.PS1|no",
                                                  "MAINB|ims|1|NIGHT.STEP01|yes",   "MAINB|pgm|1|PAYJOB1.STEP1|yes",
                                                  "MISSPGM|pgm|1|PAYJOB1.STEP3|no", "ONLN1|cics|1|TRN1|yes",
                                                  "SUBY|tso|1|PAYJOB1.STEP4|yes"};
    QTest::newRow("crud") << "btnCrud"
                          << QStringList {"DEAD1|file|INFILE||X|||",       "LEAF|file|GDGIN||X|||",
                                          "LEAF|file|OTHER||X|||",         "MAINB|table|CUSTOMER||X|X||",
                                          "ONLN1|cics-file|ACCTFIL||X|||", "ONLN1|map|MAPSET1|||||send",
                                          "ONLN1|queue|TSQ1|X||||",        "ONLN1|transaction|TRN2|||||start",
                                          "ONLSUB|table|CUSTOMER||||X|",   "SUBY|file|INFILE||X|||",
                                          "SUBY|file|OUTFILE|X||||"};
    QTest::newRow("missing programs") << "btnMissingPgm"
                                      << QStringList {"GONEPGM|1|defs.csd:11", "MISSPGM|1|PAYJOB1.jcl:9"};
}

void TestEstatePage::gridReports()
{
    QFETCH(QString, button);
    QFETCH(QStringList, rows);
    openWindow();
    auto *b = m_w->findChild<QPushButton *>(button);
    QVERIFY(b);
    b->click();
    // The report is asked for on the page at index 2 and shown in the grid at index 1, so the
    // click also has to change the page.
    QCOMPARE(m_w->PageControl1->currentIndex(), 1);
    // Compares what the grid shows, the columns joined by "|", in the order shown.
    QCOMPARE(testsupport::shownRows(*m_w->DBGrid1->model()), rows);
}

// The tests open real widgets, so they need the full application object and not the one without a
// GUI.
QTEST_MAIN(TestEstatePage)
#include "tst_estatepage.moc"
