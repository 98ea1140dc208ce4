// Checked file output and the diagnostics of the input/output layer: a
// refused write is an iofail naming the file, large outputs arrive whole,
// files hold CR LF lines and nothing else, memory and discarding sinks never
// touch a file.
#include "io/sink.h"

#include "io/console.h"
#include "io/infile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/slurp.h"
#include "support/tempdir.h"

using namespace tolmarin;

namespace {

// A fresh temporary directory for each test, removed with its files.
class tmpdir : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override { dir = fresh_dir("io"); }
    void TearDown() override { drop_dir(dir); }

    std::string path(const char* name) const { return dir + "/" + name; }
};

class OpenSide : public tmpdir {};
class CloseOut : public tmpdir {};
class DeleteOut : public tmpdir {};
class OpenIn : public tmpdir {};

// A refused write is found when the buffer is handed over, at the latest on
// closing: a failure naming the file and the system's reason.
TEST_F(CloseOut, RefusedWriteFailsNamingTheFile)
{
    sink s;
    ASSERT_TRUE(open_out(s, "/dev/full"));
    put_line(s, "a line");
    std::string err;
    try {
        close_out(s);
    } catch (const iofail& e) {
        err = iofail_text(e);
    }
    EXPECT_EQ(err, "/dev/full: cannot write: No space left on device");
    if (s.f)
        std::fclose(s.f);
}

TEST(PutLine, RefusedWriteOfAFullBufferFails)
{
    sink s;
    ASSERT_TRUE(open_out(s, "/dev/full"));
    std::string err;
    int n = 0;
    try {
        for (; n < 10000; ++n)
            put_line(s, std::string(100, 'x'));
    } catch (const iofail& e) {
        err = iofail_text(e);
    }
    EXPECT_LT(n, 1000);
    EXPECT_EQ(err, "/dev/full: cannot write: No space left on device");
    std::fclose(s.f);
}

TEST_F(OpenSide, FileThatCannotBeCreatedFails)
{
    sink s;
    std::string name = path("missing/Nyq_err.dat");
    std::string err;
    try {
        open_side(s, name);
    } catch (const iofail& e) {
        err = iofail_text(e);
    }
    EXPECT_EQ(err, name + ": cannot create: No such file or directory");
}

// A memory sink keeps every line, far beyond the size at which a file sink
// hands its buffer over, and closing or deleting it touches no file; a
// discarding sink keeps nothing.
TEST(MemorySink, KeepsEveryLineAndTouchesNoFile)
{
    sink m = memory_sink("console", false);
    sink d = discard_sink("Nyq_err.dat");
    std::string want;
    for (int i = 0; i < 30000; ++i) {
        std::string line = std::to_string(i) + std::string(45, 'x');
        put_line(m, line);
        put_line(d, line);
        want += line + "\n";
    }
    flush_out(m);
    flush_out(d);
    EXPECT_EQ(m.buf, want);
    EXPECT_EQ(d.buf, "");
    close_out(m);
    delete_out(d);
    EXPECT_EQ(m.buf, want);
    EXPECT_EQ(m.f, nullptr);
}

TEST_F(CloseOut, ManyLinesArriveWholeWithCrLf)
{
    // Well past the size at which the buffer is handed to the system.
    sink s;
    ASSERT_TRUE(open_out(s, path("rows.plt")));
    std::string want;
    for (int i = 0; i < 30000; ++i) {
        std::string line = std::to_string(i) + std::string(45, 'x');
        put_line(s, line);
        want += line + "\r\n";
    }
    close_out(s);
    EXPECT_EQ(s.f, nullptr);
    EXPECT_EQ(slurp(path("rows.plt")), want);
}

// Texts of every size, small ones buffered and large ones handed over
// without the buffer, arrive whole and in order in a file and in memory; a
// discarding sink keeps none of them.
TEST_F(CloseOut, BlocksOfEverySizeArriveInOrder)
{
    sink f;
    ASSERT_TRUE(open_out(f, path("map.tsv")));
    sink m = memory_sink("map.tsv", false);
    sink d = discard_sink("map.tsv");
    std::string want;
    char c = 'a';
    for (std::size_t n : {std::size_t(10), outchunk + 7, std::size_t(5), outchunk - 1,
                          std::size_t(1), 3 * outchunk, std::size_t(0), std::size_t(2)}) {
        const std::string text(n, c++);
        for (sink* s : {&f, &m, &d})
            put_block(*s, text);
        want += text;
    }
    close_out(f);
    close_out(m);
    close_out(d);
    EXPECT_EQ(slurp(path("map.tsv")), want);
    EXPECT_EQ(m.buf, want);
    EXPECT_EQ(d.buf, "");
}

// A refused large text fails at once, naming the file.
TEST(PutBlock, RefusedLargeTextFails)
{
    sink s;
    ASSERT_TRUE(open_out(s, "/dev/full"));
    put_block(s, "period\ttime\n");
    std::string err;
    try {
        put_block(s, std::string(outchunk, 'x'));
    } catch (const iofail& e) {
        err = iofail_text(e);
    }
    EXPECT_EQ(err, "/dev/full: cannot write: No space left on device");
    EXPECT_EQ(s.buf, "");
    std::fclose(s.f);
}

TEST_F(CloseOut, FileWithoutLinesIsEmpty)
{
    sink s;
    ASSERT_TRUE(open_out(s, path("empty.dat")));
    close_out(s);
    EXPECT_EQ(slurp(path("empty.dat")), "");
}

TEST_F(DeleteOut, RemovesTheFile)
{
    sink d;
    ASSERT_TRUE(open_out(d, path("gone.dat")));
    put_line(d, "x");
    delete_out(d);
    EXPECT_NE(access(path("gone.dat").c_str(), F_OK), 0);
}

TEST_F(OpenIn, ReadsTheBytesUnchanged)
{
    sink s;
    ASSERT_TRUE(open_out(s, path("in.txt")));
    put_line(s, "# comment");
    put_line(s, "1.0 2.0");
    close_out(s);
    infile in;
    con k;
    ASSERT_TRUE(open_in(in, path("in.txt"), k));
    EXPECT_EQ(in.data, "# comment\r\n1.0 2.0\r\n");
    EXPECT_FALSE(open_in(in, path("none.txt"), k));
    EXPECT_EQ(k.nwarn, 0);
}

// A diagnostic comes after the console lines already given, starts with the
// program's name and counts.
TEST(Warn, FlushesTheConsoleFirstAndCounts)
{
    con k;
    k.out = stream_sink(std::tmpfile(), "console");
    ASSERT_NE(k.out.f, nullptr);
    put_line(k.out, "before");
    ::testing::internal::CaptureStderr();
    warn(k, "warning: something");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tolmarin: warning: something\n");
    EXPECT_TRUE(k.out.buf.empty());
    EXPECT_EQ(std::ftell(k.out.f), 7);
    EXPECT_EQ(k.nwarn, 1);
    std::fclose(k.out.f);
}

} // namespace
