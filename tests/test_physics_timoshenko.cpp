// The generalized Timoshenko model through the entry: energy-consistent shear
// coefficients, the shear centre of thin-walled sections, and the identities
// that tie ST to the classical stiffness.
//
// ST is in the order extension, shear 2, shear 3, twist, bending 2,
// bending 3. With nu = 0 the energy-consistent shear coefficient is exact:
// 5/6 for a rectangle, 6/7 for a solid circle, 1/2 for a thin tube. The
// shear centre of a thin channel (web height h and flange width b between
// wall mid-lines) lies on the web's side away from the flanges, at
// e = 3 b^2 / (h + 6 b) from the web's mid-line.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "GlobalDataFun.hpp"
#include "matrix_checks.hpp"
#include "meshes.hpp"
#include "tempdir.hpp"

using namespace xstest;

namespace {

using M6 = std::array<double, 36>;
using M4 = std::array<double, 16>;
double at6(const M6& a, int i, int j) { return a[static_cast<std::size_t>((i - 1) + 6 * (j - 1))]; }
double at4(const M4& a, int i, int j) { return a[static_cast<std::size_t>((i - 1) + 4 * (j - 1))]; }

struct Shear {
    TempDir dir;
    EntryCall c;
    // One isotropic material for every element.
    Shear(const Mesh& m, double E, double nu, int timoshenko_flag = 1) {
        c.input_name = dir.file("sec");
        set_mesh(c, m);
        c.add_isotropic(E, nu);
        for (int& id : c.elem_id) id = 1;
        c.timoshenko_flag = timoshenko_flag;
    }
    std::string run() { return c.run(); }
};

void expect_spd6(const M6& a) { xstest::expect_spd<6>(a, "ST"); }
void expect_inverse6(const M6& f, const M6& a) { xstest::expect_inverse<6>(f, a, 1e-11); }
// Largest |a - b| entry by entry, against sqrt(a_ii a_jj).
double scaled_diff6(const M6& a, const M6& b) { return xstest::scaled_diff<6>(a, b, a); }

}  // namespace

// --- Shear coefficients ----------------------------------------------------

TEST(TimoshenkoModel, ShearCoefficientsConvergeForRectangleCircleAndThinTube) {
    // The shear warping of nu = 0 is cubic, so quadratic elements converge to
    // the coefficient at O(h^4): the error falls about 16-fold per halving.
    struct Case { std::function<Mesh(int)> mesh; double A; double k; double ratio; const char* name; };
    const double pi = std::acos(-1.0), Ri = 0.98, Ro = 1.02;
    const Case cases[] = {
        {[](int n) { return rectangle(1.0, 0.5, 2 * n, n, Elem::Q9); }, 0.5, 5.0 / 6, 12, "rectangle 2:1"},
        {[](int n) { return rectangle(0.3, 1.2, n, 4 * n, Elem::Q8); }, 0.36, 5.0 / 6, 12, "rectangle 1:4"},
        {[](int n) { return circle(1.0, 2 * n, Elem::Q9); }, pi, 6.0 / 7, 12, "circle"}};
    const double E = 2.6, G = E / 2;  // nu = 0
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        double err[2][2];
        for (int r = 0; r < 2; ++r) {
            Shear s(k.mesh(2 << r), E, 0.0);
            ASSERT_EQ(s.run(), "");
            const M6& ST = s.c.ST;
            // Against the mesh's own area: the circle's arcs are approximate.
            const double A = s.c.area;
            EXPECT_NEAR(A, k.A, 1e-3 * k.A);
            err[r][0] = at6(ST, 2, 2) / (G * A) - k.k;
            err[r][1] = at6(ST, 3, 3) / (G * A) - k.k;
            // Doubly symmetric: no coupling, shear centre at the centre.
            for (int i = 1; i <= 6; ++i)
                for (int j = i + 1; j <= 6; ++j)
                    EXPECT_NEAR(at6(ST, i, j), 0.0, 1e-9 * std::sqrt(at6(ST, i, i) * at6(ST, j, j)))
                        << i << "," << j;
            EXPECT_NEAR(s.c.shear_center[0], 0.0, 1e-9);
            EXPECT_NEAR(s.c.shear_center[1], 0.0, 1e-9);
            expect_spd6(ST);
            expect_inverse6(s.c.flex_timoshenko, ST);
        }
        for (int d = 0; d < 2; ++d) {
            // From above (the discrete warping is stiffer), converging at rate.
            EXPECT_GT(err[1][d], 0.0);
            EXPECT_GT(err[0][d] / err[1][d], k.ratio) << err[0][d] << " " << err[1][d];
            EXPECT_LT(err[1][d], 1e-3);
        }
    }

    // A thin tube: 1/2 up to O(t/R)^2.
    Shear s(tube(Ri, Ro, 2, 96, Elem::Q9), E, 0.0);
    ASSERT_EQ(s.run(), "");
    const double A = pi * (Ro * Ro - Ri * Ri);
    EXPECT_NEAR(at6(s.c.ST, 2, 2) / (G * A), 0.5, 1e-3);
    EXPECT_NEAR(at6(s.c.ST, 3, 3) / (G * A), 0.5, 1e-3);
}

