// The Gauss-point evaluation shared by the element drivers: the rule of the
// current element, its present slots, and per point the shape functions,
// the material rotation (when the layup angle varies over the element), the
// Jacobian, the x2/x3 derivatives, the coordinates and the area element.
//
// Everything lives on the stack: no rule has more than 9 points and no
// element more than 9 slots, so nothing here can fail to allocate.
#pragma once

#include "GlobalDataFun.hpp"
#include "TavoCalc.hpp"
#include "TavoInternalData.hpp"
#include "array.hpp"
#include "fem.hpp"
#include "text.hpp"

namespace elementlib::gauss {

// The smallest Jacobian determinant that the classical and trapeze drivers
// accept.
inline constexpr double min_det_jac = 1.0e-15;

// True, with the message, when the classical and trapeze drivers refuse a
// Gauss point's Jacobian. The words say zero; the test is the threshold.
inline bool jacobian_refused(double det_jac, int ielem, xs::Text errmsg) {
    if (det_jac < min_det_jac) {
        xs::assign_numbered(errmsg, "Something wrong with the mesh. The Jacobian of element",
                            ielem, " is less than zero.");
        return true;
    }
    return false;
}

// Present slots of the current element in slot order. Present slot m
// (0-based) owns the element dofs 3m, 3m+1, 3m+2 (0-based): w1, w2, w3.
struct Slots {
    int n = 0;
    int k[9]{};  // 0-based slot index of each present slot

    void load() {
        n = 0;
        for (int s = 0; s < 9; ++s)
            if (internaldata::node.v[s] != 0) k[n++] = s;
    }
    int ndof() const { return 3 * n; }
};

struct Rule {
    int n = 0;
    xs::Fixed<double, 9, 2> point;
    xs::Fixed<double, 9> weight;

    // The rule that the current element's slot pattern selects.
    void load() {
        int ng = 0;
        finiteelement::gausspoints(internaldata::node.vec(), internaldata::node_elem, ng);
        n = (ng < 0 || ng > 9) ? 0 : ng;
        if (n == 0) return;
        // point(ig,1) = r, point(ig,2) = s with leading dimension n.
        xs::Mat<double> p(point.data(), n, 2);
        xs::Vec<double> w(weight.data(), n);
        finiteelement::gaussptandweight(n, p, w);
    }
    double r(int ig) const { return point.v[ig]; }          // ig 0-based
    double s(int ig) const { return point.v[n + ig]; }
    double w(int ig) const { return weight.v[ig]; }
};

// Rotates the element's material to the layup angle interpolated at the
// point: dir_cos, d (and, when asked, cteg) of the shared element state.
inline void rotate_material(const xs::Fixed<double, 9>& shape_n, double alpha, bool thermal) {
    using namespace internaldata;
    double beta = 0.0;
    for (int k = 0; k < 9; ++k) beta += shape_n.v[k] * theta.v[k];
    tavocalc::directioncosinelayup(alpha, beta, dir_cos.mat());
    xs::Fixed<double, 6, 6> R;
    finiteelement::rsigma(R.mat(), dir_cos.mat());
    // d = R dmate R^T, through T = R dmate.
    xs::Fixed<double, 6, 6> T;
    for (int j = 0; j < 6; ++j)
        for (int l = 0; l < 6; ++l) {
            const double m = dmate.v[l + 6 * j];
            for (int i = 0; i < 6; ++i) T.v[i + 6 * j] += R.v[i + 6 * l] * m;
        }
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i) {
            double s = 0.0;
            for (int l = 0; l < 6; ++l) s += T.v[i + 6 * l] * R.v[j + 6 * l];
            d.v[i + 6 * j] = s;
        }
    if (thermal) {
        for (int i = 0; i < 6; ++i) {
            double s = 0.0;
            for (int l = 0; l < 6; ++l) s += R.v[i + 6 * l] * ctemate.v[l];
            cteg.v[i] = s;
        }
    }
}

