#pragma once
// Fixed-format (reference format) COBOL read into tokens, line by line:
//
//   ForEachLineOfText  bytes -> physical lines, as LineReader splits a file
//   LineShape          where a line's blanks, separators and words stand, as bits
//   SourceTokenizer    physical lines -> tokens, handed to a TokenSink
//
// Nothing here fails on what it reads: any byte sequence gives some tokens.
#include <QtGlobal>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/ByteScan.h"

namespace trellant {

// The first and last columns of a line's text (8 and 72) as offsets in the
// line: columns 1 to 7 are the sequence area and the indicator, columns 73
// on the identification area.
inline constexpr std::size_t kCobolTextBegin = 7;
inline constexpr std::size_t kCobolTextEnd = 72;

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

// Bit helpers for LineShape's masks.
namespace shapebits {

inline int lowest(std::uint64_t bits)
{
#ifdef _MSC_VER
    unsigned long i;
    _BitScanForward64(&i, bits);
    return int(i);
#else
    return __builtin_ctzll(bits);
#endif
}

inline int highest(std::uint64_t bits)
{
#ifdef _MSC_VER
    unsigned long i;
    _BitScanReverse64(&i, bits);
    return int(i);
#else
    return 63 - __builtin_clzll(bits);
#endif
}

// The bits from position i on (none when i is 64 or more).
inline std::uint64_t from(std::size_t i)
{
    return i >= 64 ? 0 : ~std::uint64_t(0) << i;
}

} // namespace shapebits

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
    // Where the token begins in the text (columns 8 to 72, from 0) of its
    // line, and where it ends in the text of the line read when it is
    // handed on: npos when it ended on an earlier line (a token held for a
    // continuation line that did not come).
    std::size_t offset = 0;
    std::size_t end = std::string_view::npos;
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
    bool column72 = false; // column 72 holds a nonblank byte

    static LineShape of(std::string_view text);
    // The same found sixteen bytes at a time whatever the processor has, to
    // hold the wider way of() may take to it.
    static LineShape ofSixteenAtATime(std::string_view text);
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
    // While wantsLines(), handed the text of each code line that is not
    // blank, continuation lines included: after the tokens that ended
    // before the line, before those that end in it (and before passOver).
    virtual void lineText(std::string_view /*text*/, qint64 /*line*/) { }
    bool wantsLines() const { return m_wantsLines; }

protected:
    ~TokenSink() = default;
    bool m_wantsLines = false;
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
    // The text (columns 8 to 72) of the code line in hand: valid while the
    // line is read, when a token's `end` says it ends in it.
    std::string_view currentText() const { return m_text; }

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
    std::size_t literal(std::string_view text, std::size_t begin, std::size_t i, char quote, bool plain,
                        const LineShape *shape);
    // Hands on a word, or holds it when it ends the line.
    void word(std::string_view text, std::size_t begin, std::size_t end, bool lower, std::size_t next);
    // Appends a literal's characters up to its closing quotation mark and
    // returns what follows that mark, or npos when the text ends first.
    static std::size_t literalBody(std::string_view text, std::size_t i, char quote, std::string &out);
    // The next nonblank position from i, or npos when only blanks or a
    // floating comment follow: then the token before is the line's last.
    static std::size_t afterToken(std::string_view text, std::size_t i);
    static std::size_t afterToken(std::string_view text, std::size_t i, const LineShape &shape);
    void emitToken(SourceToken::Kind kind, bool plain, std::string_view text, std::size_t offset, std::size_t end);
    void flushHeld();
    void emitSeparator(SourceToken::Kind kind, std::size_t at);
    void holdLastWord(std::string_view text, const LineShape &shape);

    TokenSink &m_sink;
    qint64 m_line = 0;
    // The last word or literal read, held back until the next token or the
    // next code line says whether it goes on.
    std::string m_held;
    std::string m_cur; // a lower-case word, upper-cased
    std::string_view m_text; // of the line in hand
    Held m_heldKind = Held::None;
    bool m_heldPlain = true;
    char m_heldQuote = '\'';
    std::size_t m_heldPad = 0; // blanks from the end of the held open literal's line to column 72
    qint64 m_heldLine = 0;
    std::size_t m_heldOffset = 0;
    std::size_t m_heldEnd = std::string_view::npos; // set when the held token ends on the line in hand
    bool m_heldSeen = false; // the held word stands on a line the sink passed over
    bool m_plain = false;
};

} // namespace trellant
