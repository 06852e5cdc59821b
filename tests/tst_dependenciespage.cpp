// The Dependencies page of the real window, driven by Qt Test on a database
// rebuilt from a small source tree, and the placement of its drawing by
// Graphviz on its own. The answers are worked out by hand next to the tree
// and checked against the dependency engine on the same database.
#include <QtTest>

#include <QAbstractGraphicsShapeItem>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cmath>
#include <memory>

#include "DbPeek.h"
#include "PipelineSupport.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"
#include "WindowFixture.h"
#include "app/GraphLayout.h"
#include "app/GraphView.h"
#include "app/Unit1.h"
#include "app/Widgets.h"
#include "db/Schema.h"
#include "inventory/SourceInventory.h"
#include "reports/Dependencies.h"
#include "reports/GraphExport.h"
#include "reports/IgnoreList.h"

using namespace trellant;
using namespace trellant::deps;
using testsupport::ScriptedDialogs;

Q_DECLARE_METATYPE(trellant::deps::Graph)

namespace {

// The tree (line numbers 1-based):
//   PA.cbl      COPY L1 (3), COPY NOSUCH (4), CALL SUBA (5), CALL MISSX (6)
//   PB.cbl      COPY L2 (1), CALL SUBB (2)
//   PC.cbl      COPY CUSTREC (1)
//   SUBA.cbl    CALL SUBB (1), CALL CEE3ABD (2)
//   SUBB.cbl    COPY DFHAID (1), CALL SUBA (2)         SUBA and SUBB call each other
//   ERRLOG.cbl  no references
//   L1.cpy  COPY L2      L2.cpy  COPY L3      L3.cpy  COPY L1 (1), CALL ERRLOG (2)
//   CUSTREC.cpy
// The nest L1 > L2 > L3 > L1 is a cycle, and PA calls ERRLOG through it.
// Missing: copybooks NOSUCH and DFHAID (the latter on the default ignore
// list), programs MISSX and CEE3ABD (likewise).
void writeTree(const QString &root)
{
    const auto writeLines = [](const QString &path, const QStringList &lines) {
        if (!testsupport::writeLines(path, lines))
            qFatal("cannot write %s", qPrintable(path));
    };
    writeLines(root + "/PA.cbl",
               {"      * PA: the nest, SUBA and two names never found", "       IDENTIFICATION DIVISION.",
                "       COPY L1.", "       COPY NOSUCH.", "       CALL 'SUBA' USING X.", "       CALL 'MISSX'."});
    writeLines(root + "/PB.cbl", {"       COPY L2.", "       CALL 'SUBB'."});
    writeLines(root + "/PC.cbl", {"       COPY CUSTREC."});
    writeLines(root + "/sub/SUBA.cbl", {"       CALL 'SUBB'.", "       CALL 'CEE3ABD'."});
    writeLines(root + "/sub/SUBB.cbl", {"       COPY DFHAID.", "       CALL 'SUBA'."});
    writeLines(root + "/sub/ERRLOG.cbl", {"       DISPLAY 'ERROR'."});
    writeLines(root + "/lib/L1.cpy", {"       COPY L2."});
    writeLines(root + "/lib/L2.cpy", {"       COPY L3."});
    writeLines(root + "/lib/L3.cpy", {"       COPY L1.", "       CALL 'ERRLOG'."});
    writeLines(root + "/lib/CUSTREC.cpy", {"       01 CUST-REC PIC X(10)."});
}

QStringList render(const ResultSet &rs)
{
    return testsupport::joinedRows(rs);
}

// The tree as an indented outline: "name depth" for rows of the answer,
// "name" for the chain's copybooks and the root.
void outline(const QTreeWidgetItem *item, int level, QStringList &out)
{
    QString line = QString(level * 2, QLatin1Char(' ')) + item->text(0);
    if (!item->text(1).isEmpty())
        line += QLatin1Char(' ') + item->text(1);
    out << line;
    for (int i = 0; i < item->childCount(); ++i)
        outline(item->child(i), level + 1, out);
}

// "program|depth" of every row item, sorted.
void rowItems(const QTreeWidgetItem *item, QStringList &out)
{
    if (item->data(0, Qt::UserRole + 1).toBool())
        out << item->text(0) + QLatin1Char('|') + item->text(1);
    for (int i = 0; i < item->childCount(); ++i)
        rowItems(item->child(i), out);
}

const QTreeWidgetItem *findItem(const QTreeWidgetItem *item, const QString &name)
{
    if (item->text(0) == name)
        return item;
    for (int i = 0; i < item->childCount(); ++i) {
        if (const QTreeWidgetItem *found = findItem(item->child(i), name))
            return found;
    }
    return nullptr;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

double distanceToRect(const QPointF &p, const QRectF &r)
{
    const double dx = qMax(qMax(r.left() - p.x(), 0.0), p.x() - r.right());
    const double dy = qMax(qMax(r.top() - p.y(), 0.0), p.y() - r.bottom());
    return std::hypot(dx, dy);
}

} // namespace

class TestDependenciesPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pageNeedsConnection_data();
    void pageNeedsConnection();
    void nameListsFromTheGraph();
    void question_data();
    void question();
    void clickingANodeAsksAboutIt_data();
    void clickingANodeAsksAboutIt();
    void activatingATreeItemAsksAboutIt();
    void missingReportsGoToTheGrid_data();
    void missingReportsGoToTheGrid();
    void ignoreListIsASetting();
    void exports();
    void drawingSavedAndPrinted();
    void graphReadOncePerConnectionAndRebuild();
    void answersFollowAnotherProgramsRebuild();
    void allCallsChoice();

