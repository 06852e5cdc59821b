#pragma once
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/PendingRows.h"

struct sqlite3;
struct sqlite3_stmt;

namespace trellant {

class Database;

// One value of a row as it is handed to the writer: a text (held by the
// caller until row() returns), an integer, or a NULL of either. Made for
// every value of every row, so it is two words and builds nothing.
class RowValue {
public:
    enum class Kind : unsigned char { Text, Integer, NullText, NullInteger };
    RowValue(const QString &text) : m_kind(text.isNull() ? Kind::NullText : Kind::Text), m_text(&text) {}
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
    RowValue(T integer) : m_kind(Kind::Integer), m_integer(qint64(integer))
    {
    }
    static RowValue nullText() { return RowValue(Kind::NullText); }
    static RowValue nullInteger() { return RowValue(Kind::NullInteger); }

    Kind kind() const { return m_kind; }
    const QString &text() const { return *m_text; }
    qint64 integer() const { return m_integer; }
    // As Qt's drivers take it: a NULL typed as its column.
    QVariant toVariant() const;

private:
    explicit RowValue(Kind kind) : m_kind(kind), m_integer(0) {}
    Kind m_kind;
    union {
        const QString *m_text;
        qint64 m_integer;
    };
};

// Writes the rows of a rebuild. Each insert is prepared once, on first use,
// on the connection's transaction, and its parameters are bound here beside
// the statement's text; every row counts towards the batch commit.
//
// On SQLite the statements run on the driver's own handle (Qt's binding of
// each value cost more than SQLite's insert of the row), and the rows of a
// table are held back and sent up to 64 in one statement; the connection
// has them written before each commit (PendingRows), so the commits hold
// the same rows as when each went alone.
//
// On a server (PostgreSQL) a row a statement would cost a network round trip
// each; there rows are sent in multi-row INSERTs of up to kBatchRows, in
// the order they were written. flush() sends what is pending; the pipeline
// calls it at the end of every phase (the server rebuilds in one
// transaction, so no commit point moves).
class RowWriter : private PendingRows {
public:
    explicit RowWriter(Database &db);
    ~RowWriter();
    RowWriter(const RowWriter &) = delete;
    RowWriter &operator=(const RowWriter &) = delete;

    // linecounter: one counted file; `type` is "program" or "copybook".
    void lineCount(const QString &file, qint64 total, qint64 code, qint64 comment, qint64 blank, const QString &type);
    // copytable: one catalogued copybook.
    void copybook(const QString &name);
    // coboltable: a COPY or EXEC SQL INCLUDE of a program; `type` is
    // "COPY" or "EXEC SQL".
    void include(const QString &program, const QString &copybook, qint64 line, const QString &type);
    // cobolsubs: a CALL of a program.
    void call(const QString &program, const QString &subroutine, qint64 line);
    // sourcefile: a listed file that could be read; `kind` is "program" or
    // "copybook".
    void sourceFile(const QString &name, const QString &path, const QString &kind, qint64 bytes);
    // copybookrefs: a COPY, EXEC SQL INCLUDE or CALL inside a copybook.
    void copybookRef(const QString &copybook, const QString &reference, qint64 line, const QString &type);

    // programcalls / programincludes: what the statement-level reading
    // found; `inCopybook` empty (stored as NULL) for the program's own text,
    // `literals` 0 (stored as NULL) on every row but a 'many' one.
    void programCall(const QString &program, const QString &target, qint64 line, const QString &callType,
                     const QString &resolvedBy, const QString &inCopybook, qint64 copybookLine, qint64 literals = 0);
    void programInclude(const QString &program, const QString &copybook, qint64 line, const QString &type,
                        const QString &inCopybook, qint64 copybookLine);
    // programdata: a resource a statement reads or writes, placed as
    // programCall's rows are.
    void programData(const QString &program, const QString &kind, const QString &resource, const QString &operation,
                     const QString &verb, const QString &resolvedBy, qint64 line, const QString &inCopybook,
                     qint64 copybookLine);

    // One row of any table of TableRegistry.h (its position in
    // tables::All()), the values in the order of its columns.
    void row(int table, std::initializer_list<RowValue> values);
    void row(int table, const QVariantList &values);

    // Sends what is held back. Rows still held when the writer ends are
    // dropped, as a rollback drops them.
    void flush();

    // The rows written so far to the table at that position of tables::All().
    qint64 rowsWritten(int table) const { return m_tables.at(std::size_t(table)).written; }

    static constexpr int kBatchRows = 250;
    // On SQLite rows go in statements of up to 2^kSqliteRowsOrder rows.
    static constexpr int kSqliteRowsOrder = 6;

private:
    // One value held back: a text is `size` bytes from `integer` in the
    // table's bytes.
    struct Cell {
        RowValue::Kind kind;
        qint64 integer;
        std::size_t size;
    };
    // The rows held back for one SQLite statement of many rows.
    struct Held {
        std::vector<Cell> cells; // row by row, column by column
        std::string bytes; // the texts as UTF-8
        std::vector<QString> texts; // the last text of each column, held
        std::vector<std::pair<std::size_t, std::size_t>> textAt; // where its bytes are
        void clear();
    };
    struct Table {
        QString name;
        QStringList parameters; // of the one-row statement, ":name", in the order of the table's columns
        QString insert; // the one-row statement, parameters by name
        QSqlQuery single = QSqlQuery();
        QSqlQuery batch = QSqlQuery(); // kBatchRows rows at a time
        QVariantList pending = QVariantList();
        std::vector<sqlite3_stmt *> native = {}; // on the SQLite handle: [k] inserts 2^k rows
        Held held = {};
        qint64 written = 0;
        int columns() const { return int(parameters.size()); }
    };
    // One row's values, in the order of `t.parameters`.
    struct Values {
        const RowValue *first, *last;
        const RowValue *begin() const { return first; }
        const RowValue *end() const { return last; }
        QVariantList list() const;
    };
    void write(Table &t, Values values);
    void send(Table &t);
    void keep(Table &t, Values values);
    sqlite3_stmt *statementOfRows(Table &t, int order);
    // SQLite's result code of the statement of 2^order rows from firstRow.
    int insertHeld(Table &t, std::size_t firstRow, int order, QString &error);
    // Names the 2^order rows from firstRow in the Error thrown; drops the held rows.
    [[noreturn]] void failHeld(Table &t, std::size_t firstRow, int order, const QString &error);
    QVariantList heldValues(const Table &t, std::size_t firstRow, std::size_t rows) const;
    void writeHeld(Table &t);
    void writePending() override;
    void dropPending() override;

    Database &m_db;
    bool m_batched;
    sqlite3 *m_sqlite = nullptr; // set when the connection is SQLite's
    std::vector<Table> m_tables; // in the order of tables::All()
};

} // namespace trellant
