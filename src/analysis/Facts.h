#pragma once
// What reading a program gives: its includes and its calls, each with the
// place of its statement, and what could not be read. The readers under
// cobol/ make these from bytes; the rebuild stores them (StoredTexts.h
// spells their texts).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace trellant {

// How a program reaches another: a COBOL CALL, or a CICS LINK or XCTL.
enum class CallType { Call, Link, Xctl };
// How a call's target was found.
enum class ResolvedBy {
    Literal, // the statement names the program as a literal
    Value, // the VALUE clause of the data name
    Move, // a MOVE of a literal to the data name
    Condition, // the VALUE of a level-88 condition of the data name that a SET ... TO TRUE sets
    Unresolved, // no literal found: the target is the data name itself
    Many, // more literals than CallResolver::kMaxLiterals: the target is the data name itself
};
enum class IncludeType { Copy, ExecSql };

// Where a statement stands. `codeline` is always a line of the program: the
// statement's own line when the program holds it, else the line of the
// outermost COPY (or EXEC SQL INCLUDE) that brings it in. When a copybook
// holds it, `copybook` names the copybook that holds it (the innermost one)
// and `copybookLine` is its line there; both are empty / 0 otherwise, so
// nothing about the place is lost.
struct StatementPlace {
    qint64 codeline = 0;
    QString copybook;
    qint64 copybookLine = 0;
};

// One row of programcalls. `target` is upper case and trimmed, quotation
// marks removed; a data name that resolves to several literals gives one
// row for each literal.
struct ProgramCall {
    QString program;
    QString target;
    StatementPlace place; // of the verb: CALL, or the EXEC of EXEC CICS
    CallType type = CallType::Call;
    ResolvedBy resolvedBy = ResolvedBy::Literal;
    // For ResolvedBy::Many: how many distinct literals the data name can
    // hold. 0 on every other row.
    qint64 literals = 0;
};

// One row of programincludes: a COPY or EXEC SQL INCLUDE in the program or
// in any copybook it brings in, directly or nested.
struct ProgramInclude {
    QString program;
    QString copybook; // upper case, quotation marks removed
    StatementPlace place; // of the COPY or the EXEC
    IncludeType type = IncludeType::Copy;
};

// The text of one EXEC SQL or EXEC CICS block, kept only when the reader is
// asked to (StatementReader::setKeepExecTexts): not stored by the rebuild.
struct ExecText {
    QString kind; // "SQL" or "CICS", as the recogniser that read it declares it
    StatementPlace place; // of the EXEC
    // Columns 8 to 72 of the lines from just after the kind word up to
    // just before END-EXEC (or the end of the program), the lines joined by
    // LF; comment lines and blank lines left out, continuation lines as
    // they stand.
    QByteArray text;
};

// What a statement does to the data it names (programdata.kind, .operation).
enum class DataKind { Table, File, CicsFile, Queue, Map, Transaction };
enum class DataOperation { Create, Read, Update, Delete, Send, Receive, Start, Unresolved };

// One row of programdata: a statement of the program (or of a copybook it
// brings in) and one resource it reads or writes. `resource` is upper case
// and trimmed, quotation marks removed. A resource named through a data
// name gives one row for each literal the data name can hold, resolved as
// a call's target is; with none, `resource` is the data name and
// `resolvedBy` Unresolved. `operation` is Unresolved only when what the
// statement does is not known either (dynamic SQL: `resource` is then the
// data name that holds the statement's text).
struct ProgramData {
    QString program;
    DataKind kind = DataKind::Table;
    QString resource;
    DataOperation operation = DataOperation::Read;
    QString verb; // SELECT, OPEN INPUT, READ, WRITEQ TS, SEND MAP, ...
    ResolvedBy resolvedBy = ResolvedBy::Literal;
    StatementPlace place; // of the verb, or the EXEC of an EXEC block
};

// What reading one program gives.
struct ProgramReferences {
    std::vector<ProgramInclude> includes; // in the order the statements stand, copybooks read in place
    std::vector<ProgramCall> calls; // in statement order, then literal order
    std::vector<ProgramData> data; // in statement order, then resource order
    // Copybooks that were listed but could not be read, and includes left
    // unread because of the nesting limits; each text names the file or
    // the copybook.
    QStringList problems;
    std::vector<ExecText> execTexts; // in statement order; empty unless asked for
};

} // namespace trellant
