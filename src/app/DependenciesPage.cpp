// The Dependencies page's handlers: the questions answered from the graph
// read once per connection and rebuild, the tree, the drawing and its
// exports.
#include "app/DependenciesPage.h"

#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGraphicsScene>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <QSet>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>

#include "app/GraphView.h"
#include "app/UserDialogs.h"
#include "app/Widgets.h"
#include "app/WindowServices.h"
#include "common/Error.h"
#include "db/Schema.h"
#include "reports/Estate.h"
#include "reports/GridText.h"
#include "reports/Views.h"

using namespace trellant;
using deps::DependencyGraph;
using deps::Graph;
using deps::GraphFormat;
using deps::GraphNode;
using deps::IgnoreList;
using deps::Report;

namespace {

const QString kChainSeparator = QStringLiteral(" > ");

QString nodeKey(GraphNode::Kind kind, const QString &name)
{
    return QString::number(int(kind)) + QLatin1Char(':') + name;
}

QString kindText(GraphNode::Kind kind, const GraphNode *state)
{
    QString text = kind == GraphNode::Program ? QStringLiteral("program") : QStringLiteral("copybook");
    if (state && state->ignored)
        text += QStringLiteral(", ignored");
    else if (state && state->missing)
        text += kind == GraphNode::Program ? QStringLiteral(", not found") : QStringLiteral(", not catalogued");
    return text;
}

} // namespace

namespace {
// Said after the count of an answer read from a rebuild newer than the one
// the page had read.
const QString kRereadNote = QStringLiteral(
    " (the database was rebuilt by another program since the last answer; the dependencies were read again)");
} // namespace

DependenciesPage::DependenciesPage(WindowServices &window, const Controls &controls, QObject *parent)
    : QObject(parent), m_window(window), m_ui(controls)
{
}

const DependencyGraph &DependenciesPage::dependencyGraph()
{
    if (!m_depGraph) {
        const BusyCursor busy(m_window, WaitCursor::SQLWait);
        m_window.readFromOneRebuild([this] {
            m_depGraph = DependencyGraph::load(m_window.connection(), m_ui.chkAllCalls->isChecked()
                                                                          ? DependencyGraph::Calls::All
                                                                          : DependencyGraph::Calls::LineRules);
        });
        ++m_depLoads;
    }
    return *m_depGraph;
}

IgnoreList DependenciesPage::ignoreList() const
{
    return IgnoreList::parse(m_ui.edtIgnore->text());
}

void DependenciesPage::TabSheet3Show()
{
    if (!m_window.connection().isOpen())
        return;
    m_window.runGuarded([this] {
        if (m_depGraph && !m_window.forgetWhatAnotherRebuildReplaced())
            return; // the lists and the answer shown still hold
        const DependencyGraph &graph = dependencyGraph();
        setComboNames(m_ui.ComboDepCpy, graph.names(Report::ImpactOf));
        setComboNames(m_ui.ComboDepPco, graph.names(Report::CallTree));
        setComboNames(m_ui.ComboDepSub, graph.names(Report::CallersClosure));
        fillEstateNames();
        // A new connection or a rebuild: the answer shown is asked again.
        if (!m_depName.isEmpty() && m_estate != EstateQuestion::None)
            ShowEstate(m_estate, m_depName);
        else if (!m_depName.isEmpty())
            ShowDependencies(m_depReport, m_depName);
    });
}

void DependenciesPage::clearDependencies()
{
    m_depName.clear();
    m_depPicture = {};
    m_ui.TreeDeps->clear();
    m_ui.GraphDeps->clearGraph();
    m_ui.lblDepTitle->clear();
}

