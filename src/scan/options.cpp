// The command line of tolmarin-scan.
#include "scan/options.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>

namespace tolmarin {

namespace {

constexpr std::string_view tapers[] = {"rect", "parabolic", "hann", "triangle", "three-term"};

enum class opt { periods, count, step, linear, wfac, taper, nounwrap, threads, output, help, version };

struct longopt {
    std::string_view name;
    opt id;
    bool value;  // takes a value
};

constexpr longopt longopts[] = {
    {"periods", opt::periods, true}, {"count", opt::count, true},   {"step", opt::step, true},
    {"linear", opt::linear, false},  {"wfac", opt::wfac, true},     {"taper", opt::taper, true},
    {"no-unwrap", opt::nounwrap, false}, {"threads", opt::threads, true},
    {"output", opt::output, true},   {"help", opt::help, false},    {"version", opt::version, false},
};

// A real of type T from the whole of v (std::from_chars, no leading '+').
template <class T>
std::optional<T> whole_real(std::string_view v)
{
    T f = 0;
    auto r = std::from_chars(v.data(), v.data() + v.size(), f);
    if (r.ec != std::errc() || r.ptr != v.data() + v.size())
        return std::nullopt;
    return f;
}

std::optional<long> to_long(std::string_view v)
{
    long n = 0;
    auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    if (r.ec == std::errc::result_out_of_range && r.ptr == v.data() + v.size())
        return v.substr(0, 1) == "-" ? -1L : long(1) << 40;  // far out of any range
    if (r.ec != std::errc() || r.ptr != v.data() + v.size())
        return std::nullopt;
    return n;
}

std::string inquotes(std::string_view v)
{
    return "'" + std::string(v) + "'";
}

bool positive_finite(float f)
{
    return std::isfinite(f) && f > 0.0f;
}

// --periods MIN:MAX or P1,P2,...
bool take_periods(std::string_view v, gridopts& g, std::string& err)
{
    const std::size_t colon = v.find(':');
    if (colon != std::string_view::npos) {
        auto lo = whole_real<float>(v.substr(0, colon));
        auto hi = whole_real<float>(v.substr(colon + 1));
        if (!lo || !hi) {
            err = "--periods " + inquotes(v) + ": MIN:MAX must be two numbers";
            return false;
        }
        if (!positive_finite(*lo) || !positive_finite(*hi)) {
            err = "--periods " + inquotes(v) + ": periods must be positive and finite";
            return false;
        }
        if (*lo > *hi) {
            err = "--periods " + inquotes(v) + ": MIN is greater than MAX";
            return false;
        }
        g.list = false;
        g.min = *lo;
        g.max = *hi;
        g.periods.clear();
        return true;
    }
    std::vector<float> ps;
    std::size_t b = 0;
    for (;;) {
        const std::size_t e = v.find(',', b);
        const std::string_view item = v.substr(b, e == std::string_view::npos ? v.npos : e - b);
        auto p = whole_real<float>(item);
        if (!p) {
            err = "--periods " + inquotes(v) + ": " + inquotes(item) +
                  " is not a number (give MIN:MAX or a list such as 11,22,41)";
            return false;
        }
        if (!positive_finite(*p)) {
            err = "--periods " + inquotes(v) + ": periods must be positive and finite";
            return false;
        }
        if (ps.size() == static_cast<std::size_t>(maxperiods)) {
            err = "--periods lists more than 100000 periods";
            return false;
        }
        ps.push_back(*p);
        if (e == std::string_view::npos)
            break;
        b = e + 1;
    }
    g.list = true;
    g.periods = std::move(ps);
    return true;
}

bool take(opt id, std::string_view name, std::string_view v, scanopts& o, bool& stepgiven,
          std::string& err)
{
    const std::string what = "--" + std::string(name) + " " + inquotes(v);
    switch (id) {
    case opt::periods:
        return take_periods(v, o.grid, err);
    case opt::count: {
        auto n = to_long(v);
        if (!n) {
            err = what + ": not a whole number";
            return false;
        }
        if (*n < 1 || *n > maxperiods) {
            err = what + ": the count must be 1 to 100000";
            return false;
        }
        o.grid.count = static_cast<int>(*n);
        o.countgiven = true;
        return true;
    }
    case opt::step: {
        auto s = whole_real<double>(v);
        if (!s || !std::isfinite(*s) || *s <= 0.0) {
            err = what + ": the step must be a positive, finite number";
            return false;
        }
        o.grid.step = *s;
        stepgiven = true;
        return true;
    }
    case opt::wfac: {
        auto w = whole_real<float>(v);
        if (!w || !positive_finite(*w)) {
            err = what + ": the window factor must be a positive, finite number";
            return false;
        }
        o.wfac = *w;
        return true;
    }
    case opt::taper: {
        const int t = taper_of(v);
        if (t < 0) {
            err = what + ": the taper is 0 to 4 or rect, parabolic, hann, triangle, three-term";
            return false;
        }
        o.iwin = t;
        return true;
    }
    case opt::threads: {
        auto n = to_long(v);
        if (!n) {
            err = what + ": not a whole number";
            return false;
        }
        if (*n < 1 || *n > maxthreads) {
            err = what + ": the thread count must be 1 to 1024";
            return false;
        }
        o.threads = static_cast<int>(*n);
        return true;
    }
    case opt::output:
        if (v.empty() || v.back() == '/') {
            err = "-o " + inquotes(v) + ": NAME must name a file (NAME.tsv and NAME.plt)";
            return false;
        }
        o.name = std::string(v);
        return true;
    default:
        return true;
    }
}

} // namespace

int taper_of(std::string_view v)
{
    if (v.size() == 1 && v[0] >= '0' && v[0] <= '4')
        return v[0] - '0';
    for (int i = 0; i < 5; ++i)
        if (v == tapers[i])
            return i;
    return -1;
}

std::string_view taper_name(int iwin)
{
    return iwin >= 0 && iwin <= 4 ? tapers[iwin] : std::string_view("?");
}

parsed parse_options(int argc, const char* const* argv, int defthreads, scanopts& o,
                     std::string& err)
{
    o = scanopts{};
    o.threads = std::max(1, std::min(defthreads, maxthreads));
    std::vector<std::string_view> operands;
    bool periodsgiven = false, stepgiven = false, linear = false;
    bool help = false, version = false;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (!options || a.size() < 2 || a[0] != '-') {
            operands.push_back(a);
            continue;
        }
        if (a == "--") {
            options = false;
            continue;
        }
        opt id;
        std::string_view name, value;
        bool hasvalue = false, needs = false;
        if (a.substr(0, 2) == "--") {
            const std::string_view body = a.substr(2);
            const std::size_t eq = body.find('=');
            const std::string_view key = body.substr(0, eq);
            if (eq != std::string_view::npos) {
                value = body.substr(eq + 1);
                hasvalue = true;
            }
            const longopt* hit = nullptr;
            int hits = 0;
            for (const longopt& l : longopts) {
                if (l.name == key) {
                    hit = &l;
                    hits = 1;
                    break;
                }
                if (!key.empty() && l.name.substr(0, key.size()) == key) {
                    hit = &l;
                    ++hits;
                }
            }
            if (hits == 0) {
                err = "unknown option " + inquotes("--" + std::string(key));
                return parsed::error;
            }
            if (hits > 1) {
                err = "option " + inquotes("--" + std::string(key)) + " is ambiguous";
                return parsed::error;
            }
            id = hit->id;
            name = hit->name;
            needs = hit->value;
            if (!needs && hasvalue) {
                err = "option '--" + std::string(name) + "' takes no value";
                return parsed::error;
            }
        } else {
            const char c = a[1];
            if (c == 'h' || c == 'V') {
                if (a.size() > 2) {
                    err = "unknown option " + inquotes(a);
                    return parsed::error;
                }
                id = c == 'h' ? opt::help : opt::version;
                name = c == 'h' ? "help" : "version";
            } else if (c == 'o') {
                id = opt::output;
                name = "output";
                needs = true;
                if (a.size() > 2) {
                    value = a.substr(2);
                    hasvalue = true;
                }
            } else {
                err = "unknown option " + inquotes(a.substr(0, 2));
                return parsed::error;
            }
        }
        if (needs && !hasvalue) {
            if (i + 1 >= argc) {
                err = "option '" + (id == opt::output && a[1] == 'o' ? std::string("-o")
                                                                     : "--" + std::string(name)) +
                      "' needs a value";
                return parsed::error;
            }
            value = argv[++i];
        }
        switch (id) {
        case opt::help:
            help = true;
            break;
        case opt::version:
            version = true;
            break;
        case opt::linear:
            linear = true;
            break;
        case opt::nounwrap:
            o.unwrap = false;
            break;
        default:
            if (!take(id, name, value, o, stepgiven, err))
                return parsed::error;
            periodsgiven = periodsgiven || id == opt::periods;
        }
    }
    if (help)
        return parsed::help;
    if (version)
        return parsed::version;

