// The exported entry of the recovery: the analysis set-up again, the
// renumbering and the result files read back, the strain measures, the
// displacement and element pass, and the clean-up.
#include <cmath>
#include <string>
#include <string_view>

#include "GlobalDataFun.hpp"
#include "TavoInternalData.hpp"
#include "analysis_id.hpp"
#include "input_checks.hpp"
#include "preprocess.hpp"
#include "recovery.hpp"
#include "xsect.h"

namespace {

using xs::idx;
using xs::Mat;
using xs::Vec;
namespace gd = globaldatafun;
namespace id = internaldata;

constexpr int result_unit = 32;

// The entry's arguments as views that carry their extents: the section's
// (shared with the analysis), then the recovery's own.
struct Args : preprocessmodule::HostSection {
    int recover_flag;
    Vec<const double> beam_disp;
    Mat<double> rotation;
    Vec<double> strain, strain_d1, strain_d2, strain_d3;
    Vec<const double> load, load_dist, load_dist_d1, load_dist_d2, load_dist_d3;
    Mat<double> node_disp;
    int& ngp_out;
    int& nnod_out;
    Mat<double> gp_result;
    Vec<int> nod_id;
    Mat<double> nod_result, elem_result;
    xs::Text errmsg;
};

// What the result files hold, for the length of one call.
struct Results {
    xs::Alloc<double, 2> V0, V1, V1S, V20, V21, V22;
    xs::Alloc<double, 1> VT;
    xs::Fixed<double, 4, 4> flex_classical;
    xs::Fixed<double, 6, 6> flex_timoshenko;
    xs::Fixed<double, 4> thermal_strain;
    // The companion of the analysis, when it has one (vouched).
    preprocessmodule::AnalysisId id;
    bool vouched = false;
};

void cleanup(Results& r) noexcept {
    if (gd::unit_connected(result_unit)) gd::close_unit(result_unit);
    r.V22.deallocate();
    r.V21.deallocate();
    r.V20.deallocate();
    r.V1S.deallocate();
    r.V1.deallocate();
    r.VT.deallocate();
    r.V0.deallocate();
    preprocessmodule::releasesetup();
}

// The base name and a suffix, at full length. False (with the memory
// message) when the name cannot be formed.
bool file_name(std::string_view base, std::string_view suffix, std::string& name,
               xs::Text errmsg) {
    try {
        name.assign(base);
        name.append(suffix);
        return true;
    } catch (const std::bad_alloc&) {
        errmsg.assign("Memory error: allocate file_name");
        return false;
    }
}

// A record of a result file after its first: a small matrix.
struct Record {
    double* data;
    idx count;  // exactly what the record must hold
    std::string_view what;
};

// One result file: its warping array created, then the file opened, the
// array read from record 1 (and `second` from record 2), the file's digest
// compared with the companion's, and the file closed on every path. True
// (with a message) on a failure.
template <int R, class... E>
bool read_result(const Results& r, std::string_view base, std::string_view suffix,
                 xs::Alloc<double, R>& array, std::string_view array_name, std::string_view what,
                 const Record* second, xs::Text errmsg, E... extents) {
    gd::allo_stat = array.allocate(extents...);
    if (gd::memoryerror(array_name, errmsg)) return true;
    std::string name;
    if (!file_name(base, suffix, name, errmsg)) return true;
    if (gd::fileopen(result_unit, name, "OLD", "READ", errmsg, "UNFORMATTED")) return true;
    const auto bytes = [](idx count) { return count * static_cast<idx>(sizeof(double)); };
    gd::read_record_exact(result_unit, array.data(), bytes(array.size()));
    bool failed = gd::ioerror(what, errmsg);
    if (!failed && second) {
        gd::read_record_exact(result_unit, second->data, bytes(second->count));
        failed = gd::ioerror(second->what, errmsg);
    }
    if (!failed && r.vouched) {
        gd::FileDigest d;
        if (!gd::unit_digest(result_unit, d) ||
            !(d == r.id.files[preprocessmodule::resultfileslot(suffix)])) {
            preprocessmodule::changedfile(name, errmsg);
            failed = true;
        }
    }
    if (gd::close_unit(result_unit) != 0 && !failed) {
        errmsg.assign_cat("I/O error: close ", name);
        failed = true;
    }
    return failed;
}

// The result files that the flags ask for, in their fixed order.
bool read_results(const Args& a, Results& r) {
    const xs::Text msg = a.errmsg;
    const idx nsize = id::nsize;
    const bool second_order = a.timoshenko_flag == 1 || a.vlasov_flag == 1;
    const bool curved = a.curve_flag == 1;
    const Record flex{r.flex_classical.data(), 16, "read classical flexibiity matrix"};
    if (read_result(r, a.base, ".v0", r.V0, "V0", "read classical warping functions", &flex, msg,
                    nsize, 4))
        return true;
    const Record strain{r.thermal_strain.data(), 4, "read 1D thermal strains"};
    if (a.thermal_flag == 3 &&
        read_result(r, a.base, ".T", r.VT, "VT", "read thermal warping functions", &strain, msg,
                    nsize))
        return true;
    // The curved flexibility replaces the classical one.
    const Record flex_curved{r.flex_classical.data(), 16,
                             "read refined flexibility matrix due to initial curvature/twist"};
    if (curved && read_result(r, a.base, ".v1", r.V1, "V1", "read warping functions V1",
                              &flex_curved, msg, nsize, 4))
        return true;
    if (!second_order) return false;
    const Record flex6{r.flex_timoshenko.data(), 36, "read flexibility matrix of Timoshenko model"};
    if (read_result(r, a.base, ".v1S", r.V1S, "V1S", "read warping functions V1S", &flex6, msg,
                    nsize, 4) ||
        read_result(r, a.base, ".v22", r.V22, "V22", "read warping functions V22", nullptr, msg,
                    nsize, 4))
        return true;
    if (!curved) return false;
    return read_result(r, a.base, ".v20", r.V20, "V20", "read warping functions V20", nullptr, msg,
                       nsize, 4) ||
           read_result(r, a.base, ".v21", r.V21, "V21", "read warping functions V21", nullptr, msg,
                       nsize, 4);
}

// True (with a message) when an entry of m is not finite.
bool not_finite(std::string_view name, Mat<const double> m, xs::Text errmsg) {
    for (idx j = 1; j <= m.extent(2); ++j)
        for (idx i = 1; i <= m.extent(1); ++i)
            if (!std::isfinite(m(i, j))) {
                errmsg.assign_cat("The recovery result is not finite: ", name);
                return true;
            }
    return false;
}
bool not_finite(std::string_view name, Vec<const double> v, xs::Text errmsg) {
    return not_finite(name, Mat<const double>(v.data(), {v.extent(1), 1}, {v.stride(1), 1}),
                      errmsg);
}

// Non-finite reals among the parts of the beam response that the flags
// read: the Vlasov model takes the strains, the others the loads (the
// classical model F1, M1, M2, M3 alone, the Timoshenko model all six and
// the distributed loads).
bool bad_loads(const Args& a, xs::Text msg) {
    using preprocessmodule::checkfinite;
    const Mat<const double> rot = a.rotation;
    if (checkfinite(a.beam_disp, "beam displacement", msg) ||
        checkfinite(Vec<const double>(rot.data(), 9), "rotation", msg))
        return true;
    if (a.vlasov_flag == 1)
        return checkfinite(a.strain, "strain", msg) || checkfinite(a.strain_d1, "strain_d1", msg) ||
               checkfinite(a.strain_d2, "strain_d2", msg) ||
               checkfinite(a.strain_d3, "strain_d3", msg);
    if (a.timoshenko_flag == 1)
        return checkfinite(a.load, "load", msg) || checkfinite(a.load_dist, "load_dist", msg) ||
               checkfinite(a.load_dist_d1, "load_dist_d1", msg) ||
               checkfinite(a.load_dist_d2, "load_dist_d2", msg) ||
               checkfinite(a.load_dist_d3, "load_dist_d3", msg);
    const double F4[4] = {a.load(1), a.load(4), a.load(5), a.load(6)};
    return checkfinite(Vec<const double>(F4, 4), "load (F1, M1, M2, M3)", msg);
}

// Non-finite reals among the outputs this call computed; what the host
// passed and the flags leave alone is not looked at. The Vlasov model takes
// the strains as given, the classical model forms the strains but not their
// derivatives, and only recover_flag 1 of the Timoshenko model corrects the
// rotation.
bool bad_results(const Args& a, xs::Text msg) {
    const bool formed = a.vlasov_flag != 1;
    const bool timoshenko = formed && a.timoshenko_flag == 1;
    const auto rows = [](Mat<double> m, int n) {
        return Mat<const double>(m.data(), {n, m.extent(2)}, {m.stride(1), m.stride(2)});
    };
    return (formed && not_finite("strain", a.strain, msg)) ||
           (timoshenko && (not_finite("strain_d1", a.strain_d1, msg) ||
                           not_finite("strain_d2", a.strain_d2, msg) ||
                           not_finite("strain_d3", a.strain_d3, msg))) ||
           (timoshenko && a.recover_flag == 1 && not_finite("rotation", a.rotation, msg)) ||
           not_finite("node_disp", a.node_disp, msg) ||
           not_finite("gp_result", rows(a.gp_result, a.ngp_out), msg) ||
           not_finite("nod_result", rows(a.nod_result, a.nnod_out), msg) ||
           not_finite("elem_result", a.elem_result, msg);
}

// The host's arrays that the call changes in place, kept so that a call
// that fails (an exception included) gives them back as they were passed.
template <class T, int R>
bool keep(xs::View<T, R> host, xs::Alloc<T, 1>& copy, xs::Text msg) {
    gd::allo_stat = copy.allocate(host.size());
    if (gd::memoryerror("host_copy", msg)) return true;
    gd::copy_out(xs::View<const T, R>(host), copy.data());
    return false;
}
template <class T, int R>
void give_back(const xs::Alloc<T, 1>& copy, xs::View<T, R> host) {
    gd::copy_in(static_cast<const T*>(copy.data()), host);
}

struct HostCopy {
    xs::Alloc<double, 1> coord, elem_angle, layer_angle, temperature, oblique, rotation;
    xs::Alloc<int, 1> element;
    const Args* taken = nullptr;  // restored on destruction unless the call succeeded
    ~HostCopy() {
        if (taken) restore(*taken);
    }

