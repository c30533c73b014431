// Node renumbering: the worked numberings, the neighbour limit, trial
// selection, and profile quality on shuffled structured grids.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "sloan.hpp"
#include "text.hpp"

namespace {

using Rows = std::vector<std::vector<int>>;

// Element table (nrow x 9, column-major) from rows of slot values.
std::vector<int> table(const Rows& rows) {
    const std::size_t n = rows.size();
    std::vector<int> t(n * 9, 0);
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t k = 0; k < rows[r].size(); ++k) t[r + k * n] = rows[r][k];
    return t;
}

struct Result {
    std::vector<int> new_num;
    int profile;
    std::string msg;  // trailing blanks removed
};

Result optimize(int nnode, const Rows& rows, int sentinel = -7, const std::string& pre = "") {
    std::vector<int> t = table(rows);
    const int nrow = static_cast<int>(rows.size());
    Result res{std::vector<int>(static_cast<std::size_t>(nnode), sentinel), -5, ""};
    xs::TextBuf<300> msg(pre);
    sloan::optimizemesh(nnode, nrow, 9, xs::Mat<const int>(t.data(), nrow, 9),
                        xs::Vec<int>(res.new_num.data(), nnode), res.profile, msg);
    res.msg = std::string(msg.trimmed());
    return res;
}

// Packed graph: the neighbours of node i in the order given.
struct Graph {
    int n = 0;
    std::vector<int> adj, xadj;
    int len() const { return static_cast<int>(adj.size()); }
};

Graph pack(const std::vector<std::vector<int>>& nbrs) {
    Graph g;
    g.n = static_cast<int>(nbrs.size());
    g.xadj.push_back(1);
    for (const auto& l : nbrs) {
        for (int w : l) g.adj.push_back(w);
        g.xadj.push_back(static_cast<int>(g.adj.size()) + 1);
    }
    if (g.adj.empty()) g.adj.push_back(0);  // a valid address for an empty list
    return g;
}

Graph graph_of_edges(int n, const std::vector<std::pair<int, int>>& edges) {
    std::vector<std::vector<int>> l(static_cast<std::size_t>(n));
    for (auto [a, b] : edges) {
        l[a - 1].push_back(b);
        l[b - 1].push_back(a);
    }
    return pack(l);
}

long profile_of(const Graph& g, const std::vector<int>& num) {
    long p = 0;
    for (int i = 1; i <= g.n; ++i) {
        int lo = num[i - 1];
        for (int k = g.xadj[i - 1]; k < g.xadj[i]; ++k) lo = std::min(lo, num[g.adj[k - 1] - 1]);
        p += num[i - 1] - lo;
    }
    return p;
}

bool is_permutation_1n(const std::vector<int>& v) {
    std::vector<int> s(v);
    std::sort(s.begin(), s.end());
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] != static_cast<int>(i) + 1) return false;
    return true;
}

Result label(const Graph& g) {
    Result res{std::vector<int>(static_cast<std::size_t>(std::max(g.n, 1)), -7), -5, ""};
    xs::TextBuf<300> msg;
    const int len = g.len();
    label_(&g.n, &len, g.adj.data(), g.xadj.data(), res.new_num.data(), &res.profile, msg.buf, 300);
    res.msg = std::string(msg.trimmed());
    return res;
}

// ---------------------------------------------------------------------------

