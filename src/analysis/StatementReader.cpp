#include "analysis/StatementReader.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "analysis/Scanner.h"
#include "common/ByteScan.h"

namespace trellant {

namespace {

using sv = std::string_view;
using Kind = SourceToken::Kind;

// The first and last columns of the text (8 and 72) as offsets in a line.
constexpr std::size_t kTextBegin = 7;
constexpr std::size_t kTextEnd = 72;
constexpr std::size_t kTextWidth = kTextEnd - kTextBegin;

enum CharClass : unsigned char { Word, Lower, Blank, Quote, Open, Close, Separator, Dot, Star };

constexpr std::array<unsigned char, 256> makeClasses()
{
    std::array<unsigned char, 256> t {};
    for (int c = 0; c < 256; ++c)
        t[std::size_t(c)] = c <= ' ' ? Blank : (c >= 'a' && c <= 'z') ? Lower : Word;
    t[std::size_t('\'')] = Quote;
    t[std::size_t('"')] = Quote;
    t[std::size_t('(')] = Open;
    t[std::size_t(')')] = Close;
    t[std::size_t(',')] = Separator;
    t[std::size_t(';')] = Separator;
    t[std::size_t('.')] = Dot;
    t[std::size_t('*')] = Star;
    return t;
}
constexpr std::array<unsigned char, 256> kClass = makeClasses();

inline unsigned char classOf(char c)
{
    return kClass[static_cast<unsigned char>(c)];
}

// Whether text[i] begins (or goes on with) a word: a period only when a
// nonblank follows it, a star only when it does not begin `*>`.
inline bool isWordByte(sv text, std::size_t i)
{
    switch (classOf(text[i])) {
    case Word:
    case Lower: return true;
    case Dot: return i + 1 < text.size() && classOf(text[i + 1]) != Blank;
    case Star: return i + 1 >= text.size() || text[i + 1] != '>';
    default: return false;
    }
}

// A word directly before a quotation mark that makes a literal of another
// kind: X'..', N'..', G'..', Z'..', NX'..', BX'..' and the like.
bool isLiteralPrefix(sv word)
{
    if (word.empty() || word.size() > 2)
        return false;
    return std::all_of(word.begin(), word.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// A name from a literal or a word: trimmed, upper case.
std::string nameText(sv text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    std::string out(text.substr(b, e - b));
    for (char &c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    }
    return out;
}

// Words that end the list of receivers of a MOVE or SET, and that are not
// the target of a CALL: the verbs, the words that begin the branches of a
// conditional statement, and the phrases a CALL goes on with.
constexpr std::array<sv, 74> kNotAName {
    "ACCEPT",   "ADD",       "ALLOCATE", "ALTER",     "AT",     "BY",       "CALL",       "CANCEL",   "CLOSE",
    "COMMIT",   "COMPUTE",   "CONTINUE", "COPY",      "DELETE", "DISPLAY",  "DIVIDE",     "ELSE",     "END",
    "ENTRY",    "ERROR",     "EVALUATE", "EXCEPTION", "EXEC",   "EXECUTE",  "EXIT",       "FALSE",    "FREE",
    "GENERATE", "GIVING",    "GO",       "GOBACK",    "IF",     "IN",       "INITIALIZE", "INITIATE", "INSPECT",
    "INVALID",  "INVOKE",    "JSON",     "MERGE",     "MOVE",   "MULTIPLY", "NEXT",       "NOT",      "OF",
    "ON",       "OPEN",      "OVERFLOW", "PERFORM",   "PURGE",  "READ",     "READY",      "RELEASE",  "RESET",
    "RETURN",   "RETURNING", "REWRITE",  "ROLLBACK",  "SEARCH", "SET",      "SIZE",       "SORT",     "START",
    "STOP",     "STRING",    "SUBTRACT", "TERMINATE", "THEN",   "TO",       "TRUE",       "UNSTRING", "USING",
    "WHEN",     "WRITE"};

// Words that may stand where a data entry's name is left out.
constexpr std::array<sv, 20> kClauseWords {"BINARY",   "BLANK",   "COMP",      "COMP-1",        "COMP-2",
                                           "COMP-3",   "COMP-4",  "COMP-5",    "COMPUTATIONAL", "DISPLAY",
                                           "EXTERNAL", "GLOBAL",  "JUST",      "JUSTIFIED",     "OCCURS",
                                           "PIC",      "PICTURE", "REDEFINES", "SIGN",          "USAGE"};

// The paragraphs of the IDENTIFICATION DIVISION whose comment entry is free
// text ("AUTHOR. WRITTEN TO CALL THE ..."), and the words that end one.
constexpr std::array<sv, 6> kCommentParagraphs {"AUTHOR",       "DATE-COMPILED", "DATE-WRITTEN",
                                                "INSTALLATION", "REMARKS",       "SECURITY"};
constexpr std::array<sv, 12> kCommentEnd {"AUTHOR",      "DATA",       "DATE-COMPILED",  "DATE-WRITTEN",
                                          "ENVIRONMENT", "ID",         "IDENTIFICATION", "INSTALLATION",
                                          "PROCEDURE",   "PROGRAM-ID", "REMARKS",        "SECURITY"};

template <std::size_t N>
constexpr bool isSorted(const std::array<sv, N> &words)
{
    for (std::size_t i = 1; i < N; ++i) {
        if (!(words[i - 1] < words[i]))
            return false;
    }
    return true;
}
static_assert(isSorted(kNotAName) && isSorted(kClauseWords) && isSorted(kCommentParagraphs) && isSorted(kCommentEnd),
              "the word lists are searched by halves");

template <std::size_t N>
bool isOneOf(const std::array<sv, N> &sorted, sv word)
{
    return std::binary_search(sorted.begin(), sorted.end(), word);
}

bool isNotAName(sv word)
{
    if (word.size() > 4 && word.substr(0, 4) == "END-")
        return true;
    return isOneOf(kNotAName, word);
}

// 01 to 49, 66, 77 and 88, written with one or two digits.
int levelNumber(sv word)
{
    if (word.empty() || word.size() > 2)
        return 0;
    int n = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return (n >= 1 && n <= 49) || n == 66 || n == 77 || n == 88 ? n : 0;
}

// The pseudo-text delimiters `==` in a word, which may stand alone or
// around text (`==:TAG:==`).
int pseudoDelimiters(sv word)
{
    int n = 0;
    for (std::size_t i = word.find("=="); i != sv::npos; i = word.find("==", i + 2))
        ++n;
    return n;
}

bool isWord(const SourceToken &t, sv text)
{
    return t.kind == Kind::Word && t.text == text;
}

} // namespace

// ---------------------------------------------------------------------------
// LineShape and SourceTokenizer
//
// Speed matters: every code line of every program and of every copybook it
// includes comes through here. A line's shape is found sixteen bytes at a
// time; the tokens are then found from bit to bit, not byte to byte. A token
// in the middle of a line is handed on as a view of the line; only the last
// token of a line is copied (it may go on in a continuation line), and a
// word written in lower case or a literal with a doubled quotation mark is
// built in a buffer. The plain reading does the same byte by byte.

namespace {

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

constexpr std::size_t kShapeWidth = 64;

} // namespace

namespace {

// The masks of a line's first 64 columns before they are put together: one
// bit a byte, bytes past the text blank.
struct RawMasks {
    std::uint64_t blank = ~std::uint64_t(0);
    std::uint64_t lower = 0;
    std::uint64_t quotes = 0, parens = 0, skipped = 0, dots = 0, stars = 0;
    std::uint64_t initials = 0; // C, M, E, S, V in either case
};

// The classes of sixteen bytes, bit k for byte k.
struct Block16 {
    unsigned blank, lower, quotes, parens, skipped, dots, stars, initials;
};

// With SSE2 (every x86-64 processor has it), else byte by byte.
inline Block16 classify(const char *p)
{
    Block16 c;
#ifdef TRELLANT_SSE2
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    auto is = [&v](char ch) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(ch)); };
    auto bits = [](__m128i x) { return unsigned(_mm_movemask_epi8(x)); };
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    auto folds = [&folded](char ch) { return _mm_cmpeq_epi8(folded, _mm_set1_epi8(ch)); };
    c.blank = bits(_mm_cmpeq_epi8(_mm_max_epu8(v, space), space));
    c.lower = bits(_mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8('a')), v),
                                 _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8('z')), v)));
    c.quotes = bits(_mm_or_si128(is('\''), is('"')));
    c.parens = bits(_mm_or_si128(is('('), is(')')));
    c.skipped = bits(_mm_or_si128(is(','), is(';')));
    c.dots = bits(is('.'));
    c.stars = bits(is('*'));
    c.initials =
        bits(_mm_or_si128(_mm_or_si128(_mm_or_si128(folds('c'), folds('m')), _mm_or_si128(folds('e'), folds('s'))),
                          folds('v')));
