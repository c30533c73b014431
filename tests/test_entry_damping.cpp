// The damping switch holds for the rest of the process, so these calls run
// in an executable of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "GlobalDataFun.hpp"
#include "entry_call.hpp"
#include "meshes.hpp"
#include "shared_state.hpp"
#include "tempdir.hpp"

using xstest::EntryCall;

namespace {

EntryCall damped_call(const xstest::TempDir& dir, double coefficient) {
    EntryCall c;
    xstest::set_mesh(c, xstest::rectangle(2.0, 1.0, 2, 2, xstest::Elem::Q4, 0.3, -0.2));
    c.add_isotropic(70.0e9, 0.3, 2700.0);
    c.mat_damping.assign(1, coefficient);
    c.input_name = dir.file("sec");
    c.Aee_damp.fill(-777.25);
    return c;
}

// One material with damping coefficient g damps every term by g.
void expect_damped(const EntryCall& c, double g) {
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(c.Aee_damp[static_cast<std::size_t>(k)], g * c.Aee[static_cast<std::size_t>(k)],
                    1e-13 * g * c.Aee[0])
            << k;
}

}  // namespace

TEST(Damping, OnceSwitchedOnItStaysOn) {
    ASSERT_EQ(globaldatafun::damping_flag, 0);
    xstest::TempDir dir;

    EntryCall on = damped_call(dir, 0.02);
    on.damping_input = 1;
    ASSERT_EQ(on.run(), "");
    EXPECT_EQ(globaldatafun::damping_flag, 1);
    expect_damped(on, 0.02);
    EXPECT_TRUE(xstest::allocated_shared_arrays().empty());

    EntryCall later = damped_call(dir, 0.05);  // damping_input 0
    ASSERT_EQ(later.run(), "");
    EXPECT_EQ(globaldatafun::damping_flag, 1);
    expect_damped(later, 0.05);
    EXPECT_TRUE(xstest::allocated_shared_arrays().empty());

    EntryCall bad = damped_call(dir, std::nan(""));
    EXPECT_EQ(bad.run(), "Material           1 has a damping coefficient that is not a finite number");
    EXPECT_TRUE(xstest::allocated_shared_arrays().empty());
}

namespace {

// Two isotropic materials in alternate elements (webs and flanges of a
// box), each with its own damping coefficient.
EntryCall two_materials(const xstest::TempDir& dir, double g1, double g2) {
    EntryCall c;
    xstest::set_mesh(c, xstest::box(2.0, 1.2, 0.1, 1, 3.0, xstest::Elem::Q8));
    c.add_isotropic(70.0e9, 0.33, 2700.0);
    c.add_isotropic(200.0e9, 0.28, 7800.0);
    c.mat_damping = {g1, g2};
    c.damping_input = 1;
    c.input_name = dir.file("two");
    return c;
}

double largest(const std::array<double, 16>& a) {
    double m = 0.0;
    for (double v : a) m = std::max(m, std::fabs(v));
    return m;
}

}  // namespace

// The damped stiffness is linear in the coefficients, element by element:
// the sum of each material's share, and g Aee when every coefficient is g.
TEST(Damping, SeveralMaterialsAddTheirShares) {
    xstest::TempDir dir;
    EntryCall both = two_materials(dir, 0.02, 0.07);
    EntryCall first = two_materials(dir, 0.02, 0.0);
    EntryCall second = two_materials(dir, 0.0, 0.07);
    EntryCall same = two_materials(dir, 0.04, 0.04);
    for (EntryCall* c : {&both, &first, &second, &same}) ASSERT_EQ(c->run(), "");
    const double tol = 1e-14 * largest(both.Aee);
    ASSERT_GT(std::fabs(first.Aee_damp[0]), 0.0);
    ASSERT_GT(std::fabs(second.Aee_damp[0]), 0.0);
    for (std::size_t k = 0; k < 16; ++k) {
        EXPECT_NEAR(both.Aee_damp[k], first.Aee_damp[k] + second.Aee_damp[k], tol) << k;
        EXPECT_NEAR(same.Aee_damp[k], 0.04 * same.Aee[k], tol) << k;
    }
    // The shares differ from a single coefficient's: each material counts.
    EXPECT_GT(std::fabs(both.Aee_damp[0] - 0.045 * both.Aee[0]), 1e3 * tol);
}

// In layer mode an element's coefficient is its layer's plus its
// material's: the same call as material mode with the sums as coefficients.
TEST(Damping, LayerDampingAddsToTheMaterials) {
    xstest::TempDir dir;
    EntryCall materials = two_materials(dir, 0.01 + 0.005, 0.03 + 0.002);
    EntryCall layers = two_materials(dir, 0.005, 0.002);
    // Layer 1 is material 2 and layer 2 material 1, so a swap of the two
    // tables shows.
    layers.layer_flag = 1;
    layers.nlayer = 2;
    layers.layer_material = {2, 1};
    layers.layer_angle = {0.0, 0.0};
    layers.layer_damping = {0.03, 0.01};
    for (int& id : layers.elem_id) id = 3 - id;
    layers.input_name = dir.file("layers");
    ASSERT_EQ(materials.run(), "");
    ASSERT_EQ(layers.run(), "");
    for (std::size_t k = 0; k < 16; ++k) {
        EXPECT_EQ(layers.Aee_damp[k], materials.Aee_damp[k]) << k;
        EXPECT_EQ(layers.Aee[k], materials.Aee[k]) << k;
    }

    // A NaN coefficient of a used layer is refused, of an unused one not.
    EntryCall bad = two_materials(dir, 0.005, 0.002);
    bad.layer_flag = 1;
    bad.nlayer = 3;
    bad.layer_material = {2, 1, 1};
    bad.layer_angle = {0.0, 0.0, 0.0};
    bad.layer_damping = {0.03, 0.01, std::nan("")};
    for (int& id : bad.elem_id) id = 3 - id;
    EXPECT_EQ(bad.run(), "");
    bad.layer_damping = {0.03, std::nan(""), 0.0};  // the mesh as the first call left it
    EXPECT_EQ(bad.run(), "Layer           2 has a damping coefficient that is not a finite number");
    EXPECT_TRUE(xstest::allocated_shared_arrays().empty());
}
