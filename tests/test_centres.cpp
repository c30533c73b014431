// Tension centre, principal axes and the frame transforms of the classical
// beam matrices and of oblique sections.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "TavoCalc.hpp"
#include "fem.hpp"
#include "small_matrix.hpp"
#include "text.hpp"

using xstest::FMat;
using xstest::identity;
using xstest::max_abs_diff;
using xstest::mul;
using xstest::transpose;

namespace {

constexpr double pi = 3.141592653589793;

// Inverts through finiteelement::invert and takes a blank message as success. A non-blank message
// fails the calling test but does not end it.
FMat<4> inverse4(const FMat<4>& k) {
    FMat<4> f;
    xs::TextBuf<300> msg;
    finiteelement::invert(k.mat(), f.mat(), "Aee", msg);
    EXPECT_TRUE(msg.text().is_blank());
    return f;
}

// Classical stiffness about the origin of a section whose extension does not
// couple with bending about (a2, a3): the axial strain there is
// eps1 + a3*kappa2 - a2*kappa3.
FMat<4> stiffness_about_origin(const FMat<4>& k_at_centre, double a2, double a3) {
    // s turns the strains at the origin into those at (a2, a3) by changing the axial one alone,
    // and equal strain energy then gives s^T K s. For a2 = 0.12, a3 = -0.05 the first row of s is
    // (1, 0, -0.05, -0.12).
    FMat<4> s = identity<4>();
    s(1, 3) = a3;
    s(1, 4) = -a2;
    return mul(mul(transpose(s), k_at_centre), s);
}

// Entries (1,3), (1,4), (2,3) and (2,4) stay zero, so neither extension nor twist couples with
// bending and the tension centre lies at the origin of this matrix. The shift test needs that: the
// offset it applies is then the whole answer.
FMat<4> composite_section() {
    FMat<4> k;  // extension-twist coupling and a product of inertia
    k(1, 1) = 4.0e7;
    k(2, 2) = 3.0e5;
    k(1, 2) = k(2, 1) = 1.5e6;
    k(3, 3) = 8.0e5;
    k(4, 4) = 2.0e6;
    k(3, 4) = k(4, 3) = -3.0e5;
    return k;
}

}  // namespace

TEST(TensionCenter, RecoversTheOffsetOfAShiftedSection) {
    const FMat<4> kc = composite_section();
    const double offsets[][2] = {{0.0, 0.0}, {0.12, -0.05}, {-1.5, 2.25}, {30.0, 4.0}};
    for (const auto& a : offsets) {
        // tensioncenter takes the flexibility, so the shifted stiffness is inverted first.
        const FMat<4> flex = inverse4(stiffness_about_origin(kc, a[0], a[1]));
        double xt2 = 99.0, xt3 = 99.0;
        tavocalc::tensioncenter(flex.mat(), xt2, xt3);
        // The allowance grows with the offset: 1e-10 at zero, 3.1e-9 at 30. The starting value 99
        // would show an output that was never written.
        EXPECT_NEAR(xt2, a[0], 1e-10 * (1 + std::fabs(a[0])));
        EXPECT_NEAR(xt3, a[1], 1e-10 * (1 + std::fabs(a[1])));
    }
}

TEST(TensionCenter, ReadsOnlyRowOneAndTheBendingBlock) {
    FMat<4> flex;
    // NaN spreads through arithmetic, so using an entry not set below would spoil the results.
    // Entry (4,3) stays NaN too: the bending block may be read from its upper triangle alone.
    flex.fill(std::numeric_limits<double>::quiet_NaN());
    flex(1, 3) = 0.0;
    flex(1, 4) = 0.0;
    flex(3, 3) = 2.0;
    flex(4, 4) = 3.0;
    flex(3, 4) = 0.5;
    double xt2 = 99.0, xt3 = 99.0;
    tavocalc::tensioncenter(flex.mat(), xt2, xt3);
    EXPECT_EQ(xt2, 0.0);
    EXPECT_EQ(xt3, 0.0);
}

namespace {

struct Axes {
    double p1, p2, angle;
};
// smaller_first picks principalaxesm, whose p1 is the smaller value; principalaxes puts the larger
// one first. The array is column-major, so a[1] holds entry (2,1).
Axes principal(bool smaller_first, double a11, double a12, double a22) {
    // a(2,1) is never read.
    const double a[4] = {a11, std::numeric_limits<double>::quiet_NaN(), a12, a22};
    Axes r{};
    if (smaller_first)
        tavocalc::principalaxesm(xs::Mat<const double>(a, 2, 2), r.p1, r.p2, r.angle);
    else
        tavocalc::principalaxes(xs::Mat<const double>(a, 2, 2), r.p1, r.p2, r.angle);
    return r;
}

}  // namespace

