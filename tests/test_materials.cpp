// Material stiffness and thermal expansion vectors from engineering constants.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fem.hpp"
#include "small_matrix.hpp"
#include "text.hpp"

using xstest::FMat;

namespace {

// The material's row as the host passes it: row `row` of an nmate x 21 table,
// so the row has a stride of nmate.
struct PropTable {
    // Three rows with the material in the middle one: code that ignores the stride would read the
    // -777 of a neighbouring row.
    static constexpr int nmate = 3;
    std::vector<double> t = std::vector<double>(nmate * 21, -777.0);
    // Constant k goes to index (which - 1) + 3k, so for row 2 the second constant lands at index
    // 4. Entries beyond v keep what they held before, and v may have at most 21 values. The
    // returned row points into t and is valid only while the table lives.
    xs::Vec<const double> row(const std::vector<double>& v, int which = 2) {
        for (std::size_t k = 0; k < v.size(); ++k) t[(which - 1) + nmate * k] = v[k];
        return xs::Mat<const double>(t.data(), nmate, 21).row(which);
    }
};

// Compliance of an orthotropic material in tensor6 order, engineering shear.
FMat<6> orthotropic_compliance(const std::vector<double>& p) {
    const double E1 = p[0], E2 = p[1], E3 = p[2], G12 = p[3], G13 = p[4], G23 = p[5];
    const double nu12 = p[6], nu13 = p[7], nu23 = p[8];
    FMat<6> S;
    // Tensor6 order is 11, 12, 13, 22, 23, 33: the normal components sit at 1, 4 and 6 and the
    // shears at 2, 3 and 5.
    S(1, 1) = 1 / E1;
    S(4, 4) = 1 / E2;
    S(6, 6) = 1 / E3;
    // The compliance is symmetric, so -nu12/E1 also stands for -nu21/E2 and the three minor ratios
    // are not needed as input.
    S(1, 4) = S(4, 1) = -nu12 / E1;
    S(1, 6) = S(6, 1) = -nu13 / E1;
    S(4, 6) = S(6, 4) = -nu23 / E2;
    S(2, 2) = 1 / G12;
    S(3, 3) = 1 / G13;
    S(5, 5) = 1 / G23;
    return S;
}

// The tests compare these messages character by character, so any change of wording or spelling in
// the library has to be made here as well.
const std::string iso_msg =
    "For isotropic matrerial, Poisson's ratio must be greater than -1 and smaller than 0.5!";
const std::string e1_msg =
    "Young's modulus E1 cannot be less than zero. Please check material properties!";
const std::string e2_msg =
    "Young's modulus E2 cannot be less than zero. Please check material properties!";
const std::string det_msg =
    "(1.d0-U12*U21 - U32*U23 - U13*U31 - 2.d0*U21*U13*U32) is almost zero. The material is not "
    "realistic.";

}  // namespace

TEST(MatProp, IsotropicClosedFormAndCompliance) {
    PropTable tab;
    FMat<6> d;
    // Starting from a non-zero fill shows that matprop writes the zero entries too, not only the
    // coupled ones.
    d.fill(5.5);
    xs::TextBuf<300> msg("earlier text");
    finiteelement::matprop(d.mat(), 0, tab.row({13.0, 0.3}), msg);
    EXPECT_EQ(msg.trimmed(), "earlier text");  // success leaves the message alone

    // With E = 13 and nu = 0.3 the divisor is 1.3 * 0.4 = 0.52. The diagonal is 13 * 0.7 / 0.52 =
    // 17.5, the coupling 13 * 0.3 / 0.52 = 7.5 and the shear modulus 13 / 2.6 = 5.
    FMat<6> expect;
    for (int i : {1, 4, 6})
        for (int j : {1, 4, 6}) expect(i, j) = (i == j) ? 17.5 : 7.5;
    for (int i : {2, 3, 5}) expect(i, i) = 5.0;
    EXPECT_LT(xstest::max_abs_diff(d, expect), 1e-13);

    // Same material written as orthotropic: both paths must agree with the
    // inverse of the compliance.
    const double E = 13.0, nu = 0.3, G = E / (2 * (1 + nu));
    const std::vector<double> p{E, E, E, G, G, G, nu, nu, nu};
    FMat<6> d2;
    finiteelement::matprop(d2.mat(), 1, tab.row(p), msg);
    EXPECT_LT(xstest::max_abs_diff(d, d2), 1e-13);
    EXPECT_LT(xstest::max_abs_diff(xstest::mul(d, orthotropic_compliance(p)), xstest::identity<6>()),
              1e-14);
}

