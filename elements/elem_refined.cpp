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
    elemmatrefinedfolded(RefinedFold::separate, ielem, timoshenko_flag, curve_flag, oblique_flag,
                         vlasov_flag, oblique, curvature, elem_angle, dre_el, dhr_el, drr_el, dle_el,
                         dhl_el, dll_el, drl_el, errmsg, en1, en2, dhe_el_1, dhe_el_2, dhr_el_2,
                         dre_el_2, dhl_el_2, dle_el_2);
}

void elemmatrefinedfolded(RefinedFold fold, int ielem, int timoshenko_flag, int curve_flag,
                          int oblique_flag, int vlasov_flag, Vec<const double> oblique,
                          Vec<const double> curvature, Mat<const double> elem_angle,
                          Mat<double> dre_el, Mat<double> dhr_el, Mat<double> drr_el,
                          Mat<double> dle_el, Mat<double> dhl_el, Mat<double> dll_el,
                          Mat<double> drl_el, xs::Text errmsg, Mat<double> en1, Mat<double> en2,
                          Mat<double> dhe_el_1, Mat<double> dhe_el_2, Mat<double> dhr_el_2,
                          Mat<double> dre_el_2, Mat<double> dhl_el_2, Mat<double> dle_el_2,
                          RefinedEnergies* energies) {
    using namespace internaldata;
    namespace kn = kernel;
    // point, weight and the work matrices live on the stack; no allocation
    // can fail.
    errmsg.blank();

    const bool shear = timoshenko_flag == 1 || vlasov_flag == 1;
    const bool curved = curve_flag == 1;
    const bool obl = oblique_flag == 1;
    const bool separate = fold == RefinedFold::separate;
    // The second-order pass reads no strain term of the first order.
    const bool first = fold != RefinedFold::second;
    // Six matrices enter the pass only as energies, taken at the points.
    const bool at_points = energies != nullptr;
    XS_BOUNDS(!at_points || fold == RefinedFold::symmetric);
    const bool formed = !at_points;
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
    XS_BOUNDS(!shear || ((!first || fits(dle_el, 4)) && fits(dhl_el, nd) &&
                         (at_points || fits(dll_el, nd))));
    XS_BOUNDS(!curved || ((!first || (fits(dre_el, 4) && fits(en1, nd))) && fits(dhr_el, nd) &&
                          (at_points || fits(drr_el, nd)) && fits(dre_el_2, 4)));
    XS_BOUNDS(!(shear && curved) || ((at_points || fits(drl_el, nd)) && fits(dle_el_2, 4)));
    XS_BOUNDS(!(curved && obl) ||
              ((!first || ((at_points || fits(en2, nd)) && fits(dhe_el_1, 4))) &&
               fits(dhe_el_2, 4) && (at_points || fits(dhr_el_2, nd))));
    XS_BOUNDS(!(shear && curved && obl) || at_points || fits(dhl_el_2, nd));
    XS_BOUNDS(!at_points || energies->W.extent(1) >= nd);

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
        for (kn::PairSum* S : {&aN, &bN, &asc, &bsc, &abd}) S->finish(ns);
        for (kn::PairSum* S : {&aad, &bbd}) S->finish(ns, true);
        if (formed) {
            scNq.finish(ns);
            for (kn::PairSum* S : {&NNq, &scscq}) S->finish(ns, true);
        }
        if (oblique_terms) {
            for (kn::PairSum* S : {&t1a, &t1b}) S->finish(ns);
            if (formed) {
                for (kn::PairSum* S : {&t1sc, &t1N}) S->finish(ns);
                t1t1.finish(ns, true);
            }
        }
        if (shear) {
            if (first) kn::add_terms(Dle, ns, pat, {kn::StrainTerm{&Nq, pat_1}});
            kn::add_terms(Dhl, ns, pat, {kn::SquareTerm{&aN, pat_a, pat_1}, kn::SquareTerm{&bN, pat_b, pat_1}});
            if (formed) kn::add_terms(Dll, ns, pat, {kn::SquareTerm{&NNq, pat_1, pat_1}}, true);
        }
        if (curved) {
            if (first) kn::add_terms(Dre, ns, pat, {kn::StrainTerm{&scq, pat_1}, kn::StrainTerm{&Nq, pat_x}});
            if (separate) {
                kn::add_terms(Dhr, ns, pat,
                              {kn::SquareTerm{&asc, pat_a, pat_1}, kn::SquareTerm{&aN, pat_a, pat_x},
                               kn::SquareTerm{&bsc, pat_b, pat_1}, kn::SquareTerm{&bN, pat_b, pat_x}});
            } else {
                // dhr + dhr^T: K_ij^T = K_ji.
                kn::add_terms(Dhr, ns, pat,
                              {kn::SquareTerm{&asc, pat_a, pat_1}, kn::SquareTerm{&aN, pat_a, pat_x},
                               kn::SquareTerm{&bsc, pat_b, pat_1}, kn::SquareTerm{&bN, pat_b, pat_x},
                               kn::SquareTerm{&asc, pat_1, pat_a, 1.0, true},
                               kn::SquareTerm{&aN, pat_x, pat_a, 1.0, true},
                               kn::SquareTerm{&bsc, pat_1, pat_b, 1.0, true},
                               kn::SquareTerm{&bN, pat_x, pat_b, 1.0, true}},
                              true);
            }
            if (formed)
                kn::add_terms(Drr, ns, pat,
                              {kn::SquareTerm{&scscq, pat_1, pat_1}, kn::SquareTerm{&scNq, pat_1, pat_x},
                               kn::SquareTerm{&scNq, pat_x, pat_1, 1.0, true}, kn::SquareTerm{&NNq, pat_x, pat_x}},
                              true);
            kn::add_terms(Dre2, ns, pat, {kn::StrainTerm{&sc1, pat_1}, kn::StrainTerm{&N1, pat_x}});
            if (shear) {
                if (formed)
                    kn::add_terms(Drl, ns, pat, {kn::SquareTerm{&scNq, pat_1, pat_1}, kn::SquareTerm{&NNq, pat_x, pat_1}});
                kn::add_terms(Dle2, ns, pat, {kn::StrainTerm{&N1, pat_1}});
            }
            // en1, or en1 + en1^T (twice its symmetric part); the
            // second-order pass takes it on top of dhr + dhr^T.
            const kn::Out& E1 = first ? En1 : Dhr;
            const bool sym1 = fold == RefinedFold::symmetric;
            const double two = sym1 ? 2.0 : 1.0;
            kn::add_terms(E1, ns, pat,
                          {kn::SquareTerm{&aad, pat_a, pat_a, two}, kn::SquareTerm{&abd, pat_a, pat_b, two},
                           kn::SquareTerm{&abd, pat_b, pat_a, two, true}, kn::SquareTerm{&bbd, pat_b, pat_b, two}},
                          true);
            if (oblique_terms) {
                // en1 += 2 e1 A1 Gamma_h(q), added on its own: a square cut
                // (t1 = 0) then gives the plain sums bit for bit.
                const double s1 = 2.0 * e1;
                if (sym1)
                    kn::add_terms(E1, ns, pat,
                                  {kn::SquareTerm{&t1a, pat_1, pat_a, s1}, kn::SquareTerm{&t1b, pat_1, pat_b, s1},
                                   kn::SquareTerm{&t1a, pat_a, pat_1, s1, true},
                                   kn::SquareTerm{&t1b, pat_b, pat_1, s1, true}},
                                  true);
                else
                    kn::add_terms(E1, ns, pat, {kn::SquareTerm{&t1a, pat_1, pat_a, s1}, kn::SquareTerm{&t1b, pat_1, pat_b, s1}});
                // en2 += e1 (2 A2 Gamma_h(q) + A1 (q1 T)) + 2 delta A1 Gamma_h(q);
                // the Gamma_h(q) terms cancel exactly (e1 q2 + delta q1 = 0: g
                // times 1/g has no second-order part).
                if (first) {
                    if (formed) kn::add_terms(En2, ns, pat, {kn::SquareTerm{&t1t1, pat_1, pat_1, e1}}, true);
                    kn::add_terms(Dhe1, ns, pat, {kn::StrainTerm{&t1s, pat_1}});
                }
                kn::add_terms(Dhe2, ns, pat, {kn::StrainTerm{&t2s, pat_1}});
                if (first) {
                    if (formed)
                        kn::add_terms(Dhr2, ns, pat,
                                      {kn::SquareTerm{&t1sc, pat_1, pat_1}, kn::SquareTerm{&t1N, pat_1, pat_x}});
                } else {  // dhr_2 + dhr_2^T + en2, en2 symmetric
                    kn::add_terms(Dhr2, ns, pat,
                                  {kn::SquareTerm{&t1sc, pat_1, pat_1}, kn::SquareTerm{&t1N, pat_1, pat_x},
                                   kn::SquareTerm{&t1sc, pat_1, pat_1, 1.0, true},
                                   kn::SquareTerm{&t1N, pat_x, pat_1, 1.0, true},
                                   kn::SquareTerm{&t1t1, pat_1, pat_1, e1}},
                                  true);
                }
                if (shear && formed) kn::add_terms(Dhl2, ns, pat, {kn::SquareTerm{&t1N, pat_1, pat_1}});
            }
        }
        clear();
    };
    clear();
    bool loaded = false;
    double sc[9], t1[9], t2[9];
    kn::NodeRows rows;
    if (at_points) {
        rows.load(energies->W, sl.n);
        for (auto* E : {&energies->dll, &energies->drr, &energies->drl, &energies->dhl2, &energies->en2,
                        &energies->dhr2})
            E->fill(0.0);
    }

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
        if (formed) NNq.add(ns, N, N, q * dA);
        if (first) Nq.add(ns, N, q * dA, x2, x3);
        if (curved) {
            for (int m = 0; m < ns; ++m) sc[m] = k[0] * (x3 * a[m] - x2 * b[m]);
            asc.add(ns, a, sc, dA);
            bsc.add(ns, b, sc, dA);
            if (formed) {
                scscq.add(ns, sc, sc, q * dA);
                scNq.add(ns, sc, N, q * dA);
            }
            aad.add(ns, a, a, delta * dA);
            abd.add(ns, a, b, delta * dA);
            bbd.add(ns, b, b, delta * dA);
            if (first) scq.add(ns, sc, q * dA, x2, x3);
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
            if (formed) {
                t1t1.add(ns, t1, t1, dA);
                t1sc.add(ns, t1, sc, dA);
                t1N.add(ns, t1, N, dA);
            }
            if (first) t1s.add(ns, t1, dA, x2, x3);
            t2s.add(ns, t2, dA, x2, x3);
        }
        if (at_points) {
            // With u the field's value at the point, per strain operator,
            // each energy is the point's weight times u_L^T d u_R, and
            // these operators reach the strain rows 1-3 only.
            RefinedEnergies& E = *energies;
            double uN[12], dN[12];
            rows.field(ns, N, uN);
            kn::times_d3(d.v, uN, dN);
            if (shear) kn::add_inner(q * dA, uN, dN, E.dll);
            if (curved) {
                double uR[12], dR[12];  // Gamma_R: sc P1 + N Px
                rows.field(ns, sc, uR);
                kn::add_curl(k, uN, uR);
                kn::times_d3(d.v, uR, dR);
                kn::add_inner(q * dA, uR, dR, E.drr);
                if (shear) kn::add_inner(q * dA, uR, dN, E.drl);
                if (oblique_terms) {
                    double uT[12], dT[12];  // t1 P1
                    rows.field(ns, t1, uT);
                    kn::times_d3(d.v, uT, dT);
                    if (shear) kn::add_inner(dA, uT, dN, E.dhl2);
                    kn::add_inner(e1 * dA, uT, dT, E.en2);
                    kn::add_inner(dA, uT, dR, E.dhr2);
                }
            }
        }
        if (varying) flush();
    }
    if (loaded && !varying) flush();
}

}  // namespace elementlib
