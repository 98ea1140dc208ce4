// The include rules of ARCHITECTURE.md: what each folder of src may include
// of ours. A folder may always include its own headers.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The run, scan and cross rows of the table below start from this set, so a folder added here is
// open to all three unless their rows drop it. It must stay defined above that table, which reads
// it during initialisation.
const std::set<std::string> everything{"io",     "elem",    "output",     "series",   "analysis",
                                       "signif", "periods", "seriesfile", "shared",   "lib",
                                       "run",    "scan",    "cross",      "tolmarin", "coherence"};

// Works on its own copy, so the full set stays whole for the next row. Erasing a name the set does
// not hold does nothing.
std::set<std::string> but(std::set<std::string> s, std::initializer_list<const char*> drop)
{
    for (const char* d : drop)
        s.erase(d);
    return s;
}

// Folder -> the folders it may include; "folder/header.h" admits one header.
// The library includes no program's folder: of the programs' shared folder
// only the periods' statistics and warnings, in the programs' words.
const std::map<std::string, std::set<std::string>> allowed{
    {"io", {}},
    {"elem", {}},
    {"output", {"io", "elem", "analysis/signal.h"}},
    {"series", {"io", "tolmarin"}},
    {"analysis", {"elem", "series/series.h"}},
    {"signif", {"elem", "series/series.h", "analysis/sweep.h", "analysis/taper.h"}},
    {"periods", {"elem", "series", "analysis", "signif"}},
    {"coherence", {"elem", "series/series.h", "analysis/sweep.h", "analysis/taper.h", "analysis/fit.h",
                   "signif/engine.h", "signif/kernels.h"}},
    {"seriesfile", {"io", "output", "series"}},
    {"shared", {"io", "elem", "output", "series", "analysis", "signif", "periods"}},
    {"lib", {"analysis", "coherence", "elem", "output", "series", "signif", "periods", "tolmarin",
             "shared/perstats.h"}},
    {"run", but(everything, {"lib", "periods", "shared", "scan", "coherence", "cross"})},
    {"scan", but(everything, {"lib", "run", "coherence", "cross"})},
    {"cross", but(everything, {"lib", "run", "scan"})},
};

TEST(Architecture, EveryFolderIncludesOnlyWhatItMay)
{
    const fs::path src = fs::path(TOLMARIN_SOURCE_DIR) / "src";
    int seen = 0;
    for (const auto& e : fs::recursive_directory_iterator(src)) {
        if (!e.is_regular_file())
            continue;
        const std::string relpath = fs::relative(e.path(), src).generic_string();
        // Only the top folder counts, however deep the file lies. A file directly in src has no
        // slash, so its whole name is taken as the folder and the next check stops the test.
        const std::string folder = relpath.substr(0, relpath.find('/'));
        ASSERT_EQ(allowed.count(folder), 1u) << "a folder the rules do not know: " << folder;
        const std::set<std::string>& may = allowed.at(folder);
        std::ifstream in(e.path());
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("#include \"", 0) != 0)
                continue;
            // The opening text up to and including the quote is 10 characters long, so #include
            // "io/x.h" yields io/x.h, and io as its folder.
            const std::string header = line.substr(10, line.find('"', 10) - 10);
            const std::string to = header.substr(0, header.find('/'));
            if (header.find('/') == std::string::npos || to == folder)
                continue;
            ++seen;
            // Either form of entry admits the header: shared/perstats.h passes for lib by its full
            // name, though shared alone is not in that row. A failure here does not stop the loop,
            // so one run reports every breach it reaches.
            EXPECT_TRUE(may.count(to) || may.count(header)) << relpath << " includes " << header;
        }
    }
    // Without this floor, a scan that matched no include lines would pass with nothing checked.
    EXPECT_GT(seen, 50) << "the rule saw the includes";
}

} // namespace
