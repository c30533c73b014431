// The refined stages at the entry: which arrays a failure of the refined
// passes leaves behind (none), and which flags solve and write what.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TavoInternalData.hpp"
#include "meshes.hpp"
#include "shared_state.hpp"
#include "tempdir.hpp"

using namespace xstest;

namespace {

struct Call {
    TempDir dir;
    EntryCall c;
    explicit Call(int timoshenko_flag, int curve_flag, int oblique_flag = 0) {
        c.input_name = dir.file("sec");
        set_mesh(c, rectangle(1.0, 0.5, 3, 2, Elem::Q8));
        c.add_isotropic(7.0, 0.3);
        c.timoshenko_flag = timoshenko_flag;
        c.curve_flag = curve_flag;
        c.curvature = {0.05, 0.02, -0.01};
        c.oblique_flag = oblique_flag;
        if (oblique_flag == 1) c.oblique = {0.9, 0.3, 0};
    }
};

}  // namespace

TEST(RefinedStage, AnArrayLeftAllocatedFailsItsPassAndNothingRemains) {
    // A shared array that some earlier failure had left allocated: its own
    // allocation fails with its name, everything is released, and the next
    // call succeeds. d2t is the exception: the second-order pass renews it.
    struct Case { xs::Alloc<double, 2>* a; const char* message; };
    namespace id = internaldata;
    const Case cases[] = {{&id::e1v0, "Memory error: allocate E1V0"},
                          {&id::dhe_1, "Memory error: allocate Dhe_1"},
                          {&id::dle, "Memory error: allocate Dle"},
                          {&id::d0c, "Memory error: allocate D0C"},
                          {&id::d1l, "Memory error: allocate D1L"},
                          {&id::d2t, ""}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.message);
        ASSERT_EQ(k.a->allocate(3, 4), 0);
        Call bad(1, 1, 1);
        EXPECT_EQ(bad.c.run(), k.message);
        EXPECT_TRUE(allocated_shared_arrays().empty());
        EXPECT_EQ(std::filesystem::exists(bad.c.input_name + ".v0"), k.message[0] == 0);
        Call good(1, 1, 1);
        EXPECT_EQ(good.c.run(), "");
    }
}

TEST(RefinedStage, FlagsSelectTheFieldsThatAreSolvedAndWritten) {
    struct Case { int timoshenko_flag, curve_flag; std::vector<std::string> files; };
    const Case cases[] = {{0, 1, {".v0", ".v1"}},
                          {1, 0, {".v0", ".v1S", ".v22"}},
                          {1, 1, {".v0", ".v1", ".v1S", ".v20", ".v21", ".v22"}},
                          {2, 2, {".v0"}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.timoshenko_flag * 10 + k.curve_flag);
        Call call(k.timoshenko_flag, k.curve_flag);
        call.c.ST.fill(-7.0);
        call.c.Aee_k.fill(-7.0);
        ASSERT_EQ(call.c.run(), "");
        for (const char* f : {".v0", ".v1", ".v1S", ".v20", ".v21", ".v22"}) {
            const bool want = std::find(k.files.begin(), k.files.end(), f) != k.files.end();
            EXPECT_EQ(std::filesystem::exists(call.c.input_name + f), want) << f;
        }
        // Outputs of a model that did not run stay as the host passed them.
        EXPECT_EQ(call.c.ST[0] == -7.0, k.timoshenko_flag != 1);
        EXPECT_NE(call.c.Aee_k[0], -7.0);  // the classical model copies Aee
    }
}
