#pragma once
// The resolution of a call target that is a data name to the literals it
// can hold, from the facts the recognisers collect while a program and its
// copybooks are read.
#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

#include "analysis/Facts.h"
#include "analysis/StoredTexts.h"

namespace trellant {

// Collects, while a program and its copybooks are read, the facts that say
// what a data name can hold, the calls and the data the statements name;
// then turns the calls and the data into rows, each data name resolved the
// same way whatever statement names it.
// Names are given upper case (as the reader's words are); literals as
// written. Qualification (OF/IN) is not kept: facts about two data items of
// the same name in different groups both count. Strings are kept in one
// buffer that keeps its capacity between programs.
class CallResolver {
public:
    // A data name that can hold more distinct literals than this is a
    // table of program names the program picks from at run time: one row a
    // literal for each call through it would grow as MOVEs times CALLs.
    static constexpr int kMaxLiterals = 64;

    void clear();

    // `name PIC ... VALUE 'literal'` (a data item, not a condition).
    void addValue(std::string_view dataName, std::string_view literal);
    // `MOVE 'literal' TO ... receiver ...`
    void addMove(std::string_view receiver, std::string_view literal);
    // `88 condition VALUE 'literal'` under the data item `parent`; the
    // first literal of the VALUE clause, which SET ... TO TRUE moves.
    void addCondition(std::string_view condition, std::string_view parent, std::string_view literal);
    // `SET condition TO TRUE`
    void addSetTrue(std::string_view condition);
    // A call whose target is a literal (`targetIsLiteral`) or a data name.
    void addCall(CallType type, std::string_view target, bool targetIsLiteral, const StatementPlace &place);

    // How a statement names the resource it reads or writes.
    enum class Name : unsigned char {
        Literal, // as it stands
        DataName, // a data name, resolved as a call's target is
        Unknown, // a data name whose text is not a name (dynamic SQL): never resolved
        File, // an OPEN's file: its ASSIGN says the external name (addAssign)
    };
    // A resource a statement names; `verb` must outlive the resolver (a
    // string literal).
    void addData(DataKind kind, DataOperation operation, std::string_view verb, std::string_view name, Name how,
                 const StatementPlace &place);
    // `SELECT file ASSIGN ... target`: the file's external name, a literal
    // or the ddname cut from the assignment name (`targetIsLiteral`), or a
    // data name. The first ASSIGN of a file counts.
    void addAssign(std::string_view file, std::string_view target, bool targetIsLiteral);

    // Appends the rows of every call, in the order the calls were added.
    // A literal target gives one 'literal' row. A data name gives one row
    // for each distinct literal it can hold: those of its VALUE clauses
    // ('value'), then of the MOVEs to it ('move'), then of its level-88
    // conditions that some SET ... TO TRUE sets ('condition'), each group in
    // the order the source holds them, wherever in the program or its
    // copybooks they stand, before or after the call; a literal found twice
    // keeps its first row. Literals are upper-cased (a to z) and trimmed;
    // one that is blank gives no row. A data name with no literal gives one
    // 'unresolved' row with the data name as target. A literal target that is
    // blank gives no row at all. A data name that can hold more than
    // kMaxLiterals distinct literals gives one 'many' row a call, the data
    // name as target and the count in `literals`, and a text in `problems`
    // once a data name. Each data name is resolved once, however many calls
    // go through it: time and rows are linear in facts plus calls.
    //
    // Then the rows of the data, in the order added, a data name resolved
    // as a call's target (its 'many' row names the data name). An OPEN's
    // file takes the external name of its ASSIGN; a file that no SELECT
    // names gives one 'unresolved' row with the file name as resource.
    void resolve(const QString &program, std::vector<ProgramCall> &out, std::vector<ProgramData> &data,
                 QStringList &problems) const;

private:
    struct Span {
        std::size_t offset;
        std::size_t size;
    };
    Span keep(std::string_view text);
    std::string_view view(Span s) const { return std::string_view(m_text).substr(s.offset, s.size); }

    struct Fact {
        Span name; // the data name (for a condition: the parent)
        Span literal;
    };
    struct Condition {
        Span name;
        Span parent;
        Span literal;
    };
    struct Call {
        CallType type;
        Span target;
        bool literal;
        StatementPlace place;
    };

    std::string m_text; // every name and literal kept, end to end
    std::vector<Fact> m_values;
    std::vector<Fact> m_moves;
    std::vector<Condition> m_conditions;
    std::vector<Span> m_setTrue;
    std::vector<Call> m_calls;
    struct Data {
        DataKind kind;
        DataOperation operation;
        Name how;
        std::string_view verb;
        Span name;
        StatementPlace place;
    };
    struct Assign {
        Span file;
        Span target;
        bool literal;
    };
    std::vector<Data> m_data;
    std::vector<Assign> m_assigns;
};

} // namespace trellant
