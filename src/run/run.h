// The run: one pass through the fixed order of stages, from the command line
// to the result file, and the exit status it ends with.
#pragma once

namespace tolmarin {

// 0: completed cleanly; 1: ended without a result; 2: completed, but
// diagnostics were written to stderr.
int run(int argc, const char* const* argv);

} // namespace tolmarin
