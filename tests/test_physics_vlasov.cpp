// The Vlasov model through the entry: the warping constants of thin-walled
// open sections, and invariance of everything it returns and writes under
// moving the section before the call.
//
// Thin-walled warping constants about the shear centre (wall mid-lines:
// web height h, flange width b, thickness t):
//   I-section      Gamma = t b^3 h^2 / 24
//   channel        Gamma = t b^3 h^2 (3b + 2h) / (12 (6b + h))
//   T and angle    Gamma = 0 (all walls meet in one point)
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GlobalDataFun.hpp"
#include "TavoInternalData.hpp"
#include "meshes.hpp"
#include "tempdir.hpp"
#include "util.hpp"

using namespace xstest;

namespace {

using M5 = std::array<double, 25>;
using M4 = std::array<double, 16>;
double at5(const M5& a, int i, int j) { return a[static_cast<std::size_t>((i - 1) + 5 * (j - 1))]; }
double at4(const M4& a, int i, int j) { return a[static_cast<std::size_t>((i - 1) + 4 * (j - 1))]; }

// Thin-walled shapes on a tensor grid; outer sizes, walls of thickness t
// with `nt` cells through them and cells about `aspect` times longer.
int cells(double len, double t, int nt, double aspect) {
    return std::max(1, static_cast<int>(std::ceil(len / (t / nt * aspect))));
}
Mesh i_section(double h, double b, double t, int nt, double aspect) {
    const double fl = (b - t) / 2, web = h - 2 * t;
    const auto u = lines({-b / 2, -t / 2, t / 2, b / 2},
                         {cells(fl, t, nt, aspect), nt, cells(fl, t, nt, aspect)});
    const auto v = lines({-h / 2, -h / 2 + t, h / 2 - t, h / 2},
                         {nt, cells(web, t, nt, aspect), nt});
    return grid(u, v, Elem::Q8, [&](double uc, double vc) {
        const bool flange = std::abs(vc) > h / 2 - t, web_cell = std::abs(uc) < t / 2;
        return flange || web_cell ? 1 : 0;
    });
}
// T: flange of width b at the top, web down to x3 = -h/2 + ... (outer height h).
Mesh t_section(double h, double b, double t, int nt, double aspect) {
    const double fl = (b - t) / 2, web = h - t;
    const auto u = lines({-b / 2, -t / 2, t / 2, b / 2},
                         {cells(fl, t, nt, aspect), nt, cells(fl, t, nt, aspect)});
    const auto v = lines({-h / 2, h / 2 - t, h / 2}, {cells(web, t, nt, aspect), nt});
    return grid(u, v, Elem::Q8, [&](double uc, double vc) {
        return vc > h / 2 - t || std::abs(uc) < t / 2 ? 1 : 0;
    });
}

struct Vlasov {
    TempDir dir;
    EntryCall c;
    Vlasov(const Mesh& m, double E = 3.0, double nu = 0.3) {
        c.input_name = dir.file("sec");
        set_mesh(c, m);
        c.add_isotropic(E, nu);
        for (int& id : c.elem_id) id = 1;
        c.timoshenko_flag = 1;
        c.vlasov_flag = 1;
    }
    std::string run() { return c.run(); }
};

// Heated unevenly (by the host's node numbers), so that the thermal warping
// is a field of its own.
void heat(EntryCall& c, const Mesh& m) {
    c.thermal_flag = 3;
    c.cte[0] = 1e-3;
    for (int i = 1; i <= m.nnode; ++i)
        c.temperature[static_cast<std::size_t>(i - 1)] = 10.0 + 5.0 * m.x2(i) - 3.0 * m.x3(i);
}

std::string bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    EXPECT_TRUE(f.good()) << path;
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Both records of a result file.
std::vector<double> record(const std::string& path, int k, std::size_t count) {
    std::vector<double> v(count);
    char buf[300];
    EXPECT_FALSE(globaldatafun::fileopen(31, path, "OLD", "READ", xs::Text(buf), "UNFORMATTED"))
        << path;
    for (int r = 1; r <= k; ++r) {
        std::int64_t n = 0;
        EXPECT_EQ(globaldatafun::record_length(31, n), 0);
        if (r == k) {
            EXPECT_EQ(n, static_cast<std::int64_t>(count * sizeof(double))) << path;
            EXPECT_EQ(globaldatafun::read_record(31, v.data(), n), 0);
        } else {
            std::vector<char> skip(static_cast<std::size_t>(n));
            EXPECT_EQ(globaldatafun::read_record(31, skip.data(), n), 0);
        }
    }
    globaldatafun::close_unit(31);
    return v;
}

double max_abs(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::abs(x));
    return m;
}

}  // namespace

