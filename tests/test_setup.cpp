// Analysis set-up (oblique check, angle conversion, material and dof tables)
// and the loading of one element's data.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "GlobalDataFun.hpp"
#include "TavoInternalData.hpp"
#include "fem.hpp"
#include "preprocess.hpp"

// Under AddressSanitizer a request that cannot be met must come back as a
// null pointer, as it does from the ordinary allocator.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace id = internaldata;
namespace gd = globaldatafun;

namespace {

// The tests compare this text character for character with the returned message, so its spelling
// has to match the set-up's exactly.
const std::string kIsoMessage =
    "For isotropic matrerial, Poisson's ratio must be greater than -1 and smaller than 0.5!";
const std::string kObliqueMessage = "Please check your input oblique parameters";

// The tables are globals that outlive a test, and allocating one that is still allocated fails.
// The guards let this run after a successful set-up, after a failed one, or before any.
void free_tables() {
    if (id::constr.allocated()) id::constr.deallocate();
    if (id::cte_matrix.allocated()) id::cte_matrix.deallocate();
    if (id::material_matrix.allocated()) id::material_matrix.deallocate();
}

// The arguments of the set-up, owned by the test, as a host passes them.
struct SetupArgs {
    // The defaults describe a valid problem with two nodes, two elements and one isotropic
    // material, so a test changes just the inputs it is about.
    int layer_flag = 0;
    std::vector<double> layer_angle{30.0, -45.0};
    int oblique_flag = 0;
    std::array<double, 3> curvature{0, 0, 0};
    std::array<double, 3> oblique{1, 0, 0};
    int nnode = 2;
    int nmate = 1;
    std::vector<double> coord = std::vector<double>(4, 0.0);
    int nelem = 2, ncol = 3;
    // Stored by columns: element 1 has the angles 180, 10, 540 and element 2 has 540, -20, 540, in
    // degrees.
    std::vector<double> elem_angle{180.0, 540.0, 10.0, -20.0, 540.0, 540.0};  // (2,3)
    std::vector<int> mat_type{0};
    std::vector<double> mat_prop = iso(13.0, 0.3);  // (nmate,21)
    int thermal_flag = 0;
    std::vector<double> cte = std::vector<double>(6, 0.0);  // (nmate,6)
    // Starts with text in it, so an empty result from run() proves that the set-up blanked the
    // buffer.
    xs::TextBuf<300> errmsg{"not blanked"};

