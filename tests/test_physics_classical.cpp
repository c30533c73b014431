// Classical sectional analysis through the entry, checked against
// closed-form elasticity and exact identities of the beam model.
//
// Strain measures (extension e1, twist k1, bending k2 about x2, k3 about x3)
// give the axial strain e11 = e1 + x3*k2 - x2*k3, so for a homogeneous
// isotropic section the extension/bending block of Aee is
//     E * [[A, S3, -S2], [S3, I22, -I23], [-S2, -I23, I33]]
// with S2 = int x2, S3 = int x3, I22 = int x3^2, I33 = int x2^2, I23 = int x2 x3,
// and twist is uncoupled (GJ). Straight-sided quadratic elements hold the
// exact warping of extension and bending (Poisson's in-plane contraction is
// quadratic at most), so these are exact to rounding there; the extension
// field is linear, so the extension row is exact on every element type.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GlobalDataFun.hpp"
#include "meshes.hpp"
#include "tempdir.hpp"

using namespace xstest;

namespace {

const double pi = std::acos(-1.0);

using M4 = std::array<double, 16>;
double at(const M4& a, int i, int j) { return a[static_cast<std::size_t>((i - 1) + 4 * (j - 1))]; }
double at6(const std::array<double, 36>& a, int i, int j) {
    return a[static_cast<std::size_t>((i - 1) + 6 * (j - 1))];
}

// Saint-Venant torsion constant of a b x h rectangle (b >= h), series form.
double rect_torsion(double b, double h) {
    if (b < h) std::swap(b, h);
    double s = 0;
    for (int n = 1; n < 200; n += 2) s += std::tanh(n * pi * b / (2 * h)) / std::pow(n, 5);
    return b * h * h * h / 3 * (1 - 192 / std::pow(pi, 5) * h / b * s);
}

struct Section {
    TempDir dir;
    EntryCall c;
    explicit Section(const Mesh& m, int ncol = 3) {
        c.input_name = dir.file("sec");
        c.ncol = ncol;
        set_mesh(c, m);
    }
    void run() { ASSERT_EQ(c.run(), ""); }
};

// The size of the terms that make up each entry of Aee: the stiffness
// without warping, Emax * (A, Ip, I22, I33) about the origin, from the
// corner polygons (exact for straight-sided elements). Open and thin walls
// make GJ a small difference of such terms, so rounding is relative to them.
std::array<double, 4> unwarped_scale(const Mesh& m, double Emax) {
    double A = 0, I22 = 0, I33 = 0;
    for (int e = 1; e <= m.nelem; ++e) {
        const int nc = m.slot(e, 4) ? 4 : 3;
        for (int k = 1; k <= nc; ++k) {
            const int p = m.slot(e, k), q = m.slot(e, k % nc + 1);
            const double y0 = m.x2(p), z0 = m.x3(p), y1 = m.x2(q), z1 = m.x3(q), cr = y0 * z1 - y1 * z0;
            A += cr / 2;
            I33 += cr * (y0 * y0 + y0 * y1 + y1 * y1) / 12;
            I22 += cr * (z0 * z0 + z0 * z1 + z1 * z1) / 12;
        }
    }
    return {Emax * A, Emax * (I22 + I33), Emax * I22, Emax * I33};
}

std::array<double, 4> max_scale(const std::array<double, 4>& a, const std::array<double, 4>& b) {
    return {std::max(a[0], b[0]), std::max(a[1], b[1]), std::max(a[2], b[2]), std::max(a[3], b[3])};
}

// Rounding-level agreement of two stiffness-like 4x4 matrices, entry (i,j)
// against sqrt(s_i s_j).
void expect_same4(const M4& got, const M4& want, const std::array<double, 4>& s, double tol, const char* what) {
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
            EXPECT_NEAR(at(got, i, j), at(want, i, j), tol * std::sqrt(s[static_cast<std::size_t>(i - 1)] * s[static_cast<std::size_t>(j - 1)]))
                << what << " (" << i << "," << j << ")";
}

// Symmetric, positive definite, flexibility its inverse, Aee_k its copy.
void expect_consistent(const EntryCall& c) {
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            EXPECT_EQ(at(c.Aee, i, j), at(c.Aee, j, i));
            EXPECT_EQ(at(c.Aee_k, i, j), at(c.Aee, i, j));
            double fa = 0, mag = 0;
            for (int k = 1; k <= 4; ++k) {
                fa += at(c.flex_classical, i, k) * at(c.Aee, k, j);
                mag += std::abs(at(c.flex_classical, i, k) * at(c.Aee, k, j));
            }
            EXPECT_NEAR(fa, i == j ? 1.0 : 0.0, 1e-12 * mag) << "flex*Aee (" << i << "," << j << ")";
        }
    // Cholesky succeeds with positive pivots.
    double l[4][4] = {};
    for (int j = 0; j < 4; ++j) {
        double d = at(c.Aee, j + 1, j + 1);
        for (int k = 0; k < j; ++k) d -= l[j][k] * l[j][k];
        ASSERT_GT(d, 0.0) << "Aee not positive definite at pivot " << j + 1;
        l[j][j] = std::sqrt(d);
        for (int i = j + 1; i < 4; ++i) {
            double s = at(c.Aee, i + 1, j + 1);
            for (int k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
            l[i][j] = s / l[j][j];
        }
    }
}

// Largest normalised coupling of twist with the other strains.
double twist_coupling(const M4& a) {
    double c = 0;
    for (int j : {1, 3, 4}) c = std::max(c, std::abs(at(a, 2, j)) / std::sqrt(at(a, 2, 2) * at(a, j, j)));
    return c;
}

// The pair comes smaller first from the principal-axis routine, but as
// (N55, N66) when the axes already lie along x2 and x3 (the channel's do):
// compare the sets (the axes then agree modulo a quarter turn).
void expect_same_principal(const EntryCall& got, const EntryCall& want, double tol) {
    const auto pa = std::minmax(want.principal_inertia[0], want.principal_inertia[1]);
    const auto pb = std::minmax(got.principal_inertia[0], got.principal_inertia[1]);
    EXPECT_NEAR(pb.first, pa.first, tol * pa.second);
    EXPECT_NEAR(pb.second, pa.second, tol * pa.second);
}

// An anisotropic stiffness (upper triangle by rows) that is diagonally
// dominant, hence positive definite, and couples every strain with every other.
const std::array<double, 21> aniso = {10.0, 0.4, 0.3, 2.1, 0.2, 1.8,  // row 1
                                      3.0, 0.5, 0.3, 0.2, 0.4,        // row 2
                                      3.5, 0.1, 0.3, 0.2,             // row 3
                                      9.0, 0.6, 2.0,                  // row 4
                                      2.5, 0.3,                       // row 5
                                      8.0};
// E1, E2, E3, G12, G13, G23, nu12, nu13, nu23: a carbon-like ply.
const std::array<double, 9> ply = {140.0, 10.0, 10.0, 5.0, 5.0, 3.5, 0.3, 0.3, 0.45};

// The first record of a result or renumbering file, exactly `count` values.
template <class T>
std::vector<T> first_record(const std::string& path, std::size_t count) {
    std::vector<T> v(count);
    char msg[300];
    EXPECT_FALSE(globaldatafun::fileopen(31, path, "OLD", "READ", xs::Text(msg), "UNFORMATTED")) << path;
    EXPECT_EQ(globaldatafun::read_record(31, v.data(), static_cast<std::int64_t>(count * sizeof(T))), 0) << path;
    globaldatafun::close_unit(31);
    return v;
}

}  // namespace

