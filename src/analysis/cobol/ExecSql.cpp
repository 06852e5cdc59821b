// EXEC SQL ... END-EXEC:
// - INCLUDE name: an include 'EXEC SQL', the copybook read in place at
//   END-EXEC;
// - SELECT, DECLARE cursor CURSOR FOR SELECT, INSERT, UPDATE, DELETE, MERGE
//   (a WITH before any of them): the tables each reads or writes
//   (SqlTables), read from the block's text at END-EXEC;
// - PREPARE ... FROM :x and EXECUTE IMMEDIATE :x: dynamic SQL, whose
//   tables the text does not say; from a literal, the literal's statement
//   read as any other.
// Every EXEC SQL block's text is kept when asked.
#include <unordered_set>

#include "analysis/cobol/Recogniser.h"
#include "analysis/cobol/Words.h"

namespace trellant {
namespace cobol {

namespace {

// The words that may stand between a cursor's name and CURSOR; sorted.
constexpr std::array<std::string_view, 5> kCursorAttributes {"ASENSITIVE", "INSENSITIVE", "NO", "SCROLL", "SENSITIVE"};
static_assert(isSorted(kCursorAttributes), "the words are searched by halves");

using sv = std::string_view;

// The tokens of SQL text as the block holds it (columns 8 to 72, lines
// joined by LF): words, literals, parentheses and commas; blanks,
// semicolons and comments (`--`, `/* */`, `*>`) between them.
class SqlLexer {
public:
    enum class Kind : unsigned char { Word, Literal, Open, Close, Comma, End };
    explicit SqlLexer(sv text) : m_s(text) { }

    Kind next(sv &text)
    {
        for (;;) {
            while (m_i < m_s.size() && (static_cast<unsigned char>(m_s[m_i]) <= ' ' || m_s[m_i] == ';'))
                ++m_i;
            if (m_i >= m_s.size())
                return Kind::End;
            const char c = m_s[m_i];
            if ((c == '-' && at(1) == '-') || (c == '*' && at(1) == '>')) {
                skipTo('\n', 1);
                continue;
            }
            if (c == '/' && at(1) == '*') {
                const std::size_t e = m_s.find("*/", m_i + 2);
                m_i = e == sv::npos ? m_s.size() : e + 2;
                continue;
            }
            const std::size_t b = m_i;
            switch (c) {
            case '(': ++m_i; return Kind::Open;
            case ')': ++m_i; return Kind::Close;
            case ',': ++m_i; return Kind::Comma;
            case '\'':
                literal();
                text = m_s.substr(b, m_i - b);
                return Kind::Literal;
            default: break;
            }
            while (m_i < m_s.size()) {
                const char w = m_s[m_i];
                if (static_cast<unsigned char>(w) <= ' ' || w == '(' || w == ')' || w == ',' || w == ';' || w == '\'')
                    break;
                if (w == '"') // a delimited identifier: part of the word
                    skipTo('"', 1);
                else
                    ++m_i;
            }
            text = m_s.substr(b, m_i - b);
            return Kind::Word;
        }
    }

private:
    char at(std::size_t k) const { return m_i + k < m_s.size() ? m_s[m_i + k] : '\0'; }
    // Moves to just past the next `c` from m_i + from on, or to the end.
    void skipTo(char c, std::size_t from)
    {
        const std::size_t e = m_i + from < m_s.size() ? m_s.find(c, m_i + from) : sv::npos;
        m_i = e == sv::npos ? m_s.size() : e + 1;
    }
    // A literal, '' inside it read as one quote; one that a line ends goes
    // on after the first quote of a later line (a continuation line).
    void literal()
    {
        ++m_i;
        while (m_i < m_s.size()) {
            const char c = m_s[m_i++];
            if (c == '\n') {
                skipTo('\'', 0);
            } else if (c == '\'') {
                if (at(0) != '\'')
                    return;
                ++m_i;
            }
        }
    }

