// Sloan's profile reduction on a packed node graph. Arrays are 1-based in the
// algorithm; here a[i - 1] stands for a(i).
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "GlobalDataFun.hpp"
#include "array.hpp"
#include "sloan.hpp"
#include "text.hpp"

namespace {

// Priority weights: distance from the end node, and current degree.
constexpr int w_dist = 1;
constexpr int w_degree = 2;

// Node status during numbering (a positive value is the new number).
constexpr int inactive = -2;
constexpr int preactive = -1;
constexpr int active = 0;

inline int degree(const int* xadj, int v) { return xadj[v] - xadj[v - 1]; }

// Stable insertion sort of list(1..n) by ascending key(list(i)).
template <class Key>
void insertion_sort(int n, int* list, Key key) {
    for (int i = 2; i <= n; ++i) {
        const int v = list[i - 1];
        const int k = key(v);
        int j = i - 1;
        while (j >= 1 && k < key(list[j - 1])) {
            list[j] = list[j - 1];
            --j;
        }
        list[j] = v;
    }
}

// Rooted level structure from root; abandoned (width >= width_limit) as soon
// as one level is too wide. Leaves mask as it found it. The mask is the
// caller's own or, inside the trials, a byte per node that stays in cache.
template <class Mark>
void level_structure(int root, int width_limit, const int* adj, const int* xadj, Mark* mask,
                     int* ls, int* xls, int& depth, int& width) {
    mask[root - 1] = 1;
    ls[0] = root;
    xls[0] = 1;
    depth = 1;
    width = 1;
    int lbegin = 1, lend = 1, listed = 1;
    for (;;) {
        for (int pos = lbegin; pos <= lend; ++pos) {
            const int v = ls[pos - 1];
            for (int k = xadj[v - 1]; k < xadj[v]; ++k) {
                const int w = adj[k - 1];
                if (mask[w - 1] == 0) {
                    mask[w - 1] = 1;
                    ls[listed++] = w;
                }
            }
        }
        const int lw = listed - lend;
        if (lw > width) width = lw;
        if (width >= width_limit) break;
        if (lw == 0) {
            xls[depth] = listed + 1;
            break;
        }
        ++depth;
        xls[depth - 1] = lend + 1;
        lbegin = lend + 1;
        lend = listed;
    }
    for (int pos = 1; pos <= listed; ++pos) mask[ls[pos - 1] - 1] = 0;
}

// Work storage of the pseudo-diameter: the byte marks of the level
// structures (only a node marked 0 can be listed), two level lists with their level starts (nnode and
// nnode + 1 each) so that the end node's structure is kept instead of being
// built again, and the last-level candidates (nnode).
struct DiameterWork {
    unsigned char* mark;
    int* ls[2];
    int* xls[2];
    int* last_level;
};

// Pseudo-diameter of the component of start_node. Writes the distances from
// the end node into mask for the component's nodes and returns which of the
// two level lists holds the end node's structure.
int pseudo_diameter(int nnode, const int* adj, const int* xadj, int* mask, const DiameterWork& w,
                    int& start_node, int& component_size) {
    int base = 0;  // the list holding the current start node's structure
    int depth = 0, width = 0;
    level_structure(start_node, nnode + 1, adj, xadj, w.mark, w.ls[base], w.xls[base], depth, width);
    int best_depth = depth;
    component_size = w.xls[base][depth] - 1;
    const auto by_degree = [xadj](int v) { return degree(xadj, v); };
    int* last_level = w.last_level;

    int end = -1, end_depth = 0;
    bool deeper = true;
    while (deeper) {
        deeper = false;
        // Candidates for the end node: one node of each degree of the last level.
        int nlast = 0;
        for (int pos = w.xls[base][depth - 1]; pos < w.xls[base][depth]; ++pos)
            last_level[nlast++] = w.ls[base][pos - 1];
        insertion_sort(nlast, last_level, by_degree);
        int nkept = 0;
        for (int i = 1; i <= nlast; ++i) {
            const int v = last_level[i - 1];
            if (nkept == 0 || degree(xadj, v) != degree(xadj, last_level[nkept - 1]))
                last_level[nkept++] = v;
        }

        int width_limit = component_size + 1;
        end = -1;
        for (int i = 1; i <= nkept; ++i) {
            const int v = last_level[i - 1];
            // Never over the end node's structure, nor over the start node's
            // while there is no end node yet.
            const int into = end >= 0 ? 1 - end : 1 - base;
            level_structure(v, width_limit, adj, xadj, w.mark, w.ls[into], w.xls[into], depth,
                            width);
            if (width >= width_limit) continue;
            if (depth > best_depth) {
                start_node = v;
                best_depth = depth;
                base = into;
                deeper = true;
                break;
            }
            end = into;
            end_depth = depth;
            width_limit = width;
        }
    }
    // Only a graph whose lists are not mutual leaves the first candidate
    // abandoned; the start node's own structure then stands in.
    if (end < 0) {
        end = base;
        end_depth = best_depth;
    }
    const int* ls = w.ls[end];
    const int* xls = w.xls[end];
    for (int k = 1; k <= end_depth; ++k)
        for (int pos = xls[k - 1]; pos < xls[k]; ++pos) mask[ls[pos - 1] - 1] = k - 1;
    return end;
}

// The numbering's queue. The queue array is kept exactly as the plain scan
// keeps it, for its order settles ties. Beside it lie each queued node's
// position (at, 1-based, 0 when not queued; nnode entries) and the
// priorities in queue order (nnode entries), so that a choice scans a
// contiguous array. Once the queue reaches `wide` entries the largest of each
// block of `block` positions is kept too (nnode / block + 1), so that a
// choice reads the block maxima and one block.
struct QueueWork {
    int* at;
    int* queued_priority;
    int* block_max;
};
constexpr unsigned block_bits = 4;
constexpr unsigned block = 1u << block_bits;
constexpr unsigned wide = 64;    // block maxima from this length on
constexpr unsigned narrow = 32;  // and none below this one

// First position of the largest of p[0..n), n > 0, eight at a time.
inline unsigned first_largest(const int* p, unsigned n) {
    using v4 = int __attribute__((vector_size(16)));
    const auto load = [p](unsigned i) {
        v4 v;
        std::memcpy(&v, p + i, sizeof v);
        return v;
    };
    unsigned i = 0;
    int m = INT_MIN;
    if (n >= 8) {
        v4 a = load(0), b = load(4);
        for (i = 8; i + 8 <= n; i += 8) {
            const v4 c = load(i), d = load(i + 4);
            a = c > a ? c : a;
            b = d > b ? d : b;
        }
        a = b > a ? b : a;
        m = a[0];
        for (int k = 1; k < 4; ++k) m = a[k] > m ? a[k] : m;
    }
    for (; i < n; ++i) m = p[i] > m ? p[i] : m;
    const v4 mv = {m, m, m, m};
    for (i = 0; i + 8 <= n; i += 8) {
        const v4 e = (load(i) == mv) | (load(i + 4) == mv);
        std::uint64_t lanes[2];
        std::memcpy(lanes, &e, sizeof lanes);
        if ((lanes[0] | lanes[1]) != 0) break;
    }
    while (p[i] != m) ++i;
    return i;
}

// Numbers one component from start_node; status holds the distances from the
// end node on entry, queue the component's nodes; priority has nnode
// entries. q.at is zero for every node on entry and is left so. Adds the
// numbered nodes' profile rows to profile, taking every positive status
// among a node's neighbours for an earlier number: right when the numbering
// starts from no numbers, as in the trials.
void number_component(int component_size, int start_node, int& last_number, const int* adj,
                      const int* xadj, int* status, int* queue, int* priority,
                      const QueueWork& q, std::int64_t& profile) {
    for (int i = 1; i <= component_size; ++i) {
        const int v = queue[i - 1];
        priority[v - 1] = w_dist * status[v - 1] - w_degree * (degree(xadj, v) + 1);
        status[v - 1] = inactive;
    }
    int* at = q.at;
    int* qp = q.queued_priority;
    int* bmax = q.block_max;
    unsigned nq = 0;
    bool blocked = false;

    const auto refresh = [&](unsigned j) {
        const unsigned lo = j << block_bits;
        if (lo >= nq) return;
        const unsigned hi = nq < lo + block ? nq : lo + block;
        int m = qp[lo];
        for (unsigned i = lo + 1; i < hi; ++i)
            if (qp[i] > m) m = qp[i];
        bmax[j] = m;
    };
    const auto append = [&](int v) {
        const int p = priority[v - 1];
        qp[nq] = p;
        if (blocked) {
            const unsigned j = nq >> block_bits;
            if ((nq & (block - 1)) == 0 || p > bmax[j]) bmax[j] = p;
        }
        at[v - 1] = static_cast<int>(nq) + 1;
        queue[nq++] = v;
    };
    const auto raise = [&](int v) {
        const int p = priority[v - 1] += w_degree;
        const unsigned pos = static_cast<unsigned>(at[v - 1]);
        if (pos == 0) return;
        qp[pos - 1] = p;
        if (!blocked) return;
        int& m = bmax[(pos - 1) >> block_bits];
        if (p > m) m = p;
    };

    // Raised, and queued as preactive when it was inactive.
    const auto reach = [&](int v) {
        raise(v);
        if (status[v - 1] == inactive) {
            append(v);
            status[v - 1] = preactive;
        }
    };

    append(start_node);
    status[start_node - 1] = preactive;

    while (nq > 0) {
        if (!blocked && nq >= wide) {
            for (unsigned j = 0; j <= (nq - 1) >> block_bits; ++j) refresh(j);
            blocked = true;
        } else if (blocked && nq < narrow) {
            blocked = false;
        }
        // The highest priority, nearest the queue's front.
        unsigned hole = 0;
        if (blocked) {
            const unsigned nblock = ((nq - 1) >> block_bits) + 1;
            unsigned bj = 0;
            for (unsigned j = 1; j < nblock; ++j)
                if (bmax[j] > bmax[bj]) bj = j;
            hole = bj << block_bits;
            while (qp[hole] != bmax[bj]) ++hole;
        } else {
            hole = first_largest(qp, nq);
        }
        const int chosen = queue[hole];
        const int moved = queue[--nq];
        queue[hole] = moved;
        qp[hole] = qp[nq];
        at[moved - 1] = static_cast<int>(hole) + 1;
        at[chosen - 1] = 0;
        if (blocked) {
            refresh(hole >> block_bits);
            if ((nq >> block_bits) != (hole >> block_bits)) refresh(nq >> block_bits);
        }

        if (status[chosen - 1] == preactive)
            for (int k = xadj[chosen - 1]; k < xadj[chosen]; ++k) reach(adj[k - 1]);
        status[chosen - 1] = ++last_number;

        // The neighbours numbered before hold the lowest number of chosen's
        // profile row.
        int lowest = last_number;
        for (int k = xadj[chosen - 1]; k < xadj[chosen]; ++k) {
            const int w = adj[k - 1];
            const int s = status[w - 1];
            // 0 < s < lowest in one comparison.
            if (static_cast<unsigned>(s - 1) < static_cast<unsigned>(lowest - 1)) lowest = s;
            if (s != preactive) continue;
            raise(w);
            status[w - 1] = active;
            for (int m = xadj[w - 1]; m < xadj[w]; ++m) reach(adj[m - 1]);
        }
        profile += last_number - lowest;
    }
}

// Summed in 64 bits: a poor numbering of a large mesh passes 2^31.
std::int64_t profile_of(int nnode, const int* numbering, const int* adj, const int* xadj) {
    std::int64_t sum = 0;
    for (int i = 1; i <= nnode; ++i) {
        int lowest = numbering[i - 1];
        for (int k = xadj[i - 1]; k < xadj[i]; ++k) {
            const int w = numbering[adj[k - 1] - 1];
            if (w < lowest) lowest = w;
        }
        sum += numbering[i - 1] - lowest;
    }
    return sum;
}

int saturate(std::int64_t v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

bool allocation_failed(int status, std::string_view name, xs::Text errmsg) {
    globaldatafun::allo_stat = status;
    if (status == 0) return false;
    globaldatafun::memoryerror(name, errmsg);
    return true;
}

}  // namespace

extern "C" {

void label_(const int* nnode_p, const int* adjacency_length, const int* adjacency,
            const int* adjacency_start, int* new_num, int* profile, char* errmsg_p,
            std::int64_t errmsg_len) {
    (void)adjacency_length;
    const int nnode = *nnode_p;
    const int* adj = adjacency;
    const int* xadj = adjacency_start;
    xs::Text errmsg(errmsg_p, errmsg_len);

    *profile = INT_MAX;
    if (nnode <= 0) return;

    const xs::idx n = nnode;
    xs::Alloc<int, 1> candidates, ls, ls_end, mask, priority, at, qp, bmax, xls, xls_end, last_level;
    xs::Alloc<unsigned char, 1> mark;
    if (allocation_failed(candidates.allocate(n), "degree", errmsg)) return;
    if (allocation_failed(ls.allocate(n), "level_list", errmsg)) return;
    if (allocation_failed(ls_end.allocate(n), "level_list", errmsg)) return;
    if (allocation_failed(mask.allocate(n), "mask", errmsg)) return;
    if (allocation_failed(mark.allocate(n), "mask", errmsg)) return;
    if (allocation_failed(priority.allocate(n), "priority", errmsg)) return;
    if (allocation_failed(at.allocate(n), "priority", errmsg)) return;
    if (allocation_failed(qp.allocate(n), "priority", errmsg)) return;
    if (allocation_failed(bmax.allocate(n / block + 1), "priority", errmsg)) return;
    if (allocation_failed(xls.allocate(n + 1), "level_start", errmsg)) return;
    if (allocation_failed(xls_end.allocate(n + 1), "level_start", errmsg)) return;
    if (allocation_failed(last_level.allocate(n), "last_level", errmsg)) return;

    int* cand = candidates.data();
    int min_degree = INT_MAX;
    for (int i = 1; i <= nnode; ++i) {
        cand[i - 1] = degree(xadj, i);
        if (cand[i - 1] < min_degree) min_degree = cand[i - 1];
    }
    int m = 0;
    for (int i = 1; i <= nnode; ++i)
        if (cand[i - 1] == min_degree) cand[m++] = i;

    mark.fill(0);
    at.fill(0);
    const DiameterWork dw{mark.data(), {ls.data(), ls_end.data()}, {xls.data(), xls_end.data()},
                          last_level.data()};
    const QueueWork qw{at.data(), qp.data(), bmax.data()};

    // All candidates up to 19, else every step-th one (10 to 15 trials).
    // A trial that meets the start and end nodes of an earlier one repeats
    // its numbering, and an equal profile keeps the earlier trial anyway.
    constexpr int most_trials = 19;
    int tried_start[most_trials], tried_end[most_trials], ntried = 0;
    const int step = m <= 19 ? 1 : m / 10;
    std::int64_t best = INT64_MAX;
    for (int pos = 1; pos <= m; pos += step) {
        mask.fill(0);
        int start = cand[pos - 1];
        int component_size = 0;
        const int end = pseudo_diameter(nnode, adj, xadj, mask.data(), dw, start, component_size);
        if (component_size < nnode) {
            errmsg.assign("There are unconnected nodes in the mesh");
            return;
        }
        int* queue = dw.ls[end];
        bool repeated = false;
        for (int t = 0; t < ntried; ++t)
            if (tried_start[t] == start && tried_end[t] == queue[0]) repeated = true;
        if (repeated) continue;
        tried_start[ntried] = start;
        tried_end[ntried++] = queue[0];

        int last_number = 0;
        std::int64_t p = 0;
        number_component(component_size, start, last_number, adj, xadj, mask.data(), queue,
                         priority.data(), qw, p);
        // Equal profiles keep the earlier trial.
        if (p < best) {
            best = p;
            for (int i = 1; i <= nnode; ++i) new_num[i - 1] = mask(i);
        }
    }
    *profile = saturate(best);
}

void diamtr_(const int* nnode, const int* adjacency_length, const int* adjacency,
             const int* adjacency_start, int* mask, int* level_list, int* start_node,
             int* component_size) {
    (void)adjacency_length;
    if (*nnode <= 0) return;
    const xs::idx n = *nnode;
    xs::Alloc<int, 1> xls, xls_end, ls_end, last_level;
    xs::Alloc<unsigned char, 1> mark;
    if (xls.allocate(n + 1) != 0) return;
    if (last_level.allocate(n) != 0) return;
    if (xls_end.allocate(n + 1) != 0) return;
    if (ls_end.allocate(n) != 0) return;
    if (mark.allocate(n) != 0) return;
    for (xs::idx i = 0; i < n; ++i) mark.data()[i] = mask[i] != 0;
    const DiameterWork dw{mark.data(), {level_list, ls_end.data()}, {xls.data(), xls_end.data()},
                          last_level.data()};
    if (pseudo_diameter(*nnode, adjacency, adjacency_start, mask, dw, *start_node,
                        *component_size) == 1)
        for (int i = 0; i < *component_size; ++i) level_list[i] = ls_end.data()[i];
}

void rootls_(const int* nnode, const int* root, const int* width_limit, const int* adjacency_length,
             const int* adjacency, const int* adjacency_start, int* mask, int* level_list,
             int* level_start, int* depth, int* width) {
    (void)nnode;
    (void)adjacency_length;
    level_structure(*root, *width_limit, adjacency, adjacency_start, mask, level_list, level_start,
                    *depth, *width);
}

void number_(const int* nnode, const int* component_size, const int* start_node, int* last_number,
             const int* adjacency_length, const int* adjacency, const int* adjacency_start,
             int* node_status, int* queue) {
    (void)adjacency_length;
    if (*nnode <= 0 || *component_size <= 0) return;
    const xs::idx n = *nnode;
    xs::Alloc<int, 1> priority, at, qp, bmax;
    if (priority.allocate(n) != 0) return;
    if (at.allocate(n) != 0 || qp.allocate(n) != 0 || bmax.allocate(n / block + 1) != 0) return;
    at.fill(0);
    priority.fill(0);  // a node queued from outside the given component
    std::int64_t profile = 0;
    number_component(*component_size, *start_node, *last_number, adjacency, adjacency_start,
                     node_status, queue, priority.data(), {at.data(), qp.data(), bmax.data()},
                     profile);
}

void profil_(const int* nnode, const int* numbering, const int* adjacency_length,
             const int* adjacency, const int* adjacency_start, int* profile) {
    (void)adjacency_length;
    *profile = saturate(profile_of(*nnode, numbering, adjacency, adjacency_start));
}

void isorti_(const int* list_length, int* node_list, const int* key_length, const int* key) {
    (void)key_length;
    insertion_sort(*list_length, node_list, [key](int v) { return key[v - 1]; });
}

}  // extern "C"
