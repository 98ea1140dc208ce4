// SHA-256 (FIPS 180-4) of a file's bytes: the identity of the scan's tables
// that their plot script names, so that a script and tables of different
// runs can be told apart (sha256sum gives the same digests).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolmarin {

// True when the processor has the SHA extensions (SHA-NI), which compress a
// block in a few instructions, and TOLMARIN_KERNEL does not ask for the
// scalar code; the digest is the same either way.
bool sha256_hw_ok();

struct sha256 {
    std::array<std::uint32_t, 8> h{0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                   0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    unsigned char block[64] = {};
    std::size_t fill = 0;      // bytes waiting in block
    std::uint64_t length = 0;  // bytes taken in all
    bool hw = sha256_hw_ok();  // compress with SHA-NI (tests may turn it off)
};

// Takes more bytes.
void sha256_add(sha256& d, std::string_view bytes);

// The digest of everything taken, as 64 lowercase hexadecimal digits.
std::string sha256_hex(sha256 d);

// What gnuplot's stats finds in a tab-separated table: its lines after the
// header, and for each column asked for (from 1) the cells that are finite
// numbers, their count and their sum in the order of the file.
struct colsums {
    std::vector<int> cols;
    long long rows = 0;
    std::vector<long long> n;
    std::vector<double> sum;
    std::string carry;  // a line not yet ended
    bool header = true;  // the header line is still to come
};

// Takes more of the table's text (lines may end in another piece).
void add_colsums(colsums& c, std::string_view text);

// Takes the last line when it has no line end.
void end_colsums(colsums& c);

// The digest of the file name's bytes, and with sums the table's column
// sums; an iofail naming shown_as when it cannot be read.
std::string sha256_file(const std::string& name, const std::string& shown_as,
                        colsums* sums = nullptr);

} // namespace tolmarin