// --- Homogeneous isotropic sections -----------------------------------------

TEST(ClassicalIsotropic, OffsetRectangleHasTheStiffnessAndMassOfItsMoments) {
    const double E = 7.0, nu = 0.3, rho = 2.5, b = 1.2, h = 0.5, c2 = 0.7, c3 = -0.4;
    const double A = b * h, S2 = A * c2, S3 = A * c3;
    const double I22 = b * h * h * h / 12 + A * c3 * c3, I33 = h * b * b * b / 12 + A * c2 * c2, I23 = A * c2 * c3;
    struct Case { Elem t; bool bending_exact; const char* name; };
    const Case cases[] = {{Elem::Q8, true, "Q8"}, {Elem::Q9, true, "Q9"}, {Elem::T6, true, "T6"},
                          {Elem::Mixed, true, "Mixed"}, {Elem::Q4, false, "Q4"}, {Elem::T3, false, "T3"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Section s(rectangle(b, h, 4, 3, k.t, c2, c3));
        s.c.add_isotropic(E, nu, rho);
        s.run();
        const EntryCall& c = s.c;
        expect_consistent(c);
        const double tol = 1e-12;
        EXPECT_NEAR(c.area, A, tol * A);
        EXPECT_NEAR(c.centroid[0], c2, tol);
        EXPECT_NEAR(c.centroid[1], c3, tol);
        EXPECT_NEAR(c.mass_center[0], c2, tol);
        EXPECT_NEAR(c.mass_center[1], c3, tol);
        EXPECT_NEAR(c.tension_center[0], c2, tol);
        EXPECT_NEAR(c.tension_center[1], c3, tol);
        // Extension row: exact on every element type.
        const double sc = E * A;
        EXPECT_NEAR(at(c.Aee, 1, 1), E * A, tol * sc);
        EXPECT_NEAR(at(c.Aee, 1, 2), 0.0, tol * sc);
        EXPECT_NEAR(at(c.Aee, 1, 3), E * S3, tol * sc);
        EXPECT_NEAR(at(c.Aee, 1, 4), -E * S2, tol * sc);
        EXPECT_NEAR(at(c.Aee, 2, 3), 0.0, tol * sc);
        EXPECT_NEAR(at(c.Aee, 2, 4), 0.0, tol * sc);
        if (k.bending_exact) {
            EXPECT_NEAR(at(c.Aee, 3, 3), E * I22, tol * E * I22);
            EXPECT_NEAR(at(c.Aee, 4, 4), E * I33, tol * E * I33);
            EXPECT_NEAR(at(c.Aee, 3, 4), -E * I23, tol * E * I33);
        } else {
            // The bilinear fields miss Poisson's quadratic contraction: stiffer.
            EXPECT_GT(at(c.Aee, 3, 3), E * I22 * (1 + 1e-6));
        }
        // Mass matrix (u1, u2, u3, rotations 1-3), exact on every type.
        const double want[6][6] = {
            {A, 0, 0, 0, S3, -S2},          {0, A, 0, -S3, 0, 0},      {0, 0, A, S2, 0, 0},
            {0, -S3, S2, I22 + I33, 0, 0},  {S3, 0, 0, 0, I22, -I23},  {-S2, 0, 0, 0, -I23, I33}};
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 6; ++j)
                EXPECT_NEAR(at6(c.mass_matrix, i, j), rho * want[i - 1][j - 1], tol * rho * (I22 + I33))
                    << "M(" << i << "," << j << ")";
        // About the mass centre only the central moments remain; b > h puts
        // the smaller principal inertia about x2, on the axes (angle 0 or 180).
        const double Ic22 = b * h * h * h / 12, Ic33 = h * b * b * b / 12;
        EXPECT_NEAR(at6(c.mass_matrix_mc, 5, 5), rho * Ic22, tol * rho * Ic33);
        EXPECT_NEAR(at6(c.mass_matrix_mc, 6, 6), rho * Ic33, tol * rho * Ic33);
        EXPECT_NEAR(at6(c.mass_matrix_mc, 4, 4), rho * (Ic22 + Ic33), tol * rho * Ic33);
        EXPECT_NEAR(at6(c.mass_matrix_mc, 1, 5), 0.0, tol * rho * Ic33);
        EXPECT_NEAR(c.principal_inertia[0], rho * Ic22, tol * rho * Ic33);
        EXPECT_NEAR(c.principal_inertia[1], rho * Ic33, tol * rho * Ic33);
        EXPECT_NEAR(std::remainder(c.inertia_angle, 180.0), 0.0, 1e-9);
    }
}

