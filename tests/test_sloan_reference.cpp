// Node renumbering against a plain, literal version of the algorithm written
// here (fixed buckets of 81 neighbours, a queue scanned from its front for
// the highest priority, every level structure built afresh): the numbering,
// the profile and the message must agree bit for bit on generated meshes of
// every element type (shuffled too), seeded random element tables and graphs,
// disconnected meshes, meshes at the neighbour limit, and on the stand-alone
// steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "meshes.hpp"
#include "sloan.hpp"
#include "text.hpp"

namespace {

using xstest::Elem;
using xstest::Mesh;

// --- The plain version -----------------------------------------------------

namespace plain {

using Vec = std::vector<int>;  // 1-based: v[i - 1] is v(i)

// Nodes and positions count from 1: the neighbours of v sit at positions xadj(v) to xadj(v + 1) -
// 1 of adj. The chain 1-2-3 has adj = {2, 1, 3, 2} and xadj = {1, 2, 4, 5}, so degree(2) = 4 - 2 =
// 2. A neighbour listed twice counts twice.
struct Graph {
    int n = 0;
    Vec adj, xadj;  // adjacency and its starts (n + 1)
    int degree(int v) const { return xadj[v] - xadj[v - 1]; }
};

// Breadth-first levels from root over the nodes whose mask is 0; level k fills ls from xls(k) to
// xls(k + 1) - 1. The root's own mask must be 0 on entry, since every listed node is reset to 0 on
// the way out while shut-out nodes keep their value.
void rootls(const Graph& g, int root, int width_limit, Vec& mask, Vec& ls, Vec& xls, int& depth,
            int& width) {
    mask[root - 1] = 1;
    ls[0] = root;
    xls[0] = 1;
    depth = 1;
    width = 1;
    int listed = 1, level_begin = 1, level_end = 1;
    for (;;) {
        for (int pos = level_begin; pos <= level_end; ++pos) {
            const int v = ls[pos - 1];
            for (int k = g.xadj[v - 1]; k < g.xadj[v]; ++k) {
                const int w = g.adj[k - 1];
                if (mask[w - 1] != 0) continue;
                mask[w - 1] = 1;
                ls[listed++] = w;
            }
        }
        const int size = listed - level_end;
        width = std::max(width, size);
        // An abandoned structure leaves depth without the level just found and its closing start
        // in xls unwritten, so callers must test width before they use depth or xls. A limit of 1
        // gives up even on a lone root; a limit of n + 1 cannot be reached.
        if (width >= width_limit) break;
        if (size == 0) {
            // One start past the last level closes it, so that xls[depth] - 1 is the number of
            // nodes listed. The chain 1-2-3 rooted at 1 ends with depth 3 and xls = {1, 2, 3, 4}.
            xls[depth] = listed + 1;
            break;
        }
        ++depth;
        xls[depth - 1] = level_end + 1;
        level_begin = level_end + 1;
        level_end = listed;
    }
    for (int pos = 1; pos <= listed; ++pos) mask[ls[pos - 1] - 1] = 0;
}

// Insertion sort of the first n entries by ascending key. The strict comparison keeps equal keys
// in their old order, which decides which node of each degree diamtr keeps.
void isort(int n, Vec& list, const Vec& key) {
    for (int i = 2; i <= n; ++i)
        for (int j = i; j >= 2 && key[list[j - 1] - 1] < key[list[j - 2] - 1]; --j)
            std::swap(list[j - 1], list[j - 2]);
}

// Looks for two nodes far apart. start may be replaced by a node with a deeper level structure,
// size becomes the number of nodes reached, and on return ls lists them from the far end with
// their distance to that end in mask, which is what number expects as input.
void diamtr(const Graph& g, Vec& mask, Vec& ls, int& start, int& size) {
    const int n = g.n;
    Vec xls(static_cast<std::size_t>(n) + 1), last(static_cast<std::size_t>(n)),
        deg(static_cast<std::size_t>(n));
    for (int v = 1; v <= n; ++v) deg[v - 1] = g.degree(v);
    int depth = 0, width = 0;
    rootls(g, start, n + 1, mask, ls, xls, depth, width);
    int best = depth;
    size = xls[depth] - 1;
    int end = 0;
    bool last_is_end = false;
    // Each restart needs a strictly greater depth, and depth cannot exceed the number of nodes, so
    // the loop ends. After a restart ls and xls already hold the structure of the new start, and
    // its last level can be read at once.
    for (bool again = true; again;) {
        again = false;
        int nl = 0;
        for (int pos = xls[depth - 1]; pos < xls[depth]; ++pos) last[nl++] = ls[pos - 1];
        isort(nl, last, deg);
        // One candidate per degree is enough: the sort has put equal degrees side by side and the
        // first of each run stays. Sorted degrees 2, 2, 3 keep the first and the third node.
        Vec kept;
        for (int i = 0; i < nl; ++i)
            if (kept.empty() || deg[last[i] - 1] != deg[kept.back() - 1]) kept.push_back(last[i]);
        // No structure here can be wider than size, so the first candidate is built to the end. It
        // either becomes the new start or sets end, and end is therefore a real node once the loop
        // is left.
        int limit = size + 1;
        end = 0;
        last_is_end = false;
        for (int v : kept) {
            rootls(g, v, limit, mask, ls, xls, depth, width);
            last_is_end = false;
            if (width >= limit) continue;
            if (depth > best) {
                start = v;
                best = depth;
                again = true;
                break;
            }
            end = v;
            // Later candidates must be strictly narrower to replace end; one of equal width is
            // abandoned.
            limit = width;
            last_is_end = true;
        }
    }
    // ls and xls describe the candidate tried last. If that was not the chosen end, its structure
    // has to be built again before distances are read from it.
    if (!last_is_end) rootls(g, end, size + 1, mask, ls, xls, depth, width);
    for (int k = 1; k <= depth; ++k)
        for (int pos = xls[k - 1]; pos < xls[k]; ++pos) mask[ls[pos - 1] - 1] = k - 1;
}

// Numbers the nodes listed in queue, from last + 1 on. On entry status holds distances to the far
// end; then -2 means untouched, -1 waiting in the queue, 0 active and a positive value the final
// number. Shut-out nodes with a positive status are passed over.
void number(const Graph& g, int size, int start, int& last, Vec& status, Vec& queue) {
    Vec priority(static_cast<std::size_t>(g.n), 0);
    for (int i = 1; i <= size; ++i) {
        const int v = queue[i - 1];
        // A large distance and a small degree come first: distance 5 with degree 2 gives 5 - 2 * 3
        // = -1. This pass must read the whole listing before queue is reused for the waiting nodes
        // below.
        priority[v - 1] = status[v - 1] - 2 * (g.degree(v) + 1);
        status[v - 1] = -2;
    }
    int nq = 1;
    queue[0] = start;
    status[start - 1] = -1;
    // A node enters the queue just once, on its change from -2 to -1, so the queue cannot outgrow
    // the listing. Raising the priority of a node already numbered has no effect.
    const auto reach = [&](int x) {
        priority[x - 1] += 2;
        if (status[x - 1] == -2) {
            queue[nq++] = x;
            status[x - 1] = -1;
        }
    };
    while (nq > 0) {
        // The strict comparison gives ties to the earliest position, and the last entry then fills
        // the gap. Both steps settle the order among equal priorities, so changing either would
        // change the numbering.
        int at = 1;
        for (int i = 2; i <= nq; ++i)
            if (priority[queue[i - 1] - 1] > priority[queue[at - 1] - 1]) at = i;
        const int next = queue[at - 1];
        queue[at - 1] = queue[nq - 1];
        --nq;
        // A node taken while still waiting has not yet raised its neighbours. An active one did so
        // when its status became 0, and must not do it again.
        if (status[next - 1] == -1)
            for (int k = g.xadj[next - 1]; k < g.xadj[next]; ++k) reach(g.adj[k - 1]);
        status[next - 1] = ++last;
        // Waiting neighbours of the node just numbered become active and pass the raise on to
        // their own neighbours, which may append new nodes to the queue.
        for (int k = g.xadj[next - 1]; k < g.xadj[next]; ++k) {
            const int w = g.adj[k - 1];
            if (status[w - 1] != -1) continue;
            priority[w - 1] += 2;
            status[w - 1] = 0;
            for (int m = g.xadj[w - 1]; m < g.xadj[w]; ++m) reach(g.adj[m - 1]);
        }
    }
}

// Sums, over the nodes, the gap between a node's number and the lowest number among itself and its
// neighbours. The chain 1-2-3 numbered in order gives 0 + 1 + 1 = 2. The sum is kept in 64 bits so
// that a poor numbering cannot overflow it.
std::int64_t profil(const Graph& g, const Vec& num) {
    std::int64_t p = 0;
    for (int i = 1; i <= g.n; ++i) {
        int lowest = num[i - 1];
        for (int k = g.xadj[i - 1]; k < g.xadj[i]; ++k) lowest = std::min(lowest, num[g.adj[k - 1] - 1]);
        p += num[i - 1] - lowest;
    }
    return p;
}

struct Result {
    Vec new_num;
    int profile;
    std::string msg;  // trailing blanks removed
    bool operator==(const Result&) const = default;
};

// label_ on a graph; new_num and profile start as sentinels.
Result label(const Graph& g) {
    // On a disconnected graph these values come back as they are: the numbering still -7 and the
    // profile INT_MAX. The library starts from a profile of -5, so agreement there shows that it
    // sets INT_MAX itself.
    Result r{Vec(static_cast<std::size_t>(std::max(g.n, 1)), -7), INT_MAX, ""};
    if (g.n <= 0) return r;
    Vec deg(static_cast<std::size_t>(g.n));
    for (int v = 1; v <= g.n; ++v) deg[v - 1] = g.degree(v);
    const int dmin = *std::min_element(deg.begin(), deg.end());
    Vec cand;
    for (int v = 1; v <= g.n; ++v)
        if (deg[v - 1] == dmin) cand.push_back(v);
    const int m = static_cast<int>(cand.size());
    // Up to 19 candidates are all tried, beyond that an evenly spaced part: 20 give step 2 and 10
    // starts, 29 give step 2 and 15 starts, 30 give step 3 and 10 starts.
    const int step = m <= 19 ? 1 : m / 10;
    std::int64_t best = INT_MAX;
    for (int pos = 1; pos <= m; pos += step) {
        // Fresh for each start, because number leaves the final numbers in mask and the next
        // search needs zeros there.
        Vec mask(static_cast<std::size_t>(g.n), 0), ls(static_cast<std::size_t>(g.n), 0);
        int start = cand[pos - 1], size = 0, last = 0;
        diamtr(g, mask, ls, start, size);
        number(g, size, start, last, mask, ls);
        // A start numbers its own component and nothing else, so a count below n means that the
        // graph falls apart.
        if (last < g.n) {
            r.msg = "There are unconnected nodes in the mesh";
            return r;
        }
        const std::int64_t p = profil(g, mask);
        // On equal profiles the earlier start keeps its numbering.
        if (p < best) {
            best = p;
            r.new_num = mask;
        }
    }
    r.profile = static_cast<int>(best);
    return r;
}

// Right-aligned in 11 columns, the width of the longest 32-bit value with its sign; 81 becomes
// nine blanks and 81.
std::string in_11(int v) {
    const std::string s = std::to_string(v);
    return std::string(11 - s.size(), ' ') + s;
}

// sloan::optimizemesh on an element table (nrow x 9, column-major).
Result optimize(int nnode, const Vec& table) {
    const int nrow = static_cast<int>(table.size() / 9), limit = 81;
    const auto slot = [&](int r, int k) { return table[static_cast<std::size_t>(r + nrow * k)]; };
    Vec bucket(static_cast<std::size_t>(nnode) * limit), count(static_cast<std::size_t>(nnode), 0);
    for (int r = 0; r < nrow; ++r)
        for (int i = 0; i < 9; ++i)
            for (int j = i + 1; j < 9; ++j) {
                const int a = slot(r, i), b = slot(r, j);
                if (a == 0 || b == 0 || a == b) continue;
                const auto la = bucket.begin() + static_cast<std::ptrdiff_t>(a - 1) * limit;
                // Links are entered in both buckets together, so a search of a's bucket also
                // settles whether a is in b's.
                if (std::find(la, la + count[a - 1], b) != la + count[a - 1]) continue;
                // Both buckets are checked before either is written, and b is named when both are
                // full. Since the first link too many ends the run, the node named depends on the
                // order of rows and slots.
                if (count[a - 1] == limit || count[b - 1] == limit) {
                    const int node = count[b - 1] == limit ? b : a;
                    return {Vec(static_cast<std::size_t>(std::max(nnode, 1)), -7), -5,
                            std::string(" The mesh is too distorted! Node ") + " " + in_11(node) +
                                " connects with more than " + in_11(limit) + " " +
                                " nodes. If you really want to use this mesh, please let the author know."};
                }
                bucket[static_cast<std::size_t>(a - 1) * limit + count[a - 1]++] = b;
                bucket[static_cast<std::size_t>(b - 1) * limit + count[b - 1]++] = a;
            }
    Graph g;
    g.n = nnode;
    g.xadj.push_back(1);
    for (int i = 0; i < nnode; ++i) {
        // Neighbours stay in the order they were first met. The level structures and the ties in
        // the queue follow that order, so a sorted list could give another numbering.
        for (int k = 0; k < count[i]; ++k) g.adj.push_back(bucket[static_cast<std::size_t>(i) * limit + k]);
        g.xadj.push_back(static_cast<int>(g.adj.size()) + 1);
    }
    return label(g);
}

}  // namespace plain

// --- The library -----------------------------------------------------------

plain::Result library_optimize(int nnode, const std::vector<int>& table) {
    const int nrow = static_cast<int>(table.size() / 9);
    // The same -7 and -5 that plain::optimize returns for a mesh over the limit, so the comparison
    // also shows that a refusal leaves the caller's numbering and profile untouched.
    plain::Result r{std::vector<int>(static_cast<std::size_t>(std::max(nnode, 1)), -7), -5, ""};
    xs::TextBuf<300> msg;
    sloan::optimizemesh(nnode, nrow, 9, xs::Mat<const int>(table.data(), nrow, 9),
                        xs::Vec<int>(r.new_num.data(), nnode), r.profile, msg);
    r.msg = std::string(msg.trimmed());
    return r;
}

plain::Result library_label(const plain::Graph& g) {
    plain::Result r{std::vector<int>(static_cast<std::size_t>(std::max(g.n, 1)), -7), -5, ""};
    xs::TextBuf<300> msg;
    const int len = static_cast<int>(g.adj.size());
    // An empty vector may hand out a null pointer. A single node without links has no adjacency,
    // so the address of len stands in as something valid to point at.
    const int* adj = g.adj.empty() ? &len : g.adj.data();
    label_(&g.n, &len, adj, g.xadj.data(), r.new_num.data(), &r.profile, msg.buf, 300);
    r.msg = std::string(msg.trimmed());
    return r;
}

void expect_same_optimize(int nnode, const std::vector<int>& table) {
    const plain::Result want = plain::optimize(nnode, table);
    const plain::Result got = library_optimize(nnode, table);
    EXPECT_EQ(got.msg, want.msg);
    EXPECT_EQ(got.profile, want.profile);
    EXPECT_TRUE(got.new_num == want.new_num) << "the numberings differ";
}

// Two meshes side by side in one table, the second one's nodes after the
// first one's.
std::vector<int> side_by_side(const Mesh& a, const Mesh& b) {
    const int ne = a.nelem + b.nelem;
    std::vector<int> t(static_cast<std::size_t>(ne) * 9, 0);
    for (int k = 1; k <= 9; ++k) {
        for (int e = 1; e <= a.nelem; ++e) t[static_cast<std::size_t>(e - 1 + ne * (k - 1))] = a.slot(e, k);
        for (int e = 1; e <= b.nelem; ++e) {
            const int v = b.slot(e, k);
            // An empty slot must stay 0; shifted, it would turn into node a.nnode of the first
            // mesh.
            t[static_cast<std::size_t>(a.nelem + e - 1 + ne * (k - 1))] = v ? v + a.nnode : 0;
        }
    }
    return t;
}

const Elem all_types[] = {Elem::Q4, Elem::Q8, Elem::Q9, Elem::T3, Elem::T6, Elem::Mixed};

std::vector<Mesh> shapes(Elem type) {
    return {xstest::rectangle(2.0, 1.0, 7, 3, type),
            xstest::rectangle(1.0, 1.0, 24, 24, type),  // a wide front
            xstest::circle(1.0, 4, type),
            xstest::tube(0.8, 1.0, 2, 24, type),
            xstest::channel(0.3, 0.1, 0.01, 2, 3.0, type),
            xstest::box(0.4, 0.2, 0.01, 2, 4.0, type),
            xstest::layered_strip(1.0, {0.1, 0.2, 0.1}, 9, {1, 2, 1}, type, -0.2)};
}

TEST(RenumberingReference, GeneratedMeshesOfEveryType) {
    for (Elem type : all_types) {
        int k = 0;
        for (const Mesh& m : shapes(type)) {
            SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(type) << ", shape " << k++
                                            << ", " << m.nnode << " nodes");
            expect_same_optimize(m.nnode, m.element);
            // Renumbered nodes, reordered elements, cycled corners.
            for (unsigned seed : {3u, 17u}) {
                const xstest::Shuffled s = xstest::shuffled(m, seed);
                expect_same_optimize(s.mesh.nnode, s.mesh.element);
            }
        }
    }
}

