// The exported entry of the sectional analysis: input checks, set-up,
// renumbering, the model stages, the result files and the clean-up.
#include <cmath>
#include <exception>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>

#include "GlobalDataFun.hpp"
#include "TavoCalc.hpp"
#include "TavoInternalData.hpp"
#include "fem.hpp"
#include "hostinput.hpp"
#include "preprocess.hpp"
#include "util.hpp"
#include "xsect.h"

namespace {

using xs::idx;
using xs::Mat;
using xs::Vec;
namespace id = internaldata;

constexpr int result_unit = 31;
constexpr std::int64_t message_length = 300;

// The entry's arguments as views that carry their extents.
struct Args {
    std::string_view base;  // input_name without its trailing blanks
    int layer_flag;
    Vec<const int> layer_material;
    Vec<double> layer_angle;
    int ncol, nlayer;
    int timoshenko_flag, curve_flag, oblique_flag, trapeze_flag, vlasov_flag;
    Vec<const double> curvature;
    Vec<double> oblique;
    int nnode, nelem, nmate;
    Mat<double> coord;
    Mat<int> element;
    Mat<double> elem_angle;
    Vec<const int> elem_id;
    Mat<const double> mat_prop;
    Vec<const int> mat_type;
    Vec<const double> density, mat_damping, layer_damping;
    Mat<double> mass_matrix;
    double& area;
    double &mass_center_x2, &mass_center_x3;
    Mat<double> mass_matrix_mc;
    double &principal_inertia_1, &principal_inertia_2, &inertia_angle;
    double &centroid_x2, &centroid_x3;
    Mat<double> Aee, flex_classical;
    double &tension_center_x2, &tension_center_x3;
    Mat<double> Aee_k, flex_curved, Aee_damp;
    double &tension_center_k_x2, &tension_center_k_x3;
    Mat<double> ST, flex_timoshenko, ST_damp;
    double &shear_center_x2, &shear_center_x3;
    Mat<double> stiff_val, flex_vlasov, stiff_val_damp;
    Mat<double> trapeze[4];
    int thermal_flag;
    Mat<const double> cte;
    Vec<double> temperature;
    Vec<double> thermal_resultants, thermal_strain;
    xs::Text errmsg;
};

// The warping arrays of one call. A result file carries an array only once
// the stage that solves it has said so.
struct Warping {
    xs::Alloc<double, 2> V0, V1, V1S, V20, V21, V22;
    xs::Alloc<double, 1> VT;
    bool V0_solved = false, VT_solved = false, V1_solved = false, V1S_solved = false;
    bool V20_solved = false, V21_solved = false, V22_solved = false;
};

// Frees every shared array and every warping array of the call, and closes
// the file channel if a failure left it open.
void cleanup(Warping& w) noexcept {
    if (globaldatafun::unit_connected(result_unit)) globaldatafun::close_unit(result_unit);

    id::dhltv0.deallocate();
    id::dhlv0.deallocate();
    id::dle.deallocate();
    id::dhrv0.deallocate();
    id::dre.deallocate();
    id::e1v0.deallocate();
    id::dre_2.deallocate();
    id::dhe_1.deallocate();
    id::dhe_2.deallocate();
    id::d2t.deallocate();
    id::d0c.deallocate();
    id::d0l.deallocate();
    id::d1c.deallocate();
    id::d1l.deallocate();

    w.V22.deallocate();
    w.V21.deallocate();
    w.V20.deallocate();
    w.V1S.deallocate();
    w.V1.deallocate();
    w.VT.deallocate();
    w.V0.deallocate();

    id::psi_cl.deallocate();
    id::alphah.deallocate();
    id::dc.deallocate();
    id::dhe.deallocate();
    id::e.deallocate();
    id::diagonal.deallocate();
    id::skyline.deallocate();
    id::new_num.deallocate();
    id::constr.deallocate();
    id::cte_matrix.deallocate();
    id::material_matrix.deallocate();

    if (globaldatafun::damping_flag != 0) {
        id::dhe_damp.deallocate();
        id::dle_damp.deallocate();
        id::dhlv0_damp.deallocate();
        id::dhltv0_damp.deallocate();
    }
}

}  // namespace

