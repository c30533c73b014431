// Beam strain measures from the sectional loads: the flexibility times the
// loads, and for the Timoshenko model the derivatives along the beam from
// the equilibrium relation F' = -K F - f differentiated three times.
#include "recovery.hpp"

namespace recoverylib {

namespace {

using M6 = xs::Fixed<double, 6, 6>;
using V6 = xs::Fixed<double, 6>;

// skew(x) into rows r0+1..r0+3, columns c0+1..c0+3, times f.
void put_skew(M6& m, int r0, int c0, double x1, double x2, double x3, double f) {
    // Six entries are written and the block's diagonal is left alone, so m must already hold zeros
    // there.
    m(r0 + 1, c0 + 2) = -f * x3;
    m(r0 + 1, c0 + 3) = f * x2;
    m(r0 + 2, c0 + 1) = f * x3;
    m(r0 + 2, c0 + 3) = -f * x1;
    m(r0 + 3, c0 + 1) = -f * x2;
    m(r0 + 3, c0 + 2) = f * x1;
}

// f times the block matrix of the equilibrium relation: skew(b) on the
// diagonal blocks, skew(a) below.
M6 eq_matrix(const double a[3], const double b[3], double f = 1.0) {
    // Rows and columns 1 to 3 belong to the forces, 4 to 6 to the moments. The upper right block
    // stays zero because the force derivative does not depend on the moments. With a = (1, 0, 0),
    // b = 0 and f = 1 the entries are m(5,3) = -1 and m(6,2) = 1, so F' = -m F gives M2' = F3 and
    // M3' = -F2.
    M6 m;
    put_skew(m, 0, 0, b[0], b[1], b[2], f);
    put_skew(m, 3, 3, b[0], b[1], b[2], f);
    put_skew(m, 3, 0, a[0], a[1], a[2], f);
    return m;
}

V6 times(Mat<const double> S, const V6& x) {
    // The products are summed into y, which therefore has to start at zero.
    V6 y;
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) y(i) += S(i, j) * x(j);
    return y;
}

}  // namespace

void recovmatrix(Vec<const double> v, Mat<double> R) {
    const double a[3] = {v(1), v(2), v(3)}, b[3] = {v(4), v(5), v(6)};
    // The factor -1 turns the K of F' = -K F - f into the R of F' = R F - f.
    const M6 m = eq_matrix(a, b, -1.0);
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) R(i, j) = m(i, j);
}