#else
    c = Block16 {};
    for (unsigned k = 0; k < 16; ++k) {
        const char ch = p[k];
        const unsigned bit = 1u << k;
        const unsigned char f = static_cast<unsigned char>(ch) | 0x20;
        c.blank |= static_cast<unsigned char>(ch) <= ' ' ? bit : 0;
        c.lower |= ch >= 'a' && ch <= 'z' ? bit : 0;
        c.quotes |= ch == '\'' || ch == '"' ? bit : 0;
        c.parens |= ch == '(' || ch == ')' ? bit : 0;
        c.skipped |= ch == ',' || ch == ';' ? bit : 0;
        c.dots |= ch == '.' ? bit : 0;
        c.stars |= ch == '*' ? bit : 0;
        c.initials |= f == 'c' || f == 'm' || f == 'e' || f == 's' || f == 'v' ? bit : 0;
    }
#endif
    return c;
}

// The masks of the text's first m bytes (m at most 64), sixteen at a time.
// A last block of fewer than sixteen is loaded ending with the text's last
// byte and its masks shifted into place (or, on a line too short for that,
// copied with blanks after it).
RawMasks rawMasks(sv text, std::size_t m, bool readBefore)
{
    RawMasks r;
    std::size_t at = 0;
    for (; at + 16 <= m; at += 16) {
        const Block16 c = classify(text.data() + at);
        r.blank &= ~(std::uint64_t(~c.blank & 0xFFFFu) << at);
        r.lower |= std::uint64_t(c.lower) << at;
        r.quotes |= std::uint64_t(c.quotes) << at;
        r.parens |= std::uint64_t(c.parens) << at;
        r.skipped |= std::uint64_t(c.skipped) << at;
        r.dots |= std::uint64_t(c.dots) << at;
        r.stars |= std::uint64_t(c.stars) << at;
        r.initials |= std::uint64_t(c.initials) << at;
    }
    if (at < m) {
        const std::size_t valid = m - at;
        const unsigned inText = (1u << valid) - 1;
        unsigned shift = 0;
        alignas(16) char pad[16];
        const char *p;
        if (m >= 16 || (readBefore && m + kTextBegin >= 16)) {
            p = text.data() + m - 16;
            shift = unsigned(16 - valid);
        } else {
            std::memset(pad, ' ', sizeof pad);
            std::memcpy(pad, text.data() + at, valid);
            p = pad;
        }
        const Block16 c = classify(p);
        auto put = [&](unsigned bits) { return std::uint64_t((bits >> shift) & inText) << at; };
        r.blank &= ~put(~c.blank);
        r.lower |= put(c.lower);
        r.quotes |= put(c.quotes);
        r.parens |= put(c.parens);
        r.skipped |= put(c.skipped);
        r.dots |= put(c.dots);
        r.stars |= put(c.stars);
        r.initials |= put(c.initials);
    }
    return r;
}

// `readBefore`: the seven bytes before the text may be read (the text is a
// line's columns 8 on), which spares a copy of a short line.
LineShape shapeOf(sv text, bool readBefore)
{
    LineShape s;
    const std::size_t n = std::min(text.size(), kTextWidth);
    s.column72 = n > kShapeWidth && static_cast<unsigned char>(text[kShapeWidth]) > ' ';
    const std::size_t m = std::min(n, kShapeWidth);
    const RawMasks r = rawMasks(text, m, readBefore);
    s.blank = r.blank;
    s.lower = r.lower;
    s.skipped = r.skipped;
    s.parens = r.parens;
    s.quotes = r.quotes;
    // A period followed by a blank or the end is a token; one followed by
    // anything else is part of a word. Column 72 follows column 71.
    s.periods = r.dots & ((r.blank >> 1) | (s.column72 ? 0 : std::uint64_t(1) << 63));
    for (std::uint64_t stars = r.stars; stars; stars &= stars - 1) {
        const std::size_t i = std::size_t(lowest(stars));
        if (i + 1 < n && text[i + 1] == '>')
            s.comments |= std::uint64_t(1) << i;
    }
    s.separators = s.blank | s.skipped | s.parens | s.periods | s.quotes | s.comments;
    s.starts = ~s.separators & ((s.separators << 1) | 1);
    s.initials = s.starts & r.initials;
    return s;
}

} // namespace

LineShape LineShape::of(sv text)
{
    return shapeOf(text, false);
}

void SourceTokenizer::reset()
{
    m_line = 0;
    m_heldKind = Held::None;
    m_heldSeen = false;
    m_held.clear();
    m_cur.clear();
}