    void layoutPlacesEveryNode_data();
    void layoutPlacesEveryNode();
    void nearestNodes_data();
    void nearestNodes();
    void largeAnswersStayCompact_data();
    void largeAnswersStayCompact();
    void namesInSeveralFoldersShowThem();

private:
    void openWindow(bool connect);
    QString status() const { return m_w->StatusBar1->currentMessage(); }
    QComboBox *comboOf(Report r) const;
    void ask(Report r, const QString &name);
    QStringList gridRows() const;
    QPoint nodeCentre(const QString &name) const;
    DependencyGraph engine();

    testsupport::WindowFixture m_fixture; // nothing of the user's own data or settings may be touched
    QString m_tree, m_built, m_windowDb, m_ini;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TForm1> m_w;
};

void TestDependenciesPage::initTestCase()
{
    QVERIFY(m_fixture.startHome().isValid());
    m_tree = m_fixture.home().filePath(QStringLiteral("src"));
    writeTree(m_tree);
    const SourceLists lists = FindSourceFiles(m_tree);
    QCOMPARE(lists.programs().size(), 6);
    QCOMPARE(lists.copybooks().size(), 4);
    m_built = m_fixture.home().filePath(QStringLiteral("built.db"));
    QCOMPARE(testsupport::rebuildInto(m_built, lists.programs(), lists.copybooks(), false), QStringList());
    // The window keeps its files in the data folder named after the executable.
    m_windowDb = m_fixture.dbPath();
    m_ini = m_fixture.iniPath();
}

void TestDependenciesPage::init()
{
    QFile::remove(m_ini);
    QVERIFY(m_fixture.placeDatabase(m_built));
    m_dialogs = std::make_unique<ScriptedDialogs>();
}

void TestDependenciesPage::cleanup()
{
    const QStringList errors =
        m_dialogs ? m_dialogs->shown.filter(QRegularExpression(QStringLiteral("^error"))) : QStringList();
    m_w.reset();
    m_dialogs.reset();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
}

void TestDependenciesPage::openWindow(bool connect)
{
    m_w = m_fixture.openWindow(*m_dialogs);
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    if (!connect)
        return;
    m_w->btnConnect->click();
    QVERIFY(m_w->isConnected());
    m_w->PageControl1->setCurrentIndex(2);
    QCOMPARE(m_w->PageControl1->currentIndex(), 2);
}

QComboBox *TestDependenciesPage::comboOf(Report r) const
{
    return r == Report::ImpactOf ? m_w->ComboDepCpy : r == Report::CallTree ? m_w->ComboDepPco : m_w->ComboDepSub;
}

void TestDependenciesPage::ask(Report r, const QString &name)
{
    QComboBox *combo = comboOf(r);
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), name);
}

QStringList TestDependenciesPage::gridRows() const
{
    return testsupport::shownRows(*m_w->DBGrid1->model());
}

QPoint TestDependenciesPage::nodeCentre(const QString &name) const
{
    const Graph &g = m_w->GraphDeps->graph();
    for (int i = 0; i < g.nodes.size(); ++i) {
        if (g.nodes[i].name == name) {
            QAbstractGraphicsShapeItem *item = m_w->GraphDeps->nodeItem(i);
            m_w->GraphDeps->ensureVisible(item);
            return m_w->GraphDeps->mapFromScene(item->sceneBoundingRect().center());
        }
    }
    return {-1, -1};
}

DependencyGraph TestDependenciesPage::engine()
{
    // The database as rebuilt, which is what every window starts on.
    Database db;
    OpenSqliteFile(db, m_built);
    DependencyGraph g = DependencyGraph::load(db);
    db.close();
    return g;
}

// ---------------------------------------------------------------- the page

void TestDependenciesPage::pageNeedsConnection_data()
{
    QTest::addColumn<bool>("connect");
    QTest::addColumn<int>("page");
    QTest::newRow("not connected") << false << 0;
    QTest::newRow("connected") << true << 2;
}

void TestDependenciesPage::pageNeedsConnection()
{
    QFETCH(bool, connect);
    QFETCH(int, page);
    openWindow(false);
    QCOMPARE(m_w->PageControl1->tabText(2), QStringLiteral("Dependencies"));
    if (connect)
        m_w->btnConnect->click();
    m_w->PageControl1->setCurrentIndex(2);
    QCOMPARE(m_w->PageControl1->currentIndex(), page);
    if (!connect) {
        QCOMPARE(status(), QStringLiteral("You have to connect to a database before change page"));
        QCOMPARE(m_w->dependencyGraphLoads(), 0);
    } else {
        QCOMPARE(m_w->dependencyGraphLoads(), 1);
    }
}

void TestDependenciesPage::nameListsFromTheGraph()
{
    openWindow(true);
    auto items = [](const QComboBox *c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    };
    // Copybooks included by a program or a copybook, found or not; programs
    // that call; names that are called.
    QCOMPARE(items(m_w->ComboDepCpy), (QStringList {"CUSTREC", "DFHAID", "L1", "L2", "L3", "NOSUCH"}));
    QCOMPARE(items(m_w->ComboDepPco), (QStringList {"PA", "PB", "SUBA", "SUBB"}));
    QCOMPARE(items(m_w->ComboDepSub), (QStringList {"CEE3ABD", "ERRLOG", "MISSX", "SUBA", "SUBB"}));
}

