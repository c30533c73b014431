// Thermoelastic classical analysis (thermal_flag 3): the thermal strains
// that the entry returns (flexibility times thermal resultants) against free
// thermal expansion and the bimetal strip.
//
// A temperature field whose free expansion is compatible (uniform, or linear
// over a homogeneous section) leaves the section stress-free, so the beam
// strains are just that expansion written as e11 = e1 + x3*k2 - x2*k3:
// T = T0 + g2 x2 + g3 x3 gives (alpha T0, 0, alpha g3, -alpha g2). The in-plane
// expansion is linear for uniform T and quadratic for linear T, so the first
// is exact on every element type, the second on straight-sided quadratic ones.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "meshes.hpp"
#include "tempdir.hpp"

using namespace xstest;

namespace {

struct Thermal {
    TempDir dir;
    EntryCall c;
    explicit Thermal(const Mesh& m, const std::function<double(double, double)>& T) {
        c.input_name = dir.file("th");
        c.thermal_flag = 3;
        set_mesh(c, m);
        for (int i = 1; i <= m.nnode; ++i) c.temperature[static_cast<std::size_t>(i - 1)] = T(m.x2(i), m.x3(i));
    }
};

// Strain (1) against its value, curvatures against the same value over the
// section size L: the rounding scale of each component.
void expect_strain(const EntryCall& c, const std::array<double, 4>& want, double L, double tol) {
    const double s = std::abs(want[0]) + L * (std::abs(want[2]) + std::abs(want[3]));
    EXPECT_NEAR(c.thermal_strain[0], want[0], tol * s) << "extension";
    for (int k = 1; k < 4; ++k) EXPECT_NEAR(c.thermal_strain[static_cast<std::size_t>(k)], want[static_cast<std::size_t>(k)], tol * s / L) << "component " << k + 1;
}

}  // namespace

TEST(Thermal, UniformTemperatureGivesTheFreeExpansionOnEveryElementType) {
    const double E = 4.0, nu = 0.3, alpha = 2e-3, T = 35.0, b = 0.9, h = 0.4, c2 = 0.5, c3 = -0.3;
    const Elem types[] = {Elem::Q4, Elem::Q8, Elem::Q9, Elem::T3, Elem::T6, Elem::Mixed};
    for (Elem t : types) {
        SCOPED_TRACE(static_cast<int>(t));
        Thermal s(rectangle(b, h, 3, 2, t, c2, c3), [&](double, double) { return T; });
        s.c.add_isotropic(E, nu, 1.0, alpha);
        ASSERT_EQ(s.c.run(), "");
        expect_strain(s.c, {alpha * T, 0, 0, 0}, b, 1e-12);
        // The relaxed in-plane expansion leaves the axial stress E alpha T
        // alone: resultants E alpha T (A, 0, S3, -S2).
        const double A = b * h, N = E * alpha * T * A;
        EXPECT_NEAR(s.c.thermal_resultants[0], N, 1e-12 * N);
        EXPECT_NEAR(s.c.thermal_resultants[1], 0.0, 1e-12 * N * b);
        EXPECT_NEAR(s.c.thermal_resultants[2], N * c3, 1e-12 * N * b);
        EXPECT_NEAR(s.c.thermal_resultants[3], -N * c2, 1e-12 * N * b);
    }
}

// A homogeneous ply at any orientation: the free expansion is the constant
// strain C diag(a1, a2, a3) C^T, whose axial part for a ply angle p (axis 1
// turned towards x2) is a1 cos^2 p + a2 sin^2 p; the layup angle turns about
// x1 and leaves it alone. Its constant shears are taken up by the warping.
TEST(Thermal, RotatedOrthotropicPlyExpandsAlongTheBeamByItsRotatedCoefficient) {
    const std::array<double, 9> ply = {140.0, 10.0, 10.0, 5.0, 5.0, 3.5, 0.3, 0.3, 0.45};
    const std::array<double, 3> a = {-0.5e-6, 30e-6, 30e-6};
    const double p = 30.0, layup = 20.0, T = 80.0, pr = p * std::acos(-1.0) / 180;
    const Mesh m = rectangle(0.5, 0.2, 4, 2, Elem::Q9, 0.1, 0.2);
    Thermal s(m, [&](double, double) { return T; });
    s.c.add_orthotropic(ply, 1.6, a);
    for (int e = 0; e < m.nelem; ++e) {
        s.c.elem_angle[static_cast<std::size_t>(e)] = p;
        s.c.elem_angle[static_cast<std::size_t>(e + m.nelem)] = layup;
        s.c.elem_angle[static_cast<std::size_t>(e + 2 * m.nelem)] = 540.0;
    }
    ASSERT_EQ(s.c.run(), "");
    const double e11 = (a[0] * std::cos(pr) * std::cos(pr) + a[1] * std::sin(pr) * std::sin(pr)) * T;
    expect_strain(s.c, {e11, 0, 0, 0}, 0.5, 1e-11);
}

