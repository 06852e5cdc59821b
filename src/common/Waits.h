#pragma once
#include <QtGlobal>

#include <algorithm>

namespace trellant {

// A wait worked out from a deadline comes out negative when the work before
// it overran (a slow event handler, a busy machine, a window being dragged).
// Handed on as an unsigned count it would be a wait of ages, so every
// computed wait goes through here: nothing below zero, nothing above `cap`.
inline unsigned long clampedWaitMs(qint64 milliseconds, qint64 cap)
{
    return static_cast<unsigned long>(std::clamp<qint64>(milliseconds, 0, std::max<qint64>(cap, 0)));
}

} // namespace trellant