namespace xs {

// The host's counts and indices, checked before anything is converted or
// written, so that no bad index reaches an array. True when a check failed.
bool bad_host_input(const HostInput& a) {
    const bool layers = a.layer_flag == 1;
    if (a.nnode < 3 || a.nelem < 1 || a.nmate < 1 || a.ncol < 1 || (layers && a.nlayer < 1)) {
        a.errmsg.assign("The mesh needs at least one element, three nodes and one material");
        return true;
    }
    if (layers) {
        for (int l = 1; l <= a.nlayer; ++l) {
            const int m = a.layer_material(l);
            if (m < 1 || m > a.nmate) {
                xs::assign_numbered(a.errmsg, "Layer", l,
                                    " refers to a material that does not exist");
                return true;
            }
        }
    }
    for (int i = 1; i <= a.nelem; ++i) {
        for (int k = 1; k <= 9; ++k) {
            const int n = a.element(i, k);
            if (n < 0 || n > a.nnode || (k <= 3 && n == 0)) {
                xs::assign_numbered(a.errmsg, "Element", i, " has a node number outside the mesh");
                return true;
            }
        }
        const int ref = a.elem_id(i);
        if (ref < 1 || ref > (layers ? a.nlayer : a.nmate)) {
            xs::assign_numbered(a.errmsg, "Element", i,
                                " refers to a material or layer that does not exist");
            return true;
        }
        if (!layers && a.mat_type(ref) != 0) {
            // The marker as the element loading will see it, in radians.
            const bool single =
                a.ncol >= 3 && preprocessmodule::single_angle_marker(a.elem_angle(i, 3) *
                                                                     preprocessmodule::deg_to_rad);
            if (a.ncol < 3 || (!single && a.ncol < 10)) {
                xs::assign_numbered(a.errmsg, "Element", i,
                                    " needs more columns of element angles than ncol");
                return true;
            }
        }
    }
    return false;
}

}  // namespace xs

