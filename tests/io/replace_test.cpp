// Files replaced in one step: the mode kept, no temporary file left after a
// commit or a failure, which names are one place, which temporary files
// count as stale, and the folder's lock.
#include "io/replace.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/scratch.h"

using namespace tolmarin;

namespace fs = std::filesystem;

namespace {

std::vector<std::string> names_here()
{
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator("."))
        v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

mode_t mode_of(const std::string& name)
{
    struct stat st;
    EXPECT_EQ(stat(name.c_str(), &st), 0) << name;
    return st.st_mode & 0777;
}

TEST(Replace, CommitKeepsTheModeAndLeavesNoTemporaryFile)
{
    scratch here;
    put_file("a.txt", "old\r\n");
    chmod("a.txt", 0640);
    replacement r;
    sink s;
    ASSERT_TRUE(open_replacement(r, s, "a.txt", links::follow));
    EXPECT_FALSE(r.inplace);
    EXPECT_EQ(r.tmp.rfind("a.txt.part-" + std::to_string(getpid()) + "-", 0), 0u) << r.tmp;
    put_line(s, "new");
    // Until the commit the name holds the old file.
    flush_out(s);
    EXPECT_EQ(get_file("a.txt"), "old\r\n");
    commit_replacement(r, s);
    EXPECT_EQ(get_file("a.txt"), "new\r\n");
    EXPECT_EQ(mode_of("a.txt"), 0640u);
    EXPECT_EQ(names_here(), std::vector<std::string>{"a.txt"});

    // A new file gets what the umask leaves of 0666.
    const mode_t mask = umask(027);
    ASSERT_TRUE(open_replacement(r, s, "b.txt", links::follow));
    commit_replacement(r, s);
    umask(mask);
    EXPECT_EQ(mode_of("b.txt"), 0640u);
}

TEST(Replace, DropAndDeleteLeaveNoTemporaryFile)
{
    scratch here;
    put_file("a.txt", "old\r\n");
    fs::create_symlink("a.txt", "link");
    replacement r;
    sink s;
    ASSERT_TRUE(open_replacement(r, s, "a.txt", links::follow));
    put_line(s, "new");
    drop_replacement(r, s);
    EXPECT_EQ(get_file("a.txt"), "old\r\n");
    // A link that is not followed is removed itself, never its target.
    ASSERT_TRUE(open_replacement(r, s, "link", links::replace));
    delete_replacement(r, s);
    EXPECT_EQ(names_here(), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(get_file("a.txt"), "old\r\n");
    // Nothing to remove is no failure.
    ASSERT_TRUE(open_replacement(r, s, "none", links::replace));
    delete_replacement(r, s);
    EXPECT_EQ(names_here(), std::vector<std::string>{"a.txt"});
}

TEST(Replace, SamePlace)
{
    scratch here;
    put_file("a.txt", "a");
    put_file("b.txt", "b");
    fs::create_directory("d");
    fs::create_hard_link("a.txt", "d/hard");
    fs::create_symlink("../a.txt", "d/soft");
    fs::create_symlink("n.txt", "dangling");
    struct pair {
        const char* a;
        const char* b;
        bool same;
    };
    const pair pairs[] = {
        {"a.txt", "a.txt", true},
        {"a.txt", "./a.txt", true},
        {"a.txt", "d/../a.txt", true},
        {"a.txt", "b.txt", false},
        {"a.txt", "d/hard", true},
        {"a.txt", "d/soft", true},
        // Names that do not exist yet: the folder and the last component.
        {"n.txt", "./n.txt", true},
        {"n.txt", "d/../n.txt", true},
        {"n.txt", "d/n.txt", false},
        {"n.txt", "m.txt", false},
        {"dangling", "n.txt", true},
        {"dangling", "./dangling", true},
        {"", "", false},
        {"nodir/x", "nodir/x", true},
        {"nodir/x", "nodir/./x", false},  // no folder to compare
    };
    for (const pair& p : pairs) {
        EXPECT_EQ(same_place(p.a, p.b), p.same) << p.a << " and " << p.b;
        EXPECT_EQ(same_place(p.b, p.a), p.same) << p.b << " and " << p.a;
    }
}

// A process id that no process has: a child's, once it has been waited for.
pid_t dead_pid()
{
    const pid_t p = fork();
    if (p == 0)
        _exit(0);
    waitpid(p, nullptr, 0);
    return p;
}

TEST(Replace, StaleTemporaryFilesAreThoseOfWritersGone)
{
    scratch here;
    const std::string dead = std::to_string(dead_pid());
    const std::string live = std::to_string(getppid());
    // The suffixes made here and mkstemp's (the scan's) alike.
    const std::vector<std::string> stale = {"r.plt.part-" + dead + "-abc123",
                                            "r.plt.part-" + dead + "-aBC12z"};
    std::vector<std::string> kept = {
        "r.plt",
        "r.plt.part-" + live + "-abc123",    // its writer runs
        "r.plt.part-" + dead + "-locked",    // its lock is held
        "r.plt.part-" + dead + "-ABC_23",    // not a temporary name of ours
        "r.plt.part-" + dead + "-abc1234",
        "r.plt.part--abc123",
        "q.plt.part-" + dead + "-abc123",    // another name's
    };
    for (const auto& n : stale)
        put_file(n, "torn");
    for (const auto& n : kept)
        put_file(n, "kept");
    const int fd = open(("r.plt.part-" + dead + "-locked").c_str(), O_RDONLY);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    remove_stale("r.plt");
    close(fd);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names_here(), kept);
}

TEST(Replace, TheFolderLockExcludesASecondHolder)
{
    scratch here;
    folderlock l;
    ASSERT_EQ(lock_folder(l, "."), 0);
    const int fd = open(".", O_RDONLY | O_DIRECTORY);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
    unlock_folder(l);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
    EXPECT_EQ(lock_folder(l, "nosuch"), ENOENT);
    EXPECT_EQ(l.fd, -1);
}

} // namespace