TEST(RenumberingReference, ThinWalledBoxAtBenchmarkScale) {
    // 3,000 nodes of nine-node cells, 2 through the wall.
    const Mesh m = xstest::box(0.2, 0.1, 0.002, 2, 2.0, Elem::Q9);
    expect_same_optimize(m.nnode, m.element);
}

TEST(RenumberingReference, DisconnectedMeshes) {
    for (Elem type : all_types) {
        SCOPED_TRACE(static_cast<int>(type));
        const Mesh a = xstest::rectangle(1.0, 1.0, 3, 2, type);
        const Mesh b = xstest::tube(0.5, 0.6, 1, 8, type);
        expect_same_optimize(a.nnode + b.nnode, side_by_side(a, b));
        // A node of no element.
        expect_same_optimize(a.nnode + 1, a.element);
    }
}

// Random tables: few nodes, slots left empty or repeating a node, pairs met
// again in later rows; connected or not.
TEST(RenumberingReference, RandomElementTables) {
    // The raw values of mt19937 are fixed by the standard and are used here without library
    // distributions, so the bounds on connected below meet the same 400 tables on each platform.
    std::mt19937 rng(20240611);
    int connected = 0;
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        const int nnode = 1 + static_cast<int>(rng() % 60);
        const int nrow = 1 + static_cast<int>(rng() % 50);
        const int empty_in_8 = static_cast<int>(rng() % 6);
        std::vector<int> t(static_cast<std::size_t>(nrow) * 9, 0);
        for (int r = 0; r < nrow; ++r) {
            // Nodes near each other mostly, so that many tables connect.
            const int centre = 1 + static_cast<int>(rng() % static_cast<unsigned>(nnode));
            for (int k = 0; k < 9; ++k) {
                if (static_cast<int>(rng() % 8) < empty_in_8) continue;
                // Up to 4 on either side of the centre, then clamped, which makes nodes repeat at
                // the ends: with centre 2, four of the nine draws give node 1.
                const int v = centre + static_cast<int>(rng() % 9) - 4;
                t[static_cast<std::size_t>(r + nrow * k)] = std::clamp(v, 1, nnode);
            }
        }
        const plain::Result want = plain::optimize(nnode, t);
        // With at most 60 nodes the limit of 81 neighbours is out of reach, so a message here can
        // mean nothing but a disconnected mesh.
        if (want.msg.empty()) ++connected;
        expect_same_optimize(nnode, t);
    }
    // Both outcomes must have been met often.
    EXPECT_GT(connected, 100);
    EXPECT_LT(connected, 300);
}