void TestDependenciesPage::question_data()
{
    QTest::addColumn<int>("report");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("rows"); // the engine's rows, worked out by hand
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("deepest"); // a row and the tooltip with its chain
    QTest::addColumn<QString>("chain");

    QTest::newRow("impact-of through the nest")
        << int(Report::ImpactOf) << "L3" << QStringList {"PB|2|L2 > L3", "PA|3|L1 > L2 > L3"}
        << QStringList {"L3", "  L2", "    PB 2", "    L1", "      PA 3"} << "PA"
        << "PA > L1 > L2 > L3";
    QTest::newRow("call-tree, a CALL in a copybook and a cycle")
        << int(Report::CallTree) << "PA"
        << QStringList {"ERRLOG|1|ERRLOG", "MISSX|1|MISSX", "SUBA|1|SUBA", "CEE3ABD|2|SUBA > CEE3ABD",
                        "SUBB|2|SUBA > SUBB"}
        << QStringList {"PA", "  ERRLOG 1", "  MISSX 1", "  SUBA 1", "    CEE3ABD 2", "    SUBB 2"} << "SUBB"
        << "PA > SUBA > SUBB";
    QTest::newRow("callers-closure, typed in lower case")
        << int(Report::CallersClosure) << "subb" << QStringList {"PB|1|SUBB", "SUBA|1|SUBB", "PA|2|SUBA > SUBB"}
        << QStringList {"SUBB", "  PB 1", "  SUBA 1", "    PA 2"} << "PA"
        << "PA > SUBA > SUBB";
    QTest::newRow("unknown name") << int(Report::ImpactOf) << "NOPE" << QStringList {} << QStringList {"NOPE"}
                                  << QString() << QString();
}

void TestDependenciesPage::question()
{
    QFETCH(int, report);
    QFETCH(QString, typed);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, tree);
    QFETCH(QString, deepest);
    QFETCH(QString, chain);
    const auto r = Report(report);
    openWindow(true);
    ask(r, typed);

    const DependencyGraph reference = engine();
    const ResultSet expected = reference.run(r, typed, {});
    QCOMPARE(render(expected), rows);

    // The tree: the name at the root, rows under their chains.
    QCOMPARE(m_w->TreeDeps->topLevelItemCount(), 1);
    QStringList shown;
    outline(m_w->TreeDeps->topLevelItem(0), 0, shown);
    QCOMPARE(shown, tree);
    QStringList rowsShown, rowsExpected;
    rowItems(m_w->TreeDeps->topLevelItem(0), rowsShown);
    for (const QVariantList &row : expected.rows)
        rowsExpected << row.value(0).toString() + QLatin1Char('|') + row.value(1).toString();
    rowsShown.sort();
    rowsExpected.sort();
    QCOMPARE(rowsShown, rowsExpected);
    if (!deepest.isEmpty()) {
        const QTreeWidgetItem *item = findItem(m_w->TreeDeps->topLevelItem(0), deepest);
        QVERIFY(item);
        QCOMPARE(item->toolTip(0), chain);
    }
    QCOMPARE(status(), RowCountMessage(int(rows.size())));

    // The drawing: one item per node of the engine's drawing, the chosen
    // one (and only it) with the thick outline.
    const Graph picture = reference.graph(r, typed, IgnoreList::defaults());
    QCOMPARE(m_w->GraphDeps->nodeItemCount(), picture.nodes.size());
    int marked = 0;
    for (int i = 0; i < picture.nodes.size(); ++i) {
        const QAbstractGraphicsShapeItem *item = m_w->GraphDeps->nodeItem(i);
        QVERIFY(item);
        QCOMPARE(m_w->GraphDeps->graph().nodes[i].name, picture.nodes[i].name);
        const bool thick = item->pen().widthF() == GraphView::kChosenPenWidth;
        QCOMPARE(thick, picture.nodes[i].chosen);
        if (thick) {
            ++marked;
            QCOMPARE(picture.nodes[i].name, m_w->TreeDeps->topLevelItem(0)->text(0));
        }
    }
    QCOMPARE(marked, 1);
    QCOMPARE(m_w->dependencyGraphLoads(), 1);
}

void TestDependenciesPage::clickingANodeAsksAboutIt_data()
{
    QTest::addColumn<int>("report");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<int>("asked"); // the question the click asks
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("copybook: its impact")
        << int(Report::ImpactOf) << "L3"
        << "L1" << int(Report::ImpactOf) << QStringList {"PA|1|L1", "PB|3|L2 > L3 > L1"};
    QTest::newRow("program: its call tree")
        << int(Report::CallersClosure) << "SUBB"
        << "SUBA" << int(Report::CallTree) << QStringList {"CEE3ABD|1|CEE3ABD", "SUBB|1|SUBB"};
    QTest::newRow("a missing program") << int(Report::CallTree) << "PA"
                                       << "MISSX" << int(Report::CallTree) << QStringList {};
}