void SourceTokenizer::addLine(sv line)
{
    ++m_line;
    if (line.size() <= kTextBegin)
        return; // shorter than 7 bytes, or an indicator without text: blank
    const char indicator = line[kTextBegin - 1];
    if (indicator == '*' || indicator == '/')
        return;
    const sv text = line.substr(kTextBegin, std::min(line.size(), kTextEnd) - kTextBegin);

    if (m_plain) {
        std::size_t i = 0;
        while (i < text.size() && classOf(text[i]) == Blank)
            ++i;
        if (i == text.size())
            return; // blank lines do not end what a continuation line may go on with
        if (indicator != '-')
            flushHeld();
        else if ((i = goOn(text, i)) == sv::npos)
            return;
        tokenizePlain(text, i);
        return;
    }

    const LineShape shape = shapeOf(text, true);
    std::size_t i;
    if (~shape.blank)
        i = std::size_t(lowest(~shape.blank));
    else if (shape.column72)
        i = kShapeWidth;
    else
        return;
    if (indicator == '-') {
        if ((i = goOn(text, i)) == sv::npos)
            return;
    } else {
        flushHeld(); // not continued: the held token ends as it is
        if (m_sink.passOver(text, shape)) {
            holdLastWord(text, shape);
            return;
        }
    }
    tokenize(text, i, shape);
}

std::size_t SourceTokenizer::goOn(sv text, std::size_t i)
{
    if (m_heldKind == Held::OpenLiteral && classOf(text[i]) == Quote) {
        m_held.append(m_heldPad, ' ');
        const std::size_t end = literalBody(text, i + 1, m_heldQuote, m_held);
        if (end == sv::npos) {
            m_heldPad = kTextWidth - text.size();
            return sv::npos; // open still
        }
        m_heldKind = Held::Literal;
        const std::size_t next = afterToken(text, end);
        if (next != sv::npos)
            flushHeld();
        return next; // npos: still the last token of its line
    }
    if (m_heldKind == Held::Word && isWordByte(text, i)) {
        bool lower = false;
        const std::size_t end = wordEnd(text, i, lower);
        appendWord(text.substr(i, end - i), lower, m_held);
        m_heldSeen = false; // the joined word is a new one
        const std::size_t next = afterToken(text, end);
        if (next != sv::npos)
            flushHeld();
        return next;
    }
    flushHeld(); // nothing to go on with: the line is read as it stands
    return i;
}

void SourceTokenizer::holdLastWord(sv text, const LineShape &shape)
{
    // The last token, as tokenize() would find it: a word only when a word
    // byte ends the text. Column 72 is looked at byte by byte.
    std::size_t end, begin;
    if (shape.column72) {
        end = kShapeWidth + 1;
        if (!isWordByte(text.substr(0, end), kShapeWidth))
            return;
        begin = kShapeWidth;
        while (begin > 0 && isWordByte(text, begin - 1))
            --begin;
    } else {
        const std::uint64_t filled = ~shape.blank;
        if (!filled)
            return;
        const std::size_t last = std::size_t(highest(filled));
        if ((shape.separators >> last) & 1)
            return;
        end = last + 1;
        begin = std::size_t(highest(shape.starts & (~std::uint64_t(0) >> (63 - last))));
        if (!(shape.lower & from(begin))) {
            m_held.assign(text.substr(begin, end - begin));
            m_heldKind = Held::Word;
            m_heldSeen = true;
            m_heldLine = m_line;
            return;
        }
    }
    m_held.clear();
    appendWord(text.substr(begin, end - begin), true, m_held);
    m_heldKind = Held::Word;
    m_heldSeen = true;
    m_heldLine = m_line;
}

void SourceTokenizer::finish()
{
    flushHeld();
}

std::size_t SourceTokenizer::wordEnd(sv text, std::size_t i, bool &lower)
{
    const std::size_t n = text.size();
    for (; i < n; ++i) {
        const unsigned char k = classOf(text[i]);
        if (k == Word)
            continue;
        if (k == Lower) {
            lower = true;
            continue;
        }
        if (k == Dot ? (i + 1 < n && classOf(text[i + 1]) != Blank) : k == Star && (i + 1 == n || text[i + 1] != '>'))
            continue;
        break;
    }
    return i;
}

void SourceTokenizer::appendWord(sv word, bool lower, std::string &out)
{
    const std::size_t at = out.size();
    out.append(word);
    if (!lower)
        return;
    for (std::size_t k = at; k < out.size(); ++k) {
        const char c = out[k];
        if (c >= 'a' && c <= 'z')
            out[k] = static_cast<char>(c - 32);
    }
}

std::size_t SourceTokenizer::literalBody(sv text, std::size_t i, char quote, std::string &out)
{
    for (;;) {
        const std::size_t q = text.find(quote, i);
        if (q == sv::npos) {
            out.append(text.substr(i));
            return sv::npos;
        }
        out.append(text.substr(i, q - i));
        if (q + 1 < text.size() && text[q + 1] == quote) {
            out.push_back(quote); // a doubled quotation mark stands for one
            i = q + 2;
            continue;
        }
        return q + 1;
    }
}

std::size_t SourceTokenizer::afterToken(sv text, std::size_t i)
{
    while (i < text.size() && classOf(text[i]) == Blank)
        ++i;
    if (i == text.size() || (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '>'))
        return sv::npos;
    return i;
}

std::size_t SourceTokenizer::afterToken(sv text, std::size_t i, const LineShape &shape)
{
    if (const std::uint64_t filled = ~shape.blank & from(i)) {
        const std::size_t next = std::size_t(lowest(filled));
        return (shape.comments >> next) & 1 ? sv::npos : next;
    }
    const std::size_t at = std::max(i, kShapeWidth); // column 72
    return at < text.size() ? afterToken(text, at) : sv::npos;
}

void SourceTokenizer::tokenize(sv text, std::size_t i, const LineShape &shape)
{
    const std::uint64_t tokens = shape.starts | shape.parens | shape.periods | shape.quotes | shape.comments;
    for (std::uint64_t ahead; (ahead = tokens & from(i));) {
        i = std::size_t(lowest(ahead));
        const std::uint64_t bit = std::uint64_t(1) << i;
        if (shape.comments & bit)
            return; // a floating comment ends the line's text
        if (shape.parens & bit) {
            emitSeparator(text[i] == '(' ? Kind::OpenParen : Kind::CloseParen);
            ++i;
        } else if (shape.periods & bit) {
            emitSeparator(Kind::Period);
            ++i;
        } else if (shape.quotes & bit) {
            i = literal(text, i + 1, text[i], true, &shape);
        } else {
            const std::uint64_t ends = shape.separators & from(i + 1);
            std::size_t end = ends ? std::size_t(lowest(ends)) : std::min(text.size(), kShapeWidth);
            bool lower = (shape.lower & from(i) & ~from(end)) != 0;
            if (!ends && end < text.size())
                end = wordEnd(text, end, lower); // on into column 72
            const sv w = text.substr(i, end - i);
            if (end < text.size() && classOf(text[end]) == Quote && isLiteralPrefix(w)) {
                i = literal(text, end + 1, text[end], false, &shape);
                continue;
            }
            const std::size_t next = afterToken(text, end, shape);
            word(text, i, end, lower, next);
            if (next == sv::npos)
                return;
            i = next;
        }
    }
    if (i < text.size())
        tokenizePlain(text, std::max(i, kShapeWidth)); // column 72, past the shape
}

