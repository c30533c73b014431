// Module elementlib: the trapeze element matrices.
//
// The quadratic strain of beam strain m with beam strain n is that of the
// warped section turned by the rotation of strain m: the axial rows carry
// the rigid rotation of the warped position, the shear rows the products of
// the rotation with the warping gradient, the in-plane rows the Green
// strain of the warping gradient (gammaww).
#include "elem.hpp"

#include "TavoInternalData.hpp"
#include "elem_kernels.hpp"
#include "gausspoint.hpp"

namespace elementlib {

using xs::idx;

void gammaww(Mat<const double> a, xs::View<const double, 3> b, double* out) {
    // Through the strides: the element routine calls this at every point.
    const double* pa = a.data();
    const double* pb = b.data();
    const idx a1 = a.stride(1), a2 = a.stride(2);
    const idx b1 = b.stride(1), b2 = b.stride(2), b3 = b.stride(3);
    for (int n = 0; n < 4; ++n) {
        double s11 = 0.0, s12 = 0.0, s22 = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double* bk = pb + k * b2 + n * b3;
            const double ak1 = pa[k * a2], ak2 = pa[a1 + k * a2];
            s11 += ak1 * bk[0];
            s12 += ak1 * bk[b1];
            s22 += ak2 * bk[b1];
        }
        double* o = out + 3 * n;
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
    // point, weight and the work arrays live on the stack; no allocation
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
    const int ns = sl.n;
    kernel::NodeRows rows;
    rows.load(loc_warp, ns);
    // The points' sums, added into the outputs once (also when a point is
    // refused: the points before it stay added).
    double sum[4][4][4]{};  // [m][n][i]
    const auto add_out = [&] {
        for (int m = 0; m < 4; ++m)
            for (int n = 0; n < 4; ++n)
                for (int i = 0; i < 4; ++i) out[m](i + 1, n + 1) += sum[m][n][i];
    };

    gauss::Point pt;
    for (int ig = 0; ig < rule.n; ++ig) {
        pt.begin(rule, ig, alpha, false);
        if (gauss::jacobian_refused(pt.det_jac, ielem, errmsg)) return add_out();
        pt.finish(rule, ig, sl);
        const double x2 = pt.x2, x3 = pt.x3, dA = pt.dA;

        // The warping W[k][n] of component k in mode n and its x2 and x3
        // derivatives, as swarp and swarpder give them.
        double W[12], Wa[12], Wb[12];
        rows.field(ns, pt.N, W);
        rows.field(ns, pt.a, Wa);
        rows.field(ns, pt.b, Wb);
        const auto w = [](const double* f, int k, int n) { return f[4 * k + n]; };

        // Linear strain of the four unit beam strains with their warping.
        double E[6][4];
        for (int n = 0; n < 4; ++n) {
            E[1][n] = w(Wa, 0, n);
            E[2][n] = w(Wb, 0, n);
            E[3][n] = w(Wa, 1, n);
            E[4][n] = w(Wb, 1, n) + w(Wa, 2, n);
            E[5][n] = w(Wb, 2, n);
        }
        E[0][0] = 1.0, E[0][1] = 0.0, E[0][2] = x3, E[0][3] = -x2;
        E[1][1] -= x3;
        E[2][1] += x2;
        double Etd[4][6];  // E^T d
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 6; ++c) {
                double s = 0.0;
                for (int r = 0; r < 6; ++r) s += E[r][i] * d.v[r + 6 * c];
                Etd[i][c] = s;
            }

        // dW(i, k, n), i = 1 for x2 and 2 for x3, as gammaww reads it.
        double dW[24];
        for (int n = 0; n < 4; ++n)
            for (int k = 0; k < 3; ++k) {
                dW[2 * k + 6 * n] = w(Wa, k, n);
                dW[1 + 2 * k + 6 * n] = w(Wb, k, n);
            }
        const xs::View<const double, 3> dWv(dW, 2, 3, 4);

        for (int m = 0; m < 4; ++m) {
            // The quadratic strain P[row][n] that beam strain m makes of
            // beam strain n: rows 4-6 the Green strain of the warping
            // gradient.
            double P[6][4], ww[12];
            gammaww(Mat<const double>(dW + 6 * m, 2, 3), dWv, ww);
            for (int n = 0; n < 4; ++n) {
                for (int r = 0; r < 3; ++r) P[3 + r][n] = ww[3 * n + r];
                switch (m) {
                    case 0:
                        P[0][n] = 0.0;
                        P[1][n] = w(Wa, 0, n);
                        P[2][n] = w(Wb, 0, n);
                        break;
                    case 1:
                        P[0][n] = 0.0;
                        P[1][n] = x2 * w(Wa, 2, n) - x3 * w(Wa, 1, n) - w(W, 2, n);
                        P[2][n] = x2 * w(Wb, 2, n) - x3 * w(Wb, 1, n) + w(W, 1, n);
                        break;
                    case 2:
                        P[0][n] = w(W, 2, n);
                        P[1][n] = x3 * w(Wa, 0, n);
                        P[2][n] = x3 * w(Wb, 0, n) - w(W, 0, n);
                        break;
                    default:
                        P[0][n] = -w(W, 1, n);
                        P[1][n] = w(W, 0, n) - x2 * w(Wa, 0, n);
                        P[2][n] = -x2 * w(Wb, 0, n);
                        break;
                }
            }
            // The axial terms of the rigid rotation, each cross term once.
            switch (m) {
                case 0:
                    P[0][0] = 0.5;
                    P[0][2] = x3;
                    break;
                case 1:
                    P[0][1] = 0.5 * (x2 * x2 + x3 * x3);
                    break;
                case 2:
                    P[0][2] += 0.5 * x3 * x3;
                    P[0][3] -= x2 * x3;
                    break;
                default:
                    P[0][0] -= x2;
                    P[0][3] += 0.5 * x2 * x2;
                    break;
            }
            for (int n = 0; n < 4; ++n)
                for (int i = 0; i < 4; ++i) {
                    double s = 0.0;
                    for (int r = 0; r < 6; ++r) s += Etd[i][r] * P[r][n];
                    sum[m][n][i] += s * dA;
                }
        }
    }
    add_out();
}

}  // namespace elementlib
