// Direction cosines, Jacobian inverse, section centres and frame transforms.
#include "TavoCalc.hpp"

#include <cmath>

namespace tavocalc {

namespace {
constexpr double pi_value = 3.141592653589793;
constexpr double rad_to_deg = 57.29577951308232;
}  // namespace

// Both angles are in radians. The matrix is a rotation by alpha about axis 3 followed by one by
// beta about axis 1, so its rows stay orthonormal. With alpha = pi/2 and beta = 0 the rows are
// (0,-1,0), (1,0,0), (0,0,1).
void directioncosinelayup(double alpha, double beta, Mat<double> dir_cos) {
    const double ca = std::cos(alpha), sa = std::sin(alpha);
    const double cb = std::cos(beta), sb = std::sin(beta);
    dir_cos(1, 1) = ca;
    dir_cos(1, 2) = -sa;
    dir_cos(1, 3) = 0.0;
    dir_cos(2, 1) = sa * cb;
    dir_cos(2, 2) = ca * cb;
    dir_cos(2, 3) = -sb;
    dir_cos(3, 1) = sa * sb;
    dir_cos(3, 2) = ca * sb;
    dir_cos(3, 3) = cb;
}

void invertjac(double det_jac, Mat<double> jac) {
    // All four entries are copied first, because the result overwrites them in place.
    const double j11 = jac(1, 1), j12 = jac(1, 2), j21 = jac(2, 1), j22 = jac(2, 2);
    const double rd = 1.0 / det_jac;
    jac(1, 1) = j22 * rd;
    jac(1, 2) = -j12 * rd;
    jac(2, 1) = -j21 * rd;
    jac(2, 2) = j11 * rd;
}

// Solves f13 + xt3*f33 - xt2*f34 = 0 and f14 + xt3*f34 - xt2*f44 = 0 by Cramer's rule. With f34 =
// 0 this reduces to xt2 = f14/f44 and xt3 = -f13/f33.
void tensioncenter(Mat<const double> flex, double& xt2, double& xt3) {
    const double den = flex(3, 3) * flex(4, 4) - flex(3, 4) * flex(3, 4);
    xt2 = (flex(3, 3) * flex(1, 4) - flex(3, 4) * flex(1, 3)) / den;
    xt3 = (flex(3, 4) * flex(1, 4) - flex(4, 4) * flex(1, 3)) / den;
}

// p1 is the smaller principal value and angle its direction in degrees. For a11 = a22 = 2 and a12
// = 1: c = 0, r = 1, so p1 = 1, p2 = 3 and angle = 180 - 45 = 135.
void principalaxesm(Mat<const double> a, double& p1, double& p2, double& angle) {
    const double c = (a(2, 2) - a(1, 1)) * 0.5;
    const double r = std::sqrt(c * c + a(1, 2) * a(1, 2));
    const double m = (a(1, 1) + a(2, 2)) * 0.5;
    const double phi =
        (a(1, 2) / r <= 0.0) ? std::acos(c / r) * 0.5 : pi_value - std::acos(c / r) * 0.5;
    angle = phi * rad_to_deg;
    p1 = m - r;
    p2 = m + r;
}

// Here p1 is the larger value, so c and the sign test are reversed against principalaxesm. The
// same matrix gives p1 = 3, p2 = 1 and angle = 45.
void principalaxes(Mat<const double> a, double& p1, double& p2, double& angle) {
    const double c = (a(1, 1) - a(2, 2)) * 0.5;
    const double r = std::sqrt(c * c + a(1, 2) * a(1, 2));
    const double m = (a(1, 1) + a(2, 2)) * 0.5;
    const double phi =
        (a(1, 2) / r >= 0.0) ? std::acos(c / r) * 0.5 : pi_value - std::acos(c / r) * 0.5;
    angle = phi * rad_to_deg;
    p1 = m + r;
    p2 = m - r;
}

// K becomes T*K*T^T with T = diag(1, R): the first row and column belong to a scalar that the
// rotation leaves alone.
void transferstiffness(Mat<const double> R, Mat<double> K) {
    double T[4][4] = {};  // T[i][j] is T(i+1, j+1)
    T[0][0] = 1.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) T[i + 1][j + 1] = R(i + 1, j + 1);

    // The half product needs its own storage, since K is still being read until the last entry of
    // TK is formed.
    double TK[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double v = 0.0;
            for (int m = 0; m < 4; ++m) v += T[i][m] * K(m + 1, j + 1);
            TK[i][j] = v;
        }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double v = 0.0;
            for (int m = 0; m < 4; ++m) v += TK[i][m] * T[j][m];
            K(i + 1, j + 1) = v;
        }
}

// Applies R^T to entries 2 to 4, the reverse of the R used in transferstiffness; eps(1) is
// unchanged.
void transferstrains(Mat<const double> R, Vec<double> eps) {
    const double e[3] = {eps(2), eps(3), eps(4)};
    for (int i = 1; i <= 3; ++i) eps(1 + i) = R(1, i) * e[0] + R(2, i) * e[1] + R(3, i) * e[2];
}

// Multiplies each row of X by the inverse of the lower right 2x2 block of directioncosineolique.
// That block has determinant e1 when e is a unit vector, hence the factor 1/e1; e1 must be neither
// 0 nor -1. For e = (0.8, 0.6, 0) the point (1, 1) becomes (1.25, 1).
void transfercoordinate(Vec<const double> e, Mat<double> X) {
    const double e1 = e(1), e2 = e(2), e3 = e(3);
    const double f = 1.0 / (1.0 + e1);
    const double g = 1.0 / e1;
    const double m11 = g * (1.0 - e3 * e3 * f);
    const double m12 = g * (e2 * e3 * f);
    const double m22 = g * (1.0 - e2 * e2 * f);
    for (xs::idx k = 1; k <= X.extent(1); ++k) {
        const double x2 = X(k, 1), x3 = X(k, 2);
        X(k, 1) = x2 * m11 + x3 * m12;
        X(k, 2) = x2 * m12 + x3 * m22;
    }
}

// Builds a rotation whose first row is the unit vector e; e1 = -1 has no such form. For e = (0.8,
// 0.6, 0) the second row is (-0.6, 0.8, 0) and the third (0, 0, 1).
void directioncosineolique(Vec<const double> e, Mat<double> C) {
    const double e1 = e(1), e2 = e(2), e3 = e(3);
    const double f = 1.0 / (1.0 + e1);
    C(1, 1) = e1;
    C(1, 2) = e2;
    C(1, 3) = e3;
    C(2, 1) = -e2;
    C(2, 2) = 1.0 - e2 * e2 * f;
    C(2, 3) = -e2 * e3 * f;
    C(3, 1) = -e3;
    C(3, 2) = -e2 * e3 * f;
    C(3, 3) = 1.0 - e3 * e3 * f;
}

}  // namespace tavocalc
