// The whole content of a file for the tests, byte for byte: what a run left,
// or an input taken from the repository.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace tolmarin {

// The bytes of the file at path. A file that cannot be opened fails the
// calling test and reads as empty, so that an expected empty file is not
// confused with a missing one.
inline std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot open " << path;
        return "";
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace tolmarin