void DependenciesPage::ShowDependencies(Report report, const QString &name)
{
    m_window.runGuarded([&] {
        if (name.trimmed().isEmpty()) {
            clearDependencies();
            return;
        }
        const bool reread = m_window.forgetWhatAnotherRebuildReplaced();
        // The source files first, then the graph, each read with the
        // rebuild record. A newer rebuild met while the graph is read
        // forgets the files read before it: this answer then goes without
        // their folders rather than mix two rebuilds (and no read between
        // here and the answer may forget the graph in use).
        std::shared_ptr<const grid::SourceFiles> sourceFiles = m_window.sourceFiles();
        const DependencyGraph &graph = dependencyGraph();
        if (sourceFiles != m_window.heldSourceFiles())
            sourceFiles.reset();
        if (reread) {
            // Its names are those of the new rebuild too.
            setComboNames(m_ui.ComboDepCpy, graph.names(Report::ImpactOf));
            setComboNames(m_ui.ComboDepPco, graph.names(Report::CallTree));
            setComboNames(m_ui.ComboDepSub, graph.names(Report::CallersClosure));
        }
        const IgnoreList ignore = ignoreList();
        const ResultSet rows = graph.run(report, name, ignore);
        m_depReport = report;
        m_estate = EstateQuestion::None;
        m_depName = name;
        m_depPicture = graph.graph(report, name, ignore);
        const int ambiguous = fillDependencyTree(rows, sourceFiles.get());
        if (report == Report::ImpactOf)
            addDataTouched(rows);
        const int n = rows.rowCount();
        QString title = QStringLiteral("%1: %2 program%3").arg(m_depPicture.title).arg(n).arg(n == 1 ? "" : "s");
        if (ambiguous > 0)
            title += QStringLiteral("; %1 name%2 held in several folders (see the folder column)")
                         .arg(ambiguous)
                         .arg(ambiguous == 1 ? "" : "s");
        m_window.setStatus(reread ? RowCountMessage(n) + kRereadNote : RowCountMessage(n));
        m_ui.lblDepTitle->setText(title);
        m_ui.GraphDeps->setGraph(m_depPicture);
        if (m_ui.GraphDeps->nodeItemCount() < m_ui.GraphDeps->wholeNodeCount()) {
            title += QStringLiteral("; drawn: the %1 nodes nearest it of %2 (the exports hold all)")
                         .arg(m_ui.GraphDeps->nodeItemCount())
                         .arg(m_ui.GraphDeps->wholeNodeCount());
            m_ui.lblDepTitle->setText(title);
        }
        m_ui.lblDepTitle->setToolTip(title); // the label may be too narrow for all of it
    });
}

int DependenciesPage::fillDependencyTree(const ResultSet &rows, const grid::SourceFiles *sourceFiles)
{
    m_ui.TreeDeps->setUpdatesEnabled(false);
    m_ui.TreeDeps->clear();
    QHash<QString, const GraphNode *> states;
    const GraphNode *chosen = nullptr;
    for (const GraphNode &n : m_depPicture.nodes) {
        states.insert(nodeKey(n.kind, n.name), &n);
        if (n.chosen)
            chosen = &n;
    }
    const GraphNode::Kind rootKind = m_depReport == Report::ImpactOf ? GraphNode::Copybook : GraphNode::Program;
    const QString rootName = chosen ? chosen->name : m_depName;
    // A name several folders hold: its folders in a column of their own,
    // shown only then, and every file as its tooltip. The answer itself
    // joins the copies, as the rows do.
    QSet<QString> ambiguous;
    QHash<QString, QTreeWidgetItem *> programItems; // the first item of each program
    const auto makeItem = [&](QTreeWidgetItem *parent, GraphNode::Kind kind, const QString &name) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_ui.TreeDeps);
        item->setText(0, name);
        item->setText(2, kindText(kind, states.value(nodeKey(kind, name))));
        item->setData(0, Qt::UserRole, int(kind));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        if (kind == GraphNode::Program && !programItems.contains(name))
            programItems.insert(name, item);
        const QList<grid::SourceFile> files =
            sourceFiles ? sourceFiles->find(name, kind == GraphNode::Program ? grid::SourceKind::Program
                                                                             : grid::SourceKind::Copybook)
                        : QList<grid::SourceFile> {};
        if (files.size() > 1) {
            QStringList folders, paths;
            for (const grid::SourceFile &f : files) {
                folders << sourceFiles->folderOf(f.path);
                paths << QDir::toNativeSeparators(f.path);
            }
            folders.removeDuplicates();
            item->setText(3, folders.join(QStringLiteral(", ")));
            item->setToolTip(3, paths.join(QLatin1Char('\n')));
            ambiguous.insert(nodeKey(kind, name));
        }
        return item;
    };
    QTreeWidgetItem *root = makeItem(nullptr, rootKind, rootName);
    QFont bold = root->font(0);
    bold.setBold(true);
    root->setFont(0, bold);

    // Each row hangs under the chain that leads to it from the root: for
    // impact-of and callers-closure `via` ends at the root, for call-tree
    // it starts below it and ends at the row's program.
    QHash<QTreeWidgetItem *, QHash<QString, QTreeWidgetItem *>> children;
    for (const QVariantList &row : rows.rows) {
        const QString program = row.value(0).toString();
        const QString via = row.value(2).toString();
        QStringList path = via.split(kChainSeparator, Qt::SkipEmptyParts);
        QString chain;
        if (m_depReport == Report::CallTree) {
            chain = rootName + kChainSeparator + via;
        } else {
            std::reverse(path.begin(), path.end());
            if (!path.isEmpty())
                path.removeFirst(); // the root itself
            path << program;
            chain = program + kChainSeparator + via;
        }
        QTreeWidgetItem *parent = root;
        for (int i = 0; i < path.size(); ++i) {
            const bool last = i + 1 == path.size();
            const GraphNode::Kind kind =
                last || m_depReport != Report::ImpactOf ? GraphNode::Program : GraphNode::Copybook;
            const QString key = nodeKey(kind, path[i]);
            QTreeWidgetItem *&item = children[parent][key];
            if (!item)
                item = makeItem(parent, kind, path[i]);
            parent = item;
        }
        parent->setText(1, row.value(1).toString());
        parent->setData(0, Qt::UserRole + 1, true);
        parent->setToolTip(0, chain);
    }
    // Calls through data names nothing resolves hang under their program.
    for (const deps::GraphEdge &e : std::as_const(m_depPicture.edges)) {
        if (e.to < 0 || e.to >= m_depPicture.nodes.size() || !m_depPicture.nodes[e.to].unresolved)
            continue;
        QTreeWidgetItem *parent = programItems.value(m_depPicture.nodes[e.from].name);
        auto *item = new QTreeWidgetItem(parent ? parent : root);
        item->setText(0, m_depPicture.nodes[e.to].name);
        item->setText(2, e.label + QStringLiteral(", not resolved"));
        item->setData(0, Qt::UserRole, -1); // nothing to ask about
        item->setForeground(0, QColor(0xc2, 0x5e, 0x00));
    }
    m_ui.TreeDeps->setColumnHidden(3, ambiguous.isEmpty());
    m_ui.TreeDeps->expandAll();
    m_ui.TreeDeps->setUpdatesEnabled(true);
    return int(ambiguous.size());
}

