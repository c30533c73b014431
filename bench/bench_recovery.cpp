// The recovery against the analysis of the same mesh, in the same run: the
// solid square of about 40,000 nodes and the thin-walled box of about
// 20,000 nodes of bench_entry, nine-node quadrilaterals.
//
//   recovery/<mesh>  the analysis (the best of three calls on the box, one
//                    on the solid section, whose factorization takes a
//                    minute or more), then classical and Timoshenko recoveries
//                    of a full load case (the best of five calls each);
//                    counters: the time of each, and each recovery over the
//                    analysis (target: at most 0.2).
//
// The analysis writes no Timoshenko files yet, so the Timoshenko recovery
// reads files of the right layout holding zero warping: the same reads and
// the same element pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_meshes.hpp"
#include "meshes.hpp"
#include "recovery_call.hpp"

namespace {

using xstest::Mesh;

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void recovery(benchmark::State& state) {
    const Mesh m = state.range(0) == 0 ? xsbench::solid() : xsbench::box();
    const std::string base = (std::filesystem::temp_directory_path() / "xsect_bench_recovery").string();
    double t_analysis = 0, t_classical = 0, t_timoshenko = 0;
    for (auto _ : state) {
        // The analysis: the best of range(1) calls.
        xstest::RecoveryCall classical;
        std::string msg;
        t_analysis = 1e300;
        for (int k = 0; k < state.range(1); ++k) {
            xstest::EntryCall c;
            c.input_name = base;
            xstest::set_mesh(c, m);
            c.add_isotropic(70e9, 0.33, 2700);
            classical = xstest::RecoveryCall::like(c);
            const auto t0 = std::chrono::steady_clock::now();
            msg = c.run();
            t_analysis = std::min(t_analysis, seconds(t0));
            if (!msg.empty()) state.SkipWithError(msg.c_str());
        }

        classical.load = {1e5, 2e3, -3e3, 4e2, 5e3, -6e3};
        classical.load_dist = {1e2, -2e2, 3e2, 1e1, -2e1, 3e1};
        xstest::RecoveryCall timoshenko = classical;
        // A first call sizes the host's output arrays; the best of the next
        // few is taken, the machine being shared.
        const auto best = [&](xstest::RecoveryCall& r) {
            r.run();
            double t = 1e300;
            for (int k = 0; k < 5; ++k) {
                const auto from = std::chrono::steady_clock::now();
                msg = r.run();
                t = std::min(t, seconds(from));
                if (!msg.empty()) state.SkipWithError(msg.c_str());
            }
            return t;
        };
        t_classical = best(classical);

        const std::size_t nsize = 3 * static_cast<std::size_t>(m.nnode);
        std::vector<double> S(36, 0.0);
        for (std::size_t i = 0; i < 6; ++i) S[7 * i] = 1e-9;
        xstest::write_records<double>(base + ".v1S", {std::vector<double>(4 * nsize, 0.0), S});
        xstest::write_records<double>(base + ".v22", {std::vector<double>(4 * nsize, 0.0)});
        // Files by hand, which the classical analysis's companion does not
        // vouch for: without it they are read as they are.
        std::filesystem::remove(base + ".id");
        timoshenko.timoshenko_flag = 1;
        timoshenko.recover_flag = 1;
        t_timoshenko = best(timoshenko);
    }
    state.counters["nodes"] = m.nnode;
    state.counters["analysis_s"] = t_analysis;
    state.counters["classical_s"] = t_classical;
    state.counters["timoshenko_s"] = t_timoshenko;
    state.counters["classical/analysis"] = t_classical / t_analysis;
    state.counters["timoshenko/analysis"] = t_timoshenko / t_analysis;
    for (const char* s : {".id", ".opt", ".v0", ".v1S", ".v22"}) std::filesystem::remove(base + s);
}

}  // namespace

BENCHMARK(recovery)->Name("recovery/solid")->Args({0, 1})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(recovery)->Name("recovery/box")->Args({1, 3})->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
