// The generalized Timoshenko model: the second-order energy matrices B, C,
// D and their condensation into the 6x6 stiffness with the shear centre.
#include <utility>

#include "GlobalDataFun.hpp"
#include "TavoInternalData.hpp"
#include "fem.hpp"
#include "field_products.hpp"
#include "firstorder.hpp"
#include "smallmatrix.hpp"
#include "util.hpp"

namespace utility {

namespace {

using xs::idx;
using namespace xs::small;
using namespace fields;
namespace id = internaldata;
using M44 = xs::Fixed<double, 4, 4>;
using M42 = xs::Fixed<double, 4, 2>;
using M22 = xs::Fixed<double, 2, 2>;

// [[X, F], [F^T, G]] in the order extension, twist, bending 2, bending 3,
// shear 2, shear 3, reordered to extension, shear 2, shear 3, twist,
// bending 2, bending 3 and mirrored from its upper triangle.
void write_6x6(const M44& X, const M42& F, const M22& G, Mat<double> out) {
    // Old position of each new row/column: 1 <- 1, 2 <- 5, 3 <- 6, 4 <- 2, ...
    const int from[7] = {0, 1, 5, 6, 2, 3, 4};
    const auto block = [&](int r, int c) {  // old positions, r <= c in the new order
        if (r <= 4 && c <= 4) return X(r, c);
        if (r <= 4) return F(r, c - 4);
        if (c <= 4) return F(c, r - 4);
        return G(r - 4, c - 4);
    };
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= j; ++i) {
            // Of X and G only the upper triangle (old order) is read.
            int r = from[i], c = from[j];
            if (((r <= 4) == (c <= 4)) && r > c) std::swap(r, c);
            out(i, j) = out(j, i) = block(r, c);
        }
}

// Shear flexibility (S Q)^T (C - B^T S B) (S Q).
M22 shear_flexibility(const M44& S, const M42& Q, const M44& B, const M44& C) {
    const M42 SQ = S * Q;
    return t(SQ) * (C - t(B) * S * B) * SQ;
}

// Inverse of a, or zero with the message blanked again: the damping model
// goes on without the term that would not invert.
template <idx N>
xs::Fixed<double, N, N> inverse_or_zero(const xs::Fixed<double, N, N>& a, std::string_view name,
                                        xs::Text errmsg) {
    xs::Fixed<double, N, N> inv;
    finiteelement::invert(a.mat(), inv.mat(), name, errmsg);
    if (!errmsg.is_blank()) {
        errmsg.blank();
        inv.fill(0.0);
    }
    return inv;
}

}  // namespace

void abcdmatrices(int curve_flag, int oblique_flag, Vec<const double> /*curvature*/,
                  Mat<const double> V0, Mat<const double> /*stiffness*/, Mat<const double> V1,
                  Mat<const double> V1S) {
    const bool curved = curve_flag == 1;
    const auto dle = col(id::dle), dhlv0 = col(id::dhlv0), dhltv0 = col(id::dhltv0);
    const auto M = sum_of(dhltv0, dhlv0, dle);

    M44 B0 = cross_with(V0, dhlv0) + t(cross_with(V0, dle));
    if (curved) {
        B0 = B0 + id::dle2v0;
        if (oblique_flag == 1) B0 = B0 + id::v0dhl2v0;
    }
    id::cs = sym(cross_with(V1S, M) + id::v0dllv0);
    id::ds = t(cross_with(V1S, sum_of(dle, dhltv0)));

    if (globaldatafun::damping_flag != 0) {
        const auto dle_d = col(id::dle_damp), dhlv0_d = col(id::dhlv0_damp);
        const auto dhltv0_d = col(id::dhltv0_damp);
        id::bs_damp = cross_with(V0, dhlv0_d) + t(cross_with(V0, dle_d));
        id::cs_damp = sym(cross_with(V1S, sum_of(dhltv0_d, dhlv0_d, dle_d)) + id::v0dllv0_damp);
        id::ds_damp = t(cross_with(V1S, sum_of(dle_d, dhltv0_d)));
    }

    if (curved) {
        const M44 h = t(cross_with(V1S, col(id::dhe)));  // dhe^T V1S
        const M44 m = cross_with(V1, M);
        const M44 l = t(cross_with(V1, sum_of(dle, dhltv0)));  // (dle + dhltv0)^T V1
        id::bs = B0 + id::v0drlv0 + 0.5 * (h + m) + l;
    } else {
        id::bs = B0;
    }
}

void constitutivemodelstimoshenko(int curve_flag, int oblique_flag, Vec<const double> curvature,
                                  Mat<const double> V0, Mat<const double> Aee_k,
                                  Mat<const double> Aee_damp, Mat<const double> V1,
                                  Mat<const double> V1S, Mat<double> ST,
                                  Mat<double> flex_timoshenko, Mat<double> ST_damp,
                                  double& shear_center_x2, double& shear_center_x3,
                                  xs::Text errmsg) {
    abcdmatrices(curve_flag, oblique_flag, curvature, V0, Aee_k, V1, V1S);

    M42 Q;
    Q(4, 1) = 1.0;
    Q(3, 2) = -1.0;

    const M44 A = copy<4, 4>(Aee_k);
    M44 S;
    finiteelement::invert(A.mat(), S.mat(), "Aee", errmsg);
    if (!errmsg.is_blank()) return;
    const M22 Ginv = shear_flexibility(S, Q, id::bs, id::cs);
    M22 G;
    finiteelement::invert(Ginv.mat(), G.mat(), "Ginv", errmsg);
    if (!errmsg.is_blank()) return;
    M42 F = t(id::bs) * S * Q * G;

    M44 corr_x1, corr_x2;
    if (curve_flag == 1) {
        M22 corr_g1, corr_g2;
        M42 corr_f1, corr_f2;
        utility::firstorder(curvature, A.mat(), G.mat(), F.mat(), Ginv.mat(), S.mat(), Q.mat(),
                            corr_x1, corr_g1, corr_f1, corr_x2, corr_g2, corr_f2);
        F = F + corr_f1;
    }
    M22 Gi;
    finiteelement::invert(G.mat(), Gi.mat(), "Gs", errmsg);
    if (!errmsg.is_blank()) return;
    const M44 X = A + F * Gi * t(F) + corr_x1 + corr_x2;

    write_6x6(X, F, G, ST);
    finiteelement::invert(ST, flex_timoshenko, "ST", errmsg);
    if (!errmsg.is_blank()) return;
    shear_center_x2 = -flex_timoshenko(3, 4) / flex_timoshenko(4, 4);
    shear_center_x3 = flex_timoshenko(2, 4) / flex_timoshenko(4, 4);

    if (globaldatafun::damping_flag != 0) {
        const M44 Ad = copy<4, 4>(Aee_damp);
        const M44 Sd = inverse_or_zero(Ad, "Aee_damp", errmsg);
        const M22 Ginvd = shear_flexibility(Sd, Q, id::bs_damp, id::cs_damp);
        const M22 Gd = inverse_or_zero(Ginvd, "Ginv_damp", errmsg);
        const M42 Fd = t(id::bs_damp) * Sd * Q * Gd;
        const M44 Xd = Ad + Fd * Ginvd * t(Fd);
        write_6x6(Xd, Fd, Gd, ST_damp);
    }
}

}  // namespace utility
