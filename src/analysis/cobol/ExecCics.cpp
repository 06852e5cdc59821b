// EXEC CICS ... END-EXEC, the options in any order:
// - LINK|XCTL ... PROGRAM(literal | data-name): a call 'LINK' or 'XCTL';
// - the commands on files, queues, maps and transactions (kCommands), each
//   with the option that names its resource: READ FILE(ACCTDAT), WRITEQ TS
//   QUEUE(WS-Q), SEND MAP('M1') MAPSET('S1'), RETURN TRANSID('T1'); the name
//   a literal or a data name, resolved as a call's target (CallResolver).
// Every EXEC CICS block's text is kept when asked.
#include "analysis/cobol/Recogniser.h"
#include "analysis/cobol/Words.h"

namespace trellant {
namespace cobol {

namespace {

using sv = std::string_view;

// How a command names its resource: by one option or another (FILE or
// DATASET), or, for a map, by the map and the map set.
enum class Names : unsigned char { File, Queue, Map, Transaction };

struct Command {
    sv word;
    DataKind kind;
    DataOperation operation;
    Names names;
    // The verbs as the rows spell them: without, with TS and with TD (the
    // queue commands only).
    sv verb, verbTs = {}, verbTd = {};
};

constexpr Command kCommands[] {
    {"DELETE", DataKind::CicsFile, DataOperation::Delete, Names::File, "DELETE"},
    {"DELETEQ", DataKind::Queue, DataOperation::Delete, Names::Queue, "DELETEQ", "DELETEQ TS", "DELETEQ TD"},
    {"READ", DataKind::CicsFile, DataOperation::Read, Names::File, "READ"},
    {"READNEXT", DataKind::CicsFile, DataOperation::Read, Names::File, "READNEXT"},
    {"READPREV", DataKind::CicsFile, DataOperation::Read, Names::File, "READPREV"},
    {"READQ", DataKind::Queue, DataOperation::Read, Names::Queue, "READQ", "READQ TS", "READQ TD"},
    {"RECEIVE", DataKind::Map, DataOperation::Receive, Names::Map, "RECEIVE MAP"},
    {"RETURN", DataKind::Transaction, DataOperation::Start, Names::Transaction, "RETURN"},
    {"REWRITE", DataKind::CicsFile, DataOperation::Update, Names::File, "REWRITE"},
    {"SEND", DataKind::Map, DataOperation::Send, Names::Map, "SEND MAP"},
    {"START", DataKind::Transaction, DataOperation::Start, Names::Transaction, "START"},
    {"STARTBR", DataKind::CicsFile, DataOperation::Read, Names::File, "STARTBR"},
    {"WRITE", DataKind::CicsFile, DataOperation::Create, Names::File, "WRITE"},
    {"WRITEQ", DataKind::Queue, DataOperation::Create, Names::Queue, "WRITEQ", "WRITEQ TS", "WRITEQ TD"},
};

const Command *commandOf(const SourceToken &t)
{
    if (t.kind != SourceToken::Kind::Word)
        return nullptr;
    for (const Command &c : kCommands) {
        if (c.word == t.text)
            return &c;
    }
    return nullptr;
}

// The option of `names` that the word spells: 0 for the resource's name
// (FILE, DATASET, QUEUE, QNAME, MAP, TRANSID), 1 for the map set; -1 for
// any other word.
int optionOf(Names names, sv word)
{
    switch (names) {
    case Names::File: return word == "FILE" || word == "DATASET" ? 0 : -1;
    case Names::Queue: return word == "QUEUE" || word == "QNAME" ? 0 : -1;
    case Names::Map: return word == "MAP" ? 0 : word == "MAPSET" ? 1 : -1;
    case Names::Transaction: return word == "TRANSID" ? 0 : -1;
    }
    return -1;
}

class ExecCics final : public Recogniser {
public:
    std::vector<Keyword> keywords() const override { return {{"EXEC CICS", Keyword::Kind::Exec}}; }

    void begin(const SourceToken &, const Keyword &, Context &) override
    {
        m_state = State::Command;
        m_hasTarget = false;
        m_parens = 0;
        m_command = nullptr;
        m_values[0].given = m_values[1].given = false;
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
            } else if ((m_command = commandOf(t))) {
                m_verb = m_command->verb;
                m_state = m_command->names == Names::Queue ? State::QueueType : State::DataOptions;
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
        case State::QueueType:
            m_state = State::DataOptions;
            if (isWord(t, "TS") || isWord(t, "TD")) {
                m_verb = t.text == "TS" ? m_command->verbTs : m_command->verbTd;
                return Step::Take;
            }
            return dataOption(t);
        case State::DataOptions:
        case State::DataParen:
        case State::DataValue: return dataOption(t);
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
        if (!m_command || !m_values[0].given)
            return; // no name: SEND TEXT, RETURN without TRANSID, WRITE OPERATOR, ...
        // A map is named by its map set when the command gives one.
        const Value &v = m_command->names == Names::Map && m_values[1].given ? m_values[1] : m_values[0];
        c.resolver.addData(m_command->kind, m_command->operation, m_verb, v.text,
                           v.literal ? CallResolver::Name::Literal : CallResolver::Name::DataName, c.execPlace);
        m_command = nullptr;
    }

private:
    // The options of a command on data: the first value of each option
    // that names the resource, at the outer level.
    Step dataOption(const SourceToken &t)
    {
        using K = SourceToken::Kind;
        if (m_state == State::DataValue) {
            m_state = State::DataOptions;
            if (t.kind == K::Word || (t.kind == K::Literal && t.plain)) {
                Value &v = m_values[m_slot];
                v.text.assign(t.text);
                v.literal = t.kind == K::Literal;
                v.given = true;
                // All found: the rest of the block is passed over, as a
                // command on no data is.
                if (m_command->names != Names::Map || (m_values[0].given && m_values[1].given))
                    m_state = State::Body;
                return Step::Take;
            }
        } else if (m_state == State::DataParen) {
            m_state = State::DataOptions;
            if (t.kind == K::OpenParen) {
                m_parens = 1;
                m_state = State::DataValue;
                return Step::Take;
            }
        }
        if (t.kind == K::OpenParen) {
            ++m_parens;
        } else if (t.kind == K::CloseParen) {
            if (m_parens > 0)
                --m_parens;
        } else if (m_parens == 0 && t.kind == K::Word) {
            const int slot = optionOf(m_command->names, t.text);
            if (slot >= 0 && !m_values[slot].given) {
                m_slot = slot;
                m_state = State::DataParen;
            }
        }
        return Step::Take;
    }

    enum class State : unsigned char {
        Command,
        Options,
        Program,
        Target,
        Body,
        QueueType, // after WRITEQ, READQ, DELETEQ: TS, TD or the first option
        DataOptions,
        DataParen, // after the option that names the resource
        DataValue, // after its parenthesis
    };
    struct Value {
        std::string text;
        bool literal = false;
        bool given = false;
    };
    State m_state = State::Command;
    CallType m_call = CallType::Link;
    bool m_hasTarget = false;
    int m_parens = 0; // depth inside the options
    const Command *m_command = nullptr; // a command on data, or null
    sv m_verb;
    int m_slot = 0;
    Value m_values[2]; // the resource's name, and a map's map set
};

} // namespace

std::unique_ptr<Recogniser> MakeExecCics()
{
    return std::make_unique<ExecCics>();
}

} // namespace cobol
} // namespace trellant
