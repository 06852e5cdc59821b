/*
 * Holds a query result as one flat list of small cells, with a second list saying where each row's
 * first cell lies. Numbers sit in the cell itself, while texts, ASCII bytes and other values sit
 * in side lists that the cell points into. Every way of adding goes through these lists, and
 * `value` turns a cell back into a QVariant. A row must be begun before its cells are added, and a
 * cell's index or offset holds only within the object whose lists it points into.
 */
#include "db/ResultRows.h"

namespace trellant {

static_assert(sizeof(ResultRows::Cell) == 16, "a cell is a number or an index and its kind");

QVariantList ResultRows::Row::toList() const
{
    QVariantList list;
    const qsizetype n = size();
    list.reserve(n);
    for (qsizetype c = 0; c < n; ++c)
        list.append(value(c));
    return list;
}

ResultRows::ResultRows(std::initializer_list<QVariantList> rows)
{
    for (const QVariantList &row : rows)
        append(row);
}

ResultRows::ResultRows(const QList<QVariantList> &rows)
{
    for (const QVariantList &row : rows)
        append(row);
}

// A row ends where the next one starts, and the last one at the end of the cells: with starts 0
// and 3 and five cells, the rows have 3 and 2 cells. A row out of range counts as empty, which
// `value` relies on for its own bounds check.
qsizetype ResultRows::rowSize(qsizetype r) const
{
    if (r < 0 || r >= size())
        return 0;
    const qsizetype end = r + 1 < size() ? m_starts.at(r + 1) : m_cells.size();
    return end - m_starts.at(r);
}

QVariant ResultRows::value(qsizetype r, qsizetype c) const
{
    if (c < 0 || c >= rowSize(r))
        return {};
    const Cell &v = cell(r, c);
    switch (v.kind) {
    case Kind::Invalid: return {};
    case Kind::NullText: return QVariant(QMetaType::fromType<QString>());
    case Kind::Int: return QVariant(int(v.integer));
    case Kind::LongLong: return QVariant(qlonglong(v.integer));
    // The payload is signed, so the cast back restores numbers above the signed range: one stored
    // as -1 reads as 18446744073709551615.
    case Kind::ULongLong: return QVariant(qulonglong(quint64(v.integer)));
    case Kind::Double: return QVariant(v.real);
    case Kind::Text: return QVariant(m_texts.at(v.index));
    case Kind::Ascii: return QVariant(QString(ascii(v)));
    case Kind::Other: return m_others.at(v.index);
    }
    return {};
}

void ResultRows::addCell(Kind kind, qint64 payload)
{
    Cell c;
    c.integer = payload;
    c.kind = kind;
    m_cells.append(c);
}

// Kept apart from `addCell`, whose integer payload would cut 2.5 down to 2.
void ResultRows::addDouble(double d)
{
    Cell c;
    c.real = d;
    c.kind = Kind::Double;
    m_cells.append(c);
}

// The returned cell can be added again in a later row to share the text, as the PostgreSQL reader
// does for a repeated value.
ResultRows::Cell ResultRows::addText(const QString &text)
{
    m_texts.append(text);
    addCell(Kind::Text, m_texts.size() - 1);
    return m_cells.constLast();
}

ResultRows::Cell ResultRows::addAscii(const char *bytes, qsizetype size)
{
    // Offset and size share one 64-bit number, the size in the low bits. A text too long for those
    // bits, or one starting past the offset limit, is kept as a QString instead.
    if (size >= (qsizetype(1) << kAsciiSizeBits) || quint64(m_bytes.size()) >= kAsciiBytesLimit)
        return addText(QString::fromLatin1(bytes, size));
    Cell c;
    c.bytes = (quint64(m_bytes.size()) << kAsciiSizeBits) | quint64(size);
    c.kind = Kind::Ascii;
    m_bytes.append(bytes, size);
    m_cells.append(c);
    return c;
}

void ResultRows::addValue(const QVariant &v)
{
    if (!v.isValid()) {
        addInvalid();
        return;
    }
    const int type = v.metaType().id();
    if (type == QMetaType::QString) {
        // A null string gets its own kind, so that it doesn't come back as an empty text.
        if (v.isNull())
            addNullText();
        else
            addText(*static_cast<const QString *>(v.constData()));
        return;
    }
    if (!v.isNull()) {
        switch (type) {
        case QMetaType::Int: addCell(Kind::Int, *static_cast<const int *>(v.constData())); return;
        case QMetaType::LongLong: addInteger(*static_cast<const qlonglong *>(v.constData())); return;
        case QMetaType::ULongLong: addUnsigned(*static_cast<const qulonglong *>(v.constData())); return;
        case QMetaType::Double: addDouble(*static_cast<const double *>(v.constData())); return;
        default: break;
        }
    }
    // A null number, a byte array, a date, ...: kept as it is.
    m_others.append(v);
    // A null number goes this way too, because a plain number cell couldn't say that it is null or
    // keep its type.
    addCell(Kind::Other, m_others.size() - 1);
}

void ResultRows::append(const QVariantList &row)
{
    beginRow();
    for (const QVariant &v : row)
        addValue(v);
}

void ResultRows::append(const Row &row)
{
    if (!row.m_rows) {
        beginRow();
        return;
    }
    if (row.m_rows == this) { // its cells may move while they are added
        append(row.toList());
        return;
    }
    const ResultRows &from = *row.m_rows;
    const qsizetype n = row.size();
    beginRow();
    for (qsizetype c = 0; c < n; ++c) {
        // Numbers and nulls are copied as they are, but an index or offset points into the other
        // object's lists, so those values are added anew here.
        const Cell &v = from.cell(row.m_row, c);
        if (v.kind == Kind::Text)
            addText(from.m_texts.at(v.index));
        else if (v.kind == Kind::Ascii)
            addAscii(from.ascii(v).data(), from.ascii(v).size());
        else if (v.kind == Kind::Other)
            addValue(from.m_others.at(v.index));
        else
            m_cells.append(v);
    }
}

void ResultRows::append(const ResultRows &rows)
{
    if (isEmpty()) {
        *this = rows;
        return;
    }
    const ResultRows from = rows; // shares the lists, also when it is this one
    const qsizetype cellBase = m_cells.size(), textBase = m_texts.size(), otherBase = m_others.size();
    const quint64 bytesBase = quint64(m_bytes.size()) << kAsciiSizeBits;
    // Past the limit the shifted offsets might not fit, so the rows go one by one and `addAscii`
    // decides for each text.
    if (quint64(m_bytes.size()) + quint64(from.m_bytes.size()) >= kAsciiBytesLimit) {
        for (const Row &row : from)
            append(row);
        return;
    }
    m_bytes.append(from.m_bytes);
    m_texts.append(from.m_texts);
    m_others.append(from.m_others);
    m_starts.reserve(m_starts.size() + from.m_starts.size());
    for (const qsizetype start : from.m_starts)
        m_starts.append(cellBase + start);
    m_cells.reserve(m_cells.size() + from.m_cells.size());
    for (Cell v : from.m_cells) {
        if (v.kind == Kind::Text)
            v.index += textBase;
        else if (v.kind == Kind::Ascii)
            v.bytes += bytesBase;
        else if (v.kind == Kind::Other)
            v.index += otherBase;
        m_cells.append(v);
    }
}

bool ResultRows::operator==(const ResultRows &other) const
{
    if (size() != other.size())
        return false;
    for (qsizetype r = 0; r < size(); ++r) {
        const qsizetype n = rowSize(r);
        if (n != other.rowSize(r))
            return false;
        for (qsizetype c = 0; c < n; ++c) {
            // Compares values, not cells, so a text held as ASCII equals the same text held as a
            // QString.
            if (value(r, c) != other.value(r, c))
                return false;
        }
    }
    return true;
}

// Each entry of `order` is an existing row number. Only cells are copied, and the side lists stay
// put, so their indexes remain valid.
void ResultRows::reorder(const QList<qsizetype> &order)
{
    QList<Cell> cells;
    cells.reserve(m_cells.size());
    QList<qsizetype> starts;
    starts.reserve(order.size());
    for (const qsizetype r : order) {
        starts.append(cells.size());
        const qsizetype first = m_starts.at(r);
        const qsizetype n = rowSize(r);
        for (qsizetype c = 0; c < n; ++c)
            cells.append(m_cells.at(first + c));
    }
    m_cells = std::move(cells);
    m_starts = std::move(starts);
}

void ResultRows::truncateRows(qsizetype columns)
{
    // The cells only move towards the front, so they are moved in place.
    const qsizetype rows = size();
    Cell *cells = m_cells.data();
    qsizetype to = 0;
    for (qsizetype r = 0; r < rows; ++r) {
        const qsizetype first = m_starts.at(r);
        // The size is taken before this row's start is overwritten, and the next start is still
        // the old one. Cut to two columns, rows of 3 and 2 cells go from starts 0 and 3 to 0 and
        // 2.
        const qsizetype n = qMin(rowSize(r), columns);
        m_starts[r] = to;
        for (qsizetype c = 0; c < n; ++c)
            cells[to++] = cells[first + c];
    }
    // Shrinking waits until the end because the last row's size is measured against the old cell
    // count.
    m_cells.resize(to);
}

} // namespace trellant
