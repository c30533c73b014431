// xsect example: the sectional analysis of a thin-walled box beam with
// aluminium webs and carbon/epoxy flanges whose fibres are turned 20 degrees
// off the beam axis. It meshes the box itself (nine-node quadrilaterals),
// calls constitutivemodeling_ through include/xsect.h with the generalized
// Timoshenko model switched on, and prints the mass properties, the
// classical and Timoshenko stiffnesses, the flexibility and the centres;
// then recovery_ gives the stresses of one load case, and it prints the
// largest axial and shear stresses and where they occur.
// Its files go into the folder given as its argument (box_section_results
// by default), which it creates.
// SI units throughout: m, N, kg.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "xsect.h"

namespace {

// Box of outer width b (x2) and height h (x3) centred on the origin, wall
// thickness t: a tensor grid whose interior cells (the hole) are left out.
struct BoxMesh {
    int nnode = 0, nelem = 0;
    std::vector<double> coord;  // (nnode,2), column-major
    std::vector<int> element;   // (nelem,9), column-major
    std::vector<int> material;  // 1 = web, 2 = flange
};

std::vector<double> grid_lines(double outer, double t, int n_wall, int n_span) {
    std::vector<double> l;
    const double a = -outer / 2, span = outer - 2 * t;
    for (int i = 0; i < n_wall; ++i) l.push_back(a + t * i / n_wall);
    for (int i = 0; i < n_span; ++i) l.push_back(a + t + span * i / n_span);
    for (int i = 0; i <= n_wall; ++i) l.push_back(a + t + span + t * i / n_wall);
    return l;
}

BoxMesh make_box(double b, double h, double t, int n_wall, int n_width, int n_height) {
    const std::vector<double> u = grid_lines(b, t, n_wall, n_width), v = grid_lines(h, t, n_wall, n_height);
    const int nu = static_cast<int>(u.size()) - 1, nv = static_cast<int>(v.size()) - 1;
    std::map<std::pair<int, int>, int> number;  // lattice point (half-cell steps) -> node
    std::vector<double> x2, x3;
    auto node = [&](int i, int j) {  // i, j on the lattice of corners and mid-points
        auto [it, fresh] = number.try_emplace({i, j}, static_cast<int>(x2.size()) + 1);
        if (fresh) {
            x2.push_back(i % 2 ? 0.5 * (u[i / 2] + u[i / 2 + 1]) : u[i / 2]);
            x3.push_back(j % 2 ? 0.5 * (v[j / 2] + v[j / 2 + 1]) : v[j / 2]);
        }
        return it->second;
    };
    std::vector<std::array<int, 9>> el;
    BoxMesh m;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const bool web = i < n_wall || i >= nu - n_wall, flange = j < n_wall || j >= nv - n_wall;
            if (!web && !flange) continue;
            const int I = 2 * i, J = 2 * j;  // corners counter-clockwise, then mid-sides, centre
            el.push_back({node(I, J), node(I + 2, J), node(I + 2, J + 2), node(I, J + 2), node(I + 1, J),
                          node(I + 2, J + 1), node(I + 1, J + 2), node(I, J + 1), node(I + 1, J + 1)});
            m.material.push_back(web ? 1 : 2);
        }
    m.nnode = static_cast<int>(x2.size());
    m.nelem = static_cast<int>(el.size());
    m.coord = x2;
    m.coord.insert(m.coord.end(), x3.begin(), x3.end());
    m.element.resize(static_cast<std::size_t>(m.nelem) * 9);
    for (int e = 0; e < m.nelem; ++e)
        for (int k = 0; k < 9; ++k) m.element[static_cast<std::size_t>(e + m.nelem * k)] = el[static_cast<std::size_t>(e)][static_cast<std::size_t>(k)];
    return m;
}

