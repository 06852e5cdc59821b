#pragma once
// The statement-level reading of fixed-format COBOL: what the per-line rules
// of Scanner.h cannot see. Statements over several lines, continued
// literals and words, CICS LINK and XCTL, and CALLs through a data name
// resolved to the literals the data name can hold, with the copybooks a
// program includes read in place. Bytes in, records out; Qt Core only.
//
//   SourceTokenizer   physical lines -> tokens (the reference format)
//   LineShape         where a line's blanks, separators and words stand, as bits
//   StatementReader   tokens of a program and its copybooks -> ProgramReferences
//   CopybookSource    where the text of an included copybook comes from
//                     (CatalogueCopybooks: files by name; TextCopybooks: bytes)
//
// Nothing here fails on what it reads: any byte sequence gives some tokens
// and some records, and what cannot be read as a statement is passed over.
#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/CallResolver.h"
#include "analysis/LineReader.h"

namespace trellant {

// Calls onLine(std::string_view) for every line of `text`, split as
// LineReader splits a file: at LF, CR LF or a lone CR (the line end is not
// part of the line), a Ctrl-Z byte ends the text, a last line without a
// line end counts, and an empty text has no lines.
template <class OnLine>
void ForEachLineOfText(std::string_view text, OnLine &&onLine)
{
    const char *p = text.data();
    const char *const end = p + text.size();
    const char *lineStart = p;
    while (p < end) {
        p = bytescan::findAnyOf3(p, end, '\n', '\r', 26);
        if (p == end)
            break;
        if (*p == 26) {
            if (p > lineStart)
                onLine(std::string_view(lineStart, std::size_t(p - lineStart)));
            return;
        }
        onLine(std::string_view(lineStart, std::size_t(p - lineStart)));
        if (*p == '\r' && p + 1 < end && p[1] == '\n')
            ++p;
        lineStart = ++p;
    }
    if (lineStart < end)
        onLine(std::string_view(lineStart, std::size_t(end - lineStart)));
}

// One token of the source. `text` is valid only while the sink handles it.
struct SourceToken {
    enum class Kind : unsigned char {
        Word, // any run of characters that is not a literal or a separator (names, numbers, keywords, `==`)
        Literal, // '...' or "..."
        Period, // a period followed by a blank or standing last on the line
        OpenParen,
        CloseParen,
    };
    Kind kind = Kind::Word;
    // For a literal: false when a prefix stands before the quote (X'C1',
    // N'..', Z'..'), so that only plain literals are taken as names.
    bool plain = true;
    // Word: upper case (a to z only; other bytes as they are). Literal: the
    // characters between the quotes, a doubled quote read as one, the parts
    // of a continued literal joined. Empty for the separators.
    std::string_view text;
    qint64 line = 0; // 1-based line of the source the token begins on
};

// Where the bytes of one line's text (columns 8 to 72) stand, one bit a
// column for columns 8 to 71 (bit 0 is column 8): found sixteen bytes at a
// time, so that a line is read by its tokens rather than byte by byte.
// Column 72, past the 64 bits, is read byte by byte when it holds text.
struct LineShape {
    std::uint64_t blank = ~std::uint64_t(0); // bytes up to 32 (blank, tab, ...), and past the text
    std::uint64_t lower = 0; // a to z
    std::uint64_t skipped = 0; // commas and semicolons: separators, no tokens
    std::uint64_t parens = 0;
    std::uint64_t periods = 0; // period tokens: a period a blank or the end follows
    std::uint64_t quotes = 0;
    std::uint64_t comments = 0; // where `*>` begins
    std::uint64_t separators = ~std::uint64_t(0); // all of the above but `lower`: what ends a word
    std::uint64_t starts = 0; // where words begin (outside literals; inside one, bits mean nothing)
    std::uint64_t initials = 0; // words beginning C, M, E, S or V (either case): where keywords may stand
    bool column72 = false; // column 72 holds a nonblank byte

