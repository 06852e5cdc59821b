#pragma once
#include <QAbstractTableModel>
#include <QSet>
#include <QSqlQuery>

#include <memory>

#include "reports/GridText.h"
#include "reports/PagedView.h"
#include "reports/Views.h"

namespace trellant {

// Read-only table model over the current view: one column per field,
// titled with the field's caption (grid::ColumnCaption). A view can be
// given in full (setResult) or as a running query (setQuery), which the
// model reads a batch at a time as the grid scrolls, so that the first
// screen of a view of a million rows shows at once. The open query is
// finished as soon as its last row is read, or by close(); it must be
// finished before the connection closes or the tables are rebuilt.
//
// Roles: DisplayRole the text shown (numbers with the locale's thousands
// separators), EditRole the value as the database gave it, ToolTipRole the
// path(s) of a file a name cell names, TextAlignmentRole numbers right.
// An optional last column "Path" shows those paths.
class ResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kBatchRows = 256;

    using QAbstractTableModel::QAbstractTableModel;
    ~ResultModel() override;

    void setResult(ResultSet rs);
    // Takes an executed query positioned before its first row and reads the
    // first batch; the column titles come from its record.
    void setQuery(QSqlQuery query, int batchRows = kBatchRows);
    // Takes a view read in pages (its first page read); the next pages are
    // read as the grid scrolls, each in a read of its own.
    void setPages(std::unique_ptr<grid::PagedView> pages, int batchRows = kBatchRows);
    // Finishes the open query or stops the pages; the rows read so far stay.
    void close();
    // Reads the rest of the open query. Throws an Error when the database
    // fails half-way (the rows read stay, the query is finished).
    void fetchAll();
    // True when every row of the view has been read.
    bool isComplete() const { return !m_query.isActive() && !m_pages; }
    void clear();
    bool isOpen() const { return m_open; }
    // The rows read so far: all of them once isComplete().
    const ResultSet &result() const { return m_rs; }
    // Why the last batch read in the background stopped short; empty when
    // it did not.
    const QString &fetchError() const { return m_fetchError; }

    // Where name cells find their files; nullptr: no tooltips, no paths.
    void setSourceFiles(std::shared_ptr<const grid::SourceFiles> files);
    void setShowPaths(bool show);
    bool showsPaths() const { return m_showPaths; }
    // Whether the Folder column shows: once a row read names a file that
    // several folders hold (a test and a production library, vendor
    // copies), each row gets the folders of its name's files below the
    // start directory, so that rows of equal names can be told apart.
    bool showsFolders() const { return m_folderColumn; }
    // The names of the rows read that several folders hold.
    int ambiguousNames() const { return int(m_ambiguous.size()); }
    // The field columns (without the Path column).
    int fieldCount() const { return int(m_rs.columns.size()); }
    // The files the name cell at (row, column) names, or of the row's
    // name column when `column` names none; empty when there is none.
    QList<grid::SourceFile> filesAt(int row, int column, int *line = nullptr) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

signals:
    // A batch read as the grid scrolled stopped short; `text` says why.
    void fetchFailed(const QString &text);

private:
    // Reads up to `rows` rows (all for -1) into `into`; false when the
    // query failed (fetchError() says why).
    bool readRows(int rows, ResultRows &into);
    // The same, appended to the model as inserted rows.
    bool appendRows(int rows);
    QString pathText(int row) const;
    bool hasPathColumn() const { return m_showPaths && m_files && !m_nameColumns.isEmpty(); }
    // The files the row's first name column names (as the Path column).
    QList<grid::SourceFile> rowFiles(int row) const;
    QString folderText(int row) const;
    // Notes the rows from `first` on that name files in several folders;
    // true when the first such row was among them.
    bool noteAmbiguous(int first);
    int folderColumn() const { return m_folderColumn ? fieldCount() : -1; }
    int pathColumn() const { return hasPathColumn() ? fieldCount() + (m_folderColumn ? 1 : 0) : -1; }

    ResultSet m_rs;
    QSqlQuery m_query;
    std::unique_ptr<grid::PagedView> m_pages; // null once the last page is read
    int m_batch = kBatchRows;
    bool m_open = false;
    QString m_fetchError;
    std::shared_ptr<const grid::SourceFiles> m_files;
    QList<grid::SourceColumn> m_nameColumns;
    bool m_showPaths = false;
    bool m_folderColumn = false;
    QSet<QString> m_ambiguous;
};

} // namespace trellant
