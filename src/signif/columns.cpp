// The data and its surrogates as the engine's columns, made on threads.
#include <algorithm>
#include <atomic>

#include "signif/surrogate.h"
#include "signif/task.h"

namespace tolmarin {

void make_surrogates(const series& s, int K, std::uint32_t seed, double tau, int threads,
                     surrogates& out)
{
    nullmodel m;
    make_null(s, tau, null_kind::ar1, m);
    make_surrogates(s, m, K, seed, threads, out);
}

void make_surrogates(const series& s, const nullmodel& m, int K, std::uint32_t seed,
                     int threads, surrogates& out)
{
    out.n = npoints(s);
    out.K = K;
    out.blocks = (K + 1 + colblock - 1) / colblock;
    out.seed = seed;
    out.tau = m.tau;
    out.sd = m.sd;
    const std::size_t n = std::size_t(npoints(s));
    // Every value is written below, the zeros of the last block's unused
    // columns too.
    out.v.clear();
    out.v.resize(std::size_t(out.blocks) * n * colblock);
    // A thread fills whole blocks, so that no two threads write the same
    // cache line. Each surrogate is made and rescaled in double, then
    // rounded once as it is stored.
    std::atomic<int> next{0};
    on_threads(std::max(1, threads), [&](int) {
        std::vector<double> x(n);
        for (int b = next++; b < out.blocks; b = next++) {
            float* block = out.v.data() + std::size_t(b) * n * colblock;
            for (int c = 0; c < colblock; ++c) {
                const int k = b * colblock + c;
                if (k > K)
                    std::fill(x.begin(), x.end(), 0.0);
                else if (k == 0)
                    std::copy(s.x.begin(), s.x.end(), x.begin());
                else
                    make_surrogate(m, seed, static_cast<std::uint32_t>(k), x.data());
                for (std::size_t i = 0; i < n; ++i)
                    block[i * colblock + std::size_t(c)] = static_cast<float>(x[i]);
            }
        }
    });
}

} // namespace tolmarin