    static std::vector<double> iso(double E, double nu) {
        std::vector<double> p(21, 0.0);
        p[0] = E;
        p[1] = nu;
        return p;
    }
    // Material rows side by side: (nmate,21) column-major.
    void materials(const std::vector<int>& types, const std::vector<std::vector<double>>& rows,
                   const std::vector<std::vector<double>>& ctes) {
        // Each row is scattered through a column-major array: with three materials, the second
        // constant of the second one lands at 1 + 3 * 1 = 4. Rows may be shorter than 21 or 6, the
        // rest staying zero, but rows and ctes need an entry for each type.
        nmate = static_cast<int>(types.size());
        mat_type = types;
        mat_prop.assign(std::size_t(nmate) * 21, 0.0);
        cte.assign(std::size_t(nmate) * 6, 0.0);
        for (int i = 0; i < nmate; ++i) {
            for (std::size_t c = 0; c < rows[std::size_t(i)].size(); ++c)
                mat_prop[std::size_t(i) + std::size_t(nmate) * c] = rows[std::size_t(i)][c];
            for (std::size_t c = 0; c < ctes[std::size_t(i)].size(); ++c)
                cte[std::size_t(i) + std::size_t(nmate) * c] = ctes[std::size_t(i)][c];
        }
    }
    // The set-up works through views on the vectors of this struct, so after the call the caller
    // finds converted angles and the completed oblique vector in the fields. Returns the message
    // without padding, which is empty on success.
    std::string run() {
        preprocessmodule::preprocessanalysisdata(
            layer_flag, xs::Vec<double>(layer_angle.data(), xs::idx(layer_angle.size())), oblique_flag,
            xs::Vec<const double>(curvature.data(), 3), xs::Vec<double>(oblique.data(), 3), nnode, nmate,
            xs::Mat<const double>(coord.data(), nnode, 2), xs::Mat<double>(elem_angle.data(), nelem, ncol),
            xs::Vec<const int>(mat_type.data(), xs::idx(mat_type.size())),
            xs::Mat<const double>(mat_prop.data(), nmate, 21), thermal_flag,
            xs::Mat<const double>(cte.data(), nmate, 6), errmsg.text());
        return std::string(errmsg.trimmed());
    }
};

// Gives each test empty tables and a zero allocation status, and frees the tables again
// afterwards, so that a table left by one test cannot make an allocation fail in the next.
struct SetupTest : ::testing::Test {
    void SetUp() override {
        free_tables();
        gd::allo_stat = 0;
    }
    void TearDown() override { free_tables(); }
};

TEST_F(SetupTest, ObliqueVectorIsCheckedAndCompleted) {
    struct Case {
        int flag;
        double o1, o2;
        bool ok;
        double o3;  // expected third entry
    };
    const double nan = std::nan("");
    // The third entry follows from unit length: for 0.6 and 0.0 it is sqrt(1 - 0.36) = 0.8. The
    // pair 0.6 and 0.81 gives 0.36 + 0.6561 = 1.0161, more than 1, and is refused. A NaN compares
    // false with everything, so a test written the wrong way round would let it through.
    const Case cases[] = {
        {1, 0.6, 0.8, true, 0.0},  // s = 1 exactly
        {1, 0.6, 0.0, true, 0.8},
        {1, 1.0, 0.0, true, 0.0},
        {1, 0.6, 0.81, false, 7.0},
        {1, 0.0, 0.5, false, 7.0},   // x1 component must be positive
        {1, -0.6, 0.0, false, 7.0},
        {1, 0.6, nan, false, 7.0},
        {0, 5.0, 5.0, true, 7.0},    // flag off: neither tested nor changed
        {0, -1.0, 0.0, true, 7.0},
        {2, 5.0, 5.0, true, 7.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.flag) + " " + std::to_string(c.o1) + " " + std::to_string(c.o2));
        SetupArgs s;
        s.oblique_flag = c.flag;
        // The 7.0 is a marker that no valid completion can produce, so finding it afterwards shows
        // that the entry was not written.
        s.oblique = {c.o1, c.o2, 7.0};
        // Copied before the run, because a set-up that passes the check converts the angles in
        // place.
        const auto angles = s.elem_angle;
        const std::string msg = s.run();
        if (c.ok) {
            EXPECT_EQ(msg, "");
            EXPECT_NEAR(s.oblique[2], c.o3, 1e-16);
            EXPECT_EQ(s.oblique[0], c.o1);
            // The allocated table shows that the set-up went on past the check; the rejected cases
            // below expect none.
            EXPECT_TRUE(id::constr.allocated());
        } else {
            EXPECT_EQ(msg, kObliqueMessage);
            EXPECT_EQ(s.oblique[2], 7.0);
            EXPECT_EQ(s.elem_angle, angles);  // still in degrees
            EXPECT_FALSE(id::material_matrix.allocated());
            EXPECT_FALSE(id::constr.allocated());
        }
        free_tables();
    }
}

TEST_F(SetupTest, AnglesBecomeRadiansInPlace) {
    const double f = 0.017453292519943295;
    // The literal has to be the very double that pi / 180 yields, as the comparisons below are
    // exact.
    EXPECT_EQ(f, std::numbers::pi / 180.0);
    for (int layer_flag : {0, 1, 2}) {
        SCOPED_TRACE(layer_flag);
        SetupArgs s;
        s.layer_flag = layer_flag;
        const auto deg = s.elem_angle;
        ASSERT_EQ(s.run(), "");
        for (std::size_t i = 0; i < deg.size(); ++i) EXPECT_EQ(s.elem_angle[i], deg[i] * f);
        EXPECT_EQ(s.elem_angle[0], std::numbers::pi);         // 180 degrees
        // The element loader recognises 540 degrees by exact equality, so the conversion must give
        // this double and not a neighbour of it.
        EXPECT_EQ(s.elem_angle[1], 9.42477796076938);         // the 540 marker, exactly
        // Layer angles are converted for flag 1 and left in degrees for 0 and 2, whereas element
        // angles are converted in all three cases.
        if (layer_flag == 1) {
            EXPECT_EQ(s.layer_angle, (std::vector<double>{30.0 * f, -45.0 * f}));
        } else {
            EXPECT_EQ(s.layer_angle, (std::vector<double>{30.0, -45.0}));
        }
        free_tables();
    }
}

