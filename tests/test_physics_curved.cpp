// The curved (initially twisted and curved) and oblique classical models
// through the entry, against closed forms and exact identities.
//
// With the metric factor g = e1 + k2*x3 - k3*x2, the axial strain of a
// curved fibre is (e1 + x3*kappa2 - x2*kappa3) / g, so with nu = 0 the
// extension-bending block of an isotropic section tends to
// E * int (1, x3, -x2)^T (1, x3, -x2) / g dA (Winkler's curved bar), the
// residual being the in-plane stresses of curvature, of second order.
// A pretwist k1 makes a fibre at radius r a helix: extension couples with
// twist through E * k1 * int r^2 dA.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "GlobalDataFun.hpp"
#include "matrix_checks.hpp"
#include "meshes.hpp"
#include "tempdir.hpp"

using namespace xstest;

namespace {

using M4 = std::array<double, 16>;
double at(const M4& a, int i, int j) { return a[static_cast<std::size_t>((i - 1) + 4 * (j - 1))]; }

struct Curved {
    TempDir dir;
    EntryCall c;
    Curved(const Mesh& m, double E, double nu, std::array<double, 3> k, int curve_flag = 1,
        int oblique_flag = 0, std::array<double, 3> e = {1, 0, 0}) {
        c.input_name = dir.file("sec");
        set_mesh(c, m);
        // One material for every region of the mesh.
        c.add_isotropic(E, nu);
        for (int& id : c.elem_id) id = 1;
        c.curve_flag = curve_flag;
        c.curvature = k;
        c.oblique_flag = oblique_flag;
        c.oblique = e;
    }
    std::string run() { return c.run(); }
};

double scaled_diff(const M4& a, const M4& b, const M4& s) { return xstest::scaled_diff<4>(a, b, s); }
void expect_spd(const M4& a, const char* what) { xstest::expect_spd<4>(a, what, 1e-12); }
void expect_inverse(const M4& f, const M4& a) { xstest::expect_inverse<4>(f, a, 1e-12); }

// Gauss integral of f(x2, x3) over a b x h rectangle centred at the origin.
template <class F>
double integrate_rect(double b, double h, F f) {
    const double xg[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                          0.9061798459386640};
    const double wg[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                          0.4786286704993665, 0.2369268850561891};
    double s = 0;
    const int n = 40;  // panels along x3
    for (int p = 0; p < n; ++p)
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) {
                const double x2 = 0.5 * b * xg[i];
                const double x3 = -0.5 * h + h * (p + 0.5 * (xg[j] + 1)) / n;
                s += 0.25 * b * h / n * wg[i] * wg[j] * f(x2, x3);
            }
    return s;
}

}  // namespace

// --- Identities ---------------------------------------------------------------

