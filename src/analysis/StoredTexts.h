#pragma once
// The texts the tables store for the facts of Facts.h, spelt here and
// nowhere else: what a row says must not depend on which file wrote it.
#include <QString>

#include "analysis/Facts.h"

namespace trellant {
namespace stored {

// coboltable.copy_type, copybookrefs.ref_type, programincludes.copy_type.
inline const QString kCopy = QStringLiteral("COPY");
inline const QString kExecSql = QStringLiteral("EXEC SQL");
// programcalls.call_type, cobolsubs' kind in copybookrefs.ref_type.
inline const QString kCall = QStringLiteral("CALL");
inline const QString kLink = QStringLiteral("LINK");
inline const QString kXctl = QStringLiteral("XCTL");
// programcalls.resolved_by.
inline const QString kLiteral = QStringLiteral("literal");
inline const QString kValue = QStringLiteral("value");
inline const QString kMove = QStringLiteral("move");
inline const QString kCondition = QStringLiteral("condition");
inline const QString kUnresolved = QStringLiteral("unresolved");
inline const QString kMany = QStringLiteral("many");

} // namespace stored

inline const QString &CallTypeText(CallType type)
{
    switch (type) {
    case CallType::Call: break;
    case CallType::Link: return stored::kLink;
    case CallType::Xctl: return stored::kXctl;
    }
    return stored::kCall;
}

inline const QString &ResolvedByText(ResolvedBy how)
{
    switch (how) {
    case ResolvedBy::Literal: break;
    case ResolvedBy::Value: return stored::kValue;
    case ResolvedBy::Move: return stored::kMove;
    case ResolvedBy::Condition: return stored::kCondition;
    case ResolvedBy::Unresolved: return stored::kUnresolved;
    case ResolvedBy::Many: return stored::kMany;
    }
    return stored::kLiteral;
}

inline const QString &IncludeTypeText(IncludeType type)
{
    return type == IncludeType::Copy ? stored::kCopy : stored::kExecSql;
}

} // namespace trellant
