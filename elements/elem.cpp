// Module elementlib: the Gauss-point operator products and the classical
// element matrices.
//
// Operators at a Gauss point (6 strain rows in tensor6 order, engineering
// shear), node block of present slot k with a = Nk,2, b = Nk,3:
//   Gamma_h(q):  w1 -> (t, a, b, 0, 0, 0), w2 -> (0, t, 0, a, b, 0),
//                w3 -> (0, 0, t, 0, a, b), t = -q (e2 a + e3 b) when oblique
//   Gamma_eps:   rows 1-3 (c1, 0, x3, -x2), (c2, -x3, 0, 0), (c3, x2, 0, 0)
//   Gamma_l:     rows 1-3 Nk I3
//   Gamma_R:     rows 1-3 k1 (x3 a - x2 b) I3 + Nk [k x]
// No operator is ever stored: every product is written from these patterns.
#include "elem.hpp"

#include <cstddef>
#include <string_view>

#include "GlobalDataFun.hpp"
#include "TavoInternalData.hpp"
#include "elem_kernels.hpp"
#include "gausspoint.hpp"

namespace elementlib {

using kernel::oblique_t;

// ---------------------------------------------------------------------------
// Gauss-point routines

void alphaegp(Vec<const double> e, double x2, double x3, Vec<const double> v, double w,
              Vec<double> out) {
    // This is w Gamma_eps(e)^T v, and only the first three entries of v enter. For e = (1, 0, 0),
    // x2 = 2, x3 = 3, v = (10, 20, 40) and w = 0.5, the sums (10, 20, 30, -20) become (5, 10, 15,
    // -10).
    out(1) = e(1) * v(1) + e(2) * v(2) + e(3) * v(3);
    out(2) = x2 * v(3) - x3 * v(2);
    out(3) = x3 * v(1);
    out(4) = -x2 * v(1);
    // The loop scales the whole extent of out, but only four entries were set above, so out should
    // have exactly four.
    for (xs::idx i = 1; i <= out.extent(1); ++i) out(i) *= w;
}

// Forms w Gamma_h(q)^T v. Results are packed by present slot while dN is indexed by the node's
// full number: if the third present slot has sl.k[2] = 4, row 5 of dN is read and entries 7 to 9
// are written. Entries beyond the present slots stay zero from the fill.
void alphahgp(int oblique_flag, Vec<const double> e, Mat<const double> dN, Vec<const double> v,
              double q, double w, Vec<double> out) {
    out.fill(0.0);
    gauss::Slots sl;
    sl.load();
    const bool obl = oblique_flag == 1;
    for (int m = 0; m < sl.n; ++m) {
        const int k = sl.k[m] + 1;
        const double a = dN(k, 1), b = dN(k, 2);
        const double t = oblique_t(obl, q, e(2), e(3), a, b);
        out(3 * m + 1) = w * (a * v(2) + b * v(3) + t * v(1));
        out(3 * m + 2) = w * (a * v(4) + b * v(5) + t * v(2));
        out(3 * m + 3) = w * (a * v(5) + b * v(6) + t * v(3));
    }
}

// Forms Gamma_l^T Q. Gamma_l is zero in strain rows 4 to 6, so only the first three rows of Q are
// read.
void gamalstdgp(Vec<const double> shape_n, Mat<const double> Q, Mat<double> out) {
    out.fill(0.0);
    gauss::Slots sl;
    sl.load();
    for (int m = 0; m < sl.n; ++m) {
        const double n = shape_n(sl.k[m] + 1);
        for (int c = 1; c <= 3; ++c)
            for (int j = 1; j <= 6; ++j) out(3 * m + c, j) = n * Q(c, j);
    }
}

void dhlgp(Vec<const double> shape_n, Mat<const double> A, Mat<double> out) {
    out.fill(0.0);
    gauss::Slots sl;
    sl.load();
    // The row count comes from internaldata::ndof_elem, not from A or out. It must be set for the
    // current element, and both matrices need at least that many rows.
    const int nrow = internaldata::ndof_elem;
    for (int m = 0; m < sl.n; ++m) {
        const double n = shape_n(sl.k[m] + 1);
        for (int c = 1; c <= 3; ++c)
            for (int i = 1; i <= nrow; ++i) out(i, 3 * m + c) = A(i, c) * n;
    }
}

void gamarstdgp(Vec<const double> k, Vec<const double> shape_n, Mat<const double> dN,
                Mat<const double> Q, double x2, double x3, Mat<double> out) {
    out.fill(0.0);
    gauss::Slots sl;
    sl.load();
    const double k1 = k(1), k2 = k(2), k3 = k(3);
    for (int m = 0; m < sl.n; ++m) {
        const int s = sl.k[m] + 1;
        const double n = shape_n(s);
        // The part of Gamma_R that comes from twist, equal for the three displacement components.
        // It vanishes when k1 is zero, whatever the bending curvatures are.
        const double sc = k1 * (x3 * dN(s, 1) - x2 * dN(s, 2));
        for (int j = 1; j <= 6; ++j) {
            const double q1 = Q(1, j), q2 = Q(2, j), q3 = Q(3, j);
            // The transpose of [k x] turns the cross product round, so the second part is n (q x
            // k). With n = 0.5, k = (0, 0, 4) and q = (1, 2, 3) it is (4, -2, 0).
            out(3 * m + 1, j) = sc * q1 + n * (k3 * q2 - k2 * q3);
            out(3 * m + 2, j) = sc * q2 + n * (k1 * q3 - k3 * q1);
            out(3 * m + 3, j) = sc * q3 + n * (k2 * q1 - k1 * q2);
        }
    }
}

// Forms A Gamma_R, the mirror image of gamarstdgp: rows of A take the place of columns of Q, and
// the formulas are otherwise the same. Given A = Q^T, with six rows in use, it yields the
// transpose of that routine's result.
void dhrgp(Vec<const double> k, Vec<const double> shape_n, Mat<const double> dN, Mat<const double> A,
           double x2, double x3, Mat<double> out) {
    out.fill(0.0);
    gauss::Slots sl;
    sl.load();
    const int nrow = internaldata::ndof_elem;
    const double k1 = k(1), k2 = k(2), k3 = k(3);
    for (int m = 0; m < sl.n; ++m) {
        const int s = sl.k[m] + 1;
        const double n = shape_n(s);
        const double sc = k1 * (x3 * dN(s, 1) - x2 * dN(s, 2));
        for (int i = 1; i <= nrow; ++i) {
            const double a1 = A(i, 1), a2 = A(i, 2), a3 = A(i, 3);
            out(i, 3 * m + 1) = sc * a1 + n * (k3 * a2 - k2 * a3);
            out(i, 3 * m + 2) = sc * a2 + n * (k1 * a3 - k3 * a1);
            out(i, 3 * m + 3) = sc * a3 + n * (k2 * a1 - k1 * a2);
        }
    }
}

// Forms Gamma_eps(e)^T D Gamma_eps(e) in two steps, through the 3x4 product B. Neither the point's
// weight nor the division by the metric factor is applied here; elemmat includes both in its own
// version.
void deegp(Vec<const double> e, double x2, double x3, Mat<const double> D, Mat<double> out) {
    out.fill(0.0);
    // Rows 1-3 of Gamma_eps(e); rows 4-6 are zero.
    const double G[3][4] = {{e(1), 0.0, x3, -x2}, {e(2), -x3, 0.0, 0.0}, {e(3), x2, 0.0, 0.0}};
    double B[3][4];  // D(1:3,1:3) Gamma_eps(e)
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            B[r][c] = D(r + 1, 1) * G[0][c] + D(r + 1, 2) * G[1][c] + D(r + 1, 3) * G[2][c];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out(i + 1, j + 1) = G[0][i] * B[0][j] + G[1][i] * B[1][j] + G[2][i] * B[2][j];
}

// Forms A Gamma_eps. Unless the flag is 1, the first column uses (1, 0, 0) in place of e; the
// other three columns never depend on e. For a row starting (2, 3, 4) with x2 = 10 and x3 = 1, the
// plain result is (2, 37, 2, -20).
void dhegp(int oblique_flag, Vec<const double> e, Mat<const double> A, double x2, double x3,
           Mat<double> out) {
    out.fill(0.0);
    const bool obl = oblique_flag == 1;
    const double c1 = obl ? e(1) : 1.0, c2 = obl ? e(2) : 0.0, c3 = obl ? e(3) : 0.0;
    const int nrow = internaldata::ndof_elem;
    for (int i = 1; i <= nrow; ++i) {
        const double a1 = A(i, 1), a2 = A(i, 2), a3 = A(i, 3);
        out(i, 1) = a1 * c1 + a2 * c2 + a3 * c3;
        out(i, 2) = a3 * x2 - a2 * x3;
        out(i, 3) = a1 * x3;
        out(i, 4) = -a1 * x2;
    }
}

void engp(int oblique_flag, Vec<const double> e, Mat<const double> dN, Mat<const double> A, double q,
          Mat<double> out) {
    out.fill(0.0);
    gauss::Slots sl;
    sl.load();
    const bool obl = oblique_flag == 1;
    const int nrow = internaldata::ndof_elem;
    for (int m = 0; m < sl.n; ++m) {
        const int s = sl.k[m] + 1;
        const double a = dN(s, 1), b = dN(s, 2);
        const double t = oblique_t(obl, q, e(2), e(3), a, b);
        for (int i = 1; i <= nrow; ++i) {
            // Forms A Gamma_h(q), picking the columns of A where the node block has entries.
            // Column 5 serves both w2 and w3, since that strain row mixes their derivatives. If A
            // comes from gamahstdgp, the result is Gamma_h^T D Gamma_h.
            out(i, 3 * m + 1) = A(i, 2) * a + A(i, 3) * b + t * A(i, 1);
            out(i, 3 * m + 2) = A(i, 4) * a + A(i, 5) * b + t * A(i, 2);
            out(i, 3 * m + 3) = A(i, 5) * a + A(i, 6) * b + t * A(i, 3);
        }
    }
}

void gamahstdgp(int oblique_flag, Vec<const double> e, Mat<const double> dN, Mat<const double> D,
                double q, Mat<double> out) {
    out.fill(0.0);
    gauss::Slots sl;
    sl.load();
    const bool obl = oblique_flag == 1;
    for (int m = 0; m < sl.n; ++m) {
        const int s = sl.k[m] + 1;
        const double a = dN(s, 1), b = dN(s, 2);
        const double t = oblique_t(obl, q, e(2), e(3), a, b);
        for (int j = 1; j <= 6; ++j) {
            out(3 * m + 1, j) = a * D(2, j) + b * D(3, j) + t * D(1, j);
            out(3 * m + 2, j) = a * D(4, j) + b * D(5, j) + t * D(2, j);
            out(3 * m + 3, j) = a * D(5, j) + b * D(6, j) + t * D(3, j);
        }
    }
}

// The inertia of a point at (0, x2, x3) that moves with velocity v + omega x r, with v in rows 1
// to 3 and omega in rows 4 to 6. For rho = 1, x2 = 2 and x3 = 3, the diagonal ends in 13, 9, 4 and
// the (5, 6) entry is -6. The density is read from internaldata, so it must be that of the current
// material, and no area weight is applied.
void massmatrixgp(double x2, double x3, Mat<double> M) {
    M.fill(0.0);
    const double rho = internaldata::rho;
    M(1, 1) = rho;
    M(2, 2) = rho;
    M(3, 3) = rho;
    M(1, 5) = rho * x3;
    M(5, 1) = rho * x3;
    M(1, 6) = -rho * x2;
    M(6, 1) = -rho * x2;
    M(2, 4) = -rho * x3;
    M(4, 2) = -rho * x3;
    M(3, 4) = rho * x2;
    M(4, 3) = rho * x2;
    M(4, 4) = rho * (x2 * x2 + x3 * x3);
    M(5, 5) = rho * (x3 * x3);
    M(5, 6) = -rho * (x2 * x3);
    M(6, 5) = -rho * (x2 * x3);
    M(6, 6) = rho * (x2 * x2);
}

void dcgp(int oblique_flag, Vec<const double> e, Mat<const double> dN, Vec<const double> shape_n,
          Mat<double> out) {
    out.fill(0.0);
    gauss::Slots sl;
    sl.load();
    const bool obl = oblique_flag == 1;
    for (int m = 0; m < sl.n; ++m) {
        const int s = sl.k[m] + 1;
        const double n = shape_n(s), a = dN(s, 1), b = dN(s, 2);
        out(3 * m + 1, 1) = n;
        out(3 * m + 2, 2) = n;
        out(3 * m + 3, 3) = n;
        if (obl) {
            // With e = (1, 0, 0) these three entries become (0, b, -a), the same as the plain
            // branch below.
            out(3 * m + 1, 4) = e(3) * a - e(2) * b;
            out(3 * m + 2, 4) = e(1) * b;
            out(3 * m + 3, 4) = -e(1) * a;
        } else {
            out(3 * m + 2, 4) = b;
            out(3 * m + 3, 4) = -a;
        }
    }
}

// ---------------------------------------------------------------------------
// Classical element matrices

namespace {
// One object serves successive calls of elemmat, and the pointer elemmat holds during its loop
// comes from its get.
kernel::KeptPatterns kept_classical;
}  // namespace


// Integrates the classical matrices of one element over its Gauss points. The matrices, area,
// centroid sums and thermal vectors are added to and not cleared here, so the caller decides where
// each sum starts. A refused Jacobian or metric factor ends the call early; the refused point adds
// nothing, but earlier points remain, so a failed call leaves partial sums behind. The material
// data, the density and the totals psitdcval1 and psitdcval2 are globals in internaldata.
void elemmat(int ielem, int /*curve_flag*/, int oblique_flag, Vec<const double> oblique,
             Vec<const double> curvature, Mat<const double> elem_angle, Mat<double> en,
             Mat<double> dhe_el, Mat<double> dee_el, Mat<double> mass_el, double& area_el,
             Vec<double> centroid_el, Mat<double> dc_el, int thermal_flag, Vec<double> alphah_el,
             Vec<double> alphae_el, xs::Text errmsg) {
    using namespace internaldata;
    // point and weight live on the stack; no allocation can fail.
    errmsg.blank();

    const bool obl = oblique_flag == 1;
    const bool thermal = thermal_flag == 3;
    const double e1 = oblique(1), e2 = oblique(2), e3 = oblique(3);
    const double k2 = curvature(2), k3 = curvature(3);
    // e1 is a divisor whatever the flag says, so it must be nonzero. The integrals for dee_el also
    // use the direction as passed, so a section that is not oblique needs (1, 0, 0) to agree with
    // c1 to c3 below.
    const double q = 1.0 / e1;
    // First column of Gamma_eps (the flag-dependent one of dhe_el).
    const double c1 = obl ? e1 : 1.0, c2 = obl ? e2 : 0.0, c3 = obl ? e3 : 0.0;

    gauss::Slots sl;
    sl.load();
    [[maybe_unused]] const int nd = sl.ndof();
    XS_BOUNDS(en.extent(1) >= nd && en.extent(2) >= nd);
    XS_BOUNDS(dhe_el.extent(1) >= nd && dhe_el.extent(2) >= 4);
    XS_BOUNDS(dc_el.extent(1) >= nd && dc_el.extent(2) >= 4);
    XS_BOUNDS(dee_el.extent(1) >= 4 && dee_el.extent(2) >= 4);
    XS_BOUNDS(mass_el.extent(1) >= 6 && mass_el.extent(2) >= 6);
    XS_BOUNDS(centroid_el.extent(1) >= 3);
    // The thermal vectors are checked and written only when the flag is 3; otherwise they are not
    // touched.
    XS_BOUNDS(!thermal || (alphah_el.extent(1) >= nd && alphae_el.extent(1) >= 4));

    gauss::Rule rule;
    rule.load();
    // elem_angle is read only when in_flag is nonzero.
    const double alpha = in_flag != 0 ? elem_angle(ielem, 1) : 0.0;

    const kernel::Out En(en), Dhe(dhe_el), Dc(dc_el);
    gauss::Point pt;
    // en and dhe_el go through the sums of their node scalars (see
    // kernel::Patterns); a material that turns over the element gets its
    // contraction at every point.
    const bool varying = in_flag != 0;
    const double no_k[3] = {0.0, 0.0, 0.0};
    const kernel::Patterns* pat = nullptr;
    using kernel::pat_a, kernel::pat_b;
    // Gamma_h(q) is a times one constant pattern plus b times another. Its square with the
    // material therefore needs only the sums of a a, a b and b b over node pairs, and the material
    // enters once per flush instead of once per point.
    kernel::PairSum aa, ab, bb;  // weight e1 dA
    kernel::NodeSum as, bs;      // weight dA
    const auto clear = [&] {
        for (kernel::PairSum* S : {&aa, &ab, &bb}) S->clear();
        as.clear(sl.n);
        bs.clear(sl.n);
    };
    const auto flush = [&] {
        aa.finish(sl.n, true);
        ab.finish(sl.n);
        bb.finish(sl.n, true);
        // Opening the square gives four terms from three sums: ab serves both mixed terms, the
        // second time with the node pair swapped.
        kernel::add_terms(En, sl.n, *pat,
                          {kernel::SquareTerm{&aa, pat_a, pat_a}, kernel::SquareTerm{&ab, pat_a, pat_b},
                           kernel::SquareTerm{&ab, pat_b, pat_a, 1.0, true}, kernel::SquareTerm{&bb, pat_b, pat_b}},
                          true);
        kernel::add_terms(Dhe, sl.n, *pat, {kernel::StrainTerm{&as, pat_a}, kernel::StrainTerm{&bs, pat_b}});
        // Without this clear, a varying material, which is flushed after each point, would add the
        // earlier points again with the wrong pattern.
        clear();
    };
    clear();
    // ig is the number of points already added. At zero, pat is still null and there is nothing to
    // write; with a varying material, each point has already been flushed. A refusal at ig = 2
    // thus still writes points 0 and 1.
    const auto flush_kept = [&](int ig) {
        if (ig > 0 && !varying) flush();
    };

    for (int ig = 0; ig < rule.n; ++ig) {
        // begin supplies det_jac, which is tested before finish runs and before any sum changes.
        // The coordinates and dA are read only after finish.
        pt.begin(rule, ig, alpha, thermal);
        // The points before a refused one stay added.
        if (gauss::jacobian_refused(pt.det_jac, ielem, errmsg)) return flush_kept(ig);
        pt.finish(rule, ig, sl);
        const double x2 = pt.x2, x3 = pt.x3, dA = pt.dA;
        // The metric factor g at this point, a divisor further down, so it is tested before
        // anything is added. With e1 = 1, k2 = 0.1, k3 = 0 and x3 = 2 it is 1.2.
        const double gm = e1 + (k2 * x3 - k3 * x2);
        if (kernel::metric_factor_refused(gm, ielem, errmsg)) return flush_kept(ig);
        const double* dd = d.v;  // d(i,j) = dd[i-1 + 6(j-1)]

        // A constant material needs its pattern only once, at the first point. The first two
        // arguments split the oblique term t into its factors of a and b: for e = (0.8, 0.6, 0), q
        // is 1.25 and t = -0.75 a.
        if (varying || ig == 0)
            pat = &kept_classical.get(obl ? -q * e2 : 0.0, obl ? -q * e3 : 0.0, no_k, c1, c2, c3, dd, 2);
        // en += e1 Gamma_h(q)^T d Gamma_h(q) dA, dhe_el += Gamma_h(q)^T d Gamma_eps dA
        aa.add(sl.n, pt.a, pt.a, e1 * dA);
        ab.add(sl.n, pt.a, pt.b, e1 * dA);
        bb.add(sl.n, pt.b, pt.b, e1 * dA);
        as.add(sl.n, pt.a, dA, x2, x3);
        bs.add(sl.n, pt.b, dA, x2, x3);
        // The next point replaces pat, so the sums must be written out while it still matches
        // them.
        if (varying) flush();

        // dee_el += Gamma_eps(e)^T d Gamma_eps(e) dA / g
        {
            const double G[3][4] = {{e1, 0.0, x3, -x2}, {e2, -x3, 0.0, 0.0}, {e3, x2, 0.0, 0.0}};
            double B[3][4];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    B[r][c] = dd[r] * G[0][c] + dd[r + 6] * G[1][c] + dd[r + 12] * G[2][c];
            const double w = dA / gm;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    dee_el(i + 1, j + 1) += (G[0][i] * B[0][j] + G[1][i] * B[1][j] + G[2][i] * B[2][j]) * w;
        }

        // mass_el += M6 g dA
        {
            // The same pattern as massmatrixgp, with the weight g dA taken into the density
            // factor.
            const double w = rho * gm * dA;
            mass_el(1, 1) += w;
            mass_el(2, 2) += w;
            mass_el(3, 3) += w;
            mass_el(1, 5) += w * x3;
            mass_el(5, 1) += w * x3;
            mass_el(1, 6) += -w * x2;
            mass_el(6, 1) += -w * x2;
            mass_el(2, 4) += -w * x3;
            mass_el(4, 2) += -w * x3;
            mass_el(3, 4) += w * x2;
            mass_el(4, 3) += w * x2;
            mass_el(4, 4) += w * (x2 * x2 + x3 * x3);
            mass_el(5, 5) += w * (x3 * x3);
            mass_el(5, 6) += -w * (x2 * x3);
            mass_el(6, 5) += -w * (x2 * x3);
            mass_el(6, 6) += w * (x2 * x2);
        }

        area_el += dA;
        // These are the area and first moments, not yet a centroid. Points with dA = 0.5 at x2 = 1
        // and x2 = 3 give 1 and 4 * 0.5 = 2, so dividing the second by the first gives x2 = 2.
        centroid_el(1) += dA;
        centroid_el(2) += x2 * dA;
        centroid_el(3) += x3 * dA;

        // dc_el += C_e dA
        {
            double* d1 = Dc.col(0);
            double* d2 = Dc.col(1);
            double* d3 = Dc.col(2);
            double* d4 = Dc.col(3);
            const xs::idx s = Dc.s1;
            for (int m = 0; m < sl.n; ++m) {
                const double n = pt.N[m], a = pt.a[m], b = pt.b[m];
                // Offsets count in steps of the row stride: with s = 1 and m = 2 they are 6, 7 and
                // 8, the rows 7 to 9 of dc_el.
                const xs::idx i0 = 3 * m * s, i1 = i0 + s, i2 = i1 + s;
                d1[i0] += n * dA;
                d2[i1] += n * dA;
                d3[i2] += n * dA;
                if (obl) {
                    d4[i0] += (e3 * a - e2 * b) * dA;
                    d4[i1] += (e1 * b) * dA;
                    d4[i2] += (-e1 * a) * dA;
                } else {
                    d4[i1] += b * dA;
                    d4[i2] += -a * dA;
                }
            }
        }

        if (obl) {
            // Both totals are only added to here, and only for oblique sections, so they must be
            // reset before a new section is summed.
            psitdcval1 += (x3 * e2 - x2 * e3) / e1 * dA;
            psitdcval2 += -(e2 * e2 + e3 * e3) / e1 * dA;
        }

        if (thermal) {
            const double T = pt.temperature();
            const double* ct = cteg.v;
            // alphah_el += g T Gamma_h(1/g)^T cteg dA
            const double qg = 1.0 / gm;
            const double w = gm * T * dA;
            for (int m = 0; m < sl.n; ++m) {
                const double a = pt.a[m], b = pt.b[m];
                const double tg = oblique_t(obl, qg, e2, e3, a, b);
                alphah_el(3 * m + 1) += w * (a * ct[1] + b * ct[2] + tg * ct[0]);
                alphah_el(3 * m + 2) += w * (a * ct[3] + b * ct[4] + tg * ct[1]);
                alphah_el(3 * m + 3) += w * (a * ct[4] + b * ct[5] + tg * ct[2]);
            }
            // alphae_el += T Gamma_eps(e)^T cteg dA
            const double wt = T * dA;
            // The same formula as alphaegp with cteg as the vector; this weight has no metric
            // factor.
            alphae_el(1) += wt * (e1 * ct[0] + e2 * ct[1] + e3 * ct[2]);
            alphae_el(2) += wt * (x2 * ct[2] - x3 * ct[1]);
            alphae_el(3) += wt * (x3 * ct[0]);
            alphae_el(4) += wt * (-x2 * ct[0]);
        }
    }
    // The loop ended without a refusal, so the sums of a constant material over all points are
    // written here, in one step.
    flush_kept(rule.n);
}

}  // namespace elementlib
