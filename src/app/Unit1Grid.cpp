// The Analyze page's grid as a database browser's: sort by a header click,
// a filter box with the count of rows it leaves, copy, export, printing and
// its preview, and a row followed to its source. What the grid shows and
// hands on is worked out in reports/GridText.h without Widgets; this file
// wires it to the window.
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

#include "app/SourceViewer.h"
#include "app/Unit1.h"
#include "app/UserDialogs.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "reports/Export.h"
#include "reports/GridText.h"

using namespace trellant;

// Adds the grid's behaviour to controls made earlier: it needs GridProxy, the Analyze page's
// DBGrid1 and edtFilter, and the MenuAction menu to exist. One QAction object per command serves
// both the menu bar and the context menu, so a checked or disabled state shows alike in both.
void TForm1::buildGrid()
{
    GridProxy->setObjectName(QStringLiteral("GridProxy"));
    // Tab leaves the grid for the next control, as in any form; the arrow
    // keys move within it. The filter comes before the grid it narrows.
    DBGrid1->setTabKeyNavigation(false);
    QWidget::setTabOrder(edtFilter, DBGrid1);
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Under this policy the grid emits customContextMenuRequested, which the lambda below answers
    // by opening GridMenu.
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView *header = DBGrid1->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder); // the view's own order

    actCopy = new QAction(QStringLiteral("&Copy"), this);
    actCopy->setObjectName(QStringLiteral("actCopy"));
    actCopy->setShortcut(QKeySequence::Copy);
    // Ctrl+C copies the grid's rows only while the grid has the focus;
    // elsewhere it stays the fields' own copy.
    actCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut's context is judged by the widgets that carry the action, so the grid has to be
    // one of them for Ctrl+C to work there.
    DBGrid1->addAction(actCopy);
    actExportCsv = new QAction(QStringLiteral("&Export CSV..."), this);
    actExportCsv->setObjectName(QStringLiteral("actExportCsv"));
    actExportCsv->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    actExportJson = new QAction(QStringLiteral("Export &JSON..."), this);
    actExportJson->setObjectName(QStringLiteral("actExportJson"));
    actFilter = new QAction(QStringLiteral("&Filter"), this);
    actFilter->setObjectName(QStringLiteral("actFilter"));
    actFilter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    actShowPaths = new QAction(QStringLiteral("Show &Path column"), this);
    actShowPaths->setObjectName(QStringLiteral("actShowPaths"));
    actShowPaths->setCheckable(true);
    actPrintPreview = new QAction(QStringLiteral("Print Pre&view..."), this);
    actPrintPreview->setObjectName(QStringLiteral("actPrintPreview"));

    MenuAction->addSeparator();
    for (QAction *a : {actFilter, actCopy, actExportCsv, actExportJson, actShowPaths, actPrintPreview})
        MenuAction->addAction(a);

    GridMenu = new QMenu(DBGrid1);
    GridMenu->setObjectName(QStringLiteral("GridMenu"));
    GridMenu->addAction(actCopy);
    GridMenu->addSeparator();
    GridMenu->addAction(actExportCsv);
    GridMenu->addAction(actExportJson);
    GridMenu->addSeparator();
    GridMenu->addAction(actShowPaths);
    GridMenu->addAction(actPrintPreview);

    // A scroll area reports this position in viewport coordinates. Mapping it through the grid
    // itself would shift the menu by the size of the headers.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { GridMenu->popup(DBGrid1->viewport()->mapToGlobal(at)); });
    // Sorting runs through this signal and a handler instead of the table's built-in sorting, so
    // that the handler can read the remaining rows first.
    connect(header, &QHeaderView::sortIndicatorChanged, this, &TForm1::DBGrid1SortChange);
    connect(DBGrid1, &QAbstractItemView::activated, this, &TForm1::DBGrid1Activate);
    connect(edtFilter, &QLineEdit::textChanged, this, &TForm1::edtFilterChange);
    connect(actCopy, &QAction::triggered, this, &TForm1::actCopyClick);
    connect(actExportCsv, &QAction::triggered, this, &TForm1::actExportCsvClick);
    connect(actExportJson, &QAction::triggered, this, &TForm1::actExportJsonClick);
    connect(actFilter, &QAction::triggered, this, &TForm1::actFilterClick);
    connect(actShowPaths, &QAction::triggered, this, &TForm1::actShowPathsClick);
    connect(actPrintPreview, &QAction::triggered, this, &TForm1::actPrintPreviewClick);
    // Rows read as the grid scrolls change the count only without a filter
    // (a filter has read them all), where it is the view's own count.
    showRowCount();
}

