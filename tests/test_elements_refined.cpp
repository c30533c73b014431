// Refined element matrices: which outputs each flag combination feeds, the
// fifteen matrices against a dense evaluation of the operators, the expansion
// in the curvature against the exact metric factor, exact identities on
// every element shape, and the metric-factor message.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "TavoInternalData.hpp"
#include "elem.hpp"
#include "element_test.hpp"

namespace {

using namespace xstest;

// The outputs in argument order, with the conditions that feed them.
enum Cond { L = 1, R = 2, O = 4 };
enum Idx { DRE, DHR, DRR, DLE, DHL, DLL, DRL, EN1, EN2, DHE1, DHE2, DHR2, DRE2, DHL2, DLE2, NOUT };
struct OutSpec {
    const char* name;
    bool square;  // ndof x ndof, else ndof x 4
    int needs;    // every condition of the mask must hold
};
const OutSpec kOut[NOUT] = {
    {"dre_el", false, R},       {"dhr_el", true, R},       {"drr_el", true, R},
    {"dle_el", false, L},       {"dhl_el", true, L},       {"dll_el", true, L},
    {"drl_el", true, L | R},    {"en1", true, R},          {"en2", true, R | O},
    {"dhe_el_1", false, R | O}, {"dhe_el_2", false, R | O}, {"dhr_el_2", true, R | O},
    {"dre_el_2", false, R},     {"dhl_el_2", true, L | R | O}, {"dle_el_2", false, L | R},
};

struct Refined {
    std::array<Dense, NOUT> m;
    std::string msg;
    explicit Refined(int ndof, double v = 0.0) : msg(300, '#') {
        for (int i = 0; i < NOUT; ++i) m[i] = Dense(ndof, kOut[i].square ? ndof : 4, v);
    }
    Dense& operator[](int i) { return m[i]; }
    const Dense& operator[](int i) const { return m[i]; }
};

const std::array<double, 3> kCurv{0.3, 0.12, -0.09};

// The oblique vector passed with each oblique_flag.
std::array<double, 3> cut(int flag) { return flag == 1 ? kOblique : std::array<double, 3>{1, 0, 0}; }

struct RefinedCall {
    int ielem = 1;
    int timoshenko = 0, curve = 0, oblique = 0, vlasov = 0;
    std::array<double, 3> e{1, 0, 0};
    std::array<double, 3> k{0, 0, 0};
    double alpha = 0;  // ply angle in elem_angle(ielem,1)

    int conds() const {
        return (timoshenko == 1 || vlasov == 1 ? L : 0) | (curve == 1 ? R : 0) | (oblique == 1 ? O : 0);
    }
    bool selects(int i) const { return (conds() & kOut[i].needs) == kOut[i].needs; }

    // empty_unselected: the outputs that the flags do not select are passed
    // as empty views.
    void run(Refined& o, bool empty_unselected = false) const {
        std::vector<double> angle(static_cast<size_t>(ielem) * 3, 0.0);
        angle[ielem - 1] = alpha;
        std::array<xs::Mat<double>, NOUT> v;
        for (int i = 0; i < NOUT; ++i)
            if (!empty_unselected || selects(i)) v[i] = o[i].mat();
        elementlib::elemmatrefined(ielem, timoshenko, curve, oblique, vlasov, xs::Vec<const double>(e.data(), 3),
                                   xs::Vec<const double>(k.data(), 3), xs::Mat<const double>(angle.data(), ielem, 3),
                                   v[DRE], v[DHR], v[DRR], v[DLE], v[DHL], v[DLL], v[DRL], xs::Text(o.msg.data(), 300),
                                   v[EN1], v[EN2], v[DHE1], v[DHE2], v[DHR2], v[DRE2], v[DHL2], v[DLE2]);
    }
};

Dense scaled(Dense x, double s) {
    for (double& v : x.a) v *= s;
    return x;
}
Dense plus(Dense x, const Dense& y, double s = 1.0) {
    for (size_t n = 0; n < x.a.size(); ++n) x.a[n] += s * y.a[n];
    return x;
}
Dense sym(const Dense& x) { return scaled(plus(x, tr(x)), 0.5); }

void expect_symmetric(const Dense& x, const std::string& what) {
    const double big = x.maxabs();
    for (int j = 1; j <= x.c; ++j)
        for (int i = 1; i < j; ++i) EXPECT_NEAR(x(i, j), x(j, i), 1e-14 * big) << what << " (" << i << "," << j << ")";
}

// The three rigid translations of the warping, ndof x 3.
Dense translations(int ndof) {
    Dense u(ndof, 3);
    for (int m = 0; m < ndof; m += 3)
        for (int c = 1; c <= 3; ++c) u(m + c, c) = 1;
    return u;
}

// ---------------------------------------------------------------------------
// The operators of one Gauss point, written out densely (6 x ndof, 6 x 4).

struct Ops {
    const DensePoint& p;
    bool obl;
    std::array<double, 3> e, k;
    int nd() const { return 3 * static_cast<int>(p.N.size()); }

