// Database::readAll and the SQLite handle it reads through (PostgresReader.cpp
// reads a server's).
#include "db/Database.h"
#include "db/Schema.h"

#include <QSqlDriver>
#include <QSqlRecord>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace trellant {

// Finds the SQLite connection under Qt's driver, so that readAll() can step a statement itself and
// fill the cells of ResultRows without a QVariant for each number or text. It gives null for a
// closed connection, another protocol or a driver handle of another type, and readAll() then turns
// to the server's reader or a plain QSqlQuery. The connection stays the driver's: callers finalize
// their own statements but must not close it.
sqlite3 *Database::sqliteHandle()
{
    if (protocol() != Protocol::Sqlite || !isOpen())
        return nullptr;
    const QVariant handle = this->handle().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The QVariant holds the pointer itself, so constData() is the address of a sqlite3 *; the
    // cast relies on the type name matched above.
    return *static_cast<sqlite3 *const *>(handle.constData());
}

ResultRows Database::readAll(const QString &sql, const Params &params, QStringList &columns)
{
    columns.clear();
    ResultRows rows;
    sqlite3 *const sqlite = sqliteHandle();
    if (!sqlite) {
        // A null handle can also mean a closed connection, so that case is told apart before a
        // server is tried.
        if (!isOpen())
            throw notConnected(sql);
        if (readAllFromServer(sql, params, columns, rows))
            return rows;
        // Whatever a read that returned false has put in is dropped, or the rows below would
        // follow it.
        rows.clear();
        columns.clear();
        QSqlQuery q = read(sql, params);
        const QSqlRecord rec = q.record();
        const int n = rec.count();
        for (int i = 0; i < n; ++i)
            columns << rec.fieldName(i);
        while (q.next()) {
            rows.beginRow();
            for (int i = 0; i < n; ++i)
                rows.addValue(q.value(i));
        }
        endRead(q, sql);
        return rows;
    }

    const QString statement = QStringLiteral("\"%1\"").arg(sql);
    const QByteArray text = QueryFor(sql, protocol()).toUtf8();
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(sqlite, text.constData(), int(text.size()), &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        fail(statement, QString::fromUtf8(sqlite3_errmsg(sqlite)));
    }
    // Owns the statement from here on, so that an exception or a return finalizes it.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> st(raw, sqlite3_finalize);
    // Bound as Qt's driver binds them; a name the statement does not hold
    // is left out, as it is there.
    for (const auto &p : params) {
        // Params carry bare names: "name" is looked up as ":name". SQLite counts parameters from
        // 1, which leaves 0 for a name not found.
        const int i = sqlite3_bind_parameter_index(st.get(), (QLatin1Char(':') + p.first).toUtf8().constData());
        if (i == 0)
            continue;
        const QVariant &v = p.second;
        int rc;
        switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            rc = v.isNull() ? sqlite3_bind_null(st.get(), i) : sqlite3_bind_int64(st.get(), i, v.toLongLong());
            break;
        case QMetaType::Double:
            rc = v.isNull() ? sqlite3_bind_null(st.get(), i) : sqlite3_bind_double(st.get(), i, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            // These bytes end with this block, before the first step, hence SQLITE_TRANSIENT,
            // which has SQLite take its own copy.
            const QByteArray bytes = v.toByteArray();
            rc = v.isNull() ? sqlite3_bind_null(st.get(), i)
                            : sqlite3_bind_blob(st.get(), i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            if (v.isNull()) {
                rc = sqlite3_bind_null(st.get(), i);
            } else {
                const QByteArray utf8 = v.toString().toUtf8();
                rc = sqlite3_bind_text(st.get(), i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            }
        }
        if (rc != SQLITE_OK)
            fail(statement, QString::fromUtf8(sqlite3_errmsg(sqlite)));
    }
    // Read before the first step, so a result without rows still fills the column names.
    const int n = sqlite3_column_count(st.get());
    for (int i = 0; i < n; ++i)
        columns << QString::fromUtf8(sqlite3_column_name(st.get(), i));

    // Each column's text of the row above, its bytes and its index in the
    // rows: an equal text is shared, not made again.
    std::vector<std::string> lastBytes(static_cast<std::size_t>(n));
    // Unset until the column has had a text, so a first empty text is not taken for a repeat of
    // the empty lastBytes. A NULL or a number leaves it alone: "AB", NULL, "AB" keeps one text.
    std::vector<std::optional<ResultRows::Cell>> lastText(static_cast<std::size_t>(n));
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        rows.beginRow();
        for (int i = 0; i < n; ++i) {
            // SQLite types each value, not each column, so every cell is asked, and before a read
            // that could convert it.
            switch (sqlite3_column_type(st.get(), i)) {
            case SQLITE_INTEGER: rows.addInteger(sqlite3_column_int64(st.get(), i)); break;
            case SQLITE_FLOAT: rows.addDouble(sqlite3_column_double(st.get(), i)); break;
            case SQLITE_NULL: rows.addNullText(); break;
            case SQLITE_BLOB: {
                const int size = sqlite3_column_bytes(st.get(), i);
                rows.addValue(QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st.get(), i)), size)));
                break;
            }
            default: {
                // The text is fetched before its size, since fetching may convert it to UTF-8 and
                // the size must be of that form.
                const char *bytes = reinterpret_cast<const char *>(sqlite3_column_text(st.get(), i));
                const std::size_t size = std::size_t(sqlite3_column_bytes(st.get(), i));
                std::string &last = lastBytes[std::size_t(i)];
                std::optional<ResultRows::Cell> &shared = lastText[std::size_t(i)];
                if (shared && size == last.size() && (!size || std::memcmp(bytes, last.data(), size) == 0)) {
                    rows.addCell(*shared);
                    break;
                }
                last.assign(bytes ? bytes : "", bytes ? size : 0);
                // ASCII reads the same in any decoder; anything else goes
                // through SQLite's own UTF-16, as Qt's driver reads it, so
                // that a stored text that is no valid UTF-8 reads the same
                // too.
                if (ResultRows::IsAscii(last.data(), qsizetype(last.size()))) {
                    shared = rows.addAscii(last.data(), qsizetype(last.size()));
                } else {
                    // This conversion may invalidate `bytes`; the copy in `last` stays for
                    // comparing the next row. The size comes in bytes: 10 make 5 QChars.
                    const auto *utf16 = static_cast<const QChar *>(sqlite3_column_text16(st.get(), i));
                    shared = rows.addText(QString(utf16, sqlite3_column_bytes16(st.get(), i) / qsizetype(sizeof(QChar))));
                }
            }
            }
        }
    }
    // The loop also ends on an error part way, which must not pass for a complete result.
    if (rc != SQLITE_DONE)
        fail(statement, QString::fromUtf8(sqlite3_errmsg(sqlite)));
    return rows;
}

} // namespace trellant
