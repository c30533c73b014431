// Direction cosines of a ply, the tensor6 rotation built from them, and the
// inverse of an element Jacobian.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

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

// The 99.0 fill is a marker: an entry that directioncosinelayup left unwritten would stay at 99
// and fail the comparisons, where a zero could pass for a correct cosine.
FMat<3> layup(double alpha, double beta) {
    FMat<3> c;
    c.fill(99.0);
    tavocalc::directioncosinelayup(alpha, beta, c.mat());
    return c;
}

// Filled with 99.0 for the same reason as in layup, so all 36 entries have to be written by
// rsigma. The output matrix comes first in the call, the cosines second.
FMat<6> rot(const FMat<3>& c) {
    FMat<6> r;
    r.fill(99.0);
    finiteelement::rsigma(r.mat(), c.mat());
    return r;
}

// tensor6 <-> symmetric 3x3, with or without doubled shear.
constexpr int ti[6] = {1, 1, 1, 2, 2, 3}, tj[6] = {1, 2, 3, 2, 3, 3};
FMat<3> to_tensor(const FMat<6, 1>& v, double shear_factor) {
    FMat<3> t;
    for (int k = 0; k < 6; ++k) {
        const double x = ti[k] == tj[k] ? v(k + 1) : v(k + 1) * shear_factor;
        t(ti[k], tj[k]) = x;
        t(tj[k], ti[k]) = x;
    }
    return t;
}
// Undoes to_tensor when given the same factor, which must not be zero. It reads the upper
// triangle, so t has to be symmetric for nothing to be lost.
FMat<6, 1> from_tensor(const FMat<3>& t, double shear_factor) {
    FMat<6, 1> v;
    for (int k = 0; k < 6; ++k) v(k + 1) = ti[k] == tj[k] ? t(ti[k], tj[k]) : t(ti[k], tj[k]) / shear_factor;
    return v;
}

double dot(const FMat<6, 1>& a, const FMat<6, 1>& b) {
    double s = 0.0;
    for (int k = 1; k <= 6; ++k) s += a(k) * b(k);
    return s;
}

// Constants not given are padded with zeros to the 21 that matprop receives. A rejected material
// would leave text in msg; the check is an EXPECT because an ASSERT cannot be used in a function
// that returns a value.
FMat<6> material(int type, std::vector<double> p) {
    p.resize(21, 0.0);
    FMat<6> d;
    xs::TextBuf<300> msg;
    finiteelement::matprop(d.mat(), type, xs::Vec<const double>(p.data(), 21), msg);
    EXPECT_TRUE(msg.text().is_blank());
    return d;
}

}  // namespace

TEST(DirectionCosines, IsRotationAboutThreeThenAboutOne) {
    EXPECT_EQ(max_abs_diff(layup(0.0, 0.0), identity<3>()), 0.0);
    EXPECT_EQ(max_abs_diff(rot(layup(0.0, 0.0)), identity<6>()), 0.0);

    // Turning by 90 degrees carries axis 1 onto axis 2, so column 1 becomes (0, 1, 0).
    const FMat<3> c90 = layup(pi / 2, 0.0);
    EXPECT_NEAR(c90(2, 1), 1.0, 1e-16);
    EXPECT_NEAR(c90(1, 2), -1.0, 1e-16);
    // Slot 1 is 11 and slot 4 is 22, so the two normal stresses trade places, while the 12 shear
    // in slot 2 changes sign.
    const FMat<6> r90 = rot(c90);
    EXPECT_NEAR(r90(4, 1), 1.0, 1e-15);
    EXPECT_NEAR(r90(1, 4), 1.0, 1e-15);
    EXPECT_NEAR(r90(2, 2), -1.0, 1e-15);

    const double angles[][2] = {{0.3, 0.0}, {0.0, -1.1}, {0.7, 0.4}, {-2.5, 3.0}, {pi, pi / 3}};
    for (const auto& a : angles) {
        const FMat<3> c = layup(a[0], a[1]);
        EXPECT_LT(max_abs_diff(mul(c, transpose(c)), identity<3>()), 1e-15);
        // Rx(beta) * Rz(alpha): the layup angle alone, then the ply angle alone.
        EXPECT_LT(max_abs_diff(c, mul(layup(0.0, a[1]), layup(a[0], 0.0))), 1e-15);
        // Orthogonality alone would also accept a reflection; a determinant of +1 rules that out.
        const double det = c(1, 1) * (c(2, 2) * c(3, 3) - c(2, 3) * c(3, 2)) -
                           c(1, 2) * (c(2, 1) * c(3, 3) - c(2, 3) * c(3, 1)) +
                           c(1, 3) * (c(2, 1) * c(3, 2) - c(2, 2) * c(3, 1));
        EXPECT_NEAR(det, 1.0, 1e-15);
    }
    // The layup angle alone leaves axis 1 (the beam axis) fixed.
    const FMat<3> cb = layup(0.0, 0.8);
    EXPECT_EQ(cb(1, 1), 1.0);
    EXPECT_EQ(cb(1, 2), 0.0);
    EXPECT_EQ(cb(1, 3), 0.0);
    EXPECT_EQ(cb(2, 1), 0.0);
    EXPECT_EQ(cb(3, 1), 0.0);
}

