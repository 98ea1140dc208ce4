// Fuzz target for the series reader: any bytes as a series file, written to
// a temporary file that the reader opens by name. It must never crash, hang
// or write beyond the series; the only refusal it may give for a file that
// opens is the one for a file holding more pairs than the series can take.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "io/console.h"
#include "series/read.h"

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
    con k = open_console();
    // The series is too large for the stack of a fuzzer thread.
    auto s = std::make_unique<series>();
    s->n = -1;
    bool ok = read_series(name, *s, k);
    unlink(name.c_str());
    if (s->n < 0 || s->n > maxpts)
        fail("the count is outside 0 to 25000");
    if (!ok && s->n != maxpts)
        fail("the run ended other than for a full series");
    return 0;
}
