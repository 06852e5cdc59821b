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
    if (!m_batched) {
        m_sqlite = m_db.sqliteHandle();
        if (m_sqlite)
            m_db.addPendingRows(this);
    }
}

RowWriter::~RowWriter()
{
    if (m_sqlite)
        m_db.removePendingRows(this);
    for (Table &t : m_tables) {
        for (sqlite3_stmt *statement : t.native)
            sqlite3_finalize(statement);
    }
}

namespace {
// Appends the text as UTF-8; returns where it begins.
std::size_t appendUtf8(const QString &s, std::string &out)
{
    const std::size_t at = out.size();
    // constData(), not utf16(): that copies a literal's text (which is not
    // the string's own) to end it with a zero, once for every row.
    const char16_t *p = reinterpret_cast<const char16_t *>(s.constData());
    const qsizetype n = s.size();
    out.resize(at + std::size_t(n));
    char *to = out.data() + at;
    for (qsizetype k = 0; k < n; ++k) {
        if (p[k] >= 0x80) {
            const QByteArray utf8 = s.toUtf8();
            out.resize(at);
            out.append(utf8.constData(), std::size_t(utf8.size()));
            return at;
        }
        to[k] = char(p[k]);
    }
    return at;
}

// "INSERT INTO t VALUES (?,?),(?,?)...": the values in the order of the
// table's columns, as the one-row statements give them; positional, so one
// statement serves every group of that many rows.
QString insertOfRows(const QString &table, int columns, int rows)
{
    const QString row = QLatin1Char('(') + QStringLiteral("?,").repeated(columns - 1) + QStringLiteral("?)");
    QStringList all;
    for (int i = 0; i < rows; ++i)
        all << row;
    return QStringLiteral("INSERT INTO %1 VALUES ").arg(table) + all.join(QLatin1Char(','));
}
} // namespace

void RowWriter::keep(Table &t, Values values)
{
    Held &h = t.held;
    if (h.texts.empty()) {
        h.texts.resize(std::size_t(t.columns()));
        h.textAt.resize(std::size_t(t.columns()));
    }
    std::size_t column = 0;
    for (const RowValue &v : values) {
        Cell c {v.kind(), 0, 0};
        if (v.kind() == RowValue::Kind::Integer) {
            c.integer = v.integer();
        } else if (v.kind() == RowValue::Kind::Text) {
            // A text that is the one the last row had in this place (the
            // program's name on each of its rows) is there already. Held
            // here, its data cannot be freed or changed meanwhile.
            const QString &text = v.text();
            QString &last = h.texts[column];
            if (!last.isSharedWith(text) || last.constData() != text.constData() || last.size() != text.size()) {
                const std::size_t at = appendUtf8(text, h.bytes);
                h.textAt[column] = {at, h.bytes.size() - at};
                last = text;
            }
            c.integer = qint64(h.textAt[column].first);
            c.size = h.textAt[column].second;
        }
        h.cells.push_back(c);
        ++column;
    }
}

sqlite3_stmt *RowWriter::statementOfRows(Table &t, int order)
{
    if (t.native.empty())
        t.native.assign(std::size_t(kSqliteRowsOrder) + 1, nullptr);
    sqlite3_stmt *&statement = t.native[std::size_t(order)];
    if (!statement) {
        const QString sql = order == 0 ? t.insert : insertOfRows(t.name, t.columns(), 1 << order);
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(m_sqlite, utf8.constData(), int(utf8.size()), &statement, nullptr) != SQLITE_OK) {
            statement = nullptr;
            m_db.fail(QStringLiteral("\"%1\"").arg(sql), QString::fromUtf8(sqlite3_errmsg(m_sqlite)));
        }
    }
    return statement;
}

QVariantList RowWriter::heldValues(const Table &t, std::size_t firstRow, std::size_t rows) const
{
    QVariantList values;
    const std::size_t columns = std::size_t(t.columns());
    for (std::size_t i = firstRow * columns; i < (firstRow + rows) * columns; ++i) {
        const Cell &c = t.held.cells[i];
        switch (c.kind) {
        case RowValue::Kind::Text:
            values << QString::fromUtf8(t.held.bytes.data() + c.integer, qsizetype(c.size));
            break;
        case RowValue::Kind::Integer: values << c.integer; break;
        case RowValue::Kind::NullText: values << QVariant(QMetaType::fromType<QString>()); break;
        case RowValue::Kind::NullInteger: values << QVariant(QMetaType::fromType<qint64>()); break;
        }
    }
    return values;
}