TEST_F(SetupTest, MaterialTablesAndThermalStress) {
    // Isotropic E = 13, nu = 0.3 (c = 25), an orthotropic material and an
    // anisotropic one; expansion vectors by type.
    std::vector<double> ortho{140.0, 10.0, 12.0, 5.0, 4.5, 3.5, 0.3, 0.25, 0.45};
    // The constants 1 to 21 are all different, so a misplaced entry would show.
    std::vector<double> aniso(21);
    for (int k = 0; k < 21; ++k) aniso[std::size_t(k)] = 1.0 + k;
    SetupArgs s;
    // The expansion rows differ in length by type: one coefficient, three normal ones, or all six.
    s.materials({0, 1, 2}, {SetupArgs::iso(13.0, 0.3), ortho, aniso},
                {{2e-5}, {1e-6, 3e-5, 2e-5}, {1e-6, 2e-6, 3e-6, 4e-6, 5e-6, 6e-6}});
    // Flag 3 is the value for which the set-up builds cte_matrix; the dof test below shows that 0,
    // 1, 2 and 4 leave it unallocated.
    s.thermal_flag = 3;
    ASSERT_EQ(s.run(), "");
    ASSERT_TRUE(id::material_matrix.allocated());
    ASSERT_TRUE(id::cte_matrix.allocated());
    EXPECT_EQ(id::material_matrix.extent(1), 3);
    EXPECT_EQ(id::cte_matrix.extent(1), 3);

    // With c = E / ((1 + nu)(1 - 2 nu)) = 13 / (1.3 * 0.4) = 25, the normal entry is 25 * 0.7 =
    // 17.5, the coupling 25 * 0.3 = 7.5 and the shear 13 / 2.6 = 5.
    EXPECT_DOUBLE_EQ(id::material_matrix(1, 1, 1), 17.5);
    EXPECT_DOUBLE_EQ(id::material_matrix(1, 4, 6), 7.5);
    EXPECT_DOUBLE_EQ(id::material_matrix(1, 5, 5), 5.0);
    EXPECT_EQ(id::material_matrix(1, 1, 2), 0.0);
    // Each table row is the material's own stiffness.
    for (int i = 1; i <= 3; ++i) {
        xs::Fixed<double, 6, 6> dm;
        xs::TextBuf<300> m;
        // matprop is called directly with the same constants, so an exact match shows that the
        // table was filled without mixing up materials or transposing a matrix. The type vector
        // counts from 0 and the table from 1.
        finiteelement::matprop(dm.mat(), s.mat_type[std::size_t(i - 1)],
                               xs::Mat<const double>(s.mat_prop.data(), 3, 21).row(i), m.text());
        for (int c = 1; c <= 6; ++c)
            for (int r = 1; r <= 6; ++r) EXPECT_EQ(id::material_matrix(i, r, c), dm(r, c));
    }
    // Isotropic: a E / (1 - 2 nu) on the normal entries, no shear.
    const double iso_normal = 2e-5 * 13.0 / (1.0 - 0.6);
    for (int r : {1, 4, 6}) EXPECT_NEAR(id::cte_matrix(1, r), iso_normal, 1e-15 * iso_normal);
    for (int r : {2, 3, 5}) EXPECT_EQ(id::cte_matrix(1, r), 0.0);
    // Orthotropic: shear entries vanish, normal ones mix the three coefficients.
    const double a2[6] = {1e-6, 0, 0, 3e-5, 0, 2e-5};
    for (int r = 1; r <= 6; ++r) {
        double want = 0;
        for (int c = 1; c <= 6; ++c) want += id::material_matrix(2, r, c) * a2[c - 1];
        EXPECT_NEAR(id::cte_matrix(2, r), want, 1e-14 * std::fabs(want)) << r;
    }
    for (int r : {2, 3, 5}) EXPECT_EQ(id::cte_matrix(2, r), 0.0);
    // Anisotropic: the full 6-vector, shear terms included. Row 1 is
    // (1..6), so entry 1 is 1e-6 * (1 + 4 + 9 + 16 + 25 + 36).
    EXPECT_NEAR(id::cte_matrix(3, 1), 91e-6, 1e-18);
}

TEST_F(SetupTest, DofTableAndSize) {
    for (int thermal : {0, 1, 2, 4}) {
        SetupArgs s;
        s.thermal_flag = thermal;
        ASSERT_EQ(s.run(), "");
        EXPECT_FALSE(id::cte_matrix.allocated()) << thermal;
        EXPECT_EQ(id::nsize, 6);
        ASSERT_EQ(id::constr.extent(1), 2);
        ASSERT_EQ(id::constr.extent(2), 3);
        // Numbering runs through the three components of a node before the next node: entry (i, k)
        // is 3 * (i - 1) + k, so node 2 starts at 4 and two nodes give a size of 6.
        const int want[2][3] = {{1, 2, 3}, {4, 5, 6}};
        for (int i = 1; i <= 2; ++i)
            for (int k = 1; k <= 3; ++k) EXPECT_EQ(id::constr(i, k), want[i - 1][k - 1]);
        free_tables();
    }
    // No nodes at all is accepted: the run succeeds and the size is 0.
    SetupArgs none;
    none.nnode = 0;
    none.coord.clear();
    ASSERT_EQ(none.run(), "");
    EXPECT_EQ(id::nsize, 0);
}

