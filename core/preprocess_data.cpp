// Analysis set-up (angles, oblique vector, material tables, dof table) and
// the loading of one element's data into the shared element state.
#include <cmath>

#include "GlobalDataFun.hpp"
#include "TavoCalc.hpp"
#include "TavoInternalData.hpp"
#include "fem.hpp"
#include "preprocess.hpp"

namespace preprocessmodule {

namespace {

// Builds the tables shared by the whole analysis, then loads one element at a time from them into
// the shared element state. preprocessanalysisdata comes first: it converts the angles to radians,
// completes the oblique vector and fills material_matrix, cte_matrix, constr and nsize in
// internaldata. extractelementdata reads those tables with the mesh arrays and leaves the
// element's nodes, density, damping and rotated material behind, replacing the previous element's.
// checksetupinput makes the set-up's refusals ahead of time, on the same tests.
constexpr double tiny_angle = 1.0e-15;

void scale(Vec<double> v, double f) {
    for (xs::idx i = 1; i <= v.extent(1); ++i) v(i) *= f;
}

void scale(Mat<double> a, double f) {
    for (xs::idx j = 1; j <= a.extent(2); ++j)
        for (xs::idx i = 1; i <= a.extent(1); ++i) a(i, j) *= f;
}

// Shared by the failure exits, including those reached before the later tables were allocated.
void free_setup_tables() {
    using namespace internaldata;
    constr.deallocate();
    cte_matrix.deallocate();
    material_matrix.deallocate();
}

// A section tilted past the normal plane, or one whose x1 component is
// not positive (the metric factor would vanish or flip), is no oblique
// section; NaN fails the same way.
bool bad_oblique(Vec<const double> oblique) {
    const double s = oblique(1) * oblique(1) + oblique(2) * oblique(2);
    // The comparisons are negated on purpose: NaN makes both of them false and is refused, while a
    // plain s > 1.0 would let it pass. For example (0.6, 0.9) gives s = 1.17 and is refused, (0.6,
    // 0.5) gives 0.61 and passes.
    return !(s <= 1.0) || !(oblique(1) > 0.0);
}

}  // namespace

bool checksetupinput(int oblique_flag, Vec<const double> oblique, int nmate,
                     Vec<const int> mat_type, Mat<const double> mat_prop, xs::Text errmsg) {
    if (oblique_flag == 1 && bad_oblique(oblique)) {
        errmsg.assign("Please check your input oblique parameters");
        return true;
    }
    xs::Fixed<double, 6, 6> dmat;
    for (int i = 1; i <= nmate; ++i) {
        // The matrix is thrown away, only the message counts; errmsg must therefore be blank on
        // entry, or the first material is taken as refused.
        finiteelement::matprop(dmat.mat(), mat_type(i), mat_prop.row(i), errmsg);
        if (!errmsg.is_blank()) return true;
    }
    return false;
}

void preprocessanalysisdata(int layer_flag, Vec<double> layer_angle, int oblique_flag,
                            Vec<const double> /*curvature*/, Vec<double> oblique, int nnode, int nmate,
                            Mat<const double> /*coord*/, Mat<double> elem_angle,
                            Vec<const int> mat_type, Mat<const double> mat_prop, int thermal_flag,
                            Mat<const double> cte, xs::Text errmsg) {
    using namespace internaldata;
    namespace gd = globaldatafun;

    // Checked before any angle is scaled, so a refusal here leaves the host's arrays as they were.
    if (oblique_flag == 1) {
        if (bad_oblique(oblique)) {
            errmsg.assign("Please check your input oblique parameters");
            free_setup_tables();
            return;
        }
        // Completes a unit vector; bad_oblique has made sure that the root's argument is not
        // negative. (0.6, 0) gives 0.8.
        oblique(3) = std::sqrt(1.0 - (oblique(1) * oblique(1) + oblique(2) * oblique(2)));
    }

    // Converted in place, so a second call on the same arrays would scale them twice. A 540 in
    // column 3 becomes marker_540, which extractelementdata looks for later.
    scale(elem_angle, deg_to_rad);
    if (layer_flag == 1) scale(layer_angle, deg_to_rad);

    gd::allo_stat = material_matrix.allocate(nmate, 6, 6);
    if (gd::memoryerror("material_matrix", errmsg)) {
        free_setup_tables();
        return;
    }
    xs::Fixed<double, 6, 6> dmat;
    for (int i = 1; i <= nmate; ++i) {
        finiteelement::matprop(dmat.mat(), mat_type(i), mat_prop.row(i), errmsg);
        for (int c = 1; c <= 6; ++c)
            for (int r = 1; r <= 6; ++r) material_matrix(i, r, c) = dmat(r, c);
        if (!errmsg.is_blank()) {
            free_setup_tables();
            return;
        }
    }

    if (thermal_flag == 3) {
        gd::allo_stat = cte_matrix.allocate(nmate, 6);
        if (gd::memoryerror("cte_matrix", errmsg)) {
            free_setup_tables();
            return;
        }
        xs::Fixed<double, 6> alpha;
        for (int i = 1; i <= nmate; ++i) {
            finiteelement::matpropt(alpha.vec(), mat_type(i), cte.row(i));
            for (int r = 1; r <= 6; ++r) {
                // Stiffness times expansion, so material_matrix must be filled by now. The product
                // turns like a stress vector, which is why extractelementdata applies R to it only
                // once.
                double sum = 0.0;
                for (int c = 1; c <= 6; ++c) sum += material_matrix(i, r, c) * alpha(c);
                cte_matrix(i, r) = sum;
            }
        }
    }

    gd::allo_stat = constr.allocate(nnode, 3);
    if (gd::memoryerror("constr", errmsg)) {
        free_setup_tables();
        return;
    }
    // Node i owns the consecutive dofs 3i-2 to 3i: node 4 gets 10, 11 and 12, and a mesh of 4
    // nodes has nsize = 12.
    for (int k = 1; k <= 3; ++k)
        for (int i = 1; i <= nnode; ++i) constr(i, k) = 3 * (i - 1) + k;
    nsize = nnode > 0 ? 3 * nnode : 0;
}

// Expects the angles in radians and the tables of preprocessanalysisdata; element, coord and
// temperature must share one node numbering.
void extractelementdata(int layer_flag, Vec<const int> layer_material, Vec<const double> layer_angle,
                        int /*oblique_flag*/, int ielem, Mat<const int> element, Vec<const int> elem_id,
                        Mat<const double> coord, Vec<const int> mat_type, Mat<const double> elem_angle,
                        int thermal_flag, Vec<const double> temperature, Vec<const double> density,
                        Vec<const double> mat_damping, Vec<const double> layer_damping) {
    using namespace internaldata;
    const bool thermal = thermal_flag == 3;
    const bool layered = layer_flag == 1;

    // Nothing of an earlier element or call reaches this one: the
    // Gauss-point sums run over all nine slots, a zero shape function times
    // a stale NaN included.
    node.fill(0);
    node_elem = 0;
    loc_coord.fill(0.0);
    loc_temp.fill(0.0);
    rho = 0.0;
    gei = 0.0;
    dmate.fill(0.0);
    ctemate.fill(0.0);
    dir_cos.fill(0.0);
    d.fill(0.0);
    cteg.fill(0.0);
    in_flag = 0;
    theta.fill(0.0);
    g.fill(0);
    ndof_elem = 0;

    for (int k = 1; k <= 9; ++k) node(k) = element(ielem, k);

    int layer = 0;
    int mat = 0;
    if (layered) {
        // In a layered section elem_id names a layer, and the layer names the material; otherwise
        // elem_id is the material itself.
        layer = elem_id(ielem);
        mat = layer_material(layer);
        rho = density(mat);
        // Layer and material damping add up. Without damping_flag the damping arrays are not read
        // and gei stays 0.
        if (globaldatafun::damping_flag != 0) gei = layer_damping(layer) + mat_damping(mat);
    } else {
        mat = elem_id(ielem);
        rho = density(mat);
        if (globaldatafun::damping_flag != 0) gei = mat_damping(mat);
    }

    for (int k = 1; k <= 9; ++k) {
        const int n = node(k);
        // Empty slots are skipped, not closed up: data stay at their slot k. With slot 4 empty,
        // slot 5 is still stored at 5, and node_elem counts only the filled slots.
        if (n == 0) continue;
        loc_coord(k, 1) = coord(n, 1);
        loc_coord(k, 2) = coord(n, 2);
        ++node_elem;
        if (thermal) loc_temp(k) = temperature(n);
    }

    for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= 6; ++r) dmate(r, c) = material_matrix(mat, r, c);
    if (thermal)
        for (int r = 1; r <= 6; ++r) ctemate(r) = cte_matrix(mat, r);

