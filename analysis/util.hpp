// Module utility: the assembly passes and the constitutive models of the
// sectional analysis.
#pragma once

#include <string_view>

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

// Second element pass, with V0 known: allocates and assembles the shared
// refined terms that the flags select (internaldata::dre ... dhltv0_damp)
// and their 4x4 sums. Frees its arrays only when it fails.
void assemblerefined(int layer_flag, Vec<const int> layer_material, Vec<const double> layer_angle,
                     int timoshenko_flag, int curve_flag, int oblique_flag, int vlasov_flag,
                     Vec<const double> curvature, Vec<const double> oblique, int nelem,
                     Mat<const int> element, Mat<const double> coord, Vec<const int> elem_id,
                     Mat<const double> elem_angle, Vec<const int> mat_type,
                     Vec<const double> density, Vec<const double> mat_damping,
                     Vec<const double> layer_damping, Mat<const double> V0, int thermal_flag,
                     Vec<const double> temperature, xs::Text errmsg);

// Aee corrected for the initial twist and curvatures, its inverse and that
// inverse's tension centre. internaldata::dhe holds the right-hand side of
// V1. The second integer is not read.
void constitutivemodelscurved(int oblique_flag, int curve_flag, Mat<const double> V0,
                              Mat<const double> Aee, Mat<const double> V1, Mat<double> Aee_k,
                              Mat<double> flex_curved, double& tension_center_k_x2,
                              double& tension_center_k_x3, xs::Text errmsg);

// Right-hand sides of the second-order warping fields: internaldata::d2t
// and, with curve_flag 1, d0c, d0l, d1c, d1l. Does nothing unless
// timoshenko_flag or vlasov_flag is 1.
void assemblerefinedarm(int layer_flag, Vec<const int> layer_material,
                        Vec<const double> layer_angle, int nsize, int timoshenko_flag,
                        int curve_flag, int oblique_flag, int vlasov_flag,
                        Vec<const double> curvature, Vec<const double> oblique, int nelem,
                        Mat<const int> element, Mat<const double> coord, Vec<const int> elem_id,
                        Mat<const double> elem_angle, Vec<const int> mat_type,
                        Vec<const double> density, Vec<const double> mat_damping,
                        Vec<const double> layer_damping, Mat<const double> V0,
                        Mat<const double> V1, Mat<const double> V1S, int thermal_flag,
                        Vec<const double> temperature, xs::Text errmsg);

// The second-order energy matrices internaldata::bs, cs, ds (and their
// damping counterparts). curvature and the stiffness are not read; V1 only
// with curve_flag 1.
void abcdmatrices(int curve_flag, int oblique_flag, Vec<const double> curvature,
                  Mat<const double> V0, Mat<const double> stiffness, Mat<const double> V1,
                  Mat<const double> V1S);

// The 6x6 Timoshenko stiffness from Aee_k and B, C (with the first-order
// curvature correction when curve_flag is 1), its inverse, the shear centre
// and, damping on, ST_damp. errmsg must be blank on entry.
void constitutivemodelstimoshenko(int curve_flag, int oblique_flag, Vec<const double> curvature,
                                  Mat<const double> V0, Mat<const double> Aee_k,
                                  Mat<const double> Aee_damp, Mat<const double> V1,
                                  Mat<const double> V1S, Mat<double> ST,
                                  Mat<double> flex_timoshenko, Mat<double> ST_damp,
                                  double& shear_center_x2, double& shear_center_x3,
                                  xs::Text errmsg);

// The four trapeze matrices T1 ... T4 (overwritten, returned symmetric)
// from the classical warping V0. On a failure they hold the sums of the
// elements before the failing one.
void trapezeeffect(int layer_flag, Vec<const int> layer_material, Vec<const double> layer_angle,
                   int oblique_flag, int nelem, Mat<const double> coord, Mat<const int> element,
                   Vec<const int> elem_id, Mat<const double> elem_angle, Vec<const int> mat_type,
                   Vec<const double> density, Vec<const double> mat_damping,
                   Vec<const double> layer_damping, Mat<const double> V0, Mat<double> T1,
                   Mat<double> T2, Mat<double> T3, Mat<double> T4, int thermal_flag,
                   Vec<const double> temperature, xs::Text errmsg);