namespace {

// True (with a message) when one of the n values is not finite.
bool not_finite(std::string_view name, const double* v, idx n, xs::Text errmsg) {
    for (idx k = 0; k < n; ++k)
        if (!std::isfinite(v[k])) {
            errmsg.assign("The section result is not finite: " + std::string(name));
            return true;
        }
    return false;
}
bool not_finite(std::string_view name, Mat<const double> m, xs::Text errmsg) {
    return not_finite(name, m.data(), m.size(), errmsg);
}
bool not_finite(std::string_view name, double x, double y, xs::Text errmsg) {
    const double v[2] = {x, y};
    return not_finite(name, v, 2, errmsg);
}

// Allocates one warping array under its flag. True when it failed.
template <class T, int R, class... E>
bool allocate_warping(bool wanted, xs::Alloc<T, R>& a, std::string_view name, xs::Text errmsg,
                      E... extents) {
    if (!wanted) return false;
    globaldatafun::allo_stat = a.allocate(extents...);
    return globaldatafun::memoryerror(name, errmsg);
}

// Assembly, factorization, kernel, warping arrays, V0 and the classical
// model, then the thermal solve and model. True when the call must stop.
bool classical_stages(Args& a, Warping& w) {
    xs::Text msg = a.errmsg;
    utility::assembleclassical(
        a.layer_flag, a.layer_material, a.layer_angle, a.curve_flag, a.oblique_flag, a.curvature,
        a.oblique, a.nelem, a.element, a.coord, a.elem_id, a.elem_angle, a.mat_type, a.density,
        a.mat_damping, a.layer_damping, a.mass_matrix, a.area, a.mass_center_x2, a.mass_center_x3,
        a.mass_matrix_mc, a.principal_inertia_1, a.principal_inertia_2, a.inertia_angle,
        a.centroid_x2, a.centroid_x3, a.thermal_flag, a.temperature, msg);
    if (!msg.is_blank()) return true;
    if (not_finite("mass_matrix", a.mass_matrix, msg) || not_finite("area", &a.area, 1, msg) ||
        not_finite("mass_center", a.mass_center_x2, a.mass_center_x3, msg) ||
        not_finite("mass_matrix_mc", a.mass_matrix_mc, msg) ||
        not_finite("principal_inertia", a.principal_inertia_1, a.principal_inertia_2, msg) ||
        not_finite("inertia_angle", &a.inertia_angle, 1, msg) ||
        not_finite("centroid_coord", a.centroid_x2, a.centroid_x3, msg))
        return true;

    finiteelement::factorization(id::nsize, id::skyline, id::diagonal, id::e,
                                 id::constraint_dof.vec(), msg);
    if (!msg.is_blank()) return true;

    utility::kernelmatrix(a.nnode, a.oblique_flag, a.oblique, a.coord, a.curvature,
                          id::centroid.vec(), msg);
    if (!msg.is_blank()) return true;

    const idx nsize = id::nsize;
    const bool second_order = a.timoshenko_flag == 1 || a.vlasov_flag == 1;
    const bool curved = a.curve_flag == 1;
    if (allocate_warping(true, w.V0, "V0", msg, nsize, 4) ||
        allocate_warping(a.thermal_flag == 3, w.VT, "VT", msg, nsize) ||
        allocate_warping(curved, w.V1, "V1", msg, nsize, 4) ||
        allocate_warping(second_order, w.V1S, "V1S", msg, nsize, 4) ||
        allocate_warping(second_order && curved, w.V20, "V20", msg, nsize, 4) ||
        allocate_warping(second_order && curved, w.V21, "V21", msg, nsize, 4) ||
        allocate_warping(second_order, w.V22, "V22", msg, nsize, 4))
        return true;

    tavocalc::warpingsolverclassical(id::dc, id::dctpsi.mat(), id::psi_cl, id::dhe, id::e, w.V0, 4,
                                     id::constraint_dof.vec(), id::nsize, id::skyline,
                                     id::diagonal);
    w.V0_solved = true;

    utility::constitutivemodelsclassical(w.V0, a.oblique_flag, a.Aee, a.flex_classical, a.Aee_damp,
                                         a.tension_center_x2, a.tension_center_x3, a.Aee_k, msg);
    if (!msg.is_blank()) return true;
    if (not_finite("Aee", a.Aee, msg) || not_finite("flex_classical", a.flex_classical, msg) ||
        (globaldatafun::damping_flag != 0 && not_finite("Aee_damp", a.Aee_damp, msg)) ||
        not_finite("tension_center", a.tension_center_x2, a.tension_center_x3, msg))
        return true;

    if (a.thermal_flag == 3) {
        tavocalc::warpingsolverthermal(id::dc, id::dctpsi.mat(), id::psi_cl, id::alphah, id::e,
                                       w.VT, 4, id::constraint_dof.vec(), id::nsize, id::skyline,
                                       id::diagonal);
        w.VT_solved = true;
        utility::constitutivemodelsthermal(a.oblique_flag, w.V0, w.VT, a.flex_classical,
                                           a.thermal_resultants, a.thermal_strain);
        if (not_finite("thermal_resultants", a.thermal_resultants.data(), 4, msg) ||
            not_finite("thermal_strain", a.thermal_strain.data(), 4, msg))
            return true;
    }
    return false;
}

struct Record {
    const double* data;
    idx count;
};

// One result file: opened, written whole and closed on every path. True
// (with a message) when it could not be opened, written or closed.
bool write_result(const std::string& name, std::initializer_list<Record> records,
                  xs::Text errmsg) {
    if (globaldatafun::fileopen(result_unit, name, "REPLACE", "WRITE", errmsg, "UNFORMATTED"))
        return true;
    int rc = 0;
    for (const Record& r : records)
        if (rc == 0)
            rc = globaldatafun::write_record(result_unit, r.data,
                                             r.count * static_cast<idx>(sizeof(double)));
    if (globaldatafun::close_unit(result_unit) != 0) rc = 1;
    if (rc != 0) {
        errmsg.assign("I/O error: write " + name);
        return true;
    }
    return false;
}

// The result files, in their fixed order, each only for a solved array;
// the first failure ends the stage.
void result_files(const Args& a, const Warping& w) {
    const std::string base(a.base);
    const auto warp = [](const xs::Alloc<double, 2>& v) { return Record{v.data(), v.size()}; };
    const auto mat = [](Mat<double> m) { return Record{m.data(), m.size()}; };
    const Record vt{w.VT.data(), w.VT.size()}, strain{a.thermal_strain.data(), 4};
    const xs::Text msg = a.errmsg;
    if (w.V0_solved && write_result(base + ".v0", {warp(w.V0), mat(a.flex_classical)}, msg)) return;
    if (w.VT_solved && write_result(base + ".T", {vt, strain}, msg)) return;
    if (w.V1_solved && write_result(base + ".v1", {warp(w.V1), mat(a.flex_curved)}, msg)) return;
    if (w.V1S_solved && write_result(base + ".v1S", {warp(w.V1S), mat(a.flex_timoshenko)}, msg))
        return;
    if (w.V20_solved && write_result(base + ".v20", {warp(w.V20)}, msg)) return;
    if (w.V21_solved && write_result(base + ".v21", {warp(w.V21)}, msg)) return;
    if (w.V22_solved) write_result(base + ".v22", {warp(w.V22)}, msg);
}

// Every stage in order; returns at the first message.
void analyse(Args& a, Warping& w) {
    xs::Text msg = a.errmsg;
    if (xs::bad_host_input({a.layer_flag, a.layer_material, a.ncol, a.nlayer, a.nnode, a.nelem,
                            a.nmate, a.element, a.elem_angle, a.elem_id, a.mat_type, msg}))
        return;

    preprocessmodule::preprocessanalysisdata(a.layer_flag, a.layer_angle, a.oblique_flag,
                                             a.curvature, a.oblique, a.nnode, a.nmate, a.coord,
                                             a.elem_angle, a.mat_type, a.mat_prop, a.thermal_flag,
                                             a.cte, msg);
    if (!msg.is_blank()) return;

    preprocessmodule::preprocess(std::string(a.base) + ".opt", a.nnode, a.nelem, a.element,
                                 a.coord, a.thermal_flag, a.temperature, msg);
    if (!msg.is_blank()) return;

    if (classical_stages(a, w)) return;

    // Refined stage sequence (timoshenko_flag, curve_flag or vlasov_flag 1):
    // solves V1, V1S, V20, V21, V22 and sets their *_solved flags. Not built
    // yet; until it is, those arrays are only allocated and never written.

    // Trapeze stage (trapeze_flag 1): not built yet.

    // Vlasov stage (vlasov_flag 1): not built yet.

    result_files(a, w);
}

idx count(int n) { return n > 0 ? n : 0; }

}  // namespace

