// The run: one pass through the fixed order of stages, from the command line
// to the result file, and the exit status it ends with.
#pragma once

// 0: completed cleanly; 1: ended without a result; 2: completed, but
// diagnostics were written to stderr.
int run(int argc, const char* const* argv);

// The analysis frequency and the window width of the sweep that follows the
// period filtper with windows of wfac periods, each formed in double and
// rounded to single precision. The run and the period scan both form them
// here, so that a scan's period P gives exactly the rows of a run with
// filtper = P.
inline float filtfrq_of(float filtper)
{
    return static_cast<float>(1.0 / double(filtper));
}

inline float winwidth_of(float filtper, float wfac)
{
    return static_cast<float>(double(filtper) * double(wfac));
}