// --- Warping constants ---------------------------------------------------------

TEST(VlasovModel, WarpingConstantsOfThinOpenSections) {
    const double E = 3.0, h = 1.0, b = 0.6, t = 0.02;
    const double hm = h - t, bm = b - t;  // flange mid-lines; channel flange from the web's mid-line
    {
        SCOPED_TRACE("I-section");
        Vlasov s(i_section(h, b, t, 1, 4.0), E, 0.0);
        ASSERT_EQ(s.run(), "");
        const double G = t * b * b * b * hm * hm / 24;
        EXPECT_NEAR(at5(s.c.stiff_val, 5, 5), E * G, 0.02 * E * G);
        for (int i = 1; i <= 4; ++i)
            EXPECT_NEAR(at5(s.c.stiff_val, i, 5), 0.0,
                        1e-9 * std::sqrt(at5(s.c.stiff_val, i, i) * at5(s.c.stiff_val, 5, 5)));
    }
    {
        SCOPED_TRACE("channel");
        const double bc = b - t / 2;
        Vlasov s(channel(h, b, t, 1, 4.0, Elem::Q8), E, 0.0);
        ASSERT_EQ(s.run(), "");
        const double G = t * bc * bc * bc * hm * hm * (3 * bc + 2 * hm) / (12 * (6 * bc + hm));
        EXPECT_NEAR(at5(s.c.stiff_val, 5, 5), E * G, 0.02 * E * G);
    }
    {
        SCOPED_TRACE("T-section");
        Vlasov s(t_section(h, b, t, 1, 4.0), E, 0.0);
        ASSERT_EQ(s.run(), "");
        const double GI = t * b * b * b * hm * hm / 24;
        EXPECT_LT(std::abs(at5(s.c.stiff_val, 5, 5)), 0.01 * E * GI);
    }
    (void)bm;
}

// --- Frames ---------------------------------------------------------------------

