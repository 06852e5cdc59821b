#include "reports/Views.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <QSqlError>

#include "db/Database.h"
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
    db.closeQuery();
    QList<QPair<QString, QVariant>> params;
    if (!param.isEmpty())
        params.append({param, value});
    db.openQuery(sql, params);
    QSqlQuery &q = db.qryLite();
    ResultSet rs;
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    for (int i = 0; i < n; ++i)
        rs.columns << rec.fieldName(i);
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << q.value(i);
        rs.rows.append(std::move(row));
    }
    // The result is held in full; an unfinished statement would keep a read
    // lock on the database for as long as the view stays on screen.
    q.finish();
    return rs;
}

ResultSet RunView(Database &db, View v, const QString &name)
{
    const QString param = ViewParameter(v);
    return param.isEmpty() ? OpenResult(db, ViewStatement(v, db.protocol()))
                           : OpenResult(db, ViewStatement(v, db.protocol()), param, name);
}

bool NameIsKnown(Database &db, const QString &name)
{
    static const struct {
        const char *table;
        const char *column;
        bool sideTable;
    } kNameColumns[] = {
        {"coboltable", "program", false},   {"coboltable", "copybook", false},     {"cobolsubs", "program", false},
        {"cobolsubs", "subroutine", false}, {"copytable", "copybooks", false},     {"linecounter", "filename", false},
        {"sourcefile", "name", true},       {"copybookrefs", "reference", true},   {"programcalls", "program", true},
        {"programcalls", "target", true},   {"programincludes", "copybook", true},
    };
    const QString key = deps::NameKey(name);
    DatabaseRunner runner(db);
    for (const auto &c : kNameColumns) {
        const QString table = QString::fromLatin1(c.table);
        if (c.sideTable && !TableExists(runner, table))
            continue;
        const QString statement = QStringLiteral("SELECT DISTINCT %1 FROM %2").arg(QLatin1String(c.column), table);
        QSqlQuery q = db.read(statement);
        while (q.next()) {
            const QString stored = q.value(0).toString();
            if (stored.compare(name, Qt::CaseInsensitive) == 0 || (!key.isEmpty() && deps::NameKey(stored) == key))
                return true;
        }
        db.endRead(q, statement);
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

NameListReader::NameListReader(Database &db, NameList list) : m_db(db), m_statement(NameListStatement(list))
{
    if (!db.isOpen())
        throw Database::notConnected(m_statement);
    m_query = db.read(m_statement);
}

bool NameListReader::read(int count, QStringList &into)
{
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

void NameListReader::stop()
{
    m_query.finish();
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