void SourceTokenizer::word(sv text, std::size_t begin, std::size_t end, bool lower, std::size_t next)
{
    const sv w = text.substr(begin, end - begin);
    if (next == sv::npos) {
        // The last word of the line: a continuation line may go on with it.
        m_held.clear();
        appendWord(w, lower, m_held);
        m_heldKind = Held::Word;
        m_heldLine = m_line;
        return;
    }
    if (lower) {
        m_cur.clear();
        appendWord(w, true, m_cur);
        emitToken(Kind::Word, true, m_cur);
    } else {
        emitToken(Kind::Word, true, w);
    }
}

void SourceTokenizer::tokenizePlain(sv text, std::size_t i)
{
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        switch (classOf(c)) {
        case Blank:
        case Separator: ++i; continue;
        case Open:
            emitSeparator(Kind::OpenParen);
            ++i;
            continue;
        case Close:
            emitSeparator(Kind::CloseParen);
            ++i;
            continue;
        case Dot:
            if (i + 1 == n || classOf(text[i + 1]) == Blank) {
                emitSeparator(Kind::Period);
                ++i;
                continue;
            }
            break;
        case Star:
            if (i + 1 < n && text[i + 1] == '>')
                return; // a floating comment ends the line's text
            break;
        case Quote: i = literal(text, i + 1, c, true, nullptr); continue;
        default: break;
        }
        bool lower = false;
        const std::size_t end = wordEnd(text, i, lower);
        if (end < n && classOf(text[end]) == Quote && isLiteralPrefix(text.substr(i, end - i))) {
            i = literal(text, end + 1, text[end], false, nullptr);
            continue;
        }
        const std::size_t next = afterToken(text, end);
        word(text, i, end, lower, next);
        if (next == sv::npos)
            return;
        i = next;
    }
}

std::size_t SourceTokenizer::literal(sv text, std::size_t i, char quote, bool plain, const LineShape *shape)
{
    auto after = [&](std::size_t at) { return shape ? afterToken(text, at, *shape) : afterToken(text, at); };
    m_heldPlain = plain;
    m_heldQuote = quote;
    m_heldLine = m_line;
    const std::size_t q = text.find(quote, i);
    if (q == sv::npos || (q + 1 < text.size() && text[q + 1] == quote)) {
        // Open to the end of the line, or holding a doubled quotation mark:
        // built in the held buffer.
        m_held.clear();
        const std::size_t end = literalBody(text, i, quote, m_held);
        if (end == sv::npos) {
            m_heldKind = Held::OpenLiteral;
            m_heldPad = kTextWidth - text.size();
            return text.size();
        }
        m_heldKind = Held::Literal;
        const std::size_t next = after(end);
        if (next == sv::npos)
            return text.size();
        flushHeld();
        return next;
    }
    const std::size_t next = after(q + 1);
    if (next == sv::npos) {
        m_held.assign(text.substr(i, q - i));
        m_heldKind = Held::Literal;
        return text.size();
    }
    emitToken(Kind::Literal, plain, text.substr(i, q - i));
    return next;
}

void SourceTokenizer::emitToken(Kind kind, bool plain, sv text)
{
    SourceToken t;
    t.kind = kind;
    t.plain = plain;
    t.text = text;
    t.line = m_line;
    m_sink.token(t);
}

void SourceTokenizer::flushHeld()
{
    if (m_heldKind == Held::None)
        return;
    if (m_heldSeen) {
        // The sink has passed over its line, this word with it.
        m_heldKind = Held::None;
        m_heldSeen = false;
        return;
    }
    SourceToken t;
    t.kind = m_heldKind == Held::Word ? Kind::Word : Kind::Literal;
    t.plain = m_heldPlain;
    t.text = m_held;
    t.line = m_heldLine;
    m_heldKind = Held::None;
    m_sink.token(t);
}

void SourceTokenizer::emitSeparator(Kind kind)
{
    SourceToken t;
    t.kind = kind;
    t.line = m_line;
    m_sink.token(t);
}

// ---------------------------------------------------------------------------
// Copybook sources

bool SharedCopybookTexts::keep(const QString &name, QByteArray text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_texts.contains(name) || m_bytes + std::size_t(text.size()) > m_maxBytes)
        return false;
    m_bytes += std::size_t(text.size());
    m_texts.insert(name, std::move(text));
    return true;
}

QByteArray SharedCopybookTexts::find(const QString &name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts.value(name);
}

std::size_t SharedCopybookTexts::bytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}

CatalogueCopybooks::CatalogueCopybooks(QHash<QString, QString> nameToPath, std::size_t cacheBytes,
                                       const SharedCopybookTexts *shared)
    : m_paths(std::move(nameToPath)), m_shared(shared), m_cacheBytes(cacheBytes)
{
}

CatalogueCopybooks::~CatalogueCopybooks() = default;

CopybookSource::Result CatalogueCopybooks::read(const QString &name, LineSink &into, QString &error)
{
    const auto path = m_paths.constFind(name);
    if (path == m_paths.constEnd())
        return Result::NotFound;
    if (m_shared) {
        const QByteArray text = m_shared->find(name);
        if (!text.isNull()) {
            ForEachLineOfText(sv(text.constData(), std::size_t(text.size())), [&into](sv line) { into.addLine(line); });
            return Result::Read;
        }
    }
    if (const auto hit = m_cache.find(name); hit != m_cache.end()) {
        m_uses.splice(m_uses.begin(), m_uses, hit->use);
        // A copy that shares the bytes: a copybook nested in this one may
        // push this one out of the cache while its lines are being read.
        const QByteArray text = hit->text;
        ForEachLineOfText(sv(text.constData(), std::size_t(text.size())), [&into](sv line) { into.addLine(line); });
        return Result::Read;
    }

    ++m_diskReads;
    if (m_readers.size() <= m_depth) {
        m_readers.push_back(std::make_unique<LineReader>(std::size_t(1) << 16));
        m_readers.back()->setStopFlag(m_stop);
    }
    LineReader &reader = *m_readers[m_depth];
    struct Depth {
        std::size_t &d;
        explicit Depth(std::size_t &depth) : d(depth) { ++d; }
        ~Depth() { --d; }
    } depth(m_depth);
    const std::size_t keepLimit = m_cacheBytes / 16;
    QByteArray keep;
    bool keeping = keepLimit > 0;
    const LineReader::Status status = reader.forEachLine(*path, [&](sv line) {
        if (keeping) {
            AppendLine(keep, line);
            if (std::size_t(keep.size()) > keepLimit) {
                keeping = false;
                keep = QByteArray();
            }
        }
        into.addLine(line);
        return true;
    });
    switch (status) {
    case LineReader::Status::Done:
        if (keeping)
            remember(name, std::move(keep));
        return Result::Read;
    case LineReader::Status::NotFound:
        error = QStringLiteral("Cannot find the copybook file %1").arg(*path);
        return Result::Unreadable;
    case LineReader::Status::Unreadable: error = reader.error(); return Result::Unreadable;
    }
    return Result::Unreadable;
}

