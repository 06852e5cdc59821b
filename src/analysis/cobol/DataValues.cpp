// What a data name can hold, for calls through it (CallResolver):
// - `level name ... VALUE [IS] literal`: an entry that begins a sentence
//   with a level number;
// - `88 condition VALUE[S] [IS|ARE] literal ...` under the last data item
//   of level 01-49 or 77;
// - `MOVE literal TO receiver ...`;
// - `SET condition ... TO TRUE`.
// Data names lose their qualification (OF/IN ...) and subscripts.
#include "analysis/cobol/Recogniser.h"
#include "analysis/cobol/Words.h"

namespace trellant {
namespace cobol {

namespace {

using sv = std::string_view;
using K = SourceToken::Kind;

enum Tag : unsigned char { Level, Move, Set, Value };

// The level numbers as they may be written: 1 to 49 with one or two
// digits, 66, 77 and 88.
const std::vector<std::string> &levelWords()
{
    static const std::vector<std::string> words = [] {
        std::vector<std::string> w;
        for (int n = 1; n <= 9; ++n) {
            w.push_back(std::to_string(n));
            w.push_back("0" + std::to_string(n));
        }
        for (int n = 10; n <= 49; ++n)
            w.push_back(std::to_string(n));
        for (const char *n : {"66", "77", "88"})
            w.push_back(n);
        return w;
    }();
    return words;
}

class DataValues final : public Recogniser {
public:
    std::vector<Keyword> keywords() const override
    {
        std::vector<Keyword> k {{"MOVE", Keyword::Kind::Statement, true, Move},
                                {"SET", Keyword::Kind::Statement, false, Set},
                                {"VALUE", Keyword::Kind::Clause, true, Value},
                                {"VALUES", Keyword::Kind::Clause, true, Value}};
        for (const std::string &w : levelWords())
            k.push_back({w, Keyword::Kind::SentenceStart, false, Level});
        return k;
    }

    void begin(const SourceToken &t, const Keyword &k, Context &c) override
    {
        switch (k.tag) {
        case Move: m_state = State::MoveSource; break;
        case Set:
            m_state = State::SetNames;
            m_setNames.clear();
            m_parens = 0;
            m_skipQualifier = false;
            break;
        default:
            m_state = State::EntryName;
            c.entryLevel = levelNumber(t.text);
            c.entryName.clear();
            break;
        }
    }

    Step token(const SourceToken &t, Context &c) override
    {
        switch (m_state) {
        case State::EntryName:
        case State::Clauses:
        case State::Value: return entryToken(t, c);
        case State::MoveSource:
            if (t.kind == K::Literal && t.plain) {
                m_literal.assign(t.text);
                m_state = State::MoveTo;
                return Step::Take;
            }
            return Step::Leave; // not a literal: nothing to learn from this MOVE
        case State::MoveTo:
            if (isWord(t, "TO")) {
                m_state = State::MoveReceivers;
                m_parens = 0;
                m_skipQualifier = false;
                return Step::Take;
            }
            return Step::Leave;
        case State::MoveReceivers: return receiverToken(t, nullptr, c) ? Step::Take : Step::Leave;
        case State::SetNames:
            if (m_parens == 0 && isWord(t, "TO")) {
                m_state = State::SetTo;
                return Step::Take;
            }
            return receiverToken(t, &m_setNames, c) ? Step::Take : Step::Leave;
        case State::SetTo:
            if (isWord(t, "TRUE")) {
                const sv names(m_setNames);
                for (std::size_t b = 0, e; b < names.size(); b = e + 1) {
                    e = names.find('\0', b);
                    c.resolver.addSetTrue(names.substr(b, e - b));
                }
                return Step::Done;
            }
            return Step::Leave;
        }
        return Step::Leave;
    }

    bool quiet() const override { return m_state == State::Clauses; }
    void resumeQuiet() override { m_state = State::Clauses; }

    bool passOverStart(const ShapedLine &line, std::size_t first, sv word, QuietStart &out) const override
    {
        const int level = levelNumber(word);
        if (level == 88)
            return false; // a condition: read in full for its VALUE
        const std::size_t at = line.tokenAfter(first + word.size());
        if (at == sv::npos || !line.startsWord(at))
            return false; // the name on a later line, or a separator for a name
        const sv name = line.text.substr(at, line.wordEnd(at) - at);
        out.guarded = std::uint64_t(1) << at;
        out.level = level;
        out.name = isOneOfNoCase(kClauseWords, name) || sameWord(name, "FILLER") ? sv() : name;
        return true;
    }

    void passedOverStart(const QuietStart &start, Context &c) override
    {
        // As entryToken() has it: the entry's name, and the parent of the
        // conditions that follow.
        m_state = State::Clauses;
        c.entryLevel = start.level;
        c.entryName.clear();
        SourceTokenizer::appendWord(start.name, true, c.entryName);
        c.parent.assign(start.level == 66 ? sv() : sv(c.entryName));
    }

private:
    enum class State : unsigned char { EntryName, Clauses, Value, MoveSource, MoveTo, MoveReceivers, SetNames, SetTo };

    Step entryToken(const SourceToken &t, Context &c)
    {
        if (t.kind == K::Period) {
            c.sentenceStart = true;
            return Step::Done;
        }
        switch (m_state) {
        case State::EntryName: {
            m_state = State::Clauses;
            const bool named = t.kind == K::Word && !isOneOf(kClauseWords, t.text) && t.text != "VALUE" &&
                               t.text != "VALUES" && t.text != "FILLER";
            if (named)
                c.entryName.assign(t.text);
            if (c.entryLevel != 88)
                c.parent.assign(c.entryLevel == 66 ? sv() : sv(c.entryName));
            if (named)
                return Step::Take;
            break; // the name is left out: the token is the first clause
        }
        case State::Value:
            if (t.kind == K::Word && (t.text == "IS" || t.text == "ARE"))
                return Step::Take;
            m_state = State::Clauses;
            if (t.kind == K::Literal && t.plain && !c.entryName.empty()) {
                // A condition's first literal: what SET ... TO TRUE moves.
                if (c.entryLevel == 88)
                    c.resolver.addCondition(c.entryName, c.parent, t.text);
                else if (c.entryLevel != 66)
                    c.resolver.addValue(c.entryName, t.text);
            }
            return Step::Take;
        default: break;
        }
        if (t.kind == K::Word && (t.text == "VALUE" || t.text == "VALUES"))
            m_state = State::Value;
        return Step::Take;
    }

    // A receiver of MOVE (names null) or a condition of SET (appended to
    // names, each ended by a NUL); false when the token ends the list.
    bool receiverToken(const SourceToken &t, std::string *names, Context &c)
    {
        switch (t.kind) {
        case K::OpenParen: ++m_parens; return true;
        case K::CloseParen:
            if (m_parens > 0)
                --m_parens;
            return true;
        case K::Word: break;
        default:
            // A period ends the statement; so does a literal, except inside a
            // subscript or a reference modification.
            return m_parens > 0 && t.kind == K::Literal;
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
            c.resolver.addMove(t.text, m_literal);
        }
        return true;
    }

    State m_state = State::EntryName;
    int m_parens = 0; // depth inside the subscripts of a receiver
    bool m_skipQualifier = false; // the word after OF/IN is not a receiver
    std::string m_literal; // the literal of the MOVE being read
    std::string m_setNames; // the conditions of the SET being read, each ended by a NUL
};

} // namespace

std::unique_ptr<Recogniser> MakeDataValues()
{
    return std::make_unique<DataValues>();
}

} // namespace cobol
} // namespace trellant
