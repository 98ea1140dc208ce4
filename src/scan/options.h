// The command line of tolmarin-scan, GNU style:
//
//   tolmarin-scan SERIES --periods MIN:MAX [--count N | --step S] [--linear]
//                 [--wfac W] [--taper 0-4|NAME] [--no-unwrap]
//                 [--fit tolmarin|weighted] [--max-gap G] [--min-conditioning Q]
//                 [--threads N] [-o NAME]
//                 [--surrogates K [--seed S] [--tau T] [--level L|L1,L2,..]]
//                 [--surrogate-out K] [--detrend none|linear]
//                 [--origin T0] [--time-unit U]
//
// Long options take their value as --opt=V or --opt V and may be shortened
// to any prefix that names one option; -o takes -o NAME or -oNAME; "--" ends
// the options. The last of a repeated option counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/fit.h"
#include "analysis/sweep.h"
#include "periods/grid.h"
#include "periods/significance.h"
#include "shared/optvalue.h"

namespace tolmarin {

struct scanopts {
    std::string series;  // the series file
    gridopts grid;
    bool countgiven = false;
    // tolmarin's fit, and windows with neighbouring points more than one
    // period apart skipped, and those that fail the sampling test
    windowing win{.fit = {.weighted = false, .maxgap = 1.0, .mincond = illcond}};
    bool unwrap = true;
    int threads = 1;     // the machine's cores unless given
    std::string name;    // NAME.tsv, NAME.periods.tsv and NAME.plt; the series
                         // file's stem unless given
    significance_settings sig;         // no surrogates unless asked for
    int surrogate_out = 0;  // the surrogate written as NAME.surrogateK.txt; 0: none
    bool detrend = false;   // --detrend linear: the least-squares line removed first
    // --origin T0: subtracted in double from every time before the times
    // are rounded to single precision, added back to every time written.
    std::optional<double> origin;
    std::string origintext;  // T0 as given
    std::string timeunit;    // --time-unit U: the plot's axes say it; empty for none
};

// The name of the surrogate file of surrogate k: NAME.surrogateK.txt.
std::string surrogate_file(const std::string& name, int k);

enum class parsed { run, help, version, error };

// Reads the command line (argv[1] on). On an error returns parsed::error
// with a one-line reason in err (without the program's name). defthreads is
// the default thread count.
parsed parse_options(int argc, const char* const* argv, int defthreads, scanopts& o,
                     std::string& err);

// The text of --help.
std::string help_text();

} // namespace tolmarin
