// The sectional entry as a host sees it: input checks, clean-up, files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GlobalDataFun.hpp"
#include "TavoInternalData.hpp"
#include "entry_call.hpp"
#include "meshes.hpp"
#include "shared_state.hpp"
#include "tempdir.hpp"

namespace fs = std::filesystem;
using xstest::EntryCall;

namespace {

// Runs the whole sectional analysis through EntryCall and checks what a caller gets back: the
// message, the output arguments, the result files and the shared state left behind. Tests start
// from a small valid section, usually grid_call, change it, call run() once and compare the
// returned message, where an empty string means success. Rejected calls must leave arguments
// bit-identical and the directory empty, and tests often follow a failure with a good call because
// the entry keeps process-wide arrays and file units. Expected numbers come from closed-form beam
// formulas or from a reference call.
constexpr double sentinel = -777.25;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// A 2 x 1 rectangle centred at the origin: a 2 x 2 grid of 4-node quads,
// an isotropic material 1 and an orthotropic material 2.
EntryCall grid_call(const xstest::TempDir& dir) {
    // Materials are numbered in the order they are added, so the isotropic one is 1 and the
    // orthotropic one is 2. Many cases below rely on those numbers, on the 4 elements and on the 9
    // nodes of the 3 x 3 point grid, for example when node 10 is used as the first one out of
    // range.
    EntryCall c;
    xstest::set_mesh(c, xstest::rectangle(2.0, 1.0, 2, 2, xstest::Elem::Q4));
    c.add_isotropic(70.0e9, 0.3, 2700.0);
    c.add_orthotropic({140e9, 10e9, 10e9, 5e9, 5e9, 3.5e9, 0.3, 0.3, 0.45}, 1600.0);
    // The angles are stored column by column, so the first nelem entries are column 1 alone; the
    // later columns keep what the mesh set-up gave them.
    for (int e = 0; e < c.nelem; ++e) c.elem_angle[static_cast<std::size_t>(e)] = 10.0;  // degrees
    c.input_name = dir.file("sec");
    return c;
}

// Marks the output arguments, and no input, with one value so that a later comparison shows which
// of them the entry wrote. The sentinel -777.25 has an exact binary form, so it can be compared
// with ==. An output added to EntryCall has to be added here and in expect_same_arguments, or an
// unwanted write to it goes unnoticed.
void fill_outputs(EntryCall& c, double v) {
    c.mass_matrix.fill(v);
    c.mass_matrix_mc.fill(v);
    c.area = c.mass_center[0] = c.mass_center[1] = v;
    c.principal_inertia[0] = c.principal_inertia[1] = c.inertia_angle = v;
    c.centroid[0] = c.centroid[1] = v;
    for (auto* m : {&c.Aee, &c.flex_classical, &c.Aee_k, &c.flex_curved, &c.Aee_damp})
        m->fill(v);
    c.tension_center[0] = c.tension_center[1] = c.tension_center_k[0] = c.tension_center_k[1] = v;
    for (auto* m : {&c.ST, &c.flex_timoshenko, &c.ST_damp}) m->fill(v);
    c.shear_center[0] = c.shear_center[1] = v;
    for (auto* m : {&c.stiff_val, &c.flex_vlasov, &c.stiff_val_damp}) m->fill(v);
    for (auto& m : c.trapeze) m.fill(v);
    c.thermal_resultants.fill(v);
    c.thermal_strain.fill(v);
}

// Every argument but the message, compared bit for bit.
template <class T>
bool same_bits(const T& a, const T& b) {
    // Comparing bytes rather than values is what lets a NaN placed in an input match its own copy,
    // since NaN == NaN is false. It also tells 0.0 from -0.0. The element type must be plain data
    // without padding, held contiguously.
    if (a.size() != b.size()) return false;
    // The data pointer of an empty vector may be null, and memcmp must not be given a null pointer
    // even for zero bytes, so the empty case returns first.
    return a.size() == 0 || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
}
// Gathers the single-number outputs into one vector so that same_bits can compare them like the
// arrays, NaN included.
std::vector<double> scalars(const EntryCall& c) {
    return {c.area, c.mass_center[0], c.mass_center[1], c.principal_inertia[0],
            c.principal_inertia[1], c.inertia_angle, c.centroid[0], c.centroid[1],
            c.tension_center[0], c.tension_center[1], c.tension_center_k[0],
            c.tension_center_k[1], c.shear_center[0], c.shear_center[1]};
}
// Uses EXPECT throughout, so one run lists every argument that differs instead of stopping at the
// first. The message buffer is left out because a rejected call is meant to change it.
void expect_same_arguments(const EntryCall& a, const EntryCall& b) {
    EXPECT_EQ(a.input_name, b.input_name);
    const std::vector<int> ia{a.layer_flag, a.ncol, a.nlayer, a.timoshenko_flag, a.curve_flag,
                              a.oblique_flag, a.trapeze_flag, a.vlasov_flag, a.damping_input,
                              a.nnode, a.nelem, a.nmate, a.thermal_flag};
    const std::vector<int> ib{b.layer_flag, b.ncol, b.nlayer, b.timoshenko_flag, b.curve_flag,
                              b.oblique_flag, b.trapeze_flag, b.vlasov_flag, b.damping_input,
                              b.nnode, b.nelem, b.nmate, b.thermal_flag};
    EXPECT_EQ(ia, ib);
// The stringized #f puts the field name in the failure text, which same_bits alone could not give
// because it returns just a bool.
#define XS_SAME(f) EXPECT_TRUE(same_bits(a.f, b.f)) << #f
    XS_SAME(layer_material);
    XS_SAME(layer_angle);
    XS_SAME(curvature);
    XS_SAME(oblique);
    XS_SAME(coord);
    XS_SAME(element);
    XS_SAME(elem_angle);
    XS_SAME(elem_id);
    XS_SAME(mat_prop);
    XS_SAME(mat_type);
    XS_SAME(density);
    XS_SAME(mat_damping);
    XS_SAME(layer_damping);
    XS_SAME(mass_matrix);
    XS_SAME(mass_matrix_mc);
    XS_SAME(Aee);
    XS_SAME(flex_classical);
    XS_SAME(Aee_k);
    XS_SAME(flex_curved);
    XS_SAME(Aee_damp);
    XS_SAME(ST);
    XS_SAME(flex_timoshenko);
    XS_SAME(ST_damp);
    XS_SAME(stiff_val);
    XS_SAME(flex_vlasov);
    XS_SAME(stiff_val_damp);
    XS_SAME(trapeze[0]);
    XS_SAME(trapeze[1]);
    XS_SAME(trapeze[2]);
    XS_SAME(trapeze[3]);
    XS_SAME(cte);
    XS_SAME(temperature);
    XS_SAME(thermal_resultants);
    XS_SAME(thermal_strain);
    EXPECT_TRUE(same_bits(scalars(a), scalars(b))) << "scalar outputs";
#undef XS_SAME
}

// Returns a set so that the unspecified order of directory iteration does not matter and a
// comparison fails on an extra file as well as on an absent one. Subdirectories count as names but
// are not entered.
std::set<std::string> files_in(const xstest::TempDir& dir) {
    std::set<std::string> names;
    for (const auto& f : fs::directory_iterator(dir.path)) names.insert(f.path().filename().string());
    return names;
}

// The integer n as messages write it: a blank and an 11-column field.
std::string num(int n) {
    // The field is 12 characters in total: 5 becomes 11 blanks and "5". The longest int,
    // -2147483648, has 11 characters and still leaves one blank, so the unsigned subtraction
    // cannot wrap.
    const std::string d = std::to_string(n);
    return std::string(12 - d.size(), ' ') + d;
}

// Element e and node slot k count from 1, as in the messages, and the table is stored column by
// column with nelem rows. With 4 elements, slot(c, 3, 2) is index 2 + 4 * 1 = 6. It uses the
// current nelem, so change that count only after the slots are set.
int& slot(EntryCall& c, int e, int k) {
    return c.element[static_cast<std::size_t>((e - 1) + c.nelem * (k - 1))];
}

// Same 1-based, column-by-column layout as slot: with 4 elements, angle(c, 4, 3) is index 3 + 4 *
// 2 = 11. Nothing compares col with ncol, so the caller must stay within the columns the array
// really has.
double& angle(EntryCall& c, int e, int col) {
    return c.elem_angle[static_cast<std::size_t>((e - 1) + c.nelem * (col - 1))];
}

// Holds after success and after failure alike: no shared array may stay allocated and unit 31 must
// be closed. The read-back test opens that same unit itself, so it depends on the entry having
// released it.
void expect_clean_state() {
    EXPECT_TRUE(xstest::allocated_shared_arrays().empty())
        << "still allocated: " << ::testing::PrintToString(xstest::allocated_shared_arrays());
    EXPECT_FALSE(globaldatafun::unit_connected(31));
}

}  // namespace

