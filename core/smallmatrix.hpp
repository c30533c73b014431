// Arithmetic on small fixed-size real matrices: products, sums, differences,
// negation, scaling and transposes of xs::Fixed values, with the shapes
// checked by the compiler. Every result lives on the stack. Opt in with
// `using namespace xs::small;`, then `a * b + t(c)` reads as the formula.
#pragma once

#include "array.hpp"

namespace xs::small {

template <idx R, idx C>
using M = Fixed<double, R, C>;

template <idx R, idx K, idx C>
M<R, C> operator*(const M<R, K>& a, const M<K, C>& b) {
    M<R, C> c;
    for (idx j = 1; j <= C; ++j)
        for (idx k = 1; k <= K; ++k) {
            const double bkj = b(k, j);
            for (idx i = 1; i <= R; ++i) c(i, j) += a(i, k) * bkj;
        }
    return c;
}

template <idx R, idx C>
M<R, C> operator*(double s, const M<R, C>& a) {
    M<R, C> c;
    for (idx k = 0; k < R * C; ++k) c.v[k] = s * a.v[k];
    return c;
}

template <idx R, idx C>
M<R, C> operator+(const M<R, C>& a, const M<R, C>& b) {
    M<R, C> c;
    for (idx k = 0; k < R * C; ++k) c.v[k] = a.v[k] + b.v[k];
    return c;
}

template <idx R, idx C>
M<R, C> operator-(const M<R, C>& a, const M<R, C>& b) {
    M<R, C> c;
    for (idx k = 0; k < R * C; ++k) c.v[k] = a.v[k] - b.v[k];
    return c;
}

template <idx R, idx C>
M<R, C> operator-(const M<R, C>& a) {
    M<R, C> c;
    for (idx k = 0; k < R * C; ++k) c.v[k] = -a.v[k];
    return c;
}

// The transpose.
template <idx R, idx C>
M<C, R> t(const M<R, C>& a) {
    M<C, R> c;
    for (idx j = 1; j <= C; ++j)
        for (idx i = 1; i <= R; ++i) c(j, i) = a(i, j);
    return c;
}

// A copy of an R x C view (any strides).
template <idx R, idx C>
M<R, C> copy(View<const double, 2> a) {
    M<R, C> c;
    for (idx j = 1; j <= C; ++j)
        for (idx i = 1; i <= R; ++i) c(i, j) = a(i, j);
    return c;
}

}  // namespace xs::small
