// Module elementlib: the trapeze element matrices.
//
// The quadratic strain of beam strain m with beam strain n is that of the
// warped section turned by the rotation of strain m: the axial rows carry
// the rigid rotation of the warped position, the shear rows the products of
// the rotation with the warping gradient, the in-plane rows the Green
// strain of the warping gradient (gammaww).
#include "elem.hpp"

#include "TavoInternalData.hpp"
#include "gausspoint.hpp"
#include "smallmatrix.hpp"

namespace elementlib {

using xs::idx;

void gammaww(Mat<const double> a, xs::View<const double, 3> b, double* out) {
    for (int n = 1; n <= 4; ++n) {
        double s11 = 0.0, s12 = 0.0, s22 = 0.0;
        for (int k = 1; k <= 3; ++k) {
            s11 += a(1, k) * b(1, k, n);
            s12 += a(1, k) * b(2, k, n);
            s22 += a(2, k) * b(2, k, n);
        }
        double* o = out + 3 * (n - 1);
        o[0] = 0.5 * s11;
        o[1] = s12;
        o[2] = 0.5 * s22;
    }
}

void swarp(Vec<const double> shape_n, Mat<const double> V, Mat<double> out) {
    out.fill(0.0);
    gauss::Slots sl;
    sl.load();
    const idx ncol = out.extent(2);
    for (idx n = 1; n <= ncol; ++n)
        for (int m = 0; m < sl.n; ++m) {
            const double N = shape_n(sl.k[m] + 1);
            for (int k = 1; k <= 3; ++k) out(k, n) += N * V(3 * m + k, n);
        }
}

void swarpder(Mat<const double> dN, Mat<const double> V, xs::View<double, 3> out) {
    out.fill(0.0);
    gauss::Slots sl;
    sl.load();
    const idx ncol = out.extent(3);
    for (idx n = 1; n <= ncol; ++n)
        for (int m = 0; m < sl.n; ++m) {
            const int s = sl.k[m] + 1;
            for (int i = 1; i <= 2; ++i) {
                const double a = dN(s, i);
                for (int k = 1; k <= 3; ++k) out(i, k, n) += a * V(3 * m + k, n);
            }
        }
}

void elemmattrapeze(int ielem, int /*oblique_flag*/, Mat<const double> elem_angle,
                    Mat<const double> loc_warp, Mat<double> trapeze_el_1, Mat<double> trapeze_el_2,
                    Mat<double> trapeze_el_3, Mat<double> trapeze_el_4, xs::Text errmsg) {
    using namespace internaldata;
    using namespace xs::small;
    // point, weight and the work matrices live on the stack; no allocation
    // can fail.
    errmsg.blank();

    gauss::Slots sl;
    sl.load();
    XS_BOUNDS(loc_warp.extent(1) >= sl.ndof() && loc_warp.extent(2) >= 4);
    const Mat<double> out[4] = {trapeze_el_1, trapeze_el_2, trapeze_el_3, trapeze_el_4};
    for ([[maybe_unused]] const Mat<double>& o : out) XS_BOUNDS(o.extent(1) >= 4 && o.extent(2) >= 4);

    gauss::Rule rule;
    rule.load();
    const double alpha = in_flag != 0 ? elem_angle(ielem, 1) : 0.0;

    gauss::Point pt;
    M<3, 4> W;      // W(k,n): warping component k of mode n
    M<2, 12> dWb;   // dW(i,k,n): its x2 (i = 1) and x3 (i = 2) derivatives
    const xs::View<double, 3> dW(dWb.data(), 2, 3, 4);
    double ww[12];  // rows 4-6 of one P_m

    for (int ig = 0; ig < rule.n; ++ig) {
        pt.begin(rule, ig, alpha, false);
        if (gauss::jacobian_refused(pt.det_jac, ielem, errmsg)) return;
        pt.finish(rule, ig, sl);
        const double x2 = pt.x2, x3 = pt.x3, dA = pt.dA;

        swarp(pt.shape_n.vec(), loc_warp, W.mat());
        swarpder(pt.dN.mat(), loc_warp, dW);
        const auto w = [&](int k, int i, int n) { return dW(i, k, n); };  // w_k,(i+1)^n

        // Linear strain of the four unit beam strains with their warping.
        M<6, 4> E;
        for (int n = 1; n <= 4; ++n) {
            E(2, n) = w(1, 1, n);
            E(3, n) = w(1, 2, n);
            E(4, n) = w(2, 1, n);
            E(5, n) = w(2, 2, n) + w(3, 1, n);
            E(6, n) = w(3, 2, n);
        }
        E(1, 1) = 1.0;
        E(1, 3) = x3;
        E(1, 4) = -x2;
        E(2, 2) -= x3;
        E(3, 2) += x2;
        const M<4, 6> Etd = t(E) * d;

        for (int m = 1; m <= 4; ++m) {
            M<6, 4> P;
            gammaww(xs::Mat<const double>(dWb.data() + 6 * (m - 1), 2, 3), dW, ww);
            for (int n = 1; n <= 4; ++n)
                for (int r = 0; r < 3; ++r) P(4 + r, n) = ww[3 * (n - 1) + r];
            for (int n = 1; n <= 4; ++n) {
                switch (m) {
                    case 1:
                        P(2, n) = w(1, 1, n);
                        P(3, n) = w(1, 2, n);
                        break;
                    case 2:
                        P(2, n) = x2 * w(3, 1, n) - x3 * w(2, 1, n) - W(3, n);
                        P(3, n) = x2 * w(3, 2, n) - x3 * w(2, 2, n) + W(2, n);
                        break;
                    case 3:
                        P(1, n) = W(3, n);
                        P(2, n) = x3 * w(1, 1, n);
                        P(3, n) = x3 * w(1, 2, n) - W(1, n);
                        break;
                    default:
                        P(1, n) = -W(2, n);
                        P(2, n) = W(1, n) - x2 * w(1, 1, n);
                        P(3, n) = -x2 * w(1, 2, n);
                        break;
                }
            }
            // The axial terms of the rigid rotation, each cross term once.
            switch (m) {
                case 1:
                    P(1, 1) = 0.5;
                    P(1, 3) = x3;
                    break;
                case 2:
                    P(1, 2) = 0.5 * (x2 * x2 + x3 * x3);
                    break;
                case 3:
                    P(1, 3) += 0.5 * x3 * x3;
                    P(1, 4) -= x2 * x3;
                    break;
                default:
                    P(1, 1) -= x2;
                    P(1, 4) += 0.5 * x2 * x2;
                    break;
            }
            const M<4, 4> T = Etd * P;
            const Mat<double>& o = out[m - 1];
            for (int n = 1; n <= 4; ++n)
                for (int i = 1; i <= 4; ++i) o(i, n) += T(i, n) * dA;
        }
    }
}

}  // namespace elementlib
