// Module preprocessmodule: analysis set-up, mesh preprocessing with the
// renumbering file, and loading of one element's data.
#pragma once

#include <cmath>
#include <string_view>

#include "array.hpp"
#include "text.hpp"

namespace preprocessmodule {

using xs::Mat;
using xs::Vec;

// The 8-byte real nearest to pi/180, by which every angle is converted.
inline constexpr double deg_to_rad = 0.017453292519943295;
// 540 degrees after that conversion: in column 3 of the element angles it
// marks the single-angle form.
inline constexpr double marker_540 = 9.42477796076938;
inline bool single_angle_marker(double radians) {
    return std::fabs(radians - marker_540) < 1.0e-15;
}

void preprocessanalysisdata(int layer_flag, Vec<double> layer_angle, int oblique_flag,
                            Vec<const double> curvature, Vec<double> oblique, int nnode, int nmate,
                            Mat<const double> coord, Mat<double> elem_angle,
                            Vec<const int> mat_type, Mat<const double> mat_prop, int thermal_flag,
                            Mat<const double> cte, xs::Text errmsg);

// The refusals of preprocessanalysisdata, made without changing anything:
// the oblique parameters, then each material's constants. True (with the
// message) when it would refuse.
bool checksetupinput(int oblique_flag, Vec<const double> oblique, int nmate,
                     Vec<const int> mat_type, Mat<const double> mat_prop, xs::Text errmsg);

// Frees what the set-up and the renumbering keep for the later stages: the
// profile, the numbering and the material and dof tables.
void releasesetup();

// reuse == nullptr: renumber and write the file; otherwise read it back.
void preprocess(std::string_view file_name, int nnode, int nelem, Mat<int> element,
                Mat<double> coord, int thermal_flag, Vec<double> temperature, xs::Text errmsg,
                const int* reuse = nullptr);

void extractelementdata(int layer_flag, Vec<const int> layer_material, Vec<const double> layer_angle,
                        int oblique_flag, int ielem, Mat<const int> element, Vec<const int> elem_id,
                        Mat<const double> coord, Vec<const int> mat_type, Mat<const double> elem_angle,
                        int thermal_flag, Vec<const double> temperature, Vec<const double> density,
                        Vec<const double> mat_damping, Vec<const double> layer_damping);

}  // namespace preprocessmodule
