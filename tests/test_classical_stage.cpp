// The classical routines on their own, where the entry cannot reach a case.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GlobalDataFun.hpp"
#include "TavoInternalData.hpp"
#include "meshes.hpp"
#include "preprocess.hpp"
#include "shared_state.hpp"
#include "tempdir.hpp"
#include "util.hpp"

namespace id = internaldata;
using xs::Mat;
using xs::Vec;

namespace {

// Holds the 300 characters the routines write their message into. It starts as "not blank", so a
// later comparison with an empty string holds only if the routine has really cleared it. str()
// drops the trailing padding for such comparisons.
struct Message {
    char buf[300];
    Message() { xs::Text(buf).assign("not blank"); }
    xs::Text text() { return xs::Text(buf); }
    std::string str() const { return std::string(xs::Text::trim_right(std::string_view(buf, 300))); }
};

}  // namespace

// Without elements there is no area: reported instead of a centroid of 0/0,
// and the pass releases what it allocated.
TEST(AssembleClassical, SectionWithoutAreaIsReported) {
    // Sizes are set by hand because no preprocessing call runs in this test.
    id::nsize = 6;
    id::nlength = 21;
    const double e[3] = {1.0, 0.0, 0.0}, k[3] = {0.0, 0.0, 0.0};
    double mass[36], mass_mc[36];
    for (double& v : mass_mc) v = 5.0;
    // The outputs start at 5, a value the pass would not produce by zeroing, so the checks below
    // can tell an untouched output from a cleared one.
    double area = 5.0, m2 = 5.0, m3 = 5.0, p1 = 5.0, p2 = 5.0, angle = 5.0, c2 = 5.0, c3 = 5.0;
    Message msg;
    utility::assembleclassical(0, Vec<const int>(), Vec<const double>(), 0, 0, Vec<const double>(k, 3),
                               Vec<const double>(e, 3), 0, Mat<const int>(), Mat<const double>(),
                               Vec<const int>(), Mat<const double>(), Vec<const int>(),
                               Vec<const double>(), Vec<const double>(), Vec<const double>(),
                               Mat<double>(mass, 6, 6), area, m2, m3, Mat<double>(mass_mc, 6, 6), p1,
                               p2, angle, c2, c3, 0, Vec<const double>(), msg.text());
    EXPECT_EQ(msg.str(), "The section has no area");
    EXPECT_FALSE(id::e.allocated());
    EXPECT_FALSE(id::dhe.allocated());
    EXPECT_FALSE(id::dc.allocated());
    // area and mass are missing from these checks on purpose: the pass zeroes them before it finds
    // that there is nothing to sum.
    for (double v : {m2, m3, p1, p2, angle, c2, c3}) EXPECT_EQ(v, 5.0);
    for (double v : mass_mc) EXPECT_EQ(v, 5.0);
}

