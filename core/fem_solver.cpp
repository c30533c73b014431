// Skyline LDL^T factorization with the four fixed warping dofs, and the
// solution with its factors.
//
// The kernels work on raw pointers: e, skyline and diagonal are always whole
// shared arrays, so their storage is contiguous. Positions are 64-bit.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "GlobalDataFun.hpp"
#include "fem.hpp"

namespace finiteelement {

namespace {

using xs::idx;

constexpr std::string_view first_singular =
    "The first diagonal term of the coefficient matrix is singular. Inform the author.";
constexpr std::string_view inform = ". Inform the author.";

// Dot products keep four partial sums. Term k of a range that ends at row r
// goes to sum (k - r) mod 4, and each sum takes its terms in increasing k:
// products over ranges that end at the same row split their terms alike,
// so one computed together with others (joint4, the four-column solve) is
// bit for bit the one computed alone, whatever the ranges' first rows.
struct Sums {
    double s[4] = {0.0, 0.0, 0.0, 0.0};
    double total() const { return (s[0] + s[1]) + (s[2] + s[3]); }
};

// Elements k*stride of a vector that is not contiguous (a row of a table).
struct Strided {
    double* p;
    idx stride;
    double& operator[](idx k) const { return p[k * stride]; }
    Strided operator+(idx k) const { return Strided{p + k * stride, stride}; }
};

// Adds a[k]*b[k], k = 0 ... n-1, to the partial sums: first the n mod 4
// lowest terms, then blocks of four upwards.
template <class B>
inline void accumulate(const double* a, B b, idx n, Sums& p) {
    double s0 = p.s[0], s1 = p.s[1], s2 = p.s[2], s3 = p.s[3];
    const idx t = n & 3;
    switch (t) {
        case 3:
            s1 += a[0] * b[0];
            s2 += a[1] * b[1];
            s3 += a[2] * b[2];
            break;
        case 2:
            s2 += a[0] * b[0];
            s3 += a[1] * b[1];
            break;
        case 1:
            s3 += a[0] * b[0];
            break;
        default:
            break;
    }
    for (idx q = t; q < n; q += 4) {
        s0 += a[q] * b[q];
        s1 += a[q + 1] * b[q + 1];
        s2 += a[q + 2] * b[q + 2];
        s3 += a[q + 3] * b[q + 3];
    }
    p.s[0] = s0;
    p.s[1] = s1;
    p.s[2] = s2;
    p.s[3] = s3;
}

template <class B>
inline double dot(const double* a, B b, idx n) {
    Sums p;
    accumulate(a, b, n, p);
    return p.total();
}

// The whole of four products over the same range that share a (a column of
// the factors against four right-hand sides), in the order of accumulate:
// one load of a serves all four. Out of line for the reason given at joint3.
[[gnu::noinline]] void joint4(const double* a, const double* b0, const double* b1,
                              const double* b2, const double* b3, idx n, Sums& p0, Sums& p1,
                              Sums& p2, Sums& p3) {
    double s00 = 0.0, s01 = 0.0, s02 = 0.0, s03 = 0.0;
    double s10 = 0.0, s11 = 0.0, s12 = 0.0, s13 = 0.0;
    double s20 = 0.0, s21 = 0.0, s22 = 0.0, s23 = 0.0;
    double s30 = 0.0, s31 = 0.0, s32 = 0.0, s33 = 0.0;
    const idx t = n & 3;
    switch (t) {
        case 3:
            s01 += a[0] * b0[0];
            s02 += a[1] * b0[1];
            s03 += a[2] * b0[2];
            s11 += a[0] * b1[0];
            s12 += a[1] * b1[1];
            s13 += a[2] * b1[2];
            s21 += a[0] * b2[0];
            s22 += a[1] * b2[1];
            s23 += a[2] * b2[2];
            s31 += a[0] * b3[0];
            s32 += a[1] * b3[1];
            s33 += a[2] * b3[2];
            break;
        case 2:
            s02 += a[0] * b0[0];
            s03 += a[1] * b0[1];
            s12 += a[0] * b1[0];
            s13 += a[1] * b1[1];
            s22 += a[0] * b2[0];
            s23 += a[1] * b2[1];
            s32 += a[0] * b3[0];
            s33 += a[1] * b3[1];
            break;
        case 1:
            s03 += a[0] * b0[0];
            s13 += a[0] * b1[0];
            s23 += a[0] * b2[0];
            s33 += a[0] * b3[0];
            break;
        default:
            break;
    }
    for (idx q = t; q < n; q += 4) {
        const double a0 = a[q], a1 = a[q + 1], a2 = a[q + 2], a3 = a[q + 3];
        s00 += a0 * b0[q];
        s01 += a1 * b0[q + 1];
        s02 += a2 * b0[q + 2];
        s03 += a3 * b0[q + 3];
        s10 += a0 * b1[q];
        s11 += a1 * b1[q + 1];
        s12 += a2 * b1[q + 2];
        s13 += a3 * b1[q + 3];
        s20 += a0 * b2[q];
        s21 += a1 * b2[q + 1];
        s22 += a2 * b2[q + 2];
        s23 += a3 * b2[q + 3];
        s30 += a0 * b3[q];
        s31 += a1 * b3[q + 1];
        s32 += a2 * b3[q + 2];
        s33 += a3 * b3[q + 3];
    }
    p0 = Sums{{s00, s01, s02, s03}};
    p1 = Sums{{s10, s11, s12, s13}};
    p2 = Sums{{s20, s21, s22, s23}};
    p3 = Sums{{s30, s31, s32, s33}};
}

// The whole of three products over the same range that share a, in the
// order of accumulate: one load of a serves three columns. Kept out of line:
// inlined, the compiler no longer pairs its sums into vector registers.
[[gnu::noinline]] void joint3(const double* a, const double* b0, const double* b1, const double* b2,
                              idx n, Sums& p0, Sums& p1, Sums& p2) {
    double s00 = 0.0, s01 = 0.0, s02 = 0.0, s03 = 0.0;
    double s10 = 0.0, s11 = 0.0, s12 = 0.0, s13 = 0.0;
    double s20 = 0.0, s21 = 0.0, s22 = 0.0, s23 = 0.0;
    const idx t = n & 3;
    switch (t) {
        case 3:
            s01 += a[0] * b0[0];
            s02 += a[1] * b0[1];
            s03 += a[2] * b0[2];
            s11 += a[0] * b1[0];
            s12 += a[1] * b1[1];
            s13 += a[2] * b1[2];
            s21 += a[0] * b2[0];
            s22 += a[1] * b2[1];
            s23 += a[2] * b2[2];
            break;
        case 2:
            s02 += a[0] * b0[0];
            s03 += a[1] * b0[1];
            s12 += a[0] * b1[0];
            s13 += a[1] * b1[1];
            s22 += a[0] * b2[0];
            s23 += a[1] * b2[1];
            break;
        case 1:
            s03 += a[0] * b0[0];
            s13 += a[0] * b1[0];
            s23 += a[0] * b2[0];
            break;
        default:
            break;
    }
    for (idx q = t; q < n; q += 4) {
        const double a0 = a[q], a1 = a[q + 1], a2 = a[q + 2], a3 = a[q + 3];
        s00 += a0 * b0[q];
        s01 += a1 * b0[q + 1];
        s02 += a2 * b0[q + 2];
        s03 += a3 * b0[q + 3];
        s10 += a0 * b1[q];
        s11 += a1 * b1[q + 1];
        s12 += a2 * b1[q + 2];
        s13 += a3 * b1[q + 3];
        s20 += a0 * b2[q];
        s21 += a1 * b2[q + 1];
        s22 += a2 * b2[q + 2];
        s23 += a3 * b2[q + 3];
    }
    p0 = Sums{{s00, s01, s02, s03}};
    p1 = Sums{{s10, s11, s12, s13}};
    p2 = Sums{{s20, s21, s22, s23}};
}

// x[k] -= a[k]*t, from the last k to the first: the backward sweeps then
// read the factors downwards without turning back at each column. Loads
// come before the stores in each group so that the group can be vectorised
// without proving that x and a do not overlap.
template <class X>
inline void axpy_sub(X x, const double* a, double t, idx n) {
    idx k = n;
    for (; k & 3; --k) x[k - 1] -= a[k - 1] * t;
    while (k > 0) {
        k -= 4;
        const double a0 = a[k], a1 = a[k + 1], a2 = a[k + 2], a3 = a[k + 3];
        const double x0 = x[k], x1 = x[k + 1], x2 = x[k + 2], x3 = x[k + 3];
        x[k] = x0 - a0 * t;
        x[k + 1] = x1 - a1 * t;
        x[k + 2] = x2 - a2 * t;
        x[k + 3] = x3 - a3 * t;
    }
}

// The backward sweeps read the columns from the last to the first, an order
// that the processor's own prefetching does not follow: ask for the stretch
// of the factors that the next columns read, a fixed distance below the
// column at hand (a hint only, valid for any address).
inline void fetch_ahead_of(const double* column, idx n) {
    constexpr std::uintptr_t distance = 4096, line = 64;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(column);
    if (at < distance) return;
    const std::uintptr_t end = at - distance + static_cast<std::uintptr_t>(n) * sizeof(double);
    for (std::uintptr_t p = at - distance; p < end; p += line)
        __builtin_prefetch(reinterpret_cast<const void*>(p));
}

// The profile seen through raw pointers, with 1-based column numbers.
template <class T>
struct Sky {
    const int* sky;
    const std::int64_t* diag;
    T* e;

