// The companion file an analysis writes beside its results, and the
// recovery's refusals of arrays and files that are not the analysed ones:
// each refusal names its cause and changes no host array and no file, and
// the next proper call gives what it gives without the refused one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "hash.hpp"
#include "meshes.hpp"
#include "recovery_call.hpp"
#include "shared_state.hpp"
#include "tempdir.hpp"

using namespace xstest;
namespace fs = std::filesystem;

namespace {

// Gives an empty vector if the file cannot be opened, so callers that need contents check for
// that.
std::vector<char> bytes_of(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), {});
}

// Maps each file name to its contents, so comparing two snapshots reveals files that were added,
// removed or rewritten.
std::map<std::string, std::vector<char>> files_of(const TempDir& dir) {
    std::map<std::string, std::vector<char>> files;
    for (const auto& f : fs::directory_iterator(dir.path)) files[f.path().filename().string()] = bytes_of(f.path().string());
    return files;
}

// Compares representations rather than values: 0.0 and -0.0 differ, while a NaN equals an
// identical NaN. The sizes are compared first, which keeps memcmp within both arrays.
template <class V>
bool same_bits(const V& a, const V& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
}

// Relies on the names got and want in the calling function and prints the field's name on failure.
#define XS_SAME(field) EXPECT_TRUE(same_bits(got.field, want.field)) << #field

// Every result of a recovery, bit for bit.
void expect_same_results(const RecoveryCall& got, const RecoveryCall& want) {
    XS_SAME(strain);
    XS_SAME(strain_d1);
    XS_SAME(strain_d2);
    XS_SAME(strain_d3);
    XS_SAME(rotation);
    XS_SAME(node_disp);
    XS_SAME(gp_result);
    XS_SAME(nod_result);
    XS_SAME(elem_result);
    XS_SAME(nod_id);
    EXPECT_EQ(got.ngp_out, want.ngp_out);
    EXPECT_EQ(got.nnod_out, want.nnod_out);
}

// The host's arrays as it passed them (want), its outputs as it sized them.
void expect_untouched(const RecoveryCall& got, const RecoveryCall& want) {
    XS_SAME(coord);
    XS_SAME(element);
    XS_SAME(elem_angle);
    XS_SAME(layer_angle);
    XS_SAME(temperature);
    XS_SAME(oblique);
    XS_SAME(rotation);
    XS_SAME(strain);
    XS_SAME(strain_d1);
    EXPECT_EQ(got.ngp_out, want.ngp_out);
    EXPECT_EQ(got.nnod_out, want.nnod_out);
    // Outputs that the host had not sized come back as run() sized them.
    const auto kept = [](const auto& v, const auto& was) {
        // An empty array in want means the host had given no size, so there is nothing to compare
        // with; each entry must then still be the filler -99.
        return was.empty() ? std::all_of(v.begin(), v.end(), [](auto x) { return x == -99; }) : same_bits(v, was);
    };
    EXPECT_TRUE(kept(got.node_disp, want.node_disp) && kept(got.gp_result, want.gp_result) &&
                kept(got.nod_result, want.nod_result) && kept(got.elem_result, want.elem_result) &&
                kept(got.nod_id, want.nod_id))
        << "an output was written";
}
#undef XS_SAME

// Analyses under one base name, in turn.
struct Scene {
    // dir must stay ahead of name, which is built from it. All analyses of a scene write under the
    // same base name, so a later one replaces files of an earlier one and may leave others behind.
    TempDir dir;
    std::string name = dir.file("sec");
    EntryCall analysed;  // the last analysis, as it returned