    sv m_s;
    std::size_t m_i = 0;
};

// Words that are never a table's name or its correlation name.
constexpr std::array<sv, 44> kReserved {"AS",     "BY",      "CROSS",     "CURRENT", "DELETE",    "ELSE",     "END",
                                        "EXCEPT", "FETCH",   "FOR",       "FROM",    "FULL",      "GROUP",    "HAVING",
                                        "INNER",  "INSERT",  "INTERSECT", "INTO",    "ISOLATION", "JOIN",     "LEFT",
                                        "LIMIT",  "MERGE",   "NATURAL",   "OFFSET",  "ON",        "OPTIMIZE", "ORDER",
                                        "OUTER",  "QUERYNO", "RECURSIVE", "RIGHT",   "SELECT",    "SET",      "SKIP",
                                        "THEN",   "UNION",   "UPDATE",    "USING",   "VALUES",    "WHEN",     "WHERE",
                                        "WITH",   "WITHOUT"};
// Words that end a FROM clause's list of tables.
constexpr std::array<sv, 17> kClauseEnd {"EXCEPT", "FETCH",  "FOR",      "GROUP", "HAVING",  "INTERSECT",
                                         "LIMIT",  "OFFSET", "OPTIMIZE", "ORDER", "QUERYNO", "SELECT",
                                         "SET",    "UNION",  "VALUES",   "WHERE", "WITH"};
// Words after FROM or JOIN that begin a table expression in parentheses.
constexpr std::array<sv, 7> kTableExpression {"FINAL", "LATERAL", "NEW", "OLD", "TABLE", "UNNEST", "XMLTABLE"};
static_assert(isSorted(kReserved) && isSorted(kClauseEnd) && isSorted(kTableExpression),
              "the word lists are searched by halves");

enum class Verb : unsigned char { None, Select, Declare, Insert, Update, Delete, Merge, With, Prepare, Execute };

Verb verbOf(sv upper)
{
    static constexpr std::pair<sv, Verb> verbs[] {{"SELECT", Verb::Select},  {"DECLARE", Verb::Declare},
                                                  {"INSERT", Verb::Insert},  {"UPDATE", Verb::Update},
                                                  {"DELETE", Verb::Delete},  {"MERGE", Verb::Merge},
                                                  {"WITH", Verb::With},      {"PREPARE", Verb::Prepare},
                                                  {"EXECUTE", Verb::Execute}};
    for (const auto &[w, v] : verbs) {
        if (w == upper)
            return v;
    }
    return Verb::None;
}

sv verbText(Verb v)
{
    switch (v) {
    case Verb::Declare: return "DECLARE";
    case Verb::Insert: return "INSERT";
    case Verb::Update: return "UPDATE";
    case Verb::Delete: return "DELETE";
    case Verb::Merge: return "MERGE";
    case Verb::Prepare: return "PREPARE";
    case Verb::Execute: return "EXECUTE";
    default: return "SELECT";
    }
}

// The tables one SQL statement reads and writes, from its text: `read` for
// each table of a FROM list or a JOIN (subqueries and common table
// expressions included), the target of INSERT INTO (create), UPDATE
// (update), DELETE FROM (delete), MERGE INTO (update and create), and the
// source a MERGE names in USING (read). Not tables: host variables
// (`:name`), correlation names, the names WITH defines, SQLCA, and the
// words of a function's arguments (EXTRACT(YEAR FROM D)). One row for each
// table and operation, in the order first met. Time linear in the text;
// the nesting of parentheses is kept on a stack as deep as the text nests.
class SqlTables {
public:
    explicit SqlTables(Context &c) : m_c(c) { }

    void read(sv text)
    {
        SqlLexer lex(text);
        m_frames.assign(1, Frame {});
        m_frames[0].query = true;
        m_frames[0].first = false;
        sv w;
        int words = 0; // at the outer level
        for (SqlLexer::Kind k; (k = lex.next(w)) != SqlLexer::Kind::End;) {
            Frame &f = m_frames.back();
            const bool first = f.first;
            f.first = false;
            switch (k) {
            case SqlLexer::Kind::Open:
                if (f.st == St::Expect)
                    f.st = St::AfterTable; // a subquery or a table expression in the table's place
                if (first)
                    f.query = true; // ((SELECT ...))
                m_frames.push_back(Frame {});
                m_prev = Prev::None;
                continue;
            case SqlLexer::Kind::Close:
                if (m_frames.size() > 1)
                    m_frames.pop_back();
                m_prev = Prev::None;
                continue;
            case SqlLexer::Kind::Comma:
                if (f.fromClause)
                    expect(f, DataOperation::Read);
                m_prev = Prev::None;
                continue;
            case SqlLexer::Kind::Literal:
                if (m_verb == Verb::Prepare || m_verb == Verb::Execute) {
                    if (m_prev == Prev::Source)
                        dynamic(w);
                    return;
                }
                f.st = St::Idle;
                m_prev = Prev::None;
                continue;
            case SqlLexer::Kind::Word:
            case SqlLexer::Kind::End: break;
            }
            const sv u = upper(w);
            const bool outer = m_frames.size() == 1;
            if (outer && words++ == 0) {
                m_verb = verbOf(u);
                m_with = m_verb == Verb::With;
                if (m_verb == Verb::None)
                    return;
            }
            if (first && (u == "SELECT" || u == "WITH" || u == "VALUES"))
                f.query = true;
            switch (m_verb) {
            case Verb::Declare:
                // DECLARE ... TABLE, STATEMENT, VARIABLE: no table read. A
                // cursor's attributes may come before CURSOR: SCROLL, NO
                // SCROLL, [A]SENSITIVE [STATIC|DYNAMIC] SCROLL.
                if (outer && words == 3 && u != "CURSOR" && !isOneOf(kCursorAttributes, u))
                    return;
                break;
            case Verb::Prepare:
            case Verb::Execute:
                if (m_prev == Prev::Source) {
                    dynamic(w);
                    return;
                }
                if (m_verb == Verb::Execute && words == 2 && u != "IMMEDIATE")
                    return; // EXECUTE of a prepared statement: its PREPARE said it
                if (outer && (u == "IMMEDIATE" || u == "FROM"))
                    m_prev = Prev::Source;
                continue;
            default: break;
            }
            word(f, w, u, outer);
        }
        finish();
    }

private:
    enum class St : unsigned char { Idle, Expect, AfterTable, AfterAs, AfterCorrelation };
    enum class Prev : unsigned char { None, Insert, Merge, Delete, For, Source };
    struct Frame {
        St st = St::Idle;
        DataOperation op = DataOperation::Read;
        bool merge = false; // the target of MERGE INTO: update and create
        bool query = false; // a statement or a subquery: FROM and JOIN name tables here
        bool fromClause = false; // in a FROM clause: a comma begins the next table
        bool first = true; // no token read inside yet
    };

