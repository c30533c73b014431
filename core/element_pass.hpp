// The skeleton that every element pass shares: load the element, list its
// dofs, hand it to the pass's own body (element routine and sums), and the
// small sums with the element's rows of a warping field.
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

// An element work array (n x 4): stack storage for the largest element,
// viewed at the current element's size and zeroed on demand.
struct Strain {
    xs::Fixed<double, max_dof, 4> buf;
    Mat<double> at(idx n) {
        const Mat<double> m(buf.data(), n, 4);
        m.fill(0.0);
        return m;
    }
};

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

// How an element energy P = W^T X W enters a sum: as P or as P + P^T.
enum class Form { plain, plus_transposed };

// acc += s * op(P).
inline void add_energy(Form f, double s, const xs::Fixed<double, 4, 4>& P,
                       xs::Fixed<double, 4, 4>& acc) {
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i)
            acc(i, j) += s * (f == Form::plain ? P(i, j) : P(i, j) + P(j, i));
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
