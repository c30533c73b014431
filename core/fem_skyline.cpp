// Skyline profile of the global matrix, element dof lists and the scatter of
// element arrays. Positions are 64-bit throughout.
#include <algorithm>
#include <cstdint>

#include "array.hpp"
#include "fem.hpp"

namespace finiteelement {

void skylinediagonal(int nelem, Mat<const int> element, Mat<const int> constr, int ndof_node,
                     int ndof_max, int nsize, Vec<int> skyline, Vec<std::int64_t> diagonal) {
    if (nsize <= 0) return;
    for (int j = 1; j <= nsize; ++j) skyline(j) = nsize;

    // Two passes over the element's slots stand in for a stored dof list.
    if (ndof_node > 0) {
        xs::idx nslot = ndof_max / ndof_node;
        if (nslot > element.extent(2)) nslot = element.extent(2);
        for (int r = 1; r <= nelem; ++r) {
            int top = 0;
            for (xs::idx k = 1; k <= nslot; ++k) {
                const int nd = element(r, k);
                if (nd == 0) continue;
                for (int c = 1; c <= ndof_node; ++c) {
                    const int u = constr(nd, c);
                    if (u > 0 && (top == 0 || u < top)) top = u;
                }
            }
            if (top == 0) continue;
            for (xs::idx k = 1; k <= nslot; ++k) {
                const int nd = element(r, k);
                if (nd == 0) continue;
                for (int c = 1; c <= ndof_node; ++c) {
                    const int u = constr(nd, c);
                    if (u > 0 && top < skyline(u)) skyline(u) = top;
                }
            }
        }
    }

    diagonal(1) = 1;
    for (int j = 2; j <= nsize; ++j)
        diagonal(j) = static_cast<std::int64_t>(j) + diagonal(j - 1) - skyline(j) + 1;
}

void elmdof(Vec<int> g, Mat<const int> constr, Vec<const int> node, int ndof_node, int nslot,
            int& ndof_elem) {
    g.fill(0);
    ndof_elem = 0;
    for (int k = 1; k <= nslot; ++k) {
        const int nd = node(k);
        if (nd == 0) continue;
        for (int c = 1; c <= ndof_node; ++c) g(ndof_elem + c) = constr(nd, c);
        ndof_elem += ndof_node;
    }
}

namespace {

// Puts (key, at) among the first n entries of keys and ats, which stay in
// ascending order of key, equal keys in the order they came.
inline void insert_sorted(std::int64_t key, int at, int n, std::int64_t* keys, int* ats) {
    int k = n;
    for (; k > 0 && keys[k - 1] > key; --k) {
        keys[k] = keys[k - 1];
        ats[k] = ats[k - 1];
    }
    keys[k] = key;
    ats[k] = at;
}

// The usual element: whole nodes, each of three consecutive global dofs, no
// node twice. Its terms then go in 3 x 3 node blocks, the position of a
// column found once for three rows. Each term still lands once on its own
// skyline entry and reads the upper triangle of en, as term by term. False,
// with nothing added, for any other element.
bool add_node_blocks(double* pe, xs::idx se, const std::int64_t* pd, xs::idx sd, const double* pen,
                     xs::idx s1, xs::idx s2, Vec<const int> g, int n) {
    constexpr int max_nodes = 9;
    if (n <= 0 || n % 3 != 0 || n / 3 > max_nodes || se != 1 || sd != 1) return false;
    const int nn = n / 3;
    int local[max_nodes];
    std::int64_t base[max_nodes];
    for (int m = 0; m < nn; ++m) {
        const std::int64_t b = g(3 * m + 1);
        if (g(3 * m + 2) != b + 1 || g(3 * m + 3) != b + 2) return false;
        insert_sorted(b, m, m, base, local);
    }
    for (int k = 1; k < nn; ++k)
        if (base[k] < base[k - 1] + 3) return false;
    for (int cb = 0; cb < nn; ++cb) {
        const int b = local[cb];
        for (int j = 0; j < 3; ++j) {
            const std::int64_t hi = base[cb] + j;
            XS_BOUNDS(hi >= 1);
            // Row lo of column hi is at column[lo].
            double* column = pe + (pd[hi - 1] - hi - 1);
            const xs::idx c = 3 * b + j;
            for (int rb = 0; rb < cb; ++rb) {
                const int a = local[rb];
                double* to = column + base[rb];
                for (int i = 0; i < 3; ++i) {
                    const xs::idx r = 3 * a + i;
                    to[i] += a < b ? pen[r * s1 + c * s2] : pen[c * s1 + r * s2];
                }
            }
            double* to = column + base[cb];
            for (int i = 0; i <= j; ++i) to[i] += pen[(3 * b + i) * s1 + c * s2];
        }
    }
    return true;
}

}  // namespace

void assembleskynormal(Vec<double> e, Mat<const double> en, Vec<const int> g, int ndof_elem,
                       Vec<const std::int64_t> diagonal) {
    double* pe = e.data();
    const std::int64_t* pd = diagonal.data();
    const xs::idx sd = diagonal.stride(1), se = e.stride(1);
    const xs::idx s1 = en.stride(1);
    const xs::idx s2 = en.stride(2);
    const double* pen = en.data();
    // The element's dofs in ascending global order, so that each global
    // column is filled upwards from its lowest row and the skyline is
    // walked forwards. Each pair of element dofs is still visited once and
    // reads the upper triangle of en.
    constexpr int max_sorted = 64;
    int ord[max_sorted];
    std::int64_t gs[max_sorted];
    const int n = ndof_elem;
    if (n > max_sorted) {
        for (int c = 1; c <= n; ++c) {
            const std::int64_t gc = g(c);
            for (int r = 1; r <= c; ++r) {
                const std::int64_t gr = g(r);
                const std::int64_t lo = gr < gc ? gr : gc, hi = gr < gc ? gc : gr;
                const double x = pen[(r - 1) * s1 + (c - 1) * s2];
                const double v = (r != c && gr == gc) ? 2.0 * x : x;
                XS_BOUNDS(lo >= 1 && hi <= diagonal.extent(1));
                const std::int64_t pos = pd[(hi - 1) * sd] - (hi - lo);
                XS_BOUNDS(pos >= 1 && pos <= e.extent(1));
                pe[(pos - 1) * se] += v;
            }
        }
        return;
    }
    if (add_node_blocks(pe, se, pd, sd, pen, s1, s2, g, n)) return;
    for (int k = 0; k < n; ++k) insert_sorted(g(k + 1), k, k, gs, ord);
    for (int cc = 0; cc < n; ++cc) {
        const int c = ord[cc];
        const std::int64_t hi = gs[cc];
        XS_BOUNDS(hi >= 1 && hi <= diagonal.extent(1));
        // Row lo of global column hi sits at pd(hi) - (hi - lo).
        const std::int64_t top = pd[(hi - 1) * sd] - hi - 1;
        for (int rr = 0; rr <= cc; ++rr) {
            const int r = ord[rr];
            const std::int64_t lo = gs[rr];
            const int er = r < c ? r : c, ec = r < c ? c : r;  // upper triangle of en
            const double x = pen[er * s1 + ec * s2];
            // Both triangles of a repeated dof (a collapsed element) meet on one diagonal term.
            const double v = (r != c && lo == hi) ? 2.0 * x : x;
            XS_BOUNDS(lo >= 1 && top + lo >= 0 && top + lo < e.extent(1));
            pe[(top + lo) * se] += v;
        }
    }
}

void prefetchskyline(Vec<const double> e, Vec<const int> g, int ndof_elem,
                     Vec<const std::int64_t> diagonal) {
    if (ndof_elem <= 0 || e.stride(1) != 1 || diagonal.stride(1) != 1) return;
    const int n = ndof_elem;
    const std::int64_t ncol = diagonal.extent(1);
    std::int64_t lowest = g(1);
    for (int k = 2; k <= n; ++k) lowest = g(k) < lowest ? g(k) : lowest;
    if (lowest < 1) return;
    const double* pe = e.data();
    const std::int64_t* pd = diagonal.data();
    constexpr std::int64_t per_line = 64 / sizeof(double);
    for (int k = 1; k <= n; ++k) {
        const std::int64_t hi = g(k);
        if (hi > ncol) continue;
        // Rows lowest ... hi of column hi, the diagonal at pd(hi), never
        // before the array's start.
        const std::int64_t last = pd[hi - 1] - 1, first = std::max<std::int64_t>(0, last - (hi - lowest));
        for (std::int64_t p = first; p <= last; p += per_line) __builtin_prefetch(pe + p, 1);
        __builtin_prefetch(pe + last, 1);
    }
}

void assemblevecdir(Vec<double> global_vector, Vec<const double> element_vector, Vec<const int> g) {
    const xs::idx n = element_vector.extent(1);
    for (xs::idx i = 1; i <= n; ++i) global_vector(g(i)) += element_vector(i);
}

void assembledir(Mat<double> global_block, Mat<const double> elem_block, Vec<const int> g) {
    const xs::idx nrow = elem_block.extent(1);
    const xs::idx ncol = global_block.extent(2);
    if (nrow == 0 || ncol == 0) return;
    // The rows' offsets once, then each column through them.
    constexpr xs::idx max_rows = 64;
    if (nrow > max_rows) {
        for (xs::idx c = 1; c <= ncol; ++c)
            for (xs::idx i = 1; i <= nrow; ++i) global_block(g(i), c) += elem_block(i, c);
        return;
    }
    xs::idx at[max_rows];
    const xs::idx sg = global_block.stride(1), se = elem_block.stride(1);
    for (xs::idx i = 0; i < nrow; ++i) {
        XS_BOUNDS(g(i + 1) >= 1 && g(i + 1) <= global_block.extent(1));
        at[i] = (g(i + 1) - 1) * sg;
    }
    for (xs::idx c = 1; c <= ncol; ++c) {
        double* to = &global_block(1, c);
        const double* from = &elem_block(1, c);
        for (xs::idx i = 0; i < nrow; ++i) to[at[i]] += from[i * se];
    }
}

}  // namespace finiteelement
