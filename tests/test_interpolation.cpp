// Shape functions of the 3- to 9-node elements and the Gauss rules used on
// them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fem.hpp"

namespace {

using Slots = std::array<int, 9>;

// Reference coordinates of the slots.
constexpr double quad_r[9] = {-1, 1, 1, -1, 0, 1, 0, -1, 0};
// Corners run counter-clockwise from (-1,-1). Slots 5 to 8 sit on sides 1-2, 2-3, 3-4 and 4-1, and
// slot 9 is the centre. Slot 6, for example, reads (1, 0), the middle of the side between (1,-1)
// and (1,1).
constexpr double quad_s[9] = {-1, -1, 1, 1, -1, 0, 1, 0, 0};
// A triangle has no place for slots 4, 8 and 9. Their zeros only fill the table, and the tests
// skip those slots through has_function before asking for a coordinate.
constexpr double tri_r[9] = {0, 1, 0, 0, 0.5, 0.5, 0, 0, 0};
constexpr double tri_s[9] = {0, 0, 1, 0, 0, 0.5, 0.5, 0, 0};

// One element layout: a zero in node means the slot is absent, and other values only mark it as
// present. The library receives node but not quad, so quad has to agree with slot 4: filled for a
// quadrilateral, zero for a triangle. Methods take slot numbers from 1, the arrays count from 0.
struct Pattern {
    Slots node{};
    bool quad = true;
    std::string name() const {
        std::string s = quad ? "quad" : "tri";
        for (int k = 0; k < 9; ++k)
            if (node[k] != 0) s += " " + std::to_string(k + 1);
        return s;
    }
    bool present(int k) const { return node[k - 1] != 0; }
    double rk(int k) const { return quad ? quad_r[k - 1] : tri_r[k - 1]; }
    double sk(int k) const { return quad ? quad_s[k - 1] : tri_s[k - 1]; }
    // Slots that carry a function.
    bool has_function(int k) const {
        if (!present(k)) return false;
        // Presence is not enough on a triangle: slots 8 and 9 may hold node numbers there and
        // still carry no function.
        return quad || (k != 4 && k != 8 && k != 9);
    }
};

// Four corners with every subset of slots 5-9, three corners with every
// subset of slots 5-7. Node numbers are arbitrary non-zero values.
std::vector<Pattern> all_patterns() {
    std::vector<Pattern> out;
    // Each of the 32 values of m is a bit mask in which bit b fills slot 5+b. For m = 5, bits 0
    // and 2 give node[4] = 21 and node[6] = 23, so slots 5 and 7 are present.
    for (int m = 0; m < 32; ++m) {
        Pattern p;
        p.node = {11, 12, 13, 14, 0, 0, 0, 0, 0};
        for (int b = 0; b < 5; ++b)
            if (m & (1 << b)) p.node[4 + b] = 21 + b;
        out.push_back(p);
    }
    for (int m = 0; m < 8; ++m) {
        Pattern p;
        // Slot 4 stays zero in all eight layouts below, which is what makes the library take them
        // as triangles.
        p.quad = false;
        p.node = {11, 12, 13, 0, 0, 0, 0, 0, 0};
        for (int b = 0; b < 3; ++b)
            if (m & (1 << b)) p.node[4 + b] = 21 + b;
        out.push_back(p);
    }
    return out;
}

std::array<double, 9> values(const Pattern& p, double r, double s) {
    std::array<double, 9> n;
    // The fill value makes an unwritten slot visible: slots without a function are compared with
    // exactly 0, so shapefun has to write all nine entries.
    n.fill(99.0);
    finiteelement::shapefun(xs::Vec<double>(n.data(), 9), r, s,
                            xs::Vec<const int>(p.node.data(), 9));
    return n;
}

// The result is a 9 x 2 matrix stored by columns: entry k-1 is the r derivative of slot k and
// entry k-1+9 its s derivative. For slot 3 these are d[2] and d[11].
std::array<double, 18> derivatives(const Pattern& p, double r, double s) {
    std::array<double, 18> d;
    d.fill(99.0);
    finiteelement::shapeder(xs::Mat<double>(d.data(), 9, 2), r, s,
                            xs::Vec<const int>(p.node.data(), 9));
    return d;
}

// Points inside and outside the reference elements (no range check is made).
constexpr double pts[][2] = {{0.1, 0.2}, {-0.7, 0.35}, {0.33, -0.9}, {0.25, 0.5}, {1.7, -1.3}};

}  // namespace

