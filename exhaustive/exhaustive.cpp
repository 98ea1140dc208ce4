// Checks crsin, crcos and cratan2 bit for bit against GNU MPFR's correctly
// rounded results: every float of a range, random arguments, and atan2 on
// random, special and near-hard pairs, on all cores; and the vector sweep's
// cosine against crcos. Lists the hardest arguments met (the nearest to a
// float midpoint) for the tests' tables.
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/lanes.h"
#include "analysis/sweep.h"
#include "elem/elem.h"
#include "elem/trigk.h"

using namespace tolmarin;

namespace {

using clk = std::chrono::steady_clock;

std::uint32_t bits(float v)
{
    return std::bit_cast<std::uint32_t>(v);
}

float flt(std::uint32_t b)
{
    return std::bit_cast<float>(b);
}

// MPFR set up as binary32: 24 bits, the float exponent range, subnormals.
struct ref {
    mpfr_t a, b, r, hp, mid;
    ref()
    {
        mpfr_set_emin(-148);
        mpfr_set_emax(128);
        mpfr_inits2(24, a, b, r, static_cast<mpfr_ptr>(nullptr));
        mpfr_inits2(160, hp, mid, static_cast<mpfr_ptr>(nullptr));
    }
    ~ref() { mpfr_clears(a, b, r, hp, mid, static_cast<mpfr_ptr>(nullptr)); }
    ref(const ref&) = delete;
    ref& operator=(const ref&) = delete;

    float finish(int inex)
    {
        inex = mpfr_subnormalize(r, inex, MPFR_RNDN);
        return mpfr_get_flt(r, MPFR_RNDN);
    }
    float sin(float x)
    {
        mpfr_set_flt(a, x, MPFR_RNDN);
        return finish(mpfr_sin(r, a, MPFR_RNDN));
    }
    float cos(float x)
    {
        mpfr_set_flt(a, x, MPFR_RNDN);
        return finish(mpfr_cos(r, a, MPFR_RNDN));
    }
    float atan2(float y, float x)
    {
        mpfr_set_flt(a, y, MPFR_RNDN);
        mpfr_set_flt(b, x, MPFR_RNDN);
        return finish(mpfr_atan2(r, a, b, MPFR_RNDN));
    }
    // How near f(x) lies to the midpoint between the result and its
    // neighbour, in units in the last place of the float result: log2 of
    // |f - midpoint| / ulp, at 160 bits (for the list of hard arguments).
    double hardness(int fn, float x, float y, float res)
    {
        // The float range would flush the tiny differences: widen it here.
        const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
        mpfr_set_emin(mpfr_get_emin_min());
        mpfr_set_emax(mpfr_get_emax_max());
        struct restore {
            mpfr_exp_t lo, hi;
            ~restore()
            {
                mpfr_set_emin(lo);
                mpfr_set_emax(hi);
            }
        } back{emin, emax};
        mpfr_set_flt(a, x, MPFR_RNDN);
        mpfr_set_flt(b, y, MPFR_RNDN);
        if (fn == 0)
            mpfr_sin(hp, a, MPFR_RNDN);
        else if (fn == 1)
            mpfr_cos(hp, a, MPFR_RNDN);
        else
            mpfr_atan2(hp, b, a, MPFR_RNDN);
        double v = mpfr_get_d(hp, MPFR_RNDN);
        float up = std::nextafter(res, v > double(res) ? std::numeric_limits<float>::infinity()
                                                       : -std::numeric_limits<float>::infinity());
        double ulp = std::fabs(double(up) - double(res));
        mpfr_set_flt(mid, res, MPFR_RNDN);
        mpfr_add_d(mid, mid, (double(up) - double(res)) / 2, MPFR_RNDN);
        mpfr_sub(mid, hp, mid, MPFR_RNDN);
        double d = std::fabs(mpfr_get_d(mid, MPFR_RNDN)) / ulp;
        return d == 0.0 ? -1000.0 : std::log2(d);
    }
};

const char* fname[] = {"sin", "cos", "atan2"};

// A hard argument: the function, its arguments (x, and y for atan2), the
// correct result and log2 of its distance to a midpoint in ulps.
struct hard {
    int fn;
    float x, y;
    float res;
    double h;
};

struct report {
    std::mutex m;
    std::vector<std::string> wrong;
    std::vector<hard> hardest;
    std::atomic<std::uint64_t> checked{0}, bad{0}, slow{0};

