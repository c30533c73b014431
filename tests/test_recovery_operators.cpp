// The recovery's Gauss-point strain operators against worked entries and
// their column layout per slot pattern, and the element routine on one
// element loaded by hand: which warping terms each flag brings in, the
// thermal stress of an unstrained element, and the rows it refuses to write
// past the host's arrays.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "TavoInternalData.hpp"
#include "recovery.hpp"

using xs::Mat;
using xs::Vec;
namespace id = internaldata;

namespace {

void load_slots(std::initializer_list<int> occupied) {
    id::node.fill(0);
    int n = 0;
    for (int s : occupied) id::node(s) = ++n;
    id::node_elem = n;
    id::ndof_elem = 3 * n;
}

struct Ops {
    std::array<double, 9> N{};
    std::array<double, 18> dN{};
    std::array<double, 6 * 27> out;
    Ops() { out.fill(5.0); }
    Mat<double> o(int cols) { return Mat<double>(out.data(), 6, cols); }
    double at(int i, int j) const { return out[static_cast<std::size_t>((i - 1) + 6 * (j - 1))]; }
};

}  // namespace

TEST(RecoveryOperators, WorkedEntriesOfTheObliqueAndCurvatureTerms) {
    load_slots({1, 2, 3, 4});
    Ops p;
    const int j = 2;  // slot 2 owns columns 4-6
    p.dN[j - 1] = 0.1;
    p.dN[9 + j - 1] = -0.01;
    p.N[j - 1] = 0.11;
    const double e[3] = {0.9, 0.3, 0.2};
    recoverylib::gamah(1, Vec<const double>(e, 3), Mat<const double>(p.dN.data(), 9, 2), p.o(12), 10.0);
    EXPECT_NEAR(p.at(1, 4), -0.28, 1e-15);
    EXPECT_NEAR(p.at(2, 5), -0.28, 1e-15);
    EXPECT_NEAR(p.at(3, 6), -0.28, 1e-15);
    EXPECT_EQ(p.at(2, 4), 0.1);
    EXPECT_EQ(p.at(6, 6), -0.01);
    EXPECT_EQ(p.at(1, 1), 0.0);  // the old contents are gone

    const double k[3] = {0.3, 0.5, 0.7};
    recoverylib::gamar(Vec<const double>(k, 3), 2.0, 3.0, Mat<const double>(p.dN.data(), 9, 2),
                       Vec<const double>(p.N.data(), 9), p.o(12), 10.0);
    const double block[3][3] = {{0.96, -0.77, 0.55}, {0.77, 0.96, -0.33}, {-0.55, 0.33, 0.96}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p.at(r + 1, 4 + c), block[r][c], 1e-14);
    for (int r = 4; r <= 6; ++r) EXPECT_EQ(p.at(r, 5), 0.0);

    // Gamma_eps: e1 unscaled without the flags, its oblique rows only with them.
    recoverylib::gamae(0, 0, Vec<const double>(e, 3), 2.0, 3.0, p.o(4), 10.0);
    EXPECT_EQ(p.at(1, 1), 0.9);
    EXPECT_EQ(p.at(2, 1), 0.0);
    EXPECT_EQ(p.at(3, 1), 0.0);
    EXPECT_EQ(p.at(1, 3), 3.0);
    EXPECT_EQ(p.at(1, 4), -2.0);
    EXPECT_EQ(p.at(2, 2), -3.0);
    EXPECT_EQ(p.at(3, 2), 2.0);
    recoverylib::gamae(0, 1, Vec<const double>(e, 3), 2.0, 3.0, p.o(4), 10.0);
    EXPECT_NEAR(p.at(2, 1), 3.0, 1e-15);
    EXPECT_NEAR(p.at(1, 4), -20.0, 1e-15);

    recoverylib::gamal(1, 0, Vec<const double>(p.N.data(), 9), p.o(12), 10.0);
    EXPECT_NEAR(p.at(1, 4), 1.1, 1e-15);
    EXPECT_NEAR(p.at(3, 6), 1.1, 1e-15);
    recoverylib::gamal(0, 0, Vec<const double>(p.N.data(), 9), p.o(12), 10.0);
    EXPECT_EQ(p.at(2, 5), 0.11);
}

