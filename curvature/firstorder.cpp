/*
 * Computes the parts linear and quadratic in the three curvatures of the corrections to a 4x4
 * strain block, a 2x2 shear block and the 4x2 coupling between them. The inputs are copied into
 * stack matrices and the curvatures are spread over four sparse ones; the rest is products and
 * sums, with no branch, iteration or error path. The order is fixed: corr_x1 feeds corr_g1, that
 * feeds corr_f1, and these three feed corr_x2, corr_g2 and corr_f2, of which each needs the one
 * before it. The blocks in internaldata must be filled before the call.
 */
#include "firstorder.hpp"

#include "TavoInternalData.hpp"
#include "smallmatrix.hpp"

namespace utility {

// One statement per intermediate, each in the grouping of its formula, so
// that a slipped transpose or factor shows line by line; chains of products
// are formed from the left. Each output is read back once written, so the
// six output arrays must be distinct from each other and from the inputs.
void firstorder(xs::Vec<const double> curvature, xs::Mat<const double> Aee_k,
                xs::Mat<const double> Gs, xs::Mat<const double> shear_coupling,
                xs::Mat<const double> Ginv, xs::Mat<const double> Aee_inv,
                xs::Mat<const double> q_shear, xs::Fixed<double, 4, 4>& corr_x1,
                xs::Fixed<double, 2, 2>& corr_g1, xs::Fixed<double, 4, 2>& corr_f1,
                xs::Fixed<double, 4, 4>& corr_x2, xs::Fixed<double, 2, 2>& corr_g2,
                xs::Fixed<double, 4, 2>& corr_f2) {
    using namespace xs::small;

    // copy reads exactly the rows and columns named in its template arguments, so each view must
    // have at least that many. From here on the compiler checks the shape of every product.
    const M<4, 4> A = copy<4, 4>(Aee_k);
    const M<2, 2> G = copy<2, 2>(Gs);
    const M<4, 2> F = copy<4, 2>(shear_coupling);
    const M<2, 2> Gi = copy<2, 2>(Ginv);
    const M<4, 4> S = copy<4, 4>(Aee_inv);
    const M<4, 2> Q = copy<4, 2>(q_shear);
    // These three are references to global matrices, not copies, so no output may be one of them.
    const M<4, 4>& B = internaldata::bs;
    const M<4, 4>& C = internaldata::cs;
    const M<4, 4>& D = internaldata::ds;

    const double k1 = curvature(1);
    const double k2 = curvature(2);
    const double k3 = curvature(3);

    // Only the nonzero entries of the four curvature matrices are set. The rest rely on Fixed
    // starting at zero, as the running sums in the matrix product do. With k1 = 2, Kt is (0, -2;
    // 2, 0).
    M<2, 2> Kt;
    Kt(1, 2) = -k1;
    Kt(2, 1) = k1;
    M<2, 4> Kb;
    Kb(1, 1) = k3;
    Kb(2, 1) = -k2;
    // The cross product with (k1, k2, k3) on rows and columns 2 to 4.
    M<4, 4> Kh;
    Kh(2, 3) = -k3;
    Kh(2, 4) = k2;
    Kh(3, 2) = k3;
    Kh(3, 4) = -k1;
    Kh(4, 2) = -k2;
    Kh(4, 3) = k1;
    M<4, 2> Kc;
    Kc(2, 1) = k2;
    Kc(3, 1) = -k1;
    Kc(2, 2) = k3;
    Kc(4, 2) = -k1;

    // Linear strain block.
    const M<4, 2> P1 = Q * G;
    const M<4, 2> P2 = Q * Gi;
    const M<4, 2> P3 = (F * Gi) * Kt + t(Kb);
    const M<4, 4> P4 = (F * Gi) * Kb - Kh;
    const M<2, 2> P5 = (t(F) * S) * P3 + Kt;
    const M<2, 4> P6 = (t(F) * S) * P4 + Kb;
    const M<4, 4> P7 = P2 * P6;
    const M<4, 4> P8 = -(P7 * A + (Kc * Gi) * t(F));
    const M<4, 2> P9 = S * P1;
    const M<4, 4> P10 = ((S * Q) * Kb) * A;
    const M<4, 4> P11 = (S * P4) * A - (P2 * t(F)) * P10;
    const M<4, 4> X = A * P8 + B * P11 + D * P10;
    // Adding the transpose makes the result symmetric. Each term of X holds one factor of
    // curvature, so doubling the curvatures doubles corr_x1, and zero curvature gives zero.
    corr_x1 = X + t(X);
    const M<4, 4>& X1 = corr_x1;

    // Linear shear block.
    const M<4, 2> P12 = (P2 * t(F)) * P9;
    const M<4, 2> P13 = Kc - P2 * (P6 * F + P5 * G);
    const M<2, 2> P14 = Kt * G + Kb * F;
    const M<4, 2> P15 =
        S * (P4 * F + P3 * G) + P7 * P1 - (P12 * Gi) * P14 + ((Kc * Gi) * t(F)) * P9;
    const M<4, 2> P16 = S * (Q * P14 - (P4 * Q) * G);
    // With S the inverse of A, this is the first-order change of that inverse when A grows by X1.
    // As scalars, A = 2, S = 0.5 and X1 = 0.2 give -0.05, and 0.5 - 0.05 = 0.45 is close to 1 /
    // 2.2.
    const M<4, 4> P17 = -(S * X1) * S;
    const M<4, 4> P18 = (t(B) * S) * B - C;
    const M<2, 2> Y =
        ((t(P9) * P18) * P17) * P1 + t(P9) * (C * P15) - (t(P15) * t(B) + t(P16) * t(D)) * P12;
    corr_g1 = Y + t(Y);
    const M<2, 2>& g1 = corr_g1;

    // Linear coupling.
    const M<2, 4> P19 = Kt * (t(Q) * A) + Kb * t(B);
    // This is not P18 with its sign turned: the inner factor is P2 * t(F) here and S * B there.
    // The quadratic shear block uses it again in W.
    const M<4, 4> P18b = C - t(B) * (P2 * t(F));
    const M<4, 4> P20 = Kh * A + Q * P19;
    const M<2, 4> U1 = ((t(F) * Kc) * Gi) * t(F);
    const M<2, 4> U2 = ((t(F) * (P2 * t(F))) * S) * P20;
    const M<2, 4> U3 = ((t(P1) * t(Kh)) * S) * P18b;
    const M<2, 4> U4 = (((t(P1) * S) * D) * S) * P20;
    const M<2, 4> U5 = (t(P1) * Kc) * (t(P2) * A);
    const M<2, 4> U6 = (g1 * Gi) * t(F);
    // The coupling is summed as 2x4, the transpose of the output's shape, and turned round on the
    // next line.
    const M<2, 4> f1t = ((U2 - U3) + (P19 - U1)) - (U5 + U4) + U6;
    corr_f1 = t(f1t);
    const M<4, 2>& f1 = corr_f1;

    // Quadratic strain block.
    const M<2, 2> P21 = -((Gi * g1) * Gi);
    const M<4, 4> P22 = (F * P21 + f1 * Gi) * Kb;
    const M<2, 4> P23 = (t(f1) * S) * P4 + (t(F) * S) * P22 + (t(F) * P17) * P4;
    const M<2, 4> P24 = P6 * X1 + P23 * A;
    const M<4, 4> P25 = -(Kc * (P21 * t(F) + Gi * t(f1)) + P2 * P24 + Q * P21 * P6 * A);
    const M<4, 4> P26 =
        P17 * P4 - P2 * (t(F) * P17 + t(f1) * S) * Q * Kb - Q * P21 * t(F) * S * Q * Kb + S * P22;
    const M<4, 4> P27 = (S * P4 - P12 * Gi * Kb) * X1 + P26 * A;
    const M<4, 4> P28 = P17 * Q * Kb * A + S * Q * Kb * X1;
    const M<4, 4> Z = A * P25 + B * P27 + D * P28;
    const M<4, 2> P30 = P12 * Gi * Kt + P8 * S * Q - S * P3;
    const M<4, 4> P32 = P2 * (P5 * Kb + P6 * Kh) - Kc * Gi * P6;
    const M<4, 4> P33 = P32 * A;
    const M<4, 4> P34 = (P30 * Kb - S * P4 * Kh) * A;
    // The halves allow for V + t(V) below: a product that is already symmetric would otherwise
    // count twice. With scalars A = 4 and P8 = 3, 0.5 * 36 is added to its own transpose and gives
    // 36 once.
    const M<4, 4> V = t(P8) * (B * P11 + D * P10 + 0.5 * (A * P8)) + 0.5 * (t(P11) * (C * P11)) +
                      B * P33 + D * P34;
    corr_x2 = (Z + t(Z)) + (V + t(V));
    const M<4, 4>& X2 = corr_x2;

    // Products shared by the quadratic shear block and coupling.
    const M<4, 2> P35 = Kh * F - t(Kb) * G;
    const M<4, 2> R = Kc * Gi * (P6 * F + P5 * G);
    const M<4, 2> N1 = P2 * (P6 * P35 + P5 * P14) - R;
    const M<4, 4> P36 = P12 * Gi * Kb - S * P4;
    const M<4, 2> N2 = P30 * P14 - P32 * P1 + P36 * P35;
    // A * P13 is halved here because N3 multiplies it by t(P13) and is then added to its
    // transpose. M51 further down has the same terms with A * P13 in full, so the two are not
    // interchangeable.
    const M<4, 2> M36 = B * P15 + D * P16 + 0.5 * (A * P13);
    const M<2, 2> N3 =
        t(P12) * (B * N1 + D * N2) - t(P9) * (C * N1) + t(P13) * M36 + 0.5 * (t(P15) * (C * P15));
    const M<4, 2> P37 = P2 * t(f1) * P9 + P2 * t(F) * (P17 * Q * G) + Q * P21 * t(F) * P9 +
                        P2 * t(F) * (S * Q * g1);
    const M<4, 2> H = S * Q * g1 + P17 * P1;
    const M<4, 2> P38 = (F * P21 + f1 * Gi) * Kt;
    const M<2, 2> P39 = Kt * g1 + Kb * f1;
    const M<2, 4> M44 = Gi * t(F) * P17 + Gi * t(f1) * S + P21 * t(F) * S;
    const M<2, 4> P42 = Gi * P23 + P21 * P6;
    const M<4, 2> M49 = P4 * f1 + P22 * F + P3 * g1 + P38 * G;
    const M<4, 2> P40 = P17 * (P4 * F + P3 * G)
                        - Q * M44 * (Q * P14)
                        - P12 * Gi * P39
                        + P2 * P6 * (Q * g1)
                        + Q * P42 * P1
                        + Kc * Gi * t(F) * (S * Q * g1)
                        + Kc * Gi * t(F) * (P17 * P1)
                        + Kc * Gi * t(f1) * P9
                        + Kc * P21 * t(F) * P9
                        + S * M49;

    // Quadratic shear block.
    const M<4, 2> L115 = S * (Q * P39 - P22 * P1 - P4 * Q * g1);
    const M<4, 2> N4 = P17 * (Q * P14 - P4 * P1) + L115;
    const M<4, 2> M51 = B * P15 + D * P16 + A * P13;
    const M<2, 2> N5 = t(P12) * (B * P40 + D * N4) - t(P9) * C * P40 - t(P13) * B * H -
                       t(H) * C * P15 + t(P37) * M51;
    // The second-order term of the inverse of A + X1 + X2, which is why corr_x2 must be finished
    // first. In the scalar case of P17 with X2 = 0 it is 0.005, bringing the estimate to 0.455
    // against 0.4545.
    const M<4, 4> P41 = S * (X1 * S * X1 - X2) * S;
    const M<2, 2> W = t(P9) * P18b * (P17 * Q * g1 + P41 * P1);
    // N5, N3 and W are made symmetric by adding their transposes. The two leading products get no
    // such step: together they are symmetric when A and C are.
    corr_g2 = t(H) * (t(B) * P37 - C * H) - t(P37) * (A * P37 - B * H) - (N5 + t(N5)) -
              (N3 + t(N3)) - (W + t(W));
    const M<2, 2>& g2 = corr_g2;

    // Quadratic coupling.
    const M<4, 2> N6 = B * N1 + t(P34) * (t(D) * P12) + t(P10) * (t(D) * P13) +
                       t(P33) * (t(B) * P12 - C * P9) + t(P11) * (t(B) * P13 + C * P15) +
                       t(P8) * M51 + D * N2;
    const M<2, 2> P43 = (t(f1) * S) * P3 + (t(F) * S) * P38 + (t(F) * P17) * P3;
    const M<4, 2> P44 =
        -((Q * P21) * (P6 * F + P5 * G) + P2 * (P5 * g1 + P6 * f1 + P23 * F + P43 * G));
    const M<4, 2> P45 = A * P44 + t(P28) * (t(D) * P12) + t(P10) * (t(D) * P37) +
                        t(P27) * (t(B) * P12 - C * P9) + t(P11) * (t(B) * P37 - C * H) +
                        t(P8) * (A * P37 - B * H) + D * N4 + B * P40;
    // With Gi the inverse of G, this is G times the second-order term of the inverse of G + g1 +
    // g2, so corr_g2 must already be written.
    const M<2, 2> P46 = ((g1 * Gi) * g1 - g2) * Gi;
    const M<2, 2> P47 = G * P21;
    const M<4, 4> N7 = ((((S * Q) * g1) * Gi) * t(Q) + P17) * A;
    const M<2, 4> N8 = (P47 * t(F) + t(f1)) * N7;
    const M<4, 2> P49 = P45 + N6;
    const M<2, 4> N9 = ((((t(P1) * S) * P49) * Gi) * t(Q)) * A;
    corr_f2 = -t(P46 * t(F) + N9 + P47 * t(f1) + N8);
}

}  // namespace utility