    // Gamma_h with factor q; plain = false keeps only the oblique entries.
    Dense Gh(double q, bool plain = true) const {
        Dense G(6, nd());
        for (int m = 0; m < nd() / 3; ++m) {
            const double a = plain ? p.a[m] : 0.0, b = plain ? p.b[m] : 0.0;
            const double t = obl ? -q * (e[1] * p.a[m] + e[2] * p.b[m]) : 0.0;
            const int c = 3 * m;
            G(1, c + 1) = t, G(2, c + 1) = a, G(3, c + 1) = b;
            G(2, c + 2) = t, G(4, c + 2) = a, G(5, c + 2) = b;
            G(3, c + 3) = t, G(5, c + 3) = a, G(6, c + 3) = b;
        }
        return G;
    }
    Dense Geps() const {
        const std::array<double, 3> c = obl ? e : std::array<double, 3>{1, 0, 0};
        Dense G(6, 4);
        G(1, 1) = c[0], G(2, 1) = c[1], G(3, 1) = c[2];
        G(2, 2) = -p.x3, G(3, 2) = p.x2, G(1, 3) = p.x3, G(1, 4) = -p.x2;
        return G;
    }
    Dense Gl() const {
        Dense G(6, nd());
        for (int m = 0; m < nd() / 3; ++m)
            for (int c = 1; c <= 3; ++c) G(c, 3 * m + c) = p.N[m];
        return G;
    }
    Dense GR() const {
        const double K[3][3] = {{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}};
        Dense G(6, nd());
        for (int m = 0; m < nd() / 3; ++m) {
            const double sc = k[0] * (p.x3 * p.a[m] - p.x2 * p.b[m]);
            for (int r = 1; r <= 3; ++r)
                for (int c = 1; c <= 3; ++c) G(r, 3 * m + c) = (r == c ? sc : 0.0) + p.N[m] * K[r - 1][c - 1];
        }
        return G;
    }
    double delta() const { return k[1] * p.x3 - k[2] * p.x2; }
    double g() const { return e[0] + delta(); }
};

// ===========================================================================
// Flags

// Each combination of the conditions feeds exactly its outputs, adds to
// them and leaves the others untouched; the untouched ones may be empty.
TEST(RefinedFlags, EachCombinationFeedsExactlyItsOutputs) {
    const ElemCase& ec = kCases[2];
    ASSERT_STREQ(ec.name, "tri6_curved");
    const Geometry geo = geometry(ec, tri_corners);
    struct Case {
        const char* what;
        int timoshenko, curve, oblique, vlasov;
    };
    const Case cases[] = {
        {"none", 0, 0, 0, 0},          {"flags 2", 2, 2, 2, 2},       {"flags -1", -1, -1, -1, -1},
        {"L (timoshenko)", 1, 0, 0, 0}, {"L (vlasov)", 0, 0, 0, 1},    {"L (both)", 1, 0, 0, 1},
        {"R", 0, 1, 0, 0},             {"O", 0, 0, 1, 0},             {"L R", 1, 1, 0, 0},
        {"L O", 1, 0, 1, 0},           {"R O", 0, 1, 1, 0},           {"L R O", 1, 1, 1, 0},
        {"L R O (vlasov)", 0, 1, 1, 1},
    };
    const double pre = 0.75;
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        const Loaded Ld = load(ec, geo, anisotropic());
        RefinedCall c;
        c.timoshenko = cs.timoshenko, c.curve = cs.curve, c.oblique = cs.oblique, c.vlasov = cs.vlasov;
        c.e = kOblique;
        c.k = kCurv;

        Refined clean(Ld.ndof);
        c.run(clean, true);
        EXPECT_TRUE(blank(clean.msg));
        Refined twice(Ld.ndof);
        c.run(twice, true);
        c.run(twice, true);
        Refined held(Ld.ndof, pre);
        c.run(held);
        EXPECT_TRUE(blank(held.msg));

        for (int i = 0; i < NOUT; ++i) {
            SCOPED_TRACE(kOut[i].name);
            if (c.selects(i)) {
                EXPECT_GT(clean[i].maxabs(), 1e-3) << "receives no terms";
                expect_near_mat(held[i], plus(clean[i], Dense(clean[i].r, clean[i].c, pre)), 1e-14, "added to");
                expect_near_mat(twice[i], scaled(clean[i], 2.0), 1e-14, "called twice");
            } else {
                for (double x : held[i].a) ASSERT_EQ(x, pre) << "touched";
            }
        }
    }
}