    // The analysis of m (one orthotropic ply at an angle, in the
    // single-angle form; temperatures for thermal_flag 3) after `set`; the
    // recovery of the same input, with a host's load and strains.
    RecoveryCall analyse(const Mesh& m, const std::function<void(EntryCall&)>& set = {},
                         const std::string& expect = "") {
        EntryCall c;
        c.input_name = name;
        c.ncol = 10;  // room for the layup node by node: angles in radians then read as that
        set_mesh(c, m);
        c.add_orthotropic({140, 10, 10, 5, 5, 3.5, 0.3, 0.3, 0.45}, 1.6, {-1e-6, 3e-5, 3e-5});
        const auto ne = static_cast<std::size_t>(c.nelem);
        // elem_angle is column-major with ne rows, so each element fills three entries ne apart.
        // The first angle cycles through 30, 31 and 32 degrees, which gives neighbouring elements
        // different values.
        for (std::size_t e = 0; e < ne; ++e) {
            c.elem_id[e] = 1;
            c.elem_angle[e] = 30.0 + static_cast<double>(e % 3);
            c.elem_angle[e + ne] = -20.0;
            c.elem_angle[e + 2 * ne] = 540.0;
        }
        // The field is linear in both coordinates, so a node at x2 = 0.1, x3 = 0.05 gets 10 + 2 +
        // 0.5 = 12.5.
        for (int i = 1; i <= c.nnode; ++i) c.temperature[static_cast<std::size_t>(i - 1)] = 10 + 40 * m.x3(i) + 5 * m.x2(i);
        // Runs after the defaults, so it can override any of them, and before the recovery call is
        // derived, so both calls see the same input.
        if (set) set(c);
        // Must come before c.run(), which renumbers the arrays and converts the angles in c. The
        // recovery has to start from the input as the host first passed it.
        RecoveryCall r = RecoveryCall::like(c);
        EXPECT_EQ(c.run(), expect);
        // Kept after the run on purpose: tests take the altered arrays and the shear centre from
        // here.
        analysed = c;
        r.recover_flag = 2;
        r.load = {1.0, 0.2, -0.3, 0.4, 0.5, -0.6};
        r.load_dist = {0.01, 0.02, 0.03, 0.0, 0.0, 0.0};
        r.strain = {1e-3, 2e-3, -1e-3, 5e-4};
        r.strain_d1 = {1e-4, -2e-4, 3e-4, 0.0};
        return r;
    }
    // The shear centre the last analysis returned, taken from x2, x3.
    void subtract_shear_centre(RecoveryCall& r) const {
        // The first nn entries of coord are x2, the next nn are x3. The shift belongs to the
        // latest analysis, so call this before another analyse replaces it.
        const auto nn = static_cast<std::size_t>(r.nnode);
        for (std::size_t i = 0; i < nn; ++i) {
            r.coord[i] -= analysed.shear_center[0];
            r.coord[i + nn] -= analysed.shear_center[1];
        }
    }
};

const auto timoshenko = [](EntryCall& c) { c.timoshenko_flag = 1; };
const auto heated = [](EntryCall& c) { c.thermal_flag = 3; };

}  // namespace

// The companion lists each file the analysis wrote with its length and the
// hash of its bytes, whatever pieces the hash was fed in.
TEST(Companion, ListsEveryFileWithItsLengthAndHash) {
    Scene s;
    // All these options are switched on so that each of the eight files checked below gets
    // written.
    s.analyse(rectangle(0.5, 0.3, 3, 2, Elem::Q8), [](EntryCall& c) {
        c.thermal_flag = 3;
        c.curve_flag = 1;
        c.curvature = {0.05, 0.02, -0.01};
        c.timoshenko_flag = 1;
    });
    const auto id = read_records<double>(s.name + ".id");
    ASSERT_EQ(id.size(), 6u);
    const char* const suffixes[] = {".opt", ".v0", ".T", ".v1", ".v1S", ".v20", ".v21", ".v22"};
    ASSERT_EQ(id[5].size(), 16u);
    // The last record holds eight pairs of 64-bit integers, but it was read as doubles. Copying
    // the bytes recovers the integers; a numeric conversion would not.
    std::int64_t listed[16];
    std::memcpy(listed, id[5].data(), sizeof listed);
    for (std::size_t f = 0; f < 8; ++f) {
        SCOPED_TRACE(suffixes[f]);
        const auto bytes = bytes_of(s.name + suffixes[f]);
        ASSERT_FALSE(bytes.empty());
        // File f has its length at 2 f and its hash at 2 f + 1, so .T, the third suffix, uses
        // entries 4 and 5.
        EXPECT_EQ(listed[2 * f], static_cast<std::int64_t>(bytes.size()));
        xs::Hash64 whole, pieces;
        whole.update(bytes.data(), bytes.size());
        // Seeding with the file index makes the pieces the same in every run. Their lengths range
        // from 0 to 12, so empty updates are covered too, and min stops the last piece at the end
        // of the data.
        std::mt19937 g(static_cast<unsigned>(f));
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t n = std::min<std::size_t>(g() % 13, bytes.size() - at);
            pieces.update(bytes.data() + at, n);
            at += n;
        }
        EXPECT_EQ(static_cast<std::uint64_t>(listed[2 * f + 1]), whole.value());
        EXPECT_EQ(pieces.value(), whole.value());
    }
    // Complete, and the coordinates in full, in the host's numbering.
    EXPECT_EQ(read_records<int>(s.name + ".id")[0][3], 1);
    // The mesh is built afresh because the analysis renumbers the arrays it is given.
    EXPECT_TRUE(same_bits(id[3], rectangle(0.5, 0.3, 3, 2, Elem::Q8).coord));
}

