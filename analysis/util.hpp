// Module utility: the assembly passes and the constitutive models of the
// sectional analysis.
#pragma once

#include "array.hpp"
#include "text.hpp"

namespace utility {

using xs::Mat;
using xs::Vec;

// First element pass: allocates and assembles internaldata::e, dhe, dc (and
// dhe_damp, alphah under their flags) and derives the mass properties.
void assembleclassical(int layer_flag, Vec<const int> layer_material, Vec<const double> layer_angle,
                       int curve_flag, int oblique_flag, Vec<const double> curvature,
                       Vec<const double> oblique, int nelem, Mat<const int> element,
                       Mat<const double> coord, Vec<const int> elem_id,
                       Mat<const double> elem_angle, Vec<const int> mat_type,
                       Vec<const double> density, Vec<const double> mat_damping,
                       Vec<const double> layer_damping, Mat<double> mass_matrix, double& area,
                       double& mass_center_x2, double& mass_center_x3, Mat<double> mass_matrix_mc,
                       double& principal_inertia_1, double& principal_inertia_2,
                       double& inertia_angle, double& centroid_x2, double& centroid_x3,
                       int thermal_flag, Vec<const double> temperature, xs::Text errmsg);

// Rigid-body warping modes internaldata::psi_cl (allocated here) and the
// closed-form inverse internaldata::dctpsi.
void kernelmatrix(int nnode, int oblique_flag, Vec<const double> oblique, Mat<const double> coord,
                  Vec<const double> curvature, Vec<const double> centroid, xs::Text errmsg);

// Aee, its flexibility and tension centre, Aee_damp (damping on) and the
// copy Aee_k. The integer is not read.
void constitutivemodelsclassical(Mat<const double> V0, int oblique_flag, Mat<double> Aee,
                                 Mat<double> flex_classical, Mat<double> Aee_damp,
                                 double& tension_center_x2, double& tension_center_x3,
                                 Mat<double> Aee_k, xs::Text errmsg);

// Thermal stress resultants and strains. The integer is not read.
void constitutivemodelsthermal(int oblique_flag, Mat<const double> V0, Vec<const double> VT,
                               Mat<const double> flex_classical, Vec<double> thermal_resultants,
                               Vec<double> thermal_strain);

}  // namespace utility