TEST(ShapeFun, PartitionOfUnityKroneckerAndLinearFields) {
    for (const Pattern& p : all_patterns()) {
        SCOPED_TRACE(p.name());
        for (const auto& pt : pts) {
            const auto n = values(p, pt[0], pt[1]);
            // The trailing underscore keeps this sum from hiding the namespace xs.
            double sum = 0.0, xr = 0.0, xs_ = 0.0;
            for (int k = 1; k <= 9; ++k) {
                if (!p.has_function(k)) {
                    EXPECT_EQ(n[k - 1], 0.0) << "slot " << k;
                    continue;
                }
                sum += n[k - 1];
                xr += n[k - 1] * p.rk(k);
                xs_ += n[k - 1] * p.sk(k);
            }
            EXPECT_NEAR(sum, 1.0, 1e-14);
            // Mid-side and centre slots sit at the midpoints, so every
            // pattern reproduces the linear fields r and s.
            EXPECT_NEAR(xr, pt[0], 1e-14);
            EXPECT_NEAR(xs_, pt[1], 1e-14);
        }
        for (int k = 1; k <= 9; ++k) {
            if (!p.has_function(k)) continue;
            // At its own position a function must be 1 and the others 0. The coordinates are -1,
            // 0, 0.5 or 1, all exact in binary, which allows a tighter tolerance than at the
            // general points.
            const auto n = values(p, p.rk(k), p.sk(k));
            for (int m = 1; m <= 9; ++m)
                if (p.has_function(m)) EXPECT_NEAR(n[m - 1], m == k ? 1.0 : 0.0, 1e-15) << k << "," << m;
        }
    }
}

