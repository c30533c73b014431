// The exported entry of the sectional analysis: input checks, set-up,
// renumbering, the model stages, the result files and the clean-up.
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "GlobalDataFun.hpp"
#include "TavoCalc.hpp"
#include "TavoInternalData.hpp"
#include "analysis_id.hpp"
#include "fem.hpp"
#include "input_checks.hpp"
#include "preprocess.hpp"
#include "util.hpp"
#include "xsect.h"

namespace {

using xs::idx;
using xs::Mat;
using xs::Vec;
namespace id = internaldata;

constexpr int result_unit = 31;

// The entry's arguments as views that carry their extents: the section's
// (shared with the recovery), then the analysis's own.
struct Args : preprocessmodule::HostSection {
    int trapeze_flag;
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

    utility::releaserefined();
    utility::releasesecondorder();

    w.V22.deallocate();
    w.V21.deallocate();
    w.V20.deallocate();
    w.V1S.deallocate();
    w.V1.deallocate();
    w.VT.deallocate();
    w.V0.deallocate();

    utility::releaseclassical();
    preprocessmodule::releasesetup();
}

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

// The outputs of each model, checked once it has run.
bool bad_mass(const Args& a) {
    const xs::Text msg = a.errmsg;
    return not_finite("mass_matrix", a.mass_matrix, msg) || not_finite("area", &a.area, 1, msg) ||
           not_finite("mass_center", a.mass_center_x2, a.mass_center_x3, msg) ||
           not_finite("mass_matrix_mc", a.mass_matrix_mc, msg) ||
           not_finite("principal_inertia", a.principal_inertia_1, a.principal_inertia_2, msg) ||
           not_finite("inertia_angle", &a.inertia_angle, 1, msg) ||
           not_finite("centroid_coord", a.centroid_x2, a.centroid_x3, msg);
}
bool bad_classical(const Args& a) {
    const xs::Text msg = a.errmsg;
    return not_finite("Aee", a.Aee, msg) || not_finite("flex_classical", a.flex_classical, msg) ||
           (globaldatafun::damping_flag != 0 && not_finite("Aee_damp", a.Aee_damp, msg)) ||
           not_finite("tension_center", a.tension_center_x2, a.tension_center_x3, msg) ||
           utility::indefinitestiffness(a.Aee, "Aee", a.curve_flag, msg);
}
bool bad_curved(const Args& a) {
    const xs::Text msg = a.errmsg;
    return not_finite("Aee_k", a.Aee_k, msg) || not_finite("flex_curved", a.flex_curved, msg) ||
           not_finite("tension_center_k", a.tension_center_k_x2, a.tension_center_k_x3, msg) ||
           utility::indefinitestiffness(a.Aee_k, "Aee_k", a.curve_flag, msg);
}

bool bad_trapeze(const Args& a) {
    const xs::Text msg = a.errmsg;
    return not_finite("trapeze_1", a.trapeze[0], msg) || not_finite("trapeze_2", a.trapeze[1], msg) ||
           not_finite("trapeze_3", a.trapeze[2], msg) || not_finite("trapeze_4", a.trapeze[3], msg);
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
    if (!msg.is_blank() || bad_mass(a)) return true;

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

    utility::solvewarpingclassical(w.V0);
    w.V0_solved = true;

    utility::constitutivemodelsclassical(w.V0, a.oblique_flag, a.Aee, a.flex_classical, a.Aee_damp,
                                         a.tension_center_x2, a.tension_center_x3, a.Aee_k, msg);
    if (!msg.is_blank() || bad_classical(a)) return true;

    if (a.thermal_flag == 3) {
        utility::solvewarpingthermal(w.VT);
        w.VT_solved = true;
        utility::constitutivemodelsthermal(a.oblique_flag, w.V0, w.VT, a.flex_classical,
                                           a.thermal_resultants, a.thermal_strain);
        if (not_finite("thermal_resultants", a.thermal_resultants.data(), 4, msg) ||
            not_finite("thermal_strain", a.thermal_strain.data(), 4, msg))
            return true;
    }
    return false;
}

// The second-order right-hand sides from V0, V1, V1S and the fields V22,
// V20, V21. True when the call must stop.
bool second_order_solves(Args& a, Warping& w) {
    xs::Text msg = a.errmsg;
    const bool curved = a.curve_flag == 1;
    const Mat<const double> V1 = curved ? Mat<const double>(w.V1) : Mat<const double>();
    utility::assemblerefinedarm(a.layer_flag, a.layer_material, a.layer_angle, id::nsize,
                                a.timoshenko_flag, a.curve_flag, a.oblique_flag, a.vlasov_flag,
                                a.curvature, a.oblique, a.nelem, a.element, a.coord, a.elem_id,
                                a.elem_angle, a.mat_type, a.density, a.mat_damping,
                                a.layer_damping, w.V0, V1, w.V1S, a.thermal_flag, a.temperature,
                                msg);
    if (!msg.is_blank()) return true;
    const auto form = [](xs::Alloc<double, 2>& out, auto value) {
        const idx n = out.size();
        double* o = out.data();
        for (idx k = 0; k < n; ++k) o[k] = value(k);
    };
    form(w.V22, [p = id::d2t.data()](idx k) { return p[k]; });
    utility::solvewarping(w.V22);
    w.V22_solved = true;
    if (curved) {
        const double *l0 = id::d0l.data(), *c0 = id::d0c.data();
        form(w.V20, [&](idx k) { return l0[k] + c0[k]; });
        utility::solvewarping(w.V20);
        const double *l1 = id::d1l.data(), *c1 = id::d1c.data();
        form(w.V21, [&](idx k) { return l1[k] + c1[k]; });
        utility::solvewarping(w.V21);
        w.V20_solved = w.V21_solved = true;
    }
    return false;
}

// The refined pass with V0 known, then V1 and the curved model, V1S with
// the Timoshenko model and the second-order fields. True when the call
// must stop.
bool refined_stages(Args& a, Warping& w) {
    const bool curved = a.curve_flag == 1;
    if (!(a.timoshenko_flag == 1 || curved || a.vlasov_flag == 1)) return false;
    xs::Text msg = a.errmsg;
    utility::assemblerefined(a.layer_flag, a.layer_material, a.layer_angle, a.timoshenko_flag,
                             a.curve_flag, a.oblique_flag, a.vlasov_flag, a.curvature, a.oblique,
                             a.nelem, a.element, a.coord, a.elem_id, a.elem_angle, a.mat_type,
                             a.density, a.mat_damping, a.layer_damping, w.V0, a.thermal_flag,
                             a.temperature, msg);
    if (!msg.is_blank()) return true;

    if (curved) {
        // The classical right-hand side has served its models; from here on
        // dhe holds that of V1.
        utility::curvaturerhs(a.oblique_flag);
        utility::solvewarping(id::dhe, w.V1);
        utility::constitutivemodelscurved(a.oblique_flag, a.curve_flag, w.V0, a.Aee, w.V1, a.Aee_k,
                                          a.flex_curved, a.tension_center_k_x2,
                                          a.tension_center_k_x3, msg);
        if (!msg.is_blank() || bad_curved(a)) return true;
        w.V1_solved = true;
    }

    // A Vlasov analysis needs V1S, B, C and the shear centre of this call,
    // so the shear model runs for it too.
    const bool shear = a.timoshenko_flag == 1 || a.vlasov_flag == 1;
    if (!shear) return false;
    utility::shearrhs(w.V1S);
    utility::solvewarping(w.V1S);
    const Mat<const double> V1 = curved ? Mat<const double>(w.V1) : Mat<const double>();
    utility::constitutivemodelstimoshenko(a.curve_flag, a.oblique_flag, a.curvature, w.V0, a.Aee_k,
                                          a.Aee_damp, V1, w.V1S, a.ST, a.flex_timoshenko,
                                          a.ST_damp, a.shear_center_x2, a.shear_center_x3, msg);
    if (!msg.is_blank()) return true;
    if (not_finite("ST", a.ST, msg) || not_finite("flex_timoshenko", a.flex_timoshenko, msg) ||
        (globaldatafun::damping_flag != 0 && not_finite("ST_damp", a.ST_damp, msg)) ||
        not_finite("shear_center", a.shear_center_x2, a.shear_center_x3, msg))
        return true;
    if (utility::indefinitestiffness(a.ST, "ST", a.curve_flag, msg)) return true;
    w.V1S_solved = true;

    return second_order_solves(a, w);
}

// The Vlasov model. After it has re-solved the section about the shear
// centre, the second-order fields are solved again from the re-solved ones,
// and on a curved beam the thermal warping too, so that every warping field
// of the result files refers to the shifted coordinates. True when the call
// must stop.
bool vlasov_stage(Args& a, Warping& w) {
    if (a.vlasov_flag != 1) return false;
    xs::Text msg = a.errmsg;
    const bool shifted = utility::shearcentreshift(a.shear_center_x2, a.shear_center_x3);
    utility::vlasovmodel(
        a.layer_flag, a.layer_material, a.layer_angle, a.timoshenko_flag, a.curve_flag,
        a.oblique_flag, a.vlasov_flag, a.trapeze_flag, a.curvature, a.oblique, a.nnode, a.nelem,
        a.coord, a.element, a.elem_angle, a.elem_id, a.mat_prop, a.mat_type, a.density,
        a.mat_damping, a.layer_damping, a.mass_matrix, a.area, a.mass_center_x2, a.mass_center_x3,
        a.mass_matrix_mc, a.principal_inertia_1, a.principal_inertia_2, a.inertia_angle,
        a.centroid_x2, a.centroid_x3, w.V0, a.Aee, a.flex_classical, a.Aee_damp,
        a.tension_center_x2, a.tension_center_x3, w.V1, a.Aee_k, a.flex_curved,
        a.tension_center_k_x2, a.tension_center_k_x3, w.V1S, a.shear_center_x2,
        a.shear_center_x3, a.stiff_val, a.flex_vlasov, a.stiff_val_damp, a.trapeze[0],
        a.trapeze[1], a.trapeze[2], a.trapeze[3], a.thermal_flag, a.temperature, msg);
    if (!msg.is_blank()) return true;
    if (not_finite("stiff_val", a.stiff_val, msg) || not_finite("flex_vlasov", a.flex_vlasov, msg) ||
        (globaldatafun::damping_flag != 0 && not_finite("stiff_val_damp", a.stiff_val_damp, msg)))
        return true;
    if (utility::indefinitestiffness(a.stiff_val, "stiff_val", a.curve_flag, msg)) return true;
    if (!shifted) return false;
    if (bad_mass(a) || bad_classical(a) || (a.curve_flag == 1 && bad_curved(a)) ||
        (a.trapeze_flag == 1 && bad_trapeze(a)))
        return true;
    // The curved operators carry the coordinates in the metric factor; a
    // straight section's thermal warping does not depend on the origin and
    // keeps its first solution. The thermal resultants and strain stay
    // those about the host's origin.
    if (a.curve_flag == 1 && w.VT_solved) utility::solvewarpingthermal(w.VT);
    utility::releasesecondorder();
    return second_order_solves(a, w);
}

// The trapeze matrices from V0. True when the call must stop.
bool trapeze_stage(Args& a, const Warping& w) {
    if (a.trapeze_flag != 1) return false;
    xs::Text msg = a.errmsg;
    utility::trapezeeffect(a.layer_flag, a.layer_material, a.layer_angle, a.oblique_flag, a.nelem,
                           a.coord, a.element, a.elem_id, a.elem_angle, a.mat_type, a.density,
                           a.mat_damping, a.layer_damping, w.V0, a.trapeze[0], a.trapeze[1],
                           a.trapeze[2], a.trapeze[3], a.thermal_flag, a.temperature, msg);
    return !msg.is_blank() || bad_trapeze(a);
}

struct Record {
    const double* data;
    idx count;
};

// One result file: opened, written whole and closed on every path. True
// (with a message) when it could not be opened, written or closed.
bool write_result(const std::string& name, std::initializer_list<Record> records,
                  globaldatafun::FileDigest& digest, xs::Text errmsg) {
    if (globaldatafun::fileopen(result_unit, name, "REPLACE", "WRITE", errmsg, "UNFORMATTED"))
        return true;
    int rc = 0;
    for (const Record& r : records)
        if (rc == 0)
            rc = globaldatafun::write_record(result_unit, r.data,
                                             r.count * static_cast<idx>(sizeof(double)));
    if (rc == 0 && !globaldatafun::unit_digest(result_unit, digest)) rc = 1;
    if (globaldatafun::close_unit(result_unit) != 0) rc = 1;
    if (rc != 0) {
        errmsg.assign("I/O error: write " + name);
        return true;
    }
    return false;
}

// The result files, in their fixed order, each only for a solved array,
// each digest kept for the companion; the first failure ends the stage.
bool result_files(const Args& a, const Warping& w, preprocessmodule::AnalysisId& record) {
    const std::string base(a.base);
    const auto warp = [](const xs::Alloc<double, 2>& v) { return Record{v.data(), v.size()}; };
    const auto mat = [](Mat<double> m) { return Record{m.data(), m.size()}; };
    const Record vt{w.VT.data(), w.VT.size()}, strain{a.thermal_strain.data(), 4};
    const xs::Text msg = a.errmsg;
    const auto file = [&](bool solved, std::string_view suffix,
                          std::initializer_list<Record> records) {
        if (!solved) return false;
        const int slot = preprocessmodule::resultfileslot(suffix);
        return write_result(base + std::string(suffix), records, record.files[slot], msg);
    };
    return file(w.V0_solved, ".v0", {warp(w.V0), mat(a.flex_classical)}) ||
           file(w.VT_solved, ".T", {vt, strain}) ||
           file(w.V1_solved, ".v1", {warp(w.V1), mat(a.flex_curved)}) ||
           file(w.V1S_solved, ".v1S", {warp(w.V1S), mat(a.flex_timoshenko)}) ||
           file(w.V20_solved, ".v20", {warp(w.V20)}) ||
           file(w.V21_solved, ".v21", {warp(w.V21)}) || file(w.V22_solved, ".v22", {warp(w.V22)});
}

// The companion completed: the .opt digest and where the section ended up.
void vouch(const Args& a, preprocessmodule::AnalysisId& record) {
    const std::string opt = std::string(a.base) + ".opt";
    if (!preprocessmodule::numberingdigest(opt, a.nnode, record.files[0])) {
        a.errmsg.assign("I/O error: read " + opt);
        return;
    }
    const double sc[2] = {a.shear_center_x2, a.shear_center_x3};
    const bool centre = a.timoshenko_flag == 1 || a.vlasov_flag == 1;
    const bool moved = a.vlasov_flag == 1 && utility::shearcentreshift(sc[0], sc[1]);
    const bool near_origin = centre && !utility::shearcentreshift(sc[0], sc[1]);
    for (int k = 0; k < 2; ++k) {
        record.shift[k] = moved ? sc[k] : 0.0;
        record.offset[k] = near_origin ? sc[k] : 0.0;
    }
    preprocessmodule::writeanalysisid(a.base, record, a.errmsg);
}

// Every stage in order; returns at the first message.
void analyse(Args& a, Warping& w) {
    xs::Text msg = a.errmsg;
    if (preprocessmodule::checkbasename(a.base, msg) ||
        preprocessmodule::checksectioninput(a.input(), msg))
        return;
    // The host's input as passed, before it is converted and renumbered.
    preprocessmodule::AnalysisId record;
    if (preprocessmodule::describeanalysis(a, record, msg)) return;

    preprocessmodule::preprocessanalysisdata(a.layer_flag, a.layer_angle, a.oblique_flag,
                                             a.curvature, a.oblique, a.nnode, a.nmate, a.coord,
                                             a.elem_angle, a.mat_type, a.mat_prop, a.thermal_flag,
                                             a.cte, msg);
    if (!msg.is_blank()) return;

    if (preprocessmodule::beginanalysisid(a.base, msg)) return;

    preprocessmodule::preprocess(std::string(a.base) + ".opt", a.nnode, a.nelem, a.element,
                                 a.coord, a.thermal_flag, a.temperature, msg);
    if (!msg.is_blank()) return;

    if (classical_stages(a, w)) return;

    if (refined_stages(a, w)) return;

    if (trapeze_stage(a, w)) return;

    if (vlasov_stage(a, w)) return;

    if (result_files(a, w, record)) return;

    vouch(a, record);
}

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
    char* errmsg, int64_t input_name_len, int64_t errmsg_len) {
    Warping w;
    preprocessmodule::guardedentry(
        "sectional analysis", errmsg, errmsg_len,
        [&](xs::Text msg) {
            // Switched on for the whole process, under the lock.
            if (*damping_input == 1) globaldatafun::damping_flag = 1;
            Args a{preprocessmodule::hostsection(
                       input_name, input_name_len, layer_flag, layer_material, layer_angle, ncol,
                       nlayer, timoshenko_flag, curve_flag, oblique_flag, vlasov_flag, curvature,
                       oblique, nnode, nelem, nmate, coord, element, elem_angle, elem_id, mat_prop,
                       mat_type, density, mat_damping, layer_damping, thermal_flag, cte,
                       temperature),
                   *trapeze_flag,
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
                   Vec<double>(thermal_resultants, 4),
                   Vec<double>(thermal_strain, 4),
                   msg};
            analyse(a, w);
        },
        [&] { cleanup(w); });
}