TEST(EntryInput, BadInputChangesNothingAndWritesNothing) {
    // One fault per case: change spoils an otherwise valid grid call, and message is the full text
    // expected, compared exactly. A change that breaks two rules at once would tie the test to the
    // order of the checks.
    struct Case {
        const char* what;
        std::function<void(EntryCall&)> change;
        std::string message;
    };
    const std::string mesh = "The mesh needs at least one element, three nodes and one material";
    auto not_finite = [](const std::string& what, int n, const std::string& value) {
        return what + num(n) + " has " + value + " that is not a finite number";
    };
    auto component = [](int k, const std::string& vector) {
        return "Component" + num(k) + " of the " + vector + " is not a finite number";
    };
    auto stiffness = [](int m) {
        return "Material" + num(m) +
               " has a stiffness matrix that is not positive definite: check its elastic constants";
    };
    auto nodes = [](int e) { return "Element" + num(e) + " has a node number outside the mesh"; };
    auto refers = [](int e) {
        return "Element" + num(e) + " refers to a material or layer that does not exist";
    };
    auto columns = [](int e) {
        return "Element" + num(e) + " needs more columns of element angles than ncol";
    };
    // Switches the call to layer mode, where elem_id holds a layer number and the layer table
    // leads on to the material. The arrays get two entries whatever nlayer says, so the "no layer"
    // case differs from a valid call in its count and not in absent data.
    auto layers = [](EntryCall& c, int nlayer) {
        c.layer_flag = 1;
        c.nlayer = nlayer;
        c.layer_material.assign(2, 1);
        c.layer_angle.assign(2, 30.0);
        c.layer_damping.assign(2, 0.0);
    };
    const std::vector<Case> cases = {
        {"two nodes", [](EntryCall& c) { c.nnode = 2; }, mesh},
        {"no element", [](EntryCall& c) { c.nelem = 0; }, mesh},
        {"no material", [](EntryCall& c) { c.nmate = 0; }, mesh},
        {"no angle column", [](EntryCall& c) { c.ncol = 0; },
         "The count ncol of element angle columns must be at least 1"},
        {"no layer", [&](EntryCall& c) { layers(c, 0); },
         "The count nlayer of layers must be at least 1 in layer mode"},
        {"more dofs than a 4-byte integer holds",
         [](EntryCall& c) {
             // This is the smallest count that overflows: 3 * 715827883 = 2147483649, past the
             // limit 2147483647, while one node less gives 2147483646 and fits.
             c.nnode = 715827883;  // the arrays stay small: nothing may read them
             c.size_arrays = false;
         },
         "The node count nnode is too large: its 3*nnode dofs do not fit a 4-byte integer"},
        {"blank base name", [](EntryCall& c) { c.input_name = "    "; },
         "The base name of the result files is blank"},
        {"base name that starts with a NUL",
         [](EntryCall& c) { c.input_name = std::string("\0sec", 4); },
         "The base name of the result files is blank"},
        {"triangle with a node in slot 8",
         [](EntryCall& c) {
             // A zero in slot 4 makes element 2 a triangle. Its former fourth corner moves to slot
             // 8, so the number itself is a valid node and the slot is the one thing wrong.
             slot(c, 2, 8) = slot(c, 2, 4);
             slot(c, 2, 4) = 0;
         },
         "Element" + num(2) + " has a node in a slot that its shape does not use"},
        {"triangle with a node in slot 9",
         [](EntryCall& c) {
             slot(c, 3, 9) = slot(c, 3, 4);
             slot(c, 3, 4) = 0;
         },
         "Element" + num(3) + " has a node in a slot that its shape does not use"},
        {"NaN coordinate", [](EntryCall& c) { c.coord[static_cast<std::size_t>(c.nnode + 4)] = NaN; },
         not_finite("Node", 5, "a coordinate")},
        {"infinite coordinate", [](EntryCall& c) { c.coord[0] = -Inf; },
         not_finite("Node", 1, "a coordinate")},
        {"thermal, infinite temperature",
         [](EntryCall& c) {
             // Only the value 3 switches the thermal stage on; without it the temperatures are not
             // read and the infinity would be accepted.
             c.thermal_flag = 3;
             c.temperature[7] = Inf;
         },
         not_finite("Node", 8, "a temperature")},
        {"NaN element angle", [](EntryCall& c) { angle(c, 3, 2) = NaN; },
         not_finite("Element", 3, "an angle")},
        {"NaN marker column of an orthotropic element",
         [](EntryCall& c) {
             c.elem_id[3] = 2;
             // Column 3 is where an orthotropic element carries its 540 marker. A NaN there is
             // also not equal to 540, so the expected text shows that the finite check is reported
             // ahead of the complaint about too few columns.
             angle(c, 4, 3) = NaN;
         },
         not_finite("Element", 4, "an angle")},
        {"NaN layer angle",
         [&](EntryCall& c) {
             layers(c, 2);
             c.layer_angle[1] = NaN;
         },
         not_finite("Layer", 2, "an angle")},
        {"NaN curvature", [](EntryCall& c) { c.curvature[1] = NaN; },
         component(2, "curvature")},
        {"NaN oblique vector, not oblique", [](EntryCall& c) { c.oblique[0] = NaN; },
         component(1, "oblique vector")},
        {"infinite oblique vector, oblique",
         [](EntryCall& c) {
             c.oblique_flag = 1;
             c.oblique = {0.8, Inf, 0.0};
         },
         component(2, "oblique vector")},
        {"NaN Young's modulus", [](EntryCall& c) { c.mat_prop[0] = NaN; },
         not_finite("Material", 1, "a constant")},
        {"infinite shear modulus of an unused orthotropic material",
         [](EntryCall& c) { c.mat_prop[1 + 2 * 5] = Inf; },  // read by the set-up all the same
         not_finite("Material", 2, "a constant")},
        {"NaN density", [](EntryCall& c) { c.density[0] = NaN; },
         not_finite("Material", 1, "a density")},
        {"thermal, NaN expansion",
         [](EntryCall& c) {
             c.thermal_flag = 3;
             c.cte[1] = NaN;  // material 2, read although no element uses it
         },
         not_finite("Material", 2, "an expansion coefficient")},
        {"negative density",
         [](EntryCall& c) {
             // Element 3 has to use material 2 here, because a negative density of a material that
             // no element uses is accepted.
             c.elem_id[2] = 2;
             c.density[1] = -1600.0;
         },
         "Material" + num(2) + " has a negative density"},
        {"unknown material type", [](EntryCall& c) { c.mat_type[0] = 3; },
         "Material" + num(1) + " has an unknown type"},
        {"unknown type of a layer's material",
         [&](EntryCall& c) {
             layers(c, 2);
             c.layer_material[1] = 2;
             // Element 1 refers to layer 2, layer 2 to material 2, and that material has the
             // unknown type. All three links are needed, since the type of an unused material is
             // not checked.
             c.elem_id[0] = 2;
             c.mat_type[1] = -1;
         },
         "Material" + num(2) + " has an unknown type"},
        {"negative Young's modulus", [](EntryCall& c) { c.mat_prop[0] = -70.0e9; }, stiffness(1)},
        {"zero Young's modulus", [](EntryCall& c) { c.mat_prop[0] = 0.0; }, stiffness(1)},
        {"negative shear modulus",
         [](EntryCall& c) {
             c.elem_id[0] = 2;
             // The marker 540 in column 3 makes this a valid single-angle orthotropic element.
             // Without it the call would also break the rule on angle columns, and the stiffness
             // message would no longer be the sole possible outcome.
             angle(c, 1, 3) = 540.0;
             // Constants are stored material by material within each column: material 2, constant
             // 6 of 2 materials is index 1 + 2 * 5 = 11.
             c.mat_prop[1 + 2 * 5] = -3.5e9;  // G23
         },
         stiffness(2)},
        {"orthotropic Poisson's ratios out of range",
         [](EntryCall& c) {
             c.elem_id[0] = 2;
             angle(c, 1, 3) = 540.0;
             // A positive definite stiffness needs nu12 squared below E1/E2. Here that limit is
             // 140/10 = 14 and 4 squared is 16, so the constants are rejected although each
             // modulus is positive.
             c.mat_prop[1 + 2 * 6] = 4.0;  // nu12: the determinant passes, the energy does not
         },
         stiffness(2)},
        {"node above nnode", [](EntryCall& c) { slot(c, 3, 2) = 10; }, nodes(3)},
        {"negative node", [](EntryCall& c) { slot(c, 2, 5) = -1; }, nodes(2)},
        {"empty corner", [](EntryCall& c) { slot(c, 4, 3) = 0; }, nodes(4)},
        {"material 0", [](EntryCall& c) { c.elem_id[1] = 0; }, refers(2)},
        {"material above nmate", [](EntryCall& c) { c.elem_id[2] = 3; }, refers(3)},
        {"layer above nlayer",
         [&](EntryCall& c) {
             layers(c, 2);
             c.elem_id[0] = 3;
         },
         refers(1)},
        {"layer without material",
         [&](EntryCall& c) {
             layers(c, 2);
             c.layer_material[1] = 3;
         },
         "Layer" + num(2) + " refers to a material that does not exist"},
        {"orthotropic, two columns",
         [](EntryCall& c) {
             c.elem_id[1] = 2;
             // An orthotropic element needs either the marker in column 3 or the wide table of
             // nodal angles, and two columns have room for neither.
             c.ncol = 2;
         },
         columns(2)},
        {"orthotropic, nodal angles in three columns",
         [](EntryCall& c) {
             c.elem_id[3] = 2;
             // The marker must match closely: 539.9999 counts as an ordinary angle, so the element
             // is taken to give nodal angles, for which three columns are too few.
             angle(c, 4, 3) = 539.9999;
         },
         columns(4)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        xstest::TempDir dir;
        EntryCall c = grid_call(dir);
        fill_outputs(c, sentinel);
        k.change(c);
        // The copy is taken after the change, so it holds the spoiled input together with the
        // sentinel outputs. Both must come back unaltered: a rejected call may neither write a
        // result nor repair or renumber its input.
        const EntryCall before = c;
        EXPECT_EQ(c.run(), k.message);
        EXPECT_EQ(c.errmsg.size(), 300u);
        expect_same_arguments(before, c);
        EXPECT_TRUE(files_in(dir).empty());
        expect_clean_state();

        // A valid call in the same process and directory follows each rejection, which shows that
        // the rejected one left nothing behind that blocks the next.
        EntryCall good = grid_call(dir);
        EXPECT_EQ(good.run(), "");
    }
}

// The host's buffer may be longer: the entry uses exactly its first 300
// characters, blank-padded, whether it succeeds or fails.
TEST(EntryInput, MessageTakesExactlyTheFirst300Characters) {
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        xstest::TempDir dir;
        EntryCall c = grid_call(dir);
        if (fail) c.nnode = 2;
        // The 340 characters are the 300 the entry owns and 40 marks after them. On success the
        // message is empty, so the first 300 must all turn to blanks, which a buffer full of '#'
        // makes visible.
        c.errmsg = std::string(340, '#');
        const std::string m = c.run();
        EXPECT_EQ(m.empty(), !fail);
        EXPECT_EQ(c.errmsg.substr(0, 300), m + std::string(300 - m.size(), ' '));
        EXPECT_EQ(c.errmsg.substr(300), std::string(40, '#'));
    }
}

