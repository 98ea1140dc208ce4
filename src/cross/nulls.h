// The null hypothesis of tolmarin-cross: the surrogates of both series,
// each with its persistence time resolved and said, and the test's
// warnings named by series.
#pragma once

#include "coherence/coherence.h"
#include "cross/options.h"
#include "io/console.h"
#include "series/series.h"

namespace tolmarin {

// The surrogates of both series (with K = 0 the data alone): each its own
// null on its own times (tau given, or estimated, bounded and corrected as
// the scan's), rescaled to its standard deviation; each one's persistence
// time said on stderr, then the test's warnings naming the series.
void make_both(const crossopts& o, const series& a, const series& b, console& con, surrogates& sa,
               surrogates& sb);

} // namespace tolmarin
