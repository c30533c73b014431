// First-order curvature correction of the Timoshenko model: the identities
// its six outputs obey for arbitrary (unsymmetric, unrelated) inputs, and
// its handling of views and of the output arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "TavoInternalData.hpp"
#include "firstorder.hpp"
#include "small_matrix.hpp"

using xstest::FMat;
using xstest::max_abs;
using xstest::max_abs_diff;
using xstest::random_matrix;
using xstest::transpose;

namespace {

struct Inputs {
    FMat<3, 1> k;
    FMat<4, 4> A, S, B, C, D;
    FMat<2, 2> G, Gi;
    FMat<4, 2> F, Q;
};

struct Outputs {
    FMat<4, 4> x1, x2;
    FMat<2, 2> g1, g2;
    FMat<4, 2> f1, f2;
};

// Every matrix unsymmetric and unrelated to the others, Q included: the
// routine may rely on no relation between its inputs.
Inputs random_inputs(unsigned seed) {
    std::mt19937 gen(seed);
    Inputs in;
    in.k = random_matrix<3, 1>(gen);
    in.A = random_matrix<4, 4>(gen);
    in.S = random_matrix<4, 4>(gen);
    in.B = random_matrix<4, 4>(gen);
    in.C = random_matrix<4, 4>(gen);
    in.D = random_matrix<4, 4>(gen);
    in.G = random_matrix<2, 2>(gen);
    in.Gi = random_matrix<2, 2>(gen);
    in.F = random_matrix<4, 2>(gen);
    in.Q = random_matrix<4, 2>(gen);
    return in;
}

Inputs with_curvature(Inputs in, double k1, double k2, double k3) {
    in.k(1) = k1;
    in.k(2) = k2;
    in.k(3) = k3;
    return in;
}

Inputs scaled_curvature(const Inputs& in, double t) {
    return with_curvature(in, t * in.k(1), t * in.k(2), t * in.k(3));
}

template <xs::idx N>
FMat<N, N> symmetric_part(const FMat<N, N>& a) {
    const FMat<N, N> at = transpose(a);
    FMat<N, N> s;
    for (xs::idx i = 1; i <= N * N; ++i) s(i) = 0.5 * (a(i) + at(i));
    return s;
}

void set_energy_matrices(const Inputs& in) {
    internaldata::bs = in.B;
    internaldata::cs = in.C;
    internaldata::ds = in.D;
}

// Calls the routine on in, with the energy matrices taken from it.
void call(const Inputs& in, Outputs& out) {
    set_energy_matrices(in);
    utility::firstorder(in.k.vec(), in.A.mat(), in.G.mat(), in.F.mat(), in.Gi.mat(), in.S.mat(),
                        in.Q.mat(), out.x1, out.g1, out.f1, out.x2, out.g2, out.f2);
}

// The outputs of one call, every output array holding fill on entry.
Outputs evaluate(const Inputs& in, double fill = 0.0) {
    Outputs out;
    out.x1.fill(fill);
    out.g1.fill(fill);
    out.f1.fill(fill);
    out.x2.fill(fill);
    out.g2.fill(fill);
    out.f2.fill(fill);
    call(in, out);
    return out;
}

// Bitwise equality of matrices or of whole Inputs / Outputs (doubles only,
// no padding): NaN equals NaN, -0 differs from 0.
template <class T>
bool same_bits(const T& a, const T& b) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(double) == 0);
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <xs::idx N, xs::idx M>
FMat<N, M> times(double t, const FMat<N, M>& a) {
    FMat<N, M> c;
    for (xs::idx i = 1; i <= N * M; ++i) c(i) = t * a(i);
    return c;
}

// Entry-wise agreement to rel_tol times the largest entry of want; 0 asks
// for equality (-0 equal to 0). A NaN never agrees.
template <xs::idx N, xs::idx M>
void expect_agree(const FMat<N, M>& got, const FMat<N, M>& want, double rel_tol,
                  const char* what) {
    const double tol = rel_tol * max_abs(want);
    for (xs::idx i = 1; i <= N * M; ++i)
        EXPECT_LE(std::fabs(got(i) - want(i)), tol) << what << " entry " << i;
}