extern "C" void constitutivemodeling_(
    const char* input_name, const int* layer_flag, const int* layer_material, double* layer_angle,
    const int* ncol, const int* nlayer, const int* timoshenko_flag, const int* curve_flag,
    const int* oblique_flag, const int* trapeze_flag, const int* vlasov_flag,
    const int* damping_input, const double* curvature, double* oblique, const int* nnode,
    const int* nelem, const int* nmate, double* coord, int* element, double* elem_angle,
    const int* elem_id, const double* mat_prop, const int* mat_type, const double* density,
    const double* mat_damping, const double* layer_damping, double* mass_matrix, double* area,
    double* mass_center_x2, double* mass_center_x3, double* mass_matrix_mc,
    double* principal_inertia_1, double* principal_inertia_2, double* inertia_angle,
    double* centroid_x2, double* centroid_x3, double* Aee, double* flex_classical,
    double* tension_center_x2, double* tension_center_x3, double* Aee_k, double* flex_curved,
    double* Aee_damp, double* tension_center_k_x2, double* tension_center_k_x3, double* ST,
    double* flex_timoshenko, double* ST_damp, double* shear_center_x2, double* shear_center_x3,
    double* stiff_val, double* flex_vlasov, double* stiff_val_damp, double* trapeze_1,
    double* trapeze_2, double* trapeze_3, double* trapeze_4, const int* thermal_flag,
    const double* cte, double* temperature, double* thermal_resultants, double* thermal_strain,
    char* errmsg, int64_t input_name_len, int64_t /*errmsg_len*/) {
    if (*damping_input == 1) globaldatafun::damping_flag = 1;
    const xs::Text msg(errmsg, message_length);
    msg.blank();

    Warping w;
    try {
        const idx nn = count(*nnode), ne = count(*nelem), nm = count(*nmate);
        const idx nl = count(*nlayer), nc = count(*ncol);
        Args a{xs::Text(const_cast<char*>(input_name), input_name_len).trimmed(),
               *layer_flag,
               Vec<const int>(layer_material, nl),
               Vec<double>(layer_angle, nl),
               *ncol,
               *nlayer,
               *timoshenko_flag,
               *curve_flag,
               *oblique_flag,
               *trapeze_flag,
               *vlasov_flag,
               Vec<const double>(curvature, 3),
               Vec<double>(oblique, 3),
               *nnode,
               *nelem,
               *nmate,
               Mat<double>(coord, nn, 2),
               Mat<int>(element, ne, 9),
               Mat<double>(elem_angle, ne, nc),
               Vec<const int>(elem_id, ne),
               Mat<const double>(mat_prop, nm, 21),
               Vec<const int>(mat_type, nm),
               Vec<const double>(density, nm),
               Vec<const double>(mat_damping, nm),
               Vec<const double>(layer_damping, nl),
               Mat<double>(mass_matrix, 6, 6),
               *area,
               *mass_center_x2,
               *mass_center_x3,
               Mat<double>(mass_matrix_mc, 6, 6),
               *principal_inertia_1,
               *principal_inertia_2,
               *inertia_angle,
               *centroid_x2,
               *centroid_x3,
               Mat<double>(Aee, 4, 4),
               Mat<double>(flex_classical, 4, 4),
               *tension_center_x2,
               *tension_center_x3,
               Mat<double>(Aee_k, 4, 4),
               Mat<double>(flex_curved, 4, 4),
               Mat<double>(Aee_damp, 4, 4),
               *tension_center_k_x2,
               *tension_center_k_x3,
               Mat<double>(ST, 6, 6),
               Mat<double>(flex_timoshenko, 6, 6),
               Mat<double>(ST_damp, 6, 6),
               *shear_center_x2,
               *shear_center_x3,
               Mat<double>(stiff_val, 5, 5),
               Mat<double>(flex_vlasov, 5, 5),
               Mat<double>(stiff_val_damp, 5, 5),
               {Mat<double>(trapeze_1, 4, 4), Mat<double>(trapeze_2, 4, 4),
                Mat<double>(trapeze_3, 4, 4), Mat<double>(trapeze_4, 4, 4)},
               *thermal_flag,
               Mat<const double>(cte, nm, 6),
               Vec<double>(temperature, nn),
               Vec<double>(thermal_resultants, 4),
               Vec<double>(thermal_strain, 4),
               msg};
        analyse(a, w);
    } catch (const std::bad_alloc&) {
        msg.assign("Memory error: allocate working storage");
    } catch (const std::exception& e) {
        msg.assign_cat("Unexpected failure in the sectional analysis: ", e.what());
    } catch (...) {
        msg.assign("Unexpected failure in the sectional analysis");
    }
    cleanup(w);
}