// The finite-element warping minimises the energy over a subspace, so GJ is
// an upper bound that decreases under nested refinement. The energy error
// goes as h^(2p) away from the corners: ratios tending to 4 (linear) and 16
// (quadratic) on halving h, approached from below because of the r^2 log r
// term of the warping at the 90-degree corners (measured 3.3-4.0 and
// 10-13.5 over this series). The bounds sit under the smallest measured
// ratio of each type, and final_rel over its finest error.
TEST(ClassicalIsotropic, RectangleTorsionConvergesFromAboveAtTheElementOrder) {
    const double E = 2.6, nu = 0.3, G = E / (2 * (1 + nu)), b = 2.0, h = 1.0;
    const double GJ = G * rect_torsion(b, h);
    struct Case { Elem t; double min_ratio; double final_rel; const char* name; };
    const Case cases[] = {{Elem::Q4, 3.4, 2e-3, "Q4"},   {Elem::T3, 3.2, 5e-3, "T3"},
                          {Elem::Q8, 12.0, 3e-6, "Q8"},  {Elem::Q9, 12.0, 3e-6, "Q9"},
                          {Elem::T6, 10.0, 1e-5, "T6"},  {Elem::Mixed, 9.5, 5e-6, "Mixed"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<double> err;
        for (int n : {2, 4, 8, 16}) {
            Section s(rectangle(b, h, 2 * n, n, k.t));
            s.c.add_isotropic(E, nu);
            s.run();
            expect_consistent(s.c);
            err.push_back(at(s.c.Aee, 2, 2) / GJ - 1);
        }
        for (std::size_t i = 0; i < err.size(); ++i) {
            EXPECT_GT(err[i], 0.0) << "mesh " << i;
            if (i > 0) {
                EXPECT_GT(err[i - 1] / err[i], k.min_ratio) << "step " << i << ": " << err[i - 1] << " -> " << err[i];
            }
        }
        EXPECT_LT(err.back(), k.final_rel);
    }
}

// A thin strip (b/h = 10): the same series, which tends to b h^3 / 3.
TEST(ClassicalIsotropic, ThinStripTorsionMatchesTheSeries) {
    const double E = 1.0, nu = 0.25, G = E / (2 * (1 + nu)), b = 1.0, h = 0.1;
    Section s(rectangle(b, h, 40, 4, Elem::Q9));
    s.c.add_isotropic(E, nu);
    s.run();
    const double GJ = G * rect_torsion(b, h);
    EXPECT_GT(at(s.c.Aee, 2, 2), GJ);
    EXPECT_LT(at(s.c.Aee, 2, 2) / GJ - 1, 1e-4);
}

// Circular sections carry no torsional warping, so GJ = G Ip and EI = E Ip/2.
// The meshes keep the warping load of twist zero (equal arcs on the
// boundary), so GJ is G times the polar moment of the meshed domain, and the
// error is the isoparametric arc's: O(h^3) in position, O(h^4) in area and
// moments, ratio 16 on halving h (measured 15.7-16.0 for GJ; 13.8-16.7 for
// EI on quadrilaterals, where the Poisson warping adds its own h^4 error; on
// the split-cell triangles that error has the other sign and the ratios are
// not monotone, so only GJ is followed there). Bound: 12 per step.
TEST(ClassicalIsotropic, CircleAndTubeTorsionAndBendingConvergeToTheClosedForm) {
    const double E = 3.0, nu = 0.2, G = E / (2 * (1 + nu)), R = 0.8, Ri = 0.5;
    struct Case { bool tube; Elem t; const char* name; };
    const Case cases[] = {{false, Elem::Q9, "circle Q9"}, {false, Elem::Q8, "circle Q8"},
                          {false, Elem::T6, "circle T6"}, {false, Elem::Mixed, "circle Mixed"},
                          {true, Elem::Q9, "tube Q9"},    {true, Elem::T6, "tube T6"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const bool quads = k.t == Elem::Q8 || k.t == Elem::Q9;
        const double Ip = pi * (std::pow(R, 4) - (k.tube ? std::pow(Ri, 4) : 0.0)) / 2;
        std::vector<double> ej, ei;
        for (int n : {2, 4, 8}) {
            Section s(k.tube ? tube(Ri, R, n / 2, 6 * n, k.t) : circle(R, n, k.t));
            s.c.add_isotropic(E, nu);
            s.run();
            expect_consistent(s.c);
            const double gj = at(s.c.Aee, 2, 2);
            EXPECT_NEAR(gj, G * at6(s.c.mass_matrix, 4, 4), 1e-12 * gj);
            ej.push_back(std::abs(gj / (G * Ip) - 1));
            ei.push_back(std::abs(at(s.c.Aee, 3, 3) / (E * Ip / 2) - 1));
            if (quads) {  // meshes symmetric under quarter turns and mirrors
                EXPECT_NEAR(at(s.c.Aee, 3, 3), at(s.c.Aee, 4, 4), 1e-12 * at(s.c.Aee, 3, 3));
                EXPECT_NEAR(at(s.c.Aee, 3, 4), 0.0, 1e-12 * at(s.c.Aee, 3, 3));
            }
        }
        for (std::size_t i = 1; i < ej.size(); ++i) {
            EXPECT_GT(ej[i - 1] / ej[i], 12.0) << "GJ " << ej[i - 1] << " -> " << ej[i];
            if (quads) {
                EXPECT_GT(ei[i - 1] / ei[i], 12.0) << "EI " << ei[i - 1] << " -> " << ei[i];
            }
        }
        EXPECT_LT(ej.back(), 1e-5);
        EXPECT_LT(ei.back(), 1e-5);
    }
}

// --- Exact identities -------------------------------------------------------

// Moving the mesh by d moves the reference point by -d relative to the
// section: e11 = e1' + (x3 + d3) k2' - (x2 + d2) k3', i.e. strains e = T e'
// with T = I + e_1 (0, 0, d3, -d2); twist is unchanged because the constant
// shear it adds is a linear axial warping, which is free. So Aee' = T^T Aee T.
TEST(Identities, TranslationMovesTheCentresAndTransformsAeeByTheShift) {
    const double d2 = 0.9, d3 = -1.7;
    const Mesh m = channel(1.0, 0.6, 0.08, 2, 3.0, Elem::Q9);
    Section a(m), b(translated(m, d2, d3));
    for (Section* s : {&a, &b}) {
        s->c.add_anisotropic(aniso, 1.3);
        s->c.elem_id.assign(static_cast<std::size_t>(m.nelem), 1);
        for (int e = 0; e < m.nelem; ++e) s->c.elem_angle[static_cast<std::size_t>(e + 2 * m.nelem)] = 540.0;
        s->run();
        expect_consistent(s->c);
    }
    double T[4][4] = {{1, 0, d3, -d2}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    M4 want{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                for (int l = 0; l < 4; ++l) s += T[k][i] * at(a.c.Aee, k + 1, l + 1) * T[l][j];
            want[static_cast<std::size_t>(i + 4 * j)] = s;
        }
    expect_same4(b.c.Aee, want, max_scale(unwarped_scale(m, 11.0), unwarped_scale(translated(m, d2, d3), 11.0)),
                 1e-12, "Aee after the shift");
    const double tol = 1e-11;
    EXPECT_NEAR(b.c.area, a.c.area, tol * a.c.area);
    EXPECT_NEAR(b.c.centroid[0], a.c.centroid[0] + d2, tol);
    EXPECT_NEAR(b.c.centroid[1], a.c.centroid[1] + d3, tol);
    EXPECT_NEAR(b.c.mass_center[0], a.c.mass_center[0] + d2, tol);
    EXPECT_NEAR(b.c.mass_center[1], a.c.mass_center[1] + d3, tol);
    EXPECT_NEAR(b.c.tension_center[0], a.c.tension_center[0] + d2, tol);
    EXPECT_NEAR(b.c.tension_center[1], a.c.tension_center[1] + d3, tol);
    // Central mass moments do not move.
    for (int i = 4; i <= 6; ++i)
        for (int j = 4; j <= 6; ++j)
            EXPECT_NEAR(at6(b.c.mass_matrix_mc, i, j), at6(a.c.mass_matrix_mc, i, j),
                        tol * at6(a.c.mass_matrix_mc, 4, 4));
    expect_same_principal(b.c, a.c, tol);
}

// Rotating the section by t about x1, material included (the layup angle is
// a rotation about x1, so it grows by t), turns the bending strains (k2, k3)
// like a vector: Aee' = Q Aee Q^T with Q = diag(1, 1, R(t)). Centres rotate
// as points, principal inertias stay, their angle grows by t.
TEST(Identities, RotationTurnsTheBendingBlockAndKeepsThePrincipalInertias) {
    const double t = 35.0, ply_angle = 30.0, layup = 20.0;
    const Mesh m = channel(1.0, 0.6, 0.08, 2, 3.0, Elem::Q8);
    Section a(m), b(rotated(m, t));
    for (Section* s : {&a, &b}) {
        s->c.add_isotropic(70.0, 0.33, 2.7);
        s->c.add_orthotropic(ply, 1.6);
        for (int e = 0; e < m.nelem; ++e) {
            if (m.region[static_cast<std::size_t>(e)] != 2) continue;  // flanges: the ply
            s->c.elem_angle[static_cast<std::size_t>(e)] = ply_angle;
            s->c.elem_angle[static_cast<std::size_t>(e + m.nelem)] = layup + (s == &b ? t : 0.0);
        }
        for (int e = 0; e < m.nelem; ++e) s->c.elem_angle[static_cast<std::size_t>(e + 2 * m.nelem)] = 540.0;
        s->run();
        expect_consistent(s->c);
    }
    const double r = t * pi / 180, co = std::cos(r), si = std::sin(r);
    const double Q[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, co, -si}, {0, 0, si, co}};
    M4 want{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                for (int l = 0; l < 4; ++l) s += Q[i][k] * at(a.c.Aee, k + 1, l + 1) * Q[j][l];
            want[static_cast<std::size_t>(i + 4 * j)] = s;
        }
    // The twist couplings exist only through the ply: the test needs them.
    EXPECT_GT(twist_coupling(a.c.Aee), 1e-3);
    expect_same4(b.c.Aee, want, unwarped_scale(m, 140.0), 1e-12, "Aee of the rotated section");
    auto rot = [&](const double* p) { return std::array<double, 2>{co * p[0] - si * p[1], si * p[0] + co * p[1]}; };
    const double tol = 1e-11;
    for (auto [got, was] : {std::pair{b.c.centroid, a.c.centroid}, std::pair{b.c.mass_center, a.c.mass_center},
                            std::pair{b.c.tension_center, a.c.tension_center}}) {
        const auto w = rot(was);
        EXPECT_NEAR(got[0], w[0], tol);
        EXPECT_NEAR(got[1], w[1], tol);
    }
    expect_same_principal(b.c, a.c, tol);
    EXPECT_NEAR(std::remainder(b.c.inertia_angle - a.c.inertia_angle - t, 90.0), 0.0, 1e-9);
}

// Node labels, element order and the corner each element starts from are
// the host's choice; the section is the same. Sums run in another order, so
// results agree to rounding (the renumbering inside makes the profile, not
// the values).
TEST(Identities, RenumberingTheHostMeshChangesNoResult) {
    const Mesh m = box(0.5, 0.3, 0.03, 2, 3.0, Elem::Mixed);
    const Shuffled sh = shuffled(m, 2024);
    Section a(m), b(sh.mesh);
    std::vector<double> ang(static_cast<std::size_t>(m.nelem) * 3, 0.0);
    for (int e = 0; e < m.nelem; ++e) {
        const bool fl = m.region[static_cast<std::size_t>(e)] == 2;
        ang[static_cast<std::size_t>(e)] = fl ? 25.0 : 0.0;
        ang[static_cast<std::size_t>(e + m.nelem)] = fl ? -15.0 : 0.0;
        ang[static_cast<std::size_t>(e + 2 * m.nelem)] = 540.0;
    }
    for (Section* s : {&a, &b}) {
        s->c.add_isotropic(70.0, 0.33, 2.7);
        s->c.add_orthotropic(ply, 1.6);
        for (int col = 0; col < 3; ++col)
            for (int e = 0; e < m.nelem; ++e) {
                const int from = s == &b ? sh.elem_from[static_cast<std::size_t>(e)] : e;
                s->c.elem_angle[static_cast<std::size_t>(e + col * m.nelem)] =
                    ang[static_cast<std::size_t>(from + col * m.nelem)];
            }
        s->run();
        expect_consistent(s->c);
    }
    expect_same4(b.c.Aee, a.c.Aee, unwarped_scale(m, 140.0), 1e-12, "Aee");
    const double tol = 1e-11;
    EXPECT_NEAR(b.c.area, a.c.area, tol * a.c.area);
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j)
            EXPECT_NEAR(at6(b.c.mass_matrix, i, j), at6(a.c.mass_matrix, i, j), tol * at6(a.c.mass_matrix, 4, 4));
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(b.c.tension_center[k], a.c.tension_center[k], tol);
        EXPECT_NEAR(b.c.centroid[k], a.c.centroid[k], tol);
        EXPECT_NEAR(b.c.mass_center[k], a.c.mass_center[k], tol);
    }
    expect_same_principal(b.c, a.c, tol);
}