    static LineShape of(std::string_view text);
};

class TokenSink {
public:
    virtual void token(const SourceToken &token) = 0;
    // Offered each code line that is not a continuation line, its text
    // (columns 8 to 72) and its shape, once the tokens before it are handed
    // on. A sink that can tell that the line's tokens would change nothing
    // but what it has just done itself returns true, and is handed none of
    // them; the line's last word is still held for a continuation line, and
    // handed on only if one goes on with it (then as the joined word).
    virtual bool passOver(std::string_view /*text*/, const LineShape & /*shape*/) { return false; }

protected:
    ~TokenSink() = default;
};

// What a copybook source hands its lines to.
class LineSink {
public:
    virtual void addLine(std::string_view line) = 0;

protected:
    ~LineSink() = default;
};

// Reads fixed-format (reference format) COBOL line by line into tokens:
// - columns 1 to 6 (sequence area) and 73 on (identification area) are not
//   read; column 7 is the indicator, columns 8 to 72 the text;
// - a line of 7 bytes or fewer (no text), or whose text is blank, is a
//   blank line;
// - `*` or `/` in column 7 makes a comment line; `D` or `d` a debugging
//   line, read as code; `-` a continuation line; any other byte there is
//   read as a blank indicator;
// - blank and comment lines may stand between a continued line and its
//   continuation line;
// - a literal not closed on its line and followed by a continuation line
//   runs to column 72 inclusive (a shorter line is taken as padded with
//   blanks to column 72, as the line was on the host) and goes on after
//   the first quotation mark of the continuation line's text; a literal not
//   closed and not continued ends with its line;
// - a word that ends its line and is followed by a continuation line goes
//   on with the first nonblank character of that line's text;
// - `*>` outside a literal ends the line's text (a floating comment);
// - literals take either quotation mark, a doubled quotation mark inside
//   one stands for one; a word of one or two letters directly before the
//   quote is its prefix (X'C1', NX'..');
// - separators: blanks, commas and semicolons (always, so `A,B` is two
//   words), parentheses, and a period followed by a blank or ending the
//   text (`1.5` and `A.B` stay words). Tabs, and every other byte below
//   32, count as blanks: column positions are byte positions, a tab is not
//   expanded.
// Memory: two strings that keep their capacity; a token's text is a view
// of them or of the line. A line is read by its shape (LineShape), token by
// token; the plain reading (setPlain) reads it byte by byte and gives the
// same tokens.
class SourceTokenizer final : public LineSink {
public:
    explicit SourceTokenizer(TokenSink &sink) : m_sink(sink) { }

    // A new source: the next line is line 1.
    void reset();
    // The next physical line, without its line end.
    void addLine(std::string_view line) override;
    // The source has ended: hands on the token still held back for a
    // continuation line.
    void finish();
    qint64 lineCount() const { return m_line; }

    // Reads every line byte by byte and offers none to passOver: the plain
    // reading, which the reading by line shapes must match (for tests).
    void setPlain(bool on) { m_plain = on; }

    // Where the word that begins at text[i] ends; `lower` set when it holds
    // a lower-case letter.
    static std::size_t wordEnd(std::string_view text, std::size_t i, bool &lower);
    // Appends a word, upper-cased (a to z) when `lower`.
    static void appendWord(std::string_view word, bool lower, std::string &out);

private:
    enum class Held : unsigned char { None, Word, Literal, OpenLiteral };
    // Goes on with a held word or literal in a continuation line; returns
    // where the rest of the line is to be read, or npos when nothing is.
    std::size_t goOn(std::string_view text, std::size_t i);
    // The tokens from text[i] on: by the shape, or byte by byte without one.
    void tokenize(std::string_view text, std::size_t i, const LineShape &shape);
    void tokenizePlain(std::string_view text, std::size_t i);
    // Reads a literal from just after its opening quotation mark; returns
    // where the next token begins (the end of the text when none does).
    std::size_t literal(std::string_view text, std::size_t i, char quote, bool plain, const LineShape *shape);
    // Hands on a word, or holds it when it ends the line.
    void word(std::string_view text, std::size_t begin, std::size_t end, bool lower, std::size_t next);
    // Appends a literal's characters up to its closing quotation mark and
    // returns what follows that mark, or npos when the text ends first.
    static std::size_t literalBody(std::string_view text, std::size_t i, char quote, std::string &out);
    // The next nonblank position from i, or npos when only blanks or a
    // floating comment follow: then the token before is the line's last.
    static std::size_t afterToken(std::string_view text, std::size_t i);
    static std::size_t afterToken(std::string_view text, std::size_t i, const LineShape &shape);
    void emitToken(SourceToken::Kind kind, bool plain, std::string_view text);
    void flushHeld();
    void emitSeparator(SourceToken::Kind kind);
    void holdLastWord(std::string_view text, const LineShape &shape);

