// What a classical call leaves behind: the renumbering and result files, the
// warping they hold, and the state after a failed call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TavoInternalData.hpp"
#include "meshes.hpp"
#include "tempdir.hpp"

using namespace xstest;

namespace {

// The records of a sequential unformatted file, each checked for a matching
// trailing length (no record here comes near the subrecord limit).
std::vector<std::vector<char>> records(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<char> all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::vector<char>> out;
    std::size_t p = 0;
    while (p < all.size()) {
        std::int32_t n = 0, m = 0;
        EXPECT_LE(p + 4, all.size());
        std::memcpy(&n, all.data() + p, 4);
        EXPECT_GE(n, 0);
        EXPECT_LE(p + 8 + static_cast<std::size_t>(n), all.size()) << "record runs past the end";
        if (n < 0 || p + 8 + static_cast<std::size_t>(n) > all.size()) break;
        out.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(p + 4),
                         all.begin() + static_cast<std::ptrdiff_t>(p + 4 + static_cast<std::size_t>(n)));
        std::memcpy(&m, all.data() + p + 4 + n, 4);
        EXPECT_EQ(m, n) << "trailing length";
        p += 8 + static_cast<std::size_t>(n);
    }
    return out;
}

template <class T>
std::vector<T> as(const std::vector<char>& r) {
    std::vector<T> v(r.size() / sizeof(T));
    std::memcpy(v.data(), r.data(), v.size() * sizeof(T));
    return v;
}

bool every_shared_array_absent() {
    using namespace internaldata;
    return !constr.allocated() && !material_matrix.allocated() && !cte_matrix.allocated() &&
           !new_num.allocated() && !skyline.allocated() && !diagonal.allocated() && !e.allocated() &&
           !dhe.allocated() && !dc.allocated() && !dhe_damp.allocated() && !alphah.allocated() &&
           !psi_cl.allocated();
}

// The host's mesh and what the entry made of it agree with the .opt
// numbering: coord(new_num(i)) = old coord(i), element slots mapped.
void expect_renumbered_by_opt(const Mesh& host, const EntryCall& c, const std::string& opt) {
    const auto rec = records(opt);
    ASSERT_EQ(rec.size(), 1u);
    const auto nn = as<std::int32_t>(rec[0]);
    ASSERT_EQ(nn.size(), static_cast<std::size_t>(host.nnode));
    std::vector<int> seen(nn.size() + 1, 0);
    for (int n : nn) {
        ASSERT_TRUE(n >= 1 && n <= host.nnode);
        EXPECT_EQ(seen[static_cast<std::size_t>(n)]++, 0) << "not a permutation";
    }
    for (int i = 1; i <= host.nnode; ++i) {
        const auto to = static_cast<std::size_t>(nn[static_cast<std::size_t>(i - 1)] - 1);
        EXPECT_EQ(c.coord[to], host.x2(i));
        EXPECT_EQ(c.coord[to + static_cast<std::size_t>(host.nnode)], host.x3(i));
    }
    for (int e = 1; e <= host.nelem; ++e)
        for (int k = 1; k <= 9; ++k) {
            const int old = host.slot(e, k);
            EXPECT_EQ(c.element[static_cast<std::size_t>((e - 1) + host.nelem * (k - 1))],
                      old ? nn[static_cast<std::size_t>(old - 1)] : 0);
        }
}

}  // namespace

