#pragma once
// Two tables every rebuild writes beside the four of Schema.h. The
// dependency reports read them; a database from before they existed simply
// lacks them, and the reports fall back on what the four tables tell.
#include <QString>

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
inline const QString kRefTypeCopy = QStringLiteral("COPY");
inline const QString kRefTypeExecSql = QStringLiteral("EXEC SQL");
inline const QString kRefTypeCall = QStringLiteral("CALL");

} // namespace sql
} // namespace trellant
