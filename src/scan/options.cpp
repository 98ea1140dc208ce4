// The command line of tolmarin-scan.
#include "scan/options.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>

#include "shared/optvalue.h"
#include "signif/engine.h"

namespace tolmarin {

namespace {

// One value per option however it is spelled: -o and --output both become opt::output. A new
// option needs a row in longopts, a case in take and one in its group's function, because the
// default branches accept an id they don't know and do nothing with it.
enum class opt {
    periods, count, step, linear, wfac, taper, nounwrap, fit, maxgap, threads, output, help,
    version, surrogates, seed, tau, level, surrogateout,
    mincond,
    null,
    detrend,
    origin, timeunit,
};

struct longopt {
    std::string_view name;
    opt id;
    bool value;  // takes a value
};

// The order of the rows doesn't affect matching, but the set of names decides which short forms
// work. --p is enough for --periods as long as no other name starts with p, so a new name can make
// a prefix that used to work ambiguous.
constexpr longopt longopts[] = {
    {"periods", opt::periods, true}, {"count", opt::count, true},   {"step", opt::step, true},
    {"linear", opt::linear, false},  {"wfac", opt::wfac, true},     {"taper", opt::taper, true},
    {"no-unwrap", opt::nounwrap, false}, {"fit", opt::fit, true},
    {"max-gap", opt::maxgap, true},  {"threads", opt::threads, true},
    {"output", opt::output, true},   {"help", opt::help, false},    {"version", opt::version, false},
    {"surrogates", opt::surrogates, true}, {"seed", opt::seed, true}, {"tau", opt::tau, true},
    {"level", opt::level, true},     {"surrogate-out", opt::surrogateout, true},
    {"min-conditioning", opt::mincond, true},
    {"null", opt::null, true},
    {"detrend", opt::detrend, true},
    {"origin", opt::origin, true},
    {"time-unit", opt::timeunit, true},
};

// An option of the period grid.
bool take_grid_option(opt id, const std::string& what, std::string_view v, scanopts& o,
                      std::string& err, bool& stepgiven)
{
    // Each value is checked only by itself here. Whether --count, --step and a list of periods go
    // together is left to check_all, since the options may come in any order.
    switch (id) {
    case opt::periods:
        return take_periods(v, o.grid, err);
    case opt::count:
        o.countgiven = true;
        return take_whole(what, v, 1, maxperiods,
                          "the count must be 1 to " + std::to_string(maxperiods), o.grid.count,
                          err);
    case opt::step: {
        auto s = whole_real<double>(v);
        // A step of 0.5 passes, being a valid difference with --linear; check_all refuses it on a
        // log grid, once it is known whether --linear was given. The finite test is needed because
        // infinity is above zero too.
        if (!s || !std::isfinite(*s) || *s <= 0.0) {
            err = what + ": the step must be a positive, finite number";
            return false;
        }
        o.grid.step = *s;
        stepgiven = true;
        return true;
    }
    default:
        return true;
    }
}

// An option of the windows' fit and of the threads.
bool take_fit_option(opt id, const std::string& what, std::string_view v, scanopts& o,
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
    case opt::mincond:
        return take_mincond(what, v, o.win.fit, err);
    case opt::threads:
        // Replaces the default that parse_options set beforehand. A count out of range is refused
        // here, whereas the default is quietly clamped.
        return take_whole(what, v, 1, maxthreads,
                          "the thread count must be 1 to " + std::to_string(maxthreads),
                          o.threads, err);
    default:
        return true;
    }
}

// An option of the significance against red noise.
bool take_sig_option(opt id, const std::string& what, std::string_view v, scanopts& o,
                     std::string& err)
{
    switch (id) {
    case opt::surrogates:
        return take_whole(what, v, 0, maxsurrogates,
                          "the surrogates are 0 (none) to " + std::to_string(maxsurrogates),
                          o.sig.surrogates, err);
    case opt::surrogateout:
        // Starts at 1 because a surrogate_out of 0 means that no surrogate file is written.
        return take_whole(what, v, 1, maxsurrogates,
                          "the surrogate to write is 1 to " + std::to_string(maxsurrogates),
                          o.surrogate_out, err);
    case opt::seed:
        return take_seed(what, v, o.sig, err);
    case opt::tau:
        return take_tau(what, v, o.sig, err);
    case opt::level:
        return take_levels(what, v, o.sig, err);
    case opt::null:
        return take_null(what, v, o.sig, err);
    default:
        return true;
    }
}

// An option of the series' treatment and of the results' names.
bool take_series_option(opt id, const std::string& what, std::string_view v, scanopts& o,
                        std::string& err)
{
    switch (id) {
    case opt::detrend:
        return take_detrend(what, v, o.detrend, err);
    case opt::origin:
        // Both the number and the text as typed are kept, as read_checked hands both to
        // shift_times.
        return take_origin(what, v, o.origin, o.origintext, err);
    case opt::timeunit:
        return take_timeunit(what, v, o.timeunit, err);
    case opt::output:
        return take_name(v, o.name, err);
    default:
        return true;
    }
}

bool take(opt id, std::string_view name, std::string_view v, scanopts& o, bool& stepgiven,
          std::string& err)
{
    // The name is the full one from longopts, so a message about --cou 0 speaks of --count.
    const std::string what = "--" + std::string(name) + " " + inquotes(v);
    switch (id) {
    case opt::periods:
    case opt::count:
    case opt::step:
        return take_grid_option(id, what, v, o, err, stepgiven);
    case opt::wfac:
    case opt::taper:
    case opt::fit:
    case opt::maxgap:
    case opt::mincond:
    case opt::threads:
        return take_fit_option(id, what, v, o, err);
    case opt::surrogates:
    case opt::surrogateout:
    case opt::seed:
    case opt::tau:
    case opt::level:
    case opt::null:
        return take_sig_option(id, what, v, o, err);
    case opt::detrend:
    case opt::origin:
    case opt::timeunit:
    case opt::output:
        return take_series_option(id, what, v, o, err);
    default:
        return true;
    }
}

// One option word as read from the command line.
struct optword {
    // The views point into argv or into the literals of the option names, so no text is copied and
    // argv must outlive them.
    opt id = opt::help;
    std::string_view name;   // its long name
    std::string_view value;
    bool hasvalue = false;
    bool needs = false;      // takes a value
};

// A long option --key or --key=value, the key any prefix that names one
// option.
bool read_long(std::string_view a, optword& w, std::string& err)
{
    const std::string_view body = a.substr(2);
    // Only the first equals sign splits, so --output=a=b gives the value a=b. Without one, find
    // returns npos and the key is the whole body. --output= counts as having a value, an empty
    // one, and the next word is left alone.
    const std::size_t eq = body.find('=');
    const std::string_view key = body.substr(0, eq);
    if (eq != std::string_view::npos) {
        w.value = body.substr(eq + 1);
        w.hasvalue = true;
    }
    const longopt* hit = nullptr;
    int hits = 0;
    for (const longopt& l : longopts) {
        // An exact name wins over any prefix hits counted before it, so a name that begins another
        // one could still be given.
        if (l.name == key) {
            hit = &l;
            hits = 1;
            break;
        }
        // Without the test for an empty key, --=5 would match every name and be called ambiguous
        // instead of unknown. --ta hits taper and tau, which makes two hits and an error.
        if (!key.empty() && l.name.substr(0, key.size()) == key) {
            hit = &l;
            ++hits;
        }
    }
    if (hits != 1) {
        err = (hits == 0 ? "unknown option " : "option ") + inquotes("--" + std::string(key)) +
              (hits == 0 ? "" : " is ambiguous");
        return false;
    }
    w.id = hit->id;
    w.name = hit->name;
    w.needs = hit->value;
    if (!w.needs && w.hasvalue) {
        err = "option '--" + std::string(w.name) + "' takes no value";
        return false;
    }
    return true;
}

// A short option: -h, -V, -o NAME or -oNAME.
bool read_short(std::string_view a, optword& w, std::string& err)
{
    // The word has at least two characters, since parse_options takes shorter ones as operands.
    const char c = a[1];
    if (c == 'h' || c == 'V') {
        if (a.size() > 2) {
            err = "unknown option " + inquotes(a);
            return false;
        }
        w.id = c == 'h' ? opt::help : opt::version;
        w.name = c == 'h' ? "help" : "version";
        return true;
    }
    if (c != 'o') {
        err = "unknown option " + inquotes(a.substr(0, 2));
        return false;
    }
    w.id = opt::output;
    w.name = "output";
    w.needs = true;
    // Everything after the letter is the name, so -o=x names the results =x.
    if (a.size() > 2) {
        w.value = a.substr(2);
        w.hasvalue = true;
    }
    return true;
}

// What the command line says beyond the options' values.
struct cmdline {
    std::vector<std::string_view> operands;
    bool periodsgiven = false, stepgiven = false, linear = false;
    bool help = false, version = false;
};

// The option word argv[i] (and its value, which may be the next word).
bool read_option(int argc, const char* const* argv, int& i, scanopts& o, cmdline& c,
                 std::string& err)
{
    const std::string_view a = argv[i];
    optword w;
    if (!(a.substr(0, 2) == "--" ? read_long(a, w, err) : read_short(a, w, err)))
        return false;
    if (w.needs && !w.hasvalue) {
        if (i + 1 >= argc) {
            err = "option '" +
                  (w.id == opt::output && a[1] == 'o' ? std::string("-o")
                                                      : "--" + std::string(w.name)) +
                  "' needs a value";
            return false;
        }
        // The next word is taken whatever it starts with, which lets --origin -500 work. Advancing
        // i, the caller's loop counter, keeps the value from being read again as a word of its
        // own.
        w.value = argv[++i];
    }
    switch (w.id) {
    case opt::help:
        c.help = true;
        return true;
    case opt::version:
        c.version = true;
        return true;
    case opt::linear:
        c.linear = true;
        return true;
    case opt::nounwrap:
        o.unwrap = false;
        return true;
    default:
        c.periodsgiven = c.periodsgiven || w.id == opt::periods;
        return take(w.id, w.name, w.value, o, c.stepgiven, err);
    }
}

// The checks of the whole command line once every word is read.
bool check_all(const cmdline& c, scanopts& o, std::string& err)
{
    if (c.operands.empty()) {
        err = "no series file given";
        return false;
    }
    if (c.operands.size() > 1) {
        err = "one series file only; " + inquotes(c.operands[1]) + " is one too many";
        return false;
    }
    o.series = std::string(c.operands[0]);
    if (!c.periodsgiven) {
        err = "--periods is missing (MIN:MAX or a list such as 11,22,41)";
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
    // A ratio of 1 would repeat the same period for ever, and a smaller one would run downwards.
    if (o.grid.bystep && !c.linear && !(o.grid.step > 1.0)) {
        err = "--step: on a log grid the step is the ratio of neighbouring periods, above 1"
              " (or add --linear for a difference)";
        return false;
    }
    // A single period can't be both ends of a range: 11:41 is refused with --count 1, 11:11 is
    // not.
    if (!o.grid.list && !o.grid.bystep && o.grid.count == 1 && o.grid.min != o.grid.max) {
        err = "--count 1 needs MIN equal to MAX";
        return false;
    }
    // data/core.v2.txt gives core.v2, without the folder, so the results go to the current folder.
    // A path ending in a slash has no stem and is refused.
    if (o.name.empty()) {
        const std::filesystem::path p(o.series);
        o.name = p.stem().string();
        if (o.name.empty() || o.name == "." || o.name == "..") {
            err = "no name to take from " + inquotes(o.series) + "; give -o NAME";
            return false;
        }
    }
    return true;
}

} // namespace

std::string surrogate_file(const std::string& name, int k)
{
    return name + ".surrogate" + std::to_string(k) + ".txt";
}

parsed parse_options(int argc, const char* const* argv, int defthreads, scanopts& o,
                     std::string& err)
{
    o = scanopts{};
    o.threads = std::max(1, std::min(defthreads, maxthreads));
    cmdline c;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // The size test comes first, as an empty word has no a[0]. It also makes a lone - an
        // operand, and after -- a series called -x.txt can be given.
        if (!options || a.size() < 2 || a[0] != '-')
            c.operands.push_back(a);
        else if (a == "--")
            options = false;
        else if (!read_option(argc, argv, i, o, c, err))
            return parsed::error;
    }
    // Answered before check_all, so --help needs no series or periods. All words have been read by
    // then, so a bad option anywhere still gives an error.
    if (c.help)
        return parsed::help;
    if (c.version)
        return parsed::version;
    return check_all(c, o, err) ? parsed::run : parsed::error;
}

} // namespace tolmarin
