// Series of the tests: sized before their points are set.
#pragma once

#include <cstddef>

#include "series/series.h"

namespace tolmarin {

// Gives s room for n points (new ones at 0), or cuts it to n.
inline void resize_series(series& s, int n)
{
    s.t.resize(static_cast<std::size_t>(n));
    s.x.resize(static_cast<std::size_t>(n));
}

} // namespace tolmarin