void CatalogueCopybooks::AppendLine(QByteArray &text, sv line)
{
    const sv cut = line.substr(0, std::min(line.size(), kTextEnd));
    text.append(cut.data(), qsizetype(cut.size()));
    text.append('\n');
}

void CatalogueCopybooks::keep(const QString &name, QByteArray text)
{
    if (m_paths.contains(name) && std::size_t(text.size()) <= m_cacheBytes / 16)
        remember(name, std::move(text));
}

void CatalogueCopybooks::remember(const QString &name, QByteArray text)
{
    // A nested copybook read in the meantime may have been kept already.
    if (m_cache.contains(name))
        return;
    m_cachedBytes += std::size_t(text.size());
    m_uses.push_front(name);
    m_cache.insert(name, Cached {std::move(text), m_uses.begin()});
    while (m_cachedBytes > m_cacheBytes && !m_uses.empty()) {
        const auto old = m_cache.find(m_uses.back());
        m_cachedBytes -= std::size_t(old->text.size());
        m_cache.erase(old);
        m_uses.pop_back();
    }
}

CopybookSource::Result TextCopybooks::read(const QString &name, LineSink &into, QString & /*error*/)
{
    const auto it = m_texts.constFind(name);
    if (it == m_texts.constEnd())
        return Result::NotFound;
    // A copy, so that the text stays alive whatever `into` does.
    const QByteArray text = *it;
    ForEachLineOfText(sv(text.constData(), std::size_t(text.size())), [&into](sv line) { into.addLine(line); });
    return Result::Read;
}

// ---------------------------------------------------------------------------
// StatementReader

StatementReader::StatementReader(CopybookSource *copybooks) : m_copybooks(copybooks), m_tokenizer(*this)
{
}

StatementReader::~StatementReader() = default;

void StatementReader::beginProgram(const QString &program)
{
    m_program = program;
    m_out = ProgramReferences {};
    m_resolver.clear();
    m_tokenizer.reset();
    m_frames.clear();
    m_expanded.clear();
    m_copybookReads = 0;
    m_unread.clear();
    m_state = State::Idle;
    m_sentenceStart = true;
    m_parens = 0;
    m_skipQualifier = false;
    m_parent.clear();
    m_execHasInclude = false;
    m_copy = Copy::None;
}

void StatementReader::addLine(sv line)
{
    m_tokenizer.addLine(line);
}

ProgramReferences StatementReader::endProgram()
{
    m_tokenizer.finish();
    // A statement the text ends in the middle of still counts.
    if (m_copy != Copy::None)
        endCopy();
    if (m_state == State::Exec && m_execHasInclude) {
        m_execHasInclude = false;
        include(std::move(m_execInclude), IncludeType::ExecSql, m_place);
    }
    // Once a program, the first copybook left unread: a catalogue built to
    // explode would say it thousands of times. The observer names the
    // program; the text names only the copybook.
    QString unread;
    qsizetype first = m_unread.size();
    for (auto it = m_unread.cbegin(); it != m_unread.cend(); ++it) {
        if (it.value() < first && !m_expanded.contains(it.key())) {
            first = it.value();
            unread = it.key();
        }
    }
    if (first < m_unread.size())
        m_out.problems << QStringLiteral("the copybook %1 was not read: more than %2 copybooks nested or %3 read")
                              .arg(unread)
                              .arg(kMaxCopyDepth)
                              .arg(kMaxCopybookReads);
    m_resolver.resolve(m_program, m_out.calls, m_out.problems);
    ProgramReferences out = std::move(m_out);
    m_out = ProgramReferences {};
    m_state = State::Idle;
    m_copy = Copy::None;
    return out;
}

ProgramReferences StatementReader::readText(const QString &program, sv text)
{
    beginProgram(program);
    ForEachLineOfText(text, [this](sv line) { addLine(line); });
    return endProgram();
}

LineReader::Status StatementReader::readFile(LineReader &reader, const QString &path, const QString &program,
                                             ProgramReferences &out)
{
    beginProgram(program);
    const LineReader::Status status = reader.forEachLine(path, [this](sv line) {
        addLine(line);
        return true;
    });
    out = endProgram();
    return status;
}

StatementPlace StatementReader::placeOf(qint64 line) const
{
    if (m_frames.empty())
        return {line, QString(), 0};
    return {m_frames.front().programLine, m_frames.back().display, line};
}

void StatementReader::token(const SourceToken &t)
{
    ++m_tokens;
    if (m_copy != Copy::None) {
        if (copyToken(t))
            return;
    } else if (m_state != State::Exec && isWord(t, "COPY")) {
        // COPY is read wherever it stands; the statements around it do not
        // see it, only the text it brings in.
        m_copy = Copy::Name;
        m_copySentenceStart = m_sentenceStart;
        m_copyPseudo = false;
        m_copyHasName = false;
        m_copyPlace = placeOf(t.line);
        return;
    }
    statementToken(t);
}

void StatementReader::endCopy()
{
    m_copy = Copy::None;
    m_sentenceStart = m_copySentenceStart;
    if (m_copyHasName) {
        m_copyHasName = false;
        include(std::move(m_copyName), IncludeType::Copy, m_copyPlace);
    }
}

