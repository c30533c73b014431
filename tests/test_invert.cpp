// Dense Gauss-Jordan inversion without pivoting: residuals, thresholds and
// the matrices it must refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fem.hpp"
#include "text.hpp"

namespace {

// A dense n x n matrix stored by columns with indices from 1. The library reads and writes v
// through mat and cmat, so the object must outlive the views they return.
struct Square {
    int n;
    std::vector<double> v;
    explicit Square(int n_, double fill = 0.0) : n(n_), v(static_cast<std::size_t>(n_ * n_), fill) {}
    // The list must hold n * n values, column after column; its length is not checked. In {1.0,
    // nan, 0.0, 1.0} the NaN is element (2,1).
    Square(int n_, std::initializer_list<double> by_columns) : n(n_), v(by_columns) {}
    double& operator()(int i, int j) { return v[(i - 1) + n * (j - 1)]; }
    double operator()(int i, int j) const { return v[(i - 1) + n * (j - 1)]; }
    xs::Mat<double> mat() { return xs::Mat<double>(v.data(), n, n); }
    xs::Mat<const double> cmat() const { return xs::Mat<const double>(v.data(), n, n); }
};

double residual(const Square& a, const Square& b) {  // max |a*b - I|
    double r = 0.0;
    for (int i = 1; i <= a.n; ++i)
        for (int j = 1; j <= a.n; ++j) {
            double s = 0.0;
            for (int k = 1; k <= a.n; ++k) s += a(i, k) * b(k, j);
            r = std::max(r, std::fabs(s - (i == j ? 1.0 : 0.0)));
        }
    return r;
}

// The library appends the name given by the caller after the trailing blank. Tests compare the
// whole text, so its spelling must stay as it is.
const std::string prefix = "The matrix is not invertable ";

}  // namespace

TEST(Invert, ResidualsOfWellConditionedMatrices) {
    // A fixed seed repeats the same matrices on every run, so a failing n and trial can be
    // reproduced.
    std::mt19937 gen(20240611);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int n = 1; n <= 6; ++n) {
        for (int trial = 0; trial < 20; ++trial) {
            // Diagonally dominant, unsymmetric, entries of mixed scale: no
            // pivoting needed, condition number modest.
            Square a(n);
            // The factor runs from 1e-3 to 1e3 and repeats after seven trials. A pivot threshold
            // that ignored the size of the matrix would show up here.
            const double scale = std::pow(10.0, trial % 7 - 3);
            for (int j = 1; j <= n; ++j)
                for (int i = 1; i <= n; ++i) a(i, j) = scale * u(gen);
            // The diagonal is replaced last. It is at least n+1 times the scale, while the n-1
            // other entries in a row are at most the scale each: for n = 6, 7 against 5. Being
            // positive, it also gives the positive trace the threshold relies on.
            for (int i = 1; i <= n; ++i) a(i, i) = scale * (n + 1.0 + std::fabs(u(gen)));
            Square ainv(n, -5.0);
            // Success must not clear the buffer, so text from an earlier step has to survive the
            // call.
            xs::TextBuf<300> msg("left alone");
            finiteelement::invert(a.cmat(), ainv.mat(), "Aee", msg);
            ASSERT_EQ(msg.trimmed(), "left alone");
            EXPECT_LT(residual(a, ainv), 1e-14 * n) << "n=" << n << " trial=" << trial;
            EXPECT_LT(residual(ainv, a), 1e-14 * n) << "n=" << n << " trial=" << trial;
        }
    }
}

TEST(Invert, HilbertMatrixClosedFormInverse) {
    // The 3x3 Hilbert matrix has the integer inverse
    // [[9,-36,30],[-36,192,-180],[30,-180,180]].
    Square h(3);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) h(i, j) = 1.0 / (i + j - 1);
    Square hinv(3);
    xs::TextBuf<300> msg;
    finiteelement::invert(h.cmat(), hinv.mat(), "ST", msg);
    ASSERT_TRUE(msg.text().is_blank());
    // Entries such as 1/3 are already rounded on input and the inverse magnifies that error, hence
    // a tolerance instead of equality.
    const double exact[3][3] = {{9, -36, 30}, {-36, 192, -180}, {30, -180, 180}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(hinv(i, j), exact[i - 1][j - 1], 1e-11);
}

TEST(Invert, OneByOne) {
    Square a(1, {4.0}), ainv(1);
    xs::TextBuf<300> msg;
    finiteelement::invert(a.cmat(), ainv.mat(), "Gs", msg);
    EXPECT_TRUE(msg.text().is_blank());
    EXPECT_EQ(ainv(1, 1), 0.25);
}

