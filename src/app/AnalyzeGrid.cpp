// The Analyze page's grid as a database browser's: sort by a header click,
// a filter box with the count of rows it leaves, copy, export, printing and
// its preview, and a row followed to its source. What the grid shows and
// hands on is worked out in reports/GridText.h without Widgets; this file
// wires it to the page.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>

#include "app/AnalyzePage.h"
#include "app/SourceViewer.h"
#include "app/UserDialogs.h"
#include "app/WindowServices.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "reports/Export.h"
#include "reports/GridFilterModel.h"
#include "reports/GridText.h"

using namespace trellant;

// Shows a view in one of two ways: a paged view reads its first batch now and the rest on demand,
// any other goes through showResult with all its rows.
void AnalyzePage::showView(View view, const QString &name)
{
    // A page at a time, no statement left open between two: an open one
    // would lock the nightly rebuild out of the file or the table. The
    // views that are not one table's rows (a few thousand names at most)
    // are read whole.
    if (grid::PagedView::pages(m_window.connection(), view)) {
        setViewTitle(grid::ViewTitle(view, name));
        m_viewKind = view;
        newColumns([&] {
            DataSource1->setPages(
                std::make_unique<grid::PagedView>(m_window.connection(), view, name, ResultModel::kBatchRows));
        });
        // The total for the row label: when the first batch already held everything its size is
        // the answer, and only a longer view costs a separate count.
        m_viewRows = DataSource1->isComplete() ? DataSource1->rowCount()
                                               : grid::CountViewRows(m_window.connection(), view, name);
        resultShown();
        return;
    }
    showResult(RunView(m_window.connection(), view, name), grid::ViewTitle(view, name));
    m_viewKind = view;
}

// Brings the page in line with a newly set result: source files, title, sort order, filter and row
// label. The label comes last because reading the whole view can correct m_viewRows.
void AnalyzePage::resultShown()
{
    ensureSourceFiles();
    showViewTitle();
    // A new view shows in its own order until a header is clicked.
    QHeaderView *header = m_ui.DBGrid1->horizontalHeader();
    {
        // Section -1 takes the sort arrow off. The signals are blocked so that this reset is not
        // taken for a user's header click.
        const QSignalBlocker block(header);
        header->setSortIndicator(-1, Qt::AscendingOrder);
    }
    // Sorting by column -1 puts the proxy back into the source model's order.
    if (m_ui.GridProxy->sortColumn() != -1)
        m_ui.GridProxy->sort(-1);
    // The filter typed stays and applies to the new rows too.
    if (!m_ui.GridProxy->filterText().isEmpty())
        readWholeView();
    showRowCount();
}

// Fetches the batches still unread, and does nothing once all are there. Filtering, sorting by a
// column, exporting and printing call it first, since they would otherwise work on the loaded rows
// alone. A failure passes on to the caller after the cursor is restored.
void AnalyzePage::readWholeView()
{
    if (DataSource1->isComplete())
        return;
    m_window.setScreenCursor(WaitCursor::HourGlass);
    try {
        DataSource1->fetchAll();
    } catch (...) {
        m_window.setScreenCursor(WaitCursor::Default);
        throw;
    }
    m_window.setScreenCursor(WaitCursor::Default);
    // The rows actually read replace the earlier count, which came from a separate query and may
    // differ.
    m_viewRows = DataSource1->rowCount();
}

// Shows m_viewRows as the total before filtering and the proxy's row count as what the filter
// leaves. The L in the placeholders groups digits by locale, such as 1,234.
void AnalyzePage::showRowCount()
{
    if (!DataSource1->isOpen()) {
        m_ui.lblRows->clear();
        return;
    }
    // A filter kept from the view before says so: "1 of 14 rows".
    if (m_ui.GridProxy->filterText().isEmpty())
        m_ui.lblRows->setText(QStringLiteral("%L1 rows").arg(m_viewRows));
    else
        m_ui.lblRows->setText(QStringLiteral("%L1 of %L2 rows").arg(m_ui.GridProxy->rowCount()).arg(m_viewRows));
}

void AnalyzePage::edtFilterChange()
{
    m_window.runGuarded([this] {
        const QString text = m_ui.edtFilter->text();
        // Must come before the filter is set, or matches in unread batches would be missing. An
        // emptied box needs no further rows, so clearing the filter reads nothing.
        if (!text.isEmpty())
            readWholeView();
        m_ui.GridProxy->setFilterText(text);
        showRowCount();
    });
}

void AnalyzePage::DBGrid1SortChange(int column, Qt::SortOrder order)
{
    m_window.runGuarded([&] {
        // A negative column means back to the view's own order, which the loaded batches already
        // have; a real column can only be sorted with every row present.
        if (column >= 0)
            readWholeView();
        m_ui.GridProxy->sort(column, order);
    });
}

void AnalyzePage::actFilterClick()
{
    if (m_window.isBusy())
        return;
    if (m_ui.PageControl1->currentIndex() != 1)
        m_ui.PageControl1->setCurrentIndex(1); // refused without a connection
    // The index is read back because the page switch can be refused; focus then stays where it
    // was.
    if (m_ui.PageControl1->currentIndex() != 1)
        return;
    m_ui.edtFilter->setFocus(Qt::ShortcutFocusReason);
    m_ui.edtFilter->selectAll();
}

