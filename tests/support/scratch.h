// Test helpers for the series stages: a fresh working directory for the
// files a stage reads and writes, and a run of a stage that collects its
// console lines, its stderr lines and the status of the end it took.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "io/console.h"

// Makes a fresh directory the working directory for its lifetime, then
// goes back and removes it with everything in it.
struct scratch {
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::path dir;

    scratch()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tolmarin-series-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        dir = tmpl;
        std::filesystem::current_path(dir);
    }
    ~scratch()
    {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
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

namespace scratchdetail {

inline std::string readback(std::FILE* f)
{
    std::string r;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        r.append(buf, n);
    return r;
}

} // namespace scratchdetail

// Runs stage(k) with the console sent to a temporary file and stderr
// redirected to another. A stage that returns false asks for the end of the
// run, recorded as status 1.
template <class F>
ran run_stage(F stage)
{
    ran r;
    con k;
    k.out.f = std::tmpfile();
    k.out.name = "standard output";
    k.out.crlf = false;
    std::FILE* err = std::tmpfile();
    if (!k.out.f || !err)
        throw std::runtime_error("tmpfile failed");
    std::fflush(stderr);
    int saved = dup(2);
    dup2(fileno(err), 2);
    k.out.to = dest::file;
    if (!stage(k))
        r.status = 1;
    flush_out(k.out);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    r.nwarn = k.nwarn;
    r.out = scratchdetail::readback(k.out.f);
    r.err = scratchdetail::readback(err);
    std::fclose(k.out.f);
    std::fclose(err);
    return r;
}
