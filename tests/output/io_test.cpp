// Checked file output and the diagnostics of the input/output layer: a
// refused write ends the run and names the file, large outputs arrive whole,
// files hold CR LF lines and nothing else.
#include "output/io.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A fresh temporary directory for each test, removed with its files.
class tmpdir : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        char tmpl[] = "/tmp/tolmarin_io_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }

    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    std::string path(const char* name) const { return dir + "/" + name; }

    static std::string slurp(const std::string& name)
    {
        infile in;
        EXPECT_TRUE(open_in(in, name));
        return in.data;
    }
};

class OpenSide : public tmpdir {};
class CloseOut : public tmpdir {};
class DeleteOut : public tmpdir {};
class OpenIn : public tmpdir {};

// A refused write is found when the buffer is handed over, at the latest on
// closing: one diagnostic naming the file and the system's reason, status 1.
TEST_F(CloseOut, RefusedWriteEndsTheRunNamingTheFile)
{
    sink s;
    ASSERT_TRUE(open_out(s, "/dev/full"));
    put_line(s, "a line");
    ::testing::internal::CaptureStderr();
    int status = -1;
    try {
        close_out(s);
    } catch (const runend& e) {
        status = e.status;
    }
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "tolmarin: /dev/full: cannot write: No space left on device\n");
    if (s.f)
        std::fclose(s.f);
}

TEST(PutLine, RefusedWriteOfAFullBufferEndsTheRun)
{
    sink s;
    ASSERT_TRUE(open_out(s, "/dev/full"));
    ::testing::internal::CaptureStderr();
    int status = -1;
    int n = 0;
    try {
        for (; n < 10000; ++n)
            put_line(s, std::string(100, 'x'));
    } catch (const runend& e) {
        status = e.status;
    }
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_LT(n, 1000);
    EXPECT_EQ(err, "tolmarin: /dev/full: cannot write: No space left on device\n");
    std::fclose(s.f);
}

TEST_F(OpenSide, FileThatCannotBeCreatedEndsTheRun)
{
    sink s;
    std::string name = path("missing/Nyq_err.dat");
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(open_side(s, name), runend);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "tolmarin: " + name + ": cannot create: No such file or directory\n");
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
    ASSERT_TRUE(open_in(in, path("in.txt")));
    EXPECT_EQ(in.data, "# comment\r\n1.0 2.0\r\n");
    EXPECT_FALSE(open_in(in, path("none.txt")));
}

// A diagnostic comes after the console lines already given and counts.
TEST(Warn, FlushesTheConsoleFirstAndCounts)
{
    con k;
    k.out.name = "console";
    k.out.crlf = false;
    k.out.f = std::tmpfile();
    ASSERT_NE(k.out.f, nullptr);
    put_line(k.out, "before");
    ::testing::internal::CaptureStderr();
    warn(k, "tolmarin: warning: something");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tolmarin: warning: something\n");
    EXPECT_TRUE(k.out.buf.empty());
    EXPECT_EQ(std::ftell(k.out.f), 7);
    EXPECT_EQ(done_status(k), 2);
    std::fclose(k.out.f);
}

TEST(ErrorEnd, WritesOneBlankLineAndThrows)
{
    con k;
    k.out.f = std::tmpfile();
    ASSERT_NE(k.out.f, nullptr);
    ::testing::internal::CaptureStderr();
    int status = -1;
    try {
        error_end(k);
    } catch (const runend& e) {
        status = e.status;
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), " \n");
    EXPECT_EQ(status, 1);
    std::fclose(k.out.f);
}

} // namespace
