// Products of the Gauss-point operators that the element drivers add into
// their outputs (patterns at the top of elem.cpp). A work matrix X is held by
// columns, X[j][i] with i the element dof (at most 27) and j a strain row, so
// every inner loop runs down a contiguous column. All storage is the
// caller's stack.
#pragma once

#include <string_view>

#include "GlobalDataFun.hpp"
#include "array.hpp"
#include "text.hpp"

namespace elementlib::kernel {

inline constexpr int max_dof = 27;
using Work = double[6][max_dof];

// Oblique entry t of Gamma_h(q) for the node with derivatives (a, b).
inline double oblique_t(bool oblique, double q, double e2, double e3, double a, double b) {
    return oblique ? -q * (e2 * a + e3 * b) : 0.0;
}

// A column-major output seen through a raw pointer: the element loops
// index it directly (the views check bounds only in debug builds, and the
// extents are checked once on entry).
struct Out {
    double* p;
    xs::idx s1, s2;
    explicit Out(xs::Mat<double> m) : p(m.data()), s1(m.stride(1)), s2(m.stride(2)) {}
    double* col(int j) const { return p + j * s2; }  // j 0-based
};

// col[i] += f(i) for the n rows of an output column.
template <class F>
inline void add_to_col(const Out& o, int j, int n, F f) {
    double* c = o.col(j);
    if (o.s1 == 1) {
        for (int i = 0; i < n; ++i) c[i] += f(i);
    } else {
        for (int i = 0; i < n; ++i) c[i * o.s1] += f(i);
    }
}

// X = Gamma_h(q)^T d (dd: d column-major); t[m] receives the oblique entry
// of present slot m.
inline void gamma_h_t_d(int nslot, const double* a, const double* b, const double* dd, bool obl,
                        double q, double e2, double e3, Work& X, double* t) {
    for (int m = 0; m < nslot; ++m) {
        t[m] = oblique_t(obl, q, e2, e3, a[m], b[m]);
        const int i0 = 3 * m;
        for (int j = 0; j < 6; ++j) {
            const double* dj = dd + 6 * j;
            X[j][i0] = a[m] * dj[1] + b[m] * dj[2] + t[m] * dj[0];
            X[j][i0 + 1] = a[m] * dj[3] + b[m] * dj[4] + t[m] * dj[1];
            X[j][i0 + 2] = a[m] * dj[4] + b[m] * dj[5] + t[m] * dj[2];
        }
    }
}

// X = S^T d for an operator S whose node block of slot m is s[m] I3 in rows
// 1-3 (Gamma_l with s = N; the oblique part of Gamma_h with s = t); the
// first ncol columns.
inline void block_t_d(int nslot, const double* s, const double* dd, int ncol, Work& X) {
    for (int m = 0; m < nslot; ++m)
        for (int j = 0; j < ncol; ++j)
            for (int c = 0; c < 3; ++c) X[j][3 * m + c] = s[m] * dd[c + 6 * j];
}

// X = Gamma_R^T d, columns 1-3 (sc[m] = k1 (x3 a - x2 b) of slot m).
inline void gamma_r_t_d(int nslot, const double* sc, const double* N, const double* k,
                        const double* dd, Work& X) {
    for (int m = 0; m < nslot; ++m)
        for (int j = 0; j < 3; ++j) {
            const double d1 = dd[6 * j], d2 = dd[1 + 6 * j], d3 = dd[2 + 6 * j];
            X[j][3 * m] = sc[m] * d1 + N[m] * (k[2] * d2 - k[1] * d3);
            X[j][3 * m + 1] = sc[m] * d2 + N[m] * (k[0] * d3 - k[2] * d1);
            X[j][3 * m + 2] = sc[m] * d3 + N[m] * (k[1] * d1 - k[0] * d2);
        }
}

// out += w X Gamma_h (t the oblique entries by slot).
inline void add_x_gamma_h(const Out& o, int nslot, int n, double w, const Work& X, const double* a,
                          const double* b, const double* t) {
    for (int m = 0; m < nslot; ++m) {
        const double am = a[m], bm = b[m], tm = t[m];
        const int j0 = 3 * m;
        add_to_col(o, j0, n, [&](int i) { return w * (X[1][i] * am + X[2][i] * bm + tm * X[0][i]); });
        add_to_col(o, j0 + 1, n, [&](int i) { return w * (X[3][i] * am + X[4][i] * bm + tm * X[1][i]); });
        add_to_col(o, j0 + 2, n, [&](int i) { return w * (X[4][i] * am + X[5][i] * bm + tm * X[2][i]); });
    }
}

// out += w X S, S with node blocks s[m] I3 in rows 1-3 (see block_t_d).
inline void add_x_block(const Out& o, int nslot, int n, double w, const Work& X, const double* s) {
    for (int m = 0; m < nslot; ++m) {
        const double ws = w * s[m];
        for (int c = 0; c < 3; ++c) add_to_col(o, 3 * m + c, n, [&](int i) { return ws * X[c][i]; });
    }
}

// out += w X Gamma_R.
inline void add_x_gamma_r(const Out& o, int nslot, int n, double w, const Work& X, const double* sc,
                          const double* N, const double* k) {
    for (int m = 0; m < nslot; ++m) {
        const double s = sc[m], nm = N[m];
        add_to_col(o, 3 * m, n,
                   [&](int i) { return w * (s * X[0][i] + nm * (k[2] * X[1][i] - k[1] * X[2][i])); });
        add_to_col(o, 3 * m + 1, n,
                   [&](int i) { return w * (s * X[1][i] + nm * (k[0] * X[2][i] - k[2] * X[0][i])); });
        add_to_col(o, 3 * m + 2, n,
                   [&](int i) { return w * (s * X[2][i] + nm * (k[1] * X[0][i] - k[0] * X[1][i])); });
    }
}

// out += w X Gamma_eps, (c1, c2, c3) its first column.
inline void add_x_gamma_eps(const Out& o, int n, double w, const Work& X, double c1, double c2,
                            double c3, double x2, double x3) {
    add_to_col(o, 0, n, [&](int i) { return (X[0][i] * c1 + X[1][i] * c2 + X[2][i] * c3) * w; });
    add_to_col(o, 1, n, [&](int i) { return (X[2][i] * x2 - X[1][i] * x3) * w; });
    add_to_col(o, 2, n, [&](int i) { return (X[0][i] * x3) * w; });
    add_to_col(o, 3, n, [&](int i) { return (-X[0][i] * x2) * w; });
}

// The products on the left of a block operator S (node blocks s[m] I3 in
// rows 1-3, as in block_t_d) go through Y = d(1:3,:) X, 3 x ncol, held by
// columns (Y[j][c]): S^T d X = S^T Y, which costs one pass over the output.
using WorkT = double[max_dof][3];

// out += w S^T Y: row 3m+c of column j receives w s[m] Y[j][c].
inline void add_block_t_y(const Out& o, int nslot, int ncol, double w, const WorkT& Y, const double* s) {
    for (int j = 0; j < ncol; ++j) {
        double* c = o.col(j);
        const double y0 = w * Y[j][0], y1 = w * Y[j][1], y2 = w * Y[j][2];
        const xs::idx st = o.s1;
        for (int m = 0; m < nslot; ++m) {
            c[(3 * m) * st] += s[m] * y0;
            c[(3 * m + 1) * st] += s[m] * y1;
            c[(3 * m + 2) * st] += s[m] * y2;
        }
    }
}

// Y = d(1:3,:) Gamma_h (t the oblique entries by slot).
inline void d_gamma_h(int nslot, const double* a, const double* b, const double* t, const double* dd,
                      WorkT& Y) {
    for (int m = 0; m < nslot; ++m)
        for (int c = 0; c < 3; ++c) {
            auto dc = [&](int j) { return dd[c + 6 * j]; };
            Y[3 * m][c] = dc(0) * t[m] + dc(1) * a[m] + dc(2) * b[m];
            Y[3 * m + 1][c] = dc(1) * t[m] + dc(3) * a[m] + dc(4) * b[m];
            Y[3 * m + 2][c] = dc(2) * t[m] + dc(4) * a[m] + dc(5) * b[m];
        }
}

// Y = d(1:3,:) S for a block operator S (node blocks s[m] I3).
inline void d_block(int nslot, const double* s, const double* dd, WorkT& Y) {
    for (int m = 0; m < nslot; ++m)
        for (int cc = 0; cc < 3; ++cc)
            for (int c = 0; c < 3; ++c) Y[3 * m + cc][c] = dd[c + 6 * cc] * s[m];
}

// Y = d(1:3,:) Gamma_R.
inline void d_gamma_r(int nslot, const double* sc, const double* N, const double* k, const double* dd,
                      WorkT& Y) {
    for (int c = 0; c < 3; ++c) {
        const double d1 = dd[c], d2 = dd[c + 6], d3 = dd[c + 12];
        // row c of d(1:3,1:3) [k x]
        const double kx[3] = {d2 * k[2] - d3 * k[1], d3 * k[0] - d1 * k[2], d1 * k[1] - d2 * k[0]};
        for (int m = 0; m < nslot; ++m) {
            Y[3 * m][c] = sc[m] * d1 + N[m] * kx[0];
            Y[3 * m + 1][c] = sc[m] * d2 + N[m] * kx[1];
            Y[3 * m + 2][c] = sc[m] * d3 + N[m] * kx[2];
        }
    }
}

// Y = d(1:3,:) Gamma_eps, (c1, c2, c3) its first column; 4 columns.
inline void d_gamma_eps(const double* dd, double c1, double c2, double c3, double x2, double x3, WorkT& Y) {
    for (int c = 0; c < 3; ++c) {
        const double d1 = dd[c], d2 = dd[c + 6], d3 = dd[c + 12];
        Y[0][c] = d1 * c1 + d2 * c2 + d3 * c3;
        Y[1][c] = d3 * x2 - d2 * x3;
        Y[2][c] = d1 * x3;
        Y[3][c] = -d1 * x2;
    }
}

// Gamma_h(q)'s node block is a Ga + b Gb, Ga and Gb fixed 6 x 3 patterns
// (the oblique entry t = alpha a + beta b). So with d fixed over the element
// Gamma_h^T d Gamma_h integrates as sum over p, p' of K_pp' times the 2 x 2
// moments of (a, b) per node pair, and Gamma_h^T d Gamma_eps (Gamma_eps
// linear in 1, x2, x3) as the moments of (a, b) times (1, x2, x3) per node:
// the Gauss points only add to the moments, and the contraction with d runs
// once per element (once per point when d varies with the point).
struct GammaHForm {
    double H[2][6][3];     // d^T Gp (6 x 3), p = a, b: Gamma_h^T d = sum_p s_p H_p^T
    double K[2][2][3][3];  // Gp^T d Gp' (3 x 3)