namespace {

// A case without a proper call leaves the optional empty, and the test then skips the comparison
// of results before and after the refusal.
struct Refused {
    const char* what;
    // Runs the analyses and returns the refused call; sets `proper` to the
    // call that should have been made, when there is one.
    std::function<RecoveryCall(Scene&, std::optional<RecoveryCall>&)> arrange;
    std::string message;  // # stands for the base name
};

const Mesh plain = rectangle(0.5, 0.3, 4, 3, Elem::Q8, 0.05, -0.02);
// This mesh is used where the renumbering matters: its arrays come back from an analysis different
// from how they went in.
const Mesh mixed = shuffled(rectangle(0.5, 0.3, 4, 3, Elem::Mixed, 0.05, -0.02), 7).mesh;

const std::string other_mesh =
    "the mesh differs from the one analysed under this name: pass the analysed mesh or analyse this one";
const std::string renumbered =
    "the mesh is the analysed one as an earlier call renumbered it: pass the original coord and element arrays";

std::string io(const std::string& cause) { return "I/O error: " + cause; }

// Keeps the flags, loads and materials of the proper call but takes the four arrays as the
// analysis handed them back, like a host that reuses its own arrays.
RecoveryCall from_analysis(const RecoveryCall& proper, const EntryCall& a) {
    RecoveryCall r = proper;
    r.coord = a.coord;
    r.element = a.element;
    r.elem_angle = a.elem_angle;
    r.temperature = a.temperature;
    return r;
}

}  // namespace

namespace {

using Arrange = std::function<RecoveryCall(Scene&, std::optional<RecoveryCall>&)>;

// The analysis of `plain` after `set`, and its proper recovery after
// `change`.
Arrange altered(const std::function<void(EntryCall&)>& set, const std::function<void(RecoveryCall&)>& change) {
    // Captures by value, because set and change are references that may be gone when the case
    // finally runs. The proper call is stored before change works on its own copy.
    return [=](Scene& s, std::optional<RecoveryCall>& proper) {
        proper = s.analyse(plain, set);
        RecoveryCall r = *proper;
        change(r);
        return r;
    };
}

}  // namespace

