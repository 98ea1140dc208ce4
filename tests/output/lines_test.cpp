// The patterned-line and free-line builders: skipped columns, empty lines,
// fields side by side, the separators of free lines, the line ends of files
// and of the console, and lines written straight into a sink's buffer while
// it is handed to the system in pieces.
#include "output/lines.h"

#include <bit>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "io/console.h"
#include "io/infile.h"
#include "support/tempdir.h"

using namespace tolmarin;

namespace {

const float negnan = std::bit_cast<float>(0xFFC00000u);

// A file sink that is never flushed: what the builders wrote stays in buf.
sink filesink()
{
    sink s;
    s.name = "test";
    s.crlf = true;
    return s;
}

sink consolesink()
{
    sink s;
    s.name = "console";
    s.crlf = false;
    return s;
}

// Skipped columns are blanks only before something written on the same line.
TEST(PutPattern, SkipWritesBlanksOnlyBeforeAField)
{
    constexpr field between[] = {{fieldkind::intw, 2}, {fieldkind::skip, 1}, {fieldkind::intw, 2}};
    constexpr field atend[] = {{fieldkind::intw, 2}, {fieldkind::skip, 1}};
    constexpr field twice[] = {{fieldkind::skip, 1}, {fieldkind::skip, 2}, {fieldkind::text}};
    constexpr field beforenewline[] = {{fieldkind::text}, {fieldkind::skip, 3},
                                       {fieldkind::newline}, {fieldkind::text}};
    constexpr field overempty[] = {{fieldkind::skip, 2}, {fieldkind::text}, {fieldkind::intw, 1},
                                   {fieldkind::skip, 1}, {fieldkind::text}};
    sink s = consolesink();
    put_pattern(s, between, {num(2), num(-5)});
    put_pattern(s, atend, {num(2)});
    put_pattern(s, twice, {txt("x")});
    put_pattern(s, beforenewline, {txt("a"), txt("b")});
    put_pattern(s, overempty, {txt(""), num(5), txt("")});
    EXPECT_EQ(s.buf, " 2 -5\n"
                     " 2\n"
                     "   x\n"
                     "a\n"
                     "b\n"
                     "  5\n");
}

TEST(PutPattern, NewlineEndsALineEvenAnEmptyOne)
{
    constexpr field one[] = {{fieldkind::newline}, {fieldkind::text}};
    constexpr field two[] = {{fieldkind::newline}, {fieldkind::newline}, {fieldkind::skip, 1},
                             {fieldkind::text}};
    constexpr field last[] = {{fieldkind::text}, {fieldkind::newline}};
    constexpr field none[] = {{fieldkind::newline}};
    sink s = filesink();
    put_pattern(s, one, {txt("a")});
    put_pattern(s, two, {txt("b")});
    put_pattern(s, last, {txt("c")});
    put_pattern(s, none, {});
    EXPECT_EQ(s.buf, "\r\na\r\n"
                     "\r\n\r\n b\r\n"
                     "c\r\n\r\n"
                     "\r\n\r\n");
}

// Texts keep every blank; text(w) pads in front or cuts.
TEST(PutPattern, TextsKeepTheirBlanks)
{
    constexpr field full[] = {{fieldkind::text}, {fieldkind::text}};
    constexpr field sized[] = {{fieldkind::textw, 5}, {fieldkind::textw, 2}};
    sink s = consolesink();
    put_pattern(s, full, {txt(" a  "), txt("b ")});
    put_pattern(s, sized, {txt("abc"), txt("xyz")});
    EXPECT_EQ(s.buf, " a  b \n"
                     "  abcxy\n");
}

// Every field kind the result file uses, in layouts like those of its header
// and rows; the result file's own layouts are checked through write_result.
TEST(PutPattern, BuildsTheResultFilesFieldKinds)
{
    constexpr field real4[] = {{fieldkind::textw, 18}, {fieldkind::expo, 10, 4}};
    constexpr field freq[] = {{fieldkind::textw, 21}, {fieldkind::expo, 10, 4}};
    constexpr field wfac[] = {{fieldkind::textw, 9}, {fieldkind::fixed, 4, 1}};
    constexpr field iwin[] = {{fieldkind::textw, 9}, {fieldkind::intw, 2}};
    constexpr field unwrap[] = {{fieldkind::textw, 11}, {fieldkind::flag}};
    constexpr field nnyq[] = {{fieldkind::textw, 40}, {fieldkind::intw, 3}};
    constexpr field row[] = {{fieldkind::expo, 12, 6}, {fieldkind::skip, 1},
                             {fieldkind::expo, 12, 6}, {fieldkind::skip, 1},
                             {fieldkind::expo, 12, 6}, {fieldkind::skip, 1},
                             {fieldkind::expo, 12, 6}, {fieldkind::skip, 1}};
    sink s = filesink();
    put_pattern(s, real4, {txt("# Filter Period = "), real_item(100.0f)});
    put_pattern(s, freq, {txt("# Filter Frequency = "), real_item(INFINITY)});
    put_pattern(s, wfac, {txt("# Wfac = "), real_item(3.0f)});
    put_pattern(s, iwin, {txt("# IWin = "), num(-1)});
    put_pattern(s, unwrap, {txt("# Unwrap = "), logic(5)});
    put_pattern(s, unwrap, {txt("# Unwrap = "), logic(0)});
    put_pattern(s, nnyq, {txt("# Occurrences of filtfrq > local f_Nyq: "), num(1000)});
    put_pattern(s, row, {real_item(50.0f), real_item(1.5f), real_item(90.0f), real_item(-1.5f)});
    put_pattern(s, row, {real_item(25.0f), real_item(negnan), real_item(0.0f), real_item(negnan)});
    EXPECT_EQ(s.buf, "# Filter Period = 0.1000E+03\r\n"
                     "# Filter Frequency = Inf       \r\n"
                     "# Wfac =  3.0\r\n"
                     "# IWin = -1\r\n"
                     "# Unwrap =  T\r\n"
                     "# Unwrap =  F\r\n"
                     "# Occurrences of filtfrq > local f_Nyq: ***\r\n"
                     "0.500000E+02 0.150000E+01 0.900000E+02 -.150000E+01\r\n"
                     "0.250000E+02 -NaN         0.000000E+00 -NaN        \r\n");
}

// One leading blank, one blank between items unless both are texts.
TEST(PutFree, SeparatesItemsByOneBlank)
{
    sink s = consolesink();
    put_free(s, {txt(" Tout = "), real_item(0.5f)});
    put_free(s, {real_item(12.25f), real_item(1.0f)});
    put_free(s, {real_item(negnan)});
    put_free(s, {txt("a"), txt("b"), real_item(2.0f), txt("c")});
    put_free(s, {num(-3), logic(5), logic(0)});
    put_free(s, {});
    EXPECT_EQ(s.buf, "  Tout =  0.500000000\n"
                     " 12.2500000 1.00000000\n"
                     " -NaN\n"
                     " ab 2.00000000 c\n"
                     " -3 T F\n"
                     " \n");
}

TEST(PutFree, EndsFileLinesWithCrLf)
{
    sink s = filesink();
    put_free(s, {real_item(150.0f), real_item(1.0f)});
    put_free(s, {real_item(0.05f), real_item(1.0f)});
    EXPECT_EQ(s.buf, " 150.000000 1.00000000\r\n"
                     " 5.00000007E-02 1.00000000\r\n");
}

// The builders write into the sink's buffer, which a file sink hands over
// whenever a line ends past a piece's size: rows, a line far longer than a
// piece and free lines arrive whole and in order, and a discarding sink
// keeps nothing.
TEST(PutPattern, LinesReachAFileWholeAcrossItsPieces)
{
    constexpr field row[] = {{fieldkind::expo, 12, 6}, {fieldkind::skip, 1},
                             {fieldkind::expo, 12, 6}, {fieldkind::skip, 1}};
    constexpr field line[] = {{fieldkind::skip, 2}, {fieldkind::text}, {fieldkind::newline},
                              {fieldkind::intw, 3}};
    const std::string dir = fresh_dir("lines");
    const std::string name = dir + "/rows.plt";
    const std::string longtext(200000, 'x');
    sink f;
    ASSERT_TRUE(open_out(f, name));
    sink m = memory_sink("rows.plt");
    sink d = discard_sink("Nyq_err.dat");
    for (sink* s : {&f, &m, &d}) {
        for (int i = 0; i < 6000; ++i) {
            put_pattern(*s, row, {real_item(float(i) * 0.37f), real_item(-float(i))});
            if (i == 3000)
                put_pattern(*s, line, {txt(longtext), num(i)});
            if (i % 7 == 0)
                put_free(*s, {txt("Tout ="), real_item(float(i))});
        }
    }
    close_out(f);
    infile in;
    con k;
    ASSERT_TRUE(open_in(in, name, k));
    EXPECT_GT(m.buf.size(), std::size_t(300000));
    EXPECT_EQ(in.data, m.buf);
    EXPECT_EQ(m.buf.substr(0, 51), "0.000000E+00 0.000000E+00\r\n"
                                   " Tout = 0.00000000E+00\r\n");
    EXPECT_EQ(d.buf, "");
    drop_dir(dir);
}

} // namespace
