// Whole-file input, with a bound on the size read.
#include "io/infile.h"

#include <cerrno>
#include <cstdio>

namespace tolmarin {

namespace {

constexpr std::size_t chunk = 1 << 16;

} // namespace

bool open_in(infile& in, const std::string& name, con& k, std::size_t limit)
{
    in.name = name;
    in.data.clear();
    // The system takes a name only up to a NUL byte.
    if (name.find('\0') != std::string::npos)
        return false;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f)
        return false;
    // A regular file tells its size, so the text is allocated once; a
    // device or pipe tells none and grows as it is read.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        if (size > 0 && static_cast<unsigned long>(size) <= limit)
            in.data.reserve(static_cast<std::size_t>(size));
    }
    std::rewind(f);
    char buf[chunk];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (in.data.size() + n > limit) {
            std::fclose(f);
            in.data.clear();
            in.data.shrink_to_fit();
            warn(k, iofail_text({name, "cannot read", EFBIG}));
            return false;
        }
        in.data.append(buf, n);
    }
    bool bad = std::ferror(f) != 0;
    // A failed close of a file opened for reading loses nothing.
    std::fclose(f);
    return !bad;
}

} // namespace tolmarin
