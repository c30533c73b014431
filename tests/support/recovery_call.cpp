/*
 * Calls the recovery entry with storage the test owns and turns what comes back into numbers a
 * test can compare. An analysis call supplies the inputs, run() sizes the buffers and passes them
 * by address, and Analysed does the copy and the analysis in one step. gauss_areas and resultants
 * together integrate the recovered stresses, so both must take the Gauss points in the same order.
 * The record helpers share one fixed file unit and close it after use.
 */
#include "recovery_call.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "GlobalDataFun.hpp"
#include "fem.hpp"
#include "xsect.h"

namespace xstest {

// Beam displacement, rotation, strains, loads, recover_flag and damping_input keep their defaults;
// a test sets them afterwards.
RecoveryCall RecoveryCall::like(const EntryCall& c) {
    RecoveryCall r;
    r.input_name = c.input_name;
    r.layer_flag = c.layer_flag;
    r.layer_material = c.layer_material;
    r.layer_angle = c.layer_angle;
    r.ncol = c.ncol;
    r.nlayer = c.nlayer;
    r.timoshenko_flag = c.timoshenko_flag;
    r.curve_flag = c.curve_flag;
    r.oblique_flag = c.oblique_flag;
    r.vlasov_flag = c.vlasov_flag;
    r.curvature = c.curvature;
    r.oblique = c.oblique;
    r.nnode = c.nnode;
    r.nelem = c.nelem;
    r.nmate = c.nmate;
    r.coord = c.coord;
    r.element = c.element;
    r.elem_angle = c.elem_angle;
    r.elem_id = c.elem_id;
    r.mat_prop = c.mat_prop;
    r.mat_type = c.mat_type;
    r.density = c.density;
    r.mat_damping = c.mat_damping;
    r.layer_damping = c.layer_damping;
    r.thermal_flag = c.thermal_flag;
    r.cte = c.cte;
    r.temperature = c.temperature;
    return r;
}

std::string RecoveryCall::run() {
    fit_inputs(*this);
    // A negative count would become a huge size_t; here it sizes the outputs as empty.
    const auto ne = static_cast<std::size_t>(nelem > 0 ? nelem : 0);
    const auto nn = static_cast<std::size_t>(nnode > 0 ? nnode : 0);
    // The entry changes these in place; a second run starts from the host's.
    const auto keep = [this](auto& live, auto& kept) {
        // The first run saves the arrays and later ones restore them, so edits made between runs
        // are lost unless restore_host is false. In that case the current arrays replace the saved
        // copy, and a later restore returns to those.
        if (saved_ && restore_host) live = kept;
        else kept = live;
    };
    keep(coord, host_coord_);
    keep(element, host_element_);
    keep(elem_angle, host_angle_);
    keep(layer_angle, host_layer_angle_);
    keep(temperature, host_temperature_);
    keep(oblique, host_oblique_);
    saved_ = true;
    fit(node_disp, nn * 5, -99.0);
    // Nine rows per element whatever its type: gp() and nod() use 9 * nelem as the column stride,
    // so sizes and accessors must change together.
    fit(gp_result, 9 * ne * 26, -99.0);
    fit(nod_id, 9 * ne, -99);
    fit(nod_result, 9 * ne * 26, -99.0);
    fit(elem_result, ne * 24, -99.0);
    // data() of an empty vector may be null, so one dummy value gives the call a valid address; it
    // stays in the vector.
    auto ip = [](std::vector<int>& v) { if (v.empty()) v.push_back(0); return v.data(); };
    auto dp = [](std::vector<double>& v) { if (v.empty()) v.push_back(0.0); return v.data(); };
    if (errmsg_len < 0 && errmsg.size() < 300) errmsg.resize(300, '#');
    const std::int64_t len = errmsg_len < 0 ? static_cast<std::int64_t>(errmsg.size()) : errmsg_len;

    recovery_(input_name.data(), &layer_flag, ip(layer_material), dp(layer_angle), &ncol, &nlayer,
              &recover_flag, &timoshenko_flag, &curve_flag, &oblique_flag, &vlasov_flag,
              &damping_input, curvature.data(), oblique.data(), &nnode, &nelem, &nmate, dp(coord),
              ip(element), dp(elem_angle), ip(elem_id), dp(mat_prop), ip(mat_type), dp(density),
              dp(mat_damping), dp(layer_damping), beam_disp.data(), rotation.data(), strain.data(),
              strain_d1.data(), strain_d2.data(), load.data(), load_dist.data(),
              load_dist_d1.data(), load_dist_d2.data(), dp(node_disp), &ngp_out, &nnod_out,
              dp(gp_result), ip(nod_id), dp(nod_result), dp(elem_result), &thermal_flag, dp(cte),
              dp(temperature), load_dist_d3.data(), strain_d3.data(), errmsg.data(),
              static_cast<int64_t>(input_name.size()), len);

    // At most 300 characters are taken: a length of 80 gives 80, one of 512 gives 300. A
    // blank-filled buffer ends up as an empty string.
    std::string m = errmsg.substr(0, static_cast<std::size_t>(len < 300 ? len : 300));
    while (!m.empty() && m.back() == ' ') m.pop_back();
    return m;
}

Analysed::Analysed(const Mesh& m, double E, double nu, int thermal_flag, double alpha, double T)
    : Analysed(
          m,
          [&](EntryCall& e) {
              e.add_isotropic(E, nu, 1.0, alpha);
              for (double& t : e.temperature) t = T;
          },
          thermal_flag) {}

Analysed::Analysed(const Mesh& m, const std::function<void(EntryCall&)>& materials,
                   int thermal_flag) {
    c.input_name = dir.file("sec");
    c.thermal_flag = thermal_flag;
    set_mesh(c, m);
    materials(c);
    // Copied after the callback so that its materials and angles reach the recovery, and before
    // c.run() can change the mesh in place.
    r = RecoveryCall::like(c);
    EXPECT_EQ(c.run(), "");
}

std::vector<double> gauss_areas(const Mesh& m) {
    std::vector<double> dA;
    for (int e = 1; e <= m.nelem; ++e) {
        xs::Fixed<int, 9> node;
        int ne = 0;
        for (int k = 1; k <= 9; ++k) {
            node(k) = m.slot(e, k);
            ne += node(k) != 0;
        }
        int ng = 0;
        finiteelement::gausspoints(node.vec(), ne, ng);
        xs::Fixed<double, 9, 2> pt_buf;
        xs::Fixed<double, 9> w;
        const xs::Mat<double> pt(pt_buf.data(), ng, 2);
        finiteelement::gaussptandweight(ng, pt, xs::Vec<double>(w.data(), ng));
        for (int g = 1; g <= ng; ++g) {
            xs::Fixed<double, 9, 2> dn;
            finiteelement::shapeder(dn.mat(), pt(g, 1), pt(g, 2), node.vec());
            double J[2][2] = {};
            for (int k = 1; k <= 9; ++k) {
                // An empty slot holds 0, and x2(0) would index before the start of coord.
                if (node(k) == 0) continue;
                const double x[2] = {m.x2(node(k)), m.x3(node(k))};
                for (int a = 0; a < 2; ++a)
                    for (int b = 0; b < 2; ++b) J[a][b] += dn(k, a + 1) * x[b];
            }
            // Weight times Jacobian determinant, with its sign: an element listed clockwise gives
            // negative areas.
            dA.push_back(w(g) * (J[0][0] * J[1][1] - J[0][1] * J[1][0]));
        }
    }
    return dA;
}

Resultants resultants(const RecoveryCall& r, const std::vector<double>& dA) {
    Resultants o;
    const bool oblique = r.oblique_flag == 1;
    // dA needs at least ngp_out entries. Before a run ngp_out is -7, so the loop is skipped and
    // the sums stay zero.
    for (int i = 1; i <= r.ngp_out; ++i) {
        const double x2 = r.gp(i, 1), x3 = r.gp(i, 2), w = dA[static_cast<std::size_t>(i - 1)];
        const double s11 = r.gp(i, 9), s12 = r.gp(i, 10), s13 = r.gp(i, 11);
        const double n = oblique ? r.oblique[0] * s11 + r.oblique[1] * s12 + r.oblique[2] * s13 : s11;
        const double f[6] = {n, s12, s13, x2 * s13 - x3 * s12, x3 * s11, -x2 * s11};
        for (std::size_t k = 0; k < 6; ++k) o.F[k] += f[k] * w;
        // A plain sum of six products equals s:e only with engineering shear strains.
        double u = 0;
        for (int k = 0; k < 6; ++k) u += r.gp(i, 3 + k) * r.gp(i, 9 + k);
        o.energy += 0.5 * u * w;
        // Absolute values do not cancel: without shear, s11 of 10 and -10 on two areas of 0.5 give
        // F[0] = 0 but a scale of 10.
        o.scale += (std::abs(s11) + std::abs(s12) + std::abs(s13)) * w;
    }
    return o;
}

namespace {
constexpr int test_unit = 77;
}

template <class T>
std::vector<std::vector<T>> read_records(const std::string& path) {
    namespace gd = globaldatafun;
    std::vector<std::vector<T>> out;
    char msg[300];
    if (gd::fileopen(test_unit, path, "OLD", "READ", xs::Text(msg), "UNFORMATTED")) return out;
    std::int64_t bytes = 0;
    while (gd::record_length(test_unit, bytes) == 0) {
        // The element count follows from the record's byte length: 16 bytes give two doubles or
        // four 4-byte ints.
        std::vector<T> r(static_cast<std::size_t>(bytes) / sizeof(T));
        if (gd::read_record(test_unit, r.data(), bytes) != 0) break;
        out.push_back(std::move(r));
    }
    gd::close_unit(test_unit);
    return out;
}

template <class T>
void write_records(const std::string& path, const std::vector<std::vector<T>>& records) {
    namespace gd = globaldatafun;
    char msg[300];
    ASSERT_FALSE(gd::fileopen(test_unit, path, "REPLACE", "WRITE", xs::Text(msg), "UNFORMATTED"));
    for (const auto& r : records)
        EXPECT_EQ(gd::write_record(test_unit, r.data(), static_cast<std::int64_t>(r.size() * sizeof(T))), 0);
    EXPECT_EQ(gd::close_unit(test_unit), 0);
}

// The template bodies live in this source file, so another record type needs its own instantiation
// here to link.
template std::vector<std::vector<double>> read_records<double>(const std::string&);
template std::vector<std::vector<int>> read_records<int>(const std::string&);
template void write_records<double>(const std::string&, const std::vector<std::vector<double>>&);
template void write_records<int>(const std::string&, const std::vector<std::vector<int>>&);

}  // namespace xstest
