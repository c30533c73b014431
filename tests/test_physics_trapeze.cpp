// The trapeze matrices through the entry, against closed forms and exact
// identities, and the pass on its own where the entry cannot reach a case.
//
// T_m(i,n) is the coefficient of eps_i eps_m eps_n in the cubic part of the
// section's energy (beam strains eps = extension, twist, bending about x2,
// about x3): the linear stress of eps_i times the quadratic strain that
// eps_m makes of eps_n. With nu = 0 an isotropic section does not warp in
// extension, so the axial terms 1/2 eps1^2 and 1/2 r^2 kappa1^2 stand alone
// in T1(1,1) and T2(1,2); the torsion warping does no work against its own
// twist, so T1(2,2) vanishes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "TavoInternalData.hpp"
#include "meshes.hpp"
#include "preprocess.hpp"
#include "shared_state.hpp"
#include "tempdir.hpp"
#include "util.hpp"

using namespace xstest;

namespace {

using M4 = std::array<double, 16>;
using Set = std::array<M4, 4>;  // T1 ... T4
double at(const M4& a, int i, int j) { return a[static_cast<std::size_t>((i - 1) + 4 * (j - 1))]; }

double max_abs(const M4& a) {
    double m = 0;
    for (double v : a) m = std::max(m, std::abs(v));
    return m;
}

struct Trapeze {
    TempDir dir;
    EntryCall c;
    // One isotropic material for every region.
    Trapeze(const Mesh& m, double E, double nu) {
        c.input_name = dir.file("sec");
        set_mesh(c, m);
        c.add_isotropic(E, nu);
        for (int& id : c.elem_id) id = 1;
        c.trapeze_flag = 1;
    }
    std::string run() { return c.run(); }
};

// The cubic form's coefficients as a fully symmetric tensor: S(i,m,n) is the
// mean of T over the six orders of its three indices.
struct Cubic {
    double s[4][4][4]{};
    explicit Cubic(const Set& T) {
        const auto t = [&](int m, int i, int n) { return at(T[static_cast<std::size_t>(m)], i + 1, n + 1); };
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                for (int c = 0; c < 4; ++c)
                    s[a][b][c] = (t(a, b, c) + t(a, c, b) + t(b, a, c) + t(b, c, a) + t(c, a, b) +
                                  t(c, b, a)) / 6;
    }
    double max_abs() const {
        double m = 0;
        for (const auto& p : s)
            for (const auto& q : p)
                for (double v : q) m = std::max(m, std::abs(v));
        return m;
    }
};

Mesh scaled(const Mesh& m, double s) {
    Mesh r = m;
    for (double& x : r.coord) x *= s;
    return r;
}

}  // namespace

// --- Closed forms ---------------------------------------------------------------

TEST(TrapezeEffect, IsotropicSectionsWithoutPoissonGiveTheAxialClosedForms) {
    struct Case { const char* name; Mesh m; };
    const Case cases[] = {
        {"rectangle off the origin, Q9", rectangle(1.0, 0.4, 6, 3, Elem::Q9, 0.3, -0.2)},
        {"rectangle off the origin, T6", rectangle(1.0, 0.4, 6, 3, Elem::T6, 0.3, -0.2)},
        {"thin channel, Q8", channel(1.0, 0.5, 0.04, 2, 3.0, Elem::Q8)},
        {"thin box, Mixed", box(0.8, 0.5, 0.03, 2, 3.0, Elem::Mixed)},
    };
    const double E = 3.0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Trapeze r(k.m, E, 0.0);
        ASSERT_EQ(r.run(), "");
        const Set& T = r.c.trapeze;
        // mass_matrix(4,4) is the polar moment about the origin (density 1).
        const double A = r.c.area, Ip = r.c.M(4, 4);
        EXPECT_NEAR(at(T[0], 1, 1), 0.5 * E * A, 1e-13 * E * A);
        EXPECT_NEAR(at(T[1], 1, 2), 0.25 * E * Ip, 1e-12 * E * Ip);
        EXPECT_NEAR(at(T[1], 2, 1), 0.25 * E * Ip, 1e-12 * E * Ip);
        // eps1 kappa1^2: T1(2,2) + T2(1,2) + T2(2,1).
        const double c122 = at(T[0], 2, 2) + at(T[1], 1, 2) + at(T[1], 2, 1);
        EXPECT_NEAR(c122, 0.5 * E * Ip, 1e-10 * E * Ip);
        EXPECT_NEAR(3 * Cubic(T).s[0][1][1], 0.5 * E * Ip, 1e-10 * E * Ip);
    }
}

