// The command line as an 80-column argument text of blank-separated words.
// Only the blank separates words; a tab, a comma or a double quote is part of
// a word. Nothing beyond column 80 is ever seen.
#include "run/argwords.h"

#include "output/text.h"

namespace tolmarin {

namespace {

constexpr std::size_t textwidth = 80;
constexpr std::size_t wordwidth = 40;

// The arguments after the program name, joined by single blanks, in 80
// columns; 80 blanks when there is none. The shell has already removed the
// blanks between words; a blank that remains at the start (an empty first
// argument, or one that begins with a blank) makes the text empty.
std::string argtext(int argc, const char* const* argv)
{
    std::string s;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            s += ' ';
        s += argv[i];
    }
    return pad(s, textwidth);
}

// Start and length of word n in the text; length 0 when there is none.
void findword(const std::string& s, int n, std::size_t& start, std::size_t& len)
{
    start = 0;
    len = 0;
    if (n < 1)
        return;
    // Word 1 runs to the first blank, or over all 80 columns.
    std::size_t e = s.find(' ');
    if (e == std::string::npos)
        e = s.size();
    if (n == 1) {
        len = e;
        return;
    }
    std::size_t p = e;
    for (int k = 2;; ++k) {
        while (p < s.size() && s[p] == ' ')
            ++p;
        if (p >= s.size())
            return;
        std::size_t b = p;
        while (p < s.size() && s[p] != ' ')
            ++p;
        if (k == n) {
            start = b;
            len = p - b;
            return;
        }
    }
}

} // namespace

std::string arg_text(int argc, const char* const* argv)
{
    return argtext(argc, argv);
}

int count_args(int argc, const char* const* argv)
{
    std::string s = argtext(argc, argv);
    if (s[0] == ' ')
        return 0;
    int count = 1;
    std::size_t p = s.find(' ');
    while (p != std::string::npos && p < s.size()) {
        while (p < s.size() && s[p] == ' ')
            ++p;
        if (p >= s.size())
            break;
        ++count;
        p = s.find(' ', p);
    }
    return count;
}

void get_arg(int argc, const char* const* argv, int n, std::string& word)
{
    std::string s = argtext(argc, argv);
    std::size_t start, len;
    findword(s, n, start, len);
    word = pad(std::string_view(s).substr(start, len), wordwidth);
}

int arg_width(int argc, const char* const* argv, int n)
{
    std::string s = argtext(argc, argv);
    std::size_t start, len;
    findword(s, n, start, len);
    return static_cast<int>(len);
}

} // namespace tolmarin
