// Fuzz target for the sweep's vector kernels: any bytes make a series, a
// window width, a frequency, a taper and the fit options; every kernel the
// processor runs must give the scalar code's bits in every field of every
// window, for the whole sweep and for ranges of it.
//
// Bytes 0-5: taper, fit (bit 0 weighted, bit 1 a gap test), the scale of
// the spacings and of the values, the width in mean spacings and the periods
// per width; then 3 bytes per point: a spacing from the scale (always above
// 0, so times increase), and a value from the scale, or with a mark in the
// spacing byte the value's bits from the next four bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/sweep.h"

using namespace tolmarin;

namespace {

void fail(const char* what, int k)
{
    std::fprintf(stderr, "kernels_fuzz: %s differs in window %d\n", what, k);
    std::abort();
}

bool same(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void compare(const std::vector<window>& got, const std::vector<window>& ref)
{
    for (std::size_t k = 0; k < ref.size(); ++k) {
        const window &a = got[k], &b = ref[k];
        const int at = static_cast<int>(k);
        if (!same(a.tc, b.tc))
            fail("the centre", at);
        if (!same(a.amp, b.amp) || !same(a.phase, b.phase) || !same(a.harm, b.harm))
            fail("the fit", at);
        if (!same(a.gap, b.gap) || a.fitted != b.fitted || a.why != b.why)
            fail("the tests", at);
        if (a.beyond_limit != b.beyond_limit)
            fail("the argument limit's mark", at);
    }
}

std::vector<window> run(const series& s, plan& p, kernel k, int cut)
{
    p.kern = k;
    const int n = nwindows(p);
    std::vector<window> w(static_cast<std::size_t>(n));
    fit_windows(s, p, 0, cut, w.data());
    fit_windows(s, p, cut, n, w.data() + cut);
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6)
        return 0;
    const taper shape = static_cast<taper>(data[0] % 5);
    fitopts f;
    f.weighted = (data[1] & 1) != 0;
    if ((data[1] & 2) != 0)
        f.maxgap = 0.25 + (data[1] >> 2) / 16.0;
    const double tscale = std::ldexp(1.0, data[2] % 48 - 24);
    const double xscale = std::ldexp(1.0, data[3] % 64 - 32);
    auto s = std::make_unique<series>();
    double t = (data[2] & 0x80) ? 1e6 : 0.0;
    std::size_t i = 6;
    while (i + 3 <= size && npoints(*s) < 600) {
        const std::uint8_t step = data[i];
        float x = static_cast<float>(double(std::int16_t(data[i + 1] | data[i + 2] << 8)) * xscale);
        i += 3;
        if (step == 0xff && i + 4 <= size) {
            std::uint32_t b;
            std::memcpy(&b, data + i, 4);
            std::memcpy(&x, &b, 4);
            i += 4;
        }
        t += tscale * (1.0 + (step & 0x7f)) * ((step & 0x80) ? 40.0 : 1.0);
        const float tf = static_cast<float>(t);
        if (!s->t.empty() && !(tf > s->t.back()))
            continue;
        s->t.push_back(tf);
        s->x.push_back(x);
    }
    const int n = npoints(*s);
    if (n < 3)
        return 0;
    const double mean = (double(s->t[n - 1]) - double(s->t[0])) / (n - 1);
    const float width = static_cast<float>(mean * (1 + data[4] % 64));
    const float filtfrq = static_cast<float>((1 + data[5] % 16) / 4.0 / double(width));
    plan p;
    make_plan(*s, width, filtfrq, shape, p, f);
    const int nw = nwindows(p);
    const int cut = nw == 0 ? 0 : data[5] % (nw + 1);
    const std::vector<window> ref = run(*s, p, kernel::scalar, cut);
    for (kernel k : {kernel::sse2, kernel::avx2}) {
        if (kernel_ok(k)) {
            compare(run(*s, p, k, cut), ref);
            compare(run(*s, p, k, 0), ref);
        }
    }
    return 0;
}
