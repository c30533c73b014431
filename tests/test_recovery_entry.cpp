// The recovery entry up to its strain measures: the equilibrium relation of
// the Timoshenko model against worked tables, the classical strains of a
// homogeneous bar against EA, EI and GJ, the result files of an analysis
// read back under every flag set, and the refusals of files that do not
// belong to the mesh or the flags, each leaving nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "TavoInternalData.hpp"
#include "meshes.hpp"
#include "recovery.hpp"
#include "recovery_call.hpp"
#include "shared_state.hpp"
#include "tempdir.hpp"

using namespace xstest;
using xs::Mat;
using xs::Vec;

namespace {

const double pi = std::acos(-1.0);

// --- Strain measures from loads, called directly ---------------------------

struct Measures {
    std::array<double, 3> k{0, 0, 0};
    std::array<double, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::array<double, 4> s0{}, s1{}, s2{}, s3{};
    std::array<double, 6> load{}, f0{}, f1{}, f2{}, f3{};
    std::array<double, 16> flex{};
    std::array<double, 36> S{};
    std::array<double, 4> thermal_strain{};
    std::array<double, 3> beam_disp{};

    void run(int recover_flag, int timoshenko_flag, int vlasov_flag, int thermal_flag) {
        recoverylib::recoverypreprocessing(
            recover_flag, timoshenko_flag, 0, 0, vlasov_flag, Vec<const double>(k.data(), 3),
            Vec<const double>(beam_disp.data(), 3), Mat<double>(rotation.data(), 3, 3),
            Vec<double>(s0.data(), 4), Vec<double>(s1.data(), 4), Vec<double>(s2.data(), 4),
            Vec<double>(s3.data(), 4), Vec<const double>(load.data(), 6),
            Vec<const double>(f0.data(), 6), Vec<const double>(f1.data(), 6),
            Vec<const double>(f2.data(), 6), Vec<const double>(f3.data(), 6),
            Mat<const double>(flex.data(), 4, 4), Mat<const double>(S.data(), 6, 6),
            thermal_flag, Vec<const double>(thermal_strain.data(), 4));
    }
};

std::array<double, 36> identity6() {
    std::array<double, 36> s{};
    for (int i = 0; i < 6; ++i) s[static_cast<std::size_t>(7 * i)] = 1.0;
    return s;
}

}  // namespace