void TestDependenciesPage::clickingANodeAsksAboutIt()
{
    QFETCH(int, report);
    QFETCH(QString, name);
    QFETCH(QString, clicked);
    QFETCH(int, asked);
    QFETCH(QStringList, rows);
    openWindow(true);
    ask(Report(report), name);
    const QString before = m_w->dependencyPicture().title;

    // A press on the background pans; it asks nothing.
    QTest::mouseClick(m_w->GraphDeps->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(m_w->dependencyPicture().title, before);

    const QPoint at = nodeCentre(clicked);
    QVERIFY(m_w->GraphDeps->viewport()->rect().contains(at));
    QTest::mouseClick(m_w->GraphDeps->viewport(), Qt::LeftButton, {}, at);

    QCOMPARE(m_w->dependencyPicture().title, ReportName(Report(asked)) + QLatin1Char(' ') + clicked);
    QCOMPARE(comboOf(Report(asked))->currentText(), clicked);
    QCOMPARE(m_w->TreeDeps->topLevelItem(0)->text(0), clicked);
    QCOMPARE(render(engine().run(Report(asked), clicked, {})), rows);
    QCOMPARE(status(), RowCountMessage(int(rows.size())));
    // The clicked node is now the marked one.
    const Graph &g = m_w->GraphDeps->graph();
    for (int i = 0; i < g.nodes.size(); ++i)
        QCOMPARE(m_w->GraphDeps->nodeItem(i)->pen().widthF() == GraphView::kChosenPenWidth, g.nodes[i].name == clicked);
}

void TestDependenciesPage::activatingATreeItemAsksAboutIt()
{
    openWindow(true);
    ask(Report::ImpactOf, QStringLiteral("L3"));
    // Enter on a copybook of a chain: its impact; on a program: its call tree.
    const auto activate = [this](const QString &name) {
        const QTreeWidgetItem *item = findItem(m_w->TreeDeps->topLevelItem(0), name);
        QVERIFY(item);
        m_w->TreeDeps->setCurrentItem(const_cast<QTreeWidgetItem *>(item));
        QTest::keyClick(m_w->TreeDeps, Qt::Key_Return);
    };
    activate(QStringLiteral("L1"));
    QCOMPARE(m_w->dependencyPicture().title, QStringLiteral("impact-of L1"));
    QCOMPARE(m_w->ComboDepCpy->currentText(), QStringLiteral("L1"));
    activate(QStringLiteral("PA"));
    QCOMPARE(m_w->dependencyPicture().title, QStringLiteral("call-tree PA"));
    QCOMPARE(m_w->ComboDepPco->currentText(), QStringLiteral("PA"));
}

void TestDependenciesPage::missingReportsGoToTheGrid_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("Missing copybooks") << "btnMissingCpy" << QStringList {"copybook", "programs", "first_reference"}
                                       << QStringList {"NOSUCH|1|PA:4"};
    QTest::newRow("Missing programs") << "btnMissingPgm" << QStringList {"subroutine", "callers", "first_call"}
                                      << QStringList {"MISSX|1|PA:6"};
}

void TestDependenciesPage::missingReportsGoToTheGrid()
{
    QFETCH(QString, button);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, rows);
    openWindow(true);
    auto *b = m_w->findChild<QPushButton *>(button);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);

    QCOMPARE(m_w->PageControl1->currentIndex(), 1);
    QStringList header;
    for (int c = 0; c < m_w->DBGrid1->model()->columnCount(); ++c)
        header << m_w->DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(header, columns);
    QCOMPARE(gridRows(), rows);
    QCOMPARE(status(), RowCountMessage(int(rows.size())));

    // Print takes it like any other view.
    m_dialogs->pdfPath = m_fixture.home().filePath(QStringLiteral("missing.pdf"));
    QFile::remove(m_dialogs->pdfPath);
    m_w->btnPrint->click();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {m_dialogs->pdfPath, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    QCOMPARE(text.exitCode(), 0);
    QVERIFY2(QString::fromUtf8(text.readAllStandardOutput()).contains(rows.first().section(QLatin1Char('|'), 0, 0)),
             "the printed listing holds the report's row");
}

void TestDependenciesPage::ignoreListIsASetting()
{
    const QString defaults = IgnoreList::defaults().toString();
    // No key: the default list, and none is written at exit.
    openWindow(true);
    QCOMPARE(m_w->edtIgnore->text(), defaults);
    m_w.reset();
    QVERIFY(!readAll(m_ini).contains("[Dependencies]"));
    QVERIFY(readAll(m_ini).contains("[Settings]"));

    // A list of one's own drives both reports and is kept as typed.
    openWindow(true);
    m_w->edtIgnore->clear();
    QTest::keyClicks(m_w->edtIgnore, QStringLiteral("nosuch  miss*"));
    QTest::keyClick(m_w->edtIgnore, Qt::Key_Return);
    m_w->btnMissingCpy->click();
    QCOMPARE(gridRows(), QStringList {"DFHAID|1|SUBB:1"});
    m_w->PageControl1->setCurrentIndex(2);
    m_w->btnMissingPgm->click();
    QCOMPARE(gridRows(), QStringList {"CEE3ABD|1|SUBA:2"});
    m_w.reset();
    QVERIFY2(readAll(m_ini).contains("\n[Dependencies]\nIgnore=nosuch  miss*\n"), readAll(m_ini).constData());

    // Read back as written; the Defaults button puts the built-in list in
    // the field and, as the file has the key, in the file.
    openWindow(true);
    QCOMPARE(m_w->edtIgnore->text(), QStringLiteral("nosuch  miss*"));
    m_w->btnIgnoreDefaults->click();
    QCOMPARE(m_w->edtIgnore->text(), defaults);
    m_w->btnMissingCpy->click();
    QCOMPARE(gridRows(), QStringList {"NOSUCH|1|PA:4"});
    m_w.reset();
    QVERIFY(readAll(m_ini).contains("\nIgnore=" + defaults.toUtf8() + "\n"));

    // An empty list leaves nothing out, and stays empty.
    openWindow(true);
    m_w->edtIgnore->clear();
    m_w->btnMissingPgm->click();
    QCOMPARE(gridRows(), (QStringList {"CEE3ABD|1|SUBA:2", "MISSX|1|PA:6"}));
    m_w.reset();
    QVERIFY(readAll(m_ini).contains("\nIgnore=\n"));
    openWindow(false);
    QCOMPARE(m_w->edtIgnore->text(), QString());
}

