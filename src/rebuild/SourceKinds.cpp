#include "rebuild/SourceKinds.h"

#include "analysis/StoredTexts.h"

#include "db/RowWriter.h"
#include "db/SideTables.h"
#include "inventory/MemberName.h"
#include "inventory/SourcePatterns.h"
#include "rebuild/JobKinds.h"

namespace trellant {

namespace {

const QString kLoading = QStringLiteral("Loading ");

// A program: its line counts; whole, the line rules' references up to the
// first CALL name too long for cobolsubs, and its statement-level records.
FileReading readProgram(ReadingContext &context, const QString &path, bool whole)
{
    ReadingContext::Wants wants;
    wants.scan = whole;
    wants.statements = whole;
    wants.stopAtTooLong = true;
    return context.read(path, wants);
}

// A copybook: its line counts and every reference of the line rules, and
// its text for the statement reading when the catalogue names this file
// (two copybooks of one name in two folders are one copybook to it).
FileReading readCopybook(ReadingContext &context, const QString &path, bool /*whole*/)
{
    ReadingContext::Wants wants;
    wants.scan = true;
    const QString name = MemberName(path).toUpper();
    if (context.catalogue().value(name) == path)
        wants.keepText = name;
    return context.read(path, wants);
}

// The catalogue: a copytable row for every copybook on disk, readable or
// not, and the side rows of those that were read.
void writeCopybook(KindRows &out, const QString &path, FileReading scan)
{
    static const QString refTypes[] = {sql::kRefTypeExecSql, sql::kRefTypeCopy, sql::kRefTypeCall};
    if (!scan.regularFile) {
        out.skipped(LineReader::Status::NotFound, path, QString());
        return;
    }
    const QString member = MemberName(path);
    const QString name = member.toUpper();
    out.rows.copybook(name);
    if (scan.status == LineReader::Status::Done) {
        out.rows.sourceFile(name, path, sql::kSourceKindCopybook, qint64(scan.size));
        for (const FoundRef &ref : scan.refs) {
            out.rows.copybookRef(name, ref.name, ref.line, refTypes[ref.kind]);
        }
    }
    out.observer.status(kLoading + member);
    out.pipeline.rowDone();
}

// The statement-level records of one program, written after its line
// rules' rows.
void writeStatementRows(KindRows &out, const ProgramReferences &refs)
{
    const QString typeTexts[] = {IncludeTypeText(IncludeType::Copy), IncludeTypeText(IncludeType::ExecSql)};
    for (const ProgramInclude &inc : refs.includes) {
        out.rows.programInclude(inc.program, inc.copybook, inc.place.codeline,
                                typeTexts[inc.type == IncludeType::ExecSql], inc.place.copybook,
                                inc.place.copybookLine);
    }
    for (const ProgramCall &call : refs.calls) {
        out.rows.programCall(call.program, call.target, call.place.codeline, CallTypeText(call.type),
                             ResolvedByText(call.resolvedBy), call.place.copybook, call.place.copybookLine,
                             call.literals);
    }
    for (const ProgramData &d : refs.data) {
        out.rows.programData(d.program, DataKindText(d.kind), d.resource, DataOperationText(d.operation), d.verb,
                             ResolvedByText(d.resolvedBy), d.place.codeline, d.place.copybook, d.place.copybookLine);
    }
}

// A program's includes and calls as the line rules find them, up to a CALL
// name too long for cobolsubs, then its statement-level records.
void writeProgram(KindRows &out, const QString &path, FileReading reading)
{
    const QString program = MemberName(path);
    const QString loadingText = kLoading + program;
    for (const FoundRef &ref : reading.refs) {
        if (ref.tooLong) {
            out.observer.subroutineTooLong(ref.name, program, path, ref.line);
            break; // the rest of this file is not scanned
        }
        if (ref.kind == LineRef::Call) {
            out.rows.call(program, ref.name, ref.line);
        } else {
            out.rows.include(program, ref.name, ref.line, ref.kind == LineRef::Copy ? stored::kCopy : stored::kExecSql);
        }
        out.observer.status(loadingText);
        out.pipeline.rowDone();
    }
    // Rows written before a read error stay: they are true of the file.
    // A scan that ended at a too long name read all it wanted.
    const LineReader::Status status = reading.scanStopped ? LineReader::Status::Done : reading.status;
    if (status == LineReader::Status::Done) {
        out.rows.sourceFile(program, path, sql::kSourceKindProgram, qint64(reading.size));
    }
    out.skipped(status, path, reading.error);
    writeStatementRows(out, reading.statements);
    for (const QString &problem : reading.statements.problems)
        out.observer.readingProblem(program, problem);
}

} // namespace

const std::vector<SourceKind> &SourceKinds()
{
    using Phase = PipelineObserver::Phase;
    // A new kind: its patterns in SourcePatterns::standard(), and here its
    // reader, its row writer, its phases and where its rows come.
    static const std::vector<SourceKind> kinds {
        {kProgramKind, readProgram, writeProgram, Phase::ProgramLines, Phase::Programs, 1,
         QStringLiteral("Analyzing program files.. "), QString(), false},
        {kCopybookKind, readCopybook, writeCopybook, Phase::CopybookLines, Phase::Copybooks, 0, QString(),
         QStringLiteral("Loading Done!"), true},
        // The estate around the programs: no line counts, and no phase at
        // all while there are no files of the kind. Procedures and control
        // cards are read where a job names them.
        {kJobKind, ReadJob, WriteEstateRows, Phase::Jobs, Phase::Jobs, 2, QString(), QString(), false, false},
        {kProcedureKind, nullptr, nullptr, Phase::Jobs, Phase::Jobs, 2, QString(), QString(), false, false},
        {kControlCardKind, nullptr, nullptr, Phase::Jobs, Phase::Jobs, 2, QString(), QString(), false, false},
        {kDefinitionKind, ReadDefinitions, WriteEstateRows, Phase::Definitions, Phase::Definitions, 2, QString(),
         QString(), false, false},
    };
    return kinds;
}

} // namespace trellant
