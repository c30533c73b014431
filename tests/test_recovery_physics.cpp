// The three-dimensional recovery against elasticity nobody here wrote: the
// uniform, linear and torsional stress fields of homogeneous bars, the
// equilibrium of the recovered stresses with the loads for any layup, the
// invariance of the stress power under the change to material axes, rigid
// motions and free thermal expansion; and the row layout per element shape
// with the failures of a distorted element.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TavoCalc.hpp"
#include "fem.hpp"
#include "meshes.hpp"
#include "recovery_call.hpp"
#include "shared_state.hpp"

using namespace xstest;

namespace {

const double pi = std::acos(-1.0);

// Column groups of a result row (gp_result and nod_result; elem_result has
// no coordinates, so its groups start two columns earlier).
constexpr int eps_col = 3, sig_col = 9, eps_m_col = 15, sig_m_col = 21;
// tensor6 positions: 11, 12, 13, 22, 23, 33
constexpr int c11 = 0, c12 = 1, c13 = 2, c22 = 3, c23 = 4, c33 = 5;

void expect_clean() {
    EXPECT_TRUE(allocated_shared_arrays().empty()) << ::testing::PrintToString(allocated_shared_arrays());
}

// The sums of sigma dA over the Gauss-point rows, dA given per row: the
// loads F1, M1, M2, M3 of a classical recovery, to solver rounding.
void expect_rows_carry_the_loads(const RecoveryCall& r, const std::vector<double>& dA) {
    ASSERT_EQ(static_cast<int>(dA.size()), r.ngp_out);
    double F1 = 0, M1 = 0, M2 = 0, M3 = 0, scale = 0;
    for (int i = 1; i <= r.ngp_out; ++i) {
        const double x2 = r.gp(i, 1), x3 = r.gp(i, 2), w = dA[static_cast<std::size_t>(i - 1)];
        const double s11 = r.gp(i, sig_col + c11), s12 = r.gp(i, sig_col + c12), s13 = r.gp(i, sig_col + c13);
        F1 += s11 * w;
        M2 += x3 * s11 * w;
        M3 += -x2 * s11 * w;
        M1 += (x2 * s13 - x3 * s12) * w;
        scale += (std::abs(s11) + std::abs(s12) + std::abs(s13)) * w;
    }
    const double tol = 1e-10 * scale;
    EXPECT_NEAR(F1, r.load[0], tol);
    EXPECT_NEAR(M1, r.load[3], tol);
    EXPECT_NEAR(M2, r.load[4], tol);
    EXPECT_NEAR(M3, r.load[5], tol);
}

double max_abs_row_group(const RecoveryCall& r, int rows, bool nodes, int col0, int skip = -1) {
    double v = 0;
    for (int i = 1; i <= rows; ++i)
        for (int k = 0; k < 6; ++k)
            if (k != skip) v = std::max(v, std::abs(nodes ? r.nod(i, col0 + k) : r.gp(i, col0 + k)));
    return v;
}

}  // namespace

// A uniform axial strain is exact on every element: e11 = F/EA, the
// lateral strains -nu e11, s11 = F/A and nothing else, at every Gauss point,
// node and element average; an isotropic material has the same columns in
// its material axes even when the element carries angles.
TEST(RecoveryFields, AxialForceGivesTheUniformStressOnEveryElementType) {
    const double E = 70.0, nu = 0.3, b = 0.6, h = 0.25, F = 3.0;
    const double A = b * h, e11 = F / (E * A), s11 = F / A;
    for (Elem t : {Elem::Q4, Elem::Q8, Elem::Q9, Elem::T3, Elem::T6, Elem::Mixed}) {
        SCOPED_TRACE(static_cast<int>(t));
        const Mesh m = rectangle(b, h, 3, 2, t);
        Analysed a(m, [&](EntryCall& c) {
            c.add_isotropic(E, nu);
            for (double& x : c.elem_angle) x = 35.0;
        });
        a.r.load = {F, 0, 0, 0, 0, 0};
        ASSERT_EQ(a.r.run(), "");
        const double want_e[6] = {e11, 0, 0, -nu * e11, 0, -nu * e11};
        const double want_s[6] = {s11, 0, 0, 0, 0, 0};
        for (int pass = 0; pass < 2; ++pass) {
            const bool nodes = pass == 1;
            const int rows = nodes ? a.r.nnod_out : a.r.ngp_out;
            ASSERT_GT(rows, 0);
            for (int i = 1; i <= rows; ++i)
                for (int k = 0; k < 6; ++k) {
                    const double ev = nodes ? a.r.nod(i, eps_col + k) : a.r.gp(i, eps_col + k);
                    const double sv = nodes ? a.r.nod(i, sig_col + k) : a.r.gp(i, sig_col + k);
                    EXPECT_NEAR(ev, want_e[k], 1e-10 * e11) << (nodes ? "node row " : "gp row ") << i << " strain " << k;
                    EXPECT_NEAR(sv, want_s[k], 1e-10 * s11) << (nodes ? "node row " : "gp row ") << i << " stress " << k;
                    for (int g = 0; g < 12; ++g) {
                        const double sec = nodes ? a.r.nod(i, eps_col + g) : a.r.gp(i, eps_col + g);
                        const double mat = nodes ? a.r.nod(i, eps_m_col + g) : a.r.gp(i, eps_m_col + g);
                        ASSERT_EQ(sec, mat);
                    }
                }
        }
        for (int e = 1; e <= m.nelem; ++e) {
            EXPECT_NEAR(a.r.el(e, 1), e11, 1e-10 * e11);
            EXPECT_NEAR(a.r.el(e, 7), s11, 1e-10 * s11);
        }
        expect_clean();
    }
}