TEST(RenumberingReference, AtTheNeighbourLimit) {
    // Hubs with k other nodes around them, spread over rows of random length
    // and slot order, among a chain that keeps the mesh connected.
    std::mt19937 rng(7);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        const int nhub = 1 + static_cast<int>(rng() % 2);
        std::vector<std::vector<int>> rows;
        int next = nhub + 1;
        for (int h = 1; h <= nhub; ++h) {
            // A single hub ends with k neighbours, as the chain link 1-2 is already among them.
            // With two hubs the chain adds one to hub 1 and two to hub 2, so k = 80 gives 81, just
            // accepted, and 82, refused.
            const int k = 78 + static_cast<int>(rng() % 6);  // 78 .. 83 neighbours
            for (int placed = 0; placed < k;) {
                std::vector<int> row{h};
                const int more = std::min(k - placed, 1 + static_cast<int>(rng() % 8));
                for (int j = 0; j < more; ++j) row.push_back(next + placed + j);
                placed += more;
                std::shuffle(row.begin(), row.end(), rng);
                row.resize(9, 0);
                rows.push_back(row);
            }
            next += k;
        }
        const int nnode = next - 1;
        for (int v = 1; v < nnode; ++v) rows.push_back({v, v + 1, 0, 0, 0, 0, 0, 0, 0});
        // Repeats a link the chain already has; it must not be counted twice against the limit.
        if (nhub == 2 && rng() % 2) rows.push_back({1, 2, 0, 0, 0, 0, 0, 0, 0});
        std::shuffle(rows.begin(), rows.end(), rng);
        std::vector<int> t(rows.size() * 9, 0);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t j = 0; j < 9; ++j) t[r + rows.size() * j] = rows[r][j];
        expect_same_optimize(nnode, t);
    }
}

