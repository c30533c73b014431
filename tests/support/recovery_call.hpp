// Every argument of the recovery entry, owned by the test; run() passes them
// by address as a host does. Made from the analysis call before that call
// runs, so that it holds the host's own (not yet renumbered) mesh.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "entry_call.hpp"
#include "meshes.hpp"
#include "tempdir.hpp"

namespace xstest {

struct RecoveryCall {
    std::string input_name;
    int layer_flag = 0;
    std::vector<int> layer_material;
    std::vector<double> layer_angle;
    int ncol = 3, nlayer = 1;
    int recover_flag = 0, timoshenko_flag = 0, curve_flag = 0, oblique_flag = 0, vlasov_flag = 0;
    int damping_input = 0;
    std::array<double, 3> curvature{0, 0, 0};
    std::array<double, 3> oblique{1, 0, 0};
    int nnode = 0, nelem = 0, nmate = 0;
    std::vector<double> coord;
    std::vector<int> element;
    std::vector<double> elem_angle;
    std::vector<int> elem_id;
    std::vector<double> mat_prop;
    std::vector<int> mat_type;
    std::vector<double> density, mat_damping, layer_damping;
    std::array<double, 3> beam_disp{0, 0, 0};
    std::array<double, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::array<double, 4> strain{}, strain_d1{}, strain_d2{}, strain_d3{};
    std::array<double, 6> load{}, load_dist{}, load_dist_d1{}, load_dist_d2{}, load_dist_d3{};
    std::vector<double> node_disp;   // (nnode,5)
    int ngp_out = -7, nnod_out = -7;
    std::vector<double> gp_result;   // (9 nelem,26)
    std::vector<int> nod_id;         // (9 nelem)
    std::vector<double> nod_result;  // (9 nelem,26)
    std::vector<double> elem_result; // (nelem,24)
    int thermal_flag = 0;
    std::vector<double> cte;
    std::vector<double> temperature;
    std::string errmsg = std::string(300, '#');
    // The length passed with errmsg; -1: the buffer's, made at least 300.
    std::int64_t errmsg_len = -1;
    // false: a later run passes the arrays as the last one left them (a host
    // that did not keep its originals).
    bool restore_host = true;

    // The analysis's base name, flags, mesh and materials, as passed to it.
    static RecoveryCall like(const EntryCall& analysis);

    // Sizes the outputs from the counts, restores the host's mesh (the entry
    // renumbers it in place) and calls the entry. Returns the message
    // without trailing blanks.
    std::string run();

    double gp(int row, int col) const { return gp_result[static_cast<std::size_t>((row - 1) + 9 * nelem * (col - 1))]; }
    double nod(int row, int col) const { return nod_result[static_cast<std::size_t>((row - 1) + 9 * nelem * (col - 1))]; }
    double el(int e, int col) const { return elem_result[static_cast<std::size_t>((e - 1) + nelem * (col - 1))]; }
    double disp(int node, int col) const { return node_disp[static_cast<std::size_t>((node - 1) + nnode * (col - 1))]; }

private:
    std::vector<double> host_coord_, host_angle_, host_layer_angle_, host_temperature_;
    std::vector<int> host_element_;
    std::array<double, 3> host_oblique_{};
    bool saved_ = false;
};

// A section of one isotropic material, analysed, and a recovery of it with
// the same base name, flags and host mesh.
struct Analysed {
    TempDir dir;
    EntryCall c;
    RecoveryCall r;
    explicit Analysed(const Mesh& m, double E = 70.0, double nu = 0.3, int thermal_flag = 0,
                      double alpha = 0.0, double T = 0.0);
    // Materials and angles set on c before it runs; then the analysis.
    Analysed(const Mesh& m, const std::function<void(EntryCall&)>& materials, int thermal_flag = 0);
    std::string file(const std::string& suffix) const { return c.input_name + suffix; }
};

// The area element of every Gauss-point row, in the order the recovery
// writes them, from the library's own rule on the host's mesh.
std::vector<double> gauss_areas(const Mesh& m);

// What the Gauss-point stresses of a recovery carry under the element's own
// rule: N (on an oblique cut e.t, the resultant conjugate to the extension),
// V2, V3, T = x2 s13 - x3 s12, M2 = x3 s11, M3 = -x2 s11; the energy
// 1/2 s:e; and the integral of |s11| + |s12| + |s13| as the scale of their
// rounding.
struct Resultants {
    std::array<double, 6> F{};
    double energy = 0, scale = 0;
};
Resultants resultants(const RecoveryCall& r, const std::vector<double>& dA);
// Those conjugate to the strain measures: F1, M1, M2, M3.
inline constexpr std::size_t conjugate[4] = {0, 3, 4, 5};

// The records of a file in the library's record layout, each as an array of
// T (empty when the file cannot be read), and a file written from such.
template <class T>
std::vector<std::vector<T>> read_records(const std::string& path);
template <class T>
void write_records(const std::string& path, const std::vector<std::vector<T>>& records);

}  // namespace xstest
