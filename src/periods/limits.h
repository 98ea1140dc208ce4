// The limits of tolmarin-scan, in one place: the options refuse what lies
// beyond them, and the table's memory is reckoned with them.
#pragma once

#include <cstddef>

namespace tolmarin {

// Most periods a grid may hold.
constexpr int maxperiods = 100000;

// Most threads --threads takes.
constexpr int maxthreads = 1024;

// The bytes a table row takes at most in the common case (a few more for
// long periods): the room reserved for a range's rows ahead of writing them,
// and a period's rows in the engine's memory budget.
constexpr std::size_t rowbytes = 96;

// The longest series file the scan reads: the series may hold any number
// of points, and a device that never ends is still refused.
constexpr std::size_t maxseriesbytes = std::size_t(1) << 30;

} // namespace tolmarin