    idx top(idx j) const { return sky[j - 1]; }
    // Address of A(top(j), j); row r of column j is at col(j)[r - top(j)].
    T* col(idx j) const { return e + (diag[j - 1] - (j - sky[j - 1]) - 1); }
    T& at_diag(idx j) const { return e[diag[j - 1] - 1]; }
};

// Reduces rows max(first, top(j) + 1) ... j-1 of column j, in that order.
void reduce_rows(const Sky<double>& a, idx j, idx first) {
    const idx sj = a.top(j);
    double* cj = a.col(j);
    for (idx r = first > sj + 1 ? first : sj + 1; r <= j - 1; ++r) {
        const idx sr = a.top(r);
        const idx k0 = sr > sj ? sr : sj;
        if (k0 < r) cj[r - sj] -= dot(a.col(r) + (k0 - sr), cj + (k0 - sj), r - k0);
    }
}

// Divides the reduced column j by the pivots above and leaves its own pivot.
void divide_column(const Sky<double>& a, idx j) {
    const idx sj = a.top(j);
    double* cj = a.col(j);
    double p = cj[j - sj];
    for (idx r = sj; r <= j - 1; ++r) {
        const double g = cj[r - sj];
        const double h = g / a.at_diag(r);
        cj[r - sj] = h;
        p -= g * h;
    }
    cj[j - sj] = p;
}

// The active-column step of column j.
void factor_column(const Sky<double>& a, idx j) {
    reduce_rows(a, j, 0);
    divide_column(a, j);
}

constexpr idx max_block = 63;

// Rows r_from ... r_to of the columns j0 ... j0+nc-1 (nc a multiple of
// three, at most max_block), row by row: every column sees its rows in the
// order that it sees them alone, so the result is that of reduce_rows. The
// columns go in threes, the dofs of one node, which share their top row.
void reduce_block(const Sky<double>& a, idx j0, idx nc, idx r_from, idx r_to) {
    idx s[max_block];
    double* c[max_block];
    idx lo = j0;
    for (idx q = 0; q < nc; ++q) {
        s[q] = a.top(j0 + q);
        c[q] = a.col(j0 + q);
        lo = std::min(lo, s[q]);
    }
    for (idx r = std::max(r_from, lo + 1); r <= r_to; ++r) {
        const idx sr = a.top(r);
        const double* cr = a.col(r);
        for (idx q = 0; q < nc; q += 3) {
            const idx t = s[q];
            if (s[q + 1] == t && s[q + 2] == t) {
                const idx k0 = std::max(sr, t);
                if (t >= r || k0 >= r) continue;
                Sums p0, p1, p2;
                joint3(cr + (k0 - sr), c[q] + (k0 - t), c[q + 1] + (k0 - t), c[q + 2] + (k0 - t),
                       r - k0, p0, p1, p2);
                c[q][r - t] -= p0.total();
                c[q + 1][r - t] -= p1.total();
                c[q + 2][r - t] -= p2.total();
            } else {
                for (idx u = q; u < q + 3; ++u) {
                    const idx k0 = std::max(sr, s[u]);
                    if (s[u] < r && k0 < r)
                        c[u][r - s[u]] -= dot(cr + (k0 - sr), c[u] + (k0 - s[u]), r - k0);
                }
            }
        }
    }
}

void fix_column(const Sky<double>& a, idx j, idx n, double pivot) {
    const idx sj = a.top(j);
    double* cj = a.col(j);
    cj[j - sj] = pivot;
    for (idx r = sj; r <= j - 1; ++r) cj[r - sj] = 0.0;
    for (idx k = j + 1; k <= n; ++k)
        if (a.top(k) <= j) a.col(k)[j - a.top(k)] = 0.0;
}

// Forward reduction with U^T, division by the pivots, back substitution
// with U, for one vector.
template <class X>
void solve_one(const Sky<const double>& a, idx n, X x) {
    for (idx i = 2; i <= n; ++i) {
        const idx si = a.top(i);
        if (si <= i - 1) x[i - 1] -= dot(a.col(i), x + (si - 1), i - si);
    }
    for (idx i = 1; i <= n; ++i) x[i - 1] /= a.at_diag(i);
    for (idx j = n; j >= 2; --j) {
        const idx sj = a.top(j);
        fetch_ahead_of(a.col(j), j - sj);
        if (sj <= j - 1) axpy_sub(x + (sj - 1), a.col(j), x[j - 1], j - sj);
    }
}

// The same for four contiguous vectors ld apart, in one sweep over the
// factors (the sweeps are bound by memory, not by arithmetic). Every value
// is the one solve_one gives for that vector alone.
void solve_four(const Sky<const double>& a, idx n, double* x, idx ld) {
    double *const x0 = x, *const x1 = x + ld, *const x2 = x + 2 * ld, *const x3 = x + 3 * ld;
    for (idx i = 2; i <= n; ++i) {
        const idx si = a.top(i);
        if (si > i - 1) continue;
        Sums p0, p1, p2, p3;
        joint4(a.col(i), x0 + (si - 1), x1 + (si - 1), x2 + (si - 1), x3 + (si - 1), i - si, p0,
               p1, p2, p3);
        x0[i - 1] -= p0.total();
        x1[i - 1] -= p1.total();
        x2[i - 1] -= p2.total();
        x3[i - 1] -= p3.total();
    }
    for (idx i = 1; i <= n; ++i) {
        const double d = a.at_diag(i);
        x0[i - 1] /= d;
        x1[i - 1] /= d;
        x2[i - 1] /= d;
        x3[i - 1] /= d;
    }
    for (idx j = n; j >= 2; --j) {
        const idx sj = a.top(j);
        fetch_ahead_of(a.col(j), j - sj);
        if (sj > j - 1) continue;
        const double* cj = a.col(j);
        const idx len = j - sj;
        const double t0 = x0[j - 1], t1 = x1[j - 1], t2 = x2[j - 1], t3 = x3[j - 1];
        double *y0 = x0 + (sj - 1), *y1 = x1 + (sj - 1), *y2 = x2 + (sj - 1), *y3 = x3 + (sj - 1);
        idx k = len;  // downwards, as in axpy_sub
        if (k & 1) {
            --k;
            const double v = cj[k];
            y0[k] -= v * t0;
            y1[k] -= v * t1;
            y2[k] -= v * t2;
            y3[k] -= v * t3;
        }
        while (k > 0) {
            k -= 2;
            const double v0 = cj[k], v1 = cj[k + 1];
            const double a0 = y0[k], a1 = y0[k + 1], b0 = y1[k], b1 = y1[k + 1];
            const double c0 = y2[k], c1 = y2[k + 1], d0 = y3[k], d1 = y3[k + 1];
            y0[k] = a0 - v0 * t0;
            y0[k + 1] = a1 - v1 * t0;
            y1[k] = b0 - v0 * t1;
            y1[k + 1] = b1 - v1 * t1;
            y2[k] = c0 - v0 * t2;
            y2[k + 1] = c1 - v1 * t2;
            y3[k] = d0 - v0 * t3;
            y3[k + 1] = d1 - v1 * t3;
        }
    }
}

// Singular pivot: too small for the tolerance, or not a number at all (and
// zero even where the tolerance underflowed).
inline bool singular(double d, double tol) {
    return !(std::isfinite(d) && std::fabs(d) >= tol && d != 0.0);
}

template <std::size_t N, class... Items>
void assign_singular(xs::Text errmsg, std::string_view head, Items... items) {
    try {
        xs::FreeLayout f;
        (f << ... << items);
        xs::TextBuf<N> w(f.str());
        errmsg.assign_cat({head, w.trimmed(), inform});
    } catch (...) {
        errmsg.assign_cat({head, inform});
    }
}

void check_sizes([[maybe_unused]] idx n, [[maybe_unused]] const Vec<const int>& skyline,
                 [[maybe_unused]] const Vec<const std::int64_t>& diagonal,
                 [[maybe_unused]] idx e_len) {
    XS_BOUNDS(skyline.extent(1) >= n && diagonal.extent(1) >= n);
    XS_BOUNDS(skyline.stride(1) == 1 && diagonal.stride(1) == 1);
    XS_BOUNDS(n == 0 || e_len >= diagonal(n));
}

}  // namespace

void factorjthcol(int jcol, int /*nsize*/, Vec<const int> skyline, Vec<const std::int64_t> diagonal,
                  Vec<double> e) {
    check_sizes(jcol, skyline, diagonal, e.extent(1));
    XS_BOUNDS(e.stride(1) == 1);
    factor_column(Sky<double>{skyline.data(), diagonal.data(), e.data()}, jcol);
}

void correctjthcol(int jcol, int nsize, Vec<const int> skyline, Vec<const std::int64_t> diagonal,
                   Vec<double> e, double pivot_value) {
    check_sizes(nsize, skyline, diagonal, e.extent(1));
    XS_BOUNDS(e.stride(1) == 1 && jcol >= 1 && jcol <= nsize);
    fix_column(Sky<double>{skyline.data(), diagonal.data(), e.data()}, jcol, nsize, pivot_value);
}

void factorization(int nsize, Vec<const int> skyline, Vec<const std::int64_t> diagonal,
                   Vec<double> e, Vec<int> constraint_dof, xs::Text errmsg) {
    const idx n = nsize;
    // A single node leaves no room for the four fixed dofs.
    if (n < 6) {
        errmsg.assign(first_singular);
        return;
    }
    check_sizes(n, skyline, diagonal, e.extent(1));
    XS_BOUNDS(e.stride(1) == 1 && constraint_dof.extent(1) >= 4);
    const Sky<double> a{skyline.data(), diagonal.data(), e.data()};

    double sum = 0.0;
    for (idx j = 1; j <= n; ++j) sum += a.at_diag(j);
    const double mean = sum / static_cast<double>(static_cast<float>(nsize));
    const double tol = 1.0e-15 * mean;
    // A mean that is not positive would make every pivot pass the test.
    if (!(std::isfinite(mean) && mean > 0.0) || singular(a.at_diag(1), tol)) {
        errmsg.assign(first_singular);
        return;
    }

    // Column n-3 as assembled, for refactoring it if dof n-4 is fixed after
    // all. Allocated before anything changes, so that a failure leaves the
    // matrix as it came; filled just before column n-4 is factored, since
    // nothing touches column n-3 until then.
    const idx len3 = a.diag[n - 3 - 1] - a.diag[n - 4 - 1];
    xs::Alloc<double, 1> saved;
    globaldatafun::allo_stat = saved.allocate(len3);
    if (globaldatafun::allo_stat != 0) {
        globaldatafun::memoryerror("saved_column", errmsg);
        return;
    }

    // Columns are factored in blocks of up to max_block: each earlier column
    // is read from memory once for the whole block (and from the first-level
    // cache for its other groups of three), while the block itself stays in
    // the second-level cache. Inside a block, the groups of three are reduced
    // by the groups before them in the same way. The later columns of a
    // block are kept aside so that a singular pivot can leave them as
    // assembled; without room for that copy the columns go one at a time,
    // with the same factors bit for bit.
    idx longest = 0;
    for (idx j = 2; j <= n - 5; ++j) longest = std::max<idx>(longest, j - a.top(j) + 1);
    xs::Alloc<double, 1> aside;
    const bool blocked = aside.allocate((max_block - 1) * longest) == 0;
    constexpr idx cache_doubles = 512 * 1024 / 8;  // the block's share of a second-level cache

    const auto fail_at = [&](idx j) {
        assign_singular<40>(errmsg, "The coefficient matrix is singular at", static_cast<int>(j),
                            a.at_diag(j));
    };
    idx j = 2;
    while (j <= n - 5) {
        // Blocks start on the first dof of a node.
        idx nc = 0;
        if (blocked && j % 3 == 1) {
            const idx fit = cache_doubles / (j - a.top(j) + 1);
            nc = std::min(std::min(max_block, n - 5 - j + 1), std::max<idx>(fit, 3)) / 3 * 3;
        }
        if (nc == 0) {
            factor_column(a, j);
            if (singular(a.at_diag(j), tol)) return fail_at(j);
            ++j;
            continue;
        }
        // Columns j+1 ... j+nc-1 are contiguous: positions diag(j)+1 ... diag(j+nc-1).
        double* rest = a.e + a.diag[j - 1];
        const idx rest_len = a.diag[j + nc - 1 - 1] - a.diag[j - 1];
        std::copy(rest, rest + rest_len, aside.data());
        reduce_block(a, j, nc, 1, j - 1);
        for (idx g = j; g < j + nc; g += 3) {
            reduce_block(a, g, 3, j, g - 1);
            for (idx q = g; q < g + 3; ++q) {
                reduce_rows(a, q, g);
                divide_column(a, q);
                if (singular(a.at_diag(q), tol)) {
                    const idx from = a.diag[q - 1] - a.diag[j - 1];
                    std::copy(aside.data() + from, aside.data() + rest_len, rest + from);
                    return fail_at(q);
                }
            }
        }
        j += nc;
    }

    double* c3 = a.e + a.diag[n - 4 - 1];  // first stored entry of column n-3
    for (idx k = 0; k < len3; ++k) saved.data()[k] = c3[k];

    const idx j4 = n - 4, j3 = n - 3;
    factor_column(a, j4);
    const double d4 = a.at_diag(j4);
    if (singular(d4, tol)) {
        constraint_dof(1) = static_cast<int>(j4);
        fix_column(a, j4, n, mean);
        factor_column(a, j3);
        const double d3 = a.at_diag(j3);
        if (singular(d3, tol)) {
            assign_singular<76>(
                errmsg, "The coefficient matrix is singular at both the last 4th and 5th dof",
                static_cast<int>(j3), d3, static_cast<int>(j4), a.at_diag(j4));
            return;
        }
    } else {
        factor_column(a, j3);
        const double d3 = a.at_diag(j3);
        if (singular(d3, tol) || std::fabs(d4) > std::fabs(d3)) {
            constraint_dof(1) = static_cast<int>(j3);
            fix_column(a, j3, n, mean);
        } else {
            constraint_dof(1) = static_cast<int>(j4);
            for (idx k = 0; k < len3; ++k) c3[k] = saved.data()[k];
            fix_column(a, j4, n, mean);
            factor_column(a, j3);
            // Refactored without the coupling to n-4; a pivot that is not
            // finite is still reported rather than returned.
            const double d3r = a.at_diag(j3);
            if (!std::isfinite(d3r)) {
                assign_singular<76>(
                    errmsg, "The coefficient matrix is singular at both the last 4th and 5th dof",
                    static_cast<int>(j3), d3r, static_cast<int>(j4), a.at_diag(j4));
                return;
            }
        }
    }

    for (idx k = a.diag[j3 - 1]; k < a.diag[n - 1]; ++k) a.e[k] = 0.0;
    a.at_diag(n - 2) = mean;
    a.at_diag(n - 1) = mean;
    a.at_diag(n) = mean;
    constraint_dof(2) = static_cast<int>(n - 2);
    constraint_dof(3) = static_cast<int>(n - 1);
    constraint_dof(4) = static_cast<int>(n);
}

void backsubs(int nsize, Vec<const int> skyline, Vec<const std::int64_t> diagonal,
              Vec<double> rhs_col, Vec<const double> e) {
    const idx n = nsize;
    if (n <= 0) return;
    check_sizes(n, skyline, diagonal, e.extent(1));
    XS_BOUNDS(e.stride(1) == 1 && rhs_col.extent(1) >= n);
    const Sky<const double> a{skyline.data(), diagonal.data(), e.data()};
    if (rhs_col.stride(1) == 1)
        solve_one(a, n, rhs_col.data());
    else
        solve_one(a, n, Strided{rhs_col.data(), rhs_col.stride(1)});
}

void backsubscolumns(int nsize, Vec<const int> skyline, Vec<const std::int64_t> diagonal,
                     Mat<double> rhs, Vec<const double> e) {
    const idx n = nsize;
    const idx m = rhs.extent(2);
    if (n <= 0 || m <= 0) return;
    check_sizes(n, skyline, diagonal, e.extent(1));
    XS_BOUNDS(e.stride(1) == 1 && rhs.extent(1) >= n);
    const Sky<const double> a{skyline.data(), diagonal.data(), e.data()};
    idx c = 1;
    if (rhs.stride(1) == 1)
        for (; c + 3 <= m; c += 4) solve_four(a, n, rhs.col(c).data(), rhs.stride(2));
    for (; c <= m; ++c) backsubs(nsize, skyline, diagonal, rhs.col(c), e);
}

}  // namespace finiteelement