// timoshenko_flag and vlasov_flag select the same terms; the oblique vector
// alone changes them through the oblique entries of Gamma_h and Gamma_eps.
TEST(RefinedFlags, ShearTermsOfEitherFlagAndOfAnObliqueSection) {
    const ElemCase& ec = kCases[7];
    ASSERT_STREQ(ec.name, "quad8");
    const Loaded Ld = load(ec, geometry(ec, quad_corners), anisotropic());
    RefinedCall c;
    c.e = kOblique;
    c.timoshenko = 1;
    Refined tim(Ld.ndof), vla(Ld.ndof), obl(Ld.ndof);
    c.run(tim);
    c.timoshenko = 0, c.vlasov = 1;
    c.run(vla);
    c.oblique = 1;
    c.run(obl);
    for (int i : {DLE, DHL, DLL}) {
        SCOPED_TRACE(kOut[i].name);
        EXPECT_EQ(tim[i].a, vla[i].a);
    }
    expect_near_mat(obl[DLL], tim[DLL], 1e-14, "dll_el has no oblique entries");
    EXPECT_GT(plus(obl[DHL], tim[DHL], -1.0).maxabs(), 1e-3 * tim[DHL].maxabs());
    EXPECT_GT(plus(obl[DLE], tim[DLE], -1.0).maxabs(), 1e-3 * tim[DLE].maxabs());
}

// ===========================================================================
// Against the operators written out densely

// A curved six-node triangle and a curved nine-node quadrilateral of an
// orthotropic material whose layup angle varies node by node, with an
// oblique cut and initial twist and curvature: all fifteen matrices.
TEST(RefinedDense, CurvedObliqueElementsMatchDenseOperators) {
    const Dense dm = orthotropic();
    const double alpha = 0.45;
    const double theta[9] = {0.3, -0.5, 1.1, 0.6, 0.2, 0.8, -0.9, 0.4, -0.1};
    for (const ElemCase* ec : {&kCases[2], &kCases[10]}) {
        const Geometry geo = geometry(*ec, ec->quad ? quad_corners : tri_corners);
        const std::vector<DensePoint> pts = dense_points(*ec, geo);
        for (int flag : {1, 0}) {
            SCOPED_TRACE(std::string(ec->name) + ", oblique_flag " + std::to_string(flag));
            const Loaded Ld = load(*ec, geo, dm);
            const int nd = Ld.ndof;
            id::in_flag = flag == 1 ? 1 : -1;  // any value but 0 turns the material
            for (int s = 0; s < 9; ++s) id::theta.v[s] = ec->present[s] ? theta[s] : 99.0;

            const std::array<double, 3> e = kOblique;
            const double e1 = e[0], q = 1 / e1;
            Refined want(nd);
            Dense d_last;
            for (const DensePoint& p : pts) {
                const Ops op{p, flag == 1, e, kCurv};
                const Dense d = turned(dm, nullptr, alpha, p.at(theta)).d;
                d_last = d;
                const double delta = op.delta(), q1 = -delta / (e1 * e1), q2 = delta * delta / (e1 * e1 * e1);
                const Dense gh = op.Gh(q), ge = op.Geps(), gl = op.Gl(), gr = op.GR();
                const Dense t1 = op.Gh(q1, false), t2 = op.Gh(q2, false);
                const Dense A0 = mul(tr(gh), d), A1 = mul(tr(t1), d), A2 = mul(tr(t2), d);
                const Dense ld = mul(tr(gl), d), rd = mul(tr(gr), d);
                auto add = [&](int i, const Dense& x, double w) { want[i] = plus(want[i], x, w * p.dA); };
                add(DLE, mul(ld, ge), q);
                add(DHL, mul(A0, gl), 1);
                add(DLL, mul(ld, gl), q);
                add(DRE, mul(rd, ge), q);
                add(DHR, mul(A0, gr), 1);
                add(DRR, mul(rd, gr), q);
                add(EN1, mul(A0, gh), delta);
                add(DRE2, mul(rd, ge), q1);
                add(DRL, mul(rd, gl), q);
                add(DLE2, mul(ld, ge), q1);
                add(EN1, mul(A1, gh), 2 * e1);
                add(EN2, plus(scaled(mul(A2, gh), 2), mul(A1, t1)), e1);
                add(EN2, mul(A1, gh), 2 * delta);
                add(DHE1, mul(A1, ge), 1);
                add(DHE2, mul(A2, ge), 1);
                add(DHR2, mul(A1, gr), 1);
                add(DHL2, mul(A1, gl), 1);
            }

            RefinedCall c;
            c.timoshenko = 1, c.curve = 1, c.oblique = flag;
            c.e = e;
            c.k = kCurv;
            c.alpha = alpha;
            Refined got(nd);
            c.run(got, true);
            ASSERT_TRUE(blank(got.msg));
            for (int i = 0; i < NOUT; ++i)
                if (c.selects(i)) expect_near_mat(got[i], want[i], 1e-13, kOut[i].name);
            expect_near_mat(shared_d(), d_last, 1e-13, "d of the last point");

            // With no condition the material is still turned point by point.
            id::d.fill(0.0);
            RefinedCall none;
            none.alpha = alpha;
            Refined untouched(nd);
            none.run(untouched, true);
            expect_near_mat(shared_d(), d_last, 1e-13, "d of the last point, no condition");
            id::in_flag = 0;
        }
    }
}

