// Products of the Gauss-point operators that the element drivers add into
// their outputs (patterns at the top of elem.cpp), formed from the
// operators' structure. All storage is the caller's stack.
#pragma once

#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "GlobalDataFun.hpp"
#include "array.hpp"
#include "text.hpp"

namespace elementlib::kernel {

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

// The element operators, node block by node block, are sums of a scalar of
// the node and the point times one of four fixed 6 x 3 patterns:
//   Gamma_h(q) = a Ga + b Gb,  Gamma_l = N P1,  Gamma_R = sc P1 + N Px,
//   the oblique blocks of A1, A2 = t1 P1, t2 P1,
// with P1 the identity on rows 1-3 and Px = [k x] there. An element matrix
// L^T d R is then a sum of terms K_ij (x) S, K_ij = P_i^T d P_j and S the
// Gauss-point sum of w phi_m psi_n over the node pairs; an n x 4 one
// L^T d Gamma_eps a sum of P_i^T d E_r times the sums of w phi_n r
// (Gamma_eps = E_1 + x2 E_x2 + x3 E_x3).
enum Pattern { pat_a, pat_b, pat_1, pat_x };

struct Patterns {
    double P[4][6][3]{};
    double K[4][4][3][3];
    double L[4][3][3][4];  // P_i^T d E_r, r = 1, x2, x3

