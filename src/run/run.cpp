// The run sequence. It owns every piece of data that outlives a stage and
// hands it to the stages by reference; it opens and closes the files that
// span stages and alone decides how the run ends and with which status.
#include "run/run.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analysis/sweep.h"
#include "seriesfile/load.h"
#include "io/console.h"
#include "io/infile.h"
#include "io/replace.h"
#include "output/messages.h"
#include "output/result.h"
#include "output/text.h"
#include "run/cfg.h"
#include "run/argwords.h"
#include "run/report.h"
#include "series/axis.h"
#include "series/series.h"

namespace tolmarin {

namespace {

const char* const nyqname = "Nyq_err.dat";
const char* const avgname = "TimeSeries.avg";

// Thrown by the ends below and caught in run, which returns its status.
struct runend {
    int status;
};

// The error end: one line holding a single blank on stderr, exit status 1.
[[noreturn]] void error_end(console& con)
{
    flush_out(con.out);
    put_err(con, " ");
    throw runend{1};
}

// The error end after the diagnostic that says why: the console's message
// goes to standard output, which is often a log file.
[[noreturn]] void error_end(console& con, const std::string& why)
{
    warn(con, why);
    error_end(con);
}

// A TOLMARIN_KERNEL that names no kernel, or one this processor cannot run,
// ends the run before anything is read or written: one line on stderr.
void refuse_forced_kernel(console& con)
{
    const std::string why = kernel_refusal();
    if (why.empty())
        return;
    flush_out(con.out);
    put_err(con, con.prog + ": " + why);
    throw runend{1};
}

// The end without a result (descending time axis): nothing more, exit 1.
[[noreturn]] void halt_end(console& con)
{
    flush_out(con.out);
    throw runend{1};
}

// Everything a run keeps from stage to stage. The lock on the working
// folder is held from the first side-file action to the last, so that runs
// in one folder follow one another there.
struct runstate {
    cfg c;
    series s;
    rows r;
    int merged = 0;  // runs of equal times merged: TimeSeries.avg is written
    folderlock lock;
};

// v as the shortest text that reads back as the same float: "41", "nan".
std::string shown(float v)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A period or window factor that is not a positive finite number gives no
// sensible result, whatever the series; a setting missing from the group
// holds 0.
void check_setting(console& con, const char* name, float v)
{
    if (!(v > 0.0f) || !std::isfinite(v))
        warn(con, std::string("warning: ") + name + " = " + shown(v) +
                    " is not a positive finite number" +
                    (v == 0.0f ? " (a setting missing from group cfg is 0)" : "") +
                    "; the run goes on with it");
}

// Says why a run that completed wrote a result file without a row.
void check_rows(console& con, const std::string& fnout, const series& s, float winwidth,
                const rows& r)
{
    if (nrows(r) > 0)
        return;
    const float span = npoints(s) < 3 ? 0.0f
                                      : static_cast<float>(double(s.t[s.t.size() - 2]) -
                                                           double(s.t[0]));
    warn(con, norow_sweep_warning(fnout, r.nnyq, npoints(s), winwidth, span));
}

// Windows that span a gap wider than the period pass the local Nyquist
// test, which looks at their mean spacing, and their rows may misread the
// cycle; tolmarin keeps them, and says so once.
void check_gaps(console& con, const std::string& fnout, float filtper, const widegaps& g)
{
    if (g.n == 0)
        return;
    warn(con, widegap_warning(fnout, g.n, filtper, g.first, optstyle::command));
}

// True when the file name, which the run writes as `role`, would be the
// file other, which it must not overwrite: a stderr diagnostic says why.
// Names that do not exist yet count too (io/replace.h, same_place).
bool same_file(console& con, const std::string& name, const char* role, const std::string& other,
               const std::string& what)
{
    if (!same_place(name, other))
        return false;
    warn(con, name + ": " + role + " cannot be " + what);
    return true;
}

// The command line and the configuration into c. False when the run is
// done already: --help or --version answered.
bool read_settings(int argc, const char* const* argv, console& con, cfg& c, std::string& cfgname)
{
    const std::string text = arg_text(argc, argv);
    const std::string_view whole = trim(text);
    if (whole == "--help" || whole == "-h") {
        msg_help(con.out);
        return false;
    }
    if (whole == "--version" || whole == "-V") {
        msg_version(con.out);
        return false;
    }
    const int nwords = count_args(argc, argv);
    if (nwords != 1) {
        msg_noarg(con.out);
        error_end(con, why_argcount(argc - 1, nwords));
    }
    std::string word;
    get_arg(argc, argv, 1, word);
    cfgname = trim(word);
    if (arg_width(argc, argv, 1) > static_cast<int>(word.size()))
        warn(con, "warning: the configuration file name is longer than " +
                    std::to_string(word.size()) + " characters; trying '" + cfgname + "'");

    infile cf;
    if (!open_in(cf, cfgname, con)) {
        msg_nocfg(con.out);
        // open_in has said why a file too large was refused.
        if (cf.err == EFBIG)
            error_end(con);
        error_end(con, why_nocfg(cfgname, arg_width(argc, argv, 1), cf.err));
    }
    read_cfg(cf, c, con);
    // A selector outside 0..4 would leave the taper's weights undefined.
    if (c.iwin < 0 || c.iwin > 4) {
        msg_iwin(con.out);
        error_end(con, why_iwin(cfgname, c.iwin));
    }
    return true;
}

// The series file into s, checked and merged (merged counts the runs of
// equal times). The warning for values that are not finite is handed back
// in missing, for the moment the run goes on: it speaks of the rows.
void read_checked(const cfg& c, const std::string& cfgname, console& con, series& s, int& merged,
                  std::string& missing)
{
    readopts o;
    o.capacity = maxpts;
    diagnostics d;
    readfail rf;
    if (!load_series(c.fnin, o, maxread, s, d, con, &rf)) {
        if (rf.toomany)
            error_end(con, why_toomany(c.fnin, maxpts));
        if (c.fnin.empty())
            error_end(con, why_nofnin(cfgname));
        // open_in has said why a file too large was refused.
        if (rf.err == EFBIG)
            error_end(con);
        error_end(con, why_noseries(c.fnin, cfgname, rf.err));
    }
    const axis_result ax = check_axis(s);
    for (float t : ax.descents)
        msg_descending(con.out, t);
    for (float t : ax.merged)
        msg_duplicate(con.out, t);
    if (!ax.descents.empty()) {
        // The console's lines may go to a log: stderr says why too, but
        // this is no error end, so no line of one blank follows.
        const std::size_t n = ax.descents.size();
        warn(con, c.fnin + ": the times descend in " + std::to_string(n) +
                      (n == 1 ? " place" : " places") + ", the first after t = " +
                      shown(ax.descents[0]) +
                      "; the series must be in time order (equal times are merged), so nothing"
                      " is analysed");
        halt_end(con);
    }
    merged = static_cast<int>(ax.merged.size());
    if (d.missing > 0)
        missing = missing_warning(c.fnin, d, false);
}

// The side files' first action: the lock on the working folder, then the
// refusal of a side file that would be the configuration or the series
// file, then TimeSeries.avg when times were merged, and the warning that
// the series reader left for the moment the run goes on.
void side_files(const cfg& c, const std::string& cfgname, console& con, runstate& st,
                const std::string& missing)
{
    const int err = lock_folder(st.lock, ".");
    if (err != 0)
        warn(con, std::string("warning: the working folder cannot be locked (") +
                      std::strerror(err) +
                      "); a run started in it at the same time may leave its " + nyqname +
                      " or " + avgname + " beside this run's");
    // Nyq_err.dat is written, and deleted when no window is skipped, by
    // every run that gets this far.
    const char* const nyqrole = "the file of skipped windows";
    const char* const avgrole = "the file of the merged series";
    if (same_file(con, nyqname, nyqrole, cfgname,
                  "the configuration file, which the run would overwrite or delete") ||
        same_file(con, nyqname, nyqrole, c.fnin,
                  "the series file, which the run would overwrite or delete")) {
        msg_nocreate(con.out, nyqname);
        error_end(con);
    }
    if (st.merged == 0) {
        if (!missing.empty())
            warn(con, missing);
        return;
    }
    if (same_file(con, avgname, avgrole, cfgname,
                  "the configuration file, which the run would overwrite") ||
        same_file(con, avgname, avgrole, c.fnin,
                  "the series file, which the run would overwrite")) {
        msg_nocreate(con.out, avgname);
        error_end(con);
    }
    write_avg(st.s.t, st.s.x, avgname);
    if (!missing.empty())
        warn(con, missing);
}

// After another file failed: Nyq_err.dat keeps the lines written so far,
// as it does after a result file that cannot be created. The first failure
// is the one reported.
void keep_after_failure(replacement& r, sink& s)
{
    try {
        commit_replacement(r, s);
    } catch (const iofail&) {
    }
}

// Whether the result file is one that the run must not write, said on the
// console when it is: Nyq_err.dat itself would be replaced now and deleted
// at the end of a run without skipped windows; the series or the
// configuration file would be replaced, the only copy of it, and
// TimeSeries.avg would lose the merged series.
bool result_refused(const cfg& c, const std::string& cfgname, console& con, int merged)
{
    const std::string& fnout = c.fnout;
    const char* const role = "the result file";
    return same_file(con, fnout, role, nyqname,
                     std::string(nyqname) + ", which the run writes itself") ||
           same_file(con, fnout, role, c.fnin, "the series file, which it would overwrite") ||
           same_file(con, fnout, role, cfgname,
                     "the configuration file, which it would overwrite") ||
           (merged > 0 &&
            same_file(con, fnout, role, avgname,
                      std::string(avgname) + ", which the run writes itself"));
}

// The result file's heading from the settings.
heading heading_of(const cfg& c, float filtfrq)
{
    heading h;
    h.fnin = c.fnin;
    h.filtper = c.filtper;
    h.filtfrq = filtfrq;
    h.wfac = c.wfac;
    h.iwin = c.iwin;
    h.unwrap = c.unwrap;
    return h;
}

// The sweep and its files: Nyq_err.dat, the result file, and what is said
// about rows that are missing or not numbers.
void sweep_and_write(const cfg& c, const std::string& cfgname, console& con, const series& s, rows& r,
                     int merged)
{
    check_setting(con, "filtper", c.filtper);
    check_setting(con, "wfac", c.wfac);
    const float filtfrq = filtfrq_of(c.filtper);
    const float winwidth = winwidth_of(c.filtper, c.wfac);

    // A link of this fixed name is replaced, never followed to its target.
    replacement nyqr;
    sink nyq;
    open_replacement_or_fail(nyqr, nyq, nyqname, links::replace);
    widegaps gaps;
    widegaps ill;
    try {
        // iwin is 0 to 4 here: the run ends on any other value once the
        // configuration is read.
        const std::vector<window> w = sweep_rows(s, winwidth, filtfrq, r, c.unwrap,
                                                 static_cast<taper>(c.iwin), nyq, con.out);
        gaps = wide_gaps(w, c.filtper);
        ill = ill_windows(w);
        // Nyq_err.dat holds this run's lines even when the result file fails.
        flush_out(nyq);
    } catch (const iofail& e) {
        // When Nyq_err.dat itself fails, the old one stays as it was.
        if (e.name == nyq.name)
            drop_replacement(nyqr, nyq);
        else
            keep_after_failure(nyqr, nyq);
        throw;
    }

    const std::string& fnout = c.fnout;
    const bool refused = result_refused(c, cfgname, con, merged);
    replacement resr;
    sink res;
    if (refused || !open_replacement(resr, res, fnout, links::follow)) {
        const int err = errno;
        msg_nocreate(con.out, fnout);
        commit_replacement(nyqr, nyq);
        // A refusal has said why already.
        if (refused)
            error_end(con);
        error_end(con, why_nocreate(fnout, cfgname, err));
    }
    const heading h = heading_of(c, filtfrq);
    int nbig = 0;
    try {
        nbig = write_result(res, h, r);
        commit_replacement(resr, res);
    } catch (const iofail&) {
        drop_replacement(resr, res);
        keep_after_failure(nyqr, nyq);
        throw;
    }
    if (r.nnyq > 0)
        commit_replacement(nyqr, nyq);
    else
        delete_replacement(nyqr, nyq);

    check_rows(con, fnout, s, winwidth, r);
    check_gaps(con, fnout, c.filtper, gaps);
    // Rows of windows that the sampling cannot settle are kept, and said
    // once.
    if (ill.n > 0)
        warn(con, illcond_warning(fnout + ": ", ill.n, ill.first));
    if (nbig > 0)
        warn(con, limit_warning(nbig));
}

void stages(int argc, const char* const* argv, console& con, runstate& st)
{
    std::string cfgname;
    if (!read_settings(argc, argv, con, st.c, cfgname))
        return;
    refuse_forced_kernel(con);
    std::string missing;
    read_checked(st.c, cfgname, con, st.s, st.merged, missing);
    side_files(st.c, cfgname, con, st, missing);
    sweep_and_write(st.c, cfgname, con, st.s, st.r, st.merged);
    unlock_folder(st.lock);
}

} // namespace

int run(int argc, const char* const* argv)
{
    console con = open_console();
    auto st = std::make_unique<runstate>();
    int status = 0;
    try {
        stages(argc, argv, con, *st);
        flush_out(con.out);
        status = con.nwarn > 0 ? 2 : 0;
    } catch (const runend& e) {
        status = e.status;
    } catch (const iofail& e) {
        put_err(con, con.prog + ": " + iofail_text(e));
        status = 1;
    }
    unlock_folder(st->lock);
    // Keep what the console was given before the end; a console that fails
    // now has nothing left to report to.
    try {
        flush_out(con.out);
    } catch (const iofail&) {
    }
    return status;
}

} // namespace tolmarin