    template <class F>
    void each(const Args& a, F f) {
        f(a.coord, coord);
        f(a.element, element);
        f(a.elem_angle, elem_angle);
        f(a.layer_angle, layer_angle);
        f(a.temperature, temperature);
        f(a.oblique, oblique);
        f(a.rotation, rotation);
    }
    // True (with the memory message) when a copy cannot be made.
    bool take(const Args& a, xs::Text msg) {
        bool failed = false;
        each(a, [&](auto host, auto& copy) { failed = failed || keep(host, copy, msg); });
        if (!failed) taken = &a;
        return failed;
    }
    void restore(const Args& a) {
        each(a, [](auto host, auto& copy) { give_back(copy, host); });
    }
};

void recover_stages(Args& a, Results& r);

void recover(Args& a, Results& r) {
    const xs::Text msg = a.errmsg;
    // The same checks as the sectional analysis, and then the loads.
    if (preprocessmodule::checkbasename(a.base, msg) ||
        preprocessmodule::checksectioninput(a.input(), msg) || bad_loads(a, msg))
        return;
    // Nothing is changed before the set-up would accept the input and the
    // companion vouches for it.
    if (preprocessmodule::checksetupinput(a.oblique_flag, a.oblique, a.nmate, a.mat_type,
                                          a.mat_prop, msg) ||
        preprocessmodule::checkanalysisid(a, r.id, r.vouched, msg))
        return;

    HostCopy kept;
    if (kept.take(a, msg)) return;
    recover_stages(a, r);
    if (msg.is_blank()) kept.taken = nullptr;
}

void recover_stages(Args& a, Results& r) {
    const xs::Text msg = a.errmsg;
    preprocessmodule::preprocessanalysisdata(a.layer_flag, a.layer_angle, a.oblique_flag,
                                             a.curvature, a.oblique, a.nnode, a.nmate, a.coord,
                                             a.elem_angle, a.mat_type, a.mat_prop, a.thermal_flag,
                                             a.cte, msg);
    if (!msg.is_blank()) return;

    std::string opt;
    if (!file_name(a.base, ".opt", opt, msg)) return;
    const int read_back = 1;
    preprocessmodule::preprocess(opt, a.nnode, a.nelem, a.element, a.coord, a.thermal_flag,
                                 a.temperature, msg, &read_back);
    if (!msg.is_blank()) return;

    if (read_results(a, r)) return;

    recoverylib::recoverypreprocessing(
        a.recover_flag, a.timoshenko_flag, a.curve_flag, a.oblique_flag, a.vlasov_flag,
        a.curvature, a.beam_disp, a.rotation, a.strain, a.strain_d1, a.strain_d2, a.strain_d3,
        a.load, a.load_dist, a.load_dist_d1, a.load_dist_d2, a.load_dist_d3,
        r.flex_classical.mat(), r.flex_timoshenko.mat(), a.thermal_flag, r.thermal_strain.vec());

    // The Vlasov model takes the host's strains as they are.
    if (a.timoshenko_flag == 1 && a.vlasov_flag != 1) {
        recoverylib::loadcarryingstrain(
            a.layer_flag, a.layer_material, a.layer_angle, a.curve_flag, a.oblique_flag,
            a.curvature, a.oblique, a.nelem, a.coord, a.element, a.elem_id, a.elem_angle,
            a.mat_type, a.density, a.mat_damping, a.layer_damping, r.V0, r.V1, r.V1S, r.V20,
            r.V21, r.V22, a.load, r.flex_classical.mat(), a.strain, a.strain_d1, a.strain_d2,
            a.strain_d3, a.thermal_flag, a.temperature, r.VT, msg);
        if (!msg.is_blank()) return;
    }

    recoverylib::recovery3d(
        a.layer_flag, a.layer_material, a.layer_angle, a.timoshenko_flag, a.curve_flag,
        a.oblique_flag, a.vlasov_flag, a.curvature, a.oblique, a.nnode, a.nelem, a.coord,
        a.element, a.elem_id, a.elem_angle, a.mat_type, a.density, a.mat_damping,
        a.layer_damping, r.V0, r.V1, r.V1S, r.V20, r.V21, r.V22, a.beam_disp, a.rotation,
        a.strain, a.strain_d1, a.strain_d2, a.strain_d3, a.node_disp, a.ngp_out, a.nnod_out,
        a.gp_result, a.nod_id, a.nod_result, a.elem_result, a.thermal_flag, a.temperature, r.VT,
        msg, a.base);
    if (!msg.is_blank()) return;

    bad_results(a, msg);
}

}  // namespace