void print_matrix(const char* title, const double* a, int n, const char* const* labels) {
    std::printf("\n%s\n%14s", title, "");
    for (int j = 0; j < n; ++j) std::printf("%14s", labels[j]);
    std::printf("\n");
    for (int i = 0; i < n; ++i) {
        std::printf("%14s", labels[i]);
        for (int j = 0; j < n; ++j) std::printf("%14.5e", a[i + n * j]);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const double b = 0.20, h = 0.10, t = 0.004;  // m
    const double ply_angle = 20.0;                // degrees, fibre turned from x1 towards x2
    BoxMesh m = make_box(b, h, t, 2, 40, 20);

    // Materials, rows of the (nmate,21) table: 1 aluminium, 2 carbon/epoxy ply.
    const int nmate = 2;
    std::vector<double> mat_prop(static_cast<std::size_t>(nmate) * 21, 0.0);
    auto prop = [&](int mat, int k) -> double& { return mat_prop[static_cast<std::size_t>((mat - 1) + nmate * (k - 1))]; };
    prop(1, 1) = 70e9, prop(1, 2) = 0.33;  // E [Pa], nu
    const double ply[9] = {140e9, 10e9, 10e9, 5e9, 5e9, 3.5e9, 0.3, 0.3, 0.45};  // E1 E2 E3 G12 G13 G23 [Pa], nu12 nu13 nu23
    for (int k = 0; k < 9; ++k) prop(2, k + 1) = ply[k];
    const int mat_type[nmate] = {0, 1};
    const double density[nmate] = {2700.0, 1600.0};  // kg/m^3
    const double mat_damping[nmate] = {0.0, 0.0};
    std::vector<double> cte(static_cast<std::size_t>(nmate) * 6, 0.0);

    // Element angles in the single-angle form: ply angle, layup angle, 540.
    const int ncol = 3;
    std::vector<double> elem_angle(static_cast<std::size_t>(m.nelem) * ncol, 0.0);
    for (int e = 0; e < m.nelem; ++e) {
        if (m.material[static_cast<std::size_t>(e)] == 2) elem_angle[static_cast<std::size_t>(e)] = ply_angle;
        elem_angle[static_cast<std::size_t>(e + 2 * m.nelem)] = 540.0;
    }
    const int nnode = m.nnode, nelem = m.nelem;

    // The classical and the Timoshenko model; everything else off, with
    // neutral values.
    const int off = 0, on = 1, nlayer = 1, layer_material = 1;
    double layer_angle = 0.0, layer_damping = 0.0;
    const double curvature[3] = {0, 0, 0};
    double oblique[3] = {1, 0, 0};
    std::vector<double> temperature(static_cast<std::size_t>(nnode), 0.0);
    double mass[36], mass_mc[36], area, mc[2], pi_[2], angle, cen[2];
    double Aee[16], flex[16], tc[2], Aee_k[16], flex_k[16], Aee_d[16], tck[2];
    double ST[36], flex_t[36], ST_d[36], sc[2], sv[25], fv[25], svd[25], trap[4][16], tres[4], tstr[4];

    // The analysis renumbers the mesh and converts the angles in place; the
    // recovery needs them as they were.
    const std::vector<double> host_coord = m.coord, host_angle = elem_angle;
    const std::vector<int> host_element = m.element;

    // The files go into a folder of their own: the first argument, or
    // box_section_results in the current folder.
    const std::filesystem::path dir = argc > 1 ? argv[1] : "box_section_results";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "xsect example: cannot create the folder %s: %s\n", dir.string().c_str(),
                     ec.message().c_str());
        return 1;
    }
    const std::string base = (dir / "box").string();
    char errmsg[301];
    constitutivemodeling_(base.c_str(), &off, &layer_material, &layer_angle, &ncol, &nlayer, &on, &off, &off, &off,
                          &off, &off, curvature, oblique, &nnode, &nelem, &nmate, m.coord.data(),
                          m.element.data(), elem_angle.data(), m.material.data(), mat_prop.data(), mat_type,
                          density, mat_damping, &layer_damping, mass, &area, &mc[0], &mc[1], mass_mc, &pi_[0],
                          &pi_[1], &angle, &cen[0], &cen[1], Aee, flex, &tc[0], &tc[1], Aee_k, flex_k, Aee_d,
                          &tck[0], &tck[1], ST, flex_t, ST_d, &sc[0], &sc[1], sv, fv, svd, trap[0], trap[1],
                          trap[2], trap[3], &off, cte.data(), temperature.data(), tres, tstr, errmsg,
                          static_cast<int64_t>(base.size()), 300);
    std::string msg(errmsg, 300);
    msg.erase(msg.find_last_not_of(' ') + 1);
    if (!msg.empty()) {
        std::fprintf(stderr, "xsect: %s\n", msg.c_str());
        return 1;
    }

    std::printf("Thin-walled box %.0f mm x %.0f mm, walls %.1f mm thick\n", b * 1e3, h * 1e3, t * 1e3);
    std::printf("  webs    (x2 = +-%.0f mm): aluminium, E = 70 GPa, nu = 0.33, rho = 2700 kg/m^3\n", b / 2 * 1e3);
    std::printf("  flanges (x3 = +-%.0f mm): carbon/epoxy ply, E1 = 140 GPa, E2 = E3 = 10 GPa,\n", h / 2 * 1e3);
    std::printf("           fibres at %.0f deg from the beam axis, rho = 1600 kg/m^3\n", ply_angle);
    std::printf("  mesh: %d nodes, %d nine-node quadrilaterals\n", nnode, nelem);

    std::printf("\nMass properties (per unit length)\n");
    std::printf("  mass                          %14.6e kg/m\n", mass[0]);
    std::printf("  area                          %14.6e m^2\n", area);
    std::printf("  mass centre       (x2, x3)    (%.6e, %.6e) m\n", mc[0], mc[1]);
    std::printf("  area centroid     (x2, x3)    (%.6e, %.6e) m\n", cen[0], cen[1]);
    std::printf("  principal mass moments        %14.6e, %14.6e kg m\n", pi_[0], pi_[1]);
    std::printf("  angle of the principal axes   %14.6f deg\n", angle);

    const char* const m6[] = {"u1", "u2", "u3", "rot1", "rot2", "rot3"};
    print_matrix("Mass matrix about the origin (kg/m, kg, kg m)", mass, 6, m6);
    const char* const s4[] = {"extension", "twist", "bend x2", "bend x3"};
    print_matrix("Classical stiffness Aee (N; N m; N m^2)", Aee, 4, s4);
    print_matrix("Flexibility (1/N; 1/(N m); 1/(N m^2))", flex, 4, s4);
    std::printf("\n  tension centre    (x2, x3)    (%.6e, %.6e) m\n", tc[0], tc[1]);
    const char* const s6[] = {"extension", "shear x2", "shear x3", "twist", "bend x2", "bend x3"};
    print_matrix("Timoshenko stiffness ST (N; N m; N m^2)", ST, 6, s6);
    std::printf("\n  shear centre      (x2, x3)    (%.6e, %.6e) m\n", sc[0], sc[1]);
    std::printf("\nFiles written: %s.opt (node renumbering), %s.v0 (classical warping, flexibility),\n"
                "  %s.v1S (shear warping, Timoshenko flexibility), %s.v22 (second-order warping)\n",
                base.c_str(), base.c_str(), base.c_str(), base.c_str());

    // Recovery of one load case: axial force, torque and bending about x2.
    const double load[6] = {50e3, 0, 0, 2e3, 5e3, 0};  // F1 [N], F2, F3, M1 [N m], M2, M3
    const double zero6[6] = {0, 0, 0, 0, 0, 0}, beam_disp[3] = {0, 0, 0};
    double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double strain[4], strain_d[3][4] = {};
    std::vector<double> coord = host_coord, angles = host_angle;
    std::vector<int> element = host_element;
    std::vector<double> node_disp(static_cast<std::size_t>(nnode) * 5);
    const std::size_t rows = 9 * static_cast<std::size_t>(nelem);
    std::vector<double> gp(rows * 26), nod(rows * 26), el(static_cast<std::size_t>(nelem) * 24);
    std::vector<int> nod_id(rows);
    int ngp = 0, nnod = 0;
    oblique[0] = 1, oblique[1] = 0, oblique[2] = 0;
    recovery_(base.c_str(), &off, &layer_material, &layer_angle, &ncol, &nlayer, &off, &off, &off, &off, &off,
              &off, curvature, oblique, &nnode, &nelem, &nmate, coord.data(), element.data(), angles.data(),
              m.material.data(), mat_prop.data(), mat_type, density, mat_damping, &layer_damping, beam_disp,
              rotation, strain, strain_d[0], strain_d[1], load, zero6, zero6, zero6, node_disp.data(), &ngp,
              &nnod, gp.data(), nod_id.data(), nod.data(), el.data(), &off, cte.data(), temperature.data(),
              zero6, strain_d[2], errmsg, static_cast<int64_t>(base.size()), 300);
    msg.assign(errmsg, 300);
    msg.erase(msg.find_last_not_of(' ') + 1);
    if (!msg.empty()) {
        std::fprintf(stderr, "xsect: %s\n", msg.c_str());
        return 1;
    }
    // Gauss-point rows: x2, x3, strain (6), stress (6) in the section axes, ...
    auto at = [&](int row, int col) { return gp[static_cast<std::size_t>(row) + rows * static_cast<std::size_t>(col - 1)]; };
    int i_axial = 0, i_shear = 0;
    double s_axial = 0, s_shear = 0;
    for (int i = 0; i < ngp; ++i) {
        const double s11 = at(i, 9), shear = std::hypot(at(i, 10), at(i, 11));
        if (std::fabs(s11) > std::fabs(s_axial)) s_axial = s11, i_axial = i;
        if (shear > s_shear) s_shear = shear, i_shear = i;
    }
    std::printf("\nRecovery for F1 = %.0f kN, M1 = %.0f kN m, M2 = %.0f kN m\n", load[0] / 1e3, load[3] / 1e3,
                load[4] / 1e3);
    std::printf("  beam strains: extension %.4e, twist %.4e 1/m, curvatures %.4e, %.4e 1/m\n", strain[0],
                strain[1], strain[2], strain[3]);
    std::printf("  largest axial stress s11        %10.3f MPa at (x2, x3) = (%.2f, %.2f) mm\n", s_axial / 1e6,
                at(i_axial, 1) * 1e3, at(i_axial, 2) * 1e3);
    std::printf("  largest shear stress |s12,s13|  %10.3f MPa at (x2, x3) = (%.2f, %.2f) mm\n", s_shear / 1e6,
                at(i_shear, 1) * 1e3, at(i_shear, 2) * 1e3);
    std::printf("  (%d Gauss points, %d element-node rows)\n", ngp, nnod);
    return 0;
}
