#include "app/WindowObserver.h"

#include <QThread>

#include "common/Messages.h"
#include "common/Waits.h"
#include "inventory/MemberName.h"

using namespace trellant;

WindowObserver::WindowObserver(ProblemList &problems, Hooks hooks) : m_problems(problems), m_hooks(std::move(hooks))
{
    m_sinceEvents.start();
}

void WindowObserver::status(const QString &text)
{
    m_hooks.status(text);
}

void WindowObserver::fileNotFound(const QString &path)
{
    m_problems.add({Problem::NotFound, QString(), path, 0, messages::fileNotFound(path), QString()});
}

void WindowObserver::fileUnreadable(const QString &path, const QString &reason)
{
    m_problems.add({Problem::Unreadable, QString(), path, 0, messages::fileSkipped(reason), QString()});
}

void WindowObserver::subroutineTooLong(const QString &name, const QString &program, const QString &path, qint64 line)
{
    m_problems.add({Problem::NameTooLong, program, path, line, messages::kSubroutineTooLong, name});
}

void WindowObserver::readingProblem(const QString &program, const QString &text)
{
    m_problems.add({Problem::Reading, program, QString(), 0, text, QString()});
}

void WindowObserver::processEvents(EventPoint point)
{
    if (point == EventPoint::Row && m_sinceEvents.elapsed() < 50)
        return;
    m_hooks.processEvents();
    m_sinceEvents.restart();
}

void WindowObserver::pause(int milliseconds)
{
    // Slept in slices with events between them, so that the window repaints
    // and moves, and a Cancel is seen, during the pauses too. Handling the
    // events may take longer than the whole pause; the time left is then
    // below zero and the pause is over.
    QElapsedTimer slept;
    slept.start();
    for (;;) {
        m_hooks.processEvents();
        if (m_hooks.cancelRequested && m_hooks.cancelRequested())
            return;
        const qint64 left = milliseconds - slept.elapsed();
        if (left <= 0)
            break;
        QThread::msleep(clampedWaitMs(left, kSliceMs));
    }
    m_sinceEvents.restart();
}

void WindowObserver::setCursor(WaitCursor cursor)
{
    m_hooks.cursor(cursor);
}

void WindowObserver::progress(Phase phase, qsizetype done, qsizetype total)
{
    if (m_hooks.progress)
        m_hooks.progress(phase, done, total);
}

bool WindowObserver::cancelRequested()
{
    return m_hooks.cancelRequested && m_hooks.cancelRequested();
}
