// Module preprocessmodule: the host's two text arguments, and the checks of
// the host's mesh, materials and flags that an entry runs before it
// converts, renumbers or writes anything. Both entries share them.
#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <string_view>

#include "array.hpp"
#include "text.hpp"

namespace preprocessmodule {

using xs::Mat;
using xs::Vec;

// The length of the message the library works with; a host's buffer
// receives at most this many characters of it.
inline constexpr std::int64_t message_length = 300;

// How many of the 21 constants, and of the 6 expansion coefficients, each
// material type reads; an unknown type reads none.
inline int constants_read(int type) { return type == 0 ? 2 : type == 1 ? 9 : type == 2 ? 21 : 0; }
inline int expansions_read(int type) { return type == 0 ? 1 : type == 1 ? 3 : type == 2 ? 6 : 0; }

// The base name of the files: the host's text up to its first NUL, without
// its trailing blanks (leading blanks stay).
std::string_view hostbasename(const char* input_name, std::int64_t input_name_len);

// Writes the library's message into the host's buffer: the first
// min(errmsg_len, 300) characters, blank-padded; nothing beyond them.
void hostmessage(std::string_view message, char* errmsg, std::int64_t errmsg_len);

// The arguments of an entry that describe the section, as the host passed
// them (angles in degrees, the host's numbering).
struct SectionInput {
    int layer_flag;
    Vec<const int> layer_material;  // (nlayer)
    Vec<const double> layer_angle;  // (nlayer)
    int ncol, nlayer;
    int oblique_flag;
    Vec<const double> curvature;    // (3)
    Vec<const double> oblique;      // (3)
    int nnode, nelem, nmate;
    Mat<const double> coord;        // (nnode,2)
    Mat<const int> element;         // (nelem,9)
    Mat<const double> elem_angle;   // (nelem,ncol)
    Vec<const int> elem_id;         // (nelem)
    Mat<const double> mat_prop;     // (nmate,21)
    Vec<const int> mat_type;        // (nmate)
    Vec<const double> density, mat_damping;  // (nmate)
    Vec<const double> layer_damping;         // (nlayer)
    int thermal_flag;
    Mat<const double> cte;          // (nmate,6)
    Vec<const double> temperature;  // (nnode)
};

// The arguments that describe the section, as both entries receive them:
// views of the host's arrays, sized from its counts (a negative count gives
// an empty view). Each entry's own arguments extend it.
struct HostSection {
    std::string_view base;  // the base name, as hostbasename gives it
    int layer_flag;
    Vec<const int> layer_material;
    Vec<double> layer_angle;
    int ncol, nlayer;
    int timoshenko_flag, curve_flag, oblique_flag, vlasov_flag;
    Vec<const double> curvature;
    Vec<double> oblique;
    int nnode, nelem, nmate;
    Mat<double> coord;
    Mat<int> element;
    Mat<double> elem_angle;
    Vec<const int> elem_id;
    Mat<const double> mat_prop;
    Vec<const int> mat_type;
    Vec<const double> density, mat_damping, layer_damping;
    int thermal_flag;
    Mat<const double> cte;
    Vec<double> temperature;

    // Read-only views, for the checks.
    SectionInput input() const;
};

HostSection hostsection(const char* input_name, std::int64_t input_name_len,
                        const int* layer_flag, const int* layer_material, double* layer_angle,
                        const int* ncol, const int* nlayer, const int* timoshenko_flag,
                        const int* curve_flag, const int* oblique_flag, const int* vlasov_flag,
                        const double* curvature, double* oblique, const int* nnode,
                        const int* nelem, const int* nmate, double* coord, int* element,
                        double* elem_angle, const int* elem_id, const double* mat_prop,
                        const int* mat_type, const double* density, const double* mat_damping,
                        const double* layer_damping, const int* thermal_flag, const double* cte,
                        double* temperature);

// Held by each entry for the whole of its call: the model data are shared
// by the process, so calls from several threads take turns.
extern std::mutex entry_lock;

// Runs an entry's stages on a whole message, then its clean-up, and hands
// the message to the host's buffer: no exception leaves, a failed
// allocation or any other failure becomes a message ("Unexpected failure
// in the " + what). Stages and clean-up run under entry_lock.
template <class Stages, class Cleanup>
void guardedentry(std::string_view what, char* errmsg, std::int64_t errmsg_len, Stages&& stages,
                  Cleanup&& cleanup) noexcept {
    xs::TextBuf<message_length> message;
    const xs::Text msg = message;
    std::unique_lock<std::mutex> turn(entry_lock, std::defer_lock);
    try {
        turn.lock();
        stages(msg);
    } catch (const std::bad_alloc&) {
        msg.assign("Memory error: allocate working storage");
    } catch (const std::exception& e) {
        msg.assign_cat({"Unexpected failure in the ", what, ": ", e.what()});
    } catch (...) {
        msg.assign_cat("Unexpected failure in the ", what);
    }
    // Without the lock nothing ran, and the shared data are another call's.
    if (turn.owns_lock()) cleanup();
    hostmessage(message.view(), errmsg, errmsg_len);
}

// Each returns true, with the message in errmsg, when it refuses the input.

// "The base name of the result files is blank" for an empty base name.
bool checkbasename(std::string_view base, xs::Text errmsg);

// "Component" k " of the " + what + " is not a finite number" for the first
// entry of v that is NaN or infinite.
bool checkfinite(Vec<const double> v, std::string_view what, xs::Text errmsg);

// Counts, sizes, node numbers and slots, references, non-finite reals,
// impossible materials and angle columns, in that order; the damping
// values are read only when globaldatafun::damping_flag is set. A material
// that fails one of the set-up's own material checks is left to the set-up
// to report.
bool checksectioninput(const SectionInput& in, xs::Text errmsg);

}  // namespace preprocessmodule