    for (int k = 1; k <= 3; ++k) dir_cos(k, k) = 1.0;
    in_flag = 0;
    // The unrotated values are the result for each early return below.
    d = dmate;
    cteg = ctemate;

    // An isotropic material looks the same in every frame.
    if (mat_type(mat) == 0) return;

    double alpha = 0.0;
    double beta = 0.0;
    // alpha comes from the layer's angle and beta from column 1 of the element's angles; the
    // single-angle form takes them from columns 1 and 2.
    if (layered) {
        alpha = layer_angle(layer);
        beta = elem_angle(ielem, 1);
    } else if (single_angle_marker(elem_angle(ielem, 3))) {
        alpha = elem_angle(ielem, 1);
        beta = elem_angle(ielem, 2);
    } else {
        // Layup angle given node by node: the element drivers rotate at each
        // Gauss point.
        in_flag = 1;
        // Slot k reads column k + 1, so this form needs 10 columns; d and cteg stay unrotated.
        for (int k = 1; k <= 9; ++k) theta(k) = elem_angle(ielem, k + 1);
        return;
    }
    if (!(std::fabs(alpha) > tiny_angle || std::fabs(beta) > tiny_angle)) return;

    tavocalc::directioncosinelayup(alpha, beta, dir_cos.mat());
    xs::Fixed<double, 6, 6> R;
    finiteelement::rsigma(R.mat(), dir_cos.mat());

    // d = R * dmate * R^T, column by column.
    xs::Fixed<double, 6, 6> rd;
    // Summed into rd without clearing it, which relies on a new xs::Fixed starting at zero.
    for (int j = 1; j <= 6; ++j)
        for (int k = 1; k <= 6; ++k) {
            const double m = dmate(k, j);
            for (int i = 1; i <= 6; ++i) rd(i, j) += R(i, k) * m;
        }
    for (int j = 1; j <= 6; ++j) {
        // d still holds the unrotated copy of dmate, so each column is cleared before the sum.
        for (int i = 1; i <= 6; ++i) d(i, j) = 0.0;
        for (int l = 1; l <= 6; ++l) {
            const double r = R(j, l);
            for (int i = 1; i <= 6; ++i) d(i, j) += rd(i, l) * r;
        }
    }
    if (thermal) {
        for (int i = 1; i <= 6; ++i) {
            double sum = 0.0;
            for (int k = 1; k <= 6; ++k) sum += R(i, k) * ctemate(k);
            cteg(i) = sum;
        }
    }
}

}  // namespace preprocessmodule
