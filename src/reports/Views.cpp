#include "reports/Views.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <QSqlError>

#include <algorithm>
#include <iterator>

#include "common/StoredName.h"
#include "db/Database.h"
#include "db/ReadSnapshot.h"
#include "db/RebuildState.h"
#include "db/Schema.h"
#include "db/SideTables.h"
#include "reports/IgnoreList.h"

namespace trellant {

QString ViewStatement(View v, Protocol protocol)
{
    switch (v) {
    case View::CopybooksOf: return viewsql::kCopybooksOf;
    case View::ProgramsUsing: return viewsql::kProgramsUsing;
    case View::SubprogramsOf: return viewsql::kSubprogramsOf;
    case View::CallersOf: return viewsql::kCallersOf;
    case View::UnusedCopybooks:
        return protocol == Protocol::Postgres ? viewsql::kUnusedCopybooksAsked : viewsql::kUnusedCopybooks;
    case View::DuplicateCopybooks: return viewsql::kDuplicateCopybooks;
    case View::LineCounts: return viewsql::kLineListing;
    case View::SubprogramsOfAllCalls: return viewsql::kSubprogramsOfAllCalls;
    case View::CallersOfAllCalls: return viewsql::kCallersOfAllCalls;
    case View::UnresolvedCalls: return viewsql::kUnresolvedCalls;
    }
    return {};
}

View AllCallsView(View v)
{
    switch (v) {
    case View::SubprogramsOf: return View::SubprogramsOfAllCalls;
    case View::CallersOf: return View::CallersOfAllCalls;
    default: return v;
    }
}

bool ReadsStatementTables(View v)
{
    return v == View::SubprogramsOfAllCalls || v == View::CallersOfAllCalls || v == View::UnresolvedCalls;
}

QString ViewParameter(View v)
{
    switch (v) {
    case View::CopybooksOf:
    case View::SubprogramsOf:
    case View::SubprogramsOfAllCalls: return QStringLiteral("pco");
    case View::ProgramsUsing: return QStringLiteral("copy");
    case View::CallersOf:
    case View::CallersOfAllCalls: return QStringLiteral("sub");
    default: return {};
    }
}

ResultSet OpenResult(Database &db, const QString &sql, const QString &param, const QVariant &value)
{
    // The result is held in full and its read ended: an unfinished statement
    // would keep a read lock on the database for as long as the view stays
    // on screen.
    db.closeQuery();
    Database::Params params;
    if (!param.isEmpty())
        params.append({param, value});
    ResultSet rs;
    rs.rows = db.readAll(sql, params, rs.columns);
    return rs;
}

namespace {

// The statement that reads `v`'s whole answer from an index with the rowid
// as its last column (see kCallersOfByIndex), or empty.
QString ByIndexStatement(View v, Protocol protocol)
{
    if (protocol != Protocol::Sqlite)
        return {};
    switch (v) {
    case View::ProgramsUsing: return viewsql::kProgramsUsingByIndex;
    case View::CallersOf: return viewsql::kCallersOfByIndex;
    default: return {};
    }
}

// Rows in the order of their first column, each ending in its rowid: each
// run of one first value in rowid order, and the rowid gone.
void PutRunsInRowidOrder(ResultSet &rs)
{
    ResultRows &rows = rs.rows;
    const qsizetype n = rows.size();
    if (rs.columns.isEmpty())
        return;
    const qsizetype last = rs.columns.size() - 1;
    const auto rowid = [&](qsizetype r) { return rows.cell(r, last).integer; };
    // Whether rows a and b hold the same first value: a text read once for
    // a run of equal names is one cell, anything else is compared.
    const auto sameFirst = [&](qsizetype a, qsizetype b) {
        const ResultRows::Cell &x = rows.cell(a, 0), &y = rows.cell(b, 0);
        using Kind = ResultRows::Kind;
        if (x.kind == Kind::Ascii && y.kind == Kind::Ascii)
            return x.bytes == y.bytes || rows.ascii(x) == rows.ascii(y);
        if (x.kind == Kind::Text && y.kind == Kind::Text)
            return x.index == y.index || rows.text(x) == rows.text(y);
        return rows.value(a, 0) == rows.value(b, 0);
    };
    QList<qsizetype> order;
    bool moved = false;
    for (qsizetype run = 0; run < n;) {
        qsizetype end = run + 1;
        bool sorted = true;
        while (end < n && sameFirst(end, run)) {
            sorted = sorted && rowid(end - 1) < rowid(end);
            ++end;
        }
        if (!sorted && !moved) {
            order.reserve(n);
            for (qsizetype r = 0; r < run; ++r)
                order.append(r);
            moved = true;
        }
        if (moved) {
            const qsizetype from = order.size();
            for (qsizetype r = run; r < end; ++r)
                order.append(r);
            if (!sorted)
                std::stable_sort(order.begin() + from, order.end(),
                                 [&](qsizetype a, qsizetype b) { return rowid(a) < rowid(b); });
        }
        run = end;
    }
    if (moved)
        rows.reorder(order);
    rows.truncateRows(last);
    rs.columns.removeLast();
}

} // namespace

ResultSet RunView(Database &db, View v, const QString &name)
{
    const QString param = ViewParameter(v);
    if (const QString byIndex = ByIndexStatement(v, db.protocol()); !byIndex.isEmpty()) {
        ResultSet rs = OpenResult(db, byIndex, param, name);
        PutRunsInRowidOrder(rs);
        return rs;
    }
    return param.isEmpty() ? OpenResult(db, ViewStatement(v, db.protocol()))
                           : OpenResult(db, ViewStatement(v, db.protocol()), param, name);
}

bool NameIsKnown(Database &db, const QString &name)
{
    // `indexed`: what an index of the table orders the column by (the
    // column, or UPPER(column) where names keep their case), or null.
    static const struct {
        const char *table;
        const char *column;
        bool sideTable;
        const char *indexed;
    } kNameColumns[] = {
        {"coboltable", "program", false, "UPPER(program)"},  {"coboltable", "copybook", false, "copybook"},
        {"cobolsubs", "program", false, "UPPER(program)"},   {"cobolsubs", "subroutine", false, "subroutine"},
        {"copytable", "copybooks", false, "copybooks"},      {"linecounter", "filename", false, nullptr},
        {"sourcefile", "name", true, "UPPER(name)"},         {"copybookrefs", "reference", true, "reference"},
        {"programcalls", "program", true, "UPPER(program)"}, {"programcalls", "target", true, "target"},
        {"programincludes", "copybook", true, nullptr},
    };
    const QString key = deps::NameKey(name);
    const QString upper = UpperName(name);
    auto matches = [&](const QString &stored) {
        return stored.compare(name, Qt::CaseInsensitive) == 0 || (!key.isEmpty() && deps::NameKey(stored) == key);
    };
    // Reads `statement` until a stored name matches.
    auto anyMatches = [&](const QString &statement, const Database::Params &params) {
        QSqlQuery q = db.read(statement, params);
        while (q.next()) {
            if (matches(q.value(0).toString())) {
                q.finish();
                return true;
            }
        }
        db.endRead(q, statement);
        return false;
    };
    DatabaseRunner runner(db);
    QList<bool> present;
    for (const auto &c : kNameColumns)
        present << (!c.sideTable || TableExists(runner, QString::fromLatin1(c.table)));

    // First through the indexes, which find at once a name stored as the
    // line rules and the file names store it: upper-cased by the engine,
    // the whole name, or its first word followed by what the rule kept
    // after it (the range of ReferenceKey's lookups). The engines' UPPER
    // leaves some letters as they are that Qt upper-cases, so what the
    // indexes do not find is then looked for by reading every name.
    const bool upperInRange = !key.isEmpty() && upper >= key && upper < key + QLatin1Char('(');
    for (std::size_t i = 0; i < std::size(kNameColumns); ++i) {
        const auto &c = kNameColumns[i];
        if (!present[i] || !c.indexed)
            continue;
        const QString head =
            QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(QLatin1String(c.column), QLatin1String(c.table));
        const QString x = QLatin1String(c.indexed);
        if (!key.isEmpty() && anyMatches(head + QStringLiteral("%1 >= :k AND %1 < :hi").arg(x),
                                         {{QStringLiteral("k"), key}, {QStringLiteral("hi"), key + QLatin1Char('(')}}))
            return true;
        if (!upperInRange && anyMatches(head + QStringLiteral("%1 = :u").arg(x), {{QStringLiteral("u"), upper}}))
            return true;
    }
    for (std::size_t i = 0; i < std::size(kNameColumns); ++i) {
        const auto &c = kNameColumns[i];
        if (!present[i])
            continue;
        const QString statement =
            QStringLiteral("SELECT DISTINCT %1 FROM %2").arg(QLatin1String(c.column), QLatin1String(c.table));
        if (anyMatches(statement, {}))
            return true;
    }
    return false;
}

QString NameListStatement(NameList list)
{
    switch (list) {
    case NameList::ProgramsWithIncludes: return viewsql::kComboPco;
    case NameList::IncludedCopybooks: return viewsql::kComboCpy;
    case NameList::ProgramsWithCalls: return viewsql::kComboPSub;
    case NameList::Subprograms: return viewsql::kComboSub;
    }
    return {};
}

QStringList LoadNames(Database &db, NameList list)
{
    const ResultSet rs = OpenResult(db, NameListStatement(list));
    db.closeQuery();
    QStringList names;
    names.reserve(rs.rowCount());
    for (const QVariantList &row : rs.rows)
        names << row.value(0).toString();
    return names;
}

namespace {

// The table and column a name list is the distinct values of.
std::pair<const char *, const char *> NameListColumn(NameList list)
{
    switch (list) {
    case NameList::ProgramsWithIncludes: return {"coboltable", "program"};
    case NameList::IncludedCopybooks: return {"coboltable", "copybook"};
    case NameList::ProgramsWithCalls: return {"cobolsubs", "program"};
    case NameList::Subprograms: return {"cobolsubs", "subroutine"};
    }
    return {"coboltable", "program"};
}

} // namespace

NameListReader::NameListReader(Database &db, NameList list)
    : m_db(db),
      m_list(list),
      m_statement(NameListStatement(list)),
      m_inParts(!db.runsStatementsSideBySide() && db.pagesByKey())
{
    if (!db.isOpen())
        throw Database::notConnected(m_statement);
    if (!m_inParts)
        m_query = db.read(m_statement);
}

bool NameListReader::read(int count, QStringList &into)
{
    if (m_inParts)
        return readPart(count, into);
    if (!m_query.isActive())
        return true;
    for (int i = 0; i < count; ++i) {
        if (!m_query.next()) {
            m_db.endRead(m_query, m_statement);
            return true;
        }
        into << m_query.value(0).toString();
    }
    return false;
}

bool NameListReader::readPart(int count, QStringList &into)
{
    if (m_done)
        return true;
    const auto [table, column] = NameListColumn(m_list);
    const QString col = QLatin1String(column);
    ReadSnapshot snapshot(m_db);
    const QString stamp = RebuildStamp(ReadRebuildState(m_db));
    if (m_started && stamp != m_stamp) {
        into.clear();
        m_started = false;
    }
    m_stamp = stamp;
    // In the list's own order; NULL, which the server sorts after every
    // name, is asked for apart once the names are read.
    QString statement =
        QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %1 IS NOT NULL").arg(col, QLatin1String(table));
    Database::Params params;
    if (m_started) {
        statement += QStringLiteral(" AND %1 > :last").arg(col);
        params.append({QStringLiteral("last"), m_last});
    }
    statement += QStringLiteral(" ORDER BY %1 LIMIT %2").arg(col).arg(qMax(1, count));
    QSqlQuery q = m_db.read(statement, params);
    int rows = 0;
    while (q.next()) {
        m_last = q.value(0).toString();
        into << m_last;
        ++rows;
    }
    m_db.endRead(q, statement);
    m_started = m_started || rows > 0;
    if (rows >= qMax(1, count)) {
        snapshot.end();
        return false;
    }
    const QString nulls = QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NULL LIMIT 1").arg(QLatin1String(table), col);
    QSqlQuery n = m_db.read(nulls);
    if (n.next())
        into << QString();
    m_db.endRead(n, nulls);
    snapshot.end();
    m_done = true;
    return true;
}

void NameListReader::stop()
{
    m_query.finish();
    m_done = true;
}

QString RowCountMessage(int rows)
{
    return QString::number(rows) + QStringLiteral(" rows selected");
}

bool HasNoLineCounts(Database &db, ResultSet *counting)
{
    const ResultSet rs = OpenResult(db, viewsql::kLineCounterCount);
    if (counting)
        *counting = rs;
    return rs.rows.isEmpty() || rs.rows.first().value(0).toLongLong() == 0;
}

LineTotals ComputeLineTotals(Database &db)
{
    auto sums = [&db](const QString &type) {
        const ResultSet rs = OpenResult(db, db.sumsText() ? viewsql::kLineSums : viewsql::kLineSumsPostgres,
                                        QStringLiteral("ptyp"), type);
        LineTotals::Row row;
        if (!rs.rows.isEmpty()) {
            const QVariantList &r = rs.rows.first();
            const int lines = int(rs.columns.indexOf(QStringLiteral("lines")));
            // A type without rows sums to NULL, which reads as 0.
            row.total = r.value(lines).toLongLong();
            row.code = r.value(lines + 1).toLongLong();
            row.comment = r.value(lines + 2).toLongLong();
            row.blank = r.value(lines + 3).toLongLong();
        }
        return row;
    };
    LineTotals t;
    t.programs = sums(QStringLiteral("program"));
    t.copybooks = sums(QStringLiteral("copybook"));
    t.all = {t.programs.total + t.copybooks.total, t.programs.code + t.copybooks.code,
             t.programs.comment + t.copybooks.comment, t.programs.blank + t.copybooks.blank};
    return t;
}

} // namespace trellant