// A host's buffer may be shorter than 300 characters: the entry writes
// exactly min(errmsg_len, 300) of them. The buffers are sized exactly, so
// the sanitizer build sees a write past them, and guard bytes follow for
// the release build.
TEST(EntryInput, MessageFitsTheHostsShorterBuffer) {
    const std::string message = "Element" + num(3) + " has a node number outside the mesh";
    for (const bool fail : {false, true})
        for (const int len : {0, 1, 20, 80, 299, 300}) {
            SCOPED_TRACE(::testing::Message() << (fail ? "failing" : "good") << " call, " << len);
            xstest::TempDir dir;
            EntryCall c = grid_call(dir);
            if (fail) slot(c, 3, 2) = 10;
            constexpr std::size_t guard = 16;
            std::vector<char> host(static_cast<std::size_t>(len) + guard, '#');
            std::unique_ptr<char[]> exact(new char[static_cast<std::size_t>(len ? len : 1)]);
            std::memset(exact.get(), '#', static_cast<std::size_t>(len ? len : 1));
            c.run(host.data(), len);
            const std::string want = fail ? message : "";
            // Padding first and cutting second gives the expected text for both situations, a
            // message longer than the buffer and one shorter than it.
            const std::string shown = (want + std::string(300, ' ')).substr(0, static_cast<std::size_t>(len));
            EXPECT_EQ(std::string(host.data(), static_cast<std::size_t>(len)), shown);
            EXPECT_EQ(std::string(host.data() + len, guard), std::string(guard, '#'));
            expect_clean_state();

            // The second run needs a newly built call, because a successful run renumbers the mesh
            // arrays it was given and the first object no longer holds the original input.
            EntryCall again = grid_call(dir);
            if (fail) slot(again, 3, 2) = 10;
            again.run(exact.get(), len);
            EXPECT_EQ(std::string(exact.get(), static_cast<std::size_t>(len)), shown);
        }
}