bool StatementReader::copyToken(const SourceToken &t)
{
    switch (m_copy) {
    case Copy::None: return false;
    case Copy::Name:
        if (t.kind == Kind::Word || t.kind == Kind::Literal) {
            m_copyName = nameText(t.text);
            m_copyHasName = true;
            m_copy = Copy::AfterName;
            return true;
        }
        break;
    case Copy::AfterName:
        if (t.kind == Kind::Word) {
            if (t.text == "OF" || t.text == "IN") {
                m_copy = Copy::Library;
                return true;
            }
            if (t.text == "SUPPRESS")
                return true;
            if (t.text == "REPLACING") {
                m_copy = Copy::Replacing;
                return true;
            }
        }
        break;
    case Copy::Library:
        if (t.kind == Kind::Word || t.kind == Kind::Literal) {
            m_copy = Copy::AfterName;
            return true;
        }
        break;
    case Copy::Replacing:
        if (t.kind == Kind::Word) {
            if (pseudoDelimiters(t.text) % 2)
                m_copyPseudo = !m_copyPseudo;
            return true;
        }
        if (t.kind != Kind::Period || m_copyPseudo)
            return true;
        break;
    }
    // The period ends the statement and belongs to it; any other token ends
    // a COPY that lacks its period and is read as what it is.
    endCopy();
    return t.kind == Kind::Period;
}

void StatementReader::include(std::string name, IncludeType type, const StatementPlace &place)
{
    ProgramInclude row;
    row.program = m_program;
    row.copybook = NameFromBytes(name);
    row.place = place;
    row.type = type;
    m_out.includes.push_back(row);
    if (!m_copybooks || name.empty())
        return;
    // Read once a program: copybooks that include each other many times
    // over would otherwise be read as often as there are paths to them.
    if (const auto seen = m_expanded.constFind(row.copybook); seen != m_expanded.constEnd()) {
        const Quiet &e = seen->effect;
        if (seen->repeatable && e.from.state == m_state && e.from.sentenceStart == m_sentenceStart &&
            (m_state == State::Idle || e.from.entryLevel == m_entryLevel)) {
            m_state = e.to.state;
            m_sentenceStart = e.to.sentenceStart;
            if (e.entry) {
                m_entryLevel = e.to.entryLevel;
                m_entryName = e.entryName;
                m_parent = e.parent;
            }
        }
        return; // read already, or being read (a cycle)
    }
    if (int(m_frames.size()) >= kMaxCopyDepth || m_copybookReads >= kMaxCopybookReads) {
        // Said at the end, if no shallower include read it after all.
        if (!m_unread.contains(row.copybook))
            m_unread.insert(row.copybook, qsizetype(m_unread.size()));
        return;
    }
    ++m_copybookReads;

    // A copybook whose every line was passed over, read from the same
    // state, does the same again: only the state it leaves matters.
    const bool canRemember = m_state == State::Idle || m_state == State::DataClauses;
    const QuietState before {m_state, m_sentenceStart, m_entryLevel};
    const std::string entryBefore = m_entryName, parentBefore = m_parent;
    m_expanded.insert(row.copybook, Expanded {false, Quiet {}}); // repeatable once its reading has ended
    const auto noteEffect = [&] {
        Expanded &e = m_expanded[row.copybook];
        e.repeatable = canRemember && (m_state == State::Idle || m_state == State::DataClauses) && m_copy == Copy::None;
        const bool entry = m_entryLevel != before.entryLevel || m_entryName != entryBefore || m_parent != parentBefore;
        e.effect = Quiet {before, {m_state, m_sentenceStart, m_entryLevel}, entry, m_entryName, m_parent};
    };
    if (canRemember && !m_plain) {
        // Between statements the level of the entry before does not count:
        // passOver() reads it only inside an entry.
        const auto quiet = m_quiet.constFind(row.copybook);
        if (quiet != m_quiet.constEnd() && quiet->from.state == m_state &&
            quiet->from.sentenceStart == m_sentenceStart &&
            (m_state == State::Idle || quiet->from.entryLevel == m_entryLevel)) {
            m_state = quiet->to.state;
            m_sentenceStart = quiet->to.sentenceStart;
            if (quiet->entry) {
                m_entryLevel = quiet->to.entryLevel;
                m_entryName = quiet->entryName;
                m_parent = quiet->parent;
            }
            noteEffect();
            return;
        }
    }
    const QuietState from {m_state, m_sentenceStart, m_entryLevel};
    const qint64 tokensBefore = m_tokens;
    const qint64 entriesBefore = m_entries;

    const std::size_t depth = m_frames.size();
    if (m_nested.size() <= depth) {
        m_nested.push_back(std::make_unique<SourceTokenizer>(static_cast<TokenSink &>(*this)));
        m_nested.back()->setPlain(m_plain);
    }
    SourceTokenizer &tokenizer = *m_nested[depth];
    tokenizer.reset();
    m_frames.push_back({std::move(name), row.copybook, place.codeline});
    QString error;
    const CopybookSource::Result result = m_copybooks->read(row.copybook, tokenizer, error);
    tokenizer.finish();
    m_frames.pop_back();
    noteEffect();
    if (result == CopybookSource::Result::Unreadable)
        m_out.problems << error;
    else if (result == CopybookSource::Result::Read && canRemember && m_tokens == tokensBefore)
        m_quiet.insert(
            row.copybook,
            Quiet {from, {m_state, m_sentenceStart, m_entryLevel}, m_entries != entriesBefore, m_entryName, m_parent});
}

bool StatementReader::receiverToken(const SourceToken &t, std::string *names)
{
    switch (t.kind) {
    case Kind::OpenParen: ++m_parens; return true;
    case Kind::CloseParen:
        if (m_parens > 0)
            --m_parens;
        return true;
    case Kind::Word: break;
    default:
        // A period ends the statement; so does a literal, except inside a
        // subscript or a reference modification.
        return m_parens > 0 && t.kind == Kind::Literal;
    }
    if (isNotAName(t.text) && t.text != "OF" && t.text != "IN")
        return false;
    if (m_parens > 0)
        return true;
    if (m_skipQualifier) {
        m_skipQualifier = false;
        return true;
    }
    if (t.text == "OF" || t.text == "IN") {
        m_skipQualifier = true;
        return true;
    }
    if (names) {
        names->append(t.text);
        names->push_back('\0');
    } else {
        m_resolver.addMove(t.text, m_literal);
    }
    return true;
}