    if (operands.empty()) {
        err = "no series file given";
        return parsed::error;
    }
    if (operands.size() > 1) {
        err = "one series file only; " + inquotes(operands[1]) + " is one too many";
        return parsed::error;
    }
    o.series = std::string(operands[0]);
    if (!periodsgiven) {
        err = "--periods is missing (MIN:MAX or a list such as 11,22,41)";
        return parsed::error;
    }
    if (o.countgiven && stepgiven) {
        err = "--count and --step exclude each other";
        return parsed::error;
    }
    if (o.grid.list && (o.countgiven || stepgiven)) {
        err = std::string(o.countgiven ? "--count" : "--step") +
              " needs --periods MIN:MAX, not a list";
        return parsed::error;
    }
    o.grid.linear = linear;
    o.grid.bystep = stepgiven;
    if (o.grid.bystep && !linear && !(o.grid.step > 1.0)) {
        err = "--step: on a log grid the step is the ratio of neighbouring periods, above 1"
              " (or add --linear for a difference)";
        return parsed::error;
    }
    if (!o.grid.list && !o.grid.bystep && o.grid.count == 1 && o.grid.min != o.grid.max) {
        err = "--count 1 needs MIN equal to MAX";
        return parsed::error;
    }
    if (o.name.empty()) {
        const std::filesystem::path p(o.series);
        o.name = p.stem().string();
        if (o.name.empty() || o.name == "." || o.name == "..") {
            err = "no name to take from " + inquotes(o.series) + "; give -o NAME";
            return parsed::error;
        }
    }
    return parsed::run;
}