TEST(TimoshenkoModel, CondensingTheShearsGivesTheClassicalStiffness) {
    // An unsymmetric anisotropic section couples everything with everything;
    // ST restricted to the classical strains after condensing the shears
    // must be Aee.
    const Mesh m = channel(1.0, 0.6, 0.08, 2, 3.0, Elem::Q8);
    TempDir dir;
    EntryCall c;
    c.input_name = dir.file("sec");
    set_mesh(c, m);
    c.add_anisotropic({10.0, 0.4, 0.3, 2.1, 0.2, 1.8, 3.0, 0.5, 0.3, 0.2, 0.4, 3.5, 0.1, 0.3, 0.2,
                       9.0, 0.6, 2.0, 2.5, 0.3, 8.0});
    for (int& id : c.elem_id) id = 1;
    for (int e = 0; e < m.nelem; ++e) c.elem_angle[static_cast<std::size_t>(e + 2 * m.nelem)] = 540.0;
    c.timoshenko_flag = 1;
    ASSERT_EQ(c.run(), "");
    expect_spd6(c.ST);
    expect_inverse6(c.flex_timoshenko, c.ST);
    // Schur complement on (1,4,5,6) of ST: X - F G^-1 F^T.
    const int cl[4] = {1, 4, 5, 6};
    const double g11 = at6(c.ST, 2, 2), g12 = at6(c.ST, 2, 3), g22 = at6(c.ST, 3, 3);
    const double det = g11 * g22 - g12 * g12;
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            const double fa2 = at6(c.ST, cl[a], 2), fa3 = at6(c.ST, cl[a], 3);
            const double fb2 = at6(c.ST, cl[b], 2), fb3 = at6(c.ST, cl[b], 3);
            const double corr = (fa2 * (g22 * fb2 - g12 * fb3) + fa3 * (g11 * fb3 - g12 * fb2)) / det;
            const double want = at4(c.Aee, a + 1, b + 1);
            EXPECT_NEAR(at6(c.ST, cl[a], cl[b]) - corr, want,
                        1e-10 * std::sqrt(at4(c.Aee, a + 1, a + 1) * at4(c.Aee, b + 1, b + 1)))
                << a + 1 << "," << b + 1;
        }
}

// --- Shear centre ------------------------------------------------------------

