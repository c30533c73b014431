// The skeleton that every element pass shares: load the element, list its
// dofs, hand it to the pass's own body (element routine and sums), and the
// small dense products with the element's rows of a warping field.
#pragma once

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

// Runs body(ielem, ndof) for every element in order, with the element's
// data loaded and its dof list in internaldata::g. Stops, returning false,
// at the first body that returns false.
template <class Body>
bool for_each_element(const Mesh& m, Body&& body) {
    namespace id = internaldata;
    for (int ielem = 1; ielem <= m.nelem; ++ielem) {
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

// B = s * op(X) * W, B and W n x 4.
inline void times_rows(Form f, double s, Mat<const double> X, Mat<const double> W,
                       Mat<double> B) {
    const idx n = W.extent(1);
    for (int c = 1; c <= 4; ++c)
        for (idx i = 1; i <= n; ++i) {
            double sum = 0.0;
            for (idx r = 1; r <= n; ++r) {
                const double x = f == Form::plain             ? X(i, r)
                                 : f == Form::transposed      ? X(r, i)
                                 : f == Form::plus_transposed ? X(i, r) + X(r, i)
                                                              : X(i, r) - X(r, i);
                sum += x * W(r, c);
            }
            B(i, c) = s * sum;
        }
}

// acc += s * W^T op(X) W.
inline void add_energy(Form f, double s, Mat<const double> X, Mat<const double> W,
                       xs::Fixed<double, 4, 4>& acc) {
    const idx n = W.extent(1);
    xs::Fixed<double, max_dof, 4> xw_buf;
    const Mat<double> XW(xw_buf.data(), n, 4);
    times_rows(f, 1.0, X, W, XW);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) {
            double sum = 0.0;
            for (idx r = 1; r <= n; ++r) sum += W(r, i) * XW(r, j);
            acc(i, j) += s * sum;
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
