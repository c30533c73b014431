// Skyline factorization and back-substitution on the profiles of two section
// meshes of 9-node quadrilaterals: a solid square of about 40,000 nodes and a
// thin-walled box of about 20,000 nodes, both with a banded numbering. Each
// is timed against a plain single-accumulator loop over the same data, in the
// same run, iteration by iteration; "ratio" is the plain loop's time over
// the library's.
//
//   bench_solver --benchmark_filter=box    (the square takes about a minute)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fem.hpp"
#include "text.hpp"

namespace {

using idx = std::int64_t;

struct Skyline {
    int n = 0;
    std::vector<int> sky;
    std::vector<idx> diag;
    std::vector<double> k;  // the assembled matrix, kept untouched
    double factor_flops = 0;
    double solve_flops = 0;  // one right-hand side
};

// Profile of a mesh given as lists of node numbers, three dofs per node.
Skyline profile(int nnode, const std::vector<std::vector<int>>& elements) {
    Skyline s;
    s.n = 3 * nnode;
    s.sky.assign(static_cast<std::size_t>(s.n), s.n);
    for (const auto& el : elements) {
        const int m = 3 * (*std::min_element(el.begin(), el.end()) - 1) + 1;
        for (int p : el)
            for (int c = 1; c <= 3; ++c) {
                int& t = s.sky[static_cast<std::size_t>(3 * (p - 1) + c - 1)];
                t = std::min(t, m);
            }
    }
    s.diag.resize(static_cast<std::size_t>(s.n));
    s.diag[0] = 1;
    for (int j = 2; j <= s.n; ++j) s.diag[j - 1] = s.diag[j - 2] + (j - s.sky[j - 1] + 1);
    return s;
}

// Symmetric, diagonally dominant values over the whole profile.
void fill(Skyline& s) {
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    s.k.assign(static_cast<std::size_t>(s.diag.back()), 0.0);
    std::vector<double> rowsum(static_cast<std::size_t>(s.n), 0.0);
    for (int j = 1; j <= s.n; ++j) {
        const int sj = s.sky[j - 1];
        const idx top = s.diag[j - 1] - (j - sj) - 1;
        for (int r = sj; r < j; ++r) {
            const double v = u(rng);
            s.k[static_cast<std::size_t>(top + (r - sj))] = v;
            rowsum[r - 1] += std::fabs(v);
            rowsum[j - 1] += std::fabs(v);
        }
    }
    for (int j = 1; j <= s.n; ++j)
        s.k[static_cast<std::size_t>(s.diag[j - 1] - 1)] = rowsum[j - 1] + 1.0;

    double f = 0;
    for (int j = 2; j <= s.n - 3; ++j) {
        const int sj = s.sky[j - 1];
        for (int r = sj + 1; r < j; ++r) f += 2.0 * (r - std::max(s.sky[r - 1], sj));
        f += 3.0 * (j - sj);
    }
    s.factor_flops = f;
    s.solve_flops = 4.0 * static_cast<double>(s.diag.back() - s.n) + s.n;
}

// Solid square of ne x ne 9-node elements, nodes numbered row by row.
Skyline square(int ne) {
    const int m = 2 * ne + 1;
    std::vector<std::vector<int>> els;
    for (int b = 0; b < ne; ++b)
        for (int a = 0; a < ne; ++a) {
            std::vector<int> el;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) el.push_back((2 * b + r) * m + 2 * a + c + 1);
            els.push_back(el);
        }
    Skyline s = profile(m * m, els);
    fill(s);
    return s;
}

// Closed thin wall, two 9-node elements through the thickness and ne around;
// the stations are numbered outwards from one point in both directions, so
// the closing element does not span the whole matrix.
Skyline box(int ne) {
    const int ns = 2 * ne;  // stations around the wall
    std::vector<int> rank(static_cast<std::size_t>(ns));
    rank[0] = 0;
    for (int s = 1; s <= ne; ++s) rank[s] = 2 * s - 1;
    for (int s = ne + 1; s < ns; ++s) rank[s] = 2 * (ns - s);
    std::vector<std::vector<int>> els;
    for (int e = 0; e < ne; ++e)
        for (int l = 0; l < 2; ++l) {
            std::vector<int> el;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    el.push_back(rank[(2 * e + r) % ns] * 5 + 2 * l + c + 1);
            els.push_back(el);
        }
    Skyline s = profile(5 * ns, els);
    fill(s);
    return s;
}

struct Case {
    Skyline s;
    std::vector<double> factors;  // of the last factorization
    bool factored = false;
};

Case& get(const std::string& name) {
    static std::map<std::string, Case> cases;
    auto it = cases.find(name);
    if (it != cases.end()) return it->second;
    Case c;
    c.s = name == "square" ? square(100) : box(2000);
    return cases.emplace(name, std::move(c)).first->second;
}

// Plain loops: one accumulator, as the algorithm reads.
void reference_factor(const Skyline& s, double* e) {
    auto col = [&](idx j) { return e + (s.diag[j - 1] - (j - s.sky[j - 1]) - 1); };
    for (idx j = 2; j <= s.n - 3; ++j) {
        const idx sj = s.sky[j - 1];
        double* cj = col(j);
        for (idx r = sj + 1; r < j; ++r) {
            const idx sr = s.sky[r - 1];
            const idx k0 = std::max(sr, sj);
            const double* cr = col(r);
            double sum = 0.0;
            for (idx k = k0; k < r; ++k) sum += cr[k - sr] * cj[k - sj];
            cj[r - sj] -= sum;
        }
        double p = cj[j - sj];
        for (idx r = sj; r < j; ++r) {
            const double g = cj[r - sj];
            const double h = g / e[s.diag[r - 1] - 1];
            cj[r - sj] = h;
            p -= g * h;
        }
        cj[j - sj] = p;
    }
}

