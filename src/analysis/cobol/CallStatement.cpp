// CALL literal | data-name: a call 'CALL' to the literal, or through the
// data name to the literals it can hold (CallResolver).
#include "analysis/cobol/Recogniser.h"
#include "analysis/cobol/Words.h"

namespace trellant {
namespace cobol {

namespace {

class CallStatement final : public Recogniser {
public:
    std::vector<Keyword> keywords() const override { return {{"CALL", Keyword::Kind::Statement}}; }

    void begin(const SourceToken &t, const Keyword &, Context &c) override { m_place = c.driver.placeOf(t.line); }

    Step token(const SourceToken &t, Context &c) override
    {
        if (t.kind == SourceToken::Kind::Literal) {
            if (t.plain)
                c.resolver.addCall(CallType::Call, t.text, true, m_place);
            c.sentenceStart = false;
            return Step::Done;
        }
        if (t.kind == SourceToken::Kind::Word && !isNotAName(t.text)) {
            c.resolver.addCall(CallType::Call, t.text, false, m_place);
            c.sentenceStart = false;
            return Step::Done;
        }
        return Step::Leave; // no target: whatever follows is read as it is
    }

private:
    StatementPlace m_place; // of the CALL
};

} // namespace

std::unique_ptr<Recogniser> MakeCallStatement()
{
    return std::make_unique<CallStatement>();
}

} // namespace cobol
} // namespace trellant
