// Readable names for rows of a table of cases: the row's `name` with every
// character that GoogleTest does not allow in a name turned into '_'.
#pragma once

#include <cctype>
#include <string>

#include <gtest/gtest.h>

namespace tolmarin {

template <class Row>
std::string casename(const ::testing::TestParamInfo<Row>& info)
{
    std::string s = std::to_string(info.index) + "_";
    for (const char* p = info.param.name; *p; ++p)
        s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s;
}

} // namespace tolmarin
