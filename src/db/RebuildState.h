#pragma once
#include <QString>

namespace trellant {

class Database;

namespace sql {
// One row that says whether the tables hold a finished rebuild. It is written
// (and committed) before the old tables are dropped and marked complete only
// after the last phase has committed, so a rebuild that was killed, ran out
// of disk or failed leaves "running" behind for every reader to see. The
// table is an entry of TableRegistry.h.
inline const QString kClearRebuildState = QStringLiteral("DELETE FROM rebuildstate");
inline const QString kStartRebuildState =
    QStringLiteral("INSERT INTO rebuildstate (state, started) VALUES (:pstate, :pstarted)");
inline const QString kFinishRebuildState =
    QStringLiteral("UPDATE rebuildstate SET state = :pstate, finished = :pfinished");
inline const QString kReadRebuildState = QStringLiteral("SELECT state, started, finished FROM rebuildstate");
} // namespace sql

struct RebuildState {
    enum Kind {
        Unknown, // no record: a database from before the record was kept, or never rebuilt
        Complete, // the last rebuild finished
        Unfinished, // a rebuild started and has not finished: interrupted, failed, or running now
    };
    Kind kind = Unknown;
    QString started; // UTC, ISO 8601
    QString finished; // UTC, ISO 8601; empty unless Complete
};

// Records that a rebuild begins; commits.
void MarkRebuildStarted(Database &db);
// Records that the rebuild that began has finished; commits.
void MarkRebuildFinished(Database &db);
// What the record says; Unknown where there is none.
RebuildState ReadRebuildState(Database &db);

// Tells one rebuild from another: it changes with every rebuild that starts
// or finishes, in this program or another (the nightly job, a colleague's
// rebuild of the team database). Empty where no record is kept.
QString RebuildStamp(const RebuildState &state);

// The text every reader shows for an unfinished rebuild, naming the database.
QString IncompleteRebuildText(const Database &db, const RebuildState &state);

} // namespace trellant