// Bending of a rectangle: the linear s11 = M2 x3 / I22 - M3 x2 / I33 is
// exact on quadratic elements; the extrapolated node values equal it at the
// nodes, so the rows of one node from neighbouring elements agree.
TEST(RecoveryFields, BendingGivesTheLinearStressAtGaussPointsAndNodes) {
    const double E = 70.0, nu = 0.3, b = 0.6, h = 0.25, M2 = 0.7, M3 = -0.4;
    const double I22 = b * h * h * h / 12, I33 = h * b * b * b / 12;
    const double smax = std::abs(M2) * h / 2 / I22 + std::abs(M3) * b / 2 / I33;
    for (Elem t : {Elem::Q8, Elem::Q9, Elem::T6, Elem::Mixed}) {
        SCOPED_TRACE(static_cast<int>(t));
        const Mesh m = rectangle(b, h, 4, 3, t);
        Analysed a(m, E, nu);
        a.r.load = {0, 0, 0, 0, M2, M3};
        ASSERT_EQ(a.r.run(), "");
        auto want = [&](double x2, double x3) { return M2 * x3 / I22 - M3 * x2 / I33; };
        for (int i = 1; i <= a.r.ngp_out; ++i) {
            EXPECT_NEAR(a.r.gp(i, sig_col + c11), want(a.r.gp(i, 1), a.r.gp(i, 2)), 1e-9 * smax) << "gp row " << i;
            for (int k : {c12, c13, c22, c23, c33}) EXPECT_NEAR(a.r.gp(i, sig_col + k), 0.0, 1e-9 * smax);
        }
        std::map<int, std::vector<int>> rows_of;
        for (int i = 1; i <= a.r.nnod_out; ++i) {
            const int n = a.r.nod_id[static_cast<std::size_t>(i - 1)];
            EXPECT_EQ(a.r.nod(i, 1), m.x2(n));
            EXPECT_EQ(a.r.nod(i, 2), m.x3(n));
            EXPECT_NEAR(a.r.nod(i, sig_col + c11), want(m.x2(n), m.x3(n)), 1e-9 * smax) << "node " << n;
            rows_of[n].push_back(i);
        }
        int shared = 0;
        for (const auto& [n, rows] : rows_of) {
            shared += rows.size() > 1;
            for (int i : rows)
                for (int k = 0; k < 24; ++k)
                    EXPECT_NEAR(a.r.nod(i, 3 + k), a.r.nod(rows[0], 3 + k), 1e-9 * smax);
        }
        EXPECT_GT(shared, 10);
    }
}

// Torque on a circle and a tube: the shear stress is T r / J along the
// circumference, with no radial part, converging under refinement.
TEST(RecoveryFields, TorqueOnCircleAndTubeGivesTheTangentialShearTrOverJ) {
    const double E = 3.0, nu = 0.2, R = 0.8, Ri = 0.5, T = 0.9;
    for (bool hollow : {false, true}) {
        SCOPED_TRACE(hollow ? "tube" : "circle");
        const double J = pi * (std::pow(R, 4) - (hollow ? std::pow(Ri, 4) : 0.0)) / 2;
        const double tmax = T * R / J;
        std::vector<double> err;
        for (int n : {2, 4, 8}) {
            Analysed a(hollow ? tube(Ri, R, n / 2, 6 * n) : circle(R, n), E, nu);
            a.r.load = {0, 0, 0, T, 0, 0};
            ASSERT_EQ(a.r.run(), "");
            double e = 0;
            for (int i = 1; i <= a.r.ngp_out; ++i) {
                const double x2 = a.r.gp(i, 1), x3 = a.r.gp(i, 2), r = std::hypot(x2, x3);
                const double s12 = a.r.gp(i, sig_col + c12), s13 = a.r.gp(i, sig_col + c13);
                const double tangential = (x2 * s13 - x3 * s12) / r, radial = (x2 * s12 + x3 * s13) / r;
                e = std::max({e, std::abs(tangential - T * r / J), std::abs(radial)});
            }
            err.push_back(e / tmax);
        }
        // Gauss points of quadratic elements: better than the h^2 of the
        // stress elsewhere.
        EXPECT_GT(err[0] / err[1], 12.0);
        EXPECT_GT(err[1] / err[2], 12.0);
        EXPECT_LT(err.back(), 1e-5);
    }
}

// Torque on a square of side a: the largest shear, at the middle of the
// sides, is T / (k a^3), k = 0.208 from the series of the exact solution;
// the extrapolated node values converge to it.
TEST(RecoveryFields, TorqueOnASquareGivesItsPeakShearAtTheMidSides) {
    const double a = 0.4, T = 1.3;
    double sum_t = 0, sum_j = 0;
    for (int n = 1; n <= 15; n += 2) {
        sum_t += 1 / (n * n * std::cosh(n * pi / 2));
        sum_j += std::tanh(n * pi / 2) / std::pow(n, 5);
    }
    const double beta = (1 - 192 / std::pow(pi, 5) * sum_j) / 3;
    const double k = beta / (1 - 8 / (pi * pi) * sum_t);
    ASSERT_NEAR(k, 0.208, 5e-4);
    std::vector<double> err;
    for (int n : {6, 12, 24}) {
        Analysed s(rectangle(a, a, n, n, Elem::Q9), 3.0, 0.25);
        s.r.load = {0, 0, 0, T, 0, 0};
        ASSERT_EQ(s.r.run(), "");
        double tmax = 0, at2 = 0, at3 = 0;
        for (int i = 1; i <= s.r.nnod_out; ++i) {
            const double t = std::hypot(s.r.nod(i, sig_col + c12), s.r.nod(i, sig_col + c13));
            if (t > tmax) {
                tmax = t;
                at2 = s.r.nod(i, 1);
                at3 = s.r.nod(i, 2);
            }
        }
        err.push_back(std::abs(tmax / (T / (k * a * a * a)) - 1));
        EXPECT_NEAR(std::min(std::abs(at2), std::abs(at3)), 0.0, 1e-12);
        EXPECT_NEAR(std::max(std::abs(at2), std::abs(at3)), a / 2, 1e-12);
    }
    EXPECT_GT(err[0] / err[1], 3.5);
    EXPECT_GT(err[1] / err[2], 3.5);
    EXPECT_LT(err.back(), 1e-3);
}

namespace {

const std::array<double, 9> ply = {140.0, 10.0, 10.0, 5.0, 5.0, 3.5, 0.3, 0.3, 0.45};
const std::array<double, 21> aniso = {50, 8, 7, 1.5, 0.8, 1.1, 40, 6, 0.4, 1.2, 0.7, 35, 0.9,
                                      0.3, 1.0, 9, 0.5, 0.6, 10, 0.4, 11};

// A layup that couples everything: an anisotropic core, a ply at an angle
// (single-angle form) in the upper cells and, in layer mode elsewhere, the
// per-node angle form in the right-hand cells.
void mixed_layup(EntryCall& c, const Mesh& m) {
    c.ncol = 10;
    c.elem_angle.assign(static_cast<std::size_t>(m.nelem) * 10, 0.0);
    c.add_anisotropic(aniso, 1.3);
    c.add_orthotropic(ply, 1.6);
    const auto ne = static_cast<std::size_t>(m.nelem);
    for (int e = 1; e <= m.nelem; ++e) {
        double x2 = 0, x3 = 0;
        for (int q = 1; q <= 3; ++q) {
            x2 += m.x2(m.slot(e, q)) / 3;
            x3 += m.x3(m.slot(e, q)) / 3;
        }
        const auto k = static_cast<std::size_t>(e - 1);
        if (x3 > 0.02) {
            c.elem_id[k] = 2;
            c.elem_angle[k] = 30.0;
            c.elem_angle[k + ne] = -20.0;
            c.elem_angle[k + 2 * ne] = 540.0;
        } else if (x2 > 0.1) {
            c.elem_id[k] = 2;
            c.elem_angle[k] = 15.0;
            for (std::size_t j = 1; j < 10; ++j) c.elem_angle[k + j * ne] = 10.0 + 5.0 * static_cast<double>(j);
        } else {
            c.elem_id[k] = 1;
        }
    }
}

}  // namespace

