// The Vlasov model: the section about its shear centre, re-solved when the
// shear centre lies away from the origin, and the 5x5 stiffness with the
// restrained-warping terms of the twist.
#include <cmath>

#include "GlobalDataFun.hpp"
#include "TavoCalc.hpp"
#include "TavoInternalData.hpp"
#include "fem.hpp"
#include "util.hpp"

namespace utility {

namespace {

namespace id = internaldata;

// [[A, b], [b^T, c]] with b = column 2 of B.
void write_5x5(Mat<const double> A, const xs::Fixed<double, 4, 4>& B, double c, Mat<double> out) {
    // Column 2 of B becomes both the fifth row and the fifth column: B(3,2) lands in out(3,5) and
    // out(5,3). The border is therefore symmetric by construction, while the 4x4 block is copied
    // as it stands.
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) out(i, j) = A(i, j);
    for (int i = 1; i <= 4; ++i) out(i, 5) = out(5, i) = B(i, 2);
    out(5, 5) = c;
}

}  // namespace

// One coordinate beyond the threshold is enough, and the comparison is strict: (0, 2e-11) shifts,
// (1e-11, 0) does not.
bool shearcentreshift(double x2, double x3) {
    // NaN is not greater, so it never shifts.
    return std::fabs(x2) > 1.0e-11 || std::fabs(x3) > 1.0e-11;
}

