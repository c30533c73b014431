// Skyline profile of the global matrix, element dof lists and the scatter of
// element arrays. Positions are 64-bit throughout.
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

void assembleskynormal(Vec<double> e, Mat<const double> en, Vec<const int> g, int ndof_elem,
                       Vec<const std::int64_t> diagonal) {
    double* pe = e.data();
    const std::int64_t* pd = diagonal.data();
    const xs::idx sd = diagonal.stride(1);
    const xs::idx s1 = en.stride(1);
    const xs::idx s2 = en.stride(2);
    for (int c = 1; c <= ndof_elem; ++c) {
        const std::int64_t gc = g(c);
        const double* col = en.data() + (c - 1) * s2;
        for (int r = 1; r <= c; ++r) {
            const std::int64_t gr = g(r);
            const std::int64_t lo = gr < gc ? gr : gc;
            const std::int64_t hi = gr < gc ? gc : gr;
            // Both triangles of a repeated dof (a collapsed element) meet on one diagonal term.
            const double v = (r != c && gr == gc) ? 2.0 * col[(r - 1) * s1] : col[(r - 1) * s1];
            XS_BOUNDS(lo >= 1 && hi <= diagonal.extent(1));
            const std::int64_t pos = pd[(hi - 1) * sd] - (hi - lo);
            XS_BOUNDS(pos >= 1 && pos <= e.extent(1));
            pe[(pos - 1) * e.stride(1)] += v;
        }
    }
}

void assemblevecdir(Vec<double> global_vector, Vec<const double> element_vector, Vec<const int> g) {
    const xs::idx n = element_vector.extent(1);
    for (xs::idx i = 1; i <= n; ++i) global_vector(g(i)) += element_vector(i);
}

void assembledir(Mat<double> global_block, Mat<const double> elem_block, Vec<const int> g) {
    const xs::idx nrow = elem_block.extent(1);
    const xs::idx ncol = global_block.extent(2);
    for (xs::idx c = 1; c <= ncol; ++c)
        for (xs::idx i = 1; i <= nrow; ++i) global_block(g(i), c) += elem_block(i, c);
}

}  // namespace finiteelement