    TokenSink &m_sink;
    qint64 m_line = 0;
    // The last word or literal read, held back until the next token or the
    // next code line says whether it goes on.
    std::string m_held;
    std::string m_cur; // a lower-case word, upper-cased
    Held m_heldKind = Held::None;
    bool m_heldPlain = true;
    char m_heldQuote = '\'';
    std::size_t m_heldPad = 0; // blanks from the end of the held open literal's line to column 72
    qint64 m_heldLine = 0;
    bool m_heldSeen = false; // the held word stands on a line the sink passed over
    bool m_plain = false;
};

// Where the text of an included copybook comes from. A copybook nested in
// another is asked for while the outer one is still being read, so an
// implementation must not share one open reader between the two.
class CopybookSource {
public:
    enum class Result {
        Read,
        NotFound, // not in the catalogue: the include is recorded, nothing is read
        Unreadable, // listed, but gone or unreadable; `error` names the file and why
    };
    virtual ~CopybookSource() = default;
    // Hands every line of the copybook named `name` (upper case, as
    // written in the COPY statement) to `into`.
    virtual Result read(const QString &name, LineSink &into, QString &error) = 0;
};

// Copybook texts that one thread reads anyway and the statement reading of
// any thread includes: each line cut after column 72 and ended by LF, as
// CatalogueCopybooks::AppendLine makes them, kept up to maxBytes in all.
// Safe for any number of threads.
class SharedCopybookTexts {
public:
    explicit SharedCopybookTexts(std::size_t maxBytes) : m_maxBytes(maxBytes) { }
    // Keeps `text` under `name` (upper case) while the bound allows.
    bool keep(const QString &name, QByteArray text);
    // The text kept under `name`, or a null QByteArray.
    QByteArray find(const QString &name) const;
    std::size_t bytes() const;
    std::size_t maxBytes() const { return m_maxBytes; }

private:
    mutable std::mutex m_mutex;
    QHash<QString, QByteArray> m_texts;
    std::size_t m_bytes = 0;
    const std::size_t m_maxBytes;
};

// Copybooks on disk, found by name in a catalogue of upper-case member name
// -> path (the names the copybook catalogue stores), read with LineReader
// (one per nesting depth, kept for the next copybook at that depth).
//
// A copybook is included by many programs, so what the reading needs of it
// (each line up to column 72) is kept in memory after the first read, up to
// `cacheBytes` in all; the copybooks least recently read go first when it
// is full, and a copybook of more than a sixteenth of it is read from disk
// each time. A file changed on disk during the life of the object is seen
// as it was when first read. Not for two threads at once.
class CatalogueCopybooks final : public CopybookSource {
public:
    static constexpr std::size_t kDefaultCacheBytes = std::size_t(32) << 20;

    // `shared`, when given, is asked first; it is not owned.
    explicit CatalogueCopybooks(QHash<QString, QString> nameToPath, std::size_t cacheBytes = kDefaultCacheBytes,
                                const SharedCopybookTexts *shared = nullptr);
    ~CatalogueCopybooks() override;
    Result read(const QString &name, LineSink &into, QString &error) override;

    // Keeps the text of a catalogued copybook that the caller reads anyway
    // (the rebuild reads every copybook in its catalogue phase), so that the
    // programs that include it need not read it from disk: AppendLine each
    // line of the file to a text, then keep it under the copybook's name.
    static void AppendLine(QByteArray &text, std::string_view line);
    void keep(const QString &name, QByteArray text);

    // A flag another thread may raise to end the read of a copybook in
    // hand between two chunks (LineReader::setStopFlag); not owned.
    void setStopFlag(const std::atomic<bool> *stop) { m_stop = stop; }

    // Bytes held and copybooks read from disk, for tests and benchmarks.
    std::size_t cachedBytes() const { return m_cachedBytes; }
    qint64 diskReads() const { return m_diskReads; }

private:
    struct Cached {
        QByteArray text; // the lines, each cut after column 72 and ended by LF
        std::list<QString>::iterator use;
    };
    void remember(const QString &name, QByteArray text);