void DependenciesPage::chooseDependency(Report report, const QString &name)
{
    QComboBox *combo = report == Report::ImpactOf   ? m_ui.ComboDepCpy
                       : report == Report::CallTree ? m_ui.ComboDepPco
                                                    : m_ui.ComboDepSub;
    {
        // Asked once below, not once more through the list's own signal.
        const QSignalBlocker block(combo);
        combo->setEditText(name);
    }
    ShowDependencies(report, name);
}

void DependenciesPage::ComboDepCpyChange()
{
    ShowDependencies(Report::ImpactOf, m_ui.ComboDepCpy->currentText());
}

void DependenciesPage::ComboDepPcoChange()
{
    ShowDependencies(Report::CallTree, m_ui.ComboDepPco->currentText());
}

void DependenciesPage::ComboDepSubChange()
{
    ShowDependencies(Report::CallersClosure, m_ui.ComboDepSub->currentText());
}

void DependenciesPage::GraphDepsNodeClick(int index)
{
    const Graph &shown = m_ui.GraphDeps->graph();
    if (index < 0 || index >= shown.nodes.size())
        return;
    const GraphNode node = shown.nodes[index]; // a copy: the drawing is replaced below
    if (node.unresolved)
        return; // no program to ask about
    switch (node.kind) {
    case GraphNode::Program: chooseDependency(Report::CallTree, node.name); break;
    case GraphNode::Copybook: chooseDependency(Report::ImpactOf, node.name); break;
    case GraphNode::Job: chooseEstate(EstateQuestion::StepsOf, node.name); break;
    default: chooseEstate(EstateQuestion::UsersOf, node.name); break;
    }
}

