// Skyline matrices for the solver tests: profiles from element lists, a
// singular warping-like stiffness assembled from a 9-node mesh (its kernel is
// exactly the four rigid-body modes), matrices built from chosen factors, and
// dense views for checking identities.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "array.hpp"

namespace xstest {

struct Skyline {
    int n = 0;
    std::vector<int> sky;
    std::vector<std::int64_t> diag;
    std::vector<double> e;

    xs::Vec<const int> skyline() const { return xs::Vec<const int>(sky.data(), n); }
    xs::Vec<const std::int64_t> diagonal() const {
        return xs::Vec<const std::int64_t>(diag.data(), n);
    }
    xs::Vec<double> values() { return xs::Vec<double>(e.data(), static_cast<xs::idx>(e.size())); }
    xs::Vec<const double> values() const {
        return xs::Vec<const double>(e.data(), static_cast<xs::idx>(e.size()));
    }

    bool stored(int i, int j) const {
        if (i > j) std::swap(i, j);
        return i >= sky[j - 1];
    }
    // 0-based index of A(i, j), i <= j inside the profile.
    std::size_t index(int i, int j) const {
        if (i > j) std::swap(i, j);
        return static_cast<std::size_t>(diag[j - 1] - (j - i) - 1);
    }
    double get(int i, int j) const { return stored(i, j) ? e[index(i, j)] : 0.0; }
    double& at(int i, int j) { return e[index(i, j)]; }
};

// A zero matrix of the given profile (skyline(j) for j = 1 ... n).
inline Skyline with_profile(std::vector<int> sky) {
    Skyline s;
    s.n = static_cast<int>(sky.size());
    s.sky = std::move(sky);
    s.diag.resize(s.sky.size());
    for (int j = 1; j <= s.n; ++j)
        s.diag[j - 1] = (j == 1 ? 0 : s.diag[j - 2]) + (j - s.sky[j - 1] + 1);
    s.e.assign(static_cast<std::size_t>(s.n == 0 ? 0 : s.diag.back()), 0.0);
    return s;
}

// Profile of a mesh (node lists, three dofs per node).
inline std::vector<int> mesh_profile(int nnode, const std::vector<std::vector<int>>& elements) {
    std::vector<int> sky(static_cast<std::size_t>(3 * nnode), 3 * nnode);
    for (const auto& el : elements) {
        const int m = 3 * (*std::min_element(el.begin(), el.end()) - 1) + 1;
        for (int p : el)
            for (int c = 0; c < 3; ++c) {
                int& t = sky[static_cast<std::size_t>(3 * (p - 1) + c)];
                t = std::min(t, m);
            }
    }
    return sky;
}

// A banded profile with irregular heights, three dofs per node sharing their
// top row, as a mesh gives.
inline std::vector<int> random_node_profile(int nnode, int max_nodes_up, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<int> sky(static_cast<std::size_t>(3 * nnode));
    for (int p = 1; p <= nnode; ++p) {
        const int up = std::uniform_int_distribution<int>(0, max_nodes_up)(rng);
        const int top = 3 * (std::max(1, p - up) - 1) + 1;
        for (int c = 0; c < 3; ++c) sky[static_cast<std::size_t>(3 * (p - 1) + c)] = top;
    }
    return sky;
}

struct Mesh9 {
    int nnode = 0;
    std::vector<std::array<double, 2>> xy;
    std::vector<std::vector<int>> elements;
};

// nx x ny nine-node elements on a jittered grid, nodes numbered row by row
// and then shuffled locally, so that the profile is banded but irregular.
inline Mesh9 q9_grid(int nx, int ny, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.15, 0.15);
    const int mx = 2 * nx + 1, my = 2 * ny + 1;
    Mesh9 m;
    m.nnode = mx * my;
    std::vector<int> number(static_cast<std::size_t>(m.nnode));
    for (int k = 0; k < m.nnode; ++k) number[static_cast<std::size_t>(k)] = k + 1;
    for (int k = 0; k + 3 < m.nnode; k += 2)
        std::swap(
            number[static_cast<std::size_t>(k)],
            number[static_cast<std::size_t>(k + std::uniform_int_distribution<int>(0, 3)(rng))]);
    m.xy.resize(static_cast<std::size_t>(m.nnode));
    for (int b = 0; b < my; ++b)
        for (int a = 0; a < mx; ++a)
            m.xy[static_cast<std::size_t>(number[static_cast<std::size_t>(b * mx + a)] - 1)] = {
                0.5 * a + jitter(rng), 0.4 * b + jitter(rng)};
    for (int b = 0; b < ny; ++b)
        for (int a = 0; a < nx; ++a) {
            std::vector<int> el;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    el.push_back(number[static_cast<std::size_t>((2 * b + r) * mx + 2 * a + c)]);
            m.elements.push_back(el);
        }
    return m;
}

