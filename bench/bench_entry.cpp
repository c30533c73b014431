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

#include <algorithm>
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
using xs::Mat;
using xs::Vec;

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
    for (const char* s : {".id", ".opt", ".v0"}) std::filesystem::remove(base + s);
}

// Views of a host's arrays, as the stage routines take them.
struct Views {
    Mat<double> coord;
    Mat<int> element;
    Mat<double> angle;
    Vec<double> temp, lay_angle, obl;
    Vec<const double> curv, dens, damp, ldamp;
    Vec<const int> lay_mat, id, type;
    Mat<double> mass, mass_mc, Aee, flex, Aee_d, Aee_k, flex_k, ST, flex_t, ST_d;
};
Views views(Host& h) {
    const int nn = h.m.nnode, ne = h.m.nelem;
    return {Mat<double>(h.m.coord.data(), nn, 2),    Mat<int>(h.m.element.data(), ne, 9),
            Mat<double>(h.elem_angle.data(), ne, 3), Vec<double>(h.temperature.data(), nn),
            Vec<double>(&h.layer_angle, 1),          Vec<double>(h.oblique, 3),
            Vec<const double>(h.curvature, 3),       Vec<const double>(&h.density, 1),
            Vec<const double>(&h.damping, 1),        Vec<const double>(&h.layer_damping, 1),
            Vec<const int>(&h.one, 1),               Vec<const int>(h.elem_id.data(), ne),
            Vec<const int>(&h.mat_type, 1),          Mat<double>(h.mass, 6, 6),
            Mat<double>(h.mass_mc, 6, 6),            Mat<double>(h.Aee, 4, 4),
            Mat<double>(h.flex, 4, 4),               Mat<double>(h.Aee_d, 4, 4),
            Mat<double>(h.Aee_k, 4, 4),              Mat<double>(h.flex_k, 4, 4),
            Mat<double>(h.ST, 6, 6),                 Mat<double>(h.flex_t, 6, 6),
            Mat<double>(h.ST_d, 6, 6)};
}

