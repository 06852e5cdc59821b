/*
 * Records what the rebuild pipeline reports as plain strings and runs that pipeline on an SQLite
 * file. The observer's callbacks only append to its lists, so a test can check the order of events
 * afterwards. The three rebuildInto forms build on each other: the one returning problems supplies
 * its own observer, the one with two lists packs them by kind, and the one with the hash opens the
 * database and runs the pipeline.
 */
#include "PipelineSupport.h"

#include "inventory/SourcePatterns.h"

#include <QRegularExpression>

#include "db/Database.h"
#include "db/Schema.h"

namespace testsupport {

using namespace trellant;

// The anchor and the colon keep other events out: "status:missing: A" is not a problem,
// "missing:A" is.
QStringList RecordingObserver::problems() const
{
    return events.filter(QRegularExpression(QStringLiteral("^(missing|unreadable|toolong|reading):")));
}

void RecordingObserver::status(const QString &text)
{
    events << QStringLiteral("status:") + text;
}

void RecordingObserver::readingProblem(const QString &program, const QString &text)
{
    events << QStringLiteral("reading:") + program + QLatin1Char(':') + text;
}

void RecordingObserver::fileNotFound(const QString &path)
{
    events << QStringLiteral("missing:") + path;
}

void RecordingObserver::fileUnreadable(const QString &path, const QString &reason)
{
    // Both lists grow together, so the nth "unreadable:" event belongs to the nth reason.
    events << QStringLiteral("unreadable:") + path;
    reasons << reason;
}

void RecordingObserver::subroutineTooLong(const QString &name, const QString &program, const QString &path, qint64 line)
{
    events << QStringLiteral("toolong:") + name;
    tooLongAt << QStringLiteral("%1|%2|%3").arg(program, path).arg(line);
}

void RecordingObserver::progress(Phase phase, qsizetype done, qsizetype total)
{
    progressed << QStringLiteral("%1:%2/%3").arg(int(phase)).arg(done).arg(total);
}

void RecordingObserver::processEvents(EventPoint point)
{
    events << (point == EventPoint::Phase ? QStringLiteral("events") : QStringLiteral("row-events"));
}

void RecordingObserver::pause(int milliseconds)
{
    // The wait is written down but not carried out, so pauses cost a test no time.
    events << QStringLiteral("pause:%1").arg(milliseconds);
}

void RecordingObserver::setCursor(WaitCursor cursor)
{
    events << (cursor == WaitCursor::SQLWait ? QStringLiteral("cursor:sqlwait") : QStringLiteral("cursor:default"));
}

void rebuildInto(const QString &file, const QHash<QString, QStringList> &files, bool countLines,
                 PipelineObserver &observer)
{
    Database db;
    // Serves the first opening and is also handed to the pipeline, so both go the same way. It
    // refers to the local db and is valid only during this call.
    const auto reopen = [&] {
        db.resetRowsSinceCommit();
        OpenSqliteFile(db, file);
    };
    reopen();
    ElapsedClock clock;
    RebuildPipeline pipeline(db, observer, clock);
    pipeline.run(files, countLines, reopen);
    db.close();
}

void rebuildInto(const QString &file, const QStringList &programs, const QStringList &copybooks, bool countLines,
                 PipelineObserver &observer)
{
    rebuildInto(file, QHash<QString, QStringList> {{kProgramKind, programs}, {kCopybookKind, copybooks}}, countLines,
                observer);
}

QStringList rebuildInto(const QString &file, const QStringList &programs, const QStringList &copybooks, bool countLines)
{
    // No cancel function is set, so this observer never asks the rebuild to stop.
    RecordingObserver observer;
    rebuildInto(file, programs, copybooks, countLines, observer);
    return observer.problems();
}

} // namespace testsupport
