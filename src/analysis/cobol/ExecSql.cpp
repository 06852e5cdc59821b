// EXEC SQL INCLUDE name END-EXEC: an include 'EXEC SQL', the copybook read
// in place at END-EXEC. Every EXEC SQL block's text is kept when asked.
#include "analysis/cobol/Recogniser.h"
#include "analysis/cobol/Words.h"

namespace trellant {
namespace cobol {

namespace {

class ExecSql final : public Recogniser {
public:
    std::vector<Keyword> keywords() const override { return {{"EXEC SQL", Keyword::Kind::Exec}}; }

    void reset() override { m_hasInclude = false; }

    void begin(const SourceToken &, const Keyword &, Context &) override
    {
        m_state = State::Verb;
        m_hasInclude = false;
    }

    Step token(const SourceToken &t, Context &) override
    {
        switch (m_state) {
        case State::Verb: m_state = isWord(t, "INCLUDE") ? State::Name : State::Body; break;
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
    std::string m_include; // the name of a pending EXEC SQL INCLUDE
};

} // namespace

std::unique_ptr<Recogniser> MakeExecSql()
{
    return std::make_unique<ExecSql>();
}

} // namespace cobol
} // namespace trellant
