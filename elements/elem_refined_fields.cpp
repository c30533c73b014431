// Module elementlib: the element rows and energies of the two refined
// passes, formed at the Gauss points from the warping fields' values there.
//
// Every refined matrix is a sum over the points of w L^T d R for two of the
// operators of elem.cpp, so X V at a point is L^T (w d R V): R V needs the
// field's value and derivatives at the point only, and L^T spreads a 6 x 4
// stress over the nodes by their scalars a, b and N. The scalars of
// Gamma_R and of the oblique blocks are sums of a and b (sc = k1 (x3 a -
// x2 b), t = -q1 (e2 a + e3 b)), so each element row block gets
// a C_a + b C_b + N C_N from three 3 x 4 blocks per point, and an energy
// V^T X V is w (L V)^T d (R V) there. The 27 x 27 matrices are never
// formed. Values and stresses are 3 x 4 or 6 x 4, stored [row][column].
#include "TavoInternalData.hpp"
#include "elem.hpp"
#include "elem_kernels.hpp"
#include "gausspoint.hpp"

namespace elementlib {

namespace {

namespace kn = kernel;
using kn::times_d;

// What one output receives at a point, by the operator that spreads it:
// Gamma_h^T (6 rows), Gamma_l^T, Gamma_R^T, and the oblique blocks of
// order one and two (3 rows each). A part is written by its first term and
// read only once written.
struct Stress {
    double h[24], l[12], R[12], t1[12], t2[12];
    unsigned present = 0;
    enum : unsigned { in_h = 1, in_l = 2, in_R = 4, in_t1 = 8, in_t2 = 16 };

    void add_h(double w, const double* x) { put<24>(in_h, w, x, h); }
    void add_l(double w, const double* x) { put<12>(in_l, w, x, l); }
    void add_R(double w, const double* x) { put<12>(in_R, w, x, R); }
    void add_t1(double w, const double* x) { put<12>(in_t1, w, x, t1); }
    void add_t2(double w, const double* x) { put<12>(in_t2, w, x, t2); }
    bool has(unsigned part) const { return (present & part) != 0; }

private:
    template <int n>
    void put(unsigned part, double w, const double* x, double* y) {
        if (has(part)) {
            for (int j = 0; j < n; ++j) y[j] += w * x[j];
        } else {
            for (int j = 0; j < n; ++j) y[j] = w * x[j];
            present |= part;
        }
    }
};

// A field's value at a point weighted by each node scalar: sum over the
// nodes of a_m, b_m and N_m times the node's rows.
struct Values {
    double a[12], b[12], n[12];
    void at(const kn::NodeRows& rows, int nslot, const double* sa, const double* sb, const double* sn) {
        rows.field(nslot, sa, a);
        rows.field(nslot, sb, b);
        rows.field(nslot, sn, n);
    }
};

// The operators at one point.
struct Frame {
    double alpha, beta;  // oblique entries of Gamma_h per unit derivative
    double k[3];
    double e2, e3;
    double x2 = 0, x3 = 0, delta = 0, q1 = 0, q2 = 0;

    // Gamma_h V (6 x 4): w1 -> (t, a, b, 0, 0, 0), w2 -> (0, t, 0, a, b, 0),
    // w3 -> (0, 0, t, 0, a, b), t = alpha a + beta b.
    void strain_h(const Values& v, double* h) const {
        const double *wa = v.a, *wb = v.b;
        for (int j = 0; j < 4; ++j) {
            h[j] = alpha * wa[j] + beta * wb[j];
            h[4 + j] = wa[j] + alpha * wa[4 + j] + beta * wb[4 + j];
            h[8 + j] = wb[j] + alpha * wa[8 + j] + beta * wb[8 + j];
            h[12 + j] = wa[4 + j];
            h[16 + j] = wb[4 + j] + wa[8 + j];
            h[20 + j] = wb[8 + j];
        }
    }
    // Gamma_R V (rows 1-3): the sc-weighted value plus k x the value.
    void strain_R(const Values& v, double* r) const {
        for (int j = 0; j < 12; ++j) r[j] = k[0] * (x3 * v.a[j] - x2 * v.b[j]);
        kn::add_curl(k, v.n, r);
    }
    // The oblique block t1 V (rows 1-3).
    void strain_t(const Values& v, double* t) const {
        for (int j = 0; j < 12; ++j) t[j] = -q1 * (e2 * v.a[j] + e3 * v.b[j]);
    }

