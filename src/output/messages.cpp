// Console messages and side-file lines, each one call of a line builder with
// its fixed texts. Names come as they are shown, without trailing blanks.
#include "output/messages.h"

#include <string>

#include "elem/trig.h"
#include "output/lines.h"

namespace tolmarin {

namespace {

// Two empty lines, then the message.
constexpr field pat_err[] = {{el::newline}, {el::newline}, {el::text}};
// The two texts stand side by side with no skip between them, so a caller that wants a blank
// before the second has to end the first with one, as " Error - Can't create " does.
constexpr field pat_errname[] = {{el::newline}, {el::newline}, {el::text}, {el::text}};
// The skip supplies the leading blank that the texts used with pat_err carry themselves; text
// passed here starts without one.
constexpr field pat_noarg[] = {{el::newline}, {el::newline}, {el::skip, 1}, {el::text}};

constexpr field pat_descending[] = {{el::skip, 1}, {el::text}, {el::skip, 1}, {el::expo, 12, 6}};
// Skips take no item, so the six elements want three: text, real, text, in that order.
constexpr field pat_duplicate[] = {{el::skip, 1}, {el::text}, {el::skip, 1}, {el::expo, 12, 6},
                                   {el::skip, 1}, {el::text}};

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
    // The name is appended because pat_err has a single text element, and a second item would
    // break put_pattern's one-to-one match.
    t += name;
    put_pattern(s, pat_err, {txt(t)});
}

void msg_nocreate(sink& s, std::string_view name)
{
    put_pattern(s, pat_errname, {txt(" Error - Can't create "), txt(name)});
}

void msg_toomany(sink& s, std::string_view name, int capacity)
{
    // The item made from t is only a view of it, so t has to live until put_pattern returns.
    const std::string t = " Error - More than " + std::to_string(capacity) + " data pairs in ";
    put_pattern(s, pat_errname, {txt(t), txt(name)});
}

void msg_help(sink& s)
{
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
    // The empty strings in the list come out as empty lines, since put_line adds the line end
    // whatever the length.
    for (std::string_view line : text)
        put_line(s, line);
}

void msg_version(sink& s)
{
    // TOLMARIN_VERSION has to be a string literal, as it is joined to the text before it at
    // compile time.
    put_line(s, "tolmarin " TOLMARIN_VERSION);
}

void msg_iwin(sink& s)
{
    put_pattern(s, pat_err, {txt(" Error - iwin must be 0 to 4!")});
}

void msg_descending(sink& s, float t)
{
    put_pattern(s, pat_descending, {txt("Descending time axis at t ="), real(t)});
}

void msg_duplicate(sink& s, float t)
{
    put_pattern(s, pat_duplicate, {txt("Duplicate time at t ="), real(t), txt("...averaging data")});
}

void msg_progress(sink& s, float tc)
{
    // put_free adds a blank before the first item and another between a text and a number. With
    // those in the text itself, the line starts with two blanks and has at least two after the
    // equals sign.
    put_free(s, {txt(" Tout = "), real(tc)});
}

void line_nyq(sink& s, float tc)
{
    // The second column is the constant 1.0 on every line.
    put_free(s, {real(tc), real(1.0f)});
}

void line_avg(sink& s, float t, float x)
{
    put_free(s, {real(t), real(x)});
}

// The count comes from t alone, so x must hold at least as many values. An empty t still creates
// the file, with nothing in it. A failed open, write or close ends the run by throwing runend.
void write_avg(std::span<const float> t, std::span<const float> x, const std::string& name)
{
    sink f;
    open_side(f, name);
    for (std::size_t j = 0; j < t.size(); ++j)
        line_avg(f, t[j], x[j]);
    // Lines still in the buffer reach the file only here, so this call can't be dropped even for a
    // short series.
    close_out(f);
}

// Only builds the text; writing it is left to the caller. One row gives "1 row holds", any other
// count, 0 included, "rows hold".
std::string limit_warning(long long nrows)
{
    return "warning: " + std::to_string(nrows) + (nrows == 1 ? " row holds" : " rows hold") +
           " not-a-numbers because a sine or cosine argument reached " +
           std::to_string(static_cast<int>(triglimit)) +
           " radians; times closer to zero (a shifted time axis) avoid it";
}

} // namespace tolmarin