// A shared array that is still allocated stops the pass at its allocation:
// the memory message, all five arrays released (the one found too), and the
// mass properties untouched; mass and area are zeroed once past step 1.
TEST(AssembleClassical, ArrayStillAllocatedIsReportedAndAllAreReleased) {
    // take allocates one shared array ahead of the call. The two flags switch on the branches that
    // need the optional arrays: a damping flag of 1 for Dhe_damp, a thermal flag of 3 for alphaH.
    // zeroed tells whether the pass gets beyond the point where it clears mass and area before it
    // stops.
    struct Case {
        const char* name;
        std::function<void()> take;
        int thermal_flag, damping_flag;
        bool zeroed;
    };
    const Case cases[] = {
        {"E", [] { id::e.allocate(1); }, 0, 0, false},
        {"Dhe", [] { id::dhe.allocate(1, 1); }, 0, 0, false},
        {"Dc", [] { id::dc.allocate(1, 1); }, 3, 1, false},
        {"Dhe_damp", [] { id::dhe_damp.allocate(1, 1); }, 3, 1, true},
        {"alphaH", [] { id::alphah.allocate(1); }, 3, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        id::nsize = 6;
        id::nlength = 21;
        globaldatafun::damping_flag = k.damping_flag;
        // Must come before the call: the pass then meets an array that is already allocated. For
        // "Dc" both optional branches are on, yet the stop still comes before mass and area are
        // cleared.
        k.take();
        const double e[3] = {1.0, 0.0, 0.0}, c[3] = {0.0, 0.0, 0.0};
        double mass[36], mass_mc[36];
        for (double* m : {mass, mass_mc})
            for (int i = 0; i < 36; ++i) m[i] = 5.0;
        double area = 5.0, m2 = 5.0, m3 = 5.0, p1 = 5.0, p2 = 5.0, angle = 5.0, c2 = 5.0, c3 = 5.0;
        Message msg;
        utility::assembleclassical(0, Vec<const int>(), Vec<const double>(), 0, 0, Vec<const double>(c, 3),
                                   Vec<const double>(e, 3), 0, Mat<const int>(), Mat<const double>(),
                                   Vec<const int>(), Mat<const double>(), Vec<const int>(),
                                   Vec<const double>(), Vec<const double>(), Vec<const double>(),
                                   Mat<double>(mass, 6, 6), area, m2, m3, Mat<double>(mass_mc, 6, 6),
                                   p1, p2, angle, c2, c3, k.thermal_flag, Vec<const double>(), msg.text());
        // The flag is shared state, so it is put back to 0 at once and later cases and tests start
        // without damping.
        globaldatafun::damping_flag = 0;
        EXPECT_EQ(msg.str(), std::string("Memory error: allocate ") + k.name);
        // Covers the array taken by the test as well as those the pass allocated before it
        // stopped. If one is left, its name is printed.
        EXPECT_TRUE(xstest::allocated_shared_arrays().empty())
            << ::testing::PrintToString(xstest::allocated_shared_arrays());
        // For "alphaH" the 5s must have become 0; for "E" they must still be 5, as the pass
        // stopped earlier.
        for (double v : mass) EXPECT_EQ(v, k.zeroed ? 0.0 : 5.0);
        EXPECT_EQ(area, k.zeroed ? 0.0 : 5.0);
        for (double v : {m2, m3, p1, p2, angle, c2, c3}) EXPECT_EQ(v, 5.0);
        for (double v : mass_mc) EXPECT_EQ(v, 5.0);
    }
}

TEST(KernelMatrix, ClosedFormInverseAndRigidModes) {
    id::nsize = 6;
    // These two sums are normally left behind by the assembly. Here they are chosen by hand so
    // that the expected inverse has short binary fractions and can be compared exactly.
    id::psitdcval1 = 0.0;
    id::psitdcval2 = -2.0;
    const double e[3] = {1.0, 0.0, 0.0}, k[3] = {0.0, 0.0, 0.0}, centroid[3] = {1.0, 1.0, -1.0};
    const double coord[4] = {0.5, 2.0, -1.5, 3.0};  // nodes (0.5, -1.5), (2, 3)
    Message msg;
    utility::kernelmatrix(2, 0, Vec<const double>(e, 3), Mat<const double>(coord, 2, 2),
                          Vec<const double>(k, 3), Vec<const double>(centroid, 3), msg.text());
    ASSERT_EQ(msg.str(), "");
    // tau = 1 / (-2 - 2) = -0.25
    const double expect[4][4] = {
        {1, 0, 0, 0}, {0, 1, 0, 0.25}, {0, 0, 1, 0.25}, {0, 0, 0, -0.25}};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(id::dctpsi(i, j), expect[i - 1][j - 1]) << i << j;
    const double mode4[6] = {0, 1.5, 0.5, 0, -3.0, 2.0};  // (0, -x3, x2) per node
    for (int r = 1; r <= 6; ++r) {
        EXPECT_EQ(id::psi_cl(r, 4), mode4[r - 1]) << r;
        // Rows go three to a node, so (r - 1) % 3 + 1 is the component: row 5 is component 2 of
        // the second node. Columns 1 to 3 are the translations.
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(id::psi_cl(r, c), (r - 1) % 3 + 1 == c ? 1.0 : 0.0);
    }

    // Called again while psi_cl is still there: the memory message, and the
    // array is released so that the next call can start afresh.
    utility::kernelmatrix(2, 0, Vec<const double>(e, 3), Mat<const double>(coord, 2, 2),
                          Vec<const double>(k, 3), Vec<const double>(centroid, 3), msg.text());
    EXPECT_EQ(msg.str(), "Memory error: allocate psi_cl");
    EXPECT_FALSE(id::psi_cl.allocated());
}

// On a section without initial curvature the kernel modes, the assembled
// constraint rows and the two oblique sums make dc^T psi_cl upper
// triangular with dctpsi as its inverse, oblique or not.
TEST(KernelMatrix, DctpsiInvertsDcTransposePsiOfTheAssembledSection) {
    const xstest::Mesh m = xstest::rectangle(1.0, 0.6, 3, 2, xstest::Elem::Q9, 0.3, -0.2);
    for (const int oblique_flag : {0, 1}) {
        SCOPED_TRACE(oblique_flag);
        xstest::TempDir dir;
        // The calls take writable views, so each pass of the loop works on fresh copies and the
        // mesh itself stays as it was for the second pass.
        std::vector<double> coord = m.coord, angle(static_cast<std::size_t>(m.nelem) * 3, 0.0);
        std::vector<int> element = m.element, elem_id(static_cast<std::size_t>(m.nelem), 1);
        std::vector<double> temperature(static_cast<std::size_t>(m.nnode), 0.0), mat_prop(21, 0.0);
        mat_prop[0] = 3.0;
        mat_prop[1] = 0.3;
        const int mat_type = 0, layer_material = 1;
        double layer_angle = 0.0, density = 1.0, damping = 0.0, cte[6] = {};
        // The same buffer is handed to preprocessing, assembly and kernelmatrix through writable
        // or read-only views, so whatever the first stage writes into it reaches the later ones.
        double oblique[3] = {oblique_flag ? 0.8 : 1.0, oblique_flag ? 0.36 : 0.0, 0.0};
        const double curvature[3] = {0.0, 0.0, 0.0};
        const Mat<double> xy(coord.data(), m.nnode, 2), ang(angle.data(), m.nelem, 3);
        const Mat<int> table(element.data(), m.nelem, 9);
        const Vec<double> temp(temperature.data(), m.nnode);
        Message msg;
        // The order of the four calls matters, since they hand results on through shared state:
        // the kernel step reads id::centroid and the sums below use id::nsize, and this test sets
        // neither of them. Each message is asserted blank before going on, so a failing stage is
        // not mistaken for a wrong inverse.
        preprocessmodule::preprocessanalysisdata(
            0, Vec<double>(&layer_angle, 1), oblique_flag, Vec<const double>(curvature, 3),
            Vec<double>(oblique, 3), m.nnode, 1, xy, ang, Vec<const int>(&mat_type, 1),
            Mat<const double>(mat_prop.data(), 1, 21), 0, Mat<const double>(cte, 1, 6), msg.text());
        ASSERT_EQ(msg.str(), "");
        preprocessmodule::preprocess(dir.file("k.opt"), m.nnode, m.nelem, table, xy, 0, temp,
                                     msg.text());
        ASSERT_EQ(msg.str(), "");
        double mass[36], mass_mc[36], area, m2, m3, p1, p2, inertia_angle, c2, c3;
        utility::assembleclassical(
            0, Vec<const int>(&layer_material, 1), Vec<const double>(&layer_angle, 1), 0,
            oblique_flag, Vec<const double>(curvature, 3), Vec<const double>(oblique, 3), m.nelem,
            table, xy, Vec<const int>(elem_id.data(), m.nelem), ang, Vec<const int>(&mat_type, 1),
            Vec<const double>(&density, 1), Vec<const double>(&damping, 1),
            Vec<const double>(&damping, 1), Mat<double>(mass, 6, 6), area, m2, m3,
            Mat<double>(mass_mc, 6, 6), p1, p2, inertia_angle, c2, c3, 0, temp, msg.text());
        ASSERT_EQ(msg.str(), "");
        if (oblique_flag) {
            // If this sum were zero, the oblique pass would not test the term it adds to the
            // constraint matrix.
            ASSERT_NE(id::psitdcval1, 0.0);  // the oblique terms are in play
        }
        // Needs the assembly to have run: it takes the centroid from there, and dc, which the
        // product below uses, comes from the same pass.
        utility::kernelmatrix(m.nnode, oblique_flag, Vec<const double>(oblique, 3), xy,
                              Vec<const double>(curvature, 3), id::centroid.vec(), msg.text());
        ASSERT_EQ(msg.str(), "");

        double p[4][4] = {};  // dc^T psi_cl
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int r = 1; r <= id::nsize; ++r) p[i][j] += id::dc(r, i + 1) * id::psi_cl(r, j + 1);
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) {
                // Entry (i, j) of dctpsi times p; the product must be the identity. p is a plain
                // 0-based array, while the shared matrices count from 1.
                double s = 0.0;
                for (int k = 1; k <= 4; ++k) s += id::dctpsi(i, k) * p[k - 1][j - 1];
                EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14) << i << "," << j;
            }

        // kernelmatrix and the assembly report a memory error for an array that is still
        // allocated, so the shared arrays are freed before the next pass. The final check catches
        // an array missing from this list.
        for (auto* a : {&id::psi_cl, &id::dc, &id::dhe}) a->deallocate();
        id::e.deallocate();
        id::diagonal.deallocate();
        id::skyline.deallocate();
        id::new_num.deallocate();
        id::constr.deallocate();
        id::material_matrix.deallocate();
        EXPECT_TRUE(xstest::allocated_shared_arrays().empty());
    }
}
