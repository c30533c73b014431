// The whole classical sectional analysis on two generated sections of
// nine-node quadrilaterals: a solid square of about 40,000 nodes and a
// thin-walled box of about 20,000 nodes.
//
//   entry/<mesh>   one call of constitutivemodeling_, as a host makes it;
//                  counters: peak resident memory (getrusage) against the
//                  budget 1.3 * 8 * nlength bytes + 1 KB per node.
//   stages/<mesh>  the same analysis run stage by stage through the exported
//                  module routines, each stage timed; "rest/fact" is the
//                  time of everything but the factorization over the
//                  factorization's (target: at most 0.5 on the solid section);
//                  "sloan_s" is the node renumbering alone (inside "renumber"),
//                  "sloan/fact" its time over the factorization's (target: at
//                  most 0.5 on the box).
//
// Peak memory is per process: run one mesh per process to read it, e.g.
//   bench_entry --benchmark_filter=entry/box
// (the solid section's factorization takes a minute or more).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "TavoCalc.hpp"
#include "TavoInternalData.hpp"
#include "fem.hpp"
#include "preprocess.hpp"
#include "sloan.hpp"
#include "text.hpp"
#include "util.hpp"
#include "bench_meshes.hpp"
#include "meshes.hpp"
#include "xsect.h"

namespace {

using xstest::Mesh;

const Mesh& mesh(int which) {
    static const Mesh s = xsbench::solid(), b = xsbench::box();
    return which == 0 ? s : b;
}

// One isotropic material, every flag off: a plain classical analysis.
struct Host {
    Mesh m;
    int zero = 0, one = 1, ncol = 3, nmate = 1;
    int mat_type = 0;
    std::vector<double> mat_prop = std::vector<double>(21, 0.0), elem_angle;
    std::vector<int> elem_id;
    double density = 2700, damping = 0, layer_angle = 0, layer_damping = 0, cte[6] = {};
    double curvature[3] = {0, 0, 0}, oblique[3] = {1, 0, 0};
    std::vector<double> temperature;
    double mass[36], mass_mc[36], area, mc[2], pin[2], angle, cen[2], Aee[16], flex[16], tc[2], Aee_k[16],
        flex_k[16], Aee_d[16], tck[2], ST[36], flex_t[36], ST_d[36], sc[2], sv[25], fv[25], svd[25], trap[4][16],
        tres[4], tstr[4];
    char errmsg[300];

