// Checks of the host's input before anything is converted or written, so
// that no bad index reaches an array, no NaN reaches a sum, and each refusal
// names the input that causes it.
#include "input_checks.hpp"

#include <climits>
#include <cmath>
#include <cstring>

#include "GlobalDataFun.hpp"
#include "fem.hpp"
#include "preprocess.hpp"

namespace preprocessmodule {

std::mutex entry_lock;

namespace {

using xs::idx;

// A count n of 0 passes without reading the row. The caller keeps n within the row's length, since
// no bound is tested here.
bool finite_row(Vec<const double> row, int n) {
    for (int k = 1; k <= n; ++k)
        if (!std::isfinite(row(k))) return false;
    return true;
}

// Cholesky pivots against the library's dense-inversion threshold.
bool positive_definite(Mat<const double> a) {
    // The matrix is taken as symmetric: the whole of it is copied, but the factorization below
    // works from the lower triangle only.
    constexpr int n = 6;
    double l[n][n];
    double trace = 0.0;
    for (int j = 0; j < n; ++j) {
        trace += a(j + 1, j + 1);
        for (int i = 0; i < n; ++i) l[i][j] = a(i + 1, j + 1);
    }
    // Written as a negated test so that a NaN trace is refused too; "trace <= 0.0" would let it
    // through.
    if (!(trace > 0.0)) return false;
    // The threshold is the mean diagonal entry times 1e-15, so it scales with the units of the
    // stiffness. For the identity the trace is 6 and tol is 1e-15.
    const double tol = trace * 1.0e-15 / n;
    for (int j = 0; j < n; ++j) {
        // The pivot is the diagonal entry less the squares of the factors already found in row j.
        // With a leading block of 1, 2 / 2, 1 the first pivot is 1, the factor below it is 2, and
        // the second pivot is 1 - 4 = -3, which is refused.
        double p = l[j][j];
        for (int k = 0; k < j; ++k) p -= l[j][k] * l[j][k];
        // This must come before the square root and the division by r below; the negated form also
        // stops a NaN pivot.
        if (!(p > tol)) return false;
        const double r = std::sqrt(p);
        l[j][j] = r;
        for (int i = j + 1; i < n; ++i) {
            double s = l[i][j];
            for (int k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
            l[i][j] = s / r;
        }
    }
    return true;
}

// The constant true lets a check write its message and report the refusal in one return statement.
bool refuse(xs::Text errmsg, std::string_view head, int n, std::string_view tail) {
    xs::assign_numbered(errmsg, head, n, tail);
    return true;
}

// As in the other checks, true means refused with errmsg written, and false means passed. This one
// runs first because the later loops and allocations take their bounds from these counts.
bool check_counts(const SectionInput& in, xs::Text errmsg) {
    if (in.nnode < 3 || in.nelem < 1 || in.nmate < 1) {
        errmsg.assign("The mesh needs at least one element, three nodes and one material");
        return true;
    }
    // The dofs are numbered in 4-byte integers.
    if (in.nnode > INT_MAX / 3) {
        // INT_MAX / 3 is 715827882, whose triple 2147483646 still fits. Dividing the limit, rather
        // than multiplying nnode, keeps the test itself from overflowing.
        errmsg.assign("The node count nnode is too large: its 3*nnode dofs do not fit a 4-byte integer");
        return true;
    }
    // Layer mode relies on this test for column 1, because check_angle_columns returns early there
    // without looking at ncol.
    if (in.ncol < 1) {
        errmsg.assign("The count ncol of element angle columns must be at least 1");
        return true;
    }
    // Outside layer mode nlayer is not tested, and the checks below do not loop over the layers.
    if (in.layer_flag == 1 && in.nlayer < 1) {
        errmsg.assign("The count nlayer of layers must be at least 1 in layer mode");
        return true;
    }
    return false;
}

bool check_mesh(const SectionInput& in, xs::Text errmsg) {
    const bool layers = in.layer_flag == 1;
    if (layers)
        for (int l = 1; l <= in.nlayer; ++l) {
            // Every layer is tested, even one that no element refers to. mark_used later uses this
            // number as an index into used_material.
            const int m = in.layer_material(l);
            if (m < 1 || m > in.nmate)
                return refuse(errmsg, "Layer", l, " refers to a material that does not exist");
        }
    for (int i = 1; i <= in.nelem; ++i) {
        for (int k = 1; k <= 9; ++k) {
            // Slots 1 to 3 must hold a node, while 0 marks an empty slot from 4 on. With nnode =
            // 10, a 0 in slot 5 passes, a 0 in slot 2 is refused, and 11 is refused in any slot.
            const int n = in.element(i, k);
            if (n < 0 || n > in.nnode || (k <= 3 && n == 0))
                return refuse(errmsg, "Element", i, " has a node number outside the mesh");
        }
        // A triangle has no slot 8 or 9: a node there would be dropped.
        if (in.element(i, 4) == 0 && (in.element(i, 8) != 0 || in.element(i, 9) != 0))
            return refuse(errmsg, "Element", i, " has a node in a slot that its shape does not use");
        // The same field is a layer number in layer mode and a material number otherwise. With 4
        // layers and 2 materials, a 3 passes in layer mode and is refused outside it.
        const int ref = in.elem_id(i);
        if (ref < 1 || ref > (layers ? in.nlayer : in.nmate))
            return refuse(errmsg, "Element", i, " refers to a material or layer that does not exist");
    }
    return false;
}

// The material (and layer) of every element, marked in used_material and
// used_layer (1 = used).
void mark_used(const SectionInput& in, Vec<int> used_material, Vec<int> used_layer) {
    // The marks are written through indexes that are not tested here, so check_mesh must have
    // passed first.
    used_material.fill(0);
    used_layer.fill(0);
    const bool layers = in.layer_flag == 1;
    for (int i = 1; i <= in.nelem; ++i) {
        const int ref = in.elem_id(i);
        // Layer mode takes two steps, from element to layer and from layer to material. A material
        // named only by a layer without elements therefore stays unmarked.
        if (layers) {
            used_layer(ref) = 1;
            used_material(in.layer_material(ref)) = 1;
        } else {
            used_material(ref) = 1;
        }
    }
}

// Every real that the call reads; a value it does not read is not checked.
bool check_finite(const SectionInput& in, Vec<const int> used_material,
                  Vec<const int> used_layer, xs::Text errmsg) {
    const bool layers = in.layer_flag == 1;
    const bool thermal = in.thermal_flag == 3;
    // Damping is switched by a global of the library, not by a field of the input, so it must be
    // set before this check runs.
    const bool damping = globaldatafun::damping_flag != 0;
    if (layers)
        for (int l = 1; l <= in.nlayer; ++l) {
            // The angle is tested for every layer, the damping coefficient below only for layers
            // that an element uses.
            if (!std::isfinite(in.layer_angle(l)))
                return refuse(errmsg, "Layer", l, " has an angle that is not a finite number");
            if (damping && used_layer(l) && !std::isfinite(in.layer_damping(l)))
                return refuse(errmsg, "Layer", l,
                              " has a damping coefficient that is not a finite number");
        }
    if (checkfinite(in.curvature, "curvature", errmsg)) return true;
    // With the oblique flag the third component is computed, not read.
    if (checkfinite(Vec<const double>(in.oblique.data(), in.oblique_flag == 1 ? 2 : 3),
                    "oblique vector", errmsg))
        return true;
    for (int n = 1; n <= in.nnode; ++n) {
        if (!std::isfinite(in.coord(n, 1)) || !std::isfinite(in.coord(n, 2)))
            return refuse(errmsg, "Node", n, " has a coordinate that is not a finite number");
        // The flag is tested first, so the temperatures are not touched when thermal is off.
        if (thermal && !std::isfinite(in.temperature(n)))
            return refuse(errmsg, "Node", n, " has a temperature that is not a finite number");
    }
    for (int i = 1; i <= in.nelem; ++i)
        for (int c = 1; c <= in.ncol; ++c)
            if (!std::isfinite(in.elem_angle(i, c)))
                return refuse(errmsg, "Element", i, " has an angle that is not a finite number");
    for (int m = 1; m <= in.nmate; ++m) {
        // The type has not been validated yet: check_used_materials runs after this function, so
        // any integer can reach constants_read and expansions_read.
        const int type = in.mat_type(m);
        // Constants are tested for unused materials too, because check_stiffness hands their rows
        // to matprop as well. Density and damping are tested only where used_material is set.
        if (!finite_row(in.mat_prop.row(m), constants_read(type)))
            return refuse(errmsg, "Material", m, " has a constant that is not a finite number");
        if (used_material(m) && !std::isfinite(in.density(m)))
            return refuse(errmsg, "Material", m, " has a density that is not a finite number");
        if (damping && used_material(m) && !std::isfinite(in.mat_damping(m)))
            return refuse(errmsg, "Material", m,
                          " has a damping coefficient that is not a finite number");
        if (thermal && !finite_row(in.cte.row(m), expansions_read(type)))
            return refuse(errmsg, "Material", m,
                          " has an expansion coefficient that is not a finite number");
    }
    return false;
}

bool check_used_materials(const SectionInput& in, Vec<const int> used_material,
                          xs::Text errmsg) {
    for (int m = 1; m <= in.nmate; ++m) {
        // An unused material may have any type and a negative density without being refused.
        if (!used_material(m)) continue;
        const int type = in.mat_type(m);
        if (type != 0 && type != 1 && type != 2)
            return refuse(errmsg, "Material", m, " has an unknown type");
        // A NaN would compare false and pass here; check_finite has already refused it. A density
        // of zero is accepted.
        if (in.density(m) < 0.0) return refuse(errmsg, "Material", m, " has a negative density");
    }
    return false;
}

bool check_angle_columns(const SectionInput& in, xs::Text errmsg) {
    if (in.layer_flag == 1) return false;  // layer mode reads column 1 only
    for (int i = 1; i <= in.nelem; ++i) {
        // Layer mode has returned above, so elem_id is a material number here. Elements of type 0
        // need no further columns.
        if (in.mat_type(in.elem_id(i)) == 0) continue;
        // The marker as the element loading will see it, in radians.
        const bool single =
            in.ncol >= 3 && single_angle_marker(in.elem_angle(i, 3) * deg_to_rad);
        // Column 3 is read only when ncol is at least 3. For a material of type 1 or 2, ncol = 2
        // is refused, ncol = 5 passes only with the marker in column 3, and ncol = 10 passes
        // either way.
        if (in.ncol < 3 || (!single && in.ncol < 10))
            return refuse(errmsg, "Element", i, " needs more columns of element angles than ncol");
    }
    return false;
}

// After the set-up's own checks of a material, which the set-up reports
// itself (a material that fails one ends the check here).
bool check_stiffness(const SectionInput& in, Vec<const int> used_material, xs::Text errmsg) {
    xs::Fixed<double, 6, 6> dmat;
    xs::TextBuf<message_length> scratch;
    for (int m = 1; m <= in.nmate; ++m) {
        // The message goes to scratch rather than errmsg, so a failure here leaves the host's
        // message untouched. The call is made for unused materials too; only the definiteness test
        // is limited to used ones.
        finiteelement::matprop(dmat.mat(), in.mat_type(m), in.mat_prop.row(m), scratch);
        if (!scratch.text().is_blank()) return false;
        if (used_material(m) && !positive_definite(dmat.mat()))
            return refuse(errmsg, "Material", m,
                          " has a stiffness matrix that is not positive definite: check its "
                          "elastic constants");
    }
    return false;
}

}  // namespace

// The result is a view into the host's characters, not a copy, so it is valid only as long as they
// are. A null pointer or a length of zero or less gives an empty view.
std::string_view hostbasename(const char* input_name, std::int64_t input_name_len) {
    if (input_name == nullptr || input_name_len <= 0) return {};
    const auto n = static_cast<std::size_t>(input_name_len);
    // The search is bounded by n, so the name needs no terminator. For "beam", a NUL and two more
    // characters with length 7, end is 4.
    const void* nul = std::memchr(input_name, '\0', n);
    const std::size_t end = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - input_name) : n;
    return xs::Text::trim_right(std::string_view(input_name, end));
}

namespace {
// A negative count becomes 0, so that no view is built with a negative extent.
xs::idx count(const int* n) { return *n > 0 ? *n : 0; }
}  // namespace

// Nothing is validated here, and the count and flag pointers are dereferenced, so they must not be
// null. The views get the clamped counts while the fields keep the raw ones: nnode = -5 gives
// coord zero rows but leaves -5 for check_counts to refuse.
HostSection hostsection(const char* input_name, std::int64_t input_name_len,
                        const int* layer_flag, const int* layer_material, double* layer_angle,
                        const int* ncol, const int* nlayer, const int* timoshenko_flag,
                        const int* curve_flag, const int* oblique_flag, const int* vlasov_flag,
                        const double* curvature, double* oblique, const int* nnode,
                        const int* nelem, const int* nmate, double* coord, int* element,
                        double* elem_angle, const int* elem_id, const double* mat_prop,
                        const int* mat_type, const double* density, const double* mat_damping,
                        const double* layer_damping, const int* thermal_flag, const double* cte,
                        double* temperature) {
    const xs::idx nn = count(nnode), ne = count(nelem), nm = count(nmate);
    const xs::idx nl = count(nlayer), nc = count(ncol);
    // The values are matched to the fields by position. Neighbours of the same type, such as
    // density and the two dampings, can be swapped without a compile error, so keep this order in
    // step with the struct.
    return {hostbasename(input_name, input_name_len),
            *layer_flag,
            Vec<const int>(layer_material, nl),
            Vec<double>(layer_angle, nl),
            *ncol,
            *nlayer,
            *timoshenko_flag,
            *curve_flag,
            *oblique_flag,
            *vlasov_flag,
            Vec<const double>(curvature, 3),
            Vec<double>(oblique, 3),
            *nnode,
            *nelem,
            *nmate,
            Mat<double>(coord, nn, 2),
            Mat<int>(element, ne, 9),
            Mat<double>(elem_angle, ne, nc),
            Vec<const int>(elem_id, ne),
            Mat<const double>(mat_prop, nm, 21),
            Vec<const int>(mat_type, nm),
            Vec<const double>(density, nm),
            Vec<const double>(mat_damping, nm),
            Vec<const double>(layer_damping, nl),
            *thermal_flag,
            Mat<const double>(cte, nm, 6),
            Vec<double>(temperature, nn)};
}

// Also filled by position. The base name and the Timoshenko, curve and Vlasov flags are left out,
// as the section checks do not read them.
SectionInput HostSection::input() const {
    return {layer_flag,   layer_material, layer_angle, ncol,        nlayer,
            oblique_flag, curvature,      oblique,     nnode,       nelem,
            nmate,        coord,          element,     elem_angle,  elem_id,
            mat_prop,     mat_type,       density,     mat_damping, layer_damping,
            thermal_flag, cte,            temperature};
}

// The length used is the smaller of the host's and message_length. Without a buffer the message is
// dropped silently.
void hostmessage(std::string_view message, char* errmsg, std::int64_t errmsg_len) {
    if (errmsg == nullptr || errmsg_len <= 0) return;
    xs::Text(errmsg, errmsg_len < message_length ? errmsg_len : message_length).assign(message);
}

// Only an empty view is refused, so the name must be trimmed beforehand, as hostbasename does.
bool checkbasename(std::string_view base, xs::Text errmsg) {
    if (!base.empty()) return false;
    errmsg.assign("The base name of the result files is blank");
    return true;
}

// Stops at the first bad component and names it by its 1-based position; an empty vector passes.
bool checkfinite(Vec<const double> v, std::string_view what, xs::Text errmsg) {
    for (idx k = 1; k <= v.extent(1); ++k)
        if (!std::isfinite(v(k))) {
            xs::FreeLayout f;
            f << static_cast<int>(k);
            errmsg.assign_cat({"Component", f.trimmed(), " of the ", what, " is not a finite number"});
            return true;
        }
    return false;
}

// The counts come before the mesh, and both before the marks, since each step indexes with values
// that the one before has bounded.
bool checksectioninput(const SectionInput& in, xs::Text errmsg) {
    if (check_counts(in, errmsg) || check_mesh(in, errmsg)) return true;

    xs::Alloc<int, 1> used_material, used_layer;
    // memoryerror is given only a name and errmsg, so the status has to be stored in the shared
    // allo_stat just before each call.
    globaldatafun::allo_stat = used_material.allocate(in.nmate);
    if (globaldatafun::memoryerror("used_material", errmsg)) return true;
    // Outside layer mode the length is 0, which works because used_layer is then neither marked
    // nor read.
    globaldatafun::allo_stat = used_layer.allocate(in.layer_flag == 1 ? in.nlayer : 0);
    if (globaldatafun::memoryerror("used_layer", errmsg)) return true;
    mark_used(in, used_material, used_layer);

    // The first refusal ends the chain, so a later check cannot overwrite its message. The order
    // matters: the density test needs finite values, and the stiffness test comes after the types
    // of the used materials are known to be 0, 1 or 2.
    return check_finite(in, used_material, used_layer, errmsg) ||
           check_used_materials(in, used_material, errmsg) || check_angle_columns(in, errmsg) ||
           check_stiffness(in, used_material, errmsg);
}

}  // namespace preprocessmodule
