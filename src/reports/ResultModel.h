#pragma once
#include <QAbstractTableModel>

#include "reports/Views.h"

namespace trellant {

// Read-only table model over the current view: one column per field,
// titled with the field's name.
class ResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setResult(ResultSet rs);
    void clear();
    bool isOpen() const { return m_open; }
    const ResultSet &result() const { return m_rs; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    ResultSet m_rs;
    bool m_open = false;
};

} // namespace trellant