TEST(ShapeFun, NamedElementsMatchTheirClosedForms) {
    using F = std::function<double(double, double)>;
    // Each entry of fns pairs a slot number, counted from 1, with the expected function of that
    // slot. The lists are samples, and the remaining slots are covered by the tests over all
    // patterns.
    struct Case {
        const char* name;
        Pattern p;
        std::vector<std::pair<int, F>> fns;
    };
    Pattern q4{{1, 2, 3, 4, 0, 0, 0, 0, 0}, true};
    // Adding the centre slot takes a quarter of its function off each corner. At r = s = 0 corner
    // 2 then gives 1/4 - 1/4 = 0, as it must where slot 9 is 1.
    Pattern q5{{1, 2, 3, 4, 0, 0, 0, 0, 9}, true};
    // With the mid-sides but no centre, corner 1 has the factor -r-s-1. It vanishes at slot 5,
    // (0,-1), where 0 + 1 - 1 = 0.
    Pattern q8{{1, 2, 3, 4, 5, 6, 7, 8, 0}, true};
    Pattern q9{{1, 2, 3, 4, 5, 6, 7, 8, 9}, true};
    Pattern t6{{1, 2, 3, 0, 5, 6, 7, 0, 0}, false};
    const std::vector<Case> cases = {
        {"bilinear", q4,
         {{1, [](double r, double s) { return (1 - r) * (1 - s) / 4; }},
          {3, [](double r, double s) { return (1 + r) * (1 + s) / 4; }}}},
        {"five-node", q5,
         {{2, [](double r, double s) { return (1 + r) * (1 - s) / 4 - (1 - r * r) * (1 - s * s) / 4; }},
          {9, [](double r, double s) { return (1 - r * r) * (1 - s * s); }}}},
        {"serendipity", q8,
         {{1, [](double r, double s) { return (1 - r) * (1 - s) * (-r - s - 1) / 4; }},
          {5, [](double r, double s) { return (1 - r * r) * (1 - s) / 2; }},
          {6, [](double r, double s) { return (1 + r) * (1 - s * s) / 2; }}}},
        {"Lagrange", q9,
         {{1, [](double r, double s) { return r * s * (r - 1) * (s - 1) / 4; }},
          {3, [](double r, double s) { return r * s * (r + 1) * (s + 1) / 4; }},
          {5, [](double r, double s) { return (1 - r * r) * s * (s - 1) / 2; }},
          {8, [](double r, double s) { return r * (r - 1) * (1 - s * s) / 2; }},
          {9, [](double r, double s) { return (1 - r * r) * (1 - s * s); }}}},
        {"six-node triangle", t6,
         {{1, [](double r, double s) { return (1 - r - s) * (1 - 2 * r - 2 * s); }},
          {2, [](double r, double s) { return r * (2 * r - 1); }},
          {3, [](double r, double s) { return s * (2 * s - 1); }},
          {5, [](double r, double s) { return 4 * r * (1 - r - s); }},
          {6, [](double r, double s) { return 4 * r * s; }},
          {7, [](double r, double s) { return 4 * s * (1 - r - s); }}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& pt : pts) {
            const auto n = values(c.p, pt[0], pt[1]);
            for (const auto& [k, f] : c.fns) EXPECT_NEAR(n[k - 1], f(pt[0], pt[1]), 1e-14) << "N" << k;
        }
    }
}

TEST(ShapeFun, TriangleIgnoresSlotsEightAndNine) {
    // Slots 8 and 9 are filled here although slot 4 is zero; the result has to match the plain
    // six-node triangle bit for bit.
    Pattern t{{1, 2, 3, 0, 5, 6, 7, 8, 9}, false};
    Pattern t6{{1, 2, 3, 0, 5, 6, 7, 0, 0}, false};
    const auto n = values(t, 0.2, 0.3), n6 = values(t6, 0.2, 0.3);
    const auto d = derivatives(t, 0.2, 0.3), d6 = derivatives(t6, 0.2, 0.3);
    EXPECT_EQ(n, n6);
    EXPECT_EQ(d, d6);
    // The comparisons above would also hold if both calls left the fill value in place, so the
    // zeros are checked on their own.
    EXPECT_EQ(n[7], 0.0);
    EXPECT_EQ(n[8], 0.0);
}

TEST(ShapeDer, MatchesCentralDifferences) {
    // Rounding in the values, about 1e-16, is divided by 2h = 2e-5 and grows to about 1e-11. That
    // stays below the 1e-9 tolerance; a much smaller h would not.
    const double h = 1e-5;
    for (const Pattern& p : all_patterns()) {
        SCOPED_TRACE(p.name());
        for (const auto& pt : pts) {
            const double r = pt[0], s = pt[1];
            const auto d = derivatives(p, r, s);
            // One coordinate is shifted while the other is held, so rp and rm serve column 1 of
            // the derivatives and sp and sm column 2.
            const auto rp = values(p, r + h, s), rm = values(p, r - h, s);
            const auto sp = values(p, r, s + h), sm = values(p, r, s - h);
            for (int k = 1; k <= 9; ++k) {
                if (!p.has_function(k)) {
                    EXPECT_EQ(d[k - 1], 0.0);
                    EXPECT_EQ(d[k - 1 + 9], 0.0);
                    continue;
                }
                // The functions are at most quadratic in each coordinate, so the
                // central difference is exact up to rounding.
                EXPECT_NEAR(d[k - 1], (rp[k - 1] - rm[k - 1]) / (2 * h), 1e-9) << "dN" << k << "/dr";
                EXPECT_NEAR(d[k - 1 + 9], (sp[k - 1] - sm[k - 1]) / (2 * h), 1e-9) << "dN" << k << "/ds";
            }
        }
    }
}

TEST(GaussPoints, RuleFollowsShapeAndNodeCount) {
    struct Case {
        bool quad;
        int node_elem;
        int ngauss;
    };
    const Case cases[] = {{true, 4, 4}, {true, 5, 9}, {true, 8, 9}, {true, 9, 9},
                          {false, 3, 3}, {false, 4, 7}, {false, 6, 7}, {false, 8, 7}};
    for (const Case& c : cases) {
        // Slots 5 to 9 are filled in every case, whatever node_elem says. The rule therefore has
        // to follow from slot 4 and the count passed in, not from counting filled slots.
        const Slots node = {1, 2, 3, c.quad ? 4 : 0, 5, 6, 7, 8, 9};
        // No rule has -1 points, so a call that leaves ngauss unset fails the comparison.
        int ngauss = -1;
        finiteelement::gausspoints(xs::Vec<const int>(node.data(), 9), c.node_elem, ngauss);
        EXPECT_EQ(ngauss, c.ngauss) << (c.quad ? "quad " : "tri ") << c.node_elem;
    }
}

namespace {

// Three parallel vectors of equal length: entry k of each belongs to the same Gauss point.
struct Rule {
    std::vector<double> r, s, w;
};

Rule rule(int ngauss) {
    Rule q;
    q.r.assign(ngauss, 0.0);
    q.s.assign(ngauss, 0.0);
    q.w.assign(ngauss, 0.0);
    // The library fills an ngauss x 2 matrix stored by columns, so the r coordinates come first
    // and the s coordinates start at index ngauss. For four points, point[1] and point[5] belong
    // together.
    std::vector<double> point(2 * ngauss);
    finiteelement::gaussptandweight(ngauss, xs::Mat<double>(point.data(), ngauss, 2),
                                    xs::Vec<double>(q.w.data(), ngauss));
    for (int k = 0; k < ngauss; ++k) {
        q.r[k] = point[k];
        q.s[k] = point[ngauss + k];
    }
    return q;
}

// std::pow(x, 0) is 1 even for x = 0, so i = j = 0 sums the weights: 4 for the square and 1/2 for
// the triangle.
double integrate(const Rule& q, int i, int j) {
    double sum = 0.0;
    for (std::size_t k = 0; k < q.w.size(); ++k) sum += q.w[k] * std::pow(q.r[k], i) * std::pow(q.s[k], j);
    return sum;
}

double factorial(int n) { return n <= 1 ? 1.0 : n * factorial(n - 1); }

// Exact integrals of r^i s^j over the reference square and triangle.
double square_exact(int i, int j) {
    // Odd powers cancel over [-1, 1]; for m = 2 the integral is 2/3. The square's integral is the
    // product of the two line integrals.
    auto line = [](int m) { return m % 2 ? 0.0 : 2.0 / (m + 1); };
    return line(i) * line(j);
}
// For i = j = 1 this gives 1 * 1 / 4! = 1/24.
double triangle_exact(int i, int j) { return factorial(i) * factorial(j) / factorial(i + j + 2); }

}  // namespace

TEST(GaussRule, QuadrilateralRulesExactToTheirDegree) {
    // n x n Gauss-Legendre: exact for r^i s^j with i, j <= 2n-1; r^2n is not.
    for (const auto& [ngauss, n] : {std::pair{4, 2}, std::pair{9, 3}}) {
        SCOPED_TRACE(ngauss);
        const Rule q = rule(ngauss);
        for (int i = 0; i <= 2 * n - 1; ++i)
            for (int j = 0; j <= 2 * n - 1; ++j)
                EXPECT_NEAR(integrate(q, i, j), square_exact(i, j), 1e-14) << i << "," << j;
        // The first even power beyond the rule must miss clearly. For n = 2 the integral of r^4 is
        // 0.8 but the rule gives 4/9, so a rule of higher order put in by mistake is caught too.
        EXPECT_GT(std::fabs(integrate(q, 2 * n, 0) - square_exact(2 * n, 0)), 1e-3);
        EXPECT_GT(std::fabs(integrate(q, 0, 2 * n) - square_exact(0, 2 * n)), 1e-3);
    }
}

TEST(GaussRule, TriangleRulesExactToTheirDegree) {
    for (const auto& [ngauss, degree] : {std::pair{3, 2}, std::pair{7, 5}}) {
        SCOPED_TRACE(ngauss);
        const Rule q = rule(ngauss);
        // Exactness on the triangle goes by total degree, so i + j is bounded here, unlike the
        // separate bounds used for the square.
        for (int i = 0; i <= degree; ++i)
            for (int j = 0; i + j <= degree; ++j)
                EXPECT_NEAR(integrate(q, i, j), triangle_exact(i, j), 1e-14) << i << "," << j;
        // Single monomials of the next degree may still come out right by symmetry, so only the
        // largest error among them has to be visible.
        double worst = 0.0;
        for (int i = 0; i <= degree + 1; ++i)
            worst = std::max(worst, std::fabs(integrate(q, i, degree + 1 - i) -
                                              triangle_exact(i, degree + 1 - i)));
        EXPECT_GT(worst, 1e-7);
    }
}

TEST(GaussRule, ConstantsAreTheFifteenDigitValues) {
    const Rule q9 = rule(9), q3 = rule(3), q7 = rule(7), q4 = rule(4);
    // Products of 0.555555555555556 and 0.888888888888889, not 25/81 etc.
    EXPECT_EQ(q9.w[0], 0.555555555555556 * 0.555555555555556);
    // With s running fastest, points 0 to 2 share the first r value. Index 1 is thus a side point
    // with one outer and one middle factor, and index 4 is the centre.
    EXPECT_EQ(q9.w[1], 0.555555555555556 * 0.888888888888889);
    EXPECT_EQ(q9.w[4], 0.888888888888889 * 0.888888888888889);
    // The rounded decimals and the exact fraction are different doubles. Replacing the constants
    // by fractions would change results in the last digits, and this line detects it.
    EXPECT_NE(q9.w[0], 25.0 / 81.0);
    EXPECT_EQ(q9.r[0], -0.774596669241483);
    EXPECT_EQ(q9.s[1], 0.0);
    EXPECT_EQ(q9.r[6], 0.774596669241483);  // r outer, s inner
    EXPECT_EQ(q9.s[6], -0.774596669241483);
    EXPECT_EQ(q4.r[1], -0.577350269189626);
    EXPECT_EQ(q4.s[1], 0.577350269189626);
    EXPECT_EQ(q3.w[0], 0.166666666666667);
    EXPECT_NE(q3.w[0], 1.0 / 6.0);
    EXPECT_EQ(q3.r[1], 0.666666666666667);
    // The points form two groups of three and the centroid. Within a group the coordinates permute
    // p, p, q or u, u, v, each triple adding up to 1 apart from rounding. The weights add up to
    // 1/2, the area of the triangle.
    const double p = 0.101286507323456, q = 0.797426985353087, u = 0.470142064105115,
                 v = 0.0597158717897698, c = 0.333333333333333;
    const double r7[7] = {p, q, p, u, u, v, c}, s7[7] = {p, p, q, v, u, u, c};
    const double w7[7] = {0.0629695902724136, 0.0629695902724136, 0.0629695902724136,
                          0.0661970763942531, 0.0661970763942531, 0.0661970763942531, 0.1125};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(q7.r[k], r7[k]) << k;
        EXPECT_EQ(q7.s[k], s7[k]) << k;
        EXPECT_EQ(q7.w[k], w7[k]) << k;
    }
}

TEST(GaussRule, UnknownCountWritesNothing) {
    for (int ngauss : {0, 1, 2, 5, 6, 8, 16}) {
        // The buffers have room for 16 points, the largest count tried, so a stray write for any
        // of these counts lands inside them and changes a marker value.
        std::vector<double> point(32, 3.5), weight(16, 4.5);
        finiteelement::gaussptandweight(ngauss, xs::Mat<double>(point.data(), 16, 2),
                                        xs::Vec<double>(weight.data(), 16));
        for (double v : point) EXPECT_EQ(v, 3.5);
        for (double v : weight) EXPECT_EQ(v, 4.5);
    }
}
