#include "db/RebuildState.h"

#include <QDateTime>
#include <QSqlQuery>

#include "db/Database.h"
#include "db/Schema.h"
#include "db/TableRegistry.h"

namespace trellant {
namespace {

const QString kRunning = QStringLiteral("running");
const QString kComplete = QStringLiteral("complete");
const QString kTable = QStringLiteral("rebuildstate");

// To the millisecond: the record also tells two rebuilds apart, and two can
// start within one second.
QString nowUtc()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

bool stateTableExists(Database &db)
{
    DatabaseRunner runner(db);
    return TableExists(runner, kTable);
}

} // namespace

void MarkRebuildStarted(Database &db)
{
    if (!stateTableExists(db))
        db.execDirect(tables::CreateStatement(tables::Find(kTable), db.protocol()));
    db.execDirect(sql::kClearRebuildState);
    QSqlQuery q = db.prepare(sql::kStartRebuildState);
    q.bindValue(QStringLiteral(":pstate"), kRunning);
    q.bindValue(QStringLiteral(":pstarted"), nowUtc());
    db.execPrepared(q);
    db.commit();
}

void MarkRebuildFinished(Database &db)
{
    QSqlQuery q = db.prepare(sql::kFinishRebuildState);
    q.bindValue(QStringLiteral(":pstate"), kComplete);
    q.bindValue(QStringLiteral(":pfinished"), nowUtc());
    db.execPrepared(q);
    db.commit();
}

RebuildState ReadRebuildState(Database &db)
{
    RebuildState state;
    if (!stateTableExists(db))
        return state;
    db.closeQuery();
    db.openQuery(sql::kReadRebuildState);
    QSqlQuery &q = db.qryLite();
    if (q.next()) {
        state.kind = q.value(0).toString() == kComplete ? RebuildState::Complete : RebuildState::Unfinished;
        state.started = q.value(1).toString();
        state.finished = q.value(2).toString();
    }
    db.closeQuery();
    return state;
}

QString RebuildStamp(const RebuildState &state)
{
    if (state.kind == RebuildState::Unknown)
        return {};
    return QStringLiteral("%1 %2 %3").arg(int(state.kind)).arg(state.started, state.finished);
}

QString IncompleteRebuildText(const Database &db, const RebuildState &state)
{
    const QDateTime started = QDateTime::fromString(state.started, Qt::ISODate);
    const QString when = started.isValid() ? started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                           : QStringLiteral("an unknown time");
    return QStringLiteral(
               "The cross-reference in %1 is incomplete: the rebuild started at %2 has not finished "
               "(it was interrupted, failed, or is still running). Rebuild the database.")
        .arg(db.describe(), when);
}

} // namespace trellant
