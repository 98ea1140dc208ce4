// Fuzz target for the series reader: any bytes as a series file, written to
// a temporary file that the reader opens by name. It must never crash, hang
// or write beyond the series; the only refusal it may give for a file that
// opens is the one for a file holding more pairs than the series can take.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

#include "io/console.h"
#include "seriesfile/load.h"

using namespace tolmarin;

namespace {

void fail(const char* what)
{
    std::fprintf(stderr, "series_fuzz: %s\n", what);
    std::abort();
}

// A fresh file in /tmp holding the bytes. The caller removes it.
std::string put_temp(const std::uint8_t* data, std::size_t size)
{
    char name[] = "/tmp/tolmarin-fuzz-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        fail("mkstemp failed");
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            fail("cannot write the temporary file");
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string name = put_temp(data, size);
    console k = open_console();
    auto s = std::make_unique<series>();
    bool ok = read_series(name, *s, k);
    unlink(name.c_str());
    if (s->t.size() != s->x.size())
        fail("times and values differ in number");
    if (npoints(*s) > maxpts)
        fail("the count is beyond 25000");
    if (!ok && npoints(*s) != maxpts)
        fail("the run ended other than for a full series");
    // The same bytes in memory, with the missing values left out: every
    // point is finite, and with the missing ones the count is the one above.
    diagnostics d;
    const series m = parse_series(std::string_view(reinterpret_cast<const char*>(data), size),
                                  d, true);
    for (std::size_t i = 0; i < m.t.size(); ++i)
        if (!std::isfinite(m.t[i]) || !std::isfinite(m.x[i]))
            fail("a missing value was kept");
    if (ok && m.t.size() + static_cast<std::size_t>(d.missing) != s->t.size())
        fail("the points kept and left out do not add up to the series");
    return 0;
}