// The warping itself, not only what it integrates to. V0 is fixed up to the
// four rigid modes by the dofs the factorization pins (those of the last
// nodes in the internal numbering, so they move with the host's labels);
// the projection onto dc^T V0 = 0 removes that freedom with constraints
// that are integrals over the section, blind to the labels. So V0, brought
// back to one node order through each call's .opt, agrees to rounding.
// The thin box is the ill-conditioned one: it differs by about 2e-11 of
// max|V0|, as much as it does when its coordinates move by one ulp under
// an unchanged numbering, and the difference is no rigid mode.
TEST(Identities, RenumberingTheHostMeshLeavesTheWarpingUnchanged) {
    struct Case { const char* name; Mesh mesh; unsigned seed; };
    const Case cases[] = {
        {"box", translated(box(0.5, 0.3, 0.03, 2, 3.0, Elem::Mixed), 0.21, -0.13), 7},
        {"rectangle", rectangle(0.8, 0.3, 6, 3, Elem::Mixed, -0.3, 0.15), 12},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Mesh& m = k.mesh;
        const Shuffled sh = shuffled(m, k.seed);
        const auto nn = static_cast<std::size_t>(m.nnode), nsize = 3 * nn;
        // The flanges of the box and the top row of the rectangle's cells
        // (x3 > 0.2): a ply at an angle; the rest anisotropic. Nothing
        // symmetric is left to empty a column of V0.
        std::vector<int> mat(static_cast<std::size_t>(m.nelem));
        for (int e = 1; e <= m.nelem; ++e) {
            double x3 = 0;
            for (int q = 1; q <= 3; ++q) x3 += m.x3(m.slot(e, q)) / 3;
            mat[static_cast<std::size_t>(e - 1)] = m.region[static_cast<std::size_t>(e - 1)] == 2 || x3 > 0.2 ? 2 : 1;
        }
        Section a(m), b(sh.mesh);
        for (Section* s : {&a, &b}) {
            s->c.add_anisotropic(aniso, 1.3);
            s->c.add_orthotropic(ply, 1.6);
            s->c.elem_id = s == &a ? mat : reorder(mat, sh.elem_from);
            const auto ne = static_cast<std::size_t>(m.nelem);
            for (std::size_t e = 0; e < ne; ++e) {
                const bool p = s->c.elem_id[e] == 2;
                s->c.elem_angle[e] = p ? 25.0 : 0.0;
                s->c.elem_angle[e + ne] = p ? -15.0 : 0.0;
                s->c.elem_angle[e + 2 * ne] = 540.0;
            }
            s->run();
        }
        EXPECT_GT(std::hypot(a.c.tension_center[0], a.c.tension_center[1]), 0.05);

        const auto opt_a = first_record<std::int32_t>(a.dir.file("sec.opt"), nn);
        const auto opt_b = first_record<std::int32_t>(b.dir.file("sec.opt"), nn);
        const auto v0_a = first_record<double>(a.dir.file("sec.v0"), 4 * nsize);
        const auto v0_b = first_record<double>(b.dir.file("sec.v0"), 4 * nsize);
        // Row block of original node i in each call.
        auto block_a = [&](std::size_t i) { return static_cast<std::size_t>(opt_a[i] - 1); };
        auto block_b = [&](std::size_t i) {
            return static_cast<std::size_t>(opt_b[static_cast<std::size_t>(sh.node_to[i] - 1)] - 1);
        };
        // The internal numberings differ, down to the node whose dofs are pinned.
        std::size_t moved = 0, last_a = 0, last_b = 0;
        for (std::size_t i = 0; i < nn; ++i) {
            moved += block_a(i) != block_b(i);
            if (block_a(i) == nn - 1) last_a = i;
            if (block_b(i) == nn - 1) last_b = i;
        }
        EXPECT_GT(moved, nn / 2);
        EXPECT_NE(last_a, last_b);

        for (std::size_t col = 0; col < 4; ++col) {
            double vmax = 0, dmax = 0;
            for (std::size_t i = 0; i < nn; ++i)
                for (std::size_t comp = 0; comp < 3; ++comp) {
                    const double va = v0_a[3 * block_a(i) + comp + nsize * col];
                    const double vb = v0_b[3 * block_b(i) + comp + nsize * col];
                    vmax = std::max(vmax, std::abs(va));
                    dmax = std::max(dmax, std::abs(va - vb));
                }
            EXPECT_GT(vmax, 1e-3) << "column " << col + 1;
            EXPECT_LE(dmax, 1e-10 * vmax) << "column " << col + 1 << ": max|V0| " << vmax;
        }
    }
}