    void mismatch(int fn, float x, float y, float got, float want)
    {
        bad.fetch_add(1);
        std::lock_guard<std::mutex> g(m);
        if (wrong.size() < 50) {
            char buf[200];
            if (fn == 2)
                std::snprintf(buf, sizeof buf, "atan2(%a, %a) = %a (0x%08x), MPFR %a (0x%08x)",
                              double(y), double(x), double(got), bits(got), double(want),
                              bits(want));
            else
                std::snprintf(buf, sizeof buf, "%s(%a) [0x%08x] = %a (0x%08x), MPFR %a (0x%08x)",
                              fname[fn], double(x), bits(x), double(got), bits(got),
                              double(want), bits(want));
            wrong.push_back(buf);
        }
    }
    void note(const hard& c)
    {
        std::lock_guard<std::mutex> g(m);
        hardest.push_back(c);
        // Keep the twelve hardest of each function.
        if (hardest.size() > 400) {
            std::sort(hardest.begin(), hardest.end(), [](const hard& p, const hard& q) {
                return p.fn != q.fn ? p.fn < q.fn : p.h < q.h;
            });
            std::vector<hard> keep;
            for (std::size_t i = 0; i < hardest.size(); ++i)
                if (i == 0 || hardest[i].fn != hardest[i - 1].fn ||
                    std::count_if(keep.begin(), keep.end(),
                                  [&](const hard& k) { return k.fn == hardest[i].fn; }) < 12)
                    keep.push_back(hardest[i]);
            hardest.swap(keep);
        }
    }
};

// Order of floats as integers: -0 just below +0.
std::int64_t key(float f)
{
    std::uint32_t b = bits(f);
    std::int64_t mag = b & 0x7fffffffu;
    return (b >> 31) ? -1 - mag : mag;
}

float unkey(std::int64_t k)
{
    return k >= 0 ? flt(static_cast<std::uint32_t>(k))
                  : flt(0x80000000u | static_cast<std::uint32_t>(-1 - k));
}

// One argument of sin (fn 0) or cos (fn 1): compare, and note the arguments
// that the fast path leaves to the slow one.
void check_trig(int fn, float x, ref& mp, report& rep)
{
    float got = fn == 0 ? crsin(x) : crcos(x);
    float want = fn == 0 ? mp.sin(x) : mp.cos(x);
    if (bits(got) != bits(want))
        rep.mismatch(fn, x, 0.0f, got, want);
    float r;
    if (std::fabs(x) < trigk::fastlimit && !(fn == 0 ? sin_fast(x, r) : cos_fast(x, r))) {
        rep.slow.fetch_add(1);
        if (std::fabs(want) >= 0x1p-126f)
            rep.note({fn, x, 0.0f, want, mp.hardness(fn, x, 0.0f, want)});
    }
}

// True when v lies within frac of half an ulp of the midpoint between the
// float f and its neighbour on v's side.
bool near_midpoint(double v, float f, double frac)
{
    float up = std::nextafter(f, v > double(f) ? 4.0f : -4.0f);
    double half = (double(up) - double(f)) / 2;
    return std::fabs(v - (double(f) + half)) < std::fabs(half) * frac;
}

void check_atan2(float y, float x, ref& mp, report& rep)
{
    float got = cratan2(y, x);
    if (std::isnan(x) || std::isnan(y)) {
        float want = std::isnan(x) ? x : y;
        if (bits(got) != bits(want))
            rep.mismatch(2, x, y, got, want);
        return;
    }
    float want = mp.atan2(y, x);
    if (bits(got) != bits(want))
        rep.mismatch(2, x, y, got, want);
    // The nearest-to-midpoint pairs met, for the table of hard cases.
    // A double estimate picks the candidates first.
    if (std::isfinite(x) && std::isfinite(y) && std::fabs(want) >= 0x1p-126f &&
        near_midpoint(std::atan2(double(y), double(x)), want, 0x1p-14)) {
        double h = mp.hardness(2, x, y, want);
        if (h < -20.0)
            rep.note({2, x, y, want, h});
    }
}

// Runs work(i, mp) for i in [0, n) on all threads in chunks, printing the
// progress every 10 seconds.
// Each index stands for `per` checks in the count.
template <class F>
void parallel(const char* what, std::uint64_t n, std::uint64_t per, int threads, report& rep,
              F work)
{
    std::atomic<std::uint64_t> next{0};
    std::atomic<int> running{threads};
    // Chunks small enough that every thread has many.
    const std::uint64_t chunk =
        std::clamp<std::uint64_t>(n / (64 * static_cast<std::uint64_t>(threads)), 1, 1 << 16);
    const auto start = clk::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            ref mp;
            for (;;) {
                std::uint64_t b = next.fetch_add(chunk);
                if (b >= n)
                    break;
                std::uint64_t e = std::min(n, b + chunk);
                for (std::uint64_t i = b; i < e; ++i)
                    work(i, mp);
                rep.checked.fetch_add((e - b) * per);
            }
            mpfr_free_cache();
            running.fetch_sub(1);
        });
    auto last = start;
    while (running.load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto now = clk::now();
        if (now - last >= std::chrono::seconds(10)) {
            last = now;
            double done = std::min<double>(1.0, double(next.load()) / double(n));
            std::fprintf(stderr, "  %s: %5.1f %% of %llu, %llu wrong, %.0f s\n", what, 100 * done,
                         static_cast<unsigned long long>(n),
                         static_cast<unsigned long long>(rep.bad.load()),
                         std::chrono::duration<double>(now - start).count());
        }
    }
    for (auto& th : pool)
        th.join();
    std::fprintf(stderr, "  %s: %llu done in %.1f s\n", what, static_cast<unsigned long long>(n),
                 std::chrono::duration<double>(clk::now() - start).count());
}

