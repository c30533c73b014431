// The curvature correction against a plain evaluation of the same formulas,
// written apart from the library's: one temporary a statement, every chain
// of products grouped from the left unless bracketed otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "TavoInternalData.hpp"
#include "fem.hpp"
#include "firstorder.hpp"
#include "small_matrix.hpp"
#include "text.hpp"

using xstest::FMat;
using xstest::identity;
using xstest::max_abs;
using xstest::mul;
using xstest::random_matrix;
using xstest::transpose;

namespace {

// Matrix algebra of the formulas; a*b*c is (a*b)*c, as C++ groups it.
template <xs::idx N, xs::idx K, xs::idx M>
FMat<N, M> operator*(const FMat<N, K>& a, const FMat<K, M>& b) {
    return mul(a, b);
}
template <xs::idx N, xs::idx M>
FMat<N, M> operator*(double s, FMat<N, M> a) {
    for (auto& e : a.v) e *= s;
    return a;
}
template <xs::idx N, xs::idx M>
FMat<N, M> operator+(FMat<N, M> a, const FMat<N, M>& b) {
    // One running index covers both matrices: the operands share a type and so a storage order,
    // and k picks the same entry in each.
    for (xs::idx k = 1; k <= N * M; ++k) a(k) += b(k);
    return a;
}
template <xs::idx N, xs::idx M>
FMat<N, M> operator-(FMat<N, M> a, const FMat<N, M>& b) {
    for (xs::idx k = 1; k <= N * M; ++k) a(k) -= b(k);
    return a;
}
template <xs::idx N, xs::idx M>
FMat<N, M> operator-(FMat<N, M> a) {
    for (auto& e : a.v) e = -e;
    return a;
}
template <xs::idx N, xs::idx M>
FMat<M, N> tr(const FMat<N, M>& a) {
    return transpose(a);
}

struct Inputs {
    FMat<3, 1> k;
    FMat<4> A;
    FMat<2> G;
    FMat<4, 2> F;
    FMat<2> Gi;
    FMat<4> S;
    FMat<4, 2> Q;
    FMat<4> B, C, D;  // second-order energy matrices, read from internaldata
};

// The results ending in 1 are linear in the curvatures, those ending in 2 quadratic: with the
// other inputs held, doubling k doubles x1, g1 and f1 and multiplies x2, g2 and f2 by four.
struct Outputs {
    FMat<4> x1;
    FMat<2> g1;
    FMat<4, 2> f1;
    FMat<4> x2;
    FMat<2> g2;
    FMat<4, 2> f2;
};

// The blocks build on one another and cannot trade places: x1 enters g1 through P17, g1 enters f1
// through U6, all three enter x2, x2 enters g2 through P41, and g2 enters f2 through P46.
Outputs reference(const Inputs& in) {
    const FMat<4>& A = in.A;
    const FMat<2>& G = in.G;
    const FMat<4, 2>& F = in.F;
    const FMat<2>& Gi = in.Gi;
    const FMat<4>& S = in.S;
    const FMat<4, 2>& Q = in.Q;
    const FMat<4>& B = in.B;
    const FMat<4>& C = in.C;
    const FMat<4>& D = in.D;
    const double k1 = in.k(1), k2 = in.k(2), k3 = in.k(3);

    // Twist and curvature operators.
    FMat<2> Kt;
    // Only the non-zero entries are assigned here and in Kb, Kh and Kc; the products below count
    // on a new FMat holding zeros elsewhere.
    Kt(1, 2) = -k1;
    Kt(2, 1) = k1;
    FMat<2, 4> Kb;
    Kb(1, 1) = k3;
    Kb(2, 1) = -k2;
    // Rows and columns 2 to 4 hold the cross-product matrix of (k1, k2, k3), so Kh is skew and
    // tr(Kh) equals -Kh: a mistaken transpose acts as a change of sign. Row and column 1 stay
    // zero.
    FMat<4> Kh;
    Kh(2, 3) = -k3;
    Kh(2, 4) = k2;
    Kh(3, 2) = k3;
    Kh(3, 4) = -k1;
    Kh(4, 2) = -k2;
    Kh(4, 3) = k1;
    FMat<4, 2> Kc;
    Kc(2, 1) = k2;
    Kc(3, 1) = -k1;
    Kc(2, 2) = k3;
    Kc(4, 2) = -k1;

    Outputs out;

    // Linear strain block.
    const FMat<4, 2> P1 = Q * G;
    const FMat<4, 2> P2 = Q * Gi;
    const FMat<4, 2> P3 = (F * Gi) * Kt + tr(Kb);
    const FMat<4> P4 = (F * Gi) * Kb - Kh;
    const FMat<2> P5 = (tr(F) * S) * P3 + Kt;
    const FMat<2, 4> P6 = (tr(F) * S) * P4 + Kb;
    const FMat<4> P7 = P2 * P6;
    const FMat<4> P8 = -(P7 * A + (Kc * Gi) * tr(F));
    const FMat<4, 2> P9 = S * P1;
    const FMat<4> P10 = ((S * Q) * Kb) * A;
    const FMat<4> P11 = (S * P4) * A - (P2 * tr(F)) * P10;
    const FMat<4> X = A * P8 + B * P11 + D * P10;
    // Adding the transpose makes the result symmetric whatever the inputs: entry (1,2) becomes
    // X(1,2) + X(2,1), and a diagonal entry doubles. g1 and X2 get their symmetry the same way.
    const FMat<4> X1 = X + tr(X);
    out.x1 = X1;

    // Linear shear block.
    const FMat<4, 2> P12 = (P2 * tr(F)) * P9;
    const FMat<4, 2> P13 = Kc - P2 * (P6 * F + P5 * G);
    const FMat<2> P14 = Kt * G + Kb * F;
    const FMat<4, 2> P15 = S * (P4 * F + P3 * G) + P7 * P1 - (P12 * Gi) * P14 + ((Kc * Gi) * tr(F)) * P9;
    const FMat<4, 2> P16 = S * (Q * P14 - (P4 * Q) * G);
    // Where S is the inverse of A, -S*X1*S is what that inverse gains to first order when A grows
    // by X1. In scalars, a = 2 and x = 0.1 give -0.1/4 = -0.025, against the exact 1/2.1 - 1/2 =
    // -0.0238.
    const FMat<4> P17 = -((S * X1) * S);
    const FMat<4> P18 = (tr(B) * S) * B - C;
    const FMat<2> Y = ((tr(P9) * P18) * P17) * P1 + tr(P9) * (C * P15) - (tr(P15) * tr(B) + tr(P16) * tr(D)) * P12;
    const FMat<2> g1 = Y + tr(Y);
    out.g1 = g1;

    // Linear coupling block.
    const FMat<2, 4> P19 = Kt * (tr(Q) * A) + Kb * tr(B);
    const FMat<4> P18b = C - tr(B) * (P2 * tr(F));
    const FMat<4> P20 = Kh * A + Q * P19;
    const FMat<2, 4> U1 = ((tr(F) * Kc) * Gi) * tr(F);
    const FMat<2, 4> U2 = ((tr(F) * (P2 * tr(F))) * S) * P20;
    const FMat<2, 4> U3 = ((tr(P1) * tr(Kh)) * S) * P18b;
    const FMat<2, 4> U4 = (((tr(P1) * S) * D) * S) * P20;
    const FMat<2, 4> U5 = (tr(P1) * Kc) * (tr(P2) * A);
    const FMat<2, 4> U6 = (g1 * Gi) * tr(F);
    const FMat<2, 4> f1t = ((U2 - U3) + (P19 - U1)) - (U5 + U4) + U6;
    const FMat<4, 2> f1 = tr(f1t);
    out.f1 = f1;

    // Quadratic strain block.
    const FMat<2> P21 = -((Gi * g1) * Gi);
    // P21 above plays for Gi the part P17 plays for S, so F*P21 + f1*Gi is the first-order change
    // of F*Gi by the product rule, and P22 the matching change of P4.
    const FMat<4> P22 = (F * P21 + f1 * Gi) * Kb;
    const FMat<2, 4> P23 = (tr(f1) * S) * P4 + (tr(F) * S) * P22 + (tr(F) * P17) * P4;
    const FMat<2, 4> P24 = P6 * X1 + P23 * A;
    // P25, P27 and P28 are P8, P11 and P10 with one factor at a time replaced by its first-order
    // change (P27 takes G*Gi as the identity), which is why Z below repeats the A, B, D pattern of
    // X.
    const FMat<4> P25 = -(Kc * (P21 * tr(F) + Gi * tr(f1)) + P2 * P24 + Q * P21 * P6 * A);
    const FMat<4> P26 =
        P17 * P4 - P2 * (tr(F) * P17 + tr(f1) * S) * Q * Kb - Q * P21 * tr(F) * S * Q * Kb + S * P22;
    const FMat<4> P27 = (S * P4 - P12 * Gi * Kb) * X1 + P26 * A;
    const FMat<4> P28 = P17 * Q * Kb * A + S * Q * Kb * X1;
    const FMat<4> Z = A * P25 + B * P27 + D * P28;
    const FMat<4, 2> P30 = P12 * Gi * Kt + P8 * S * Q - S * P3;
    const FMat<4> P32 = P2 * (P5 * Kb + P6 * Kh) - Kc * Gi * P6;
    const FMat<4> P33 = P32 * A;
    const FMat<4> P34 = (P30 * Kb - S * P4 * Kh) * A;
    // The halves offset the V + tr(V) of the next line. For a symmetric A, 0.5*tr(P8)*A*P8 plus
    // its own transpose gives tr(P8)*A*P8 once; for an unsymmetric one the sum uses the mean of A
    // and tr(A).
    const FMat<4> V = tr(P8) * (B * P11 + D * P10 + 0.5 * (A * P8)) + 0.5 * (tr(P11) * (C * P11)) + B * P33 + D * P34;
    const FMat<4> X2 = (Z + tr(Z)) + (V + tr(V));
    out.x2 = X2;

    // Products shared by the quadratic shear and coupling blocks.
    const FMat<4, 2> P35 = Kh * F - tr(Kb) * G;
    const FMat<4, 2> R = (Kc * Gi) * (P6 * F + P5 * G);
    const FMat<4, 2> N1 = P2 * (P6 * P35 + P5 * P14) - R;
    const FMat<4> P36 = (P12 * Gi) * Kb - S * P4;
    const FMat<4, 2> N2 = P30 * P14 - P32 * P1 + P36 * P35;
    // A*P13 is halved because N3 is later added to its transpose, which brings the term in twice.
    // M51 further down has the whole A*P13: there it is multiplied by tr(P37) and tr(P8), not by
    // P13's own transpose.
    const FMat<4, 2> M36 = B * P15 + D * P16 + 0.5 * (A * P13);
    const FMat<2> N3 = tr(P12) * (B * N1 + D * N2) - tr(P9) * (C * N1) + tr(P13) * M36 + 0.5 * (tr(P15) * (C * P15));
    // P12 is the product of Q, Gi, tr(F), S, Q and G. The four terms change one factor each: f1
    // for F, P17 for S, P21 for Gi and g1 for G, while both Q stay fixed. H below does the same
    // for P9.
    const FMat<4, 2> P37 =
        (P2 * tr(f1)) * P9 + (P2 * tr(F)) * (P17 * Q * G) + Q * P21 * tr(F) * P9 + (P2 * tr(F)) * (S * Q * g1);
    const FMat<4, 2> H = S * Q * g1 + P17 * P1;
    const FMat<4, 2> P38 = (F * P21 + f1 * Gi) * Kt;
    const FMat<2> P39 = Kt * g1 + Kb * f1;
    const FMat<2, 4> M44 = Gi * tr(F) * P17 + Gi * tr(f1) * S + P21 * tr(F) * S;
    const FMat<2, 4> P42 = Gi * P23 + P21 * P6;
    const FMat<4, 2> M49 = P4 * f1 + P22 * F + P3 * g1 + P38 * G;
    // P40 and N4 stand to P15 and P16 as P37 does to P12. The M44 term takes G*Gi as the identity,
    // which holds for the inputs of the second test but not of the first; the comparison needs
    // only the same formula on both sides.
    const FMat<4, 2> P40 = P17 * (P4 * F + P3 * G) - (Q * M44) * (Q * P14) - P12 * Gi * P39 + (P2 * P6) * (Q * g1) +
                           Q * P42 * P1 + Kc * Gi * tr(F) * (S * Q * g1) + Kc * Gi * tr(F) * (P17 * P1) +
                           Kc * Gi * tr(f1) * P9 + Kc * P21 * tr(F) * P9 + S * M49;

    // Quadratic shear block.
    const FMat<4, 2> L115 = S * (Q * P39 - P22 * P1 - P4 * Q * g1);
    const FMat<4, 2> N4 = P17 * (Q * P14 - P4 * P1) + L115;
    const FMat<4, 2> M51 = B * P15 + D * P16 + A * P13;
    const FMat<2> N5 =
        tr(P12) * (B * P40 + D * N4) - tr(P9) * C * P40 - tr(P13) * B * H - tr(H) * C * P15 + tr(P37) * M51;
    // Second-order part of the inverse of A + X1 + X2, again with S as the inverse of A. In
    // scalars, a = 2, x1 = 0.2 and x2 = 0.1 give (0.04/2 - 0.1)/4 = -0.02.
    const FMat<4> P41 = (S * ((X1 * S) * X1 - X2)) * S;
    const FMat<2> W = (tr(P9) * P18b) * (P17 * Q * g1 + P41 * P1);
    const FMat<2> g2 = tr(H) * (tr(B) * P37 - C * H) - tr(P37) * (A * P37 - B * H) - (N5 + tr(N5)) - (N3 + tr(N3)) -
                       (W + tr(W));
    out.g2 = g2;

    // Quadratic coupling block.
    const FMat<4, 2> N6 = B * N1 + tr(P34) * (tr(D) * P12) + tr(P10) * (tr(D) * P13) +
                          tr(P33) * (tr(B) * P12 - C * P9) + tr(P11) * (tr(B) * P13 + C * P15) + tr(P8) * M51 +
                          D * N2;
    const FMat<2> P43 = (tr(f1) * S) * P3 + (tr(F) * S) * P38 + (tr(F) * P17) * P3;
    const FMat<4, 2> P44 = -((Q * P21) * (P6 * F + P5 * G) + P2 * (P5 * g1 + P6 * f1 + P23 * F + P43 * G));
    const FMat<4, 2> P45 = A * P44 + tr(P28) * (tr(D) * P12) + tr(P10) * (tr(D) * P37) +
                           tr(P27) * (tr(B) * P12 - C * P9) + tr(P11) * (tr(B) * P37 - C * H) +
                           tr(P8) * (A * P37 - B * H) + D * N4 + B * P40;
    const FMat<2> P46 = ((g1 * Gi) * g1 - g2) * Gi;
    const FMat<2> P47 = G * P21;
    const FMat<4> N7 = ((((S * Q) * g1) * Gi) * tr(Q) + P17) * A;
    const FMat<2, 4> N8 = (P47 * tr(F) + tr(f1)) * N7;
    const FMat<4, 2> P49 = P45 + N6;
    const FMat<2, 4> N9 = ((((tr(P1) * S) * P49) * Gi) * tr(Q)) * A;
    out.f2 = -tr(P46 * tr(F) + N9 + P47 * tr(f1) + N8);
    return out;
}

// Column-major storage that hands out a view with a stride in both
// directions; the gaps hold NaN, so reading past the view shows.
struct Strided {
    static constexpr xs::idx row_step = 2;
    // With N = 4 the column step is 2*4 + 3 = 11: a column's entries sit at offsets 1, 3, 5, 7 and
    // the next column starts at 12. Element 0 and the gaps between stay NaN.
    xs::idx rows, cols, ld;
    std::vector<double> store;
    template <xs::idx N, xs::idx M>
    explicit Strided(const FMat<N, M>& a)
        : rows(N), cols(M), ld(row_step * N + 3),
          store(static_cast<std::size_t>(ld * M + 5), std::numeric_limits<double>::quiet_NaN()) {
        for (xs::idx j = 1; j <= M; ++j)
            for (xs::idx i = 1; i <= N; ++i) at(i, j) = a(i, j);
    }
    double& at(xs::idx i, xs::idx j) { return store[static_cast<std::size_t>(1 + row_step * (i - 1) + ld * (j - 1))]; }
    xs::Mat<const double> mat() const { return {store.data() + 1, {rows, cols}, {row_step, ld}}; }
    xs::Vec<const double> vec() const { return {store.data() + 1, {rows}, {row_step}}; }
};

// An output entry the library never writes, or adds to before setting, stays NaN and fails the
// comparison.
template <xs::idx N, xs::idx M>
void spoil(FMat<N, M>& a) {
    a.fill(std::numeric_limits<double>::quiet_NaN());
}

Outputs library(const Inputs& in, bool strided) {
    // These are shared variables that keep their values after the call, so every call sets all
    // three before firstorder runs.
    internaldata::bs = in.B;
    internaldata::cs = in.C;
    internaldata::ds = in.D;
    Outputs out;
    spoil(out.x1);
    spoil(out.g1);
    spoil(out.f1);
    spoil(out.x2);
    spoil(out.g2);
    spoil(out.f2);
    if (strided) {
        const Strided k(in.k), A(in.A), G(in.G), F(in.F), Gi(in.Gi), S(in.S), Q(in.Q);
        utility::firstorder(k.vec(), A.mat(), G.mat(), F.mat(), Gi.mat(), S.mat(), Q.mat(), out.x1, out.g1, out.f1,
                            out.x2, out.g2, out.f2);
    } else {
        utility::firstorder(in.k.vec(), in.A.mat(), in.G.mat(), in.F.mat(), in.Gi.mat(), in.S.mat(), in.Q.mat(),
                            out.x1, out.g1, out.f1, out.x2, out.g2, out.f2);
    }
    return out;
}

// Largest entry-wise gap; NaN when either side has one.
template <xs::idx N, xs::idx M>
double gap(const FMat<N, M>& a, const FMat<N, M>& b) {
    double g = 0.0;
    for (xs::idx k = 1; k <= N * M; ++k) {
        const double d = std::fabs(a(k) - b(k));
        // std::max(g, d) returns g when d is NaN, because the comparison g < d is false; without
        // this return a NaN entry would vanish from the result.
        if (std::isnan(d)) return d;
        g = std::max(g, d);
    }
    return g;
}

// The formulas leave the grouping of sums and shared products free; another
// order moves an entry by some tens of unit roundoffs (1.1e-16) times the
// size of the terms summed into it. On these inputs that stays below 1e-14
// of the output's largest entry (checked against a long double evaluation),
// while a wrong sign, transpose or factor moves entries by a fair fraction
// of it.
constexpr double rel_tol = 3e-13;

template <xs::idx N, xs::idx M>
void expect_agrees(const char* name, const FMat<N, M>& lib, const FMat<N, M>& ref) {
    // An infinite size would make the bound infinite and let an infinite gap through, and a zero
    // block would test nothing, so both are ruled out first. For a largest entry of 50 the bound
    // is 1.5e-11.
    const double size = max_abs(ref);
    ASSERT_TRUE(std::isfinite(size)) << name;
    ASSERT_GT(size, 0.0) << name;
    EXPECT_LE(gap(lib, ref), rel_tol * size) << name << ": largest entry " << size;
}

void expect_agrees(const Outputs& lib, const Outputs& ref) {
    expect_agrees("corr_x1", lib.x1, ref.x1);
    expect_agrees("corr_g1", lib.g1, ref.g1);
    expect_agrees("corr_f1", lib.f1, ref.f1);
    expect_agrees("corr_x2", lib.x2, ref.x2);
    expect_agrees("corr_g2", lib.g2, ref.g2);
    expect_agrees("corr_f2", lib.f2, ref.f2);
}

// The caller's selection of the shear strains.
FMat<4, 2> q_shear() {
    FMat<4, 2> q;
    q(4, 1) = 1.0;
    q(3, 2) = -1.0;
    return q;
}

template <xs::idx N>
FMat<N> inverse(const FMat<N>& a) {
    FMat<N> ai;
    // A blank text after the call counts as success here. The check is an EXPECT because the
    // ASSERT macros return without a value, which this function cannot do.
    xs::TextBuf<300> msg;
    finiteelement::invert(a.mat(), ai.mat(), "test", msg);
    EXPECT_TRUE(msg.text().is_blank());
    return ai;
}

}  // namespace

