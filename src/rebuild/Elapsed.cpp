#include "rebuild/Elapsed.h"

#include <algorithm>

namespace trellant {

QString FormatDuration(qint32 t)
{
    const qint32 hours = t / 3600;
    const qint32 minutes = t / 60 - hours * 60;
    const qint32 seconds = t - (hours * 3600 + minutes * 60);
    return QStringLiteral("%1 hours %2 minutes %3 seconds ").arg(hours).arg(minutes).arg(seconds);
}

void ElapsedClock::MarkStartTime()
{
    const QTime now = m_now();
    m_h = quint16(now.hour());
    m_m = quint16(now.minute());
    m_s = quint16(now.second());
    m_pauses = 0;
    m_pausedAt = 0;
    m_paused = 0;
}

void ElapsedClock::pause()
{
    if (m_pauses++ == 0)
        m_pausedAt = secondsSinceMark();
}

void ElapsedClock::resume()
{
    if (m_pauses == 0)
        return;
    if (--m_pauses == 0)
        m_paused += std::max(0, secondsSinceMark() - m_pausedAt);
}

qint32 ElapsedClock::elapsedSeconds() const
{
    const qint32 now = secondsSinceMark();
    const qint32 paused = m_paused + (m_pauses > 0 ? std::max(0, now - m_pausedAt) : 0);
    return std::max(0, now - paused);
}

qint32 ElapsedClock::secondsSinceMark() const
{
    const QTime now = m_now();
    qint32 elapsed = (now.hour() - m_h) * 3600 + (now.minute() - m_m) * 60 + (now.second() - m_s);
    if (elapsed < 0)
        elapsed += 24 * 3600; // the clock passed midnight
    return elapsed;
}

QString ElapsedClock::elapsedText() const
{
    return QStringLiteral("Loading complete after ") + FormatDuration(elapsedSeconds());
}

} // namespace trellant
