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

// programdata.kind and programdata.operation.
inline const QString kTable = QStringLiteral("table");
inline const QString kFile = QStringLiteral("file");
inline const QString kCicsFile = QStringLiteral("cics-file");
inline const QString kQueue = QStringLiteral("queue");
inline const QString kMap = QStringLiteral("map");
inline const QString kTransaction = QStringLiteral("transaction");
inline const QString kCreate = QStringLiteral("create");
inline const QString kRead = QStringLiteral("read");
inline const QString kUpdate = QStringLiteral("update");
inline const QString kDelete = QStringLiteral("delete");
inline const QString kSend = QStringLiteral("send");
inline const QString kReceive = QStringLiteral("receive");
inline const QString kStart = QStringLiteral("start");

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

inline const QString &DataKindText(DataKind kind)
{
    switch (kind) {
    case DataKind::Table: break;
    case DataKind::File: return stored::kFile;
    case DataKind::CicsFile: return stored::kCicsFile;
    case DataKind::Queue: return stored::kQueue;
    case DataKind::Map: return stored::kMap;
    case DataKind::Transaction: return stored::kTransaction;
    }
    return stored::kTable;
}

inline const QString &DataOperationText(DataOperation operation)
{
    switch (operation) {
    case DataOperation::Create: return stored::kCreate;
    case DataOperation::Read: break;
    case DataOperation::Update: return stored::kUpdate;
    case DataOperation::Delete: return stored::kDelete;
    case DataOperation::Send: return stored::kSend;
    case DataOperation::Receive: return stored::kReceive;
    case DataOperation::Start: return stored::kStart;
    case DataOperation::Unresolved: return stored::kUnresolved;
    }
    return stored::kRead;
}

inline const QString &IncludeTypeText(IncludeType type)
{
    return type == IncludeType::Copy ? stored::kCopy : stored::kExecSql;
}

} // namespace trellant