namespace {

// Each change applied alone to the grid section: the call succeeds, and its
// results pass the check.
struct Change {
    const char* what;
    std::function<void(EntryCall&)> change;
};
// Each change gets its own directory and its own fresh grid call, so changes cannot add up. The
// check receives the call after run(), with its outputs filled in.
void expect_accepted(const std::vector<Change>& cases,
                     const std::function<void(const EntryCall&)>& check) {
    for (const Change& k : cases) {
        SCOPED_TRACE(k.what);
        xstest::TempDir dir;
        EntryCall c = grid_call(dir);
        k.change(c);
        EXPECT_EQ(c.run(), "");
        check(c);
    }
}

}  // namespace

TEST(EntryInput, AcceptsTheAngleFormsItNeeds) {
    const std::vector<Change> cases = {
        {"isotropic with one column", [](EntryCall& c) { c.ncol = 1; }},
        {"orthotropic with the single-angle marker",
         [](EntryCall& c) {
             for (int e = 1; e <= c.nelem; ++e) {
                 c.elem_id[static_cast<std::size_t>(e - 1)] = 2;
                 // For this form column 2 holds the element's one layup angle and 540 in column 3
                 // says that no nodal angles follow.
                 angle(c, e, 2) = 15.0;
                 angle(c, e, 3) = 540.0;
             }
         }},
        {"orthotropic with nodal angles",
         [](EntryCall& c) {
             c.ncol = 10;
             // The whole 4 x 10 table is filled with 20 degrees. Column 3 therefore holds 20 and
             // not 540, which selects nodal angles, and ten columns are enough for them.
             c.elem_angle.assign(static_cast<std::size_t>(c.nelem) * 10, 20.0);
             c.elem_id[0] = 2;
         }},
    };
    expect_accepted(cases, [](const EntryCall& c) {
        EXPECT_TRUE(std::isfinite(c.Aee[0]) && c.Aee[0] > 0.0);
    });
}

