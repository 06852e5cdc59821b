#pragma once
#include <QElapsedTimer>

#include <functional>

#include "rebuild/Pipeline.h"
#include "reports/Problems.h"

// Turns the rebuild's reports into the window's status line, progress bar,
// cursor and event processing, and collects the files and names it passed
// over into a problem list, shown once at the end instead of a message box
// for each (a large estate has hundreds). Pending events are handled at
// most every 50 ms: often enough to keep the window alive, rarely enough
// not to slow the rebuild; the status line always ends with the last text
// written.
class WindowObserver : public trellant::PipelineObserver {
public:
    struct Hooks {
        std::function<void(const QString &)> status;
        std::function<void(trellant::WaitCursor)> cursor;
        std::function<void()> processEvents;
        std::function<void(Phase, qsizetype done, qsizetype total)> progress;
        std::function<bool()> cancelRequested;
    };

    WindowObserver(trellant::ProblemList &problems, Hooks hooks);

    void status(const QString &text) override;
    void fileNotFound(const QString &path) override;
    void fileUnreadable(const QString &path, const QString &reason) override;
    void subroutineTooLong(const QString &name, const QString &program, const QString &path, qint64 line) override;
    void readingProblem(const QString &program, const QString &text) override;
    void processEvents(EventPoint point) override;
    void pause(int milliseconds) override;
    void setCursor(trellant::WaitCursor cursor) override;
    void progress(Phase phase, qsizetype done, qsizetype total) override;
    bool cancelRequested() override;

    // The longest sleep between two looks at the window's events.
    static constexpr qint64 kSliceMs = 20;

private:
    trellant::ProblemList &m_problems;
    Hooks m_hooks;
    QElapsedTimer m_sinceEvents;
};
