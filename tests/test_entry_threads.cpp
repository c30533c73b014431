// Calls from several threads take turns: two threads, each analysing and
// recovering its own section under its own base name, round after round,
// get bit for bit what the same calls give alone.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "meshes.hpp"
#include "recovery_call.hpp"
#include "shared_state.hpp"
#include "tempdir.hpp"

using namespace xstest;

namespace {

// The bytes of each container, one after the other.
template <class... C>
void append(std::vector<unsigned char>& out, const C&... c) {
    const auto one = [&out](const auto& v) {
        const auto* p = reinterpret_cast<const unsigned char*>(std::data(v));
        out.insert(out.end(), p, p + std::size(v) * sizeof(*std::data(v)));
    };
    (one(c), ...);
}

// Every argument the analysis writes, as bytes.
std::vector<unsigned char> outputs(const EntryCall& c) {
    std::vector<unsigned char> b;
    append(b, c.mass_matrix, c.mass_matrix_mc, c.ST, c.flex_timoshenko, c.ST_damp, c.Aee,
           c.flex_classical, c.Aee_k, c.flex_curved, c.Aee_damp, c.stiff_val, c.flex_vlasov,
           c.stiff_val_damp, c.trapeze[0], c.trapeze[1], c.trapeze[2], c.trapeze[3]);
    const double scalars[] = {c.area, c.mass_center[0], c.mass_center[1],
                              c.principal_inertia[0], c.principal_inertia[1], c.inertia_angle,
                              c.centroid[0], c.centroid[1], c.tension_center[0],
                              c.tension_center[1], c.tension_center_k[0], c.tension_center_k[1],
                              c.shear_center[0], c.shear_center[1]};
    append(b, scalars, c.thermal_resultants, c.thermal_strain, c.coord, c.element, c.elem_angle,
           c.oblique, c.errmsg);
    return b;
}

// Every argument the recovery writes, as bytes.
std::vector<unsigned char> outputs(const RecoveryCall& r) {
    std::vector<unsigned char> b;
    const int counts[] = {r.ngp_out, r.nnod_out};
    append(b, r.strain, r.strain_d1, r.strain_d2, r.strain_d3, r.rotation, r.node_disp, counts,
           r.gp_result, r.nod_id, r.nod_result, r.elem_result, r.errmsg);
    return b;
}

// One section's calls, made from copies of the host's own arguments.
struct Job {
    TempDir dir;
    EntryCall analysis;
    RecoveryCall recovery;
    std::vector<unsigned char> analysed, recovered;  // what the calls give alone

    // The two messages.
    std::string run(std::vector<unsigned char>& a, std::vector<unsigned char>& r) const {
        EntryCall c = analysis;
        std::string m = c.run();
        a = outputs(c);
        RecoveryCall rc = recovery;
        m += rc.run();
        r = outputs(rc);
        return m;
    }
};

}  // namespace

TEST(Threads, OverlappingCallsGiveWhatEachGivesAlone) {
    Job jobs[2];
    {  // a Timoshenko rectangle, the rotation corrected for shear
        EntryCall& c = jobs[0].analysis;
        set_mesh(c, rectangle(0.6, 0.4, 6, 4, Elem::Q8, 0.05, -0.02));
        c.add_isotropic(70.0, 0.3);
        c.timoshenko_flag = 1;
        RecoveryCall& r = jobs[0].recovery = RecoveryCall::like(c);
        r.recover_flag = 1;
        r.load = {1.0, 0.4, -0.3, 0.2, 0.5, -0.6};
        r.load_dist = {0.1, 0.0, 0.05, 0.0, 0.0, 0.02};
    }
    {  // a curved, heated orthotropic tube with plies at 30 degrees
        EntryCall& c = jobs[1].analysis;
        set_mesh(c, tube(0.3, 0.45, 2, 12, Elem::Q9));
        c.add_orthotropic({20.0, 5.0, 5.0, 2.0, 2.0, 1.5, 0.25, 0.25, 0.3}, 1.5, {1e-5, 2e-5, 2e-5});
        const std::size_t ne = static_cast<std::size_t>(c.nelem);
        for (std::size_t e = 0; e < ne; ++e) {
            c.elem_angle[e] = 30.0;
            c.elem_angle[e + 2 * ne] = 540.0;  // one angle per element
        }
        c.curve_flag = 1;
        c.curvature = {0.02, 0.01, -0.01};
        c.thermal_flag = 3;
        for (int n = 1; n <= c.nnode; ++n)
            c.temperature[static_cast<std::size_t>(n - 1)] = 5.0 + 2.0 * c.coord[static_cast<std::size_t>(n - 1)];
        RecoveryCall& r = jobs[1].recovery = RecoveryCall::like(c);
        r.load = {2.0, 0.0, 0.0, -0.3, 0.4, 0.1};
    }
    for (Job& j : jobs) {
        j.analysis.input_name = j.recovery.input_name = j.dir.file("sec");
        ASSERT_EQ(j.run(j.analysed, j.recovered), "");
    }

    constexpr int rounds = 25;
    std::string failure[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            const Job& j = jobs[t];
            std::vector<unsigned char> a, r;
            for (int round = 1; round <= rounds && failure[t].empty(); ++round) {
                j.run(a, r);
                if (a != j.analysed) failure[t] = "analysis of round " + std::to_string(round);
                else if (r != j.recovered) failure[t] = "recovery of round " + std::to_string(round);
            }
        });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 2; ++t) EXPECT_EQ(failure[t], "") << "section " << t;
    EXPECT_TRUE(allocated_shared_arrays().empty());
}