// An isotropic material is never rotated, whatever angles come with it:
// the results are bit for bit those of zero angles, in every angle form.
TEST(Identities, IsotropicMaterialIgnoresItsAngles) {
    const Mesh m = rectangle(1.0, 0.4, 4, 2, Elem::Q9, 0.2, 0.1);
    Section zero(m, 10);
    zero.c.add_isotropic(5.0, 0.3, 1.1);
    zero.run();
    for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(form);
        Section s(m, 10);
        s.c.add_isotropic(5.0, 0.3, 1.1);
        for (int e = 0; e < m.nelem; ++e)
            for (int col = 0; col < 10; ++col)
                s.c.elem_angle[static_cast<std::size_t>(e + col * m.nelem)] = 17.0 * (e + 1) - 11.0 * col;
        if (form == 1)  // single-angle form
            for (int e = 0; e < m.nelem; ++e) s.c.elem_angle[static_cast<std::size_t>(e + 2 * m.nelem)] = 540.0;
        if (form == 2) {  // layer mode
            s.c.layer_flag = 1;
            s.c.layer_angle = {63.0};
        }
        s.run();
        EXPECT_EQ(s.c.Aee, zero.c.Aee);
        EXPECT_EQ(s.c.flex_classical, zero.c.flex_classical);
        EXPECT_EQ(s.c.mass_matrix, zero.c.mass_matrix);
    }
}