// For any layup the classical stresses carry the loads: the integrals of
// s11, x3 s11, -x2 s11 and x2 s13 - x3 s12 under the element's own rule
// are F1, M2, M3 and M1 to solver rounding, and so are the element
// averages times the element areas.
TEST(RecoveryFields, StressesOfAnyLayupCarryTheLoads) {
    for (Elem t : {Elem::Q9, Elem::T6, Elem::Q4}) {
        SCOPED_TRACE(static_cast<int>(t));
        const Mesh m = translated(rectangle(0.5, 0.2, 5, 3, t), 0.07, -0.03);
        Analysed a(m, [&](EntryCall& c) { mixed_layup(c, m); });
        a.r.ncol = a.c.ncol;
        a.r.load = {1.7, 0, 0, -0.3, 0.45, 0.25};
        ASSERT_EQ(a.r.run(), "");
        const auto dA = gauss_areas(m);
        expect_rows_carry_the_loads(a.r, dA);
        double scale = 0;
        for (int i = 1; i <= a.r.ngp_out; ++i)
            for (int k : {c11, c12, c13}) scale += std::abs(a.r.gp(i, sig_col + k)) * dA[static_cast<std::size_t>(i - 1)];
        const double tol = 1e-10 * scale;
        // Element averages times element areas give the same axial force.
        double F1_el = 0;
        std::size_t row = 0;
        for (int e = 1; e <= m.nelem; ++e) {
            double area = 0;
            const int ng = a.r.ngp_out / m.nelem;
            for (int g = 0; g < ng; ++g) area += dA[row++];
            F1_el += a.r.el(e, 7) * area;
        }
        EXPECT_NEAR(F1_el, 1.7, tol);
        expect_clean();
    }
}

namespace {

// A host's own area elements, made as the guide tells: the rule of each
// element from its slots (its points and weights in the order of the
// rows), the slot shape functions, and w det J at each point, with the
// point's position. A value with its r and s derivatives carries the
// functions through their recipe.
struct Dual {
    double v, r, s;
};
Dual operator+(Dual a, Dual b) { return {a.v + b.v, a.r + b.r, a.s + b.s}; }
Dual operator-(Dual a, Dual b) { return {a.v - b.v, a.r - b.r, a.s - b.s}; }
Dual operator*(Dual a, Dual b) { return {a.v * b.v, a.v * b.r + a.r * b.v, a.v * b.s + a.s * b.v}; }
Dual operator*(double c, Dual a) { return {c * a.v, c * a.r, c * a.s}; }

struct HostPoint {
    double x2, x3, dA;
};

std::vector<HostPoint> host_points(const Mesh& m) {
    const double a = 0.577350269189626, b = 0.774596669241483, w5 = 0.555555555555556,
                 w8 = 0.888888888888889, p = 0.101286507323456, q = 0.797426985353087,
                 u = 0.470142064105115, v = 0.0597158717897698, c = 0.333333333333333,
                 wp = 0.0629695902724136, wu = 0.0661970763942531, t = 0.166666666666667,
                 t2 = 0.666666666666667;
    struct Rs { double r, s, w; };
    const std::vector<Rs> q4 = {{-a, -a, 1}, {-a, a, 1}, {a, -a, 1}, {a, a, 1}};
    std::vector<Rs> q9;
    const double x[3] = {-b, 0, b}, wx[3] = {w5, w8, w5};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) q9.push_back({x[i], x[j], wx[i] * wx[j]});
    const std::vector<Rs> t3 = {{t, t, t}, {t2, t, t}, {t, t2, t}};
    const std::vector<Rs> t7 = {{p, p, wp}, {q, p, wp}, {p, q, wp}, {u, v, wu},
                                {u, u, wu}, {v, u, wu}, {c, c, 0.1125}};

    std::vector<HostPoint> out;
    for (int e = 1; e <= m.nelem; ++e) {
        bool has[10] = {};
        int nodes = 0;
        for (int k = 1; k <= 9; ++k) nodes += has[k] = m.slot(e, k) != 0;
        const bool quad = has[4];
        const auto& rule = quad ? (nodes == 4 ? q4 : q9) : (nodes == 3 ? t3 : t7);
        for (const Rs& g : rule) {
            const Dual r{g.r, 1, 0}, s{g.s, 0, 1}, one{1, 0, 0};
            Dual N[10] = {};
            const auto less = [&](int i, int j, Dual n) {
                N[i] = N[i] - 0.5 * n;
                N[j] = N[j] - 0.5 * n;
            };
            if (quad) {
                N[1] = 0.25 * ((one - r) * (one - s));
                N[2] = 0.25 * ((one + r) * (one - s));
                N[3] = 0.25 * ((one + r) * (one + s));
                N[4] = 0.25 * ((one - r) * (one + s));
                const Dual rr = one - r * r, ss = one - s * s;
                if (has[9]) {
                    N[9] = rr * ss;
                    for (int k = 1; k <= 4; ++k) N[k] = N[k] - 0.25 * N[9];
                }
                const Dual side[4] = {(one - s) * rr, (one + r) * ss, (one + s) * rr, (one - r) * ss};
                for (int k = 5; k <= 8; ++k)
                    if (has[k]) {
                        N[k] = 0.5 * (side[k - 5] - N[9]);
                        less(k - 4, k == 8 ? 1 : k - 3, N[k]);
                    }
            } else {
                const Dual l = one - r - s;
                N[1] = l, N[2] = r, N[3] = s;
                const Dual side[3] = {4.0 * (r * l), 4.0 * (r * s), 4.0 * (s * l)};
                for (int k = 5; k <= 7; ++k)
                    if (has[k]) {
                        N[k] = side[k - 5];
                        less(k - 4, k == 7 ? 1 : k - 3, N[k]);
                    }
            }
            HostPoint h{0, 0, 0};
            double J[2][2] = {};
            for (int k = 1; k <= 9; ++k) {
                if (!has[k]) continue;
                const double y = m.x2(m.slot(e, k)), z = m.x3(m.slot(e, k));
                h.x2 += N[k].v * y;
                h.x3 += N[k].v * z;
                J[0][0] += N[k].r * y, J[0][1] += N[k].r * z;
                J[1][0] += N[k].s * y, J[1][1] += N[k].s * z;
            }
            h.dA = g.w * (J[0][0] * J[1][1] - J[0][1] * J[1][0]);
            out.push_back(h);
        }
    }
    return out;
}

}  // namespace