TEST_F(SetupTest, FailuresFreeEveryTable) {
    struct Case {
        const char* name;
        int pre;  // table left allocated beforehand: 0 none, 1 material, 2 cte, 3 constr
        bool second_material_bad;
        std::string message;
    };
    const Case cases[] = {
        {"bad second material", 0, true, kIsoMessage},
        {"material_matrix still allocated", 1, false, "Memory error: allocate material_matrix"},
        {"cte_matrix still allocated", 2, false, "Memory error: allocate cte_matrix"},
        {"constr still allocated", 3, false, "Memory error: allocate constr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetupArgs s;
        // A Poisson's ratio of 0.5 is itself outside the permitted range. It sits in the second
        // material, so the failure comes after a good first one.
        s.materials({0, 0}, {SetupArgs::iso(13.0, 0.3), SetupArgs::iso(1.0, c.second_material_bad ? 0.5 : 0.2)},
                    {{1e-5}, {1e-5}});
        s.thermal_flag = 3;
        s.nelem = 1;
        s.elem_angle = {90.0, 0.0, 540.0};
        // A marker: the problem size must keep this value when the set-up fails.
        id::nsize = -77;
        // A 1-sized table stands in for a leftover. Its own allocation must then fail, and the
        // leftover has to be released together with the tables allocated before it.
        if (c.pre == 1) {
            ASSERT_EQ(id::material_matrix.allocate(1, 1, 1), 0);
        }
        if (c.pre == 2) {
            ASSERT_EQ(id::cte_matrix.allocate(1, 1), 0);
        }
        if (c.pre == 3) {
            ASSERT_EQ(id::constr.allocate(1, 1), 0);
        }
        EXPECT_EQ(s.run(), c.message);
        // 5014 is the status kept after a failed allocation; a rejected material is not a memory
        // error and leaves 0.
        EXPECT_EQ(gd::allo_stat, c.pre ? 5014 : 0);
        EXPECT_FALSE(id::material_matrix.allocated());
        EXPECT_FALSE(id::cte_matrix.allocated());
        EXPECT_FALSE(id::constr.allocated());
        EXPECT_EQ(id::nsize, -77);
        EXPECT_EQ(s.elem_angle[0], std::numbers::pi / 2);  // converted all the same
    }
    gd::allo_stat = 0;
}

// Mode 1 makes the Linux kernel grant any request, so the allocation under test would not fail.
// Where the file is absent or unreadable the read fails and the answer is false.
bool overcommit_always() {
    std::ifstream f("/proc/sys/vm/overcommit_memory");
    int mode = 0;
    return (f >> mode) && mode == 1;
}

TEST_F(SetupTest, ExhaustedMemoryIsTheMemoryMessage) {
    if (overcommit_always()) GTEST_SKIP() << "the system grants any allocation";
    // INT_MAX materials need 618 GB for material_matrix.
    SetupArgs s;
    // The count alone is huge, while the views below keep their true one-material sizes, which is
    // why run() is bypassed: it would build its views from nmate. The material arrays must not be
    // read before the allocation has failed.
    s.nmate = INT_MAX;
    preprocessmodule::preprocessanalysisdata(
        0, xs::Vec<double>(s.layer_angle.data(), 2), 0, xs::Vec<const double>(s.curvature.data(), 3),
        xs::Vec<double>(s.oblique.data(), 3), s.nnode, s.nmate, xs::Mat<const double>(s.coord.data(), 2, 2),
        xs::Mat<double>(s.elem_angle.data(), 2, 3), xs::Vec<const int>(s.mat_type.data(), 1),
        xs::Mat<const double>(s.mat_prop.data(), 1, 21), 0, xs::Mat<const double>(s.cte.data(), 1, 6),
        s.errmsg.text());
    EXPECT_EQ(s.errmsg.trimmed(), "Memory error: allocate material_matrix");
    EXPECT_EQ(gd::allo_stat, 5014);
    EXPECT_FALSE(id::material_matrix.allocated());
    gd::allo_stat = 0;
}

// --- Element data loading ----------------------------------------------------

// Rotates a Voigt stiffness (tensor6 order, engineering shear strains) by
// the direction cosines through the fourth-order tensor: an independent
// route to R * D * R^T.
using M6 = std::array<std::array<double, 6>, 6>;
// D uses engineering shear strains, so its entries are the fourth-order components themselves and
// need no factor of two. They are spread over all index pairs, turned with one cosine per index,
// and read back. It shares no code with rsigma, so an error there cannot hide in the expected
// values.
M6 rotate_stiffness(const M6& D, const double C[3][3]) {
    // Slot of each index pair, symmetric: (1, 2) and (2, 1) both give 4, the 23 entry.
    const int pair[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
    double T[3][3][3][3], Tr[3][3][3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) T[i][j][k][l] = D[pair[i][j]][pair[k][l]];
    // Tr is summed into, so it relies on the zero initialiser above.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    for (int p = 0; p < 3; ++p)
                        for (int q = 0; q < 3; ++q)
                            for (int r = 0; r < 3; ++r)
                                for (int t = 0; t < 3; ++t)
                                    Tr[i][j][k][l] += C[i][p] * C[j][q] * C[k][r] * C[l][t] * T[p][q][r][t];
    // The reverse of pair, naming one index pair per slot; the turned tensor keeps the symmetry,
    // so the other half is not needed.
    const int idx[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    M6 out{};
    for (int I = 0; I < 6; ++I)
        for (int J = 0; J < 6; ++J) out[I][J] = Tr[idx[I][0]][idx[I][1]][idx[J][0]][idx[J][1]];
    return out;
}

// Two materials (isotropic, orthotropic), two layers, three elements with
// every slot pattern the loader meets; tables built as the set-up does.
struct ElementTest : SetupTest {
    // The input arrays belong to the fixture and the tests change them before calling load().
    // Results are read from the globals in internaldata, which each load overwrites.
    int nnode = 10, nelem = 3;
    std::vector<double> coord, temperature;
    std::vector<int> element = std::vector<int>(27, 0);  // (3,9)
    // Read as a material number when layer_flag is 0 and as a layer number when it is 1.
    std::vector<int> elem_id{2, 1, 2};
    std::vector<int> mat_type{0, 1};
    std::vector<double> density{2.5, 1.6}, mat_damping{0.01, 0.02};
    // Deliberately crossed: layer 1 uses material 2 and layer 2 uses material 1. Taking a layer
    // number for a material number then gives the wrong density, 1.6 in place of 2.5 for element
    // 1.
    std::vector<int> layer_material{2, 1};
    std::vector<double> layer_angle;  // radians
    std::vector<double> layer_damping{0.003, 0.004};
    int ncol = 10;
    std::vector<double> elem_angle = std::vector<double>(30, 0.0);  // (3,10), radians

    void SetUp() override {
        // The base comes first, since it frees the tables that are allocated below.
        SetupTest::SetUp();
        for (int i = 1; i <= nnode; ++i) {
            coord.push_back(0.1 * i);
            temperature.push_back(300.0 + i);
        }
        // A second loop, because the array is stored by columns: the ten first coordinates have to
        // be complete before the second ones follow.
        for (int i = 1; i <= nnode; ++i) coord.push_back(-0.2 * i * i);
        // Element 1: a 4-node quadrilateral on nodes 7, 3, 9, 1; element 2:
        // a 6-node triangle; element 3: all slots empty.
        const int e1[9] = {7, 3, 9, 1, 0, 0, 0, 0, 0};
        // The empty slot 4 lies between filled ones, so the node count of 6 has to come from the
        // filled slots and not from the position of the first zero.
        const int e2[9] = {2, 4, 6, 0, 8, 10, 5, 0, 0};
        for (int k = 0; k < 9; ++k) {
            slot(1, k + 1) = e1[k];
            slot(2, k + 1) = e2[k];
        }
        ASSERT_EQ(id::material_matrix.allocate(2, 6, 6), 0);
        ASSERT_EQ(id::cte_matrix.allocate(2, 6), 0);
        std::vector<double> iso(21, 0.0), ortho(21, 0.0);
        iso[0] = 70.0;
        iso[1] = 0.33;
        const double o[9] = {140.0, 10.0, 12.0, 5.0, 4.5, 3.5, 0.3, 0.25, 0.45};
        for (int k = 0; k < 9; ++k) ortho[std::size_t(k)] = o[k];
        for (int m = 1; m <= 2; ++m) {
            xs::Fixed<double, 6, 6> dm;
            xs::TextBuf<300> msg;
            // The type passed is m - 1: 0 for the isotropic material and 1 for the orthotropic
            // one.
            finiteelement::matprop(dm.mat(), m - 1, xs::Vec<const double>((m == 1 ? iso : ortho).data(), 21),
                                   msg.text());
            ASSERT_TRUE(msg.text().is_blank());
            for (int c = 1; c <= 6; ++c)
                for (int r = 1; r <= 6; ++r) id::material_matrix(m, r, c) = dm(r, c);
            // Made-up values, not derived from the stiffness: material 2, entry 3 is 0.023. Shear
            // entries are non-zero and normal ones unequal even for the isotropic material, so an
            // unwanted rotation would change them.
            for (int r = 1; r <= 6; ++r) id::cte_matrix(m, r) = 1e-3 * (m * 10 + r);
        }
        layer_angle = {0.3, -1.1};
        // What an earlier element or call left behind; a load clears it.
        id::theta.fill(-5.0);
        id::loc_temp.fill(-6.0);
        id::loc_coord.fill(-7.0);
        id::gei = -8.0;
        id::ctemate.fill(-9.0);
        // The damping switch is a global outside the tables, so free_tables does not reset it.
        gd::damping_flag = 0;
    }
    void TearDown() override {
        gd::damping_flag = 0;
        SetupTest::TearDown();
    }
    // Counts elements and slots from 1 in a column-major array: slot(2, 3) is at 1 + 3 * 2 = 7. It
    // returns a reference so tests can assign through it.
    int& slot(int e, int k) { return element[std::size_t((e - 1) + nelem * (k - 1))]; }
    double& angle(int e, int c) { return elem_angle[std::size_t((e - 1) + nelem * (c - 1))]; }

    // Passing cols narrows the view of the angles to that many columns; the first column lies at
    // the start of the array, so the same pointer serves. Zero means all ten. The oblique flag is
    // fixed at 0.
    void load(int layer_flag, int ielem, int thermal_flag, int cols = 0) {
        const int nc = cols ? cols : ncol;
        preprocessmodule::extractelementdata(
            layer_flag, xs::Vec<const int>(layer_material.data(), 2),
            xs::Vec<const double>(layer_angle.data(), 2), 0, ielem,
            xs::Mat<const int>(element.data(), nelem, 9), xs::Vec<const int>(elem_id.data(), nelem),
            xs::Mat<const double>(coord.data(), nnode, 2), xs::Vec<const int>(mat_type.data(), 2),
            xs::Mat<const double>(elem_angle.data(), nelem, nc), thermal_flag,
            xs::Vec<const double>(temperature.data(), nnode), xs::Vec<const double>(density.data(), 2),
            xs::Vec<const double>(mat_damping.data(), 2), xs::Vec<const double>(layer_damping.data(), 2));
    }
    static M6 as_m6(const xs::Fixed<double, 6, 6>& a) {
        M6 m{};
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) m[r][c] = a(r + 1, c + 1);
        return m;
    }
    // Compares exactly, because an element that needs no rotation must get a plain copy;
    // multiplying through with nearly unit cosines could change last digits.
    void expect_unrotated() {
        for (int k = 0; k < 36; ++k) EXPECT_EQ(id::d.v[k], id::dmate.v[k]);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(id::cteg.v[k], id::ctemate.v[k]);
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) EXPECT_EQ(id::dir_cos(i, j), i == j ? 1.0 : 0.0);
    }
    // d and cteg are the material's own matrices turned by dir_cos, and
    // dir_cos is Rx(beta) Rz(alpha).
    void expect_rotated(double alpha, double beta, int mat) {
        // alpha is the ply angle about axis 3 and beta the layup angle about axis 1, both in
        // radians. The cosines are written out here rather than taken from the code under test.
        const double ca = std::cos(alpha), sa = std::sin(alpha), cb = std::cos(beta), sb = std::sin(beta);
        const double C[3][3] = {{ca, -sa, 0}, {sa * cb, ca * cb, -sb}, {sa * sb, ca * sb, cb}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(id::dir_cos(i + 1, j + 1), C[i][j], 1e-15);
        // Starts from the material table and not from dmate, so a wrong choice of material is
        // caught as well.
        M6 D{};
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) D[r][c] = id::material_matrix(mat, r + 1, c + 1);
        const M6 want = rotate_stiffness(D, C);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) EXPECT_NEAR(id::d(r + 1, c + 1), want[r][c], 1e-12 * 140.0) << r << c;
        // The thermal stress turns as a tensor: C S C^T.
        const int idx[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
        // The thermal stress is a stress, so its six entries fill the symmetric matrix without
        // halving the shear.
        double S[3][3];
        for (int I = 0; I < 6; ++I)
            S[idx[I][0]][idx[I][1]] = S[idx[I][1]][idx[I][0]] = id::cte_matrix(mat, I + 1);
        for (int I = 0; I < 6; ++I) {
            double w = 0;
            for (int p = 0; p < 3; ++p)
                for (int q = 0; q < 3; ++q) w += C[idx[I][0]][p] * C[idx[I][1]][q] * S[p][q];
            EXPECT_NEAR(id::cteg(I + 1), w, 1e-15) << I;
        }
    }
};

TEST_F(ElementTest, SlotsCoordinatesTemperaturesAndMaterial) {
    // Formed with the same factor as the set-up uses, so that it equals a converted 540 bit for
    // bit. In column 3 it selects the form with one layup angle for the whole element.
    const double marker = 540.0 * 0.017453292519943295;
    angle(1, 3) = marker;
    // Element 1 has identifier 2, and without layers that is material 2, the orthotropic one.
    load(0, 1, 3);
    const int want[9] = {7, 3, 9, 1, 0, 0, 0, 0, 0};
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(id::node(k), want[k - 1]);
    EXPECT_EQ(id::node_elem, 4);
    for (int k = 1; k <= 9; ++k) {
        const int n = want[k - 1];
        // The second coordinate lies nnode = 10 places after the first; for slot 1, node 7 reads
        // positions 6 and 16.
        EXPECT_EQ(id::loc_coord(k, 1), n ? coord[std::size_t(n - 1)] : 0.0);
        EXPECT_EQ(id::loc_coord(k, 2), n ? coord[std::size_t(n - 1 + nnode)] : 0.0);
        // Empty slots hold no temperature of an earlier element.
        EXPECT_EQ(id::loc_temp(k), n ? temperature[std::size_t(n - 1)] : 0.0);
    }
    EXPECT_EQ(id::rho, 1.6);
    EXPECT_EQ(id::gei, 0.0);  // no damping
    for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= 6; ++r) EXPECT_EQ(id::dmate(r, c), id::material_matrix(2, r, c));
    for (int r = 1; r <= 6; ++r) EXPECT_EQ(id::ctemate(r), id::cte_matrix(2, r));
    expect_unrotated();  // both angles zero
    EXPECT_EQ(id::in_flag, 0);

    // Outside a thermoelastic analysis no temperature and no ctemate of an
    // earlier call remains, not even a NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    id::loc_temp.fill(nan);
    id::ctemate.fill(nan);
    id::cteg.fill(nan);
    id::theta.fill(nan);
    id::gei = nan;
    id::g.fill(-1);
    load(0, 1, 0);
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(id::loc_temp(k), 0.0);
    for (int r = 1; r <= 6; ++r) EXPECT_EQ(id::ctemate(r), 0.0);
    for (int r = 1; r <= 6; ++r) EXPECT_EQ(id::cteg(r), 0.0);
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(id::theta(k), 0.0);
    EXPECT_EQ(id::gei, 0.0);
    for (int k = 1; k <= 27; ++k) EXPECT_EQ(id::g(k), 0);

    // An element of empty slots has no coordinates.
    angle(3, 3) = marker;
    // With all slots zero there is no node to look up, and the load must finish with a count of 0
    // rather than index the coordinates with 0.
    load(0, 3, 3);
    EXPECT_EQ(id::node_elem, 0);
    for (int k = 1; k <= 9; ++k) {
        EXPECT_EQ(id::loc_coord(k, 1), 0.0);
        EXPECT_EQ(id::loc_coord(k, 2), 0.0);
    }
}

