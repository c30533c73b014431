// Checks of the identities every stiffness obeys: symmetry, positive
// definiteness, a flexibility that is its inverse; and a scaled distance
// between two stiffness-like matrices. Square n x n, column-major.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace xstest {

template <std::size_t N>
double entry(const std::array<double, N * N>& a, int i, int j) {
    return a[static_cast<std::size_t>(i - 1) + N * static_cast<std::size_t>(j - 1)];
}

// Symmetric to `sym` of sqrt(a_ii a_jj) (0: exactly) and positive definite.
template <std::size_t N>
void expect_spd(const std::array<double, N * N>& a, const char* what, double sym = 0.0) {
    const int n = static_cast<int>(N);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            EXPECT_NEAR(entry<N>(a, i, j), entry<N>(a, j, i),
                        sym * std::sqrt(std::abs(entry<N>(a, i, i) * entry<N>(a, j, j))))
                << what << " (" << i << "," << j << ")";
    double l[N][N] = {};
    for (int j = 0; j < n; ++j) {
        double d = entry<N>(a, j + 1, j + 1);
        for (int k = 0; k < j; ++k) d -= l[j][k] * l[j][k];
        ASSERT_GT(d, 0.0) << what << " not positive definite at pivot " << j + 1;
        l[j][j] = std::sqrt(d);
        for (int i = j + 1; i < n; ++i) {
            double s = entry<N>(a, i + 1, j + 1);
            for (int k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
            l[i][j] = s / l[j][j];
        }
    }
}

// f a = I, each entry to `tol` of the sum of the magnitudes of its terms.
template <std::size_t N>
void expect_inverse(const std::array<double, N * N>& f, const std::array<double, N * N>& a,
                    double tol) {
    const int n = static_cast<int>(N);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            double s = 0, mag = 0;
            for (int k = 1; k <= n; ++k) {
                s += entry<N>(f, i, k) * entry<N>(a, k, j);
                mag += std::abs(entry<N>(f, i, k) * entry<N>(a, k, j));
            }
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, tol * mag) << "(" << i << "," << j << ")";
        }
}

// Largest |a - b| over the entries, each against sqrt(|s_ii s_jj|).
template <std::size_t N>
double scaled_diff(const std::array<double, N * N>& a, const std::array<double, N * N>& b,
                   const std::array<double, N * N>& s) {
    const int n = static_cast<int>(N);
    double d = 0;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            d = std::max(d, std::abs(entry<N>(a, i, j) - entry<N>(b, i, j)) /
                                std::sqrt(std::abs(entry<N>(s, i, i) * entry<N>(s, j, j))));
    return d;
}

}  // namespace xstest
