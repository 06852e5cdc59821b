/*
 * Sorts and filters the grid on the values the source gives under Qt::EditRole. A new filter text
 * makes the proxy put the rows to filterAcceptsRow again, and a chosen sort column makes it order
 * them through lessThan.
 */
#include "reports/GridFilterModel.h"

#include "reports/GridText.h"

namespace trellant {

GridFilterModel::GridFilterModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    setSortRole(Qt::EditRole);
    setFilterRole(Qt::EditRole);
    setDynamicSortFilter(false);
}

void GridFilterModel::setFilterText(const QString &text)
{
    if (text == m_filter)
        return;
    m_filter = text;
    invalidateFilter();
}

bool GridFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_filter.isEmpty())
        return true;
    const QAbstractItemModel *m = sourceModel();
    const int columns = m->columnCount(sourceParent);
    for (int c = 0; c < columns; ++c) {
        const QVariant v = m->data(m->index(sourceRow, c, sourceParent), Qt::EditRole);
        if (grid::PlainText(v).contains(m_filter, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool GridFilterModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant a = left.data(Qt::EditRole);
    const QVariant b = right.data(Qt::EditRole);
    // Two NULLs count as equal: the sort needs a strict order, in which neither of two cells is
    // less than itself.
    if (a.isNull() || b.isNull())
        return a.isNull() && !b.isNull();
    if (grid::IsNumber(a) && grid::IsNumber(b)) {
        // One double is enough to compare both as doubles; as integers, 2.2 and 2 would tie.
        if (a.metaType().id() == QMetaType::Double || b.metaType().id() == QMetaType::Double)
            return a.toDouble() < b.toDouble();
        return a.toLongLong() < b.toLongLong();
    }
    const QString sa = a.toString(), sb = b.toString();
    const int byText = QString::compare(sa, sb, Qt::CaseInsensitive);
    // "abc" and "ABC" tie in the first comparison, then "ABC" goes first because A (65) is below a
    // (97).
    return byText != 0 ? byText < 0 : QString::compare(sa, sb, Qt::CaseSensitive) < 0;
}

} // namespace trellant