void DependenciesPage::TreeDepsActivate(QTreeWidgetItem *item)
{
    if (!item)
        return;
    if (item->data(0, Qt::UserRole).toInt() < 0)
        return; // a data name no literal resolves
    const auto kind = GraphNode::Kind(item->data(0, Qt::UserRole).toInt());
    const QString name =
        item->data(0, Qt::UserRole + 2).isValid() ? item->data(0, Qt::UserRole + 2).toString() : item->text(0);
    switch (kind) {
    case GraphNode::Program: chooseDependency(Report::CallTree, name); break;
    case GraphNode::Copybook: chooseDependency(Report::ImpactOf, name); break;
    case GraphNode::Job: chooseEstate(EstateQuestion::StepsOf, name); break;
    default: chooseEstate(EstateQuestion::UsersOf, name); break;
    }
}

void DependenciesPage::runMissingReport(Report report)
{
    m_window.runGuarded([&] {
        ResultSet rs;
        bool reread = false;
        {
            const BusyCursor busy(m_window, WaitCursor::SQLWait);
            reread = m_window.forgetWhatAnotherRebuildReplaced();
            rs = dependencyGraph().run(report, {}, ignoreList());
            if (report == Report::MissingPrograms)
                estate::AppendMissingStartedPrograms(m_window.connection(), rs, ignoreList());
        }
        // The page first: showing it empties the grid.
        const int shown =
            m_window.showInGrid(std::move(rs), report == Report::MissingCopybooks ? QStringLiteral("Missing copybooks")
                                                                                  : QStringLiteral("Missing programs"));
        const QString count = RowCountMessage(shown);
        m_window.setStatus(reread ? count + kRereadNote : count);
    });
}

void DependenciesPage::chkAllCallsClick()
{
    m_window.forgetDependencyGraph();
    if (!m_window.connection().isOpen())
        return;
    if (m_ui.chkAllCalls->isChecked()) {
        bool ready = false;
        m_window.runGuarded([&] {
            RequireStatementTables(m_window.connection());
            ready = true;
        });
        if (!ready) { // an older database: the line rules' rows stay
            const QSignalBlocker block(m_ui.chkAllCalls);
            m_ui.chkAllCalls->setChecked(false);
            return;
        }
    }
    if (m_ui.PageControl1->currentWidget() == m_ui.TabSheet3)
        TabSheet3Show();
}

void DependenciesPage::btnUnresolvedClick()
{
    m_window.runGuarded([&] {
        ResultSet rs;
        {
            const BusyCursor busy(m_window, WaitCursor::SQLWait);
            RequireStatementTables(m_window.connection());
            rs = RunView(m_window.connection(), View::UnresolvedCalls);
        }
        m_window.setStatus(RowCountMessage(m_window.showInGrid(std::move(rs), QString())));
    });
}

// ---------------------------------------------------------------- the estate