// No relation between the inputs: a transposed or swapped factor anywhere
// changes the result.
TEST(FirstOrderReference, AgreesOnUnrelatedUnsymmetricInputs) {
    struct Case {
        std::uint32_t seed;
        double curvature;  // size of k1, k2, k3
        bool strided;
    };
    const Case cases[] = {{11, 1.0, false}, {12, 1.0, true}, {13, 0.3, false}, {14, 2.0, true}, {15, 0.05, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "seed " << c.seed << (c.strided ? ", strided views" : ""));
        std::mt19937 gen(c.seed);
        Inputs in;
        in.k = random_matrix<3, 1>(gen, -c.curvature, c.curvature);
        in.A = random_matrix<4, 4>(gen);
        in.G = random_matrix<2, 2>(gen);
        in.F = random_matrix<4, 2>(gen);
        in.Gi = random_matrix<2, 2>(gen);
        in.S = random_matrix<4, 4>(gen);
        in.Q = random_matrix<4, 2>(gen);
        in.B = random_matrix<4, 4>(gen);
        in.C = random_matrix<4, 4>(gen);
        in.D = random_matrix<4, 4>(gen);
        expect_agrees(library(in, c.strided), reference(in));
    }
}

// The inputs as the Timoshenko model passes them: S and Gi the inverses of
// the stiffnesses A and G, both symmetric positive definite, C symmetric,
// the constant shear selection, entries of a stiffness's mixed sizes.
TEST(FirstOrderReference, AgreesOnTheCallersStructure) {
    std::mt19937 gen(2027);
    const FMat<4> m = random_matrix<4, 4>(gen);
    FMat<4> scale;
    scale(1, 1) = 30.0;
    scale(2, 2) = 1.0;
    scale(3, 3) = 2.5;
    scale(4, 4) = 0.7;
    Inputs in;
    // m*tr(m) has no negative eigenvalue, so adding 4 times the identity keeps them at 4 or more;
    // the same diagonal scale on both sides preserves symmetry and definiteness. It multiplies
    // entry (1,1) by 900 and entry (4,4) by 0.49.
    in.A = scale * (m * tr(m) + 4.0 * identity<4>()) * scale;
    in.S = inverse(in.A);
    const FMat<2> n = random_matrix<2, 2>(gen);
    in.G = 5.0 * (n * tr(n) + identity<2>());
    in.Gi = inverse(in.G);
    in.F = random_matrix<4, 2>(gen, -2.0, 2.0);
    in.Q = q_shear();
    in.k(1) = 0.12;
    in.k(2) = -0.05;
    in.k(3) = 0.08;
    in.B = random_matrix<4, 4>(gen, -3.0, 3.0);
    const FMat<4> c = random_matrix<4, 4>(gen, -3.0, 3.0);
    // The mean of c and its transpose is symmetric; B and D stay unsymmetric, so a wrong transpose
    // of either still shows.
    in.C = 0.5 * (c + tr(c));
    in.D = random_matrix<4, 4>(gen, -3.0, 3.0);
    expect_agrees(library(in, false), reference(in));
}