// A value that the call does not read is not checked: its flag is off, its
// material or layer is not used, or its material type reads fewer constants.
TEST(EntryInput, ValuesThatAreNotReadAreNotChecked) {
    // The damping cases below are valid only while this global flag is off. The assertion ends the
    // test at once if another test has left it on.
    ASSERT_EQ(globaldatafun::damping_flag, 0);
    const std::vector<Change> cases = {
        {"temperature without the thermal flag", [&](EntryCall& c) { c.temperature[3] = NaN; }},
        {"expansion without the thermal flag", [&](EntryCall& c) { c.cte[0] = NaN; }},
        {"constants past the type's own",
         [&](EntryCall& c) {
             // Material 1 is isotropic and reads two constants, so its entries 3 to 21 may be NaN;
             // material 2 is orthotropic and reads nine, so entries 10 to 21 may be. A NaN among
             // the constants its type does read is rejected even if no element uses the material.
             for (int k = 3; k <= 21; ++k) c.mat_prop[static_cast<std::size_t>(2 * (k - 1))] = NaN;
             for (int k = 10; k <= 21; ++k) c.mat_prop[static_cast<std::size_t>(1 + 2 * (k - 1))] = NaN;
         }},
        {"layer angle in material mode", [&](EntryCall& c) { c.layer_angle[0] = NaN; }},
        {"damping coefficients without damping",
         [&](EntryCall& c) {
             c.mat_damping[0] = NaN;
             c.layer_damping[0] = NaN;
         }},
        {"unused material of no known type", [](EntryCall& c) { c.mat_type[1] = 5; }},
        {"unused material with a NaN density", [&](EntryCall& c) { c.density[1] = NaN; }},
        {"unused material with a negative density", [](EntryCall& c) { c.density[1] = -1.0; }},
        {"unused material with a negative shear modulus",
         [](EntryCall& c) { c.mat_prop[1 + 2 * 5] = -3.5e9; }},
    };
    xstest::TempDir ref_dir;
    EntryCall ref = grid_call(ref_dir);
    ASSERT_EQ(ref.run(), "");
    // Success alone would not show that a value went unread. Bit-identical stiffness and mass
    // against the unchanged section do, since a NaN that entered the sums would spread to them.
    expect_accepted(cases, [&](const EntryCall& c) {
        EXPECT_TRUE(same_bits(c.Aee, ref.Aee));
        EXPECT_TRUE(same_bits(c.mass_matrix, ref.mass_matrix));
    });
    // The third component of an oblique vector is computed, not read.
    xstest::TempDir dir;
    EntryCall c = grid_call(dir);
    c.oblique_flag = 1;
    // The entry completes the vector to unit length: 0.8 squared plus 0.6 squared is 1, so the
    // third component becomes 0 and replaces the NaN.
    c.oblique = {0.8, 0.6, NaN};
    EXPECT_EQ(c.run(), "");
    EXPECT_EQ(c.oblique[2], 0.0);
}

// A failure inside the element pass still frees everything, so the next
// call starts afresh.
TEST(EntryCleanUp, FailureAfterRenumberingFreesEverything) {
    xstest::TempDir dir;
    EntryCall bad = grid_call(dir);
    // Exchanging corners 2 and 4 reverses the direction round the element while all node numbers
    // stay valid. The input checks therefore pass, and the failure arises later, when the Jacobian
    // is formed and shared arrays are already allocated.
    std::swap(slot(bad, 2, 2), slot(bad, 2, 4));  // clockwise
    EXPECT_EQ(bad.run(), "Something wrong with the mesh. The Jacobian of element" + num(2) +
                             " is less than zero.");
    expect_clean_state();
    // Two files exist by the time the elements are processed, but the V0 file is absent because
    // the call ends before it is written. The good call below reuses the directory and must cope
    // with these leftovers.
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"sec.id", "sec.opt"}));

    EntryCall good = grid_call(dir);
    EXPECT_EQ(good.run(), "");
    expect_clean_state();
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"sec.id", "sec.opt", "sec.v0"}));
}