namespace {

estate::Calls estateCalls(const QCheckBox *allCalls)
{
    return allCalls->isChecked() ? estate::Calls::All : estate::Calls::LineRules;
}

QTreeWidgetItem *estateItem(QTreeWidgetItem *parent, GraphNode::Kind kind, const QString &text, const QString &depth,
                            const QString &what, const QString &asks = {})
{
    auto *item = new QTreeWidgetItem(parent);
    item->setText(0, text);
    item->setText(1, depth);
    item->setText(2, what);
    item->setData(0, Qt::UserRole, int(kind));
    if (!asks.isEmpty())
        item->setData(0, Qt::UserRole + 2, asks); // the name a double click asks about
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QString stepName(const QString &step, const QString &procstep)
{
    return procstep.isEmpty() ? step : step + QLatin1Char('.') + procstep;
}

} // namespace

void DependenciesPage::fillEstateNames()
{
    if (!m_ui.ComboDepStart)
        return;
    Database &db = m_window.connection();
    setComboNames(m_ui.ComboDepStart, estate::ProgramNames(db));
    setComboNames(m_ui.ComboDepJob, estate::JobNames(db));
    setComboNames(m_ui.ComboDepUse, estate::ResourceNames(db));
}

void DependenciesPage::ComboDepStartChange()
{
    ShowEstate(EstateQuestion::StartedBy, m_ui.ComboDepStart->currentText());
}

void DependenciesPage::ComboDepJobChange()
{
    ShowEstate(EstateQuestion::StepsOf, m_ui.ComboDepJob->currentText());
}

void DependenciesPage::ComboDepUseChange()
{
    ShowEstate(EstateQuestion::UsersOf, m_ui.ComboDepUse->currentText());
}

void DependenciesPage::chooseEstate(EstateQuestion question, const QString &name)
{
    QComboBox *combo = question == EstateQuestion::StartedBy ? m_ui.ComboDepStart
                       : question == EstateQuestion::StepsOf ? m_ui.ComboDepJob
                                                             : m_ui.ComboDepUse;
    if (combo) {
        const QSignalBlocker block(combo);
        combo->setEditText(name);
    }
    ShowEstate(question, name);
}

void DependenciesPage::ShowEstate(EstateQuestion question, const QString &name)
{
    m_window.runGuarded([&] {
        if (name.trimmed().isEmpty() || question == EstateQuestion::None) {
            clearDependencies();
            return;
        }
        const BusyCursor busy(m_window, WaitCursor::SQLWait);
        Database &db = m_window.connection();
        const estate::Calls calls = estateCalls(m_ui.chkAllCalls);
        ResultSet rows;
        Graph picture;
        m_window.readFromOneRebuild([&] {
            switch (question) {
            case EstateQuestion::StartedBy:
                rows = estate::StartedBy(db, name, calls);
                picture = estate::StartedByGraph(db, name, calls);
                break;
            case EstateQuestion::StepsOf:
                rows = estate::StepsOf(db, name);
                picture = estate::StepsOfGraph(db, name);
                break;
            case EstateQuestion::UsersOf:
                rows = estate::UsersOf(db, name, calls);
                picture = estate::UsersOfGraph(db, name, calls);
                break;
            case EstateQuestion::None: break;
            }
        });
        m_estate = question;
        m_depName = name;
        m_depPicture = picture;

        m_ui.TreeDeps->setUpdatesEnabled(false);
        m_ui.TreeDeps->clear();
        auto *root = new QTreeWidgetItem(m_ui.TreeDeps);
        const GraphNode *chosen = nullptr;
        for (const GraphNode &n : m_depPicture.nodes) {
            if (n.chosen)
                chosen = &n;
        }
        root->setText(0, chosen ? chosen->name : name.trimmed().toUpper());
        root->setData(0, Qt::UserRole, int(chosen ? chosen->kind : GraphNode::Program));
        root->setText(2, chosen ? deps::KindName(chosen->kind) : QString());
        QFont bold = root->font(0);
        bold.setBold(true);
        root->setFont(0, bold);
        int count = 0;
        QString noun;
        switch (question) {
        case EstateQuestion::StartedBy:
            // Each job step or transaction, with the program it starts and
            // the chain of calls from there.
            for (const QVariantList &r : rows.rows) {
                const bool step = r.value(0).toString() == QLatin1String("job step");
                const QString where = step ? r.value(1).toString() + QLatin1Char('.') +
                                                 stepName(r.value(3).toString(), r.value(4).toString())
                                           : r.value(1).toString();
                QTreeWidgetItem *item =
                    estateItem(root, step ? GraphNode::Job : GraphNode::Transaction, where, r.value(8).toString(),
                               QStringLiteral("%1, starts %2 (%3)")
                                   .arg(r.value(0).toString(), r.value(6).toString(), r.value(7).toString()),
                               step ? r.value(1).toString() : r.value(1).toString());
                const QString via = r.value(9).toString();
                item->setToolTip(0,
                                 via.isEmpty() ? r.value(6).toString() : r.value(6).toString() + kChainSeparator + via);
            }
            count = rows.rowCount();
            noun = QStringLiteral("start");
            break;
        case EstateQuestion::StepsOf: {
            QHash<QString, QTreeWidgetItem *> steps;
            for (const QVariantList &r : rows.rows) {
                const QString step = stepName(r.value(2).toString(), r.value(3).toString());
                const QString key = r.value(1).toString() + QLatin1Char(':') + step;
                QTreeWidgetItem *parent = root;
                if (!step.isEmpty()) {
                    QTreeWidgetItem *&item = steps[key];
                    if (!item) {
                        const QString proc = r.value(4).toString();
                        item = estateItem(root, GraphNode::Program, step + QStringLiteral(": ") + r.value(5).toString(),
                                          QString(),
                                          QStringLiteral("step, %1%2")
                                              .arg(r.value(6).toString(),
                                                   proc.isEmpty() ? QString() : QStringLiteral(", procedure ") + proc),
                                          r.value(5).toString());
                        ++count;
                    }
                    parent = item;
                }
                if (!r.value(8).toString().isEmpty())
                    estateItem(parent, GraphNode::DataSet,
                               r.value(7).toString() + QStringLiteral(": ") + r.value(8).toString(), QString(),
                               QStringLiteral("data set, ") + r.value(9).toString(), r.value(8).toString());
            }
            noun = QStringLiteral("step");
            break;
        }
        case EstateQuestion::UsersOf:
            for (const QVariantList &r : rows.rows) {
                QString what = QStringLiteral("%1 %2, %3 line %4")
                                   .arg(r.value(1).toString(), r.value(2).toString(), r.value(4).toString(),
                                        r.value(5).toString());
                if (!r.value(6).toString().isEmpty())
                    what += QStringLiteral(" (%1 line %2)").arg(r.value(6).toString(), r.value(7).toString());
                if (!r.value(8).toString().isEmpty())
                    what += QStringLiteral(", %1.%2 DD %3 %4")
                                .arg(r.value(8).toString(), r.value(9).toString(), r.value(10).toString(),
                                     r.value(11).toString());
                estateItem(root, GraphNode::Program, r.value(0).toString(), QString(), what);
            }
            count = rows.rowCount();
            noun = QStringLiteral("use");
            break;
        case EstateQuestion::None: break;
        }
        m_ui.TreeDeps->setColumnHidden(3, true);
        m_ui.TreeDeps->expandAll();
        m_ui.TreeDeps->setUpdatesEnabled(true);
        const QString title =
            QStringLiteral("%1: %2 %3%4").arg(m_depPicture.title).arg(count).arg(noun).arg(count == 1 ? "" : "s");
        m_ui.lblDepTitle->setText(title);
        m_ui.lblDepTitle->setToolTip(title);
        m_ui.GraphDeps->setGraph(m_depPicture);
        m_window.setStatus(RowCountMessage(rows.rowCount()));
    });
}

void DependenciesPage::addDataTouched(const ResultSet &rows)
{
    QStringList programs;
    for (const QVariantList &r : rows.rows)
        programs << r.value(0).toString();
    const QList<estate::Touch> touched = estate::DataTouchedBy(m_window.connection(), programs);
    if (touched.isEmpty())
        return;
    QHash<QString, int> nodes; // "kind:name" -> index in the drawing
    for (int i = 0; i < m_depPicture.nodes.size(); ++i)
        nodes.insert(nodeKey(m_depPicture.nodes[i].kind, m_depPicture.nodes[i].name), i);
    QHash<QString, QTreeWidgetItem *> items; // the program's item in the tree
    for (QTreeWidgetItemIterator it(m_ui.TreeDeps); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() == int(GraphNode::Program) && !items.contains((*it)->text(0)))
            items.insert((*it)->text(0), *it);
    }
    for (const estate::Touch &t : touched) {
        const GraphNode::Kind kind = t.kind == QLatin1String("table") ? GraphNode::Table : GraphNode::File;
        if (QTreeWidgetItem *parent = items.value(t.program))
            estateItem(parent, kind, t.resource, QString(), t.kind + QStringLiteral(", ") + t.operations);
        const int from = nodes.value(nodeKey(GraphNode::Program, t.program), -1);
        if (from < 0)
            continue;
        const QString key = nodeKey(kind, t.resource);
        int to = nodes.value(key, -1);
        if (to < 0) {
            GraphNode n;
            n.name = t.resource;
            n.kind = kind;
            to = int(m_depPicture.nodes.size());
            m_depPicture.nodes.append(n);
            nodes.insert(key, to);
        }
        m_depPicture.edges.append({from, to, t.operations});
    }
    m_ui.TreeDeps->expandAll();
}

