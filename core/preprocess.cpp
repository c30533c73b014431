// Renumbering of the mesh, its .opt file, and the skyline profile.
#include <cstdint>
#include <string_view>

#include "GlobalDataFun.hpp"
#include "TavoInternalData.hpp"
#include "fem.hpp"
#include "preprocess.hpp"
#include "sloan.hpp"

namespace preprocessmodule {

namespace {

// Gives the mesh nodes an order with a small skyline profile, or takes an earlier order back from
// file, and applies it in place to coordinates, temperatures and connectivity. preprocess fills
// internaldata::new_num through sloan::optimizemesh and write_numbering, or through read_numbering
// when reuse is set. A fresh numbering then goes on to skyline and diagonal, which need constr and
// nsize from preprocessanalysisdata, so that must have run before. Failures show as a non-blank
// errmsg, and the shared tables stay allocated for the later stages until releasesetup.
constexpr int opt_unit = 31;

bool allocation_failed(int status, std::string_view name, xs::Text errmsg) {
    globaldatafun::allo_stat = status;
    return globaldatafun::memoryerror(name, errmsg);
}

// Reads the numbering back. The record must hold exactly nnode numbers
// forming a permutation; new_num is written only then.
bool read_numbering(std::string_view file_name, int nnode, xs::Text errmsg) {
    xs::Alloc<int, 1> record;
    if (allocation_failed(record.allocate(nnode), "opt_record", errmsg)) return false;
    if (globaldatafun::fileopen(opt_unit, file_name, "OLD", "READ", errmsg, "UNFORMATTED"))
        return false;
    // The product is formed in 64 bits, as 4 * nnode would overflow an int from 536870912 nodes
    // on.
    globaldatafun::read_record_exact(opt_unit, record.data(), 4 * static_cast<std::int64_t>(nnode));
    globaldatafun::close_unit(opt_unit);
    if (globaldatafun::in_stat == 0) {
        // new_num serves as the inverse while the record is checked.
        int* seen = internaldata::new_num.data();
        for (int i = 0; i < nnode; ++i) seen[i] = 0;
        // nnode values within 1..nnode and without a repeat are a permutation. With nnode = 3 and
        // the record 2, 3, 2, the third value finds seen[1] already set to 1 and is refused.
        for (int i = 1; i <= nnode; ++i) {
            const int v = record(i);
            if (v < 1 || v > nnode || seen[v - 1] != 0) {
                // Makes ioerror below report a bad numbering just like a failed read.
                globaldatafun::in_stat = 1;
                break;
            }
            seen[v - 1] = i;
        }
    }
    if (globaldatafun::ioerror("read optimized mesh", errmsg)) return false;
    for (int i = 1; i <= nnode; ++i) internaldata::new_num(i) = record(i);
    return true;
}

bool write_numbering(std::string_view file_name, int nnode, xs::Text errmsg) {
    if (globaldatafun::fileopen(opt_unit, file_name, "REPLACE", "WRITE", errmsg, "UNFORMATTED"))
        return false;
    const int rc = globaldatafun::write_array(
        opt_unit, xs::Vec<const int>(internaldata::new_num.data(), nnode));
    // Closed even after a failed write, so that the unit is free again; the close has its own
    // status because buffered data may fail only then.
    const int rc_close = globaldatafun::close_unit(opt_unit);
    if (rc != 0 || rc_close != 0) {
        errmsg.assign("I/O error: write optimized mesh");
        return false;
    }
    return true;
}

}  // namespace

void releasesetup() {
    using namespace internaldata;
    diagonal.deallocate();
    skyline.deallocate();
    new_num.deallocate();
    constr.deallocate();
    cte_matrix.deallocate();
    material_matrix.deallocate();
}

void preprocess(std::string_view file_name, int nnode, int nelem, Mat<int> element,
                Mat<double> coord, int thermal_flag, Vec<double> temperature, xs::Text errmsg,
                const int* reuse) {
    using namespace internaldata;
    const bool thermal = thermal_flag == 3;
    xs::Alloc<double, 2> coord_copy;
    xs::Alloc<double, 1> temp_copy;

    // new_num is not freed here; it stays until releasesetup.
    const auto error_exit = [] {
        diagonal.deallocate();
        skyline.deallocate();
    };

    if (allocation_failed(new_num.allocate(nnode), "new_num", errmsg)) return error_exit();
    if (allocation_failed(coord_copy.allocate(nnode, 2), "coord_copy", errmsg))
        return error_exit();
    if (thermal && allocation_failed(temp_copy.allocate(nnode), "temp_copy", errmsg))
        return error_exit();

    // Only the pointer is tested; the value behind it is not read.
    if (reuse) {
        if (!read_numbering(file_name, nnode, errmsg)) return error_exit();
    } else {
        int profile = 0;
        sloan::optimizemesh(nnode, nelem, 9, element, new_num, profile, errmsg);
        // optimizemesh returns no status, so the message is the only sign of failure and must be
        // blank on entry.
        if (!errmsg.is_blank()) return error_exit();
        // Written before the mesh is touched, so a failed write leaves the host's arrays in the
        // old numbering.
        if (!write_numbering(file_name, nnode, errmsg)) return error_exit();
    }

    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= nnode; ++i) coord_copy(i, j) = coord(i, j);
    if (thermal)
        for (int i = 1; i <= nnode; ++i) temp_copy(i) = temperature(i);
    // Scattered from the copy, since in place a row could be overwritten before it has moved: with
    // new_num = (2, 1), row 1 would land on row 2 first.
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= nnode; ++i) coord(new_num(i), j) = coord_copy(i, j);
    if (thermal)
        for (int i = 1; i <= nnode; ++i) temperature(new_num(i)) = temp_copy(i);

    const xs::idx nslot = element.extent(2) < 9 ? element.extent(2) : 9;
    // A 0 marks an empty slot and must stay 0; new_num has no entry 0.
    for (xs::idx k = 1; k <= nslot; ++k)
        for (int r = 1; r <= nelem; ++r)
            if (element(r, k) != 0) element(r, k) = new_num(element(r, k));

    if (reuse) return;

    if (allocation_failed(skyline.allocate(nsize), "skyline", errmsg)) return error_exit();
    if (allocation_failed(diagonal.allocate(nsize), "diagonal", errmsg)) return error_exit();
    finiteelement::skylinediagonal(nelem, element, constr, 3, 27, nsize, skyline, diagonal);
    // The last diagonal position is the length of the whole profile; an empty system has no such
    // entry to read.
    nlength = nsize > 0 ? diagonal(nsize) : 0;
}

}  // namespace preprocessmodule