TEST(Renumbering, WorkedNumberings) {
    struct Case {
        const char* what;
        int nnode;
        Rows rows;
        std::vector<int> new_num;
        int profile;
    };
    const Case cases[] = {
        {"two quads", 6, {{1, 2, 5, 4}, {2, 3, 6, 5}}, {1, 3, 6, 2, 4, 5}, 11},
        {"three quads", 8, {{2, 4, 3, 1}, {4, 6, 5, 3}, {6, 8, 7, 5}}, {1, 2, 4, 3, 5, 6, 7, 8}, 16},
        {"six-node triangle", 6, {{1, 2, 3, 0, 4, 5, 6}}, {1, 6, 2, 5, 4, 3}, 15},
        {"one node", 1, {{1}}, {1}, 0},
        {"one node, no element", 1, {}, {1}, 0},
        // Repeated pairs and a node listed twice add each neighbour once.
        {"two quads, repeated",
         6,
         {{1, 2, 5, 4}, {2, 3, 6, 5}, {1, 2, 5, 4}, {5, 2, 2, 5, 0, 5}},
         {1, 3, 6, 2, 4, 5},
         11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A message already there is left alone on success.
        const Result r = optimize(c.nnode, c.rows, -7, "earlier");
        EXPECT_EQ(r.new_num, c.new_num);
        EXPECT_EQ(r.profile, c.profile);
        EXPECT_EQ(r.msg, "earlier");
    }
}

TEST(Renumbering, UnconnectedMeshIsRejected) {
    struct Case {
        const char* what;
        int nnode;
        Rows rows;
    };
    const Case cases[] = {
        {"two separate triangles", 6, {{1, 2, 3}, {4, 5, 6}}},
        {"a node in no element", 4, {{1, 2, 3}}},
        {"two lone nodes", 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = optimize(c.nnode, c.rows);
        EXPECT_EQ(r.msg, "There are unconnected nodes in the mesh");
        EXPECT_EQ(r.profile, INT_MAX);
        EXPECT_EQ(r.new_num, std::vector<int>(static_cast<std::size_t>(c.nnode), -7));
    }
    // Cut at the buffer's length.
    Graph g = graph_of_edges(3, {{1, 2}});
    std::vector<int> nn(3, -7);
    int profile = 0;
    char msg[10];
    const int len = g.len();
    label_(&g.n, &len, g.adj.data(), g.xadj.data(), nn.data(), &profile, msg, 10);
    EXPECT_EQ(std::string(msg, 10), "There are ");
}

TEST(Renumbering, NeighbourLimit) {
    // Hub node 1 with the nodes 2 .. 1+k around it, 8 new neighbours per row.
    const auto hub_rows = [](int hub, int first, int k) {
        Rows rows;
        for (int s = 0; s < k; s += 8) {
            std::vector<int> row{hub};
            for (int j = s; j < std::min(k, s + 8); ++j) row.push_back(first + j);
            rows.push_back(row);
        }
        return rows;
    };
    // Text, blank, the integer in 11 columns, blank, text, ...
    const auto want = [](const std::string& node) {
        return " The mesh is too distorted! Node " + std::string(" ") +
               std::string(11 - node.size(), ' ') + node + " connects with more than" + " " +
               std::string(9, ' ') + "81" + " " +
               " nodes. If you really want to use this mesh, please let the author know.";
    };

    Rows rows = hub_rows(1, 2, 81);
    rows.push_back({2, 1, 82});  // pairs already known, at the full count
    Result r = optimize(82, rows);
    EXPECT_EQ(r.msg, "");
    EXPECT_TRUE(is_permutation_1n(r.new_num));

    rows.push_back({83, 1});  // the 82nd neighbour of node 1
    r = optimize(83, rows);
    EXPECT_EQ(want("1").size(), 154u);
    EXPECT_EQ(r.msg, want("1"));
    EXPECT_EQ(r.new_num, std::vector<int>(83, -7));
    EXPECT_EQ(r.profile, -5);

    // Both full: the node of the later slot is named.
    Rows two = hub_rows(1, 3, 81);
    for (const auto& row : hub_rows(2, 84, 81)) two.push_back(row);
    two.push_back({1, 2});
    r = optimize(164, two);
    EXPECT_EQ(r.msg, want("2"));
}

TEST(Renumbering, PathIsNumberedFromOneEnd) {
    const int n = 40;
    // Natural labels: both ends give the same profile, the earlier trial stays.
    std::vector<std::pair<int, int>> edges;
    for (int i = 1; i < n; ++i) edges.push_back({i, i + 1});
    Result r = label(graph_of_edges(n, edges));
    std::vector<int> ident(n);
    std::iota(ident.begin(), ident.end(), 1);
    EXPECT_EQ(r.new_num, ident);
    EXPECT_EQ(r.profile, n - 1);

    // Shuffled labels: consecutive numbers along the path, from the end with
    // the smaller label.
    std::vector<int> lab(ident);
    std::shuffle(lab.begin(), lab.end(), std::mt19937(11));
    edges.clear();
    for (int i = 0; i + 1 < n; ++i) edges.push_back({lab[i], lab[i + 1]});
    r = label(graph_of_edges(n, edges));
    ASSERT_EQ(r.msg, "");
    EXPECT_EQ(r.profile, n - 1);
    const bool forward = lab.front() < lab.back();
    for (int i = 0; i < n; ++i) {
        const int at = forward ? i : n - 1 - i;
        EXPECT_EQ(r.new_num[lab[at] - 1], i + 1);
    }
}

// nx x ny cells of 4- or 9-node quadrilaterals, nodes numbered along the
// shorter side first (a banded numbering).
struct Grid {
    int nnode;
    Rows rows;
};
Grid structured(int nx, int ny, int order) {
    const int px = order * nx + 1, py = order * ny + 1;
    const bool x_short = px <= py;
    const auto id = [&](int i, int j) { return x_short ? 1 + i + px * j : 1 + j + py * i; };
    Grid g{px * py, {}};
    for (int cy = 0; cy < ny; ++cy)
        for (int cx = 0; cx < nx; ++cx) {
            const int i = order * cx, j = order * cy;
            if (order == 1) {
                g.rows.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)});
            } else {
                g.rows.push_back({id(i, j), id(i + 2, j), id(i + 2, j + 2), id(i, j + 2),
                                  id(i + 1, j), id(i + 2, j + 1), id(i + 1, j + 2), id(i, j + 1),
                                  id(i + 1, j + 1)});
            }
        }
    return g;
}

