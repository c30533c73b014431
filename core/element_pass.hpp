// The skeleton that every element pass shares: load the element, list its
// dofs, hand it to the pass's own body (element routine and sums), and the
// small dense products with the element's rows of a warping field.
#pragma once

#include <algorithm>

#include "GlobalDataFun.hpp"
#include "TavoInternalData.hpp"
#include "array.hpp"
#include "fem.hpp"
#include "preprocess.hpp"

namespace xs::pass {

using xs::idx;
using xs::Mat;
using xs::Vec;

// The largest element: nine slots of three warping dofs.
inline constexpr idx max_dof = 27;

// What the element loading reads of the host's mesh and materials.
struct Mesh {
    int layer_flag;
    Vec<const int> layer_material;
    Vec<const double> layer_angle;
    int oblique_flag;
    int nelem;
    Mat<const int> element;
    Mat<const double> coord;
    Vec<const int> elem_id;
    Mat<const double> elem_angle;
    Vec<const int> mat_type;
    Vec<const double> density, mat_damping, layer_damping;
    int thermal_flag;
    Vec<const double> temperature;
};

// Runs body(ielem, ndof) for every element, in element order or in the
// given one (order(k) the k-th element), with the element's data loaded and
// its dof list in internaldata::g. Stops, returning false, at the first
// body that returns false.
template <class Body>
bool for_each_element(const Mesh& m, Body&& body, Vec<const int> order = Vec<const int>()) {
    namespace id = internaldata;
    const bool ordered = order.extent(1) == m.nelem && m.nelem > 0;
    for (int k = 1; k <= m.nelem; ++k) {
        const int ielem = ordered ? order(k) : k;
        preprocessmodule::extractelementdata(m.layer_flag, m.layer_material, m.layer_angle,
                                             m.oblique_flag, ielem, m.element, m.elem_id, m.coord,
                                             m.mat_type, m.elem_angle, m.thermal_flag,
                                             m.temperature, m.density, m.mat_damping,
                                             m.layer_damping);
        finiteelement::elmdof(id::g.vec(), id::constr, id::node.vec(), 3, 9, id::ndof_elem);
        if (!body(ielem, static_cast<idx>(id::ndof_elem))) return false;
    }
    return true;
}

// The elements by their lowest node, for a pass that scatters into arrays
// indexed by dof: it then walks them forwards instead of leaping about them
// in the mesh's order. False, with the message written, when the order
// cannot be allocated.
inline bool order_by_lowest_node(const Mesh& m, xs::Alloc<int, 1>& order, xs::Text errmsg) {
    xs::Alloc<int, 1> lowest;
    globaldatafun::allo_stat = order.allocate(m.nelem);
    if (globaldatafun::memoryerror("element_order", errmsg)) return false;
    globaldatafun::allo_stat = lowest.allocate(m.nelem);
    if (globaldatafun::memoryerror("element_order", errmsg)) return false;
    const idx nslot = std::min<idx>(m.element.extent(2), 9);
    for (int r = 1; r <= m.nelem; ++r) {
        int low = 0;
        for (idx k = 1; k <= nslot; ++k) {
            const int nd = m.element(r, k);
            if (nd != 0 && (low == 0 || nd < low)) low = nd;
        }
        lowest(r) = low;
        order(r) = r;
    }
    std::sort(order.data(), order.data() + m.nelem, [&](int a, int b) {
        return lowest(a) != lowest(b) ? lowest(a) < lowest(b) : a < b;
    });
    return true;
}

// for_each_element in the given order. When a body fails, the message is
// still that of the first failing element in element order: the bodies run
// again in that order up to it (the caller releases what they summed).
template <class Body>
bool for_each_element_ordered(const Mesh& m, Vec<const int> order, Body&& body) {
    if (for_each_element(m, body, order)) return true;
    for_each_element(m, body);
    return false;
}

// An element work array: stack storage for the largest element, viewed at
// the current element's size and zeroed on demand.
template <idx Cols>
struct Work {
    xs::Fixed<double, max_dof, Cols == 0 ? max_dof : Cols> buf;
    Mat<double> at(idx n) {
        const Mat<double> m(buf.data(), n, Cols == 0 ? n : Cols);
        m.fill(0.0);
        return m;
    }
};
using Square = Work<0>;  // n x n
using Strain = Work<4>;  // n x 4

// Sum over r of a(r) * b(r) for two columns of equal length.
inline double dot(Vec<const double> a, Vec<const double> b) {
    const idx n = a.extent(1);
    const double* pa = a.data();
    const double* pb = b.data();
    const idx sa = a.stride(1), sb = b.stride(1);
    double s = 0.0;
    if (sa == 1 && sb == 1) {
        for (idx r = 0; r < n; ++r) s += pa[r] * pb[r];
    } else {
        for (idx r = 0; r < n; ++r) s += pa[r * sa] * pb[r * sb];
    }
    return s;
}

// W(i, 1:4) = V(g(i), 1:4) for the element's n dofs.
inline void gather_rows(Mat<const double> V, idx n, Mat<double> W) {
    const int* g = internaldata::g.v;
    for (int c = 1; c <= 4; ++c)
        for (idx i = 1; i <= n; ++i) W(i, c) = V(g[i - 1], c);
}

// How an n x n element matrix X enters a product.
enum class Form { plain, transposed, plus_transposed, minus_transposed };

// B += sign X W (plain) or B += sign X^T W (transposed), B and W n x 4.
// Two rows of B at a time are held in registers across the sum, against a
// row-major copy of W: the four columns of a row of W are then adjacent,
// and the compiler can pair them.
template <bool Transposed>
inline void add_product(double sign, Mat<const double> X, Mat<const double> W, Mat<double> B) {
    const idx n = W.extent(1);
    if (n == 0) return;
    XS_BOUNDS(n <= max_dof && X.extent(1) >= n && X.extent(2) >= n);
    double wt[max_dof][4];
    for (int c = 1; c <= 4; ++c)
        for (idx r = 1; r <= n; ++r) wt[r - 1][c - 1] = W(r, c);
    // X(i, r) of the form, i and r 0-based: at x[r * sr + i * si].
    const double* x = X.data();
    const idx sr = Transposed ? X.stride(1) : X.stride(2);
    const idx si = Transposed ? X.stride(2) : X.stride(1);
    idx i = 0;
    for (; i + 1 < n; i += 2) {
        double a[4] = {}, b[4] = {};
        const double* xi = x + i * si;
        for (idx r = 0; r < n; ++r) {
            const double x0 = xi[r * sr], x1 = xi[r * sr + si];
            const double* v = wt[r];
            a[0] += x0 * v[0], a[1] += x0 * v[1], a[2] += x0 * v[2], a[3] += x0 * v[3];
            b[0] += x1 * v[0], b[1] += x1 * v[1], b[2] += x1 * v[2], b[3] += x1 * v[3];
        }
        for (int c = 0; c < 4; ++c) {
            B(i + 1, c + 1) += sign * a[c];
            B(i + 2, c + 1) += sign * b[c];
        }
    }
    for (; i < n; ++i) {
        double a[4] = {};
        for (idx r = 0; r < n; ++r) {
            const double x0 = x[r * sr + i * si];
            for (int c = 0; c < 4; ++c) a[c] += x0 * wt[r][c];
        }
        for (int c = 0; c < 4; ++c) B(i + 1, c + 1) += sign * a[c];
    }
}

inline void add_plain(double sign, Mat<const double> X, Mat<const double> W, Mat<double> B) {
    add_product<false>(sign, X, W, B);
}
inline void add_transposed(double sign, Mat<const double> X, Mat<const double> W, Mat<double> B) {
    add_product<true>(sign, X, W, B);
}

// B = s * op(X) * W, B and W n x 4.
inline void times_rows(Form f, double s, Mat<const double> X, Mat<const double> W,
                       Mat<double> B) {
    B.fill(0.0);
    if (f != Form::transposed) add_plain(s, X, W, B);
    if (f == Form::transposed || f == Form::plus_transposed) add_transposed(s, X, W, B);
    if (f == Form::minus_transposed) add_transposed(-s, X, W, B);
}

// acc += s * W^T op(X) W from P = W^T X W: op(X) gives P, P^T, P + P^T
// or P - P^T.
inline void add_energy(Form f, double s, const xs::Fixed<double, 4, 4>& P,
                       xs::Fixed<double, 4, 4>& acc) {
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) {
            const double v = f == Form::plain             ? P(i, j)
                             : f == Form::transposed      ? P(j, i)
                             : f == Form::plus_transposed ? P(i, j) + P(j, i)
                                                          : P(i, j) - P(j, i);
            acc(i, j) += s * v;
        }
}

// acc += Y^T W for two n x 4 blocks.
inline void add_cross(Mat<const double> Y, Mat<const double> W, xs::Fixed<double, 4, 4>& acc) {
    const idx n = W.extent(1);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) {
            double sum = 0.0;
            for (idx r = 1; r <= n; ++r) sum += Y(r, i) * W(r, j);
            acc(i, j) += sum;
        }
}

}  // namespace xs::pass
