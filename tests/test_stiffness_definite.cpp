// A stiffness that is not positive definite is refused, never returned as a
// result: the guard on its own (scale-free by construction), and through the
// entry on thin walls where the curvature terms break the energy, beside
// well-posed calls of the same sections that must pass it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "matrix_checks.hpp"
#include "meshes.hpp"
#include "shared_state.hpp"
#include "tempdir.hpp"
#include "text.hpp"
#include "util.hpp"

using namespace xstest;

namespace {

const std::string refused = "The stiffness matrix is not positive definite: ";
const std::string curvature_blamed =
    ". The curvature is too large for this section about this reference point.";

// n x n column-major, the listed lower entries mirrored.
struct Sym {
    int n;
    std::vector<double> a;
    explicit Sym(int n_, double diag = 1.0) : n(n_), a(static_cast<std::size_t>(n_ * n_)) {
        for (int i = 0; i < n; ++i) at(i, i) = diag;
    }
    double& at(int i, int j) { return a[static_cast<std::size_t>(i + n * j)]; }
    Sym& set(int i, int j, double v) {
        at(i - 1, j - 1) = at(j - 1, i - 1) = v;
        return *this;
    }
};

// The guard's verdict and message for K, with the curvature flag given.
std::string guard(Sym K, const char* name, int curve_flag) {
    xs::TextBuf<300> msg;
    const bool refuse = utility::indefinitestiffness(xs::Mat<const double>(K.a.data(), K.n, K.n),
                                                     name, curve_flag, msg);
    EXPECT_EQ(refuse, !msg.text().is_blank());
    return std::string(msg.trimmed());
}

// Tridiagonal with off-diagonal c: positive definite exactly while
// |c| < 1 / (2 cos(pi / (n + 1))), the last pivot failing first.
Sym tridiagonal(int n, double c) {
    Sym K(n);
    for (int i = 1; i < n; ++i) K.set(i, i + 1, c);
    return K;
}

}  // namespace

TEST(StiffnessGuard, RefusesWhatIsNotPositiveDefiniteWhateverTheScale) {
    const double pi = std::acos(-1.0), nan = std::nan("");
    struct Case {
        Sym K;
        bool definite;
        bool exact;  // a verdict on the boundary, not kept under rescaling
        const char* what;
    };
    const Case cases[] = {
        {Sym(4), true, false, "identity"},
        {tridiagonal(6, 0.99 / (2 * std::cos(pi / 7))), true, false, "6x6 just inside"},
        {tridiagonal(6, 1.01 / (2 * std::cos(pi / 7))), false, false, "6x6 last pivot negative"},
        {tridiagonal(5, -1.01 / (2 * std::cos(pi / 6))), false, false, "5x5 last pivot negative"},
        {Sym(4).set(2, 3, 1.0), false, true, "singular, semi-definite"},
        {Sym(4).set(1, 4, 1.5), false, false, "positive diagonal, indefinite pair"},
        {Sym(5).set(5, 5, 0.0), false, false, "zero diagonal term"},
        {Sym(6).set(3, 3, -2.0), false, false, "negative diagonal term"},
        {Sym(4).set(2, 2, nan), false, false, "NaN on the diagonal"},
        {Sym(4).set(4, 1, nan), false, false, "NaN below the diagonal"},
    };
    // Units and moduli scale the diagonal unevenly, by many decades.
    const double unit[6] = {1e6, 3e-4, 7.0, 1e9, 0.013, 2e3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expect = c.definite ? "" : refused + "ST";
        EXPECT_EQ(guard(c.K, "ST", 0), expect);
        if (c.exact) continue;
        Sym D = c.K;
        for (int j = 0; j < D.n; ++j)
            for (int i = 0; i < D.n; ++i) D.at(i, j) *= unit[i] * unit[j];
        EXPECT_EQ(guard(D, "ST", 0), expect);
    }
}

TEST(StiffnessGuard, BlamesTheCurvatureOnlyWhenCurved) {
    const Sym K = Sym(4).set(1, 2, 2.0);
    for (const char* name : {"Aee", "Aee_k", "ST", "stiff_val"}) {
        EXPECT_EQ(guard(K, name, 0), refused + name);
        EXPECT_EQ(guard(K, name, 2), refused + name);  // only 1 is on
        const std::string blamed = guard(K, name, 1);
        EXPECT_EQ(blamed, refused + name + curvature_blamed);
        EXPECT_LE(blamed.size(), 300u);
    }
}