// A host that forms w det J as the guide says finds each row of gp_result at
// its own point, and the sums of sigma dA over the rows give back the loads
// of a classical recovery: F1 = sum s11, M1 = sum (x2 s13 - x3 s12),
// M2 = sum x3 s11, M3 = -sum x2 s11; straight and curved edges, every
// element shape.
TEST(RecoveryFields, HostsAreaElementsFromTheGuideGiveTheLoads) {
    const std::vector<std::pair<const char*, Mesh>> meshes = {
        {"Q4", translated(rectangle(0.5, 0.2, 4, 3, Elem::Q4), 0.07, -0.03)},
        {"T3", translated(rectangle(0.5, 0.2, 4, 3, Elem::T3), 0.07, -0.03)},
        {"Q8 tube", tube(0.2, 0.3, 2, 12, Elem::Q8)},
        {"Q9 tube", translated(tube(0.2, 0.3, 2, 12, Elem::Q9), -0.1, 0.05)},
        {"T6 tube", tube(0.2, 0.3, 2, 12, Elem::T6)},
        {"mixed circle", circle(0.3, 4, Elem::Mixed)},
    };
    for (const auto& [name, m] : meshes) {
        SCOPED_TRACE(name);
        Analysed a(m, 70.0, 0.3);
        a.r.load = {1.7, 0, 0, -0.3, 0.45, 0.25};
        ASSERT_EQ(a.r.run(), "");
        const std::vector<HostPoint> pts = host_points(m);
        ASSERT_EQ(static_cast<int>(pts.size()), a.r.ngp_out);
        std::vector<double> dA;
        for (int i = 1; i <= a.r.ngp_out; ++i) {
            const HostPoint& h = pts[static_cast<std::size_t>(i - 1)];
            EXPECT_NEAR(a.r.gp(i, 1), h.x2, 1e-14) << "row " << i;
            EXPECT_NEAR(a.r.gp(i, 2), h.x3, 1e-14) << "row " << i;
            dA.push_back(h.dA);
        }
        expect_rows_carry_the_loads(a.r, dA);
        expect_clean();
    }
}

// The change to material axes keeps the stress power, and the strain goes
// by the transpose of the stress rotation: em = R^T e for a ply turned by
// its two angles.
TEST(RecoveryFields, MaterialAxesKeepTheStressPowerAndRotateTheStrain) {
    const double alpha = 30.0, beta = -20.0;
    const Mesh m = rectangle(0.5, 0.2, 3, 2, Elem::Q8);
    Analysed a(m, [&](EntryCall& c) {
        c.add_orthotropic(ply, 1.6);
        const auto ne = static_cast<std::size_t>(m.nelem);
        for (std::size_t k = 0; k < ne; ++k) {
            c.elem_angle[k] = beta;
            c.elem_angle[k + ne] = alpha;
            c.elem_angle[k + 2 * ne] = 540.0;
        }
    });
    a.r.load = {1.0, 0.2, -0.1, 0.3, 0.2, -0.4};
    ASSERT_EQ(a.r.run(), "");
    xs::Fixed<double, 3, 3> C;
    tavocalc::directioncosinelayup(beta * pi / 180, alpha * pi / 180, C.mat());
    xs::Fixed<double, 6, 6> R;
    finiteelement::rsigma(R.mat(), C.mat());
    double moved = 0;
    for (int i = 1; i <= a.r.ngp_out; ++i) {
        double p = 0, pm = 0, size = 0;
        for (int k = 0; k < 6; ++k) {
            p += a.r.gp(i, eps_col + k) * a.r.gp(i, sig_col + k);
            pm += a.r.gp(i, eps_m_col + k) * a.r.gp(i, sig_m_col + k);
            size += std::abs(a.r.gp(i, eps_col + k) * a.r.gp(i, sig_col + k));
            double em = 0, scale = 0;
            for (int j = 0; j < 6; ++j) {
                em += R(j + 1, k + 1) * a.r.gp(i, eps_col + j);
                scale += std::abs(a.r.gp(i, eps_col + j));
            }
            EXPECT_NEAR(a.r.gp(i, eps_m_col + k), em, 1e-13 * scale);
            moved = std::max(moved, std::abs(a.r.gp(i, eps_m_col + k) - a.r.gp(i, eps_col + k)));
        }
        EXPECT_NEAR(pm, p, 1e-12 * size) << "gp row " << i;
    }
    EXPECT_GT(moved, 1e-4);
}