// With every flag 0 the call writes .opt, its companion .id and exactly one
// result file, .v0:
// V0 (32 nsize bytes) and the flexibility (128), each framed by 4+4 bytes.
// V0 is the physical warping per unit beam strain: for extension the
// Poisson contraction (0, -nu x2, -nu x3), for bending k2 (e11 = x3 k2) the
// Saint-Venant field (0, -nu x2 x3, nu (x2^2 - x3^2 - mean) / 2), the mean
// taken out by the zero-average constraint; both exact on Q9 rectangles.
TEST(ResultFiles, V0FileHoldsTheWarpingAndTheReturnedFlexibility) {
    const double nu = 0.3, b = 1.0, h = 0.4;
    TempDir dir;
    EntryCall c;
    c.input_name = dir.file("rect");
    const Mesh m = rectangle(b, h, 4, 2, Elem::Q9);
    set_mesh(c, m);
    c.add_isotropic(10.0, nu);
    ASSERT_EQ(c.run(), "");

    namespace fs = std::filesystem;
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(dir.path)) names.push_back(f.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"rect.id", "rect.opt", "rect.v0"}));

    const std::int64_t nsize = 3 * m.nnode;
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(dir.file("rect.v0"))), 32 * nsize + 144);
    const auto rec = records(dir.file("rect.v0"));
    ASSERT_EQ(rec.size(), 2u);
    ASSERT_EQ(rec[0].size(), static_cast<std::size_t>(32 * nsize));
    ASSERT_EQ(rec[1].size(), 128u);
    EXPECT_EQ(std::memcmp(rec[1].data(), c.flex_classical.data(), 128), 0) << "flexibility not bit for bit";

    const auto V0 = as<double>(rec[0]);
    auto v = [&](int node, int comp, int col) {
        return V0[static_cast<std::size_t>(3 * (node - 1) + comp - 1 + nsize * (col - 1))];
    };
    const double mean = (b * b - h * h) / 12;
    for (int i = 1; i <= m.nnode; ++i) {
        // Row block i is renumbered node i, whose coordinates the call left in coord row i.
        const double x2 = c.coord[static_cast<std::size_t>(i - 1)], x3 = c.coord[static_cast<std::size_t>(i - 1 + m.nnode)];
        const double tol = 1e-12;
        EXPECT_NEAR(v(i, 1, 1), 0.0, tol);
        EXPECT_NEAR(v(i, 2, 1), -nu * x2, tol);
        EXPECT_NEAR(v(i, 3, 1), -nu * x3, tol);
        EXPECT_NEAR(v(i, 1, 3), 0.0, tol);
        EXPECT_NEAR(v(i, 2, 3), -nu * x2 * x3, tol);
        EXPECT_NEAR(v(i, 3, 3), nu * (x2 * x2 - x3 * x3 - mean) / 2, tol);
    }
    expect_renumbered_by_opt(m, c, dir.file("rect.opt"));
}

TEST(ResultFiles, ThermalFileHoldsVTAndTheReturnedThermalStrain) {
    TempDir dir;
    EntryCall c;
    c.input_name = dir.file("hot");
    c.thermal_flag = 3;
    const Mesh m = rectangle(0.6, 0.3, 3, 2, Elem::T6, 0.1, 0.0);
    set_mesh(c, m);
    for (int i = 1; i <= m.nnode; ++i) c.temperature[static_cast<std::size_t>(i - 1)] = 20 + 40 * m.x3(i);
    c.add_isotropic(10.0, 0.25, 1.0, 1e-3);
    ASSERT_EQ(c.run(), "");
    const std::int64_t nsize = 3 * m.nnode;
    const auto rec = records(dir.file("hot.T"));
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(rec[0].size(), static_cast<std::size_t>(8 * nsize));
    ASSERT_EQ(rec[1].size(), 32u);
    EXPECT_EQ(std::memcmp(rec[1].data(), c.thermal_strain.data(), 32), 0);
    for (double x : as<double>(rec[0])) EXPECT_TRUE(std::isfinite(x));
    // The temperatures follow the nodes to their new numbers.
    for (int i = 1; i <= m.nnode; ++i)
        EXPECT_DOUBLE_EQ(c.temperature[static_cast<std::size_t>(i - 1)],
                         20 + 40 * c.coord[static_cast<std::size_t>(i - 1 + m.nnode)]);
}