void AnalyzePage::actCopyClick()
{
    m_window.runGuarded([this] {
        QModelIndexList rows = m_ui.DBGrid1->selectionModel()->selectedRows();
        if (rows.isEmpty()) {
            m_window.setStatus(QStringLiteral("Nothing to copy: select rows of the grid first."));
            return;
        }
        // The selection model returns rows in no promised order, so they are sorted by grid row to
        // copy them from top to bottom.
        std::sort(rows.begin(), rows.end(),
                  [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
        const QHeaderView *header = m_ui.DBGrid1->horizontalHeader();
        QList<int> columns; // in their on-screen order
        // Walks the visual positions and keeps the logical columns: with columns 0, 1, 2, where 2
        // was dragged to the front and 1 is hidden, the list is 2, 0.
        for (int v = 0; v < header->count(); ++v) {
            const int c = header->logicalIndex(v);
            if (!header->isSectionHidden(c))
                columns << c;
        }
        QStringList headings;
        for (int c : std::as_const(columns))
            headings << m_ui.GridProxy->headerData(c, Qt::Horizontal).toString();
        QList<QStringList> cells;
        cells.reserve(rows.size());
        for (const QModelIndex &r : std::as_const(rows)) {
            QStringList line;
            for (int c : std::as_const(columns))
                line << grid::PlainText(m_ui.GridProxy->index(r.row(), c).data(Qt::EditRole));
            cells << line;
        }
        QGuiApplication::clipboard()->setText(grid::ToTsv(headings, cells));
        m_window.setStatus(QStringLiteral("%L1 rows copied").arg(rows.size()));
    });
}

// Writes the filtered and sorted rows to a file the user picks. Unlike copying, it takes every
// column in the result's order, whatever is hidden or moved on screen. The file name is asked for
// before the remaining rows are read, so cancelling costs no reading.
void AnalyzePage::exportView(bool json)
{
    m_window.runGuarded([&] {
        if (m_window.isBusy())
            return;
        if (!DataSource1->isOpen()) {
            m_window.setStatus(QStringLiteral("Nothing to export: show a view, a report or the line counts first."));
            return;
        }
        const QString preset =
            grid::FileNameFor(m_viewTitle) + (json ? QStringLiteral(".json") : QStringLiteral(".csv"));
        const auto target = m_window.dialogs().saveFileName(m_window.dialogParent(), preset);
        if (!target) {
            m_window.setStatus(QStringLiteral("The export was cancelled."));
            return;
        }
        readWholeView();
        // The command line's rendering of the rows the grid shows, in its
        // order: the same bytes as `trellant-cli report` for the same view.
        const ResultSet &all = DataSource1->result();
        ResultSet shown;
        shown.columns = ReportHeadings(all.columns);
        shown.rows.reserve(m_ui.GridProxy->rowCount());
        // A proxy row is a position after filter and sort, so it is mapped back before indexing
        // the result: if the filter leaves only source row 9, proxy row 0 takes all.rows.at(9).
        for (int r = 0; r < m_ui.GridProxy->rowCount(); ++r)
            shown.rows << all.rows.at(m_ui.GridProxy->mapToSource(m_ui.GridProxy->index(r, 0)).row());
        const QByteArray bytes = (json ? ToJson(shown) : ToCsv(shown)).toUtf8();
        // QSaveFile writes to a temporary file and replaces the target only on commit, so an
        // export that fails partway leaves an existing file as it was.
        QSaveFile file(*target);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw Error(QStringLiteral("Cannot write the export to %1: %2")
                            .arg(QDir::toNativeSeparators(*target), file.errorString()));
        m_window.setStatus(
            QStringLiteral("%L1 rows exported to %2").arg(shown.rowCount()).arg(QDir::toNativeSeparators(*target)));
    });
}

void AnalyzePage::actExportCsvClick()
{
    exportView(false);
}

void AnalyzePage::actExportJsonClick()
{
    exportView(true);
}

// Loads the list of source files once and shares it with the grid's model; later calls reuse it.
// Without an open connection it returns early, so m_sourceFiles may still be null afterwards and
// callers have to allow for that.
void AnalyzePage::ensureSourceFiles()
{
    if (!m_window.connection().isOpen())
        return;
    // Comes before the test of the cached list, so that a list dropped by this call is loaded
    // again below instead of being used once more.
    m_window.forgetWhatAnotherRebuildReplaced();
    if (m_sourceFiles)
        return;
    // m_sourceFiles is assigned only after the load succeeds; if it throws, the pointer stays null
    // and the next call tries again.
    m_window.readFromOneRebuild([this] {
        m_sourceFiles = std::make_shared<const grid::SourceFiles>(grid::SourceFiles::load(m_window.connection()));
    });
    DataSource1->setSourceFiles(m_sourceFiles);
}

// Clears the page's pointer and the model's together, so that the two never hold different lists.
void AnalyzePage::forgetSourceFiles()
{
    m_sourceFiles.reset();
    DataSource1->setSourceFiles(nullptr);
}

void AnalyzePage::actShowPathsClick()
{
    m_window.runGuarded([this] {
        ensureSourceFiles();
        DataSource1->setShowPaths(m_ui.actShowPaths->isChecked());
    });
}

// Opens the source behind an activated cell. The index belongs to the proxy and must be mapped
// before it is used on the result's rows and columns.
void AnalyzePage::DBGrid1Activate(const QModelIndex &index)
{
    m_window.runGuarded([&] {
        if (m_window.isBusy() || !index.isValid())
            return;
        ensureSourceFiles();
        const QModelIndex at = m_ui.GridProxy->mapToSource(index);
        const grid::SourceColumn column = grid::SourceColumnFor(DataSource1->result().columns, at.column());
        if (!column.isValid()) {
            m_window.setStatus(QStringLiteral("This view names no program or copybook to open."));
            return;
        }
        // The name comes from the column chosen by SourceColumnFor, not directly from the cell
        // that was activated.
        const QString name = DataSource1->result().rows.at(at.row()).value(column.column).toString();
        int line = 0;
        const QList<grid::SourceFile> files = DataSource1->filesAt(at.row(), at.column(), &line);
        if (files.isEmpty()) {
            m_window.setStatus(QStringLiteral("No source file of %1 is known: it was not found by the last rebuild.")
                                   .arg(DisplayText(name)));
            return;
        }
        // One viewer is created on first use and reused afterwards. Its lookup asks for the source
        // files at each call rather than capturing a list, so it follows a reload, and it answers
        // with no files when there is no list.
        if (!m_viewer) {
            m_viewer = new SourceViewer(m_window.dialogParent());
            m_viewer->setCopybookLookup([this](const QString &copybook) {
                ensureSourceFiles();
                return m_sourceFiles ? m_sourceFiles->find(copybook, grid::SourceKind::Copybook)
                                     : QList<grid::SourceFile>();
            });
        }
        m_viewer->showFiles(name, files, line);
        m_viewer->show();
        m_viewer->raise();
        m_viewer->activateWindow();
        m_window.setStatus(files.size() > 1
                               ? QStringLiteral("%1 files are named %2").arg(files.size()).arg(DisplayText(name))
                               : DisplayText(files.first().path));
    });
}

// Takes a snapshot of the grid as displayed: visible columns in screen order, their pixel widths,
// and the filtered and sorted rows as display text. Painting then needs only this listing, not the
// models.
PrintListing AnalyzePage::printListing()
{
    readWholeView();
    PrintListing listing;
    listing.title = m_viewTitle;
    listing.date = QDate::currentDate().toString(Qt::ISODate);
    listing.gridWidth = m_ui.DBGrid1->width();
    const QHeaderView *header = m_ui.DBGrid1->horizontalHeader();
    QList<int> columns;
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!header->isSectionHidden(c))
            columns << c;
    }
    const ResultSet &all = DataSource1->result();
    for (int c : std::as_const(columns)) {
        listing.headings << m_ui.GridProxy->headerData(c, Qt::Horizontal).toString();
        listing.columnWidths << m_ui.DBGrid1->columnWidth(c);
        // The first non-null value decides a column's alignment: null, null, 42 makes it
        // right-aligned, and a column with nothing but nulls stays left-aligned. The size check
        // passes over rows shorter than the column list.
        bool number = false;
        for (const QVariantList &row : all.rows) {
            if (c < row.size() && !row.at(c).isNull()) {
                number = grid::IsNumber(row.at(c));
                break;
            }
        }
        listing.rightAligned << number;
    }
    listing.rows.reserve(m_ui.GridProxy->rowCount());
    for (int r = 0; r < m_ui.GridProxy->rowCount(); ++r) {
        QStringList cells;
        for (int c : std::as_const(columns))
            cells << m_ui.GridProxy->index(r, c).data(Qt::DisplayRole).toString();
        listing.rows << cells;
    }
    return listing;
}

void AnalyzePage::printListingTo(QPrinter &printer, const PrintListing &listing)
{
    QPainter painter;
    // begin fails when the printer or output file cannot be opened; the message names the file if
    // printing goes to one, otherwise the printer.
    if (!painter.begin(&printer))
        throw Error(QStringLiteral("Cannot start printing on %1.")
                        .arg(printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName()));
    PaintListing(printer, painter, listing);
    painter.end();
}

void AnalyzePage::actPrintPreviewClick()
{
    m_window.runGuarded([this] {
        if (!readyToPrint())
            return;
        const PrintListing listing = printListing();
        QPrinter printer(QPrinter::HighResolution);
        // The listing is made once and painted from at each callback. It is captured by reference,
        // so the callback must not be kept beyond this call. The inner guard handles a painting
        // error inside the callback instead of letting it pass through the preview.
        m_window.dialogs().printPreview(m_window.dialogParent(), printer, [this, &listing](QPrinter &p) {
            m_window.runGuarded([&] { printListingTo(p, listing); });
        });
    });
}
