// The companion file of an analysis and the recovery's checks against it.
#include "analysis_id.hpp"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "hash.hpp"
#include "preprocess.hpp"

namespace preprocessmodule {

namespace {

namespace gd = globaldatafun;
using xs::idx;

// The companion and the .opt file share this unit, so checkanalysisid closes the first before it
// opens the second.
constexpr int id_unit = 33;
// Eight characters without a terminating zero: compare and copy them by length, not as a C string.
constexpr char magic[8] = {'x', 's', 'e', 'c', 't', ' ', 'i', 'd'};
// Readers demand equality. Any change to the records or to what goes into the hashes needs a new
// number, or older files would be misread or refused with a misleading cause.
constexpr std::int32_t version = 1;

// Written as raw bytes in the first record, so the field order and sizes are part of the file
// format. complete is 0 from beginanalysisid until writeanalysisid sets it to 1.
struct Header {
    char magic[8];
    std::int32_t version, complete;
};

// Closes the unit on every path, an exception's included.
struct UnitGuard {
    // The result of this close is dropped. write_id therefore closes the unit itself to learn of a
    // failed flush, and the guard then finds nothing connected.
    ~UnitGuard() {
        if (gd::unit_connected(id_unit)) gd::close_unit(id_unit);
    }
};

// With layers, elem_id names a layer and the material comes from the layer table; otherwise
// elem_id is the material. An elem_id of 5 with layer_material(5) = 2 gives 2 in the first case
// and 5 in the second.
int material_of(const SectionInput& in, int e) {
    const int ref = in.elem_id(e);
    return in.layer_flag == 1 ? in.layer_material(ref) : ref;
}

// Hashes each used material's constants (and, when `expansion`, its
// expansion coefficients), in the order of the materials.
std::uint64_t used_constants(const SectionInput& in, Vec<const int> used, bool expansion) {
    xs::Hash64 h;
    for (int m = 1; m <= in.nmate; ++m) {
        // Materials that no element uses are left out, so the host may change them between
        // analysis and recovery.
        if (!used(m)) continue;
        const int type = in.mat_type(m);
        h.add(m);
        h.add(type);
        // The type decides how many constants count; entries beyond that number do not affect the
        // hash.
        const int n = expansion ? expansions_read(type) : constants_read(type);
        for (int k = 1; k <= n; ++k) h.add(expansion ? in.cte(m, k) : in.mat_prop(m, k));
    }
    return h.value();
}

// The node numbers of the element table; with old_num, mapped through it
// (a table that an earlier call renumbered back to the host's numbering).
std::uint64_t element_hash(Mat<const int> element, const xs::Alloc<int, 1>* old_num) {
    xs::Hash64 h;
    for (idx k = 1; k <= element.extent(2); ++k)
        for (idx r = 1; r <= element.extent(1); ++r) {
            // An entry of 0 is no node and stays 0, as old_num has no element 0. If num(1) = 3,
            // then old_num(3) = 1 and a renumbered entry 3 hashes as the original 1.
            const int n = element(r, k);
            h.add(old_num && n != 0 ? (*old_num)(n) : n);
        }
    return h.value();
}

// The angles the element loading reads, each times factor, exactly as the
// set-up converts them (factor 1: as if already converted).
std::uint64_t angle_hash(const SectionInput& in, double factor) {
    xs::Hash64 h;
    const idx ncol = in.elem_angle.extent(2);
    for (int e = 1; e <= in.nelem; ++e) {
        if (in.mat_type(material_of(in, e)) == 0) continue;
        // The element number goes in as well, which ties each group of angles to its element even
        // though elements of material type 0 are skipped.
        h.add(e);
        if (in.layer_flag == 1) {
            h.add(in.elem_angle(e, 1) * factor);
            h.add(in.layer_angle(in.elem_id(e)) * factor);
            continue;
        }
        // The marker is tested on the scaled value, so degrees with deg_to_rad and already
        // converted radians with factor 1 take the same branch.
        const bool single = ncol >= 3 && single_angle_marker(in.elem_angle(e, 3) * factor);
        // A single-angle element counts 3 columns, any other at most 10: a table of 12 columns
        // contributes 10, one of 9 contributes 9.
        const idx last = single ? 3 : ncol < 10 ? ncol : 10;
        for (idx c = 1; c <= last; ++c) h.add(in.elem_angle(e, c) * factor);
    }
    return h.value();
}

// Takes the first n values without a tolerance, unlike same_coordinates.
std::uint64_t hash_of(Vec<const double> v, idx n) {
    xs::Hash64 h;
    for (idx k = 1; k <= n; ++k) h.add(v(k));
    return h.value();
}

// Everything but the coordinates.
bool describe(const HostSection& s, AnalysisId& id, xs::Text errmsg) {
    const SectionInput in = s.input();
    id.nnode = s.nnode;
    id.nelem = s.nelem;
    // The flags are reduced to 0 or 1 so that checkanalysisid can compare them directly; a
    // layer_flag of 2 counts as 0, as it does in material_of.
    id.layer_flag = s.layer_flag == 1 ? 1 : 0;
    id.oblique_flag = s.oblique_flag == 1 ? 1 : 0;
    id.thermal = s.thermal_flag == 3 ? 1 : 0;
    id.curved = s.curve_flag == 1 ? 1 : 0;
    // Vlasov implies Timoshenko: vlasov_flag = 1 with timoshenko_flag = 0 still records timoshenko
    // = 1, so that analysis also serves a later Timoshenko recovery.
    id.timoshenko = s.timoshenko_flag == 1 || s.vlasov_flag == 1 ? 1 : 0;
    id.vlasov = s.vlasov_flag == 1 ? 1 : 0;

    xs::Alloc<int, 1> used;
    gd::allo_stat = used.allocate(s.nmate);
    if (gd::memoryerror("id_used", errmsg)) return true;
    used.fill(0);
    xs::Hash64 materials;
    for (int e = 1; e <= s.nelem; ++e) {
        const int m = material_of(in, e);
        // Requires every material number to lie in 1..nmate, the size of used.
        used(m) = 1;
        // The reference is hashed beside the material, so moving an element to another layer of
        // the same material still shows.
        materials.add(in.elem_id(e));
        materials.add(m);
    }
    id.materials = materials.value();
    id.constants = used_constants(in, used.view(), false);
    id.element = element_hash(in.element, nullptr);
    id.angles = angle_hash(in, deg_to_rad);
    id.curvature = hash_of(in.curvature, 3);
    xs::Hash64 oblique;
    oblique.add(id.oblique_flag);
    oblique.add(in.oblique(1));
    oblique.add(in.oblique(2));
    id.oblique = oblique.value();
    // The 0 stands for "not thermal". checkanalysisid compares this hash and the expansion hash
    // only after it knows that both sides are thermal.
    id.temperature = id.thermal ? hash_of(in.temperature, s.nnode) : 0;
    id.expansion = id.thermal ? used_constants(in, used.view(), true) : 0;
    return false;
}

// Reads a .opt of nnode numbers whole. 0: read, with its digest; 1: not
// opened (fileopen's message in errmsg); 2: not one record of nnode numbers.
int read_numbering(std::string_view file_name, int nnode, xs::Alloc<int, 1>& num,
                   gd::FileDigest& d, xs::Text errmsg) {
    UnitGuard guard;
    gd::allo_stat = num.allocate(nnode);
    if (gd::memoryerror("id_numbering", errmsg)) return 1;
    if (gd::fileopen(id_unit, file_name, "OLD", "READ", errmsg, "UNFORMATTED")) return 1;
    // The digest must follow the read, since it covers the bytes that passed through the unit. It
    // fails when more of the file remains, so extra records also end in result 2.
    const bool read = gd::read_record_exact(id_unit, num.data(), 4 * static_cast<idx>(nnode)) == 0 &&
                      gd::unit_digest(id_unit, d);
    gd::close_unit(id_unit);
    // Result 2 leaves the message to the caller.
    return read ? 0 : 2;
}

// The inverse of a numbering. True (with a message) when it cannot be
// formed or the numbering is no permutation.
bool invert(const xs::Alloc<int, 1>& num, xs::Alloc<int, 1>& old_num, xs::Text errmsg) {
    const int n = static_cast<int>(num.size());
    gd::allo_stat = old_num.allocate(n);
    if (gd::memoryerror("id_old_num", errmsg)) return true;
    old_num.fill(0);
    for (int i = 1; i <= n; ++i) {
        const int v = num(i);
        // The range is tested first because v is used as an index right after. A nonzero
        // old_num(v) means v came up before; n distinct values within 1..n are a permutation, so
        // no second pass is needed. For num = (2, 3, 1) the inverse is (3, 1, 2).
        if (v < 1 || v > n || old_num(v) != 0) {
            errmsg.assign("I/O error: read optimized mesh");
            return true;
        }
        old_num(v) = i;
    }
    return false;
}

// The host's coordinates are the analysed ones within rounding: as the
// analysis left the section, or those minus the offset a host may have
// subtracted; with num, as an earlier call renumbered them; with
// `unmoved`, as the host passed them to the analysis.
bool same_coordinates(Mat<const double> coord, const AnalysisId& id,
                      const xs::Alloc<int, 1>* num, bool unmoved = false) {
    double size = 0.0;
    for (idx k = 1; k <= 2; ++k)
        for (idx i = 1; i <= id.nnode; ++i) size = std::fmax(size, std::fabs(id.coord(i, k)));
    // One absolute tolerance from the largest coordinate serves all nodes, because subtracting
    // shift and offset leaves errors of that scale even near zero. A section of size 1000 gets
    // about 1.8e-12.
    const double tol = 8.0 * DBL_EPSILON * size;
    // Each pass treats both axes alike: the offset is taken off both or neither. The second pass
    // is skipped when the offset is zero, as it would repeat the first.
    for (const bool less_offset : {false, true}) {
        if (less_offset && id.offset[0] == 0.0 && id.offset[1] == 0.0) break;
        bool same = true;
        for (idx k = 1; k <= 2 && same; ++k) {
            const double shift = unmoved ? 0.0 : id.shift[k - 1];
            const double offset = less_offset ? id.offset[k - 1] : 0.0;
            for (idx i = 1; i <= id.nnode && same; ++i) {
                // After renumbering, node i sits in row num(i): with num(1) = 2, analysed node 1
                // is compared with the host's row 2.
                const idx j = num ? (*num)(i) : i;
                // Written as "within tolerance" so that a NaN coordinate counts as different.
                same = std::fabs(coord(j, k) - (id.coord(i, k) - shift - offset)) <= tol;
            }
        }
        if (same) return true;
    }
    return false;
}

// Returns true, the failure value of its callers, so they can set the message and leave in one
// statement.
bool refuse(xs::Text errmsg, std::string_view cause) {
    errmsg.assign_cat("I/O error: ", cause);
    return true;
}

bool damaged(xs::Text errmsg, std::string_view name) {
    errmsg.assign_cat({"I/O error: ", name, " is damaged or of another version: analyse the section again"});
    return true;
}

// The fields of records 2 and 3, in their order.
template <class Id>
auto count_fields(Id& id) {
    // Returns pointers to the fields, const or not according to Id, so that writing and reading
    // share one list. The order is the file's order, and the length must match the arrays of 8 in
    // read_body and write_id.
    return std::array{&id.nnode,   &id.nelem,  &id.layer_flag, &id.oblique_flag,
                      &id.thermal, &id.curved, &id.timoshenko, &id.vlasov};
}
template <class Id>
auto hash_fields(Id& id) {
    return std::array{&id.element,   &id.materials, &id.constants,   &id.angles,
                      &id.curvature, &id.oblique,   &id.temperature, &id.expansion};
}

// Reads the companion after its header. False when a record is not as
// written or the coordinates find no room (allo_stat set).
bool read_body(AnalysisId& id) {
    // The records must be read in the order write_id writes them: counts, hashes, coordinates,
    // centre, files.
    std::int32_t counts[8];
    if (gd::read_record_exact(id_unit, counts, sizeof counts) != 0) return false;
    for (int k = 0; k < 8; ++k) *count_fields(id)[k] = counts[k];
    std::uint64_t h[8];
    if (gd::read_record_exact(id_unit, h, sizeof h) != 0) return false;
    for (int k = 0; k < 8; ++k) *hash_fields(id)[k] = h[k];
    // Checked before nnode sizes the allocation and the next read.
    if (id.nnode < 1) return false;
    gd::allo_stat = id.coord.allocate(id.nnode, 2);
    if (gd::allo_stat != 0) return false;
    // Two 8-byte coordinates per node make 16 bytes; the record holds the first column whole, then
    // the second.
    if (gd::read_record_exact(id_unit, id.coord.data(), 16 * static_cast<idx>(id.nnode)) != 0)
        return false;
    double centre[4];
    if (gd::read_record_exact(id_unit, centre, sizeof centre) != 0) return false;
    id.shift[0] = centre[0];
    id.shift[1] = centre[1];
    id.offset[0] = centre[2];
    id.offset[1] = centre[3];
    std::int64_t files[2 * nresult_files];
    if (gd::read_record_exact(id_unit, files, sizeof files) != 0) return false;
    for (int f = 0; f < nresult_files; ++f) {
        id.files[f].bytes = files[2 * f];
        // Copies the bits, so an unsigned hash passes through the signed array unchanged.
        std::memcpy(&id.files[f].hash, &files[2 * f + 1], 8);
    }
    std::int64_t more = 0;
    // A failure is the wanted result here: it means the file ends, while a further record makes
    // the companion count as damaged.
    return gd::record_length(id_unit, more) != 0;  // nothing after the last record
}

}  // namespace

// Gives the index into AnalysisId::files, or -1 for a suffix that is not in the list.
int resultfileslot(std::string_view suffix) {
    for (int f = 0; f < nresult_files; ++f)
        if (result_suffixes[f] == suffix) return f;
    return -1;
}

// Fills the description, then copies the coordinates as they stand at this moment; a later change
// to s.coord does not reach id. The shift, the offset and the file digests are left for the caller
// to set.
bool describeanalysis(const HostSection& s, AnalysisId& id, xs::Text errmsg) {
    if (describe(s, id, errmsg)) return true;
    gd::allo_stat = id.coord.allocate(s.nnode, 2);
    if (gd::memoryerror("id_coord", errmsg)) return true;
    for (idx k = 1; k <= 2; ++k)
        for (idx i = 1; i <= s.nnode; ++i) id.coord(i, k) = s.coord(i, k);
    return false;
}

// False covers a failed allocation, a failed opening and a wrong record alike; the message goes to
// a local buffer and is dropped.
bool numberingdigest(std::string_view file_name, int nnode, gd::FileDigest& d) {
    xs::Alloc<int, 1> num;
    xs::TextBuf<message_length> scratch;
    return read_numbering(file_name, nnode, num, d, scratch) == 0;
}

namespace {

// The header alone, marked incomplete (id null), or the whole record.
bool write_id(std::string_view base, const AnalysisId* id, xs::Text errmsg) {
    UnitGuard guard;
    const std::string name = std::string(base) + ".id";
    // Replaces any earlier companion at once, so its description cannot outlive the start of a new
    // analysis.
    if (gd::fileopen(id_unit, name, "REPLACE", "WRITE", errmsg, "UNFORMATTED")) return true;
    Header head{};
    std::memcpy(head.magic, magic, 8);
    head.version = version;
    head.complete = id ? 1 : 0;
    int rc = gd::write_record(id_unit, &head, sizeof head);
    if (id) {
        std::int32_t counts[8];
        std::uint64_t h[8];
        for (int k = 0; k < 8; ++k) {
            counts[k] = *count_fields(*id)[k];
            h[k] = *hash_fields(*id)[k];
        }
        const double centre[4] = {id->shift[0], id->shift[1], id->offset[0], id->offset[1]};
        std::int64_t files[2 * nresult_files];
        for (int f = 0; f < nresult_files; ++f) {
            files[2 * f] = id->files[f].bytes;
            std::memcpy(&files[2 * f + 1], &id->files[f].hash, 8);
        }
        // Failures are collected with |= and reported once, after the close.
        rc |= gd::write_record(id_unit, counts, sizeof counts);
        rc |= gd::write_record(id_unit, h, sizeof h);
        rc |= gd::write_array(id_unit, id->coord);
        rc |= gd::write_record(id_unit, centre, sizeof centre);
        rc |= gd::write_record(id_unit, files, sizeof files);
    }
    // The bitwise | evaluates both sides, so the unit is closed and its result counted even when a
    // write has already failed.
    if ((gd::close_unit(id_unit) | rc) != 0) return refuse(errmsg, "write " + name);
    return false;
}

}  // namespace

// Belongs before the first result file is touched: a run that stops before writeanalysisid leaves
// complete = 0, which checkanalysisid refuses.
bool beginanalysisid(std::string_view base, xs::Text errmsg) {
    return write_id(base, nullptr, errmsg);
}

// Belongs after the result files are finished, since id must carry their final lengths and hashes.
bool writeanalysisid(std::string_view base, const AnalysisId& id, xs::Text errmsg) {
    return write_id(base, &id, errmsg);
}

// Sets the message without returning a status, so callers return true themselves.
void changedfile(std::string_view file_name, xs::Text errmsg) {
    errmsg.assign_cat({"I/O error: ", file_name,
                       " was changed or belongs to an earlier analysis: analyse the section again"});
}

// Returns true on refusal. False with found = false means there was no companion to check against;
// false with found = true means every check passed. The checks run from the file itself to mesh,
// materials, angles and models, so the message names the first difference in that order.
bool checkanalysisid(const HostSection& s, AnalysisId& id, bool& found, xs::Text errmsg) {
    found = false;
    const std::string base(s.base), name = base + ".id";
    {
        UnitGuard guard;
        if (gd::fileopen(id_unit, name, "OLD", "READ", errmsg, "UNFORMATTED")) {
            // Status 2 is taken as a missing file; any other opening failure is an error.
            if (gd::in_stat != 2) return true;
            errmsg.blank();  // no companion: the files are read as they are
            return false;
        }
        found = true;
        Header head{};
        if (gd::read_record_exact(id_unit, &head, sizeof head) != 0 ||
            std::memcmp(head.magic, magic, 8) != 0 || head.version != version ||
            (head.complete != 0 && head.complete != 1))
            return damaged(errmsg, name);
        // Tested before the body is read, because an incomplete companion ends after its header.
        if (head.complete == 0) return refuse(errmsg, "the last analysis under this name did not complete");
        // Cleared so that memoryerror below reports an allocation that failed in read_body, not
        // one left over from before; every other failure there becomes "damaged".
        gd::allo_stat = 0;
        if (!read_body(id)) return gd::memoryerror("id_coord", errmsg) || damaged(errmsg, name);
    }

    constexpr std::string_view other_mesh =
        "the mesh differs from the one analysed under this name: pass the analysed mesh or "
        "analyse this one";
    // Must come before the comparisons below, which loop over id.nnode rows of the host's arrays.
    if (s.nnode != id.nnode || s.nelem != id.nelem) return refuse(errmsg, other_mesh);

    xs::Alloc<int, 1> num, old_num;
    gd::FileDigest opt;
    const std::string opt_name = base + ".opt";
    switch (read_numbering(opt_name, id.nnode, num, opt, errmsg)) {
    case 1: return true;
    case 2: return refuse(errmsg, "read optimized mesh");
    default: break;
    }
    // Slot 0 holds the digest of the .opt file. A numbering from another run is caught here even
    // if it has the right length and is a valid permutation.
    if (!(opt == id.files[0])) {
        changedfile(opt_name, errmsg);
        return true;
    }
    if (invert(num, old_num, errmsg)) return true;

    AnalysisId host;
    if (describe(s, host, errmsg)) return true;
    const SectionInput in = s.input();

    if (!same_coordinates(in.coord, id, nullptr) || host.element != id.element) {
        // A mismatch alone is refused either way; this and the next test only find a more helpful
        // cause. Here the host's tables are mapped back through the numbering and match.
        if (same_coordinates(in.coord, id, &num) && element_hash(in.element, &old_num) == id.element)
            return refuse(errmsg, "the mesh is the analysed one as an earlier call renumbered it: "
                                  "pass the original coord and element arrays");
        const bool moved = id.shift[0] != 0.0 || id.shift[1] != 0.0;
        // The analysis normally leaves the coordinates minus the shift, so a match without it
        // means the shift was not taken off. With a zero shift the test would repeat the first
        // one.
        if (moved && same_coordinates(in.coord, id, nullptr, true) && host.element == id.element)
            return refuse(errmsg, "the coordinates are those the Vlasov stage moved to the shear "
                                  "centre: pass them minus the shear centre the analysis returned");
        return refuse(errmsg, other_mesh);
    }
    if (host.layer_flag != id.layer_flag || host.materials != id.materials)
        return refuse(errmsg, "the element or layer materials differ from the analysed ones: pass "
                              "the analysed ones or analyse these");
    if (host.constants != id.constants)
        return refuse(errmsg, "the material constants differ from the analysed ones: pass the "
                              "analysed ones or analyse these");
    if (host.angles != id.angles) {
        // Factor 1 reproduces the hash if the host's array already holds the converted values,
        // such as 0.785398... where 45 was passed.
        if (angle_hash(in, 1.0) == id.angles)
            return refuse(errmsg, "the angles are the analysed ones as an earlier call converted "
                                  "them to radians: pass the original angles in degrees");
        return refuse(errmsg, "the angles differ from the analysed ones: pass the analysed ones "
                              "or analyse these");
    }
    if (host.curvature != id.curvature)
        return refuse(errmsg, "the curvature differs from the analysed one: pass the analysed one "
                              "or analyse this one");
    if (host.oblique != id.oblique)
        return refuse(errmsg, "the oblique flag or vector differs from the analysed one: pass the "
                              "analysed one or analyse this one");

    // A recovery may ask for less than was analysed, not for more: asked 0 with computed 1 passes,
    // asked 1 with computed 0 is refused.
    const struct {
        int asked, computed;
        std::string_view model;
    } models[] = {{host.thermal, id.thermal, "thermal"},
                  {host.curved, id.curved, "curved"},
                  {host.timoshenko, id.timoshenko, "Timoshenko"},
                  {host.vlasov, id.vlasov, "Vlasov"}};
    for (const auto& m : models)
        if (m.asked && !m.computed) {
            errmsg.assign_cat({"I/O error: the analysis under this name did not compute the ",
                               m.model, " model: analyse with it first or leave it out"});
            return true;
        }
    // Skipped when the host does not ask for the thermal model, so its temperatures may then
    // differ or be absent from the comparison.
    if (host.thermal && host.temperature != id.temperature)
        return refuse(errmsg, "the temperatures differ from the analysed ones: pass the analysed "
                              "ones or analyse these");
    if (host.thermal && host.expansion != id.expansion)
        return refuse(errmsg, "the expansion coefficients differ from the analysed ones: pass the "
                              "analysed ones or analyse these");
    return false;
}

}  // namespace preprocessmodule
