#include "analysis/cobol/SourceTokenizer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "common/ByteScan.h"

// The wider shapes are chosen at run time, where the compiler can say so.
#if defined(TRELLANT_SSE2) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define TRELLANT_AVX2_SHAPES 1
#endif

namespace trellant {

namespace {

using sv = std::string_view;
using Kind = SourceToken::Kind;

constexpr std::size_t kTextBegin = kCobolTextBegin;
constexpr std::size_t kTextEnd = kCobolTextEnd;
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

using shapebits::from;
using shapebits::highest;
using shapebits::lowest;

constexpr std::size_t kShapeWidth = 64;

} // namespace

namespace {

// The masks of a line's first 64 columns before they are put together: one
// bit a byte, bytes past the text blank.
struct RawMasks {
    std::uint64_t blank = ~std::uint64_t(0);
    std::uint64_t lower = 0;
    std::uint64_t quotes = 0, parens = 0, skipped = 0, dots = 0, stars = 0;
};

// The classes of a block of sixteen or thirty-two bytes, bit k for byte k.
struct Block {
    std::uint32_t blank, lower, quotes, parens, skipped, dots, stars;
};

// Sixteen bytes: with SSE2 (every x86-64 processor has it), else byte by byte.
inline Block classify(const char *p)
{
    Block c;
#ifdef TRELLANT_SSE2
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    auto is = [&v](char ch) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(ch)); };
    auto bits = [](__m128i x) { return std::uint32_t(_mm_movemask_epi8(x)); };
    const __m128i space = _mm_set1_epi8(' ');
    c.blank = bits(_mm_cmpeq_epi8(_mm_max_epu8(v, space), space));
    c.lower = bits(_mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8('a')), v),
                                 _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8('z')), v)));
    c.quotes = bits(_mm_or_si128(is('\''), is('"')));
    c.parens = bits(_mm_or_si128(is('('), is(')')));
    c.skipped = bits(_mm_or_si128(is(','), is(';')));
    c.dots = bits(is('.'));
    c.stars = bits(is('*'));
#else
    c = Block {};
    for (unsigned k = 0; k < 16; ++k) {
        const char ch = p[k];
        const std::uint32_t bit = std::uint32_t(1) << k;
        c.blank |= static_cast<unsigned char>(ch) <= ' ' ? bit : 0;
        c.lower |= ch >= 'a' && ch <= 'z' ? bit : 0;
        c.quotes |= ch == '\'' || ch == '"' ? bit : 0;
        c.parens |= ch == '(' || ch == ')' ? bit : 0;
        c.skipped |= ch == ',' || ch == ';' ? bit : 0;
        c.dots |= ch == '.' ? bit : 0;
        c.stars |= ch == '*' ? bit : 0;
    }
#endif
    return c;
}

// The masks of the text's first m bytes (m at most 64), `Width` (16 or 32)
// at a time. A last block of fewer is loaded ending with the text's last
// byte and its masks shifted into place (or, on a line too short for that,
// copied with blanks after it). Always inlined, so that the classification
// of each block is compiled for the processor its caller is compiled for.
#if defined(__GNUC__)
#define TRELLANT_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define TRELLANT_ALWAYS_INLINE __forceinline
#endif
template <std::size_t Width, Block (*Classify)(const char *)>
TRELLANT_ALWAYS_INLINE RawMasks masksOf(sv text, std::size_t m, bool readBefore)
{
    static_assert(Width == 16 || Width == 32);
    constexpr std::uint32_t all = Width == 32 ? ~std::uint32_t(0) : (std::uint32_t(1) << Width) - 1;
    RawMasks r;
    std::size_t at = 0;
    for (; at + Width <= m; at += Width) {
        const Block c = Classify(text.data() + at);
        r.blank &= ~(std::uint64_t(~c.blank & all) << at);
        r.lower |= std::uint64_t(c.lower) << at;
        r.quotes |= std::uint64_t(c.quotes) << at;
        r.parens |= std::uint64_t(c.parens) << at;
        r.skipped |= std::uint64_t(c.skipped) << at;
        r.dots |= std::uint64_t(c.dots) << at;
        r.stars |= std::uint64_t(c.stars) << at;
    }
    if (at < m) {
        const std::size_t valid = m - at;
        const std::uint32_t inText = (std::uint32_t(1) << valid) - 1;
        unsigned shift = 0;
        alignas(32) char pad[Width];
        const char *p;
        if (m >= Width || (readBefore && m + kTextBegin >= Width)) {
            p = text.data() + m - Width;
            shift = unsigned(Width - valid);
        } else {
            std::memset(pad, ' ', sizeof pad);
            std::memcpy(pad, text.data() + at, valid);
            p = pad;
        }
        const Block c = Classify(p);
        auto put = [&](std::uint32_t bits) { return std::uint64_t((bits >> shift) & inText) << at; };
        r.blank &= ~put(~c.blank);
        r.lower |= put(c.lower);
        r.quotes |= put(c.quotes);
        r.parens |= put(c.parens);
        r.skipped |= put(c.skipped);
        r.dots |= put(c.dots);
        r.stars |= put(c.stars);
    }
    return r;
}

