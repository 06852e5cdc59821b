#pragma once
#include <QString>

#include <cstddef>
#include <vector>

#include "rebuild/Pipeline.h"

namespace trellant {

class ElapsedClock;

// What the row phases of a rebuild say, passed on to the observer, or kept
// while the line counts are written, to be said after them in the order it
// was said: the rows can then be written as soon as their files are read,
// and the observer still hears the phases one after the other.
//
// A cancel and the window's events are never kept: they are asked of the
// observer at once.
class DeferredObserver : public PipelineObserver {
public:
    DeferredObserver(PipelineObserver &to, const ElapsedClock &clock);

    // From now on keeps what is said, until replay().
    void defer();
    // Says what was kept, in order, and passes everything on from then on.
    // Throws RebuildCancelled when a cancel is asked before a file, as the
    // phases do.
    void replay();
    static constexpr int kEventsEveryMs = 50;
    // What is kept has reached its bound: the rows should wait for the
    // counts rather than keep more.
    bool full() const { return m_heldBytes >= kMaxHeldBytes; }
    static constexpr std::size_t kMaxHeldBytes = std::size_t(8) << 20;

    // The clock's elapsed text, worked out when it is said.
    void elapsedStatus();

    void status(const QString &text) override;
    void fileNotFound(const QString &path) override;
    void fileUnreadable(const QString &path, const QString &reason) override;
    void subroutineTooLong(const QString &name, const QString &program, const QString &path, qint64 line) override;
    void progress(Phase phase, qsizetype done, qsizetype total) override;
    bool cancelRequested() override { return m_to.cancelRequested(); }
    void readingProblem(const QString &program, const QString &text) override;
    void processEvents(EventPoint point) override { m_to.processEvents(point); }
    void pause(int milliseconds) override;
    void setCursor(WaitCursor cursor) override;

private:
    enum class Kind { Status, Elapsed, NotFound, Unreadable, TooLong, Progress, Problem, Pause, Cursor };
    struct Event {
        Kind kind;
        QString a, b, c;
        qint64 n1 = 0, n2 = 0; // progress: done and total; a too long name's line; a pause's length
        int phaseOrCursor = 0;
        qint64 repeats = 1; // the same status said again and again
    };
    void keep(Event event);

    PipelineObserver &m_to;
    const ElapsedClock &m_clock;
    bool m_deferring = false;
    std::vector<Event> m_events;
    std::size_t m_heldBytes = 0;
};

} // namespace trellant
