// Sloan's profile reduction on a packed node graph. Arrays are 1-based in the
// algorithm; here a[i - 1] stands for a(i).
#include <climits>
#include <cstdint>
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
// as one level is too wide. Leaves mask as it found it.
void level_structure(int root, int width_limit, const int* adj, const int* xadj, int* mask,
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

// Pseudo-diameter of the component of start_node, with caller-owned work
// storage: xls (nnode + 1) and last_level (nnode).
void pseudo_diameter(int nnode, const int* adj, const int* xadj, int* mask, int* ls,
                     int& start_node, int& component_size, int* xls, int* last_level) {
    int depth = 0, width = 0;
    level_structure(start_node, nnode + 1, adj, xadj, mask, ls, xls, depth, width);
    int best_depth = depth;
    component_size = xls[depth] - 1;
    const auto by_degree = [xadj](int v) { return degree(xadj, v); };

    int end_node = 0;
    bool last_is_end = false;
    bool deeper = true;
    while (deeper) {
        deeper = false;
        // Candidates for the end node: one node of each degree of the last level.
        int nlast = 0;
        for (int pos = xls[depth - 1]; pos < xls[depth]; ++pos) last_level[nlast++] = ls[pos - 1];
        insertion_sort(nlast, last_level, by_degree);
        int nkept = 0;
        for (int i = 1; i <= nlast; ++i) {
            const int v = last_level[i - 1];
            if (nkept == 0 || degree(xadj, v) != degree(xadj, last_level[nkept - 1]))
                last_level[nkept++] = v;
        }

        int width_limit = component_size + 1;
        end_node = 0;
        last_is_end = false;
        for (int i = 1; i <= nkept; ++i) {
            const int v = last_level[i - 1];
            level_structure(v, width_limit, adj, xadj, mask, ls, xls, depth, width);
            last_is_end = false;
            if (width >= width_limit) continue;
            if (depth > best_depth) {
                start_node = v;
                best_depth = depth;
                deeper = true;
                break;
            }
            end_node = v;
            width_limit = width;
            last_is_end = true;
        }
    }
    if (!last_is_end)
        level_structure(end_node, component_size + 1, adj, xadj, mask, ls, xls, depth, width);
    for (int k = 1; k <= depth; ++k)
        for (int pos = xls[k - 1]; pos < xls[k]; ++pos) mask[ls[pos - 1] - 1] = k - 1;
}

// Numbers one component from start_node; status holds the distances from the
// end node on entry, queue the component's nodes; priority has nnode entries.
void number_component(int component_size, int start_node, int& last_number, const int* adj,
                      const int* xadj, int* status, int* queue, int* priority) {
    for (int i = 1; i <= component_size; ++i) {
        const int v = queue[i - 1];
        priority[v - 1] = w_dist * status[v - 1] - w_degree * (degree(xadj, v) + 1);
        status[v - 1] = inactive;
    }
    int nq = 1;
    queue[0] = start_node;
    status[start_node - 1] = preactive;

    while (nq > 0) {
        int at = 1;
        int best = priority[queue[0] - 1];
        for (int i = 2; i <= nq; ++i) {
            const int p = priority[queue[i - 1] - 1];
            if (p > best) {
                best = p;
                at = i;
            }
        }
        const int next = queue[at - 1];
        queue[at - 1] = queue[nq - 1];
        --nq;

        if (status[next - 1] == preactive) {
            for (int k = xadj[next - 1]; k < xadj[next]; ++k) {
                const int w = adj[k - 1];
                priority[w - 1] += w_degree;
                if (status[w - 1] == inactive) {
                    queue[nq++] = w;
                    status[w - 1] = preactive;
                }
            }
        }
        status[next - 1] = ++last_number;

        for (int k = xadj[next - 1]; k < xadj[next]; ++k) {
            const int w = adj[k - 1];
            if (status[w - 1] != preactive) continue;
            priority[w - 1] += w_degree;
            status[w - 1] = active;
            for (int m = xadj[w - 1]; m < xadj[w]; ++m) {
                const int x = adj[m - 1];
                priority[x - 1] += w_degree;
                if (status[x - 1] == inactive) {
                    queue[nq++] = x;
                    status[x - 1] = preactive;
                }
            }
        }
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

    xs::Alloc<int, 1> candidates, ls, mask, priority, xls, last_level;
    if (allocation_failed(candidates.allocate(nnode), "degree", errmsg)) return;
    if (allocation_failed(ls.allocate(nnode), "level_list", errmsg)) return;
    if (allocation_failed(mask.allocate(nnode), "mask", errmsg)) return;
    if (allocation_failed(priority.allocate(nnode), "priority", errmsg)) return;
    if (allocation_failed(xls.allocate(nnode + static_cast<xs::idx>(1)), "level_start", errmsg))
        return;
    if (allocation_failed(last_level.allocate(nnode), "last_level", errmsg)) return;

    int* cand = candidates.data();
    int min_degree = INT_MAX;
    for (int i = 1; i <= nnode; ++i) {
        cand[i - 1] = degree(xadj, i);
        if (cand[i - 1] < min_degree) min_degree = cand[i - 1];
    }
    int m = 0;
    for (int i = 1; i <= nnode; ++i)
        if (cand[i - 1] == min_degree) cand[m++] = i;

    // All candidates up to 19, else every step-th one (10 to 15 trials).
    const int step = m <= 19 ? 1 : m / 10;
    std::int64_t best = INT64_MAX;
    for (int pos = 1; pos <= m; pos += step) {
        mask.fill(0);
        int start = cand[pos - 1];
        int component_size = 0;
        pseudo_diameter(nnode, adj, xadj, mask.data(), ls.data(), start, component_size,
                        xls.data(), last_level.data());
        if (component_size < nnode) {
            errmsg.assign("There are unconnected nodes in the mesh");
            return;
        }
        int last_number = 0;
        number_component(component_size, start, last_number, adj, xadj, mask.data(), ls.data(),
                         priority.data());
        // Equal profiles keep the earlier trial.
        const std::int64_t p = profile_of(nnode, mask.data(), adj, xadj);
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
    xs::Alloc<int, 1> xls, last_level;
    if (xls.allocate(*nnode + static_cast<xs::idx>(1)) != 0) return;
    if (last_level.allocate(*nnode) != 0) return;
    pseudo_diameter(*nnode, adjacency, adjacency_start, mask, level_list, *start_node,
                    *component_size, xls.data(), last_level.data());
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
    xs::Alloc<int, 1> priority;
    if (priority.allocate(*nnode) != 0) return;
    number_component(*component_size, *start_node, *last_number, adjacency, adjacency_start,
                     node_status, queue, priority.data());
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
