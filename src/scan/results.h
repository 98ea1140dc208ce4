// The result files of a scan: the window table written by the engine as it
// scans, the periods' table, the plot script that names and checks both, the
// closing line on stdout and the renames that commit the three together.
#pragma once

#include <vector>

#include "periods/significance.h"
#include "periods/work.h"
#include "scan/options.h"
#include "scan/table.h"
#include "series/series.h"
#include "shared/outfiles.h"
#include "shared/perstats.h"
#include "shared/tmpnames.h"

namespace tolmarin {

// The three files a scan writes, under temporary names until they are
// renamed.
struct outfiles {
    tmpout tsv, periods, plt;
};

// The model of both passes' work for the progress bars; nothing when they
// are not shown.
scanwork work_of(const scanopts& o, const std::vector<float>& periods, const series& s, bool shown);

// The tables and the plot script into their temporary files, the closing
// line on stdout, and the renames. sig is the grid's significance (null
// without surrogates; the table takes its windows), sigpace its pass's
// seconds per unit of work.
scantally write_files(const scanopts& o, const std::vector<float>& periods, const series& s,
                      outfiles& f, tmpnames& tn, sigmap* sig, double sigpace);

} // namespace tolmarin