void DependenciesPage::runEstateReport(const QString &title, const std::function<ResultSet()> &run)
{
    m_window.runGuarded([&] {
        ResultSet rs;
        {
            const BusyCursor busy(m_window, WaitCursor::SQLWait);
            m_window.readFromOneRebuild([&] { rs = run(); });
        }
        m_window.setStatus(RowCountMessage(m_window.showInGrid(std::move(rs), title)));
    });
}

void DependenciesPage::btnEntryPointsClick()
{
    runEstateReport(QStringLiteral("Entry points"), [this] { return estate::EntryPoints(m_window.connection()); });
}

void DependenciesPage::btnUnreachableClick()
{
    Database &db = m_window.connection();
    const estate::Calls calls = estateCalls(m_ui.chkAllCalls);
    bool known = true;
    m_window.runGuarded([&] { known = estate::HasEntryPoints(db); });
    if (!known) {
        // Every program would be listed: no answer at all.
        m_window.setStatus(
            QStringLiteral("No job steps and no transaction definitions: no entry points are known, "
                           "so nothing can be called unreachable"));
        return;
    }
    runEstateReport(QStringLiteral("Unreachable programs"),
                    [&db, calls] { return estate::UnreachablePrograms(db, calls); });
}

void DependenciesPage::btnCrudClick()
{
    runEstateReport(QStringLiteral("CRUD matrix"), [this] { return estate::Crud(m_window.connection()); });
}

