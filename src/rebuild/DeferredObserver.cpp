#include "rebuild/DeferredObserver.h"

#include <QElapsedTimer>

#include "rebuild/Elapsed.h"
#include "rebuild/SourceReading.h"

namespace trellant {

DeferredObserver::DeferredObserver(PipelineObserver &to, const ElapsedClock &clock) : m_to(to), m_clock(clock)
{
}

void DeferredObserver::defer()
{
    m_deferring = true;
}

void DeferredObserver::keep(Event event)
{
    // Each row of a program says the same status: kept once, with a count.
    if (event.kind == Kind::Status && !m_events.empty()) {
        Event &last = m_events.back();
        if (last.kind == Kind::Status && last.a == event.a) {
            ++last.repeats;
            return;
        }
    }
    m_heldBytes += sizeof(Event) + HeldTextBytes(event.a) + HeldTextBytes(event.b) + HeldTextBytes(event.c);
    m_events.push_back(std::move(event));
}

void DeferredObserver::replay()
{
    m_deferring = false;
    std::vector<Event> events;
    events.swap(m_events);
    m_heldBytes = 0;
    // The rows are written already, but a window must stay alive while it
    // hears of them, and a cancel is seen before each file, as when they
    // were written.
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (const Event &e : events) {
        if (sinceEvents.elapsed() >= kEventsEveryMs) {
            m_to.processEvents(EventPoint::Row);
            sinceEvents.restart();
        }
        switch (e.kind) {
        case Kind::Status:
            for (qint64 i = 0; i < e.repeats; ++i)
                m_to.status(e.a);
            break;
        case Kind::Elapsed: m_to.status(m_clock.elapsedText()); break;
        case Kind::NotFound: m_to.fileNotFound(e.a); break;
        case Kind::Unreadable: m_to.fileUnreadable(e.a, e.b); break;
        case Kind::TooLong: m_to.subroutineTooLong(e.a, e.b, e.c, e.n1); break;
        case Kind::Progress:
            m_to.progress(Phase(e.phaseOrCursor), e.n1, e.n2);
            if (e.n1 < e.n2 && m_to.cancelRequested())
                throw RebuildCancelled();
            break;
        case Kind::Problem: m_to.readingProblem(e.a, e.b); break;
        case Kind::Pause: m_to.pause(int(e.n1)); break;
        case Kind::Cursor: m_to.setCursor(WaitCursor(e.phaseOrCursor)); break;
        }
    }
}

void DeferredObserver::elapsedStatus()
{
    if (m_deferring)
        keep({Kind::Elapsed, {}, {}, {}});
    else
        m_to.status(m_clock.elapsedText());
}

void DeferredObserver::status(const QString &text)
{
    if (m_deferring)
        keep({Kind::Status, text, {}, {}});
    else
        m_to.status(text);
}

void DeferredObserver::fileNotFound(const QString &path)
{
    if (m_deferring)
        keep({Kind::NotFound, path, {}, {}});
    else
        m_to.fileNotFound(path);
}

void DeferredObserver::fileUnreadable(const QString &path, const QString &reason)
{
    if (m_deferring)
        keep({Kind::Unreadable, path, reason, {}});
    else
        m_to.fileUnreadable(path, reason);
}

void DeferredObserver::subroutineTooLong(const QString &name, const QString &program, const QString &path, qint64 line)
{
    if (m_deferring)
        keep({Kind::TooLong, name, program, path, line});
    else
        m_to.subroutineTooLong(name, program, path, line);
}

void DeferredObserver::progress(Phase phase, qsizetype done, qsizetype total)
{
    if (m_deferring)
        keep({Kind::Progress, {}, {}, {}, done, total, int(phase)});
    else
        m_to.progress(phase, done, total);
}

void DeferredObserver::readingProblem(const QString &program, const QString &text)
{
    if (m_deferring)
        keep({Kind::Problem, program, text, {}});
    else
        m_to.readingProblem(program, text);
}

void DeferredObserver::pause(int milliseconds)
{
    if (m_deferring)
        keep({Kind::Pause, {}, {}, {}, milliseconds});
    else
        m_to.pause(milliseconds);
}

void DeferredObserver::setCursor(WaitCursor cursor)
{
    if (m_deferring)
        keep({Kind::Cursor, {}, {}, {}, 0, 0, int(cursor)});
    else
        m_to.setCursor(cursor);
}

} // namespace trellant