// True when the shear centre lies far enough from the origin for the
// Vlasov model to re-solve the section about it.
bool shearcentreshift(double x2, double x3);

// The 5x5 Vlasov stiffness, its inverse and damping counterpart, after
// re-solving the section about the shear centre when that lies away from
// the origin (coord is then left shifted). errmsg must be blank on entry.
void vlasovmodel(int layer_flag, Vec<const int> layer_material, Vec<const double> layer_angle,
                 int timoshenko_flag, int curve_flag, int oblique_flag, int vlasov_flag,
                 int trapeze_flag, Vec<const double> curvature, Vec<const double> oblique,
                 int nnode, int nelem, Mat<double> coord, Mat<const int> element,
                 Mat<const double> elem_angle, Vec<const int> elem_id, Mat<const double> mat_prop,
                 Vec<const int> mat_type, Vec<const double> density,
                 Vec<const double> mat_damping, Vec<const double> layer_damping,
                 Mat<double> mass_matrix, double& area, double& mass_center_x2,
                 double& mass_center_x3, Mat<double> mass_matrix_mc, double& principal_inertia_1,
                 double& principal_inertia_2, double& inertia_angle, double& centroid_x2,
                 double& centroid_x3, Mat<double> V0, Mat<double> Aee, Mat<double> flex_classical,
                 Mat<double> Aee_damp, double& tension_center_x2, double& tension_center_x3,
                 Mat<double> V1, Mat<double> Aee_k, Mat<double> flex_curved,
                 double& tension_center_k_x2, double& tension_center_k_x3, Mat<double> V1S,
                 double shear_center_x2, double shear_center_x3, Mat<double> stiff_val,
                 Mat<double> flex_vlasov, Mat<double> stiff_val_damp, Mat<double> trapeze_1,
                 Mat<double> trapeze_2, Mat<double> trapeze_3, Mat<double> trapeze_4,
                 int thermal_flag, Vec<const double> temperature, xs::Text errmsg);

// True (with the message) when the stiffness K is not positive definite,
// judged on K scaled to a unit diagonal so that no unit or modulus changes
// the verdict. K is exactly symmetric: only its lower triangle is read. With
// curve_flag 1 the message puts the blame on the curvature.
bool indefinitestiffness(Mat<const double> K, std::string_view name, int curve_flag,
                         xs::Text errmsg);

// Release, each when allocated: the shared arrays of the refined pass
// (dre ... dhltv0_damp), the second-order right-hand sides (d2t, d0c, d0l,
// d1c, d1l), and those of the classical pass and kernel (e, dhe, dc,
// dhe_damp, alphah, psi_cl).
void releaserefined();
void releasesecondorder();
void releaseclassical();

// Solve a warping field with the factors and kernel of the current call:
// from rhs into sol (rhs may be sol itself), from the field's own array
// holding its right-hand side, V0 from the classical right-hand side
// internaldata::dhe, and VT from the thermal one internaldata::alphah.
void solvewarping(Mat<const double> rhs, Mat<double> sol);
void solvewarping(Mat<double> rhs_and_sol);
void solvewarpingclassical(Mat<double> V0);
void solvewarpingthermal(Vec<double> VT);

// internaldata::dhe := dhrv0 + dre + e1v0 (+ dhe_1 when oblique_flag is 1):
// the right-hand side of V1.
void curvaturerhs(int oblique_flag);

// out := dhlv0 - (dle + dhltv0): the right-hand side of V1S.
void shearrhs(Mat<double> out);

}  // namespace utility
