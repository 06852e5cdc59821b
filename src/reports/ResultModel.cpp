#include "reports/ResultModel.h"

namespace trellant {

void ResultModel::setResult(ResultSet rs)
{
    beginResetModel();
    m_rs = std::move(rs);
    m_open = true;
    endResetModel();
}

void ResultModel::clear()
{
    beginResetModel();
    m_rs = ResultSet {};
    m_open = false;
    endResetModel();
}

int ResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rs.rowCount();
}

int ResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rs.columns.size());
}

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rs.rowCount() || index.column() >= m_rs.columns.size())
        return {};
    const QVariant &v = m_rs.rows.at(index.row()).at(index.column());
    if (role == Qt::DisplayRole)
        return v.isNull() ? QString() : v.toString();
    if (role == Qt::TextAlignmentRole) {
        const auto type = v.metaType().id();
        const bool numeric = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double;
        return QVariant::fromValue(
            Qt::Alignment(numeric ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter));
    }
    return {};
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_rs.columns.size() ? m_rs.columns.at(section) : QVariant();
    return section + 1;
}

} // namespace trellant
