#pragma once
// Two tables every rebuild writes beside the four of Schema.h. The
// dependency reports read them; a database from before they existed simply
// lacks them, and the reports fall back on what the four tables tell.
#include <QString>

#include "analysis/StoredTexts.h"

namespace trellant {
namespace sql {

// One row per listed program and copybook that could be read. `name` is
// stored the way the other tables store it, so the two can be joined: a
// program's member name with its case (as coboltable.program), a copybook's
// member name upper-cased (as copytable.copybooks). `path` is the full path,
// `kind` is kSourceKindProgram or kSourceKindCopybook, `bytes` the file size.
// Without this table a program that neither copies nor calls anything (and
// was not line-counted) leaves no trace, and a CALL of it would look like a
// call of a missing program.
inline const QString kCreateSourcefile = QStringLiteral(
    "CREATE TABLE sourcefile (name VARCHAR(255) NOT NULL, path VARCHAR(4000), kind VARCHAR(10), bytes INTEGER)");
inline const QString kDropSourcefile = QStringLiteral("DROP TABLE SOURCEFILE ");
inline const QString kInsertSourcefile =
    QStringLiteral("INSERT INTO sourcefile (name,path,kind,bytes) VALUES(:pname,:ppath,:pkind,:pbytes)");
inline const QString kSourceKindProgram = QStringLiteral("program");
inline const QString kSourceKindCopybook = QStringLiteral("copybook");

// The line rules applied to every catalogued copybook, as coboltable and
// cobolsubs hold them for programs: nested COPY / EXEC SQL INCLUDE, and
// CALLs written inside a copybook. `copybook` is the catalogue name (as in
// copytable), `reference` the name as the rule cut it from the line
// (upper-case, possibly with trailing sequence numbers), `ref_type` one of
// kRefTypeCopy, kRefTypeExecSql, kRefTypeCall.
inline const QString kCreateCopybookrefs = QStringLiteral(
    "CREATE TABLE copybookrefs (copybook VARCHAR(28) NOT NULL, reference VARCHAR(255), codeline INTEGER, "
    "ref_type VARCHAR(10))");
inline const QString kDropCopybookrefs = QStringLiteral("DROP TABLE COPYBOOKREFS ");
inline const QString kInsertCopybookrefs =
    QStringLiteral("INSERT INTO copybookrefs (copybook,reference,codeline,ref_type) VALUES(:pcopy,:pref,:pline,:ptyp)");
// Spelt in analysis/StoredTexts.h, as every text of the facts' rows.
inline const QString &kRefTypeCopy = stored::kCopy;
inline const QString &kRefTypeExecSql = stored::kExecSql;
inline const QString &kRefTypeCall = stored::kCall;

// What the statement-level reading of each program finds (analysis/
// StatementReader.h): every call, including CICS LINK and XCTL and CALLs
// through a data name resolved to the literals it can hold, and every
// include, including statements that run over several lines. `program` is
// stored as coboltable.program; `codeline` is the program's line of the
// verb, or of the outermost COPY that brings the statement in from a
// copybook; then `in_copybook` names the copybook that holds it and
// `copybook_line` is its line there (NULL / 0 for the program's own text),
// so that an include nested in copybooks keeps its chain.
// call_type: CALL, LINK or XCTL; resolved_by: literal, value, move,
// condition, unresolved (then `target` is the data name), or many (the data
// name can hold more literals than the reading lists one row each for:
// `target` is the data name and `literals` their number; NULL on every
// other row); the texts of CallTypeText and ResolvedByText
// (analysis/cobol/CallResolver.h).
inline const QString kCreateProgramcalls = QStringLiteral(
    "CREATE TABLE programcalls (program VARCHAR(255) NOT NULL, target VARCHAR(255), codeline INTEGER, "
    "call_type VARCHAR(10), resolved_by VARCHAR(12), in_copybook VARCHAR(255), copybook_line INTEGER, "
    "literals INTEGER)");
inline const QString kDropProgramcalls = QStringLiteral("DROP TABLE PROGRAMCALLS ");
inline const QString kInsertProgramcalls = QStringLiteral(
    "INSERT INTO programcalls (program,target,codeline,call_type,resolved_by,in_copybook,copybook_line,literals) "
    "VALUES(:pprog,:ptarget,:pline,:ptyp,:pres,:pincpy,:pcpyline,:plits)");
inline const QString &kResolvedUnresolved = stored::kUnresolved;
inline const QString &kResolvedMany = stored::kMany;

// copy_type: "COPY" or "EXEC SQL", as coboltable.copy_type.
inline const QString kCreateProgramincludes = QStringLiteral(
    "CREATE TABLE programincludes (program VARCHAR(255) NOT NULL, copybook VARCHAR(255), codeline INTEGER, "
    "copy_type VARCHAR(10), in_copybook VARCHAR(255), copybook_line INTEGER)");
inline const QString kDropProgramincludes = QStringLiteral("DROP TABLE PROGRAMINCLUDES ");
inline const QString kInsertProgramincludes = QStringLiteral(
    "INSERT INTO programincludes (program,copybook,codeline,copy_type,in_copybook,copybook_line) "
    "VALUES(:pprog,:pcpy,:pline,:ptyp,:pincpy,:pcpyline)");

} // namespace sql
} // namespace trellant