// The element loading once left the temperatures of empty slots as an
// earlier call had set them, and the Gauss-point sums run over all nine
// slots: a NaN left there spoiled a later valid call of six-node triangles.
TEST(EntryCleanUp, NothingOfAnEarlierCallReachesTheNext) {
    auto thermal_triangles = [](const xstest::TempDir& dir) {
        EntryCall c;
        c.ncol = 10;  // layup angles node by node
        xstest::set_mesh(c, xstest::rectangle(2.0, 1.0, 2, 2, xstest::Elem::T6, 0.2, 0.1));
        c.add_orthotropic({140e9, 10e9, 10e9, 5e9, 5e9, 3.5e9, 0.3, 0.3, 0.45}, 1600.0,
                          {-1e-6, 3e-5, 3e-5});
        // The angles run from 15 to 18 degrees and repeat after seven entries, so neighbouring
        // nodes differ and a value taken from the wrong slot would change the results.
        for (std::size_t k = 0; k < c.elem_angle.size(); ++k) c.elem_angle[k] = 15.0 + 0.5 * double(k % 7);
        c.thermal_flag = 3;
        for (int i = 0; i < c.nnode; ++i)
            c.temperature[static_cast<std::size_t>(i)] =
                20.0 + 30.0 * c.coord[static_cast<std::size_t>(i)] - 10.0 * c.coord[static_cast<std::size_t>(i + c.nnode)];
        c.input_name = dir.file("tri");
        return c;
    };
    xstest::TempDir dir;
    EntryCall ref = thermal_triangles(dir);
    ASSERT_EQ(ref.run(), "");

    // A rejected call with a NaN temperature at the centre of a nine-node
    // element ...
    EntryCall bad;
    xstest::set_mesh(bad, xstest::rectangle(2.0, 1.0, 1, 1, xstest::Elem::Q9));
    bad.add_isotropic(70.0e9, 0.3, 2700.0, 2.3e-5);
    bad.thermal_flag = 3;
    // The centre node sits in slot 9 of the nine-node element, a slot that triangles leave empty.
    // Its number is looked up in the mesh rather than assumed, and it counts from 1, hence the -1
    // in the next index.
    const int centre = xstest::Mesh{bad.nnode, bad.nelem, bad.coord, bad.element, {}}.slot(1, 9);
    bad.temperature[static_cast<std::size_t>(centre - 1)] = NaN;
    bad.input_name = dir.file("bad");
    EXPECT_EQ(bad.run(), "Node" + num(centre) + " has a temperature that is not a finite number");
    // ... and whatever an earlier element left in the element state.
    namespace id = internaldata;
    // The rejected call stops at the input check, so the test itself puts NaN into the shared
    // element state. It has to happen between the two triangle calls: anything the element loading
    // fails to reset then reaches the sums of the second one.
    id::loc_temp.fill(NaN);
    id::theta.fill(NaN);
    id::ctemate.fill(NaN);
    id::cteg.fill(NaN);
    id::loc_coord.fill(NaN);
    id::rho = id::gei = NaN;

    EntryCall again = thermal_triangles(dir);
    ASSERT_EQ(again.run(), "");
    // Bitwise equality is the right test here because both calls do the same arithmetic on the
    // same input; even a difference in the last digit would mean that older state took part.
    EXPECT_TRUE(same_bits(again.thermal_resultants, ref.thermal_resultants));
    EXPECT_TRUE(same_bits(again.thermal_strain, ref.thermal_strain));
    EXPECT_TRUE(same_bits(again.Aee, ref.Aee));
    EXPECT_TRUE(same_bits(again.mass_matrix, ref.mass_matrix));
}

TEST(EntryResults, ClassicalCallWritesOptAndV0ThatReadBackExactly) {
    xstest::TempDir dir;
    EntryCall c = grid_call(dir);
    const double nu = 0.3;
    fill_outputs(c, sentinel);
    ASSERT_EQ(c.run(), "");
    expect_clean_state();
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"sec.id", "sec.opt", "sec.v0"}));

    const int nsize = 3 * c.nnode;
    const std::string v0 = dir.file("sec.v0");
    // V0 has 3 * nnode rows and 4 columns of 8-byte numbers, which gives 32 * nsize. The 144 bytes
    // are the 4 x 4 flexibility, 128 bytes, and 16 bytes of framing round the two records. For 9
    // nodes that is 32 * 27 + 144 = 1008.
    EXPECT_EQ(fs::file_size(v0), static_cast<std::uintmax_t>(32 * nsize + 144));

    std::vector<double> V0(static_cast<std::size_t>(nsize) * 4);
    double flex[16];
    char msg[300];
    // fileopen returns false on success, and read_record and close_unit return 0. The open is an
    // ASSERT because the reads after it make no sense without a connected unit.
    ASSERT_FALSE(globaldatafun::fileopen(31, v0, "OLD", "READ", xs::Text(msg), "UNFORMATTED"));
    EXPECT_EQ(globaldatafun::read_record(31, V0.data(), 32 * nsize), 0);
    EXPECT_EQ(globaldatafun::read_record(31, flex, 128), 0);
    EXPECT_NE(globaldatafun::read_record(31, flex, 8), 0);  // nothing more
    EXPECT_EQ(globaldatafun::close_unit(31), 0);
    EXPECT_EQ(std::memcmp(flex, c.flex_classical.data(), sizeof flex), 0);

    // Extension of a homogeneous section: the lateral contraction -nu x is
    // exact on bilinear elements; rows follow the renumbered coordinates.
    for (int i = 1; i <= c.nnode; ++i) {
        // run() has renumbered coord in place, so the coordinates are read after the call and row
        // i of V0 belongs to node i of that new order.
        const double x2 = c.coord[static_cast<std::size_t>(i - 1)];
        const double x3 = c.coord[static_cast<std::size_t>(i - 1 + c.nnode)];
        EXPECT_NEAR(V0[static_cast<std::size_t>(3 * i - 3)], 0.0, 1e-13) << i;
        // Each node owns three consecutive rows, and the first nsize entries are the column for
        // extension. At the corner (1, 0.5) the expected values are 0, -0.3 and -0.15.
        EXPECT_NEAR(V0[static_cast<std::size_t>(3 * i - 2)], -nu * x2, 1e-13) << i;
        EXPECT_NEAR(V0[static_cast<std::size_t>(3 * i - 1)], -nu * x3, 1e-13) << i;
    }
}