TEST(Companion, RefusalsNameTheirCauseAndChangeNothing) {
    const std::vector<Refused> cases = {
        {"foreign mesh of the same counts",
         altered({}, [](RecoveryCall& r) { r.coord = rectangle(0.6, 0.25, 4, 3, Elem::Q8).coord; }), io(other_mesh)},
        {"three interior nodes moved",
         altered({},
                 [](RecoveryCall& r) {
                     // The box around the section's centre at (0.05, -0.02) selects nodes inside
                     // the outline. Moving them by 1e-3 leaves the counts, the connectivity and
                     // the boundary as they were, so the coordinates themselves must be compared.
                     // The final count guards against a box that catches too few nodes.
                     int moved = 0;
                     for (int i = 1; i <= plain.nnode && moved < 3; ++i)
                         if (std::abs(plain.x2(i) - 0.05) < 0.2 && std::abs(plain.x3(i) + 0.02) < 0.1) {
                             r.coord[static_cast<std::size_t>(i - 1)] += 1e-3;
                             ++moved;
                         }
                     EXPECT_EQ(moved, 3);
                 }),
         io(other_mesh)},
        {"stale Timoshenko files after a classical analysis of another mesh",
         [](Scene& s, auto& proper) {
             // This analysis leaves Timoshenko files under the name, and the classical one after
             // it does not replace them. The recovery passes the right mesh, so the refusal has to
             // come from the companion's record of the models computed.
             s.analyse(rectangle(0.7, 0.2, 3, 2, Elem::Q9), timoshenko);
             proper = s.analyse(plain);
             RecoveryCall r = *proper;
             r.timoshenko_flag = 1;
             return r;
         },
         io("the analysis under this name did not compute the Timoshenko model: analyse with it first or leave it out")},
        {"an incomplete companion",
         [](Scene& s, auto&) {
             // The call matches the first, successful analysis, but the second one fails on its
             // clockwise element. No proper call is set, since the files no longer belong to a
             // completed analysis.
             RecoveryCall r = s.analyse(plain);
             Mesh bad = plain;
             make_clockwise(bad, 2);
             s.analyse(bad, {}, "Something wrong with the mesh. The Jacobian of element           2 is less than zero.");
             return r;
         },
         io("the last analysis under this name did not complete")},
        {"arrays the analysis renumbered",
         [](Scene& s, auto& proper) {
             proper = s.analyse(mixed, heated);
             return from_analysis(*proper, s.analysed);
         },
         io(renumbered)},
        {"a second recovery reusing the arrays of the first",
         [](Scene& s, auto& proper) {
             proper = s.analyse(mixed, timoshenko);
             RecoveryCall r = *proper;
             // Leaves the arrays as the recovery renumbered them, so the second call passes those
             // instead of the originals. A new load alone would be fine; the arrays are what is
             // refused.
             r.restore_host = false;
             EXPECT_EQ(r.run(), "");
             r.load = {0.0, 1.0, 0.0, 0.0, 0.0, 0.0};  // another load case
             return r;
         },
         io(renumbered)},
        {"angles the analysis converted to radians",
         [](Scene& s, auto& proper) {
             proper = s.analyse(mixed);
             RecoveryCall r = *proper;
             // Replaces the angles alone. With coord and element still original, the mesh passes
             // and the refusal names the angles.
             r.elem_angle = s.analysed.elem_angle;
             return r;
         },
         io("the angles are the analysed ones as an earlier call converted them to radians: pass the original angles in degrees")},
        {"a Vlasov recovery after a non-Vlasov analysis",
         altered(timoshenko, [](RecoveryCall& r) { r.vlasov_flag = 1; }),
         io("the analysis under this name did not compute the Vlasov model: analyse with it first or leave it out")},
        {"another temperature field",
         altered(heated, [](RecoveryCall& r) {
             for (double& t : r.temperature) t = 2 * t;
         }),
         io("the temperatures differ from the analysed ones: pass the analysed ones or analyse these")},
        {"a file of an earlier analysis put back",
         [](Scene& s, auto& proper) {
             // Both analyses share mesh and models and differ in one material constant, so the old
             // .v1S is a well-formed file with outdated contents. There is no proper call, because
             // the file set itself is now inconsistent.
             s.analyse(plain, timoshenko);
             const auto earlier = bytes_of(s.name + ".v1S");
             RecoveryCall r = s.analyse(plain, [](EntryCall& c) {
                 c.timoshenko_flag = 1;
                 c.mat_prop[0] *= 1.5;
             });
             // The temporary stream closes at the end of this statement, so the file is complete
             // before the recovery reads it.
             std::ofstream(s.name + ".v1S", std::ios::binary).write(earlier.data(), static_cast<std::streamsize>(earlier.size()));
             return r;
         },
         io("#.v1S was changed or belongs to an earlier analysis: analyse the section again")},
        {"other material constants", altered({}, [](RecoveryCall& r) { r.mat_prop[1] *= 1.01; }),
         io("the material constants differ from the analysed ones: pass the analysed ones or analyse these")},
        {"another material for an element",
         altered([](EntryCall& c) { c.add_isotropic(70.0, 0.3); }, [](RecoveryCall& r) { r.elem_id[3] = 2; }),
         io("the element or layer materials differ from the analysed ones: pass the analysed ones or analyse "
            "these")},
        {"another oblique vector",
         altered(
             [](EntryCall& c) {
                 // Set for the analysis, so the recovery inherits the flag and differs in the
                 // second component alone.
                 c.oblique_flag = 1;
                 c.oblique = {0.9, 0.3, 0.0};
             },
             [](RecoveryCall& r) { r.oblique = {0.9, 0.2, 0.0}; }),
         io("the oblique flag or vector differs from the analysed one: pass the analysed one or analyse this one")},
        {"another curvature",
         altered(
             [](EntryCall& c) {
                 c.curve_flag = 1;
                 c.curvature = {0.05, 0.0, 0.0};
             },
             [](RecoveryCall& r) { r.curvature = {0.04, 0.0, 0.0}; }),
         io("the curvature differs from the analysed one: pass the analysed one or analyse this one")},
        {"the original coordinates after the Vlasov stage moved the section",
         [](Scene& s, auto& proper) {
             proper = s.analyse(channel(1.0, 0.5, 0.08, 1, 3.0, Elem::Q8), [](EntryCall& c) { c.vlasov_flag = 1; });
             // Makes sure that the section really has an offset shear centre; otherwise original
             // and shifted coordinates would hardly differ.
             EXPECT_GT(std::abs(s.analysed.shear_center[0]), 0.1);
             // Copied before the subtraction: r keeps the original coordinates and is refused,
             // while proper gets the shifted ones and must work.
             RecoveryCall r = *proper;
             s.subtract_shear_centre(*proper);
             return r;
         },
         io("the coordinates are those the Vlasov stage moved to the shear centre: pass them minus the shear centre "
            "the analysis returned")},
        // Found once the mesh is renumbered, with a companion or without.
        {"a missing file",
         [](Scene& s, auto&) {
             // The refusal comes after the renumbering, so the check for untouched arrays also
             // shows that they are put back.
             RecoveryCall r = s.analyse(mixed, timoshenko);
             fs::remove(s.name + ".v22");
             return r;
         },
         "Cannot open the file #.v22 for reading!"},
        {"a short record, no companion",
         [](Scene& s, auto&) {
             RecoveryCall r = s.analyse(mixed, timoshenko);
             auto v = read_records<double>(s.name + ".v1S");
             // Drops one value from the second record. The companion is then removed, as its
             // length and hash would catch the change before the reader meets the short record.
             v[1].pop_back();
             write_records<double>(s.name + ".v1S", v);
             fs::remove(s.name + ".id");
             return r;
         },
         io("read flexibility matrix of Timoshenko model")},
    };
    for (const Refused& k : cases) {
        SCOPED_TRACE(k.what);
        Scene s;
        std::optional<RecoveryCall> proper;
        // The analyses run inside arrange, so the files exist from here on.
        RecoveryCall bad = k.arrange(s, proper);
        std::optional<RecoveryCall> before;
        if (proper) {
            // Runs a copy, because run may alter the arrays it holds and proper is needed again
            // later. Its results are the reference for the call after the refusal.
            before = *proper;
            ASSERT_EQ(before->run(), "");
        }
        // Done before the copy is taken, so that whatever it adjusts belongs to the baseline and
        // is not mistaken for a change made by the refused call.
        fit_inputs(bad);
        const RecoveryCall passed = bad;
        // Taken after the reference run, so files which that run wrote are not counted as changes.
        const auto files = files_of(s.dir);

        std::string want = k.message;
        // The base name lies in a temporary directory that differs from scene to scene, so it can
        // be filled in only here.
        if (const auto at = want.find('#'); at != std::string::npos) want.replace(at, 1, s.name);
        EXPECT_EQ(bad.run(), want);
        expect_untouched(bad, passed);
        EXPECT_TRUE(files_of(s.dir) == files) << "a file changed";
        // A refusal must also release the shared arrays, or they would still be allocated when the
        // next call starts.
        EXPECT_TRUE(allocated_shared_arrays().empty()) << ::testing::PrintToString(allocated_shared_arrays());

        if (proper) {
            // The same input as the reference run, now with the refused call in between: the
            // results must agree to the last bit.
            RecoveryCall after = *proper;
            ASSERT_EQ(after.run(), "");
            expect_same_results(after, *before);
        }
    }
}

