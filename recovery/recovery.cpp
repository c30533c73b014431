// The three-dimensional recovery: the strain operators at a Gauss point, the
// warping and nodal displacements, and the element pass with the strains
// and stresses at the Gauss points, their element averages and their
// least-squares extrapolation to the element's nodes.
#include <string_view>

#include "GlobalDataFun.hpp"
#include "TavoInternalData.hpp"
#include "element_pass.hpp"
#include "elem_kernels.hpp"
#include "fem.hpp"
#include "gausspoint.hpp"
#include "recovery.hpp"

namespace recoverylib {

namespace gauss = elementlib::gauss;
using xs::idx;

// ---------------------------------------------------------------------------
// Strain operators. Present slot m (0-based) owns columns 3m+1..3m+3.

void gamah(int oblique_flag, Vec<const double> oblique, Mat<const double> dN, Mat<double> out,
           double q) {
    out.fill(0.0);
    gauss::Slots sl;
    sl.load();
    const bool obl = oblique_flag == 1;
    for (int m = 0; m < sl.n; ++m) {
        const int s = sl.k[m] + 1, c = 3 * m;
        const double a = dN(s, 1), b = dN(s, 2);
        out(2, c + 1) = a;
        out(3, c + 1) = b;
        out(4, c + 2) = a;
        out(5, c + 2) = b;
        out(5, c + 3) = a;
        out(6, c + 3) = b;
        if (obl) {
            const double t = -q * (oblique(2) * a + oblique(3) * b);
            out(1, c + 1) = t;
            out(2, c + 2) = t;
            out(3, c + 3) = t;
        }
    }
}

void gamae(int curve_flag, int oblique_flag, Vec<const double> oblique, double x2, double x3,
           Mat<double> out, double q) {
    out.fill(0.0);
    const double f = (curve_flag == 1 || oblique_flag == 1) ? q : 1.0;
    out(1, 1) = f * oblique(1);
    out(1, 3) = f * x3;
    out(1, 4) = f * -x2;
    out(2, 2) = f * -x3;
    out(3, 2) = f * x2;
    if (oblique_flag == 1) {
        out(2, 1) = f * oblique(2);
        out(3, 1) = f * oblique(3);
    }
}

void gamal(int curve_flag, int oblique_flag, Vec<const double> shape_n, Mat<double> out, double q) {
    out.fill(0.0);
    gauss::Slots sl;
    sl.load();
    const double f = (curve_flag == 1 || oblique_flag == 1) ? q : 1.0;
    for (int m = 0; m < sl.n; ++m) {
        const double n = f * shape_n(sl.k[m] + 1);
        for (int i = 1; i <= 3; ++i) out(i, 3 * m + i) = n;
    }
}

void gamar(Vec<const double> curvature, double x2, double x3, Mat<const double> dN,
           Vec<const double> shape_n, Mat<double> out, double q) {
    out.fill(0.0);
    gauss::Slots sl;
    sl.load();
    const double k1 = curvature(1), k2 = curvature(2), k3 = curvature(3);
    for (int m = 0; m < sl.n; ++m) {
        const int s = sl.k[m] + 1, c = 3 * m;
        const double n = shape_n(s);
        const double t = q * (k1 * (x3 * dN(s, 1) - x2 * dN(s, 2)));
        out(1, c + 1) = t;
        out(1, c + 2) = q * (-k3 * n);
        out(1, c + 3) = q * (k2 * n);
        out(2, c + 1) = q * (k3 * n);
        out(2, c + 2) = t;
        out(2, c + 3) = q * (-k1 * n);
        out(3, c + 1) = q * (-k2 * n);
        out(3, c + 2) = q * (k1 * n);
        out(3, c + 3) = t;
    }
}

// ---------------------------------------------------------------------------
// Strains and stresses of one element

namespace {

using xs::pass::max_dof;

// w0 += V s0 and, when w1 is given, w1 += V s1 over the element's rows of V
// (the skeleton gathers them once for both).
void add_gathered(Mat<const double> V, Vec<const double> s0, double* w0, Vec<const double> s1,
                  double* w1) {
    double buf[max_dof * 4];  // written before it is read
    const idx nd = internaldata::ndof_elem;
    xs::pass::gather_rows(V, nd, Mat<double>(buf, nd, 4));
    const double* c1 = buf;
    const double *c2 = c1 + nd, *c3 = c2 + nd, *c4 = c3 + nd;
    const double a1 = s0(1), a2 = s0(2), a3 = s0(3), a4 = s0(4);
    for (idx r = 0; r < nd; ++r) w0[r] += c1[r] * a1 + c2[r] * a2 + c3[r] * a3 + c4[r] * a4;
    if (!w1) return;
    const double b1 = s1(1), b2 = s1(2), b3 = s1(3), b4 = s1(4);
    for (idx r = 0; r < nd; ++r) w1[r] += c1[r] * b1 + c2[r] * b2 + c3[r] * b3 + c4[r] * b4;
}

// eps += G w for a 6 x nd operator (the sums kept in registers).
void add_applied(const double* g, idx nd, const double* w, double eps[6]) {
    double e0 = eps[0], e1 = eps[1], e2 = eps[2], e3 = eps[3], e4 = eps[4], e5 = eps[5];
    for (idx r = 0; r < nd; ++r, g += 6) {
        const double x = w[r];
        e0 += g[0] * x;
        e1 += g[1] * x;
        e2 += g[2] * x;
        e3 += g[3] * x;
        e4 += g[4] * x;
        e5 += g[5] * x;
    }
    eps[0] = e0;
    eps[1] = e1;
    eps[2] = e2;
    eps[3] = e3;
    eps[4] = e4;
    eps[5] = e5;
}

// C = A B, A n x k and B k x m (n at most 9), column-major with leading
// dimensions lda, ldb, ldc. Each column of C is summed in a local array,
// which the compiler knows aliases nothing, down the columns of A.
void product(const double* A, int lda, const double* B, int ldb, double* C, int ldc, int n, int k,
             int m) {
    for (int j = 0; j < m; ++j) {
        double c[9] = {};
        for (int l = 0; l < k; ++l) {
            const double x = B[l + ldb * j];
            const double* a = A + lda * l;
            for (int i = 0; i < n; ++i) c[i] += a[i] * x;
        }
        for (int i = 0; i < n; ++i) C[i + ldc * j] = c[i];
    }
}

// y = A x for a 6 x 6 matrix (row i of y transposed when `transpose`).
void times6(const double* A, const double x[6], double y[6], bool transpose = false) {
    for (int i = 0; i < 6; ++i) {
        double s = 0.0;
        for (int k = 0; k < 6; ++k) s += (transpose ? A[k + 6 * i] : A[i + 6 * k]) * x[k];
        y[i] = s;
    }
}

// The recovered field of the current element (loaded, dofs listed): its
// warping values for the strain measures and for their x1-derivatives, and
// the strain and stress at each Gauss point. Both element passes of the
// recovery read it.
struct Field {
    int curve_flag, oblique_flag;
    bool thermal, curved, second_order, metric;
    Vec<const double> curvature, oblique, strain;
    double e1, k2, k3;
    gauss::Slots sl;
    gauss::Rule rule;
    idx nd;
    gauss::Point pt;
    // At the last point: the reciprocal of the metric factor and the factor
    // (both 1 when neither curvature nor an oblique cut enters).
    double q = 1.0, g = 1.0;
    // Plain arrays, each written before it is read: clearing them for
    // every element would cost more than the element's arithmetic.
    double Gh[6 * max_dof], Gl[6 * max_dof], Gr[6 * max_dof], Ge[6 * 4];
    double W0[max_dof] = {}, W1[max_dof] = {}, WT[max_dof] = {};
    double alpha = 0.0;