void TestDependenciesPage::drawingSavedAndPrinted()
{
    openWindow(true);
    // Nothing asked yet: nothing to save or print, no dialog.
    m_w->actSaveDrawingPng->trigger();
    QVERIFY(status().startsWith(QStringLiteral("Nothing to save")));
    QVERIFY(m_dialogs->shown.isEmpty());

    ask(Report::CallTree, QStringLiteral("PA"));
    QVERIFY(m_w->GraphDeps->actions().contains(m_w->actSaveDrawingPng));
    const QString png = m_fixture.home().filePath(QStringLiteral("calltree.png"));
    QFile::remove(png);
    m_dialogs->saveAnswer = png;
    m_w->actSaveDrawingPng->trigger();
    const QImage image(png);
    QVERIFY2(!image.isNull(), qPrintable(status()));
    // Twice the drawing's size on screen, and something drawn on it.
    const QRectF drawn = m_w->GraphDeps->scene()->itemsBoundingRect();
    QVERIFY(image.width() >= int(drawn.width() * 2));
    int dark = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            dark += qGray(image.pixel(x, y)) < 128;
    QVERIFY(dark > 20);

    // As SVG: the names and the legend are text in it.
    const QString svg = m_fixture.home().filePath(QStringLiteral("calltree.svg"));
    QFile::remove(svg);
    m_dialogs->saveAnswer = svg;
    QVERIFY(m_w->GraphDeps->actions().contains(m_w->actSaveDrawingSvg));
    m_w->actSaveDrawingSvg->trigger();
    const QByteArray svgText = readAll(svg);
    QVERIFY2(svgText.contains("<svg"), qPrintable(status()));
    for (const char *text : {"call-tree PA", "SUBA", "SUBB", "ERRLOG", "data name, not resolved"})
        QVERIFY2(svgText.contains(text), text);

    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    m_dialogs->pdfPath = m_fixture.home().filePath(QStringLiteral("calltree.pdf"));
    m_w->actPrintDrawing->trigger();
    const QString text = testsupport::pdfText(m_dialogs->pdfPath);
    QVERIFY2(text.contains(QStringLiteral("call-tree PA")), qPrintable(text));
    for (const char *name : {"SUBA", "SUBB", "ERRLOG"})
        QVERIFY2(text.contains(QLatin1String(name)), qPrintable(text));
}

void TestDependenciesPage::exports()
{
    openWindow(true);
    const QString dotFile = m_fixture.home().filePath(QStringLiteral("impact.dot"));
    const QString mermaidFile = m_fixture.home().filePath(QStringLiteral("impact.mmd"));
    QFile::remove(dotFile);
    QFile::remove(mermaidFile);

    // Nothing asked yet: nothing to export, no dialog.
    m_w->btnSaveDot->click();
    QVERIFY(m_dialogs->shown.isEmpty());
    QVERIFY(status().startsWith(QStringLiteral("Nothing to save")));

    ask(Report::ImpactOf, QStringLiteral("L3"));
    const Graph picture = engine().impactGraph(QStringLiteral("L3"), IgnoreList::defaults());
    m_w->btnCopyDot->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), ToDot(picture));

    m_dialogs->saveAnswer = dotFile;
    m_w->btnSaveDot->click();
    QCOMPARE(m_dialogs->take(), QStringList {"save:impact-of_L3.dot"});
    QCOMPARE(QString::fromUtf8(readAll(dotFile)), ToDot(picture));
    QProcess dot;
    dot.start(QStringLiteral("dot"), {QStringLiteral("-Tsvg"), dotFile});
    QVERIFY(dot.waitForFinished(60000));
    QVERIFY2(dot.exitCode() == 0, dot.readAllStandardError().constData());
    const QByteArray svg = dot.readAllStandardOutput();
    for (const char *name : {"L1", "L2", "L3", "PA", "PB"})
        QVERIFY2(svg.contains(QByteArray(">") + name + "</text>"), name);

    m_dialogs->saveAnswer = mermaidFile;
    m_w->btnSaveMermaid->click();
    QCOMPARE(m_dialogs->take(), QStringList {"save:impact-of_L3.mmd"});
    QCOMPARE(QString::fromUtf8(readAll(mermaidFile)), ToMermaid(picture));

    // Cancelled: nothing written. A folder that is not there: said, naming the file.
    QFile::remove(dotFile);
    m_dialogs->saveAnswer.reset();
    m_w->btnSaveDot->click();
    QVERIFY(!QFile::exists(dotFile));
    QCOMPARE(status(), QStringLiteral("Saving the drawing was cancelled."));
    QCOMPARE(m_dialogs->take(), QStringList {"save:impact-of_L3.dot"});
    const QString nowhere = m_fixture.home().filePath(QStringLiteral("no/such/folder/x.dot"));
    m_dialogs->saveAnswer = nowhere;
    m_w->btnSaveDot->click();
    const QStringList shown = m_dialogs->take();
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown.last().startsWith("error:Cannot write the drawing to " + nowhere), qPrintable(shown.last()));
}