// Every float in [lo, hi] for sin or cos.
void range(int fn, float lo, float hi, int threads, report& rep)
{
    const std::int64_t k0 = key(lo), k1 = key(hi);
    char what[120];
    std::snprintf(what, sizeof what, "%s over [%g, %g]", fname[fn], double(lo), double(hi));
    parallel(what, static_cast<std::uint64_t>(k1 - k0 + 1), 1, threads, rep,
             [&](std::uint64_t i, ref& mp) {
                 check_trig(fn, unkey(k0 + static_cast<std::int64_t>(i)), mp, rep);
             });
}

// A random generator per index, so that a run is the same on any number of
// threads.
std::mt19937_64 gen_for(std::uint64_t seed, std::uint64_t i)
{
    std::seed_seq s{seed, i >> 32, i & 0xffffffffu};
    return std::mt19937_64(s);
}

constexpr float limit = 823000.0f;

// n random arguments for sin and cos. Below the limit (wide false): half
// uniform in value, half uniform over bit patterns (every exponent alike);
// wide: every finite float alike, beyond the program's limit too.
void random_trig(std::uint64_t n, std::uint64_t seed, bool wide, int threads, report& rep)
{
    const std::uint32_t top = bits(limit);
    parallel(wide ? "sin and cos, random of any size" : "sin and cos, random",
             (n + 1023) / 1024, 2048, threads, rep, [&](std::uint64_t i, ref& mp) {
                 auto g = gen_for(wide ? seed ^ 0xa5a5a5a5 : seed, i);
                 std::uniform_real_distribution<float> val(-limit, limit);
                 for (int j = 0; j < 1024; ++j) {
                     const std::uint32_t sign = static_cast<std::uint32_t>(g()) & 0x80000000u;
                     float x = wide      ? flt(static_cast<std::uint32_t>(g()))
                               : (j & 1) ? val(g)
                                         : flt(static_cast<std::uint32_t>(g() % top) | sign);
                     if (!std::isfinite(x) || (!wide && !(std::fabs(x) < limit)))
                         continue;
                     check_trig(0, x, mp, rep);
                     check_trig(1, x, mp, rep);
                 }
             });
}

float randfloat(std::mt19937_64& g)
{
    for (;;) {
        float f = flt(static_cast<std::uint32_t>(g()));
        if (!std::isnan(f))
            return f;
    }
}

// A float with a random significand and sign and the given biased exponent
// (0: subnormal).
float with_exp(std::mt19937_64& g, int e)
{
    std::uint32_t b = static_cast<std::uint32_t>(g()) & 0x807fffffu;
    return flt(b | static_cast<std::uint32_t>(std::clamp(e, 0, 254)) << 23);
}

