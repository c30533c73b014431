// The generated meshes themselves: the physics tests rely on every element
// being counter-clockwise, every node being used, and curved edges having
// their mid-side nodes on the arc.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "meshes.hpp"

using namespace xstest;

namespace {

const double pi = std::acos(-1.0);

// Signed area of the corner polygon of element e (positive = counter-clockwise).
double corner_area(const Mesh& m, int e) {
    // An empty fourth slot marks a triangle.
    const int nc = m.slot(e, 4) ? 4 : 3;
    double a = 0;
    for (int c = 1; c <= nc; ++c) {
        // The modulus closes the polygon: with four corners, c = 4 gives corner 1 as the next one.
        const int p = m.slot(e, c), q = m.slot(e, c % nc + 1);
        // Shoelace sum. The unit square from the origin gives 0 + 1 + 1 + 0, halved to 1. Mid-side
        // nodes are ignored, so a curved edge counts as its chord.
        a += m.x2(p) * m.x3(q) - m.x2(q) * m.x3(p);
    }
    return 0.5 * a;
}

// Checks the array sizes first because the loops index by nnode and nelem. A failed ASSERT leaves
// only this function; the calling test goes on.
void check_well_formed(const Mesh& m, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(m.coord.size(), 2u * static_cast<std::size_t>(m.nnode));
    ASSERT_EQ(m.element.size(), 9u * static_cast<std::size_t>(m.nelem));
    ASSERT_EQ(m.region.size(), static_cast<std::size_t>(m.nelem));
    // One entry more than there are nodes, so that 1-based labels index it directly; entry 0 is
    // unused.
    std::vector<int> used(static_cast<std::size_t>(m.nnode) + 1, 0);
    for (int e = 1; e <= m.nelem; ++e) {
        EXPECT_GT(corner_area(m, e), 0.0) << "element " << e;
        const bool tri = m.slot(e, 4) == 0;
        std::set<int> distinct;
        int present = 0;
        for (int k = 1; k <= 9; ++k) {
            const int n = m.slot(e, k);
            if (!n) continue;
            // Has to be an ASSERT, since n is used as an index just below.
            ASSERT_TRUE(n >= 1 && n <= m.nnode);
            if (tri) {
                EXPECT_TRUE(k != 8 && k != 9) << "triangle " << e << " uses slot " << k;
            }
            used[static_cast<std::size_t>(n)] = 1;
            distinct.insert(n);
            ++present;
        }
        // Empty slots are skipped, so a six-node triangle needs 6 distinct labels among 6 present.
        EXPECT_EQ(static_cast<int>(distinct.size()), present) << "element " << e << " repeats a node";
    }
    for (int n = 1; n <= m.nnode; ++n) EXPECT_TRUE(used[static_cast<std::size_t>(n)]) << "node " << n << " unused";
}

// Areas are signed, so a clockwise element would lower the total instead of adding to it.
double total_corner_area(const Mesh& m) {
    double a = 0;
    for (int e = 1; e <= m.nelem; ++e) a += corner_area(m, e);
    return a;
}

}  // namespace

TEST(Meshes, RectanglesOfEveryTypeAreWellFormedAndCountedAsTheLatticeSays) {
    const int nx = 5, ny = 3;
    struct Case { Elem t; int nodes, elems; const char* name; };
    // With 5 x 3 cells, the four-node mesh has 6 * 4 = 24 nodes and the nine-node one 11 * 7 = 77.
    // Q8 lacks the 15 cell centres, leaving 62. Triangles use the same lattices with two elements
    // per cell, 30 in all.
    const Case cases[] = {
        {Elem::Q4, (nx + 1) * (ny + 1), nx * ny, "Q4"},
        {Elem::Q8, (2 * nx + 1) * (2 * ny + 1) - nx * ny, nx * ny, "Q8"},
        {Elem::Q9, (2 * nx + 1) * (2 * ny + 1), nx * ny, "Q9"},
        {Elem::T3, (nx + 1) * (ny + 1), 2 * nx * ny, "T3"},
        {Elem::T6, (2 * nx + 1) * (2 * ny + 1), 2 * nx * ny, "T6"},
    };
    for (const auto& c : cases) {
        const Mesh m = rectangle(2.0, 0.6, nx, ny, c.t, 0.3, -0.1);
        check_well_formed(m, c.name);
        EXPECT_EQ(m.nnode, c.nodes) << c.name;
        EXPECT_EQ(m.nelem, c.elems) << c.name;
        EXPECT_NEAR(total_corner_area(m), 1.2, 1e-14) << c.name;
    }
    const Mesh mixed = rectangle(2.0, 0.6, nx, ny, Elem::Mixed);
    check_well_formed(mixed, "Mixed");
    std::set<int> counts;
    for (int e = 1; e <= mixed.nelem; ++e) {
        int n = 0;
        for (int k = 1; k <= 9; ++k) n += mixed.slot(e, k) != 0;
        counts.insert(n);
    }
    // Exact equality: each of the three element kinds must occur, and no other node count may.
    EXPECT_EQ(counts, (std::set<int>{6, 8, 9}));
}

