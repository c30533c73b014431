// 1-based, column-major arrays: views of storage owned elsewhere, fixed-size
// statics, and on-demand ("allocatable") arrays with an explicit status.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>

#ifndef NDEBUG
#include <cstdio>
#include <cstdlib>
#define XS_BOUNDS(cond)                                                     \
    do {                                                                    \
        if (!(cond)) {                                                      \
            std::fprintf(stderr, "xsect: index out of bounds: %s (%s:%d)\n", \
                         #cond, __FILE__, __LINE__);                        \
            std::abort();                                                   \
        }                                                                   \
    } while (0)
#else
#define XS_BOUNDS(cond) ((void)0)
#endif

namespace xs {

using idx = std::int64_t;

// Status of a failed allocation, whatever the cause.
inline constexpr int alloc_failed = 5014;

// A view of R-dimensional data: extents and strides travel with the pointer.
// Strides are in elements; a contiguous column-major view has strides
// (1, n1, n1*n2, ...). Indices start at 1.
template <class T, int R>
class View {
public:
    View() = default;

    // Contiguous column-major view.
    template <class... E>
    View(T* data, E... extents)
        requires(sizeof...(E) == R)
        : p_(data), n_{static_cast<idx>(extents)...} {
        idx s = 1;
        for (int d = 0; d < R; ++d) {
            s_[d] = s;
            s *= n_[d];
        }
    }

    View(T* data, const std::array<idx, R>& n, const std::array<idx, R>& s)
        : p_(data), n_(n), s_(s) {}

    // Read-only view of a mutable one.
    operator View<const T, R>() const
        requires(!std::is_const_v<T>)
    {
        return View<const T, R>(p_, n_, s_);
    }

    template <class... I>
    T& operator()(I... i) const
        requires(sizeof...(I) == R)
    {
        const idx ii[R] = {static_cast<idx>(i)...};
        idx off = 0;
        for (int d = 0; d < R; ++d) {
            XS_BOUNDS(ii[d] >= 1 && ii[d] <= n_[d]);
            off += (ii[d] - 1) * s_[d];
        }
        return p_[off];
    }

    idx extent(int d) const { return n_[d - 1]; }
    idx stride(int d) const { return s_[d - 1]; }
    idx size() const {
        idx s = 1;
        for (int d = 0; d < R; ++d) s *= n_[d];
        return s;
    }
    T* data() const { return p_; }
    bool contiguous() const {
        idx s = 1;
        for (int d = 0; d < R; ++d) {
            if (n_[d] > 1 && s_[d] != s) return false;
            s *= n_[d];
        }
        return true;
    }

    // Column j of a matrix (contiguous when the matrix is).
    View<T, 1> col(idx j) const
        requires(R == 2)
    {
        XS_BOUNDS(j >= 1 && j <= n_[1]);
        return View<T, 1>(p_ + (j - 1) * s_[1], {n_[0]}, {s_[0]});
    }
    // Row i of a matrix (strided).
    View<T, 1> row(idx i) const
        requires(R == 2)
    {
        XS_BOUNDS(i >= 1 && i <= n_[0]);
        return View<T, 1>(p_ + (i - 1) * s_[0], {n_[1]}, {s_[1]});
    }

    void fill(const std::remove_const_t<T>& v) const
        requires(!std::is_const_v<T>)
    {
        if (contiguous()) {
            const idx n = size();
            for (idx k = 0; k < n; ++k) p_[k] = v;
        } else {
            for_each_offset([&](idx off) { p_[off] = v; });
        }
    }

private:
    template <class F>
    void for_each_offset(F&& f) const {
        if (size() == 0) return;
        idx i[R] = {};
        for (;;) {
            idx off = 0;
            for (int d = 0; d < R; ++d) off += i[d] * s_[d];
            f(off);
            int d = 0;
            while (d < R && ++i[d] == n_[d]) i[d++] = 0;
            if (d == R) return;
        }
    }

    T* p_ = nullptr;
    std::array<idx, R> n_{};
    std::array<idx, R> s_{};
};

template <class T>
using Vec = View<T, 1>;
template <class T>
using Mat = View<T, 2>;

// Fixed-size column-major array (a static of the shared model data or a
// local work matrix). Zero-initialised.
template <class T, idx N1, idx N2 = 1, idx N3 = 1>
struct Fixed {
    static constexpr int rank = (N3 > 1) ? 3 : (N2 > 1 ? 2 : 1);
    T v[N1 * N2 * N3]{};

    T& operator()(idx i) {
        XS_BOUNDS(i >= 1 && i <= N1 * N2 * N3);
        return v[i - 1];
    }
    const T& operator()(idx i) const {
        XS_BOUNDS(i >= 1 && i <= N1 * N2 * N3);
        return v[i - 1];
    }
    T& operator()(idx i, idx j) {
        XS_BOUNDS(i >= 1 && i <= N1 && j >= 1 && j <= N2 * N3);
        return v[(i - 1) + (j - 1) * N1];
    }
    const T& operator()(idx i, idx j) const {
        XS_BOUNDS(i >= 1 && i <= N1 && j >= 1 && j <= N2 * N3);
        return v[(i - 1) + (j - 1) * N1];
    }
    T& operator()(idx i, idx j, idx k) {
        XS_BOUNDS(i >= 1 && i <= N1 && j >= 1 && j <= N2 && k >= 1 && k <= N3);
        return v[(i - 1) + (j - 1) * N1 + (k - 1) * N1 * N2];
    }
    const T& operator()(idx i, idx j, idx k) const {
        XS_BOUNDS(i >= 1 && i <= N1 && j >= 1 && j <= N2 && k >= 1 && k <= N3);
        return v[(i - 1) + (j - 1) * N1 + (k - 1) * N1 * N2];
    }

    T* data() { return v; }
    const T* data() const { return v; }
    void fill(const T& x) {
        for (auto& e : v) e = x;
    }

    View<T, 1> vec() { return View<T, 1>(v, N1 * N2 * N3); }
    View<const T, 1> vec() const { return View<const T, 1>(v, N1 * N2 * N3); }
    View<T, 2> mat() { return View<T, 2>(v, N1, N2 * N3); }
    View<const T, 2> mat() const { return View<const T, 2>(v, N1, N2 * N3); }
    View<T, 3> cube() { return View<T, 3>(v, N1, N2, N3); }
    View<const T, 3> cube() const { return View<const T, 3>(v, N1, N2, N3); }
};

// Storage of the large on-demand arrays (a skyline, a warping field): on
// whole huge pages where the system has them, since a first touch of 4 KB
// pages costs about as much as the assembly that fills them. nullptr when
// memory is exhausted.
inline constexpr std::size_t large_bytes = std::size_t{4} << 20;
void* allocate_large(std::size_t bytes) noexcept;
void release_large(void* p) noexcept;

// On-demand array. allocate() returns 0 or alloc_failed; it fails, leaving
// the array as it was, when the array is still allocated or memory (or the
// index range) is exhausted. Contents after allocate() are undefined.
template <class T, int R>
class Alloc {
public:
    Alloc() = default;
    Alloc(const Alloc&) = delete;
    Alloc& operator=(const Alloc&) = delete;
    ~Alloc() { deallocate(); }

    template <class... E>
    int allocate(E... extents)
        requires(sizeof...(E) == R)
    {
        static_assert(std::is_trivial_v<T>, "storage is raw: scalars only");
        if (p_) return alloc_failed;
        const idx e[R] = {static_cast<idx>(extents)...};
        idx total = 1;
        for (int d = 0; d < R; ++d) {
            const idx n = e[d] < 0 ? 0 : e[d];
            if (n != 0 && total > PTRDIFF_MAX / static_cast<idx>(sizeof(T)) / n)
                return alloc_failed;
            total *= n;
        }
        const std::size_t bytes = static_cast<std::size_t>(total > 0 ? total : 1) * sizeof(T);
        T* p = static_cast<T*>(bytes >= large_bytes ? allocate_large(bytes)
                                                    : ::operator new[](bytes, std::nothrow));
        if (!p) return alloc_failed;
        p_ = p;
        idx s = 1;
        for (int d = 0; d < R; ++d) {
            n_[d] = e[d] < 0 ? 0 : e[d];
            s_[d] = s;
            s *= n_[d];
        }
        return 0;
    }

    // Does nothing when the array is absent, so every free is safe to call.
    void deallocate() {
        if (p_ && is_large())
            release_large(p_);
        else
            ::operator delete[](p_);
        p_ = nullptr;
        n_ = {};
        s_ = {};
    }

    bool allocated() const { return p_ != nullptr; }

    template <class... I>
    T& operator()(I... i) const
        requires(sizeof...(I) == R)
    {
        return view()(i...);
    }

    View<T, R> view() const { return View<T, R>(p_, n_, s_); }
    operator View<T, R>() const { return view(); }
    operator View<const T, R>() const { return View<const T, R>(p_, n_, s_); }

    idx extent(int d) const { return n_[d - 1]; }
    idx size() const {
        if (!p_) return 0;
        idx s = 1;
        for (int d = 0; d < R; ++d) s *= n_[d];
        return s;
    }
    T* data() const { return p_; }
    void fill(const T& v) const {
        const idx n = size();
        for (idx k = 0; k < n; ++k) p_[k] = v;
    }

private:
    // Whether allocate() took large storage, from the extents it set.
    bool is_large() const { return static_cast<std::size_t>(size()) * sizeof(T) >= large_bytes; }

    T* p_ = nullptr;
    std::array<idx, R> n_{};
    std::array<idx, R> s_{};
};

}  // namespace xs