// A clockwise element stops the classical pass with the Jacobian message;
// by then the mesh is renumbered and .opt written, no result file exists,
// the outputs of the mass properties keep the host's values, nothing stays
// allocated, and the next call with a good mesh succeeds.
TEST(Failures, ClockwiseElementReportsTheJacobianAndLeavesNothingAllocated) {
    struct Case { Elem t; int bad; };
    for (const Case k : {Case{Elem::Q9, 3}, Case{Elem::T6, 12}}) {
        SCOPED_TRACE(k.bad);
        TempDir dir;
        const Mesh good = rectangle(1.0, 0.5, 4, 2, k.t);
        Mesh bad = good;
        make_clockwise(bad, k.bad);
        EntryCall c;
        c.input_name = dir.file("bad");
        set_mesh(c, bad);
        c.add_isotropic(10.0, 0.3);
        c.mass_center[0] = 123.0;
        c.Aee.fill(-7.0);
        const std::string num = std::to_string(k.bad);
        EXPECT_EQ(c.run(), "Something wrong with the mesh. The Jacobian of element" +
                               std::string(12 - num.size(), ' ') + num + " is less than zero.");
        EXPECT_TRUE(every_shared_array_absent());
        EXPECT_TRUE(std::filesystem::exists(dir.file("bad.opt")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("bad.v0")));
        expect_renumbered_by_opt(bad, c, dir.file("bad.opt"));
        EXPECT_EQ(c.mass_center[0], 123.0);
        EXPECT_EQ(c.Aee[5], -7.0);

        EntryCall ok;
        ok.input_name = dir.file("good");
        set_mesh(ok, good);
        ok.add_isotropic(10.0, 0.3);
        ASSERT_EQ(ok.run(), "");
        EXPECT_NEAR(ok.A(1, 1), 10.0 * 0.5, 1e-12 * 5.0);
        EXPECT_TRUE(every_shared_array_absent());
    }
}

// Of several clockwise elements the message names the first in element
// order, whatever order the pass visits them in; the case is chosen so that
// the lower-numbered bad element lies further along the renumbered nodes.
TEST(Failures, OfSeveralBadElementsTheFirstInElementOrderIsReported) {
    TempDir dir;
    Mesh m = rectangle(1.0, 0.5, 4, 2, Elem::Q9);
    // The lowest renumbered node of each element, from a good call.
    std::vector<int> lowest(static_cast<std::size_t>(m.nelem), 0);
    {
        EntryCall ok;
        ok.input_name = dir.file("ok");
        set_mesh(ok, m);
        ok.add_isotropic(10.0, 0.3);
        ASSERT_EQ(ok.run(), "");
        for (int e = 0; e < m.nelem; ++e)
            for (int k = 0; k < 9; ++k) {
                const int nd = ok.element[static_cast<std::size_t>(e + k * m.nelem)];
                int& low = lowest[static_cast<std::size_t>(e)];
                if (nd != 0 && (low == 0 || nd < low)) low = nd;
            }
    }
    // first: the lowest-numbered element with a later one (last) whose
    // lowest node comes before its own.
    int first = 0, last = 0;
    const auto low = [&](int e) { return lowest[static_cast<std::size_t>(e - 1)]; };
    for (int a = 1; a <= m.nelem && last == 0; ++a)
        for (int b = a + 1; b <= m.nelem && last == 0; ++b)
            if (low(b) < low(a)) first = a, last = b;
    ASSERT_NE(last, 0) << "the elements follow their nodes: the case shows nothing";
    make_clockwise(m, first);
    make_clockwise(m, last);
    EntryCall c;
    c.input_name = dir.file("bad");
    set_mesh(c, m);
    c.add_isotropic(10.0, 0.3);
    const std::string num = std::to_string(first);
    EXPECT_EQ(c.run(), "Something wrong with the mesh. The Jacobian of element" + std::string(12 - num.size(), ' ') +
                           num + " is less than zero.");
    EXPECT_TRUE(every_shared_array_absent());
}