// The shape functions and their natural derivatives depend only on the
// point and on which slots are present, so they are kept for the last
// pattern seen at each point index: in a mesh of one element kind every
// element after the first reads them instead of evaluating them again.
struct ShapeAt {
    int present = -1;  // bit k for slot k; -1 when nothing is kept
    double r = 0.0, s = 0.0;
    xs::Fixed<double, 9> n;
    xs::Fixed<double, 9, 2> dn;
};
inline ShapeAt kept_shapes[9];

inline void shapes(int ig, double r, double s, xs::Fixed<double, 9>& n, xs::Fixed<double, 9, 2>& dn) {
    const auto& node = internaldata::node;
    int present = 0;
    for (int k = 0; k < 9; ++k) present |= (node.v[k] != 0) << k;
    ShapeAt& kept = kept_shapes[ig];
    if (kept.present != present || kept.r != r || kept.s != s) {
        finiteelement::shapefun(kept.n.vec(), r, s, node.vec());
        finiteelement::shapeder(kept.dn.mat(), r, s, node.vec());
        kept.present = present;
        kept.r = r;
        kept.s = s;
    }
    n = kept.n;
    dn = kept.dn;
}

struct Point {
    xs::Fixed<double, 9> shape_n;      // N by slot
    xs::Fixed<double, 9, 2> shape_dn;  // dN/dr, dN/ds by slot
    xs::Fixed<double, 2, 2> jac;       // Jacobian, then its inverse
    double det_jac = 0.0;
    xs::Fixed<double, 9, 2> dN;        // dN/dx2, dN/dx3 by slot
    double x2 = 0.0, x3 = 0.0, dA = 0.0;
    // The same by present slot, for contiguous inner loops.
    double N[9]{}, a[9]{}, b[9]{};

    // Shape functions, material rotation when in_flag is set (alpha is the
    // element's ply angle), derivatives and the Jacobian with its
    // determinant. The caller tests det_jac before finish().
    void begin(const Rule& rule, int ig, double alpha, bool thermal) {
        using namespace internaldata;
        const double r = rule.r(ig), s = rule.s(ig);
        shapes(ig, r, s, shape_n, shape_dn);
        if (in_flag != 0) rotate_material(shape_n, alpha, thermal);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                double sum = 0.0;
                for (int k = 0; k < 9; ++k) sum += shape_dn.v[k + 9 * i] * loc_coord.v[k + 9 * j];
                jac.v[i + 2 * j] = sum;
            }
        det_jac = jac.v[0] * jac.v[3] - jac.v[1] * jac.v[2];
    }

    // Inverse Jacobian, x2/x3 derivatives, coordinates and area element.
    void finish(const Rule& rule, int ig, const Slots& slots) {
        using namespace internaldata;
        tavocalc::invertjac(det_jac, jac.mat());
        const double j11 = jac.v[0], j21 = jac.v[1], j12 = jac.v[2], j22 = jac.v[3];
        for (int k = 0; k < 9; ++k) {
            const double dr = shape_dn.v[k], ds = shape_dn.v[k + 9];
            dN.v[k] = j11 * dr + j12 * ds;
            dN.v[k + 9] = j21 * dr + j22 * ds;
        }
        double y2 = 0.0, y3 = 0.0;
        for (int k = 0; k < 9; ++k) {
            y2 += shape_n.v[k] * loc_coord.v[k];
            y3 += shape_n.v[k] * loc_coord.v[k + 9];
        }
        x2 = y2;
        x3 = y3;
        dA = rule.w(ig) * det_jac;
        for (int m = 0; m < slots.n; ++m) {
            const int k = slots.k[m];
            N[m] = shape_n.v[k];
            a[m] = dN.v[k];
            b[m] = dN.v[k + 9];
        }
    }

    // The temperature at the point.
    double temperature() const {
        double t = 0.0;
        for (int k = 0; k < 9; ++k) t += shape_n.v[k] * internaldata::loc_temp.v[k];
        return t;
    }
};

}  // namespace elementlib::gauss