    Field(int timoshenko_flag, int curve_flag_, int oblique_flag_, int vlasov_flag,
          int thermal_flag, Vec<const double> curvature_, Vec<const double> oblique_,
          Vec<const double> strain_)
        : curve_flag(curve_flag_),
          oblique_flag(oblique_flag_),
          thermal(thermal_flag == 3),
          curved(curve_flag_ == 1),
          second_order(timoshenko_flag == 1 || vlasov_flag == 1),
          metric(curved || oblique_flag_ == 1),
          curvature(curvature_),
          oblique(oblique_),
          strain(strain_),
          e1(oblique_(1)),
          k2(curvature_(2)),
          k3(curvature_(3)) {
        // No rule has more than 9 points, no element more than 9 nodes.
        sl.load();
        rule.load();
        nd = sl.ndof();
    }

    // The element's warping values for the strain measures s and for their
    // x1-derivatives.
    void gather(int ielem, Mat<const double> elem_angle, Mat<const double> V0,
                Mat<const double> V1, Mat<const double> V1S, Mat<const double> V20,
                Mat<const double> V21, Mat<const double> V22, const Vec<const double> (&s)[4],
                Vec<const double> VT) {
        double* w1 = second_order ? W1 : nullptr;
        add_gathered(V0, s[0], W0, s[1], w1);
        if (curved) add_gathered(V1, s[0], W0, s[1], w1);
        if (second_order) {
            add_gathered(V1S, s[1], W0, s[2], w1);
            add_gathered(V22, s[2], W0, s[3], w1);
            if (curved) {
                add_gathered(V20, s[0], W0, s[1], w1);
                add_gathered(V21, s[1], W0, s[2], w1);
            }
        }
        if (thermal)
            for (idx r = 0; r < nd; ++r) WT[r] = VT(internaldata::g(r + 1));
        alpha = internaldata::in_flag != 0 ? elem_angle(ielem, 1) : 0.0;
    }