TEST(VlasovModel, ReSolvedSectionIsTheSectionMeshedAboutItsShearCentre) {
    // A channel meshed about its web is shifted to its shear centre and
    // re-solved; a plain Timoshenko analysis of the same channel moved there
    // beforehand never shifts. Everything the first call returns about the
    // shear centre, and every warping field it writes, must be the second's.
    // (A curved beam's shear centre depends on where its reference line
    // runs, so the moved channel is the reference, not a Vlasov call of it.)
    // Thin open walls make the shear centre very sensitive to curvature
    // (twist is soft against the curvature couplings): keep k*b*(b/t) small.
    const Mesh m = channel(1.0, 0.5, 0.08, 2, 3.0, Elem::Q8);
    struct Case { int curve_flag, oblique_flag; };
    for (const Case k : {Case{0, 0}, Case{1, 0}, Case{1, 1}}) {
        SCOPED_TRACE(k.curve_flag * 10 + k.oblique_flag);
        const auto setup = [&](EntryCall& c) {
            c.curve_flag = k.curve_flag;
            if (k.curve_flag == 1) c.curvature = {0.004, 0.003, -0.002};
            c.oblique_flag = k.oblique_flag;
            if (k.oblique_flag == 1) c.oblique = {std::cos(0.2), std::sin(0.2), 0};
            c.trapeze_flag = 1;
            heat(c, m);
        };
        Vlasov off(m);
        setup(off.c);
        ASSERT_EQ(off.run(), "");
        const double s2 = off.c.shear_center[0], s3 = off.c.shear_center[1];
        ASSERT_GT(std::abs(s2), 0.1);
        Vlasov at(translated(m, -s2, -s3));
        at.c.vlasov_flag = 0;
        setup(at.c);
        ASSERT_EQ(at.run(), "");
        // The Vlasov column as the moved channel's second-order energy has it.
        const auto& bs = internaldata::bs;
        const double cs22 = internaldata::cs(2, 2);

        const auto near = [](const double* a, const double* b, int n, const char* what) {
            double mx = 0;
            for (int i = 0; i < n; ++i) mx = std::max(mx, std::abs(b[i]));
            for (int i = 0; i < n; ++i) EXPECT_NEAR(a[i], b[i], 1e-9 * mx) << what << " " << i;
        };
        near(off.c.Aee_k.data(), at.c.Aee_k.data(), 16, "Aee_k");
        near(off.c.Aee.data(), at.c.Aee.data(), 16, "Aee");
        near(off.c.flex_curved.data(), at.c.flex_curved.data(), 16, "flex_curved");
        for (int t = 0; t < 4; ++t)
            near(off.c.trapeze[t].data(), at.c.trapeze[t].data(), 16, "trapeze");
        M5 want{};
        for (int i = 1; i <= 4; ++i) {
            for (int j = 1; j <= 4; ++j) want[(i - 1) + 5 * (j - 1)] = at4(at.c.Aee_k, i, j);
            want[(i - 1) + 20] = want[4 + 5 * (i - 1)] = bs(i, 2);
        }
        want[24] = cs22;
        near(off.c.stiff_val.data(), want.data(), 25, "stiff_val");
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j)
                EXPECT_EQ(at5(off.c.stiff_val, i, j), at4(off.c.Aee_k, i, j));
        // The returned mass properties are those about the shear centre.
        EXPECT_NEAR(off.c.mass_center[0], at.c.mass_center[0], 1e-12);
        EXPECT_NEAR(off.c.mass_center[1], at.c.mass_center[1], 1e-12);

        const std::size_t w = static_cast<std::size_t>(12 * m.nnode);
        std::vector<std::string> files{".v0", ".v1S", ".v22"};
        if (k.curve_flag == 1) files.insert(files.end(), {".v1", ".v20", ".v21"});
        for (const std::string& f : files) {
            SCOPED_TRACE(f);
            const auto a = record(off.c.input_name + f, 1, w), b = record(at.c.input_name + f, 1, w);
            near(a.data(), b.data(), static_cast<int>(w), f.c_str());
            EXPECT_GT(max_abs(b), 0.0);
        }
        const std::size_t n = static_cast<std::size_t>(3 * m.nnode);
        const auto a = record(off.c.input_name + ".T", 1, n), b = record(at.c.input_name + ".T", 1, n);
        near(a.data(), b.data(), static_cast<int>(n), ".T");
        EXPECT_GT(max_abs(b), 0.0);
    }
}

TEST(VlasovModel, ThermalOutputsOfAShiftedSectionKeepTheHostsOrigin) {
    // The same call without the Vlasov stage never moves the section. The
    // thermal resultants and strain are theirs bit for bit, and so is the
    // whole .T of a straight beam, whose thermal warping does not depend on
    // the origin; a curved beam's is solved again about the shear centre.
    const Mesh m = channel(1.0, 0.5, 0.08, 2, 3.0, Elem::Q8);
    for (const int curve_flag : {0, 1}) {
        SCOPED_TRACE(curve_flag);
        const auto setup = [&](EntryCall& c) {
            c.curve_flag = curve_flag;
            c.curvature = {0.004, 0.003, -0.002};
            heat(c, m);
        };
        Vlasov off(m), host(m);
        host.c.vlasov_flag = 0;
        setup(off.c);
        setup(host.c);
        ASSERT_EQ(off.run(), "");
        ASSERT_EQ(host.run(), "");
        ASSERT_GT(std::abs(off.c.shear_center[0]), 0.1);
        EXPECT_EQ(off.c.thermal_resultants, host.c.thermal_resultants);
        EXPECT_EQ(off.c.thermal_strain, host.c.thermal_strain);
        const std::size_t n = static_cast<std::size_t>(3 * m.nnode);
        EXPECT_EQ(record(off.c.input_name + ".T", 2, 4), record(host.c.input_name + ".T", 2, 4));
        const bool same = bytes(off.c.input_name + ".T") == bytes(host.c.input_name + ".T");
        EXPECT_EQ(same, curve_flag == 0);
        EXPECT_EQ(bytes(off.c.input_name + ".T").size(), 8 * n + 32 + 16);
    }
}