TEST_F(ElementTest, DampingOfMaterialOrOfLayerPlusMaterial) {
    gd::damping_flag = 1;
    angle(1, 3) = 540.0 * 0.017453292519943295;
    // Without layers the damping is the material's own, here 0.02 from material 2.
    load(0, 1, 0);
    EXPECT_EQ(id::gei, 0.02);
    load(1, 1, 0, 1);  // layer 2 -> material 1
    EXPECT_EQ(id::rho, 2.5);
    EXPECT_EQ(id::gei, 0.004 + 0.01);
    // The previous load left a non-zero damping, so the 0 expected below shows that it is reset
    // even when the switch is off.
    gd::damping_flag = 0;
    load(1, 2, 0, 1);  // layer 1 -> material 2; no damping of the last element
    EXPECT_EQ(id::rho, 1.6);
    EXPECT_EQ(id::gei, 0.0);
}

TEST_F(ElementTest, IsotropicIsNeverRotated) {
    // Identifier 1 selects the isotropic material for all three elements. The non-zero angles that
    // follow would turn any other material.
    elem_id = {1, 1, 1};
    angle(1, 1) = 0.7;
    angle(1, 2) = -0.4;
    angle(1, 3) = 540.0 * 0.017453292519943295;
    load(0, 1, 3);
    expect_unrotated();
    EXPECT_EQ(id::in_flag, 0);
    angle(1, 3) = 0.0;  // would be the per-node form for a directional material
    load(0, 1, 3);
    expect_unrotated();
    EXPECT_EQ(id::in_flag, 0);
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(id::theta(k), 0.0);
    // Layer 2 carries the ply angle -1.1, which must be ignored as well, because its material is
    // isotropic.
    elem_id = {2, 2, 2};  // layer 2: isotropic, with a ply angle
    load(1, 2, 3, 1);
    expect_unrotated();
}

