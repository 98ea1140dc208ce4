// Fuzz target for the configuration reader: any bytes as a configuration
// file. The reader must never crash, hang or read outside the text; the
// record it leaves holds names of at most 60 characters without trailing
// blanks, and written back as a group it reads back to the same record
// without a single diagnostic.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "io/infile.h"
#include "run/cfg.h"

using namespace tolmarin;

namespace {

// Stops the fuzzer with a message; libFuzzer keeps the input that did it.
void fail(const char* what)
{
    std::fprintf(stderr, "cfg_fuzz: %s\n", what);
    std::abort();
}

// v in the shortest text that reads back to the same float, NaN and
// infinities included.
std::string real_text(float v)
{
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// A name as a quoted value, the quote written twice inside.
std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        q += c;
        if (c == '\'')
            q += c;
    }
    return q + "'";
}

// The record as a group that sets every setting.
std::string group_text(const cfg& c)
{
    char buf[16];
    std::string iwin(buf, std::to_chars(buf, buf + sizeof buf, c.iwin).ptr);
    return "&cfg\n fnin = " + quoted(c.fnin) + ",\n fnout = " + quoted(c.fnout) +
           "\n filtper = " + real_text(c.filtper) + " wfac = " + real_text(c.wfac) +
           "\n iwin = " + iwin + ", unwrap = " + (c.unwrap ? ".true." : ".false.") + "\n/\n";
}

// Equal bit for bit, so that NaNs compare too.
bool same_real(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Reads f into c, catching an input/output failure, which the reader must
// never meet.
void read_into(const infile& f, cfg& c, console& k)
{
    try {
        read_cfg(f, c, k);
    } catch (const iofail&) {
        fail("read_cfg failed on input/output");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    infile f;
    f.name = "fuzz.cfg";
    f.data.assign(reinterpret_cast<const char*>(data), size);
    console k = open_console();
    cfg c;
    read_into(f, c, k);
    for (const std::string* n : {&c.fnin, &c.fnout})
        if (n->size() > 60 || (!n->empty() && n->back() == ' '))
            fail("a file name is longer than 60 characters or ends in a blank");

    // A quoted text holds no line end (a line end inside quotes adds
    // nothing), so the written-back group is always readable.
    infile g;
    g.name = "again.cfg";
    g.data = group_text(c);
    console k2 = open_console();
    cfg d;
    d.unwrap = !c.unwrap;
    read_into(g, d, k2);
    if (k2.nwarn != 0)
        fail("the record written back as a group gave a diagnostic");
    if (d.fnin != c.fnin || d.fnout != c.fnout || !same_real(d.filtper, c.filtper) ||
        !same_real(d.wfac, c.wfac) || d.iwin != c.iwin || d.unwrap != c.unwrap)
        fail("the record written back as a group reads back differently");
    return 0;
}
