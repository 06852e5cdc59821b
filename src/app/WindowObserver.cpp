#include "app/WindowObserver.h"

#include <QThread>

#include "app/UserDialogs.h"
#include "common/Messages.h"

using namespace trellant;

WindowObserver::WindowObserver(UserDialogs &dialogs, QWidget *parent, Hooks hooks)
    : m_dialogs(dialogs), m_parent(parent), m_hooks(std::move(hooks))
{
    m_sinceEvents.start();
}

void WindowObserver::status(const QString &text)
{
    m_hooks.status(text);
}

void WindowObserver::fileNotFound(const QString &path)
{
    m_dialogs.error(m_parent, messages::fileNotFound(path));
}

void WindowObserver::fileUnreadable(const QString &, const QString &reason)
{
    m_dialogs.error(m_parent, messages::fileSkipped(reason));
}

void WindowObserver::subroutineTooLong(const QString &name)
{
    m_dialogs.message(m_parent, name);
    m_dialogs.errorBox(m_parent, QStringLiteral("Error"),
                       messages::kSubroutineTooLong + QLatin1Char('\n') + messages::sendProgramTo());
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
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void WindowObserver::setCursor(WaitCursor cursor)
{
    m_hooks.cursor(cursor);
}
