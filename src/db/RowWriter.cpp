#include "db/RowWriter.h"

#include "db/Database.h"
#include "db/Schema.h"
#include "db/TableRegistry.h"

#include <QSqlError>

#include <utility>

#include <sqlite3.h>

namespace trellant {

RowWriter::RowWriter(Database &db) : m_db(db), m_batched(db.rebuildsInOneTransaction())
{
    m_tables.reserve(std::size_t(tables::All().size()));
    for (const tables::TableDef &t : tables::All())
        m_tables.push_back({t.name, tables::InsertParameters(t), tables::InsertStatement(t)});
    if (!m_batched)
        m_sqlite = m_db.sqliteHandle();
}

RowWriter::~RowWriter()
{
    for (Table &t : m_tables)
        sqlite3_finalize(t.native);
}

namespace {
void toUtf8(const QString &s, std::string &out)
{
    // constData(), not utf16(): that copies a literal's text (which is not
    // the string's own) to end it with a zero, once for every row.
    const char16_t *p = reinterpret_cast<const char16_t *>(s.constData());
    const qsizetype n = s.size();
    out.resize(std::size_t(n));
    for (qsizetype k = 0; k < n; ++k) {
        if (p[k] >= 0x80) {
            const QByteArray utf8 = s.toUtf8();
            out.assign(utf8.constData(), std::size_t(utf8.size()));
            return;
        }
        out[std::size_t(k)] = char(p[k]);
    }
}
} // namespace

void RowWriter::writeNative(Table &t, Values values)
{
    const auto failed = [&](int rc) {
        const QString text = QString::fromUtf8(sqlite3_errmsg(m_sqlite));
        sqlite3_reset(t.native);
        m_db.fail(QStringLiteral("\"%1\"").arg(t.insert), QStringLiteral("%1 (%2)").arg(text).arg(rc),
                  Database::RowsForMessage(values.list(), t.columns()));
    };
    if (!t.native) {
        const QByteArray sql = t.insert.toUtf8();
        if (const int rc = sqlite3_prepare_v2(m_sqlite, sql.constData(), int(sql.size()), &t.native, nullptr);
            rc != SQLITE_OK) {
            t.native = nullptr;
            m_db.fail(QStringLiteral("\"%1\"").arg(t.insert), QString::fromUtf8(sqlite3_errmsg(m_sqlite)));
        }
        t.utf8.resize(std::size_t(t.columns()));
        t.utf8Of.resize(std::size_t(t.columns()));
    }
    m_db.beginWrite();
    // The placeholders stand in the order of the columns. Values as Qt's
    // driver binds them: numbers as 64-bit integers, a null text as NULL.
    int i = 0;
    for (const RowValue &v : values) {
        ++i;
        int rc;
        switch (v.kind()) {
        case RowValue::Kind::Text: {
            // The file keeps its text as UTF-8: handed over as UTF-8,
            // SQLite stores it without a conversion of its own (which
            // allocates for every value); nearly every name is ASCII.
            // A text that is the one the last row had in this place (the
            // program's name on each of its rows) is already there. Held
            // here, its data cannot be freed or changed meanwhile.
            const std::size_t column = std::size_t(i - 1);
            std::string &bytes = t.utf8[column];
            QString &held = t.utf8Of[column];
            const QString &text = v.text();
            if (!held.isSharedWith(text) || held.constData() != text.constData() || held.size() != text.size()) {
                toUtf8(text, bytes);
                held = text;
            }
            rc = sqlite3_bind_text(t.native, i, bytes.data(), int(bytes.size()), SQLITE_STATIC);
            break;
        }
        case RowValue::Kind::Integer: rc = sqlite3_bind_int64(t.native, i, v.integer()); break;
        case RowValue::Kind::NullText:
        case RowValue::Kind::NullInteger: rc = sqlite3_bind_null(t.native, i); break;
        }
        if (rc != SQLITE_OK)
            failed(rc);
    }
    if (const int rc = sqlite3_step(t.native); rc != SQLITE_DONE)
        failed(rc);
    sqlite3_reset(t.native);
    m_db.noteRowInserted();
}

void RowWriter::write(Table &t, Values values)
{
    ++t.written;
    if (m_sqlite) {
        writeNative(t, values);
        return;
    }
    if (m_batched) {
        for (const RowValue &v : values)
            t.pending << v.toVariant();
        m_db.noteRowInserted();
        if (t.pending.size() == qsizetype(kBatchRows) * t.columns())
            send(t);
        return;
    }
    if (t.single.lastQuery().isEmpty())
        t.single = m_db.prepare(t.insert);
    int i = 0;
    for (const RowValue &v : values)
        t.single.bindValue(t.parameters.at(i++), v.toVariant());
    m_db.beginWrite();
    if (!t.single.exec())
        m_db.fail(QStringLiteral("\"%1\"").arg(t.insert), t.single.lastError(),
                  Database::RowsForMessage(values.list(), t.columns()));
    m_db.noteRowInserted();
}

void RowWriter::send(Table &t)
{
    if (t.pending.isEmpty())
        return;
    const int rows = int(t.pending.size() / t.columns());
    // The values in the order of the table's columns, as the one-row
    // statements give them; positional, so one statement serves every row.
    auto statement = [&t](int n) {
        const QString row = QLatin1Char('(') + QStringLiteral("?,").repeated(t.columns() - 1) + QStringLiteral("?)");
        QStringList all;
        for (int i = 0; i < n; ++i)
            all << row;
        return QStringLiteral("INSERT INTO %1 VALUES ").arg(t.name) + all.join(QLatin1Char(','));
    };
    QSqlQuery partial;
    QSqlQuery *q = &t.batch;
    if (rows == kBatchRows) {
        if (t.batch.lastQuery().isEmpty())
            t.batch = m_db.prepare(statement(kBatchRows));
    } else {
        partial = m_db.prepare(statement(rows));
        q = &partial;
    }
    for (int i = 0; i < t.pending.size(); ++i)
        q->bindValue(i, t.pending.at(i));
    const QVariantList sent = std::exchange(t.pending, {});
    m_db.beginWrite();
    // The server does not say which of the rows it refused; the first and
    // the last place them in the rebuild's order.
    if (!q->exec())
        m_db.fail(QStringLiteral("\"%1\"").arg(q->lastQuery()), q->lastError(),
                  Database::RowsForMessage(sent, t.columns()));
}

void RowWriter::flush()
{
    for (Table &t : m_tables)
        send(t);
}

QVariant RowValue::toVariant() const
{
    switch (m_kind) {
    case Kind::Text: return *m_text;
    case Kind::Integer: return m_integer;
    case Kind::NullText: return QVariant(QMetaType::fromType<QString>());
    case Kind::NullInteger: break;
    }
    return QVariant(QMetaType::fromType<qint64>());
}

QVariantList RowWriter::Values::list() const
{
    QVariantList out;
    for (const RowValue &v : *this)
        out << v.toVariant();
    return out;
}

void RowWriter::row(int table, std::initializer_list<RowValue> values)
{
    write(m_tables.at(std::size_t(table)), {values.begin(), values.end()});
}

void RowWriter::row(int table, const QVariantList &values)
{
    // Texts and integers, as the tables hold them. The texts stay where
    // they are put (reserved), for the row's values point at them.
    std::vector<QString> texts;
    texts.reserve(std::size_t(values.size()));
    std::vector<RowValue> row;
    row.reserve(std::size_t(values.size()));
    for (const QVariant &v : values) {
        const bool text = v.metaType().id() == QMetaType::QString;
        if (v.isNull())
            row.push_back(text ? RowValue::nullText() : RowValue::nullInteger());
        else if (text)
            row.push_back(texts.emplace_back(v.toString()));
        else
            row.push_back(v.toLongLong());
    }
    write(m_tables.at(std::size_t(table)), {row.data(), row.data() + row.size()});
}

void RowWriter::lineCount(const QString &file, qint64 total, qint64 code, qint64 comment, qint64 blank,
                          const QString &type)
{
    static const int t = tables::IndexOf(u"linecounter");
    row(t, {file, total, code, comment, blank, type});
}

void RowWriter::copybook(const QString &name)
{
    static const int t = tables::IndexOf(u"copytable");
    row(t, {name});
}

void RowWriter::include(const QString &program, const QString &copybook, qint64 line, const QString &type)
{
    static const int t = tables::IndexOf(u"coboltable");
    row(t, {program, copybook, line, type});
}

void RowWriter::call(const QString &program, const QString &subroutine, qint64 line)
{
    static const int t = tables::IndexOf(u"cobolsubs");
    row(t, {program, subroutine, line});
}

void RowWriter::sourceFile(const QString &name, const QString &path, const QString &kind, qint64 bytes)
{
    static const int t = tables::IndexOf(u"sourcefile");
    row(t, {name, path, kind, bytes});
}

void RowWriter::copybookRef(const QString &copybook, const QString &reference, qint64 line, const QString &type)
{
    static const int t = tables::IndexOf(u"copybookrefs");
    row(t, {copybook, reference, line, type});
}

namespace {
// NULL rather than an empty text: the program's own text has no copybook.
RowValue copybookOrNull(const QString &name)
{
    return name.isEmpty() ? RowValue::nullText() : RowValue(name);
}
} // namespace

void RowWriter::programCall(const QString &program, const QString &target, qint64 line, const QString &callType,
                            const QString &resolvedBy, const QString &inCopybook, qint64 copybookLine, qint64 literals)
{
    static const int t = tables::IndexOf(u"programcalls");
    row(t, {program, target, line, callType, resolvedBy, copybookOrNull(inCopybook), copybookLine,
            literals ? RowValue(literals) : RowValue::nullInteger()});
}

void RowWriter::programInclude(const QString &program, const QString &copybook, qint64 line, const QString &type,
                               const QString &inCopybook, qint64 copybookLine)
{
    static const int t = tables::IndexOf(u"programincludes");
    row(t, {program, copybook, line, type, copybookOrNull(inCopybook), copybookLine});
}

void RowWriter::programData(const QString &program, const QString &kind, const QString &resource,
                            const QString &operation, const QString &verb, const QString &resolvedBy, qint64 line,
                            const QString &inCopybook, qint64 copybookLine)
{
    static const int t = tables::IndexOf(u"programdata");
    row(t, {program, kind, resource, operation, verb, resolvedBy, line, copybookOrNull(inCopybook), copybookLine});
}

} // namespace trellant
