#include "reports/Export.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/DisplayText.h"
#include "reports/GridText.h"
#include "reports/Views.h"

namespace trellant {
namespace {

QString cell(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

// The characters that start a formula in the common spreadsheets.
bool startsFormula(const QString &s)
{
    if (s.isEmpty())
        return false;
    const QChar c = s.front();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

QString csvField(const QString &s)
{
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')) &&
        !s.contains(QLatin1Char('\r')))
        return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

QString ToCsv(const ResultSet &rs, CsvCells cells)
{
    const bool neutralise = cells == CsvCells::Neutralised;
    // Neutralised cells are also escaped as a text report's are: an ESC or
    // an undecodable byte must not reach the terminal or spreadsheet raw.
    auto textField = [neutralise](const QString &s) {
        if (!neutralise)
            return csvField(s);
        const QString shown = CsvText(s);
        return csvField(startsFormula(shown) ? QLatin1Char('\'') + shown : shown);
    };
    QString out;
    QStringList fields;
    for (const QString &c : rs.columns)
        fields << textField(c);
    out += fields.join(QLatin1Char(',')) + QLatin1String("\r\n");
    for (qsizetype r = 0; r < rs.rows.size(); ++r) {
        fields.clear();
        for (int i = 0; i < rs.columns.size(); ++i) {
            const QVariant v = rs.rows.value(r, i);
            fields << (grid::IsNumber(v) ? csvField(cell(v)) : textField(cell(v)));
        }
        out += fields.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    return out;
}

QString ToJson(const ResultSet &rs)
{
    // QJsonObject sorts its keys, so each object is written here; Qt still
    // writes every key and value, with its escapes, and the layout is the
    // one QJsonDocument::Indented gives.
    auto compact = [](const QJsonValue &v) {
        const QByteArray one = QJsonDocument(QJsonArray {v}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(one.mid(1, one.size() - 2));
    };
    QStringList keys;
    keys.reserve(rs.columns.size());
    for (const QString &c : rs.columns)
        keys << compact(c);
    if (rs.rows.isEmpty())
        return QStringLiteral("[\n]\n");
    QString out = QStringLiteral("[\n");
    for (qsizetype r = 0; r < rs.rows.size(); ++r) {
        out += QLatin1String("    {\n");
        for (int i = 0; i < rs.columns.size(); ++i) {
            const QVariant v = rs.rows.value(r, i);
            const auto type = v.metaType().id();
            QJsonValue value;
            if (v.isNull())
                value = QJsonValue::Null;
            else if (type == QMetaType::Int || type == QMetaType::LongLong)
                value = v.toLongLong();
            else if (type == QMetaType::Double)
                value = v.toDouble();
            else
                value = v.toString();
            out += QLatin1String("        ") + keys.at(i) + QLatin1String(": ") + compact(value) +
                   (i + 1 < rs.columns.size() ? QLatin1String(",\n") : QLatin1String("\n"));
        }
        out += r + 1 < rs.rows.size() ? QLatin1String("    },\n") : QLatin1String("    }\n");
    }
    return out + QLatin1String("]\n");
}

QStringList ReportHeadings(const QStringList &fields)
{
    QStringList headings;
    headings.reserve(fields.size());
    // A one-letter heading is a mark column (the CRUD matrix's C, R, U and
    // D) and keeps its case, as maintainers write the matrix.
    for (const QString &f : fields)
        headings << (f.size() == 1 ? f : grid::ColumnCaption(f).toLower());
    return headings;
}

namespace {

// What a text report shows of the text last met in one column, kept so
// that a text the rows share (one program's name on each of its rows, the
// name asked about on every row) is looked at once, not once a cell.
struct ShownText {
    const void *data = nullptr; // of the text it was made from
    qsizetype size = -1;
    QByteArray shown; // as UTF-8
    qsizetype width = 0; // in the characters of the QString shown
};

// A text report's cell, written where it goes and measured without a copy:
// a text is shown as DisplayText shows it, a whole number is written from
// its digits, anything else is shown as ToText always showed it. A cell's
// width is that of the QString shown; what is written is its UTF-8.
class TextCell {
public:
    TextCell(const TextCell &) = delete; // the number points into its own digits
    TextCell &operator=(const TextCell &) = delete;
    // `last` is the column's; it must outlive the cell. `cell` is null
    // past the end of a short row.
    TextCell(const ResultRows &rows, const ResultRows::Cell *cell, ShownText &last)
    {
        if (!cell)
            return;
        using Kind = ResultRows::Kind;
        switch (cell->kind) {
        case Kind::Invalid:
        case Kind::NullText: return;
        case Kind::Int:
        case Kind::LongLong: {
            qlonglong n = cell->integer;
            const bool negative = n < 0;
            // Digits from the right; the most negative number has no
            // positive twin, so each digit is taken from the negative side.
            char *p = m_digits + sizeof m_digits;
            do {
                const int d = int(n % 10);
                *--p = char('0' + (negative ? -d : d));
                n /= 10;
            } while (n != 0);
            if (negative)
                *--p = '-';
            m_number = QByteArrayView(p, m_digits + sizeof m_digits - p);
            m_isNumber = true;
            return;
        }
        case Kind::ULongLong: {
            quint64 n = quint64(cell->integer);
            char *p = m_digits + sizeof m_digits;
            do {
                *--p = char('0' + int(n % 10));
                n /= 10;
            } while (n != 0);
            m_number = QByteArrayView(p, m_digits + sizeof m_digits - p);
            m_isNumber = true;
            return;
        }
        case Kind::Text: {
            // The rows are not changed while the report is made, so the
            // same characters are the same text.
            const QString &text = rows.text(*cell);
            if (text.constData() != last.data || text.size() != last.size) {
                show(last, text);
                last.data = text.constData();
                last.size = text.size();
            }
            m_text = &last;
            return;
        }
        case Kind::Ascii: {
            const QLatin1StringView text = rows.ascii(*cell);
            if (text.data() != last.data || text.size() != last.size) {
                // The rows outlive the report, so a text that shows as it
                // is is written from where they keep it.
                const auto control = [](char c) { return c < 0x20 || c == 0x7F; };
                if (std::any_of(text.begin(), text.end(), control)) {
                    show(last, QString(text));
                } else {
                    last.shown = QByteArray::fromRawData(text.data(), text.size());
                    last.width = text.size();
                }
                last.data = text.data();
                last.size = text.size();
            }
            m_text = &last;
            return;
        }
        case Kind::Double: show(m_own, QVariant(cell->real).toString()); break;
        case Kind::Other: {
            const QVariant &v = rows.other(*cell);
            if (v.isNull())
                return;
            show(m_own, v.toString());
            break;
        }
        }
        m_text = &m_own;
    }
    qsizetype width() const { return m_isNumber ? m_number.size() : m_text ? m_text->width : 0; }
    QByteArrayView bytes() const
    {
        return m_isNumber ? m_number : m_text ? QByteArrayView(m_text->shown) : QByteArrayView();
    }

private:
    static void show(ShownText &into, const QString &text)
    {
        const QString shown = DisplayText(text);
        into.shown = shown.toUtf8();
        into.width = shown.size();
    }

    const ShownText *m_text = nullptr;
    ShownText m_own;
    char m_digits[24];
    QByteArrayView m_number;
    bool m_isNumber = false;
};

} // namespace

QByteArray ToTextBytes(const ResultSet &rs)
{
    const qsizetype n = rs.columns.size();
    QList<qsizetype> width;
    QList<QByteArray> headings;
    for (const QString &c : rs.columns) {
        width << c.size();
        headings << c.toUtf8();
    }
    // The widths need every cell first; the cells are made again as they
    // are written rather than kept, which for a large answer cost more
    // than making them twice.
    const ResultRows &rows = rs.rows;
    const auto at = [&](qsizetype r, qsizetype i) -> const ResultRows::Cell * {
        return i < rows.rowSize(r) ? &rows.cell(r, i) : nullptr;
    };
    // Per column: the widest cell, and the bytes and the characters of all
    // its cells, which give the text's exact size.
    std::vector<ShownText> last(static_cast<std::size_t>(n));
    std::vector<qsizetype> cellBytes(static_cast<std::size_t>(n)), cellChars(static_cast<std::size_t>(n));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype i = 0; i < n; ++i) {
            const TextCell cell(rows, at(r, i), last[std::size_t(i)]);
            width[i] = qMax(width[i], cell.width());
            cellBytes[std::size_t(i)] += cell.bytes().size();
            cellChars[std::size_t(i)] += cell.width();
        }
    }
    // Every column but the last is padded, two blanks between columns, a
    // line end after each line.
    const qsizetype lines = rows.size() + 1;
    qsizetype size = lines * (n ? 2 * (n - 1) + 1 : 1);
    for (qsizetype i = 0; i < n; ++i) {
        size += cellBytes[std::size_t(i)] + headings.at(i).size();
        if (i + 1 < n)
            size += lines * width[i] - cellChars[std::size_t(i)] - rs.columns.at(i).size();
    }
    QByteArray out(size, Qt::Uninitialized);
    char *p = out.data();
    char *const end = p + size;
    // Each cell padded to its column's width but the last, written straight
    // into the one text.
    const auto put = [&](qsizetype i, QByteArrayView bytes, qsizetype chars) {
        if (i) {
            *p++ = ' ';
            *p++ = ' ';
        }
        if (!bytes.isEmpty()) // an empty view may have no data at all
            std::memcpy(p, bytes.data(), std::size_t(bytes.size()));
        p += bytes.size();
        if (i + 1 < n && chars < width[i]) {
            std::memset(p, ' ', std::size_t(width[i] - chars));
            p += width[i] - chars;
        }
    };
    for (qsizetype i = 0; i < n; ++i)
        put(i, headings.at(i), rs.columns.at(i).size());
    *p++ = '\n';
    last.assign(last.size(), ShownText {});
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype i = 0; i < n; ++i) {
            const TextCell cell(rows, at(r, i), last[std::size_t(i)]);
            put(i, cell.bytes(), cell.width());
        }
        *p++ = '\n';
    }
    Q_ASSERT(p == end);
    out.truncate(p - out.data());
    return out;
}

QString ToText(const ResultSet &rs)
{
    return QString::fromUtf8(ToTextBytes(rs));
}

} // namespace trellant
