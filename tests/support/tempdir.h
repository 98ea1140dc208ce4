// Fresh temporary directories for the tests: made one way, removed with
// everything in them.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace tolmarin {

// Makes a new empty directory tolmarin-TAG-XXXXXX in the system's
// temporary directory and returns its path.
inline std::string fresh_dir(const char* tag)
{
    std::string tmpl = (std::filesystem::temp_directory_path() /
                        (std::string("tolmarin-") + tag + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

// Removes the directory and everything in it.
inline void drop_dir(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

} // namespace tolmarin
