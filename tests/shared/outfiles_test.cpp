// The scan's result files: written under temporary names, given their names
// together, and on a failure of the table's rename the old files left as
// they were (or the message says exactly what is left).
#include "shared/outfiles.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "e2e/runner.h"
#include "support/casename.h"
#include "support/tempdir.h"

using namespace tolmarin;

namespace fs = std::filesystem;

namespace {

// Every regular file of the folder and what it holds; a folder shows as
// "<folder>".
std::map<std::string, std::string> contents(const std::string& dir)
{
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(dir))
        m[e.path().filename().string()] =
            e.is_directory() ? std::string("<folder>") : slurp(e.path().string());
    return m;
}

void make_file(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary) << data;
}

struct scanfiles {
    tmpnames tn;
    tmpout tsv, per, plt;
};

// The three temporary files written and finished, in dir.
void write_files(const std::string& dir, scanfiles& p)
{
    open_tmp(p.tsv, p.tn, dir + "/m.tsv", 0, 0644);
    open_tmp(p.per, p.tn, dir + "/m.periods.tsv", 1, 0644);
    open_tmp(p.plt, p.tn, dir + "/m.plt", 2, 0644);
    put_block(p.tsv.s, "new table\n");
    put_block(p.per.s, "new periods\n");
    put_block(p.plt.s, "new plot\n");
    finish_tmp(p.tsv);
    finish_tmp(p.per);
    finish_tmp(p.plt);
}

struct paircase {
    const char* name;
    std::map<std::string, std::string> before;  // files in the folder first
    bool tsvdir = false;    // m.tsv is a folder, so that the table's rename fails
    bool losetsv = false;   // the table's temporary file vanishes before the renames
    std::map<std::string, std::string> after;
    std::string fault;      // the iofail's text; empty: none
};

const std::map<std::string, std::string> oldall{
    {"m.tsv", "old table\n"}, {"m.periods.tsv", "old periods\n"}, {"m.plt", "old plot\n"}};
const std::map<std::string, std::string> newall{
    {"m.tsv", "new table\n"}, {"m.periods.tsv", "new periods\n"}, {"m.plt", "new plot\n"}};
const std::string kept = "m.tsv, m.periods.tsv and m.plt are left as they were";

const paircase paircases[] = {
    {"no old files", {}, false, false, newall, ""},
    {"old files replaced", oldall, false, false, newall, ""},
    {"old table alone replaced", {{"m.tsv", "old table\n"}}, false, false, newall, ""},
    {"table fails: the old files stay", oldall, false, true, oldall,
     "m.tsv: cannot create (" + kept + "): No such file or directory"},
    {"table fails without an old plot script: none is left",
     {{"m.tsv", "old table\n"}, {"m.periods.tsv", "old periods\n"}},
     false,
     true,
     {{"m.tsv", "old table\n"}, {"m.periods.tsv", "old periods\n"}},
     "m.tsv: cannot create (" + kept + "): No such file or directory"},
    {"table name taken by a folder: the old side files stay",
     {{"m.plt", "old plot\n"}},
     true,
     false,
     {{"m.tsv", "<folder>"}, {"m.plt", "old plot\n"}},
     "m.tsv: cannot create (" + kept + "): Is a directory"},
};

class CommitFiles : public ::testing::TestWithParam<paircase> {};

TEST_P(CommitFiles, LeavesTheNewFilesOrTheOld)
{
    const paircase& c = GetParam();
    const std::string dir = fresh_dir("outfiles");
    for (const auto& [name, data] : c.before)
        make_file(dir + "/" + name, data);
    if (c.tsvdir)
        fs::create_directory(dir + "/m.tsv");
    scanfiles p;
    write_files(dir, p);
    if (c.losetsv)
        fs::remove(p.tsv.tmp);
    std::string fault;
    try {
        commit_files(p.tsv, {&p.per, &p.plt}, p.tn);
    } catch (const iofail& e) {
        fault = iofail_text(e);
        drop_tmp(p.plt, p.tn);
        drop_tmp(p.per, p.tn);
        drop_tmp(p.tsv, p.tn);
    }
    // Names are shown without the folder.
    const std::string prefix = dir + "/";
    for (std::size_t at; (at = fault.find(prefix)) != std::string::npos;)
        fault.erase(at, prefix.size());
    EXPECT_EQ(fault, c.fault);
    EXPECT_EQ(contents(dir), c.after);
    EXPECT_EQ(p.tn.set[0] + p.tn.set[1] + p.tn.set[2], 0) << "a name left for the signal handler";
    drop_dir(dir);
}

INSTANTIATE_TEST_SUITE_P(Table, CommitFiles, ::testing::ValuesIn(paircases), casename<paircase>);

// The files get the permissions asked for, not mkstemp's private ones.
TEST(OpenTmp, GivesTheFileTheModeAskedFor)
{
    const std::string dir = fresh_dir("outfiles");
    for (mode_t mode : {mode_t(0644), mode_t(0600), mode_t(0664)}) {
        tmpout o;
        tmpnames tn;
        open_tmp(o, tn, dir + "/x.tsv", 0, mode);
        struct stat st {};
        ASSERT_EQ(stat(o.tmp.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode);
        drop_tmp(o, tn);
    }
    EXPECT_TRUE(contents(dir).empty());
    drop_dir(dir);
}

// A temporary file in a folder that does not exist: the result's name and
// the system's reason, and no name left for the signal handler.
TEST(OpenTmp, MissingFolderNamesTheResult)
{
    tmpout o;
    tmpnames tn;
    try {
        open_tmp(o, tn, "/nonexistent-folder-of-tolmarin/m.tsv", 0, 0644);
        ADD_FAILURE() << "no failure";
    } catch (const iofail& e) {
        EXPECT_EQ(iofail_text(e), "/nonexistent-folder-of-tolmarin/m.tsv: cannot create: No such"
                                  " file or directory");
    }
    EXPECT_EQ(tn.set[0], 0);
}

} // namespace