    // Strain row of component (c, k) of the symmetric tensor, tensor6 order.
    static constexpr int row[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};

    void load(const double* dd, double alpha, double beta) {
        const double u[2][3] = {{alpha, 1.0, 0.0}, {beta, 0.0, 1.0}};
        for (int p = 0; p < 2; ++p)
            for (int s = 0; s < 6; ++s) {
                const double* ds = dd + 6 * s;  // column s of d
                for (int c = 0; c < 3; ++c)
                    H[p][s][c] = u[p][1] * ds[row[c][1]] + u[p][2] * ds[row[c][2]] + u[p][0] * ds[row[c][0]];
            }
        for (int p = 0; p < 2; ++p)
            for (int pp = 0; pp < 2; ++pp)
                for (int c = 0; c < 3; ++c)
                    for (int cc = 0; cc < 3; ++cc)
                        K[p][pp][c][cc] = H[p][row[cc][1]][c] * u[pp][1] + H[p][row[cc][2]][c] * u[pp][2] +
                                          H[p][row[cc][0]][c] * u[pp][0];
    }
};

// Sums over the Gauss points of w s_m s_n^T, s = (a, b), per node pair
// (aa and bb for n >= m only, ab for all).
struct PairMoments {
    double aa[9][9], ab[9][9], bb[9][9];