TEST(TimoshenkoModel, ShearCentreOfAThinChannel) {
    // Generator sizes are outer: mid-line web height h - t, flange b - t/2.
    const double h = 1.0, b = 0.5, t = 0.01;
    const double hm = h - t, bm = b - t / 2, e = 3 * bm * bm / (hm + 6 * bm);
    const Mesh m = channel(h, b, t, 1, 4.0, Elem::Q8);
    Shear s(m, 3.0, 0.3);
    ASSERT_EQ(s.run(), "");
    // Web mid-line at x2 = t/2; the flanges open towards +x2.
    EXPECT_NEAR(s.c.shear_center[0], t / 2 - e, 0.02 * e);
    EXPECT_NEAR(s.c.shear_center[1], 0.0, 1e-9);

    // Translating the mesh moves the centre with it; mirroring mirrors it.
    Shear moved(translated(m, 0.3, -0.2), 3.0, 0.3), mirrored(rotated(m, 180.0), 3.0, 0.3);
    ASSERT_EQ(moved.run(), "");
    ASSERT_EQ(mirrored.run(), "");
    EXPECT_NEAR(moved.c.shear_center[0], s.c.shear_center[0] + 0.3, 1e-9);
    EXPECT_NEAR(moved.c.shear_center[1], s.c.shear_center[1] - 0.2, 1e-9);
    EXPECT_NEAR(mirrored.c.shear_center[0], -s.c.shear_center[0], 1e-9);
    EXPECT_NEAR(mirrored.c.shear_center[1], -s.c.shear_center[1], 1e-9);
}

// --- Damping -------------------------------------------------------------------

TEST(TimoshenkoModel, DampingIsTheStiffnessTimesTheCoefficient) {
    // The damping flag stays set for the process: this test owns it in its
    // own executable run, and every later test here tolerates it.
    const Mesh m = channel(1.0, 0.5, 0.05, 2, 3.0, Elem::Q9);
    for (double gamma : {0.03, 0.0}) {
        SCOPED_TRACE(gamma);
        Shear s(m, 3.0, 0.3);
        s.c.damping_input = 1;
        s.c.mat_damping = {gamma};
        ASSERT_EQ(s.run(), "");
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 6; ++j)
                EXPECT_NEAR(at6(s.c.ST_damp, i, j), gamma * at6(s.c.ST, i, j),
                            1e-12 * std::sqrt(at6(s.c.ST, i, i) * at6(s.c.ST, j, j)))
                    << i << "," << j;
    }
}

// --- Curvature -----------------------------------------------------------------

TEST(TimoshenkoModel, CurvedModelStartsFromTheStraightOneAndIsCorrectedLinearly) {
    // A solid section off the origin couples everything; k times the
    // section size is small, so the first-order correction dominates.
    const Mesh m = rectangle(1.0, 0.6, 6, 4, Elem::Q9, 0.3, -0.2);
    Shear straight(m, 3.0, 0.3);
    ASSERT_EQ(straight.run(), "");
    Shear zero(m, 3.0, 0.3);
    zero.c.curve_flag = 1;
    ASSERT_EQ(zero.run(), "");
    EXPECT_LT(scaled_diff6(zero.c.ST, straight.c.ST), 1e-12);

    // ST(t k): the odd part halves and the even part quarters with t.
    const std::array<double, 3> k0{0.02, 0.015, -0.01};
    const double f[4] = {1.0, -1.0, 0.5, -0.5};
    M6 ST[4];
    for (int n = 0; n < 4; ++n) {
        Shear s(m, 3.0, 0.3);
        s.c.curve_flag = 1;
        s.c.curvature = {f[n] * k0[0], f[n] * k0[1], f[n] * k0[2]};
        ASSERT_EQ(s.run(), "");
        expect_spd6(s.c.ST);
        expect_inverse6(s.c.flex_timoshenko, s.c.ST);
        ST[n] = s.c.ST;
    }
    const M6& S0 = straight.c.ST;
    const auto part = [&](int a, int b, double sign) {
        M6 p;  // S0 + (ST(a) + sign ST(b) - (1 + sign) S0) / 2
        for (std::size_t i = 0; i < 36; ++i)
            p[i] = S0[i] + 0.5 * (ST[a][i] + sign * ST[b][i] - (1 + sign) * S0[i]);
        return scaled_diff6(p, S0);
    };
    const double odd1 = part(0, 1, -1), odd2 = part(2, 3, -1);
    const double even1 = part(0, 1, 1), even2 = part(2, 3, 1);
    EXPECT_GT(odd1, 1e-3);
    EXPECT_GT(odd1, 5 * even1);
    EXPECT_NEAR(odd2 / odd1, 0.5, 0.01);
    EXPECT_NEAR(even2 / even1, 0.25, 0.02);
}