    // acc (nslot x 3 x 4) += the nodes' shares of s.
    void spread(const Stress& s, int nslot, const double* a, const double* b, const double* N,
                double (*acc)[12]) const {
        // Set without a memset, which costs more than the sums here.
        double ca[12], cb[12], cn[12];
#pragma GCC unroll 12
        for (int j = 0; j < 12; ++j) ca[j] = cb[j] = cn[j] = 0.0;
        if (s.has(Stress::in_h)) {  // Gamma_h^T, the transpose of strain_h
            const double* h = s.h;
            for (int j = 0; j < 4; ++j) {
                ca[j] = h[4 + j] + alpha * h[j];
                ca[4 + j] = h[12 + j] + alpha * h[4 + j];
                ca[8 + j] = h[16 + j] + alpha * h[8 + j];
                cb[j] = h[8 + j] + beta * h[j];
                cb[4 + j] = h[16 + j] + beta * h[4 + j];
                cb[8 + j] = h[20 + j] + beta * h[8 + j];
            }
        }
        // The scalars sc, t1 and t2 of a node in terms of its a and b.
        const auto to_ab = [&](const double* x, double wa, double wb) {
            for (int j = 0; j < 12; ++j) {
                ca[j] += wa * x[j];
                cb[j] += wb * x[j];
            }
        };
        if (s.has(Stress::in_R)) to_ab(s.R, k[0] * x3, -k[0] * x2);
        if (s.has(Stress::in_t1)) to_ab(s.t1, -q1 * e2, -q1 * e3);
        if (s.has(Stress::in_t2)) to_ab(s.t2, -q2 * e2, -q2 * e3);
        if (s.has(Stress::in_l))
            for (int j = 0; j < 12; ++j) cn[j] = s.l[j];
        if (s.has(Stress::in_R)) {
            const double mk[3] = {-k[0], -k[1], -k[2]};  // [k x]^T = -[k x]
            kn::add_curl(mk, s.R, cn);
        }
        for (int m = 0; m < nslot; ++m) {
            const double am = a[m], bm = b[m], nm = N[m];
            double* o = acc[m];
            for (int j = 0; j < 12; ++j) o[j] += am * ca[j] + bm * cb[j] + nm * cn[j];
        }
    }
};

// out (n x 4) += acc (nslot x 3 x 4).
void add_rows(const double (*acc)[12], int nslot, Mat<double> out) {
    double* p = out.data();
    const xs::idx s1 = out.stride(1), s2 = out.stride(2);
    for (int m = 0; m < nslot; ++m)
        for (int c = 0; c < 3; ++c)
            for (int j = 0; j < 4; ++j) p[(3 * m + c) * s1 + j * s2] += acc[m][4 * c + j];
}

// The element's set-up shared by both passes: false, with the message,
// when the straight section's metric factor is refused.
struct Element {
    bool curved, obl, oblique_terms;
    double e1, e2, e3, q, c1, c2, c3;
    double k[3];
    gauss::Slots sl;
    gauss::Rule rule;
    double alpha;

    bool load(int ielem, int curve_flag, int oblique_flag, Vec<const double> oblique,
              Vec<const double> curvature, Mat<const double> elem_angle, xs::Text errmsg) {
        errmsg.blank();
        curved = curve_flag == 1;
        obl = oblique_flag == 1;
        oblique_terms = curved && obl;
        e1 = oblique(1), e2 = oblique(2), e3 = oblique(3);
        for (int i = 0; i < 3; ++i) k[i] = curvature(i + 1);
        // The expansion is about the straight section's metric factor e1.
        if (kn::metric_factor_refused(e1, ielem, errmsg)) return false;
        q = 1.0 / e1;
        c1 = obl ? e1 : 1.0, c2 = obl ? e2 : 0.0, c3 = obl ? e3 : 0.0;  // Gamma_eps column 1
        sl.load();
        rule.load();
        alpha = internaldata::in_flag != 0 ? elem_angle(ielem, 1) : 0.0;
        return true;
    }
    Frame frame() const { return Frame{obl ? -q * e2 : 0.0, obl ? -q * e3 : 0.0, {k[0], k[1], k[2]}, e2, e3}; }

