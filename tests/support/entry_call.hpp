// Every argument of the sectional entry, owned by the test, with defaults of
// a plain classical analysis; run() passes them by address as a host does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tempdir.hpp"

namespace xstest {

struct EntryCall {
    std::string input_name = "section";
    int layer_flag = 0;
    std::vector<int> layer_material{1};
    std::vector<double> layer_angle{0.0};
    int ncol = 3;
    int nlayer = 1;
    int timoshenko_flag = 0, curve_flag = 0, oblique_flag = 0, trapeze_flag = 0, vlasov_flag = 0;
    int damping_input = 0;
    std::array<double, 3> curvature{0, 0, 0};
    std::array<double, 3> oblique{1, 0, 0};
    int nnode = 0, nelem = 0, nmate = 0;
    std::vector<double> coord;       // (nnode,2)
    std::vector<int> element;        // (nelem,9)
    std::vector<double> elem_angle;  // (nelem,ncol)
    std::vector<int> elem_id;        // (nelem)
    std::vector<double> mat_prop;    // (nmate,21)
    std::vector<int> mat_type;       // (nmate)
    std::vector<double> density, mat_damping;  // (nmate)
    std::vector<double> layer_damping{0.0};    // (nlayer)

    std::array<double, 36> mass_matrix{}, mass_matrix_mc{};
    double area = 0, mass_center[2]{}, principal_inertia[2]{}, inertia_angle = 0, centroid[2]{};
    std::array<double, 16> Aee{}, flex_classical{}, Aee_k{}, flex_curved{}, Aee_damp{};
    double tension_center[2]{}, tension_center_k[2]{};
    std::array<double, 36> ST{}, flex_timoshenko{}, ST_damp{};
    double shear_center[2]{};
    std::array<double, 25> stiff_val{}, flex_vlasov{}, stiff_val_damp{};
    std::array<std::array<double, 16>, 4> trapeze{};
    int thermal_flag = 0;
    std::vector<double> cte;          // (nmate,6)
    std::vector<double> temperature;  // (nnode)
    std::array<double, 4> thermal_resultants{}, thermal_strain{};
    std::string errmsg = std::string(300, '#');

    // Sizes every array from the counts (keeping values already set) and
    // calls the entry. Returns the message without trailing blanks.
    std::string run();
    // The same with the host's own message buffer of host_errmsg_len
    // characters (errmsg is left alone).
    void run(char* host_errmsg, std::int64_t host_errmsg_len);
    // false: the arrays go to the entry as they are, whatever the counts say
    // (a host that got a count wrong).
    bool size_arrays = true;

    // Mesh and material set-up helpers.
    void set_mesh(int nnode, int nelem, const std::vector<double>& coord,
                  const std::vector<int>& element);
    int add_isotropic(double E, double nu, double rho = 1.0, double alpha = 0.0);
    int add_orthotropic(const std::array<double, 9>& c, double rho = 1.0,
                        const std::array<double, 3>& alpha = {0, 0, 0});
    int add_anisotropic(const std::array<double, 21>& c, double rho = 1.0);

    double& A(int i, int j) { return Aee[(i - 1) + 4 * (j - 1)]; }
    double& M(int i, int j) { return mass_matrix[(i - 1) + 6 * (j - 1)]; }
};

template <class T>
void fit(std::vector<T>& v, std::size_t n, T fill = T{}) {
    if (v.size() < n) v.resize(n, fill);
}

// Sizes the host's mesh and material arrays of an entry call from its
// counts, keeping the values already set.
template <class Call>
void fit_inputs(Call& c) {
    const auto ne = static_cast<std::size_t>(c.nelem > 0 ? c.nelem : 0);
    const auto nn = static_cast<std::size_t>(c.nnode > 0 ? c.nnode : 0);
    const auto nm = static_cast<std::size_t>(c.nmate > 0 ? c.nmate : 0);
    const auto nl = static_cast<std::size_t>(c.nlayer > 0 ? c.nlayer : 0);
    fit(c.coord, nn * 2);
    fit(c.element, ne * 9);
    fit(c.elem_angle, ne * static_cast<std::size_t>(c.ncol > 0 ? c.ncol : 0));
    fit(c.elem_id, ne, 1);
    fit(c.mat_prop, nm * 21);
    fit(c.mat_type, nm);
    fit(c.density, nm);
    fit(c.mat_damping, nm);
    fit(c.cte, nm * 6);
    fit(c.temperature, nn);
    fit(c.layer_material, nl, 1);
    fit(c.layer_angle, nl);
    fit(c.layer_damping, nl);
}

}  // namespace xstest
