#pragma once
#include <QString>
#include <QStringList>

#include <QHash>

#include <functional>
#include <memory>
#include <vector>

#include "analysis/LineCounter.h"
#include "analysis/LineReader.h"
#include "common/Error.h"
#include "common/WaitCursor.h"
#include "db/TableRegistry.h"
#include "inventory/SourcePatterns.h"
#include "rebuild/Elapsed.h"
#include "rebuild/SourceReading.h"

namespace trellant {

class Database;

// How a presenter (the window, the command line) takes part in a rebuild.
// The pipeline decides what is said and when; the presenter decides how.
class PipelineObserver {
public:
    virtual ~PipelineObserver() = default;
    virtual void status(const QString &text) = 0;
    // A listed file that is gone; the phase goes on with the next one.
    virtual void fileNotFound(const QString &path) = 0;
    // A listed file that is there but cannot be read (no permission, an I/O
    // error); `reason` names the file. It is skipped like a missing one.
    virtual void fileUnreadable(const QString &path, const QString &reason) = 0;
    // A CALL name too long for the table, in `program` (the file `path`, at
    // line `line`); the rest of that file is skipped.
    virtual void subroutineTooLong(const QString &name, const QString &program, const QString &path, qint64 line) = 0;
    // The phases that go through the lists file by file.
    enum class Phase { ProgramLines, CopybookLines, Copybooks, Programs, Jobs, Definitions };
    // Once as a phase starts (done 0) and once after each of its files.
    virtual void progress(Phase /*phase*/, qsizetype /*done*/, qsizetype /*total*/) { }
    // Asked before each file, between rows and while waiting for a file
    // being read; true stops the rebuild there: run() throws
    // RebuildCancelled after rolling back what the phase had not committed.
    virtual bool cancelRequested() { return false; }
    // The statement-level reading of `program` could not read all it
    // wanted: a listed copybook that is gone or unreadable, an include left
    // unread at the nesting limits. `text` names the file or the copybook.
    // The rows of what was read are written all the same.
    virtual void readingProblem(const QString & /*program*/, const QString & /*text*/) { }
    // The points where a window may handle pending events: between phases,
    // and after every row the catalogue loader and the scanner write (which
    // a window may throttle, since rows come by the thousand a second).
    enum class EventPoint { Phase, Row };
    virtual void processEvents(EventPoint /*point*/) { }
    virtual void pause(int /*milliseconds*/) { }
    virtual void setCursor(WaitCursor) { }
};

// "Counting program lines", ...: what a phase is called on a progress bar.
QString PhaseName(PipelineObserver::Phase phase);

// The rebuild stopped because the presenter asked it to; the rebuild record
// says it did not finish.
class RebuildCancelled : public Error {
public:
    RebuildCancelled() : Error(QStringLiteral("The rebuild was cancelled.")) { }
};

class RowWriter;
class DeferredObserver;

// What a rebuild wrote, for reports and benchmarks.
struct RebuildStats {
    // The rows of each table, by its place in tables::All().
    QList<qint64> tableRows = QList<qint64>(tables::All().size(), 0);
    qint64 filesMissing = 0;
    qint64 filesUnreadable = 0;
    quint64 bytesRead = 0;
    qint64 rowsOf(QStringView table) const { return tableRows.value(tables::IndexOf(table)); }
    // Adds the rows a phase's writer wrote.
    void addWritten(const RowWriter &rows);
    // The rows of the four cross-reference tables.
    qint64 rows() const
    {
        qint64 n = 0;
        for (int i = 0; i < tableRows.size(); ++i)
            n += tables::All().at(i).isSideTable() ? 0 : tableRows.at(i);
        return n;
    }
};

struct SourceKind;
// The kinds a rebuild reads (SourceKinds.h).
const std::vector<SourceKind> &SourceKinds();

// The phases of a rebuild and the rebuild itself, over one connection.
class RebuildPipeline {
public:
    // `kinds`: what is read and written, kind by kind, in the order their
    // lines are counted; tests bring kinds of their own.
    RebuildPipeline(Database &db, PipelineObserver &observer, ElapsedClock &clock,
                    const std::vector<SourceKind> &kinds = SourceKinds());
    ~RebuildPipeline();

    // Records that a rebuild has begun, drops the tables, reconnects through
    // `reopen` (which applies the connection settings again and ends with
    // the table check), then counts lines when asked, kind by kind, and
    // writes the rows of each kind (SourceKinds()), committing after each
    // phase, and records the rebuild as finished. `files`: kind name -> its
    // files. Errors propagate; what was committed stays, and the record says
    // the rebuild did not finish.
    void run(const QHash<QString, QStringList> &files, bool countLines, const std::function<void()> &reopen);
    void run(const QStringList &programs, const QStringList &copybooks, bool countLines,
             const std::function<void()> &reopen);

    void ShowElapsedTime();

    const RebuildStats &stats() const { return m_stats; }

    // For the kinds' row writers: after each row written, events and a stop
    // when asked; a file that could not be read to the end told to the
    // observer, `error` saying why it is Unreadable.
    void rowDone();
    void skipped(PipelineObserver &observer, LineReader::Status status, const QString &path, const QString &error);

private:
    void runPhases(const QHash<QString, QStringList> &files, bool countLines, const std::function<void()> &reopen);
    SourceReading *currentReading(); // the reading the phases take from; throws when there is none
    void endReading();

    // The line count of one kind's files.
    void countLines(const SourceKind &kind, const QStringList &files, std::size_t pass);
    // The next reading of a count pass; while it is not read yet, the rows
    // of the files that are read are written.
    FileReading takeCount(std::size_t pass);
    // One step of the row phases: begins a kind's phase, writes the rows of
    // one of its files, or ends the phase. `wait`: waits for a file still
    // being read; otherwise such a file is a false. False too once every
    // kind's rows are written.
    bool writeRowsStep(bool wait);
    // The pass whose next reading the row phases wait for, or none.
    std::size_t nextRowPass() const;
    // Before the file `done` of a phase's `total`: tells the progress and
    // stops when the presenter has asked to cancel.
    void nextFile(PipelineObserver &observer, PipelineObserver::Phase phase, qsizetype done, qsizetype total);
    void commitPhase();

    Database &m_db;
    PipelineObserver &m_obs;
    ElapsedClock &m_clock;
    const std::vector<SourceKind> &m_kinds;
    RebuildStats m_stats;
    // Reads ahead from the start of the rebuild; each phase takes the
    // readings of its files in list order.
    std::unique_ptr<SourceReading> m_reading;
    // Where the row phases are: the kinds that write rows in the order of
    // their stages, the one being written and its next file. Their rows and
    // the count's go to different tables, so the rows of a file can be
    // written as soon as it is read, and each table still gets its rows in
    // the order of the lists; what the row phases say is kept for after the
    // counts (m_rowObserver).
    struct RowCursor {
        const QHash<QString, QStringList> *files = nullptr;
        std::vector<std::size_t> kinds; // indexes into m_kinds
        std::vector<std::size_t> passes; // each kind's whole pass, by index into m_kinds
        std::size_t at = 0; // into `kinds`
        qsizetype file = -1; // the next file of the kind; -1 before its phase begins
        std::unique_ptr<RowWriter> rows;
    };
    RowCursor m_rows;
    std::unique_ptr<DeferredObserver> m_rowObserver;
};

} // namespace trellant