// Shows a view in one of three ways, tried in turn: pages fetched by key, a query streamed from a
// second connection, or the whole result at once. The first two set the title and the row count
// before they call resultShown, which displays them.
void TForm1::showView(View view, const QString &name)
{
    // Stays inactive unless the streaming branch fills it, so isActive further down tells whether
    // the view still has to be read whole.
    QSqlQuery query;
    if (ZConnection1.pagesByKey()) {
        // A page at a time, no statement left open between two: an open one
        // would lock the nightly rebuild out of the file. The views that
        // are not one table's rows (a few thousand names at most) are read
        // whole below.
        if (grid::PagedView::pages(view)) {
            setViewTitle(grid::ViewTitle(view, name));
            m_viewKind = view;
            newColumns([&] {
                DataSource1->setPages(
                    std::make_unique<grid::PagedView>(ZConnection1, view, name, ResultModel::kBatchRows));
            });
            // rowCount covers the rows fetched so far and is the total only for a complete model;
            // otherwise a separate count supplies it. A view of 5000 rows can then be announced as
            // 5000 while just its first batch is loaded.
            m_viewRows =
                DataSource1->isComplete() ? DataSource1->rowCount() : grid::CountViewRows(ZConnection1, view, name);
            resultShown();
            return;
        }
    } else if (ZConnection1.canStreamOnSecondConnection()) {
        // The view runs on a connection of its own; a server that refuses
        // a second connection still gets the view, read whole.
        try {
            query = m_viewReader.start(ZConnection1, view, name);
        } catch (const Error &) {
            // The error ends here: start threw before query was assigned, so query is still
            // inactive and the code below falls back to RunView.
            m_viewReader.close();
        }
    }
    if (!query.isActive()) {
        showResult(RunView(ZConnection1, view, name), grid::ViewTitle(view, name));
        m_viewKind = view;
        return;
    }
    setViewTitle(grid::ViewTitle(view, name));
    m_viewKind = view;
    newColumns([&] { DataSource1->setQuery(std::move(query)); });
    m_viewRows = DataSource1->isComplete() ? DataSource1->rowCount() : grid::CountViewRows(ZConnection1, view, name);
    resultShown();
}

// The closing step once the model has new rows and m_viewRows is set. The count comes last,
// because reading the rest for a kept filter updates m_viewRows.
void TForm1::resultShown()
{
    ensureSourceFiles();
    showViewTitle();
    // A new view shows in its own order until a header is clicked.
    QHeaderView *header = DBGrid1->horizontalHeader();
    {
        // Without the block, resetting the arrow would emit sortIndicatorChanged and run
        // DBGrid1SortChange; the proxy is reset directly below instead.
        const QSignalBlocker block(header);
        header->setSortIndicator(-1, Qt::AscendingOrder);
    }
    if (GridProxy->sortColumn() != -1)
        GridProxy->sort(-1);
    // The filter typed stays and applies to the new rows too.
    if (!GridProxy->filterText().isEmpty())
        readWholeView();
    showRowCount();
}