TEST(Invert, RefusedMatrices) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        Square a;  // by columns
    };
    // Several of these matrices have an inverse but need a row exchange, which the routine does
    // not do: {0,1,1,2} has determinant -1 and a zero first pivot. In the singular case column 2
    // is twice column 1, so the second pivot is 4 - 2*2 = 0. In the pivot overflow case it is 1 -
    // 1e400, which is minus infinity.
    const Case cases[] = {
        {"1x1 zero", Square(1, {0.0})},
        {"1x1 negative (no usable threshold)", Square(1, {-2.0})},
        {"negative trace", Square(2, {-3.0, 1.0, 1.0, -2.0})},
        {"zero trace, nonsingular", Square(2, {0.0, 1.0, 1.0, 0.0})},
        {"zero first pivot, nonsingular", Square(2, {0.0, 1.0, 1.0, 2.0})},
        {"singular", Square(3, {1, 2, 3, 2, 4, 6, 0, 1, 5})},
        {"NaN entry", Square(2, {1.0, nan, 0.0, 1.0})},
        {"infinite entry", Square(2, {1.0, 0.0, inf, 1.0})},
        {"pivot overflows", Square(2, {1.0, 1e200, 1e200, 1.0})},
        // Pivots all 1, but the inverse holds 1e400.
        {"inverse overflows", Square(3, {1, 0, 0, 1e200, 1, 0, 0, 1e200, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Square ainv(c.a.n);
        xs::TextBuf<300> msg;
        finiteelement::invert(c.a.cmat(), ainv.mat(), "Aee_k", msg);
        EXPECT_EQ(msg.trimmed(), prefix + "Aee_k");
    }
}

TEST(Invert, FailureAtFirstPivotLeavesTheCopy) {
    // The output starts at 7.0 and ends equal to a: the input is copied before the first pivot is
    // tested. After a failure the output is therefore not an inverse and not zero either.
    Square a(2, {0.0, 1.0, 1.0, 2.0}), ainv(2, 7.0);
    xs::TextBuf<300> msg;
    finiteelement::invert(a.cmat(), ainv.mat(), "Ginv", msg);
    EXPECT_EQ(msg.trimmed(), prefix + "Ginv");
    EXPECT_EQ(ainv.v, a.v);
}

TEST(Invert, PivotAtThresholdFailsJustAboveItPasses) {
    // diag(big, p): the second pivot is p itself; choose p equal to the
    // threshold (trace * 1e-15) / n that the routine forms.
    const double big = 3.0;
    double p = 1e-15;
    // The threshold depends on p through the trace, so p is found by repeated substitution, ending
    // near 1.5e-15. The assertion below confirms that it reproduces itself exactly.
    for (int it = 0; it < 5; ++it) p = ((big + p) * 1.0e-15) / 2.0;
    ASSERT_EQ(p, ((big + p) * 1.0e-15) / 2.0);
    {
        // Zero off-diagonals mean elimination leaves the second pivot at p. Equality counts as
        // failure.
        Square a(2, {big, 0.0, 0.0, p}), ainv(2);
        xs::TextBuf<300> msg;
        finiteelement::invert(a.cmat(), ainv.mat(), "stiff_val", msg);
        EXPECT_EQ(msg.trimmed(), prefix + "stiff_val");
    }
    {
        // The next larger double also raises the trace, so the assertion checks that it still lies
        // above its own threshold.
        const double above = std::nextafter(p, 1.0);
        ASSERT_GT(above, ((big + above) * 1.0e-15) / 2.0);
        Square a(2, {big, 0.0, 0.0, above}), ainv(2);
        xs::TextBuf<300> msg;
        finiteelement::invert(a.cmat(), ainv.mat(), "stiff_val", msg);
        EXPECT_TRUE(msg.text().is_blank()) << msg.trimmed();
        EXPECT_EQ(ainv(2, 2), 1.0 / above);
    }
}

TEST(Invert, MessageIsCutAtTheBufferLength) {
    Square a(1, {0.0}), ainv(1);
    xs::TextBuf<32> msg;
    finiteelement::invert(a.cmat(), ainv.mat(), "N_Rec^TN_Rec", msg);
    // The prefix has 29 characters, so 32 leave room only for "N_R" of the name.
    EXPECT_EQ(msg.view(), (prefix + "N_Rec^TN_Rec").substr(0, 32));
}
