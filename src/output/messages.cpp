// Console messages and side-file lines, each one call of a line builder with
// its fixed texts. Names come as they are shown, without trailing blanks.
#include "output/messages.h"

#include <charconv>
#include <cstring>
#include <string>

#include "elem/trig.h"
#include "io/replace.h"
#include "output/lines.h"

namespace tolmarin {

namespace {

// Two empty lines, then the message.
constexpr field pat_err[] = {{fieldkind::newline}, {fieldkind::newline}, {fieldkind::text}};
// The name is an element of its own, so it is passed on without being joined to the fixed text
// first. No skip stands between the two texts, so a blank before the name has to end the first
// one.
constexpr field pat_errname[] = {{fieldkind::newline}, {fieldkind::newline}, {fieldkind::text},
                                 {fieldkind::text}};
// The skip must follow both newline elements, as a newline drops the columns skipped before it. It
// supplies the leading blank that the texts used with pat_err carry themselves.
constexpr field pat_noarg[] = {{fieldkind::newline}, {fieldkind::newline}, {fieldkind::skip, 1},
                               {fieldkind::text}};

// Takes a text and a real, in that order; the skips take no item. The real fills 12 columns, so
// the line's length does not vary with the time.
constexpr field pat_descending[] = {{fieldkind::skip, 1}, {fieldkind::text}, {fieldkind::skip, 1},
                                    {fieldkind::expo, 12, 6}};
// Takes three items: text, real, text. The last skip sets the closing text one blank off the 12
// columns of the number.
constexpr field pat_duplicate[] = {{fieldkind::skip, 1}, {fieldkind::text}, {fieldkind::skip, 1},
                                   {fieldkind::expo, 12, 6}, {fieldkind::skip, 1},
                                   {fieldkind::text}};

} // namespace

void msg_noarg(sink& s)
{
    put_pattern(s, pat_noarg, {txt("Error - pass config file via the command line!")});
}

void msg_nocfg(sink& s)
{
    put_pattern(s, pat_err, {txt(" Error - Can't open config file!")});
}

void msg_noopen(sink& s, std::string_view name)
{
    // One text: the fixed part and the name run together.
    std::string t = " Error - Can't open ";
    t += name;
    // The item holds only a view of t, so t must stay alive and unchanged until put_pattern
    // returns.
    put_pattern(s, pat_err, {txt(t)});
}

void msg_nocreate(sink& s, std::string_view name)
{
    put_pattern(s, pat_errname, {txt(" Error - Can't create "), txt(name)});
}

void msg_toomany(sink& s, std::string_view name, int capacity)
{
    // Built as a named string because the item made from it only refers to its characters. The
    // blank at its end separates "in" from the name, which pat_errname sets directly after it.
    const std::string t = " Error - More than " + std::to_string(capacity) + " data pairs in ";
    put_pattern(s, pat_errname, {txt(t), txt(name)});
}

void msg_help(sink& s)
{
    // Each entry becomes one line and an empty entry an empty line; put_line adds the sink's line
    // end. The taper list is repeated in why_iwin, its range in msg_iwin, and the exit statuses
    // follow runend and done_status, so a change to one needs the others.
    constexpr std::string_view text[] = {
        "Usage: tolmarin CONFIG",
        "",
        "Follows one periodic component through an unevenly spaced time series: a",
        "window a fixed number of periods wide slides along the series one point at",
        "a time, and each window sampled densely enough for the period has its mean",
        "removed, is tapered and fitted with an offset plus a cosine and a sine.",
        "",
        "CONFIG is a text file holding the group cfg, for example",
        "  &cfg",
        "   fnin = 'core7.dat', fnout = 'core7_41.plt'",
        "   filtper = 41.0, wfac = 3.0, iwin = 2, unwrap = .true.",
        "  /",
        "",
        "Settings:",
        "  fnin     the series file: '#' lines at the top, then a time and a value",
        "           on each line",
        "  fnout    the result file to write",
        "  filtper  the period to follow, in the series' time unit",
        "  wfac     the window width, in periods",
        "  iwin     the taper: 0 rectangular, 1 parabolic, 2 raised cosine,",
        "           3 triangular, 4 three-term cosine",
        "  unwrap   T or F: whether phase jumps of more than half a turn are",
        "           unwrapped (T when not given)",
        "",
        "Files written:",
        "  fnout           a gnuplot script: the settings, then one row per window",
        "                  (time, amplitude, phase, signal)",
        "  Nyq_err.dat     the centre times of the windows skipped as sampled too",
        "                  sparsely; only when there is one",
        "  TimeSeries.avg  the series after equal times were merged; only when",
        "                  some were",
        "",
        "Exit status: 0 completed, 1 no result (the error is shown),",
        "2 completed with diagnostics on stderr.",
    };
    for (std::string_view line : text)
        put_line(s, line);
}

void msg_version(sink& s)
{
    // The two literals are joined at compile time, so TOLMARIN_VERSION must expand to a string
    // literal, not to a bare number.
    put_line(s, "tolmarin " TOLMARIN_VERSION);
}

void msg_iwin(sink& s)
{
    put_pattern(s, pat_err, {txt(" Error - iwin must be 0 to 4!")});
}

void msg_descending(sink& s, float t)
{
    put_pattern(s, pat_descending, {txt("Descending time axis at t ="), real_item(t)});
}

void msg_duplicate(sink& s, float t)
{
    put_pattern(s, pat_duplicate,
                {txt("Duplicate time at t ="), real_item(t), txt("...averaging data")});
}

void msg_progress(sink& s, float tc)
{
    // put_free adds its own blank at the start and another between text and number. With those in
    // the text itself, the line starts with two blanks and has two before the number.
    put_free(s, {txt(" Tout = "), real_item(tc)});
}

void line_nyq(sink& s, float tc)
{
    // The second column is the constant 1.0 on every line.
    put_free(s, {real_item(tc), real_item(1.0f)});
}

void line_avg(sink& s, float t, float x)
{
    put_free(s, {real_item(t), real_item(x)});
}

// The loop runs over t and reads x at the same index, so x must have at least as many values as t.
void write_avg(std::span<const float> t, std::span<const float> x, const std::string& name)
{
    // A link of this fixed name is replaced, never followed to its target.
    replacement r;
    sink f;
    // Stands before the try block, so an exception from the opening goes straight to the caller
    // and drop_replacement is not run for it.
    open_replacement_or_fail(r, f, name, links::replace);
    try {
        for (std::size_t j = 0; j < t.size(); ++j)
            line_avg(f, t[j], x[j]);
        // Kept inside the try block so that an iofail thrown while committing is also followed by
        // drop_replacement.
        commit_replacement(r, f);
    } catch (const iofail&) {
        drop_replacement(r, f);
        // Rethrows the exception that was caught, so the caller sees the first failure and not a
        // new one.
        throw;
    }
}

std::string limit_warning(long long nrows)
{
    // The singular is used for exactly 1; 0 would read "0 rows hold". The cast prints triglimit as
    // a whole number, without any fraction.
    return "warning: " + std::to_string(nrows) + (nrows == 1 ? " row holds" : " rows hold") +
           " not-a-numbers because a sine or cosine argument reached " +
           std::to_string(static_cast<int>(triglimit)) +
           " radians; times closer to zero (a shifted time axis) avoid it";
}

// The text of where goes directly before the count, so it must bring its own separator: "core7: "
// with 3 rows gives "warning: core7: 3 rows come from windows", and an empty one leaves no gap.
std::string illcond_warning(std::string_view where, long long nrows, float first)
{
    char buf[32];
    // to_chars writes no terminating NUL, so the string is bounded by the end pointer it returns.
    // The 32 bytes are ample for a float's shortest form.
    const std::string t(buf, std::to_chars(buf, buf + sizeof buf, first).ptr);
    return "warning: " + std::string(where) + std::to_string(nrows) +
           (nrows == 1 ? " row comes from a window" : " rows come from windows") +
           " whose points fall on too few phases of the period to settle the fit"
           " (2 min(d1, d2) / m below 0.05, the first centred at t = " + t + "); " +
           (nrows == 1 ? "its" : "their") +
           " amplitude and phase can be far from the data's, and tolmarin-scan skips"
           " such windows";
}

// Spells a setting the way the reader would give it: "origin" with "T0" becomes "--origin T0" in
// the command style and "origin=T0" otherwise. An empty value leaves the name alone, without a
// blank or an equals sign.
std::string option_named(optstyle style, std::string_view name, std::string_view value)
{
    std::string o;
    if (style == optstyle::command) {
        o = "--" + std::string(name);
        if (!value.empty())
            o += " " + std::string(value);
        return o;
    }
    // Dashes are changed in the name only; the value is appended as it came, so a minus sign in it
    // survives.
    for (char c : name)
        o += c == '-' ? '_' : c;
    if (!value.empty())
        o += "=" + std::string(value);
    return o;
}

// Builds the sentence piece by piece: an optional name, the counts, the first place affected, and
// then one of two endings, depending on whether an origin was in use.
std::string precision_warning(std::string_view name, const precisionfind& p, optstyle style)
{
    char first[32];
    const auto r = std::to_chars(first, first + sizeof first, p.first);
    std::string w = "warning: ";
    if (!name.empty())
        w += std::string(name) + ": ";
    w += "single precision changes " + std::to_string(p.changed) + " of the " +
         std::to_string(p.spacings) + " spacings between neighbouring times by more than 1%";
    // These spacings are worded as part of the changed ones ("of them"), so p.equal is to be
    // counted within p.changed, not beside it.
    if (p.equal > 0)
        w += " (" + std::to_string(p.equal) + " of them to nothing: distinct times become one)";
    w += ", the first after t = " + std::string(first, r.ptr);
    // Without an origin the advice is to give one, shown first with the placeholder T0 and then
    // with the suggested value. With one already subtracted that advice would be pointless, so the
    // ending below names it instead.
    if (p.origin.empty())
        return w + "; give " + option_named(style, "origin", "T0") + ", a time near the series'" +
               " (such as " + option_named(style, "origin", p.suggest) + "), to subtract it" +
               " before the rounding";
    return w + ", even with " + option_named(style, "origin", p.origin) +
           " subtracted: the times lie too far from the origin for their spacings";
}

namespace {

// The fewest digits that read back as the same float: 41.0f gives "41", where std::to_string would
// give "41.000000".
std::string shortest(float v)
{
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

} // namespace

// Meant for a sweep that gave no row, which is not checked here. The causes are tried in order and
// the first that fits is reported: skipped windows, then too few points, then a window too wide.
// With nnyq = 0 and npoints = 2 the reason is "the series has 2 points, and a window needs at
// least 3".
std::string norow_sweep_warning(std::string_view fnout, long long nnyq, int npoints,
                                float winwidth, float span)
{
    std::string why;
    if (nnyq > 0)
        why = "all " + std::to_string(nnyq) + (nnyq == 1 ? " window was" : " windows were") +
              " skipped by the local Nyquist test, the series being sampled too sparsely"
              " for the period";
    else if (npoints < 3)
        why = "the series has " + std::to_string(npoints) +
              (npoints == 1 ? " point" : " points") + ", and a window needs at least 3";
    else
        why = "no window closes before the last point: the window width " + shortest(winwidth) +
              " is not less than the span " + shortest(span) +
              " from the first time to the second-last";
    // With no file name the sentence still needs a subject, hence "the sweep holds no row".
    return "warning: " + (fnout.empty() ? std::string("the sweep") : std::string(fnout)) +
           " holds no row: " + why;
}

std::string widegap_warning(std::string_view fnout, long long n, float filtper, float first,
                            optstyle style)
{
    // The setting's name differs between the styles as well as its form, "filtper = 41" against
    // "period=41", so option_named cannot serve here.
    const std::string per = style == optstyle::command ? "filtper = " + shortest(filtper)
                                                       : "period=" + shortest(filtper);
    // An empty fnout drops its colon too, so the count follows "warning: " directly.
    return "warning: " + (fnout.empty() ? std::string() : std::string(fnout) + ": ") +
           std::to_string(n) +
           (n == 1 ? " row comes from a window that holds" : " rows come from windows that hold") +
           " two neighbouring points further apart than " + per +
           " (the first centred at t = " + shortest(first) +
           "); such a window does not follow the cycle through its gap";
}

namespace {

std::string counted(long n, const char* one, const char* many)
{
    // Zero takes the plural: "0 words", "1 word", "2 words".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The system's reason, or what the run knows of it when the system gave
// none: a name that holds a NUL byte is refused before the system sees it.
std::string reason(std::string_view name, int err)
{
    // Tested before err, because open_in refuses such a name without setting errno, and err could
    // then be left from something earlier.
    if (name.find('\0') != std::string_view::npos)
        return "the name holds a NUL byte";
    // strerror(0) would describe a success, which makes no sense as the reason of a failure.
    if (err == 0)
        return "the system gives no reason";
    // The text is copied into the returned string at once, as a later strerror call may overwrite
    // it.
    return std::strerror(err);
}

std::string quoted(std::string_view name)
{
    return "'" + std::string(name) + "'";
}

} // namespace

// nargs counts the arguments and nwords the words read from them. The cases go from nothing given,
// through arguments that yield no word, to too many of either.
std::string why_argcount(int nargs, int nwords)
{
    const std::string came = counted(nargs, "argument came", "arguments came");
    if (nargs == 0)
        return "no argument came: give one, the configuration file's name (tolmarin --help)";
    if (nwords == 0)
        return came + (nargs == 1 ? ", but it is" : ", but the first is") +
               " empty or begins with a blank, which counts as no argument: give one,"
               " the configuration file's name";
    // One argument "my run.cfg" has nargs = 1 and nwords = 2 and gives "1 argument came, read as 2
    // words (...): give one, ...". Two plain arguments have equal counts, so the middle part is
    // left out.
    std::string t = came;
    // Blanks inside an argument, or the 80 columns of the argument text,
    // make the words differ from the arguments.
    if (nwords != nargs)
        t += ", read as " + counted(nwords, "word", "words") +
             " (a blank separates words, within the first 80 columns)";
    return t + ": give one, the configuration file's name, without blanks";
}

std::string why_noopen(std::string_view name, std::string_view role, int err)
{
    return "cannot open " + quoted(name) + ": " + reason(name, err) + " (" + std::string(role) +
           ")";
}

std::string why_nocfg(std::string_view name, int width, int err)
{
    std::string role = "the configuration file";
    // A name of 80 characters with width 95 adds "its name cut at 80 characters of the 95 given";
    // an equal width adds nothing. The size is cast to int so that both sides compare as signed
    // numbers.
    if (width > static_cast<int>(name.size()))
        role += ", its name cut at " + std::to_string(name.size()) + " characters of the " +
                std::to_string(width) + " given";
    return why_noopen(name, role, err);
}

std::string why_noseries(std::string_view name, std::string_view cfgname, int err)
{
    return why_noopen(name, "the series file, fnin in " + quoted(cfgname), err);
}

std::string why_nofnin(std::string_view cfgname)
{
    return "no series file to read: fnin is empty or not set in group cfg of " +
           quoted(cfgname);
}

std::string why_toomany(std::string_view name, int capacity)
{
    return quoted(name) + " holds more than " + std::to_string(capacity) +
           " pairs, the most a series can have; nothing is analysed";
}

std::string why_iwin(std::string_view cfgname, int iwin)
{
    return "iwin = " + std::to_string(iwin) + " in " + quoted(cfgname) +
           " is no taper: 0 rectangular, 1 parabolic, 2 raised cosine, 3 triangular,"
           " 4 three-term cosine";
}

std::string why_nocreate(std::string_view name, std::string_view cfgname, int err)
{
    // An empty name is answered before err is used, so the message points to the setting to
    // correct instead of giving a system reason about ''.
    if (name.empty())
        return "cannot create the result file: fnout is empty or not set in group cfg of " +
               quoted(cfgname);
    return "cannot create " + quoted(name) + ": " + reason(name, err) + " (the result file)";
}

// Puts label into a finished warning and renames the option it mentions: "warning: x" with label
// "core7" becomes "warning: core7: x".
std::string series_warning(std::string_view w, std::string_view label,
                           std::string_view tau_option)
{
    constexpr std::string_view head = "warning: ";
    // substr shortens itself when w has fewer characters than head, so a short or empty w just
    // compares unequal. A text without the prefix is kept whole, and either way the result starts
    // with it exactly once.
    if (w.substr(0, head.size()) == head)
        w.remove_prefix(head.size());
    std::string out = std::string(head) + std::string(label) + ": " + std::string(w);
    constexpr std::string_view tau = "(--tau sets it)";
    // The phrase must match the warning's wording character for character. Only its first
    // occurrence is replaced, and a warning without it keeps its text.
    const std::size_t at = out.find(tau);
    if (at != std::string::npos)
        out.replace(at, tau.size(), "(" + std::string(tau_option) + " sets it)");
    return out;
}

} // namespace tolmarin