    // Gauss point ig into pt and its expansion of 1/g into fr; false, with
    // the message, when its metric factor is refused.
    bool point(int ig, int ielem, gauss::Point& pt, Frame& fr, xs::Text errmsg) const {
        pt.begin(rule, ig, alpha, false);
        pt.finish(rule, ig, sl);
        const double delta = k[1] * pt.x3 - k[2] * pt.x2;
        if (kn::metric_factor_refused(e1 + delta, ielem, errmsg)) return false;
        fr.x2 = pt.x2, fr.x3 = pt.x3, fr.delta = delta;
        fr.q1 = -delta / (e1 * e1), fr.q2 = delta * delta / (e1 * e1 * e1);
        return true;
    }
};

[[maybe_unused]] bool fits(Mat<const double> m, int nd) { return m.extent(1) >= nd && m.extent(2) >= 4; }

kn::KeptPatterns kept_first;

}  // namespace

void elemrefinedfirst(int ielem, int timoshenko_flag, int curve_flag, int oblique_flag,
                      int vlasov_flag, Vec<const double> oblique, Vec<const double> curvature,
                      Mat<const double> elem_angle, FirstOrderRows& rows, xs::Text errmsg) {
    using namespace internaldata;
    Element el;
    if (!el.load(ielem, curve_flag, oblique_flag, oblique, curvature, elem_angle, errmsg)) return;
    const bool shear = timoshenko_flag == 1 || vlasov_flag == 1;
    const bool curved = el.curved, oblique_terms = el.oblique_terms;
    const double e1 = el.e1, q = el.q;
    const int ns = el.sl.n;
    [[maybe_unused]] const int nd = el.sl.ndof();
    XS_BOUNDS(fits(rows.W, nd));
    XS_BOUNDS(!shear || (fits(rows.dle, nd) && fits(rows.dhl, nd) && fits(rows.dhlt, nd)));
    XS_BOUNDS(!curved || (fits(rows.dre, nd) && fits(rows.dhr, nd) && fits(rows.en1, nd) && fits(rows.dre2, nd)));
    XS_BOUNDS(!(shear && curved) || fits(rows.dle2, nd));
    XS_BOUNDS(!oblique_terms || (fits(rows.dhe1, nd) && fits(rows.dhe2, nd)));
    for (auto* E : {&rows.dll, &rows.drr, &rows.drl, &rows.dhl2, &rows.en2, &rows.dhr2}) E->fill(0.0);

    // The strain blocks come from node sums contracted with the operator
    // patterns once per element (or at every point when the material
    // turns over the element); weight q dA, q1 dA (marked 1) or dA (t1, t2).
    const bool varying = in_flag != 0;
    const kn::Patterns* pats = nullptr;
    using kn::pat_1, kn::pat_x;
    kn::NodeSum Nq, scq, N1, sc1, t1s, t2s;
    const auto clear = [&] {
        for (kn::NodeSum* M : {&Nq, &scq, &N1, &sc1, &t1s, &t2s}) M->clear(ns);
    };
    const auto flush = [&] {
        const kn::Patterns& pat = *pats;
        const auto add = [&](Mat<double> m, std::initializer_list<kn::StrainTerm> t) {
            kn::add_terms(kn::Out(m), ns, pat, t);
        };
        if (shear) add(rows.dle, {kn::StrainTerm{&Nq, pat_1}});
        if (curved) {
            add(rows.dre, {kn::StrainTerm{&scq, pat_1}, kn::StrainTerm{&Nq, pat_x}});
            add(rows.dre2, {kn::StrainTerm{&sc1, pat_1}, kn::StrainTerm{&N1, pat_x}});
            if (shear) add(rows.dle2, {kn::StrainTerm{&N1, pat_1}});
        }
        if (oblique_terms) {
            add(rows.dhe1, {kn::StrainTerm{&t1s, pat_1}});
            add(rows.dhe2, {kn::StrainTerm{&t2s, pat_1}});
        }
        clear();
    };
    clear();

    kn::NodeRows r0;
    r0.load(rows.W, ns);
    double acc[4][9][12]{};  // dhr, en1, dhl, dhlt by node
    Frame fr = el.frame();
    gauss::Point pt;
    double sc[9], t1[9], t2[9];
    bool loaded = false;
    for (int ig = 0; ig < el.rule.n; ++ig) {
        // The points before a refused one stay added.
        if (!el.point(ig, ielem, pt, fr, errmsg)) break;
        if (!shear && !curved) continue;
        const double x2 = pt.x2, x3 = pt.x3, dA = pt.dA;
        const double delta = fr.delta, q1 = fr.q1, q2 = fr.q2;
        if (varying || !loaded) {
            pats = &kept_first.get(fr.alpha, fr.beta, el.k, el.c1, el.c2, el.c3, d.v, 4);
            loaded = true;
        }
        const double *a = pt.a, *b = pt.b, *N = pt.N;
        const double* dd = d.v;
        const double qdA = q * dA;

        Nq.add(ns, N, qdA, x2, x3);
        if (curved) {
            for (int m = 0; m < ns; ++m) sc[m] = el.k[0] * (x3 * a[m] - x2 * b[m]);
            scq.add(ns, sc, qdA, x2, x3);
            sc1.add(ns, sc, q1 * dA, x2, x3);
            N1.add(ns, N, q1 * dA, x2, x3);
        }
        if (oblique_terms) {
            for (int m = 0; m < ns; ++m) {
                const double tau = kn::oblique_t(true, 1.0, el.e2, el.e3, a[m], b[m]);
                t1[m] = q1 * tau;
                t2[m] = q2 * tau;
            }
            t1s.add(ns, t1, dA, x2, x3);
            t2s.add(ns, t2, dA, x2, x3);
        }
        if (varying) flush();

        Values v;
        v.at(r0, ns, a, b, N);
        double h[24], dh[24], dn[24];
        fr.strain_h(v, h);
        times_d<6, 6>(dd, h, dh);
        times_d<6, 3>(dd, v.n, dn);  // rows 1-3: d3 times the value
        if (shear) {
            Stress hl;  // dhl V
            hl.add_h(dA, dn);
            fr.spread(hl, ns, a, b, N, acc[2]);
            Stress lh;  // dhl^T V
            lh.add_l(dA, dh);
            fr.spread(lh, ns, a, b, N, acc[3]);
            kn::add_inner(qdA, v.n, dn, rows.dll);
        }
        if (!curved) continue;
        double r[12], dr[24];
        fr.strain_R(v, r);
        times_d<6, 3>(dd, r, dr);
        {  // (dhr + dhr^T) V
            Stress s;
            s.add_h(dA, dr);
            s.add_R(dA, dh);
            fr.spread(s, ns, a, b, N, acc[0]);
        }
        kn::add_inner(qdA, r, dr, rows.drr);
        if (shear) kn::add_inner(qdA, r, dn, rows.drl);
        Stress s1;  // (en1 + en1^T) V / 2
        s1.add_h(delta * dA, dh);
        if (oblique_terms) {
            double t[12], dt[24];
            fr.strain_t(v, t);
            times_d<6, 3>(dd, t, dt);
            s1.add_h(e1 * dA, dt);
            s1.add_t1(e1 * dA, dh);
            if (shear) kn::add_inner(dA, t, dn, rows.dhl2);
            kn::add_inner(e1 * dA, t, dt, rows.en2);
            kn::add_inner(dA, t, dr, rows.dhr2);
        }
        fr.spread(s1, ns, a, b, N, acc[1]);
    }
    if (loaded && !varying) flush();
    if (curved) {
        add_rows(acc[0], ns, rows.dhr);
        add_rows(acc[1], ns, rows.en1);
    }
    if (shear) {
        add_rows(acc[2], ns, rows.dhl);
        add_rows(acc[3], ns, rows.dhlt);
    }
}

void elemrefinedsecond(int ielem, int curve_flag, int oblique_flag, Vec<const double> oblique,
                       Vec<const double> curvature, Mat<const double> elem_angle,
                       const SecondOrderRows& rows, xs::Text errmsg) {
    using namespace internaldata;
    Element el;
    if (!el.load(ielem, curve_flag, oblique_flag, oblique, curvature, elem_angle, errmsg)) return;
    const bool curved = el.curved, oblique_terms = el.oblique_terms;
    const double e1 = el.e1, q = el.q;
    const int ns = el.sl.n;
    [[maybe_unused]] const int nd = el.sl.ndof();
    XS_BOUNDS(fits(rows.W0, nd) && fits(rows.WS, nd) && fits(rows.d2t, nd));
    XS_BOUNDS(!curved || (fits(rows.W1, nd) && fits(rows.d0c, nd) && fits(rows.d1c, nd)));
    XS_BOUNDS(!oblique_terms || (fits(rows.d0l, nd) && fits(rows.d1l, nd)));

    kn::NodeRows r0, r1, rS;
    r0.load(rows.W0, ns);
    rS.load(rows.WS, ns);
    if (curved) r1.load(rows.W1, ns);
    double acc[5][9][12]{};  // d2t, d0c, d1c, d0l, d1l by node
    Frame fr = el.frame();
    gauss::Point pt;
    for (int ig = 0; ig < el.rule.n; ++ig) {
        // The points before a refused one stay added.
        if (!el.point(ig, ielem, pt, fr, errmsg)) break;
        const double x2 = pt.x2, x3 = pt.x3, dA = pt.dA;
        const double delta = fr.delta, q1 = fr.q1;
        const double *a = pt.a, *b = pt.b, *N = pt.N;
        const double* dd = d.v;
        const double qdA = q * dA;

        Values vS, v0;
        vS.at(rS, ns, a, b, N);
        double hS[24], dhS[24], dnS[24];
        fr.strain_h(vS, hS);
        times_d<6, 6>(dd, hS, dhS);
        times_d<6, 3>(dd, vS.n, dnS);
        double dn0[12];
        r0.field(ns, N, v0.n);
        times_d<3, 3>(dd, v0.n, dn0);

        {  // d2t = (dhl - dhl^T) V1S - dll V0
            Stress s;
            s.add_h(dA, dnS);
            s.add_l(-dA, dhS);
            s.add_l(-qdA, dn0);
            fr.spread(s, ns, a, b, N, acc[0]);
        }
        if (!curved) continue;

        Values v1;
        v1.at(r1, ns, a, b, N);
        double h1[24], dh1[24], dn1[24], rr1[12], dr1[24];
        fr.strain_h(v1, h1);
        times_d<6, 6>(dd, h1, dh1);
        times_d<6, 3>(dd, v1.n, dn1);
        fr.strain_R(v1, rr1);
        times_d<6, 3>(dd, rr1, dr1);
        double rrS[12], drS[24];
        fr.strain_R(vS, rrS);
        times_d<6, 3>(dd, rrS, drS);
        r0.field(ns, a, v0.a);
        r0.field(ns, b, v0.b);
        double rr0[12], dr0[12];
        fr.strain_R(v0, rr0);
        times_d<3, 3>(dd, rr0, dr0);
        // d Gamma_eps: Gamma_eps has rows 1-3 only.
        const double ge[12] = {el.c1, 0.0, x3, -x2, el.c2, -x3, 0.0, 0.0, el.c3, x2, 0.0, 0.0};
        double dge[12];
        times_d<3, 3>(dd, ge, dge);
        const double q1dA = q1 * dA, ddA = delta * dA;

        {  // d0c = A V1 + drr V0 + dre_el_2, A = dhr + dhr^T + en1
            Stress s;
            s.add_h(dA, dr1);
            s.add_h(ddA, dh1);
            s.add_R(dA, dh1);
            s.add_R(qdA, dr0);
            s.add_R(q1dA, dge);
            if (oblique_terms) s.add_t1(2.0 * e1 * dA, dh1);
            fr.spread(s, ns, a, b, N, acc[1]);
        }
        {  // d1c = (dhl - dhl^T) V1 + A V1S + (drl - drl^T) V0 - dle_el_2
            Stress s;
            s.add_h(dA, dn1);
            s.add_h(dA, drS);
            s.add_h(ddA, dhS);
            s.add_l(-dA, dh1);
            s.add_l(-qdA, dr0);
            s.add_l(-q1dA, dge);
            s.add_R(dA, dhS);
            s.add_R(qdA, dn0);
            if (oblique_terms) s.add_t1(2.0 * e1 * dA, dhS);
            fr.spread(s, ns, a, b, N, acc[2]);
        }
        if (!oblique_terms) continue;

        double t0[12], dt0[12];
        fr.strain_t(v0, t0);
        times_d<3, 3>(dd, t0, dt0);
        {  // d0l = A2 V0 + dhe_el_2, A2 = dhr_2 + dhr_2^T + en2
            Stress s;
            s.add_t1(dA, dr0);
            s.add_t1(e1 * dA, dt0);
            s.add_R(dA, dt0);
            s.add_t2(dA, dge);
            fr.spread(s, ns, a, b, N, acc[3]);
        }
        {  // d1l = (dhl_2 - dhl_2^T) V0
            Stress s;
            s.add_t1(dA, dn0);
            s.add_l(-dA, dt0);
            fr.spread(s, ns, a, b, N, acc[4]);
        }
    }

    add_rows(acc[0], ns, rows.d2t);
    if (curved) {
        add_rows(acc[1], ns, rows.d0c);
        add_rows(acc[2], ns, rows.d1c);
    }
    if (oblique_terms) {
        add_rows(acc[3], ns, rows.d0l);
        add_rows(acc[4], ns, rows.d1l);
    }
}

}  // namespace elementlib