    explicit Host(const Mesh& mesh) : m(mesh) {
        mat_prop[0] = 70e9;
        mat_prop[1] = 0.33;
        elem_angle.assign(static_cast<std::size_t>(m.nelem) * 3, 0.0);
        elem_id.assign(static_cast<std::size_t>(m.nelem), 1);
        temperature.assign(static_cast<std::size_t>(m.nnode), 0.0);
    }
    std::string message() const {
        std::string s(errmsg, 300);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
};

std::string base_name() { return (std::filesystem::temp_directory_path() / "xsect_bench_entry").string(); }

double peak_rss_bytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return 1024.0 * static_cast<double>(u.ru_maxrss);
}

void entry(benchmark::State& state) {
    const Mesh& m = mesh(static_cast<int>(state.range(0)));
    const std::string base = base_name();
    for (auto _ : state) {
        state.PauseTiming();
        Host h(m);  // the call renumbers coord and element in place
        state.ResumeTiming();
        constitutivemodeling_(base.c_str(), &h.zero, &h.one, &h.layer_angle, &h.ncol, &h.one, &h.zero, &h.zero,
                              &h.zero, &h.zero, &h.zero, &h.zero, h.curvature, h.oblique, &h.m.nnode,
                              &h.m.nelem, &h.nmate, h.m.coord.data(), h.m.element.data(), h.elem_angle.data(),
                              h.elem_id.data(), h.mat_prop.data(), &h.mat_type, &h.density, &h.damping,
                              &h.layer_damping, h.mass, &h.area, &h.mc[0], &h.mc[1], h.mass_mc, &h.pin[0],
                              &h.pin[1], &h.angle, &h.cen[0], &h.cen[1], h.Aee, h.flex, &h.tc[0], &h.tc[1],
                              h.Aee_k, h.flex_k, h.Aee_d, &h.tck[0], &h.tck[1], h.ST, h.flex_t, h.ST_d, &h.sc[0],
                              &h.sc[1], h.sv, h.fv, h.svd, h.trap[0], h.trap[1], h.trap[2], h.trap[3], &h.zero,
                              h.cte, h.temperature.data(), h.tres, h.tstr, h.errmsg,
                              static_cast<int64_t>(base.size()), 300);
        if (!h.message().empty()) state.SkipWithError(h.message().c_str());
    }
    const double nlength = static_cast<double>(internaldata::nlength);
    state.counters["nodes"] = m.nnode;
    state.counters["nlength"] = nlength;
    state.counters["peak_MB"] = peak_rss_bytes() / 1e6;
    state.counters["budget_MB"] = (1.3 * 8 * nlength + 1024.0 * m.nnode) / 1e6;
    for (const char* s : {".opt", ".v0"}) std::filesystem::remove(base + s);
}

// The entry's classical sequence, stage by stage (the result file and the
// clean-up are not timed).
void stages(benchmark::State& state) {
    using namespace internaldata;
    using xs::Mat;
    using xs::Vec;
    const Mesh& m = mesh(static_cast<int>(state.range(0)));
    const std::string opt = base_name() + ".opt";
    std::array<double, 7> t{};
    double t_sloan = 0;
    const char* names[7] = {"setup", "renumber", "assembly", "factor", "kernel", "solve", "model"};
    for (auto _ : state) {
        Host h(m);
        const int nn = m.nnode, ne = m.nelem;
        xs::Text msg(h.errmsg, 300);
        msg.blank();
        Mat<double> coord(h.m.coord.data(), nn, 2);
        Mat<int> element(h.m.element.data(), ne, 9);
        Mat<double> angle(h.elem_angle.data(), ne, 3);
        Vec<double> temp(h.temperature.data(), nn), lay_angle(&h.layer_angle, 1), obl(h.oblique, 3);
        Vec<const double> curv(h.curvature, 3), dens(&h.density, 1), damp(&h.damping, 1), ldamp(&h.layer_damping, 1);
        Vec<const int> lay_mat(&h.one, 1), id(h.elem_id.data(), ne), type(&h.mat_type, 1);
        Mat<double> mass(h.mass, 6, 6), mass_mc(h.mass_mc, 6, 6), Aee(h.Aee, 4, 4), flex(h.flex, 4, 4),
            Aee_d(h.Aee_d, 4, 4), Aee_k(h.Aee_k, 4, 4);
        std::vector<double> v0;
        {
            std::vector<int> num(static_cast<std::size_t>(nn));
            int profile = 0;
            const auto t0 = std::chrono::steady_clock::now();
            sloan::optimizemesh(nn, ne, 9, Mat<const int>(h.m.element.data(), ne, 9), Vec<int>(num.data(), nn),
                                profile, msg);
            t_sloan += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        int k = 0;
        auto clock = std::chrono::steady_clock::now();
        auto lap = [&] {
            const auto now = std::chrono::steady_clock::now();
            t[static_cast<std::size_t>(k++)] += std::chrono::duration<double>(now - clock).count();
            clock = now;
            if (!msg.is_blank()) state.SkipWithError(std::string(msg.trimmed()).c_str());
        };
        preprocessmodule::preprocessanalysisdata(0, lay_angle, 0, curv, obl, nn, 1, coord, angle, type,
                                                 Mat<const double>(h.mat_prop.data(), 1, 21), 0,
                                                 Mat<const double>(h.cte, 1, 6), msg);
        lap();
        preprocessmodule::preprocess(opt, nn, ne, element, coord, 0, temp, msg);
        lap();
        utility::assembleclassical(0, lay_mat, lay_angle, 0, 0, curv, obl, ne, element, coord, id, angle, type, dens,
                                   damp, ldamp, mass, h.area, h.mc[0], h.mc[1], mass_mc, h.pin[0], h.pin[1],
                                   h.angle, h.cen[0], h.cen[1], 0, temp, msg);
        lap();
        finiteelement::factorization(nsize, skyline, diagonal, e, constraint_dof.vec(), msg);
        lap();
        utility::kernelmatrix(nn, 0, obl, coord, curv, centroid.vec(), msg);
        lap();
        v0.resize(static_cast<std::size_t>(nsize) * 4);
        Mat<double> V0(v0.data(), nsize, 4);
        tavocalc::warpingsolverclassical(dc, dctpsi.mat(), psi_cl, dhe, e, V0, 4, constraint_dof.vec(), nsize,
                                         skyline, diagonal);
        lap();
        utility::constitutivemodelsclassical(V0, 0, Aee, flex, Aee_d, h.tc[0], h.tc[1], Aee_k, msg);
        lap();
        for (auto* a : {&psi_cl, &dhe, &dc, &dhe_damp}) a->deallocate();
        alphah.deallocate();
        e.deallocate();
        diagonal.deallocate();
        skyline.deallocate();
        new_num.deallocate();
        constr.deallocate();
        cte_matrix.deallocate();
        material_matrix.deallocate();
    }
    double rest = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        state.counters[std::string(names[i]) + "_s"] = benchmark::Counter(t[i], benchmark::Counter::kAvgIterations);
        if (i != 3) rest += t[i];
    }
    state.counters["rest/fact"] = rest / t[3];
    state.counters["sloan_s"] = benchmark::Counter(t_sloan, benchmark::Counter::kAvgIterations);
    state.counters["sloan/fact"] = t_sloan / t[3];
    state.counters["nlength"] = static_cast<double>(nlength);
    std::filesystem::remove(opt);
}

}  // namespace

BENCHMARK(entry)->Name("entry/solid")->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(entry)->Name("entry/box")->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(stages)->Name("stages/solid")->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(stages)->Name("stages/box")->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
