// The Analyze page's views, name lists, reports and line totals; the grid's
// own handlers are in AnalyzeGrid.cpp.
#include "app/AnalyzePage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "app/UserDialogs.h"
#include "app/Widgets.h"
#include "app/WindowServices.h"
#include "common/Error.h"
#include "common/Messages.h"
#include "db/Schema.h"
#include "reports/GridFilterModel.h"
#include "reports/GridText.h"

using namespace trellant;

AnalyzePage::AnalyzePage(WindowServices &window, ResultModel &model, const Controls &controls, QObject *parent)
    : QObject(parent), m_window(window), DataSource1(&model), m_ui(controls)
{
}

int AnalyzePage::showInGrid(ResultSet rows, const QString &title)
{
    // The page first: showing it empties the grid.
    m_ui.PageControl1->setCurrentIndex(1);
    showResult(std::move(rows), title);
    widenColumns();
    return DataSource1->result().rowCount();
}

void AnalyzePage::gridSectionResized(int column, int, int newSize)
{
    if (m_sizingColumns || newSize <= 0)
        return;
    const QString heading = DataSource1->headerData(column, Qt::Horizontal).toString();
    if (!heading.isEmpty())
        m_columnWidths.insert(heading, newSize);
}

void AnalyzePage::applyColumnWidths()
{
    m_sizingColumns = true;
    for (int c = 0; c < DataSource1->columnCount(); ++c) {
        const auto it = m_columnWidths.constFind(DataSource1->headerData(c, Qt::Horizontal).toString());
        if (it != m_columnWidths.cend())
            m_ui.DBGrid1->setColumnWidth(c, *it);
    }
    m_sizingColumns = false;
}

void AnalyzePage::TabSheet2Show()
{
    if (!m_window.connection().isOpen())
        return;
    m_window.runGuarded([this] {
        // The grid does not follow the list queries; afterwards it is empty.
        DataSource1->clear();
        stopNameFills();
        LoadComboPco();
        LoadComboCpy();
        LoadComboPSub();
        LoadComboSub();
        m_window.connection().closeQuery();
    });
}

void AnalyzePage::fillCombo(QComboBox *combo, NameList list)
{
    if (!m_window.connection().runsStatementsSideBySide() && !m_window.connection().pagesByKey()) {
        // A connection that runs one statement at a time and cannot ask
        // for the names after a given one reads the list whole.
        setComboNames(combo, LoadNames(m_window.connection(), list));
        return;
    }
    // A million rows hold a few hundred thousand names, a few hundred
    // milliseconds of reading: the first ones show at once, the rest come
    // between events while the window answers.
    NameFill fill {combo, std::make_unique<NameListReader>(m_window.connection(), list), {}};
    const bool done = fill.reader->read(kFirstNames, fill.names);
    setComboNames(combo, fill.names);
    if (done)
        return;
    m_nameFills.push_back(std::move(fill));
    if (!m_nameFillTimer) {
        m_nameFillTimer = new QTimer(this);
        m_nameFillTimer->setInterval(0);
        connect(m_nameFillTimer, &QTimer::timeout, this, &AnalyzePage::continueNameFills);
    }
    m_nameFillTimer->start();
}

void AnalyzePage::continueNameFills()
{
    if (m_nameFills.empty()) {
        m_nameFillTimer->stop();
        return;
    }
    m_window.runGuarded([this] {
        NameFill &fill = m_nameFills.front();
        bool done = false;
        try {
            done = fill.reader->read(kNamesPerStep, fill.names);
        } catch (...) {
            stopNameFills();
            throw;
        }
        if (!done)
            return;
        setComboNames(fill.combo, fill.names);
        m_nameFills.erase(m_nameFills.begin());
        if (m_nameFills.empty())
            m_nameFillTimer->stop();
    });
}

void AnalyzePage::stopNameFills()
{
    for (NameFill &fill : m_nameFills)
        fill.reader->stop();
    m_nameFills.clear();
    if (m_nameFillTimer)
        m_nameFillTimer->stop();
}

