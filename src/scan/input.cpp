// What tolmarin-scan reads before it scans: its command line, the series
// file and the places of the names it is to write.
#include "scan/input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include <sys/stat.h>

#include "seriesfile/load.h"
#include "io/infile.h"
#include "io/sink.h"
#include "output/messages.h"
#include "periods/grid.h"
#include "periods/limits.h"
#include "scan/ends.h"
#include "series/times.h"
#include "shared/shifttimes.h"
#include "shared/optvalue.h"

namespace tolmarin {

namespace fs = std::filesystem;

namespace {

// Where a name is: its file's device and inode when it exists, and its
// folder's device and inode and its last component, so that two names can
// be told to be one file even when it does not exist yet.
struct place {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    bool folder = false;
    dev_t fdev = 0;
    ino_t fino = 0;
    std::string last;
};

place place_of(const std::string& name)
{
    place p;
    struct stat st {};
    if (stat(name.c_str(), &st) == 0) {
        p.exists = true;
        p.dev = st.st_dev;
        p.ino = st.st_ino;
    }
    const fs::path path(name);
    p.last = path.filename().string();
    const std::string dir = path.has_parent_path() ? path.parent_path().string() : ".";
    if (stat(dir.c_str(), &st) == 0) {
        p.folder = true;
        p.fdev = st.st_dev;
        p.fino = st.st_ino;
    }
    return p;
}

bool same_file(const place& a, const place& b)
{
    if (a.exists || b.exists)
        return a.exists && b.exists && a.dev == b.dev && a.ino == b.ino;
    return a.folder && b.folder && a.fdev == b.fdev && a.fino == b.fino && a.last == b.last &&
           !a.last.empty();
}

} // namespace

// The command line into o and the grid into periods. False when the run is
// done already: --help or --version answered, with the status in answered.
bool read_command(int argc, const char* const* argv, scanopts& o, std::vector<float>& periods,
                  int& answered)
{
    const unsigned hw = std::thread::hardware_concurrency();
    std::string err;
    switch (parse_options(argc, argv, hw > 0 ? int(hw) : 1, o, err)) {
    case parsed::help:
        std::fputs(help_text().c_str(), stdout);
        answered = std::fflush(stdout) == 0 ? 0 : 1;
        return false;
    case parsed::version:
        std::printf("%s %s\n", prog, TOLMARIN_VERSION);
        answered = std::fflush(stdout) == 0 ? 0 : 1;
        return false;
    case parsed::error:
        usage_end(err);
    case parsed::run:
        break;
    }
    if (!make_grid(o.grid, periods, err))
        usage_end(err);
    return true;
}

// The series file into s as tolmarin reads it, with its pairs that are not
// finite left out as missing values, then checked and merged. The file is
// opened once and what was opened is read: a named pipe gives its data to
// one open only.
void read_checked(const std::string& name, const scanopts& o, console& con, series& s)
{
    infile in;
    if (!open_in(in, name, con, maxseriesbytes)) {
        // open_in has said why a file too long was refused; otherwise the
        // reason, on one line.
        if (in.err == EFBIG) {
            msg_noopen(con.out, name);
            throw scanend{1, {}};
        }
        fail_end("cannot read the series file '" + name + "': " +
                 (in.err == EISDIR ? std::string("it is a folder")
                                   : std::string(std::strerror(in.err))));
    }
    readopts ro;
    ro.drop_missing = true;
    ro.warn_comma = true;
    std::vector<double> times;
    ro.times = &times;
    diagnostics d;
    if (!parse_loaded(in, ro, s, d, con))
        throw scanend{1, {}};
    in.data.clear();
    in.data.shrink_to_fit();
    if (d.missing > 0)
        warn(con, missing_warning(name, d, true));
    shift_times(name, o.origin, o.origintext, times, con, s);
    const axischeck ax = checkaxis(s, con);
    if (ax.descending)
        throw scanend{1, {}};
    if (ax.merged > 0)
        put_line(con.out, std::string(prog) + ": merged " + plural(ax.merged, "run", "runs") +
                              " of equal times into one point each (their values averaged); " +
                              plural(npoints(s), "point remains", "points remain"));
    flush_out(con.out);
}

// Refuses, before any work, an output that is the series file itself (as
// the default name of a series called NAME.tsv would make it), by device
// and inode as cp tells "are the same file", or by folder and name for a
// name that does not exist yet.
void refuse_series_as_output(const std::string& series_name,
                             std::initializer_list<std::string> outputs)
{
    const place in = place_of(series_name);
    for (const std::string& n : outputs)
        if (!n.empty() && same_file(in, place_of(n)))
            fail_end("the output " + n + " is the series file " + series_name +
                     ": name the results with -o NAME");
}

} // namespace tolmarin
