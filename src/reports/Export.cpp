#include "reports/Export.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
    for (const QVariantList &row : rs.rows) {
        fields.clear();
        for (int i = 0; i < rs.columns.size(); ++i) {
            const QVariant &v = row.value(i);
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
        const QVariantList &row = rs.rows.at(r);
        out += QLatin1String("    {\n");
        for (int i = 0; i < rs.columns.size(); ++i) {
            const QVariant &v = row.value(i);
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
    const QChar *data = nullptr; // of the text it was made from
    qsizetype size = -1;
    QString shown;
};

// A text report's cell, written where it goes and measured without a copy:
// a text is shown as DisplayText shows it, a whole number is written from
// its digits, anything else is shown as ToText always showed it.
class TextCell {
public:
    TextCell(const TextCell &) = delete; // the number points into its own digits
    TextCell &operator=(const TextCell &) = delete;
    // `last` is the column's; it must outlive the cell.
    TextCell(const QVariant &v, ShownText &last)
    {
        if (v.isNull())
            return;
        switch (v.metaType().id()) {
        case QMetaType::LongLong:
        case QMetaType::Int: {
            qlonglong n = v.toLongLong();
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
            m_number = QLatin1StringView(p, m_digits + sizeof m_digits - p);
            m_isNumber = true;
            return;
        }
        case QMetaType::QString: {
            // The rows are not changed while the report is made, so the
            // same characters are the same text.
            const QString &text = *static_cast<const QString *>(v.constData());
            if (text.constData() != last.data || text.size() != last.size) {
                last.shown = DisplayText(text);
                last.data = text.constData();
                last.size = text.size();
            }
            m_text = &last.shown;
            return;
        }
        default:
            m_own = DisplayText(v.toString());
            m_text = &m_own;
            return;
        }
    }
    qsizetype size() const { return m_isNumber ? m_number.size() : m_text ? m_text->size() : 0; }
    void appendTo(QString &out) const
    {
        if (m_isNumber)
            out += m_number;
        else if (m_text)
            out += *m_text;
    }

private:
    const QString *m_text = nullptr;
    QString m_own;
    char m_digits[24];
    QLatin1StringView m_number;
    bool m_isNumber = false;
};

} // namespace

QString ToText(const ResultSet &rs)
{
    const qsizetype n = rs.columns.size();
    QList<qsizetype> width;
    for (const QString &c : rs.columns)
        width << c.size();
    // The widths need every cell first; the cells are made again as they
    // are written rather than kept, which for a large answer cost more
    // than making them twice.
    static const QVariant none;
    const auto at = [](const QVariantList &row, qsizetype i) -> const QVariant & {
        return i < row.size() ? row.at(i) : none;
    };
    std::vector<ShownText> last(static_cast<std::size_t>(n));
    qsizetype lastCells = 0;
    for (const QVariantList &row : rs.rows) {
        for (qsizetype i = 0; i < n; ++i) {
            const qsizetype size = TextCell(at(row, i), last[std::size_t(i)]).size();
            width[i] = qMax(width[i], size);
            if (i + 1 == n)
                lastCells += size;
        }
    }
    // The exact size: every column but the last is padded, so a single
    // long cell in the last column does not count for every line.
    qsizetype padded = 1; // the line's end
    for (qsizetype i = 0; i + 1 < n; ++i)
        padded += width[i] + 2;
    QString out;
    out.reserve((rs.rows.size() + 1) * padded + (n ? rs.columns.last().size() : 0) + lastCells);
    // Each cell padded to its column's width but the last, two blanks
    // between columns, written straight into the one text.
    const auto put = [&](qsizetype i, const auto &cell) {
        if (i)
            out += QLatin1String("  ");
        const qsizetype before = out.size();
        cell.appendTo(out);
        if (i + 1 < n && out.size() - before < width[i])
            out.resize(before + width[i], u' ');
    };
    struct Heading {
        const QString &text;
        void appendTo(QString &out) const { out += text; }
    };
    for (qsizetype i = 0; i < n; ++i)
        put(i, Heading {rs.columns.at(i)});
    out += QLatin1Char('\n');
    last.assign(last.size(), ShownText {});
    for (const QVariantList &row : rs.rows) {
        for (qsizetype i = 0; i < n; ++i)
            put(i, TextCell(at(row, i), last[std::size_t(i)]));
        out += QLatin1Char('\n');
    }
    return out;
}

} // namespace trellant
