// EXEC CICS LINK|XCTL ... PROGRAM(literal | data-name) ... END-EXEC, the
// options in any order: a call 'LINK' or 'XCTL'. Every EXEC CICS block's
// text is kept when asked.
#include "analysis/cobol/Recogniser.h"
#include "analysis/cobol/Words.h"

namespace trellant {
namespace cobol {

namespace {

class ExecCics final : public Recogniser {
public:
    std::vector<Keyword> keywords() const override { return {{"EXEC CICS", Keyword::Kind::Exec}}; }

    void begin(const SourceToken &, const Keyword &, Context &) override
    {
        m_state = State::Command;
        m_hasTarget = false;
        m_parens = 0;
    }

    Step token(const SourceToken &t, Context &c) override
    {
        using K = SourceToken::Kind;
        switch (m_state) {
        case State::Command:
            if (isWord(t, "LINK")) {
                m_call = CallType::Link;
                m_state = State::Options;
            } else if (isWord(t, "XCTL")) {
                m_call = CallType::Xctl;
                m_state = State::Options;
            } else {
                m_state = State::Body;
            }
            return Step::Take;
        case State::Program:
            m_state = State::Options;
            if (t.kind == K::OpenParen) {
                m_parens = 1;
                m_state = State::Target;
                return Step::Take;
            }
            break; // PROGRAM without its parenthesis: an option like any other
        case State::Target:
            m_state = State::Options;
            if (t.kind == K::Literal || t.kind == K::Word) {
                if (t.kind == K::Word || t.plain)
                    c.resolver.addCall(m_call, t.text, t.kind == K::Literal, c.execPlace);
                m_hasTarget = true;
                return Step::Take;
            }
            break;
        case State::Options: break;
        case State::Body: return Step::Take;
        }
        // The options of LINK or XCTL: PROGRAM at the outer level, the first.
        if (t.kind == K::OpenParen) {
            ++m_parens;
        } else if (t.kind == K::CloseParen) {
            if (m_parens > 0)
                --m_parens;
        } else if (m_parens == 0 && !m_hasTarget && isWord(t, "PROGRAM")) {
            m_state = State::Program;
        }
        return Step::Take;
    }

    bool quiet() const override { return m_state == State::Body; }

    void execEnd(std::string_view text, Context &c) override
    {
        if (c.execTexts)
            c.execTexts->push_back(
                {QStringLiteral("CICS"), c.execPlace, QByteArray(text.data(), qsizetype(text.size()))});
    }

private:
    enum class State : unsigned char { Command, Options, Program, Target, Body };
    State m_state = State::Command;
    CallType m_call = CallType::Link;
    bool m_hasTarget = false;
    int m_parens = 0; // depth inside the options
};

} // namespace

std::unique_ptr<Recogniser> MakeExecCics()
{
    return std::make_unique<ExecCics>();
}

} // namespace cobol
} // namespace trellant
