// The classical routines on their own, where the entry cannot reach a case.
#include <gtest/gtest.h>

#include <string>

#include "GlobalDataFun.hpp"
#include "TavoInternalData.hpp"
#include "util.hpp"

namespace id = internaldata;
using xs::Mat;
using xs::Vec;

namespace {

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
    id::nsize = 6;
    id::nlength = 21;
    const double e[3] = {1.0, 0.0, 0.0}, k[3] = {0.0, 0.0, 0.0};
    double mass[36], mass_mc[36];
    for (double& v : mass_mc) v = 5.0;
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
    for (double v : {m2, m3, p1, p2, angle, c2, c3}) EXPECT_EQ(v, 5.0);
    for (double v : mass_mc) EXPECT_EQ(v, 5.0);
}

TEST(KernelMatrix, ClosedFormInverseAndRigidModes) {
    id::nsize = 6;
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
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(id::psi_cl(r, c), (r - 1) % 3 + 1 == c ? 1.0 : 0.0);
    }

    // Called again while psi_cl is still there: the memory message, and the
    // array is released so that the next call can start afresh.
    utility::kernelmatrix(2, 0, Vec<const double>(e, 3), Mat<const double>(coord, 2, 2),
                          Vec<const double>(k, 3), Vec<const double>(centroid, 3), msg.text());
    EXPECT_EQ(msg.str(), "Memory error: allocate psi_cl");
    EXPECT_FALSE(id::psi_cl.allocated());
}