void DependenciesPage::btnMissingCpyClick()
{
    runMissingReport(Report::MissingCopybooks);
}

void DependenciesPage::btnMissingPgmClick()
{
    runMissingReport(Report::MissingPrograms);
}

void DependenciesPage::btnIgnoreDefaultsClick()
{
    m_ui.edtIgnore->setText(IgnoreList::defaults().toString());
    edtIgnoreExit();
}

void DependenciesPage::edtIgnoreExit()
{
    // The drawing greys out what the list leaves out.
    if (!m_depName.isEmpty() && m_depGraph)
        ShowDependencies(m_depReport, m_depName);
}

void DependenciesPage::btnCopyDotClick()
{
    m_window.runGuarded([this] {
        if (m_depPicture.nodes.isEmpty()) {
            m_window.setStatus(QStringLiteral("Nothing to copy: choose a copybook or a program first."));
            return;
        }
        QGuiApplication::clipboard()->setText(deps::ToDot(m_depPicture));
        m_window.setStatus(QStringLiteral("The drawing of %1 is on the clipboard as DOT.").arg(m_depPicture.title));
    });
}

void DependenciesPage::saveDependencyPicture(GraphFormat format)
{
    m_window.runGuarded([&] {
        if (m_depPicture.nodes.isEmpty()) {
            m_window.setStatus(QStringLiteral("Nothing to save: choose a copybook or a program first."));
            return;
        }
        const QString preset = grid::FileNameFor(m_depPicture.title, QStringLiteral("dependencies")) +
                               (format == GraphFormat::Dot ? QStringLiteral(".dot") : QStringLiteral(".mmd"));
        const auto target = m_window.dialogs().saveFileName(m_window.dialogParent(), preset);
        if (!target) {
            m_window.setStatus(QStringLiteral("Saving the drawing was cancelled."));
            return;
        }
        const QByteArray bytes = deps::RenderGraph(m_depPicture, format).toUtf8();
        QSaveFile file(*target);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw Error(QStringLiteral("Cannot write the drawing to %1: %2")
                            .arg(QDir::toNativeSeparators(*target), file.errorString()));
        m_window.setStatus(QStringLiteral("The drawing of %1 is saved in %2")
                               .arg(m_depPicture.title, QDir::toNativeSeparators(*target)));
    });
}

namespace {
// Room around a saved drawing for its heading and its legend.
const QSizeF kDrawingFrame(32, 140);

// The whole drawing as it stands in its scene, under its title and its
// legend, on a painter's `area`, scaled down to fit and never up past its
// own size.
void paintDrawing(QPainter &painter, const QRectF &area, GraphView &view, const QString &title)
{
    QFont heading = painter.font();
    heading.setBold(true);
    heading.setPointSizeF(qMax(heading.pointSizeF(), 10.0));
    painter.setFont(heading);
    const QFontMetricsF fm(heading, painter.device());
    const QRectF titleRect(area.left(), area.top(), area.width(), fm.height() * 1.5);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
    QFont legendFont = heading;
    legendFont.setBold(false);
    legendFont.setPointSizeF(heading.pointSizeF() * 0.85);
    const QSizeF legend =
        GraphView::paintLegend(painter, QPointF(area.left(), titleRect.bottom()), area.width(), legendFont);
    const double top = titleRect.bottom() + legend.height() + fm.height() * 0.5;
    QRectF target(area.left(), top, area.width(), area.bottom() - top);
    const QRectF source = view.scene()->itemsBoundingRect().adjusted(-8, -8, 8, 8);
    const double scale = qMin(1.0, qMin(target.width() / source.width(), target.height() / source.height()));
    target.setSize(source.size() * scale);
    view.scene()->render(&painter, target, source, Qt::KeepAspectRatio);
}
} // namespace

