// The three warping solvers. Each forms a start load, clears it at the four
// dofs that the factorization fixed, solves with the skyline factors and
// removes the rigid-body modes: sol - psi_cl*(dctpsi*(dc^T*sol)). Products
// go column by column through 4-vectors, never through an nsize x nsize
// matrix.

#include <array>
#include <cstdint>

#include "TavoCalc.hpp"
#include "fem.hpp"

namespace tavocalc {

namespace {

using xs::idx;

// t = m^T x for an n x 4 matrix m.
std::array<double, 4> transposed_times(Mat<const double> m, Vec<const double> x, idx n) {
    double t1 = 0.0, t2 = 0.0, t3 = 0.0, t4 = 0.0;
    for (idx i = 1; i <= n; ++i) {
        const double v = x(i);
        t1 += m(i, 1) * v;
        t2 += m(i, 2) * v;
        t3 += m(i, 3) * v;
        t4 += m(i, 4) * v;
    }
    return {t1, t2, t3, t4};
}

// Row i of m times u.
inline double row_times(Mat<const double> m, idx i, const std::array<double, 4>& u) {
    return m(i, 1) * u[0] + m(i, 2) * u[1] + m(i, 3) * u[2] + m(i, 4) * u[3];
}

// Clears the fixed rows, solves every column, then projects each column off
// the kernel modes.
void solve_and_project(Mat<const double> dc, Mat<const double> dctpsi, Mat<const double> psi_cl,
                       Vec<const double> e, Mat<double> sol, int nfix,
                       Vec<const int> constraint_dof, int nsize, Vec<const int> skyline,
                       Vec<const std::int64_t> diagonal) {
    const idx n = nsize;
    const idx m = sol.extent(2);
    for (int i = 1; i <= nfix; ++i) {
        const idx r = constraint_dof(i);
        for (idx c = 1; c <= m; ++c) sol(r, c) = 0.0;
    }
    finiteelement::backsubscolumns(nsize, skyline, diagonal, sol, e);
    for (idx c = 1; c <= m; ++c) {
        const Vec<double> x = sol.col(c);
        const std::array<double, 4> t = transposed_times(dc, x, n);
        std::array<double, 4> u;
        for (idx a = 1; a <= 4; ++a)
            u[a - 1] = dctpsi(a, 1) * t[0] + dctpsi(a, 2) * t[1] + dctpsi(a, 3) * t[2] +
                       dctpsi(a, 4) * t[3];
        for (idx i = 1; i <= n; ++i) x(i) -= row_times(psi_cl, i, u);
    }
}

}  // namespace

void warpingsolverclassical(Mat<const double> dc, Mat<const double> dctpsi,
                            Mat<const double> psi_cl, Mat<const double> rhs, Vec<const double> e,
                            Mat<double> sol, int nfix, Vec<const int> constraint_dof, int nsize,
                            Vec<const int> skyline, Vec<const std::int64_t> diagonal) {
    const idx m = sol.extent(2);
    for (idx c = 1; c <= m; ++c)
        for (idx i = 1; i <= nsize; ++i) sol(i, c) = -rhs(i, c);
    solve_and_project(dc, dctpsi, psi_cl, e, sol, nfix, constraint_dof, nsize, skyline, diagonal);
}

void warpingsolverthermal(Mat<const double> dc, Mat<const double> dctpsi, Mat<const double> psi_cl,
                          Vec<const double> rhs, Vec<const double> e, Vec<double> sol, int nfix,
                          Vec<const int> constraint_dof, int nsize, Vec<const int> skyline,
                          Vec<const std::int64_t> diagonal) {
    for (idx i = 1; i <= nsize; ++i) sol(i) = rhs(i);
    const idx s = sol.stride(1);
    const Mat<double> one(sol.data(), std::array<idx, 2>{nsize, 1},
                          std::array<idx, 2>{s, nsize * s});
    solve_and_project(dc, dctpsi, psi_cl, e, one, nfix, constraint_dof, nsize, skyline, diagonal);
}

void warpingsolver(Mat<const double> dc, Mat<const double> dctpsi, Mat<const double> psi_cl,
                   Mat<const double> rhs, Vec<const double> e, Mat<double> sol, int nfix,
                   Vec<const int> constraint_dof, int nsize, Vec<const int> skyline,
                   Vec<const std::int64_t> diagonal) {
    // S = dc*(dctpsi^T*(psi_cl^T*rhs)) - rhs: psi_cl^T*S = 0, so the load
    // does no work on the rigid-body modes.
    const idx m = sol.extent(2);
    for (idx c = 1; c <= m; ++c) {
        const std::array<double, 4> t = transposed_times(psi_cl, rhs.col(c), nsize);
        std::array<double, 4> u;
        for (idx a = 1; a <= 4; ++a)
            u[a - 1] = dctpsi(1, a) * t[0] + dctpsi(2, a) * t[1] + dctpsi(3, a) * t[2] +
                       dctpsi(4, a) * t[3];
        for (idx i = 1; i <= nsize; ++i) sol(i, c) = row_times(dc, i, u) - rhs(i, c);
    }
    solve_and_project(dc, dctpsi, psi_cl, e, sol, nfix, constraint_dof, nsize, skyline, diagonal);
}

}  // namespace tavocalc