void StatementReader::statementToken(const SourceToken &t)
{
    switch (m_state) {
    case State::Idle: break;
    case State::Exec: execToken(t); return;
    case State::DataName:
    case State::DataClauses:
    case State::DataValue: dataToken(t); return;
    case State::CommentEntry:
        if (t.kind != Kind::Word || !isOneOf(kCommentEnd, t.text))
            return;
        m_state = State::Idle;
        m_sentenceStart = true;
        break;
    case State::CallTarget:
        m_state = State::Idle;
        if (t.kind == Kind::Literal) {
            if (t.plain)
                m_resolver.addCall(CallType::Call, t.text, true, m_place);
            m_sentenceStart = false;
            return;
        }
        if (t.kind == Kind::Word && !isNotAName(t.text)) {
            m_resolver.addCall(CallType::Call, t.text, false, m_place);
            m_sentenceStart = false;
            return;
        }
        break;
    case State::MoveSource:
        if (t.kind == Kind::Literal && t.plain) {
            m_literal.assign(t.text);
            m_state = State::MoveTo;
            return;
        }
        m_state = State::Idle; // not a literal: nothing to learn from this MOVE
        break;
    case State::MoveTo:
        if (isWord(t, "TO")) {
            m_state = State::MoveReceivers;
            m_parens = 0;
            m_skipQualifier = false;
            return;
        }
        m_state = State::Idle;
        break;
    case State::MoveReceivers:
        if (receiverToken(t, nullptr))
            return;
        m_state = State::Idle;
        break;
    case State::SetNames:
        if (m_parens == 0 && isWord(t, "TO")) {
            m_state = State::SetTo;
            return;
        }
        if (receiverToken(t, &m_setNames))
            return;
        m_state = State::Idle;
        break;
    case State::SetTo:
        m_state = State::Idle;
        if (isWord(t, "TRUE")) {
            const sv names(m_setNames);
            for (std::size_t b = 0, e; b < names.size(); b = e + 1) {
                e = names.find('\0', b);
                m_resolver.addSetTrue(names.substr(b, e - b));
            }
            return;
        }
        break;
    }

    // Between statements: only a few words begin something worth reading.
    if (t.kind == Kind::Period) {
        m_sentenceStart = true;
        return;
    }
    if (t.kind != Kind::Word) {
        m_sentenceStart = false;
        return;
    }
    const bool sentenceStart = m_sentenceStart;
    m_sentenceStart = false;
    const sv w = t.text;
    if (sentenceStart) {
        if (const int level = levelNumber(w)) {
            m_state = State::DataName;
            m_entryLevel = level;
            m_entryName.clear();
            return;
        }
        if (isOneOf(kCommentParagraphs, w)) {
            m_state = State::CommentEntry;
            return;
        }
    }
    if (w.size() == 4) {
        if (w == "CALL") {
            m_state = State::CallTarget;
            m_place = placeOf(t.line);
        } else if (w == "MOVE") {
            m_state = State::MoveSource;
        } else if (w == "EXEC") {
            m_state = State::Exec;
            m_exec = Exec::Kind;
            m_execHasTarget = false;
            m_execHasInclude = false;
            m_parens = 0;
            m_place = placeOf(t.line);
        }
    } else if (w == "SET") {
        m_state = State::SetNames;
        m_setNames.clear();
        m_parens = 0;
        m_skipQualifier = false;
    }
}

namespace {

// Case-insensitive equality with an upper-case word.
bool sameWord(sv text, sv upperWord)
{
    if (text.size() != upperWord.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        if (c != upperWord[i])
            return false;
    }
    return true;
}

template <std::size_t N>
bool isOneOfNoCase(const std::array<sv, N> &words, sv w)
{
    return std::any_of(words.begin(), words.end(), [w](sv k) { return sameWord(w, k); });
}

bool containsEndExec(sv text)
{
    for (std::size_t i = 0; i + 8 <= text.size(); ++i) {
        if ((text[i] | 0x20) == 'e' && sameWord(text.substr(i, 8), "END-EXEC"))
            return true;
    }
    return false;
}

} // namespace