Graph graph_of_rows(int nnode, const Rows& rows) {
    std::vector<std::vector<int>> l(static_cast<std::size_t>(nnode));
    for (const auto& row : rows)
        for (int a : row)
            for (int b : row)
                if (a && b && a != b && std::find(l[a - 1].begin(), l[a - 1].end(), b) == l[a - 1].end())
                    l[a - 1].push_back(b);
    return pack(l);
}

TEST(Renumbering, ShuffledGridBeatsNaturalNumbering) {
    struct Case {
        int nx, ny, order;
        unsigned seed;
    };
    const Case cases[] = {{12, 5, 1, 1}, {5, 12, 1, 2}, {9, 9, 1, 3},
                          {7, 3, 2, 4}, {3, 10, 2, 5}, {20, 2, 2, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nx << "x" << c.ny << " order " << c.order);
        const Grid grid = structured(c.nx, c.ny, c.order);
        const Graph natural = graph_of_rows(grid.nnode, grid.rows);
        std::vector<int> ident(static_cast<std::size_t>(grid.nnode));
        std::iota(ident.begin(), ident.end(), 1);
        const long natural_profile = profile_of(natural, ident);

        std::vector<int> label_of(ident);
        std::shuffle(label_of.begin(), label_of.end(), std::mt19937(c.seed));
        Rows rows = grid.rows;
        for (auto& row : rows)
            for (int& v : row) v = label_of[v - 1];
        std::shuffle(rows.begin(), rows.end(), std::mt19937(c.seed + 100));

        const Result r = optimize(grid.nnode, rows);
        ASSERT_EQ(r.msg, "");
        ASSERT_TRUE(is_permutation_1n(r.new_num));
        const long p = profile_of(graph_of_rows(grid.nnode, rows), r.new_num);
        EXPECT_EQ(r.profile, p);
        EXPECT_LE(p, natural_profile);
    }
}

// label_ composed from the stand-alone steps, over the given trial positions.
std::vector<int> reference_label(const Graph& g, const std::vector<int>& positions) {
    std::vector<int> deg(static_cast<std::size_t>(g.n));
    for (int i = 1; i <= g.n; ++i) deg[i - 1] = g.xadj[i] - g.xadj[i - 1];
    const int dmin = *std::min_element(deg.begin(), deg.end());
    std::vector<int> cand;
    for (int i = 1; i <= g.n; ++i)
        if (deg[i - 1] == dmin) cand.push_back(i);
    long best = LONG_MAX;
    std::vector<int> best_num;
    const int len = g.len();
    for (int pos : positions) {
        std::vector<int> mask(static_cast<std::size_t>(g.n), 0), ls(static_cast<std::size_t>(g.n));
        int start = cand[pos - 1], size = 0, last = 0;
        diamtr_(&g.n, &len, g.adj.data(), g.xadj.data(), mask.data(), ls.data(), &start, &size);
        number_(&g.n, &size, &start, &last, &len, g.adj.data(), g.xadj.data(), mask.data(), ls.data());
        int p = 0;
        profil_(&g.n, mask.data(), &len, g.adj.data(), g.xadj.data(), &p);
        if (p < best) {
            best = p;
            best_num = mask;
        }
    }
    return best_num;
}

// The grid's quadrilaterals each cut into two triangles along one diagonal:
// two of its corners keep only two neighbours.
Grid triangulated(const Grid& quads) {
    Grid g{quads.nnode, {}};
    for (const auto& q : quads.rows) {
        g.rows.push_back({q[0], q[1], q[2]});
        g.rows.push_back({q[0], q[2], q[3]});
    }
    return g;
}