TEST(MatProp, OrthotropicIsInverseOfCompliance) {
    // E1 E2 E3 G12 G13 G23 nu12 nu13 nu23
    const std::vector<std::vector<double>> materials = {
        {141.0e9, 9.23e9, 9.23e9, 5.95e9, 5.95e9, 2.96e9, 0.313, 0.313, 0.487},  // carbon/epoxy
        {38.6e9, 8.27e9, 12.0e9, 4.14e9, 3.1e9, 2.5e9, 0.26, 0.21, 0.45},
        {2.0, 3.0, 5.0, 0.7, 1.1, 1.3, 0.15, 0.05, 0.2},
        {1.0, 1.0, 1.0, 0.4, 0.4, 0.4, 0.49, 0.49, 0.49},  // close to incompressible
    };
    for (const auto& p : materials) {
        PropTable tab;
        FMat<6> d;
        d.fill(3.0);
        xs::TextBuf<300> msg;
        finiteelement::matprop(d.mat(), 1, tab.row(p), msg);
        ASSERT_TRUE(msg.text().is_blank()) << msg.trimmed();
        // Symmetry is required exactly, so mirrored entries must hold the same double and not two
        // separately rounded results.
        EXPECT_EQ(xstest::max_abs_diff(d, xstest::transpose(d)), 0.0);
        // The product has no units, so one tolerance serves materials given in pascals and those
        // with moduli near 1.
        const FMat<6> dS = xstest::mul(d, orthotropic_compliance(p));
        EXPECT_LT(xstest::max_abs_diff(dS, xstest::identity<6>()), 1e-12) << "E1=" << p[0];
        // Normal and shear parts are not coupled.
        for (int i : {1, 4, 6})
            for (int j : {2, 3, 5}) EXPECT_EQ(d(i, j), 0.0);
        EXPECT_EQ(d(2, 3), 0.0);
        EXPECT_EQ(d(2, 5), 0.0);
        EXPECT_EQ(d(3, 5), 0.0);
    }
}

TEST(MatProp, AnisotropicFillsUpperTriangleByRows) {
    std::vector<double> p(21);
    // Each constant equals its position in the input, so a misplaced entry tells directly where it
    // came from.
    for (int k = 0; k < 21; ++k) p[k] = k + 1;
    PropTable tab;
    FMat<6> d;
    xs::TextBuf<300> msg;
    finiteelement::matprop(d.mat(), 2, tab.row(p), msg);
    EXPECT_TRUE(msg.text().is_blank());
    // Row 2 begins with the 2 mirrored from row 1 and continues with 7 to 11. Row 6 is column 6 of
    // the upper triangle, the last constant of each input row.
    const double row1[6] = {1, 2, 3, 4, 5, 6}, row2[6] = {2, 7, 8, 9, 10, 11},
                 row6[6] = {6, 11, 15, 18, 20, 21};
    for (int j = 1; j <= 6; ++j) {
        EXPECT_EQ(d(1, j), row1[j - 1]);
        EXPECT_EQ(d(2, j), row2[j - 1]);
        EXPECT_EQ(d(6, j), row6[j - 1]);
    }
    EXPECT_EQ(xstest::max_abs_diff(d, xstest::transpose(d)), 0.0);
}