// --- Identities ---------------------------------------------------------------

TEST(TrapezeEffect, ScalingTheSectionScalesEachEntryByItsDimension) {
    // T_m(i,n) ~ s^(2 + p_m + p_i + p_n), p = 0 for extension, 1 otherwise.
    // Two materials, one an orthotropic ply at an angle, so that every
    // warping mode is present. Thick walls: the torsion of a thin open
    // section is a cancellation that rounding alone would upset.
    const Mesh m = channel(1.0, 0.5, 0.15, 2, 2.0, Elem::Q8);
    Set base{};
    for (double s : {1.0, 3.0, 0.5}) {
        SCOPED_TRACE(s);
        TempDir dir;
        EntryCall c;
        c.input_name = dir.file("sec");
        set_mesh(c, scaled(m, s));
        c.add_isotropic(70.0, 0.3);
        c.add_orthotropic({140.0, 10.0, 10.0, 5.0, 5.0, 3.5, 0.3, 0.3, 0.45});
        for (int e = 0; e < m.nelem; ++e)
            if (m.region[static_cast<std::size_t>(e)] == 2) {
                c.elem_angle[static_cast<std::size_t>(e)] = 30.0;
                c.elem_angle[static_cast<std::size_t>(e + 2 * m.nelem)] = 540.0;
            }
        c.trapeze_flag = 1;
        ASSERT_EQ(c.run(), "");
        if (s == 1.0) {
            base = c.trapeze;
            for (const M4& t : base) EXPECT_GT(max_abs(t), 1e-3);
            continue;
        }
        for (int k = 1; k <= 4; ++k)
            for (int i = 1; i <= 4; ++i)
                for (int n = 1; n <= 4; ++n) {
                    const auto p = [](int j) { return j == 1 ? 0 : 1; };
                    const double f = std::pow(s, 2 + p(k) + p(i) + p(n));
                    EXPECT_NEAR(at(c.trapeze[k - 1], i, n), f * at(base[k - 1], i, n),
                                1e-11 * f * max_abs(base[k - 1]))
                        << "T" << k << "(" << i << "," << n << ")";
                }
    }
}

TEST(TrapezeEffect, CubicEnergyIsInvariantUnderRotatingTheSection) {
    // Turning the section by theta turns the bending curvatures with it;
    // extension and twist stay. nu = 0.3 gives every mode its warping.
    const Mesh m = channel(1.0, 0.5, 0.05, 2, 3.0, Elem::Q9);
    Trapeze r0(m, 7.0, 0.3);
    ASSERT_EQ(r0.run(), "");
    const Cubic S(r0.c.trapeze);
    const double tol = 1e-10 * S.max_abs();
    for (double deg : {30.0, 90.0, -135.0}) {
        SCOPED_TRACE(deg);
        Trapeze r(rotated(m, deg), 7.0, 0.3);
        ASSERT_EQ(r.run(), "");
        const Cubic Sr(r.c.trapeze);
        const double t = deg * std::acos(-1.0) / 180, c = std::cos(t), s = std::sin(t);
        const double Q[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, c, -s}, {0, 0, s, c}};
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                for (int d = 0; d < 4; ++d) {
                    double want = 0;
                    for (int i = 0; i < 4; ++i)
                        for (int j = 0; j < 4; ++j)
                            for (int k = 0; k < 4; ++k)
                                want += Q[a][i] * Q[b][j] * Q[d][k] * S.s[i][j][k];
                    EXPECT_NEAR(Sr.s[a][b][d], want, tol) << a + 1 << b + 1 << d + 1;
                }
    }
}