TEST_F(ElementTest, SingleAngleFormRotatesOnceForTheElement) {
    const double marker = 540.0 * 0.017453292519943295;
    struct Case {
        double alpha, beta;
        bool rotated;
    };
    // Both angles count as zero up to 1e-15. At 2e-15 the cosine matrix has an entry of -2e-15,
    // and an identity would miss it by more than the tolerance of expect_rotated, so the last case
    // tells the two apart.
    const Case cases[] = {
        {0.5236, 0.0, true},   {0.0, -0.9, true},  {1.2, 0.4, true},
        {std::numbers::pi / 2, 0.0, true},
        {1e-15, -1e-15, false},  // at most 1e-15: an exact copy
        {0.0, 2e-15, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.alpha) + " " + std::to_string(c.beta));
        // Without layers, column 1 holds the ply angle, column 2 the layup angle and column 3 the
        // marker.
        angle(1, 1) = c.alpha;
        angle(1, 2) = c.beta;
        angle(1, 3) = marker;
        // Refilled for each case, so the zeros checked below come from this load and not from the
        // previous one.
        id::theta.fill(-5.0);
        load(0, 1, 3);
        EXPECT_EQ(id::in_flag, 0);
        if (c.rotated) expect_rotated(c.alpha, c.beta, 2);
        else expect_unrotated();
        for (int k = 1; k <= 9; ++k) EXPECT_EQ(id::theta(k), 0.0);
    }
    // Ply angle 90 degrees exchanges the axes 1 and 2 of the material.
    angle(1, 1) = std::numbers::pi / 2;
    angle(1, 2) = 0.0;
    // Column 3 still holds the marker from the loop, so this is again the form with a single
    // angle.
    load(0, 1, 0);
    EXPECT_NEAR(id::d(1, 1), id::material_matrix(2, 4, 4), 1e-12);
    EXPECT_NEAR(id::d(4, 4), id::material_matrix(2, 1, 1), 1e-12);
    EXPECT_NEAR(id::d(5, 5), id::material_matrix(2, 3, 3), 1e-12);
}

