#include "analysis/StatementReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "analysis/Scanner.h"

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
    return std::all_of(word.begin(), word.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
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
    "ACCEPT", "ADD", "ALLOCATE", "ALTER", "AT", "BY", "CALL", "CANCEL", "CLOSE", "COMMIT", "COMPUTE", "CONTINUE",
    "COPY", "DELETE", "DISPLAY", "DIVIDE", "ELSE", "END", "ENTRY", "ERROR", "EVALUATE", "EXCEPTION", "EXEC",
    "EXECUTE", "EXIT", "FALSE", "FREE", "GENERATE", "GIVING", "GO", "GOBACK", "IF", "IN", "INITIALIZE",
    "INITIATE", "INSPECT", "INVALID", "INVOKE", "JSON", "MERGE", "MOVE", "MULTIPLY", "NEXT", "NOT", "OF", "ON",
    "OPEN", "OVERFLOW", "PERFORM", "PURGE", "READ", "READY", "RELEASE", "RESET", "RETURN", "RETURNING",
    "REWRITE", "ROLLBACK", "SEARCH", "SET", "SIZE", "SORT", "START", "STOP", "STRING", "SUBTRACT", "TERMINATE",
    "THEN", "TO", "TRUE", "UNSTRING", "USING", "WHEN", "WRITE"};

// Words that may stand where a data entry's name is left out.
constexpr std::array<sv, 20> kClauseWords {"BINARY", "BLANK", "COMP", "COMP-1", "COMP-2", "COMP-3", "COMP-4",
                                           "COMP-5", "COMPUTATIONAL", "DISPLAY", "EXTERNAL", "GLOBAL", "JUST",
                                           "JUSTIFIED", "OCCURS", "PIC", "PICTURE", "REDEFINES", "SIGN", "USAGE"};

// The paragraphs of the IDENTIFICATION DIVISION whose comment entry is free
// text ("AUTHOR. WRITTEN TO CALL THE ..."), and the words that end one.
constexpr std::array<sv, 6> kCommentParagraphs {"AUTHOR", "DATE-COMPILED", "DATE-WRITTEN", "INSTALLATION",
                                                "REMARKS", "SECURITY"};
constexpr std::array<sv, 12> kCommentEnd {"AUTHOR", "DATA", "DATE-COMPILED", "DATE-WRITTEN", "ENVIRONMENT",
                                          "ID", "IDENTIFICATION", "INSTALLATION", "PROCEDURE", "PROGRAM-ID",
                                          "REMARKS", "SECURITY"};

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
// SourceTokenizer
//
// Speed matters: every code line of every program and of every copybook it
// includes comes through here. A token in the middle of a line is handed on
// as a view of the line; only the last token of a line is copied (it may go
// on in a continuation line), and a word written in lower case or a literal
// with a doubled quotation mark is built in a buffer.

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
    std::size_t i = 0;
    while (i < text.size() && classOf(text[i]) == Blank)
        ++i;
    if (i == text.size())
        return; // blank lines do not end what a continuation line may go on with

    if (indicator == '-') {
        if (m_heldKind == Held::OpenLiteral && classOf(text[i]) == Quote) {
            m_held.append(m_heldPad, ' ');
            const std::size_t end = literalBody(text, i + 1, m_heldQuote, m_held);
            if (end == sv::npos) {
                m_heldPad = kTextWidth - text.size();
                return; // open still
            }
            m_heldKind = Held::Literal;
            const std::size_t next = afterToken(text, end);
            if (next == sv::npos)
                return; // still the last token of its line
            flushHeld();
            tokenize(text, next);
            return;
        }
        if (m_heldKind == Held::Word && isWordByte(text, i)) {
            bool lower = false;
            const std::size_t end = wordEnd(text, i, lower);
            appendWord(text.substr(i, end - i), lower, m_held);
            m_heldSeen = false; // the joined word is a new one
            const std::size_t next = afterToken(text, end);
            if (next == sv::npos)
                return;
            flushHeld();
            tokenize(text, next);
            return;
        }
    }
    flushHeld(); // not continued: the held token ends as it is
    if (indicator != '-' && m_sink.passOver(text)) {
        holdLastWord(text);
        return;
    }
    tokenize(text, i);
}

