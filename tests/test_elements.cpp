// Element library: the Gauss-point operator products against dense products
// of the operators, and the classical element matrices of every element type
// against exact integrals of the element's region and exact identities
// (rigid modes, linear warping fields, the kernel constraint matrix).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "TavoCalc.hpp"
#include "TavoInternalData.hpp"
#include "elem.hpp"
#include "element_test.hpp"
#include "fem.hpp"

namespace {

using namespace xstest;

// ---------------------------------------------------------------------------
// Bivariate polynomials in (u, v), integrated exactly over the unit square
// or the unit triangle.

constexpr int PD = 16;
// Coefficients sit in a dense table, so each power of u and of v can go up to PD - 1 = 15. The
// default is the zero polynomial, which the operators and the factories below rely on.
struct Poly {
    double c[PD][PD]{};  // c[i][j]: u^i v^j
    static Poly k(double a) {
        Poly p;
        p.c[0][0] = a;
        return p;
    }
    static Poly u() {
        Poly p;
        p.c[1][0] = 1;
        return p;
    }
    static Poly v() {
        Poly p;
        p.c[0][1] = 1;
        return p;
    }
};
Poly operator+(Poly a, const Poly& b) {
    for (int i = 0; i < PD; ++i)
        for (int j = 0; j < PD; ++j) a.c[i][j] += b.c[i][j];
    return a;
}
Poly operator*(double s, Poly a) {
    for (auto& row : a.c)
        for (double& x : row) x *= s;
    return a;
}
Poly operator-(const Poly& a, const Poly& b) { return a + (-1.0) * b; }
Poly operator+(const Poly& a, double s) { return a + Poly::k(s); }
Poly operator*(const Poly& a, const Poly& b) {
    Poly z;
    for (int i = 0; i < PD; ++i)
        for (int j = 0; j < PD; ++j) {
            // Skipping zero coefficients also keeps the degree check honest: a product is refused
            // for a term that is really there, not for an empty corner of the table.
            if (a.c[i][j] == 0) continue;
            for (int k = 0; k < PD; ++k)
                for (int l = 0; l < PD; ++l) {
                    if (b.c[k][l] == 0) continue;
                    // A term such as u^9 * u^8 has no place in the table. It is reported as a test
                    // failure and dropped, so nothing is written outside the array.
                    if (i + k >= PD || j + l >= PD) {
                        ADD_FAILURE() << "polynomial degree overflow";
                        continue;
                    }
                    z.c[i + k][j + l] += a.c[i][j] * b.c[k][l];
                }
        }
    return z;
}
double fact(int n) { return n <= 1 ? 1.0 : n * fact(n - 1); }
// The integral of u^i v^j over the unit square is 1 / ((i + 1)(j + 1)); u^2 v gives 1/6.
double int_square(const Poly& p) {
    double s = 0;
    for (int i = 0; i < PD; ++i)
        for (int j = 0; j < PD; ++j) s += p.c[i][j] / ((i + 1) * (j + 1));
    return s;
}
// Over the unit triangle u^i v^j integrates to i! j! / (i + j + 2)!: a constant 1 gives 1/2 and u
// v gives 1/24. The sum covers total degrees below PD, so an integrand has to stay under that.
double int_triangle(const Poly& p) {
    double s = 0;
    for (int i = 0; i < PD; ++i)
        for (int j = 0; j + i < PD; ++j) s += p.c[i][j] * fact(i) * fact(j) / fact(i + j + 2);
    return s;
}

// A plane region as polynomial pieces: the integral of f(x2, x3) is the sum
// over the pieces of the integral of f(X, Y) J over the piece's domain.
struct Region {
    // X and Y map the unit square or triangle onto the piece, and J is the signed area factor of
    // that map. The sign matters: a piece that cuts material away comes with a negative J and
    // reduces the sum.
    struct Piece {
        Poly X, Y, J;
        bool triangle;
    };
    std::vector<Piece> pieces;
    // f gets the two coordinates as polynomials in (u, v) and returns a polynomial, so the
    // integrand is composed exactly and no quadrature rule is involved.
    template <class F>
    double integral(F f) const {
        double s = 0;
        for (const auto& p : pieces) {
            const Poly g = f(p.X, p.Y) * p.J;
            s += p.triangle ? int_triangle(g) : int_square(g);
        }
        return s;
    }
    // Integral of x2^i x3^j. moment(0, 0) is the area, moment(1, 0) and moment(0, 1) are the first
    // moments.
    double moment(int i, int j) const {
        return integral([&](const Poly& x, const Poly& y) {
            Poly m = Poly::k(1);
            for (int n = 0; n < i; ++n) m = m * x;
            for (int n = 0; n < j; ++n) m = m * y;
            return m;
        });
    }
};


// The exact region: the straight polygon of the corners, and, for a curved
// element, the parabolic segment between edge 1-2 and its chord,
// parametrised as chord(u) + v 4u(1-u) delta.
Region region(const Geometry& g) {
    Region R;
    const auto& c = g.corners;
    // A fan of triangles from the first corner: a quadrilateral gives (1,2,3) and (1,3,4). J is
    // constant, twice the triangle's signed area, and the 1/2 of the unit triangle makes up for
    // it.
    for (size_t i = 1; i + 1 < c.size(); ++i) {
        const double ax = c[i][0] - c[0][0], ay = c[i][1] - c[0][1];
        const double bx = c[i + 1][0] - c[0][0], by = c[i + 1][1] - c[0][1];
        R.pieces.push_back({Poly::k(c[0][0]) + ax * Poly::u() + bx * Poly::v(),
                            Poly::k(c[0][1]) + ay * Poly::u() + by * Poly::v(),
                            Poly::k(ax * by - ay * bx), true});
    }
    if (g.delta[0] != 0 || g.delta[1] != 0) {
        const double dx = c[1][0] - c[0][0], dy = c[1][1] - c[0][1];
        // The bump 4u(1 - u) is 0 at both corners and 1 at the middle of the edge, so delta is the
        // offset of the mid-side point from the chord.
        const Poly bump = 4.0 * (Poly::u() - Poly::u() * Poly::u());
        // In the determinant of the map the parts with v cancel, which leaves cr times the bump.
        // The sign is turned because an outward delta on a counter-clockwise edge makes cr
        // negative. From (0,0) to (1,0) with delta (0, -0.1), cr = -0.1 and the segment adds 0.1 *
        // 2/3 to the area.
        const double cr = dx * g.delta[1] - dy * g.delta[0];
        R.pieces.push_back({Poly::k(c[0][0]) + dx * Poly::u() + g.delta[0] * (Poly::v() * bump),
                            Poly::k(c[0][1]) + dy * Poly::u() + g.delta[1] * (Poly::v() * bump),
                            (-cr) * bump, false});
    }
    return R;
}

// The four rigid warping modes at the nodes: translations along x1, x2, x3
// and the in-section rotation (with the out-of-plane part of an oblique
// section when the oblique terms are on).
Dense rigid_modes(const Loaded& L, bool obl, const std::array<double, 3>& e) {
    Dense psi(L.ndof, 4);
    for (size_t m = 0; m < L.xs.size(); ++m) {
        // Rows follow the loaded nodes without gaps, three to a node, so m is a position in L.xs
        // and not a slot number.
        const int i = 3 * static_cast<int>(m);
        const double x2 = L.xs[m][0], x3 = L.xs[m][1];
        psi(i + 1, 1) = psi(i + 2, 2) = psi(i + 3, 3) = 1;
        // The out-of-plane part divides by e[0], so an oblique vector must have a first component
        // other than zero. For e = (1, 0, 0) it vanishes and the plain mode is left.
        psi(i + 1, 4) = obl ? (e[1] * x3 - e[2] * x2) / e[0] : 0.0;
        psi(i + 2, 4) = -x3;
        psi(i + 3, 4) = x2;
    }
    return psi;
}

// A linear warping field w_c = b_c + A_c2 x2 + A_c3 x3 and its strain
// Gamma_h(q) w, which is constant.
struct LinearField {
    double b[3];
    double A[3][2];
    // Samples the field at the loaded nodes, in the same three-per-node order as the element
    // matrices, so the result can be multiplied with them directly.
    Dense nodal(const Loaded& L) const {
        Dense u(L.ndof, 1);
        for (size_t m = 0; m < L.xs.size(); ++m)
            for (int c = 0; c < 3; ++c)
                u(3 * static_cast<int>(m) + c + 1, 1) = b[c] + A[c][0] * L.xs[m][0] + A[c][1] * L.xs[m][1];
        return u;
    }
    // T is the oblique contribution, -q times the derivative of w along (e2, e3). The result lists
    // the components 11, 12, 13, 22, 23, 33 with the shears as sums. For the first field without
    // oblique terms it is (0, 0.9, -0.4, 0.25, 1.3 - 0.6 = 0.7, 0.45). b does not enter: a
    // translation causes no strain.
    Dense strain(bool obl, double q, const std::array<double, 3>& e) const {
        double T[3];
        for (int c = 0; c < 3; ++c) T[c] = obl ? -q * (e[1] * A[c][0] + e[2] * A[c][1]) : 0.0;
        Dense s(6, 1);
        s(1, 1) = T[0];
        s(2, 1) = A[0][0] + T[1];
        s(3, 1) = A[0][1] + T[2];
        s(4, 1) = A[1][0];
        s(5, 1) = A[1][1] + A[2][0];
        s(6, 1) = A[2][1];
        return s;
    }
};

// The matrices A are full, with no symmetry, so swapping two components or two directions changes
// the strain. Used in pairs, they also test the off-diagonal part of the bilinear form.
const LinearField kFields[] = {
    {{0.3, -1.1, 0.7}, {{0.9, -0.4}, {0.25, 1.3}, {-0.6, 0.45}}},
    {{-0.2, 0.5, 1.9}, {{-1.2, 0.8}, {0.7, -0.3}, {1.1, 0.2}}},
    {{1.0, 0.0, -0.4}, {{0.05, 1.7}, {-0.9, 0.6}, {0.3, -1.4}}},
};


// ===========================================================================
// Gauss-point routines against dense products of the operators

struct GpFixture : ::testing::Test {
    // Slots 1, 2, 3, 5, 7 present: slot 7 owns dofs 13-15.
    std::array<int, 9> nodes{4, 9, 2, 0, 7, 0, 5, 0, 0};
    // Three for each of the five slots in use.
    int ndof = 15;
    std::vector<double> N, dNv;  // values by slot; garbage in empty slots
    Dense D, A, Q;
    std::array<double, 3> k{0.35, -0.2, 0.15};
    double x2 = 0.7, x3 = -1.3;