// ---------------------------------------------------------------------------
// The pass routines, which take their products at the Gauss points, against
// the plain matrices: every element shape, the material fixed or turning
// over the element, under each set of flags {timoshenko, curve, oblique}.

template <class Check>
void for_pass_cases(std::initializer_list<std::array<int, 3>> flag_sets, Check check) {
    const double theta[9] = {0.3, -0.5, 1.1, 0.6, 0.2, 0.8, -0.9, 0.4, -0.1};
    for (const ElemCase& ec : kCases)
        for (const auto& [timoshenko, curve, flag] : flag_sets)
            for (int turning : {0, 1}) {
                SCOPED_TRACE(std::string(ec.name) + ", flags " + std::to_string(timoshenko) + std::to_string(curve) +
                             std::to_string(flag) + (turning ? ", turning material" : ""));
                const Loaded Ld = load(ec, geometry(ec, ec.quad ? quad_corners : tri_corners), anisotropic());
                id::in_flag = turning;
                for (int s = 0; s < 9; ++s) id::theta.v[s] = theta[s];
                RefinedCall c;
                c.timoshenko = timoshenko, c.curve = curve, c.oblique = flag;
                c.e = cut(flag);
                c.k = kCurv;
                c.alpha = 0.45;
                Refined P(Ld.ndof);
                c.run(P);
                ASSERT_TRUE(blank(P.msg));
                check(c, Ld.ndof, P);
                id::in_flag = 0;
            }
}

Dense field(int nd, double f) {
    Dense W(nd, 4);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= nd; ++i) W(i, j) = std::sin(f * i + 0.7 * j * j);
    return W;
}

// The element angle array of RefinedCall (element 1).
std::vector<double> angles(const RefinedCall& c) { return {c.alpha, 0.0, 0.0}; }

// The refined pass: its strain blocks are the plain ones, its rows and
// energies the plain matrices' products with V0's rows; what the flags
// leave out is not touched.
TEST(RefinedPasses, FirstOrderTermsAreThoseOfThePlainMatrices) {
    for_pass_cases({{1, 0, 0}, {0, 1, 1}, {1, 1, 0}, {1, 1, 1}}, [](const RefinedCall& c, int nd, Refined& P) {
        const Dense W = field(nd, 1.3);
        const auto sym = [&](int i) { return plus(P[i], tr(P[i])); };
        struct Block {
            const char* name;
            int out;  // the plain output whose flags select it
            Dense want;
        };
        const Block blocks[] = {{"dre", DRE, P[DRE]},
                                {"dle", DLE, P[DLE]},
                                {"dhe1", DHE1, P[DHE1]},
                                {"dhe2", DHE2, P[DHE2]},
                                {"dre2", DRE2, P[DRE2]},
                                {"dle2", DLE2, P[DLE2]},
                                {"dhr", DHR, mul(sym(DHR), W)},
                                {"en1", EN1, scaled(mul(sym(EN1), W), 0.5)},
                                {"dhl", DHL, mul(P[DHL], W)},
                                {"dhlt", DHL, mul(tr(P[DHL]), W)}};
        const double pre = 0.25;
        std::vector<Dense> got(std::size(blocks), Dense(nd, 4, pre));
        elementlib::FirstOrderRows r;
        r.W = W.cmat();
        xs::Mat<double>* views[] = {&r.dre, &r.dle, &r.dhe1, &r.dhe2, &r.dre2, &r.dle2, &r.dhr, &r.en1, &r.dhl, &r.dhlt};
        for (size_t b = 0; b < std::size(blocks); ++b) *views[b] = got[b].mat();
        const std::vector<double> angle = angles(c);
        std::string msg(300, '#');
        elementlib::elemrefinedfirst(1, c.timoshenko, c.curve, c.oblique, c.vlasov, xs::Vec<const double>(c.e.data(), 3),
                                     xs::Vec<const double>(c.k.data(), 3), xs::Mat<const double>(angle.data(), 1, 3), r,
                                     xs::Text(msg.data(), 300));
        ASSERT_TRUE(blank(msg));
        for (size_t b = 0; b < std::size(blocks); ++b) {
            SCOPED_TRACE(blocks[b].name);
            if (!c.selects(blocks[b].out)) {
                for (double x : got[b].a) ASSERT_EQ(x, pre) << "touched";
                continue;
            }
            expect_near_mat(got[b], plus(blocks[b].want, Dense(nd, 4, pre)), 1e-13, "added rows");
        }
        const std::pair<int, const xs::Fixed<double, 4, 4>*> energies[] = {
            {DLL, &r.dll}, {DRR, &r.drr}, {DRL, &r.drl}, {DHL2, &r.dhl2}, {EN2, &r.en2}, {DHR2, &r.dhr2}};
        for (const auto& [i, e] : energies) {
            SCOPED_TRACE(kOut[i].name);
            Dense have(4, 4);
            for (int j = 1; j <= 4; ++j)
                for (int k = 1; k <= 4; ++k) have(k, j) = (*e)(k, j);
            // An energy the flags leave out is zero, as its plain matrix.
            expect_near_mat(have, mul(tr(W), mul(P[i], W)), 1e-13, "energy");
        }
    });
}

