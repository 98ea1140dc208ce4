// SHA-256 of a file, read in pieces.
#include "shared/digest.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Hashes a file in pieces and, when asked, sums table columns from the same bytes in the same
// pass. sha256_file hands each piece to sha256_add, which keeps an unfinished block in the state,
// and to add_colsums, which keeps an unfinished line in carry, so the results do not depend on
// where the pieces are cut. compress_blocks chooses between the SHA-NI and the scalar compression.
// sha256_hex and end_colsums finish the work and must come after the last piece.
#define TOLMARIN_SHA_NI 1
#endif

#include "io/sink.h"

namespace tolmarin {

namespace {

// compress reads these one at a time, compress_ni four at a time with an unaligned load.
constexpr std::uint32_t round_constants[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u,
    0xab1c5ed5u, 0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu,
    0x9bdc06a7u, 0xc19bf174u, 0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu,
    0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau, 0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u,
    0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u, 0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu,
    0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u, 0xa2bfe8a1u, 0xa81a664bu,
    0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u, 0x19a4c116u,
    0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u,
    0xc67178f2u};

// n must lie from 1 to 31: with 0 the left shift would be by 32, which is undefined.
std::uint32_t rotr(std::uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

// Works one block of 64 bytes into h; p needs no alignment, since it is read byte by byte.
void compress(std::array<std::uint32_t, 8>& h, const unsigned char* p)
{
    std::uint32_t w[64];
    // The words are big-endian whatever the host: bytes 61 62 63 80 (hexadecimal) become
    // 0x61626380.
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t(p[4 * i]) << 24 | std::uint32_t(p[4 * i + 1]) << 16 |
               std::uint32_t(p[4 * i + 2]) << 8 | std::uint32_t(p[4 * i + 3]);
    // Each word needs those 16, 15, 7 and 2 places before it, so they are built in rising order.
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6],
                  hh = h[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t t1 =
            hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + round_constants[i] + w[i];
        const std::uint32_t t2 =
            (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // Moved from the last variable to the first, so that each old value is copied before it is
        // overwritten.
        hh = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The block's result is added to the state it started from, modulo 2^32 by unsigned
    // wrap-around.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
}

#ifdef TOLMARIN_SHA_NI
// The blocks p[0 .. 64 n) with the SHA extensions: four rounds an
// instruction pair, the message schedule four words at a time (W[t..t+3]
// from W[t-16..t-1] by sha256msg1, the words seven back and sha256msg2).
__attribute__((target("sha,sse4.1"))) void compress_ni(std::array<std::uint32_t, 8>& h,
                                                        const unsigned char* p, std::size_t n)
{
    // Reverses the four bytes of each 32-bit lane, so that little-endian loads yield the
    // big-endian words.
    const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h.data()));
    __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h.data() + 4));
    // The round instruction wants the state as ABEF and CDGH, not in the order of h, so it is
    // rearranged once before all the blocks and not for each one.
    t = _mm_shuffle_epi32(t, 0xB1);         // CDAB
    s1 = _mm_shuffle_epi32(s1, 0x1B);       // EFGH
    __m128i s0 = _mm_alignr_epi8(t, s1, 8); // ABEF
    s1 = _mm_blend_epi16(s1, t, 0xF0);      // CDGH
    for (; n > 0; --n, p += 64) {
        // Kept to be added back after the block's 64 rounds.
        const __m128i abef = s0, cdgh = s1;
        __m128i m[16];
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            if (g < 4)
                m[g] = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)), swap);
            else
                m[g] = _mm_sha256msg2_epu32(
                    _mm_add_epi32(_mm_sha256msg1_epu32(m[g - 4], m[g - 3]),
                                  _mm_alignr_epi8(m[g - 1], m[g - 2], 4)),
                    m[g - 1]);
            __m128i w = _mm_add_epi32(
                m[g], _mm_loadu_si128(reinterpret_cast<const __m128i*>(round_constants + 4 * g)));
            // Each instruction does two rounds with the two low words of w; the shuffle then
            // brings the two high words down. After two rounds the old ABEF is the new CDGH, so s0
            // and s1 just change roles and nothing needs moving.
            s1 = _mm_sha256rnds2_epu32(s1, s0, w);
            w = _mm_shuffle_epi32(w, 0x0E);
            s0 = _mm_sha256rnds2_epu32(s0, s1, w);
        }
        s0 = _mm_add_epi32(s0, abef);
        s1 = _mm_add_epi32(s1, cdgh);
    }
    t = _mm_shuffle_epi32(s0, 0x1B);      // FEBA
    s1 = _mm_shuffle_epi32(s1, 0xB1);     // DCHG
    s0 = _mm_blend_epi16(t, s1, 0xF0);    // DCBA
    s1 = _mm_alignr_epi8(s1, t, 8);       // ABEF
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h.data()), s0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h.data() + 4), s1);
}
#endif

// n blocks from p.
void compress_blocks(sha256& d, const unsigned char* p, std::size_t n)
{
#ifdef TOLMARIN_SHA_NI
    if (d.hw) {
        compress_ni(d.h, p, n);
        return;
    }
#endif
    for (; n > 0; --n, p += 64)
        compress(d.h, p);
}

} // namespace

