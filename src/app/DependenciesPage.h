#pragma once
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "reports/Dependencies.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class GraphView;
class WindowServices;
namespace trellant::grid {
class SourceFiles;
}

// The Dependencies page: the impact of a copybook, call trees and callers
// as a tree and a drawing, the drawing's exports, and the missing-names
// reports it hands to the Analyze page's grid. It owns the dependency
// graph read from the connected database and the question on show.
class DependenciesPage : public QObject {
    Q_OBJECT

public:
    // The page's controls, built by the window's layout.
    struct Controls {
        QTabWidget *PageControl1;
        QWidget *TabSheet3;
        QComboBox *ComboDepCpy;
        QComboBox *ComboDepPco;
        QComboBox *ComboDepSub;
        QCheckBox *chkAllCalls;
        QLineEdit *edtIgnore;
        QTreeWidget *TreeDeps;
        QLabel *lblDepTitle;
        GraphView *GraphDeps;
        // What runs each program and what it touches.
        QComboBox *ComboDepStart = nullptr; // started by
        QComboBox *ComboDepJob = nullptr; // steps of a job
        QComboBox *ComboDepUse = nullptr; // users of a resource or data set
    };

    // The questions about jobs, transactions and data (reports/Estate.h).
    enum class EstateQuestion { None, StartedBy, StepsOf, UsersOf };

    DependenciesPage(WindowServices &window, const Controls &controls, QObject *parent = nullptr);

    int graphLoads() const { return m_depLoads; }
    const trellant::deps::Graph &picture() const { return m_depPicture; }
    bool holdsGraph() const { return m_depGraph.has_value(); }
    // Read again on next use: a connect, a disconnect or a rebuild.
    void forgetGraph() { m_depGraph.reset(); }

    void TabSheet3Show();
    void ComboDepCpyChange();
    void ComboDepPcoChange();
    void ComboDepSubChange();
    void btnMissingCpyClick();
    void btnMissingPgmClick();
    void chkAllCallsClick();
    void btnUnresolvedClick();
    void btnIgnoreDefaultsClick();
    void edtIgnoreExit();
    void ComboDepStartChange();
    void ComboDepJobChange();
    void ComboDepUseChange();
    // The grid reports of the estate: entry points, unreachable programs,
    // the CRUD matrix.
    void btnEntryPointsClick();
    void btnUnreachableClick();
    void btnCrudClick();
    // Answers one of the estate's questions into the tree and the drawing.
    void ShowEstate(EstateQuestion question, const QString &name);
    void GraphDepsNodeClick(int index);
    void TreeDepsActivate(QTreeWidgetItem *item);
    void btnCopyDotClick();
    void btnSaveDotClick();
    void btnSaveMermaidClick();
    void actSaveDrawingPngClick();
    void actSaveDrawingSvgClick();
    void actPrintDrawingClick();
    // Answers one of the three questions into the tree and the drawing; an
    // empty name clears both.
    void ShowDependencies(trellant::deps::Report report, const QString &name);

private:
    // The dependency graph of the connected database, read on first use
    // after a connect or a rebuild and kept until the next one.
    const trellant::deps::DependencyGraph &dependencyGraph();
    trellant::deps::IgnoreList ignoreList() const;
    // Returns how many names of the answer several folders hold.
    int fillDependencyTree(const trellant::ResultSet &rows, const trellant::grid::SourceFiles *sourceFiles);
    void clearDependencies();
    // Makes `name` the one asked about in the list of `report`'s question
    // and answers it.
    void chooseDependency(trellant::deps::Report report, const QString &name);
    // Runs a missing-* report into the Analyze page's grid and shows it.
    void runMissingReport(trellant::deps::Report report);
    void saveDependencyPicture(trellant::deps::GraphFormat format);
    void chooseEstate(EstateQuestion question, const QString &name);
    void fillEstateNames();
    // An estate report into the Analyze page's grid.
    void runEstateReport(const QString &title, const std::function<trellant::ResultSet()> &run);
    // Adds the tables and files the impact's programs touch to the tree
    // and the drawing.
    void addDataTouched(const trellant::ResultSet &rows);
    // The drawing as a picture: ".png" or ".svg".
    void saveDrawingPicture(const QString &extension);

    WindowServices &m_window;
    Controls m_ui;
    std::optional<trellant::deps::DependencyGraph> m_depGraph;
    int m_depLoads = 0;
    trellant::deps::Report m_depReport = trellant::deps::Report::ImpactOf;
    QString m_depName; // empty: no question answered
    EstateQuestion m_estate = EstateQuestion::None; // the estate's question on show, if any
    trellant::deps::Graph m_depPicture;
};