    sv upper(sv w)
    {
        m_upper.assign(w);
        for (char &ch : m_upper) {
            if (ch >= 'a' && ch <= 'z')
                ch = char(ch - 32);
        }
        return m_upper;
    }

    void expect(Frame &f, DataOperation op, bool merge = false)
    {
        f.st = St::Expect;
        f.op = op;
        f.merge = merge;
    }

    void word(Frame &f, sv w, sv u, bool outer)
    {
        const bool reserved = isOneOf(kReserved, u);
        if (f.st == St::Expect && !reserved) {
            if (isOneOf(kTableExpression, u))
                return; // FINAL TABLE (...): the parenthesis takes the table's place
            f.st = St::AfterTable;
            if (w[0] != ':')
                table(f, w);
            m_prev = Prev::None;
            return;
        }
        if ((f.st == St::AfterTable || f.st == St::AfterAs) && !reserved) {
            f.st = St::AfterCorrelation;
            return;
        }
        if (f.st == St::AfterTable && u == "AS") {
            f.st = St::AfterAs;
            return;
        }
        if (!reserved) {
            // Before the statement's verb, WITH names its tables.
            if (m_with && outer && m_verb == Verb::With)
                m_cte.insert(tableName(w));
            f.st = St::Idle;
            m_prev = Prev::None;
            return;
        }
        const Prev prev = m_prev;
        m_prev = Prev::None;
        f.st = St::Idle;
        if (outer && m_verb == Verb::With) {
            // The end of the WITH: the statement's own verb, which the rows take.
            const Verb v = verbOf(u);
            if (v != Verb::None && v != Verb::With && v != Verb::Declare)
                m_verb = v;
        }
        if (u == "FROM") {
            if (prev == Prev::Delete) {
                expect(f, DataOperation::Delete);
            } else if (f.query) {
                expect(f, DataOperation::Read);
                f.fromClause = true;
            }
        } else if (u == "JOIN") {
            if (f.query)
                expect(f, DataOperation::Read);
        } else if (u == "INTO") {
            if (prev == Prev::Insert)
                expect(f, DataOperation::Create);
            else if (prev == Prev::Merge)
                expect(f, DataOperation::Update, true);
        } else if (u == "UPDATE") {
            if (prev != Prev::For)
                expect(f, DataOperation::Update);
        } else if (u == "USING") {
            if (outer && m_verb == Verb::Merge)
                expect(f, DataOperation::Read);
        } else if (u == "DELETE") {
            m_prev = Prev::Delete;
        } else if (u == "INSERT") {
            m_prev = Prev::Insert;
        } else if (u == "MERGE") {
            m_prev = Prev::Merge;
        } else if (u == "FOR") {
            m_prev = Prev::For;
        }
        if (isOneOf(kClauseEnd, u))
            f.fromClause = false;
    }

    void table(const Frame &f, sv w)
    {
        const std::string &u = tableName(w);
        if (u == "SQLCA" || m_cte.count(u))
            return;
        if (f.merge) {
            add(DataOperation::Update, u);
            add(DataOperation::Create, u);
        } else {
            add(f.op, u);
        }
    }

    void add(DataOperation op, sv u)
    {
        std::string key(1, char('0' + int(op)));
        key += u;
        if (m_seen.insert(key).second)
            m_rows.emplace_back(op, std::string(u));
    }