TEST(RSigma, IsTheVectorFormOfCSigmaCt) {
    // Holds for any 3x3 C, orthogonal or not.
    std::mt19937 gen(7);
    for (int trial = 0; trial < 10; ++trial) {
        const FMat<3> c = xstest::random_matrix<3, 3>(gen, -2.0, 2.0);
        const FMat<6, 1> sigma = xstest::random_matrix<6, 1>(gen);
        const FMat<6, 1> rotated = mul(rot(c), sigma);
        // The stress is expanded with factor 1.0, as its shear entries are the tensor components
        // themselves.
        const FMat<3> expect = mul(mul(c, to_tensor(sigma, 1.0)), transpose(c));
        EXPECT_LT(max_abs_diff(to_tensor(rotated, 1.0), expect), 1e-14);
    }
}

TEST(RSigma, OfAProductIsTheProductOfRotations) {
    std::mt19937 gen(11);
    for (int trial = 0; trial < 10; ++trial) {
        const FMat<3> c1 = xstest::random_matrix<3, 3>(gen), c2 = xstest::random_matrix<3, 3>(gen);
        // Because products carry over, the rotation of the transposed cosines is the inverse of
        // the rotation, which the next test uses.
        EXPECT_LT(max_abs_diff(rot(mul(c1, c2)), mul(rot(c1), rot(c2))), 1e-14);
    }
}

TEST(RSigma, StrainEnergyAndIsotropyAreInvariant) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> ang(-pi, pi);
    const FMat<6> iso = material(0, {70.0e3, 0.33});
    for (int trial = 0; trial < 10; ++trial) {
        const FMat<3> c = layup(ang(gen), ang(gen));
        const FMat<6> r = rot(c);
        // For a rotation, R^-1 = R(C^T); engineering strains turn with R^-T.
        const FMat<6> rinv = rot(transpose(c));
        // An ASSERT, since the strain rotation below is built from rinv and means nothing unless
        // rinv is the inverse.
        ASSERT_LT(max_abs_diff(mul(r, rinv), identity<6>()), 1e-14);
        const FMat<6> strain_rot = transpose(rinv);

        const FMat<6, 1> sigma = xstest::random_matrix<6, 1>(gen);
        const FMat<6, 1> eps = xstest::random_matrix<6, 1>(gen);
        const FMat<6, 1> eps_r = mul(strain_rot, eps);
        // Stress turns with R and strain with R^-T, so R cancels in the product and the work is
        // the same in both frames.
        EXPECT_NEAR(dot(mul(r, sigma), eps_r), dot(sigma, eps), 1e-14);
        // R^-T is the engineering form of C eps C^T.
        const FMat<3> expect = mul(mul(c, to_tensor(eps, 0.5)), transpose(c));
        EXPECT_LT(max_abs_diff(eps_r, from_tensor(expect, 0.5)), 1e-14);

        // An isotropic material looks the same in every frame.
        EXPECT_LT(max_abs_diff(mul(mul(r, iso), transpose(r)), iso), 1e-13 * xstest::max_abs(iso));
    }
}

TEST(RSigma, PlyAngleOfNinetyDegreesSwapsMaterialAxes) {
    // E1 E2 E3 G12 G13 G23 nu12 nu13 nu23
    const FMat<6> d = material(1, {140.0, 10.0, 12.0, 5.0, 6.0, 3.0, 0.3, 0.28, 0.45});
    const FMat<6> r = rot(layup(pi / 2, 0.0));
    // R D R^T exchanges 11 with 22 and 13 with 23, leaving 33 and 12 in place. The stiffness 140
    // direction therefore ends up in slot 4, and the 11-33 coupling takes the value of 22-33.
    const FMat<6> dg = mul(mul(r, d), transpose(r));
    EXPECT_NEAR(dg(1, 1), d(4, 4), 1e-12);
    EXPECT_NEAR(dg(4, 4), d(1, 1), 1e-12);
    EXPECT_NEAR(dg(6, 6), d(6, 6), 1e-12);
    EXPECT_NEAR(dg(1, 6), d(4, 6), 1e-12);
    EXPECT_NEAR(dg(2, 2), d(2, 2), 1e-12);
    EXPECT_NEAR(dg(3, 3), d(5, 5), 1e-12);  // 13 and 23 exchange
    EXPECT_NEAR(dg(5, 5), d(3, 3), 1e-12);
}

TEST(InvertJac, GivesTheInverse) {
    std::mt19937 gen(5);
    for (int trial = 0; trial < 10; ++trial) {
        const FMat<2> j = xstest::random_matrix<2, 2>(gen, -3.0, 3.0);
        const double det = j(1, 1) * j(2, 2) - j(1, 2) * j(2, 1);
        // A nearly singular matrix has a large inverse, and rounding would then exceed the fixed
        // tolerance.
        if (std::fabs(det) < 0.1) continue;
        // invertjac overwrites its matrix and takes the determinant from the caller, so it works
        // on a copy and j stays available for both products.
        FMat<2> inv = j;
        tavocalc::invertjac(det, inv.mat());
        EXPECT_LT(max_abs_diff(mul(j, inv), identity<2>()), 1e-13);
        EXPECT_LT(max_abs_diff(mul(inv, j), identity<2>()), 1e-13);
    }
}
