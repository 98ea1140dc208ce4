// Test helpers for the series stages: a fresh working directory for the
// files a stage reads and writes, and a run of a stage that collects its
// console lines, its stderr lines and the status of the end it took.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "io/console.h"
#include "support/tempdir.h"

namespace tolmarin {

// Makes a fresh directory the working directory for its lifetime, then
// goes back and removes it with everything in it.
struct scratch {
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::path dir;

    scratch()
    {
        dir = fresh_dir("stage");
        std::filesystem::current_path(dir);
    }
    ~scratch()
    {
        std::filesystem::current_path(old);
        drop_dir(dir.string());
    }
    scratch(const scratch&) = delete;
    scratch& operator=(const scratch&) = delete;
};

inline void put_file(const std::string& name, const std::string& data)
{
    std::ofstream f(name, std::ios::binary);
    f << data;
}

inline std::string get_file(const std::string& name)
{
    std::ifstream f(name, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// What a stage left: console text (lines end in LF), stderr text, and the
// status of the end it took (-1 when it returned).
struct ran {
    std::string out;
    std::string err;
    int status = -1;
    int nwarn = 0;  // diagnostics counted for the exit status
};

// Runs stage(k) with the console kept in memory and stderr captured. A
// stage that returns false asks for the end of the run, recorded as status 1.
template <class F>
ran run_stage(F stage)
{
    ran r;
    console k;
    k.out = memory_sink("standard output", false);
    ::testing::internal::CaptureStderr();
    if (!stage(k))
        r.status = 1;
    r.err = ::testing::internal::GetCapturedStderr();
    r.nwarn = k.nwarn;
    r.out = k.out.buf;
    return r;
}

} // namespace tolmarin