void SourceTokenizer::holdLastWord(sv text)
{
    // The last token, as tokenize() would find it: a word only when a word
    // byte ends the text (a period there is a separator, and the text holds
    // no quotation mark or star, or the sink would not have passed it over).
    std::size_t end = text.size();
    while (end > 0 && classOf(text[end - 1]) == Blank)
        --end;
    if (end == 0 || !isWordByte(text.substr(0, end), end - 1))
        return;
    std::size_t begin = end - 1;
    while (begin > 0 && isWordByte(text, begin - 1))
        --begin;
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

void SourceTokenizer::tokenize(sv text, std::size_t i)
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
        case Quote: i = literal(text, i + 1, c, true); continue;
        default: break;
        }
        bool lower = false;
        const std::size_t end = wordEnd(text, i, lower);
        const sv word = text.substr(i, end - i);
        if (end < n && classOf(text[end]) == Quote && isLiteralPrefix(word)) {
            i = literal(text, end + 1, text[end], false);
            continue;
        }
        const std::size_t next = afterToken(text, end);
        if (next == sv::npos) {
            // The last word of the line: a continuation line may go on with it.
            m_held.clear();
            appendWord(word, lower, m_held);
            m_heldKind = Held::Word;
            m_heldLine = m_line;
            return;
        }
        if (lower) {
            m_cur.clear();
            appendWord(word, true, m_cur);
            emitToken(Kind::Word, true, m_cur);
        } else {
            emitToken(Kind::Word, true, word);
        }
        i = next;
    }
}

std::size_t SourceTokenizer::literal(sv text, std::size_t i, char quote, bool plain)
{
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
        const std::size_t next = afterToken(text, end);
        if (next == sv::npos)
            return text.size();
        flushHeld();
        return next;
    }
    const std::size_t next = afterToken(text, q + 1);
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

CatalogueCopybooks::CatalogueCopybooks(QHash<QString, QString> nameToPath, std::size_t cacheBytes)
    : m_paths(std::move(nameToPath)), m_cacheBytes(cacheBytes)
{
}

CatalogueCopybooks::~CatalogueCopybooks() = default;

