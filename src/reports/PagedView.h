#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

#include "reports/Views.h"

namespace trellant {

class Database;

namespace grid {

// Reads a view a page at a time, each page in a read transaction of its own
// that ends before the page is handed back. An open statement would hold a
// SQLite file's shared lock, or a server table's share lock, for as long as
// the grid shows part of a view, and a rebuild by another program (the
// nightly job) could then never commit or drop the table. So no statement
// outlives one page: the next page is asked for by key, after the last row
// read, in the view's own order with the row's address (rowid, ctid) to
// tell equal keys apart.
//
// Each page also reads the rebuild record in its transaction: a view whose
// database was rebuilt since its first page stops there with an Error
// rather than go on with rows of another rebuild.
//
// Only views of one table in the plain shape "SELECT ... FROM t [WHERE ...]
// ORDER BY ..." are paged; PagedView::pages() says which.
class PagedView {
public:
    // Whether `view` is read in pages on `db`'s kind of database.
    static bool pages(const Database &db, View view);

    // Reads the first page of up to `rows` rows; throws an Error when the
    // statement fails.
    PagedView(Database &db, View view, const QString &name, int rows);

    const QStringList &columns() const { return m_columns; }
    // The rows of the last page read, taken out.
    ResultRows takeRows() { return std::exchange(m_rows, {}); }
    // Reads the next page (all the rest for rows < 0). Throws an Error when
    // the database fails or was rebuilt since the first page.
    void readPage(int rows);
    bool atEnd() const { return m_atEnd; }

private:
    void run(int rows, bool first);

    Database &m_db;
    View m_view;
    QString m_name;
    QString m_head; // SELECT ... FROM ... [WHERE (...)]
    QString m_table;
    std::optional<bool> m_firstKeyNulls; // whether the first key holds NULL, once asked
    bool m_hasWhere = false;
    QStringList m_keys; // the ORDER BY expressions, the rowid last
    QList<bool> m_descending;
    QList<bool> m_nullsFirst; // where NULL sorts for each key, as the database sorts it
    QStringList m_columns; // the view's own, without the keys read beside them
    QVariantList m_last; // the keys of the last row read
    QString m_stamp; // the rebuild the first page came from
    ResultRows m_rows;
    bool m_atEnd = false;
};

} // namespace grid
} // namespace trellant