TEST_F(ElementTest, WithoutTheMarkerTheLayupAngleIsPerNode) {
    const double marker = 540.0 * 0.017453292519943295;
    // One unit in the last place of the marker is already too far.
    for (double col3 : {0.0, std::nextafter(marker, 10.0), std::nextafter(marker, 0.0), 1.0}) {
        SCOPED_TRACE(col3);
        // Ten different angles, so a shift by one column would be noticed. The ply angle in column
        // 1 is non-zero too.
        for (int c = 1; c <= 10; ++c) angle(1, c) = 0.1 * c;
        angle(1, 3) = col3;
        load(0, 1, 3);
        EXPECT_EQ(id::in_flag, 1);
        // The nine node angles are taken from columns 2 to 10, so the value tested against the
        // marker is itself the angle of node 2. The matrices are expected unrotated although the
        // ply angle is 0.1: in this form the load passes the angles on and applies none of them.
        for (int k = 1; k <= 9; ++k) EXPECT_EQ(id::theta(k), angle(1, k + 1));
        EXPECT_EQ(id::theta(2), col3);
        expect_unrotated();
    }
}

TEST_F(ElementTest, LayerModeTakesThePlyAngleOfTheLayer) {
    // Only column 1 exists: the loader must not read further.
    angle(2, 1) = 0.8;  // the layup angle
    elem_id = {1, 1, 1};  // layer 1 -> material 2 (orthotropic), ply angle 0.3
    load(1, 2, 3, 1);
    // Column 3 of this element is 0 and not the marker, yet the per-node form must not be chosen,
    // since it belongs to analyses without layers.
    EXPECT_EQ(id::in_flag, 0);
    expect_rotated(0.3, 0.8, 2);
    EXPECT_EQ(id::node_elem, 6);

    // With both angles zero, layer mode also has to fall back to the plain copy.
    layer_angle[0] = 0.0;
    angle(2, 1) = 0.0;
    load(1, 2, 3, 1);
    expect_unrotated();
}

TEST_F(ElementTest, OtherMaterialTypesAreRotatedLikeDirectionalOnes) {
    // The tables were filled before this change, so material 2 keeps its orthotropic stiffness and
    // the type 7 affects nothing but the loader's decision. Type 0 alone is exempt from rotation.
    mat_type = {0, 7};
    const double marker = 540.0 * 0.017453292519943295;
    angle(1, 1) = 0.6;
    angle(1, 3) = marker;
    load(0, 1, 3);
    expect_rotated(0.6, 0.0, 2);
}

}  // namespace