// Fetches the rows the model has not read yet. Sorting, filtering, exporting and printing call it,
// since they would otherwise work on the loaded rows alone. An error goes on to the caller after
// the cursor has been put back.
void TForm1::readWholeView()
{
    if (DataSource1->isComplete())
        return;
    setScreenCursor(ScreenCursor::HourGlass);
    try {
        DataSource1->fetchAll();
    } catch (...) {
        setScreenCursor(ScreenCursor::Default);
        throw;
    }
    setScreenCursor(ScreenCursor::Default);
    m_viewRows = DataSource1->rowCount();
}

// The filtered count comes from the proxy, which knows just the loaded rows, so the whole view has
// to be read before a filter is in force. %L1 groups digits by locale: 12345 reads 12,345 in an
// English one.
void TForm1::showRowCount()
{
    if (!DataSource1->isOpen()) {
        lblRows->clear();
        return;
    }
    // A filter kept from the view before says so: "1 of 14 rows".
    if (GridProxy->filterText().isEmpty())
        lblRows->setText(QStringLiteral("%L1 rows").arg(m_viewRows));
    else
        lblRows->setText(QStringLiteral("%L1 of %L2 rows").arg(GridProxy->rowCount()).arg(m_viewRows));
}

// Reads the rest before it sets the filter; if that read fails, the body ends there and the
// previous filter stays in force. Emptying the box needs no read.
void TForm1::edtFilterChange()
{
    runGuarded([this] {
        const QString text = edtFilter->text();
        if (!text.isEmpty())
            readWholeView();
        GridProxy->setFilterText(text);
        showRowCount();
    });
}

// Column -1 asks for the view's own order, which needs no further rows. A real column needs them
// all, or the row that belongs first might still be unread.
void TForm1::DBGrid1SortChange(int column, Qt::SortOrder order)
{
    runGuarded([&] {
        if (column >= 0)
            readWholeView();
        GridProxy->sort(column, order);
    });
}

void TForm1::actFilterClick()
{
    if (m_busy)
        return;
    if (PageControl1->currentIndex() != 1)
        PageControl1->setCurrentIndex(1); // refused without a connection
    // Asks the tab widget again, since the switch may have been turned back; the focus should not
    // go to a box on a hidden page.
    if (PageControl1->currentIndex() != 1)
        return;
    edtFilter->setFocus(Qt::ShortcutFocusReason);
    edtFilter->selectAll();
}