// Random packed graphs given to label_ directly, with lists in random order,
// repeated entries and nodes listed as their own neighbours.
plain::Graph random_graph(std::mt19937& rng, int n, int extra, bool loops) {
    std::vector<std::vector<int>> l(static_cast<std::size_t>(n));
    const auto link = [&](int a, int b) {
        l[a - 1].push_back(b);
        if (a != b) l[b - 1].push_back(a);
    };
    // Linking each node to an earlier one makes a tree, so the graph is connected whatever is
    // added later.
    for (int v = 2; v <= n; ++v) link(v, 1 + static_cast<int>(rng() % static_cast<unsigned>(v - 1)));
    for (int e = 0; e < extra; ++e) {
        const int a = 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
        // Without loops b is the next node, with n wrapping to 1, and so differs from a. For n = 1
        // there is no other node and the link becomes a loop.
        const int b = loops || n == 1 ? 1 + static_cast<int>(rng() % static_cast<unsigned>(n))
                                      : a % n + 1;
        link(a, b);
    }
    plain::Graph g;
    g.n = n;
    g.xadj.push_back(1);
    for (auto& nb : l) {
        std::shuffle(nb.begin(), nb.end(), rng);
        g.adj.insert(g.adj.end(), nb.begin(), nb.end());
        g.xadj.push_back(static_cast<int>(g.adj.size()) + 1);
    }
    return g;
}