// Calls the companion vouches for give exactly what they give without it
// (a file set from before, or written by hand, is read as it is).
TEST(Companion, AcceptedCallsGiveWhatTheyGiveWithoutIt) {
    const Mesh channel_mesh = channel(1.0, 0.5, 0.08, 1, 3.0, Elem::Q8);
    const auto every = [](EntryCall& c) {
        c.thermal_flag = 3;
        c.curve_flag = 1;
        c.curvature = {0.05, 0.02, -0.01};
        c.timoshenko_flag = 1;
    };
    // A Vlasov analysis that moves the section, and the recovery of the
    // coordinates minus the shear centre.
    const auto shifted_channel = [&](Scene& s) {
        RecoveryCall r = s.analyse(channel_mesh, [](EntryCall& c) { c.vlasov_flag = 1; });
        // Confirms that the section was moved by a clear distance, so the subtraction matters in
        // the cases built on this helper.
        EXPECT_GT(std::abs(s.analysed.shear_center[0]), 0.1);
        s.subtract_shear_centre(r);
        return r;
    };
    struct Accepted {
        const char* what;
        std::function<RecoveryCall(Scene&)> arrange;
    };
    const std::vector<Accepted> cases = {
        {"the proper arrays, every model", [&](Scene& s) { return s.analyse(mixed, every); }},
        {"the models the analysis computed, left out",
         [&](Scene& s) {
             // The flags are cleared after the analysis: a recovery may use fewer models than were
             // computed.
             RecoveryCall r = s.analyse(mixed, every);
             r.thermal_flag = 0;
             r.curve_flag = 0;
             r.timoshenko_flag = 0;
             return r;
         }},
        {"a Timoshenko recovery after a Vlasov analysis",
         [&](Scene& s) {
             // The coordinates must still be the shifted ones although the Vlasov flag is off,
             // since it is the analysis that moved the section.
             RecoveryCall r = shifted_channel(s);
             r.vlasov_flag = 0;
             r.timoshenko_flag = 1;
             return r;
         }},
        {"the shifted coordinates of a Vlasov analysis", shifted_channel},
        {"the shear centre subtracted, the section not moved",
         [&](Scene& s) {
             // The ply along the axes: a symmetric section, its centre too
             // near the origin for the Vlasov stage to move it, but far
             // beyond rounding.
             RecoveryCall r = s.analyse(rectangle(0.5, 0.3, 4, 2, Elem::Q8, 4e-12, -3e-12), [](EntryCall& c) {
                 c.vlasov_flag = 1;
                 // Clears the first two of the three angle columns, that is 2 nelem entries, and
                 // leaves the third as analyse set it.
                 std::fill(c.elem_angle.begin(), c.elem_angle.begin() + 2 * c.nelem, 0.0);
             });
             // The tolerance is a fortieth of the expected 4e-12, so the check tells the offset
             // from zero and from rounding noise.
             EXPECT_NEAR(s.analysed.shear_center[0], 4e-12, 1e-13);
             EXPECT_NEAR(s.analysed.shear_center[1], -3e-12, 1e-13);
             s.subtract_shear_centre(r);
             return r;
         }},
    };
    for (const Accepted& k : cases) {
        SCOPED_TRACE(k.what);
        Scene s;
        const RecoveryCall proper = k.arrange(s);
        // Two separate copies, because a run may change its arrays and the second must start from
        // the same input as the first.
        RecoveryCall with = proper, without = proper;
        ASSERT_EQ(with.run(), "");
        // Asserting the removal proves that the companion existed during the first run and is gone
        // for the second.
        ASSERT_TRUE(fs::remove(s.name + ".id"));
        ASSERT_EQ(without.run(), "");
        expect_same_results(with, without);
        // Without any output points, two empty results would compare equal and the case would
        // prove nothing.
        EXPECT_GT(with.ngp_out, 0);
    }
}
