#include "reports/ResultModel.h"

#include <QSqlError>
#include <QSqlRecord>

#include "common/Error.h"
#include "common/StoredName.h"

namespace trellant {

namespace {
const QString kPathCaption = QStringLiteral("Path");
const QString kFolderCaption = QStringLiteral("Folder");
}

ResultModel::~ResultModel()
{
    m_query.finish();
}

void ResultModel::setResult(ResultSet rs)
{
    beginResetModel();
    m_query.finish();
    m_query = QSqlQuery();
    m_pages.reset();
    m_fetchError.clear();
    m_rs = std::move(rs);
    m_nameColumns = grid::NameColumns(m_rs.columns);
    m_open = true;
    m_folderColumn = false;
    m_ambiguous.clear();
    noteAmbiguous(0);
    endResetModel();
}

void ResultModel::setPages(std::unique_ptr<grid::PagedView> pages, int batchRows)
{
    beginResetModel();
    m_query.finish();
    m_query = QSqlQuery();
    m_batch = qMax(1, batchRows);
    m_fetchError.clear();
    m_rs = ResultSet {};
    m_rs.columns = pages->columns();
    m_rs.rows = pages->takeRows();
    m_pages = pages->atEnd() ? nullptr : std::move(pages);
    m_nameColumns = grid::NameColumns(m_rs.columns);
    m_open = true;
    m_folderColumn = false;
    m_ambiguous.clear();
    noteAmbiguous(0);
    endResetModel();
}

void ResultModel::setQuery(QSqlQuery query, int batchRows)
{
    beginResetModel();
    m_query.finish();
    m_pages.reset();
    m_query = std::move(query);
    m_batch = qMax(1, batchRows);
    m_fetchError.clear();
    m_rs = ResultSet {};
    const QSqlRecord rec = m_query.record();
    for (int i = 0; i < rec.count(); ++i)
        m_rs.columns << rec.fieldName(i);
    m_nameColumns = grid::NameColumns(m_rs.columns);
    m_open = true;
    const bool ok = readRows(m_batch, m_rs.rows);
    m_folderColumn = false;
    m_ambiguous.clear();
    noteAmbiguous(0);
    endResetModel();
    if (!ok)
        throw Error(m_fetchError);
}

bool ResultModel::readRows(int rows, ResultRows &into)
{
    if (m_pages) {
        try {
            m_pages->readPage(rows);
        } catch (const Error &e) {
            m_pages.reset();
            m_fetchError = QStringLiteral("Reading the rows of the view stopped: %1").arg(e.text());
            return false;
        }
        into.append(m_pages->takeRows());
        if (m_pages->atEnd())
            m_pages.reset();
        return true;
    }
    if (!m_query.isActive())
        return true;
    const int n = int(m_rs.columns.size());
    for (int read = 0; rows < 0 || read < rows; ++read) {
        if (!m_query.next()) {
            // The end, or a failure: either way the statement is done, and
            // an unfinished one would keep a read lock on the database.
            const QSqlError error = m_query.lastError();
            m_query.finish();
            m_query = QSqlQuery();
            if (error.isValid()) {
                m_fetchError = QStringLiteral("Reading the rows of the view stopped: %1").arg(error.text());
                return false;
            }
            return true;
        }
        into.beginRow();
        for (int i = 0; i < n; ++i)
            into.addValue(m_query.value(i));
    }
    return true;
}

bool ResultModel::appendRows(int rows)
{
    // Read first, then tell the views once about the rows added.
    ResultRows added;
    const bool ok = readRows(rows, added);
    if (!added.isEmpty()) {
        const int before = m_rs.rowCount();
        beginInsertRows({}, before, before + int(added.size()) - 1);
        m_rs.rows.append(added);
        endInsertRows();
        if (!m_folderColumn && noteAmbiguous(before)) {
            m_folderColumn = false;
            beginInsertColumns({}, fieldCount(), fieldCount());
            m_folderColumn = true;
            endInsertColumns();
        } else if (m_folderColumn) {
            noteAmbiguous(before);
        }
    }
    return ok;
}

void ResultModel::close()
{
    m_query.finish();
    m_query = QSqlQuery();
    m_pages.reset();
}

void ResultModel::fetchAll()
{
    if (isComplete())
        return;
    if (!appendRows(-1))
        throw Error(m_fetchError);
}

void ResultModel::clear()
{
    beginResetModel();
    m_query.finish();
    m_query = QSqlQuery();
    m_pages.reset();
    m_fetchError.clear();
    m_rs = ResultSet {};
    m_nameColumns.clear();
    m_open = false;
    m_folderColumn = false;
    m_ambiguous.clear();
    endResetModel();
}

void ResultModel::setSourceFiles(std::shared_ptr<const grid::SourceFiles> files)
{
    // The Folder column depends on the files, the Path column on there
    // being any; tooltips are asked for as they show.
    const bool pathsChange = m_showPaths && !m_nameColumns.isEmpty() && bool(files) != bool(m_files);
    const bool hadFolders = m_folderColumn;
    m_files = std::move(files);
    m_folderColumn = false;
    m_ambiguous.clear();
    noteAmbiguous(0);
    if (pathsChange || hadFolders != m_folderColumn) {
        beginResetModel();
        endResetModel();
    }
}

QList<grid::SourceFile> ResultModel::rowFiles(int row) const
{
    if (!m_files)
        return {};
    const QVariantList values = m_rs.rows.at(row);
    for (const grid::SourceColumn &c : m_nameColumns) {
        QList<grid::SourceFile> files =
            m_files->find(values.value(c.column).toString(), grid::KindOf(c, values, m_rs.columns), c.use);
        if (!files.isEmpty())
            return files; // the first column that names a known file speaks for the row
    }
    return {};
}

bool ResultModel::noteAmbiguous(int first)
{
    if (!m_files || m_nameColumns.isEmpty())
        return false;
    bool found = false;
    for (int r = first; r < m_rs.rowCount(); ++r) {
        const QList<grid::SourceFile> files = rowFiles(r);
        if (files.size() < 2)
            continue;
        m_ambiguous.insert(UpperName(files.first().name));
        found = true;
    }
    m_folderColumn = m_folderColumn || found;
    return found;
}

QString ResultModel::folderText(int row) const
{
    QStringList folders;
    for (const grid::SourceFile &f : rowFiles(row)) {
        const QString folder = m_files->folderOf(f.path);
        if (!folders.contains(folder))
            folders << folder;
    }
    return folders.join(QStringLiteral("; "));
}

void ResultModel::setShowPaths(bool show)
{
    if (show == m_showPaths)
        return;
    const bool columnsChange = m_files && !m_nameColumns.isEmpty();
    if (columnsChange)
        beginResetModel();
    m_showPaths = show;
    if (columnsChange)
        endResetModel();
}

QList<grid::SourceFile> ResultModel::filesAt(int row, int column, int *line) const
{
    if (line)
        *line = 0;
    if (!m_files || row < 0 || row >= m_rs.rowCount())
        return {};
    const grid::SourceColumn c = grid::SourceColumnFor(m_rs.columns, column);
    if (!c.isValid())
        return {};
    const QVariantList values = m_rs.rows.at(row);
    if (line && c.lineColumn >= 0)
        *line = int(values.value(c.lineColumn).toLongLong());
    return m_files->find(values.value(c.column).toString(), grid::KindOf(c, values, m_rs.columns), c.use);
}

QString ResultModel::pathText(int row) const
{
    QStringList paths;
    for (const grid::SourceFile &f : rowFiles(row)) {
        if (!paths.contains(f.path))
            paths << f.path;
    }
    return paths.join(QStringLiteral("; "));
}

int ResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rs.rowCount();
}

int ResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rs.columns.size()) + (m_folderColumn ? 1 : 0) + (hasPathColumn() ? 1 : 0);
}

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rs.rowCount() || index.column() >= columnCount())
        return {};
    if (index.column() >= fieldCount()) { // the Folder and Path columns
        if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)
            return {};
        return index.column() == folderColumn() ? folderText(index.row()) : pathText(index.row());
    }
    const QVariant v = m_rs.rows.value(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole: return grid::ShownText(v);
    case Qt::EditRole: return v;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::Alignment(grid::IsNumber(v) ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::ToolTipRole: {
        if (!m_files)
            return {};
        bool nameCell = false;
        for (const grid::SourceColumn &c : m_nameColumns)
            nameCell = nameCell || c.column == index.column();
        if (!nameCell)
            return {};
        QStringList paths;
        for (const grid::SourceFile &f : filesAt(index.row(), index.column()))
            paths << f.path;
        return paths.isEmpty() ? QVariant() : QVariant(paths.join(QLatin1Char('\n')));
    }
    default: return {};
    }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section == folderColumn())
        return role == Qt::DisplayRole ? QVariant(kFolderCaption)
               : role == Qt::ToolTipRole
                   ? QVariant(QStringLiteral("The folders below the start directory that hold the row's name"))
                   : QVariant();
    if (section == pathColumn())
        return role == Qt::DisplayRole ? QVariant(kPathCaption) : QVariant();
    if (section < 0 || section >= m_rs.columns.size())
        return {};
    const QString &field = m_rs.columns.at(section);
    if (role == Qt::DisplayRole)
        return grid::ColumnCaption(field);
    if (role == Qt::ToolTipRole)
        return field; // the field as the exports name it
    return {};
}

bool ResultModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !isComplete();
}

void ResultModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || isComplete())
        return;
    if (!appendRows(m_batch)) // kept in fetchError() too
        emit fetchFailed(m_fetchError);
}

} // namespace trellant
