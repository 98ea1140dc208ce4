// The library's version, and the header's limits held to the core's.
#include "periods/limits.h"
#include "periods/significance.h"
#include "signif/engine.h"
#include "tolmarin/tolmarin.h"

namespace tolmarin {

// The limits the header states are those the core enforces.
static_assert(max_periods == maxperiods && max_threads == maxthreads);
static_assert(max_surrogates == maxsurrogates && max_levels == maxlevels);

#define TOLMARIN_TEXT_OF(v) #v
#define TOLMARIN_TEXT(v) TOLMARIN_TEXT_OF(v)

const char* version()
{
    return TOLMARIN_TEXT(TOLMARIN_VERSION_MAJOR) "." TOLMARIN_TEXT(
        TOLMARIN_VERSION_MINOR) "." TOLMARIN_TEXT(TOLMARIN_VERSION_PATCH);
}

} // namespace tolmarin