void AnalyzePage::LoadComboPco()
{
    fillCombo(m_ui.ComboPco, NameList::ProgramsWithIncludes);
}

void AnalyzePage::LoadComboCpy()
{
    fillCombo(m_ui.ComboCpy, NameList::IncludedCopybooks);
}

void AnalyzePage::LoadComboPSub()
{
    fillCombo(m_ui.ComboPSub, NameList::ProgramsWithCalls);
}

void AnalyzePage::LoadComboSub()
{
    fillCombo(m_ui.ComboSub, NameList::Subprograms);
}

void AnalyzePage::setViewTitle(const QString &title)
{
    m_viewTitle = title;
    showViewTitle();
}

void AnalyzePage::showViewTitle()
{
    QString shown = m_viewTitle;
    if (const int n = DataSource1->ambiguousNames(); n > 0 && !shown.isEmpty())
        shown += n == 1 ? QStringLiteral(" - 1 name held in several folders: see the Folder column")
                        : QStringLiteral(" - %1 names held in several folders: see the Folder column").arg(n);
    m_ui.lblViewTitle->setText(shown);
    m_ui.lblViewTitle->setToolTip(shown); // the label may be narrower than the title
}

void AnalyzePage::showResult(ResultSet rs, const QString &title)
{
    setViewTitle(title);
    m_viewKind.reset();
    newColumns([&] { DataSource1->setResult(std::move(rs)); });
    m_viewRows = DataSource1->rowCount();
    resultShown();
}

void AnalyzePage::newColumns(const std::function<void()> &load)
{
    // Neither the model's reset nor the window's sizing is the user's.
    m_sizingColumns = true;
    load();
    // A new result gets new columns. The header keeps section sizes over a
    // model reset, so without this a view would inherit the widths the one
    // before it was widened to (and print with them).
    QHeaderView *header = m_ui.DBGrid1->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        header->resizeSection(c, header->defaultSectionSize());
    m_sizingColumns = false;
    applyColumnWidths();
}

void AnalyzePage::runView(View view, const QString &name, bool widen)
{
    m_window.runGuarded([&] {
        showView(view, name);
        m_window.setStatus(RowCountMessage(int(m_viewRows)));
        if (widen)
            widenColumns();
    });
}

void AnalyzePage::widenColumns()
{
    const QFontMetrics fm(m_ui.DBGrid1->font());
    m_sizingColumns = true;
    for (int c = 0; c < DataSource1->fieldCount(); ++c)
        m_ui.DBGrid1->setColumnWidth(c,
                                     fm.horizontalAdvance(DataSource1->headerData(c, Qt::Horizontal).toString()) + 150);
    m_sizingColumns = false;
    applyColumnWidths(); // the user's widths win
}

void AnalyzePage::ComboPcoChange()
{
    runView(View::CopybooksOf, m_ui.ComboPco->currentText(), true);
}

void AnalyzePage::ComboCpyChange()
{
    runView(View::ProgramsUsing, m_ui.ComboCpy->currentText(), true);
}

View AnalyzePage::analyzeCallView(View view) const
{
    return m_ui.chkAnalyzeAllCalls->isChecked() ? AllCallsView(view) : view;
}

void AnalyzePage::defaultAnalyzeCallChoice()
{
    m_ui.chkAnalyzeAllCalls->setChecked(m_window.connection().isOpen() && HasStatementTables(m_window.connection()));
}

void AnalyzePage::ComboPSubChange()
{
    runView(analyzeCallView(View::SubprogramsOf), m_ui.ComboPSub->currentText(), false);
}

void AnalyzePage::ComboSubChange()
{
    runView(analyzeCallView(View::CallersOf), m_ui.ComboSub->currentText(), false);
}