TEST(VlasovModel, NoJumpWhereTheShiftBegins) {
    // Meshed about the shear centre, the section is not shifted; moved by
    // 1e-9 it is. Both must give the same model.
    const Mesh m0 = channel(1.0, 0.5, 0.04, 2, 3.0, Elem::Q8);
    Vlasov probe(m0);
    ASSERT_EQ(probe.run(), "");
    const Mesh m = translated(m0, -probe.c.shear_center[0], -probe.c.shear_center[1]);
    Vlasov at(m), moved(translated(m, 1e-9, -1e-9));
    ASSERT_EQ(at.run(), "");
    ASSERT_EQ(moved.run(), "");
    ASSERT_LT(std::abs(at.c.shear_center[0]), 1e-11);
    for (std::size_t i = 0; i < 25; ++i)
        EXPECT_NEAR(moved.c.stiff_val[i], at.c.stiff_val[i], 1e-8 * std::abs(at.c.stiff_val[24]) + 1e-8 * std::abs(at.c.stiff_val[i]));
}

TEST(VlasovModel, ShiftingCallsWithEveryStageSucceedAndLeaveNothingBehind) {
    const Mesh m = channel(1.0, 0.5, 0.05, 1, 3.0, Elem::Q8);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        Vlasov s(m);
        s.c.curve_flag = 1;
        s.c.curvature = {0.02, 0.01, 0.0};
        s.c.trapeze_flag = 1;
        s.c.thermal_flag = 3;
        s.c.temperature.assign(static_cast<std::size_t>(m.nnode), 10.0);
        ASSERT_EQ(s.run(), "");
        EXPECT_GT(std::abs(s.c.shear_center[0]), 0.1);
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) EXPECT_EQ(at5(s.c.stiff_val, i, j), at4(s.c.Aee_k, i, j));
    }
}

TEST(VlasovModel, DampingMatrixStartsFromTheReturnedDampedStiffness) {
    const Mesh m = channel(1.0, 0.5, 0.05, 1, 3.0, Elem::Q8);
    Vlasov s(m);
    s.c.damping_input = 1;
    s.c.mat_damping = {0.02};
    ASSERT_EQ(s.run(), "");
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
            EXPECT_EQ(s.c.stiff_val_damp[static_cast<std::size_t>((i - 1) + 5 * (j - 1))],
                      at4(s.c.Aee_damp, i, j));
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j)
            EXPECT_NEAR(at5(s.c.stiff_val_damp, i, j), 0.02 * at5(s.c.stiff_val, i, j),
                        1e-12 * std::sqrt(at5(s.c.stiff_val, i, i) * at5(s.c.stiff_val, j, j)));
}

TEST(VlasovModel, ShiftThreshold) {
    EXPECT_FALSE(utility::shearcentreshift(1e-11, 0.0));
    EXPECT_FALSE(utility::shearcentreshift(0.0, -1e-11));
    EXPECT_TRUE(utility::shearcentreshift(0.0, -2e-11));
    EXPECT_TRUE(utility::shearcentreshift(2e-11, 0.0));
    EXPECT_FALSE(utility::shearcentreshift(std::nan(""), 0.0));
}
