// The run sequence. It owns every piece of data that outlives a stage and
// hands it to the stages by reference; it opens and closes the files that
// span stages and alone decides how the run ends and with which status.
#include "run/run.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "analysis/sweep.h"
#include "front/load.h"
#include "io/console.h"
#include "io/infile.h"
#include "output/messages.h"
#include "output/result.h"
#include "output/text.h"
#include "run/cfg.h"
#include "run/mutil/mutil.h"
#include "run/report.h"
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

// The end without a result (descending time axis): nothing more, exit 1.
[[noreturn]] void halt_end(console& con)
{
    flush_out(con.out);
    throw runend{1};
}

// Everything a run keeps from stage to stage.
struct runstate {
    cfg c;
    series s;
    rows r;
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

// True when the result file would be the file other, which the run must
// not overwrite: a stderr diagnostic says why.
bool same_file(console& con, const std::string& fnout, const std::string& other,
               const std::string& what)
{
    std::error_code ec;
    if (!std::filesystem::equivalent(fnout, other, ec))
        return false;
    warn(con, fnout + ": the result file cannot be " + what);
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

// The series file into s, checked and merged (TimeSeries.avg written when
// times were merged). The warning for values that are not finite comes
// once the run goes on: it speaks of the rows.
void read_checked(const cfg& c, const std::string& cfgname, console& con, series& s)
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
    const axischeck ax = checkaxis(s, con);
    if (ax.descending)
        halt_end(con);
    if (ax.merged > 0)
        write_avg(s.t, s.x, avgname);
    if (d.missing > 0)
        warn(con, missing_warning(c.fnin, d, false));
}

// The sweep and its files: Nyq_err.dat, the result file, and what is said
// about rows that are missing or not numbers.
void sweep_and_write(const cfg& c, const std::string& cfgname, console& con, const series& s, rows& r)
{
    check_setting(con, "filtper", c.filtper);
    check_setting(con, "wfac", c.wfac);
    const float filtfrq = filtfrq_of(c.filtper);
    const float winwidth = winwidth_of(c.filtper, c.wfac);

    sink nyq;
    open_side(nyq, nyqname);
    const widegaps gaps =
        wide_gaps(sweep_rows(s, winwidth, filtfrq, r, c.unwrap, c.iwin, nyq, con.out), c.filtper);
    // Nyq_err.dat holds this run's lines even when the result file fails.
    flush_out(nyq);

    const std::string& fnout = c.fnout;
    // A result file that is Nyq_err.dat itself would be truncated now and
    // deleted at the end of a run without skipped windows; one that is the
    // series file would replace the only copy of the record.
    const bool refused =
        same_file(con, fnout, nyqname,
                  std::string(nyqname) + ", which the run writes itself") ||
        same_file(con, fnout, c.fnin,
                  "the series file, which it would overwrite");
    sink res;
    if (refused || !open_out(res, fnout)) {
        const int err = errno;
        msg_nocreate(con.out, fnout);
        close_out(nyq);
        // A refusal has said why already.
        if (refused)
            error_end(con);
        error_end(con, why_nocreate(fnout, cfgname, err));
    }
    heading h;
    h.fnin = c.fnin;
    h.filtper = c.filtper;
    h.filtfrq = filtfrq;
    h.wfac = c.wfac;
    h.iwin = c.iwin;
    h.unwrap = c.unwrap;
    const int nbig = write_result(res, h, r);
    close_out(res);
    if (r.nnyq > 0)
        close_out(nyq);
    else
        delete_out(nyq);

    check_rows(con, fnout, s, winwidth, r);
    check_gaps(con, fnout, c.filtper, gaps);
    if (nbig > 0)
        warn(con, limit_warning(nbig));
}

void stages(int argc, const char* const* argv, console& con, runstate& st)
{
    std::string cfgname;
    if (!read_settings(argc, argv, con, st.c, cfgname))
        return;
    read_checked(st.c, cfgname, con, st.s);
    sweep_and_write(st.c, cfgname, con, st.s, st.r);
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
    // Keep what the console was given before the end; a console that fails
    // now has nothing left to report to.
    try {
        flush_out(con.out);
    } catch (const iofail&) {
    }
    return status;
}

} // namespace tolmarin