// Zero strains and a rigid motion of the beam: every node moves to
// u + C^T xi - xi, with nothing strained or stressed.
TEST(RecoveryFields, RigidMotionMovesTheSectionAndStressesNothing) {
    const Mesh m = rectangle(0.5, 0.3, 3, 2, Elem::T6, 0.1, 0.05);
    Analysed a(m);
    const double c = std::cos(0.4), s = std::sin(0.4), cb = std::cos(-0.3), sb = std::sin(-0.3);
    // A rotation about x1 after one about x3.
    const double Rz[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
    const double Rx[3][3] = {{1, 0, 0}, {0, cb, sb}, {0, -sb, cb}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double v = 0;
            for (int k = 0; k < 3; ++k) v += Rx[i][k] * Rz[k][j];
            a.r.rotation[static_cast<std::size_t>(i + 3 * j)] = v;
        }
    a.r.beam_disp = {0.3, -0.2, 0.1};
    ASSERT_EQ(a.r.run(), "");
    for (int i = 1; i <= m.nnode; ++i) {
        EXPECT_EQ(a.r.disp(i, 1), m.x2(i));
        EXPECT_EQ(a.r.disp(i, 2), m.x3(i));
        const double xi[3] = {0, m.x2(i), m.x3(i)};
        for (int k = 0; k < 3; ++k) {
            double want = a.r.beam_disp[static_cast<std::size_t>(k)] - xi[k];
            for (int b = 0; b < 3; ++b) want += a.r.rotation[static_cast<std::size_t>(b + 3 * k)] * xi[b];
            EXPECT_NEAR(a.r.disp(i, 3 + k), want, 1e-15) << "node " << i;
        }
    }
    EXPECT_EQ(max_abs_row_group(a.r, a.r.ngp_out, false, eps_col), 0.0);
    EXPECT_EQ(max_abs_row_group(a.r, a.r.ngp_out, false, sig_col), 0.0);
    EXPECT_EQ(max_abs_row_group(a.r, a.r.nnod_out, true, sig_m_col), 0.0);
}

// The warping the analysis wrote comes back as the nodes' displacement: with
// no beam motion, U of the host's node i is V0 s at its renumbered rows.
TEST(RecoveryFields, NodalDisplacementIsTheAnalysedWarping) {
    const Mesh m = rectangle(0.5, 0.3, 4, 2, Elem::Q8, 0.05, 0.0);
    Analysed a(m);
    a.r.load = {1.0, 0, 0, 0.4, -0.2, 0.3};
    ASSERT_EQ(a.r.run(), "");
    const auto opt = read_records<int>(a.file(".opt"));
    const auto v0 = read_records<double>(a.file(".v0"));
    const auto nsize = static_cast<std::size_t>(3 * m.nnode);
    double wmax = 0;
    for (int i = 1; i <= m.nnode; ++i) {
        const auto j = static_cast<std::size_t>(opt[0][static_cast<std::size_t>(i - 1)] - 1);
        for (std::size_t k = 0; k < 3; ++k) {
            double w = 0;
            for (std::size_t col = 0; col < 4; ++col) w += v0[0][3 * j + k + nsize * col] * a.r.strain[col];
            wmax = std::max(wmax, std::abs(w));
            EXPECT_NEAR(a.r.disp(i, 3 + static_cast<int>(k)), w, 1e-15) << "node " << i;
        }
    }
    EXPECT_GT(wmax, 1e-4);
}

// A uniformly heated free bar is stress-free in the classical model and in
// the Timoshenko model (whose files hold no shear warping here).
TEST(RecoveryFields, FreeHeatedBarIsStressFreeInBothModels) {
    const double E = 70.0, alpha = 2e-3, T = 30.0;
    for (int timo : {0, 1}) {
        SCOPED_TRACE(timo);
        const Mesh m = rectangle(0.5, 0.3, 3, 2, Elem::Q9, 0.1, -0.05);
        Analysed a(m, E, 0.3, 3, alpha, T);
        if (timo == 1) {
            const std::size_t nsize = 3 * static_cast<std::size_t>(m.nnode);
            std::vector<double> S(36, 0.0);
            for (std::size_t i = 0; i < 6; ++i) S[7 * i] = 1.0 / E;
            write_records<double>(a.file(".v1S"), {std::vector<double>(4 * nsize, 0.0), S});
            write_records<double>(a.file(".v22"), {std::vector<double>(4 * nsize, 0.0)});
            std::filesystem::remove(a.file(".id"));  // files by hand, read as they are
            a.r.timoshenko_flag = 1;
            a.r.recover_flag = 1;
        }
        ASSERT_EQ(a.r.run(), "");
        const double s_scale = E * alpha * T;
        EXPECT_NEAR(a.r.strain[0], alpha * T, 1e-12);
        EXPECT_LT(max_abs_row_group(a.r, a.r.ngp_out, false, sig_col), 1e-10 * s_scale);
        EXPECT_LT(max_abs_row_group(a.r, a.r.nnod_out, true, sig_m_col), 1e-10 * s_scale);
        // Free expansion in every direction.
        for (int i = 1; i <= a.r.ngp_out; ++i)
            for (int k : {c11, c22, c33}) EXPECT_NEAR(a.r.gp(i, eps_col + k), alpha * T, 1e-12);
        expect_clean();
    }
}

// Rows per element shape: Gauss points 4, 9, 9, 3, 7 and nodes 4, 8, 9, 3,
// 6; every node row names the host's node and its coordinates.
TEST(RecoveryRows, EachElementShapeAddsItsGaussPointAndNodeRows) {
    struct Case { Elem t; int per_elem_gp, per_elem_nodes; };
    const Case cases[] = {{Elem::Q4, 4, 4}, {Elem::Q8, 9, 8}, {Elem::Q9, 9, 9}, {Elem::T3, 3, 3}, {Elem::T6, 7, 6}};
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.t));
        const Shuffled sh = shuffled(rectangle(0.5, 0.3, 3, 2, k.t), 5);
        const Mesh& m = sh.mesh;
        Analysed a(m);
        a.r.load = {1, 0, 0, 0, 0, 0};
        ASSERT_EQ(a.r.run(), "");
        EXPECT_EQ(a.r.ngp_out, k.per_elem_gp * m.nelem);
        EXPECT_EQ(a.r.nnod_out, k.per_elem_nodes * m.nelem);
        int row = 0;
        for (int e = 1; e <= m.nelem; ++e)
            for (int s = 1; s <= 9; ++s) {
                if (m.slot(e, s) == 0) continue;
                ++row;
                EXPECT_EQ(a.r.nod_id[static_cast<std::size_t>(row - 1)], m.slot(e, s));
                EXPECT_EQ(a.r.nod(row, 1), m.x2(m.slot(e, s)));
                EXPECT_EQ(a.r.nod(row, 2), m.x3(m.slot(e, s)));
            }
        // Rows beyond the counts keep what the host passed.
        if (a.r.ngp_out < 9 * m.nelem) EXPECT_EQ(a.r.gp(a.r.ngp_out + 1, 1), -99.0);
        if (a.r.nnod_out < 9 * m.nelem) EXPECT_EQ(a.r.nod_id[static_cast<std::size_t>(a.r.nnod_out)], -99);
    }
}