void AnalyzePage::chkAnalyzeAllCallsClick()
{
    if (m_ui.chkAnalyzeAllCalls->isChecked() && m_window.connection().isOpen()) {
        bool ready = false;
        m_window.runGuarded([&] {
            RequireStatementTables(m_window.connection());
            ready = true;
        });
        if (!ready) { // an older database: the line rules' rows stay
            m_ui.chkAnalyzeAllCalls->setChecked(false);
            return;
        }
    }
    // The question on show is asked again of the other rows.
    if (!m_viewKind)
        return;
    const View shown = *m_viewKind;
    if (shown == View::SubprogramsOf || shown == View::SubprogramsOfAllCalls)
        ComboPSubChange();
    else if (shown == View::CallersOf || shown == View::CallersOfAllCalls)
        ComboSubChange();
}

void AnalyzePage::runReport(View view)
{
    m_window.runGuarded([&] {
        const BusyCursor busy(m_window, WaitCursor::SQLWait);
        m_window.setStatus(QStringLiteral("Analyzing obsolete copybooks, please wait.. "));
        showResult(RunView(m_window.connection(), view), grid::ViewTitle(view));
        m_window.setStatus(RowCountMessage(DataSource1->result().rowCount()));
    });
}

void AnalyzePage::ShowUnusedCopybooks()
{
    runReport(View::UnusedCopybooks);
}

void AnalyzePage::ShowDuplicateCopybooks()
{
    runReport(View::DuplicateCopybooks);
}

void AnalyzePage::btnNotUsedClick()
{
    ShowUnusedCopybooks();
}

void AnalyzePage::btnDuplCpyClick()
{
    ShowDuplicateCopybooks();
}

bool AnalyzePage::LineCounterIsEmpty()
{
    ResultSet counting;
    const bool empty = trellant::HasNoLineCounts(m_window.connection(), &counting);
    showResult(std::move(counting), QStringLiteral("Counted files"));
    return empty;
}

void AnalyzePage::ShowLineTotals()
{
    const LineTotals t = [this] {
        const BusyCursor busy(m_window, WaitCursor::SQLWait);
        return ComputeLineTotals(m_window.connection());
    }();
    auto show = [](const LineTotals::Row &r, QLabel *tot, QLabel *code, QLabel *comment, QLabel *blank) {
        tot->setText(QString::number(r.total));
        code->setText(QString::number(r.code));
        comment->setText(QString::number(r.comment));
        blank->setText(QString::number(r.blank));
    };
    show(t.programs, m_ui.lblTotP, m_ui.lblCodeP, m_ui.lblCommentP, m_ui.lblBlankP);
    show(t.copybooks, m_ui.lblTotC, m_ui.lblCodeC, m_ui.lblCommentC, m_ui.lblBlankC);
    show(t.all, m_ui.lblTotA, m_ui.lblCodeA, m_ui.lblCommentA, m_ui.lblBlankA);
}

void AnalyzePage::Button1Click()
{
    m_window.runGuarded([this] {
        if (LineCounterIsEmpty()) {
            m_window.dialogs().information(m_window.dialogParent(), kRebuildWithLineCountsMessage);
            return;
        }
        ShowLineTotals();
        {
            const BusyCursor busy(m_window, WaitCursor::SQLWait);
            m_window.setStatus(QStringLiteral("Analyzing COBOL code lines, please wait.. "));
            showView(View::LineCounts, QString());
            m_window.setStatus(RowCountMessage(int(m_viewRows)));
        }
        const int column = m_ui.DBGrid1->currentIndex().isValid() ? m_ui.DBGrid1->currentIndex().column() : 0;
        m_sizingColumns = true;
        m_ui.DBGrid1->setColumnWidth(column, 250);
        m_sizingColumns = false;
    });
}

bool AnalyzePage::readyToPrint()
{
    if (m_window.isBusy())
        return false;
    if (!DataSource1->isOpen()) {
        m_window.setStatus(QStringLiteral("Nothing to print: show a view, a report or the line counts first."));
        return false;
    }
    return true;
}

void AnalyzePage::btnPrintClick()
{
    m_window.runGuarded([this] {
        if (!readyToPrint())
            return;
        QPrinter printer(QPrinter::HighResolution);
        if (!m_window.dialogs().choosePrinter(m_window.dialogParent(), printer))
            return;
        // The grid stays where the user left it: printing reads the rows
        // from the model, not by moving through the grid.
        printListingTo(printer, printListing());
    });
}
