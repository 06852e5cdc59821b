#include "analysis/cobol/StatementReader.h"

#include <algorithm>
#include <cstdint>

#include "analysis/Scanner.h"
#include "analysis/cobol/Words.h"

namespace trellant {

using namespace cobol;

namespace {

using sv = std::string_view;
using Kind = SourceToken::Kind;
using shapebits::from;
using shapebits::highest;
using shapebits::lowest;

constexpr std::string_view kExec = "EXEC";

inline int popcount(std::uint64_t bits)
{
    int n = 0;
    for (; bits; bits &= bits - 1)
        ++n;
    return n;
}

} // namespace

StatementReader::StatementReader(CopybookSource *copybooks)
    : m_copybooks(copybooks), m_tokenizer(*this), m_recognisers(MakeRecognisers()), m_ctx {*this, m_resolver}
{
    // What begins a statement, and what the line filter looks for, from the
    // recognisers' declarations; COPY is the driver's own.
    for (const auto &r : m_recognisers) {
        for (const Keyword &k : r->keywords())
            m_keywords.push_back(k);
    }
    std::size_t at = 0;
    for (const auto &r : m_recognisers) {
        for (std::size_t n = r->keywords().size(); n > 0; --n, ++at) {
            const Keyword &k = m_keywords[at];
            if (k.word.empty())
                continue;
            switch (k.kind) {
            case Keyword::Kind::Exec: {
                const sv kind = k.word.substr(std::min(k.word.size(), kExec.size() + 1));
                m_execKinds.push_back({kind, &k, r.get()});
                m_filter.add(kExec, false);
                break;
            }
            case Keyword::Kind::Statement:
                m_starts[static_cast<unsigned char>(k.word[0])].push_back({k.word, &k, r.get()});
                m_filter.add(k.word, k.onlyBeforeLiteral);
                break;
            case Keyword::Kind::SentenceStart:
                m_sentenceStarts[static_cast<unsigned char>(k.word[0])].push_back({k.word, &k, r.get()});
                break; // weighed by the first word of a line, in passOver()
            case Keyword::Kind::Clause: m_filter.add(k.word, k.onlyBeforeLiteral); break;
            }
        }
    }
    m_filter.add(kCopyKeyword, false);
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
    m_active = nullptr;
    m_ctx.sentenceStart = true;
    m_ctx.parent.clear();
    m_ctx.execTexts = m_keepExecTexts ? &m_out.execTexts : nullptr;
    for (const auto &r : m_recognisers)
        r->reset();
    m_execOpen = false;
    m_exec = nullptr;
    m_wantsLines = false;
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
    if (m_execOpen)
        endExec(false);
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
    m_resolver.resolve(m_program, m_out.calls, m_out.data, m_out.problems);
    ProgramReferences out = std::move(m_out);
    m_out = ProgramReferences {};
    m_ctx.execTexts = nullptr;
    m_active = nullptr;
    m_execOpen = false;
    m_exec = nullptr;
    m_wantsLines = false;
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

void StatementReader::setPlainReading(bool on)
{
    m_plain = on;
    m_quiet.clear();
    m_tokenizer.setPlain(on);
    for (const auto &t : m_nested)
        t->setPlain(on);
}

StatementPlace StatementReader::placeOf(qint64 line) const
{
    if (m_frames.empty())
        return {line, QString(), 0};
    return {m_frames.front().programLine, m_frames.back().display, line};
}

SourceTokenizer &StatementReader::tokenizerInHand()
{
    return m_frames.empty() ? m_tokenizer : *m_nested[m_frames.size() - 1];
}

// ---------------------------------------------------------------------------
// Tokens

void StatementReader::token(const SourceToken &t)
{
    ++m_tokens;
    if (m_copy != Copy::None) {
        if (copyToken(t))
            return;
    } else if (!m_execOpen && isWord(t, kCopyKeyword)) {
        // COPY is read wherever it stands; the statements around it do not
        // see it, only the text it brings in.
        m_copy = Copy::Name;
        m_copySentenceStart = m_ctx.sentenceStart;
        m_copyPseudo = false;
        m_copyHasName = false;
        m_copyPlace = placeOf(t.line);
        return;
    }
    statementToken(t);
}

void StatementReader::statementToken(const SourceToken &t)
{
    if (m_execOpen) {
        execToken(t);
        return;
    }
    if (m_active) {
        const Step step = m_active->token(t, m_ctx);
        if (step == Step::Take)
            return;
        m_active = nullptr;
        if (step == Step::Done)
            return;
    }

    // Between statements: only the declared words begin something.
    if (t.kind == Kind::Period) {
        m_ctx.sentenceStart = true;
        return;
    }
    if (t.kind != Kind::Word) {
        m_ctx.sentenceStart = false;
        return;
    }
    const bool sentenceStart = m_ctx.sentenceStart;
    m_ctx.sentenceStart = false;
    const sv w = t.text;
    if (w.empty())
        return;
    if (w == kExec && !m_execKinds.empty()) {
        m_execOpen = true;
        m_execKindPending = true;
        m_exec = nullptr;
        m_ctx.execPlace = placeOf(t.line);
        return;
    }
    const Start *start = startOf(m_starts, w);
    if (!start && sentenceStart)
        start = startOf(m_sentenceStarts, w);
    if (!start)
        return;
    m_active = start->recogniser;
    m_active->begin(t, *start->keyword, m_ctx);
}

void StatementReader::execToken(const SourceToken &t)
{
    if (isWord(t, "END-EXEC")) {
        if (!m_execLines.empty()) {
            // The text ends where END-EXEC begins, on the latest line of its number.
            for (auto it = m_execLines.rbegin(); it != m_execLines.rend(); ++it) {
                if (it->first == t.line) {
                    const qint64 cut = std::clamp<qint64>(it->second + qint64(t.offset), 0, qint64(m_execText.size()));
                    m_execText.resize(std::size_t(cut));
                    break;
                }
            }
        }
        endExec(true);
        return;
    }
    if (m_execKindPending) {
        m_execKindPending = false;
        if (t.kind != Kind::Word)
            return;
        for (const Start &k : m_execKinds) {
            if (k.word == t.text) {
                m_exec = k.recogniser;
                break;
            }
        }
        if (!m_exec)
            return; // a block no recogniser reads: passed over up to END-EXEC
        // The text begins after the kind word.
        m_execText.clear();
        m_execLines.clear();
        m_wantsLines = true;
        if (t.end != sv::npos) {
            const SourceTokenizer &in = tokenizerInHand();
            const sv rest = in.currentText().substr(std::min(t.end, in.currentText().size()));
            m_execText.assign(rest);
            m_execLines.emplace_back(in.lineCount(), -qint64(t.end));
        }
        for (const Start &k : m_execKinds) {
            if (k.recogniser == m_exec && k.word == t.text) {
                m_exec->begin(t, *k.keyword, m_ctx);
                break;
            }
        }
        return;
    }
    if (m_exec)
        m_exec->token(t, m_ctx);
}

void StatementReader::lineText(sv text, qint64 line)
{
    if (!m_execLines.empty() || !m_execText.empty())
        m_execText.push_back('\n');
    m_execLines.emplace_back(line, qint64(m_execText.size()));
    m_execText.append(text);
}

void StatementReader::endExec(bool close)
{
    m_wantsLines = false;
    Recogniser *exec = m_exec;
    if (close) {
        m_execOpen = false;
        m_exec = nullptr;
        m_ctx.sentenceStart = true;
    }
    if (exec) {
        // A copy: the recogniser may read a copybook that holds a block of its own.
        const std::string text = std::move(m_execText);
        m_execText.clear();
        m_execLines.clear();
        exec->execEnd(text, m_ctx);
    }
}

void StatementReader::endCopy()
{
    m_copy = Copy::None;
    m_ctx.sentenceStart = m_copySentenceStart;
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

// ---------------------------------------------------------------------------
// Copybooks read in place

void StatementReader::setState(const Quiet &q)
{
    m_active = q.to.active;
    if (m_active)
        m_active->resumeQuiet();
    m_ctx.sentenceStart = q.to.sentenceStart;
    if (q.entry) {
        m_ctx.entryLevel = q.to.entryLevel;
        m_ctx.entryName = q.entryName;
        m_ctx.parent = q.parent;
    }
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
        if (seen->repeatable && settled() && sameState(seen->effect.from))
            setState(seen->effect);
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
    const bool canRemember = settled();
    const QuietState before = stateNow();
    const std::string entryBefore = m_ctx.entryName, parentBefore = m_ctx.parent;
    m_expanded.insert(row.copybook, Expanded {false, Quiet {}}); // repeatable once its reading has ended
    const auto noteEffect = [&] {
        Expanded &e = m_expanded[row.copybook];
        e.repeatable = canRemember && settled() && m_copy == Copy::None;
        const bool entry =
            m_ctx.entryLevel != before.entryLevel || m_ctx.entryName != entryBefore || m_ctx.parent != parentBefore;
        e.effect = Quiet {before, stateNow(), entry, m_ctx.entryName, m_ctx.parent};
    };
    if (canRemember && !m_plain) {
        // Between statements the level of the entry before does not count:
        // passOver() reads it only inside an entry.
        const auto quiet = m_quiet.constFind(row.copybook);
        if (quiet != m_quiet.constEnd() && sameState(quiet->from)) {
            setState(*quiet);
            noteEffect();
            return;
        }
    }
    const QuietState from = stateNow();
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
        m_quiet.insert(row.copybook,
                       Quiet {from, stateNow(), m_entries != entriesBefore, m_ctx.entryName, m_ctx.parent});
}

// ---------------------------------------------------------------------------
// The line pre-filter

bool StatementReader::passOver(sv text, const LineShape &shape)
{
    if (m_copy != Copy::None || shape.quotes || shape.comments || shape.column72)
        return false; // a literal, a floating comment, or a token past the shape: read in full
    if (m_execOpen) {
        // The text of an EXEC matters only for its end, once the recogniser
        // of the block (if any) has read what it wants.
        if (m_execKindPending || (m_exec && !m_exec->quiet()))
            return false;
        return !containsEndExec(text);
    }
    if (m_active && !m_active->quiet())
        return false;

    // The line's tokens: words, parentheses and period tokens only.
    const std::uint64_t filled = ~(shape.blank | shape.skipped);
    if (!filled)
        return true;
    const ShapedLine line {text, shape, filled};
    for (std::uint64_t k = shape.starts; k; k &= k - 1) {
        const std::size_t i = std::size_t(lowest(k));
        if (!m_filter.mayBegin(text[i]))
            continue;
        switch (m_filter.at(text, i)) {
        case LineFilter::Hit::None: break;
        case LineFilter::Hit::Always: return false;
        case LineFilter::Hit::BeforeLiteral: {
            // A keyword with a word after it on the line: no literal can
            // follow it, and the statement or clause reads nothing.
            std::size_t next = line.tokenAfter(line.wordEnd(i));
            if (next != sv::npos && line.startsWord(next)) {
                const sv w = text.substr(next, line.wordEnd(next) - next);
                if (sameWord(w, "IS") || sameWord(w, "ARE"))
                    next = line.tokenAfter(line.wordEnd(next)); // VALUE IS, and then?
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
    Recogniser *active = m_active;
    bool sentenceStart = m_ctx.sentenceStart;
    Recogniser *starter = nullptr;
    QuietStart start;
    std::uint64_t guarded = 0; // words that must not end the line: a continuation line would change them
    if (!active && sentenceStart) {
        const std::size_t first = std::size_t(lowest(filled));
        if (line.startsWord(first)) {
            const sv w = text.substr(first, line.wordEnd(first) - first);
            guarded |= std::uint64_t(1) << first;
            char upper[16];
            if (w.size() <= sizeof upper) {
                for (std::size_t k = 0; k < w.size(); ++k)
                    upper[k] = w[k] >= 'a' && w[k] <= 'z' ? char(w[k] - 32) : w[k];
                if (const Start *s = startOf(m_sentenceStarts, sv(upper, w.size()))) {
                    if (!s->recogniser->passOverStart(line, first, w, start))
                        return false;
                    guarded |= start.guarded;
                    starter = s->recogniser;
                    active = starter;
                }
            }
        }
        if (!((shape.periods >> first) & 1))
            sentenceStart = false;
    }
    if (periods) {
        active = nullptr; // the period ends the entry or the sentence
        sentenceStart = true;
    } else {
        if (!active)
            sentenceStart = false;
        // The last word is held for a continuation line: then it is read
        // again, joined, as a new word, which only a plain word allows.
        if (!((shape.separators >> lastByte) & 1) &&
            (guarded >> highest(shape.starts & (~std::uint64_t(0) >> (63 - lastByte)))) & 1)
            return false;
    }

    m_ctx.sentenceStart = sentenceStart;
    if (starter) {
        ++m_entries;
        starter->passedOverStart(start, m_ctx);
    }
    m_active = active;
    return true;
}

} // namespace trellant