// One random pair of a mix aimed at the hard cases of atan2.
void atan2_pair(std::mt19937_64& g, float& y, float& x)
{
    std::uniform_int_distribution<int> kind(0, 9), exp(0, 254), step(-40, 40);
    int k = kind(g);
    x = randfloat(g);
    if (k <= 2) {
        // All exponents and signs.
        y = randfloat(g);
    } else if (k == 3) {
        // Near an axis: exponents far apart, either way round.
        int e = exp(g), d = std::uniform_int_distribution<int>(1, 300)(g);
        x = with_exp(g, e);
        y = with_exp(g, e - d);
        if (g() & 1)
            std::swap(x, y);
    } else if (k == 4) {
        // |y| near |x|: a few units in the last place apart, or equal.
        y = x;
        for (int s = step(g); s != 0; s += s > 0 ? -1 : 1)
            y = std::nextafter(y, s > 0 ? 2 * std::fabs(y) + 1 : 0.0f);
        if (g() & 1)
            y = -y;
        if (g() & 1)
            std::swap(x, y);
    } else if (k == 5) {
        // Huge against tiny.
        x = with_exp(g, 254 - static_cast<int>(g() % 4));
        y = with_exp(g, static_cast<int>(g() % 4));
        if (g() & 1)
            std::swap(x, y);
    } else if (k == 6) {
        // A ratio near a table point i/64 or between two of them.
        int i = static_cast<int>(g() % 129);
        double r = i / 128.0 * (1.0 + std::ldexp(double(step(g)), -24));
        x = with_exp(g, exp(g) % 200 + 20);
        y = static_cast<float>(double(x) * r);
        if (g() & 1)
            std::swap(x, y);
    } else if (k == 7) {
        // Small integers: exact ratios.
        x = static_cast<float>(static_cast<int>(g() % 2001) - 1000);
        y = static_cast<float>(static_cast<int>(g() % 2001) - 1000);
    } else if (k == 8) {
        // Results in the subnormal range, ratios exact powers of two times
        // a small significand (midpoints of subnormals among them).
        y = flt(static_cast<std::uint32_t>(g() % 64) | (static_cast<std::uint32_t>(g()) & 0x80000000u));
        x = std::ldexp(1.0f, static_cast<int>(g() % 40) - 10) * ((g() & 1) ? 1.0f : -1.0f);
    } else {
        // Same exponent, random significands.
        int e = exp(g);
        x = with_exp(g, e);
        y = with_exp(g, e + static_cast<int>(g() % 3) - 1);
    }
}

// n random pairs of atan2_pair's mix, handed to each(y, x, mp); counted as
// checks when counted is true.
template <class F>
void pairs(const char* what, std::uint64_t n, std::uint64_t salt, bool counted, int threads,
           report& rep, F each)
{
    parallel(what, (n + 1023) / 1024, counted ? 1024 : 0, threads, rep,
             [&](std::uint64_t i, ref& mp) {
                 auto g = gen_for(salt, i);
                 for (int j = 0; j < 1024; ++j) {
                     float y, x;
                     atan2_pair(g, y, x);
                     each(y, x, mp);
                 }
             });
}

// n random pairs screened in double precision for the ones whose result
// lies nearest a float midpoint; only those are checked against MPFR (to
// find hard cases for the tests' table, many more than a full check finds).
void atan2_hunt(std::uint64_t n, std::uint64_t seed, int threads, report& rep)
{
    pairs("atan2, hunting hard pairs", n, seed ^ 0x3c3c3c3c, false, threads, rep,
          [&](float y, float x, ref& mp) {
              if (!std::isfinite(x) || !std::isfinite(y))
                  return;
              double v = std::atan2(double(y), double(x));
              float f = static_cast<float>(v);
              if (std::fabs(f) >= 0x1p-126f && near_midpoint(v, f, 0x1p-22)) {
                  check_atan2(y, x, mp, rep);
                  rep.checked.fetch_add(1);
              }
          });
}

void atan2_check(std::uint64_t n, std::uint64_t seed, int threads, report& rep)
{
    // Special values, each against each.
    const float inf = std::numeric_limits<float>::infinity();
    const float sp[] = {0.0f, -0.0f, flt(1), -flt(1), 1.0f, -1.0f, 0x1p-126f, -0x1p-126f,
                        std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                        inf, -inf, flt(0x7fc00000u), flt(0xffc00000u), flt(0x7fa00001u),
                        flt(0xff812345u)};
    ref mp;
    for (float y : sp)
        for (float x : sp)
            check_atan2(y, x, mp, rep);
    pairs("atan2, random pairs", n, seed ^ 0x5a5a5a5a, true, threads, rep,
          [&](float y, float x, ref& own) { check_atan2(y, x, own, rep); });
}