// Every output has a nonzero entry, so that comparisons of them mean something.
bool none_vanishes(const Outputs& o) {
    return max_abs(o.x1) > 0.0 && max_abs(o.g1) > 0.0 && max_abs(o.f1) > 0.0 &&
           max_abs(o.x2) > 0.0 && max_abs(o.g2) > 0.0 && max_abs(o.f2) > 0.0;
}

template <xs::idx N>
void expect_bitwise_symmetric(const FMat<N, N>& a, const char* what) {
    for (xs::idx j = 1; j <= N; ++j)
        for (xs::idx i = j + 1; i <= N; ++i)
            EXPECT_EQ(a(i, j), a(j, i)) << what << " (" << i << "," << j << ")";
}

// A copy of a placed at (2, 3) of a larger column-major array, NaN elsewhere,
// and the strided view of it.
struct Block {
    static constexpr xs::idx ld = 7;
    std::vector<double> store =
        std::vector<double>(ld * 7, std::numeric_limits<double>::quiet_NaN());
    xs::Mat<const double> view;
    template <xs::idx N, xs::idx M>
    explicit Block(const FMat<N, M>& a) {
        for (xs::idx j = 1; j <= M; ++j)
            for (xs::idx i = 1; i <= N; ++i) store[i + (j + 1) * ld] = a(i, j);
        view = xs::Mat<const double>(store.data() + 1 + 2 * ld, {N, M}, {1, ld});
    }
};

constexpr unsigned seeds[] = {20261230u, 7u, 424242u};

}  // namespace

TEST(FirstOrder, ZeroCurvatureGivesZeros) {
    for (const double zero : {0.0, -0.0}) {
        const Inputs in = with_curvature(random_inputs(seeds[0]), zero, zero, zero);
        const Outputs out = evaluate(in, std::numeric_limits<double>::quiet_NaN());
        const FMat<4, 4> z44;
        const FMat<2, 2> z22;
        const FMat<4, 2> z42;
        expect_agree(out.x1, z44, 0.0, "corr_x1");
        expect_agree(out.g1, z22, 0.0, "corr_g1");
        expect_agree(out.f1, z42, 0.0, "corr_f1");
        expect_agree(out.x2, z44, 0.0, "corr_x2");
        expect_agree(out.g2, z22, 0.0, "corr_g2");
        expect_agree(out.f2, z42, 0.0, "corr_f2");
    }
}

// Scaling the curvature by t scales the linear outputs by t and the
// quadratic ones by t^2; a power of two or a sign change does so exactly,
// which also shows that the two orders never mix in one sum.
TEST(FirstOrder, LinearAndQuadraticOutputsAreHomogeneous) {
    struct Case {
        double t;
        bool exact;
    };
    const Case cases[] = {{2.0, true},  {-1.0, true},  {0.25, true}, {-0.5, true},
                          {0.3, false}, {-1.7, false}, {1e-3, false}};
    for (const unsigned seed : seeds) {
        const Inputs in = random_inputs(seed);
        const Outputs one = evaluate(in);
        ASSERT_TRUE(none_vanishes(one));
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " t " << c.t);
            const Outputs out = evaluate(scaled_curvature(in, c.t));
            const double t = c.t, t2 = c.t * c.t;
            const double rel = c.exact ? 0.0 : 1e-13;
            expect_agree(out.x1, times(t, one.x1), rel, "corr_x1");
            expect_agree(out.g1, times(t, one.g1), rel, "corr_g1");
            expect_agree(out.f1, times(t, one.f1), rel, "corr_f1");
            expect_agree(out.x2, times(t2, one.x2), rel, "corr_x2");
            expect_agree(out.g2, times(t2, one.g2), rel, "corr_g2");
            expect_agree(out.f2, times(t2, one.f2), rel, "corr_f2");
        }
    }
}

