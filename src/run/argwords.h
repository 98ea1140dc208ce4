// Command-line words: the arguments after the program name, joined by single
// blanks into an 80-column argument text, counted and taken out word by word.
#pragma once

#include <string>

namespace tolmarin {

// The argument text itself: 80 columns, padded with blanks.
std::string arg_text(int argc, const char* const* argv);

// Number of words in the argument text; 0 when the text is empty.
int count_args(int argc, const char* const* argv);

// Word n (from 1) of the argument text, cut or padded to 40 columns; all
// blanks when the text has fewer than n words.
void get_arg(int argc, const char* const* argv, int n, std::string& word);

// Length of word n before it is cut to 40 columns (0 when there is none).
int arg_width(int argc, const char* const* argv, int n);

} // namespace tolmarin