// The m-th occupied slot owns columns 3m+1..3m+3, whatever the pattern.
TEST(RecoveryOperators, ColumnsFollowTheOccupiedSlots) {
    struct Case { std::vector<int> slots; int slot; int first_col; };
    const Case cases[] = {{{1, 2, 3, 5, 6, 7}, 5, 10}, {{1, 3, 4, 9}, 9, 10}, {{1, 2, 3, 4}, 4, 10}};
    for (const Case& c : cases) {
        id::node.fill(0);
        int n = 0;
        for (int s : c.slots) id::node(s) = ++n;
        id::node_elem = n;
        Ops p;
        p.N[c.slot - 1] = 1.0;
        p.dN[c.slot - 1] = 1.0;
        const int cols = 3 * n;
        recoverylib::gamal(0, 0, Vec<const double>(p.N.data(), 9), p.o(cols), 1.0);
        for (int col = 1; col <= cols; ++col)
            for (int r = 1; r <= 6; ++r)
                EXPECT_EQ(p.at(r, col), r <= 3 && r == col - c.first_col + 1 ? 1.0 : 0.0)
                    << "slot " << c.slot << " row " << r << " column " << col;
        const double e[3] = {1, 0, 0};
        recoverylib::gamah(0, Vec<const double>(e, 3), Mat<const double>(p.dN.data(), 9, 2), p.o(cols), 1.0);
        EXPECT_EQ(p.at(2, c.first_col), 1.0);
        EXPECT_EQ(p.at(4, c.first_col + 1), 1.0);
        EXPECT_EQ(p.at(5, c.first_col + 2), 1.0);
    }
}

namespace {

// One unit-square four-node element, loaded by hand, with an isotropic
// material of unit stiffness and warping arrays the test fills.
struct OneElement {
    static constexpr int nnode = 4, nsize = 12;
    std::array<double, 8> coord{0, 1, 1, 0, 0, 0, 1, 1};
    std::vector<double> V0 = std::vector<double>(nsize * 4, 0.0), V1 = V0, V1S = V0, V22 = V0,
                        VT = std::vector<double>(nsize, 0.0);
    std::array<int, 4> old_num{1, 2, 3, 4};
    std::array<int, 1> elem_id{1}, mat_type{0}, layer_material{1};
    std::array<double, 3> elem_angle{0, 0, 0}, k{0, 0, 0}, e{1, 0, 0};
    std::array<double, 4> s0{}, s1{}, s2{}, s3{};
    int rows = 9;
    std::vector<double> gp, nod, el;
    std::vector<int> nod_id;
    int ngp = 0, nnod = 0;
    char msg[300];

    OneElement() {
        load_slots({1, 2, 3, 4});
        for (int s = 1; s <= 4; ++s) {
            id::loc_coord(s, 1) = coord[static_cast<std::size_t>(s - 1)];
            id::loc_coord(s, 2) = coord[static_cast<std::size_t>(s + 3)];
            id::loc_temp(s) = 0.0;
        }
        id::dmate.fill(0.0);
        for (int i = 1; i <= 6; ++i) id::dmate(i, i) = 1.0;
        id::d = id::dmate;
        id::dir_cos.fill(0.0);
        for (int i = 1; i <= 3; ++i) id::dir_cos(i, i) = 1.0;
        id::in_flag = 0;
        for (int r = 1; r <= 12; ++r) id::g(r) = r;
        id::ndof_elem = 12;
    }

    std::string run(int timoshenko_flag, int vlasov_flag, int thermal_flag, int curve_flag = 0) {
        gp.assign(static_cast<std::size_t>(rows) * 26, 0.0);
        nod.assign(static_cast<std::size_t>(rows) * 26, 0.0);
        nod_id.assign(static_cast<std::size_t>(rows), 0);
        el.assign(24, 0.0);
        xs::Text t(msg);
        t.blank();
        const auto M = [&](std::vector<double>& v) { return Mat<const double>(v.data(), nsize, 4); };
        const Mat<const double> none;
        recoverylib::strainstressrecovery(
            0, Vec<const int>(layer_material.data(), 1), 1, timoshenko_flag, curve_flag, 0, vlasov_flag,
            Vec<const double>(k.data(), 3), Vec<const double>(e.data(), 3),
            Mat<const double>(coord.data(), nnode, 2), Vec<const int>(elem_id.data(), 1),
            Mat<const double>(elem_angle.data(), 1, 3), Vec<const int>(mat_type.data(), 1), M(V0),
            M(V1), M(V1S), none, none, M(V22), Vec<const double>(s0.data(), 4),
            Vec<const double>(s1.data(), 4), Vec<const double>(s2.data(), 4),
            Vec<const double>(s3.data(), 4), ngp, nnod, Mat<double>(gp.data(), rows, 26),
            Vec<int>(nod_id.data(), rows), Mat<double>(nod.data(), rows, 26),
            Mat<double>(el.data(), 1, 24), thermal_flag, Vec<const double>(VT.data(), nsize),
            Vec<const int>(old_num.data(), nnode), t);
        return std::string(t.trimmed());
    }
    double g(int row, int col) const { return gp[static_cast<std::size_t>((row - 1) + rows * (col - 1))]; }
};

}  // namespace

