// Module preprocessmodule: the companion file <base>.id, by which an
// analysis vouches for the files it wrote and for the input they depend on,
// and the recovery's checks of its own input and files against it.
//
// Layout (sequential unformatted records, as every file of the library):
//   1  "xsect id" (8 bytes), version (int32, 1), complete (int32, 0 or 1);
//      an analysis writes this record alone, with 0, before its first file
//   then, once complete:
//   2  int32 nnode, nelem, layer_flag, oblique_flag, and 0/1 for each model
//      computed: thermal, curved, Timoshenko (also a Vlasov analysis), Vlasov
//   3  uint64 hashes of the element table, the element (and layer)
//      materials, the used constants, the angles read (in radians), the
//      curvature, oblique_flag with oblique(1:2), the temperatures and the
//      used expansion coefficients (the last two 0 unless thermal)
//   4  real coord(nnode,2) as the host passed it
//   5  real shift(2), offset(2): the amount the Vlasov stage moved the
//      section, and a shear centre so near the origin that the section was
//      left where it is (a host may have subtracted it)
//   6  int64 byte count and uint64 hash of each file in the order of
//      result_suffixes (count -1: not written by this analysis)
// Hashes are xs::Hash64.
#pragma once

#include <cstdint>
#include <string_view>

#include "GlobalDataFun.hpp"
#include "array.hpp"
#include "input_checks.hpp"
#include "text.hpp"

namespace preprocessmodule {

inline constexpr std::string_view result_suffixes[] = {".opt", ".v0",  ".T",   ".v1",
                                                       ".v1S", ".v20", ".v21", ".v22"};
inline constexpr int nresult_files = 8;
// Position of a suffix in result_suffixes, -1 for any other.
int resultfileslot(std::string_view suffix);

struct AnalysisId {
    int nnode = 0, nelem = 0, layer_flag = 0, oblique_flag = 0;
    int thermal = 0, curved = 0, timoshenko = 0, vlasov = 0;
    std::uint64_t element = 0, materials = 0, constants = 0, angles = 0;
    std::uint64_t curvature = 0, oblique = 0, temperature = 0, expansion = 0;
    xs::Alloc<double, 2> coord;
    double shift[2] = {0.0, 0.0}, offset[2] = {0.0, 0.0};
    globaldatafun::FileDigest files[nresult_files];
};

// The record of the host's input as it is now (angles in degrees, the
// host's numbering), with the models its flags select. True (with the
// memory message) when the coordinates cannot be copied.
bool describeanalysis(const HostSection& s, AnalysisId& id, xs::Text errmsg);

// The digest of a .opt file of nnode numbers, read whole. False when it
// cannot be read as one.
bool numberingdigest(std::string_view file_name, int nnode, globaldatafun::FileDigest& d);

// The analysis's two writes: the mark before its first file, then the
// whole record after its last. True (with a message) on a failure.
bool beginanalysisid(std::string_view base, xs::Text errmsg);
bool writeanalysisid(std::string_view base, const AnalysisId& id, xs::Text errmsg);

// The recovery's check, before anything is changed: false with `found`
// false when there is no companion (the files are read as they are), false
// with `found` true when the companion vouches for this input and for the
// .opt file, whose digests the recovery then checks file by file. True (with
// the message) when the call must be refused.
bool checkanalysisid(const HostSection& s, AnalysisId& id, bool& found, xs::Text errmsg);

// The refusal of a file whose digest is not the one the analysis wrote.
void changedfile(std::string_view file_name, xs::Text errmsg);

}  // namespace preprocessmodule