// The identity flexibility, no curvature and no distributed load: what is
// left are the signs of the relation and the factors 2 and 3 of its
// binomial rows.
TEST(StrainMeasures, TimoshenkoTablesPinTheEquilibriumRelation) {
    struct Case {
        int recover_flag;
        std::array<double, 4> s0, s1, s2, s3;
    };
    const Case cases[] = {
        {2, {1, 4, 5, 6}, {0, 0, 3, -2}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {0, {1, 4, 8, 12}, {-3, 0, 39, 6}, {38, 0, -140, -384}, {219, 0, -2976, -592}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recover_flag);
        Measures m;
        m.S = identity6();
        m.load = {1, 2, 3, 4, 5, 6};
        m.s1 = m.s2 = m.s3 = {-9, -9, -9, -9};
        m.run(c.recover_flag, 1, 0, 0);
        EXPECT_EQ(m.s0, c.s0);
        EXPECT_EQ(m.s1, c.s1);
        EXPECT_EQ(m.s2, c.s2);
        EXPECT_EQ(m.s3, c.s3);
        // Neither flag 0 nor 2 turns the triad.
        EXPECT_EQ(m.rotation, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    }
}

TEST(StrainMeasures, RecovmatrixIsTheNegatedBlockOfTheRelation) {
    const double v[6] = {1, 2, 3, 4, 5, 6};
    std::array<double, 36> R;
    R.fill(7.0);
    recoverylib::recovmatrix(Vec<const double>(v, 6), Mat<double>(R.data(), 6, 6));
    const double rows[6][6] = {{0, 6, -5, 0, 0, 0},  {-6, 0, 4, 0, 0, 0},   {5, -4, 0, 0, 0, 0},
                               {0, 3, -2, 0, 6, -5}, {-3, 0, 1, -6, 0, 4}, {2, -1, 0, 5, -4, 0}};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(R[static_cast<std::size_t>(i + 6 * j)], rows[i][j]) << i + 1 << "," << j + 1;
}

// F' = R(g) F - f is the relation the derivatives follow: the second load
// derivative of the full recursion, rebuilt from recovmatrix, gives the
// strain derivative s1 that the recursion reports.
TEST(StrainMeasures, TimoshenkoDerivativeFollowsRecovmatrix) {
    Measures m;
    // A symmetric positive flexibility with couplings, curvature and loads.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            m.S[static_cast<std::size_t>(i + 6 * j)] = (i == j ? 2.0 + 0.3 * i : 0.1 / (1 + i + j));
    m.k = {0.05, -0.02, 0.03};
    m.load = {1.5, -0.4, 0.7, 0.2, -0.9, 0.6};
    m.f0 = {0.1, 0.2, -0.3, 0.05, 0.0, -0.1};
    m.run(0, 1, 0, 0);
    auto Sx = [&](const std::array<double, 6>& F) {
        std::array<double, 6> g{};
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) g[static_cast<std::size_t>(i)] += m.S[static_cast<std::size_t>(i + 6 * j)] * F[static_cast<std::size_t>(j)];
        return g;
    };
    const auto g0 = Sx(m.load);
    const double v[6] = {1 + g0[0], g0[1], g0[2], m.k[0] + g0[3], m.k[1] + g0[4], m.k[2] + g0[5]};
    std::array<double, 36> R;
    recoverylib::recovmatrix(Vec<const double>(v, 6), Mat<double>(R.data(), 6, 6));
    std::array<double, 6> F1{};
    for (int i = 0; i < 6; ++i) {
        double s = -m.f0[static_cast<std::size_t>(i)];
        for (int j = 0; j < 6; ++j) s += R[static_cast<std::size_t>(i + 6 * j)] * m.load[static_cast<std::size_t>(j)];
        F1[static_cast<std::size_t>(i)] = s;
    }
    const auto g1 = Sx(F1);
    // Extension and twist of s1 carry no next-derivative term.
    EXPECT_NEAR(m.s1[0], g1[0], 1e-14);
    EXPECT_NEAR(m.s1[1], g1[3] + m.k[1] * g1[1] + m.k[2] * g1[2], 1e-14);
    EXPECT_NEAR(m.s0[0], g0[0], 1e-15);
}

TEST(StrainMeasures, FlagsDecideWhatIsWritten) {
    const std::array<double, 16> flex = {2, 0.1, 0, 0, 0.1, 3, 0, 0.2, 0, 0, 4, 0, 0, 0.2, 0, 5};
    const std::array<double, 4> th = {1e-3, 2e-3, -3e-3, 4e-3};
    const std::array<double, 4> host = {-9, -8, -7, -6};
    const std::array<double, 9> C = {0.8, 0.6, 0, -0.6, 0.8, 0, 0, 0, 1};
    auto setup = [&] {
        Measures m;
        m.flex = flex;
        m.S = identity6();
        m.S[1 + 6 * 1] = 0.5;
        m.load = {1, 2, 3, 4, 5, 6};
        m.thermal_strain = th;
        m.rotation = C;
        m.s0 = m.s1 = m.s2 = m.s3 = host;
        return m;
    };
    const std::array<double, 4> F = {1, 4, 5, 6};
    std::array<double, 4> classical{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            classical[static_cast<std::size_t>(i)] += flex[static_cast<std::size_t>(i + 4 * j)] * F[static_cast<std::size_t>(j)];

    {  // Vlasov: everything as passed, whatever the other flags
        Measures m = setup();
        m.run(1, 1, 1, 3);
        EXPECT_EQ(m.s0, host);
        EXPECT_EQ(m.s1, host);
        EXPECT_EQ(m.s2, host);
        EXPECT_EQ(m.s3, host);
        EXPECT_EQ(m.rotation, C);
    }
    {  // classical with heat: flex F + thermal strain; derivatives and triad kept
        Measures m = setup();
        m.run(1, 0, 0, 3);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(m.s0[i], classical[i] + th[i]);
        EXPECT_EQ(m.s1, host);
        EXPECT_EQ(m.rotation, C);
    }
    {  // thermal_flag 2 adds nothing
        Measures m = setup();
        m.run(0, 0, 0, 2);
        EXPECT_EQ(m.s0, classical);
    }
    {  // Timoshenko with heat: the thermal strain is added to its strains too
        Measures cold = setup(), hot = setup();
        cold.run(2, 1, 0, 0);
        hot.run(2, 1, 0, 3);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(hot.s0[i], cold.s0[i] + th[i]);
        EXPECT_EQ(hot.s1, cold.s1);
        EXPECT_EQ(cold.s0[0], 1.0);  // S(1,1) F1, not the classical strain
    }
    {  // recover_flag 1 turns the triad by the shear strains a0 = 1, b0 = 3
        Measures m = setup();
        m.run(1, 1, 0, 0);
        const double a0 = m.S[1 + 6 * 1] * 2, b0 = 3;
        const double M[3][3] = {{1, a0, b0}, {-a0, 1, 0}, {-b0, 0, 1}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                double want = 0;
                for (int k = 0; k < 3; ++k) want += M[i][k] * C[static_cast<std::size_t>(k + 3 * j)];
                EXPECT_DOUBLE_EQ(m.rotation[static_cast<std::size_t>(i + 3 * j)], want);
            }
    }
}

// --- Through the entry ---------------------------------------------------------

namespace {

std::array<double, 4> flex_times(const std::array<double, 16>& flex, const std::array<double, 6>& load) {
    const double F[4] = {load[0], load[3], load[4], load[5]};
    std::array<double, 4> s{};
    for (std::size_t i = 0; i < 4; ++i) {
        double v = 0.0;
        for (std::size_t j = 0; j < 4; ++j) v += flex[i + 4 * j] * F[j];
        s[i] = v;
    }
    return s;
}

// The files of the refined models, in the layout the analysis writes them,
// by hand: without the analysis's companion they are read as they are.
void write_refined(const Analysed& a, bool curved, bool second_order, const std::vector<double>& flex4,
                   const std::vector<double>& flex6) {
    const std::size_t nsize = 3 * static_cast<std::size_t>(a.c.nnode);
    auto warp = [&](double f) {
        std::vector<double> v(4 * nsize);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = f * std::sin(0.37 * static_cast<double>(i) + f);
        return v;
    };
    if (curved) write_records<double>(a.file(".v1"), {warp(1), flex4});
    if (second_order) {
        write_records<double>(a.file(".v1S"), {warp(2), flex6});
        write_records<double>(a.file(".v22"), {warp(3)});
        if (curved) {
            write_records<double>(a.file(".v20"), {warp(4)});
            write_records<double>(a.file(".v21"), {warp(5)});
        }
    }
    std::filesystem::remove(a.file(".id"));
}

void expect_clean() {
    EXPECT_TRUE(allocated_shared_arrays().empty()) << ::testing::PrintToString(allocated_shared_arrays());
}

// One isotropic material, heated, and the curvature of the curved cases.
void heated(EntryCall& c) {
    c.add_isotropic(70.0, 0.3, 1.0, 1e-3);
    for (double& t : c.temperature) t = 10.0;
    c.curvature = {0.05, 0.02, -0.01};
}

}  // namespace

// A homogeneous bar: extension F1/EA and bending M/EI exactly on quadratic
// elements (they hold the quadratic in-plane Poisson warping of bending);
// the strains are the analysis's own flexibility times the loads, bit for
// bit.
TEST(RecoveryStrains, HomogeneousRectangleGivesAxialAndBendingStrainsFromEAandEI) {
    const double E = 70.0, b = 0.6, h = 0.25;
    const double EA = E * b * h, EI22 = E * b * h * h * h / 12, EI33 = E * h * b * b * b / 12;
    for (Elem t : {Elem::Q8, Elem::Q9, Elem::T6, Elem::Mixed}) {
        SCOPED_TRACE(static_cast<int>(t));
        Analysed a(rectangle(b, h, 4, 2, t));
        struct Load { std::array<double, 6> load; std::array<double, 4> want; };
        const Load loads[] = {{{3.0, 0, 0, 0, 0, 0}, {3.0 / EA, 0, 0, 0}},
                              {{0, 0, 0, 0, 0.7, 0}, {0, 0, 0.7 / EI22, 0}},
                              {{0, 0, 0, 0, 0, -0.4}, {0, 0, 0, -0.4 / EI33}}};
        for (const Load& l : loads) {
            a.r.load = l.load;
            a.r.strain = {9, 9, 9, 9};
            ASSERT_EQ(a.r.run(), "");
            EXPECT_EQ(a.r.strain, flex_times(a.c.flex_classical, l.load));
            for (std::size_t i = 0; i < 4; ++i) {
                const double scale = i == 0 ? 3.0 / EA : 1.0 / EI33;
                EXPECT_NEAR(a.r.strain[i], l.want[i], 1e-11 * scale) << "component " << i + 1;
            }
            expect_clean();
        }
    }
}

// Torque on a circle: twist T/(G J), J = pi R^4 / 2, converging with the mesh.
TEST(RecoveryStrains, TorqueOnACircleGivesTheTwistOfGJ) {
    const double E = 3.0, nu = 0.2, G = E / (2 * (1 + nu)), R = 0.8, T = 0.9;
    const double J = pi * std::pow(R, 4) / 2;
    std::vector<double> err;
    for (int n : {2, 4, 8}) {
        Analysed a(circle(R, n, Elem::Q9), E, nu);
        a.r.load = {0, 0, 0, T, 0, 0};
        ASSERT_EQ(a.r.run(), "");
        err.push_back(std::abs(a.r.strain[1] / (T / (G * J)) - 1));
        EXPECT_NEAR(a.r.strain[0], 0.0, 1e-12 * T / (G * J) * R);
    }
    EXPECT_GT(err[0] / err[1], 12.0);
    EXPECT_GT(err[1] / err[2], 12.0);
    EXPECT_LT(err.back(), 1e-5);
}

// A heated bar with loads: the analysis's flexibility and thermal strain,
// read back from .v0 and .T.
TEST(RecoveryStrains, ThermalRoundTripAddsTheAnalysedThermalStrain) {
    Analysed a(rectangle(0.5, 0.3, 3, 2, Elem::Q8, 0.1, -0.05), 70.0, 0.3, 3, 2e-3, 15.0);
    a.r.load = {2.0, 0, 0, 0.3, -0.5, 0.2};
    ASSERT_EQ(a.r.run(), "");
    const auto s = flex_times(a.c.flex_classical, a.r.load);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(a.r.strain[i], s[i] + a.c.thermal_strain[i]);
    EXPECT_GT(std::abs(a.c.thermal_strain[0]), 1e-3);
    // The .T the analysis wrote holds VT and the thermal strain.
    const auto T = read_records<double>(a.file(".T"));
    ASSERT_EQ(T.size(), 2u);
    EXPECT_EQ(T[0].size(), 3u * static_cast<std::size_t>(a.c.nnode));
    EXPECT_EQ(T[1], std::vector<double>(a.c.thermal_strain.begin(), a.c.thermal_strain.end()));
}

// Every flag set reads exactly the files it asks for, in order: each one
// removed in turn is the one the recovery cannot open; with all present the
// strains come from the right flexibility. The Timoshenko model chooses its
// strains so that the recovered stresses carry the loads, so it reads the
// files of its own analysis (with curvature, to third order in it).
TEST(RecoveryFiles, EveryFlagSetFindsItsFilesAndUsesItsFlexibility) {
    struct Case {
        const char* name;
        int thermal, curve, timo, vlasov;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"classical", 0, 0, 0, 0, {".opt", ".v0"}},
        {"thermal", 3, 0, 0, 0, {".opt", ".v0", ".T"}},
        {"thermal_flag 2", 2, 0, 0, 0, {".opt", ".v0"}},
        {"curved", 0, 1, 0, 0, {".opt", ".v0", ".v1"}},
        {"Timoshenko", 0, 0, 1, 0, {".opt", ".v0", ".v1S", ".v22"}},
        {"curved Timoshenko", 3, 1, 1, 0, {".opt", ".v0", ".T", ".v1", ".v1S", ".v22", ".v20", ".v21"}},
        {"Vlasov", 0, 0, 0, 1, {".opt", ".v0", ".v1S", ".v22"}},
        {"curved Vlasov", 0, 1, 0, 1, {".opt", ".v0", ".v1", ".v1S", ".v22", ".v20", ".v21"}},
    };
    const std::vector<double> flex4 = {5, 0, 0, 0, 0, 6, 0, 0, 0, 0, 7, 0, 0, 0, 0, 8};
    std::vector<double> flex6(36, 0.0);
    for (std::size_t i = 0; i < 6; ++i) flex6[7 * i] = 1.0 + static_cast<double>(i);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Mesh mesh = rectangle(0.5, 0.3, 3, 2, Elem::Q4);
        const std::array<double, 3> curvature = {0.02, 0.03, -0.01};
        Analysed a(mesh, [&](EntryCall& c) {
            c.add_isotropic(70.0, 0.3, 1.0, 1e-3);
            for (double& t : c.temperature) t = 10.0;
            if (k.timo != 1) return;
            c.timoshenko_flag = 1;
            c.curve_flag = k.curve;
            if (k.curve == 1) c.curvature = curvature;
        }, k.thermal);
        if (k.timo != 1) write_refined(a, k.curve == 1, k.vlasov == 1, flex4, flex6);
        a.r.curve_flag = k.curve;
        a.r.timoshenko_flag = k.timo;
        a.r.vlasov_flag = k.vlasov;
        a.r.recover_flag = 2;
        a.r.load = {1, 2, 3, 4, 5, 6};
        const std::array<double, 4> host = {0.5, -0.25, 0.125, 2.0};
        for (const std::string& f : k.files) {
            SCOPED_TRACE(f);
            const std::string path = a.file(f), moved = path + ".away";
            std::filesystem::rename(path, moved);
            a.r.strain = host;
            EXPECT_EQ(a.r.run(), "Cannot open the file " + path + " for reading!");
            expect_clean();
            std::filesystem::rename(moved, path);
        }
        a.r.strain = a.r.strain_d1 = a.r.strain_d2 = a.r.strain_d3 = host;
        ASSERT_EQ(a.r.run(), "");
        {
            // With no beam motion U1 of each node is its axial warping: every
            // file's array times its strain measures, at the node's rows.
            const auto opt = read_records<int>(a.file(".opt"));
            const std::size_t nsize = 3 * static_cast<std::size_t>(a.c.nnode);
            std::vector<double> w(nsize, 0.0);
            const std::array<double, 4>* s[4] = {&a.r.strain, &a.r.strain_d1, &a.r.strain_d2, &a.r.strain_d3};
            auto add = [&](const char* suffix, int o) {
                const auto v = read_records<double>(a.file(suffix));
                for (std::size_t c = 0; c < 4; ++c)
                    for (std::size_t r = 0; r < nsize; ++r) w[r] += v[0][r + nsize * c] * (*s[o])[c];
            };
            const bool second = k.timo == 1 || k.vlasov == 1;
            add(".v0", 0);
            if (k.thermal == 3) {
                const auto vt = read_records<double>(a.file(".T"));
                for (std::size_t r = 0; r < nsize; ++r) w[r] += vt[0][r];
            }
            if (k.curve == 1) add(".v1", 0);
            if (second) {
                add(".v1S", 1);
                add(".v22", 2);
                if (k.curve == 1) {
                    add(".v20", 0);
                    add(".v21", 1);
                }
            }
            for (int i = 1; i <= a.c.nnode; ++i) {
                const auto j = static_cast<std::size_t>(opt[0][static_cast<std::size_t>(i - 1)] - 1);
                EXPECT_NEAR(a.r.disp(i, 3), w[3 * j], 1e-13 * (1 + std::abs(w[3 * j]))) << "node " << i;
            }
        }
        if (k.vlasov == 1) {
            EXPECT_EQ(a.r.strain, host);
            EXPECT_EQ(a.r.strain_d3, host);
        } else if (k.timo == 1) {
            const Resultants got = resultants(a.r, gauss_areas(mesh));
            // With curvature the loads come back to third order in k b (b = 0.5).
            double kb = 0;
            for (double c : a.r.curvature) kb += c * c * 0.25;
            kb = std::sqrt(kb);
            const double tol = (k.curve == 1 ? kb * kb * kb : 1e-10) * got.scale;
            for (std::size_t i : conjugate) EXPECT_NEAR(got.F[i], a.r.load[i], tol) << "resultant " << i + 1;
        } else if (k.curve == 1) {
            EXPECT_EQ(a.r.strain, (std::array<double, 4>{5, 24, 35, 48}));
        } else {
            auto want = flex_times(a.c.flex_classical, a.r.load);
            if (k.thermal == 3)
                for (std::size_t i = 0; i < 4; ++i) want[i] += a.c.thermal_strain[i];
            EXPECT_EQ(a.r.strain, want);
        }
        expect_clean();
    }
}

