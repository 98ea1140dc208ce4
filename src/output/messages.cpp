// Console messages and side-file lines, each one call of a line builder with
// its fixed texts. Names are shown without the blanks that pad them.
#include "output/messages.h"

#include <string>

#include "output/lines.h"
#include "output/text.h"

namespace {

// Two empty lines, then the message.
constexpr field pat_err[] = {{el::newline}, {el::newline}, {el::text}};
constexpr field pat_errname[] = {{el::newline}, {el::newline}, {el::text}, {el::text}};
constexpr field pat_noarg[] = {{el::newline}, {el::newline}, {el::skip, 1}, {el::text}};

constexpr field pat_descending[] = {{el::skip, 1}, {el::text}, {el::skip, 1}, {el::expo, 12, 6}};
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
    t += trim(name);
    put_pattern(s, pat_err, {txt(t)});
}

void msg_nocreate(sink& s, std::string_view name)
{
    put_pattern(s, pat_errname, {txt(" Error - Can't create "), txt(trim(name))});
}

void msg_toomany(sink& s, std::string_view name)
{
    put_pattern(s, pat_errname, {txt(" Error - More than 25000 data pairs in "), txt(trim(name))});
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
