// The line rule that both readers of text files follow: the lines a text
// holds under LF, CR LF, lone CR and a missing last LF, the numbers they
// get, and which lines a lone CR hides text on.
#include "io/textlines.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/casename.h"

using namespace tolmarin;

namespace {

struct linecase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;  // each line's content
    std::vector<bool> hides;         // a lone CR hides text on it
};

class TextLines : public ::testing::TestWithParam<linecase> {};

TEST_P(TextLines, SplitsTheTextAsEveryReaderDoes)
{
    const linecase& c = GetParam();
    const std::string_view d = c.text;
    std::vector<std::string> lines;
    std::vector<bool> hides;
    for (std::size_t p = 0; p < d.size(); p = line_after(d, p)) {
        lines.emplace_back(d.substr(p, content_end(d, p) - p));
        hides.push_back(hides_text(d, p));
        EXPECT_EQ(line_number(d, p), static_cast<long>(lines.size())) << "at " << p;
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(hides, c.hides);
    EXPECT_EQ(line_after(d, d.size()), d.size());
    EXPECT_EQ(content_end(d, d.size()), d.size());
}

const linecase cases[] = {
    {"LF", "a b\nc\n", {"a b", "c"}, {false, false}},
    {"CR LF", "a b\r\nc\r\n", {"a b", "c"}, {false, false}},
    {"no LF after the last line", "a\nb", {"a", "b"}, {false, false}},
    {"no LF after a CR LF file's last line", "a\r\nb", {"a", "b"}, {false, false}},
    {"a lone CR hides the rest up to the LF", "a\rb\nc\n", {"a", "c"}, {true, false}},
    {"lone CRs only make one line", "a\rb\rc\r", {"a"}, {true}},
    {"a lone CR before blanks and tabs hides nothing", "a\r \t\nb\n", {"a", "b"},
     {false, false}},
    {"CR CR LF", "a\r\r\nb\r\r\n", {"a", "b"}, {false, false}},
    {"a CR at the end of the text", "a\nb\r", {"a", "b"}, {false, false}},
    {"a CR that opens a line", "a\n\rb\n", {"a", ""}, {false, true}},
    {"empty lines", "\n\r\n\n", {"", "", ""}, {false, false, false}},
    {"an empty text", "", {}, {}},
};

INSTANTIATE_TEST_SUITE_P(LineEnds, TextLines, ::testing::ValuesIn(cases), casename<linecase>);

// From a place inside a line: its content ends at the first CR or LF from
// there, and a CR before that place is not looked at.
TEST(TextLines, FromInsideALine)
{
    const std::string_view d = "ab\rcd\nef";
    EXPECT_EQ(content_end(d, 1), 2u);
    EXPECT_EQ(content_end(d, 3), 5u);
    EXPECT_EQ(line_after(d, 3), 6u);
    EXPECT_TRUE(hides_text(d, 1));
    EXPECT_FALSE(hides_text(d, 3));
    EXPECT_EQ(line_number(d, 5), 1);
    EXPECT_EQ(line_number(d, 6), 2);
}

} // namespace