void recoverypreprocessing(int recover_flag, int timoshenko_flag, int /*curve_flag*/,
                           int /*oblique_flag*/, int vlasov_flag, Vec<const double> curvature,
                           Vec<const double> /*beam_disp*/, Mat<double> rotation,
                           Vec<double> strain, Vec<double> strain_d1, Vec<double> strain_d2,
                           Vec<double> strain_d3, Vec<const double> load,
                           Vec<const double> load_dist, Vec<const double> load_dist_d1,
                           Vec<const double> load_dist_d2, Vec<const double> load_dist_d3,
                           Mat<const double> flex_classical, Mat<const double> flex_timoshenko,
                           int thermal_flag, Vec<const double> thermal_strain) {
    // This return comes before any write, so strain, its derivatives and rotation keep the
    // caller's values.
    if (vlasov_flag == 1) return;
    const bool thermal = thermal_flag == 3;

    // The classical flexibility is 4 x 4 and takes F1, M1, M2, M3; the shear forces load(2) and
    // load(3) have no place in it.
    const double F4[4] = {load(1), load(4), load(5), load(6)};
    for (int i = 1; i <= 4; ++i) {
        double s = 0.0;
        for (int j = 1; j <= 4; ++j) s += flex_classical(i, j) * F4[j - 1];
        // In the Timoshenko branch these values are overwritten below, so the thermal strain has
        // to be added there again.
        strain(i) = thermal ? s + thermal_strain(i) : s;
    }
    if (timoshenko_flag != 1) return;

    const double k1 = curvature(1), k2 = curvature(2), k3 = curvature(3);
    const Vec<const double> f[4] = {load_dist, load_dist_d1, load_dist_d2, load_dist_d3};
    const bool linear = recover_flag == 2;
    // Row n holds the Leibniz coefficients of the n-th derivative of the product K F.
    static constexpr double binomial[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};

    // F[n] and g[n] are the n-th derivatives of the loads and of the six beam strains. Five are
    // needed because the third derivative of the measures uses g[4].
    V6 F[5], g[5];
    M6 K[4];
    for (int i = 1; i <= 6; ++i) F[0](i) = load(i);
    g[0] = times(flex_timoshenko, F[0]);
    // In the linear case K depends on the initial curvature alone, and K[1] to K[3] stay zero.
    // Otherwise the beam strains g[0] are added to the unit tangent and the curvature, which makes
    // K vary along the beam.
    if (linear) {
        const double a[3] = {1.0, 0.0, 0.0}, b[3] = {k1, k2, k3};
        K[0] = eq_matrix(a, b);
    } else {
        const double a[3] = {1.0 + g[0](1), g[0](2), g[0](3)};
        const double b[3] = {k1 + g[0](4), k2 + g[0](5), k3 + g[0](6)};
        K[0] = eq_matrix(a, b);
    }
    // The order matters: F[n+1] needs K[0] to K[n], and K[n+1] needs the g[n+1] found from F[n+1].
    // For n = 2 the step is F''' = -(K F'' + 2 K' F' + K'' F) - f''.
    for (int n = 0; n <= 3; ++n) {
        V6& next = F[n + 1];
        for (int j = 0; j <= n; ++j) {
            const double c = binomial[n][j];
            for (int col = 1; col <= 6; ++col) {
                const double x = c * F[n - j](col);
                for (int i = 1; i <= 6; ++i) next(i) -= K[j](i, col) * x;
            }
        }
        for (int i = 1; i <= 6; ++i) next(i) -= f[n](i);
        g[n + 1] = times(flex_timoshenko, next);
        // The constant 1 and the curvatures drop out on differentiation, so later K hold strain
        // derivatives alone. The bound keeps the index inside K.
        if (n + 1 <= 3 && !linear) {
            const double a[3] = {g[n + 1](1), g[n + 1](2), g[n + 1](3)};
            const double b[3] = {g[n + 1](4), g[n + 1](5), g[n + 1](6)};
            K[n + 1] = eq_matrix(a, b);
        }
    }

    const Vec<double> out[4] = {strain, strain_d1, strain_d2, strain_d3};
    for (int n = 0; n <= 3; ++n) {
        const V6& gn = g[n];
        // The shear strains g(2) and g(3) are folded into the twist and the two bendings, partly
        // through their next derivative, hence g[n + 1].
        const double an = gn(2), bn = gn(3), an1 = g[n + 1](2), bn1 = g[n + 1](3);
        out[n](1) = gn(1);
        out[n](2) = gn(4) + (k2 * an + k3 * bn);
        out[n](3) = gn(5) + (-bn1 - k1 * an);
        out[n](4) = gn(6) + (an1 - k1 * bn);
    }
    // A free heated bar must come out stress-free in this model too.
    if (thermal)
        for (int i = 1; i <= 4; ++i) strain(i) += thermal_strain(i);

    // Turns the rotation by the two shear strains, to first order: its first row gains a0 times
    // the second and b0 times the third.
    if (recover_flag == 1) {
        const double a0 = g[0](2), b0 = g[0](3);
        const double M[3][3] = {{1.0, a0, b0}, {-a0, 1.0, 0.0}, {-b0, 0.0, 1.0}};
        // The product goes to C first because an entry needs the old values of three rows of
        // rotation.
        xs::Fixed<double, 3, 3> C;
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i)
                C(i, j) = M[i - 1][0] * rotation(1, j) + M[i - 1][1] * rotation(2, j) +
                          M[i - 1][2] * rotation(3, j);
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) rotation(i, j) = C(i, j);
    }
}

}  // namespace recoverylib