void TestDependenciesPage::graphReadOncePerConnectionAndRebuild()
{
    openWindow(true);
    ask(Report::ImpactOf, QStringLiteral("L3"));
    ask(Report::CallTree, QStringLiteral("PA"));
    ask(Report::ImpactOf, QStringLiteral("L3"));
    m_w->PageControl1->setCurrentIndex(1);
    m_w->btnMissingCpy->click(); // from the Analyze page's point of view: hidden page, same graph
    m_w->PageControl1->setCurrentIndex(2);
    QCOMPARE(m_w->dependencyGraphLoads(), 1);

    // A new program that includes L3 directly; the window rebuilds.
    const QString pd = m_tree + QStringLiteral("/PD.cbl");
    QVERIFY(testsupport::writeLines(pd, {"       COPY L3."}));
    m_w->PageControl1->setCurrentIndex(0);
    m_w->DirectoryEdit1->setText(m_tree);
    m_w->btnFind->click();
    m_w->btnAnalyze->click();
    QFile::remove(pd);
    QCOMPARE(m_w->dependencyGraphLoads(), 1); // not before the page asks
    m_w->PageControl1->setCurrentIndex(2);
    QCOMPARE(m_w->dependencyGraphLoads(), 2);
    // The answer shown is asked again of the new graph.
    QStringList shown;
    outline(m_w->TreeDeps->topLevelItem(0), 0, shown);
    QCOMPARE(shown, (QStringList {"L3", "  PD 1", "  L2", "    PB 2", "    L1", "      PA 3"}));
    QVERIFY(m_w->ComboDepPco->findText(QStringLiteral("PA")) >= 0);

    // Reconnecting reads it again.
    m_w->PageControl1->setCurrentIndex(0);
    m_w->btnDisconnect->click();
    m_w->btnConnect->click();
    m_w->PageControl1->setCurrentIndex(2);
    QCOMPARE(m_w->dependencyGraphLoads(), 3);
}

void TestDependenciesPage::answersFollowAnotherProgramsRebuild()
{
    openWindow(true);
    ask(Report::ImpactOf, QStringLiteral("L3"));
    QCOMPARE(m_w->dependencyGraphLoads(), 1);

    // Another program (the nightly job) rebuilds the same file with a new
    // program that includes L3 directly.
    const QString pd = m_tree + QStringLiteral("/PD.cbl");
    QVERIFY(testsupport::writeLines(pd, {"       COPY L3."}));
    const SourceLists lists = FindSourceFiles(m_tree);
    const QStringList passedOver = testsupport::rebuildInto(m_windowDb, lists.programs(), lists.copybooks(), false);
    QFile::remove(pd);
    QCOMPARE(passedOver, QStringList());

    // The same question answers from the new rows, and says why.
    m_w->ComboDepCpy->setEditText(QString());
    m_w->ComboDepCpy->setEditText(QStringLiteral("L3"));
    QStringList shown;
    outline(m_w->TreeDeps->topLevelItem(0), 0, shown);
    QCOMPARE(shown, (QStringList {"L3", "  PD 1", "  L2", "    PB 2", "    L1", "      PA 3"}));
    QVERIFY2(status().contains(QStringLiteral("read again")), qPrintable(status()));
    QCOMPARE(m_w->dependencyGraphLoads(), 2);
    QVERIFY(m_w->ComboDepPco->findText(QStringLiteral("PD")) >= 0);
    // Asked again without a rebuild in between: the graph read stays.
    ask(Report::CallTree, QStringLiteral("PA"));
    QCOMPARE(m_w->dependencyGraphLoads(), 2);
    QVERIFY2(!status().contains(QStringLiteral("read again")), qPrintable(status()));
}

// ---------------------------------------------------------------- the layout alone

void TestDependenciesPage::layoutPlacesEveryNode_data()
{
    QTest::addColumn<Graph>("graph");
    QTest::addColumn<int>("edges"); // the valid ones

    const DependencyGraph reference = engine();
    QTest::newRow("impact-of, a nest") << reference.impactGraph(QStringLiteral("L3")) << 4;
    QTest::newRow("call-tree, a labelled arrow") << reference.callTreeGraph(QStringLiteral("PA")) << 5;

    // Shapes the engine does not make but a drawing may hold: a cycle, an
    // arrow to itself, the same arrow twice, arrows to no node, names with
    // quotes, backslashes, blanks and non-ASCII.
    Graph odd;
    odd.title = QStringLiteral("odd \"title\"");
    for (const QString &n :
         {QStringLiteral("A\\N"), QStringLiteral("B \"q\" <b>"), QStringLiteral("Ä→C"), QStringLiteral("D")})
        odd.nodes.append({n, GraphNode::Program, false, false, false});
    odd.nodes[2].kind = GraphNode::Copybook;
    odd.edges = {{0, 1, {}}, {1, 2, QStringLiteral("in \\l{x}")}, {2, 0, {}}, {3, 3, {}}, {0, 1, {}}, {0, 9, {}},
                 {-1, 2, {}}};
    QTest::newRow("odd") << odd << 5;
    Graph one;
    one.nodes.append({QStringLiteral("ALONE"), GraphNode::Copybook, true, false, true});
    QTest::newRow("one node") << one << 0;
    QTest::newRow("empty") << Graph {} << 0;
}

void TestDependenciesPage::layoutPlacesEveryNode()
{
    QFETCH(Graph, graph);
    QFETCH(int, edges);
    const auto size = [](const GraphNode &n) { return QSizeF(12.0 * n.name.size() + 20, 26); };
    const drawing::Placement p = drawing::PlaceGraph(graph, size);

    QCOMPARE(p.boxes.size(), graph.nodes.size());
    QCOMPARE(p.edges.size(), edges);
    for (int i = 0; i < p.boxes.size(); ++i) {
        const QRectF &box = p.boxes[i];
        // The size asked for, inside the bounds, clear of every other box.
        QVERIFY(qAbs(box.width() - size(graph.nodes[i]).width()) < 1);
        QVERIFY(qAbs(box.height() - 26) < 1);
        QVERIFY(p.bounds.adjusted(-1, -1, 1, 1).contains(box));
        for (int j = 0; j < i; ++j) {
            const QRectF overlap = box.intersected(p.boxes[j]);
            QVERIFY2(overlap.width() < 0.5 || overlap.height() < 0.5,
                     qPrintable(QStringLiteral("nodes %1 and %2 overlap").arg(i).arg(j)));
        }
    }
    // Every arrow runs from its tail's box to its head's box.
    for (const drawing::PlacedEdge &e : p.edges) {
        QVERIFY(e.line.size() >= 2);
        QVERIFY2(distanceToRect(e.line.first(), p.boxes[e.from]) < 1.5,
                 qPrintable(QStringLiteral("edge %1->%2 starts away from its node").arg(e.from).arg(e.to)));
        QVERIFY2(distanceToRect(e.line.last(), p.boxes[e.to]) < 1.5,
                 qPrintable(QStringLiteral("edge %1->%2 ends away from its node").arg(e.from).arg(e.to)));
        if (!e.label.isEmpty())
            QVERIFY(p.bounds.adjusted(-1, -1, 1, 1).contains(e.labelCentre));
    }
}