// An element turned inside out after the analysis stops the pass at its
// first bad Gauss point with its number; the rows before it stay (the
// Timoshenko recovery stops before writing any). A centre
// of curvature inside the section stops it with the metric-factor message.
TEST(RecoveryRows, DistortedElementStopsThePassWithItsMessage) {
    const Mesh m = rectangle(0.6, 0.3, 3, 1, Elem::Q4);
    // Element 2's corner 3 pulled across its diagonal: a dart whose last
    // Gauss points see a negative Jacobian.
    const auto dart = [&](Analysed& a) {
        const int n = m.slot(2, 3), opposite = m.slot(2, 1);
        const auto nn = static_cast<std::size_t>(m.nnode);
        a.r.coord[static_cast<std::size_t>(n - 1)] = m.x2(opposite) + 0.05;
        a.r.coord[static_cast<std::size_t>(n - 1) + nn] = m.x3(opposite) + 0.02;
        std::filesystem::remove(a.file(".id"));  // else refused as another mesh
        a.r.load = {1, 0, 0, 0, 0, 0};
    };
    const std::string jacobian =
        "Something wrong with the mesh. The Jacobian of element" + std::string(11, ' ') + "2 is less than zero.";
    {
        Analysed a(m);
        dart(a);
        EXPECT_EQ(a.r.run(), jacobian);
        EXPECT_GE(a.r.ngp_out, 4);
        EXPECT_LT(a.r.ngp_out, 8);
        EXPECT_EQ(a.r.nnod_out, 4);
        expect_clean();
    }
    {
        // The Timoshenko recovery meets it in the pass that chooses its
        // strains, before any row is written.
        Analysed a(m, [](EntryCall& c) {
            c.add_isotropic(70.0, 0.3);
            c.timoshenko_flag = 1;
        });
        dart(a);
        a.r.load[1] = 0.5;
        EXPECT_EQ(a.r.run(), jacobian);
        EXPECT_EQ(a.r.ngp_out, -7);
        EXPECT_EQ(a.r.nnod_out, -7);
        expect_clean();
    }
    {
        Analysed a(m);
        const std::size_t nsize = 3 * static_cast<std::size_t>(m.nnode);
        write_records<double>(a.file(".v1"), {std::vector<double>(4 * nsize, 0.0), std::vector<double>(16, 0.0)});
        std::filesystem::remove(a.file(".id"));  // files by hand, read as they are
        a.r.curve_flag = 1;
        a.r.curvature = {0, 0, 4.0};  // 1 - 4 x2 vanishes at x2 = 0.25
        int right = 0;  // the element out to x2 = 0.3
        for (int e = 1; e <= m.nelem; ++e)
            for (int q = 1; q <= 4; ++q)
                if (m.x2(m.slot(e, q)) > 0.29) right = e;
        EXPECT_EQ(a.r.run(), "The metric factor of element" + std::string(11, ' ') + std::to_string(right) +
                                 " is not positive: check the initial curvatures and the oblique parameters");
        // Two of its four points lie beyond x2 = 0.25.
        EXPECT_GE(a.r.ngp_out, 4 * (right - 1));
        EXPECT_LE(a.r.ngp_out, 4 * (right - 1) + 2);
        EXPECT_EQ(a.r.nnod_out, 4 * (right - 1));
        expect_clean();
    }
}

// A curved analysis's own files: the recovery's strains come from the
// curved flexibility of .v1 (not the classical one of .v0).
TEST(RecoveryFields, CurvedAnalysisRecoversWithTheCurvedFlexibility) {
    const Mesh m = rectangle(0.6, 0.3, 4, 2, Elem::Q8, 0.05, 0.02);
    Analysed a(m, [&](EntryCall& c) {
        c.add_isotropic(7.0, 0.3);
        c.curve_flag = 1;
        c.curvature = {0.2, 0.1, -0.05};
    });
    a.r.load = {3.0, 0, 0, 0.2, -0.4, 0.1};
    ASSERT_EQ(a.r.run(), "");
    const double F4[4] = {3.0, 0.2, -0.4, 0.1};
    for (int i = 0; i < 4; ++i) {
        double want = 0, classical = 0;
        for (int j = 0; j < 4; ++j) {
            want += a.c.flex_curved[static_cast<std::size_t>(i + 4 * j)] * F4[j];
            classical += a.c.flex_classical[static_cast<std::size_t>(i + 4 * j)] * F4[j];
        }
        EXPECT_NEAR(a.r.strain[static_cast<std::size_t>(i)], want, 1e-14 * std::abs(want) + 1e-300);
        EXPECT_GT(std::abs(want - classical), 1e-6 * std::abs(want)) << i;
    }
    expect_clean();
}

// A transverse shear force on a rectangle, nu = 0, through a real
// Timoshenko analysis: the shear stress carries F3 and is Jourawski's
// parabola 1.5 F3/A (1 - 4 x3^2/h^2), the same across the width (with
// nu = 0 the flexure solution has no x2 dependence). That is linear
// elasticity: the linear recursion of the strain derivatives gives it at
// any load, the full recursion only at a load small against the
// stiffnesses, its derivatives carrying terms of higher order in the load
// (kappa2''' grows as F3^3). The warping is cubic in x3 and the elements
// quadratic, so the Gauss-point error falls with the square of the cells.
TEST(RecoveryFields, ShearForceGivesTheParabolicShearStress) {
    const double E = 5.0, b = 0.4, h = 1.0, A = b * h;
    struct Case {
        int recover_flag;
        double F3;
    };
    for (const Case k : {Case{2, 2.0}, Case{0, 2e-3}}) {
        SCOPED_TRACE(k.recover_flag);
        const double F3 = k.F3, peak = 1.5 * F3 / A;
        double worst[2] = {};
        for (int pass = 0; pass < 2; ++pass) {
            const Mesh m = rectangle(b, h, 2, 8 << pass, Elem::Q9);
            Analysed a(m, [&](EntryCall& c) {
                c.add_isotropic(E, 0.0);
                c.timoshenko_flag = 1;
            });
            a.r.recover_flag = k.recover_flag;
            a.r.load = {0, 0, F3, 0, 0, 0};
            ASSERT_EQ(a.r.run(), "");
            const std::vector<double> dA = gauss_areas(m);
            ASSERT_EQ(static_cast<int>(dA.size()), a.r.ngp_out);
            double f3 = 0, f2 = 0;
            for (int i = 1; i <= a.r.ngp_out; ++i) {
                const double x3 = a.r.gp(i, 2), s13 = a.r.gp(i, sig_col + c13);
                f3 += s13 * dA[static_cast<std::size_t>(i - 1)];
                f2 += a.r.gp(i, sig_col + c12) * dA[static_cast<std::size_t>(i - 1)];
                worst[pass] = std::max(worst[pass], std::abs(s13 - peak * (1 - 4 * x3 * x3 / (h * h))));
            }
            EXPECT_NEAR(f3, F3, 1e-9 * F3);
            EXPECT_NEAR(f2, 0.0, 1e-9 * F3);
            expect_clean();
        }
        EXPECT_LT(worst[1], 2e-3 * peak);
        EXPECT_NEAR(worst[0] / worst[1], 4.0, 0.01);
    }
}