    void dynamic(sv w)
    {
        if (!w.empty() && w[0] == '\'') {
            // The statement is in the text after all: its own tables, read
            // as any statement's. One level deep: a literal inside it that
            // is run again would need its quotation marks doubled twice.
            if (m_nested)
                return;
            // Its text as the lexer read it: '' is one quotation mark, and
            // a line break goes on after the first quotation mark of the
            // continuation line.
            std::string inner;
            const sv body = w.substr(1, w.size() >= 2 && w.back() == '\'' ? w.size() - 2 : w.size() - 1);
            for (std::size_t i = 0; i < body.size(); ++i) {
                if (body[i] == '\n') {
                    const std::size_t q = body.find('\'', i + 1);
                    if (q == sv::npos)
                        break;
                    i = q;
                    continue;
                }
                inner += body[i];
                if (body[i] == '\'' && i + 1 < body.size() && body[i + 1] == '\'')
                    ++i;
            }
            SqlTables nested(m_c);
            nested.m_nested = true;
            nested.read(inner);
            return;
        }
        if (!w.empty() && w[0] == ':')
            w.remove_prefix(1);
        m_c.resolver.addData(DataKind::Table, DataOperation::Unresolved, verbText(m_verb), upper(w),
                             CallResolver::Name::Unknown, m_c.execPlace);
    }

    // A table's name as it is stored: a delimited part ("...") without its
    // quotation marks, "" inside it read as one, and upper-cased like
    // every name of the table (its case, which the database would keep,
    // is not told apart from the others').
    const std::string &tableName(sv w)
    {
        m_name.clear();
        bool delimited = false;
        for (std::size_t i = 0; i < w.size(); ++i) {
            const char ch = w[i];
            if (ch == '"') {
                if (delimited && i + 1 < w.size() && w[i + 1] == '"')
                    ++i;
                else {
                    delimited = !delimited;
                    continue;
                }
            }
            m_name += ch >= 'a' && ch <= 'z' ? char(ch - 32) : ch;
        }
        return m_name;
    }

    void finish()
    {
        const sv verb = verbText(m_verb);
        for (const auto &[op, name] : m_rows)
            m_c.resolver.addData(DataKind::Table, op, verb, name, CallResolver::Name::Literal, m_c.execPlace);
    }

    Context &m_c;
    std::vector<Frame> m_frames;
    Verb m_verb = Verb::None;
    bool m_with = false;
    bool m_nested = false; // reading the text of a literal that PREPARE or EXECUTE IMMEDIATE runs
    Prev m_prev = Prev::None;
    std::string m_upper, m_name;
    std::unordered_set<std::string> m_cte, m_seen;
    std::vector<std::pair<DataOperation, std::string>> m_rows;
};

class ExecSql final : public Recogniser {
public:
    std::vector<Keyword> keywords() const override { return {{"EXEC SQL", Keyword::Kind::Exec}}; }

    void reset() override { m_hasInclude = false; }

    void begin(const SourceToken &, const Keyword &, Context &) override
    {
        m_state = State::Verb;
        m_hasInclude = false;
        m_tables = false;
    }

    Step token(const SourceToken &t, Context &) override
    {
        switch (m_state) {
        case State::Verb:
            m_state = isWord(t, "INCLUDE") ? State::Name : State::Body;
            // The rest is read from the text at END-EXEC: no token of it matters.
            m_tables = t.kind == SourceToken::Kind::Word && verbOf(t.text) != Verb::None;
            break;
        case State::Name:
            if (t.kind == SourceToken::Kind::Word || t.kind == SourceToken::Kind::Literal) {
                m_include = nameText(t.text);
                m_hasInclude = true;
            }
            m_state = State::Body;
            break;
        case State::Body: break;
        }
        return Step::Take;
    }

    bool quiet() const override { return m_state == State::Body; }

    void execEnd(std::string_view text, Context &c) override
    {
        if (c.execTexts)
            c.execTexts->push_back(
                {QStringLiteral("SQL"), c.execPlace, QByteArray(text.data(), qsizetype(text.size()))});
        if (m_tables) {
            m_tables = false;
            SqlTables(c).read(text);
        }
        if (m_hasInclude) {
            // Last: the copybook read here may hold EXEC SQL blocks of its own.
            m_hasInclude = false;
            c.driver.include(std::move(m_include), IncludeType::ExecSql, c.execPlace);
        }
    }

private:
    enum class State : unsigned char { Verb, Name, Body };
    State m_state = State::Verb;
    bool m_hasInclude = false;
    bool m_tables = false; // a statement whose tables the text says
    std::string m_include; // the name of a pending EXEC SQL INCLUDE
};

} // namespace

std::unique_ptr<Recogniser> MakeExecSql()
{
    return std::make_unique<ExecSql>();
}

} // namespace cobol
} // namespace trellant