void TestDependenciesPage::nearestNodes_data()
{
    QTest::addColumn<int>("maxNodes");
    QTest::addColumn<QStringList>("nodes");
    QTest::addColumn<QStringList>("edges");
    // A > B > C* > D > E, and G > F apart.
    QTest::newRow("the chosen node and its neighbours")
        << 3 << QStringList {"B", "C", "D"} << QStringList {"B>C", "C>D"};
    QTest::newRow("its part whole, then the rest in order")
        << 6 << QStringList {"A", "B", "C", "D", "E", "F"} << QStringList {"A>B", "B>C", "C>D", "D>E"};
    QTest::newRow("room for all") << 7 << QStringList {"A", "B", "C", "D", "E", "F", "G"}
                                  << QStringList {"A>B", "B>C", "C>D", "D>E", "G>F"};
}

void TestDependenciesPage::nearestNodes()
{
    QFETCH(int, maxNodes);
    QFETCH(QStringList, nodes);
    QFETCH(QStringList, edges);
    Graph g;
    g.title = QStringLiteral("t");
    for (const char *n : {"A", "B", "C", "D", "E", "F", "G"})
        g.nodes.append({QString::fromLatin1(n), GraphNode::Program, false, false, false});
    g.nodes[2].chosen = true;
    g.edges = {{0, 1, {}}, {1, 2, {}}, {2, 3, {}}, {3, 4, {}}, {6, 5, {}}};
    const Graph part = drawing::NearestNodes(g, maxNodes);
    QStringList names, arrows;
    for (const GraphNode &n : part.nodes)
        names << n.name;
    for (const GraphEdge &e : part.edges)
        arrows << part.nodes[e.from].name + QLatin1Char('>') + part.nodes[e.to].name;
    QCOMPARE(names, nodes);
    QCOMPARE(arrows, edges);
    QCOMPARE(part.title, g.title);
}

namespace {
// A node `hub` with `leaves` others hung on it: arrows out of it (a call
// tree's subprograms, a program's copybooks) or into it (the programs a
// copybook's impact reaches). With `nested`, each leaf holds that many
// copybooks in turn.
Graph star(int leaves, bool outwards, int nested = 0)
{
    Graph g;
    g.title = QStringLiteral("star");
    g.nodes.append({QStringLiteral("HUB"), GraphNode::Program, true, false, false});
    for (int i = 0; i < leaves; ++i) {
        const int leaf = int(g.nodes.size());
        g.nodes.append(
            {QStringLiteral("LEAF%1").arg(i, 4, 10, QLatin1Char('0')), GraphNode::Program, false, false, false});
        g.edges.append(outwards ? GraphEdge {0, leaf, {}} : GraphEdge {leaf, 0, {}});
        for (int k = 0; k < nested; ++k) {
            g.nodes.append({QStringLiteral("CPY%1X%2").arg(i).arg(k), GraphNode::Copybook, false, false, false});
            g.edges.append({leaf, int(g.nodes.size()) - 1, {}});
        }
    }
    return g;
}
} // namespace

void TestDependenciesPage::largeAnswersStayCompact_data()
{
    QTest::addColumn<Graph>("graph");
    QTest::newRow("50 subprograms") << star(50, true);
    QTest::newRow("400 copybooks") << star(400, true);
    QTest::newRow("400 programs including one copybook") << star(400, false);
    QTest::newRow("20 subprograms of 20 copybooks each") << star(20, true, 20);
}

void TestDependenciesPage::largeAnswersStayCompact()
{
    QFETCH(Graph, graph);
    const drawing::Placement p = drawing::PlaceGraph(graph);
    QCOMPARE(p.boxes.size(), graph.nodes.size());
    // Not a column as tall as the answer: about as wide as high, and the
    // boxes cover a fair share of it rather than a tenth.
    const double aspect = p.bounds.width() / p.bounds.height();
    QVERIFY2(aspect > 0.25 && aspect < 4, qPrintable(QStringLiteral("width/height %1").arg(aspect)));
    double covered = 0;
    for (const QRectF &box : p.boxes)
        covered += box.width() * box.height();
    const double share = covered / (p.bounds.width() * p.bounds.height());
    QVERIFY2(share > 0.15, qPrintable(QStringLiteral("boxes cover %1 of the drawing").arg(share)));
    for (int i = 0; i < p.boxes.size(); ++i) {
        QVERIFY(p.bounds.adjusted(-1, -1, 1, 1).contains(p.boxes[i]));
        for (int j = 0; j < i; ++j) {
            const QRectF overlap = p.boxes[i].intersected(p.boxes[j]);
            QVERIFY2(overlap.width() < 0.5 || overlap.height() < 0.5,
                     qPrintable(QStringLiteral("nodes %1 and %2 overlap").arg(i).arg(j)));
        }
    }
    // Every arrow still runs from its tail's box to its head's box.
    QCOMPARE(p.edges.size(), graph.edges.size());
    for (const drawing::PlacedEdge &e : p.edges) {
        QVERIFY(distanceToRect(e.line.first(), p.boxes[e.from]) < 1.5);
        QVERIFY(distanceToRect(e.line.last(), p.boxes[e.to]) < 1.5);
    }
}