TEST(TrapezeEffect, MatricesAreSymmetricAndOnlyTheClassicalWarpingEntersThem) {
    // The other models of the call leave V0, and so the trapeze matrices,
    // as they are.
    const Mesh m = box(0.8, 0.5, 0.05, 2, 3.0, Elem::Q8);
    struct Case { const char* name; int timoshenko_flag, thermal_flag, damping_input; };
    const Case cases[] = {{"trapeze alone", 0, 0, 0},
                          {"with the Timoshenko model", 1, 0, 0},
                          {"thermal", 0, 3, 0},
                          {"Timoshenko with damping", 1, 0, 1}};
    Set first{};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Trapeze r(translated(m, 0.2, -0.1), 70.0, 0.3);
        r.c.timoshenko_flag = k.timoshenko_flag;
        r.c.thermal_flag = k.thermal_flag;
        r.c.damping_input = k.damping_input;
        if (k.thermal_flag == 3)
            for (std::size_t i = 0; i < r.c.temperature.size(); ++i) r.c.temperature[i] = 20.0 + i;
        ASSERT_EQ(r.run(), "");
        for (const M4& t : r.c.trapeze)
            for (int i = 1; i <= 4; ++i)
                for (int j = 1; j <= 4; ++j) EXPECT_EQ(at(t, i, j), at(t, j, i));
        if (&k == &cases[0]) {
            first = r.c.trapeze;
            continue;
        }
        EXPECT_EQ(r.c.trapeze, first);
    }
}

TEST(TrapezeEffect, FlagOtherThanOneLeavesTheHostArraysAndOneOverwritesThem) {
    const Mesh m = rectangle(1.0, 0.4, 4, 2, Elem::Q8, 0.1, 0.2);
    Trapeze fresh(m, 7.0, 0.3);
    ASSERT_EQ(fresh.run(), "");
    for (int flag : {0, 2, -1, 1}) {
        SCOPED_TRACE(flag);
        Trapeze r(m, 7.0, 0.3);
        r.c.trapeze_flag = flag;
        for (M4& t : r.c.trapeze) t.fill(7.5);
        ASSERT_EQ(r.run(), "");
        if (flag == 1) {
            EXPECT_EQ(r.c.trapeze, fresh.c.trapeze);
        } else {
            for (const M4& t : r.c.trapeze)
                for (double v : t) EXPECT_EQ(v, 7.5);
        }
    }
}

TEST(TrapezeEffect, FailedCallLeavesNothingBehindAndTheNextCallSucceeds) {
    Mesh bad = rectangle(1.0, 0.4, 4, 2, Elem::Q4);
    make_clockwise(bad, 3);
    Trapeze r(bad, 7.0, 0.3);
    for (M4& t : r.c.trapeze) t.fill(7.5);
    EXPECT_NE(r.run().find("is less than zero."), std::string::npos);
    EXPECT_TRUE(allocated_shared_arrays().empty());
    for (const M4& t : r.c.trapeze)
        for (double v : t) EXPECT_EQ(v, 7.5);

    const Mesh good = rectangle(1.0, 0.4, 4, 2, Elem::Q4);
    Trapeze ok(good, 3.0, 0.0);
    ASSERT_EQ(ok.run(), "");
    EXPECT_NEAR(at(ok.c.trapeze[0], 1, 1), 0.5 * 3.0 * 0.4, 1e-14);
    EXPECT_TRUE(allocated_shared_arrays().empty());
}

// --- The pass on its own ----------------------------------------------------------

namespace {

// The mesh of an entry call with the set-up that the pass reads (material
// matrices and dof table), and a smooth warping field to hand it.
struct PassCall {
    EntryCall c;
    std::vector<double> V0;
    Set T{};
    char buf[300];