    // Strain and stress in the section axes at Gauss point ig, T the
    // temperature there; false, with the message, when the point's Jacobian
    // or metric factor is refused.
    bool at(int ig, int ielem, double eps[6], double sig[6], double& T, xs::Text errmsg) {
        namespace id = internaldata;
        pt.begin(rule, ig, alpha, thermal);
        if (gauss::jacobian_refused(pt.det_jac, ielem, errmsg)) return false;
        pt.finish(rule, ig, sl);
        const double x2 = pt.x2, x3 = pt.x3;
        if (metric) {
            const double gm = e1 + k2 * x3 - k3 * x2;
            if (elementlib::kernel::metric_factor_refused(gm, ielem, errmsg)) return false;
            q = 1.0 / gm;
            g = gm;
        }
        const Mat<const double> dN = pt.dN.mat();
        const Vec<const double> shape_n = pt.shape_n.vec();
        gamah(oblique_flag, oblique, dN, Mat<double>(Gh, 6, nd), q);
        gamae(curve_flag, oblique_flag, oblique, x2, x3, Mat<double>(Ge, 6, 4), q);

        for (int i = 0; i < 6; ++i) eps[i] = 0.0;
        for (int c = 1; c <= 4; ++c)
            for (int i = 0; i < 6; ++i) eps[i] += Ge[i + 6 * (c - 1)] * strain(c);
        add_applied(Gh, nd, W0, eps);
        if (thermal) add_applied(Gh, nd, WT, eps);
        if (curved) {
            gamar(curvature, x2, x3, dN, shape_n, Mat<double>(Gr, 6, nd), q);
            add_applied(Gr, nd, W0, eps);
        }
        if (second_order) {
            gamal(curve_flag, oblique_flag, shape_n, Mat<double>(Gl, 6, nd), q);
            add_applied(Gl, nd, W1, eps);
        }

        T = thermal ? pt.temperature() : 0.0;
        times6(id::d.v, eps, sig);
        if (thermal)
            for (int i = 0; i < 6; ++i) sig[i] -= T * id::cteg.v[i];
        return true;
    }
};

}  // namespace

void strainstressrecovery(int layer_flag, Vec<const int> layer_material, int ielem,
                          int timoshenko_flag, int curve_flag, int oblique_flag, int vlasov_flag,
                          Vec<const double> curvature, Vec<const double> oblique,
                          Mat<const double> coord, Vec<const int> elem_id,
                          Mat<const double> elem_angle, Vec<const int> mat_type,
                          Mat<const double> V0, Mat<const double> V1, Mat<const double> V1S,
                          Mat<const double> V20, Mat<const double> V21, Mat<const double> V22,
                          Vec<const double> strain, Vec<const double> strain_d1,
                          Vec<const double> strain_d2, Vec<const double> strain_d3, int& ngp_out,
                          int& nnod_out, Mat<double> gp_result, Vec<int> nod_id,
                          Mat<double> nod_result, Mat<double> elem_result, int thermal_flag,
                          Vec<const double> VT, Vec<const int> old_num, xs::Text errmsg) {
    namespace id = internaldata;
    Field f(timoshenko_flag, curve_flag, oblique_flag, vlasov_flag, thermal_flag, curvature,
            oblique, strain);
    const bool thermal = f.thermal;
    const gauss::Slots& sl = f.sl;
    const int ng = f.rule.n, nn = sl.n;
    const idx nd = f.nd;

    // A host calling this directly may pass counts that leave no room.
    if (ngp_out < 0 || nnod_out < 0 || ngp_out + ng > gp_result.extent(1) ||
        nnod_out + nn > nod_result.extent(1) || nnod_out + nn > nod_id.extent(1) || ielem < 1 ||
        ielem > elem_result.extent(1) || nd != id::ndof_elem) {
        xs::assign_numbered(errmsg, "The result arrays have no room for the rows of element",
                            ielem, "");
        return;
    }

    const Vec<const double> s[4] = {strain, strain_d1, strain_d2, strain_d3};
    f.gather(ielem, elem_angle, V0, V1, V1S, V20, V21, V22, s, VT);

    const int mat = layer_flag == 1 ? layer_material(elem_id(ielem)) : elem_id(ielem);
    const bool rotated = mat_type(mat) != 0;

    double M[9 * 24];  // Gauss-point values, ng x 24 (leading dimension 9)
    double Nt[9 * 9];  // N_Rec transposed: shape functions, nn x ng (leading dimension 9)
    double sums[24] = {};
    double area = 0.0;
    const gauss::Point& pt = f.pt;
    for (int ig = 0; ig < ng; ++ig) {
        double eps[6], sig[6], T;
        if (!f.at(ig, ielem, eps, sig, T, errmsg)) return;
        const double x2 = pt.x2, x3 = pt.x3;
        double eps_m[6], sig_m[6];
        if (rotated) {
            xs::Fixed<double, 6, 6> R;
            finiteelement::rsigma(R.mat(), id::dir_cos.mat());
            times6(R.v, eps, eps_m, true);
            times6(id::dmate.v, eps_m, sig_m);
            if (thermal)
                for (int i = 0; i < 6; ++i) sig_m[i] -= T * id::ctemate.v[i];
        } else {
            for (int i = 0; i < 6; ++i) {
                eps_m[i] = eps[i];
                sig_m[i] = sig[i];
            }
        }

        const double* groups[4] = {eps, sig, eps_m, sig_m};
        const int row = ++ngp_out;
        gp_result(row, 1) = x2;
        gp_result(row, 2) = x3;
        const double dA = pt.dA;
        for (int gi = 0; gi < 4; ++gi)
            for (int i = 0; i < 6; ++i) {
                const int k = 6 * gi + i;
                const double v = groups[gi][i];
                gp_result(row, 3 + k) = v;
                M[ig + 9 * k] = v;
                sums[k] += v * dA;
            }
        area += dA;
        for (int m = 0; m < nn; ++m) Nt[m + 9 * ig] = pt.N[m];
    }

    for (int k = 0; k < 24; ++k) elem_result(ielem, k + 1) = sums[k] / area;

    // Least-squares fit of the Gauss-point values by the shape functions:
    // P = (N^T N)^-1 N^T M, through E = (N^T N)^-1 N^T. The inner loops run
    // down contiguous columns.
    double A[9 * 9], Ainv[9 * 9], E[9 * 9], P[9 * 24];  // leading dimension nn
    const Mat<double> Am(A, nn, nn), Ai(Ainv, nn, nn);
    for (int j = 0; j < nn; ++j) {
        double* a = A + nn * j;
        for (int i = 0; i < nn; ++i) a[i] = 0.0;
        for (int g = 0; g < ng; ++g) {
            const double* n = Nt + 9 * g;
            const double x = n[j];
            for (int i = 0; i < nn; ++i) a[i] += n[i] * x;
        }
    }
    finiteelement::invert(Am, Ai, "N_Rec^TN_Rec", errmsg);
    if (!errmsg.is_blank()) return;
    product(Ainv, nn, Nt, 9, E, nn, nn, nn, ng);
    product(E, nn, M, 9, P, nn, nn, ng, 24);
    for (int m = 1; m <= nn; ++m) {
        const int n = id::node(sl.k[m - 1] + 1);
        const int row = ++nnod_out;
        nod_id(row) = old_num(n);
        nod_result(row, 1) = coord(n, 1);
        nod_result(row, 2) = coord(n, 2);
        for (int k = 1; k <= 24; ++k) nod_result(row, 2 + k) = P[(m - 1) + nn * (k - 1)];
    }
}

// ---------------------------------------------------------------------------
// Nodal displacements and the element pass

void recovery3d(int layer_flag, Vec<const int> layer_material, Vec<const double> layer_angle,
                int timoshenko_flag, int curve_flag, int oblique_flag, int vlasov_flag,
                Vec<const double> curvature, Vec<const double> oblique, int nnode, int nelem,
                Mat<const double> coord, Mat<const int> element, Vec<const int> elem_id,
                Mat<const double> elem_angle, Vec<const int> mat_type, Vec<const double> density,
                Vec<const double> mat_damping, Vec<const double> layer_damping,
                Mat<const double> V0, Mat<const double> V1, Mat<const double> V1S,
                Mat<const double> V20, Mat<const double> V21, Mat<const double> V22,
                Vec<const double> beam_disp, Mat<const double> rotation, Vec<const double> strain,
                Vec<const double> strain_d1, Vec<const double> strain_d2,
                Vec<const double> strain_d3, Mat<double> node_disp, int& ngp_out, int& nnod_out,
                Mat<double> gp_result, Vec<int> nod_id, Mat<double> nod_result,
                Mat<double> elem_result, int thermal_flag, Vec<const double> temperature,
                Vec<const double> VT, xs::Text errmsg, std::string_view /*input_name*/) {
    namespace id = internaldata;
    namespace gd = globaldatafun;
    const bool curved = curve_flag == 1;
    const bool second_order = timoshenko_flag == 1 || vlasov_flag == 1;
    const idx nsize = id::nsize;

    xs::Alloc<double, 1> warp_disp;
    xs::Alloc<int, 1> old_num;
    gd::allo_stat = warp_disp.allocate(nsize);
    if (gd::memoryerror("warp_disp", errmsg)) return;
    gd::allo_stat = old_num.allocate(nnode);
    if (gd::memoryerror("old_num", errmsg)) return;

    warp_disp.fill(0.0);
    double* w = warp_disp.data();
    const auto add = [&](Mat<const double> V, Vec<const double> s) {
        for (int c = 1; c <= 4; ++c) {
            const double sc = s(c);
            const double* col = V.col(c).data();
            for (idx r = 0; r < nsize; ++r) w[r] += col[r] * sc;
        }
    };
    add(V0, strain);
    if (thermal_flag == 3)
        for (idx r = 0; r < nsize; ++r) w[r] += VT(r + 1);
    if (curved) add(V1, strain);
    if (second_order) {
        add(V1S, strain_d1);
        add(V22, strain_d2);
        if (curved) {
            add(V20, strain);
            add(V21, strain_d1);
        }
    }

    old_num.fill(0);
    for (int i = 1; i <= nnode; ++i) {
        const int j = id::new_num(i);
        old_num(j) = i;
        const double x2 = coord(j, 1), x3 = coord(j, 2);
        node_disp(i, 1) = x2;
        node_disp(i, 2) = x3;
        const double xi[3] = {0.0, x2, x3};
        const double p[3] = {xi[0] + w[3 * j - 3], xi[1] + w[3 * j - 2], xi[2] + w[3 * j - 1]};
        for (int a = 1; a <= 3; ++a)
            node_disp(i, 2 + a) = beam_disp(a) +
                                  (rotation(1, a) * p[0] + rotation(2, a) * p[1] +
                                   rotation(3, a) * p[2]) -
                                  xi[a - 1];
    }

    ngp_out = 0;
    nnod_out = 0;
    const xs::pass::Mesh mesh{layer_flag, layer_material, layer_angle, oblique_flag, nelem,
                              element,    coord,          elem_id,     elem_angle,   mat_type,
                              density,    mat_damping,    layer_damping, thermal_flag, temperature};
    xs::pass::for_each_element(mesh, [&](int ielem, idx) {
        strainstressrecovery(layer_flag, layer_material, ielem, timoshenko_flag, curve_flag,
                             oblique_flag, vlasov_flag, curvature, oblique, coord, elem_id,
                             elem_angle, mat_type, V0, V1, V1S, V20, V21, V22, strain, strain_d1,
                             strain_d2, strain_d3, ngp_out, nnod_out, gp_result, nod_id,
                             nod_result, elem_result, thermal_flag, VT, old_num, errmsg);
        return errmsg.is_blank();
    });
}

// ---------------------------------------------------------------------------
// The extension, twist and bendings that make the stresses carry the loads

void loadcarryingstrain(int layer_flag, Vec<const int> layer_material,
                        Vec<const double> layer_angle, int curve_flag, int oblique_flag,
                        Vec<const double> curvature, Vec<const double> oblique, int nelem,
                        Mat<const double> coord, Mat<const int> element, Vec<const int> elem_id,
                        Mat<const double> elem_angle, Vec<const int> mat_type,
                        Vec<const double> density, Vec<const double> mat_damping,
                        Vec<const double> layer_damping, Mat<const double> V0,
                        Mat<const double> V1, Mat<const double> V1S, Mat<const double> V20,
                        Mat<const double> V21, Mat<const double> V22, Vec<const double> load,
                        Mat<const double> flex_classical, Vec<double> strain,
                        Vec<const double> strain_d1, Vec<const double> strain_d2,
                        Vec<const double> strain_d3, int thermal_flag,
                        Vec<const double> temperature, Vec<const double> VT, xs::Text errmsg) {
    // The field of the derivatives and the heat alone (s0 = 0), and its
    // resultants r conjugate to the strain measures in the field's own
    // energy (weight g dA): to these the s0 part of the field adds the
    // stiffness times s0, so s0 = flex (F - r) makes them the loads.
    const double zero[4] = {0.0, 0.0, 0.0, 0.0};
    const Vec<const double> s[4] = {Vec<const double>(zero, 4), strain_d1, strain_d2, strain_d3};
    double r[4] = {};
    const xs::pass::Mesh mesh{layer_flag, layer_material, layer_angle, oblique_flag, nelem,
                              element,    coord,          elem_id,     elem_angle,   mat_type,
                              density,    mat_damping,    layer_damping, thermal_flag, temperature};
    const bool done = xs::pass::for_each_element(mesh, [&](int ielem, idx) {
        Field f(1, curve_flag, oblique_flag, 0, thermal_flag, curvature, oblique, s[0]);
        f.gather(ielem, elem_angle, V0, V1, V1S, V20, V21, V22, s, VT);
        for (int ig = 0; ig < f.rule.n; ++ig) {
            double eps[6], sig[6], T;
            if (!f.at(ig, ielem, eps, sig, T, errmsg)) return false;
            const double w = f.g * f.pt.dA;
            for (int c = 0; c < 4; ++c) {
                const double* ge = f.Ge + 6 * c;
                double sum = 0.0;
                for (int i = 0; i < 6; ++i) sum += ge[i] * sig[i];
                r[c] += sum * w;
            }
        }
        return true;
    });
    if (!done) return;

    const double F[4] = {load(1) - r[0], load(4) - r[1], load(5) - r[2], load(6) - r[3]};
    for (int i = 1; i <= 4; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= 4; ++j) sum += flex_classical(i, j) * F[j - 1];
        strain(i) = sum;
    }
}

}  // namespace recoverylib
