// The time-axis check: a descending axis is reported, equal times are merged
// into their first point. Keeps no state between calls and writes nothing:
// the check is the library's check_axis (tolmarin/tolmarin.h), whose
// result the programs turn into their console lines.
#pragma once

#include "series/series.h"