void TestDependenciesPage::namesInSeveralFoldersShowThem()
{
    // Every name in one folder: no folder column, no note.
    openWindow(true);
    ask(Report::ImpactOf, QStringLiteral("L3"));
    QVERIFY(m_w->TreeDeps->isColumnHidden(3));
    QVERIFY(!m_w->lblDepTitle->text().contains(QStringLiteral("folders")));
    m_w.reset();

    // A production and a test copy of one program, and two of a copybook.
    const QString tree = m_fixture.home().filePath(QStringLiteral("copies"));
    for (const QString &folder : {QStringLiteral("prod"), QStringLiteral("test")}) {
        QVERIFY(testsupport::writeLines(tree + "/" + folder + "/PMAIN.cbl",
                                        {"       COPY SHARED.", "       CALL 'PSUB'."}));
        QVERIFY(testsupport::writeLines(tree + "/" + folder + "/SHARED.cpy", {"       01 S PIC X."}));
    }
    QVERIFY(testsupport::writeLines(tree + "/prod/PSUB.cbl", {"       COPY SHARED."}));
    const SourceLists lists = FindSourceFiles(tree);
    QFile::remove(m_windowDb);
    QCOMPARE(testsupport::rebuildInto(m_windowDb, lists.programs(), lists.copybooks(), false), QStringList());
    openWindow(true);
    ask(Report::ImpactOf, QStringLiteral("SHARED"));
    QVERIFY(!m_w->TreeDeps->isColumnHidden(3));
    QMap<QString, QString> folders;
    for (QTreeWidgetItemIterator it(m_w->TreeDeps); *it; ++it)
        folders.insert((*it)->text(0), (*it)->text(3));
    QCOMPARE(folders.value(QStringLiteral("SHARED")), QStringLiteral("prod, test"));
    QCOMPARE(folders.value(QStringLiteral("PMAIN")), QStringLiteral("prod, test"));
    QCOMPARE(folders.value(QStringLiteral("PSUB")), QString());
    QVERIFY2(m_w->lblDepTitle->text().contains(QStringLiteral("2 names held in several folders")),
             qPrintable(m_w->lblDepTitle->text()));
}

void TestDependenciesPage::allCallsChoice()
{
    // MENU hands on to ACCT by an XCTL over two lines through a data name,
    // which only the statement-level reading sees, and calls through a data
    // name nothing fills, which the line rules take for a program.
    const QString tree = m_fixture.home().filePath(QStringLiteral("cics"));
    QVERIFY(testsupport::writeLines(tree + "/MENU.cbl",
                                    {"       01 WS-NEXT PIC X(8) VALUE 'ACCT'.", "           EXEC CICS XCTL",
                                     "                PROGRAM(WS-NEXT) END-EXEC.", "           CALL WS-RTN."}));
    QVERIFY(testsupport::writeLines(tree + "/ACCT.cbl", {"       PROGRAM-ID. ACCT."}));
    const SourceLists lists = FindSourceFiles(tree);
    QFile::remove(m_windowDb);
    QCOMPARE(testsupport::rebuildInto(m_windowDb, lists.programs(), lists.copybooks(), false), QStringList());
    openWindow(true);
    auto answer = [&] {
        QStringList rows;
        for (int i = 0; i < m_w->TreeDeps->topLevelItemCount(); ++i)
            rowItems(m_w->TreeDeps->topLevelItem(i), rows);
        return rows;
    };

    QVERIFY(!m_w->chkAllCalls->isChecked());
    ask(Report::CallTree, QStringLiteral("MENU"));
    QVERIFY2(answer().join(' ').contains(QStringLiteral("WS-RTN")), qPrintable(answer().join(' ')));
    QVERIFY(!answer().join(' ').contains(QStringLiteral("ACCT")));

    // The choice asks the question shown again, from the other tables.
    m_w->chkAllCalls->click();
    QVERIFY(m_w->chkAllCalls->isChecked());
    QVERIFY2(answer().join(' ').contains(QStringLiteral("ACCT")), qPrintable(answer().join(' ')));
    QVERIFY(!answer().join(' ').contains(QStringLiteral("WS-RTN")));

    m_w->btnUnresolved->click();
    QCOMPARE(m_w->PageControl1->currentIndex(), 1);
    QCOMPARE(gridRows(), QStringList {"MENU|WS-RTN|4|CALL||0"});

    // An older database without the reading's rows: told once, and the
    // line rules' answer stays.
    m_w->btnDisconnect->click();
    QVERIFY(testsupport::execSql(m_windowDb, {QStringLiteral("DELETE FROM programcalls"),
                                              QStringLiteral("DELETE FROM programincludes")}));
    m_w->chkAllCalls->click(); // unchecked while disconnected
    m_w->btnConnect->click();
    m_w->PageControl1->setCurrentIndex(2);
    m_w->chkAllCalls->click();
    QVERIFY(!m_w->chkAllCalls->isChecked());
    const QStringList errors = m_dialogs->shown.filter(QRegularExpression(QStringLiteral("^error")));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("Rebuild it to report all calls")), qPrintable(errors.first()));
    m_dialogs->shown.clear(); // the one error expected
}

QTEST_MAIN(TestDependenciesPage)
#include "tst_dependenciespage.moc"