// The four rigid-body warping modes at node p: rows 3p-2 ... 3p of psi.
inline std::array<std::array<double, 4>, 3> modes_at(const Mesh9& m, int p) {
    const double x2 = m.xy[static_cast<std::size_t>(p - 1)][0];
    const double x3 = m.xy[static_cast<std::size_t>(p - 1)][1];
    return {{{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, -x3}, {0.0, 0.0, 1.0, x2}}};
}

// nsize x 4, column-major.
inline std::vector<double> kernel_modes(const Mesh9& m) {
    const std::size_t n = static_cast<std::size_t>(3 * m.nnode);
    std::vector<double> psi(4 * n, 0.0);
    for (int p = 1; p <= m.nnode; ++p) {
        const auto md = modes_at(m, p);
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k)
                psi[static_cast<std::size_t>(3 * (p - 1) + c) + n * static_cast<std::size_t>(k)] =
                    md[c][k];
    }
    return psi;
}

// Inverse of a 4 x 4 matrix (column-major) by Gauss-Jordan with row pivoting.
inline std::array<double, 16> inverse4(std::array<double, 16> a) {
    std::array<double, 16> inv{};
    for (int i = 0; i < 4; ++i) inv[static_cast<std::size_t>(i + 4 * i)] = 1.0;
    auto A = [&](int i, int j) -> double& { return a[static_cast<std::size_t>(i + 4 * j)]; };
    auto I = [&](int i, int j) -> double& { return inv[static_cast<std::size_t>(i + 4 * j)]; };
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(A(r, c)) > std::fabs(A(p, c))) p = r;
        for (int k = 0; k < 4; ++k) {
            std::swap(A(c, k), A(p, k));
            std::swap(I(c, k), I(p, k));
        }
        const double d = A(c, c);
        for (int k = 0; k < 4; ++k) {
            A(c, k) /= d;
            I(c, k) /= d;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = A(r, c);
            for (int k = 0; k < 4; ++k) {
                A(r, k) -= f * A(c, k);
                I(r, k) -= f * I(c, k);
            }
        }
    }
    return inv;
}