    QHash<QString, QString> m_paths;
    const SharedCopybookTexts *m_shared;
    const std::atomic<bool> *m_stop = nullptr;
    std::vector<std::unique_ptr<LineReader>> m_readers;
    std::size_t m_depth = 0;
    std::size_t m_cacheBytes;
    std::size_t m_cachedBytes = 0;
    QHash<QString, Cached> m_cache;
    std::list<QString> m_uses; // most recently read first
    qint64 m_diskReads = 0;
};

// Copybooks held in memory as name (upper case) -> bytes.
class TextCopybooks final : public CopybookSource {
public:
    explicit TextCopybooks(QHash<QString, QByteArray> nameToText) : m_texts(std::move(nameToText)) { }
    Result read(const QString &name, LineSink &into, QString &error) override;

private:
    QHash<QString, QByteArray> m_texts;
};

// Reads one program at a time, statement by statement, with its copybooks
// read in place where they are included, and gives its includes and calls
// (CallResolver.h). Statements read:
// - COPY name [OF|IN library] [SUPPRESS] [REPLACING ... up to the period
//   that ends the statement, `==pseudo-text==` passed over], name a word or
//   a literal: an include 'COPY'. REPLACING is not applied to the text.
// - EXEC SQL INCLUDE name END-EXEC: an include 'EXEC SQL'.
// - CALL literal | data-name (whatever follows): a call 'CALL'.
// - EXEC CICS LINK|XCTL ... PROGRAM(literal | data-name) ... END-EXEC, the
//   options in any order: a call 'LINK' or 'XCTL'.
// - For data names: `level name ... VALUE [IS] literal` (an entry that
//   begins a sentence with a level number), `88 condition VALUE[S]
//   [IS|ARE] literal ...` under the last data item of level 01-49 or 77,
//   `MOVE literal TO receiver ...` and `SET condition ... TO TRUE`.
// Data names lose their qualification (OF/IN ...) and subscripts. Any
// statement may run over any number of lines and hold comment lines. The
// text of an EXEC ... END-EXEC is not read as COBOL statements.
//
// Includes are followed through the CopybookSource, nested, each copybook
// read where its first COPY in the program stands. A copybook is read once a
// program: an include of a copybook the program has already read (or is
// reading: a cycle) is recorded but not read again, so each statement of a
// copybook is recorded once, with the copybook that holds it, and the rows
// stay linear in the text read however the copybooks include each other.
// Read again from the state its first reading began in, a copybook that
// began and ended between statements or inside a data entry leaves the state
// that reading left; otherwise it leaves the state as it was. Limits against
// a catalogue built to explode: nesting stops at kMaxCopyDepth and a program
// reads at most kMaxCopybookReads copybooks; an include left unread that
// way is still recorded, and `problems` says so (once a program).
//
// Speed: a line with no literal and no keyword of these statements, between
// statements or inside a data entry, is passed over whole by its shape; a
// copybook all of whose lines were passed over is not read again when it is
// included again from the same state (its text is taken as unchanged for
// the life of the reader). Give the reader the copybook texts the caller
// reads anyway (CatalogueCopybooks::keep) and no copybook is read twice.
//
// Use: beginProgram, addLine for each physical line (a caller that already
// reads the program line by line feeds the same lines), endProgram. Or
// readText / readFile. One reader serves any number of programs in turn.
// Not for two threads at once; readers with copybook sources of their own
// may read in as many threads.
class StatementReader final : private TokenSink {
public:
    static constexpr int kMaxCopyDepth = 50;
    static constexpr int kMaxCopybookReads = 10000;

    // `copybooks` may be null: includes are then recorded and never read.
    // It is not owned and must outlive the reader.
    explicit StatementReader(CopybookSource *copybooks = nullptr);
    ~StatementReader();
    StatementReader(const StatementReader &) = delete;
    StatementReader &operator=(const StatementReader &) = delete;

    void beginProgram(const QString &program);
    void addLine(std::string_view line);
    ProgramReferences endProgram();