    explicit PassCall(const Mesh& m) {
        set_mesh(c, m);
        c.add_isotropic(7.0, 0.3);
        for (int& id : c.elem_id) id = 1;
        V0.resize(static_cast<std::size_t>(12 * m.nnode));
        for (int i = 1; i <= m.nnode; ++i)
            for (int k = 0; k < 3; ++k)
                for (int n = 0; n < 4; ++n)
                    V0[static_cast<std::size_t>(3 * (i - 1) + k + 3 * m.nnode * n)] =
                        std::sin(1.3 * m.x2(i) + 0.7 * k - 0.4 * n) * std::cos(0.9 * m.x3(i) + n);
    }
    std::string run(const Mesh& m, const std::string& msg_in) {
        xs::Text msg(buf);
        msg.assign(msg_in);
        preprocessmodule::preprocessanalysisdata(
            0, xs::Vec<double>(c.layer_angle.data(), 1), 0, xs::Vec<const double>(c.curvature.data(), 3),
            xs::Vec<double>(c.oblique.data(), 3), m.nnode, 1, xs::Mat<const double>(c.coord.data(), m.nnode, 2),
            xs::Mat<double>(c.elem_angle.data(), m.nelem, c.ncol), xs::Vec<const int>(c.mat_type.data(), 1),
            xs::Mat<const double>(c.mat_prop.data(), 1, 21), 0, xs::Mat<const double>(c.cte.data(), 1, 6), msg);
        EXPECT_TRUE(msg.is_blank());
        msg.assign(msg_in);
        utility::trapezeeffect(
            0, xs::Vec<const int>(c.layer_material.data(), 1), xs::Vec<const double>(c.layer_angle.data(), 1), 0,
            m.nelem, xs::Mat<const double>(c.coord.data(), m.nnode, 2),
            xs::Mat<const int>(m.element.data(), m.nelem, 9), xs::Vec<const int>(c.elem_id.data(), m.nelem),
            xs::Mat<const double>(c.elem_angle.data(), m.nelem, c.ncol), xs::Vec<const int>(c.mat_type.data(), 1),
            xs::Vec<const double>(c.density.data(), 1), xs::Vec<const double>(c.mat_damping.data(), 1),
            xs::Vec<const double>(c.layer_damping.data(), 1),
            xs::Mat<const double>(V0.data(), 3 * m.nnode, 4), xs::Mat<double>(T[0].data(), 4, 4),
            xs::Mat<double>(T[1].data(), 4, 4), xs::Mat<double>(T[2].data(), 4, 4),
            xs::Mat<double>(T[3].data(), 4, 4), 0, xs::Vec<const double>(c.temperature.data(), m.nnode), msg);
        internaldata::material_matrix.deallocate();
        internaldata::constr.deallocate();
        return std::string(xs::Text::trim_right(std::string_view(buf, 300)));
    }
};

}  // namespace

TEST(TrapezeEffectPass, FailingElementEndsThePassWithTheEarlierSumsUnsymmetrised) {
    Mesh m = rectangle(1.0, 0.4, 4, 1, Elem::Q8, 0.2, 0.1);
    Mesh first = m;  // the first two elements alone, on the same nodes
    first.nelem = 2;
    first.region.resize(2);
    first.element.clear();
    for (int k = 1; k <= 9; ++k)
        for (int e = 1; e <= 2; ++e) first.element.push_back(m.slot(e, k));
    make_clockwise(m, 3);

    PassCall part(first);
    ASSERT_EQ(part.run(first, ""), "");
    PassCall p(m);
    EXPECT_EQ(p.run(m, ""), "Something wrong with the mesh. The Jacobian of element" +
                                std::string(11, ' ') + "3 is less than zero.");
    double asym = 0;
    for (int k = 0; k < 4; ++k)
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) {
                const double a = at(p.T[k], i, j), b = at(p.T[k], j, i);
                asym = std::max(asym, std::abs(a - b));
                EXPECT_NEAR(0.5 * (a + b), at(part.T[k], i, j), 1e-14 * max_abs(part.T[k]));
            }
    EXPECT_GT(asym, 1e-6);
    EXPECT_TRUE(allocated_shared_arrays().empty());
}

TEST(TrapezeEffectPass, NoElementsGivesZeroMatricesAndLeavesTheMessage) {
    Mesh m = rectangle(1.0, 0.4, 2, 1, Elem::Q4);
    m.nelem = 0;
    PassCall p(m);
    for (M4& t : p.T) t.fill(7.5);
    EXPECT_EQ(p.run(m, "as it came"), "as it came");
    for (const M4& t : p.T) EXPECT_EQ(max_abs(t), 0.0);
}