TEST(CurvedModel, ZeroCurvatureGivesTheClassicalStiffness) {
    struct Case { int oblique_flag; std::array<double, 3> e; Elem t; const char* name; };
    const double s = std::sin(0.3);
    const Case cases[] = {{0, {1, 0, 0}, Elem::Q9, "square cut, Q9"},
                          {0, {1, 0, 0}, Elem::T6, "square cut, T6"},
                          {1, {std::cos(0.3), s, 0}, Elem::Q9, "oblique cut, Q9"},
                          {1, {std::cos(0.3), s, 0}, Elem::Mixed, "oblique cut, Mixed"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Curved r(rectangle(1.0, 0.4, 6, 3, k.t, 0.2, -0.1), 3.0, 0.3, {0, 0, 0}, 1, k.oblique_flag,
              k.e);
        ASSERT_EQ(r.run(), "");
        EXPECT_LT(scaled_diff(r.c.Aee_k, r.c.Aee, r.c.Aee), 1e-13);
        EXPECT_LT(scaled_diff(r.c.flex_curved, r.c.flex_classical, r.c.flex_classical), 1e-12);
        EXPECT_NEAR(r.c.tension_center_k[0], r.c.tension_center[0], 1e-12);
        EXPECT_NEAR(r.c.tension_center_k[1], r.c.tension_center[1], 1e-12);
    }
}

TEST(CurvedModel, StiffnessIsSymmetricPositiveDefiniteAndEvenToSecondOrder) {
    // An anisotropic box with every curvature: the odd part of Aee_k(k) is
    // the first-order correction, the even part is O(k^2).
    const Mesh m = box(1.0, 0.6, 0.08, 2, 3.0, Elem::Q8);
    const std::array<double, 3> k0{0.05, 0.04, -0.03};
    M4 A[5];
    const double t[5] = {0, 1, -1, 0.5, -0.5};
    for (int i = 0; i < 5; ++i) {
        TempDir dir;
        EntryCall c;
        c.input_name = dir.file("sec");
        set_mesh(c, m);
        c.add_orthotropic({140.0, 10.0, 10.0, 5.0, 5.0, 3.5, 0.3, 0.3, 0.45});
        c.add_isotropic(70.0, 0.3);
        // Single-angle form: the ply's layup angle 25 degrees.
        for (int e = 0; e < m.nelem; ++e) {
            c.elem_angle[static_cast<std::size_t>(e)] = 25.0;
            c.elem_angle[static_cast<std::size_t>(e + 2 * m.nelem)] = 540.0;
        }
        c.curve_flag = 1;
        c.curvature = {t[i] * k0[0], t[i] * k0[1], t[i] * k0[2]};
        ASSERT_EQ(c.run(), "");
        expect_spd(c.Aee_k, "Aee_k");
        expect_inverse(c.flex_curved, c.Aee_k);
        A[i] = c.Aee_k;
    }
    // even(t) = A(t) + A(-t) - 2 A(0) ~ t^2: a quarter when t halves.
    double e1 = 0, e2 = 0, o1 = 0, o2 = 0;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            const double sc = std::sqrt(at(A[0], i, i) * at(A[0], j, j));
            e1 = std::max(e1, std::abs(at(A[1], i, j) + at(A[2], i, j) - 2 * at(A[0], i, j)) / sc);
            e2 = std::max(e2, std::abs(at(A[3], i, j) + at(A[4], i, j) - 2 * at(A[0], i, j)) / sc);
            o1 = std::max(o1, std::abs(at(A[1], i, j) - at(A[2], i, j)) / sc);
            o2 = std::max(o2, std::abs(at(A[3], i, j) - at(A[4], i, j)) / sc);
        }
    EXPECT_GT(o1, 1e-4);  // the correction is there
    EXPECT_NEAR(o2 / o1, 0.5, 0.02);
    EXPECT_NEAR(e2 / e1, 0.25, 0.02);
}

// --- Closed forms ---------------------------------------------------------------

TEST(CurvedModel, WinklerBarExtensionRow) {
    // nu = 0, curvature k2 about x2 only: extension and its coupling with
    // bending are Winkler's integrals, to rounding.
    const double E = 2.0, b = 0.4, h = 1.0;
    const Mesh m = rectangle(b, h, 4, 10, Elem::Q9);
    for (double k : {0.08, -0.04}) {
        SCOPED_TRACE(k);
        Curved r(m, E, 0.0, {0, k, 0});
        ASSERT_EQ(r.run(), "");
        const double a11 = E * integrate_rect(b, h, [&](double, double x3) { return 1 / (1 + k * x3); });
        const double a13 =
            E * integrate_rect(b, h, [&](double, double x3) { return x3 / (1 + k * x3); });
        EXPECT_NEAR(at(r.c.Aee_k, 1, 1), a11, 1e-13 * E * b * h);
        EXPECT_NEAR(at(r.c.Aee_k, 1, 3), a13, 1e-13 * E * b * h * h);
        EXPECT_NEAR(at(r.c.Aee_k, 3, 1), a13, 1e-13 * E * b * h * h);
    }
}