RawMasks rawMasks(sv text, std::size_t m, bool readBefore)
{
    return masksOf<16, classify>(text, m, readBefore);
}

#ifdef TRELLANT_AVX2_SHAPES
// The same thirty-two bytes at a time, on a processor that has AVX2 (nearly
// every x86-64 one since 2013): a line's 64 columns in two blocks, not four.
// A line's shape is a sixth of the rebuild's reading. (Lambdas do not take
// the function's target: written out instead.)
__attribute__((target("avx2"))) inline Block classify32(const char *p)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i space = _mm256_set1_epi8(' ');
    Block c;
    c.blank = std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(v, space), space)));
    c.lower = std::uint32_t(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(v, _mm256_set1_epi8('a')), v),
                         _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8('z')), v))));
    c.quotes = std::uint32_t(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\'')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')))));
    c.parens = std::uint32_t(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('(')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8(')')))));
    c.skipped = std::uint32_t(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(',')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8(';')))));
    c.dots = std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('.'))));
    c.stars = std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('*'))));
    return c;
}

__attribute__((target("avx2"))) RawMasks rawMasksAvx2(sv text, std::size_t m, bool readBefore)
{
    return masksOf<32, classify32>(text, m, readBefore);
}

using RawMasksOf = RawMasks (*)(sv, std::size_t, bool);
// Chosen once, for the processor the program runs on.
const RawMasksOf kRawMasks = [] {
    __builtin_cpu_init(); // other constructors may run before the one that would
    return __builtin_cpu_supports("avx2") ? rawMasksAvx2 : rawMasks;
}();
#else
constexpr auto kRawMasks = rawMasks;
#endif

// `readBefore`: the seven bytes before the text may be read (the text is a
// line's columns 8 on), which spares a copy of a short line.
LineShape shapeOf(sv text, bool readBefore, bool sixteenAtATime = false)
{
    LineShape s;
    const std::size_t n = std::min(text.size(), kTextWidth);
    s.column72 = n > kShapeWidth && static_cast<unsigned char>(text[kShapeWidth]) > ' ';
    const std::size_t m = std::min(n, kShapeWidth);
    const RawMasks r = sixteenAtATime ? rawMasks(text, m, readBefore) : kRawMasks(text, m, readBefore);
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
    return s;
}

} // namespace

LineShape LineShape::of(sv text)
{
    return shapeOf(text, false);
}

LineShape LineShape::ofSixteenAtATime(sv text)
{
    return shapeOf(text, false, true);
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
    m_heldEnd = sv::npos; // a token held from an earlier line ended there
    if (line.size() <= kTextBegin)
        return; // shorter than 7 bytes, or an indicator without text: blank
    const char indicator = line[kTextBegin - 1];
    if (indicator == '*' || indicator == '/')
        return;
    const sv text = line.substr(kTextBegin, std::min(line.size(), kTextEnd) - kTextBegin);
    m_text = text;

    if (m_plain) {
        std::size_t i = 0;
        while (i < text.size() && classOf(text[i]) == Blank)
            ++i;
        if (i == text.size())
            return; // blank lines do not end what a continuation line may go on with
        if (indicator != '-')
            flushHeld();
        if (m_sink.wantsLines())
            m_sink.lineText(text, m_line);
        if (indicator == '-' && (i = goOn(text, i)) == sv::npos)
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
        if (m_sink.wantsLines())
            m_sink.lineText(text, m_line);
        if ((i = goOn(text, i)) == sv::npos)
            return;
    } else {
        flushHeld(); // not continued: the held token ends as it is
        if (m_sink.wantsLines())
            m_sink.lineText(text, m_line);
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
        m_heldEnd = end;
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
        m_heldEnd = end;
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
            m_heldOffset = begin;
            return;
        }
    }
    m_held.clear();
    appendWord(text.substr(begin, end - begin), true, m_held);
    m_heldKind = Held::Word;
    m_heldSeen = true;
    m_heldLine = m_line;
    m_heldOffset = begin;
}