// The second-order pass's rows.
TEST(RefinedPasses, SecondOrderRowsAreProductsOfThePlainMatrices) {
    for_pass_cases({{1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, [](const RefinedCall& c, int nd, Refined& P) {
        const Dense W0 = field(nd, 1.3), W1 = field(nd, 0.6), WS = field(nd, 2.1);
        const auto skew = [&](int i) { return plus(P[i], tr(P[i]), -1.0); };
        const Dense A = plus(plus(P[DHR], tr(P[DHR])), P[EN1]);
        const Dense A2 = plus(plus(P[DHR2], tr(P[DHR2])), P[EN2]);
        const Dense want[5] = {plus(mul(skew(DHL), WS), mul(P[DLL], W0), -1.0),
                               plus(plus(mul(A, W1), mul(P[DRR], W0)), P[DRE2]),
                               plus(plus(plus(mul(skew(DHL), W1), mul(A, WS)), mul(skew(DRL), W0)), P[DLE2], -1.0),
                               plus(mul(A2, W0), P[DHE2]), mul(skew(DHL2), W0)};
        const int needs[5] = {L, L | R, L | R, L | R | O, L | R | O};
        // The rows are added into what the outputs hold.
        const double pre = 0.25;
        std::array<Dense, 5> got;
        got.fill(Dense(nd, 4, pre));
        const elementlib::SecondOrderRows rows{W0.cmat(),    W1.cmat(),    WS.cmat(),    got[0].mat(),
                                               got[1].mat(), got[2].mat(), got[3].mat(), got[4].mat()};
        const std::vector<double> angle = angles(c);
        std::string msg(300, '#');
        elementlib::elemrefinedsecond(1, c.curve, c.oblique, xs::Vec<const double>(c.e.data(), 3),
                                      xs::Vec<const double>(c.k.data(), 3), xs::Mat<const double>(angle.data(), 1, 3),
                                      rows, xs::Text(msg.data(), 300));
        ASSERT_TRUE(blank(msg));
        const char* names[5] = {"d2t", "d0c", "d1c", "d0l", "d1l"};
        for (int o = 0; o < 5; ++o) {
            SCOPED_TRACE(names[o]);
            if ((c.conds() & needs[o]) != needs[o]) {
                for (double x : got[o].a) ASSERT_EQ(x, pre) << "touched";
                continue;
            }
            expect_near_mat(got[o], plus(want[o], Dense(nd, 4, pre)), 1e-13, "rows at the points");
        }
    });
}

// ===========================================================================
// Physics: the expansion in the curvature

// The refined matrices are the terms of order 0 to 2 in the curvature of the
// integrals with the exact metric factor g: the warping strain Gamma_h(1/g),
// the volume element g dA, and 1/g on the strains along the beam. As the
// curvature halves, each remainder falls with the first order left out.
TEST(RefinedCurvature, ExpansionMatchesTheExactMetricFactor) {
    const ElemCase& ec = kCases[10];
    ASSERT_STREQ(ec.name, "quad9_curved");
    const Geometry geo = geometry(ec, quad_corners);
    const std::vector<DensePoint> pts = dense_points(ec, geo);
    const Dense d = anisotropic();
    enum { WW, HE, HR, HL, LE, RE, RR, RL, NREM };
    const char* names[NREM] = {"en", "dhe", "dhr", "dhl", "dle", "dre", "drr", "drl"};
    const int order[NREM] = {3, 3, 3, 2, 2, 3, 3, 2};

    for (int flag : {1, 0}) {
        SCOPED_TRACE("oblique_flag " + std::to_string(flag));
        const std::array<double, 3> e = cut(flag);
        // Remainders relative to the straight section's stiffness.
        const double scale = d.maxabs() * 4.0;  // about d times the area
        std::vector<std::array<double, NREM>> rem;
        const double scales[] = {0.25, 0.125, 0.0625, 0.03125};
        for (double s : scales) {
            const std::array<double, 3> k{s * kCurv[0], s * kCurv[1], s * kCurv[2]};
            const Loaded Ld = load(ec, geo, d);
            const int nd = Ld.ndof;
            RefinedCall c;
            c.timoshenko = 1, c.curve = 1, c.oblique = flag;
            c.e = e, c.k = k;
            Refined r(nd);
            c.run(r, true);
            ClassicalOutputs cl(nd);
            ClassicalCall cc;
            cc.oblique_flag = flag, cc.e = e, cc.k = k;
            cc.run(cl);
            ASSERT_TRUE(blank(r.msg) && blank(cl.msg));

            std::array<Dense, NREM> exact;
            for (const DensePoint& p : pts) {
                const Ops op{p, flag == 1, e, k};
                const double g = op.g();
                const Dense h = op.Gh(1 / g), ge = op.Geps(), gl = op.Gl(), gr = op.GR();
                const Dense hd = mul(tr(h), d), ld = mul(tr(gl), d), rd = mul(tr(gr), d);
                const Dense terms[NREM] = {scaled(mul(hd, h), g), mul(hd, ge), mul(hd, gr), mul(hd, gl),
                                           scaled(mul(ld, ge), 1 / g), scaled(mul(rd, ge), 1 / g),
                                           scaled(mul(rd, gr), 1 / g), scaled(mul(rd, gl), 1 / g)};
                for (int t = 0; t < NREM; ++t)
                    exact[t] = exact[t].a.empty() ? scaled(terms[t], p.dA) : plus(exact[t], terms[t], p.dA);
            }
            Dense series[NREM] = {plus(cl.en, sym(r[EN1])), cl.dhe, r[DHR], r[DHL], plus(r[DLE], r[DLE2]),
                                  plus(r[DRE], r[DRE2]), r[DRR], r[DRL]};
            if (flag == 1) {
                series[WW] = plus(series[WW], sym(r[EN2]));
                series[HE] = plus(plus(series[HE], r[DHE1]), r[DHE2]);
                series[HR] = plus(series[HR], r[DHR2]);
                series[HL] = plus(series[HL], r[DHL2]);
            }
            std::array<double, NREM> rm;
            for (int t = 0; t < NREM; ++t) rm[t] = plus(exact[t], series[t], -1.0).maxabs() / scale;
            rem.push_back(rm);
        }
        for (int t = 0; t < NREM; ++t) {
            SCOPED_TRACE(names[t]);
            // Without an oblique cut Gamma_h does not depend on g: these are exact.
            if (flag != 1 && (t == WW || t == HE || t == HR || t == HL)) {
                for (const auto& rm : rem) EXPECT_LT(rm[t], 1e-13);
                continue;
            }
            const double want = std::pow(2.0, order[t]);
            for (size_t n = 1; n < rem.size(); ++n) {
                EXPECT_GT(rem[n][t], 1e-9) << "remainder lost in rounding";
                const double ratio = rem[n - 1][t] / rem[n][t];
                EXPECT_GT(ratio, 0.85 * want) << "halving " << n;
                EXPECT_LT(ratio, 1.15 * want) << "halving " << n;
            }
        }
    }
}

// ===========================================================================
// Every element shape

class RefinedByType : public ::testing::TestWithParam<ElemCase> {
protected:
    // Loads the element with the anisotropic material and computes its
    // refined matrices with the shear terms on.
    Refined run(int curve, int flag, const std::array<double, 3>& e, const std::array<double, 3>& k) {
        const Geometry g = geometry(GetParam(), GetParam().quad ? quad_corners : tri_corners);
        const Loaded Ld = load(GetParam(), g, d);
        call = RefinedCall{};
        call.timoshenko = 1, call.curve = curve, call.oblique = flag;
        call.e = e, call.k = k;
        Refined r(Ld.ndof);
        call.run(r, true);
        EXPECT_TRUE(blank(r.msg));
        return r;
    }
    const Dense d = anisotropic();
    RefinedCall call;
};

std::string case_name(const ::testing::TestParamInfo<ElemCase>& i) { return i.param.name; }

// dll_el and drr_el are symmetric, en1 too without an oblique cut; the rigid
// translations of the warping carry no strain, so they leave every product
// with Gamma_h on the left (and en1, en2 on both sides) at zero.
TEST_P(RefinedByType, SymmetryAndRigidTranslations) {
    for (int flag : {1, 0}) {
        SCOPED_TRACE("oblique_flag " + std::to_string(flag));
        const Refined r = run(1, flag, cut(flag), kCurv);
        expect_symmetric(r[DLL], "dll_el");
        expect_symmetric(r[DRR], "drr_el");
        if (flag != 1) expect_symmetric(r[EN1], "en1");

        const Dense u = translations(r[DLL].r);
        for (int i : {DHL, DHR, EN1, EN2, DHE1, DHE2, DHR2, DHL2}) {
            if (!call.selects(i)) continue;
            SCOPED_TRACE(kOut[i].name);
            EXPECT_LT(mul(tr(u), r[i]).maxabs(), 1e-13 * r[i].maxabs());
        }
        for (int i : {EN1, EN2}) {
            if (!call.selects(i)) continue;
            SCOPED_TRACE(kOut[i].name);
            EXPECT_LT(mul(r[i], u).maxabs(), 1e-13 * r[i].maxabs());
        }
    }
}

// On the rigid translations U, Gamma_l U = I and Gamma_R U = [k x], both
// constant: the shear and curvature products reduce to the element's area
// and first moments (taken from the classical routine on the same element).
TEST_P(RefinedByType, TranslationsGiveAreaAndFirstMoments) {
    const auto& k = kCurv;
    for (int flag : {1, 0}) {
        SCOPED_TRACE("oblique_flag " + std::to_string(flag));
        const std::array<double, 3> e = cut(flag);
        const Refined r = run(1, flag, e, k);
        const int nd = r[DLL].r;
        ClassicalOutputs cl(nd);
        ClassicalCall cc;
        cc.run(cl);
        ASSERT_TRUE(blank(cl.msg));
        const double A = cl.area, S2 = cl.centroid[1], S3 = cl.centroid[2], q = 1 / e[0];

        Dense d3(3, 3), K(3, 3), ieps(3, 4);
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) d3(i, j) = d(i, j);
        K(1, 2) = -k[2], K(1, 3) = k[1], K(2, 1) = k[2], K(2, 3) = -k[0], K(3, 1) = -k[1], K(3, 2) = k[0];
        const double c1 = flag == 1 ? e[0] : 1.0, c2 = flag == 1 ? e[1] : 0.0, c3 = flag == 1 ? e[2] : 0.0;
        ieps(1, 1) = c1 * A, ieps(2, 1) = c2 * A, ieps(3, 1) = c3 * A;
        ieps(2, 2) = -S3, ieps(3, 2) = S2, ieps(1, 3) = S3, ieps(1, 4) = -S2;

        const Dense u = translations(nd), ut = tr(u);
        expect_near_mat(mul(ut, mul(r[DLL], u)), scaled(d3, q * A), 1e-13, "U^T dll_el U");
        expect_near_mat(mul(ut, mul(r[DRR], u)), scaled(mul(tr(K), mul(d3, K)), q * A), 1e-13, "U^T drr_el U");
        expect_near_mat(mul(ut, mul(r[DRL], u)), scaled(mul(tr(K), d3), q * A), 1e-13, "U^T drl_el U");
        expect_near_mat(mul(ut, r[DLE]), scaled(mul(d3, ieps), q), 1e-13, "U^T dle_el");
        expect_near_mat(mul(ut, r[DRE]), scaled(mul(tr(K), mul(d3, ieps)), q), 1e-13, "U^T dre_el");
    }
}

// Zero curvature: every curvature output receives zero terms, exactly, also
// on an oblique section, and the shear outputs are those of a straight beam.
TEST_P(RefinedByType, ZeroCurvatureGivesZeroCurvatureTerms) {
    for (int flag : {1, 0}) {
        SCOPED_TRACE("oblique_flag " + std::to_string(flag));
        const Refined straight = run(0, flag, kOblique, {0, 0, 0});
        const Refined r = run(1, flag, kOblique, {0, 0, 0});
        for (int i = 0; i < NOUT; ++i) {
            if (!call.selects(i)) continue;
            SCOPED_TRACE(kOut[i].name);
            if (kOut[i].needs & R)
                EXPECT_EQ(r[i].maxabs(), 0.0);
            else
                EXPECT_EQ(r[i].a, straight[i].a);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, RefinedByType, ::testing::ValuesIn(kCases), case_name);

// ===========================================================================
// Messages

TEST(RefinedMessages, NonPositiveMetricFactorEndsTheCall) {
    const ElemCase& q4 = kCases[5];
    ASSERT_STREQ(q4.name, "quad4");
    const std::string metric = kMetricHead, metric_end = kMetricTail;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<P2> corners;
        int ielem, flag;
        std::array<double, 3> e, k;
        std::string message;
        double kept;  // area of the Gauss points before the failing one
    };
    const std::vector<P2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Case cases[] = {
        {"not oblique, oblique(1) = 0", square, 5, 0, {0, 0, 0}, {0, 0, 0},
         metric + std::string(11, ' ') + "5" + metric_end, 0.0},
        // g = x2 > 0 at every point, yet the expansion divides by e1.
        {"oblique(1) = 0, curvature keeps g > 0", square, 8, 0, {0, 0, 0}, {0, 0, -1},
         metric + std::string(11, ' ') + "8" + metric_end, 0.0},
        {"reversed normal", square, 123456, 1, {-0.6, 0.8, 0}, {0, 0, 0},
         metric + std::string(6, ' ') + "123456" + metric_end, 0.0},
        // g = 1 - 2 x2 changes sign between the second and third points.
        {"curvature centre inside", square, 7, 0, {1, 0, 0}, {0, 0, 2},
         metric + std::string(11, ' ') + "7" + metric_end, 0.5},
        {"NaN curvature", square, 9, 1, kOblique, {0, nan, 0}, metric + std::string(11, ' ') + "9" + metric_end,
         0.0},
        // No Jacobian test: a clockwise element is integrated with dA < 0.
        {"clockwise", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 3, 1, kOblique, {0.1, 0.05, 0.02}, "", -1.0},
    };
    const Dense d = isotropic(70, 0.3);
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        Geometry g;
        g.corners = cs.corners;
        for (int k = 0; k < 4; ++k) g.x[k] = cs.corners[k];
        const Loaded Ld = load(q4, g, d);
        RefinedCall c;
        c.ielem = cs.ielem;
        c.timoshenko = 1, c.curve = 1, c.oblique = cs.flag;
        c.e = cs.e, c.k = cs.k;
        Refined r(Ld.ndof);
        c.run(r);
        EXPECT_EQ(trimmed(r.msg), cs.message);
        EXPECT_EQ(r.msg.size(), 300u);
        {  // The pass routines refuse it alike.
            const int nd = Ld.ndof;
            const Dense W(nd, 4);
            std::vector<Dense> b(15, Dense(nd, 4));
            const std::vector<double> angle(static_cast<size_t>(cs.ielem) * 3, 0.0);
            const xs::Vec<const double> e(cs.e.data(), 3), k(cs.k.data(), 3);
            const xs::Mat<const double> a(angle.data(), cs.ielem, 3);
            elementlib::FirstOrderRows f{W.cmat(),  b[0].mat(), b[1].mat(), b[2].mat(), b[3].mat(),
                                         b[4].mat(), b[5].mat(), b[6].mat(), b[7].mat(), b[8].mat(),
                                         b[9].mat()};
            std::string m1(300, '#'), m2(300, '#');
            elementlib::elemrefinedfirst(cs.ielem, 1, 1, cs.flag, 0, e, k, a, f, xs::Text(m1.data(), 300));
            const elementlib::SecondOrderRows sr{W.cmat(),    W.cmat(),    W.cmat(),    b[10].mat(),
                                                 b[11].mat(), b[12].mat(), b[13].mat(), b[14].mat()};
            elementlib::elemrefinedsecond(cs.ielem, 1, cs.flag, e, k, a, sr, xs::Text(m2.data(), 300));
            EXPECT_EQ(trimmed(m1), cs.message);
            EXPECT_EQ(trimmed(m2), cs.message);
        }
        if (cs.kept == 0.0) {
            for (int i = 0; i < NOUT; ++i) EXPECT_EQ(r[i].maxabs(), 0.0) << kOut[i].name;
            continue;
        }
        // The translations see q times the area integrated so far.
        const Dense u = translations(Ld.ndof);
        Dense d3(3, 3);
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) d3(i, j) = cs.kept * d(i, j) / cs.e[0];
        expect_near_mat(mul(tr(u), mul(r[DLL], u)), d3, 1e-14, "U^T dll_el U");
    }
}

}  // namespace