// --- The Timoshenko recovery carries its loads -------------------------------

namespace {

// One orthotropic material, E1 = 10 E2, at the ply angle on every wall; the
// ply's plane turned into the wall (the vertical walls, region 1, by 90
// degrees about x1) unless `flat`.
void ply_walls(EntryCall& c, const Mesh& m, double ply_angle, bool flat = false) {
    c.add_orthotropic({10.0, 1.0, 1.0, 0.5, 0.5, 0.35, 0.3, 0.3, 0.45}, 1.0, {1e-3, 2e-3, 3e-3});
    const auto ne = static_cast<std::size_t>(m.nelem);
    for (std::size_t e = 0; e < ne; ++e) {
        c.elem_id[e] = 1;
        c.elem_angle[e] = ply_angle;
        c.elem_angle[e + ne] = !flat && m.region[e] == 1 ? 90.0 : 0.0;
        c.elem_angle[e + 2 * ne] = 540.0;
    }
}

struct Section {
    const char* name;
    std::function<Mesh()> mesh;
    double ply;  // degrees; negative: isotropic
    std::array<double, 3> curvature{0, 0, 0};
    std::array<double, 3> oblique{1, 0, 0};
    bool flat = false;
};

// A Timoshenko analysis of the section (with curve_flag and oblique_flag set
// when it has curvature or an oblique cut).
std::unique_ptr<Analysed> timoshenko(const Section& s, int thermal_flag = 0) {
    const Mesh m = s.mesh();
    return std::make_unique<Analysed>(m, [&](EntryCall& c) {
        if (s.ply < 0) {
            c.add_isotropic(1.0, 0.3, 1.0, 1e-3);
            for (int& id : c.elem_id) id = 1;
        } else {
            ply_walls(c, m, s.ply, s.flat);
        }
        for (std::size_t i = 0; i < c.temperature.size(); ++i)
            c.temperature[i] = 20.0 + 10.0 * c.coord[i] - 5.0 * c.coord[i + c.temperature.size()];
        c.timoshenko_flag = 1;
        c.curve_flag = s.curvature != std::array<double, 3>{0, 0, 0};
        c.curvature = s.curvature;
        c.oblique_flag = s.oblique[0] != 1.0;
        c.oblique = s.oblique;
    }, thermal_flag);
}

const std::array<double, 6> mixed_load = {0.3, -0.7, 0.5, 0.2, -0.4, 0.6};

Section thin_channel(double ply) {
    return {"channel", [] { return channel(1.0, 0.5, 0.05, 2, 3.0, Elem::Q9); }, ply};
}
Section thin_box(double ply) { return {"box", [] { return box(1.0, 0.6, 0.05, 2, 3.0, Elem::Q8); }, ply}; }
Section solid(double ply) {
    return {"rectangle", [] { return rectangle(0.6, 0.3, 6, 4, Elem::Q9, 0.05, -0.02); }, ply};
}

}  // namespace

// A Saint-Venant flexure field carries its loads at every section: with the
// linear recursion the recovered stresses give back all six loads, and the
// recovered energy is the 6x6 model's, 1/2 F^T ST^-1 F, on coupled sections
// (the plies couple extension and twist to the shears) as on the controls.
// Heated, the resultants are still the loads; on an oblique cut the axial
// one is the conjugate e.t.
TEST(RecoveryTimoshenko, StressesCarryEveryLoadAndTheModelsEnergy) {
    struct Case {
        Section s;
        int thermal = 0;
    };
    Section oblique_box = thin_box(30), oblique_channel = thin_channel(30);
    oblique_box.oblique = oblique_channel.oblique = {0.9, 0.3, 0};
    const Case cases[] = {{thin_channel(30)}, {thin_channel(45)}, {thin_box(30)},  {thin_box(30), 3},
                          {oblique_box},      {oblique_channel},  {thin_channel(0)}, {solid(-1)}};
    for (const Case& k : cases) {
        const bool oblique = k.s.oblique[0] != 1.0;
        SCOPED_TRACE(std::string(k.s.name) + " ply " + std::to_string(k.s.ply) + (oblique ? " oblique" : "") +
                     (k.thermal == 3 ? " heated" : ""));
        const auto a = timoshenko(k.s, k.thermal);
        const auto dA = gauss_areas(k.s.mesh());
        for (int l = 0; l <= 6; ++l) {
            SCOPED_TRACE(l);
            std::array<double, 6> F{};
            if (l < 6) F[static_cast<std::size_t>(l)] = 1.0;
            else F = mixed_load;
            a->r.load = F;
            a->r.recover_flag = 2;
            ASSERT_EQ(a->r.run(), "");
            const Resultants got = resultants(a->r, dA);
            const double tol = 1e-10 * got.scale;
            // The shear resultants of an oblique cut are not the plane's
            // s12, s13.
            for (std::size_t i = 0; i < 6; ++i)
                if (!oblique || i == 0 || i >= 3) EXPECT_NEAR(got.F[i], F[i], tol) << "resultant " << i + 1;
            if (oblique || k.thermal == 3) continue;
            double U = 0;
            for (std::size_t i = 0; i < 6; ++i)
                for (std::size_t j = 0; j < 6; ++j) U += 0.5 * F[i] * a->c.flex_timoshenko[i + 6 * j] * F[j];
            EXPECT_NEAR(got.energy, U, 1e-9 * U);
        }
        expect_clean();
    }
}