// Evaluated for each new sha256, as the default of its hw; the environment is asked before the
// processor.
bool sha256_hw_ok()
{
#ifdef TOLMARIN_SHA_NI
    // TOLMARIN_KERNEL=scalar forces the scalar code here too.
    const char* forced = std::getenv("TOLMARIN_KERNEL");
    if (forced && std::string(forced) == "scalar")
        return false;
    unsigned a = 0, b = 0, c = 0, dd = 0;
    // The SHA bit alone is not enough, as compress_ni also uses the byte shuffle of SSSE3 and the
    // blend of SSE4.1.
    if (!__get_cpuid(1, &a, &b, &c, &dd) || !(c & bit_SSE4_1) || !(c & bit_SSSE3))
        return false;
    // Fails when the processor has no leaf 7, and then there is no SHA bit to read.
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &dd))
        return false;
    return (b & (1u << 29)) != 0;  // SHA
#else
    return false;
#endif
}

// Between calls fill stays below 64. With 60 bytes waiting and 200 more coming, 4 complete the
// block, 192 go through as three whole blocks and the last 4 wait.
void sha256_add(sha256& d, std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    d.length += n;
    if (d.fill > 0) {
        while (n > 0 && d.fill < 64) {
            d.block[d.fill++] = *p++;
            --n;
        }
        // Still short of a block, so the input is used up.
        if (d.fill < 64)
            return;
        compress_blocks(d, d.block, 1);
        d.fill = 0;
    }
    // Whole blocks are compressed where they lie, without a copy through d.block.
    compress_blocks(d, p, n / 64);
    p += n / 64 * 64;
    n %= 64;
    for (; n > 0; --n)
        d.block[d.fill++] = *p++;
}

// d is a copy, so the padding does not disturb the caller's state, which can go on taking bytes.
std::string sha256_hex(sha256 d)
{
    // Read before the padding, because sha256_add counts the padding in length too.
    const std::uint64_t bits = d.length * 8;
    // 72 bytes is the longest case: fill 56 gives a padlen of 64, and the length takes 8 more.
    unsigned char pad[72] = {0x80};
    // Leaves exactly 8 bytes of a block for the length: fill 3 gives 53, ending at 56, while fill
    // 60 has no room left and gives 60, ending at 120 in the next block.
    const std::size_t padlen = (d.fill < 56 ? 56 : 120) - d.fill;
    for (int i = 0; i < 8; ++i)
        pad[padlen + std::size_t(i)] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    sha256_add(d, std::string_view(reinterpret_cast<const char*>(pad), padlen + 8));
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (std::uint32_t v : d.h)
        for (int i = 28; i >= 0; i -= 4)
            s += hex[(v >> i) & 0xf];
    return s;
}

namespace {

// Takes one line without its line end; the first one is dropped as the header and not counted in
// rows.
void sum_line(colsums& c, std::string_view line)
{
    if (c.header) {
        c.header = false;
        return;
    }
    if (c.n.size() != c.cols.size()) {
        c.n.assign(c.cols.size(), 0);
        c.sum.assign(c.cols.size(), 0.0);
    }
    ++c.rows;
    // Cells beyond the last column asked for are not looked at; with no columns asked for, only
    // the rows are counted.
    int last = 0;
    for (int k : c.cols)
        last = std::max(last, k);
    int col = 1;
    std::size_t b = 0;
    // b may equal the line's size: that is the empty cell after a closing tab, which still has its
    // column number.
    while (b <= line.size() && col <= last) {
        std::size_t e = line.find('\t', b);
        if (e == std::string_view::npos)
            e = line.size();
        // No early exit, so a column listed twice is summed in both places.
        for (std::size_t i = 0; i < c.cols.size(); ++i) {
            if (c.cols[i] != col)
                continue;
            double v = 0.0;
            const auto r = std::from_chars(line.data() + b, line.data() + e, v);
            // The whole cell must be a number: 1.5x is left out, and so are inf and nan, which
            // from_chars does read.
            if (r.ec == std::errc() && r.ptr == line.data() + e && std::isfinite(v)) {
                ++c.n[i];
                c.sum[i] += v;
            }
        }
        ++col;
        b = e + 1;
    }
}

} // namespace

void add_colsums(colsums& c, std::string_view text)
{
    std::size_t b = 0;
    for (std::size_t e = text.find('\n'); e != std::string_view::npos;
         b = e + 1, e = text.find('\n', b)) {
        // A line that lies whole in the piece is summed in place; only one cut between pieces is
        // gathered in carry.
        if (c.carry.empty()) {
            sum_line(c, text.substr(b, e - b));
        } else {
            c.carry.append(text.substr(b, e - b));
            sum_line(c, c.carry);
            c.carry.clear();
        }
    }
    c.carry.append(text.substr(b));
}

void end_colsums(colsums& c)
{
    // Text that ended in a line feed leaves carry empty, and no extra row is counted.
    if (!c.carry.empty())
        sum_line(c, c.carry);
    c.carry.clear();
    // A table with no lines after its header still gets a zero for each column.
    if (c.n.size() != c.cols.size()) {
        c.n.assign(c.cols.size(), 0);
        c.sum.assign(c.cols.size(), 0.0);
    }
}

std::string sha256_file(const std::string& name, const std::string& shown_as, colsums* sums)
{
    errno = 0;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw iofail{shown_as, "cannot read back", errno};
    sha256 d;
    std::vector<char> buf(std::size_t(1) << 16);
    for (;;) {
        errno = 0;
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n == 0)
            break;
        if (n < 0) {
            // A read interrupted by a signal has taken nothing and is tried again.
            if (errno == EINTR)
                continue;
            // Saved first, since close may change errno.
            const int err = errno;
            ::close(fd);
            throw iofail{shown_as, "cannot read back", err};
        }
        const std::string_view piece(buf.data(), static_cast<std::size_t>(n));
        sha256_add(d, piece);
        if (sums)
            add_colsums(*sums, piece);
    }
    ::close(fd);
    if (sums)
        end_colsums(*sums);
    return sha256_hex(d);
}

} // namespace tolmarin
