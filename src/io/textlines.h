// The lines of a text file held in memory, one rule for every reader: a
// line's content ends at its first CR or LF, and the next line begins after
// the next LF, so whatever follows a lone CR up to that LF belongs to no
// line. Reads the text only; writes nothing. Every search stops at a line's end.
#pragma once

#include <cstddef>
#include <string_view>

namespace tolmarin {

// End of the content of the line from b on: the first CR or LF from b, or
// the end of d.
std::size_t content_end(std::string_view d, std::size_t b);

// Start of the line after the one holding p: just after the next LF from p
// on, or the end of d when no LF follows.
std::size_t line_after(std::string_view d, std::size_t p);

// True when the line holding p, from p on, holds a CR that does not end it
// and hides more than blanks, tabs and CRs: text that is never read.
bool hides_text(std::string_view d, std::size_t p);

// The number of the line holding p, from 1: one more than the LFs before p.
long line_number(std::string_view d, std::size_t p);

} // namespace tolmarin
