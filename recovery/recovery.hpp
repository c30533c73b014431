// Module recoverylib: the beam strain measures from the sectional loads, the
// Gauss-point strain operators, and the three-dimensional displacements,
// strains and stresses of the section.
#pragma once

#include <string_view>

#include "array.hpp"
#include "text.hpp"

namespace recoverylib {

using xs::Mat;
using xs::Vec;

// Strain measures s0..s3 (extension, twist, two bendings) from the loads and
// the distributed loads; for the Vlasov model nothing changes. Cannot fail.
void recoverypreprocessing(int recover_flag, int timoshenko_flag, int curve_flag, int oblique_flag,
                           int vlasov_flag, Vec<const double> curvature,
                           Vec<const double> beam_disp, Mat<double> rotation, Vec<double> strain,
                           Vec<double> strain_d1, Vec<double> strain_d2, Vec<double> strain_d3,
                           Vec<const double> load, Vec<const double> load_dist,
                           Vec<const double> load_dist_d1, Vec<const double> load_dist_d2,
                           Vec<const double> load_dist_d3, Mat<const double> flex_classical,
                           Mat<const double> flex_timoshenko, int thermal_flag,
                           Vec<const double> thermal_strain);

// For the Timoshenko model, once the derivatives s1, s2, s3 are formed:
// the strain measures s0 for which the recovered stresses carry F1, M1, M2,
// M3 (their conjugate resultants), s0 = flex ((F1, M1, M2, M3) - r), r
// those of the field with s0 = 0, heat included. Its element pass fails as
// strainstressrecovery does.
void loadcarryingstrain(int layer_flag, Vec<const int> layer_material,
                        Vec<const double> layer_angle, int curve_flag, int oblique_flag,
                        Vec<const double> curvature, Vec<const double> oblique, int nelem,
                        Mat<const double> coord, Mat<const int> element, Vec<const int> elem_id,
                        Mat<const double> elem_angle, Vec<const int> mat_type,
                        Vec<const double> density, Vec<const double> mat_damping,
                        Vec<const double> layer_damping, Mat<const double> V0,
                        Mat<const double> V1, Mat<const double> V1S, Mat<const double> V20,
                        Mat<const double> V21, Mat<const double> V22, Vec<const double> load,
                        Mat<const double> flex_classical, Vec<double> strain,
                        Vec<const double> strain_d1, Vec<const double> strain_d2,
                        Vec<const double> strain_d3, int thermal_flag,
                        Vec<const double> temperature, Vec<const double> VT, xs::Text errmsg);

// R(v) of the equilibrium relation F' = R F - f, v = (a, b).
void recovmatrix(Vec<const double> v, Mat<double> R);

// Strain operators at one Gauss point of the current element (rows in
// tensor6 order; one column per element dof, or per beam strain for gamae).
void gamah(int oblique_flag, Vec<const double> oblique, Mat<const double> dN, Mat<double> out,
           double q);
void gamae(int curve_flag, int oblique_flag, Vec<const double> oblique, double x2, double x3,
           Mat<double> out, double q);
void gamal(int curve_flag, int oblique_flag, Vec<const double> shape_n, Mat<double> out, double q);
void gamar(Vec<const double> curvature, double x2, double x3, Mat<const double> dN,
           Vec<const double> shape_n, Mat<double> out, double q);

// Nodal displacements, then the element pass. Warping arrays of flags that
// are off are empty.
void recovery3d(int layer_flag, Vec<const int> layer_material, Vec<const double> layer_angle,
                int timoshenko_flag, int curve_flag, int oblique_flag, int vlasov_flag,
                Vec<const double> curvature, Vec<const double> oblique, int nnode, int nelem,
                Mat<const double> coord, Mat<const int> element, Vec<const int> elem_id,
                Mat<const double> elem_angle, Vec<const int> mat_type, Vec<const double> density,
                Vec<const double> mat_damping, Vec<const double> layer_damping,
                Mat<const double> V0, Mat<const double> V1, Mat<const double> V1S,
                Mat<const double> V20, Mat<const double> V21, Mat<const double> V22,
                Vec<const double> beam_disp, Mat<const double> rotation, Vec<const double> strain,
                Vec<const double> strain_d1, Vec<const double> strain_d2,
                Vec<const double> strain_d3, Mat<double> node_disp, int& ngp_out, int& nnod_out,
                Mat<double> gp_result, Vec<int> nod_id, Mat<double> nod_result,
                Mat<double> elem_result, int thermal_flag, Vec<const double> temperature,
                Vec<const double> VT, xs::Text errmsg, std::string_view input_name);

// Strains and stresses of the current element (loaded, dofs listed): rows
// appended to gp_result and nod_result/nod_id, its averages in elem_result.
void strainstressrecovery(int layer_flag, Vec<const int> layer_material, int ielem,
                          int timoshenko_flag, int curve_flag, int oblique_flag, int vlasov_flag,
                          Vec<const double> curvature, Vec<const double> oblique,
                          Mat<const double> coord, Vec<const int> elem_id,
                          Mat<const double> elem_angle, Vec<const int> mat_type,
                          Mat<const double> V0, Mat<const double> V1, Mat<const double> V1S,
                          Mat<const double> V20, Mat<const double> V21, Mat<const double> V22,
                          Vec<const double> strain, Vec<const double> strain_d1,
                          Vec<const double> strain_d2, Vec<const double> strain_d3, int& ngp_out,
                          int& nnod_out, Mat<double> gp_result, Vec<int> nod_id,
                          Mat<double> nod_result, Mat<double> elem_result, int thermal_flag,
                          Vec<const double> VT, Vec<const int> old_num, xs::Text errmsg);

}  // namespace recoverylib
