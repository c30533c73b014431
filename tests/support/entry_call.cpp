/*
 * Collects the arguments of a sectional analysis and calls constitutivemodeling_ with their
 * addresses. A mesh is stored in one go, materials are appended one by one, and run() then pads
 * the input arrays to the counts and makes the call. Results come back in the members of the same
 * object, so a test reads them there after run(). Two-dimensional tables are column-major.
 */
#include "entry_call.hpp"


#include "xsect.h"

namespace xstest {


// Set ncol before this call, since the angle table takes its size from it here. Every element
// starts with material or layer id 1, angle 0 and node temperature 0.
void EntryCall::set_mesh(int nn, int ne, const std::vector<double>& c, const std::vector<int>& el) {
    nnode = nn;
    nelem = ne;
    coord = c;
    element = el;
    elem_id.assign(static_cast<std::size_t>(ne), 1);
    elem_angle.assign(static_cast<std::size_t>(ne) * static_cast<std::size_t>(ncol), 0.0);
    temperature.assign(static_cast<std::size_t>(nn), 0.0);
}

static int add_material(EntryCall& c, int type, const double* v, int nv, double rho,
                        const double* alpha, int na) {
    // Grow the (nmate,21) and (nmate,6) column-major tables by one row.
    const int old = c.nmate, now = old + 1;
    std::vector<double> p(static_cast<std::size_t>(now) * 21, 0.0), t(static_cast<std::size_t>(now) * 6, 0.0);
    // A new row moves all columns but the first: entry (i,j) goes from i + old*j to i + now*j.
    // Growing from 1 to 2 materials moves the second constant from index 1 to 2. The old table
    // must already hold 21 values per counted material.
    for (int j = 0; j < 21; ++j)
        for (int i = 0; i < old; ++i) p[i + now * j] = c.mat_prop[i + old * j];
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < old; ++i) t[i + now * j] = c.cte[i + old * j];
    for (int j = 0; j < nv; ++j) p[old + now * j] = v[j];
    for (int j = 0; j < na; ++j) t[old + now * j] = alpha[j];
    c.mat_prop = p;
    c.cte = t;
    c.mat_type.push_back(type);
    c.density.push_back(rho);
    c.mat_damping.push_back(0.0);
    c.nmate = now;
    // The new count doubles as the 1-based number of the material just added.
    return now;
}

int EntryCall::add_isotropic(double E, double nu, double rho, double alpha) {
    const double v[2] = {E, nu};
    return add_material(*this, 0, v, 2, rho, &alpha, 1);
}

int EntryCall::add_orthotropic(const std::array<double, 9>& c, double rho, const std::array<double, 3>& alpha) {
    return add_material(*this, 1, c.data(), 9, rho, alpha.data(), 3);
}

int EntryCall::add_anisotropic(const std::array<double, 21>& c, double rho) {
    // With na = 0 the null pointer is never read and the expansion row stays zero.
    return add_material(*this, 2, c.data(), 21, rho, nullptr, 0);
}

std::string EntryCall::run() {
    // A longer errmsg keeps its length, yet at most its first 300 characters are returned.
    if (errmsg.size() < 300) errmsg.resize(300, '#');
    run(errmsg.data(), static_cast<std::int64_t>(errmsg.size()));
    std::string m = errmsg.substr(0, 300);
    while (!m.empty() && m.back() == ' ') m.pop_back();
    return m;
}

void EntryCall::run(char* host_errmsg, std::int64_t host_errmsg_len) {
    // Must precede the data() calls below, because a resize can move the storage.
    if (size_arrays) fit_inputs(*this);
    // Never hand the entry an empty vector's null pointer.
    auto ip = [](std::vector<int>& v) { if (v.empty()) v.push_back(0); return v.data(); };
    auto dp = [](std::vector<double>& v) { if (v.empty()) v.push_back(0.0); return v.data(); };

    constitutivemodeling_(
        input_name.data(), &layer_flag, ip(layer_material), dp(layer_angle), &ncol, &nlayer,
        &timoshenko_flag, &curve_flag, &oblique_flag, &trapeze_flag, &vlasov_flag, &damping_input,
        curvature.data(), oblique.data(), &nnode, &nelem, &nmate, dp(coord), ip(element),
        dp(elem_angle), ip(elem_id), dp(mat_prop), ip(mat_type), dp(density), dp(mat_damping),
        dp(layer_damping), mass_matrix.data(), &area, &mass_center[0], &mass_center[1],
        mass_matrix_mc.data(), &principal_inertia[0], &principal_inertia[1], &inertia_angle,
        &centroid[0], &centroid[1], Aee.data(), flex_classical.data(), &tension_center[0],
        &tension_center[1], Aee_k.data(), flex_curved.data(), Aee_damp.data(),
        &tension_center_k[0], &tension_center_k[1], ST.data(), flex_timoshenko.data(),
        ST_damp.data(), &shear_center[0], &shear_center[1], stiff_val.data(), flex_vlasov.data(),
        stiff_val_damp.data(), trapeze[0].data(), trapeze[1].data(), trapeze[2].data(),
        trapeze[3].data(), &thermal_flag, dp(cte), dp(temperature), thermal_resultants.data(),
        thermal_strain.data(), host_errmsg, static_cast<int64_t>(input_name.size()),
        host_errmsg_len);
}

}  // namespace xstest
