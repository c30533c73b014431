// The skeleton that every element pass shares: each element in turn is
// loaded into the shared element state with its dof list, then handed to
// the pass's own work (its element routine and its sums).
#pragma once

#include "TavoInternalData.hpp"
#include "array.hpp"
#include "fem.hpp"
#include "preprocess.hpp"

namespace preprocessmodule {

// Where the elements are loaded from: the mesh and materials of the call.
struct ElementSource {
    int layer_flag;
    Vec<const int> layer_material;
    Vec<const double> layer_angle;
    int oblique_flag;
    Mat<const int> element;
    Vec<const int> elem_id;
    Mat<const double> coord;
    Vec<const int> mat_type;
    Mat<const double> elem_angle;
    int thermal_flag;
    Vec<const double> temperature;
    Vec<const double> density, mat_damping, layer_damping;
};

// Elements 1 to nelem in order; work(ielem) returns false to stop the pass
// (its message already set). True when every element was done.
template <class Work>
bool elementpass(const ElementSource& s, int nelem, Work&& work) {
    namespace id = internaldata;
    for (int ielem = 1; ielem <= nelem; ++ielem) {
        extractelementdata(s.layer_flag, s.layer_material, s.layer_angle, s.oblique_flag, ielem,
                           s.element, s.elem_id, s.coord, s.mat_type, s.elem_angle,
                           s.thermal_flag, s.temperature, s.density, s.mat_damping,
                           s.layer_damping);
        finiteelement::elmdof(id::g.vec(), id::constr, id::node.vec(), 3, 9, id::ndof_elem);
        if (!work(ielem)) return false;
    }
    return true;
}

// The current element's rows of a global warping array: local(r, :) =
// global(g(r), :) for r = 1 to ndof_elem.
inline void gatherrows(Mat<const double> global, Mat<double> local) {
    namespace id = internaldata;
    const xs::idx n = id::ndof_elem, nc = local.extent(2);
    for (xs::idx c = 1; c <= nc; ++c)
        for (xs::idx r = 1; r <= n; ++r) local(r, c) = global(id::g(r), c);
}

}  // namespace preprocessmodule
