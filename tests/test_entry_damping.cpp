// The damping switch holds for the rest of the process, so these calls run
// in an executable of their own.
#include <gtest/gtest.h>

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
    EXPECT_EQ(bad.run(), "The section result is not finite: Aee_damp");
    EXPECT_TRUE(xstest::allocated_shared_arrays().empty());
}
