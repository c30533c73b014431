// The three warping solvers on a singular stiffness whose kernel is spanned
// by the kernel modes psi_cl.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "TavoCalc.hpp"
#include "fem.hpp"
#include "skyline_test.hpp"
#include "text.hpp"

namespace {

using xstest::Skyline;

// One singular problem shared by the tests. k keeps the matrix as assembled for checking
// residuals, and f holds its factors for the solvers. fixed lists 1-based dofs, and the n x 4
// arrays are stored by columns.
struct Section {
    int n = 0;
    Skyline k, f;  // assembled, factored
    std::array<int, 4> fixed{};
    std::vector<double> psi, dc;  // n x 4
    std::array<double, 16> dctpsi{};
};

// Built on first use and then shared read-only, so the tests can run in any order.
const Section& section() {
    static const Section s = [] {
        Section s;
        const xstest::Mesh9 mesh = xstest::q9_grid(4, 3, 31);
        s.k = xstest::assemble_singular(mesh, 13);
        s.n = s.k.n;
        // The factorization works in place, so it gets a copy; residual still needs the unfactored
        // k.
        s.f = s.k;
        char buf[300];
        xs::Text m(buf);
        m.blank();
        // Besides the factors this yields the four fixed dofs, which each solver call must receive
        // together with those factors.
        finiteelement::factorization(s.n, s.f.skyline(), s.f.diagonal(), s.f.values(),
                                     xs::Vec<int>(s.fixed.data(), 4), m);
        EXPECT_TRUE(m.is_blank());
        s.psi = xstest::kernel_modes(mesh);
        // A constraint matrix like the assembled one, the modes weighted by a
        // positive share of the section at each dof, but disturbed so that
        // dc^T psi_cl is not symmetric.
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> w(0.5, 1.5), u(-0.2, 0.2);
        s.dc = s.psi;
        for (int i = 0; i < s.n; ++i) {
            // One weight per dof, shared by the four modes. Weights alone would leave dc^T psi
            // symmetric; the separate disturbance of each entry is what breaks that, so a solver
            // that mixes up the matrix and its transpose is caught.
            const double wi = w(rng);
            for (int a = 0; a < 4; ++a)
                s.dc[static_cast<std::size_t>(i + s.n * a)] =
                    wi * s.dc[static_cast<std::size_t>(i + s.n * a)] + u(rng);
        }
        std::array<double, 16> g{};
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                for (int i = 0; i < s.n; ++i)
                    g[static_cast<std::size_t>(a + 4 * b)] +=
                        s.dc[static_cast<std::size_t>(i + s.n * a)] *
                        s.psi[static_cast<std::size_t>(i + s.n * b)];
        // Despite its name, dctpsi holds the inverse of dc^T psi, the form in which the solvers
        // take it.
        s.dctpsi = xstest::inverse4(g);
        return s;
    }();
    return s;
}

// A view on v's storage, so v must outlive the call it is passed to.
xs::Mat<const double> n4(const Section& s, const std::vector<double>& v) {
    return xs::Mat<const double>(v.data(), s.n, 4);
}

enum class Solver { classical, general };

std::vector<double> solve(Solver which, const std::vector<double>& rhs) {
    const Section& s = section();
    // Filled with -1 so that an entry the solver fails to write shows up, notably where zeros are
    // expected.
    std::vector<double> sol(static_cast<std::size_t>(4 * s.n), -1.0);
    const xs::Mat<const double> dctpsi(s.dctpsi.data(), 4, 4);
    const auto f =
        which == Solver::classical ? tavocalc::warpingsolverclassical : tavocalc::warpingsolver;
    f(n4(s, s.dc), dctpsi, n4(s, s.psi), n4(s, rhs), s.f.values(),
      xs::Mat<double>(sol.data(), s.n, 4), 4, xs::Vec<const int>(s.fixed.data(), 4), s.n,
      s.f.skyline(), s.f.diagonal());
    return sol;
}

// The single-column counterpart of solve: one load of length n in, one solution of length n out.
std::vector<double> thermal(const std::vector<double>& rhs) {
    const Section& s = section();
    std::vector<double> sol(static_cast<std::size_t>(s.n), -1.0);
    tavocalc::warpingsolverthermal(
        n4(s, s.dc), xs::Mat<const double>(s.dctpsi.data(), 4, 4), n4(s, s.psi),
        xs::Vec<const double>(rhs.data(), s.n), s.f.values(), xs::Vec<double>(sol.data(), s.n), 4,
        xs::Vec<const int>(s.fixed.data(), 4), s.n, s.f.skyline(), s.f.diagonal());
    return sol;
}

std::vector<double> random_load(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> r(static_cast<std::size_t>(4 * section().n));
    for (double& v : r) v = u(rng);
    return r;
}

// m^T x for n x 4 matrices: 4 x 4.
std::array<double, 16> transposed_product(const std::vector<double>& m,
                                          const std::vector<double>& x, int n) {
    std::array<double, 16> t{};
    for (int a = 0; a < 4; ++a)
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < n; ++i)
                t[static_cast<std::size_t>(a + 4 * c)] +=
                    m[static_cast<std::size_t>(i + n * a)] * x[static_cast<std::size_t>(i + n * c)];
    return t;
}

// Largest |K v - s| over all rows and columns, relative to |K| |v|.
double residual(const std::vector<double>& v, const std::vector<double>& s) {
    const Section& sec = section();
    const int n = sec.n;
    // Multiplies by the dense, unfactored matrix, so the check does not depend on the factors. The
    // scale is the largest row sum of |K| |v|, the size of the terms that cancel; v must not be
    // zero.
    const std::vector<double> a = xstest::dense(sec.k);
    double worst = 0.0, size = 0.0;
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < n; ++i) {
            double r = 0.0, m = 0.0;
            for (int j = 0; j < n; ++j) {
                const double t =
                    a[static_cast<std::size_t>(i + n * j)] * v[static_cast<std::size_t>(j + n * c)];
                r += t;
                m += std::fabs(t);
            }
            worst = std::max(worst, std::fabs(r - s[static_cast<std::size_t>(i + n * c)]));
            size = std::max(size, m);
        }
    return worst / size;
}