TEST(Thermal, LinearTemperatureGivesTheMatchingCurvature) {
    const double E = 4.0, nu = 0.3, alpha = 1.5e-3, T0 = 12.0, g2 = -30.0, g3 = 50.0;
    struct Case { Mesh m; double L; const char* name; };
    const Case cases[] = {{rectangle(0.9, 0.4, 3, 2, Elem::Q9, 0.5, -0.3), 0.9, "Q9"},
                          {rectangle(0.9, 0.4, 3, 2, Elem::Q8, 0.5, -0.3), 0.9, "Q8"},
                          {rectangle(0.9, 0.4, 3, 2, Elem::T6, 0.5, -0.3), 0.9, "T6"},
                          {rectangle(0.9, 0.4, 4, 3, Elem::Mixed, 0.5, -0.3), 0.9, "Mixed"},
                          {translated(channel(1.0, 0.5, 0.1, 2, 2.0, Elem::Q9), -0.2, 0.3), 1.0, "channel"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Thermal s(k.m, [&](double x2, double x3) { return T0 + g2 * x2 + g3 * x3; });
        s.c.add_isotropic(E, nu, 1.0, alpha);
        s.c.elem_id.assign(s.c.elem_id.size(), 1);  // one material, whatever the regions
        ASSERT_EQ(s.c.run(), "");
        expect_strain(s.c, {alpha * T0, 0, alpha * g3, -alpha * g2}, k.L, 1e-11);
    }
}

// Bimetal strip under a uniform temperature rise, layer 1 (E1, a1, h1) under
// layer 2 (E2, a2, h2), interface on x3 = 0. With zero Poisson's ratios the
// in-plane mismatch of the layers does not reach the axial stress, so the
// beam model is exactly plane sections: [EA ES; ES EI] (e1, k2) = (N_T, M_T),
// whose curvature is Timoshenko's bimetal formula
//   k = 6 (a2 - a1) dT (1 + m)^2 / (h (3 (1 + m)^2 + (1 + m n)(m^2 + 1/(m n)))),
// m = h1/h2, n = E1/E2, h = h1 + h2.
TEST(Thermal, TwoMaterialStripBendsByTheBimetalFormula) {
    const double E1 = 2.0, E2 = 5.0, a1 = 1e-3, a2 = 3e-3, h1 = 0.3, h2 = 0.5, b = 1.0, dT = 10.0;
    const double m = h1 / h2, n = E1 / E2, h = h1 + h2;
    const double k = 6 * (a2 - a1) * dT * (1 + m) * (1 + m) /
                     (h * (3 * (1 + m) * (1 + m) + (1 + m * n) * (m * m + 1 / (m * n))));
    const double EA = b * (E1 * h1 + E2 * h2), ES = b * (E2 * h2 * h2 - E1 * h1 * h1) / 2;
    const double NT = b * dT * (E1 * a1 * h1 + E2 * a2 * h2);
    const double e1 = (NT - ES * k) / EA;
    for (Elem t : {Elem::Q9, Elem::Q4, Elem::T6}) {
        SCOPED_TRACE(static_cast<int>(t));
        Thermal s(layered_strip(b, {h1, h2}, 5, {2, 3}, t, -h1), [&](double, double) { return dT; });
        s.c.add_isotropic(E1, 0.0, 1.0, a1);
        s.c.add_isotropic(E2, 0.0, 1.0, a2);
        ASSERT_EQ(s.c.run(), "");
        expect_strain(s.c, {e1, 0, k, 0}, h, 1e-11);
    }
}