// With the full recursion the strain derivatives carry terms of higher
// order in the loads: the extension, twist and bendings still make F1, M1,
// M2 and M3 exact, and V2, V3 are off by second-order terms, so their error
// halves with the load. Distributed loads leave the four exact too.
TEST(RecoveryTimoshenko, FullRecursionAndDistributedLoadsKeepTheConjugateLoadsExact) {
    for (const Section& s : {thin_channel(30), thin_box(30), solid(-1)}) {
        SCOPED_TRACE(std::string(s.name) + " ply " + std::to_string(s.ply));
        const auto a = timoshenko(s);
        const auto dA = gauss_areas(s.mesh());
        // Every load to a strain of about 1e-6.
        std::array<double, 6> F = mixed_load;
        for (std::size_t i = 0; i < 6; ++i) F[i] *= 1e-6 / a->c.flex_timoshenko[7 * i] / std::abs(F[i]);
        double shear_error[2];
        for (int half = 0; half < 2; ++half) {
            std::array<double, 6> G = F;
            for (double& x : G) x *= half ? 0.5 : 1.0;
            a->r.load = G;
            a->r.recover_flag = 1;
            a->r.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            ASSERT_EQ(a->r.run(), "");
            const Resultants got = resultants(a->r, dA);
            for (std::size_t i : conjugate) EXPECT_NEAR(got.F[i], G[i], 1e-10 * got.scale) << "resultant " << i + 1;
            shear_error[half] = std::hypot((got.F[1] - G[1]) / G[1], (got.F[2] - G[2]) / G[2]);
        }
        EXPECT_NEAR(shear_error[0] / shear_error[1], 2.0, 0.05);
        EXPECT_GT(shear_error[1], 1e-12);

        a->r.load = mixed_load;
        a->r.load_dist = {0.1, -0.2, 0.3, 0.05, -0.1, 0.15};
        a->r.load_dist_d1 = {0.01, 0.02, -0.01, 0.0, 0.01, -0.02};
        a->r.recover_flag = 2;
        ASSERT_EQ(a->r.run(), "");
        const Resultants got = resultants(a->r, dA);
        for (std::size_t i : conjugate) EXPECT_NEAR(got.F[i], mixed_load[i], 1e-10 * got.scale) << "resultant " << i + 1;
        expect_clean();
    }
}

// The recovered field of the strain measures alone, the derivatives zero
// (taken as given through the Vlasov switch of the recovery), has as its
// conjugate resultants the 4x4 stiffness times the strains: exactly on a
// straight section, square or oblique, and with curvature up to terms of
// third order (the error falls eightfold when the curvature halves).
// That identity is what lets the Timoshenko recovery choose its strains
// from the loads; with curvature it returns them to third order as well.
TEST(RecoveryTimoshenko, StrainMeasuresAloneGiveTheStiffnessTimesThemAndCurvatureTheThirdOrder) {
    const std::array<double, 4> s0 = {2e-4, -1e-3, 5e-4, 3e-4};
    Section oblique = thin_channel(30);
    oblique.oblique = {0.9, 0.3, 0};
    for (const Section& s : {thin_channel(30), thin_box(30), oblique}) {
        SCOPED_TRACE(std::string(s.name) + (s.oblique[0] != 1.0 ? " oblique" : ""));
        const auto a = timoshenko(s);
        std::filesystem::remove(a->file(".id"));  // else refused: no Vlasov model was analysed
        a->r.vlasov_flag = 1;
        a->r.timoshenko_flag = 0;
        a->r.strain = s0;
        ASSERT_EQ(a->r.run(), "");
        const Resultants got = resultants(a->r, gauss_areas(s.mesh()));
        for (std::size_t i = 0; i < 4; ++i) {
            double want = 0;
            for (std::size_t j = 0; j < 4; ++j) want += a->c.Aee[i + 4 * j] * s0[j];
            EXPECT_NEAR(got.F[conjugate[i]], want, 1e-10 * got.scale) << "resultant " << conjugate[i] + 1;
        }
    }

    const std::array<double, 3> k = {0.02, 0.03, -0.01};
    Section thick_box = {"box", [] { return box(1.0, 0.6, 0.1, 2, 3.0, Elem::Q9); }, 30};
    Section flat_ply = solid(30);
    flat_ply.flat = true;
    for (Section s : {solid(-1), flat_ply, thick_box}) {
        SCOPED_TRACE(std::string(s.name) + " ply " + std::to_string(s.ply));
        double identity[2] = {}, loads[2] = {};
        for (int half = 0; half < 2; ++half) {
            for (std::size_t i = 0; i < 3; ++i) s.curvature[i] = k[i] * (half ? 0.5 : 1.0);
            const auto a = timoshenko(s);
            const auto dA = gauss_areas(s.mesh());
            std::filesystem::remove(a->file(".id"));  // as above
            a->r.vlasov_flag = 1;
            a->r.timoshenko_flag = 0;
            a->r.strain = s0;
            ASSERT_EQ(a->r.run(), "");
            Resultants got = resultants(a->r, dA);
            for (std::size_t i = 0; i < 4; ++i) {
                double want = 0, size = 0;
                for (std::size_t j = 0; j < 4; ++j) {
                    want += a->c.Aee_k[i + 4 * j] * s0[j];
                    size += std::abs(a->c.Aee_k[i + 4 * j] * s0[j]);
                }
                identity[half] = std::max(identity[half], std::abs(got.F[conjugate[i]] - want) / size);
            }
            a->r.vlasov_flag = 0;
            a->r.timoshenko_flag = 1;
            a->r.recover_flag = 2;
            a->r.load = mixed_load;
            ASSERT_EQ(a->r.run(), "");
            got = resultants(a->r, dA);
            for (std::size_t i : conjugate)
                loads[half] = std::max(loads[half], std::abs(got.F[i] - mixed_load[i]) / std::abs(mixed_load[i]));
            expect_clean();
        }
        EXPECT_GT(identity[0] / identity[1], 7.0);
        EXPECT_GT(loads[0] / loads[1], 7.0);
        EXPECT_LT(loads[0], 1e-3);
    }
}

// A uniformly heated free bar of one ply orientation expands freely: the
// Timoshenko recovery of its own analysis (the thermal strain carried by
// the field's resultants) leaves it stress-free under either recursion.
TEST(RecoveryTimoshenko, FreeHeatedCoupledBarIsStressFree) {
    Section s = solid(30);
    s.flat = true;
    const Mesh m = s.mesh();
    Analysed a(m, [&](EntryCall& c) {
        ply_walls(c, m, 30.0, true);
        for (double& t : c.temperature) t = 30.0;
        c.timoshenko_flag = 1;
    }, 3);
    const double s_scale = 10.0 * 3e-3 * 30.0;
    for (int recover_flag : {1, 2}) {
        SCOPED_TRACE(recover_flag);
        a.r.recover_flag = recover_flag;
        ASSERT_EQ(a.r.run(), "");
        for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(a.r.strain[i], a.c.thermal_strain[i], 1e-12);
        EXPECT_LT(max_abs_row_group(a.r, a.r.ngp_out, false, sig_col), 1e-10 * s_scale);
        EXPECT_LT(max_abs_row_group(a.r, a.r.nnod_out, true, sig_m_col), 1e-10 * s_scale);
        expect_clean();
    }
}