    // The Gauss-point routines take the node table and the element size from shared state, so
    // these are set before each test. The arrays are rebuilt as well, since no test should depend
    // on another's changes.
    void SetUp() override {
        for (int s = 0; s < 9; ++s) id::node(s + 1) = nodes[s];
        id::node_elem = 5;
        id::ndof_elem = ndof;
        N.resize(9);
        dNv.resize(18);
        for (int s = 0; s < 9; ++s) {
            // Empty slots get values as well, so a routine that reads slot 4 instead of skipping
            // it gives a wrong product. The values need not sum to one: the products compared here
            // hold for arbitrary numbers.
            N[s] = 0.1 + 0.13 * s;
            dNv[s] = std::cos(1.7 * s + 0.2);
            dNv[s + 9] = std::sin(0.9 * s - 0.4);
        }
        D = anisotropic();
        D(4, 1) += 0.3;  // not symmetric: transposes would show
        A = Dense(ndof, 6);
        for (int j = 1; j <= 6; ++j)
            for (int i = 1; i <= ndof; ++i) A(i, j) = std::sin(0.3 * i * j + 0.1 * i);
        Q = Dense(6, 6);
        for (int j = 1; j <= 6; ++j)
            for (int i = 1; i <= 6; ++i) Q(i, j) = std::cos(0.4 * i + 1.1 * j);
    }
    // Slots in use, counted from 0. The builders below step m by 3 for each of them, which packs
    // the columns: slot 7 is the fifth in use and gets dofs 13 to 15.
    std::vector<int> slots() const {
        std::vector<int> s;
        for (int i = 0; i < 9; ++i)
            if (nodes[i]) s.push_back(i);
        return s;
    }
    xs::Vec<const double> n() const { return xs::Vec<const double>(N.data(), 9); }
    xs::Mat<const double> dn() const { return xs::Mat<const double>(dNv.data(), 9, 2); }