TEST(PrincipalAxes, HandMadeCases) {
    struct Case {
        bool m;
        double a11, a12, a22, p1, p2, angle;
    };
    // For a11 = a22 = 3 and a12 = -1 the principal values are 3 - 1 = 2 along (1, 1) and 3 + 1 = 4
    // along (1, -1). The smaller-first routine therefore gives 45 degrees and the larger-first one
    // 135.
    const Case cases[] = {
        {true, 2.0, 0.0, 5.0, 2.0, 5.0, 0.0},   {true, 5.0, 0.0, 2.0, 2.0, 5.0, 90.0},
        {true, 3.0, -1.0, 3.0, 2.0, 4.0, 45.0}, {true, 3.0, 1.0, 3.0, 2.0, 4.0, 135.0},
        {false, 3.0, 1.0, 3.0, 4.0, 2.0, 45.0}, {false, 5.0, 0.0, 2.0, 5.0, 2.0, 0.0},
        {false, 2.0, 0.0, 5.0, 5.0, 2.0, 90.0}, {false, 3.0, -1.0, 3.0, 4.0, 2.0, 135.0},
    };
    for (const Case& c : cases) {
        const Axes r = principal(c.m, c.a11, c.a12, c.a22);
        EXPECT_NEAR(r.p1, c.p1, 1e-14);
        EXPECT_NEAR(r.p2, c.p2, 1e-14);
        EXPECT_NEAR(r.angle, c.angle, 1e-12) << c.m << " " << c.a11 << " " << c.a12;
    }
}

TEST(PrincipalAxes, AngleIsTheDirectionOfTheFirstPrincipalValue) {
    // a = Q diag(q1, q2) Q^T with Q's first column at theta: both routines
    // return theta, and a*(cos, sin) = p1*(cos, sin).
    for (double theta : {0.0, 10.0, 44.0, 60.0, 89.5, 91.0, 120.0, 150.0, 179.0}) {
        for (bool m : {true, false}) {
            // q1 belongs to the direction theta and must be the value the routine returns first:
            // the smaller for principalaxesm, the larger for principalaxes.
            const double q1 = m ? 1.5 : 7.0, q2 = m ? 7.0 : 1.5;
            const double c = std::cos(theta * pi / 180), s = std::sin(theta * pi / 180);
            const double a11 = q1 * c * c + q2 * s * s, a22 = q1 * s * s + q2 * c * c,
                         a12 = (q1 - q2) * c * s;
            const Axes r = principal(m, a11, a12, a22);
            EXPECT_NEAR(r.p1, q1, 1e-13);
            EXPECT_NEAR(r.p2, q2, 1e-13);
            EXPECT_NEAR(r.angle, theta, 1e-6) << (m ? "m " : "") << theta;
            // Tests the returned pair as an eigenvector by itself. The products hold for either
            // sense of the direction, so they do not depend on the angle's range.
            const double v1 = std::cos(r.angle * pi / 180), v2 = std::sin(r.angle * pi / 180);
            EXPECT_NEAR(a11 * v1 + a12 * v2, r.p1 * v1, 1e-12);
            EXPECT_NEAR(a12 * v1 + a22 * v2, r.p1 * v2, 1e-12);
        }
    }
}

TEST(TransferStiffness, StrainsAndStiffnessTurnConsistently) {
    // K_B = T K_A T^T and eps_A = T^T eps_B: the loads satisfy F_B = T F_A and
    // the strain energy is the same, for any R.
    std::mt19937 gen(17);
    for (int trial = 0; trial < 6; ++trial) {
        const FMat<4> ka = composite_section();
        // r is a random matrix, not a rotation. The identities checked here are purely algebraic,
        // so a routine that relied on r being orthogonal would fail.
        const FMat<3> r = xstest::random_matrix<3, 3>(gen);
        FMat<4> kb = ka;
        tavocalc::transferstiffness(r.mat(), kb.mat());
        // Scaled by the largest stiffness entry: 1e-14 * 16 * 4e7 = 6.4e-6.
        const double tol = 1e-14 * 16 * ka(1, 1);
        EXPECT_LT(max_abs_diff(kb, transpose(kb)), tol);
        EXPECT_EQ(kb(1, 1), ka(1, 1));

        const FMat<4, 1> eps_b = xstest::random_matrix<4, 1>(gen);
        // transferstrains works in place, so the vector starts as the strains in B and ends as
        // those in A.
        FMat<4, 1> eps_a = eps_b;
        tavocalc::transferstrains(r.mat(), eps_a.vec());
        EXPECT_EQ(eps_a(1), eps_b(1));

        // T is 1 for the axial entry and r for the other three; its remaining border entries stay
        // zero.
        FMat<4> t;
        t(1, 1) = 1.0;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) t(i + 1, j + 1) = r(i, j);
        const FMat<4, 1> fb = mul(kb, eps_b), fa = mul(ka, eps_a);
        EXPECT_LT(max_abs_diff(fb, mul(t, fa)), tol);
        double wa = 0.0, wb = 0.0;
        for (int i = 1; i <= 4; ++i) {
            wa += eps_a(i) * fa(i);
            wb += eps_b(i) * fb(i);
        }
        EXPECT_NEAR(wa, wb, tol);
    }
}

