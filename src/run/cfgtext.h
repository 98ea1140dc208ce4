// Scanning the text of a configuration file, for the reader of group cfg
// (cfg.cpp): a place in the text under the line rule of io/textlines.h, the
// characters and words there, gaps and comments, quoted and unquoted texts,
// and the diagnostics that name the file and a line. Reads the text only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "io/console.h"
#include "io/infile.h"

namespace tolmarin {

// What peek() gives at the end of a line's content.
constexpr int eol = -1;

// A cursor over the configuration text: the current line, the end of its
// content (its first CR or LF) and a position between the two.
struct cfgcursor {
    std::string_view d;
    std::size_t ls = 0;  // start of the current line
    std::size_t le = 0;  // end of its content
    std::size_t p = 0;   // current position, ls to le
    int line = 1;
};

// The start of the text d, on line 1.
cfgcursor cursor_start(std::string_view d);

// Moves to the start of the next line; false when the text has none.
bool next_line(cfgcursor& s);

// The character at p, or eol at the end of the line's content.
int peek(const cfgcursor& s);

bool blank(int c);   // a blank or a tab
bool digit(int c);
bool quote(int c);   // either delimiter of a quoted text
int lower(int c);    // c in lower case when it is a letter A to Z

// A quote, digit, sign or point: a character that can start a value but
// not a setting's name.
bool value_start(int c);

// v without its leading and trailing blanks and tabs.
std::string_view trim_blanks(std::string_view v);

// True when the current line holds w (lower case) at p, in any case.
bool word_at(const cfgcursor& s, std::string_view w);

// v between apostrophes, as the diagnostics quote what stood in the file.
std::string quoted(std::string_view v);

// One diagnostic through warn: "NAME, line N: WHAT".
void warn_line(const infile& f, int line, console& con, const std::string& what);

// The hint that the end-of-file diagnostics add for a text with no LF in
// which a lone CR hides more than blanks (a file whose lines end with CR
// alone reads as its first line only); empty otherwise.
std::string crhint(std::string_view d);

// Where a '!' starts a comment, which runs to the line end.
enum class comments {
    none,         // nowhere: no item has been read yet
    line_start,   // where only blanks and tabs stand before it on its line
    after_blank,  // there too, and where it follows a blank or a tab
};

// Skips blanks, tabs, line ends and the comments c allows; false when the
// text ends first.
bool skip_gaps(cfgcursor& s, comments c);

// An unquoted value from p: it ends at a blank, tab, comma, '/', '&' or the
// line end. The '&' ends numbers too, so that "iwin = 2&end" ends the group.
std::string_view read_run(cfgcursor& s);

// The word that begins with the '&' at p, for a diagnostic.
std::string amp_word(cfgcursor& s);

// Takes one value at p, quoted or not, into v: in a quoted text the
// delimiter written twice stands for one and a line end adds nothing. False
// when the text ends inside a quoted text, with its diagnostic.
bool take_value(cfgcursor& s, std::string& v, const infile& f, console& con);

} // namespace tolmarin
