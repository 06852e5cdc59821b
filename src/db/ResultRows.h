#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <iterator>

namespace trellant {

// The rows of a result held in full, each value as QSqlQuery::value() gives
// it. A view of a hundred thousand rows kept as one list of values per row
// cost an allocation for every row, a QVariant of 32 bytes for every value
// and, at the end, as long again to free them; here every value is a cell
// of 16 bytes in one list: a number in the cell itself, a text as the
// place of a text kept once, so that the rows sharing a name (one
// program's on each of its rows) share one text. An ASCII text, as nearly
// every name is, is kept as its bytes in one list of them, not as a
// QString of its own. The lists are Qt's, so a
// copy of the rows shares them until one side changes.
class ResultRows {
public:
    // One row, read through its rows; valid while they are not changed.
    class Row {
    public:
        qsizetype size() const { return m_rows ? m_rows->rowSize(m_row) : 0; }
        bool isEmpty() const { return size() == 0; }
        // The value of column `c` (an invalid QVariant past the row's end).
        QVariant at(qsizetype c) const { return value(c); }
        QVariant operator[](qsizetype c) const { return value(c); }
        QVariant value(qsizetype c) const { return m_rows ? m_rows->value(m_row, c) : QVariant(); }
        QVariant constFirst() const { return value(0); }
        QVariant first() const { return value(0); }
        QVariant constLast() const { return value(size() - 1); }
        QVariant last() const { return value(size() - 1); }
        QVariantList toList() const;
        operator QVariantList() const { return toList(); }
        // Where its cells are, for the readers that take them as they are.
        const ResultRows *rows() const { return m_rows; }
        qsizetype index() const { return m_row; }

    private:
        friend class ResultRows;
        Row(const ResultRows *rows, qsizetype row) : m_rows(rows), m_row(row) {}
        const ResultRows *m_rows = nullptr;
        qsizetype m_row = -1;
    };

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Row;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = Row;
        const_iterator() = default;
        Row operator*() const { return Row(m_rows, m_row); }
        const_iterator &operator++() { ++m_row; return *this; }
        const_iterator operator++(int) { const_iterator before = *this; ++m_row; return before; }
        const_iterator &operator--() { --m_row; return *this; }
        const_iterator &operator+=(qsizetype n) { m_row += n; return *this; }
        const_iterator operator+(qsizetype n) const { return const_iterator(m_rows, m_row + n); }
        qsizetype operator-(const const_iterator &o) const { return m_row - o.m_row; }
        bool operator==(const const_iterator &o) const { return m_row == o.m_row && m_rows == o.m_rows; }
        bool operator!=(const const_iterator &o) const { return !(*this == o); }

    private:
        friend class ResultRows;
        const_iterator(const ResultRows *rows, qsizetype row) : m_rows(rows), m_row(row) {}
        const ResultRows *m_rows = nullptr;
        qsizetype m_row = 0;
    };
    using iterator = const_iterator;

    ResultRows() = default;
    ResultRows(std::initializer_list<QVariantList> rows);
    explicit ResultRows(const QList<QVariantList> &rows);

    qsizetype size() const { return m_starts.size(); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return m_starts.isEmpty(); }
    void reserve(qsizetype rows) { m_starts.reserve(rows); }
    void clear() { *this = ResultRows(); }

    Row at(qsizetype r) const { return Row(this, r); }
    Row operator[](qsizetype r) const { return Row(this, r); }
    Row first() const { return Row(this, 0); }
    Row constFirst() const { return Row(this, 0); }
    Row last() const { return Row(this, size() - 1); }
    Row constLast() const { return Row(this, size() - 1); }
    // Row `r`, or an empty row where there is none.
    Row value(qsizetype r) const { return r >= 0 && r < size() ? Row(this, r) : Row(nullptr, -1); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    qsizetype rowSize(qsizetype r) const;
    QVariant value(qsizetype r, qsizetype c) const;

    void append(const QVariantList &row);
    void append(const Row &row);
    void append(const ResultRows &rows);
    ResultRows &operator<<(const QVariantList &row) { append(row); return *this; }
    ResultRows &operator<<(const Row &row) { append(row); return *this; }
    ResultRows &operator<<(const ResultRows &rows) { append(rows); return *this; }

    bool operator==(const ResultRows &other) const;
    bool operator!=(const ResultRows &other) const { return !(*this == other); }

    // A cell as it is kept, for the readers that write many rows (text,
    // CSV) and for the one that reads them from the database.
    enum class Kind : quint8 {
        Invalid, // QVariant()
        NullText, // NULL, as a null QString
        Int, // int
        LongLong, // qlonglong
        ULongLong, // qulonglong (a server's bigint that is not negative), its bits in `integer`
        Double,
        Text, // a QString, kept in the texts
        Ascii, // an ASCII text, kept in the bytes
        Other, // any other QVariant, kept as it is
    };
    struct Cell {
        union {
            qint64 integer;
            double real;
            qsizetype index; // into the texts or the others
            quint64 bytes; // an ASCII text's place in the bytes: its start, and its size in the low kAsciiSizeBits
        };
        Kind kind;
    };
    static constexpr int kAsciiSizeBits = 24;
    // Where the bytes end that a cell can point into.
    static constexpr quint64 kAsciiBytesLimit = quint64(1) << (64 - kAsciiSizeBits);
    const Cell &cell(qsizetype r, qsizetype c) const { return m_cells.at(m_starts.at(r) + c); }
    const QString &text(const Cell &c) const { return m_texts.at(c.index); }
    QLatin1StringView ascii(const Cell &c) const
    {
        return QLatin1StringView(m_bytes.constData() + (c.bytes >> kAsciiSizeBits),
                                 qsizetype(c.bytes & ((quint64(1) << kAsciiSizeBits) - 1)));
    }
    const QVariant &other(const Cell &c) const { return m_others.at(c.index); }

    // Whether `size` bytes at `bytes` are ASCII, which reads the same in
    // any decoder: what the readers keep with addAscii().
    static bool IsAscii(const char *bytes, qsizetype size)
    {
        unsigned char any = 0;
        for (qsizetype i = 0; i < size; ++i)
            any |= static_cast<unsigned char>(bytes[i]);
        return any < 0x80;
    }

    // Building a row a cell at a time: begin it, then add its cells.
    void beginRow() { m_starts.append(m_cells.size()); }
    void addInvalid() { addCell(Kind::Invalid, 0); }
    void addNullText() { addCell(Kind::NullText, 0); }
    void addInteger(qint64 n) { addCell(Kind::LongLong, n); }
    void addUnsigned(quint64 n) { addCell(Kind::ULongLong, qint64(n)); }
    void addDouble(double d);
    // Adds `text` and returns its cell, for a row that shares it.
    Cell addText(const QString &text);
    // Adds the text of `size` ASCII bytes at `bytes` and returns its cell.
    Cell addAscii(const char *bytes, qsizetype size);
    // A cell of these rows once more.
    void addCell(const Cell &cell) { m_cells.append(cell); }
    void addValue(const QVariant &v);

    // The rows put in the order `order` gives (each row's index once).
    void reorder(const QList<qsizetype> &order);
    // Every row cut to its first `columns` cells.
    void truncateRows(qsizetype columns);

private:
    void addCell(Kind kind, qint64 payload);

    QList<Cell> m_cells;
    QList<qsizetype> m_starts; // each row's first cell
    QList<QString> m_texts;
    QByteArray m_bytes;
    QList<QVariant> m_others;
};

} // namespace trellant