// The same ply orientation given three ways: layer mode (ply angle per
// layer, layup per element), the single-angle form (540 in column 3) and the
// per-node form with equal layup angles at every node. The first two load
// the same numbers; the per-node form interpolates the angle with shape
// functions that add up to 1 only to rounding. Two layers (the ply under an
// isotropic layer), since a homogeneous section relaxes every twist coupling.
TEST(Identities, LayerSingleAngleAndPerNodeFormsAgree) {
    const double ply_angle = 40.0, layup = -25.0;
    const Mesh m = layered_strip(0.6, {0.08, 0.12}, 6, {2, 2}, Elem::Mixed, -0.07);
    auto make = [&](int form) {
        auto s = std::make_unique<Section>(m, 10);
        s->c.add_orthotropic(ply, 1.5);
        s->c.add_isotropic(70.0, 0.33, 2.7);
        const int ne = m.nelem;
        for (int e = 0; e < ne; ++e) {
            if (m.region[static_cast<std::size_t>(e)] != 1) continue;
            auto col = [&](int k) -> double& { return s->c.elem_angle[static_cast<std::size_t>(e + (k - 1) * ne)]; };
            if (form == 0) {
                col(1) = layup;
            } else if (form == 1) {
                col(1) = ply_angle, col(2) = layup, col(3) = 540.0;
            } else {
                col(1) = ply_angle;
                for (int k = 2; k <= 10; ++k) col(k) = layup;
            }
        }
        if (form == 0) {
            s->c.layer_flag = 1;
            s->c.nlayer = 2;
            s->c.layer_material = {1, 2};
            s->c.layer_angle = {ply_angle, 0.0};
        }
        s->run();
        return s;
    };
    auto layer = make(0), single = make(1), nodal = make(2);
    expect_consistent(layer->c);
    EXPECT_EQ(single->c.Aee, layer->c.Aee);
    EXPECT_EQ(single->c.mass_matrix, layer->c.mass_matrix);
    expect_same4(nodal->c.Aee, layer->c.Aee, unwarped_scale(m, 140.0), 1e-12, "per-node form");
    // The orientation matters (else the agreement says nothing).
    EXPECT_GT(twist_coupling(layer->c.Aee), 1e-3);
}