void special_trig(report& rep)
{
    ref mp;
    const float sp[] = {0.0f, -0.0f, flt(1), -flt(1), 0x1p-126f, 0x1p-12f, limit, -limit,
                        std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    for (float x : sp) {
        check_trig(0, x, mp, rep);
        check_trig(1, x, mp, rep);
    }
    // NaNs come back as they are; infinities give the default NaN.
    for (std::uint32_t b : {0x7fc00000u, 0xffc00000u, 0x7f800001u, 0xffa5a5a5u}) {
        if (bits(crsin(flt(b))) != b)
            rep.mismatch(0, flt(b), 0.0f, crsin(flt(b)), flt(b));
        if (bits(crcos(flt(b))) != b)
            rep.mismatch(1, flt(b), 0.0f, crcos(flt(b)), flt(b));
    }
    for (float x : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        if (bits(crsin(x)) != 0xffc00000u)
            rep.mismatch(0, x, 0.0f, crsin(x), flt(0xffc00000u));
        if (bits(crcos(x)) != 0xffc00000u)
            rep.mismatch(1, x, 0.0f, crcos(x), flt(0xffc00000u));
    }
}

// The vector sweep's cosine (analysis/lanes.h) in every kernel the
// processor has, on every float in [lo, hi], against crcos; and the lanes
// decide exactly the arguments below trigk::nearlimit that cos_fast
// decides, so that they run crcos's own fast path. The taper's arguments
// lie in 0 .. 8 pi.
void lanes_cos(float lo, float hi, int threads, report& rep)
{
    const std::int64_t k0 = key(lo), k1 = key(hi);
    constexpr int block = 1024;
    const std::uint64_t n = static_cast<std::uint64_t>(k1 - k0 + 1);
    char what[120];
    std::snprintf(what, sizeof what, "the lanes' cos over [%g, %g]", double(lo), double(hi));
    parallel(what, (n + block - 1) / block, block, threads, rep, [&](std::uint64_t i, ref&) {
        float a[block], c[block];
        unsigned char fast[block];
        for (int j = 0; j < block; ++j)
            a[j] = unkey(std::min(k1, k0 + static_cast<std::int64_t>(i * block) + j));
        for (kernel kern : {kernel::sse2, kernel::avx2}) {
            if (!kernel_ok(kern))
                continue;
            if (kern == kernel::avx2)
                lanecos_avx2(a, c, fast, block);
            else
                lanecos_sse2(a, c, fast, block);
            for (int j = 0; j < block; ++j) {
                float r;
                const bool want = std::fabs(a[j]) < trigk::nearlimit && cos_fast(a[j], r);
                const float exact = crcos(a[j]);
                if (bits(c[j]) == bits(exact) && (fast[j] != 0) == want)
                    continue;
                rep.bad.fetch_add(1);
                std::lock_guard<std::mutex> g(rep.m);
                if (rep.wrong.size() < 50) {
                    char buf[200];
                    std::snprintf(buf, sizeof buf,
                                  "%s lanes: cos(%a) [0x%08x] = %a (0x%08x), %s; crcos %a "
                                  "(0x%08x), %s",
                                  kern == kernel::avx2 ? "AVX2" : "SSE2", double(a[j]),
                                  bits(a[j]), double(c[j]), bits(c[j]),
                                  fast[j] ? "decided" : "left to crcos", double(exact),
                                  bits(exact), want ? "its fast path decides" : "its fast path "
                                                                               "does not");
                    rep.wrong.push_back(buf);
                }
            }
        }
    });
}

void usage()
{
    std::fprintf(stderr,
                 "usage: tolmarin_exhaustive [options]\n"
                 "  --all            sin and cos of every float with |x| < 823000,\n"
                 "                   atan2 on 100,000,000 pairs, and --lanes 0 26\n"
                 "  --sin LO HI      sin of every float in [LO, HI] (-3.4028235e38\n"
                 "                   3.4028235e38: every finite float)\n"
                 "  --cos LO HI      cos of every float in [LO, HI]\n"
                 "  --lanes LO HI    the vector sweep's cos of every float in [LO, HI]\n"
                 "                   against crcos (the taper's arguments: 0 .. 8 pi)\n"
                 "  --random N       sin and cos of N random floats with |x| < 823000\n"
                 "  --wide N         sin and cos of N random finite floats of any size\n"
                 "  --atan2 N        atan2 on the special values and N random pairs\n"
                 "  --hunt N         atan2 on the hardest of N random pairs only\n"
                 "  --threads T      threads (default: all cores)\n"
                 "  --seed S         seed of the random arguments (default 14)\n");
}

} // namespace

