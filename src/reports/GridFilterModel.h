#pragma once
#include <QSortFilterProxyModel>

namespace trellant {

// The grid's sort and filter over a ResultModel. Until a column is chosen
// (sort column -1) the rows keep the view's own order. Sorting compares the
// values, not their shown text: numbers as numbers, text case-insensitively
// (then by case, so that equal names in two cases keep one order), NULL
// first. The filter keeps the rows in which some cell holds the text,
// whatever its case, comparing with the plain value (no thousands
// separators). Sorting and filtering need every row: the caller reads the
// source to its end first (ResultModel::fetchAll).
class GridFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit GridFilterModel(QObject *parent = nullptr);

    void setFilterText(const QString &text);
    QString filterText() const { return m_filter; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QString m_filter;
};

} // namespace trellant