// The sense of the two angles, on a flat strip along x2 in two layers of
// one ply (layer mode). With the top layer (x3 > 0) at +30 degrees and the
// bottom one at -30 the layup couples extension with twist, and the sign of
// Aee(1,2) is the one the guide gives (a pull twists the strip positively);
// the mirror layup reverses it, one ply through the whole strip has none
// (its mid-plane is a plane of symmetry) but couples bending about x2 with
// twist. Turning the strip a quarter turn counter-clockwise and giving its
// elements the layup angle +90 degrees is the same beam; -90 is the mirror
// layup again.
TEST(Identities, PlyAndLayupAnglesTurnTheWayTheGuideSays) {
    const Mesh strip = layered_strip(1.0, {0.05, 0.05}, 16, {2, 2}, Elem::Q9, -0.05);
    auto run = [&](const Mesh& m, double bottom, double top, double layup) {
        Section s(m, 1);
        s.c.layer_flag = 1;
        s.c.nlayer = 2;
        s.c.layer_material = {1, 1};
        s.c.layer_angle = {bottom, top};
        s.c.add_orthotropic(ply, 1.5);
        for (double& b : s.c.elem_angle) b = layup;
        s.run();
        return s.c;
    };
    const EntryCall c = run(strip, -30.0, 30.0, 0.0);
    const M4& ref = c.Aee;
    const double scale = std::sqrt(at(ref, 1, 1) * at(ref, 2, 2));
    EXPECT_LT(at(ref, 1, 2) / scale, -0.1) << "extension-twist of +30 over -30";
    EXPECT_GT(at(c.flex_classical, 2, 1), 0.0) << "a pull twists it positively";

    struct Case {
        const char* name;
        double turn, bottom, top, layup;
        double factor;  // Aee(1,2) as a multiple of the reference's
    };
    const Case cases[] = {
        {"-30 over +30", 0.0, 30.0, -30.0, 0.0, -1.0},
        {"+30 through the strip", 0.0, 30.0, 30.0, 0.0, 0.0},
        {"quarter turn, layup +90", 90.0, -30.0, 30.0, 90.0, 1.0},
        {"quarter turn, layup -90", 90.0, -30.0, 30.0, -90.0, -1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const M4 a = run(rotated(strip, k.turn), k.bottom, k.top, k.layup).Aee;
        EXPECT_NEAR(at(a, 1, 2), k.factor * at(ref, 1, 2), 1e-10 * scale);
        if (k.factor != 0.0)
            EXPECT_NEAR(at(a, 2, 2), at(ref, 2, 2), 1e-10 * at(ref, 2, 2));
        else
            EXPECT_LT(at(a, 2, 3) / std::sqrt(at(a, 2, 2) * at(a, 3, 3)), -0.1)
                << "bending-twist of a single +30 ply";
    }
}