TEST(Renumbering, TrialSelection) {
    // A shuffled Q4 grid (minimum degree 3 at its corners), or the same grid
    // in triangles (two corners of degree 2, not to be tried), with m
    // pendant nodes of degree 1: the m candidates.
    struct Case {
        int m;
        std::vector<int> positions;
    };
    const Case cases[] = {
        {1, {1}},
        {19, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {20, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}},
        {29, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29}},
        {30, {1, 4, 7, 10, 13, 16, 19, 22, 25, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "m = " << c.m);
        std::vector<int> all(static_cast<std::size_t>(c.m));
        std::iota(all.begin(), all.end(), 1);
        bool observed = c.m <= 19;
        for (unsigned mesh = 0; mesh < 24; ++mesh) {
            const unsigned seed = 1 + mesh % 12;
            const Grid grid = mesh < 12 ? structured(9, 6, 1) : triangulated(structured(9, 6, 1));
            std::mt19937 rng(seed);
            std::vector<int> label_of(static_cast<std::size_t>(grid.nnode + c.m));
            std::iota(label_of.begin(), label_of.end(), 1);
            std::shuffle(label_of.begin(), label_of.end(), rng);
            std::vector<std::pair<int, int>> edges;
            const Graph base = graph_of_rows(grid.nnode, grid.rows);
            for (int i = 1; i <= base.n; ++i)
                for (int k = base.xadj[i - 1]; k < base.xadj[i]; ++k)
                    if (i < base.adj[k - 1]) edges.push_back({label_of[i - 1], label_of[base.adj[k - 1] - 1]});
            for (int leaf = 1; leaf <= c.m; ++leaf) {
                const int at = 1 + static_cast<int>(rng() % static_cast<unsigned>(grid.nnode));
                edges.push_back({label_of[at - 1], label_of[grid.nnode + leaf - 1]});
            }
            const Graph g = graph_of_edges(grid.nnode + c.m, edges);
            const Result r = label(g);
            ASSERT_EQ(r.msg, "");
            const std::vector<int> want = reference_label(g, c.positions);
            EXPECT_EQ(r.new_num, want) << "mesh " << mesh;
            EXPECT_EQ(r.profile, profile_of(g, want));
            if (reference_label(g, all) != want) observed = true;
        }
        // The trials left out must have mattered for some mesh, or the case
        // would not tell the selections apart.
        EXPECT_TRUE(observed);
    }
}

TEST(Renumbering, NoNodes) {
    const int n = 0, len = 0, xadj = 1, adj = 0;
    int new_num = -7, profile = 0;
    xs::TextBuf<300> msg("kept");
    label_(&n, &len, &adj, &xadj, &new_num, &profile, msg.buf, 300);
    EXPECT_EQ(profile, INT_MAX);
    EXPECT_EQ(new_num, -7);
    EXPECT_EQ(msg.trimmed(), "kept");
}

// --- The stand-alone steps -------------------------------------------------

TEST(RenumberingSteps, RootedLevelStructure) {
    // 1 - 2 - 3 - 4 with 5 hanging off 2 and 6 off 3; node 7 is masked out.
    const Graph g = graph_of_edges(7, {{1, 2}, {2, 3}, {3, 4}, {2, 5}, {3, 6}, {6, 7}});
    const int len = g.len();
    std::vector<int> mask{0, 0, 0, 0, 0, 0, 9}, ls(7, 0), xls(8, 0);
    int root = 1, limit = 8, depth = 0, width = 0;
    rootls_(&g.n, &root, &limit, &len, g.adj.data(), g.xadj.data(), mask.data(), ls.data(),
            xls.data(), &depth, &width);
    EXPECT_EQ(depth, 4);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(std::vector<int>(ls.begin(), ls.begin() + 6), (std::vector<int>{1, 2, 3, 5, 4, 6}));
    EXPECT_EQ(std::vector<int>(xls.begin(), xls.begin() + 5), (std::vector<int>{1, 2, 3, 5, 7}));
    EXPECT_EQ(mask, (std::vector<int>{0, 0, 0, 0, 0, 0, 9}));

    // Abandoned once a level is as wide as the limit; the marks are reset too.
    limit = 2;
    rootls_(&g.n, &root, &limit, &len, g.adj.data(), g.xadj.data(), mask.data(), ls.data(),
            xls.data(), &depth, &width);
    EXPECT_GE(width, limit);
    EXPECT_EQ(depth, 2);  // the level that reached the limit is not counted
    EXPECT_EQ(mask, (std::vector<int>{0, 0, 0, 0, 0, 0, 9}));
}