// Largest |dc^T v| relative to |dc| |v|.
double constraint_defect(const std::vector<double>& v) {
    const Section& s = section();
    const std::array<double, 16> t = transposed_product(s.dc, v, s.n);
    double dmax = 0.0, vmax = 0.0, tmax = 0.0;
    for (double x : s.dc) dmax = std::max(dmax, std::fabs(x));
    for (double x : v) vmax = std::max(vmax, std::fabs(x));
    for (double x : t) tmax = std::max(tmax, std::fabs(x));
    // Each entry of dc^T v is a sum of n products no larger than dmax * vmax, so this ratio stays
    // at or below about 1 and measures how well the terms cancel.
    return tmax / (dmax * vmax * s.n);
}

TEST(WarpingSolvers, ClassicalSolvesACompatibleLoadOffTheKernel) {
    const Section& s = section();
    // rhs with no work on the kernel modes: rhs - psi (psi^T psi)^-1 psi^T rhs.
    std::vector<double> rhs = random_load(3);
    const std::array<double, 16> pp = xstest::inverse4(transposed_product(s.psi, s.psi, s.n));
    // Both products must be taken before the loop, which changes rhs in place while it still needs
    // the original projections.
    const std::array<double, 16> pr = transposed_product(s.psi, rhs, s.n);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < s.n; ++i)
            for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 4; ++b)
                    rhs[static_cast<std::size_t>(i + s.n * c)] -=
                        s.psi[static_cast<std::size_t>(i + s.n * a)] *
                        pp[static_cast<std::size_t>(a + 4 * b)] *
                        pr[static_cast<std::size_t>(b + 4 * c)];
    const std::vector<double> v = solve(Solver::classical, rhs);
    // The classical solver returns the solution of K v = -rhs. Of the solutions, which differ by
    // kernel modes, it picks the one with dc^T v = 0, as the second check confirms.
    std::vector<double> minus = rhs;
    for (double& x : minus) x = -x;
    EXPECT_LE(residual(v, minus), 1e-11);
    EXPECT_LE(constraint_defect(v), 1e-14);
}

TEST(WarpingSolvers, GeneralSolverMakesAnyLoadCompatible) {
    const Section& s = section();
    const std::vector<double> rhs = random_load(4);
    // S = dc dctpsi^T psi^T rhs - rhs.
    const std::array<double, 16> t = transposed_product(s.psi, rhs, s.n);
    // u = dctpsi^T psi^T rhs; the index b + 4 * a reads the transpose. As dctpsi is the inverse of
    // dc^T psi, psi^T dc u gives back psi^T rhs, so psi^T S = 0 and the load does no work on the
    // kernel.
    std::array<double, 16> u{};
    for (int a = 0; a < 4; ++a)
        for (int c = 0; c < 4; ++c)
            for (int b = 0; b < 4; ++b)
                u[static_cast<std::size_t>(a + 4 * c)] +=
                    s.dctpsi[static_cast<std::size_t>(b + 4 * a)] *
                    t[static_cast<std::size_t>(b + 4 * c)];
    std::vector<double> load(rhs.size());
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < s.n; ++i) {
            double x = -rhs[static_cast<std::size_t>(i + s.n * c)];
            for (int a = 0; a < 4; ++a)
                x += s.dc[static_cast<std::size_t>(i + s.n * a)] *
                     u[static_cast<std::size_t>(a + 4 * c)];
            load[static_cast<std::size_t>(i + s.n * c)] = x;
        }
    // The raw rhs goes in, not load: the solver has to make the correction itself, and the
    // residual is then taken against the load worked out above.
    const std::vector<double> v = solve(Solver::general, rhs);
    EXPECT_LE(residual(v, load), 1e-11);
    EXPECT_LE(constraint_defect(v), 1e-14);
}

TEST(WarpingSolvers, ClassicalIsMinusThermalColumnByColumn) {
    const Section& s = section();
    const std::vector<double> rhs = random_load(5);
    const std::vector<double> v = solve(Solver::classical, rhs);
    for (int c = 0; c < 4; ++c) {
        const std::vector<double> col(rhs.begin() + s.n * c, rhs.begin() + s.n * (c + 1));
        const std::vector<double> t = thermal(col);
        // Exact equality, not a tolerance: both solvers must do the same arithmetic on a column,
        // with just the sign reversed, and the columns must not influence each other.
        for (int i = 0; i < s.n; ++i)
            ASSERT_EQ(v[static_cast<std::size_t>(i + s.n * c)], -t[static_cast<std::size_t>(i)])
                << c << " " << i;
    }
}

TEST(WarpingSolvers, LoadOnlyAtTheFixedDofsGivesNoWarping) {
    const Section& s = section();
    std::vector<double> rhs(static_cast<std::size_t>(4 * s.n), 0.0);
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
            rhs[static_cast<std::size_t>(s.fixed[static_cast<std::size_t>(k)] - 1 + s.n * c)] =
                1.0 + c + 10.0 * k;
    // The zeros must be exact: loads at the fixed dofs have to be dropped before the solution, not
    // merely damped by it.
    for (double x : solve(Solver::classical, rhs)) ASSERT_EQ(x, 0.0);
    const std::vector<double> col(rhs.begin(), rhs.begin() + s.n);
    for (double x : thermal(col)) ASSERT_EQ(x, 0.0);
}

}  // namespace