void SourceTokenizer::finish()
{
    m_heldEnd = sv::npos;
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
            emitSeparator(text[i] == '(' ? Kind::OpenParen : Kind::CloseParen, i);
            ++i;
        } else if (shape.periods & bit) {
            emitSeparator(Kind::Period, i);
            ++i;
        } else if (shape.quotes & bit) {
            i = literal(text, i, i + 1, text[i], true, &shape);
        } else {
            const std::uint64_t ends = shape.separators & from(i + 1);
            std::size_t end = ends ? std::size_t(lowest(ends)) : std::min(text.size(), kShapeWidth);
            bool lower = (shape.lower & from(i) & ~from(end)) != 0;
            if (!ends && end < text.size())
                end = wordEnd(text, end, lower); // on into column 72
            const sv w = text.substr(i, end - i);
            if (end < text.size() && classOf(text[end]) == Quote && isLiteralPrefix(w)) {
                i = literal(text, i, end + 1, text[end], false, &shape);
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
        m_heldOffset = begin;
        return;
    }
    if (lower) {
        m_cur.clear();
        appendWord(w, true, m_cur);
        emitToken(Kind::Word, true, m_cur, begin, end);
    } else {
        emitToken(Kind::Word, true, w, begin, end);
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
            emitSeparator(Kind::OpenParen, i);
            ++i;
            continue;
        case Close:
            emitSeparator(Kind::CloseParen, i);
            ++i;
            continue;
        case Dot:
            if (i + 1 == n || classOf(text[i + 1]) == Blank) {
                emitSeparator(Kind::Period, i);
                ++i;
                continue;
            }
            break;
        case Star:
            if (i + 1 < n && text[i + 1] == '>')
                return; // a floating comment ends the line's text
            break;
        case Quote: i = literal(text, i, i + 1, c, true, nullptr); continue;
        default: break;
        }
        bool lower = false;
        const std::size_t end = wordEnd(text, i, lower);
        if (end < n && classOf(text[end]) == Quote && isLiteralPrefix(text.substr(i, end - i))) {
            i = literal(text, i, end + 1, text[end], false, nullptr);
            continue;
        }
        const std::size_t next = afterToken(text, end);
        word(text, i, end, lower, next);
        if (next == sv::npos)
            return;
        i = next;
    }
}

std::size_t SourceTokenizer::literal(sv text, std::size_t begin, std::size_t i, char quote, bool plain,
                                     const LineShape *shape)
{
    auto after = [&](std::size_t at) { return shape ? afterToken(text, at, *shape) : afterToken(text, at); };
    m_heldPlain = plain;
    m_heldQuote = quote;
    m_heldLine = m_line;
    m_heldOffset = begin;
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
        m_heldEnd = end;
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
    emitToken(Kind::Literal, plain, text.substr(i, q - i), begin, q + 1);
    return next;
}

void SourceTokenizer::emitToken(Kind kind, bool plain, sv text, std::size_t offset, std::size_t end)
{
    SourceToken t;
    t.kind = kind;
    t.plain = plain;
    t.text = text;
    t.line = m_line;
    t.offset = offset;
    t.end = end;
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
    t.offset = m_heldOffset;
    t.end = m_heldEnd;
    m_heldKind = Held::None;
    m_sink.token(t);
}

void SourceTokenizer::emitSeparator(Kind kind, std::size_t at)
{
    SourceToken t;
    t.kind = kind;
    t.line = m_line;
    t.offset = at;
    t.end = at + 1;
    m_sink.token(t);
}

} // namespace trellant