// Sum over the elements of Q P Q, P a random symmetric positive definite
// element matrix and Q the projector off the element's rigid-body modes: a
// positive semidefinite stiffness whose kernel is spanned by kernel_modes.
inline Skyline assemble_singular(const Mesh9& m, unsigned seed) {
    Skyline k = with_profile(mesh_profile(m.nnode, m.elements));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int nd = 27;
    std::vector<double> b(nd * nd), p(nd * nd), q(nd * nd), qp(nd * nd), ke(nd * nd);
    auto at = [nd](std::vector<double>& v, int i, int j) -> double& {
        return v[static_cast<std::size_t>(i + nd * j)];
    };
    for (const auto& el : m.elements) {
        std::vector<double> psi(nd * 4);
        std::vector<int> g(nd);
        for (int s = 0; s < 9; ++s) {
            const auto md = modes_at(m, el[static_cast<std::size_t>(s)]);
            for (int c = 0; c < 3; ++c) {
                g[static_cast<std::size_t>(3 * s + c)] =
                    3 * (el[static_cast<std::size_t>(s)] - 1) + c + 1;
                for (int a = 0; a < 4; ++a)
                    psi[static_cast<std::size_t>(3 * s + c + nd * a)] = md[c][a];
            }
        }
        std::array<double, 16> g4{};
        for (int a = 0; a < 4; ++a)
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < nd; ++i)
                    g4[static_cast<std::size_t>(a + 4 * c)] +=
                        psi[static_cast<std::size_t>(i + nd * a)] *
                        psi[static_cast<std::size_t>(i + nd * c)];
        const std::array<double, 16> gi = inverse4(g4);
        for (int i = 0; i < nd; ++i)
            for (int j = 0; j < nd; ++j) {
                double s = i == j ? 1.0 : 0.0;
                for (int a = 0; a < 4; ++a)
                    for (int c = 0; c < 4; ++c)
                        s -= psi[static_cast<std::size_t>(i + nd * a)] *
                             gi[static_cast<std::size_t>(a + 4 * c)] *
                             psi[static_cast<std::size_t>(j + nd * c)];
                at(q, i, j) = s;
            }
        for (auto& v : b) v = u(rng);
        for (int i = 0; i < nd; ++i)
            for (int j = 0; j < nd; ++j) {
                double s = i == j ? 0.5 : 0.0;
                for (int l = 0; l < nd; ++l) s += at(b, i, l) * at(b, j, l) / nd;
                at(p, i, j) = s;
            }
        for (int i = 0; i < nd; ++i)
            for (int j = 0; j < nd; ++j) {
                double s = 0.0;
                for (int l = 0; l < nd; ++l) s += at(q, i, l) * at(p, l, j);
                at(qp, i, j) = s;
            }
        for (int i = 0; i < nd; ++i)
            for (int j = 0; j < nd; ++j) {
                double s = 0.0;
                for (int l = 0; l < nd; ++l) s += at(qp, i, l) * at(q, l, j);
                at(ke, i, j) = s;
            }
        for (int i = 0; i < nd; ++i)
            for (int j = 0; j < nd; ++j) {
                const int gi_ = g[static_cast<std::size_t>(i)], gj = g[static_cast<std::size_t>(j)];
                if (gi_ <= gj) k.at(gi_, gj) += 0.5 * (at(ke, i, j) + at(ke, j, i));
            }
    }
    return k;
}

// U^T D U for the unit upper triangle u (inside the profile) and pivots d;
// u(k, j) for k < j is taken from entries(k, j).
template <class U>
Skyline from_factors(std::vector<int> sky, U entries, const std::vector<double>& d) {
    Skyline k = with_profile(std::move(sky));
    const int n = k.n;
    auto uu = [&](int r, int j) {
        return r == j ? 1.0 : (r >= k.sky[j - 1] && r < j ? entries(r, j) : 0.0);
    };
    for (int j = 1; j <= n; ++j)
        for (int i = k.sky[j - 1]; i <= j; ++i) {
            double s = 0.0;
            for (int r = std::max(k.sky[i - 1], k.sky[j - 1]); r <= i; ++r)
                s += uu(r, i) * d[static_cast<std::size_t>(r - 1)] * uu(r, j);
            k.at(i, j) = s;
        }
    return k;
}

// The symmetric matrix as a dense n x n column-major array.
inline std::vector<double> dense(const Skyline& k) {
    const std::size_t n = static_cast<std::size_t>(k.n);
    std::vector<double> a(n * n, 0.0);
    for (int j = 1; j <= k.n; ++j)
        for (int i = k.sky[j - 1]; i <= j; ++i) {
            a[static_cast<std::size_t>(i - 1) + n * static_cast<std::size_t>(j - 1)] = k.get(i, j);
            a[static_cast<std::size_t>(j - 1) + n * static_cast<std::size_t>(i - 1)] = k.get(i, j);
        }
    return a;
}

// U^T D U from factors stored in the skyline layout, dense.
inline std::vector<double> product_of_factors(const Skyline& f) {
    const std::size_t n = static_cast<std::size_t>(f.n);
    std::vector<double> m(n * n, 0.0);
    for (int i = 1; i <= f.n; ++i)
        for (int j = i; j <= f.n; ++j) {
            double s = 0.0;
            for (int r = 1; r <= i; ++r) {
                const double ui = r == i ? 1.0 : f.get(r, i);
                const double uj = r == j ? 1.0 : f.get(r, j);
                if (ui != 0.0 && uj != 0.0) s += ui * f.get(r, r) * uj;
            }
            m[static_cast<std::size_t>(i - 1) + n * static_cast<std::size_t>(j - 1)] = s;
            m[static_cast<std::size_t>(j - 1) + n * static_cast<std::size_t>(i - 1)] = s;
        }
    return m;
}

}  // namespace xstest