TEST(Meshes, CurvedShapesPutEveryBoundaryNodeOnTheArc) {
    const double R = 1.5, Ri = 0.7;
    const Mesh c = circle(R, 4, Elem::Q9), t = tube(Ri, R, 2, 12, Elem::Q8);
    check_well_formed(c, "circle");
    check_well_formed(t, "tube");
    check_well_formed(circle(R, 3, Elem::T6), "circle T6");
    // Boundary edges (both corners on the arc) carry their mid-side node on it.
    for (const Mesh* m : {&c, &t}) {
        int on_arc = 0;
        for (int e = 1; e <= m->nelem; ++e)
            for (int k = 1; k <= 4; ++k) {
                // Slot k + 4 holds the middle of the edge from corner k to the next, so edge 4
                // runs from corner 4 to corner 1 with its middle in slot 8. This holds for
                // quadrilaterals only, which is why the T6 circle is not in this loop.
                const int p = m->slot(e, k), q = m->slot(e, k % 4 + 1), mid = m->slot(e, k + 4);
                auto r = [&](int n) { return std::hypot(m->x2(n), m->x3(n)); };
                // Selects edges on the outer radius R; the tube's inner edges at Ri are not
                // examined here.
                if (std::abs(r(p) - R) < 1e-12 && std::abs(r(q) - R) < 1e-12) {
                    EXPECT_NEAR(r(mid), R, 1e-12);
                    ++on_arc;
                }
            }
        // Guards against an empty pass: if no edge met the condition, the check above would never
        // run.
        EXPECT_GT(on_arc, 8);
    }
    // The tube closes on itself: 2*12 cells of 8 nodes, seam merged.
    EXPECT_EQ(t.nnode, (2 * 2 + 1) * 24 - 2 * 12);
}

TEST(Meshes, ThinWalledShapesHaveTheAreaOfTheirWalls) {
    const double h = 1.0, b = 0.6, t = 0.05;
    const Mesh ch = channel(h, b, t, 2, 3.0, Elem::Q9), bx = box(b, h, t, 2, 3.0, Elem::Q8);
    check_well_formed(ch, "channel");
    check_well_formed(bx, "box");
    // Web plus two flanges without the shared corners: 0.05 + 2 * 0.55 * 0.05 = 0.105.
    EXPECT_NEAR(total_corner_area(ch), h * t + 2 * (b - t) * t, 1e-14);
    // Outer rectangle less the hole: 0.6 - 0.5 * 0.9 = 0.15.
    EXPECT_NEAR(total_corner_area(bx), b * h - (b - 2 * t) * (h - 2 * t), 1e-14);
    const Mesh s = layered_strip(1.0, {0.1, 0.3}, 4, {2, 3}, Elem::T6, -0.2);
    check_well_formed(s, "strip");
    double a1 = 0;
    // Elements count from 1 but region is indexed from 0. Region 1 is the first layer, of width
    // 1.0 and thickness 0.1.
    for (int e = 1; e <= s.nelem; ++e) a1 += s.region[static_cast<std::size_t>(e - 1)] == 1 ? corner_area(s, e) : 0;
    EXPECT_NEAR(a1, 0.1, 1e-14);
}

TEST(Meshes, TransformationsKeepElementsCounterClockwiseAndNodesInPlace) {
    const Mesh m = rectangle(1.0, 0.5, 3, 2, Elem::Mixed);
    const Shuffled s = shuffled(m, 7);
    check_well_formed(s.mesh, "shuffled");
    // Each new element is an old one with the same corner set and centre.
    for (int e = 1; e <= m.nelem; ++e) {
        // The two maps differ: elem_from gives a 0-based old element for each new one, while
        // node_to gives a 1-based new label for each old node.
        const int from = s.elem_from[static_cast<std::size_t>(e - 1)] + 1;
        EXPECT_NEAR(corner_area(s.mesh, e), corner_area(m, from), 1e-15);
        std::set<int> a, b;
        for (int k = 1; k <= 9; ++k) {
            if (m.slot(from, k)) a.insert(s.node_to[static_cast<std::size_t>(m.slot(from, k) - 1)]);
            if (s.mesh.slot(e, k)) b.insert(s.mesh.slot(e, k));
        }
        // Compared as sets, so the order of the nodes within an element may differ.
        EXPECT_EQ(a, b);
    }
    check_well_formed(rotated(translated(m, 3, -2), 117.0), "moved");
    // Works on a copy, so m still supplies the original area. Only the sign may change, which also
    // confirms that corner_area detects orientation.
    Mesh cw = m;
    make_clockwise(cw, 2);
    EXPECT_NEAR(corner_area(cw, 2), -corner_area(m, 2), 1e-15);
}