int RowWriter::insertHeld(Table &t, std::size_t firstRow, int order, QString &error)
{
    sqlite3_stmt *statement = statementOfRows(t, order);
    const std::size_t columns = std::size_t(t.columns());
    const Cell *cell = t.held.cells.data() + firstRow * columns;
    const std::size_t count = columns << order;
    // Values as Qt's driver binds them: numbers as 64-bit integers, a null
    // text as NULL; texts as UTF-8, which the file keeps, so SQLite stores
    // them without a conversion of its own.
    int rc = SQLITE_OK;
    for (std::size_t i = 0; i < count && rc == SQLITE_OK; ++i, ++cell) {
        const int at = int(i + 1);
        switch (cell->kind) {
        case RowValue::Kind::Text:
            rc = sqlite3_bind_text(statement, at, t.held.bytes.data() + cell->integer, int(cell->size),
                                   SQLITE_STATIC);
            break;
        case RowValue::Kind::Integer: rc = sqlite3_bind_int64(statement, at, cell->integer); break;
        case RowValue::Kind::NullText:
        case RowValue::Kind::NullInteger: rc = sqlite3_bind_null(statement, at); break;
        }
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_step(statement) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(m_sqlite);
    if (rc != SQLITE_OK)
        error = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errmsg(m_sqlite))).arg(rc);
    sqlite3_reset(statement);
    return rc;
}

void RowWriter::failHeld(Table &t, std::size_t firstRow, int order, const QString &error)
{
    const QString sql = order == 0 ? t.insert : insertOfRows(t.name, t.columns(), 1 << order);
    const QVariantList values = heldValues(t, firstRow, std::size_t(1) << order);
    t.held.clear();
    m_db.fail(QStringLiteral("\"%1\"").arg(sql), error, Database::RowsForMessage(values, t.columns()));
}

void RowWriter::writeHeld(Table &t)
{
    const std::size_t columns = std::size_t(t.columns());
    const std::size_t rows = t.held.cells.size() / columns;
    if (rows == 0)
        return;
    m_db.beginWrite();
    // In groups of a power of two rows, the largest first: a handful of
    // statements for any number of rows.
    std::size_t done = 0;
    while (done < rows) {
        int order = kSqliteRowsOrder;
        while ((std::size_t(1) << order) > rows - done)
            --order;
        const std::size_t group = std::size_t(1) << order;
        QString error;
        if (const int rc = insertHeld(t, done, order, error); rc != SQLITE_OK) {
            // A row the database refuses (a constraint, a trigger) takes
            // back its statement's rows only: they are sent again one by
            // one, so that the message names the row, as when each went
            // alone. Anything else (a lock, a full disk, a read-only file)
            // is no row's doing, and an error that ended the transaction
            // leaves none to send them in: the group is named.
            const bool refused = (rc & 0xFF) == SQLITE_CONSTRAINT && !sqlite3_get_autocommit(m_sqlite);
            if (order == 0 || !refused)
                failHeld(t, done, order, error);
            for (std::size_t r = done; r < done + group; ++r) {
                if (insertHeld(t, r, 0, error) != SQLITE_OK)
                    failHeld(t, r, 0, error);
            }
        }
        done += group;
    }
    t.held.clear();
}

void RowWriter::Held::clear()
{
    cells.clear();
    bytes.clear();
    // The bytes the texts pointed at are gone.
    std::fill(texts.begin(), texts.end(), QString());
}

void RowWriter::writePending()
{
    for (Table &t : m_tables)
        writeHeld(t);
}

void RowWriter::dropPending()
{
    for (Table &t : m_tables)
        t.held.clear();
}

void RowWriter::write(Table &t, Values values)
{
    ++t.written;
    if (m_sqlite) {
        // Held back, and sent in statements of many rows: a statement a
        // row cost SQLite as much again as the rows themselves. A commit
        // writes what is held first (writePending()).
        keep(t, values);
        m_db.beginWrite();
        if (t.held.cells.size() == std::size_t(t.columns()) << kSqliteRowsOrder)
            writeHeld(t);
        m_db.noteRowInserted();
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
    const auto statement = [&t](int n) { return insertOfRows(t.name, t.columns(), n); };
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
    for (Table &t : m_tables) {
        if (m_sqlite)
            writeHeld(t);
        else
            send(t);
    }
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
