#include "reports/Export.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

QString ToText(const ResultSet &rs)
{
    const qsizetype n = rs.columns.size();
    QList<qsizetype> width;
    for (const QString &c : rs.columns)
        width << c.size();
    // Every cell as shown, row after row: the widths need them all first.
    QStringList shown;
    shown.reserve(rs.rows.size() * n);
    for (const QVariantList &row : rs.rows) {
        for (qsizetype i = 0; i < n; ++i) {
            shown << DisplayText(cell(row.value(i)));
            width[i] = qMax(width[i], shown.back().size());
        }
    }
    // The exact size: every column but the last is padded, so a single
    // long cell in the last column does not count for every line.
    qsizetype padded = 1; // the line's end
    for (qsizetype i = 0; i + 1 < n; ++i)
        padded += width[i] + 2;
    qsizetype size = (rs.rows.size() + 1) * padded + (n ? rs.columns.last().size() : 0);
    for (qsizetype r = 0; n && r < rs.rows.size(); ++r)
        size += shown.at(r * n + n - 1).size();
    QString out;
    out.reserve(size);
    // Each cell padded to its column's width but the last, two blanks
    // between columns, written straight into the one text.
    const auto line = [&](const QString *cells) {
        for (qsizetype i = 0; i < n; ++i) {
            if (i)
                out += QLatin1String("  ");
            out += cells[i];
            if (i + 1 < n && cells[i].size() < width[i])
                out.resize(out.size() + width[i] - cells[i].size(), u' ');
        }
        out += QLatin1Char('\n');
    };
    line(rs.columns.constData());
    for (qsizetype r = 0; r < rs.rows.size(); ++r)
        line(shown.constData() + r * n);
    return out;
}

} // namespace trellant
