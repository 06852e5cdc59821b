// The free text of the IDENTIFICATION DIVISION's comment entries
// ("AUTHOR. WRITTEN TO CALL THE ..."): read as nothing, up to the next
// paragraph or division.
#include "analysis/cobol/Recogniser.h"
#include "analysis/cobol/Words.h"

namespace trellant {
namespace cobol {

namespace {

// The words that end a comment entry.
constexpr std::array<std::string_view, 12> kCommentEnd {"AUTHOR",      "DATA",       "DATE-COMPILED",  "DATE-WRITTEN",
                                                        "ENVIRONMENT", "ID",         "IDENTIFICATION", "INSTALLATION",
                                                        "PROCEDURE",   "PROGRAM-ID", "REMARKS",        "SECURITY"};
static_assert(isSorted(kCommentEnd), "the word list is searched by halves");

class CommentEntry final : public Recogniser {
public:
    std::vector<Keyword> keywords() const override
    {
        const auto k = Keyword::Kind::SentenceStart;
        return {{"AUTHOR", k},       {"DATE-COMPILED", k}, {"DATE-WRITTEN", k},
                {"INSTALLATION", k}, {"REMARKS", k},       {"SECURITY", k}};
    }

    void begin(const SourceToken &, const Keyword &, Context &) override { }

    Step token(const SourceToken &t, Context &c) override
    {
        if (t.kind != SourceToken::Kind::Word || !isOneOf(kCommentEnd, t.text))
            return Step::Take;
        c.sentenceStart = true; // the word begins the next paragraph
        return Step::Leave;
    }
    // Lines that begin a comment entry are read in full (passOverStart
    // says no), and so is the entry: it is short.
};

} // namespace

std::unique_ptr<Recogniser> MakeCommentEntry()
{
    return std::make_unique<CommentEntry>();
}

} // namespace cobol
} // namespace trellant