extern "C" void recovery_(
    const char* input_name, const int* layer_flag, const int* layer_material, double* layer_angle,
    const int* ncol, const int* nlayer, const int* recover_flag, const int* timoshenko_flag,
    const int* curve_flag, const int* oblique_flag, const int* vlasov_flag,
    const int* damping_input, const double* curvature, double* oblique, const int* nnode,
    const int* nelem, const int* nmate, double* coord, int* element, double* elem_angle,
    const int* elem_id, const double* mat_prop, const int* mat_type, const double* density,
    const double* mat_damping, const double* layer_damping, const double* beam_disp,
    double* rotation, double* strain, double* strain_d1, double* strain_d2, const double* load,
    const double* load_dist, const double* load_dist_d1, const double* load_dist_d2,
    double* node_disp, int* ngp_out, int* nnod_out, double* gp_result, int* nod_id,
    double* nod_result, double* elem_result, const int* thermal_flag, const double* cte,
    double* temperature, const double* load_dist_d3, double* strain_d3, char* errmsg,
    int64_t input_name_len, int64_t errmsg_len) {
    Results r;
    preprocessmodule::guardedentry(
        "recovery", errmsg, errmsg_len,
        [&](xs::Text msg) {
            // Switched on for the whole process, under the lock.
            if (*damping_input == 1) globaldatafun::damping_flag = 1;
            const idx ne = *nelem > 0 ? *nelem : 0, nn = *nnode > 0 ? *nnode : 0;
            Args a{preprocessmodule::hostsection(
                       input_name, input_name_len, layer_flag, layer_material, layer_angle, ncol,
                       nlayer, timoshenko_flag, curve_flag, oblique_flag, vlasov_flag, curvature,
                       oblique, nnode, nelem, nmate, coord, element, elem_angle, elem_id, mat_prop,
                       mat_type, density, mat_damping, layer_damping, thermal_flag, cte,
                       temperature),
                   *recover_flag,
                   Vec<const double>(beam_disp, 3),
                   Mat<double>(rotation, 3, 3),
                   Vec<double>(strain, 4),
                   Vec<double>(strain_d1, 4),
                   Vec<double>(strain_d2, 4),
                   Vec<double>(strain_d3, 4),
                   Vec<const double>(load, 6),
                   Vec<const double>(load_dist, 6),
                   Vec<const double>(load_dist_d1, 6),
                   Vec<const double>(load_dist_d2, 6),
                   Vec<const double>(load_dist_d3, 6),
                   Mat<double>(node_disp, nn, 5),
                   *ngp_out,
                   *nnod_out,
                   Mat<double>(gp_result, 9 * ne, 26),
                   Vec<int>(nod_id, 9 * ne),
                   Mat<double>(nod_result, 9 * ne, 26),
                   Mat<double>(elem_result, ne, 24),
                   msg};
            recover(a, r);
        },
        [&] { cleanup(r); });
}
