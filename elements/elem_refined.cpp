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

namespace {
kernel::KeptPatterns kept_refined;
}  // namespace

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
    XS_BOUNDS(!curved || (fits(dre_el, 4) && fits(en1, nd) && fits(dhr_el, nd) && fits(drr_el, nd) &&
                          fits(dre_el_2, 4)));
    XS_BOUNDS(!(shear && curved) || (fits(drl_el, nd) && fits(dle_el_2, 4)));
    XS_BOUNDS(!(curved && obl) ||
              (fits(en2, nd) && fits(dhe_el_1, 4) && fits(dhe_el_2, 4) && fits(dhr_el_2, nd)));
    XS_BOUNDS(!(shear && curved && obl) || fits(dhl_el_2, nd));

    gauss::Rule rule;
    rule.load();
    const double alpha = in_flag != 0 ? elem_angle(ielem, 1) : 0.0;

    const kn::Out Dle(dle_el), Dhl(dhl_el), Dll(dll_el), Dre(dre_el), Dhr(dhr_el), Drr(drr_el),
        En1(en1), Dre2(dre_el_2), Drl(drl_el), Dle2(dle_el_2), En2(en2), Dhe1(dhe_el_1),
        Dhe2(dhe_el_2), Dhr2(dhr_el_2), Dhl2(dhl_el_2);
    gauss::Point pt;
    const bool oblique_terms = curved && obl;
    // The Gauss points add to the sums of the operators' node scalars
    // (see Patterns); the contraction with d runs once per element, or at
    // every point when the material turns over the element.
    const bool varying = in_flag != 0;
    const kn::Patterns* pats = nullptr;
    using kn::pat_1, kn::pat_a, kn::pat_b, kn::pat_x;
    // Pair sums, named by their two scalars; weight dA unless marked q
    // (q dA) or d (delta dA).
    kn::PairSum aN, bN, NNq, asc, bsc, scscq, scNq, aad, abd, bbd, t1a, t1b, t1t1, t1sc, t1N;
    // Node sums; weight q dA, q1 dA (marked 1) or dA (t1, t2).
    kn::NodeSum Nq, scq, N1, sc1, t1s, t2s;
    const auto clear = [&] {
        for (kn::PairSum* S : {&aN, &bN, &NNq, &asc, &bsc, &scscq, &scNq, &aad, &abd, &bbd, &t1a, &t1b, &t1t1,
                               &t1sc, &t1N})
            S->clear();
        for (kn::NodeSum* M : {&Nq, &scq, &N1, &sc1, &t1s, &t2s}) M->clear(sl.n);
    };
    const auto flush = [&] {
        const int ns = sl.n;
        const kn::Patterns& pat = *pats;
        for (kn::PairSum* S : {&aN, &bN, &scNq, &asc, &bsc, &abd}) S->finish(ns);
        for (kn::PairSum* S : {&NNq, &scscq, &aad, &bbd}) S->finish(ns, true);
        if (oblique_terms) {
            for (kn::PairSum* S : {&t1a, &t1b, &t1sc, &t1N}) S->finish(ns);
            t1t1.finish(ns, true);
        }
        if (shear) {
            kn::add_terms(Dle, ns, pat, {kn::StrainTerm{&Nq, pat_1}});
            kn::add_terms(Dhl, ns, pat, {kn::SquareTerm{&aN, pat_a, pat_1}, kn::SquareTerm{&bN, pat_b, pat_1}});
            kn::add_terms(Dll, ns, pat, {kn::SquareTerm{&NNq, pat_1, pat_1}}, true);
        }
        if (curved) {
            kn::add_terms(Dre, ns, pat, {kn::StrainTerm{&scq, pat_1}, kn::StrainTerm{&Nq, pat_x}});
            kn::add_terms(Dhr, ns, pat,
                          {kn::SquareTerm{&asc, pat_a, pat_1}, kn::SquareTerm{&aN, pat_a, pat_x},
                           kn::SquareTerm{&bsc, pat_b, pat_1}, kn::SquareTerm{&bN, pat_b, pat_x}});
            kn::add_terms(Drr, ns, pat,
                          {kn::SquareTerm{&scscq, pat_1, pat_1}, kn::SquareTerm{&scNq, pat_1, pat_x},
                           kn::SquareTerm{&scNq, pat_x, pat_1, 1.0, true}, kn::SquareTerm{&NNq, pat_x, pat_x}},
                          true);
            kn::add_terms(Dre2, ns, pat, {kn::StrainTerm{&sc1, pat_1}, kn::StrainTerm{&N1, pat_x}});
            if (shear) {
                kn::add_terms(Drl, ns, pat, {kn::SquareTerm{&scNq, pat_1, pat_1}, kn::SquareTerm{&NNq, pat_x, pat_1}});
                kn::add_terms(Dle2, ns, pat, {kn::StrainTerm{&N1, pat_1}});
            }
            kn::add_terms(En1, ns, pat,
                          {kn::SquareTerm{&aad, pat_a, pat_a}, kn::SquareTerm{&abd, pat_a, pat_b},
                           kn::SquareTerm{&abd, pat_b, pat_a, 1.0, true}, kn::SquareTerm{&bbd, pat_b, pat_b}},
                          true);
            if (oblique_terms) {
                // en1 += 2 e1 A1 Gamma_h(q), added on its own: a square cut
                // (t1 = 0) then gives the plain sums bit for bit.
                const double s1 = 2.0 * e1;
                kn::add_terms(En1, ns, pat, {kn::SquareTerm{&t1a, pat_1, pat_a, s1}, kn::SquareTerm{&t1b, pat_1, pat_b, s1}});
                // en2 += e1 (2 A2 Gamma_h(q) + A1 (q1 T)) + 2 delta A1 Gamma_h(q);
                // the Gamma_h(q) terms cancel exactly (e1 q2 + delta q1 = 0: g
                // times 1/g has no second-order part).
                kn::add_terms(En2, ns, pat, {kn::SquareTerm{&t1t1, pat_1, pat_1, e1}}, true);
                kn::add_terms(Dhe1, ns, pat, {kn::StrainTerm{&t1s, pat_1}});
                kn::add_terms(Dhe2, ns, pat, {kn::StrainTerm{&t2s, pat_1}});
                kn::add_terms(Dhr2, ns, pat, {kn::SquareTerm{&t1sc, pat_1, pat_1}, kn::SquareTerm{&t1N, pat_1, pat_x}});
                if (shear) kn::add_terms(Dhl2, ns, pat, {kn::SquareTerm{&t1N, pat_1, pat_1}});
            }
        }
        clear();
    };
    clear();
    bool loaded = false;
    double sc[9], t1[9], t2[9];

    for (int ig = 0; ig < rule.n; ++ig) {
        pt.begin(rule, ig, alpha, false);
        pt.finish(rule, ig, sl);
        const double x2 = pt.x2, x3 = pt.x3, dA = pt.dA;
        const double delta = k[1] * x3 - k[2] * x2;
        if (kn::metric_factor_refused(e1 + delta, ielem, errmsg)) {
            // The points before the refused one stay added.
            if (loaded && !varying) flush();
            return;
        }
        if (!shear && !curved) continue;
        const double q1 = -delta / (e1 * e1), q2 = delta * delta / (e1 * e1 * e1);
        if (varying || !loaded) {
            pats = &kept_refined.get(obl ? -q * e2 : 0.0, obl ? -q * e3 : 0.0, k, c1, c2, c3, d.v, 4);
            loaded = true;
        }
        const int ns = sl.n;
        const double *a = pt.a, *b = pt.b, *N = pt.N;

        // Shared by the shear and the curved terms.
        aN.add(ns, a, N, dA);
        bN.add(ns, b, N, dA);
        NNq.add(ns, N, N, q * dA);
        Nq.add(ns, N, q * dA, x2, x3);
        if (curved) {
            for (int m = 0; m < ns; ++m) sc[m] = k[0] * (x3 * a[m] - x2 * b[m]);
            asc.add(ns, a, sc, dA);
            bsc.add(ns, b, sc, dA);
            scscq.add(ns, sc, sc, q * dA);
            scNq.add(ns, sc, N, q * dA);
            aad.add(ns, a, a, delta * dA);
            abd.add(ns, a, b, delta * dA);
            bbd.add(ns, b, b, delta * dA);
            scq.add(ns, sc, q * dA, x2, x3);
            sc1.add(ns, sc, q1 * dA, x2, x3);
            N1.add(ns, N, q1 * dA, x2, x3);
        }
        if (oblique_terms) {
            // A1 and A2 are t1 and t2 times P1, t = q1 or q2 times the
            // oblique entry per unit factor.
            for (int m = 0; m < ns; ++m) {
                const double tau = kn::oblique_t(true, 1.0, e2, e3, a[m], b[m]);
                t1[m] = q1 * tau;
                t2[m] = q2 * tau;
            }
            t1a.add(ns, t1, a, dA);
            t1b.add(ns, t1, b, dA);
            t1t1.add(ns, t1, t1, dA);
            t1sc.add(ns, t1, sc, dA);
            t1N.add(ns, t1, N, dA);
            t1s.add(ns, t1, dA, x2, x3);
            t2s.add(ns, t2, dA, x2, x3);
        }
        if (varying) flush();
    }
    if (loaded && !varying) flush();
}

}  // namespace elementlib