CopybookSource::Result CatalogueCopybooks::read(const QString &name, LineSink &into, QString &error)
{
    const auto path = m_paths.constFind(name);
    if (path == m_paths.constEnd())
        return Result::NotFound;
    if (const auto hit = m_cache.find(name); hit != m_cache.end()) {
        m_uses.splice(m_uses.begin(), m_uses, hit->use);
        // A copy that shares the bytes: a copybook nested in this one may
        // push this one out of the cache while its lines are being read.
        const QByteArray text = hit->text;
        ForEachLineOfText(sv(text.constData(), std::size_t(text.size())), [&into](sv line) { into.addLine(line); });
        return Result::Read;
    }

    ++m_diskReads;
    if (m_readers.size() <= m_depth)
        m_readers.push_back(std::make_unique<LineReader>(std::size_t(1) << 16));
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
            const sv cut = line.substr(0, std::min(line.size(), kTextEnd));
            if (std::size_t(keep.size()) + cut.size() + 1 > keepLimit) {
                keeping = false;
                keep = QByteArray();
            } else {
                keep.append(cut.data(), qsizetype(cut.size()));
                keep.append('\n');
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

StatementReader::StatementReader(CopybookSource *copybooks) : m_copybooks(copybooks), m_tokenizer(*this) { }

StatementReader::~StatementReader() = default;

void StatementReader::beginProgram(const QString &program)
{
    m_program = program;
    m_out = ProgramReferences {};
    m_resolver.clear();
    m_tokenizer.reset();
    m_frames.clear();
    m_copybookReads = 0;
    m_limitSaid = false;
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
    m_resolver.resolve(m_program, m_out.calls);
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
    for (const Frame &f : m_frames) {
        if (f.name == name)
            return; // a cycle: the copybook is already being read
    }
    if (int(m_frames.size()) >= kMaxCopyDepth || m_copybookReads >= kMaxCopybookReads) {
        if (m_limitSaid)
            return;
        m_limitSaid = true; // once a program: a catalogue built to explode would say it thousands of times
        m_out.problems << QStringLiteral("%1: the copybook %2 was not read: more than %3 copybooks nested or %4 read")
                              .arg(m_program, row.copybook)
                              .arg(kMaxCopyDepth)
                              .arg(kMaxCopybookReads);
        return;
    }
    ++m_copybookReads;
    const std::size_t depth = m_frames.size();
    if (m_nested.size() <= depth)
        m_nested.push_back(std::make_unique<SourceTokenizer>(static_cast<TokenSink &>(*this)));
    SourceTokenizer &tokenizer = *m_nested[depth];
    tokenizer.reset();
    m_frames.push_back({std::move(name), row.copybook, place.codeline});
    QString error;
    const CopybookSource::Result result = m_copybooks->read(row.copybook, tokenizer, error);
    tokenizer.finish();
    m_frames.pop_back();
    if (result == CopybookSource::Result::Unreadable)
        m_out.problems << error;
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

// The words that begin a statement this reader reads, or a VALUE clause.
bool isKeyword(sv w)
{
    if (w.size() < 3 || w.size() > 6)
        return false;
    switch (w[0] | 0x20) {
    case 'c': return sameWord(w, "CALL") || sameWord(w, "COPY");
    case 'm': return sameWord(w, "MOVE");
    case 'e': return sameWord(w, "EXEC");
    case 's': return sameWord(w, "SET");
    case 'v': return sameWord(w, "VALUE") || sameWord(w, "VALUES");
    default: return false;
    }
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

// The shape of a line's text over its first 64 columns (8 to 71), one bit
// a byte, found sixteen bytes at a time: what passOver() needs to tell a
// quiet line without reading it token by token.
struct LineShape {
    std::uint64_t blank = 0; // bytes up to 32, and every position past the text
    std::uint64_t skipped = 0; // commas and semicolons: separators that are no tokens
    std::uint64_t parens = 0;
    std::uint64_t periods = 0; // period tokens
    std::uint64_t starts = 0; // where words begin
};

// False when the line must be read in full: it holds a quotation mark or a
// star (a literal, a floating comment, arithmetic), or text in column 72.
bool lineShape(sv text, LineShape &shape)
{
    constexpr std::size_t kWidth = 64;
    static_assert(kTextWidth == kWidth + 1, "one column past the masks");
    if (text.size() > kWidth) {
        if (static_cast<unsigned char>(text[kWidth]) > ' ')
            return false;
        text = text.substr(0, kWidth);
    }
    const std::size_t n = text.size();
    std::uint64_t blank = ~std::uint64_t(0), skipped = 0, parens = 0, dots = 0;
    for (std::size_t at = 0; at < n; at += 16) {
        // Sixteen bytes from the text only: a partial block is loaded ending
        // with the text's last byte and its masks shifted into place.
        const std::size_t valid = std::min<std::size_t>(16, n - at);
        const char *p = text.data() + at;
        unsigned shift = 0;
        alignas(16) char small[16];
        if (valid < 16) {
            if (n >= 16) {
                p = text.data() + n - 16;
                shift = unsigned(16 - valid);
            } else {
                std::memset(small, ' ', sizeof small);
                std::memcpy(small, p, valid);
                p = small;
            }
        }
        const unsigned inText = (1u << valid) - 1;
        unsigned q, bl, sk, pa, dt;
#ifdef TRELLANT_SSE2
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        auto is = [&bytes](char ch) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(ch)); };
        const __m128i space = _mm_set1_epi8(' ');
        q = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(is('\''), is('"')), is('*')))) >> shift;
        bl = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, space), space))) >> shift;
        sk = unsigned(_mm_movemask_epi8(_mm_or_si128(is(','), is(';')))) >> shift;
        pa = unsigned(_mm_movemask_epi8(_mm_or_si128(is('('), is(')')))) >> shift;
        dt = unsigned(_mm_movemask_epi8(is('.'))) >> shift;
#else
        q = bl = sk = pa = dt = 0;
        for (unsigned k = shift; k < 16; ++k) {
            const char ch = p[k];
            const unsigned b = 1u << (k - shift);
            q |= (ch == '\'' || ch == '"' || ch == '*') ? b : 0;
            bl |= static_cast<unsigned char>(ch) <= ' ' ? b : 0;
            sk |= (ch == ',' || ch == ';') ? b : 0;
            pa |= (ch == '(' || ch == ')') ? b : 0;
            dt |= ch == '.' ? b : 0;
        }
#endif
        if (q & inText)
            return false;
        blank &= ~(std::uint64_t(~bl & inText) << at);
        skipped |= std::uint64_t(sk & inText) << at;
        parens |= std::uint64_t(pa & inText) << at;
        dots |= std::uint64_t(dt & inText) << at;
    }
    // A period followed by a blank (column 72 is one) is a token; one
    // followed by anything else is part of a word.
    shape.blank = blank;
    shape.skipped = skipped;
    shape.parens = parens;
    shape.periods = dots & ((blank >> 1) | (std::uint64_t(1) << 63));
    const std::uint64_t separators = blank | skipped | parens | shape.periods;
    shape.starts = ~separators & ((separators << 1) | 1);
    return true;
}