TEST(RenumberingReference, RandomGraphs) {
    std::mt19937 rng(99);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const int n = 1 + static_cast<int>(rng() % (trial < 250 ? 80 : 2000));
        const int extra = static_cast<int>(rng() % static_cast<unsigned>(3 * n + 1));
        const plain::Graph g = random_graph(rng, n, extra, trial % 3 == 0);
        const plain::Result want = plain::label(g), got = library_label(g);
        // random_graph builds connected graphs, so any message is an error.
        ASSERT_EQ(got.msg, "");
        EXPECT_EQ(got.profile, want.profile);
        EXPECT_TRUE(got.new_num == want.new_num) << "the numberings differ";
    }
}

TEST(RenumberingReference, StandAloneSteps) {
    // Components of random graphs with some nodes shut out by the mask, a
    // numbering that continues an earlier one, and the level structures.
    std::mt19937 rng(5);
    for (int trial = 0; trial < 150; ++trial) {
        SCOPED_TRACE(trial);
        const int n = 2 + static_cast<int>(rng() % 300);
        const plain::Graph g = random_graph(rng, n, static_cast<int>(rng() % static_cast<unsigned>(2 * n)),
                                            false);
        const int len = static_cast<int>(g.adj.size());
        std::vector<int> mask0(static_cast<std::size_t>(n), 0);
        for (int& m : mask0)
            if (rng() % 6 == 0) m = 3;
        int start0 = 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
        mask0[start0 - 1] = 0;

        std::vector<int> mask = mask0, ls(static_cast<std::size_t>(n), 0);
        std::vector<int> want_mask = mask0, want_ls(static_cast<std::size_t>(n), 0);
        int start = start0, size = -1, want_start = start0, want_size = -1;
        // The mask and listing written here go straight into number_ below, hence the fatal
        // assertions in between: a wrong size or start would make the later comparison
        // meaningless.
        diamtr_(&n, &len, g.adj.data(), g.xadj.data(), mask.data(), ls.data(), &start, &size);
        plain::diamtr(g, want_mask, want_ls, want_start, want_size);
        ASSERT_EQ(start, want_start);
        ASSERT_EQ(size, want_size);
        ASSERT_EQ(mask, want_mask);
        ASSERT_EQ(std::vector<int>(ls.begin(), ls.begin() + size),
                  std::vector<int>(want_ls.begin(), want_ls.begin() + size));

        // A nonzero start checks that numbering goes on from 18 instead of restarting at 1.
        int last = 17, want_last = 17;
        number_(&n, &size, &start, &last, &len, g.adj.data(), g.xadj.data(), mask.data(), ls.data());
        plain::number(g, want_size, want_start, want_last, want_mask, want_ls);
        EXPECT_EQ(last, want_last);
        EXPECT_EQ(mask, want_mask);

        // Level structures, whole or abandoned, from a random root.
        const int root = 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
        // From 1, which abandons at the root, to n + 1, which cannot be reached.
        int limit = 1 + static_cast<int>(rng() % static_cast<unsigned>(n + 1));
        std::vector<int> m1 = mask0, m2 = mask0, l1(static_cast<std::size_t>(n), 0), l2 = l1,
                         x1(static_cast<std::size_t>(n) + 1, 0), x2 = x1;
        m1[root - 1] = m2[root - 1] = 0;
        int d1 = 0, w1 = 0, d2 = 0, w2 = 0;
        rootls_(&n, &root, &limit, &len, g.adj.data(), g.xadj.data(), m1.data(), l1.data(), x1.data(),
                &d1, &w1);
        plain::rootls(g, root, limit, m2, l2, x2, d2, w2);
        EXPECT_EQ(d1, d2);
        EXPECT_EQ(w1, w2);
        EXPECT_EQ(m1, m2);
        EXPECT_EQ(l1, l2);
        // The arrays are compared in full, so an abandoned structure must also leave the same
        // entries unwritten.
        EXPECT_EQ(x1, x2);
    }
}

}  // namespace