TEST(MatProp, RejectedConstantsGiveMessageAndZeroMatrix) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        int type;
        std::vector<double> p;
        const std::string* msg;  // nullptr: accepted
    };
    // The ends of the Poisson range are refused and the nearest doubles inside it pass. A modulus
    // of exactly 1e-15 passes while 0.9e-15 does not, and E1 is reported before E2. In the Delta
    // case nu12 = 1 with equal moduli gives nu21 = 1, so 1 - 1*1 = 0. E3 and the isotropic E are
    // not tested by the routine.
    const Case cases[] = {
        {"iso nu = 0.5", 0, {1.0, 0.5}, &iso_msg},
        {"iso nu = -1", 0, {1.0, -1.0}, &iso_msg},
        {"iso nu = 0.7", 0, {1.0, 0.7}, &iso_msg},
        {"iso nu NaN", 0, {1.0, nan}, &iso_msg},
        {"iso nu just below 0.5", 0, {1.0, std::nextafter(0.5, 0.0)}, nullptr},
        {"iso nu just above -1", 0, {1.0, std::nextafter(-1.0, 0.0)}, nullptr},
        {"iso E not tested", 0, {-4.0, 0.2}, nullptr},
        {"E1 = 1e-15 passes", 1, {1.0e-15, 1, 1, 1, 1, 1, 0, 0, 0}, nullptr},
        {"E1 small, E2 bad too", 1, {0.9e-15, -1, 1, 1, 1, 1, 0.3, 0.3, 0.3}, &e1_msg},
        {"E1 negative", 1, {-2.0, 1, 1, 1, 1, 1, 0.3, 0.3, 0.3}, &e1_msg},
        {"E2 small", 1, {1.0, 0.5e-15, 1, 1, 1, 1, 0.3, 0.3, 0.3}, &e2_msg},
        {"E1 NaN", 1, {nan, 1, 1, 1, 1, 1, 0.3, 0.3, 0.3}, &e1_msg},
        {"Delta = 0", 1, {2.0, 2.0, 2.0, 1, 1, 1, 1.0, 0.0, 0.0}, &det_msg},
        {"E3 zero passes", 1, {2.0, 2.0, 0.0, 1, 1, 1, 0.3, 0.3, 0.3}, nullptr},
        {"E3 negative passes", 1, {2.0, 2.0, -3.0, 1, 1, 1, 0.3, 0.3, 0.3}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PropTable tab;
        FMat<6> d;
        d.fill(9.0);
        xs::TextBuf<300> msg;
        finiteelement::matprop(d.mat(), c.type, tab.row(c.p), msg);
        if (c.msg) {
            EXPECT_EQ(msg.trimmed(), *c.msg);
            // A refused material must leave a zero matrix, not the 9.0 it started with or a
            // half-filled result.
            EXPECT_EQ(xstest::max_abs(d), 0.0);
        } else {
            EXPECT_TRUE(msg.text().is_blank()) << msg.trimmed();
            // The single index runs through all 36 stored entries.
            for (int k = 1; k <= 36; ++k) EXPECT_TRUE(std::isfinite(d(k)));
            // A zero matrix is what a refusal returns, so an accepted material must give something
            // else.
            EXPECT_GT(xstest::max_abs(d), 0.0);
        }
    }
}

TEST(MatProp, ShortBufferKeepsLeadingCharacters) {
    PropTable tab;
    FMat<6> d;
    xs::TextBuf<20> msg;
    finiteelement::matprop(d.mat(), 0, tab.row({1.0, 0.5}), msg);
    // The first 20 characters, "For isotropic matrer", remain: a message longer than the buffer is
    // cut at its end.
    EXPECT_EQ(msg.view(), iso_msg.substr(0, 20));
}

TEST(MatProp, UnknownTypeGivesZerosAndNoMessage) {
    // The values lie just outside the known types 0 to 2 on either side. A caller gets no message
    // for them and can recognise the case only by the zero result.
    for (int type : {3, -1}) {
        PropTable tab;
        FMat<6> d;
        d.fill(1.0);
        FMat<6> alpha;
        alpha.fill(1.0);
        xs::TextBuf<300> msg("kept");
        finiteelement::matprop(d.mat(), type, tab.row(std::vector<double>(21, 2.0)), msg);
        finiteelement::matpropt(alpha.vec(), type, tab.row(std::vector<double>(6, 2.0)));
        EXPECT_EQ(xstest::max_abs(d), 0.0);
        EXPECT_EQ(xstest::max_abs(alpha), 0.0);
        EXPECT_EQ(msg.trimmed(), "kept");
    }
}

TEST(MatPropT, ExpansionVectorByType) {
    const std::vector<double> cte{1.5, 2.5, 3.5, 4.5, 5.5, 6.5};
    struct Case {
        int type;
        double expect[6];
    };
    // Type 0 spreads the first value over the three normal components, type 1 puts the first three
    // values at positions 1, 4 and 6, and type 2 copies all six in order.
    const Case cases[] = {
        {0, {1.5, 0, 0, 1.5, 0, 1.5}},
        {1, {1.5, 0, 0, 2.5, 0, 3.5}},
        {2, {1.5, 2.5, 3.5, 4.5, 5.5, 6.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        PropTable tab;
        xs::Fixed<double, 6> alpha;
        // The fill is neither zero nor one of the inputs, so the shear entries pass only if
        // matpropt writes their zeros.
        alpha.fill(-1.0);
        finiteelement::matpropt(alpha.vec(), c.type, tab.row(cte));
        for (int i = 1; i <= 6; ++i) EXPECT_EQ(alpha(i), c.expect[i - 1]);
    }
}
