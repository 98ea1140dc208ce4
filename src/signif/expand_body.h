// The column work of the raised-cosine taper's expansion (engine.cpp,
// amps_expanded): written once, included inside an unnamed namespace both
// by engine.cpp, for the scalar code, and by product_vec.cpp under its
// AVX2 target, so that each file has its own copy. Only elementwise
// additions, subtractions, products, square roots and absolute values over
// the columns of a block, in a fixed order and never fused, so both copies
// give the same bits whatever vectors the compiler picks.
//
// Not a header of its own: the file that includes it has included
// <cmath>, <cstddef> and signif/product.h first.

// Moves the sums st of one block (R rows of colblock: row r of column c is
// the sum of v T[i][r], v the column's value less its value at x[0]) along
// the nwin windows steps, and forms each tested window's amplitudes into
// out + h stride: a = sum_r alpha[r] st[r], b likewise with beta, and
// |ca a + cb b| + sqrt(a^2 + b^2).
inline void expand_body(const float* x, const double* T, int R, const expandstep* steps,
                        int nwin, double* st, double* out, std::size_t stride)
{
    double v[colblock];
    for (int h = 0; h < nwin; ++h) {
        const expandstep& z = steps[h];
        // The last point to come in and the one to leave in one pass over
        // the sums, as (sum + in) - out, which is what the two passes give.
        const bool pair = z.leave >= 0 && z.to > z.from;
        const int single = pair ? z.to - 1 : z.to;
        for (int i = z.from; i < single; ++i) {
            const float* xi = x + std::size_t(i) * colblock;
            const double* ti = T + std::size_t(i) * std::size_t(R);
            for (int c = 0; c < colblock; ++c)
                v[c] = double(xi[c]) - double(x[c]);
            for (int r = 0; r < R; ++r) {
                const double t = ti[r];
                double* sr = st + std::size_t(r) * colblock;
                for (int c = 0; c < colblock; ++c)
                    sr[c] = sr[c] + v[c] * t;
            }
        }
        if (pair) {
            double u[colblock];
            const float* xi = x + std::size_t(single) * colblock;
            const float* xo = x + std::size_t(z.leave) * colblock;
            const double* ti = T + std::size_t(single) * std::size_t(R);
            const double* to = T + std::size_t(z.leave) * std::size_t(R);
            for (int c = 0; c < colblock; ++c) {
                v[c] = double(xi[c]) - double(x[c]);
                u[c] = double(xo[c]) - double(x[c]);
            }
            for (int r = 0; r < R; ++r) {
                const double t = ti[r], q = to[r];
                double* sr = st + std::size_t(r) * colblock;
                for (int c = 0; c < colblock; ++c)
                    sr[c] = (sr[c] + v[c] * t) - u[c] * q;
            }
        } else if (z.leave >= 0) {
            const float* xi = x + std::size_t(z.leave) * colblock;
            const double* ti = T + std::size_t(z.leave) * std::size_t(R);
            for (int c = 0; c < colblock; ++c)
                v[c] = double(xi[c]) - double(x[c]);
            for (int r = 0; r < R; ++r) {
                const double t = ti[r];
                double* sr = st + std::size_t(r) * colblock;
                for (int c = 0; c < colblock; ++c)
                    sr[c] = sr[c] - v[c] * t;
            }
        }
        if (!z.tested)
            continue;
        // Four columns at a time, their sums held in local variables
        // through the rows.
        double* o = out + std::size_t(h) * stride;
        for (int c = 0; c < colblock; c += 4) {
            double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
            double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0;
            for (int r = 0; r < R; ++r) {
                const double al = z.alpha[r], be = z.beta[r];
                const double* sr = st + std::size_t(r) * colblock + c;
                a0 = a0 + al * sr[0];
                a1 = a1 + al * sr[1];
                a2 = a2 + al * sr[2];
                a3 = a3 + al * sr[3];
                b0 = b0 + be * sr[0];
                b1 = b1 + be * sr[1];
                b2 = b2 + be * sr[2];
                b3 = b3 + be * sr[3];
            }
            const double a[4] = {a0, a1, a2, a3}, b[4] = {b0, b1, b2, b3};
            for (int e = 0; e < 4; ++e) {
                const double rr = std::sqrt(a[e] * a[e] + b[e] * b[e]);
                o[c + e] = std::fabs(z.ca * a[e] + z.cb * b[e]) + rr;
            }
        }
    }
}