std::string help_text()
{
    return R"(Usage: tolmarin-scan SERIES --periods MIN:MAX [--count N | --step S] [--linear]
                     [--wfac W] [--taper 0-4|NAME] [--no-unwrap] [--threads N] [-o NAME]
Maps amplitude and phase of an unevenly spaced time series over many periods:
for every period of the grid, the sliding-window sweep of tolmarin (same
window rule, local Nyquist test, taper, fit and phase unwrapping), on all
cores. Writes NAME.tsv (one row per window per period) and NAME.plt (a
gnuplot script that draws the amplitude and phase maps from NAME.tsv).

  SERIES              the series file, as tolmarin reads it: optional '#' lines
                      at the top, then one time and one value per line
  --periods MIN:MAX   periods from MIN to MAX, in the series' time unit
  --periods P1,P2,..  or just these periods (sorted, each once)
  --count N           N periods from MIN to MAX (default 100; 1 to 100000)
  --step S            or a step between neighbouring periods: a ratio above 1
                      on the log grid (1.05: each 5% longer), a difference with
                      --linear
  --linear            spacing even in period (default: even in log period)
  --wfac W            window width in periods (default 3)
  --taper T           0 rect, 1 parabolic, 2 hann (raised cosine, default),
                      3 triangle, 4 three-term (three-term cosine)
  --no-unwrap         keep phases within -180..180 degrees (default: unwrapped)
  --threads N         threads to use (default: the machine's cores)
  -o, --output NAME   write NAME.tsv and NAME.plt (default: the series file's
                      name without folder and extension, in this folder)
  -h, --help          show this text
  -V, --version       show the version

Every period P of the grid gives exactly the rows that tolmarin writes with
filtper = P and the same wfac, taper and unwrapping; P is written as the
shortest text that reads back as the same single-precision number.

NAME.tsv columns, tab-separated: period, time (window centre), amplitude,
phase (degrees), signal, fitted (1, or 0 for a window skipped by the local
Nyquist test, whose amplitude, phase and signal are NaN).
Draw the maps with:
  gnuplot -e "set terminal pngcairo size 900,900; set output 'NAME.png'" NAME.plt

Exit status: 0 clean, 1 no result (bad usage or input, output failure),
2 completed with warnings on stderr.
)";
}

} // namespace tolmarin
