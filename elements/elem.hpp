// Module elementlib: Gauss-point operator products and element matrices.
#pragma once

#include "array.hpp"
#include "text.hpp"

namespace elementlib {

using xs::Mat;
using xs::Vec;

void alphaegp(Vec<const double> e, double x2, double x3, Vec<const double> v, double w, Vec<double> out);
void alphahgp(int oblique_flag, Vec<const double> e, Mat<const double> dN, Vec<const double> v,
              double q, double w, Vec<double> out);
void gamalstdgp(Vec<const double> shape_n, Mat<const double> Q, Mat<double> out);
void dhlgp(Vec<const double> shape_n, Mat<const double> A, Mat<double> out);
void gamarstdgp(Vec<const double> k, Vec<const double> shape_n, Mat<const double> dN,
                Mat<const double> Q, double x2, double x3, Mat<double> out);
void dhrgp(Vec<const double> k, Vec<const double> shape_n, Mat<const double> dN, Mat<const double> A,
           double x2, double x3, Mat<double> out);
void deegp(Vec<const double> e, double x2, double x3, Mat<const double> D, Mat<double> out);
void dhegp(int oblique_flag, Vec<const double> e, Mat<const double> A, double x2, double x3,
           Mat<double> out);
void engp(int oblique_flag, Vec<const double> e, Mat<const double> dN, Mat<const double> A, double q,
          Mat<double> out);
void gamahstdgp(int oblique_flag, Vec<const double> e, Mat<const double> dN, Mat<const double> D,
                double q, Mat<double> out);
void massmatrixgp(double x2, double x3, Mat<double> M);
void dcgp(int oblique_flag, Vec<const double> e, Mat<const double> dN, Vec<const double> shape_n,
          Mat<double> out);

void elemmat(int ielem, int curve_flag, int oblique_flag, Vec<const double> oblique,
             Vec<const double> curvature, Mat<const double> elem_angle, Mat<double> en,
             Mat<double> dhe_el, Mat<double> dee_el, Mat<double> mass_el, double& area_el,
             Vec<double> centroid_el, Mat<double> dc_el, int thermal_flag, Vec<double> alphah_el,
             Vec<double> alphae_el, xs::Text errmsg);

// Refined element matrices; adds into the outputs that the flags select
// (the others are neither read nor written and may be empty views).
void elemmatrefined(int ielem, int timoshenko_flag, int curve_flag, int oblique_flag, int vlasov_flag,
                    Vec<const double> oblique, Vec<const double> curvature,
                    Mat<const double> elem_angle, Mat<double> dre_el, Mat<double> dhr_el,
                    Mat<double> drr_el, Mat<double> dle_el, Mat<double> dhl_el, Mat<double> dll_el,
                    Mat<double> drl_el, xs::Text errmsg, Mat<double> en1, Mat<double> en2,
                    Mat<double> dhe_el_1, Mat<double> dhe_el_2, Mat<double> dhr_el_2,
                    Mat<double> dre_el_2, Mat<double> dhl_el_2, Mat<double> dle_el_2);

// The refined pass's element terms, with W the element's rows (ndof x 4)
// of V0 and the matrices those of elemmatrefined: the strain blocks dre,
// dle, dhe1, dhe2, dre2 and dle2 (dre_el ... dle_el_2), the rows
//   dhr += (dhr + dhr^T) W,  en1 += (en1 + en1^T) W / 2,
//   dhl += dhl W,            dhlt += dhl^T W,
// and the energies W^T X W of dll, drr, drl, dhl_2, en2 and dhr_2, summed
// at the Gauss points without the square matrices being formed. The blocks
// and rows are added into, and those that the flags leave out are not
// touched (their views may be empty); the energies are set, to zero where
// the flags leave them out.
struct FirstOrderRows {
    Mat<const double> W;
    Mat<double> dre, dle, dhe1, dhe2, dre2, dle2;
    Mat<double> dhr, en1, dhl, dhlt;
    xs::Fixed<double, 4, 4> dll, drr, drl, dhl2, en2, dhr2;
};
void elemrefinedfirst(int ielem, int timoshenko_flag, int curve_flag, int oblique_flag,
                      int vlasov_flag, Vec<const double> oblique, Vec<const double> curvature,
                      Mat<const double> elem_angle, FirstOrderRows& rows, xs::Text errmsg);

// The second-order pass's element rows, with V0, V1 and V1S the element's
// rows W0, W1 and WS (ndof x 4) of the fields and the matrices those of
// elemmatrefined:
//   d2t += (dhl - dhl^T) V1S - dll V0
//   d0c += A V1 + drr V0 + dre_el_2,   A = dhr + dhr^T + en1
//   d1c += (dhl - dhl^T) V1 + A V1S + (drl - drl^T) V0 - dle_el_2
//   d0l += A2 V0 + dhe_el_2,           A2 = dhr_2 + dhr_2^T + en2
//   d1l += (dhl_2 - dhl_2^T) V0
// summed at the Gauss points without the matrices being formed. The shear
// terms are always taken; W1, d0c and d1c are read with curve_flag only,
// d0l and d1l with oblique_flag too.
struct SecondOrderRows {
    Mat<const double> W0, W1, WS;
    Mat<double> d2t, d0c, d1c, d0l, d1l;
};
void elemrefinedsecond(int ielem, int curve_flag, int oblique_flag, Vec<const double> oblique,
                       Vec<const double> curvature, Mat<const double> elem_angle,
                       const SecondOrderRows& rows, xs::Text errmsg);

// Trapeze element matrices: adds the terms of beam strain m into
// trapeze_el_m. oblique_flag is not read.
void elemmattrapeze(int ielem, int oblique_flag, Mat<const double> elem_angle,
                    Mat<const double> loc_warp, Mat<double> trapeze_el_1, Mat<double> trapeze_el_2,
                    Mat<double> trapeze_el_3, Mat<double> trapeze_el_4, xs::Text errmsg);
// out (3 x 4, plain): the in-plane Green strain rows of gradient a (2 x 3)
// with each of the four gradients of b (2 x 3 x 4).
void gammaww(Mat<const double> a, xs::View<const double, 3> b, double* out);
// The warping (3 x m) and its x2/x3 derivatives (2 x 3 x m) at a point from
// the element rows of V; m is the last extent of out.
void swarp(Vec<const double> shape_n, Mat<const double> V, Mat<double> out);
void swarpder(Mat<const double> dN, Mat<const double> V, xs::View<double, 3> out);

}  // namespace elementlib