void DependenciesPage::saveDrawingPicture(const QString &extension)
{
    m_window.runGuarded([&] {
        if (m_depPicture.nodes.isEmpty()) {
            m_window.setStatus(QStringLiteral("Nothing to save: choose a copybook or a program first."));
            return;
        }
        const QString preset = grid::FileNameFor(m_depPicture.title, QStringLiteral("dependencies")) + extension;
        const auto target = m_window.dialogs().saveFileName(m_window.dialogParent(), preset);
        if (!target) {
            m_window.setStatus(QStringLiteral("Saving the drawing was cancelled."));
            return;
        }
        const QRectF source = m_ui.GraphDeps->scene()->itemsBoundingRect();
        const QSizeF size = source.size() + kDrawingFrame;
        QSaveFile file(*target);
        bool written = file.open(QIODevice::WriteOnly);
        if (written && extension == QLatin1String(".svg")) {
            // Lines and text stay lines and text: any zoom in a browser.
            QSvgGenerator svg;
            svg.setOutputDevice(&file);
            svg.setSize(size.toSize());
            svg.setViewBox(QRectF(QPointF(), size));
            svg.setTitle(m_depPicture.title);
            QPainter painter;
            written = painter.begin(&svg);
            if (written) {
                paintDrawing(painter, QRectF(QPointF(8, 4), size - QSizeF(16, 8)), *m_ui.GraphDeps, m_depPicture.title);
                written = painter.end();
            }
        } else if (written) {
            // Twice the screen's size, so that a large drawing can be zoomed
            // into in an image viewer and still be read; less for a drawing
            // whose image would take more than some 256 MB (SVG keeps all).
            constexpr double kMaxPixels = 64e6;
            const double scale = qMin(2.0, std::sqrt(kMaxPixels / qMax(1.0, size.width() * size.height())));
            const QSize pixels = (size * scale).toSize().expandedTo(QSize(1, 1));
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            written = !image.isNull();
            if (written) {
                image.fill(Qt::white);
                QPainter painter(&image);
                painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
                painter.scale(scale, scale);
                paintDrawing(painter, QRectF(8, 4, pixels.width() / scale - 16, pixels.height() / scale - 8),
                             *m_ui.GraphDeps, m_depPicture.title);
            }
            written = written && image.save(&file, "PNG");
        }
        if (!written || !file.commit())
            throw Error(QStringLiteral("Cannot write the drawing to %1: %2")
                            .arg(QDir::toNativeSeparators(*target), file.errorString()));
        m_window.setStatus(QStringLiteral("The drawing of %1 is saved in %2")
                               .arg(m_depPicture.title, QDir::toNativeSeparators(*target)));
    });
}

void DependenciesPage::actSaveDrawingPngClick()
{
    saveDrawingPicture(QStringLiteral(".png"));
}

void DependenciesPage::actSaveDrawingSvgClick()
{
    saveDrawingPicture(QStringLiteral(".svg"));
}

void DependenciesPage::actPrintDrawingClick()
{
    m_window.runGuarded([&] {
        if (m_depPicture.nodes.isEmpty()) {
            m_window.setStatus(QStringLiteral("Nothing to print: choose a copybook or a program first."));
            return;
        }
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setDocName(m_depPicture.title);
        if (!m_window.dialogs().choosePrinter(m_window.dialogParent(), printer)) {
            m_window.setStatus(QStringLiteral("Printing was cancelled."));
            return;
        }
        QPainter painter;
        if (!painter.begin(&printer))
            throw Error(QStringLiteral("Cannot print the drawing: the printer could not be started."));
        paintDrawing(painter,
                     printer.pageLayout()
                         .paintRectPixels(printer.resolution())
                         .translated(-printer.pageLayout().paintRectPixels(printer.resolution()).topLeft()),
                     *m_ui.GraphDeps, m_depPicture.title);
        painter.end();
        m_window.setStatus(QStringLiteral("The drawing of %1 was printed.").arg(m_depPicture.title));
    });
}

void DependenciesPage::btnSaveDotClick()
{
    saveDependencyPicture(GraphFormat::Dot);
}

void DependenciesPage::btnSaveMermaidClick()
{
    saveDependencyPicture(GraphFormat::Mermaid);
}
