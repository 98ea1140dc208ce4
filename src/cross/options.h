// The command line of tolmarin-cross, GNU style:
//
//   tolmarin-cross SERIES_A SERIES_B --periods MIN:MAX [--count N | --step S]
//                  [--linear] [--wfac W] [--taper 0-4|NAME]
//                  [--fit weighted|tolmarin] [--max-gap G] [--time-step DT]
//                  [--smooth S] [--threads N] [-o NAME]
//                  [--surrogates K [--seed S] [--tau-a T] [--tau-b T]]
//                  [--level L|L1,L2,..] [--min-conditioning Q]
//                  [--null ar1|bootstrap] [--detrend none|linear]
//                  [--origin T0] [--time-unit U]
//
// Long options as tolmarin-scan takes them (--opt=V or --opt V, any prefix
// that names one option, "--" ends the options, the last of a repeated
// option counts). New options are added as fields at the end of crossopts.
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "analysis/fit.h"
#include "analysis/sweep.h"
#include "periods/grid.h"
#include "periods/significance.h"

namespace tolmarin {

struct crossopts {
    std::string series_a, series_b;  // the two series files
    gridopts grid;
    bool countgiven = false;
    // The weighted fit, exact for a sinusoid on any sampling, windows
    // with neighbouring points more than one period apart skipped, and
    // those that fail the sampling test (--min-conditioning, tolmarin-scan's
    // default).
    windowing win{.fit = {.weighted = true, .maxgap = 1.0, .mincond = illcond}};
    double time_step = 0.0;  // 0: the larger of the two median spacings
    double smooth = std::numeric_limits<double>::quiet_NaN();  // NaN: wfac
    int threads = 1;
    std::string name;  // NAME.tsv, ...; the two stems joined by '_' unless given
    significance_settings sig;       // surrogates, seed, levels, null (sig.tau unused)
    double tau_a = 0.0;  // 0: estimated
    double tau_b = 0.0;
    bool detrend = false;  // --detrend linear: each series' line removed first
    // --origin T0: subtracted in double from every time of both series
    // before the times are rounded to single precision, added back to every
    // time written.
    std::optional<double> origin;
    std::string origintext;  // T0 as given
    std::string timeunit;    // --time-unit U: on the plot's axes; empty for none
};

enum class crossparsed { run, help, version, error };

// Reads the command line (argv[1] on). On an error returns
// crossparsed::error with a one-line reason in err (without the program's
// name). defthreads is the default thread count.
crossparsed parse_cross(int argc, const char* const* argv, int defthreads, crossopts& o,
                        std::string& err);

// The text of --help.
std::string cross_help();

} // namespace tolmarin