TEST(CurvedModel, PretwistedCircleBendsAgainstItsRotatingShearForce) {
    // A pretwisted circle is the straight body, but a bending curvature held
    // constant in the twisting frame is a moment M that turns along the axis,
    // so it carries the shear force k1*M. With nu = 0 nothing else changes:
    // extension, twist and their couplings stay as straight, and the bending
    // stiffness loses the shear energy, EI - (k1 EI)^2 / GA_s, GA_s the
    // section's shear stiffness.
    const Mesh m = circle(1.0, 6, Elem::Q9);
    const double k1 = 0.1;
    Curved twisted(m, 5.0, 0.0, {k1, 0, 0});
    ASSERT_EQ(twisted.run(), "");
    Curved shear(m, 5.0, 0.0, {0, 0, 0}, 0);
    shear.c.timoshenko_flag = 1;
    ASSERT_EQ(shear.run(), "");
    const M4& A = twisted.c.Aee_k;
    const M4& A0 = twisted.c.Aee;
    const double GAs = shear.c.ST[1 + 6 * 1];
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            const double sc = std::sqrt(at(A0, i, i) * at(A0, j, j));
            if (i == j && i >= 3) {
                const double EI = at(A0, i, i), loss = k1 * EI * k1 * EI / GAs;
                // The next term is of order k1^4.
                EXPECT_NEAR(EI - at(A, i, i), loss, 1e-3 * loss) << i;
            } else {
                EXPECT_NEAR(at(A, i, j), at(A0, i, j), 1e-10 * sc) << i << "," << j;
            }
        }
}

TEST(CurvedModel, PretwistedStripCouplesExtensionWithTwist) {
    // b >> h: E k1 b^3 h / 12, up to O((h/b)^2); odd and linear in k1.
    const double E = 3.0, b = 1.0, k1 = 0.1;
    double dev[2];
    for (int n = 0; n < 2; ++n) {
        const double h = n == 0 ? 0.02 : 0.01;
        const Mesh m = rectangle(b, h, 24, 1, Elem::Q9);
        double c12[3];
        const double ks[3] = {k1, -k1, 0.5 * k1};
        for (int i = 0; i < 3; ++i) {
            Curved r(m, E, 0.0, {ks[i], 0, 0});
            ASSERT_EQ(r.run(), "");
            c12[i] = at(r.c.Aee_k, 1, 2);
            EXPECT_EQ(at(r.c.Aee_k, 2, 1), c12[i]);
        }
        const double want = E * k1 * b * b * b * h / 12;
        EXPECT_NEAR(c12[1], -c12[0], 1e-12 * want);
        EXPECT_NEAR(c12[2], 0.5 * c12[0], 1e-6 * want);
        dev[n] = c12[0] / want - 1;
        EXPECT_LT(std::abs(dev[n]), 5 * (h / b) * (h / b));
    }
    EXPECT_NEAR(dev[1] / dev[0], 0.25, 0.02);
}

// --- Oblique sections --------------------------------------------------------------

TEST(ObliqueSection, SquareCutVectorGivesTheSquareCut) {
    for (int curve_flag : {0, 1}) {
        SCOPED_TRACE(curve_flag);
        const Mesh m = box(1.0, 0.6, 0.08, 2, 3.0, Elem::Q8);
        const std::array<double, 3> k{0.05, 0.04, -0.03};
        Curved plain(m, 70.0, 0.3, k, curve_flag, 0), cut(m, 70.0, 0.3, k, curve_flag, 1, {1, 0, 0});
        ASSERT_EQ(plain.run(), "");
        ASSERT_EQ(cut.run(), "");
        EXPECT_EQ(cut.c.Aee, plain.c.Aee);
        EXPECT_EQ(cut.c.flex_classical, plain.c.flex_classical);
        if (curve_flag == 1) {
            EXPECT_EQ(cut.c.Aee_k, plain.c.Aee_k);
            EXPECT_EQ(cut.c.flex_curved, plain.c.flex_curved);
        }
    }
}