// Copies the selected rows, visible columns only, under their headings. The indexes belong to the
// proxy, so their row numbers already follow the sort and the filter and need no mapping.
void TForm1::actCopyClick()
{
    runGuarded([this] {
        QModelIndexList rows = DBGrid1->selectionModel()->selectedRows();
        if (rows.isEmpty()) {
            setStatus(QStringLiteral("Nothing to copy: select rows of the grid first."));
            return;
        }
        // selectedRows gives no promise of screen order: picking row 7 and then row 2 may yield 7,
        // 2. Sorting makes the copy read from top to bottom.
        std::sort(rows.begin(), rows.end(),
                  [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
        const QHeaderView *header = DBGrid1->horizontalHeader();
        QList<int> columns; // in their on-screen order
        // v is a position on screen, c the model's column. With the columns dragged into the order
        // 2, 0, 1 and column 0 hidden, the list becomes 2, 1.
        for (int v = 0; v < header->count(); ++v) {
            const int c = header->logicalIndex(v);
            if (!header->isSectionHidden(c))
                columns << c;
        }
        QStringList headings;
        for (int c : std::as_const(columns))
            headings << GridProxy->headerData(c, Qt::Horizontal).toString();
        QList<QStringList> cells;
        cells.reserve(rows.size());
        for (const QModelIndex &r : std::as_const(rows)) {
            QStringList line;
            for (int c : std::as_const(columns))
                line << grid::PlainText(GridProxy->index(r.row(), c).data(Qt::EditRole));
            cells << line;
        }
        QGuiApplication::clipboard()->setText(grid::ToTsv(headings, cells));
        setStatus(QStringLiteral("%L1 rows copied").arg(rows.size()));
    });
}

// Both export commands end here. The checks and the file question come before the remaining rows
// are read, so a cancelled export costs no fetch.
void TForm1::exportView(bool json)
{
    runGuarded([&] {
        if (m_busy)
            return;
        if (!DataSource1->isOpen()) {
            setStatus(QStringLiteral("Nothing to export: show a view, a report or the line counts first."));
            return;
        }
        const QString preset =
            grid::FileNameFor(m_viewTitle) + (json ? QStringLiteral(".json") : QStringLiteral(".csv"));
        const auto target = m_dialogs->saveFileName(this, preset);
        if (!target) {
            setStatus(QStringLiteral("The export was cancelled."));
            return;
        }
        readWholeView();
        // The command line's rendering of the rows the grid shows, in its
        // order: the same bytes as `trellant-cli report` for the same view.
        const ResultSet &all = DataSource1->result();
        // Rows are taken whole from the result, so hidden or moved columns make no difference
        // here, unlike in copying and printing. The filter and the sort do count: if the grid's
        // first row is row 5 of the result, rows.at(5) is written first.
        ResultSet shown;
        shown.columns = ReportHeadings(all.columns);
        shown.rows.reserve(GridProxy->rowCount());
        for (int r = 0; r < GridProxy->rowCount(); ++r)
            shown.rows << all.rows.at(GridProxy->mapToSource(GridProxy->index(r, 0)).row());
        const QByteArray bytes = (json ? ToJson(shown) : ToCsv(shown)).toUtf8();
        // QSaveFile writes to a temporary file and replaces the target at commit. If opening,
        // writing or committing fails, a file that was already there keeps its content.
        QSaveFile file(*target);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw Error(QStringLiteral("Cannot write the export to %1: %2")
                            .arg(QDir::toNativeSeparators(*target), file.errorString()));
        setStatus(
            QStringLiteral("%L1 rows exported to %2").arg(shown.rowCount()).arg(QDir::toNativeSeparators(*target)));
    });
}

void TForm1::actExportCsvClick()
{
    exportView(false);
}

void TForm1::actExportJsonClick()
{
    exportView(true);
}

// Loads the list of source files when none is held and shares it with the model. Without an open
// connection it does nothing, so callers have to cope with an empty m_sourceFiles.
void TForm1::ensureSourceFiles()
{
    if (!ZConnection1.isOpen())
        return;
    // Comes before the test for a held list, which would otherwise accept one read from an earlier
    // rebuild.
    forgetWhatAnotherRebuildReplaced();
    if (m_sourceFiles)
        return;
    readFromOneRebuild([this] {
        m_sourceFiles = std::make_shared<const grid::SourceFiles>(grid::SourceFiles::load(ZConnection1));
    });
    DataSource1->setSourceFiles(m_sourceFiles);
}

// The window and the model share the list, so both let go of it; the next ensureSourceFiles then
// loads a new one.
void TForm1::forgetSourceFiles()
{
    m_sourceFiles.reset();
    DataSource1->setSourceFiles(nullptr);
}

// The action has already flipped its check mark when triggered arrives, so isChecked gives the new
// state.
void TForm1::actShowPathsClick()
{
    runGuarded([this] {
        ensureSourceFiles();
        DataSource1->setShowPaths(actShowPaths->isChecked());
    });
}

void TForm1::DBGrid1Activate(const QModelIndex &index)
{
    runGuarded([&] {
        if (m_busy || !index.isValid())
            return;
        ensureSourceFiles();
        // The index counts rows as sorted and filtered, while the result keeps its own order;
        // everything below works with the mapped one.
        const QModelIndex at = GridProxy->mapToSource(index);
        const grid::SourceColumn column = grid::SourceColumnFor(DataSource1->result().columns, at.column());
        if (!column.isValid()) {
            setStatus(QStringLiteral("This view names no program or copybook to open."));
            return;
        }
        const QString name = DataSource1->result().rows.at(at.row()).value(column.column).toString();
        int line = 0;
        // filesAt receives the address of line and may set it; otherwise the viewer gets 0.
        const QList<grid::SourceFile> files = DataSource1->filesAt(at.row(), at.column(), &line);
        if (files.isEmpty()) {
            setStatus(QStringLiteral("No source file of %1 is known: it was not found by the last rebuild.")
                          .arg(DisplayText(name)));
            return;
        }
        if (!m_viewer) {
            m_viewer = new SourceViewer(this);
            // The lookup asks for the list at each call instead of capturing it, so a viewer left
            // open follows a later rebuild.
            m_viewer->setCopybookLookup([this](const QString &copybook) {
                ensureSourceFiles();
                return m_sourceFiles ? m_sourceFiles->find(copybook, grid::SourceKind::Copybook)
                                     : QList<grid::SourceFile>();
            });
        }
        m_viewer->showFiles(name, files, line);
        m_viewer->show();
        // show alone does not bring forward a viewer that is already open behind the window.
        m_viewer->raise();
        m_viewer->activateWindow();
        setStatus(files.size() > 1 ? QStringLiteral("%1 files are named %2").arg(files.size()).arg(DisplayText(name))
                                   : DisplayText(files.first().path));
    });
}

// Takes a snapshot of the grid as text: visible columns in screen order with their widths, and the
// rows the filter leaves in sorted order.
PrintListing TForm1::printListing()
{
    readWholeView();
    PrintListing listing;
    listing.title = m_viewTitle;
    listing.date = QDate::currentDate().toString(Qt::ISODate);
    listing.gridWidth = DBGrid1->width();
    const QHeaderView *header = DBGrid1->horizontalHeader();
    QList<int> columns;
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!header->isSectionHidden(c))
            columns << c;
    }
    const ResultSet &all = DataSource1->result();
    for (int c : std::as_const(columns)) {
        listing.headings << GridProxy->headerData(c, Qt::Horizontal).toString();
        listing.columnWidths << DBGrid1->columnWidth(c);
        // The first value that is not null decides the alignment: a column of null, null, 42 is
        // right-aligned. A column without any value stays left-aligned, and the size check passes
        // over rows shorter than the grid.
        bool number = false;
        for (const QVariantList &row : all.rows) {
            if (c < row.size() && !row.at(c).isNull()) {
                number = grid::IsNumber(row.at(c));
                break;
            }
        }
        listing.rightAligned << number;
    }
    listing.rows.reserve(GridProxy->rowCount());
    for (int r = 0; r < GridProxy->rowCount(); ++r) {
        QStringList cells;
        for (int c : std::as_const(columns))
            cells << GridProxy->index(r, c).data(Qt::DisplayRole).toString();
        listing.rows << cells;
    }
    return listing;
}

// Throws when the printer cannot be started, naming the output file if there is one and the
// printer otherwise.
void TForm1::printListingTo(QPrinter &printer, const PrintListing &listing)
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw Error(QStringLiteral("Cannot start printing on %1.")
                        .arg(printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName()));
    PaintListing(printer, painter, listing);
    painter.end();
}

void TForm1::actPrintPreviewClick()
{
    runGuarded([this] {
        if (m_busy)
            return;
        if (!DataSource1->isOpen()) {
            setStatus(QStringLiteral("Nothing to print: show a view, a report or the line counts first."));
            return;
        }
        const PrintListing listing = printListing();
        QPrinter printer(QPrinter::HighResolution);
        // The callback refers to the local listing, so it may run only while printPreview is
        // running. Its own runGuarded shows a printing error there instead of letting it escape
        // through the dialog.
        m_dialogs->printPreview(this, printer,
                                [this, &listing](QPrinter &p) { runGuarded([&] { printListingTo(p, listing); }); });
    });
}