void reference_solve(const Skyline& s, const double* e, double* x) {
    auto col = [&](idx j) { return e + (s.diag[j - 1] - (j - s.sky[j - 1]) - 1); };
    for (idx i = 2; i <= s.n; ++i) {
        const idx si = s.sky[i - 1];
        const double* ci = col(i);
        double sum = 0.0;
        for (idx k = si; k < i; ++k) sum += ci[k - si] * x[k - 1];
        x[i - 1] -= sum;
    }
    for (idx i = 1; i <= s.n; ++i) x[i - 1] /= e[s.diag[i - 1] - 1];
    for (idx j = s.n; j >= 2; --j) {
        const idx sj = s.sky[j - 1];
        const double* cj = col(j);
        const double t = x[j - 1];
        for (idx k = sj; k < j; ++k) x[k - 1] -= cj[k - sj] * t;
    }
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void factor(const Skyline& s, double* e) {
    int fixed[4] = {};
    char msg[300];
    xs::Text m(msg);
    m.blank();
    finiteelement::factorization(s.n, xs::Vec<const int>(s.sky.data(), s.n),
                                 xs::Vec<const idx>(s.diag.data(), s.n),
                                 xs::Vec<double>(e, s.diag.back()), xs::Vec<int>(fixed, 4), m);
}

// Each iteration times the plain loop and the library on the same data, one
// after the other; the benchmark's own time is the library's.
void report(benchmark::State& st, const Skyline& s, double flops, double plain, double lib) {
    const double it = static_cast<double>(st.iterations());
    st.counters["nsize"] = s.n;
    st.counters["nlength"] = static_cast<double>(s.diag.back());
    st.counters["GFLOP/s"] = flops * it / lib * 1e-9;
    st.counters["plain_GFLOP/s"] = flops * it / plain * 1e-9;
    st.counters["ratio"] = plain / lib;
}

void BM_factor(benchmark::State& st, const std::string& name) {
    Case& c = get(name);
    std::vector<double> work(c.s.k.size());
    double plain = 0, lib = 0;
    for (auto _ : st) {
        std::copy(c.s.k.begin(), c.s.k.end(), work.begin());
        auto t0 = std::chrono::steady_clock::now();
        reference_factor(c.s, work.data());
        plain += seconds_since(t0);
        benchmark::DoNotOptimize(work.data());
        std::copy(c.s.k.begin(), c.s.k.end(), work.begin());
        t0 = std::chrono::steady_clock::now();
        factor(c.s, work.data());
        const double t = seconds_since(t0);
        lib += t;
        benchmark::DoNotOptimize(work.data());
        st.SetIterationTime(t);
    }
    c.factors = work;
    c.factored = true;
    report(st, c.s, c.s.factor_flops, plain, lib);
}

// columns: backsubscolumns on the four columns at once; otherwise backsubs
// once for each column.
void BM_solve4(benchmark::State& st, const std::string& name, bool columns) {
    Case& c = get(name);
    if (!c.factored) {
        c.factors = c.s.k;
        factor(c.s, c.factors.data());
        c.factored = true;
    }
    const std::size_t n = static_cast<std::size_t>(c.s.n);
    std::vector<double> b(4 * n), x(4 * n);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (double& v : b) v = u(rng);
    const xs::Vec<const int> sky(c.s.sky.data(), c.s.n);
    const xs::Vec<const idx> diag(c.s.diag.data(), c.s.n);
    const xs::Vec<const double> e(c.factors.data(), static_cast<idx>(c.factors.size()));
    double plain = 0, lib = 0;
    for (auto _ : st) {
        std::copy(b.begin(), b.end(), x.begin());
        auto t0 = std::chrono::steady_clock::now();
        for (std::size_t col = 0; col < 4; ++col)
            reference_solve(c.s, c.factors.data(), x.data() + col * n);
        plain += seconds_since(t0);
        benchmark::DoNotOptimize(x.data());
        std::copy(b.begin(), b.end(), x.begin());
        t0 = std::chrono::steady_clock::now();
        if (columns) {
            finiteelement::backsubscolumns(c.s.n, sky, diag, xs::Mat<double>(x.data(), c.s.n, 4),
                                           e);
        } else {
            for (std::size_t col = 0; col < 4; ++col)
                finiteelement::backsubs(c.s.n, sky, diag,
                                        xs::Vec<double>(x.data() + col * n, c.s.n), e);
        }
        const double t = seconds_since(t0);
        lib += t;
        benchmark::DoNotOptimize(x.data());
        st.SetIterationTime(t);
    }
    report(st, c.s, 4.0 * c.s.solve_flops, plain, lib);
}

}  // namespace

BENCHMARK_CAPTURE(BM_factor, box, std::string("box"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_solve4, box_backsubs, std::string("box"), false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_solve4, box_columns, std::string("box"), true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_factor, square, std::string("square"))
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_solve4, square_backsubs, std::string("square"), false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_solve4, square_columns, std::string("square"), true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