TEST(TimoshenkoModel, PretwistedCircleHasNoFirstOrderCorrection) {
    // The pretwisted circle is the straight body: no term linear in k1 can
    // change its stiffness (mirroring flips k1). Constant strains in the
    // twisting frame still turn along the axis, which costs energy of
    // second order, so ST(k1) - ST(0) falls fourfold when k1 halves.
    const Mesh m = circle(1.0, 6, Elem::Q9);
    Shear straight(m, 3.0, 0.3);
    ASSERT_EQ(straight.run(), "");
    double d[2];
    for (int n = 0; n < 2; ++n) {
        Shear s(m, 3.0, 0.3);
        s.c.curve_flag = 1;
        s.c.curvature = {n == 0 ? 0.1 : 0.05, 0, 0};
        ASSERT_EQ(s.run(), "");
        d[n] = scaled_diff6(s.c.ST, straight.c.ST);
    }
    EXPECT_NEAR(d[1] / d[0], 0.25, 0.02);
}

// --- Flags and files ---------------------------------------------------------------

TEST(TimoshenkoModel, VlasovFlagAloneRunsTheShearModel) {
    const Mesh m = channel(1.0, 0.5, 0.05, 2, 3.0, Elem::Q8);
    Shear t(m, 3.0, 0.3), v(m, 3.0, 0.3, 0);
    v.c.vlasov_flag = 1;
    ASSERT_EQ(t.run(), "");
    ASSERT_EQ(v.run(), "");
    EXPECT_EQ(v.c.shear_center[0], t.c.shear_center[0]);
    EXPECT_EQ(v.c.shear_center[1], t.c.shear_center[1]);
}

TEST(TimoshenkoModel, ResultFilesHaveTheirRecordSizes) {
    const Mesh m = rectangle(1.0, 0.5, 3, 2, Elem::Q8);
    for (int curve_flag : {0, 1}) {
        SCOPED_TRACE(curve_flag);
        Shear s(m, 3.0, 0.3);
        s.c.curve_flag = curve_flag;
        s.c.curvature = {0.05, 0.02, 0.01};
        ASSERT_EQ(s.run(), "");
        const std::uintmax_t w = 32u * 3u * static_cast<std::uintmax_t>(m.nnode) + 8u;
        const std::string base = s.c.input_name;
        EXPECT_EQ(std::filesystem::file_size(base + ".v1S"), w + 288 + 8);
        EXPECT_EQ(std::filesystem::file_size(base + ".v22"), w);
        EXPECT_EQ(std::filesystem::exists(base + ".v20"), curve_flag == 1);
        EXPECT_EQ(std::filesystem::exists(base + ".v21"), curve_flag == 1);
        if (curve_flag == 1) {
            EXPECT_EQ(std::filesystem::file_size(base + ".v20"), w);
            EXPECT_EQ(std::filesystem::file_size(base + ".v21"), w);
        }
        // Record 2 of .v1S is the returned flexibility.
        std::vector<double> v(static_cast<std::size_t>(12 * m.nnode));
        M6 flex{};
        char buf[300];
        ASSERT_FALSE(globaldatafun::fileopen(31, base + ".v1S", "OLD", "READ", xs::Text(buf),
                                             "UNFORMATTED"));
        EXPECT_EQ(globaldatafun::read_record(31, v.data(), 96 * m.nnode), 0);
        EXPECT_EQ(globaldatafun::read_record(31, flex.data(), 288), 0);
        globaldatafun::close_unit(31);
        EXPECT_EQ(flex, s.c.flex_timoshenko);
    }
}
