// Whole runs of tolmarin-scan for what its result files become: the new ones
// in place of old ones, all or some, in the working folder or another; and a
// refused name that leaves the old files as they were.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scan/scanrunner.h"
#include "support/casename.h"

using namespace tolmarin;

namespace {

// 120 points one to two time units apart, a sinusoid of period 11.
std::string series120()
{
    std::string s;
    char buf[64];
    double t = 0.0;
    for (int i = 0; i < 120; ++i) {
        t += 1.0 + 0.37 * ((i * 7) % 5) / 4.0;
        std::snprintf(buf, sizeof buf, "%.3f %.4f\n", t, ((i * 13) % 11) / 11.0);
        s += buf;
    }
    return s;
}

// What a file must hold after the run: exactly this text, or, for the two
// marks, a new table (its header first) or a new plot script reading the
// table of that name.
const std::string newtable = "<new table>";
const std::string newperiods = "<new periods>";
std::string newplot(const std::string& tsv)
{
    return "<new plot of " + tsv + ">";
}

bool holds(const std::string& data, const std::string& want)
{
    if (want == newtable)
        return data.rfind("period\ttime\tamplitude\t", 0) == 0;
    if (want == newperiods)
        return data.rfind("period\twindows\tfitted\t", 0) == 0;
    if (want.rfind("<new plot of ", 0) == 0) {
        const std::string tsv = want.substr(13, want.size() - 14);
        return data.rfind("# ", 0) == 0 && data.find("'" + tsv + "'") != std::string::npos;
    }
    return data == want;
}

struct filescase {
    const char* name;
    std::map<std::string, std::string> in;  // beside s.txt
    std::vector<std::string> args;          // after s.txt --periods 5:30 --count 4
    int status;
    std::string err;
    std::map<std::string, std::string> after;  // every file but s.txt
};

const filescase filescases[] = {
    {"no old pair", {}, {"-o", "map"}, 0, "",
     {{"map.tsv", newtable}, {"map.periods.tsv", newperiods}, {"map.plt", newplot("map.tsv")}}},
    {"an old pair replaced",
     {{"map.tsv", "old table\n"}, {"map.plt", "old plot\n"}},
     {"-o", "map"}, 0, "",
     {{"map.tsv", newtable}, {"map.periods.tsv", newperiods}, {"map.plt", newplot("map.tsv")}}},
    {"an old plot script alone replaced",
     {{"map.plt", "old plot\n"}},
     {"-o", "map"}, 0, "",
     {{"map.tsv", newtable}, {"map.periods.tsv", newperiods}, {"map.plt", newplot("map.tsv")}}},
    {"an old pair in another folder replaced, the working folder's kept",
     {{"out/m.tsv", "old table\n"}, {"out/m.plt", "old plot\n"}, {"m.tsv", "here\n"}},
     {"-o", "out/m"}, 0, "",
     {{"out/m.tsv", newtable}, {"out/m.periods.tsv", newperiods}, {"out/m.plt", newplot("m.tsv")},
      {"m.tsv", "here\n"}}},
    {"a folder in place of the plot script leaves the old table",
     {{"map.tsv", "old table\n"}, {"map.plt/x", "inside\n"}},
     {"-o", "map"}, 1, "tolmarin-scan: map.plt: cannot create: it is a folder\n",
     {{"map.tsv", "old table\n"}, {"map.plt/x", "inside\n"}}},
    {"a default name from the series beside an old pair of another name",
     {{"map.tsv", "old table\n"}, {"map.plt", "old plot\n"}},
     {}, 0, "",
     {{"map.tsv", "old table\n"}, {"map.plt", "old plot\n"}, {"s.tsv", newtable},
      {"s.periods.tsv", newperiods}, {"s.plt", newplot("s.tsv")}}},
};

class ScanFiles : public ::testing::TestWithParam<filescase> {};

TEST_P(ScanFiles, NewFilesOrOldAndNothingElse)
{
    const filescase& c = GetParam();
    std::map<std::string, std::string> in = c.in;
    in["s.txt"] = series120();
    std::vector<std::string> args{"s.txt", "--periods", "5:30", "--count", "4"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    outcome r = run_scan_prog(args, in);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    r.files.erase("s.txt");
    for (const auto& [name, want] : c.after) {
        auto it = r.files.find(name);
        if (it == r.files.end()) {
            ADD_FAILURE() << "no file " << name;
            continue;
        }
        EXPECT_TRUE(holds(it->second, want)) << name << " holds\n" << it->second.substr(0, 200);
        r.files.erase(it);
    }
    for (const auto& [name, data] : r.files)
        ADD_FAILURE() << "a file no run may leave: " << name;
}

INSTANTIATE_TEST_SUITE_P(Table, ScanFiles, ::testing::ValuesIn(filescases),
                         casename<filescase>);

} // namespace
