// Guards the rule that the program's results depend on nothing but their
// inputs: no source file under src/ calls a C library transcendental
// function (sin, cos, atan2, exp, log, pow, ... in any form); src/elem has them.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The code of a C++ source with comments, string and character literals
// blanked out (newlines kept, so that line numbers stay).
std::string code_only(const std::string& s)
{
    // The copy keeps the length of the source and is only overwritten in place, so an offset or a
    // line counted in the result is the same in the file.
    std::string out = s;
    enum { code, line, block, str, chr } st = code;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The next character reads as NUL at the end of the text, so the two-character tests below
        // need no bounds check of their own.
        char c = s[i], n = i + 1 < s.size() ? s[i + 1] : '\0';
        switch (st) {
        case code:
            if (c == '/' && n == '/')
                st = line;
            else if (c == '/' && n == '*')
                st = block;
            else if (c == '"')
                st = str;
            else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(s[i - 1]))))
                st = chr; // not a digit separator
            // The state has just changed if a comment or literal opens here, so its first
            // character is blanked at once; the states below blank the rest on later passes.
            if (st != code)
                out[i] = ' ';
            break;
        case line:
            if (c == '\n')
                st = code;
            else
                out[i] = ' ';
            break;
        case block:
            if (c == '*' && n == '/') {
                out[i] = out[i + 1] = ' ';
                ++i;
                st = code;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            break;
        case str:
        case chr:
            // An escape takes the character after it along, so the middle quote of '\'' does not
            // end the literal. An escaped newline stays for the next pass, which keeps it.
            if (c == '\\') {
                out[i] = ' ';
                if (i + 1 < s.size() && n != '\n')
                    out[++i] = ' ';
            } else if ((st == str && c == '"') || (st == chr && c == '\'')) {
                out[i] = ' ';
                st = code;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            break;
        }
    }
    return out;
}

// The C library's transcendental functions, each also with the f and l
// suffixes.
std::set<std::string> banned()
{
    const char* base[] = {"sin",   "cos",   "tan",   "asin",  "acos",   "atan",  "atan2",
                          "sinh",  "cosh",  "tanh",  "asinh", "acosh",  "atanh", "exp",
                          "exp2",  "expm1", "log",   "log2",  "log10",  "log1p", "logb",
                          "pow",   "cbrt",  "hypot", "erf",   "erfc",   "tgamma", "lgamma",
                          "sincos"};
    std::set<std::string> names;
    // The suffix follows the whole base name, digits included: atan2 gives atan2, atan2f and
    // atan2l.
    for (const char* b : base)
        for (const char* suffix : {"", "f", "l"})
            names.insert(std::string(b) + suffix);
    return names;
}

bool ident(char c)
{
    // The cast matters for bytes above 127: a negative char passed to isalnum is undefined
    // behaviour.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Each call "name (" of a banned name, with or without a std:: or ::
// qualifier, but not a member (a.name, p->name) or another scope's name.
std::vector<std::string> calls(const std::string& code, const std::set<std::string>& names)
{
    std::vector<std::string> found;
    int lineno = 1;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (code[i] == '\n') {
            ++lineno;
            continue;
        }
        // A word is looked at from its first character and as a whole, so the cos inside crcos is
        // not found.
        if (!ident(code[i]) || (i > 0 && ident(code[i - 1])))
            continue;
        std::size_t e = i;
        while (e < code.size() && ident(code[e]))
            ++e;
        std::string word = code.substr(i, e - i);
        std::size_t p = e;
        while (p < code.size() && (code[p] == ' ' || code[p] == '\t'))
            ++p;
        if (names.count(word) && p < code.size() && code[p] == '(') {
            // Blanks before the name are stepped over, so that what qualifies it is found at b - 1
            // and before.
            std::size_t b = i;
            while (b > 0 && (code[b - 1] == ' ' || code[b - 1] == '\t'))
                --b;
            bool member = b > 0 && (code[b - 1] == '.' || (b > 1 && code[b - 2] == '-' && code[b - 1] == '>'));
            bool scoped = b > 1 && code[b - 1] == ':' && code[b - 2] == ':';
            // The character before std must not belong to an identifier, or a scope such as
            // mystd:: would pass as std::.
            bool stdscope = scoped && b >= 5 && code.compare(b - 5, 5, "std::") == 0 &&
                            (b == 5 || !ident(code[b - 6]));
            // Nothing that ends an identifier stands before the colons. This also accepts "std ::
            // tanh", where a blank precedes them and the comparison with "std::" fails; mine::pow
            // fails both tests.
            bool global = scoped && (b == 2 || !ident(code[b - 3]));
            if (!member && (!scoped || stdscope || global))
                found.push_back(std::to_string(lineno) + ": " + word);
        }
        i = e - 1;
    }
    return found;
}

TEST(NoLibm, FindsTheCallsItLooksFor)
{
    const auto names = banned();
    // The separator in 1'000.0 and the escaped quote in '\'' are there for the scanner: taken for
    // an opening or closing quote, either would blank a call on the last line that has to be
    // found.
    const std::string src = "double a = std::sin(x) + cos (y) + ::atan2f(u, v);\n"
                            "float b = crcos(x) + p.log(2) + q->exp(1) + mine::pow(2, 3);\n"
                            "// std::exp(1) in a comment\n"
                            "const char* s = \"log(2)\"; double sinx = 1'000.0; int e = expo(3);\n"
                            "auto t = std :: tanh(z); auto c = '\\'' + logf(z);\n";
    const auto found = calls(code_only(src), names);
    const std::vector<std::string> want = {"1: sin", "1: cos", "1: atan2f", "5: tanh", "5: logf"};
    EXPECT_EQ(found, want);
}

TEST(NoLibm, SourcesCallNone)
{
    const auto names = banned();
    const fs::path root = fs::path(TOLMARIN_SOURCE_DIR) / "src";
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        ++files;
        std::ifstream f(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        // ADD_FAILURE does not end the test, so one run lists the calls of all the files.
        for (const std::string& c : calls(code_only(ss.str()), names))
            ADD_FAILURE() << fs::relative(entry.path(), root).string() << ":" << c
                          << " calls a C library transcendental function; use src/elem";
    }
    // Without a least number of files, a walk over the wrong directory would pass because it found
    // nothing to complain about.
    EXPECT_GT(files, 20);
}

} // namespace