    void clear(int nslot) {
        for (int m = 0; m < nslot; ++m)
            for (int n = 0; n < nslot; ++n) aa[m][n] = ab[m][n] = bb[m][n] = 0.0;
    }
    void add(int nslot, const double* a, const double* b, double w) {
        for (int m = 0; m < nslot; ++m) {
            const double wa = w * a[m], wb = w * b[m];
            for (int n = m; n < nslot; ++n) {
                aa[m][n] += wa * a[n];
                bb[m][n] += wb * b[n];
            }
            for (int n = 0; n < nslot; ++n) ab[m][n] += wa * b[n];
        }
    }
    // out += sum Gamma_h^T d Gamma_h from the moments, both triangles.
    void flush(const Out& o, int nslot, const GammaHForm& f) const {
        const auto& K = f.K;
        for (int m = 0; m < nslot; ++m)
            for (int n = m; n < nslot; ++n) {
                const double saa = aa[m][n], sab = ab[m][n], sba = ab[n][m], sbb = bb[m][n];
                double blk[3][3];
                for (int c = 0; c < 3; ++c)
                    for (int cc = 0; cc < 3; ++cc)
                        blk[c][cc] = saa * K[0][0][c][cc] + sab * K[0][1][c][cc] +
                                     sba * K[1][0][c][cc] + sbb * K[1][1][c][cc];
                for (int cc = 0; cc < 3; ++cc) {
                    double* col = o.col(3 * n + cc) + 3 * m * o.s1;
                    for (int c = 0; c < 3; ++c) col[c * o.s1] += blk[c][cc];
                }
                if (n == m) continue;
                for (int c = 0; c < 3; ++c) {
                    double* col = o.col(3 * m + c) + 3 * n * o.s1;
                    for (int cc = 0; cc < 3; ++cc) col[cc * o.s1] += blk[c][cc];
                }
            }
    }
};

// Sums over the Gauss points of w s_n (1, x2, x3), s = (a, b), per node.
struct StrainMoments {
    double m[9][2][3];

