#pragma once

namespace trellant {

// The pointer shown while work runs: the SQL-wait cursor for database work,
// the hourglass for file work (the search, the settings file).
enum class WaitCursor { Default, SQLWait, HourGlass };

} // namespace trellant
