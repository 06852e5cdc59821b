// Database::readAll on a PostgreSQL server: the whole result in one reply.
//
// Qt's driver reads a forward-only statement one row per reply (libpq's
// single-row mode) and turns every value into a QVariant twice over; for
// the 177,430 callers of one routine that was most of a report's time. A
// whole result is held anyway, so here the statement is sent through
// libpq on the driver's own connection and its one reply read as it is.
// libpq is the library Qt's driver is built on and is loaded with it; its
// functions are looked up there rather than linked, so that the program
// needs it no more than it did. Where a value's type is one the driver
// reads in a way of its own (a date, a byte array, ...), the driver reads
// the statement.
#include "db/Database.h"
#include "db/Schema.h"

#include <QLibrary>
#include <QSqlDriver>

#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <libpq-fe.h>

namespace trellant {

namespace {

// The calls of libpq this reader makes, each named once.
#define TRELLANT_PQ_CALLS(X)                                                                                        \
    X(PQexecParams) X(PQresultStatus) X(PQresultErrorMessage) X(PQresultErrorField) X(PQntuples) X(PQnfields)      \
        X(PQfname) X(PQftype) X(PQfformat) X(PQgetvalue) X(PQgetlength) X(PQgetisnull) X(PQclear)

struct PqCalls {
#define TRELLANT_PQ_FIELD(name) decltype(&::name) name = nullptr;
    TRELLANT_PQ_CALLS(TRELLANT_PQ_FIELD)
#undef TRELLANT_PQ_FIELD
};

const PqCalls *Pq()
{
    static const PqCalls *calls = [] () -> const PqCalls * {
        static QLibrary library;
        // libpq.so.5 (or libpq.so) here, libpq.dll beside the driver on Windows.
        const std::pair<QString, QString> names[] = {
            {QStringLiteral("pq"), QStringLiteral("5")}, {QStringLiteral("pq"), QString()}, {QStringLiteral("libpq"), QString()}};
        for (const auto &[name, version] : names) {
            library.setFileNameAndVersion(name, version);
            if (library.load())
                break;
        }
        if (!library.isLoaded())
            return nullptr;
        static PqCalls c;
        bool complete = true;
#define TRELLANT_PQ_RESOLVE(name)                                                                                   \
    c.name = reinterpret_cast<decltype(c.name)>(library.resolve(#name));                                           \
    complete = complete && c.name;
        TRELLANT_PQ_CALLS(TRELLANT_PQ_RESOLVE)
#undef TRELLANT_PQ_RESOLVE
        return complete ? &c : nullptr;
    }();
    return calls;
}

// The types of the server's catalogue (pg_type) the driver reads as other
// than a text: the ones read here as it reads them, and the ones left to
// it. Any other type it reads as a text (a tid, a name, a varchar, ...),
// and so does this reader.
enum : Oid {
    kBool = 16,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kFloat4 = 700,
    kFloat8 = 701,
    kNumeric = 1700, // a sum of bigints
};
bool LeftToTheDriver(Oid type)
{
    switch (type) {
    case 17: // bytea
    case 24: // regproc, read as an int
    case 26: // oid
    case 28: // xid
    case 29: // cid
    case 702: // abstime
    case 703: // reltime
    case 1082: // date
    case 1083: // time
    case 1114: // timestamp
    case 1184: // timestamptz
    case 1266: // timetz
        return true;
    default: return false;
    }
}

// `sql` with each :name as $n, the names in `names` in the order of n. The
// statements are the program's own: a colon starts a name outside quotes
// and not after another colon (a cast, "::").
QByteArray PositionalStatement(const QString &sql, QStringList &names)
{
    QString out;
    out.reserve(sql.size() + 8);
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
            continue;
        }
        const bool startsName = c == u':' && i + 1 < sql.size() &&
                                (sql.at(i + 1).isLetter() || sql.at(i + 1) == u'_') &&
                                (i == 0 || sql.at(i - 1) != u':');
        if (!startsName) {
            out += c;
            continue;
        }
        qsizetype end = i + 1;
        while (end < sql.size() && (sql.at(end).isLetterOrNumber() || sql.at(end) == u'_'))
            ++end;
        const QString name = sql.mid(i + 1, end - i - 1);
        qsizetype n = names.indexOf(name);
        if (n < 0) {
            names << name;
            n = names.size() - 1;
        }
        out += QLatin1Char('$') + QString::number(n + 1);
        i = end - 1;
    }
    return out.toUtf8();
}

// A float or numeric as the driver reads it with its default precision
// policy: a double, the server's words for the ones that are no number
// taken as such, and an invalid value for anything else.
QVariant RealAsTheDriverReadsIt(const char *bytes, int size)
{
    double value = 0;
    const auto [end, ec] = std::from_chars(bytes, bytes + size, value);
    if (ec == std::errc() && end == bytes + size)
        return value;
    const QByteArrayView text(bytes, size);
    if (text.compare("NaN", Qt::CaseInsensitive) == 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (text.compare("Infinity", Qt::CaseInsensitive) == 0)
        return std::numeric_limits<double>::infinity();
    if (text.compare("-Infinity", Qt::CaseInsensitive) == 0)
        return -std::numeric_limits<double>::infinity();
    return {};
}

} // namespace

bool Database::readAllFromServer(const QString &sql, const Params &params, QStringList &columns, ResultRows &rows)
{
    if (protocol() != Protocol::Postgres || !isOpen())
        return false;
    const QVariant handle = this->handle().driver()->handle();
    // The driver names the handle by libpq's struct, pg_conn.
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return false;
    PGconn *const connection = *static_cast<PGconn *const *>(handle.constData());
    const PqCalls *const pq = Pq();
    if (!connection || !pq)
        return false;

    QStringList names;
    const QByteArray text = PositionalStatement(QueryFor(sql, protocol()), names);
    // Every value as text, as the driver sends them, which leaves its type
    // to the server; a value of another kind is left to the driver.
    std::vector<QByteArray> values(static_cast<std::size_t>(names.size()));
    std::vector<const char *> pointers(values.size(), nullptr);
    for (qsizetype n = 0; n < names.size(); ++n) {
        for (const auto &p : params) {
            if (p.first != names.at(n))
                continue;
            const QVariant &v = p.second;
            if (v.isNull())
                break;
            switch (v.metaType().id()) {
            case QMetaType::QString: values[std::size_t(n)] = v.toString().toUtf8(); break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong: values[std::size_t(n)] = v.toString().toLatin1(); break;
            default: return false;
            }
            // An empty text is a text, not NULL.
            pointers[std::size_t(n)] = values[std::size_t(n)].constData();
            break;
        }
    }
    const std::unique_ptr<PGresult, void (*)(PGresult *)> result(
        pq->PQexecParams(connection, text.constData(), int(names.size()), nullptr, pointers.data(), nullptr, nullptr, 0),
        pq->PQclear);
    const QString statement = QStringLiteral("\"%1\"").arg(sql);
    if (!result || pq->PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
        const char *said = result ? pq->PQresultErrorMessage(result.get()) : "";
        const char *code = result ? pq->PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
        // As the driver words it, so that the reasons read as they always did.
        fail(statement, QSqlError(QStringLiteral("Unable to create query"), QString::fromUtf8(said),
                                  QSqlError::StatementError, code ? QString::fromLatin1(code) : QString()));
    }
    PGresult *const res = result.get();
    const int n = pq->PQnfields(res);
    std::vector<Oid> types(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        types[std::size_t(i)] = pq->PQftype(res, i);
        // Asked before a row is read; the driver then reads the statement
        // again, which the program's own views never make it do.
        if (LeftToTheDriver(types[std::size_t(i)]) || pq->PQfformat(res, i) != 0)
            return false;
    }
    columns.clear();
    for (int i = 0; i < n; ++i)
        columns << QString::fromUtf8(pq->PQfname(res, i));

    // Each column's text of the row above and its cell: an equal text is
    // shared, not made again.
    std::vector<std::optional<ResultRows::Cell>> lastText(static_cast<std::size_t>(n));
    std::vector<const char *> lastBytes(static_cast<std::size_t>(n), nullptr);
    std::vector<int> lastSize(static_cast<std::size_t>(n), 0);
    const int count = pq->PQntuples(res);
    rows.reserve(count);
    for (int r = 0; r < count; ++r) {
        rows.beginRow();
        for (int i = 0; i < n; ++i) {
            const Oid type = types[std::size_t(i)];
            const bool integer = type == kInt2 || type == kInt4 || type == kInt8;
            if (pq->PQgetisnull(res, r, i)) {
                // NULL as the driver gives it: a null value of the column's type.
                if (type == kBool)
                    rows.addValue(QVariant(QMetaType::fromType<bool>()));
                else if (type == kFloat4 || type == kFloat8 || type == kNumeric)
                    rows.addValue(QVariant(QMetaType::fromType<double>()));
                else if (type == kInt8)
                    rows.addValue(QVariant(QMetaType::fromType<qlonglong>()));
                else if (integer)
                    rows.addValue(QVariant(QMetaType::fromType<int>()));
                else
                    rows.addNullText();
                continue;
            }
            const char *bytes = pq->PQgetvalue(res, r, i);
            const int size = pq->PQgetlength(res, r, i);
            if (type == kBool) {
                rows.addValue(QVariant(bytes[0] == 't'));
            } else if (type == kFloat4 || type == kFloat8 || type == kNumeric) {
                rows.addValue(RealAsTheDriverReadsIt(bytes, size));
            } else if (integer) {
                qlonglong value = 0;
                if (std::from_chars(bytes, bytes + size, value).ec != std::errc())
                    return false;
                // The driver gives a bigint that is not negative as unsigned.
                if (type != kInt8)
                    rows.addValue(QVariant(int(value)));
                else if (value < 0)
                    rows.addInteger(value);
                else
                    rows.addUnsigned(quint64(value));
            } else {
                std::optional<ResultRows::Cell> &shared = lastText[std::size_t(i)];
                if (shared && size == lastSize[std::size_t(i)] &&
                    std::memcmp(bytes, lastBytes[std::size_t(i)], std::size_t(size)) == 0) {
                    rows.addCell(*shared);
                    continue;
                }
                shared = ResultRows::IsAscii(bytes, size) ? rows.addAscii(bytes, size)
                                                             : rows.addText(QString::fromUtf8(bytes, size));
                lastBytes[std::size_t(i)] = bytes;
                lastSize[std::size_t(i)] = size;
            }
        }
    }
    return true;
}

} // namespace trellant