TEST(EntryResults, StagesThatDidNotRunKeepTheHostValues) {
    xstest::TempDir dir;
    EntryCall c = grid_call(dir);
    ASSERT_EQ(globaldatafun::damping_flag, 0);
    c.thermal_flag = 1;  // only 3 is thermal
    c.trapeze_flag = 2;  // only 1 is on
    fill_outputs(c, sentinel);
    const EntryCall before = c;
    ASSERT_EQ(c.run(), "");
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"sec.id", "sec.opt", "sec.v0"}));

    // Arguments 27 to 41 are written ...
    for (const auto* m : {&c.mass_matrix, &c.mass_matrix_mc})
        for (double v : *m) EXPECT_NE(v, sentinel);
    for (const auto* m : {&c.Aee, &c.flex_classical, &c.Aee_k})
        for (double v : *m) EXPECT_NE(v, sentinel);
    for (double v : {c.area, c.mass_center[0], c.mass_center[1], c.principal_inertia[0],
                     c.principal_inertia[1], c.inertia_angle, c.centroid[0], c.centroid[1],
                     c.tension_center[0], c.tension_center[1]})
        EXPECT_NE(v, sentinel);
    // The section has no initial curvature, so the stiffness for the curved beam must be the plain
    // one, bit for bit.
    EXPECT_TRUE(same_bits(c.Aee_k, c.Aee));
    // ... and nothing after them.
    EntryCall expect = c;
    expect.flex_curved = before.flex_curved;
    expect.Aee_damp = before.Aee_damp;
    expect.tension_center_k[0] = before.tension_center_k[0];
    expect.tension_center_k[1] = before.tension_center_k[1];
    expect.ST = before.ST;
    expect.flex_timoshenko = before.flex_timoshenko;
    expect.ST_damp = before.ST_damp;
    expect.shear_center[0] = before.shear_center[0];
    expect.shear_center[1] = before.shear_center[1];
    expect.stiff_val = before.stiff_val;
    expect.flex_vlasov = before.flex_vlasov;
    expect.stiff_val_damp = before.stiff_val_damp;
    expect.trapeze = before.trapeze;
    expect.thermal_resultants = before.thermal_resultants;
    expect.thermal_strain = before.thermal_strain;
    expect_same_arguments(expect, c);
}

TEST(EntryResults, FileNamesKeepLeadingBlanks) {
    xstest::TempDir dir;
    const fs::path cwd = fs::current_path();
    // A name with leading blanks has to be relative, so the process moves into the temporary
    // directory for this call. The old directory is restored before any check runs, so a failed
    // check cannot leave later tests in the wrong place.
    fs::current_path(dir.path);
    EntryCall c = grid_call(dir);
    c.input_name = "  ab     ";  // the trailing blanks are padding
    const std::string m = c.run();
    fs::current_path(cwd);
    EXPECT_EQ(m, "");
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"  ab.id", "  ab.opt", "  ab.v0"}));
}

// A C host may pass its whole buffer: the name ends at the first NUL.
TEST(EntryResults, BaseNameEndsAtItsFirstNul) {
    xstest::TempDir dir;
    EntryCall c = grid_call(dir);
    // The explicit length 8 keeps the embedded NULs, which the plain constructor would stop at.
    // Text and blanks after the first NUL must not reach the file names.
    c.input_name = dir.file("sec") + std::string("\0\0\0junk\0", 8) + std::string(20, ' ');
    EXPECT_EQ(c.run(), "");
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"sec.id", "sec.opt", "sec.v0"}));
}

TEST(EntryResults, LongNamesAreNotCut) {
    xstest::TempDir dir;
    EntryCall c = grid_call(dir);
    // The length is split between a directory of 200 characters and a file name of 120, since file
    // systems commonly limit a single component to 255. Together they pass 260 characters, which
    // the assertion below confirms.
    const std::string sub = dir.file(std::string(200, 'd'));
    fs::create_directory(sub);
    c.input_name = sub + "/" + std::string(120, 'n');
    ASSERT_GT(c.input_name.size() + 4, 260u);
    EXPECT_EQ(c.run(), "");
    EXPECT_TRUE(fs::exists(c.input_name + ".opt"));
    EXPECT_TRUE(fs::exists(c.input_name + ".v0"));
}

TEST(EntryResults, ResultFileThatCannotBeOpenedOrWritten) {
    {
        xstest::TempDir dir;
        // A directory of that name makes the open itself fail, whereas the second block lets the
        // open succeed and the writes fail: /dev/full on Linux reports a full device for each
        // write. The two have different messages, and both must free everything.
        fs::create_directory(dir.file("sec.v0"));  // in the way of the file
        EntryCall c = grid_call(dir);
        EXPECT_EQ(c.run(), "Cannot open the file " + dir.file("sec.v0") + " for writing!");
        expect_clean_state();
    }
    {
        xstest::TempDir dir;
        fs::create_symlink("/dev/full", dir.file("sec.v0"));  // every write fails
        EntryCall c = grid_call(dir);
        EXPECT_EQ(c.run(), "I/O error: write " + dir.file("sec.v0"));
        expect_clean_state();
    }
}

TEST(EntryResults, StiffnessOfARectangle) {
    xstest::TempDir dir;
    EntryCall c = grid_call(dir);
    ASSERT_EQ(c.run(), "");
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            // The two triangles of the matrix must be the same numbers, not merely close. The sums
            // below then check that the flexibility is the inverse of the stiffness, with both
            // stored column by column.
            EXPECT_EQ(c.A(i, j), c.A(j, i));  // exactly
            double s = 0.0;
            for (int k = 1; k <= 4; ++k)
                s += c.flex_classical[static_cast<std::size_t>((i - 1) + 4 * (k - 1))] * c.A(k, j);
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
        }
}

// Extension and bending of a homogeneous rectangle b x h: E A and E I are
// exact where the elements hold the warping (linear for extension,
// quadratic for bending with lateral contraction).
TEST(EntryResults, ExtensionAndBendingStiffnessInClosedForm) {
    struct Case {
        xstest::Elem type;
        int nx, ny;
        double nu;
    };
    const double E = 70.0e9, b = 2.0, h = 1.0;
    using xstest::Elem;
    // The four-node case uses nu = 0 because bilinear elements cannot hold the quadratic warping
    // of bending with lateral contraction; the quadratic elements can, even as a single Q9.
    for (const Case& k : {Case{Elem::Q4, 2, 2, 0.0}, Case{Elem::Q8, 2, 1, 0.3},
                          Case{Elem::Q9, 1, 1, 0.3}, Case{Elem::Q9, 2, 3, 0.25},
                          Case{Elem::T6, 2, 2, 0.3}}) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(k.type) << ": " << k.nx << "x" << k.ny);
        xstest::TempDir dir;
        EntryCall c;
        xstest::set_mesh(c, xstest::rectangle(b, h, k.nx, k.ny, k.type));
        c.add_isotropic(E, k.nu);
        c.input_name = dir.file("sec");
        ASSERT_EQ(c.run(), "");
        EXPECT_NEAR(c.area, b * h, 1e-14);
        // For E = 70e9, b = 2 and h = 1 the expected values are 1.4e11 for extension, about
        // 1.167e10 for A(3, 3) and 4.667e10 for A(4, 4). The coupling terms vanish because the
        // rectangle is centred on the origin.
        EXPECT_NEAR(c.A(1, 1), E * b * h, 1e-13 * E);
        EXPECT_NEAR(c.A(3, 3), E * b * h * h * h / 12, 1e-13 * E);
        EXPECT_NEAR(c.A(4, 4), E * h * b * b * b / 12, 1e-13 * E);
        EXPECT_NEAR(c.A(1, 3), 0.0, 1e-13 * E);
        EXPECT_NEAR(c.A(1, 4), 0.0, 1e-13 * E);
    }
}