TEST(FirstOrder, LinearOutputsSuperposeOverTwistAndCurvatures) {
    for (const unsigned seed : seeds) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const Inputs in = random_inputs(seed);
        const Outputs all = evaluate(in);
        const Outputs o1 = evaluate(with_curvature(in, in.k(1), 0.0, 0.0));
        const Outputs o2 = evaluate(with_curvature(in, 0.0, in.k(2), 0.0));
        const Outputs o3 = evaluate(with_curvature(in, 0.0, 0.0, in.k(3)));
        FMat<4, 4> x1;
        FMat<2, 2> g1;
        FMat<4, 2> f1;
        for (xs::idx i = 1; i <= 16; ++i) x1(i) = o1.x1(i) + o2.x1(i) + o3.x1(i);
        for (xs::idx i = 1; i <= 4; ++i) g1(i) = o1.g1(i) + o2.g1(i) + o3.g1(i);
        for (xs::idx i = 1; i <= 8; ++i) f1(i) = o1.f1(i) + o2.f1(i) + o3.f1(i);
        expect_agree(all.x1, x1, 1e-13, "corr_x1");
        expect_agree(all.g1, g1, 1e-13, "corr_g1");
        expect_agree(all.f1, f1, 1e-13, "corr_f1");
        // Each curvature alone gives a non-trivial share.
        for (const Outputs* o : {&o1, &o2, &o3}) {
            EXPECT_GT(max_abs(o->x1), 0.0);
            EXPECT_GT(max_abs(o->g1), 0.0);
            EXPECT_GT(max_abs(o->f1), 0.0);
        }
    }
}

TEST(FirstOrder, StrainAndLinearShearBlocksAreSymmetricForAnyInput) {
    for (const unsigned seed : seeds) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const Outputs out = evaluate(random_inputs(seed));
        expect_bitwise_symmetric(out.x1, "corr_x1");
        expect_bitwise_symmetric(out.g1, "corr_g1");
        expect_bitwise_symmetric(out.x2, "corr_x2");
    }
}

// The quadratic shear block holds H'*C*H and P37'*A*P37 unsymmetrised, so it
// is symmetric exactly when A and C are, whatever the other inputs.
TEST(FirstOrder, QuadraticShearBlockIsSymmetricWhenAAndCAre) {
    struct Case {
        bool sym_A, sym_C, symmetric;
    };
    const Case cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const unsigned seed : seeds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "seed " << seed << " A sym " << c.sym_A << " C sym " << c.sym_C);
            Inputs in = random_inputs(seed);
            if (c.sym_A) in.A = symmetric_part(in.A);
            if (c.sym_C) in.C = symmetric_part(in.C);
            const FMat<2, 2> g2 = evaluate(in).g2;
            const double skew = std::fabs(g2(1, 2) - g2(2, 1));
            // Rounding on the one side, far above it on the other.
            if (c.symmetric)
                EXPECT_LE(skew, 1e-13 * max_abs(g2));
            else
                EXPECT_GT(skew, 1e-8 * max_abs(g2));
        }
    }
}

TEST(FirstOrder, LeavesInputsAndEnergyMatricesUnchanged) {
    const Inputs in = random_inputs(seeds[1]);
    Inputs arrays = in;
    Outputs out;
    call(arrays, out);
    // What the arrays and the shared energy matrices hold after the call.
    arrays.B = internaldata::bs;
    arrays.C = internaldata::cs;
    arrays.D = internaldata::ds;
    EXPECT_TRUE(same_bits(arrays, in));
}

TEST(FirstOrder, OutputsOnEntryAreNeverRead) {
    const Inputs in = random_inputs(seeds[2]);
    const Outputs clean = evaluate(in, 0.0);
    for (const double fill : {std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), -1e300, 7.5}) {
        SCOPED_TRACE(testing::Message() << "fill " << fill);
        EXPECT_TRUE(same_bits(evaluate(in, fill), clean));
    }
    // Results of another call left in the arrays.
    Outputs stale = evaluate(random_inputs(seeds[0]));
    call(in, stale);
    EXPECT_TRUE(same_bits(stale, clean));
}

// The curvature as a row of a column-major table and every matrix as a block
// of a larger array, NaN around it: only the viewed entries may be read.
TEST(FirstOrder, StridedViewsGiveTheContiguousResult) {
    const Inputs in = random_inputs(seeds[0]);
    const Outputs want = evaluate(in);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr xs::idx rows = 5, cols = 3;
    std::vector<double> table(rows * cols, nan);
    const xs::Mat<double> tab(table.data(), rows, cols);
    for (xs::idx j = 1; j <= 3; ++j) tab(2, j) = in.k(j);

    const Block A(in.A), G(in.G), F(in.F), Gi(in.Gi), S(in.S), Q(in.Q);

    Outputs got;
    set_energy_matrices(in);
    utility::firstorder(tab.row(2), A.view, G.view, F.view, Gi.view, S.view, Q.view, got.x1, got.g1,
                        got.f1, got.x2, got.g2, got.f2);
    EXPECT_TRUE(same_bits(got, want));
}