int main(int argc, char** argv)
{
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::uint64_t seed = 14;
    struct job {
        // 0 sin, 1 cos range; 2 random trig; 3 atan2; 4 random trig of any
        // size; 5 atan2 hunt; 6 the lanes' cos range
        int fn;
        float lo, hi;
        std::uint64_t n;
    };
    std::vector<job> jobs;
    const float below = std::nextafter(limit, 0.0f);
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto more = [&](int k) {
            if (i + k >= argc) {
                usage();
                std::exit(2);
            }
        };
        if (a == "--all") {
            jobs.push_back({0, -below, below, 0});
            jobs.push_back({1, -below, below, 0});
            jobs.push_back({3, 0, 0, 100000000});
            jobs.push_back({6, 0.0f, 26.0f, 0});
        } else if (a == "--sin" || a == "--cos" || a == "--lanes") {
            more(2);
            jobs.push_back({a == "--sin" ? 0 : a == "--cos" ? 1 : 6,
                            std::strtof(argv[i + 1], nullptr), std::strtof(argv[i + 2], nullptr),
                            0});
            i += 2;
        } else if (a == "--random" || a == "--atan2" || a == "--wide" || a == "--hunt") {
            more(1);
            const int fn = a == "--random" ? 2 : a == "--atan2" ? 3 : a == "--wide" ? 4 : 5;
            jobs.push_back({fn, 0, 0, std::strtoull(argv[i + 1], nullptr, 10)});
            i += 1;
        } else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (a == "--threads") {
            more(1);
            threads = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--seed") {
            more(1);
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else {
            usage();
            return 2;
        }
    }
    if (jobs.empty()) {
        usage();
        return 2;
    }
    report rep;
    const auto start = clk::now();
    std::fprintf(stderr, "exhaustive: %d threads, MPFR %s\n", threads, mpfr_get_version());
    special_trig(rep);
    for (const job& j : jobs) {
        if (j.fn <= 1)
            range(j.fn, j.lo, j.hi, threads, rep);
        else if (j.fn == 2 || j.fn == 4)
            random_trig(j.n, seed, j.fn == 4, threads, rep);
        else if (j.fn == 5)
            atan2_hunt(j.n, seed, threads, rep);
        else if (j.fn == 6)
            lanes_cos(j.lo, j.hi, threads, rep);
        else
            atan2_check(j.n, seed, threads, rep);
    }
    const double secs = std::chrono::duration<double>(clk::now() - start).count();

    std::sort(rep.hardest.begin(), rep.hardest.end(), [](const hard& p, const hard& q) {
        return p.fn != q.fn ? p.fn < q.fn : p.h < q.h;
    });
    std::printf("hardest arguments met (log2 of the distance to a midpoint, in ulps):\n");
    int shown[3] = {0, 0, 0};
    for (const hard& c : rep.hardest) {
        if (shown[c.fn]++ >= 12)
            continue;
        if (c.fn == 2)
            std::printf("  atan2 %a %a -> 0x%08x  (%.1f)\n", double(c.y), double(c.x), bits(c.res),
                        c.h);
        else
            std::printf("  %s %a -> 0x%08x  (%.1f)\n", fname[c.fn], double(c.x), bits(c.res), c.h);
    }
    for (const std::string& w : rep.wrong)
        std::printf("WRONG %s\n", w.c_str());
    std::printf("exhaustive: %llu checked, %llu wrong, %llu left to the slow path by the fast "
                "test, %.1f s on %d threads\n",
                static_cast<unsigned long long>(rep.checked.load()),
                static_cast<unsigned long long>(rep.bad.load()),
                static_cast<unsigned long long>(rep.slow.load()), secs, threads);
    return rep.bad.load() == 0 ? 0 : 1;
}