namespace {

// Thin walls of thickness 0.02 with web 1 and flanges 0.5 (channel), or
// 1 x 0.6 (box), between the wall mid-lines, one isotropic material, each
// section referred to its centroid.
const double wall = 0.02;
Mesh thin_channel() {
    const double h = 1 + wall, b = 0.5 + wall / 2;
    // Web [0, t] x [-h/2, h/2], flanges [t, b] at top and bottom.
    const double aw = h * wall, af = 2 * (b - wall) * wall;
    const double c2 = (aw * wall / 2 + af * (b + wall) / 2) / (aw + af);
    return translated(channel(h, b, wall, 1, 5.0, Elem::Q8), -c2, 0.0);
}
Mesh thin_box() { return box(1 + wall, 0.6 + wall, wall, 1, 5.0, Elem::Q8); }

template <std::size_t N>
void expect_exactly_symmetric_definite(const std::array<double, N * N>& a, const char* what) {
    xstest::expect_spd<N>(a, what, 0.0);
}

}  // namespace

TEST(StiffnessGuard, EntryRefusesTheIndefiniteCurvedModelsOfThinWalls) {
    enum Shape { Channel, Box };
    enum Model { Curved = 1, Timoshenko = 2, Vlasov = 4 };
    struct Case {
        Shape shape;
        int models;
        std::array<double, 3> k;
        const char* refused_matrix;  // nullptr: well posed
    };
    const Case cases[] = {
        // Open walls: the first-order correction of the 6x6 breaks first.
        {Channel, Timoshenko | Curved, {0, 0.01, 0}, "ST"},
        {Channel, Timoshenko | Curved, {0, 0, 0.01}, "ST"},
        {Channel, Timoshenko | Curved, {0.1, 0, 0}, "ST"},
        {Channel, Timoshenko | Vlasov | Curved, {0, 0.01, 0}, "ST"},
        {Channel, Timoshenko | Curved, {0, 0.001, 0}, nullptr},
        {Channel, Timoshenko | Curved, {0, 0, 0.001}, nullptr},
        {Channel, Timoshenko | Curved, {0.01, 0, 0}, nullptr},
        {Channel, Timoshenko | Vlasov | Curved, {0, 1e-4, 0}, nullptr},
        {Channel, Timoshenko, {0, 0, 0}, nullptr},
        {Channel, Timoshenko | Vlasov, {0, 0, 0}, nullptr},
        // Closed walls: the curved 4x4 itself, as the walls would ovalize.
        {Box, Curved, {0, 0.1, 0}, "Aee_k"},
        {Box, Curved, {0, 0, 0.1}, "Aee_k"},
        {Box, Timoshenko | Curved, {0, 0.1, 0}, "Aee_k"},
        {Box, Curved, {0, 0.01, 0}, nullptr},
        {Box, Curved, {0, 0, 0.01}, nullptr},
        {Box, Curved, {0.1, 0, 0}, nullptr},  // far off, yet definite
        {Box, Timoshenko | Curved, {0, 0.01, 0}, nullptr},
        {Box, 0, {0, 0, 0}, nullptr},
    };
    const Mesh meshes[2] = {thin_channel(), thin_box()};
    for (const Case& c : cases) {
        for (const double E : {1.0, 1e6}) {
            SCOPED_TRACE(testing::Message() << (c.shape == Channel ? "channel" : "box") << " models "
                                            << c.models << " k " << c.k[0] << "," << c.k[1] << ","
                                            << c.k[2] << " E " << E);
            TempDir dir;
            EntryCall call;
            call.input_name = dir.file("sec");
            set_mesh(call, meshes[c.shape]);
            call.add_isotropic(E, 0.3);
            for (int& id : call.elem_id) id = 1;
            call.curve_flag = (c.models & Curved) ? 1 : 0;
            call.timoshenko_flag = (c.models & Timoshenko) ? 1 : 0;
            call.vlasov_flag = (c.models & Vlasov) ? 1 : 0;
            call.curvature = c.k;
            const std::string msg = call.run();
            EXPECT_TRUE(allocated_shared_arrays().empty());
            namespace fs = std::filesystem;
            if (c.refused_matrix) {
                EXPECT_EQ(msg, refused + c.refused_matrix + curvature_blamed);
                // As after any late failure: the renumbering file, no result file.
                EXPECT_TRUE(fs::exists(dir.file("sec.opt")));
                for (const char* suffix : {".v0", ".v1", ".v1S", ".v20", ".v21", ".v22"})
                    EXPECT_FALSE(fs::exists(dir.file(std::string("sec") + suffix))) << suffix;
                continue;
            }
            ASSERT_EQ(msg, "");
            expect_exactly_symmetric_definite<4>(call.Aee, "Aee");
            expect_exactly_symmetric_definite<4>(call.Aee_k, "Aee_k");
            if (call.timoshenko_flag) expect_exactly_symmetric_definite<6>(call.ST, "ST");
            if (call.vlasov_flag) expect_exactly_symmetric_definite<5>(call.stiff_val, "stiff_val");
        }
    }
}