    ProgramReferences readText(const QString &program, std::string_view text);
    // Reads the file at `path` through `reader`. On a status other than
    // Done, `out` holds what was read before (reader.error() says why).
    LineReader::Status readFile(LineReader &reader, const QString &path, const QString &program,
                                ProgramReferences &out);

    // Reads every line byte by byte, token by token, and every copybook
    // again at each include: the plain reading. The records are the same as
    // by default (see Speed above): the tests hold the two against each other.
    void setPlainReading(bool on);

private:
    void token(const SourceToken &t) override;
    bool passOver(std::string_view text, const LineShape &shape) override;
    void statementToken(const SourceToken &t);
    bool copyToken(const SourceToken &t);
    void execToken(const SourceToken &t);
    void dataToken(const SourceToken &t);
    // A receiver of MOVE (names null) or a condition of SET (appended to
    // names, each ended by a NUL); false when the token ends the list.
    bool receiverToken(const SourceToken &t, std::string *names);
    void endCopy();
    void include(std::string name, IncludeType type, const StatementPlace &place);
    StatementPlace placeOf(qint64 line) const;

    enum class State : unsigned char {
        Idle,
        CallTarget,
        MoveSource,
        MoveTo,
        MoveReceivers,
        SetNames,
        SetTo,
        DataName,
        DataClauses,
        DataValue,
        Exec,
        CommentEntry, // the free text after AUTHOR., REMARKS. and the like
    };
    enum class Exec : unsigned char { Kind, Sql, SqlInclude, Cics, CicsOptions, CicsProgram, CicsTarget, Body };
    enum class Copy : unsigned char { None, Name, AfterName, Library, Replacing };

    CopybookSource *m_copybooks;
    bool m_plain = false;
    CallResolver m_resolver;
    ProgramReferences m_out;
    QString m_program;
    SourceTokenizer m_tokenizer;
    // One tokenizer per copybook nesting depth, kept between programs.
    std::vector<std::unique_ptr<SourceTokenizer>> m_nested;
    struct Frame {
        std::string name;
        QString display; // the name as the records give it
        qint64 programLine; // of the outermost include
    };
    std::vector<Frame> m_frames; // the copybooks being read, outermost first
    int m_copybookReads = 0;
    // Copybooks all of whose lines were passed over, and the state their
    // reading left, by the state it began in: read again from that state,
    // they only set it. A copybook's text is taken as unchanged for the life
    // of the reader.
    struct QuietState {
        State state;
        bool sentenceStart;
        int entryLevel;
    };
    struct Quiet {
        QuietState from, to;
        bool entry; // it holds data entries: the last one's name and parent follow
        std::string entryName, parent;
    };
    QHash<QString, Quiet> m_quiet;
    // The copybooks this program has read (or is reading), and what their
    // first reading did to the state when it can be done again without them.
    struct Expanded {
        bool repeatable; // began and ended where m_quiet's copybooks do
        Quiet effect;
    };
    QHash<QString, Expanded> m_expanded;
    qint64 m_tokens = 0; // handed on by the tokenizers
    qint64 m_entries = 0; // data entries named by passOver()
    // Copybooks an include left unread at the limits, in the order met.
    QHash<QString, qsizetype> m_unread;

    State m_state = State::Idle;
    bool m_sentenceStart = true;
    int m_parens = 0; // depth inside the subscripts of a receiver or a CICS option
    bool m_skipQualifier = false; // the word after OF/IN is not a receiver
    std::string m_literal; // the literal of the MOVE being read
    std::string m_setNames; // the conditions of the SET being read, each ended by a NUL
    std::string m_entryName; // the data name of the entry being read
    int m_entryLevel = 0;
    std::string m_parent; // the last data item of level 01-49 or 77
    StatementPlace m_place; // of the verb of the statement being read

    Exec m_exec = Exec::Kind;
    CallType m_execCall = CallType::Link;
    bool m_execHasTarget = false;
    std::string m_execInclude; // the name of a pending EXEC SQL INCLUDE
    bool m_execHasInclude = false;

    Copy m_copy = Copy::None;
    bool m_copySentenceStart = true; // the COPY statement is not part of the text around it
    bool m_copyPseudo = false; // inside ==pseudo-text== of REPLACING
    std::string m_copyName;
    bool m_copyHasName = false;
    StatementPlace m_copyPlace;
};

} // namespace trellant