    void clear(int nslot) {
        for (int n = 0; n < nslot; ++n)
            for (int p = 0; p < 2; ++p)
                for (int r = 0; r < 3; ++r) m[n][p][r] = 0.0;
    }
    void add(int nslot, const double* a, const double* b, double w, double x2, double x3) {
        for (int n = 0; n < nslot; ++n) {
            const double wa = w * a[n], wb = w * b[n];
            m[n][0][0] += wa;
            m[n][0][1] += wa * x2;
            m[n][0][2] += wa * x3;
            m[n][1][0] += wb;
            m[n][1][1] += wb * x2;
            m[n][1][2] += wb * x3;
        }
    }
    // out += sum Gamma_h^T d Gamma_eps, (c1, c2, c3) Gamma_eps' first column.
    void flush(const Out& o, int nslot, const GammaHForm& f, double c1, double c2, double c3) const {
        const auto& H = f.H;
        double* o1 = o.col(0);
        double* o2 = o.col(1);
        double* o3 = o.col(2);
        double* o4 = o.col(3);
        for (int n = 0; n < nslot; ++n)
            for (int c = 0; c < 3; ++c) {
                // X_r(s) = sum_p m[n][p][r] H_p(s, c): rows 1-3 of d Gamma_h
                // times the moment r, the row that Gamma_eps reads.
                double X[3][3];
                for (int r = 0; r < 3; ++r)
                    for (int s = 0; s < 3; ++s) X[r][s] = m[n][0][r] * H[0][s][c] + m[n][1][r] * H[1][s][c];
                const xs::idx i = (3 * n + c) * o.s1;
                o1[i] += X[0][0] * c1 + X[0][1] * c2 + X[0][2] * c3;
                o2[i] += X[1][2] - X[2][1];
                o3[i] += X[2][0];
                o4[i] += -X[1][0];
            }
    }
};

// A curvature centre inside the section (or a reversed normal) would weight
// the integrals negatively; NaN is refused too. Writes the message.
inline bool metric_factor_refused(double g, int ielem, xs::Text errmsg) {
    if (g > 0.0) return false;
    xs::assign_numbered(errmsg, "The metric factor of element", ielem,
                        " is not positive: check the initial curvatures and the oblique parameters");
    return true;
}

}  // namespace elementlib::kernel