    // Strain operator for nodal warping, one block of three columns per node. a and b are the
    // shape function derivatives along x2 and x3, and t stands for the oblique derivative. Rows
    // follow the order 11, 12, 13, 22, 23, 33.
    Dense Gh(bool obl, double q, const std::array<double, 3>& e) const {
        Dense G(6, ndof);
        int m = 0;
        for (int s : slots()) {
            const double a = dNv[s], b = dNv[s + 9];
            const double t = obl ? -q * (e[1] * a + e[2] * b) : 0.0;
            G(1, m + 1) = t, G(2, m + 1) = a, G(3, m + 1) = b;
            G(2, m + 2) = t, G(4, m + 2) = a, G(5, m + 2) = b;
            G(3, m + 3) = t, G(5, m + 3) = a, G(6, m + 3) = b;
            m += 3;
        }
        return G;
    }
    // Strain from the four classical measures, by column: extension along c, twist, and bending
    // about x2 and x3. Rows 4 to 6 stay zero, so a product with a 6 x 6 material uses its leading
    // 3 x 3 block alone.
    Dense Geps(const std::array<double, 3>& c) const {
        Dense G(6, 4);
        G(1, 1) = c[0], G(2, 1) = c[1], G(3, 1) = c[2];
        G(2, 2) = -x3, G(3, 2) = x2;
        G(1, 3) = x3;
        G(1, 4) = -x2;
        return G;
    }
    // Places the shape functions themselves in rows 1 to 3, so it gives the part of the strain
    // that comes from the warping's derivative along the beam.
    Dense Gl() const {
        Dense G(6, ndof);
        int m = 0;
        for (int s : slots()) {
            for (int c = 1; c <= 3; ++c) G(c, m + c) = N[s];
            m += 3;
        }
        return G;
    }
    Dense GR() const {
        // K times w is the cross product of k with w, the turning of the warping with the curved
        // frame. sc adds the part from the twist k[0], which carries the derivatives x3 d/dx2 - x2
        // d/dx3 and acts equally on the three components.
        const double K[3][3] = {{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}};
        Dense G(6, ndof);
        int m = 0;
        for (int s : slots()) {
            const double sc = k[0] * (x3 * dNv[s] - x2 * dNv[s + 9]);
            for (int r = 1; r <= 3; ++r)
                for (int c = 1; c <= 3; ++c) G(r, m + c) = (r == c ? sc : 0.0) + N[s] * K[r - 1][c - 1];
            m += 3;
        }
        return G;
    }
    // Integrand of the four constraints on the warping: the columns 1 to 3 measure its mean and
    // column 4 its mean rotation. With e = (1, 0, 0) the oblique entries reduce to the plain ones,
    // (0, b, -a).
    Dense Ce(bool obl, const std::array<double, 3>& e) const {
        Dense C(ndof, 4);
        int m = 0;
        for (int s : slots()) {
            const double a = dNv[s], b = dNv[s + 9];
            for (int c = 1; c <= 3; ++c) C(m + c, c) = N[s];
            if (obl) {
                C(m + 1, 4) = e[2] * a - e[1] * b, C(m + 2, 4) = e[0] * b, C(m + 3, 4) = -e[0] * a;
            } else {
                C(m + 2, 4) = b, C(m + 3, 4) = -a;
            }
            m += 3;
        }
        return C;
    }
};

TEST_F(GpFixture, ProductsMatchDenseOperators) {
    struct Case {
        int flag;
        double q;
    };
    // Flag values other than 1 give the plain operators; q = 0 removes the
    // oblique entries even with the flag on.
    const Case cases[] = {{0, 0.7}, {1, 0.7}, {2, 0.7}, {-1, 1.25}, {1, 0.0}};
    const auto& e = kOblique;
    const xs::Vec<const double> ev(e.data(), 3), kv(k.data(), 3);
    // Outputs are filled with NaN before the calls that must assign every entry. A routine that
    // added to its output or skipped an entry would leave NaN in the comparison.
    const double nan = std::nan("");
    for (const Case& c : cases) {
        SCOPED_TRACE("oblique_flag " + std::to_string(c.flag) + ", q " + std::to_string(c.q));
        const bool obl = c.flag == 1;
        const std::array<double, 3> plain{1, 0, 0};
        const Dense gh = Gh(obl, c.q, e);
        // For a flag other than 1 the expected operators ignore e altogether, even though the
        // routine is still handed the oblique vector.
        const Dense geps = Geps(obl ? e : plain);

        Dense out(ndof, ndof, nan);
        elementlib::engp(c.flag, ev, dn(), A.cmat(), c.q, out.mat());
        expect_near_mat(out, mul(A, gh), 1e-14, "engp");

        Dense out6(ndof, 6, nan);
        elementlib::gamahstdgp(c.flag, ev, dn(), D.cmat(), c.q, out6.mat());
        expect_near_mat(out6, mul(tr(gh), D), 1e-14, "gamahstdgp");

        Dense out4(ndof, 4, nan);
        elementlib::dhegp(c.flag, ev, A.cmat(), x2, x3, out4.mat());
        expect_near_mat(out4, mul(A, geps), 1e-14, "dhegp");

        Dense v(6, 1);
        for (int i = 1; i <= 6; ++i) v(i, 1) = 0.3 * i - 1.0;
        Dense vh(ndof, 1, nan);
        elementlib::alphahgp(c.flag, ev, dn(), xs::Vec<const double>(v.a.data(), 6), c.q, 1.7,
                             xs::Vec<double>(vh.a.data(), ndof));
        Dense wv = mul(tr(gh), v);
        // The last scalar argument is a plain factor on the result; 1.7 is used because 1 would
        // hide a missing one.
        for (double& x : wv.a) x *= 1.7;
        expect_near_mat(vh, wv, 1e-14, "alphahgp");

        Dense dc(ndof, 4, nan);
        elementlib::dcgp(c.flag, ev, dn(), n(), dc.mat());
        // Tolerance zero: the entries are single values or short products, so they are expected to
        // agree exactly.
        expect_near_mat(dc, Ce(obl, e), 0.0, "dcgp");
    }

    // Operators without a flag.
    const Dense ge = Geps(e);
    Dense o44(4, 4, nan);
    // The material handed to deegp has 1e6 in rows and columns 4 to 6, while the expected value
    // uses the untouched D. Since those rows of the strain operator are zero the two must agree,
    // and any use of the block would show at once.
    Dense Dsym = D;
    for (int j = 4; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) Dsym(i, j) = Dsym(j, i) = 1e6;  // must not enter
    elementlib::deegp(ev, x2, x3, Dsym.cmat(), o44.mat());
    expect_near_mat(o44, mul(tr(ge), mul(D, ge)), 1e-14, "deegp");

    Dense v(6, 1);
    for (int i = 1; i <= 6; ++i) v(i, 1) = 1.0 / i;
    Dense ae(4, 1);
    elementlib::alphaegp(ev, x2, x3, xs::Vec<const double>(v.a.data(), 6), -0.6,
                         xs::Vec<double>(ae.a.data(), 4));
    Dense want = mul(tr(ge), v);
    for (double& x : want.a) x *= -0.6;
    expect_near_mat(ae, want, 1e-15, "alphaegp");

    Dense ol(ndof, 6, nan);
    // Q and A have no symmetry, so a product taken with a transposed factor would not match in the
    // four comparisons from here on.
    elementlib::gamalstdgp(n(), Q.cmat(), ol.mat());
    expect_near_mat(ol, mul(tr(Gl()), Q), 1e-15, "gamalstdgp");
    Dense ohl(ndof, ndof, nan);
    elementlib::dhlgp(n(), A.cmat(), ohl.mat());
    expect_near_mat(ohl, mul(A, Gl()), 1e-15, "dhlgp");
    Dense orr(ndof, 6, nan);
    elementlib::gamarstdgp(kv, n(), dn(), Q.cmat(), x2, x3, orr.mat());
    expect_near_mat(orr, mul(tr(GR()), Q), 1e-14, "gamarstdgp");
    Dense ohr(ndof, ndof, nan);
    elementlib::dhrgp(kv, n(), dn(), A.cmat(), x2, x3, ohr.mat());
    expect_near_mat(ohr, mul(A, GR()), 1e-14, "dhrgp");
}

// The sectional mass integrand is rho T^T T, T the displacement at (x2, x3)
// of the rigid section motion (u1, u2, u3, rotations about x1, x2, x3).
TEST_F(GpFixture, MassIntegrandIsKineticEnergyOfRigidMotion) {
    id::rho = 2.5;
    Dense T(3, 6);
    for (int i = 1; i <= 3; ++i) T(i, i) = 1;
    // theta x r with r = (0, x2, x3)
    T(1, 5) = x3, T(1, 6) = -x2;
    // The cross product with rotation (t1, t2, t3) is (t2 x3 - t3 x2, -t1 x3, t1 x2), which gives
    // the columns 4 to 6 of T.
    T(2, 4) = -x3;
    T(3, 4) = x2;
    Dense want = mul(tr(T), T);
    for (double& x : want.a) x *= 2.5;
    Dense M(6, 6, std::nan(""));
    elementlib::massmatrixgp(x2, x3, M.mat());
    expect_near_mat(M, want, 1e-15, "massmatrixgp");
}

// ===========================================================================
// Classical element matrices

class ElemmatByType : public ::testing::TestWithParam<ElemCase> {
protected:
    // Uses the shared quadrilateral or triangle corners, so the tests of one element type look at
    // the same shape.
    Geometry geo() const { return geometry(GetParam(), GetParam().quad ? quad_corners : tri_corners); }
};

std::string case_name(const ::testing::TestParamInfo<ElemCase>& i) { return i.param.name; }

// en is symmetric positive semi-definite; its null space is exactly the
// four rigid warping modes.
TEST_P(ElemmatByType, StiffnessNullSpaceIsTheRigidModes) {
    struct Mat {
        const char* name;
        Dense d;
        int flag;
        std::array<double, 3> e;
    };
    const Mat mats[] = {{"isotropic", isotropic(70, 0.3), 0, {1, 0, 0}},
                        {"anisotropic", anisotropic(), 0, {1, 0, 0}},
                        {"anisotropic oblique", anisotropic(), 1, kOblique}};
    for (const Mat& m : mats) {
        SCOPED_TRACE(m.name);
        const Loaded L = load(GetParam(), geo(), m.d);
        ClassicalOutputs o(L.ndof);
        ClassicalCall c;
        c.oblique_flag = m.flag;
        c.e = m.e;
        c.run(o);
        ASSERT_TRUE(blank(o.msg));
        // The largest entry sets the scale, so the limits are relative and do not depend on the
        // material's units.
        const double big = o.en.maxabs();
        for (int j = 1; j <= L.ndof; ++j)
            for (int i = 1; i < j; ++i) EXPECT_NEAR(o.en(i, j), o.en(j, i), 1e-14 * big);
        const Dense psi = rigid_modes(L, m.flag == 1, m.e);
        const Dense r = mul(o.en, psi);
        EXPECT_LT(r.maxabs(), 1e-13 * big * psi.maxabs());
        const std::vector<double> ev = eigenvalues(o.en);
        // The eigenvalues are taken in ascending order: the last is the scale, the first four
        // belong to the rigid modes and must vanish.
        const double top = ev.back();
        for (int i = 0; i < 4; ++i) EXPECT_LT(std::abs(ev[i]), 1e-12 * top) << "eigenvalue " << i;
        // The fifth eigenvalue has to be clearly above zero. A rule with too few points would let
        // some non-rigid warping pass without energy, and this limit would catch it.
        EXPECT_GT(ev[4], 1e-6 * top) << "spurious zero-energy mode";
    }
}

// For linear warping fields the strain is constant, so the element
// quantities are the area (or first moments) times exact products.
TEST_P(ElemmatByType, LinearWarpingFieldsGiveExactEnergies) {
    const Geometry g = geo();
    const Region R = region(g);
    const double area = R.moment(0, 0), S2 = R.moment(1, 0), S3 = R.moment(0, 1);
    const Dense d = anisotropic();
    struct Case {
        int flag;
        std::array<double, 3> e;
    };
    // Flag 0 with an oblique vector: en still carries e1, dhe_el and dc_el
    // take the plain forms.
    const Case cases[] = {{0, {1, 0, 0}}, {0, kOblique}, {1, kOblique}, {2, kOblique}};
    for (const Case& cs : cases) {
        SCOPED_TRACE("oblique_flag " + std::to_string(cs.flag) + ", e1 " + std::to_string(cs.e[0]));
        const bool obl = cs.flag == 1;
        const auto& e = cs.e;
        const Loaded L = load(GetParam(), g, d);
        ClassicalOutputs o(L.ndof);
        ClassicalCall c;
        c.oblique_flag = cs.flag;
        c.e = e;
        // The routine adds to these two sums, so they start from zero for each case.
        id::psitdcval1 = 0;
        id::psitdcval2 = 0;
        c.run(o);
        ASSERT_TRUE(blank(o.msg));
        const double q = 1.0 / e[0];

        // integral of Gamma_eps over the element
        Dense ieps(6, 4);
        // Gamma_eps is linear in x2 and x3, so its integral needs just the area and the two first
        // moments. With the flag off, the extension column is (1, 0, 0) whatever e is.
        const double c1 = obl ? e[0] : 1.0, c2 = obl ? e[1] : 0.0, c3 = obl ? e[2] : 0.0;
        ieps(1, 1) = c1 * area, ieps(2, 1) = c2 * area, ieps(3, 1) = c3 * area;
        ieps(2, 2) = -S3, ieps(3, 2) = S2;
        ieps(1, 3) = S3;
        ieps(1, 4) = -S2;

        for (const LinearField& fu : kFields) {
            const Dense u = fu.nodal(L), eu = fu.strain(obl, q, e);
            for (const LinearField& fv : kFields) {
                const Dense v = fv.nodal(L), evv = fv.strain(obl, q, e);
                const double got = mul(tr(u), mul(o.en, v))(1, 1);
                // Both strains are constant, so the integral is the area times one product. The
                // factor e[0] is there with the flag off as well.
                const double want = e[0] * area * mul(tr(eu), mul(d, evv))(1, 1);
                EXPECT_NEAR(got, want, 1e-12 * std::max(1.0, o.en.maxabs() * u.maxabs() * v.maxabs()));
            }
            expect_near_mat(mul(tr(u), o.dhe), mul(tr(eu), mul(d, ieps)), 1e-12, "u^T dhe_el");
        }

        // dc_el^T psi is the constraint matrix of the kernel, upper triangular.
        const double p1 = (e[1] * S3 - e[2] * S2) / e[0], p2 = -(e[1] * e[1] + e[2] * e[2]) * area / e[0];
        Dense K(4, 4);
        K(1, 1) = K(2, 2) = K(3, 3) = area;
        K(1, 4) = obl ? p1 : 0.0;
        K(2, 4) = -S3;
        K(3, 4) = S2;
        // Column 4 of the constraint applied to the rotation mode (0, -x3, x2) gives -dx3/dx3 -
        // dx2/dx2 = -2 per unit area. In the oblique form this is multiplied by e1, and the
        // out-of-plane part adds p2.
        K(4, 4) = obl ? p2 - 2 * area * e[0] : -2 * area;
        expect_near_mat(mul(tr(o.dc), rigid_modes(L, obl, e)), K, 1e-13, "dc_el^T psi");

        if (obl) {
            EXPECT_NEAR(id::psitdcval1, p1, 1e-13 * area);
            EXPECT_NEAR(id::psitdcval2, p2, 1e-13 * area);
        } else {
            // With the flag off nothing may be added, not even a rounding error, hence the exact
            // comparison.
            EXPECT_EQ(id::psitdcval1, 0.0);
            EXPECT_EQ(id::psitdcval2, 0.0);
        }
    }
}

// Area, centroid and mass against the exact integrals of the element's
// region, as far as the element's rule integrates them exactly.
TEST_P(ElemmatByType, MassAndAreaMatchRegionIntegrals) {
    const ElemCase& ec = GetParam();
    const Region R = region(geo());
    const double rho = 1.7;
    const Loaded L = load(ec, geo(), isotropic(70, 0.3), rho);
    ClassicalOutputs o(L.ndof);
    ClassicalCall c;
    c.run(o);
    ASSERT_TRUE(blank(o.msg));
    const double A = R.moment(0, 0), tol = 1e-13 * A;
    EXPECT_NEAR(o.area, A, tol);
    // The three centroid outputs are sums, not yet divided by the area: the area itself, then the
    // first moments along x2 and x3.
    EXPECT_NEAR(o.centroid[0], A, tol);
    EXPECT_NEAR(o.centroid[1], R.moment(1, 0), tol * 4);
    EXPECT_NEAR(o.centroid[2], R.moment(0, 1), tol * 4);

    Dense want(6, 6);
    want(1, 1) = want(2, 2) = want(3, 3) = rho * A;
    want(1, 5) = want(5, 1) = rho * R.moment(0, 1);
    want(1, 6) = want(6, 1) = -rho * R.moment(1, 0);
    want(2, 4) = want(4, 2) = -rho * R.moment(0, 1);
    want(3, 4) = want(4, 3) = rho * R.moment(1, 0);
    // Second moments are quadratic, so they are compared just for element types whose rule
    // integrates that degree exactly. For the others the block is copied from the result, which
    // makes its comparison pass, while the linear entries are still tested.
    if (ec.exact_degree >= 2) {
        want(4, 4) = rho * (R.moment(2, 0) + R.moment(0, 2));
        want(5, 5) = rho * R.moment(0, 2);
        want(5, 6) = want(6, 5) = -rho * R.moment(1, 1);
        want(6, 6) = rho * R.moment(2, 0);
    } else {
        for (int i : {4, 5, 6})
            for (int j : {4, 5, 6}) want(i, j) = o.mass(i, j);
    }
    expect_near_mat(o.mass, want, 1e-13, "mass_el");

    // Isotropic, g = 1: dee_el from the moments of area.
    const Dense d = isotropic(70, 0.3);
    const double C = d(1, 1), mu = d(2, 2);
    if (ec.exact_degree >= 2) {
        const double I22 = R.moment(2, 0), I33 = R.moment(0, 2), I23 = R.moment(1, 1);
        Dense dee(4, 4);
        dee(1, 1) = C * A;
        dee(1, 3) = dee(3, 1) = C * R.moment(0, 1);
        dee(1, 4) = dee(4, 1) = -C * R.moment(1, 0);
        // Twist gives the shears -x3 and x2, so its entry is the shear modulus times both second
        // moments; bending uses the axial modulus. An isotropic material has no coupling between
        // the two.
        dee(2, 2) = mu * (I22 + I33);
        dee(3, 3) = C * I33;
        dee(3, 4) = dee(4, 3) = -C * I23;
        dee(4, 4) = C * I22;
        expect_near_mat(o.dee, dee, 1e-13, "dee_el");
    }
}

// Thermal terms: a uniform temperature loads a linear warping field with
// g Gamma_h(1/g) w = g eps_plain + tau (tau its constant oblique part), so
// alphah^T w needs only the integral of g; a linear temperature field gives
// alphae_el (no factor g) from the moments.
TEST_P(ElemmatByType, ThermalTermsMatchExactIntegrals) {
    const ElemCase& ec = GetParam();
    const Geometry g = geo();
    const Region R = region(g);
    const double A = R.moment(0, 0);
    const double cte[6] = {1.3, -0.2, 0.45, 0.9, 0.15, 1.1};
    struct Case {
        int flag;
        std::array<double, 3> e, k;
    };
    // Flag 0 with an oblique vector: alphae_el still uses the whole of e.
    const Case cases[] = {{0, {1, 0, 0}, {0, 0, 0}},
                          {0, kOblique, {0.2, 0.1, -0.05}},
                          {1, kOblique, {-0.1, 0.08, 0.06}}};
    for (const Case& cs : cases) {
        SCOPED_TRACE("oblique_flag " + std::to_string(cs.flag) + ", k2 " + std::to_string(cs.k[1]));
        const bool obl = cs.flag == 1;
        const auto& e = cs.e;
        // Integral of g = e1 + k2 x3 - k3 x2 over the element, from the area and the first
        // moments.
        const double gA = e[0] * A + cs.k[1] * R.moment(0, 1) - cs.k[2] * R.moment(1, 0);
        const Loaded L = load(ec, g, anisotropic());
        // Without nodal layup angles the routine uses cteg as it finds it, so it is set here along
        // with ctemate.
        for (int i = 1; i <= 6; ++i) id::cteg(i) = id::ctemate(i) = cte[i - 1];
        const double T0 = 35.0, T2 = -4.0, T3 = 2.5;
        id::loc_temp.fill(-999.0);  // empty slots carry no shape function

        // Uniform temperature.
        for (int k = 0; k < 9; ++k)
            if (ec.present[k]) id::loc_temp(k + 1) = T0;
        ClassicalOutputs o(L.ndof);
        ClassicalCall c;
        c.oblique_flag = cs.flag;
        c.e = e;
        c.k = cs.k;
        c.thermal_flag = 3;
        c.run(o);
        ASSERT_TRUE(blank(o.msg));
        Dense ct(6, 1);
        for (int i = 1; i <= 6; ++i) ct(i, 1) = cte[i - 1];
        Dense ah(L.ndof, 1);
        ah.a = o.alphah;
        for (const LinearField& f : kFields) {
            const double got = mul(tr(f.nodal(L)), ah)(1, 1);
            // Multiplying by g cancels the q = 1/g in the oblique part, which is why tau is
            // evaluated with q = 1. The difference tau - plain is then weighted with the area
            // alone, and the plain part with the integral of g.
            const Dense plain = f.strain(false, 0.0, e), tau = f.strain(obl, 1.0, e);
            double want = 0;
            for (int i = 1; i <= 6; ++i) want += (gA * plain(i, 1) + A * (tau(i, 1) - plain(i, 1))) * ct(i, 1);
            want *= T0;
            EXPECT_NEAR(got, want, 1e-12 * T0 * A * 10);
        }

        // Linear temperature: alphae = integral of T Gamma_eps(e)^T cteg.
        if (ec.exact_degree < 2) continue;
        // Nodal values of a linear function; the shape functions reproduce it between the nodes,
        // so the exact moments apply.
        for (int k = 0; k < 9; ++k)
            if (ec.present[k]) id::loc_temp(k + 1) = T0 + T2 * g.x[k][0] + T3 * g.x[k][1];
        ClassicalOutputs o2(L.ndof);
        c.run(o2);
        // The temperature's integral and its first moments along x2 and x3. Each comes from
        // multiplying T0 + T2 x2 + T3 x3 by 1, x2 or x3, which brings in the next higher moments.
        const double m0 = T0 * A + T2 * R.moment(1, 0) + T3 * R.moment(0, 1);
        const double m2 = T0 * R.moment(1, 0) + T2 * R.moment(2, 0) + T3 * R.moment(1, 1);
        const double m3 = T0 * R.moment(0, 1) + T2 * R.moment(1, 1) + T3 * R.moment(0, 2);
        // Rows 1 to 3 of Gamma_eps against the first three expansion values: the twist entry
        // combines -x3 with the second value and x2 with the third, and bending uses the first
        // alone.
        const double want[4] = {m0 * (e[0] * cte[0] + e[1] * cte[1] + e[2] * cte[2]),
                                m2 * cte[2] - m3 * cte[1], m3 * cte[0], -m2 * cte[0]};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(o2.alphae[i], want[i], 1e-12 * T0 * A * 10) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, ElemmatByType, ::testing::ValuesIn(kCases), case_name);

// The metric factor g weights the outputs: dee_el is divided by g, mass_el
// multiplied by g. On a straight nine-node element the mass integrand is a
// cubic (integrated exactly); dee_el is checked against the direct sum of
// the rule over the bilinear map.
TEST(ElemmatCurvature, MetricFactorWeightsDeeAndMass) {
    const ElemCase& ec = kCases[9];  // quad9
    // The table is used by position, so the name is checked first. If the entries were reordered
    // the test would stop here and not run on another element.
    ASSERT_STREQ(ec.name, "quad9");
    const Geometry g = geometry(ec, quad_corners);
    const Region R = region(g);
    const Dense d = orthotropic();
    const double rho = 2.2;
    struct Case {
        int flag;
        std::array<double, 3> e, k;
    };
    const Case cases[] = {{0, {1, 0, 0}, {0.3, 0.12, -0.08}}, {1, kOblique, {-0.2, -0.1, 0.09}}};
    for (const Case& cs : cases) {
        SCOPED_TRACE("oblique_flag " + std::to_string(cs.flag));
        const auto &e = cs.e, &k = cs.k;
        const Loaded L = load(ec, g, d, rho);
        ClassicalOutputs o(L.ndof);
        ClassicalCall c;
        c.oblique_flag = cs.flag;
        c.e = e;
        c.k = k;
        c.run(o);
        ASSERT_TRUE(blank(o.msg));

        // Mass integrand rho g x2^i x3^j. Since g is linear and i + j is at most 2, it stays a
        // cubic.
        auto gw = [&](const Poly& x, const Poly& y, int i, int j) {
            Poly m = Poly::k(rho) * (Poly::k(e[0]) + k[1] * y - k[2] * x);
            for (int n = 0; n < i; ++n) m = m * x;
            for (int n = 0; n < j; ++n) m = m * y;
            return m;
        };
        auto M = [&](int i, int j) {
            return R.integral([&](const Poly& x, const Poly& y) { return gw(x, y, i, j); });
        };
        Dense want(6, 6);
        want(1, 1) = want(2, 2) = want(3, 3) = M(0, 0);
        want(1, 5) = want(5, 1) = M(0, 1);
        want(1, 6) = want(6, 1) = -M(1, 0);
        want(2, 4) = want(4, 2) = -M(0, 1);
        want(3, 4) = want(4, 3) = M(1, 0);
        want(4, 4) = M(2, 0) + M(0, 2);
        want(5, 5) = M(0, 2);
        want(5, 6) = want(6, 5) = -M(1, 1);
        want(6, 6) = M(2, 0);
        expect_near_mat(o.mass, want, 1e-13, "mass_el");

        // Direct sum of Gamma_eps(e)^T d Gamma_eps(e) / g over the 3 x 3 rule.
        double pt[18], wt[9];
        // The points come column-major: pt[0..8] holds the first coordinate and pt[9..17] the
        // second.
        finiteelement::gaussptandweight(9, xs::Mat<double>(pt, 9, 2), xs::Vec<double>(wt, 9));
        const auto& P = quad_corners;
        Dense dee(4, 4);
        for (int ig = 0; ig < 9; ++ig) {
            const double r = pt[ig], s = pt[9 + ig];
            // Bilinear functions of the four corners. A straight nine-node element has the same
            // map, so its own shape functions are not needed to find the position and the
            // Jacobian.
            const double Nb[4] = {(1 - r) * (1 - s) / 4, (1 + r) * (1 - s) / 4, (1 + r) * (1 + s) / 4,
                                  (1 - r) * (1 + s) / 4};
            const double Nr[4] = {-(1 - s) / 4, (1 - s) / 4, (1 + s) / 4, -(1 + s) / 4};
            const double Ns[4] = {-(1 - r) / 4, -(1 + r) / 4, (1 + r) / 4, (1 - r) / 4};
            double x2 = 0, x3 = 0, j11 = 0, j12 = 0, j21 = 0, j22 = 0;
            for (int n = 0; n < 4; ++n) {
                x2 += Nb[n] * P[n][0], x3 += Nb[n] * P[n][1];
                j11 += Nr[n] * P[n][0], j12 += Nr[n] * P[n][1];
                j21 += Ns[n] * P[n][0], j22 += Ns[n] * P[n][1];
            }
            const double dA = wt[ig] * (j11 * j22 - j21 * j12);
            const double gm = e[0] + k[1] * x3 - k[2] * x2;
            Dense G(6, 4);
            G(1, 1) = e[0], G(2, 1) = e[1], G(3, 1) = e[2];
            G(2, 2) = -x3, G(3, 2) = x2, G(1, 3) = x3, G(1, 4) = -x2;
            const Dense t = mul(tr(G), mul(d, G));
            // Division by gm makes the integrand rational, so no polynomial integral can serve as
            // reference. The sum has to use the same 3 x 3 points as the element.
            for (size_t n = 0; n < t.a.size(); ++n) dee.a[n] += t.a[n] * dA / gm;
        }
        expect_near_mat(o.dee, dee, 1e-13, "dee_el");
    }
}

// With nodal layup angles the material follows the angle interpolated at
// each Gauss point: a uniform angle on a section rotated by the same angle
// about x1 gives the rotated stiffness Q en Q^T.
TEST(ElemmatLayup, RotatedSectionAndMaterialGiveRotatedStiffness) {
    const ElemCase& ec = kCases[7];  // quad8
    ASSERT_STREQ(ec.name, "quad8");
    const double beta = 0.61, cb = std::cos(beta), sb = std::sin(beta);
    std::vector<P2> rc;
    // Turns the corners by beta about x1, from x2 towards x3, the same way as the nodal blocks of
    // Q below.
    for (const P2& p : quad_corners) rc.push_back({cb * p[0] - sb * p[1], sb * p[0] + cb * p[1]});

    const Dense dm = orthotropic();
    const Loaded L0 = load(ec, geometry(ec, quad_corners), dm);
    ClassicalOutputs o0(L0.ndof);
    ClassicalCall c;
    c.ielem = 2;
    c.alpha = 0.0;
    c.run(o0);

    const Loaded L1 = load(ec, geometry(ec, rc), dm);
    id::in_flag = 1;
    // The same angle at each slot, so interpolation returns beta at each Gauss point and the
    // material turns with the geometry.
    id::theta.fill(beta);
    ClassicalOutputs o1(L1.ndof);
    c.run(o1);
    ASSERT_TRUE(blank(o1.msg));

    // Turns each node's displacement: component 1 along the beam is unchanged, and components 2
    // and 3 rotate by beta.
    Dense Q(L0.ndof, L0.ndof);
    for (int m = 0; m < L0.ndof; m += 3) {
        Q(m + 1, m + 1) = 1;
        Q(m + 2, m + 2) = cb, Q(m + 2, m + 3) = -sb;
        Q(m + 3, m + 2) = sb, Q(m + 3, m + 3) = cb;
    }
    expect_near_mat(o1.en, mul(Q, mul(o0.en, tr(Q))), 1e-12, "rotated en");
    EXPECT_NEAR(o1.area, o0.area, 1e-13 * o0.area);

    // Varying angles: afterwards d, dir_cos and cteg hold the last Gauss
    // point's.
    const ElemCase& q9 = kCases[9];
    ASSERT_STREQ(q9.name, "quad9");
    const Loaded L2 = load(q9, geometry(q9, quad_corners), dm);
    id::in_flag = 1;
    // An angle that is linear in the coordinates differs from point to point, so values left over
    // from any point but the last would not match.
    for (int k = 1; k <= 9; ++k) id::theta(k) = 0.2 + 0.15 * id::loc_coord(k, 1) - 0.1 * id::loc_coord(k, 2);
    c.alpha = 0.4;
    c.thermal_flag = 3;
    for (int i = 1; i <= 6; ++i) id::cteg(i) = id::ctemate(i) = 0.3 * i - 0.8;
    id::loc_temp.fill(1.0);
    ClassicalOutputs o2(L2.ndof);
    c.run(o2);
    ASSERT_TRUE(blank(o2.msg));
    const double b = 0.774596669241483;  // last point of the 3 x 3 rule: (b, b)
    double N[9], bl = 0;
    // Interpolates the angle at the last point with the library's own shape functions, to get the
    // layup angle the element must have used there.
    finiteelement::shapefun(xs::Vec<double>(N, 9), b, b, id::node.vec());
    for (int k = 0; k < 9; ++k) bl += N[k] * id::theta.v[k];
    double C[9], Rm[36];
    tavocalc::directioncosinelayup(0.4, bl, xs::Mat<double>(C, 3, 3));
    finiteelement::rsigma(xs::Mat<double>(Rm, 6, 6), xs::Mat<const double>(C, 3, 3));
    Dense R(6, 6);
    R.a.assign(Rm, Rm + 36);
    // The material turns as R d R^T and the expansion vector as R times ctemate. Both R and the
    // results are 6 x 6 in column-major order, so the 36 values can be copied straight across.
    const Dense want = mul(R, mul(dm, tr(R)));
    Dense got(6, 6);
    got.a.assign(id::d.v, id::d.v + 36);
    expect_near_mat(got, want, 1e-13, "d after the element");
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(id::dir_cos.v[i], C[i], 1e-15);
    for (int i = 1; i <= 6; ++i) {
        double want_c = 0;
        for (int l = 1; l <= 6; ++l) want_c += R(i, l) * id::ctemate(l);
        EXPECT_NEAR(id::cteg(i), want_c, 1e-14) << i;
    }
    // The flag is shared, so it is cleared for the tests that follow and expect no nodal angles.
    id::in_flag = 0;
}

// An oblique, curved six-node triangle of an orthotropic material whose layup
// angle varies node by node, in a thermal analysis, against the operators
// written out densely at every Gauss point: own quadratic shape functions,
// own Jacobian, the material turned as a fourth-order tensor.
TEST(ElemmatDense, ObliqueCurvedRotatedTriangleMatchesDenseOperators) {
    const ElemCase& ec = kCases[2];
    ASSERT_STREQ(ec.name, "tri6_curved");
    const Geometry geo6 = geometry(ec, tri_corners);
    const Dense dm = orthotropic();
    const double rho = 1.9, alpha = 0.45;
    const std::array<double, 3> e = kOblique, k{0.3, 0.12, -0.09};
    const double ctem[6] = {1.3, -0.2, 0.45, 0.9, 0.15, 1.1};
    const double T_node[9] = {12.0, -3.0, 7.5, 0, 4.0, 9.0, -1.5, 0, 0};
    // Slots 4, 8 and 9 are empty in a six-node triangle. They carry an angle of 7 here and a
    // temperature of -999 below, which would distort the interpolation if they were used.
    const double theta[9] = {0.3, -0.5, 1.1, 7.0, 0.2, 0.8, -0.9, 7.0, 7.0};
    const std::vector<DensePoint> pts = dense_points(ec, geo6);

    for (int flag : {1, 0}) {
        SCOPED_TRACE("oblique_flag " + std::to_string(flag));
        const bool obl = flag == 1;
        const Loaded L = load(ec, geo6, dm, rho);
        ASSERT_EQ(L.ndof, 18);
        id::in_flag = 1;
        for (int s = 0; s < 9; ++s) {
            id::theta.v[s] = theta[s];
            id::loc_temp.v[s] = ec.present[s] ? T_node[s] : -999.0;
        }
        for (int i = 0; i < 6; ++i) {
            id::ctemate.v[i] = ctem[i];
            // NaN makes sure that the routine turns ctemate afresh at the Gauss points instead of
            // relying on an earlier cteg.
            id::cteg.v[i] = std::nan("");  // must be set at every point
        }

        const int nd = 18;
        Dense en(nd, nd), dhe(nd, 4), dee(4, 4), mass(6, 6), dc(nd, 4), ah(nd, 1), ae(4, 1);
        double area = 0, psi1 = 0, psi2 = 0;
        Dense d_last(6, 6);
        for (const DensePoint& p : pts) {
            const double x2 = p.x2, x3 = p.x3, dA = p.dA;
            const double *N = p.N.data(), *a = p.a.data(), *b = p.b.data();
            const double beta = p.at(theta), T = p.at(T_node);
            const double g = e[0] + k[1] * x3 - k[2] * x2;
            // The integrands divide by g, and the routine reports a non-positive one, so the
            // chosen curvature and shape must keep it clearly positive.
            ASSERT_GT(g, 0.1);
            const Turned tm = turned(dm, ctem, alpha, beta);
            const Dense &d = tm.d, &ct = tm.v;
            // Overwritten at each point, so after the loop it holds the last one. That must match
            // the shared d, which works only if dense_points ends at the same point as the
            // element's rule.
            d_last = d;

            auto Gh = [&](double q) {
                Dense G(6, nd);
                for (int m = 0; m < 6; ++m) {
                    const double t = obl ? -q * (e[1] * a[m] + e[2] * b[m]) : 0.0;
                    const int c = 3 * m;
                    G(1, c + 1) = t, G(2, c + 1) = a[m], G(3, c + 1) = b[m];
                    G(2, c + 2) = t, G(4, c + 2) = a[m], G(5, c + 2) = b[m];
                    G(3, c + 3) = t, G(5, c + 3) = a[m], G(6, c + 3) = b[m];
                }
                return G;
            };
            auto Geps = [&](const std::array<double, 3>& c) {
                Dense G(6, 4);
                G(1, 1) = c[0], G(2, 1) = c[1], G(3, 1) = c[2];
                G(2, 2) = -x3, G(3, 2) = x2, G(1, 3) = x3, G(1, 4) = -x2;
                return G;
            };
            Dense Ce(nd, 4), Tr(3, 6);
            for (int m = 0; m < 6; ++m) {
                const int c = 3 * m;
                for (int i = 1; i <= 3; ++i) Ce(c + i, i) = N[m];
                Ce(c + 1, 4) = obl ? e[2] * a[m] - e[1] * b[m] : 0.0;
                Ce(c + 2, 4) = obl ? e[0] * b[m] : b[m];
                Ce(c + 3, 4) = obl ? -e[0] * a[m] : -a[m];
            }
            for (int i = 1; i <= 3; ++i) Tr(i, i) = 1;
            Tr(1, 5) = x3, Tr(1, 6) = -x2, Tr(2, 4) = -x3, Tr(3, 4) = x2;

            // Two strain operators are needed: 1/e1 goes into en and dhe_el, 1/g into the thermal
            // load. ge takes the whole of e with the flag off as well, while gd, used in dhe_el,
            // falls back to (1, 0, 0).
            const Dense h = Gh(1 / e[0]), hg = Gh(1 / g), ge = Geps(e);
            const Dense gd = Geps(obl ? e : std::array<double, 3>{1, 0, 0});
            auto add = [](Dense& to, const Dense& x, double w) {
                for (size_t n = 0; n < to.a.size(); ++n) to.a[n] += w * x.a[n];
            };
            // The weights differ from term to term: e1 for en, none for dhe_el and dc_el, 1/g for
            // dee_el, rho g for the mass, g T for alphah_el and T alone for alphae_el.
            add(en, mul(tr(h), mul(d, h)), e[0] * dA);
            add(dhe, mul(tr(h), mul(d, gd)), dA);
            add(dee, mul(tr(ge), mul(d, ge)), dA / g);
            add(mass, mul(tr(Tr), Tr), rho * g * dA);
            add(dc, Ce, dA);
            add(ah, mul(tr(hg), ct), g * T * dA);
            add(ae, mul(tr(ge), ct), T * dA);
            area += dA;
            // Summed in both passes, but compared as zero when the flag is off, because the
            // routine then leaves its two sums alone.
            psi1 += (x3 * e[1] - x2 * e[2]) / e[0] * dA;
            psi2 += -(e[1] * e[1] + e[2] * e[2]) / e[0] * dA;
        }

        ClassicalOutputs o(nd);
        ClassicalCall c;
        c.oblique_flag = flag;
        c.e = e;
        c.k = k;
        c.alpha = alpha;
        c.thermal_flag = 3;
        id::psitdcval1 = id::psitdcval2 = 0;
        c.run(o);
        ASSERT_TRUE(blank(o.msg));
        expect_near_mat(o.en, en, 1e-13, "en");
        expect_near_mat(o.dhe, dhe, 1e-13, "dhe_el");
        expect_near_mat(o.dee, dee, 1e-13, "dee_el");
        expect_near_mat(o.mass, mass, 1e-13, "mass_el");
        expect_near_mat(o.dc, dc, 1e-13, "dc_el");
        Dense oah(nd, 1), oae(4, 1);
        oah.a = o.alphah;
        oae.a = o.alphae;
        expect_near_mat(oah, ah, 1e-13, "alphah_el");
        expect_near_mat(oae, ae, 1e-13, "alphae_el");
        EXPECT_NEAR(o.area, area, 1e-14 * area);
        EXPECT_NEAR(id::psitdcval1, obl ? psi1 : 0.0, 1e-14);
        EXPECT_NEAR(id::psitdcval2, obl ? psi2 : 0.0, 1e-14);
        expect_near_mat(shared_d(), d_last, 1e-13, "d of the last point");
    }
    id::in_flag = 0;
}

// ===========================================================================
// Messages, and what is (not) touched

TEST(ElemmatMessages, FailingGaussPointEndsTheCallWithNothingOfItAdded) {
    const ElemCase& q4 = kCases[5];
    ASSERT_STREQ(q4.name, "quad4");
    // The 2 x 2 rule's coordinate, 1/sqrt(3). The area factor on a unit square is 1/4, so each
    // point there counts 0.25.
    const double a = 0.577350269189626;
    const std::string jac = "Something wrong with the mesh. The Jacobian of element";
    const std::string metric = kMetricHead, metric_end = kMetricTail;
    struct Case {
        const char* what;
        std::vector<P2> corners;
        int ielem, flag;
        std::array<double, 3> e, k;
        std::string message;
        double area;  // of the Gauss points before the failing one
    };
    // The element number is right-aligned in 12 characters: ten blanks before "12", six before
    // "123456". In the dart the first point has determinant 0.25 and the second about -0.18, so
    // the area stops at 0.25. With the curvature centre inside, g is 0.577 at the first two points
    // and -0.577 at the third, which leaves 0.5.
    const Case cases[] = {
        {"clockwise", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 12, 1, kOblique, {0, 0, 0},
         jac + std::string(10, ' ') + "12" + " is less than zero.", 0.0},
        // Non-convex at corner 4: the second Gauss point (-a, +a) inverts.
        {"dart", {{0, 0}, {2, 0}, {2, 2}, {1.5, 0.5}}, 3, 1, kOblique, {0, 0, 0},
         jac + std::string(11, ' ') + "3" + " is less than zero.", 0.25},
        // g = 1 - 2 x2 changes sign between the second and third points.
        {"curvature centre inside", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 7, 0, {1, 0, 0}, {0, 0, 2},
         metric + std::string(11, ' ') + "7" + metric_end, 0.5},
        {"zero metric factor", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 5, 0, {0, 1, 0}, {0, 0, 0},
         metric + std::string(11, ' ') + "5" + metric_end, 0.0},
        {"reversed normal", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 123456, 1, {-0.6, 0.8, 0}, {0, 0, 0},
         metric + std::string(6, ' ') + "123456" + metric_end, 0.0},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        Geometry g;
        g.corners = cs.corners;
        for (int k = 0; k < 4; ++k) g.x[k] = cs.corners[k];
        const Loaded L = load(q4, g, isotropic(70, 0.3), 2.0);
        for (int i = 1; i <= 6; ++i) id::cteg(i) = 1.0;
        id::loc_temp.fill(10.0);
        id::psitdcval1 = 0;
        id::psitdcval2 = 0;
        ClassicalOutputs o(L.ndof);
        ClassicalCall c;
        c.ielem = cs.ielem;
        c.oblique_flag = cs.flag;
        c.e = cs.e;
        c.k = cs.k;
        c.thermal_flag = 3;
        c.run(o);
        EXPECT_EQ(trimmed(o.msg), cs.message);
        // The message keeps its full length of 300; the comparison above drops the padding.
        EXPECT_EQ(o.msg.size(), 300u);
        EXPECT_NEAR(o.area, cs.area, 1e-15);
        // Both sums receive the same terms, so they stay exactly equal even when the call stops
        // part way.
        EXPECT_EQ(o.centroid[0], o.area);
        // Here the very first point fails, so no output may have received anything. The flags for
        // oblique and thermal terms are on where they can be, so that those outputs are covered
        // too.
        if (cs.area == 0.0) {
            for (const Dense* m : {&o.en, &o.dhe, &o.dee, &o.mass, &o.dc}) EXPECT_EQ(m->maxabs(), 0.0);
            for (double x : o.alphah) EXPECT_EQ(x, 0.0);
            for (double x : o.alphae) EXPECT_EQ(x, 0.0);
            EXPECT_EQ(id::psitdcval1, 0.0);
            EXPECT_EQ(id::psitdcval2, 0.0);
        }
    }
    // The metric case keeps the two points with x2 = (1 - a)/2:
    // mass = rho sum g dA = 2 * 0.5 * (1 - (1 - a)).
    {
        Geometry g;
        g.corners = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) g.x[k] = g.corners[k];
        const Loaded L = load(q4, g, isotropic(70, 0.3), 2.0);
        ClassicalOutputs o(L.ndof);
        ClassicalCall c;
        c.k = {0, 0, 2};
        c.run(o);
        // The points that fail or come after the failure must not add to the mass. Had all four
        // been summed, the positive and negative g would cancel to zero.
        EXPECT_NEAR(o.mass(1, 1), a, 1e-15);
    }
}

TEST(ElemmatMessages, OutputsAreAddedToAndFlagsOffLeaveTheirOutputsAlone) {
    const ElemCase& ec = kCases[1];  // tri6
    ASSERT_STREQ(ec.name, "tri6");
    const Geometry g = geometry(ec, tri_corners);
    const Dense d = anisotropic();
    for (int i = 1; i <= 6; ++i) id::cteg(i) = 0.5 * i;

    struct Case {
        int oblique_flag, thermal_flag;
    };
    // Only the values 1 for the oblique flag and 3 for the thermal flag switch their outputs on;
    // 2, -1 and 1 must act like 0 in their places.
    const Case cases[] = {{1, 3}, {0, 0}, {2, 2}, {-1, 1}};
    for (const Case& cs : cases) {
        SCOPED_TRACE("flags " + std::to_string(cs.oblique_flag) + " " + std::to_string(cs.thermal_flag));
        const Loaded L = load(ec, g, d, 1.3);
        id::loc_temp.fill(20.0);
        ClassicalCall c;
        c.oblique_flag = cs.oblique_flag;
        c.thermal_flag = cs.thermal_flag;
        c.e = kOblique;
        c.k = {0.1, 0.05, -0.04};

        id::psitdcval1 = id::psitdcval2 = 0;
        // A run from zero gives the element's own contribution, which serves as reference for the
        // second run.
        ClassicalOutputs clean(L.ndof);
        c.run(clean);
        const double p1 = id::psitdcval1, p2 = id::psitdcval2;

        const double pre = 0.75;
        // The second run starts with 0.75 in each output and in both shared sums, so assigning
        // instead of adding would lose it.
        id::psitdcval1 = id::psitdcval2 = pre;
        ClassicalOutputs o(L.ndof, pre);
        c.run(o);
        EXPECT_TRUE(blank(o.msg));
        const Dense* got[] = {&o.en, &o.dhe, &o.dee, &o.mass, &o.dc};
        const Dense* ref[] = {&clean.en, &clean.dhe, &clean.dee, &clean.mass, &clean.dc};
        for (int m = 0; m < 5; ++m) {
            Dense want = *ref[m];
            for (double& x : want.a) x += pre;
            expect_near_mat(*got[m], want, 1e-14, "accumulated output " + std::to_string(m));
        }
        EXPECT_NEAR(o.area, clean.area + pre, 1e-14);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(o.centroid[i], clean.centroid[i] + pre, 1e-14);

        if (cs.thermal_flag == 3) {
            for (size_t i = 0; i < o.alphah.size(); ++i) EXPECT_NEAR(o.alphah[i], clean.alphah[i] + pre, 1e-13);
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(o.alphae[i], clean.alphae[i] + pre, 1e-13);
        } else {
            // Untouched means equal to the starting value bit for bit, so no tolerance is used
            // when the thermal terms are off.
            for (double x : o.alphah) EXPECT_EQ(x, pre);
            for (double x : o.alphae) EXPECT_EQ(x, pre);
        }
        if (cs.oblique_flag == 1) {
            // Makes sure that the oblique contribution is not zero; otherwise the comparison below
            // could not tell adding from doing nothing.
            EXPECT_NE(p1, 0.0);
            EXPECT_NEAR(id::psitdcval1, pre + p1, 1e-14);
            EXPECT_NEAR(id::psitdcval2, pre + p2, 1e-14);
        } else {
            EXPECT_EQ(id::psitdcval1, pre);
            EXPECT_EQ(id::psitdcval2, pre);
        }
    }
}

}  // namespace