// A prism cut obliquely: the section in the cut is the normal section
// stretched by 1/e1 across the tilt, so extension and the bending whose
// lever arm lies across the tilt see the normal section of width e1 times
// the cut's: E e1 A and E (e1 w)^3 t / 12, exactly on quadratic elements.
// The mass per unit length is rho e1 A.
TEST(EntryResults, ObliqueSectionSeesTheNormalSection) {
    struct Case {
        std::array<double, 3> oblique;
        xstest::Elem type;
    };
    const double E = 70.0e9, rho = 2700.0, b = 2.0, h = 1.0, e1 = 0.8;
    using xstest::Elem;
    // The third component 5.0 is deliberately not that of a unit vector: the entry computes it
    // from the other two and must overwrite it, giving 0 for (0.8, 0.6) and 0.6 for (0.8, 0).
    for (const Case& k : {Case{{e1, 0.6, 5.0}, Elem::Q9}, Case{{e1, 0.0, 5.0}, Elem::Q9},
                          Case{{e1, 0.6, 5.0}, Elem::T6}, Case{{e1, 0.0, 5.0}, Elem::Q8}}) {
        const bool across_x2 = k.oblique[1] != 0.0;  // the tilt runs along x2
        SCOPED_TRACE(::testing::Message() << static_cast<int>(k.type) << (across_x2 ? " along x2" : " along x3"));
        xstest::TempDir dir;
        EntryCall c;
        xstest::set_mesh(c, xstest::rectangle(b, h, 4, 2, k.type));
        c.add_isotropic(E, 0.3, rho);
        c.input_name = dir.file("sec");
        c.oblique_flag = 1;
        c.oblique = k.oblique;
        ASSERT_EQ(c.run(), "");
        const double e2 = k.oblique[1];
        // The comparison is exact, so the squares are added before the subtraction; grouping the
        // terms otherwise could round differently.
        EXPECT_EQ(c.oblique[2], std::sqrt(1.0 - (e1 * e1 + e2 * e2)));  // completed to a unit vector
        EXPECT_NEAR(c.M(1, 1), rho * e1 * b * h, 1e-13 * rho);
        EXPECT_NEAR(c.A(1, 1), E * e1 * b * h, 1e-13 * E);
        // Only the bending whose lever arm crosses the tilt is checked, with the width scaled by
        // 0.8. Along x2 that is 70e9 * 1.6^3 / 12, about 2.39e10, against 4.67e10 for the uncut
        // width; along x3 it is about 5.97e9.
        if (across_x2)
            EXPECT_NEAR(c.A(4, 4), E * h * std::pow(e1 * b, 3) / 12, 1e-13 * E);
        else
            EXPECT_NEAR(c.A(3, 3), E * b * std::pow(e1 * h, 3) / 12, 1e-13 * E);
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) {
                EXPECT_EQ(c.A(i, j), c.A(j, i));
                double s = 0.0;
                for (int m = 1; m <= 4; ++m)
                    s += c.flex_classical[static_cast<std::size_t>((i - 1) + 4 * (m - 1))] * c.A(m, j);
                EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
            }
    }
}

// Without mass there is no mass centre to divide out: it stays at the
// origin, and the stiffness does not depend on the densities at all.
TEST(EntryResults, SectionWithoutMass) {
    xstest::TempDir dir;
    EntryCall heavy = grid_call(dir);
    for (double& x : heavy.coord) x += 0.75;  // mass centre off the origin
    // The copy must be made before either call runs, since run() renumbers the mesh in place. Both
    // calls then start from the same shifted coordinates and differ in density alone.
    EntryCall light = heavy;
    light.density.assign(light.density.size(), 0.0);
    ASSERT_EQ(heavy.run(), "");
    ASSERT_EQ(light.run(), "");
    EXPECT_NE(heavy.mass_center[0], 0.0);
    EXPECT_EQ(light.mass_center[0], 0.0);
    EXPECT_EQ(light.mass_center[1], 0.0);
    // With the mass centre left at the origin there is no shift to apply, so the matrix about the
    // mass centre equals the one about the origin.
    EXPECT_TRUE(same_bits(light.mass_matrix_mc, light.mass_matrix));
    EXPECT_EQ(light.principal_inertia[0], 0.0);
    EXPECT_EQ(light.principal_inertia[1], 0.0);
    EXPECT_EQ(light.inertia_angle, 0.0);
    EXPECT_TRUE(same_bits(light.Aee, heavy.Aee));
    EXPECT_TRUE(same_bits(light.flex_classical, heavy.flex_classical));
}

// Finite input can still overflow: the last guard before results return.
TEST(EntryResults, ResultThatIsNotFiniteIsReported) {
    xstest::TempDir dir;
    EntryCall c = grid_call(dir);
    // The density is finite and passes the input check, but 1e308 * 2 exceeds the largest double,
    // about 1.8e308, and the mass becomes infinite.
    c.density[0] = 1.0e308;  // times an area of 2
    EXPECT_EQ(c.run(), "The section result is not finite: mass_matrix");
    expect_clean_state();
    // The V0 file is absent, so the finite check on the results comes before that file is written.
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"sec.id", "sec.opt"}));
}
