// Small dense matrix helpers for tests: products, transposes and the largest
// entry-wise difference of fixed-size column-major arrays.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>

#include "array.hpp"

namespace xstest {

template <xs::idx N, xs::idx M = N>
using FMat = xs::Fixed<double, N, M>;

// Accumulates with +=, so it relies on a default-constructed FMat holding zeros. The loop order j,
// k, i makes the innermost loop walk down one column of the column-major storage.
template <xs::idx N, xs::idx K, xs::idx M>
FMat<N, M> mul(const FMat<N, K>& a, const FMat<K, M>& b) {
    FMat<N, M> c;
    for (xs::idx j = 1; j <= M; ++j)
        for (xs::idx k = 1; k <= K; ++k)
            for (xs::idx i = 1; i <= N; ++i) c(i, j) += a(i, k) * b(k, j);
    return c;
}

template <xs::idx N, xs::idx M>
FMat<M, N> transpose(const FMat<N, M>& a) {
    FMat<M, N> t;
    for (xs::idx j = 1; j <= M; ++j)
        for (xs::idx i = 1; i <= N; ++i) t(j, i) = a(i, j);
    return t;
}

template <xs::idx N>
FMat<N, N> identity() {
    // Writes just the diagonal; the zeros elsewhere come from the default-constructed matrix.
    FMat<N, N> e;
    for (xs::idx i = 1; i <= N; ++i) e(i, i) = 1.0;
    return e;
}

template <xs::idx N, xs::idx M>
double max_abs_diff(const FMat<N, M>& a, const FMat<N, M>& b) {
    double d = 0.0;
    // One 1-based index walks the storage from 1 to N * M, so a 4 x 4 pair is compared in 16
    // steps.
    for (xs::idx k = 1; k <= N * M; ++k) d = std::max(d, std::fabs(a(k) - b(k)));
    return d;
}

template <xs::idx N, xs::idx M>
double max_abs(const FMat<N, M>& a) {
    double d = 0.0;
    for (xs::idx k = 1; k <= N * M; ++k) d = std::max(d, std::fabs(a(k)));
    return d;
}

// The generator is taken by reference and gives one draw per entry, so a second call continues the
// sequence and returns other values.
template <xs::idx N, xs::idx M>
FMat<N, M> random_matrix(std::mt19937& gen, double lo = -1.0, double hi = 1.0) {
    std::uniform_real_distribution<double> u(lo, hi);
    FMat<N, M> a;
    for (xs::idx k = 1; k <= N * M; ++k) a(k) = u(gen);
    return a;
}

}  // namespace xstest