// The entry's classical sequence, stage by stage (the result file and the
// clean-up are not timed).
void stages(benchmark::State& state) {
    using namespace internaldata;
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
        const auto [coord, element, angle, temp, lay_angle, obl, curv, dens, damp, ldamp, lay_mat, id,
                    type, mass, mass_mc, Aee, flex, Aee_d, Aee_k, flex_k, ST, flex_t, ST_d] = views(h);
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
        utility::releaseclassical();
        preprocessmodule::releasesetup();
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


// ---------------------------------------------------------------------------
// Refined models and the element passes.
//
//   passes/<mesh>/<model>  the call stage by stage, each stage timed, for the
//                  classical model, the curved one (curve_flag 1) and the full
//                  refined one (timoshenko_flag, curve_flag, oblique_flag 1).
//                  Counters: every stage; "elem_us" the classical assembly
//                  pass per element; "call/fact", "asm/fact", "renum/fact"
//                  (targets on the box 2.5, 1, 0.5); "refined/asm" and
//                  "second/asm" (and "trapeze/asm", the trapeze pass timed
//                  after the full model), each refined pass over the
//                  classical assembly pass (target 3); "call/classical" the whole
//                  call over its classical stages (target on the solid 2).
//   call/<mesh>/<model>  one whole call of the given model, with its peak
//                  resident memory against 1.3 * 8 * nlength + 3 KB per
//                  node (one mesh and model per process, as entry/...).
//   vlasov/channel a Vlasov call on a thin-walled channel of about 20,000
//                  nodes meshed about its web (the call moves it to its
//                  shear centre and re-solves) and the same call on the
//                  channel moved there beforehand; "ratio" the first over
//                  the second (target 2.5).

enum Model { classical_model, curved_model, full_model };

struct Flags {
    int timoshenko = 0, curve = 0, oblique = 0, vlasov = 0;
    double curvature[3] = {0, 0, 0}, oblique_vec[3] = {1, 0, 0};
};

Flags flags_of(Model model) {
    Flags f;
    if (model == classical_model) return f;
    // Gentle: with 0.05 /m the second-order shear terms of the 2 mm box
    // already outweigh its first-order ones and Gs is not invertible.
    f.curve = 1;
    f.curvature[0] = 0.01;
    f.curvature[1] = 0.005;
    f.curvature[2] = -0.003;
    if (model == full_model) {
        f.timoshenko = f.oblique = 1;
        f.oblique_vec[0] = 0.8;
        f.oblique_vec[1] = 0.36;
    }
    return f;
}

// One call of constitutivemodeling_ with the given flags; the message.
std::string call_entry(Host& h, Flags f, const std::string& base) {
    std::copy(f.curvature, f.curvature + 3, h.curvature);
    std::copy(f.oblique_vec, f.oblique_vec + 3, h.oblique);
    constitutivemodeling_(base.c_str(), &h.zero, &h.one, &h.layer_angle, &h.ncol, &h.one, &f.timoshenko,
                          &f.curve, &f.oblique, &h.zero, &f.vlasov, &h.zero, h.curvature, h.oblique,
                          &h.m.nnode, &h.m.nelem, &h.nmate, h.m.coord.data(), h.m.element.data(),
                          h.elem_angle.data(), h.elem_id.data(), h.mat_prop.data(), &h.mat_type, &h.density,
                          &h.damping, &h.layer_damping, h.mass, &h.area, &h.mc[0], &h.mc[1], h.mass_mc,
                          &h.pin[0], &h.pin[1], &h.angle, &h.cen[0], &h.cen[1], h.Aee, h.flex, &h.tc[0],
                          &h.tc[1], h.Aee_k, h.flex_k, h.Aee_d, &h.tck[0], &h.tck[1], h.ST, h.flex_t, h.ST_d,
                          &h.sc[0], &h.sc[1], h.sv, h.fv, h.svd, h.trap[0], h.trap[1], h.trap[2], h.trap[3],
                          &h.zero, h.cte, h.temperature.data(), h.tres, h.tstr, h.errmsg,
                          static_cast<int64_t>(base.size()), 300);
    return h.message();
}

void remove_results(const std::string& base) {
    for (const char* s : {".id", ".opt", ".v0", ".v1", ".v1S", ".v20", ".v21", ".v22"})
        std::filesystem::remove(base + s);
}

const char* const pass_stages[] = {"setup", "renumber", "assembly", "factor", "kernel", "solve_v0", "model",
                                   "refined", "v1", "v1s", "second", "v2", "trapeze"};
constexpr std::size_t n_pass_stages = std::size(pass_stages);

void passes(benchmark::State& state) {
    using namespace internaldata;
    const Mesh& m = mesh(static_cast<int>(state.range(0)));
    const Flags f = flags_of(static_cast<Model>(state.range(1)));
    const bool curved = f.curve == 1, shear = f.timoshenko == 1;
    const std::string opt = base_name() + ".opt";
    std::array<double, n_pass_stages> t{};
    for (auto _ : state) {
        Host h(m);
        std::copy(f.curvature, f.curvature + 3, h.curvature);
        std::copy(f.oblique_vec, f.oblique_vec + 3, h.oblique);
        const int nn = m.nnode, ne = m.nelem;
        xs::Text msg(h.errmsg, 300);
        msg.blank();
        const auto [coord, element, angle, temp, lay_angle, obl, curv, dens, damp, ldamp, lay_mat, id,
                    type, mass, mass_mc, Aee, flex, Aee_d, Aee_k, flex_k, ST, flex_t, ST_d] = views(h);
        std::vector<double> v0, v1, v1s, v20, v21, v22;
        std::size_t k = 0;
        auto clock = std::chrono::steady_clock::now();
        auto lap = [&] {
            const auto now = std::chrono::steady_clock::now();
            t[k++] += std::chrono::duration<double>(now - clock).count();
            clock = now;
            if (!msg.is_blank()) state.SkipWithError(std::string(msg.trimmed()).c_str());
        };
        preprocessmodule::preprocessanalysisdata(0, lay_angle, f.oblique, curv, obl, nn, 1, coord, angle, type,
                                                 Mat<const double>(h.mat_prop.data(), 1, 21), 0,
                                                 Mat<const double>(h.cte, 1, 6), msg);
        lap();
        preprocessmodule::preprocess(opt, nn, ne, element, coord, 0, temp, msg);
        lap();
        utility::assembleclassical(0, lay_mat, lay_angle, f.curve, f.oblique, curv, obl, ne, element, coord, id,
                                   angle, type, dens, damp, ldamp, mass, h.area, h.mc[0], h.mc[1], mass_mc,
                                   h.pin[0], h.pin[1], h.angle, h.cen[0], h.cen[1], 0, temp, msg);
        lap();
        finiteelement::factorization(nsize, skyline, diagonal, e, constraint_dof.vec(), msg);
        lap();
        utility::kernelmatrix(nn, f.oblique, obl, coord, curv, centroid.vec(), msg);
        lap();
        const auto field = [](std::vector<double>& v) {
            v.assign(static_cast<std::size_t>(nsize) * 4, 0.0);
            return Mat<double>(v.data(), nsize, 4);
        };
        const Mat<double> V0 = field(v0);
        tavocalc::warpingsolverclassical(dc, dctpsi.mat(), psi_cl, dhe, e, V0, 4, constraint_dof.vec(), nsize,
                                         skyline, diagonal);
        lap();
        utility::constitutivemodelsclassical(V0, f.oblique, Aee, flex, Aee_d, h.tc[0], h.tc[1], Aee_k, msg);
        lap();
        const Mat<double> V1 = curved ? field(v1) : Mat<double>();
        if (curved || shear) {
            utility::assemblerefined(0, lay_mat, lay_angle, f.timoshenko, f.curve, f.oblique, 0, curv, obl, ne,
                                     element, coord, id, angle, type, dens, damp, ldamp, V0, 0, temp, msg);
            lap();
        }
        if (curved) {
            utility::curvaturerhs(f.oblique);
            tavocalc::warpingsolver(dc, dctpsi.mat(), psi_cl, dhe, e, V1, 4, constraint_dof.vec(), nsize,
                                    skyline, diagonal);
            utility::constitutivemodelscurved(f.oblique, f.curve, V0, Aee, V1, Aee_k, flex_k, h.tck[0],
                                              h.tck[1], msg);
            lap();
        }
        if (shear) {
            const Mat<double> V1S = field(v1s);
            utility::shearrhs(V1S);
            utility::solvewarping(V1S);
            utility::constitutivemodelstimoshenko(f.curve, f.oblique, curv, V0, Aee_k, Aee_d, V1, V1S, ST, flex_t,
                                                  ST_d, h.sc[0], h.sc[1], msg);
            lap();
            utility::assemblerefinedarm(0, lay_mat, lay_angle, nsize, f.timoshenko, f.curve, f.oblique, 0,
                                        curv, obl, ne, element, coord, id, angle, type, dens, damp, ldamp, V0,
                                        V1, V1S, 0, temp, msg);
            lap();
            const auto solve = [&](std::vector<double>& v, const xs::Alloc<double, 2>& a,
                                   const xs::Alloc<double, 2>* b) {
                const Mat<double> V = field(v);
                for (xs::idx i = 0; i < V.size(); ++i) V.data()[i] = a.data()[i] + (b ? b->data()[i] : 0.0);
                utility::solvewarping(V);
            };
            solve(v22, d2t, nullptr);
            if (curved) {
                solve(v20, d0l, &d0c);
                solve(v21, d1l, &d1c);
            }
            lap();
            // The trapeze pass (the call runs it with trapeze_flag 1).
            utility::trapezeeffect(0, lay_mat, lay_angle, f.oblique, ne, coord, element, id, angle, type, dens,
                                   damp, ldamp, V0, Mat<double>(h.trap[0], 4, 4), Mat<double>(h.trap[1], 4, 4),
                                   Mat<double>(h.trap[2], 4, 4), Mat<double>(h.trap[3], 4, 4), 0, temp, msg);
            lap();
        }
        utility::releaserefined();
        utility::releasesecondorder();
        utility::releaseclassical();
        preprocessmodule::releasesetup();
    }
    // Stages that this model skips stay at zero.
    const auto at = [&](const char* name) {
        for (std::size_t i = 0; i < n_pass_stages; ++i)
            if (std::string(pass_stages[i]) == name) return t[i] / static_cast<double>(state.iterations());
        return 0.0;
    };
    double call = 0, classical = 0;
    for (std::size_t i = 0; i < n_pass_stages; ++i) {
        const double s = t[i] / static_cast<double>(state.iterations());
        if (s > 0) state.counters[std::string(pass_stages[i]) + "_s"] = s;
        call += s;
        if (i < 7) classical += s;
        if (std::string(pass_stages[i]) == "trapeze") call -= s;  // not part of this model's call
    }
    const double fact = at("factor"), assembly = at("assembly");
    state.counters["elem_us"] = 1e6 * assembly / m.nelem;
    state.counters["call/fact"] = call / fact;
    state.counters["asm/fact"] = assembly / fact;
    state.counters["renum/fact"] = at("renumber") / fact;
    if (curved || shear) {
        state.counters["refined/asm"] = at("refined") / assembly;
        state.counters["call/classical"] = call / classical;
    }
    if (shear) {
        state.counters["second/asm"] = at("second") / assembly;
        state.counters["trapeze/asm"] = at("trapeze") / assembly;
    }
    std::filesystem::remove(opt);
}

void call(benchmark::State& state) {
    const Mesh& m = mesh(static_cast<int>(state.range(0)));
    const Flags f = flags_of(static_cast<Model>(state.range(1)));
    const std::string base = base_name();
    for (auto _ : state) {
        state.PauseTiming();
        Host h(m);
        state.ResumeTiming();
        const std::string msg = call_entry(h, f, base);
        if (!msg.empty()) state.SkipWithError(msg.c_str());
    }
    const double nlength = static_cast<double>(internaldata::nlength);
    state.counters["nodes"] = m.nnode;
    state.counters["nlength"] = nlength;
    state.counters["peak_MB"] = peak_rss_bytes() / 1e6;
    state.counters["budget_MB"] = (1.3 * 8 * nlength + 3 * 1024.0 * m.nnode) / 1e6;
    remove_results(base);
}

// 0.2 m web, 0.1 m flanges, 2 mm walls of 2 cells, 0.2 mm cells along them.
void vlasov(benchmark::State& state) {
    const Mesh m = xstest::channel(0.2, 0.1, 0.002, 2, 0.2, xstest::Elem::Q9);
    const std::string base = base_name();
    Flags f;
    f.timoshenko = f.vlasov = 1;
    // The shear centre, from a plain Timoshenko call (the host's mesh is
    // renumbered in place, so every call gets a fresh copy).
    Flags timo;
    timo.timoshenko = 1;
    Host probe(m);
    if (const std::string msg = call_entry(probe, timo, base); !msg.empty()) {
        state.SkipWithError(msg.c_str());
        return;
    }
    // Moved once, the centre found again lies a rounding error away, which
    // on this mesh is about the size of the shift threshold (1e-11): move
    // again until a position stays below it. "preshift_moves" counts the
    // moves; "moved_centre" above 1e-11 means none did, and the reference
    // call shifts too.
    Mesh moved = xstest::translated(m, -probe.sc[0], -probe.sc[1]);
    int moves = 1;
    for (; moves < 10; ++moves) {
        Host again(moved);
        if (const std::string msg = call_entry(again, timo, base); !msg.empty()) {
            state.SkipWithError(msg.c_str());
            return;
        }
        if (std::hypot(again.sc[0], again.sc[1]) < 1e-11) break;
        moved = xstest::translated(moved, -again.sc[0], -again.sc[1]);
    }
    double shifting = 0, preshifted = 0, moved_sc = 0;
    for (auto _ : state) {
        for (int which = 0; which < 2; ++which) {
            state.PauseTiming();
            Host h(which == 0 ? m : moved);
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            const std::string msg = call_entry(h, f, base);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!msg.empty()) state.SkipWithError(msg.c_str());
            (which == 0 ? shifting : preshifted) += s;
            if (which == 1) moved_sc = std::hypot(h.sc[0], h.sc[1]);
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["nodes"] = m.nnode;
    state.counters["shear_centre_x2"] = probe.sc[0];
    state.counters["moved_centre"] = moved_sc;  // below 1e-11: no shift
    state.counters["preshift_moves"] = moves;
    state.counters["shifting_s"] = shifting / n;
    state.counters["preshifted_s"] = preshifted / n;
    state.counters["ratio"] = shifting / preshifted;
    remove_results(base);
}

}  // namespace

BENCHMARK(entry)->Name("entry/solid")->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(entry)->Name("entry/box")->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(stages)->Name("stages/solid")->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(stages)->Name("stages/box")->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK(passes)->Name("passes/solid/classical")->Args({0, classical_model})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(passes)->Name("passes/solid/curved")->Args({0, curved_model})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(passes)->Name("passes/solid/full")->Args({0, full_model})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(passes)->Name("passes/box/classical")->Args({1, classical_model})->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(passes)->Name("passes/box/curved")->Args({1, curved_model})->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(passes)->Name("passes/box/full")->Args({1, full_model})->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK(call)->Name("call/solid/classical")->Args({0, classical_model})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(call)->Name("call/solid/full")->Args({0, full_model})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(call)->Name("call/box/classical")->Args({1, classical_model})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(call)->Name("call/box/full")->Args({1, full_model})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(vlasov)->Name("vlasov/channel")->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
