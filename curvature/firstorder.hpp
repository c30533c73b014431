// First-order correction of the generalized Timoshenko model for the
// initial twist and curvatures of the beam.
#pragma once

#include "array.hpp"

namespace utility {

// Reads internaldata::bs, cs and ds besides its arguments; writes every
// entry of the six outputs.
void firstorder(xs::Vec<const double> curvature, xs::Mat<const double> Aee_k,
                xs::Mat<const double> Gs, xs::Mat<const double> shear_coupling,
                xs::Mat<const double> Ginv, xs::Mat<const double> Aee_inv,
                xs::Mat<const double> q_shear, xs::Fixed<double, 4, 4>& corr_x1,
                xs::Fixed<double, 2, 2>& corr_g1, xs::Fixed<double, 4, 2>& corr_f1,
                xs::Fixed<double, 4, 4>& corr_x2, xs::Fixed<double, 2, 2>& corr_g2,
                xs::Fixed<double, 4, 2>& corr_f2);

}  // namespace utility
