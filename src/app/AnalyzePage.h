#pragma once
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "reports/PrintLayout.h"
#include "reports/ResultModel.h"
#include "reports/Views.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPrinter;
class QTabWidget;
class QTableView;
class QTimer;

class SourceViewer;
class WindowServices;

namespace trellant {
class GridFilterModel;
namespace grid {
class SourceFiles;
}
} // namespace trellant

// The Analyze page: the name lists and the views they ask for, the hygiene
// reports, the line totals, and the grid with its sort, filter, copy,
// exports, printing and the source viewer a row opens. It owns what the
// grid shows (its title, kind and row count), the column widths set by
// hand, the name lists still being read and the source files read once per
// connection and rebuild.
class AnalyzePage : public QObject {
    Q_OBJECT

public:
    // The page's controls, built by the window's layout.
    struct Controls {
        QTabWidget *PageControl1;
        QComboBox *ComboPco;
        QComboBox *ComboCpy;
        QComboBox *ComboPSub;
        QComboBox *ComboSub;
        QCheckBox *chkAnalyzeAllCalls;
        QLabel *lblViewTitle;
        QTableView *DBGrid1;
        trellant::GridFilterModel *GridProxy;
        QLineEdit *edtFilter;
        QLabel *lblRows;
        QAction *actShowPaths;
        QLabel *lblTotP, *lblCodeP, *lblCommentP, *lblBlankP;
        QLabel *lblTotC, *lblCodeC, *lblCommentC, *lblBlankC;
        QLabel *lblTotA, *lblCodeA, *lblCommentA, *lblBlankA;
    };

    AnalyzePage(WindowServices &window, trellant::ResultModel &model, const Controls &controls,
                QObject *parent = nullptr);

    QString currentViewTitle() const { return m_viewTitle; }
    SourceViewer *sourceViewer() const { return m_viewer; }
    bool nameListsComplete() const { return m_nameFills.empty(); }
    // Column widths the user set by hand, by column heading, given to any
    // view that has a column of that name; kept in the settings file.
    const QHash<QString, int> &columnWidths() const { return m_columnWidths; }
    void setColumnWidths(const QHash<QString, int> &widths) { m_columnWidths = widths; }
    void gridSectionResized(int column, int oldSize, int newSize);

    // Finishes the name lists' statements: before the connection closes,
    // the tables are rebuilt or the lists are read again. What was read
    // stays listed.
    void stopNameFills();
    // Checks the call choice where the connected database holds the
    // statement-level reading, clears it where not.
    void defaultAnalyzeCallChoice();
    // The sourcefile table, read once per connection and rebuild.
    void ensureSourceFiles();
    void forgetSourceFiles();
    bool holdsSourceFiles() const { return m_sourceFiles != nullptr; }
    std::shared_ptr<const trellant::grid::SourceFiles> sourceFiles() const { return m_sourceFiles; }
    // Shows a report's rows in the grid, the page first, the columns
    // widened; returns the rows shown.
    int showInGrid(trellant::ResultSet rows, const QString &title);
    // The title above the grid, with a word on names held in several folders.
    void showViewTitle();
    void showRowCount();

    void TabSheet2Show();
    void ComboPcoChange();
    void ComboCpyChange();
    void ComboPSubChange();
    void ComboSubChange();
    void chkAnalyzeAllCallsClick();
    void btnNotUsedClick();
    void btnDuplCpyClick();
    void btnPrintClick();
    void Button1Click();

    void edtFilterChange();
    void DBGrid1SortChange(int column, Qt::SortOrder order);
    void DBGrid1Activate(const QModelIndex &index);
    void actCopyClick();
    void actExportCsvClick();
    void actExportJsonClick();
    void actFilterClick();
    void actShowPathsClick();
    void actPrintPreviewClick();

private:
    void applyColumnWidths();
    void LoadComboPco();
    void LoadComboCpy();
    void LoadComboPSub();
    void LoadComboSub();
    void ShowUnusedCopybooks();
    void ShowDuplicateCopybooks();
    bool LineCounterIsEmpty();
    void ShowLineTotals();
    void runView(trellant::View view, const QString &name, bool widen);
    // SubprogramsOf or CallersOf as the page's call choice says.
    trellant::View analyzeCallView(trellant::View view) const;
    void setViewTitle(const QString &title);
    void runReport(trellant::View view);
    void showResult(trellant::ResultSet rs, const QString &title = {});
    // Runs a view into the grid: on SQLite as a query read as the grid
    // scrolls, elsewhere in full.
    void showView(trellant::View view, const QString &name);
    // What every new result needs: widths, the view's own order, the filter.
    void resultShown();
    // Reads the rows of the view not read yet (a wait cursor meanwhile).
    void readWholeView();
    void exportView(bool json);
    // The grid as printed: on-screen columns, order and filter.
    trellant::PrintListing printListing();
    // Neither a rebuild running nor an empty grid: says why not otherwise.
    bool readyToPrint();
    void printListingTo(QPrinter &printer, const trellant::PrintListing &listing);
    void widenColumns();
    // Fills the grid through `load` and gives its columns the default width,
    // or the width the user gave a column of that name.
    void newColumns(const std::function<void()> &load);
    void fillCombo(QComboBox *combo, trellant::NameList list);
    // The name lists still being read, a part between events.
    void continueNameFills();

    WindowServices &m_window;
    trellant::ResultModel *DataSource1;
    Controls m_ui;

    struct NameFill {
        QComboBox *combo;
        std::unique_ptr<trellant::NameListReader> reader;
        QStringList names;
    };
    std::vector<NameFill> m_nameFills;
    QTimer *m_nameFillTimer = nullptr;
    // The names a list shows at once; the rest come between events, this
    // many at a time (a few milliseconds each).
    static constexpr int kFirstNames = 5000;
    static constexpr int kNamesPerStep = 20000;

    QHash<QString, int> m_columnWidths; // by heading; set by hand
    bool m_sizingColumns = false; // the window, not the user, sizes the columns
    QString m_viewTitle;
    // The view the grid shows, when it shows one of the page's views.
    std::optional<trellant::View> m_viewKind;
    qint64 m_viewRows = 0; // rows of the view, also those not read yet
    std::shared_ptr<const trellant::grid::SourceFiles> m_sourceFiles;
    SourceViewer *m_viewer = nullptr;
};
