#include "reports/PagedView.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include "common/Error.h"
#include "db/Database.h"
#include "db/ReadSnapshot.h"
#include "db/RebuildState.h"

namespace trellant::grid {

namespace {

// A view of one table: its select list, table, condition and order.
struct Shape {
    QString select;
    QString table;
    QString where; // empty: none
    QStringList keys;
    QList<bool> descending;
};

std::optional<Shape> shapeOf(const QString &statement)
{
    static const QRegularExpression plain(
        QStringLiteral(R"(^\s*SELECT\s+(.+?)\s+FROM\s+(\w+)\s+(?:WHERE\s+(.+?)\s+)?ORDER\s+BY\s+([\w\s,]+?)\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = plain.match(statement);
    if (!m.hasMatch())
        return std::nullopt;
    Shape s {m.captured(1), m.captured(2), m.captured(3), {}, {}};
    // A subquery or a grouping is not one table's rows.
    static const QRegularExpression nested(QStringLiteral(R"(\b(SELECT|GROUP|DISTINCT|JOIN)\b)"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (nested.match(s.select).hasMatch() || nested.match(s.where).hasMatch())
        return std::nullopt;
    for (const QString &part : m.captured(4).split(QLatin1Char(','))) {
        QStringList words = part.simplified().split(QLatin1Char(' '));
        if (words.isEmpty() || words.size() > 2 || words.first().isEmpty())
            return std::nullopt;
        const bool desc = words.size() == 2 && words.last().compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
        if (words.size() == 2 && !desc && words.last().compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        s.keys << words.first();
        s.descending << desc;
    }
    return s;
}

} // namespace

bool PagedView::pages(const Database &db, View view)
{
    return db.pagesByKey() && shapeOf(ViewStatement(view, db.protocol())).has_value();
}

PagedView::PagedView(Database &db, View view, const QString &name, int rows) : m_db(db), m_view(view), m_name(name)
{
    const QString statement = ViewStatement(view, db.protocol());
    const std::optional<Shape> shape = shapeOf(statement);
    if (!shape)
        throw Error(QStringLiteral("The view \"%1\" cannot be read in pages.").arg(statement));
    m_keys = shape->keys;
    m_descending = shape->descending;
    // The row's own address tells rows of equal keys apart: SQLite's rowid
    // ends every index entry, so the order still comes from the index; a
    // server's ctid stays put while no one writes the table, and a rebuild
    // (the only writer) is seen by the stamp.
    m_keys << shape->table + QLatin1Char('.') + db.rowAddressColumn();
    m_descending << false;
    for (const bool descending : std::as_const(m_descending))
        m_nullsFirst << (db.sortsNullsFirst() ? !descending : descending);
    m_head =
        QStringLiteral("SELECT %1, %2 FROM %3").arg(shape->select, m_keys.join(QStringLiteral(", ")), shape->table);
    m_table = shape->table;
    m_hasWhere = !shape->where.isEmpty();
    if (m_hasWhere)
        m_head += QStringLiteral(" WHERE (%1)").arg(shape->where);
    run(rows, true);
}

void PagedView::readPage(int rows)
{
    if (!m_atEnd)
        run(rows, false);
}

void PagedView::run(int rows, bool first)
{
    // The rows after the last one read, in the view's order: a key greater
    // than the last row's, or equal up to a later key that is. Where NULL
    // sorts first a NULL key is passed by any value; where it sorts last
    // nothing comes after a NULL but more NULLs, and a NULL comes after
    // every value.
    ReadSnapshot snapshot(m_db);
    const QString stamp = RebuildStamp(ReadRebuildState(m_db));
    if (first) {
        m_stamp = stamp;
    } else if (stamp != m_stamp) {
        m_atEnd = true;
        throw Error(
            QStringLiteral("The database was rebuilt by another program while this view was read; the rows "
                           "of the new rebuild are not added to those of the old. Ask again to see them."));
    }

    QString statement = m_head;
    QList<QVariant> values;
    if (!first) {
        // Where NULL sorts after every value, the rows after a value are
        // "greater, or NULL", which no index can start at, and every page
        // would read the view from its first row: scrolling to the end of
        // a large view would take the square of its rows. A first key that
        // holds no NULL in this rebuild needs no such alternative (asked
        // once, in the snapshot of the page that first needs it: of the
        // table's definition, or else of its rows, which a column without
        // an index of its own has to read whole).
        if (!m_last.value(0).isNull() && !m_nullsFirst[0] && !m_firstKeyNulls) {
            if (m_db.declaredNotNull(m_table, m_keys[0])) {
                m_firstKeyNulls = false;
            } else {
                const QString probe =
                    QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NULL LIMIT 1").arg(m_table, m_keys[0]);
                QSqlQuery q = m_db.read(probe);
                m_firstKeyNulls = q.next();
                m_db.endRead(q, probe);
            }
        }
        const bool firstKeyWithoutNulls = m_firstKeyNulls.has_value() && !*m_firstKeyNulls;
        QStringList alternatives;
        QStringList equal;
        QString leading;
        for (int i = 0; i < m_keys.size(); ++i) {
            const QString &k = m_keys[i];
            const QVariant &v = m_last.value(i);
            const QString p = QStringLiteral(":pk%1").arg(i);
            const QString beyond = k + (m_descending[i] ? QStringLiteral(" < ") : QStringLiteral(" > ")) + p;
            const bool nullsBefore = m_nullsFirst[i] || (i == 0 && firstKeyWithoutNulls);
            QString after;
            if (v.isNull())
                after = m_nullsFirst[i] ? k + QStringLiteral(" IS NOT NULL") : QString();
            else
                after = nullsBefore ? beyond : QStringLiteral("(%1 OR %2 IS NULL)").arg(beyond, k);
            if (!after.isEmpty())
                alternatives << (QStringList(equal) << after).join(QStringLiteral(" AND "));
            equal << (v.isNull() ? k + QStringLiteral(" IS NULL") : k + QStringLiteral(" = ") + p);
            values << v;
            // Where the page starts in an index on the first key.
            if (i == 0 && nullsBefore && !v.isNull())
                leading = QStringLiteral("%1 %2 %3 AND ")
                              .arg(k, m_descending[i] ? QStringLiteral("<=") : QStringLiteral(">="), p);
        }
        if (alternatives.isEmpty()) {
            m_atEnd = true;
            return;
        }
        statement += m_hasWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ");
        statement += QStringLiteral("%1((%2))").arg(leading, alternatives.join(QStringLiteral(") OR (")));
    }
    QStringList order;
    for (int i = 0; i < m_keys.size(); ++i)
        order << (m_descending[i] ? m_keys[i] + QStringLiteral(" DESC") : m_keys[i]);
    statement += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    if (rows >= 0)
        statement += QStringLiteral(" LIMIT %1").arg(rows);

    Database::Params params;
    const QString parameter = ViewParameter(m_view);
    if (!parameter.isEmpty())
        params.append({parameter, m_name});
    if (!first) {
        for (int i = 0; i < values.size(); ++i) {
            if (!values[i].isNull())
                params.append({QStringLiteral("pk%1").arg(i), values[i]});
        }
    }
    QStringList columns;
    ResultRows page = m_db.readAll(statement, params, columns);
    const qsizetype shown = columns.size() - m_keys.size();
    if (first)
        m_columns = columns.first(shown);
    const qsizetype read = page.size();
    if (!page.isEmpty())
        m_last = page.constLast().toList().mid(shown);
    // The keys read beside the view's columns go.
    page.truncateRows(shown);
    m_rows.append(page);
    snapshot.end();
    if (rows < 0 || read < rows)
        m_atEnd = true;
}

} // namespace trellant::grid