TEST(ObliqueSection, ResultsMoveContinuouslyAsTheCutStraightens) {
    // Aee(angle) - Aee(0) shrinks with the angle (first order in sin, since
    // e2 enters linearly), and every stiffness stays positive definite.
    const Mesh m = rectangle(1.0, 0.5, 6, 3, Elem::Q9, 0.1, 0.05);
    const std::array<double, 3> k{0.04, 0.03, -0.02};
    for (int curve_flag : {0, 1}) {
        SCOPED_TRACE(curve_flag);
        Curved base(m, 7.0, 0.3, k, curve_flag, 0);
        ASSERT_EQ(base.run(), "");
        double d[3];
        const double angles[3] = {0.2, 0.1, 0.05};
        for (int n = 0; n < 3; ++n) {
            const double a = angles[n];
            Curved r(m, 7.0, 0.3, k, curve_flag, 1, {std::cos(a), std::sin(a), 0});
            ASSERT_EQ(r.run(), "");
            expect_spd(r.c.Aee, "Aee");
            const M4& got = curve_flag == 1 ? r.c.Aee_k : r.c.Aee;
            const M4& want = curve_flag == 1 ? base.c.Aee_k : base.c.Aee;
            expect_spd(got, "stiffness");
            d[n] = scaled_diff(got, want, want);
        }
        EXPECT_GT(d[0], 1e-4);
        EXPECT_LT(d[1], 0.6 * d[0]);
        EXPECT_LT(d[2], 0.6 * d[1]);
    }
}

// --- Failures and the result file ---------------------------------------------------

TEST(CurvedModel, MetricFactorThatVanishesAtANodeIsRefused) {
    // Oblique and curved so that e1 + k2*x3 vanishes on the line x3 = -e1/k2,
    // which runs through a row of nodes of the rectangle.
    const Mesh m = rectangle(1.0, 1.0, 2, 2, Elem::Q4);
    const double e1 = std::cos(0.2);
    Curved r(m, 7.0, 0.3, {0, 2 * e1, 0}, 1, 1, {e1, std::sin(0.2), 0});
    const std::string msg = r.run();
    EXPECT_NE(msg.find("is not positive: check the initial curvatures and the oblique parameters"),
              std::string::npos)
        << msg;
    EXPECT_EQ(msg.rfind("The metric factor", 0), 0u) << msg;
    // Nothing was left allocated: the next call succeeds.
    Curved ok(m, 7.0, 0.3, {0, 0.1, 0}, 1, 1, {e1, std::sin(0.2), 0});
    EXPECT_EQ(ok.run(), "");
}

TEST(CurvedModel, V1FileHoldsTheCurvatureWarpingAndTheCurvedFlexibility) {
    const Mesh m = rectangle(1.0, 0.5, 3, 2, Elem::Q8);
    Curved r(m, 7.0, 0.3, {0.1, 0.05, -0.02});
    ASSERT_EQ(r.run(), "");
    const std::string path = r.c.input_name + ".v1";
    const std::int64_t nsize = 3 * m.nnode;
    ASSERT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(32 * nsize + 144));
    std::vector<double> V1(static_cast<std::size_t>(4 * nsize));
    M4 flex{};
    char buf[300];
    const xs::Text msg(buf);
    ASSERT_FALSE(globaldatafun::fileopen(31, path, "OLD", "READ", msg, "UNFORMATTED"));
    EXPECT_EQ(globaldatafun::read_record(31, V1.data(), 32 * nsize), 0);
    EXPECT_EQ(globaldatafun::read_record(31, flex.data(), 128), 0);
    globaldatafun::close_unit(31);
    EXPECT_EQ(flex, r.c.flex_curved);
    double mx = 0;
    for (double v : V1) mx = std::max(mx, std::abs(v));
    EXPECT_GT(mx, 0.0);
}
