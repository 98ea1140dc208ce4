// The scan's three files as one set: the plot script names the SHA-256 of
// each table and, in gnuplot, refuses a table that another run wrote, as a
// run stopped between the renames of its files leaves one beside it.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/runner.h"
#include "shared/digest.h"
#include "scan/scanrunner.h"

using namespace tolmarin;

namespace fs = std::filesystem;

namespace {

std::string digest_of(const std::string& bytes, bool hw = sha256_hw_ok())
{
    sha256 d;
    d.hw = hw;
    sha256_add(d, bytes);
    return sha256_hex(d);
}

// FIPS 180-4's examples, and a text fed in pieces of every length, by the
// SHA extensions where the processor has them and without.
class Sha256 : public ::testing::TestWithParam<bool> {};

TEST_P(Sha256, KnownAnswers)
{
    const bool hw = GetParam();
    if (hw && !sha256_hw_ok())
        GTEST_SKIP() << "this processor has no SHA extensions";
    const auto hex_of = [hw](const std::string& b) { return digest_of(b, hw); };
    EXPECT_EQ(hex_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex_of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    const std::string a(1000000, 'a');
    EXPECT_EQ(hex_of(a), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    for (std::size_t piece : {1u, 55u, 63u, 64u, 65u, 4097u}) {
        sha256 d;
        d.hw = hw;
        for (std::size_t at = 0; at < 100000; at += piece)
            sha256_add(d, std::string_view(a).substr(at, std::min(piece, 100000 - at)));
        EXPECT_EQ(sha256_hex(d), hex_of(a.substr(0, 100000))) << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Compress, Sha256, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "sha_ni" : "scalar"; });

// The column sums as gnuplot's stats takes them: the header left out,
// cells that are not finite numbers not counted, lines split anywhere.
TEST(ColumnSums, AsGnuplotsStatsFindsThem)
{
    const std::string t = "a\tb\tc\n1\t2.5\tx\n2\tNaN\t\n3\t\t-Inf\n4\t7.25\t1e-3\n5\t1\t2";
    for (std::size_t cut = 0; cut <= t.size(); ++cut) {
        colsums c;
        c.cols = {2, 3};
        add_colsums(c, std::string_view(t).substr(0, cut));
        add_colsums(c, std::string_view(t).substr(cut));
        end_colsums(c);
        EXPECT_EQ(c.rows, 5);
        EXPECT_EQ(c.n, (std::vector<long long>{3, 2}));
        EXPECT_EQ(c.sum, (std::vector<double>{2.5 + 7.25 + 1.0, 1e-3 + 2.0}));
    }
}

bool have(const std::string& cmd)
{
    return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

// gnuplot's stderr for the script NAME.plt in folder, "" when it drew.
std::string draw(const std::string& folder, const std::string& name)
{
    const std::string cmd = "cd '" + folder + "' && gnuplot -e \"set terminal png size 400,400;"
                            " set output '" + name + ".png'\" " + name + ".plt >gp.out 2>gp.err";
    const int status = std::system(cmd.c_str());
    const std::string err = slurp(fs::path(folder) / "gp.err");
    return status == 0 ? err : "status " + std::to_string(status) + ": " + err;
}

TEST(ScanFileSet, ThePlotScriptNamesTheDigestsAndRefusesATableOfAnotherRun)
{
    if (!have("command -v gnuplot"))
        GTEST_SKIP() << "gnuplot is not installed (apt-get install gnuplot-nox)";
    const fs::path ex = fs::path(TOLMARIN_SOURCE_DIR) / "examples";
    rundir d = make_dir({{"s.txt", slurp(ex / "sunspots_yearly.txt")}});
    const fs::path dir(d.path);
    // Runs that differ in their grid, and with surrogates, only in their seed:
    // the tables of the last two differ in their p-values alone (the
    // sunspots' innovations are heavy-tailed: the bootstrap null, silent).
    const std::vector<std::vector<std::string>> runs{
        {"--count", "12", "-o", "a"},
        {"--count", "13", "-o", "b"},
        {"--count", "12", "--surrogates", "19", "--seed", "1", "--null", "bootstrap", "-o", "c"},
        {"--count", "12", "--surrogates", "19", "--seed", "2", "--null", "bootstrap", "-o", "e"},
    };
    for (const auto& extra : runs) {
        std::vector<std::string> args{"s.txt", "--periods", "5:60"};
        args.insert(args.end(), extra.begin(), extra.end());
        const outcome r = run_scan_in(d, args);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    for (const std::string n : {"a", "b", "c", "e"}) {
        SCOPED_TRACE(n);
        const std::string plt = slurp(dir / (n + ".plt"));
        for (const std::string& t : {n + ".tsv", n + ".periods.tsv"})
            EXPECT_NE(plt.find("\n# sha256 " + digest_of(slurp(dir / t)) + "  " + t + "\n"),
                      std::string::npos)
                << t;
        EXPECT_EQ(draw(d.path, n), "");
    }
    const auto refused = [&](const std::string& table) {
        return "status 256: \"" + table.substr(0, 1) + ".plt\" line *: " + table +
               " is not the table of this plot script: another run wrote it (run tolmarin-scan"
               " again)\n\n";
    };
    const auto matches = [](const std::string& text, const std::string& pat) {
        const std::size_t star = pat.find('*');
        return text.size() >= pat.size() - 1 && text.compare(0, star, pat, 0, star) == 0 &&
               text.compare(text.size() - (pat.size() - star - 1), std::string::npos, pat,
                            star + 1) == 0;
    };
    // Each table of a set in turn replaced by the other run's.
    for (const auto& [ours, theirs] : std::vector<std::pair<std::string, std::string>>{
             {"a.tsv", "b.tsv"},
             {"a.periods.tsv", "b.periods.tsv"},
             {"c.tsv", "e.tsv"}}) {
        SCOPED_TRACE(ours);
        const std::string keep = slurp(dir / ours);
        fs::copy_file(dir / theirs, dir / ours, fs::copy_options::overwrite_existing);
        const std::string err = draw(d.path, ours.substr(0, 1));
        EXPECT_TRUE(matches(err, refused(ours))) << err;
        fs::remove(dir / ours);
        std::FILE* f = std::fopen((dir / ours).c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(keep.data(), 1, keep.size(), f);
        std::fclose(f);
        EXPECT_EQ(draw(d.path, ours.substr(0, 1)), "");
    }
    remove_dir(d);
}

} // namespace
