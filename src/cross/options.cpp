// The command line of tolmarin-cross: the readers of the values it shares
// with the scan (shared/optvalue.h), the cross program's own options beside them.
#include "cross/options.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "periods/limits.h"
#include "shared/optvalue.h"
#include "signif/engine.h"

namespace tolmarin {

namespace {

// Turns the command line into a crossopts, or into a one-line reason why it cannot. parse_cross
// sorts the words into operands and options, read_option finds an option's table row and its
// value, and take passes both to the reader of the option's group, which checks and stores the
// value. What several options decide together is judged by check_all after the last word, so it
// does not matter which of them comes first. Each id here ties a table row to its case in take.
enum class opt {
    periods, count, step, linear, wfac, taper, fit, maxgap, timestep, smooth, threads, output,
    help, version, surrogates, seed, taua, taub, level,
    mincond, null, detrend, origin, timeunit
};

struct longopt {
    std::string_view name;
    opt id;
    bool value;  // takes a value
};

// The names also serve the prefix matching, so a new one can make an old abbreviation ambiguous:
// --c means --count only while no other name begins with c.
constexpr longopt longopts[] = {
    {"periods", opt::periods, true},       {"count", opt::count, true},
    {"step", opt::step, true},             {"linear", opt::linear, false},
    {"wfac", opt::wfac, true},             {"taper", opt::taper, true},
    {"fit", opt::fit, true},               {"max-gap", opt::maxgap, true},
    {"time-step", opt::timestep, true},    {"smooth", opt::smooth, true},
    {"threads", opt::threads, true},       {"output", opt::output, true},
    {"help", opt::help, false},            {"version", opt::version, false},
    {"surrogates", opt::surrogates, true}, {"seed", opt::seed, true},
    {"tau-a", opt::taua, true},            {"tau-b", opt::taub, true},
    {"level", opt::level, true},
    {"min-conditioning", opt::mincond, true},
    {"null", opt::null, true},
    {"detrend", opt::detrend, true},
    {"origin", opt::origin, true},
    {"time-unit", opt::timeunit, true},
};

// Writes to only on success. The finiteness test also stops NaN, which would slip past the
// comparison with zero. As neither 0 nor NaN gets through, the defaults in crossopts, 0 for
// time_step and NaN for smooth, can still mean that nothing was given.
bool positive_real(const std::string& what, std::string_view v, const char* must, double& to,
                   std::string& err)
{
    auto s = whole_real<double>(v);
    if (!s || !std::isfinite(*s) || *s <= 0.0) {
        err = what + ": " + must;
        return false;
    }
    to = *s;
    return true;
}

// What check_all must know about the line as a whole. The operands are views into argv, whose
// strings must therefore live until check_all has copied the file names.
struct cmdline {
    std::vector<std::string_view> operands;
    bool periodsgiven = false, stepgiven = false, linear = false;
    bool help = false, version = false;
};

// An option of the period grid and of the grid of times.
bool take_grid_option(opt id, const std::string& what, std::string_view v, crossopts& o,
                      std::string& err, cmdline& c)
{
    switch (id) {
    case opt::periods:
        c.periodsgiven = true;
        return take_periods(v, o.grid, err);
    case opt::count:
        o.countgiven = true;
        return take_whole(what, v, 1, maxperiods,
                          "the count must be 1 to " + std::to_string(maxperiods), o.grid.count,
                          err);
    case opt::step:
        c.stepgiven = true;
        return positive_real(what, v, "the step must be a positive, finite number", o.grid.step,
                             err);
    case opt::timestep:
        return positive_real(what, v, "the time step must be a positive, finite number",
                             o.time_step, err);
    case opt::smooth:
        return positive_real(what, v,
                             "the smoothing must be a positive, finite number of periods",
                             o.smooth, err);
    // An id that arrives without a case of its own is accepted and its value dropped, so a new
    // option needs a case both in take and in its group's reader.
    default:
        return true;
    }
}

// An option of the windows' fit and of the threads.
bool take_fit_option(opt id, const std::string& what, std::string_view v, crossopts& o,
                     std::string& err)
{
    switch (id) {
    case opt::wfac:
        return take_wfac(what, v, o.win.wfac, err);
    case opt::taper:
        return take_taper(what, v, o.win.shape, err);
    case opt::fit:
        return take_fit(what, v, o.win.fit, err);
    case opt::maxgap:
        return take_maxgap(what, v, o.win.fit, err);
    case opt::threads:
        return take_whole(what, v, 1, maxthreads,
                          "the thread count must be 1 to " + std::to_string(maxthreads),
                          o.threads, err);
    case opt::mincond:
        return take_mincond(what, v, o.win.fit, err);
    default:
        return true;
    }
}

// An option of the significance against red noise.
bool take_sig_option(opt id, const std::string& what, std::string_view v, crossopts& o,
                     std::string& err)
{
    switch (id) {
    // Zero is allowed, unlike for the count and the threads: make_both then works with the data
    // alone.
    case opt::surrogates:
        return take_whole(what, v, 0, maxsurrogates,
                          "the surrogates are 0 (none) to " + std::to_string(maxsurrogates),
                          o.sig.surrogates, err);
    case opt::seed:
        return take_seed(what, v, o.sig, err);
    case opt::taua:
    case opt::taub: {
        // take_tau fills a whole significance_settings, so a scratch one receives the value and
        // only its tau is passed on. With --tau-b 5, tau_b changes while tau_a and o.sig.tau stay
        // as they are.
        significance_settings t;
        if (!take_tau(what, v, t, err))
            return false;
        (id == opt::taua ? o.tau_a : o.tau_b) = t.tau;
        return true;
    }
    case opt::level:
        return take_levels(what, v, o.sig, err);
    case opt::null:
        return take_null(what, v, o.sig, err);
    default:
        return true;
    }
}

// An option of the series' treatment and of the results' names.
bool take_series_option(opt id, const std::string& what, std::string_view v, crossopts& o,
                        std::string& err)
{
    switch (id) {
    case opt::detrend:
        return take_detrend(what, v, o.detrend, err);
    case opt::origin:
        return take_origin(what, v, o.origin, o.origintext, err);
    case opt::timeunit:
        return take_timeunit(what, v, o.timeunit, err);
    case opt::output:
        return take_name(v, o.name, err);
    default:
        return true;
    }
}

bool take(opt id, std::string_view name, std::string_view v, crossopts& o, cmdline& c,
          std::string& err)
{
    // Uses the full name from the table, so a bad value given to --cou is reported under --count.
    const std::string what = "--" + std::string(name) + " " + inquotes(v);
    switch (id) {
    case opt::periods:
    case opt::count:
    case opt::step:
    case opt::timestep:
    case opt::smooth:
        return take_grid_option(id, what, v, o, err, c);
    case opt::wfac:
    case opt::taper:
    case opt::fit:
    case opt::maxgap:
    case opt::mincond:
    case opt::threads:
        return take_fit_option(id, what, v, o, err);
    case opt::surrogates:
    case opt::seed:
    case opt::taua:
    case opt::taub:
    case opt::level:
    case opt::null:
        return take_sig_option(id, what, v, o, err);
    case opt::detrend:
    case opt::origin:
    case opt::timeunit:
    case opt::output:
        return take_series_option(id, what, v, o, err);
    // Only marked here: parse_cross answers after the last word, so a bad option anywhere on the
    // line still ends in an error.
    case opt::help:
        c.help = true;
        return true;
    case opt::version:
        c.version = true;
        return true;
    case opt::linear:
        c.linear = true;
        return true;
    }
    return true;
}

// One option word, argv[i], with its value (perhaps the next word).
bool read_option(int argc, const char* const* argv, int& i, crossopts& o, cmdline& c,
                 std::string& err)
{
    // parse_cross sends only words of two or more characters that begin with a dash, so a[1] below
    // exists.
    const std::string_view a = argv[i];
    const longopt* hit = nullptr;
    std::string_view value;
    bool hasvalue = false;
    if (a.substr(0, 2) == "--") {
        const std::string_view body = a.substr(2);
        const std::size_t eq = body.find('=');
        const std::string_view key = body.substr(0, eq);
        if (eq != std::string_view::npos) {
            value = body.substr(eq + 1);
            hasvalue = true;
        }
        int hits = 0;
        for (const longopt& l : longopts) {
            // An exact match discards the prefixes counted so far, so a full name stays usable
            // even if another name begins with it.
            if (l.name == key) {
                hit = &l;
                hits = 1;
                break;
            }
            // Counting tells one match from several: --time-s finds only --time-step, while
            // --time- also fits --time-unit and is refused. The empty key of a word such as --=5
            // would fit every name, so it is kept out.
            if (!key.empty() && l.name.substr(0, key.size()) == key) {
                hit = &l;
                ++hits;
            }
        }
        if (hits != 1) {
            err = (hits == 0 ? "unknown option " : "option ") +
                  inquotes("--" + std::string(key)) + (hits == 0 ? "" : " is ambiguous");
            return false;
        }
        if (!hit->value && hasvalue) {
            err = "option '--" + std::string(hit->name) + "' takes no value";
            return false;
        }
    } else {
        const char ch = a[1];
        // Static because hit still points to one of these after the block has ended.
        static constexpr longopt help{"help", opt::help, false}, version{"version", opt::version,
                                                                         false},
            output{"output", opt::output, true};
        if ((ch == 'h' || ch == 'V') && a.size() == 2) {
            hit = ch == 'h' ? &help : &version;
        } else if (ch == 'o') {
            // In the joined form everything after the o is the value, so -o=x gives the value =x.
            hit = &output;
            if (a.size() > 2) {
                value = a.substr(2);
                hasvalue = true;
            }
        } else {
            err = "unknown option " + inquotes(ch == 'h' || ch == 'V' ? a : a.substr(0, 2));
            return false;
        }
    }
    if (hit->value && !hasvalue) {
        if (i + 1 >= argc) {
            err = "option '" +
                  (hit->id == opt::output && a[1] == 'o' ? std::string("-o")
                                                         : "--" + std::string(hit->name)) +
                  "' needs a value";
            return false;
        }
        // Taken whatever it looks like, so a value may begin with a dash. Advancing i keeps
        // parse_cross from reading the word a second time.
        value = argv[++i];
    }
    return take(hit->id, hit->name, value, o, c, err);
}

// A series file's stem, for the default NAME.
std::string stem_of(std::string_view file)
{
    return std::filesystem::path(file).stem().string();
}

// Checks the line as a whole and completes o. The operands are counted before they are indexed,
// and --count with --step is ruled out before the tests that assume at most one of them.
bool check_all(const cmdline& c, crossopts& o, std::string& err)
{
    if (c.operands.size() < 2) {
        err = c.operands.empty() ? "no series files given (two are needed)"
                                 : "one series file given; two are needed";
        return false;
    }
    if (c.operands.size() > 2) {
        err = "two series files only; " + inquotes(c.operands[2]) + " is one too many";
        return false;
    }
    o.series_a = std::string(c.operands[0]);
    o.series_b = std::string(c.operands[1]);
    if (!c.periodsgiven) {
        err = "--periods is missing (MIN:MAX or a list such as 23,41,100)";
        return false;
    }
    if (o.countgiven && c.stepgiven) {
        err = "--count and --step exclude each other";
        return false;
    }
    if (o.grid.list && (o.countgiven || c.stepgiven)) {
        err = std::string(o.countgiven ? "--count" : "--step") +
              " needs --periods MIN:MAX, not a list";
        return false;
    }
    o.grid.linear = c.linear;
    o.grid.bystep = c.stepgiven;
    // Multiplying by a ratio of 1 or less would never climb to a longer period. So --step 0.5
    // passes only with --linear, while 1.1 passes either way.
    if (o.grid.bystep && !c.linear && !(o.grid.step > 1.0)) {
        err = "--step: on a log grid the step is the ratio of neighbouring periods, above 1"
              " (or add --linear for a difference)";
        return false;
    }
    // One period cannot span a range: --periods 10:20 --count 1 is refused, 10:10 is accepted.
    if (!o.grid.list && !o.grid.bystep && o.grid.count == 1 && o.grid.min != o.grid.max) {
        err = "--count 1 needs MIN equal to MAX";
        return false;
    }
    if (o.name.empty()) {
        const std::string a = stem_of(o.series_a), b = stem_of(o.series_b);
        // A path that ends in a slash has an empty stem. With usable stems, data/ice.txt and
        // dust.txt give ice_dust.
        for (const std::string* s : {&a, &b})
            if (s->empty() || *s == "." || *s == "..") {
                err = "no name to take from " +
                      inquotes(s == &a ? o.series_a : o.series_b) + "; give -o NAME";
                return false;
            }
        o.name = a + "_" + b;
    }
    return true;
}

} // namespace

crossparsed parse_cross(int argc, const char* const* argv, int defthreads, crossopts& o,
                        std::string& err)
{
    // Nothing of an earlier parse survives in o; after an error it may be partly filled.
    o = crossopts{};
    // Draws the default into the allowed range, so 0 becomes one thread.
    o.threads = std::max(1, std::min(defthreads, maxthreads));
    cmdline c;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // A lone dash or an empty word is an operand too, and after -- every word is, so a file
        // name may begin with a dash.
        if (!options || a.size() < 2 || a[0] != '-')
            c.operands.push_back(a);
        else if (a == "--")
            options = false;
        else if (!read_option(argc, argv, i, o, c, err))
            return crossparsed::error;
    }
    // Answered before check_all, so both flags work without series files or --periods; help wins
    // over version.
    if (c.help)
        return crossparsed::help;
    if (c.version)
        return crossparsed::version;
    return check_all(c, o, err) ? crossparsed::run : crossparsed::error;
}

} // namespace tolmarin