// Whether the word at text[i] begins with CALL, COPY, MOVE, EXEC, SET or
// VALU (any case): a prefix is enough to read the line in full.
inline std::uint32_t load4(const char *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline bool beginsKeyword(sv text, std::size_t i)
{
    static const std::uint32_t call = load4("call"), copy = load4("copy"), move = load4("move"),
                               exec = load4("exec"), valu = load4("valu"), three = load4("\xff\xff\xff"),
                               set = load4("set");
    std::uint32_t w = 0x20202020; // blanks past the text
    std::memcpy(&w, text.data() + i, std::min<std::size_t>(4, text.size() - i));
    w |= 0x20202020; // folds A to Z onto a to z; no other byte lands on a letter
    return w == call || w == copy || w == move || w == exec || w == valu || (w & three) == set;
}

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

inline int popcount(std::uint64_t bits)
{
    int n = 0;
    for (; bits; bits &= bits - 1)
        ++n;
    return n;
}

bool StatementReader::passOver(sv text)
{
    if (!m_passOver || m_copy != Copy::None)
        return false;
    const bool execBody = m_state == State::Exec && m_exec == Exec::Body;
    if (m_state != State::Idle && m_state != State::DataClauses && !execBody)
        return false;
    LineShape shape;
    if (!lineShape(text, shape))
        return false;
    if (execBody)
        return !containsEndExec(text); // the text of an EXEC matters only for its end
    for (std::uint64_t k = shape.starts; k; k &= k - 1) {
        if (beginsKeyword(text, std::size_t(lowest(k))))
            return false;
    }

    // Quiet lines of one shape only: no period, or one that ends the line.
    const std::uint64_t tokens = ~(shape.blank | shape.skipped); // where a token's byte stands
    if (!tokens)
        return true;
    const int lastByte = highest(tokens);
    const int periods = popcount(shape.periods);
    if (periods > 1 || (periods == 1 && !((shape.periods >> lastByte) & 1)))
        return false;

    const std::uint64_t separators = shape.blank | shape.skipped | shape.parens | shape.periods;
    auto wordAt = [&](int i) {
        const std::uint64_t ends = separators & (~std::uint64_t(0) << i);
        return text.substr(std::size_t(i), std::size_t((ends ? lowest(ends) : 64) - i));
    };
    State state = m_state;
    bool sentenceStart = m_sentenceStart;
    int level = m_entryLevel;
    sv entryName;
    bool entryNamed = false;
    std::uint64_t guarded = 0; // words that must not end the line: a continuation line would change them
    if (state == State::Idle && sentenceStart) {
        const int first = lowest(tokens);
        if ((shape.starts >> first) & 1) {
            const sv w = wordAt(first);
            guarded |= std::uint64_t(1) << first;
            if (const int l = levelNumber(w)) {
                if (l == 88)
                    return false; // a condition: read in full for its VALUE
                const int end = first + int(w.size());
                const std::uint64_t after = end >= 64 ? 0 : tokens & (~std::uint64_t(0) << end);
                if (!after || !((shape.starts >> lowest(after)) & 1))
                    return false; // the name on a later line, or a separator for a name
                const int at = lowest(after);
                const sv name = wordAt(at);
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
        if (!((shape.parens >> lastByte) & 1)) {
            const std::uint64_t upTo = lastByte == 63 ? ~std::uint64_t(0) : (std::uint64_t(2) << lastByte) - 1;
            if (guarded & (std::uint64_t(1) << highest(shape.starts & upTo)))
                return false;
        }
    }

    m_state = state;
    m_sentenceStart = sentenceStart;
    m_entryLevel = level;
    if (entryNamed) {
        // As dataToken() has it: the entry's name, and the parent of the
        // conditions that follow.
        m_entryName.clear();
        SourceTokenizer::appendWord(entryName, true, m_entryName);
        m_parent.assign(level == 66 ? sv() : sv(m_entryName));
    }
    return true;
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
    case Exec::Kind:
        m_exec = isWord(t, "SQL") ? Exec::Sql : isWord(t, "CICS") ? Exec::Cics : Exec::Body;
        return;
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
