// The host's counts and indices as both entries receive them, and the check
// that runs before anything is converted, permuted or written.
#pragma once

#include "array.hpp"
#include "text.hpp"

namespace xs {

struct HostInput {
    int layer_flag;
    Vec<const int> layer_material;
    int ncol, nlayer;
    int nnode, nelem, nmate;
    Mat<const int> element;
    Mat<const double> elem_angle;  // degrees
    Vec<const int> elem_id;
    Vec<const int> mat_type;
    Text errmsg;
};

// True, with the message, when a count or an index cannot be used.
bool bad_host_input(const HostInput& a);

}  // namespace xs
