#pragma once
#include <QHash>
// The rebuild pipeline as the tests run it: an observer that writes down
// everything the pipeline tells its presenter, and a rebuild of an SQLite
// file that opens and reopens it the way the window does.
#include <QString>
#include <QStringList>

#include <functional>

#include "rebuild/Pipeline.h"

namespace testsupport {

class RecordingObserver : public trellant::PipelineObserver {
public:
    // In order: "status:<text>", "missing:<path>", "unreadable:<path>",
    // "toolong:<name>", "reading:<program>:<text>", "events" (between phases), "row-events" (after a
    // row), "pause:<ms>", "cursor:sqlwait", "cursor:default".
    QStringList events;
    // "<program>|<path>|<line>" for each "toolong:" event, in order.
    QStringList tooLongAt;
    // "<phase>:<done>/<total>" for each progress report, in order.
    QStringList progressed;
    // Asked before each file: true stops the rebuild.
    std::function<bool()> cancel;
    // The reason given with each "unreadable:" event, in the same order.
    QStringList reasons;

    // The events that tell of a file or name the rebuild passed over.
    QStringList problems() const;

    void status(const QString &text) override;
    void fileNotFound(const QString &path) override;
    void fileUnreadable(const QString &path, const QString &reason) override;
    void subroutineTooLong(const QString &name, const QString &program, const QString &path, qint64 line) override;
    void readingProblem(const QString &program, const QString &text) override;
    void progress(Phase phase, qsizetype done, qsizetype total) override;
    bool cancelRequested() override { return cancel && cancel(); }
    void processEvents(EventPoint point) override;
    void pause(int milliseconds) override;
    void setCursor(trellant::WaitCursor cursor) override;
};

// Rebuilds `file` (created when missing) from the lists through the core
// pipeline, telling `observer`; errors propagate as the pipeline throws them.
void rebuildInto(const QString &file, const QStringList &programs, const QStringList &copybooks, bool countLines,
                 trellant::PipelineObserver &observer);

// The same for the lists of every kind, as a search gives them.
void rebuildInto(const QString &file, const QHash<QString, QStringList> &files, bool countLines,
                 trellant::PipelineObserver &observer);

// The same for fixtures whose rows are worked out by hand: returns what the
// rebuild passed over (a missing file or a too-long name would spoil the
// rows), empty when it read everything.
[[nodiscard]] QStringList rebuildInto(const QString &file, const QStringList &programs, const QStringList &copybooks,
                                      bool countLines);

} // namespace testsupport