namespace {

FMat<3, 1> unit(double x, double y, double z) {
    const double n = std::sqrt(x * x + y * y + z * z);
    FMat<3, 1> e;
    e(1) = x / n;
    e(2) = y / n;
    e(3) = z / n;
    return e;
}

// The matrix is filled with 99 first, so an entry the routine leaves unwritten spoils the
// orthogonality checks.
FMat<3> oblique_cosines(const FMat<3, 1>& e) {
    FMat<3> c;
    c.fill(99.0);
    tavocalc::directioncosineolique(e.vec(), c.mat());
    return c;
}

}  // namespace

TEST(ObliqueSection, DirectionCosinesTakeTheVectorToAxisOne) {
    // For a section normal to the beam axis the result must be the identity exactly, with no
    // rounding.
    EXPECT_EQ(max_abs_diff(oblique_cosines(unit(1, 0, 0)), identity<3>()), 0.0);
    for (const auto& e : {unit(1, 0.2, 0), unit(1, 0, -0.5), unit(0.8, 0.3, 0.4), unit(0.1, -2, 1)}) {
        const FMat<3> c = oblique_cosines(e);
        EXPECT_LT(max_abs_diff(mul(c, transpose(c)), identity<3>()), 1e-15);
        const FMat<3, 1> ce = mul(c, e);
        EXPECT_NEAR(ce(1), 1.0, 1e-15);
        EXPECT_NEAR(ce(2), 0.0, 1e-15);
        EXPECT_NEAR(ce(3), 0.0, 1e-15);
        // Orthogonal rows alone would also allow a reflection; a determinant of +1 leaves a proper
        // rotation.
        const double det = c(1, 1) * (c(2, 2) * c(3, 3) - c(2, 3) * c(3, 2)) -
                           c(1, 2) * (c(2, 1) * c(3, 3) - c(2, 3) * c(3, 1)) +
                           c(1, 3) * (c(2, 1) * c(3, 2) - c(2, 2) * c(3, 1));
        EXPECT_NEAR(det, 1.0, 1e-15);
    }
}

TEST(ObliqueSection, CoordinateMapInvertsTheInPlaneBlock) {
    // X M with M the inverse of the lower-right 2x2 block of the oblique
    // direction cosines.
    for (const auto& e : {unit(1, 0, 0), unit(1, 0.2, 0), unit(0.8, 0.3, 0.4), unit(0.3, -0.6, 0.9)}) {
        // The view is column-major: x[0..2] is the first column and x[3..5] the second. The first
        // two points are unit vectors, so after the call their rows are the rows of M itself, and
        // the third must be 2.5 times row one minus 4 times row two.
        double x[6] = {1.0, 0.0, 2.5, 0.0, 1.0, -4.0};  // rows (1,0), (0,1), (2.5,-4)
        tavocalc::transfercoordinate(e.vec(), xs::Mat<double>(x, 3, 2));
        const FMat<3> c = oblique_cosines(e);
        FMat<2> m, b;
        m(1, 1) = x[0];
        m(1, 2) = x[3];
        m(2, 1) = x[1];
        m(2, 2) = x[4];
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) b(i, j) = c(i + 1, j + 1);
        EXPECT_LT(max_abs_diff(mul(m, b), identity<2>()), 1e-14);
        EXPECT_NEAR(x[2], 2.5 * m(1, 1) - 4.0 * m(2, 1), 1e-14);
        EXPECT_NEAR(x[5], 2.5 * m(1, 2) - 4.0 * m(2, 2), 1e-14);
    }
    double x[4] = {0.3, -0.7, 1.1, 2.0};
    // With e along axis one the map is the identity, and the coordinates must come back bit for
    // bit.
    const FMat<3, 1> e = unit(1, 0, 0);
    tavocalc::transfercoordinate(e.vec(), xs::Mat<double>(x, 2, 2));
    EXPECT_EQ(x[0], 0.3);
    EXPECT_EQ(x[1], -0.7);
    EXPECT_EQ(x[2], 1.1);
    EXPECT_EQ(x[3], 2.0);
}
