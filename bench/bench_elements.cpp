// Element routines on one curved nine-node quadrilateral (27 dofs, 9 Gauss
// points): the classical element matrices against the refined ones under
// each combination of their conditions. "ratio" is the refined time over the
// classical time, both measured in the same run.
//
//   bench_elements

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "TavoInternalData.hpp"
#include "elem.hpp"

namespace {

namespace id = internaldata;

// A curved nine-node quadrilateral of a fully populated material.
void load_element() {
    // Corners come first, then the mid-side nodes, then the centre. Only the side from node 1 to
    // node 2 is curved: its midpoint would be (2.1, 0.65), but node 5 sits at (2.13, 0.43).
    const double x[9][2] = {{1.0, 0.5}, {3.2, 0.8}, {2.9, 2.6}, {0.7, 2.1}, {2.13, 0.43},
                            {3.05, 1.7}, {1.8, 2.35}, {0.85, 1.3}, {1.95, 1.5}};
    id::node_elem = 9;
    id::ndof_elem = 27;
    for (int k = 1; k <= 9; ++k) {
        id::node(k) = 10 + k;
        id::loc_coord(k, 1) = x[k - 1][0];
        id::loc_coord(k, 2) = x[k - 1][1];
    }
    // Symmetric with no zero entry, so no term drops out: the (1,1) entry is 10.5 and the (1,2)
    // entry 1/3.
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) id::d(i, j) = id::dmate(i, j) = (i == j ? 10.0 : 0.0) + 1.0 / (i + j);
    id::rho = 1.0;
    id::in_flag = 0;
}

// Owns the buffers for both routines; s(i) and r(i) are views into them and are valid only as long
// as the object lives.
struct Arrays {
    std::vector<double> sq[9], rect[6];
    std::vector<double> dee = std::vector<double>(16), mass = std::vector<double>(36);
    std::vector<double> centroid = std::vector<double>(3), ah = std::vector<double>(27),
                        ae = std::vector<double>(4);
    char msg[300];
    Arrays() {
        for (auto& v : sq) v.assign(27 * 27, 0.0);
        for (auto& v : rect) v.assign(27 * 4, 0.0);
    }
    xs::Mat<double> s(int i) { return xs::Mat<double>(sq[i].data(), 27, 27); }
    xs::Mat<double> r(int i) { return xs::Mat<double>(rect[i].data(), 27, 4); }
};

// e has unit length: 0.64 + 0.1296 + 0.2304 = 1.
const std::array<double, 3> e{0.8, 0.36, 0.48}, k{0.03, 0.012, -0.009};
const std::array<double, 10> angle{};

// The arguments are fixed, so the base of the ratio is the same work in each case.
void classical(Arrays& a) {
    double area = 0;
    elementlib::elemmat(1, 1, 1, xs::Vec<const double>(e.data(), 3), xs::Vec<const double>(k.data(), 3),
                        xs::Mat<const double>(angle.data(), 1, 10), a.s(0), a.r(0),
                        xs::Mat<double>(a.dee.data(), 4, 4), xs::Mat<double>(a.mass.data(), 6, 6), area,
                        xs::Vec<double>(a.centroid.data(), 3), a.r(1), 0, xs::Vec<double>(a.ah.data(), 27),
                        xs::Vec<double>(a.ae.data(), 4), xs::Text(a.msg));
}

// Shares s(0) and r(0) with classical in other argument positions; the contents serve the timing
// only.
void refined(Arrays& a, int tim, int curve, int obl) {
    elementlib::elemmatrefined(1, tim, curve, obl, 0, xs::Vec<const double>(e.data(), 3),
                               xs::Vec<const double>(k.data(), 3), xs::Mat<const double>(angle.data(), 1, 10),
                               a.r(0), a.s(0), a.s(1), a.r(1), a.s(2), a.s(3), a.s(4), xs::Text(a.msg), a.s(5),
                               a.s(6), a.r(2), a.r(3), a.s(7), a.r(4), a.s(8), a.r(5));
}

template <class F>
double seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Arguments: timoshenko_flag, curve_flag, oblique_flag.
void BM_refined(benchmark::State& st) {
    // Both routines read the element from module state, so this has to come before any timing.
    load_element();
    Arrays a;
    const int tim = static_cast<int>(st.range(0)), curve = static_cast<int>(st.range(1)),
              obl = static_cast<int>(st.range(2));
    // The clock is read around a batch of 200 calls, which keeps its own cost small against one
    // short element call.
    constexpr int reps = 200;
    double tc = 0, tr = 0;
    for (auto _ : st) {
        // Timing both in each iteration lets a change in processor speed affect the two alike.
        tc += seconds([&] {
            for (int i = 0; i < reps; ++i) classical(a);
        });
        tr += seconds([&] {
            for (int i = 0; i < reps; ++i) refined(a, tim, curve, obl);
        });
        benchmark::DoNotOptimize(a.sq[0].data());
    }
    // Mean microseconds per call: 0.4 s over 10 iterations gives 1e6 * 0.4 / (200 * 10) = 200.
    st.counters["classical_us"] = 1e6 * tc / (reps * static_cast<double>(st.iterations()));
    st.counters["refined_us"] = 1e6 * tr / (reps * static_cast<double>(st.iterations()));
    st.counters["ratio"] = tr / tc;
    st.SetLabel(std::string(tim ? "L" : "") + (curve ? "R" : "") + (obl ? "O" : ""));
}
// The oblique flag is set only together with the curve flag; {1, 1, 0} is labelled "LR".
BENCHMARK(BM_refined)->Args({1, 0, 0})->Args({0, 1, 0})->Args({0, 1, 1})->Args({1, 1, 0})->Args({1, 1, 1});

}  // namespace

BENCHMARK_MAIN();
