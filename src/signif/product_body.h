// The body of the window product in vector lanes, included by
// product_vec.cpp once at the baseline (SSE2) and once for AVX2, each time
// inside its own namespace. Each lane holds one column: per point a
// multiplication and an addition, in the order of the points, as the scalar
// code does, so every lane has the scalar code's bits.
typedef double vd __attribute__((vector_size(32)));
typedef float vf __attribute__((vector_size(16)));

template <int nf>
void product(const double* const* f, int nw, const float* x, double* out)
{
    constexpr int nv = colblock / 4;
    vd acc[nf][nv];
    for (int j = 0; j < nf; ++j)
        for (int c = 0; c < nv; ++c)
            acc[j][c] = vd{0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < nw; ++i) {
        vd xv[nv];
        for (int c = 0; c < nv; ++c) {
            vf v;
            std::memcpy(&v, x + std::size_t(i) * colblock + 4 * c, sizeof v);
            xv[c] = __builtin_convertvector(v, vd);
        }
        for (int j = 0; j < nf; ++j) {
            const double w = f[j][i];
            const vd wv = {w, w, w, w};
            for (int c = 0; c < nv; ++c)
                acc[j][c] = acc[j][c] + wv * xv[c];
        }
    }
    for (int j = 0; j < nf; ++j)
        for (int c = 0; c < nv; ++c)
            std::memcpy(out + j * colblock + 4 * c, &acc[j][c], sizeof acc[j][c]);
}
