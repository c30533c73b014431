// Module elementlib: the refined element matrices (shear refinement,
// initial twist and curvature, oblique section of a curved beam).
//
// With g = e1 + delta the metric factor, the curved terms come from
// expanding 1/g = q + q1 + q2 + O(delta^3) about the straight section,
// q = 1/e1, q1 = -delta/e1^2, q2 = delta^2/e1^3. Only the oblique entries
// of Gamma_h carry 1/g, so the first- and second-order parts of
// Gamma_h(1/g) are q1 T and q2 T, T the oblique entries of Gamma_h per unit
// factor; A1 = (q1 T)^T d and A2 = (q2 T)^T d, and every term built on them
// vanishes with the curvature.
#include "TavoInternalData.hpp"
#include "elem.hpp"
#include "elem_kernels.hpp"
#include "gausspoint.hpp"

namespace elementlib {

void elemmatrefined(int ielem, int timoshenko_flag, int curve_flag, int oblique_flag, int vlasov_flag,
                    Vec<const double> oblique, Vec<const double> curvature,
                    Mat<const double> elem_angle, Mat<double> dre_el, Mat<double> dhr_el,
                    Mat<double> drr_el, Mat<double> dle_el, Mat<double> dhl_el, Mat<double> dll_el,
                    Mat<double> drl_el, xs::Text errmsg, Mat<double> en1, Mat<double> en2,
                    Mat<double> dhe_el_1, Mat<double> dhe_el_2, Mat<double> dhr_el_2,
                    Mat<double> dre_el_2, Mat<double> dhl_el_2, Mat<double> dle_el_2) {
    using namespace internaldata;
    namespace kn = kernel;
    // point, weight and the work matrices live on the stack; no allocation
    // can fail.
    errmsg.blank();

    const bool shear = timoshenko_flag == 1 || vlasov_flag == 1;
    const bool curved = curve_flag == 1;
    const bool obl = oblique_flag == 1;
    const double e1 = oblique(1), e2 = oblique(2), e3 = oblique(3);
    const double k[3] = {curvature(1), curvature(2), curvature(3)};
    // The expansion is about the straight section's metric factor e1.
    if (kn::metric_factor_refused(e1, ielem, errmsg)) return;
    const double q = 1.0 / e1;
    // First column of Gamma_eps.
    const double c1 = obl ? e1 : 1.0, c2 = obl ? e2 : 0.0, c3 = obl ? e3 : 0.0;

    gauss::Slots sl;
    sl.load();
    const int nd = sl.ndof();
    [[maybe_unused]] auto fits = [nd](Mat<double> m, int ncol) {
        return m.extent(1) >= nd && m.extent(2) >= ncol;
    };
    XS_BOUNDS(!shear || (fits(dle_el, 4) && fits(dhl_el, nd) && fits(dll_el, nd)));
    XS_BOUNDS(!curved || (fits(dre_el, 4) && fits(dhr_el, nd) && fits(drr_el, nd) && fits(en1, nd) &&
                          fits(dre_el_2, 4)));
    XS_BOUNDS(!(shear && curved) || (fits(drl_el, nd) && fits(dle_el_2, 4)));
    XS_BOUNDS(!(curved && obl) || (fits(en2, nd) && fits(dhe_el_1, 4) && fits(dhe_el_2, 4) &&
                              fits(dhr_el_2, nd)));
    XS_BOUNDS(!(shear && curved && obl) || fits(dhl_el_2, nd));

    gauss::Rule rule;
    rule.load();
    const double alpha = in_flag != 0 ? elem_angle(ielem, 1) : 0.0;

    const kn::Out Dle(dle_el), Dhl(dhl_el), Dll(dll_el), Dre(dre_el), Dhr(dhr_el), Drr(drr_el),
        En1(en1), Dre2(dre_el_2), Drl(drl_el), Dle2(dle_el_2), En2(en2), Dhe1(dhe_el_1),
        Dhe2(dhe_el_2), Dhr2(dhr_el_2), Dhl2(dhl_el_2);
    gauss::Point pt;
    kn::Work A0;  // Gamma_h(q)^T d
    kn::WorkT Y;  // d(1:3,:) times an operator
    kn::Work Pl;  // Gamma_l^T d, columns 1-3
    kn::Work Pr;  // Gamma_R^T d, columns 1-3
    double t0[9], t1[9], t2[9], sc[9];

    for (int ig = 0; ig < rule.n; ++ig) {
        pt.begin(rule, ig, alpha, false);
        pt.finish(rule, ig, sl);
        const double x2 = pt.x2, x3 = pt.x3, dA = pt.dA;
        const double delta = k[1] * x3 - k[2] * x2;
        if (kn::metric_factor_refused(e1 + delta, ielem, errmsg)) return;
        if (!shear && !curved) continue;
        const double q1 = -delta / (e1 * e1), q2 = delta * delta / (e1 * e1 * e1);
        const double* dd = d.v;  // d(i,j) = dd[i-1 + 6(j-1)]

        kn::gamma_h_t_d(sl.n, pt.a, pt.b, dd, obl, q, e2, e3, A0, t0);
        if (shear) {
            kn::block_t_d(sl.n, pt.N, dd, 3, Pl);
            kn::add_x_gamma_eps(Dle, nd, q * dA, Pl, c1, c2, c3, x2, x3);
            kn::add_x_block(Dhl, sl.n, nd, dA, A0, pt.N);
            kn::add_x_block(Dll, sl.n, nd, q * dA, Pl, pt.N);
        }
        if (!curved) continue;

        for (int m = 0; m < sl.n; ++m) sc[m] = k[0] * (x3 * pt.a[m] - x2 * pt.b[m]);
        kn::gamma_r_t_d(sl.n, sc, pt.N, k, dd, Pr);
        kn::add_x_gamma_eps(Dre, nd, q * dA, Pr, c1, c2, c3, x2, x3);
        kn::add_x_gamma_r(Dhr, sl.n, nd, dA, A0, sc, pt.N, k);
        kn::add_x_gamma_r(Drr, sl.n, nd, q * dA, Pr, sc, pt.N, k);
        kn::add_x_gamma_eps(Dre2, nd, q1 * dA, Pr, c1, c2, c3, x2, x3);
        if (shear) {
            kn::add_x_block(Drl, sl.n, nd, q * dA, Pr, pt.N);
            kn::add_x_gamma_eps(Dle2, nd, q1 * dA, Pl, c1, c2, c3, x2, x3);
        }
        kn::add_x_gamma_h(En1, sl.n, nd, delta * dA, A0, pt.a, pt.b, t0);
        if (!obl) continue;

        // A1 and A2 are the block operators of t1 and t2 on the left of d, so
        // each product on them is that block operator times Y = d(1:3,:) X.
        for (int m = 0; m < sl.n; ++m) {
            const double tau = kn::oblique_t(true, 1.0, e2, e3, pt.a[m], pt.b[m]);
            t1[m] = q1 * tau;
            t2[m] = q2 * tau;
        }
        // en1 += 2 e1 A1 Gamma_h(q)
        kn::d_gamma_h(sl.n, pt.a, pt.b, t0, dd, Y);
        kn::add_block_t_y(En1, sl.n, nd, 2.0 * e1 * dA, Y, t1);
        // en2 += e1 (2 A2 Gamma_h(q) + A1 (q1 T)) + 2 delta A1 Gamma_h(q); the
        // Gamma_h(q) terms cancel exactly (e1 q2 + delta q1 = 0: g times 1/g
        // has no second-order part).
        kn::d_block(sl.n, t1, dd, Y);
        kn::add_block_t_y(En2, sl.n, nd, e1 * dA, Y, t1);
        kn::d_gamma_eps(dd, c1, c2, c3, x2, x3, Y);
        kn::add_block_t_y(Dhe1, sl.n, 4, dA, Y, t1);
        kn::add_block_t_y(Dhe2, sl.n, 4, dA, Y, t2);
        kn::d_gamma_r(sl.n, sc, pt.N, k, dd, Y);
        kn::add_block_t_y(Dhr2, sl.n, nd, dA, Y, t1);
        if (shear) {
            kn::d_block(sl.n, pt.N, dd, Y);
            kn::add_block_t_y(Dhl2, sl.n, nd, dA, Y, t1);
        }
    }
}

}  // namespace elementlib