// Four bytes as a number, the first the lowest, whatever the processor's
// byte order; bytes past the text read as blanks.
inline std::uint32_t fourBytes(sv text, std::size_t i)
{
    if (i + 4 <= text.size()) {
        std::uint32_t v;
        std::memcpy(&v, text.data() + i, 4);
        return qFromLittleEndian(v);
    }
    unsigned char b[4] = {' ', ' ', ' ', ' '};
    std::memcpy(b, text.data() + i, std::min<std::size_t>(4, text.size() - i));
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

constexpr std::uint32_t four(const char (&s)[5])
{
    return std::uint32_t(static_cast<unsigned char>(s[0])) | std::uint32_t(static_cast<unsigned char>(s[1])) << 8 |
           std::uint32_t(static_cast<unsigned char>(s[2])) << 16 |
           std::uint32_t(static_cast<unsigned char>(s[3])) << 24;
}

// The keywords that matter on a line with no literal, by how much: CALL,
// COPY, EXEC and SET always; MOVE and VALUE (VALUES) only when a literal
// may follow them, on the next line. A word that only begins with one
// counts as it (MOVEMENT, SETTINGS): the line is then read in full, which
// is never wrong.
enum class Keyword { None, Always, BeforeLiteral };

inline Keyword keywordAt(sv text, std::size_t i)
{
    // Or-ing 0x20 folds A to Z onto a to z; no other byte lands on a letter.
    const std::uint32_t w = fourBytes(text, i) | 0x20202020;
    if (w == four("call") || w == four("copy") || w == four("exec") || (w & 0xFFFFFF) == (four("set ") & 0xFFFFFF))
        return Keyword::Always;
    return w == four("move") || w == four("valu") ? Keyword::BeforeLiteral : Keyword::None;
}

inline int popcount(std::uint64_t bits)
{
    int n = 0;
    for (; bits; bits &= bits - 1)
        ++n;
    return n;
}

bool StatementReader::passOver(sv text, const LineShape &shape)
{
    if (m_copy != Copy::None || shape.quotes || shape.comments || shape.column72)
        return false; // a literal, a floating comment, or a token past the shape: read in full
    if (m_state == State::Exec && m_exec == Exec::Body)
        return !containsEndExec(text); // the text of an EXEC matters only for its end
    if (m_state != State::Idle && m_state != State::DataClauses)
        return false;

    // The line's tokens: words, parentheses and period tokens only.
    const std::uint64_t filled = ~(shape.blank | shape.skipped);
    if (!filled)
        return true;
    auto wordEnd = [&](std::size_t i) {
        const std::uint64_t ends = shape.separators & from(i + 1);
        return ends ? std::size_t(lowest(ends)) : std::min(text.size(), kShapeWidth);
    };
    auto tokenAfter = [&](std::size_t end) {
        const std::uint64_t next = filled & from(end);
        return next ? std::size_t(lowest(next)) : sv::npos;
    };
    for (std::uint64_t k = shape.initials; k; k &= k - 1) {
        const std::size_t i = std::size_t(lowest(k));
        switch (keywordAt(text, i)) {
        case Keyword::None: break;
        case Keyword::Always: return false;
        case Keyword::BeforeLiteral: {
            // MOVE or VALUE with a word after it on the line: no literal
            // can follow it, and the statement or clause reads nothing.
            std::size_t next = tokenAfter(wordEnd(i));
            if (next != sv::npos && ((shape.starts >> next) & 1)) {
                const sv w = text.substr(next, wordEnd(next) - next);
                if (sameWord(w, "IS") || sameWord(w, "ARE"))
                    next = tokenAfter(wordEnd(next)); // VALUE IS, and then?
            }
            if (next == sv::npos)
                return false;
            break;
        }
        }
    }

    // Quiet lines of one form only: no period, or one that ends the line.
    const std::size_t lastByte = std::size_t(highest(filled));
    const int periods = popcount(shape.periods);
    if (periods > 1 || (periods == 1 && !((shape.periods >> lastByte) & 1)))
        return false;

    // What the tokens would do, worked out first and kept only when the
    // line holds nothing the full reading must see.
    State state = m_state;
    bool sentenceStart = m_sentenceStart;
    int level = m_entryLevel;
    sv entryName;
    bool entryNamed = false;
    std::uint64_t guarded = 0; // words that must not end the line: a continuation line would change them
    if (state == State::Idle && sentenceStart) {
        const std::size_t first = std::size_t(lowest(filled));
        if ((shape.starts >> first) & 1) {
            const sv w = text.substr(first, wordEnd(first) - first);
            guarded |= std::uint64_t(1) << first;
            if (const int l = levelNumber(w)) {
                if (l == 88)
                    return false; // a condition: read in full for its VALUE
                const std::size_t at = tokenAfter(first + w.size());
                if (at == sv::npos || !((shape.starts >> at) & 1))
                    return false; // the name on a later line, or a separator for a name
                const sv name = text.substr(at, wordEnd(at) - at);
                guarded |= std::uint64_t(1) << at;
                level = l;
                entryName = isOneOfNoCase(kClauseWords, name) || sameWord(name, "FILLER") ? sv() : name;
                entryNamed = true;
                state = State::DataClauses;
            } else if (isOneOfNoCase(kCommentParagraphs, w)) {
                return false;
            }
        }
        if (!((shape.periods >> first) & 1))
            sentenceStart = false;
    }
    if (periods) {
        state = State::Idle; // the period ends the entry or the sentence
        sentenceStart = true;
    } else {
        if (state == State::Idle)
            sentenceStart = false;
        // The last word is held for a continuation line: then it is read
        // again, joined, as a new word, which only a plain word allows.
        if (!((shape.separators >> lastByte) & 1) &&
            (guarded >> highest(shape.starts & (~std::uint64_t(0) >> (63 - lastByte)))) & 1)
            return false;
    }

    m_state = state;
    m_sentenceStart = sentenceStart;
    m_entryLevel = level;
    if (entryNamed) {
        ++m_entries;
        // As dataToken() has it: the entry's name, and the parent of the
        // conditions that follow.
        m_entryName.clear();
        SourceTokenizer::appendWord(entryName, true, m_entryName);
        m_parent.assign(level == 66 ? sv() : sv(m_entryName));
    }
    return true;
}

void StatementReader::setPlainReading(bool on)
{
    m_plain = on;
    m_quiet.clear();
    m_tokenizer.setPlain(on);
    for (const auto &t : m_nested)
        t->setPlain(on);
}

void StatementReader::execToken(const SourceToken &t)
{
    if (isWord(t, "END-EXEC")) {
        m_state = State::Idle;
        m_sentenceStart = true;
        if (m_execHasInclude) {
            m_execHasInclude = false;
            include(std::move(m_execInclude), IncludeType::ExecSql, m_place);
        }
        return;
    }
    switch (m_exec) {
    case Exec::Kind: m_exec = isWord(t, "SQL") ? Exec::Sql : isWord(t, "CICS") ? Exec::Cics : Exec::Body; return;
    case Exec::Sql: m_exec = isWord(t, "INCLUDE") ? Exec::SqlInclude : Exec::Body; return;
    case Exec::SqlInclude:
        if (t.kind == Kind::Word || t.kind == Kind::Literal) {
            m_execInclude = nameText(t.text);
            m_execHasInclude = true;
        }
        m_exec = Exec::Body;
        return;
    case Exec::Cics:
        if (isWord(t, "LINK")) {
            m_execCall = CallType::Link;
            m_exec = Exec::CicsOptions;
        } else if (isWord(t, "XCTL")) {
            m_execCall = CallType::Xctl;
            m_exec = Exec::CicsOptions;
        } else {
            m_exec = Exec::Body;
        }
        return;
    case Exec::CicsProgram:
        m_exec = Exec::CicsOptions;
        if (t.kind == Kind::OpenParen) {
            m_parens = 1;
            m_exec = Exec::CicsTarget;
            return;
        }
        break; // PROGRAM without its parenthesis: an option like any other
    case Exec::CicsTarget:
        m_exec = Exec::CicsOptions;
        if (t.kind == Kind::Literal || t.kind == Kind::Word) {
            if (t.kind == Kind::Word || t.plain)
                m_resolver.addCall(m_execCall, t.text, t.kind == Kind::Literal, m_place);
            m_execHasTarget = true;
            return;
        }
        break;
    case Exec::CicsOptions: break;
    case Exec::Body: return;
    }
    // The options of LINK or XCTL: PROGRAM at the outer level, the first.
    if (t.kind == Kind::OpenParen) {
        ++m_parens;
    } else if (t.kind == Kind::CloseParen) {
        if (m_parens > 0)
            --m_parens;
    } else if (m_parens == 0 && !m_execHasTarget && isWord(t, "PROGRAM")) {
        m_exec = Exec::CicsProgram;
    }
}

void StatementReader::dataToken(const SourceToken &t)
{
    if (t.kind == Kind::Period) {
        m_state = State::Idle;
        m_sentenceStart = true;
        return;
    }
    switch (m_state) {
    case State::DataName: {
        m_state = State::DataClauses;
        const bool named = t.kind == Kind::Word && !isOneOf(kClauseWords, t.text) && t.text != "VALUE" &&
                           t.text != "VALUES" && t.text != "FILLER";
        if (named)
            m_entryName.assign(t.text);
        if (m_entryLevel != 88)
            m_parent.assign(m_entryLevel == 66 ? sv() : sv(m_entryName));
        if (named)
            return;
        break; // the name is left out: the token is the first clause
    }
    case State::DataValue:
        if (t.kind == Kind::Word && (t.text == "IS" || t.text == "ARE"))
            return;
        m_state = State::DataClauses;
        if (t.kind == Kind::Literal && t.plain && !m_entryName.empty()) {
            // A condition's first literal: what SET ... TO TRUE moves.
            if (m_entryLevel == 88)
                m_resolver.addCondition(m_entryName, m_parent, t.text);
            else if (m_entryLevel != 66)
                m_resolver.addValue(m_entryName, t.text);
        }
        return;
    default: break;
    }
    if (t.kind == Kind::Word && (t.text == "VALUE" || t.text == "VALUES"))
        m_state = State::DataValue;
}

} // namespace trellant
