#pragma once
#include <QString>
#include <QTime>

#include <functional>

namespace trellant {

// "H hours M minutes S seconds " for a number of seconds; every part shown,
// the words always plural, a blank at the end.
QString FormatDuration(qint32 seconds);

// The rebuild's stopwatch. Only the time of day (whole seconds) is kept;
// a run that passes midnight gains a day, so it is never reported negative.
class ElapsedClock {
public:
    using Now = std::function<QTime()>;
    explicit ElapsedClock(Now now = &QTime::currentTime) : m_now(std::move(now)) { }

    void MarkStartTime();
    // Time between pause() and resume() is left out of the elapsed time: a
    // rebuild is not slower because a question waited for an answer. Calls
    // nest (a second pause() is counted once); MarkStartTime() clears them.
    void pause();
    void resume();
    qint32 elapsedSeconds() const;
    // "Loading complete after " + FormatDuration(elapsed).
    QString elapsedText() const;

private:
    qint32 secondsSinceMark() const;

    Now m_now;
    quint16 m_h = 0, m_m = 0, m_s = 0;
    int m_pauses = 0;
    qint32 m_pausedAt = 0; // seconds since the mark when the outer pause began
    qint32 m_paused = 0; // seconds of pauses that have ended
};

} // namespace trellant
