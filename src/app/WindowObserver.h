#pragma once
#include <QElapsedTimer>

#include <functional>

#include "analysis/Pipeline.h"

class QWidget;
class UserDialogs;

// Turns the rebuild's reports into the window's status line, message boxes,
// cursor and event processing. Pending events are handled at most every
// 50 ms: often enough to keep the window alive, rarely enough not to slow
// the rebuild; the status line always ends with the last text written.
class WindowObserver : public trellant::PipelineObserver {
public:
    struct Hooks {
        std::function<void(const QString &)> status;
        std::function<void(trellant::WaitCursor)> cursor;
        std::function<void()> processEvents;
    };

    WindowObserver(UserDialogs &dialogs, QWidget *parent, Hooks hooks);

    void status(const QString &text) override;
    void fileNotFound(const QString &path) override;
    void fileUnreadable(const QString &path, const QString &reason) override;
    void subroutineTooLong(const QString &name) override;
    void processEvents(EventPoint point) override;
    void pause(int milliseconds) override;
    void setCursor(trellant::WaitCursor cursor) override;

private:
    UserDialogs &m_dialogs;
    QWidget *m_parent;
    Hooks m_hooks;
    QElapsedTimer m_sinceEvents;
};