// With no shift, the 5x5 matrix is built directly from Aee_k and the id:: matrices the caller's
// earlier solution left behind. With a shift, the whole chain from assembly to abcdmatrices runs
// again first, overwriting the caller's section results. An error returns at once, before
// stiff_val is written.
void vlasovmodel(int layer_flag, Vec<const int> layer_material, Vec<const double> layer_angle,
                 int timoshenko_flag, int curve_flag, int oblique_flag, int vlasov_flag,
                 int trapeze_flag, Vec<const double> curvature, Vec<const double> oblique,
                 int nnode, int nelem, Mat<double> coord, Mat<const int> element,
                 Mat<const double> elem_angle, Vec<const int> elem_id,
                 Mat<const double> /*mat_prop*/, Vec<const int> mat_type,
                 Vec<const double> density, Vec<const double> mat_damping,
                 Vec<const double> layer_damping, Mat<double> mass_matrix, double& area,
                 double& mass_center_x2, double& mass_center_x3, Mat<double> mass_matrix_mc,
                 double& principal_inertia_1, double& principal_inertia_2, double& inertia_angle,
                 double& centroid_x2, double& centroid_x3, Mat<double> V0, Mat<double> Aee,
                 Mat<double> flex_classical, Mat<double> Aee_damp, double& tension_center_x2,
                 double& tension_center_x3, Mat<double> V1, Mat<double> Aee_k,
                 Mat<double> flex_curved, double& tension_center_k_x2,
                 double& tension_center_k_x3, Mat<double> V1S, double shear_center_x2,
                 double shear_center_x3, Mat<double> stiff_val, Mat<double> flex_vlasov,
                 Mat<double> stiff_val_damp, Mat<double> trapeze_1, Mat<double> trapeze_2,
                 Mat<double> trapeze_3, Mat<double> trapeze_4, int thermal_flag,
                 Vec<const double> temperature, xs::Text errmsg) {
    // A re-solution allocates these again; nothing after the shear model
    // needs them, whether or not the section is re-solved.
    releaserefined();
    // id::bs and id::cs have to outlive both releases, since without a shift write_5x5 reads them
    // below.
    releaseclassical();

    if (shearcentreshift(shear_center_x2, shear_center_x3)) {
        // Moves the origin to the shear centre in the caller's own array, and coord stays moved on
        // return, even after an error. With the centre at (0.02, -0.01), a node at (0.05, 0.03)
        // goes to (0.03, 0.04).
        for (int i = 1; i <= nnode; ++i) {
            coord(i, 1) -= shear_center_x2;
            coord(i, 2) -= shear_center_x3;
        }
        // Translation leaves the connectivity alone, so id::nsize, id::skyline and id::diagonal
        // still describe the matrix and no renumbering is needed. Mass centre, centroid and the
        // other outputs now refer to the shear centre.
        assembleclassical(layer_flag, layer_material, layer_angle, curve_flag, oblique_flag,
                          curvature, oblique, nelem, element, coord, elem_id, elem_angle, mat_type,
                          density, mat_damping, layer_damping, mass_matrix, area, mass_center_x2,
                          mass_center_x3, mass_matrix_mc, principal_inertia_1, principal_inertia_2,
                          inertia_angle, centroid_x2, centroid_x3, thermal_flag, temperature,
                          errmsg);
        if (!errmsg.is_blank()) return;
        finiteelement::factorization(id::nsize, id::skyline, id::diagonal, id::e,
                                     id::constraint_dof.vec(), errmsg);
        if (!errmsg.is_blank()) return;
        // Depends on the nodal coordinates, so the kernel from before the move cannot be reused.
        kernelmatrix(nnode, oblique_flag, oblique, coord, curvature, id::centroid.vec(), errmsg);
        if (!errmsg.is_blank()) return;
        solvewarpingclassical(V0);
        constitutivemodelsclassical(V0, oblique_flag, Aee, flex_classical, Aee_damp,
                                    tension_center_x2, tension_center_x3, Aee_k, errmsg);
        if (!errmsg.is_blank()) return;
        // Takes the new V0 as input, so it has to follow the classical solve.
        assemblerefined(layer_flag, layer_material, layer_angle, timoshenko_flag, curve_flag,
                        oblique_flag, vlasov_flag, curvature, oblique, nelem, element, coord,
                        elem_id, elem_angle, mat_type, density, mat_damping, layer_damping, V0,
                        thermal_flag, temperature, errmsg);
        if (!errmsg.is_blank()) return;
        if (curve_flag == 1) {
            // The right-hand side of the first solution, so that the result
            // does not jump as the shear centre crosses the threshold.
            curvaturerhs(oblique_flag);
            solvewarping(id::dhe, V1);
            constitutivemodelscurved(oblique_flag, curve_flag, V0, Aee, V1, Aee_k, flex_curved,
                                     tension_center_k_x2, tension_center_k_x3, errmsg);
            if (!errmsg.is_blank()) return;
        }
        // V1S holds the right-hand side after this call, and the solve replaces it in place with
        // the warping.
        shearrhs(V1S);
        solvewarping(V1S);
        // Needs V0, Aee and V1S from the moved section, so it closes the chain. V1 is recomputed
        // above only when curve_flag is 1.
        abcdmatrices(curve_flag, oblique_flag, curvature, V0, Aee, V1, V1S);
        if (trapeze_flag == 1) {
            trapezeeffect(layer_flag, layer_material, layer_angle, oblique_flag, nelem, coord,
                          element, elem_id, elem_angle, mat_type, density, mat_damping,
                          layer_damping, V0, trapeze_1, trapeze_2, trapeze_3, trapeze_4,
                          thermal_flag, temperature, errmsg);
            if (!errmsg.is_blank()) return;
        }
    }

    // Rows and columns 1 to 4 come from Aee_k, not Aee, and entry (5,5) is id::cs(2,2).
    write_5x5(Aee_k, id::bs, id::cs(2, 2), stiff_val);
    finiteelement::invert(stiff_val, flex_vlasov, "stiff_val", errmsg);
    if (!errmsg.is_blank()) return;
    // The damping matrix has the same layout but is not inverted; with damping_flag zero
    // stiff_val_damp is left untouched.
    if (globaldatafun::damping_flag != 0) write_5x5(Aee_damp, id::bs_damp, id::cs_damp(2, 2), stiff_val_damp);
}

}  // namespace utility