// V1S carries s1 and V22 s2, through Gamma_l and the x1-derivative: under
// the Vlasov flag as under the Timoshenko one, never without them.
TEST(RecoveryElement, SecondOrderWarpingEntersUnderEitherFlag) {
    OneElement x;
    // V1S column 1 moves every node by 1 along x1; s2 = strain_d1 column 1.
    for (int n = 0; n < 4; ++n) x.V1S[static_cast<std::size_t>(3 * n)] = 1.0;
    x.s1 = {0.5, 0, 0, 0};
    x.s2 = {0.25, 0, 0, 0};
    for (auto [timo, vlasov, want] : {std::tuple{0, 0, 0.0}, {1, 0, 0.25}, {0, 1, 0.25}}) {
        x.ngp = x.nnod = 0;
        ASSERT_EQ(x.run(timo, vlasov, 0), "");
        EXPECT_EQ(x.ngp, 4);
        EXPECT_EQ(x.nnod, 4);
        for (int r = 1; r <= 4; ++r) EXPECT_NEAR(x.g(r, 3), want, 1e-15) << timo << vlasov;
    }
}

// Initial curvature: a uniform axial warping w1 = 1 under the extension
// strain is sheared by k x w through Gamma_R, and everything is divided by
// the metric factor 1 + k2 x3 - k3 x2.
TEST(RecoveryElement, CurvatureTurnsTheWarpingThroughGammaR) {
    OneElement x;
    for (int n = 0; n < 4; ++n) x.V0[static_cast<std::size_t>(3 * n)] = 1.0;
    x.s0 = {1, 0, 0, 0};
    x.k = {0.0, 0.1, 0.2};
    ASSERT_EQ(x.run(0, 0, 0, 1), "");
    for (int r = 1; r <= 4; ++r) {
        const double x2 = x.g(r, 1), x3 = x.g(r, 2), q = 1 / (1 + 0.1 * x3 - 0.2 * x2);
        const double want[6] = {q, q * 0.2, -q * 0.1, 0, 0, 0};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(x.g(r, 3 + k), want[k], 1e-15) << "row " << r << " strain " << k;
    }
}

// Zero strains at a temperature: the stress is -T cteg alone.
TEST(RecoveryElement, UnstrainedHeatedElementCarriesTheThermalStress) {
    OneElement x;
    for (int s = 1; s <= 4; ++s) id::loc_temp(s) = 2.0 * s;
    for (int i = 1; i <= 6; ++i) id::cteg(i) = id::ctemate(i) = 0.1 * i;
    ASSERT_EQ(x.run(0, 0, 3), "");
    for (int r = 1; r <= 4; ++r) {
        const double x2 = x.g(r, 1), x3 = x.g(r, 2);
        // Bilinear temperature 2, 4, 6, 8 at the corners.
        const double T = 2 * (1 - x2) * (1 - x3) + 4 * x2 * (1 - x3) + 6 * x2 * x3 + 8 * (1 - x2) * x3;
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(x.g(r, 3 + k), 0.0);
            EXPECT_NEAR(x.g(r, 9 + k), -T * 0.1 * (k + 1), 1e-14);
        }
    }
}

// Arrays with room for fewer rows than the element has are not written.
TEST(RecoveryElement, NoRowIsWrittenPastTheHostsArrays) {
    OneElement x;
    x.rows = 3;
    EXPECT_EQ(x.run(0, 0, 0), "The result arrays have no room for the rows of element" + std::string(11, ' ') + "1");
    EXPECT_EQ(x.ngp, 0);
    EXPECT_EQ(x.nnod, 0);
    x.rows = 9;
    x.ngp = 6;
    EXPECT_NE(x.run(0, 0, 0), "");
    EXPECT_EQ(x.ngp, 6);
    x.ngp = 5;
    EXPECT_EQ(x.run(0, 0, 0), "");
    EXPECT_EQ(x.ngp, 9);
}
