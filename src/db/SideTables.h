#pragma once
// The values the side tables hold beside the four of Schema.h. The tables
// themselves, their columns and statements, are entries of
// TableRegistry.h. The dependency reports read them; a database from before
// they existed simply lacks them, and the reports fall back on what the
// four tables tell.
#include <QString>

#include "analysis/StoredTexts.h"
#include "db/TableRegistry.h"

namespace trellant {
namespace sql {

// sourcefile.kind
inline const QString kSourceKindProgram = QStringLiteral("program");
inline const QString kSourceKindCopybook = QStringLiteral("copybook");

// copybookrefs.ref_type, spelt in analysis/StoredTexts.h as every text of
// the facts' rows.
inline const QString &kRefTypeCopy = stored::kCopy;
inline const QString &kRefTypeExecSql = stored::kExecSql;
inline const QString &kRefTypeCall = stored::kCall;

// programcalls.resolved_by, where the reports read it
inline const QString &kResolvedUnresolved = stored::kUnresolved;
inline const QString &kResolvedMany = stored::kMany;

// The statements of each side table as SQLite takes them, for fixtures that
// build a database of their own.
inline const QString kCreateSourcefile = tables::CreateStatement(tables::Find(u"sourcefile"), Protocol::Sqlite);
inline const QString kDropSourcefile = tables::DropStatement(tables::Find(u"sourcefile"));
inline const QString kInsertSourcefile = tables::InsertStatement(tables::Find(u"sourcefile"));
inline const QString kCreateCopybookrefs = tables::CreateStatement(tables::Find(u"copybookrefs"), Protocol::Sqlite);
inline const QString kDropCopybookrefs = tables::DropStatement(tables::Find(u"copybookrefs"));
inline const QString kInsertCopybookrefs = tables::InsertStatement(tables::Find(u"copybookrefs"));
inline const QString kCreateProgramcalls = tables::CreateStatement(tables::Find(u"programcalls"), Protocol::Sqlite);
inline const QString kDropProgramcalls = tables::DropStatement(tables::Find(u"programcalls"));
inline const QString kInsertProgramcalls = tables::InsertStatement(tables::Find(u"programcalls"));
inline const QString kCreateProgramincludes =
    tables::CreateStatement(tables::Find(u"programincludes"), Protocol::Sqlite);
inline const QString kDropProgramincludes = tables::DropStatement(tables::Find(u"programincludes"));
inline const QString kInsertProgramincludes = tables::InsertStatement(tables::Find(u"programincludes"));

} // namespace sql
} // namespace trellant