TEST(RenumberingSteps, PseudoDiameterAndNumbering) {
    // A path 3 - 1 - 5 - 2 - 4 entered in the middle.
    const Graph g = graph_of_edges(6, {{3, 1}, {1, 5}, {5, 2}, {2, 4}});  // node 6 apart
    const int len = g.len();
    std::vector<int> mask(6, 0), ls(6, 0);
    int start = 5, size = 0;
    diamtr_(&g.n, &len, g.adj.data(), g.xadj.data(), mask.data(), ls.data(), &start, &size);
    EXPECT_EQ(size, 5);
    EXPECT_TRUE(start == 3 || start == 4);
    const int end = start == 3 ? 4 : 3;
    EXPECT_EQ(ls[0], end);
    const std::vector<int> order = start == 3 ? std::vector<int>{3, 1, 5, 2, 4}
                                              : std::vector<int>{4, 2, 5, 1, 3};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(mask[order[k] - 1], 4 - k);  // distance from the end
    EXPECT_EQ(mask[5], 0);

    // Numbers continue after last_number and run along the path.
    int last = 10;
    number_(&g.n, &size, &start, &last, &len, g.adj.data(), g.xadj.data(), mask.data(), ls.data());
    EXPECT_EQ(last, 15);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(mask[order[k] - 1], 11 + k);

    std::vector<int> num{2, 4, 1, 5, 3, 6};
    int profile = -1;
    profil_(&g.n, num.data(), &len, g.adj.data(), g.xadj.data(), &profile);
    EXPECT_EQ(profile, 4);
    num = {3, 5, 1, 4, 2, 6};  // along the path 1, 3, 2, 5, 4: rows 2 and 3 reach back
    profil_(&g.n, num.data(), &len, g.adj.data(), g.xadj.data(), &profile);
    EXPECT_EQ(profile, 5);
}

TEST(RenumberingSteps, EndNodeCandidates) {
    struct Case {
        const char* what;
        int n;
        std::vector<std::pair<int, int>> edges;
        std::vector<int> mask;  // distances from the end node
        int from = 1, start = 1;
    };
    const Case cases[] = {
        // From 1 the last level is 5 (degree 1), 7, 8, 9 (degree 2) and 6
        // (degree 4). 5 and then 7 give narrower structures of the same
        // depth; 6 is abandoned, so the end node 7's structure is built again.
        {"abandoned last",
         9,
         {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {4, 6}, {4, 7}, {4, 8}, {4, 9}, {6, 7}, {6, 8}, {6, 9}},
         {4, 3, 2, 1, 2, 1, 0, 2, 2}},
        // The last level from 1 is 7 and 8, both of degree 2: only 7 is
        // tried (8 would give a deeper structure).
        {"one per degree",
         9,
         {{1, 2}, {1, 3}, {2, 5}, {2, 6}, {2, 9}, {3, 4}, {3, 6}, {4, 8}, {6, 7}, {7, 8}},
         {3, 2, 2, 2, 3, 1, 0, 1, 3}},
        // A path entered at 2: the structure from 4 is one level deeper, so
        // 4 becomes the start node and 1 the end node.
        {"one level deeper", 4, {{1, 2}, {2, 3}, {3, 4}}, {0, 1, 2, 3}, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Graph g = graph_of_edges(c.n, c.edges);
        const int len = g.len();
        std::vector<int> mask(static_cast<std::size_t>(c.n), 0), ls(static_cast<std::size_t>(c.n), 0);
        int start = c.from, size = 0;
        diamtr_(&g.n, &len, g.adj.data(), g.xadj.data(), mask.data(), ls.data(), &start, &size);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(size, c.n);
        EXPECT_EQ(mask, c.mask);
        // level_list runs level by level from the end node.
        for (int k = 1; k < c.n; ++k) EXPECT_LE(mask[ls[k - 1] - 1], mask[ls[k] - 1]);
        EXPECT_EQ(mask[ls[0] - 1], 0);
    }
}

TEST(RenumberingSteps, InsertionSortIsStable) {
    const std::vector<int> key{5, 1, 5, 0, 1, 5};
    std::vector<int> list{1, 3, 6, 2, 5, 4};
    const int n = 6, kl = 6;
    isorti_(&n, list.data(), &kl, key.data());
    EXPECT_EQ(list, (std::vector<int>{4, 2, 5, 1, 3, 6}));

    std::vector<int> one{3, 1};
    const int m = 1;
    isorti_(&m, one.data(), &kl, key.data());
    EXPECT_EQ(one, (std::vector<int>{3, 1}));
}

}  // namespace