// Files that do not belong to the mesh or the flags are refused with the
// message of the record, nothing stays allocated, and the next call with
// the right files succeeds.
TEST(RecoveryFiles, ForeignOrDamagedFilesAreRefused) {
    TempDir other;
    const Mesh mesh = rectangle(0.5, 0.3, 3, 2, Elem::Q4);
    auto foreign_v0 = [&](int nx) {
        EntryCall c;
        c.input_name = other.file("n" + std::to_string(nx));
        set_mesh(c, rectangle(0.5, 0.3, nx, 2, Elem::Q4));
        c.add_isotropic(70.0, 0.3);
        EXPECT_EQ(c.run(), "");
        return read_records<double>(c.input_name + ".v0");
    };
    const auto fewer = foreign_v0(2), more = foreign_v0(4);

    struct Case {
        const char* name;
        std::function<void(const Analysed&)> spoil;
        std::string message;  // after the base name's directory
        int thermal = 0, timo = 0;
    };
    const std::vector<Case> cases = {
        {"no .v0", [](const Analysed& a) { std::filesystem::remove(a.file(".v0")); }, "Cannot open the file #.v0 for reading!"},
        {".v0 of fewer nodes", [&](const Analysed& a) { write_records<double>(a.file(".v0"), fewer); },
         "I/O error: read classical warping functions"},
        {".v0 of more nodes", [&](const Analysed& a) { write_records<double>(a.file(".v0"), more); },
         "I/O error: read classical warping functions"},
        {"short flexibility record",
         [](const Analysed& a) {
             auto v = read_records<double>(a.file(".v0"));
             v[1].pop_back();
             write_records<double>(a.file(".v0"), v);
         },
         "I/O error: read classical flexibiity matrix"},
        {"long flexibility record",
         [](const Analysed& a) {
             auto v = read_records<double>(a.file(".v0"));
             v[1].push_back(0.0);
             write_records<double>(a.file(".v0"), v);
         },
         "I/O error: read classical flexibiity matrix"},
        {"missing flexibility record",
         [](const Analysed& a) {
             auto v = read_records<double>(a.file(".v0"));
             v.pop_back();
             write_records<double>(a.file(".v0"), v);
         },
         "I/O error: read classical flexibiity matrix"},
        {"trailing count differs",
         [](const Analysed& a) {
             // The last count of the file no longer matches its lead.
             std::FILE* f = std::fopen(a.file(".v0").c_str(), "r+b");
             std::fseek(f, -4, SEEK_END);
             const unsigned char bad[4] = {1, 0, 0, 0};
             std::fwrite(bad, 1, 4, f);
             std::fclose(f);
         },
         "I/O error: read classical flexibiity matrix"},
        {".opt not a permutation",
         [](const Analysed& a) {
             auto v = read_records<int>(a.file(".opt"));
             v[0][1] = v[0][0];
             write_records<int>(a.file(".opt"), v);
         },
         "I/O error: read optimized mesh"},
        {".opt of another length",
         [](const Analysed& a) {
             auto v = read_records<int>(a.file(".opt"));
             v[0].push_back(static_cast<int>(v[0].size()) + 1);
             write_records<int>(a.file(".opt"), v);
         },
         "I/O error: read optimized mesh"},
        {"thermal recovery of a classical analysis", [](const Analysed&) {},
         "Cannot open the file #.T for reading!", 3},
        {".v1S with the classical flexibility",
         [](const Analysed& a) {
             auto v = read_records<double>(a.file(".v0"));
             write_records<double>(a.file(".v1S"), v);
             write_records<double>(a.file(".v22"), {v[0]});
         },
         "I/O error: read flexibility matrix of Timoshenko model", 0, 1},
        {"short VT record",
         [](const Analysed& a) {
             auto v = read_records<double>(a.file(".v0"));
             write_records<double>(a.file(".T"), {std::vector<double>(v[0].size() / 4 - 3, 0.0), {0, 0, 0, 0}});
         },
         "I/O error: read thermal warping functions", 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Analysed a(mesh);
        const auto v0 = read_records<double>(a.file(".v0"));
        const auto opt = read_records<int>(a.file(".opt"));
        k.spoil(a);
        std::filesystem::remove(a.file(".id"));  // files by hand: only their records are checked
        a.r.thermal_flag = k.thermal;
        a.r.timoshenko_flag = k.timo;
        a.r.load = {1, 0, 0, 0, 0, 0};
        a.r.strain = {-1, -1, -1, -1};
        std::string want = k.message;
        if (const auto at = want.find('#'); at != std::string::npos) want.replace(at, 1, a.c.input_name);
        EXPECT_EQ(a.r.run(), want);
        EXPECT_EQ(a.r.strain, (std::array<double, 4>{-1, -1, -1, -1}));
        expect_clean();

        write_records<double>(a.file(".v0"), v0);
        write_records<int>(a.file(".opt"), opt);
        a.r.thermal_flag = 0;
        a.r.timoshenko_flag = 0;
        ASSERT_EQ(a.r.run(), "");
        EXPECT_EQ(a.r.strain, flex_times(a.c.flex_classical, a.r.load));
        expect_clean();
    }
}

// A base name past 260 characters names every file at its full length.
TEST(RecoveryFiles, LongBaseNamesAreUsedWhole) {
    TempDir dir;
    std::string path = dir.path;
    while (path.size() < 320) {
        path += "/" + std::string(90, 'd');
        std::filesystem::create_directory(path);
    }
    EntryCall c;
    c.input_name = path + "/section";
    set_mesh(c, rectangle(0.5, 0.3, 2, 2, Elem::Q4));
    c.add_isotropic(70.0, 0.3);
    RecoveryCall r = RecoveryCall::like(c);
    ASSERT_EQ(c.run(), "");
    r.load = {1, 0, 0, 0, 0, 0};
    ASSERT_EQ(r.run(), "");
    EXPECT_EQ(r.strain, flex_times(c.flex_classical, r.load));
    std::filesystem::remove(c.input_name + ".v0");
    // The message itself stops at 300 characters.
    EXPECT_EQ(r.run(), ("Cannot open the file " + c.input_name + ".v0 for reading!").substr(0, 300));
    EXPECT_GT(c.input_name.size(), 300u);
}

// The message takes min(errmsg_len, 300) characters of the host's buffer,
// blank-padded or cut, on success and on failure; what follows them is
// never touched.
TEST(RecoveryFiles, MessageTakesAtMost300CharactersOfTheHostsBuffer) {
    Analysed a(rectangle(0.5, 0.3, 2, 2, Elem::Q4));
    a.r.load = {1, 0, 0, 0, 0, 0};
    const std::string missing = "Cannot open the file " + a.file(".v0") + " for reading!";
    const auto v0 = read_records<double>(a.file(".v0"));
    for (const bool fail : {false, true})
        for (const int len : {0, 1, 20, 80, 299, 300, 340}) {
            SCOPED_TRACE(::testing::Message() << (fail ? "failing" : "good") << " call, " << len);
            if (fail) std::filesystem::remove(a.file(".v0"));
            else write_records<double>(a.file(".v0"), v0);
            constexpr std::size_t guard = 16;
            const auto n = static_cast<std::size_t>(len);
            a.r.errmsg = std::string(n + guard, '#');
            a.r.errmsg_len = len;
            a.r.run();
            const std::size_t written = std::min<std::size_t>(n, 300);
            const std::string want = ((fail ? missing : "") + std::string(300, ' ')).substr(0, written);
            EXPECT_EQ(a.r.errmsg.substr(0, written), want);
            EXPECT_EQ(a.r.errmsg.substr(written), std::string(n + guard - written, '#'));
            expect_clean();
        }
}

// The host's counts and indices meet the sectional entry's own checks and
// messages before anything is converted; a set-up array still present is
// the memory message with its name.
TEST(RecoveryFiles, HostInputChecksAndSetUpFailuresAreTheAnalysisOnes) {
    Analysed a(rectangle(0.5, 0.3, 3, 2, Elem::Q8));
    {
        EntryCall bad = a.c;
        RecoveryCall r = a.r;
        r.element[2] = a.r.nnode + 1;
        bad.coord = r.coord;
        bad.element = r.element;
        bad.elem_angle = r.elem_angle;
        bad.input_name = a.dir.file("bad");
        const std::string want = bad.run();
        ASSERT_NE(want, "");
        const std::vector<double> angles = r.elem_angle;
        EXPECT_EQ(r.run(), want);
        EXPECT_EQ(r.elem_angle, angles);  // nothing converted
        expect_clean();
    }
    {
        RecoveryCall r = a.r;
        r.oblique_flag = 1;
        r.oblique = {0.9, 0.6, 0.0};
        EXPECT_EQ(r.run(), "Please check your input oblique parameters");
        expect_clean();
    }
    {
        RecoveryCall r = a.r;
        ASSERT_EQ(internaldata::new_num.allocate(3), 0);
        EXPECT_EQ(r.run(), "Memory error: allocate new_num");
        expect_clean();
    }
    {
        // The host's strain measures of the Vlasov model are read, so they
        // are refused up front when they are not finite, like every input.
        RecoveryCall r = a.r;
        const std::vector<double> flex4(16, 0.0), flex6(36, 0.0);
        write_refined(a, false, true, flex4, flex6);
        r.vlasov_flag = 1;
        r.strain = {std::nan(""), 0, 0, 0};
        const std::vector<double> angles = r.elem_angle;
        EXPECT_EQ(r.run(), "Component           1 of the strain is not a finite number");
        EXPECT_EQ(r.elem_angle, angles);  // nothing converted
        expect_clean();
    }
    // Trailing blanks of the base name are not part of any file name.
    RecoveryCall r = a.r;
    r.input_name += "   ";
    r.load = {1, 0, 0, 0, 0, 0};
    EXPECT_EQ(r.run(), "");
    EXPECT_EQ(r.strain, flex_times(a.c.flex_classical, r.load));
    expect_clean();
}

// Each flag set through a real analysis: the recovery finds the files the
// analysis wrote and accepts every record of them as sized for this mesh.
TEST(RecoveryFiles, RealAnalysesOfEveryFlagSetRecover) {
    struct Case { const char* name; int thermal, curve, timo, vlasov; };
    const Case cases[] = {{"classical", 0, 0, 0, 0},        {"thermal", 3, 0, 0, 0},
                          {"curved", 0, 1, 0, 0},           {"Timoshenko", 0, 0, 1, 0},
                          {"curved Timoshenko", 3, 1, 1, 0}, {"Vlasov", 0, 0, 1, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Analysed a(rectangle(0.5, 0.3, 3, 2, Elem::Q8), [&](EntryCall& c) {
            heated(c);
            c.curve_flag = k.curve;
            c.timoshenko_flag = k.timo;
            c.vlasov_flag = k.vlasov;
        }, k.thermal);
        a.r.load = {1, 0.5, -0.5, 0.2, 0.3, -0.1};
        a.r.strain = {1e-3, 2e-3, -1e-3, 5e-4};
        ASSERT_EQ(a.r.run(), "");
        EXPECT_GT(a.r.ngp_out, 0);
        expect_clean();
    }
}

// The last check looks at what the call computed and nothing else: the
// classical models never form the strain derivatives, so whatever the host
// left in them stays there and fails nothing; a result that overflows is
// still refused, with the first array that holds it.
TEST(RecoveryResults, OnlyComputedOutputsAreCheckedForFiniteness) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Untouched { const char* name; int thermal, curve, oblique, recover; double fill; };
    const Untouched untouched[] = {{"classical", 0, 0, 0, 0, nan},
                                   {"recover_flag 1", 0, 0, 0, 1, nan},
                                   {"thermal", 3, 0, 0, 0, -inf},
                                   {"curved", 0, 1, 0, 2, nan},
                                   {"oblique", 0, 0, 1, 0, inf}};
    for (const Untouched& k : untouched) {
        SCOPED_TRACE(k.name);
        Analysed a(rectangle(0.5, 0.3, 3, 2, Elem::Q8), [&](EntryCall& c) {
            heated(c);
            c.curve_flag = k.curve;
            c.oblique_flag = k.oblique;
            c.oblique = {0.96, 0.28, 0.0};
        }, k.thermal);
        a.r.recover_flag = k.recover;
        a.r.load = {1, 0.5, -0.5, 0.2, 0.3, -0.1};
        a.r.strain_d1.fill(k.fill);
        a.r.strain_d2.fill(k.fill);
        a.r.strain_d3.fill(k.fill);
        const auto host = a.r.strain_d1;
        EXPECT_EQ(a.r.run(), "");
        for (const auto* d : {&a.r.strain_d1, &a.r.strain_d2, &a.r.strain_d3})
            EXPECT_EQ(std::memcmp(d->data(), host.data(), sizeof host), 0);
        for (double s : a.r.strain) EXPECT_TRUE(std::isfinite(s));
        expect_clean();
    }

    // A soft section under the largest axial load (or strain).
    struct Overflow { const char* name; int timo, vlasov; const char* first; };
    const Overflow overflows[] = {{"classical", 0, 0, "strain"},
                                  {"Timoshenko", 1, 0, "strain"},
                                  {"Vlasov", 0, 1, "gp_result"}};
    for (const Overflow& k : overflows) {
        SCOPED_TRACE(k.name);
        Analysed a(rectangle(0.5, 0.3, 3, 2, Elem::Q8), [&](EntryCall& c) {
            c.add_isotropic(1e-3, 0.3);
            c.timoshenko_flag = k.timo;
            c.vlasov_flag = k.vlasov;
        });
        a.r.load = {1e308, 0, 0, 0, 0, 0};
        if (k.vlasov == 1) a.r.strain = {1e308, 0, 0, 0};
        EXPECT_EQ(a.r.run(), std::string("The recovery result is not finite: ") + k.first);
        expect_clean();
    }
}
