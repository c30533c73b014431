// Skyline profile, element dof lists and scatters, checked against a dense
// assembly K = sum G^T S G of the same element arrays.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "array.hpp"
#include "fem.hpp"

namespace {

using Rows = std::vector<std::vector<int>>;

// Both tables are column-major and hold 1-based numbers, so slot k (from 0) of row r (from 1) sits
// at (r - 1) + nelem * k. A node number of 0 marks an empty slot. The matrices from el() and
// dofs() are built on the vectors' own storage, so the Mesh must outlive them and the vectors must
// not be resized meanwhile.
struct Mesh {
    int nnode, nelem;
    std::vector<int> element;  // (nelem,9)
    std::vector<int> constr;   // (nnode,3)
    int nsize() const { return 3 * nnode; }
    xs::Mat<const int> el() const { return xs::Mat<const int>(element.data(), nelem, 9); }
    xs::Mat<const int> dofs() const { return xs::Mat<const int>(constr.data(), nnode, 3); }
    // The slots of one row lie nelem apart in storage, so they are copied into nine adjacent ints
    // that can be passed on as a plain vector.
    std::vector<int> slots(int r) const {
        std::vector<int> s(9);
        for (int k = 0; k < 9; ++k) s[k] = element[(r - 1) + nelem * k];
        return s;
    }
};

// Takes at most nine nodes per row, since a tenth would be written past the table. Shorter rows
// keep the zeros from the assign in their trailing slots.
Mesh make_mesh(int nnode, const Rows& rows) {
    Mesh m{nnode, static_cast<int>(rows.size()), {}, {}};
    m.element.assign(static_cast<std::size_t>(m.nelem) * 9, 0);
    for (int r = 0; r < m.nelem; ++r)
        for (std::size_t k = 0; k < rows[r].size(); ++k) m.element[r + m.nelem * k] = rows[r][k];
    m.constr.resize(static_cast<std::size_t>(nnode) * 3);
    // Node i gets dofs 3i - 2 to 3i, so node 4 has 10, 11 and 12.
    for (int i = 1; i <= nnode; ++i)
        for (int k = 1; k <= 3; ++k) m.constr[(i - 1) + nnode * (k - 1)] = 3 * (i - 1) + k;
    return m;
}

// skyline[j - 1] is the topmost stored row of column j. diagonal[j - 1] is the 1-based position of
// entry (j, j) in the packed array, where columns follow one another, each running from its top
// row down to the diagonal.
struct Profile {
    std::vector<int> skyline;
    std::vector<std::int64_t> diagonal;
};

Profile profile(const Mesh& m) {
    const int n = m.nsize();
    // No valid row or position is -1, so an entry left unwritten shows up in the comparisons.
    Profile p{std::vector<int>(n, -1), std::vector<std::int64_t>(n, -1)};
    finiteelement::skylinediagonal(m.nelem, m.el(), m.dofs(), 3, 27, n,
                                   xs::Vec<int>(p.skyline.data(), n),
                                   xs::Vec<std::int64_t>(p.diagonal.data(), n));
    return p;
}

TEST(Skyline, LayoutOfTwoQuads) {
    const Mesh m = make_mesh(6, {{1, 3, 4, 2}, {3, 6, 5, 4}});
    const Profile p = profile(m);
    // Nodes 1 to 4 share the first element, so columns 1 to 12 start at row 1. Nodes 5 and 6 occur
    // only in the second, whose lowest node 3 has first dof 7.
    std::vector<int> sky(18, 1);
    for (int j = 13; j <= 18; ++j) sky[j - 1] = 7;
    EXPECT_EQ(p.skyline, sky);
    // Each entry adds the height of its column to the one before: column 13 spans rows 7 to 13,
    // giving 78 + 7 = 85, and column 18 adds 12 to reach 135.
    EXPECT_EQ(p.diagonal, (std::vector<std::int64_t>{1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 66, 78,
                                                      85, 93, 102, 112, 123, 135}));
}

TEST(Skyline, DofList) {
    const Mesh m = make_mesh(9, {});
    struct Case {
        std::vector<int> node;
        std::vector<int> g;
    };
    std::vector<int> all(27);
    for (int i = 1; i <= 27; ++i) all[i - 1] = i;
    const Case cases[] = {
        // six-node triangle: slots 1, 2, 3, 5, 6, 7
        {{4, 2, 9, 0, 1, 7, 3, 0, 0},
         {10, 11, 12, 4, 5, 6, 25, 26, 27, 1, 2, 3, 19, 20, 21, 7, 8, 9}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, all},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<int>& want = c.g;
        xs::Fixed<int, 27> g;
        // The prefill shows that the entries past ndof are set to 0 by the call and were not 0
        // already.
        g.fill(-1);
        int ndof = -1;
        finiteelement::elmdof(g.vec(), m.dofs(), xs::Vec<const int>(c.node.data(), 9), 3, 9, ndof);
        // Must stop the test on a mismatch, because the loop below indexes want up to ndof.
        ASSERT_EQ(ndof, static_cast<int>(want.size()));
        for (int i = 1; i <= 27; ++i) EXPECT_EQ(g(i), i <= ndof ? want[i - 1] : 0) << i;
    }
}

// Dense reference of one symmetric matrix, n x n column-major.
struct Dense {
    int n;
    std::vector<double> a;
    explicit Dense(int n) : n(n), a(static_cast<std::size_t>(n) * n, 0.0) {}
    double& operator()(int i, int j) { return a[(i - 1) + static_cast<std::size_t>(n) * (j - 1)]; }
};

TEST(Skyline, AssemblyMatchesDenseSum) {
    // Mixed elements on 14 nodes: a Q9, a T6, a Q4 collapsed to a triangle
    // (node 12 in two slots), a Q8 with a node listed twice, and an empty row.
    const Mesh m = make_mesh(14, {{1, 3, 9, 7, 2, 6, 8, 4, 5},
                                  {3, 11, 9, 0, 10, 12, 6},
                                  {11, 13, 12, 12},
                                  {0, 0, 0, 0, 0, 0, 0, 0, 0},
                                  {13, 14, 12, 11, 14, 4, 12, 13}});
    const int n = m.nsize();
    const Profile p = profile(m);
    // The last column ends on its diagonal, so that position is also the number of stored entries.
    const std::int64_t nlength = p.diagonal[n - 1];
    std::vector<double> e(static_cast<std::size_t>(nlength), 0.0);
    std::vector<double> rhs(static_cast<std::size_t>(n) * 4, 0.0), vec(static_cast<std::size_t>(n), 0.0);
    Dense k(n), rhs_ref(n), vec_ref(n);

    // Small positive integers: every sum is exact and nothing cancels.
    std::mt19937 rng(7);
    const auto draw = [&] { return static_cast<double>(1 + rng() % 9); };
    for (int r = 1; r <= m.nelem; ++r) {
        xs::Fixed<int, 27> g;
        int ndof = 0;
        const std::vector<int> s = m.slots(r);
        finiteelement::elmdof(g.vec(), m.dofs(), xs::Vec<const int>(s.data(), 9), 3, 9, ndof);
        // The all-zero row has no dofs and adds nothing to either side.
        if (ndof == 0) continue;
        std::vector<double> en(static_cast<std::size_t>(ndof) * ndof);
        // The -1000 entries would spoil the sums visibly if the scatter read them.
        for (int c = 1; c <= ndof; ++c)
            for (int i = 1; i <= ndof; ++i)
                en[(i - 1) + ndof * (c - 1)] = i <= c ? draw() : -1000.0;  // lower triangle unused
        std::vector<double> blk(static_cast<std::size_t>(ndof) * 5), ev(static_cast<std::size_t>(ndof));
        for (double& v : blk) v = draw();
        for (double& v : ev) v = draw();

        finiteelement::assembleskynormal(xs::Vec<double>(e.data(), nlength),
                                         xs::Mat<const double>(en.data(), ndof, ndof), g.vec(), ndof,
                                         xs::Vec<const std::int64_t>(p.diagonal.data(), n));
        // The block has a fifth column the global array does not take.
        finiteelement::assembledir(xs::Mat<double>(rhs.data(), n, 4),
                                   xs::Mat<const double>(blk.data(), ndof, 5), g.vec());
        finiteelement::assemblevecdir(xs::Vec<double>(vec.data(), n),
                                      xs::Vec<const double>(ev.data(), ndof), g.vec());

        // Runs over all ordered pairs, taking the value from the upper triangle. With a repeated
        // node an off-diagonal entry counts twice on the global diagonal: node 12 fills slots 3
        // and 4 of the third row, so local dofs 7 and 10 are both global 34, and k(34, 34)
        // receives en(7, 7), en(10, 10) and twice en(7, 10).
        for (int c = 1; c <= ndof; ++c)
            for (int i = 1; i <= ndof; ++i) {
                const int lo = i < c ? i : c, hi = i < c ? c : i;
                k(g(i), g(c)) += en[(lo - 1) + ndof * (hi - 1)];
            }
        for (int c = 1; c <= 4; ++c)
            for (int i = 1; i <= ndof; ++i) rhs_ref(g(i), c) += blk[(i - 1) + ndof * (c - 1)];
        for (int i = 1; i <= ndof; ++i) vec_ref(g(i), 1) += ev[i - 1];
    }

    // The profile must be tight as well as sufficient: the top entry is nonzero and everything
    // above it is zero. This relies on the positive draws and on every node from 1 to 14 occurring
    // in some row.
    for (int j = 1; j <= n; ++j) {
        const int top = p.skyline[j - 1];
        EXPECT_GT(k(top, j), 0.0) << "column " << j << " reaches higher than needed";
        for (int i = 1; i < top; ++i) EXPECT_EQ(k(i, j), 0.0) << i << "," << j;
        for (int i = top; i <= j; ++i)
            EXPECT_EQ(e[p.diagonal[j - 1] - (j - i) - 1], k(i, j)) << i << "," << j;
    }
    for (int c = 1; c <= 4; ++c)
        for (int i = 1; i <= n; ++i) EXPECT_EQ(rhs[(i - 1) + n * (c - 1)], rhs_ref(i, c));
    for (int i = 1; i <= n; ++i) EXPECT_EQ(vec[i - 1], vec_ref(i, 1));
}

// Only the profile is computed here; a value array of this length would take about 17 GB.
TEST(Skyline, PositionsPassTwoToTheThirtyOne) {
    // Every element holds node 1, so every column reaches row 1 and
    // nlength = n (n + 1) / 2 with n = 65547.
    const int nelem = 2731;
    // Row r takes node 1 and the eight nodes from 2 + 8r to 9 + 8r, so the last row ends at node
    // 21849, the node count.
    Rows rows;
    for (int r = 0; r < nelem; ++r) {
        std::vector<int> row{1};
        for (int k = 0; k < 8; ++k) row.push_back(2 + 8 * r + k);
        rows.push_back(row);
    }
    const Mesh m = make_mesh(1 + 8 * nelem, rows);
    const Profile p = profile(m);
    // Held in 64 bits because n * (n + 1) is about 4.3e9. The expected length is 2148237378, just
    // above 2^31; one element fewer would stay below it.
    const std::int64_t n = m.nsize();
    EXPECT_EQ(p.diagonal[n - 1], n * (n + 1) / 2);
    EXPECT_GT(p.diagonal[n - 1], INT32_MAX);
}

TEST(Skyline, LongDofListsScatterLikeShortOnes) {
    // Dof lists longer than an element of nine slots (with repeats) into a
    // full profile: the skyline and the block scatters match a dense sum.
    const int n = 30;
    std::vector<std::int64_t> diagonal(n);
    // Column j stores all of its j rows, which makes 465 entries for n = 30.
    for (int j = 1; j <= n; ++j) diagonal[j - 1] = static_cast<std::int64_t>(j) * (j + 1) / 2;
    std::mt19937 rng(11);
    const auto draw = [&] { return static_cast<double>(1 + rng() % 9); };
    // 27 is the most that nine slots of three dofs can give; 70 draws from 30 dofs must contain
    // repeats.
    for (int ndof : {27, 70}) {
        SCOPED_TRACE(ndof);
        std::vector<int> g(ndof);
        // The list is unsorted, so a local pair with i < c can have g(i) > g(c) and then belongs
        // at (g(c), g(i)) in the stored upper triangle.
        for (int& x : g) x = 1 + static_cast<int>(rng() % n);
        std::vector<double> en(static_cast<std::size_t>(ndof) * ndof), blk(static_cast<std::size_t>(ndof) * 4);
        for (int c = 1; c <= ndof; ++c)
            for (int i = 1; i <= ndof; ++i) en[(i - 1) + ndof * (c - 1)] = i <= c ? draw() : -1000.0;
        for (double& v : blk) v = draw();
        std::vector<double> e(static_cast<std::size_t>(diagonal[n - 1]), 0.0), rhs(static_cast<std::size_t>(n) * 4, 0.0);
        finiteelement::assembleskynormal(xs::Vec<double>(e.data(), diagonal[n - 1]),
                                         xs::Mat<const double>(en.data(), ndof, ndof),
                                         xs::Vec<const int>(g.data(), ndof), ndof,
                                         xs::Vec<const std::int64_t>(diagonal.data(), n));
        finiteelement::assembledir(xs::Mat<double>(rhs.data(), n, 4), xs::Mat<const double>(blk.data(), ndof, 4),
                                   xs::Vec<const int>(g.data(), ndof));
        Dense k(n), rhs_ref(n);
        for (int c = 1; c <= ndof; ++c)
            for (int i = 1; i <= ndof; ++i) {
                const int lo = i < c ? i : c, hi = i < c ? c : i;
                k(g[i - 1], g[c - 1]) += en[(lo - 1) + ndof * (hi - 1)];
            }
        for (int c = 1; c <= 4; ++c)
            for (int i = 1; i <= ndof; ++i) rhs_ref(g[i - 1], c) += blk[(i - 1) + ndof * (c - 1)];
        // Starts at row 1 because the profile is full; pairs of dofs that no entry couples must
        // hold exactly 0.
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= j; ++i) EXPECT_EQ(e[diagonal[j - 1] - (j - i) - 1], k(i, j)) << i << "," << j;
        for (int c = 1; c <= 4; ++c)
            for (int i = 1; i <= n; ++i) EXPECT_EQ(rhs[(i - 1) + n * (c - 1)], rhs_ref(i, c));
    }
}

}  // namespace