    Patterns(double alpha, double beta, const double* k, double c1, double c2, double c3) {
        constexpr int row[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
        for (int c = 0; c < 3; ++c) {
            P[pat_a][row[c][1]][c] = 1.0;
            P[pat_a][row[c][0]][c] += alpha;
            P[pat_b][row[c][2]][c] = 1.0;
            P[pat_b][row[c][0]][c] += beta;
            P[pat_1][c][c] = 1.0;
        }
        // [k x]: column c is k x e_c.
        P[pat_x][1][0] = k[2];
        P[pat_x][2][0] = -k[1];
        P[pat_x][0][1] = -k[2];
        P[pat_x][2][1] = k[0];
        P[pat_x][0][2] = k[1];
        P[pat_x][1][2] = -k[0];
        E[0][0][0] = c1;
        E[0][1][0] = c2;
        E[0][2][0] = c3;
        E[1][2][1] = 1.0;
        E[1][0][3] = -1.0;
        E[2][0][2] = 1.0;
        E[2][1][1] = -1.0;
    }

    // K and L for the material d (column-major 6 x 6), of the first npat
    // patterns.
    void load(const double* dd, int npat = 4) {
        double DP[4][6][3];  // d P_j
        for (int j = 0; j < npat; ++j)
            for (int c = 0; c < 3; ++c)
                for (int s = 0; s < 6; ++s) {
                    double sum = 0.0;
                    for (int t = 0; t < 6; ++t) sum += dd[s + 6 * t] * P[j][t][c];
                    DP[j][s][c] = sum;
                }
        for (int i = 0; i < npat; ++i)
            for (int j = 0; j < npat; ++j)
                for (int c = 0; c < 3; ++c)
                    for (int cc = 0; cc < 3; ++cc) {
                        double sum = 0.0;
                        for (int s = 0; s < 6; ++s) sum += P[i][s][c] * DP[j][s][cc];
                        K[i][j][c][cc] = sum;
                    }
        // P_i^T d E_r through (d^T P_i)^T: E_r has rows 1-3 only.
        double DtP[4][6][3];
        for (int i = 0; i < npat; ++i)
            for (int c = 0; c < 3; ++c)
                for (int t = 0; t < 6; ++t) {
                    double sum = 0.0;
                    for (int s = 0; s < 6; ++s) sum += P[i][s][c] * dd[s + 6 * t];
                    DtP[i][t][c] = sum;
                }
        for (int i = 0; i < npat; ++i)
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    for (int j = 0; j < 4; ++j)
                        L[i][r][c][j] = DtP[i][0][c] * E[r][0][j] + DtP[i][1][c] * E[r][1][j] +
                                        DtP[i][2][c] * E[r][2][j];
    }

private:
    double E[3][3][4]{};  // rows 1-3 of E_r
};

// The patterns of the element before, kept with what they were formed
// from: in a mesh of one material and one set of parameters they are
// contracted with the material once, not once per element. One keeper per
// element routine, since a routine holds one set of patterns at a time.
class KeptPatterns {
public:
    const Patterns& get(double alpha, double beta, const double* k, double c1, double c2, double c3,
                        const double* dd, int npat) {
        double key[n_key];
        const double head[9] = {alpha, beta, k[0], k[1], k[2], c1, c2, c3, static_cast<double>(npat)};
        std::memcpy(key, head, sizeof head);
        std::memcpy(key + 9, dd, 36 * sizeof(double));
        if (!pat_ || std::memcmp(key, key_, sizeof key) != 0) {
            pat_.emplace(alpha, beta, k, c1, c2, c3);
            pat_->load(dd, npat);
            std::memcpy(key_, key, sizeof key);
        }
        return *pat_;
    }

private:
    static constexpr int n_key = 9 + 36;
    std::optional<Patterns> pat_;
    double key_[n_key]{};
};

// Gauss-point sum of w phi_m psi_n over the node pairs. The points keep
// their scalars and finish() forms the sums, each in a register across the
// points (a rule has at most nine).
struct PairSum {
    double s[9][9];
    void clear() { ng = 0; }
    void add(int nslot, const double* phi, const double* psi, double w) {
        XS_BOUNDS(ng < 9);
        for (int m = 0; m < nslot; ++m) {
            wphi[ng][m] = w * phi[m];
            psi_[ng][m] = psi[m];
        }
        for (int m = nslot; m < 9; ++m) psi_[ng][m] = 0.0;
        ++ng;
    }
    // The sums of the points added since clear(); symmetric when phi and
    // psi are the same scalars (the upper triangle is mirrored).
    void finish(int nslot, bool symmetric = false) {
        for (int m = 0; m < nslot; ++m) {
            // A whole row in scalars, in the order of psi in memory, so that
            // it stays in registers and the compiler pairs the products.
            double r0 = 0, r1 = 0, r2 = 0, r3 = 0, r4 = 0, r5 = 0, r6 = 0, r7 = 0, r8 = 0;
            for (int g = 0; g < ng; ++g) {
                const double w = wphi[g][m];
                const double* p = psi_[g];
                r0 += w * p[0];
                r1 += w * p[1];
                r2 += w * p[2];
                r3 += w * p[3];
                r4 += w * p[4];
                r5 += w * p[5];
                r6 += w * p[6];
                r7 += w * p[7];
                r8 += w * p[8];
            }
            double* row = s[m];
            row[0] = r0, row[1] = r1, row[2] = r2, row[3] = r3, row[4] = r4;
            row[5] = r5, row[6] = r6, row[7] = r7, row[8] = r8;
        }
        if (symmetric)
            for (int m = 0; m < nslot; ++m)
                for (int n = m + 1; n < nslot; ++n) s[n][m] = s[m][n];
    }

private:
    int ng = 0;
    double wphi[9][9], psi_[9][9];  // by point, then node
};

// Gauss-point sum of w phi_n (1, x2, x3) per node.
struct NodeSum {
    double s[9][3];
    void clear(int nslot) {
        for (int n = 0; n < nslot; ++n) s[n][0] = s[n][1] = s[n][2] = 0.0;
    }
    void add(int nslot, const double* phi, double w, double x2, double x3) {
        for (int n = 0; n < nslot; ++n) {
            const double wp = w * phi[n];
            s[n][0] += wp;
            s[n][1] += wp * x2;
            s[n][2] += wp * x3;
        }
    }
};

// One term scale * K_ij (x) S of an n x n element matrix (S read
// transposed when asked).
struct SquareTerm {
    const PairSum* S;
    Pattern i, j;
    double scale = 1.0;
    bool transposed = false;
};

// out += the sum of the terms. A symmetric sum (every term's transpose is
// a term too, or the term is its own) is formed on and above the diagonal
// blocks and mirrored.
inline void add_terms(const Out& o, int nslot, const Patterns& pt, std::initializer_list<SquareTerm> terms,
                      bool symmetric = false) {
    const xs::idx s1 = o.s1;
    // Down each block column of out, so that the writes run down its columns.
    for (int n = 0; n < nslot; ++n)
        for (int m = 0; m < (symmetric ? n + 1 : nslot); ++m) {
            // The block in scalars, so that it stays in registers.
            double b00 = 0, b10 = 0, b20 = 0, b01 = 0, b11 = 0, b21 = 0, b02 = 0, b12 = 0, b22 = 0;
            for (const SquareTerm& t : terms) {
                const double v = t.scale * (t.transposed ? t.S->s[n][m] : t.S->s[m][n]);
                // In the order of K in memory, so that the compiler pairs
                // the products.
                const auto& K = pt.K[t.i][t.j];
                b00 += v * K[0][0];
                b01 += v * K[0][1];
                b02 += v * K[0][2];
                b10 += v * K[1][0];
                b11 += v * K[1][1];
                b12 += v * K[1][2];
                b20 += v * K[2][0];
                b21 += v * K[2][1];
                b22 += v * K[2][2];
            }
            // Block (m, n) of out += b, and block (n, m) += b^T; written
            // out, so that b stays in registers.
            const auto put = [&](int mb, int nb, double c00, double c10, double c20, double c01, double c11,
                                 double c21, double c02, double c12, double c22) {
                double* p0 = o.col(3 * nb) + 3 * mb * s1;
                double* p1 = o.col(3 * nb + 1) + 3 * mb * s1;
                double* p2 = o.col(3 * nb + 2) + 3 * mb * s1;
                p0[0] += c00, p0[s1] += c10, p0[2 * s1] += c20;
                p1[0] += c01, p1[s1] += c11, p1[2 * s1] += c21;
                p2[0] += c02, p2[s1] += c12, p2[2 * s1] += c22;
            };
            put(m, n, b00, b10, b20, b01, b11, b21, b02, b12, b22);
            if (symmetric && n != m) put(n, m, b00, b01, b02, b10, b11, b12, b20, b21, b22);
        }
}

// One term P_i^T d Gamma_eps (x) M of an n x 4 element matrix.
struct StrainTerm {
    const NodeSum* M;
    Pattern i;
};

inline void add_terms(const Out& o, int nslot, const Patterns& pt, std::initializer_list<StrainTerm> terms) {
    for (int n = 0; n < nslot; ++n)
        for (int c = 0; c < 3; ++c) {
            double row[4] = {};
            for (const StrainTerm& t : terms) {
                const double* m = t.M->s[n];
                const auto& L = pt.L[t.i];
                for (int j = 0; j < 4; ++j) row[j] += m[0] * L[0][c][j] + m[1] * L[1][c][j] + m[2] * L[2][c][j];
            }
            const xs::idx i = (3 * n + c) * o.s1;
            for (int j = 0; j < 4; ++j) o.col(j)[i] += row[j];
        }
}

// The element's rows of a warping field (n x 4), node by node: block m
// holds rows 3m..3m+2 as [component][column].
struct NodeRows {
    double w[9][12];
    void load(xs::Mat<const double> W, int nslot) {
        const double* p = W.data();
        const xs::idx s1 = W.stride(1), s2 = W.stride(2);
        for (int m = 0; m < nslot; ++m)
            for (int c = 0; c < 3; ++c)
                for (int j = 0; j < 4; ++j) w[m][4 * c + j] = p[(3 * m + c) * s1 + j * s2];
    }
    // The field's value at a point, sum over the nodes of phi_m times block
    // m, for the node scalars phi.
    void field(int nslot, const double* phi, double out[12]) const {
        // The sums stay in registers across the nodes.
        double s[12] = {};
        for (int m = 0; m < nslot; ++m) {
            const double f = phi[m];
#pragma GCC unroll 12
            for (int j = 0; j < 12; ++j) s[j] += f * w[m][j];
        }
        for (int j = 0; j < 12; ++j) out[j] = s[j];
    }
};

// y = d x for the first nout rows of the column-major 6 x 6 material d and
// a value x with its first nin rows (x and y 4 columns, stored row-major):
// the operators that reach the strain rows 1-3 only need no more of d.
template <int nout, int nin>
inline void times_d(const double* dd, const double* x, double* y) {
    for (int r = 0; r < nout; ++r)
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int c = 0; c < nin; ++c) s += dd[r + 6 * c] * x[4 * c + j];
            y[4 * r + j] = s;
        }
}

// x += k cross y, column by column, for 3 x 4 values.
inline void add_curl(const double* k, const double y[12], double x[12]) {
    for (int j = 0; j < 4; ++j) {
        x[j] += k[1] * y[8 + j] - k[2] * y[4 + j];
        x[4 + j] += k[2] * y[j] - k[0] * y[8 + j];
        x[8 + j] += k[0] * y[4 + j] - k[1] * y[j];
    }
}

// acc += w x^T y for 3 x 4 values.
inline void add_inner(double w, const double x[12], const double y[12], xs::Fixed<double, 4, 4>& acc) {
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            acc.v[i + 4 * j] += w * (x[i] * y[j] + x[4 + i] * y[4 + j] + x[8 + i] * y[8 + j]);
}

// A curvature centre inside the section (or a reversed normal) would weight
// the integrals negatively; NaN is refused too. Writes the message.
inline bool metric_factor_refused(double g, int ielem, xs::Text errmsg) {
    if (g > 0.0) return false;
    xs::assign_numbered(errmsg, "The metric factor of element", ielem,
                        " is not positive: check the initial curvatures and the oblique parameters");
    return true;
}

}  // namespace elementlib::kernel
