// The files a program opens, and for each its external name:
// - `SELECT [OPTIONAL] file ASSIGN [TO] name ...`, an entry of FILE-CONTROL
//   that begins a sentence: the external name of `file`. A literal stands
//   as it is; an assignment name `[class-][organisation-]ddname`
//   (UT-S-INFILE, S-INFILE, AS-ESDS) gives its last part, the ddname;
//   after USING or DYNAMIC the name is a data name, resolved as a call's
//   target is (CallResolver).
// - `OPEN INPUT|OUTPUT|I-O|EXTEND file ...`, several files and several
//   modes in one statement: a row for each file, named by its ASSIGN.
#include "analysis/cobol/Recogniser.h"
#include "analysis/cobol/Words.h"

namespace trellant {
namespace cobol {

namespace {

using sv = std::string_view;
using K = SourceToken::Kind;

enum Tag : unsigned char { Select, Open };

// The words of an OPEN that neither name a file nor end the statement.
constexpr std::array<sv, 10> kOpenPhrases {"ALL",   "LOCK",     "NO",     "NONE",    "ONLY",
                                           "OTHER", "REVERSED", "REWIND", "SHARING", "WITH"};
static_assert(isSorted(kOpenPhrases), "the word list is searched by halves");

class FileStatements final : public Recogniser {
public:
    std::vector<Keyword> keywords() const override
    {
        return {{"SELECT", Keyword::Kind::SentenceStart, false, Select},
                {"OPEN", Keyword::Kind::Statement, false, Open}};
    }

    void begin(const SourceToken &t, const Keyword &k, Context &c) override
    {
        if (k.tag == Select) {
            m_state = State::FileName;
            return;
        }
        m_state = State::OpenMode;
        m_place = c.driver.placeOf(t.line);
        m_verb = {};
    }

    Step token(const SourceToken &t, Context &c) override
    {
        switch (m_state) {
        case State::FileName:
        case State::Clauses:
        case State::Assign: return selectToken(t, c);
        case State::OpenMode: return openToken(t, c);
        }
        return Step::Leave;
    }

private:
    enum class State : unsigned char { FileName, Clauses, Assign, OpenMode };

    Step selectToken(const SourceToken &t, Context &c)
    {
        if (t.kind == K::Period) {
            c.sentenceStart = true;
            return Step::Done;
        }
        if (isWord(t, "SELECT")) { // the entry before lacks its period
            m_state = State::FileName;
            return Step::Take;
        }
        switch (m_state) {
        case State::FileName:
            if (t.kind == K::Word && t.text != "OPTIONAL") {
                m_file.assign(t.text);
                m_state = State::Clauses;
            }
            return Step::Take;
        case State::Clauses:
            if (isWord(t, "ASSIGN") && !m_file.empty()) {
                m_state = State::Assign;
                m_dataName = false;
            }
            return Step::Take;
        default: break;
        }
        // After ASSIGN.
        if (t.kind == K::Word) {
            if (t.text == "TO" || t.text == "EXTERNAL")
                return Step::Take;
            if (t.text == "USING" || t.text == "DYNAMIC") {
                m_dataName = true;
                return Step::Take;
            }
            sv name = t.text;
            if (!m_dataName) {
                if (const std::size_t dash = name.rfind('-'); dash != sv::npos && dash + 1 < name.size())
                    name.remove_prefix(dash + 1);
            }
            c.resolver.addAssign(m_file, name, !m_dataName);
        } else if (t.kind == K::Literal && t.plain) {
            c.resolver.addAssign(m_file, t.text, true);
        }
        m_file.clear(); // the first name counts
        m_state = State::Clauses;
        return Step::Take;
    }

    Step openToken(const SourceToken &t, Context &c)
    {
        if (t.kind != K::Word || isNotAName(t.text))
            return Step::Leave; // the period, or what follows the statement
        const sv w = t.text;
        if (w == "INPUT") {
            m_verb = "OPEN INPUT";
            m_operation = DataOperation::Read;
        } else if (w == "OUTPUT") {
            m_verb = "OPEN OUTPUT";
            m_operation = DataOperation::Create;
        } else if (w == "EXTEND") {
            m_verb = "OPEN EXTEND";
            m_operation = DataOperation::Create;
        } else if (w == "I-O") {
            m_verb = "OPEN I-O";
            m_operation = DataOperation::Update;
        } else if (!m_verb.empty() && !isOneOf(kOpenPhrases, w)) {
            c.resolver.addData(DataKind::File, m_operation, m_verb, w, CallResolver::Name::File, m_place);
        }
        c.sentenceStart = false;
        return Step::Take;
    }

    State m_state = State::FileName;
    std::string m_file; // of the SELECT entry, until its ASSIGN is read
    bool m_dataName = false; // ASSIGN USING or DYNAMIC
    StatementPlace m_place; // of the OPEN
    sv m_verb; // of the mode in hand: empty before the first
    DataOperation m_operation = DataOperation::Read;
};

} // namespace

std::unique_ptr<Recogniser> MakeFileStatements()
{
    return std::make_unique<FileStatements>();
}

} // namespace cobol
} // namespace trellant
