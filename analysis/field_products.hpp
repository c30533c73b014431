// 4x4 products of nsize x 4 warping-shaped arrays, as the models form them.
#pragma once

#include "array.hpp"

namespace utility::fields {

using xs::idx;
using xs::Mat;
using M44 = xs::Fixed<double, 4, 4>;

// a^T b for an nsize x 4 array a and the nsize x 4 array whose entry (r, j)
// is b(r, j): sums of arrays enter without being formed.
template <class B>
M44 cross_with(Mat<const double> a, B b) {
    M44 p;
    const idx n = a.extent(1);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) {
            const double* x = a.col(i).data();
            double s = 0.0;
            for (idx r = 0; r < n; ++r) s += x[r] * b(r, j);
            p(i, j) = s;
        }
    return p;
}

// Entry (r, j), 0-based row, of a contiguous nsize x 4 array.
struct Col {
    const double* p;
    idx n;
    double operator()(idx r, int j) const { return p[r + (j - 1) * n]; }
};
inline Col col(Mat<const double> a) { return Col{a.data(), a.extent(1)}; }

template <class... C>
auto sum_of(C... c) {
    return [=](idx r, int j) { return (c(r, j) + ...); };
}

// a^T b for two nsize x 4 arrays.
inline M44 cross(Mat<const double> a, Mat<const double> b) { return cross_with(a, col(b)); }

// 0.5 (a + a^T)
inline M44 sym(const M44& a) {
    M44 s;
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) s(i, j) = 0.5 * (a(i, j) + a(j, i));
    return s;
}

}  // namespace utility::fields
