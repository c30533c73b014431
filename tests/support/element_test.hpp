// Element-level test helpers: small dense matrices, test materials, the
// element shapes with their geometry, loading an element into the shared
// element state, the classical element call, and the Gauss points of a
// six-node triangle and a nine-node quadrilateral evaluated with shape
// functions written out here.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "TavoInternalData.hpp"
#include "elem.hpp"
#include "fem.hpp"

namespace xstest {

namespace id = internaldata;
using P2 = std::array<double, 2>;

// ---------------------------------------------------------------------------
// Small dense column-major matrices

struct Dense {
    // Indices start at 1 and columns are contiguous: in a 6 x 6 matrix, (2,3) is a[1 + 2 * 6] =
    // a[13].
    int r = 0, c = 0;
    std::vector<double> a;
    Dense() = default;
    Dense(int rows, int cols, double v = 0.0) : r(rows), c(cols), a(static_cast<size_t>(rows * cols), v) {}
    double& operator()(int i, int j) { return a[(i - 1) + (j - 1) * r]; }
    double operator()(int i, int j) const { return a[(i - 1) + (j - 1) * r]; }
    // A view of the storage of a, which lets library code write into the matrix. It is invalid
    // once the Dense is destroyed or its vector reallocated.
    xs::Mat<double> mat() { return xs::Mat<double>(a.data(), r, c); }
    xs::Mat<const double> cmat() const { return xs::Mat<const double>(a.data(), r, c); }
    double maxabs() const {
        double m = 0;
        for (double x : a) m = std::max(m, std::abs(x));
        return m;
    }
};

// Needs x.c equal to y.r. The sums start from the zeros that the constructor puts into z.
inline Dense mul(const Dense& x, const Dense& y) {
    Dense z(x.r, y.c);
    for (int j = 1; j <= y.c; ++j)
        for (int k = 1; k <= x.c; ++k)
            for (int i = 1; i <= x.r; ++i) z(i, j) += x(i, k) * y(k, j);
    return z;
}
inline Dense tr(const Dense& x) {
    Dense z(x.c, x.r);
    for (int j = 1; j <= x.c; ++j)
        for (int i = 1; i <= x.r; ++i) z(j, i) = x(i, j);
    return z;
}

inline void expect_near_mat(const Dense& got, const Dense& want, double tol, const std::string& what) {
    // The shapes are asserted first, since the loop indexes got with the bounds of want. A failure
    // here leaves this helper, not the calling test.
    ASSERT_EQ(got.r, want.r) << what;
    ASSERT_EQ(got.c, want.c) << what;
    // The tolerance is relative to the largest entry of want, but absolute when that is below 1.
    // With a largest entry of 200 and tol = 1e-10, a difference of 2e-8 passes.
    const double scale = std::max(1.0, want.maxabs());
    for (int j = 1; j <= want.c; ++j)
        for (int i = 1; i <= want.r; ++i)
            EXPECT_NEAR(got(i, j), want(i, j), tol * scale) << what << " (" << i << "," << j << ")";
}

// Eigenvalues of a symmetric matrix (cyclic Jacobi).
inline std::vector<double> eigenvalues(Dense a) {
    // Works on its own copy of the matrix. Rotations in the planes (p, q) remove one off-diagonal
    // pair after the other until the diagonal holds the eigenvalues, which are returned in
    // ascending order.
    const int n = a.r;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0;
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i < j; ++i) off += a(i, j) * a(i, j);
        // off is a sum of squares of the upper triangle, so this bound is close to exact zero;
        // otherwise the sweeps end at 100.
        if (off < 1e-300) break;
        for (int p = 1; p <= n; ++p)
            for (int q = p + 1; q <= n; ++q) {
                // An entry that is already zero needs no rotation and would divide by zero in th.
                if (a(p, q) == 0.0) continue;
                const double th = (a(q, q) - a(p, p)) / (2 * a(p, q));
                // The root of t^2 + 2 th t - 1 = 0 with |t| <= 1, which is the smaller rotation.
                // For the matrix (2, 1; 1, 2), th = 0 and t = 1, and the diagonal becomes 1 and 3.
                const double t = (th >= 0 ? 1.0 : -1.0) / (std::abs(th) + std::sqrt(th * th + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                // Columns p and q are combined first and then the rows, which keeps the matrix
                // symmetric. Both old values are saved because the first assignment overwrites one
                // of them.
                for (int k = 1; k <= n; ++k) {
                    const double akp = a(k, p), akq = a(k, q);
                    a(k, p) = c * akp - s * akq;
                    a(k, q) = s * akp + c * akq;
                }
                for (int k = 1; k <= n; ++k) {
                    const double apk = a(p, k), aqk = a(q, k);
                    a(p, k) = c * apk - s * aqk;
                    a(q, k) = s * apk + c * aqk;
                }
            }
    }
    std::vector<double> ev(n);
    for (int i = 1; i <= n; ++i) ev[i - 1] = a(i, i);
    std::sort(ev.begin(), ev.end());
    return ev;
}

// ---------------------------------------------------------------------------
// Materials (tensor6 order 11, 12, 13, 22, 23, 33; engineering shear)

inline Dense isotropic(double E, double nu) {
    // The Lame constants; nu must stay below 0.5, where lam has a pole. E = 1 and nu = 0.25 give
    // lam = mu = 0.4 and a normal diagonal of 1.2.
    const double lam = E * nu / ((1 + nu) * (1 - 2 * nu)), mu = E / (2 * (1 + nu));
    Dense d(6, 6);
    const int nrm[3] = {1, 4, 6}, shr[3] = {2, 3, 5};
    for (int i : nrm)
        for (int j : nrm) d(i, j) = lam;
    for (int i : nrm) d(i, i) += 2 * mu;
    // The shear diagonal is mu and not 2 mu, because the strain it multiplies is the engineering
    // shear.
    for (int i : shr) d(i, i) = mu;
    return d;
}

// Gauss-Jordan elimination on a copy: the steps that turn a into the identity turn x from the
// identity into the inverse. The matrix must not be singular, or the pivot division fails.
inline Dense inverse(Dense a) {
    const int n = a.r;
    Dense x(n, n);
    for (int i = 1; i <= n; ++i) x(i, i) = 1;
    for (int k = 1; k <= n; ++k) {
        // Takes the largest entry of the column on or below the diagonal as pivot, which avoids a
        // zero pivot and limits rounding.
        int p = k;
        for (int i = k + 1; i <= n; ++i)
            if (std::abs(a(i, k)) > std::abs(a(p, k))) p = i;
        for (int j = 1; j <= n; ++j) {
            std::swap(a(k, j), a(p, j));
            std::swap(x(k, j), x(p, j));
        }
        // Copied because the loop overwrites a(k, k) at j = k and would then divide the later
        // columns by 1. f below is a copy for the same reason.
        const double piv = a(k, k);
        for (int j = 1; j <= n; ++j) {
            a(k, j) /= piv;
            x(k, j) /= piv;
        }
        for (int i = 1; i <= n; ++i)
            if (i != k) {
                const double f = a(i, k);
                for (int j = 1; j <= n; ++j) {
                    a(i, j) -= f * a(k, j);
                    x(i, j) -= f * x(k, j);
                }
            }
    }
    return x;
}

// A carbon-like ply, stiff along material axis 1.
inline Dense orthotropic() {
    const double E1 = 140, E2 = 10, E3 = 9, G12 = 5, G13 = 4.5, G23 = 3.2;
    const double n12 = 0.3, n13 = 0.28, n23 = 0.45;
    // The compliance is filled in, since the moduli and Poisson ratios enter it directly, and its
    // inverse is the stiffness. The off-diagonal terms are set in pairs, so the matrix is
    // symmetric.
    Dense S(6, 6);
    S(1, 1) = 1 / E1;
    S(4, 4) = 1 / E2;
    S(6, 6) = 1 / E3;
    S(1, 4) = S(4, 1) = -n12 / E1;
    S(1, 6) = S(6, 1) = -n13 / E1;
    S(4, 6) = S(6, 4) = -n23 / E2;
    S(2, 2) = 1 / G12;
    S(3, 3) = 1 / G13;
    S(5, 5) = 1 / G23;
    return inverse(S);
}

// Fully populated, symmetric positive definite.
inline Dense anisotropic() {
    Dense B(6, 6);
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) B(i, j) = std::sin(1.3 * i + 0.7 * j * j) + (i == j ? 2.0 : 0.0);
    // B^T B is symmetric with no negative eigenvalue, and adding 0.5 to the diagonal makes the
    // smallest at least 0.5 up to rounding.
    Dense d = mul(tr(B), B);
    for (int i = 1; i <= 6; ++i) d(i, i) += 0.5;
    return d;
}

// ---------------------------------------------------------------------------
// Test elements

struct ElemCase {
    const char* name;
    // Slots 0 to 3 are corners, 4 to 7 mid-side nodes and 8 the centre. A triangle leaves slots 3,
    // 7 and 8 empty, so its mid-side nodes still begin at slot 4.
    std::array<int, 9> present;  // 1 = slot present
    bool quad;
    bool curved;      // mid-side node of edge 1-2 displaced outwards
    // A curved edge lowers it because the map from the reference element is no longer affine: tri6
    // has 5 and tri6_curved 2.
    int exact_degree;  // polynomial degree in x2, x3 that the element's rule integrates exactly
};

// The corners run counterclockwise, which keeps the Jacobian positive. The quadrilateral is no
// parallelogram, so its Jacobian varies even with straight edges.
inline const std::vector<P2> quad_corners{{1.0, 0.5}, {3.2, 0.8}, {2.9, 2.6}, {0.7, 2.1}};
inline const std::vector<P2> tri_corners{{0.4, 0.3}, {2.5, 0.9}, {1.1, 2.2}};

// Outward displacement of the mid-side node of edge 1-2: a tenth of the edge.
inline P2 bulge(const std::vector<P2>& c) { return {0.1 * (c[1][1] - c[0][1]), -0.1 * (c[1][0] - c[0][0])}; }

// The cases include partly filled elements: tri5 has no node on edge 2-3, and quad5 has the centre
// but no mid-side nodes.
inline const ElemCase kCases[] = {
    {"tri3", {1, 1, 1, 0, 0, 0, 0, 0, 0}, false, false, 2},
    {"tri6", {1, 1, 1, 0, 1, 1, 1, 0, 0}, false, false, 5},
    {"tri6_curved", {1, 1, 1, 0, 1, 1, 1, 0, 0}, false, true, 2},
    {"tri5", {1, 1, 1, 0, 1, 0, 1, 0, 0}, false, false, 5},
    {"tri5_curved", {1, 1, 1, 0, 1, 0, 1, 0, 0}, false, true, 2},
    {"quad4", {1, 1, 1, 1, 0, 0, 0, 0, 0}, true, false, 2},
    {"quad5", {1, 1, 1, 1, 0, 0, 0, 0, 1}, true, false, 4},
    {"quad8", {1, 1, 1, 1, 1, 1, 1, 1, 0}, true, false, 4},
    {"quad8_curved", {1, 1, 1, 1, 1, 1, 1, 1, 0}, true, true, 1},
    {"quad9", {1, 1, 1, 1, 1, 1, 1, 1, 1}, true, false, 4},
    {"quad9_curved", {1, 1, 1, 1, 1, 1, 1, 1, 1}, true, true, 1},
};

// GoogleTest finds this by its name and argument type and prints the case name instead of the raw
// bytes.
inline void PrintTo(const ElemCase& c, std::ostream* os) { *os << c.name; }

struct Geometry {
    std::array<P2, 9> x{};  // coordinates by slot (0 for an empty slot)
    std::vector<P2> corners;
    P2 delta{0, 0};
};

inline P2 mid(P2 a, P2 b) { return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2}; }

inline Geometry geometry(const ElemCase& ec, std::vector<P2> corners) {
    Geometry g;
    g.corners = corners;
    if (ec.curved) g.delta = bulge(corners);
    const int nc = ec.quad ? 4 : 3;
    for (int k = 0; k < nc; ++k) g.x[k] = corners[k];
    // The remainder closes the outline: for a triangle, m = 2 puts the middle of corners 3 and 1
    // into slot 6.
    for (int m = 0; m < nc; ++m) g.x[4 + m] = mid(corners[m], corners[(m + 1) % nc]);
    // delta is zero for a straight element. For quad_corners it is (0.03, -0.22), which moves the
    // node from (2.1, 0.65) to (2.13, 0.43).
    g.x[4][0] += g.delta[0];
    g.x[4][1] += g.delta[1];
    // The centre is the mean of the four corners, (1.95, 1.5) for quad_corners, and does not
    // follow the displaced edge.
    if (ec.quad)
        g.x[8] = {(corners[0][0] + corners[1][0] + corners[2][0] + corners[3][0]) / 4,
                  (corners[0][1] + corners[1][1] + corners[2][1] + corners[3][1]) / 4};
    // Slots are cleared last, since the loops above also fill mid-side and centre positions that
    // the element may not have.
    for (int k = 0; k < 9; ++k)
        if (!ec.present[k]) g.x[k] = {0, 0};
    return g;
}


// Loads the element into the shared element state as the element loading
// and the dof list would (node numbers 20, 21, ... by present slot).
struct Loaded {
    // Three dofs per present node, so tri6 has 18.
    int ndof = 0;
    std::vector<P2> xs;  // coordinates by present slot
};

inline Loaded load(const ElemCase& ec, const Geometry& g, const Dense& dmat, double rho = 1.0) {
    Loaded L;
    // The element state is global and outlives a test, so the arrays are cleared in full before
    // the present slots are filled. A later call replaces the element loaded before.
    id::node.fill(0);
    id::loc_coord.fill(0);
    id::g.fill(0);
    id::node_elem = 0;
    id::ndof_elem = 0;
    for (int k = 0; k < 9; ++k) {
        if (!ec.present[k]) continue;
        // Node numbers skip the empty slots: for tri6, slots 0, 1, 2, 4, 5, 6 get 20 to 25. node
        // and loc_coord are still indexed by slot.
        const int nd = 20 + id::node_elem;
        id::node(k + 1) = nd;
        id::loc_coord(k + 1, 1) = g.x[k][0];
        id::loc_coord(k + 1, 2) = g.x[k][1];
        // The dof list is packed without gaps. Node 20 has the dofs 58, 59 and 60.
        for (int c = 1; c <= 3; ++c) id::g(id::ndof_elem + c) = 3 * (nd - 1) + c;
        id::ndof_elem += 3;
        ++id::node_elem;
        L.xs.push_back(g.x[k]);
    }
    L.ndof = id::ndof_elem;
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) id::dmate(i, j) = id::d(i, j) = dmat(i, j);
    id::rho = rho;
    id::in_flag = 0;
    id::dir_cos.fill(0);
    for (int i = 1; i <= 3; ++i) id::dir_cos(i, i) = 1;
    return L;
}

struct ClassicalOutputs {
    Dense en, dhe, dee, mass, dc;
    double area = 0;
    std::vector<double> centroid, alphah, alphae;
    std::string msg;
    // The numeric outputs start from v, so a nonzero v can show whether the call sets its outputs
    // or adds to what it finds. The message starts as '#' so that an unwritten character is
    // visible.
    explicit ClassicalOutputs(int ndof, double v = 0.0)
        : en(ndof, ndof, v), dhe(ndof, 4, v), dee(4, 4, v), mass(6, 6, v), dc(ndof, 4, v), area(v),
          centroid(3, v), alphah(static_cast<size_t>(ndof), v), alphae(4, v), msg(300, '#') {}
};

// The defaults describe the plain case: no oblique section, no initial curvature, no heat and ply
// angle zero. A test changes just the fields it needs.
struct ClassicalCall {
    int ielem = 1;
    int oblique_flag = 0;
    std::array<double, 3> e{1, 0, 0};
    std::array<double, 3> k{0, 0, 0};
    int thermal_flag = 0;
    double alpha = 0;  // ply angle in elem_angle(ielem,1)

    // Needs an element loaded beforehand, because nodes, coordinates and material reach elemmat
    // through the shared state. The sizes of o must match the ndof of that element.
    void run(ClassicalOutputs& o) const {
        // The angles form an ielem x 10 matrix stored by columns, so index ielem - 1 is row ielem
        // of column 1. The other entries stay zero.
        std::vector<double> angle(static_cast<size_t>(ielem) * 10, 0.0);
        angle[ielem - 1] = alpha;
        elementlib::elemmat(ielem, 0, oblique_flag, xs::Vec<const double>(e.data(), 3),
                            xs::Vec<const double>(k.data(), 3),
                            xs::Mat<const double>(angle.data(), ielem, 10), o.en.mat(), o.dhe.mat(),
                            o.dee.mat(), o.mass.mat(), o.area, xs::Vec<double>(o.centroid.data(), 3),
                            o.dc.mat(), thermal_flag,
                            xs::Vec<double>(o.alphah.data(), static_cast<xs::idx>(o.alphah.size())),
                            xs::Vec<double>(o.alphae.data(), 4), xs::Text(o.msg.data(), 300));
    }
};

// For a string of blanks the search returns npos, and npos + 1 wraps to 0, so the result is empty.
inline std::string trimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }
inline bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// A unit vector: 0.64 + 0.1296 + 0.2304 = 1.
inline const std::array<double, 3> kOblique{0.8, 0.36, 0.48};

// The shared material matrix d of the element state.
inline Dense shared_d() {
    // Copies the 36 stored values, so the result keeps its state when the element state changes
    // later.
    Dense d(6, 6);
    d.a.assign(id::d.v, id::d.v + 36);
    return d;
}

// The message of a non-positive metric factor: head, element number, tail.
inline const std::string kMetricHead = "The metric factor of element";
// Begins with a blank because the element number stands directly before it.
inline const std::string kMetricTail =
    " is not positive: check the initial curvatures and the oblique parameters";

// ---------------------------------------------------------------------------
// Gauss points evaluated densely: a six-node triangle and a nine-node
// quadrilateral with their shape functions and Jacobian written out here
// (only the rule's points and weights come from the library).

struct DensePoint {
    // The four vectors slot, N, a and b run in parallel, one entry per present node.
    std::vector<int> slot;           // slot (0-based) of each present slot
    std::vector<double> N, a, b;     // N, dN/dx2, dN/dx3 by present slot
    double x2 = 0, x3 = 0, dA = 0;
    // A field given by slot, interpolated at the point.
    double at(const double* by_slot) const {
        // by_slot is indexed by slot and not by present node, so it must reach up to the highest
        // present slot.
        double v = 0;
        for (size_t m = 0; m < slot.size(); ++m) v += N[m] * by_slot[slot[m]];
        return v;
    }
};

inline std::vector<DensePoint> dense_points(const ElemCase& ec, const Geometry& geo) {
    const bool quad = ec.quad;
    // The shape functions below need the full set of six or nine nodes. The name test accepts the
    // straight and the curved form of both and reports anything else.
    EXPECT_TRUE(std::string(ec.name).rfind(quad ? "quad9" : "tri6", 0) == 0) << ec.name;
    const int ng = quad ? 9 : 7;
    // Sized for the nine-point rule. The seven-point rule uses the leading part, with the r values
    // first and the s values from index ng on.
    double pt[18], wt[9];
    finiteelement::gaussptandweight(ng, xs::Mat<double>(pt, ng, 2), xs::Vec<double>(wt, ng));
    std::vector<DensePoint> pts;
    for (int ig = 0; ig < ng; ++ig) {
        const double r = pt[ig], s = pt[ng + ig];
        DensePoint p;
        std::vector<double> Nr, Ns;
        if (quad) {
            // Lagrange: l(-1) = t(t-1)/2, l(0) = 1 - t^2, l(1) = t(t+1)/2.
            auto l = [](int i, double t) { return i < 0 ? t * (t - 1) / 2 : i == 0 ? 1 - t * t : t * (t + 1) / 2; };
            auto dl = [](int i, double t) { return i < 0 ? t - 0.5 : i == 0 ? -2 * t : t + 0.5; };
            // Reference position of the nodes by slot: four corners, four mid-side nodes and the
            // centre. It must match the slot order of Geometry.
            const int rn[9] = {-1, 1, 1, -1, 0, 1, 0, -1, 0}, sn[9] = {-1, -1, 1, 1, -1, 0, 1, 0, 0};
            for (int k = 0; k < 9; ++k) {
                p.slot.push_back(k);
                p.N.push_back(l(rn[k], r) * l(sn[k], s));
                Nr.push_back(dl(rn[k], r) * l(sn[k], s));
                Ns.push_back(l(rn[k], r) * dl(sn[k], s));
            }
        } else {
            // Area coordinates. At the centroid the three corner functions are -1/9 and the three
            // mid-side ones 4/9, which add up to 1.
            const double L1 = 1 - r - s, L2 = r, L3 = s;
            p.slot = {0, 1, 2, 4, 5, 6};
            p.N = {L1 * (2 * L1 - 1), L2 * (2 * L2 - 1), L3 * (2 * L3 - 1), 4 * L1 * L2, 4 * L2 * L3, 4 * L3 * L1};
            // L1 falls with both r and s, so its derivative contributes -1 to each of them by the
            // chain rule.
            Nr = {-(4 * L1 - 1), 4 * L2 - 1, 0, 4 * (L1 - L2), 4 * L3, -4 * L3};
            Ns = {-(4 * L1 - 1), 0, 4 * L3 - 1, -4 * L2, 4 * L2, 4 * (L1 - L3)};
        }
        // The first row holds the derivatives of x2 and x3 by r, the second those by s. The sums
        // must be complete before the second loop can use the determinant.
        double j11 = 0, j12 = 0, j21 = 0, j22 = 0;
        for (size_t m = 0; m < p.slot.size(); ++m) {
            const P2 x = geo.x[p.slot[m]];
            p.x2 += p.N[m] * x[0], p.x3 += p.N[m] * x[1];
            j11 += Nr[m] * x[0], j12 += Nr[m] * x[1];
            j21 += Ns[m] * x[0], j22 += Ns[m] * x[1];
        }
        const double det = j11 * j22 - j12 * j21;
        // Weight times area ratio, so that an integral over the element becomes a sum of values
        // times dA.
        p.dA = wt[ig] * det;
        for (size_t m = 0; m < p.slot.size(); ++m) {
            // The inverse Jacobian applied to (Nr, Ns). With j11 = 2, j22 = 0.5 and no
            // off-diagonal terms, dN/dx2 is Nr / 2 and dN/dx3 is 2 Ns.
            p.a.push_back((j22 * Nr[m] - j12 * Ns[m]) / det);
            p.b.push_back((-j21 * Nr[m] + j11 * Ns[m]) / det);
        }
        pts.push_back(p);
    }
    return pts;
}

// Material axes Rx(beta) Rz(alpha): the stiffness dm (tensor6, engineering
// shear) and a tensor6 stress-like vector turned as tensors.
struct Turned {
    // d is 6 x 6 and v is 6 x 1; v stays zero when no vector is given.
    Dense d, v;
};
inline Turned turned(const Dense& dm, const double* vm, double alpha, double beta) {
    const double ca = std::cos(alpha), sa = std::sin(alpha), cb = std::cos(beta), sb = std::sin(beta);
    // The columns of C are the material axes in section axes; the angles are in radians. For alpha
    // = 90 degrees and beta = 0, material axis 1 points along section axis 2, and the turned
    // d(4,4) equals dm(1,1).
    const double C[3][3] = {{ca, -sa, 0}, {sa * cb, ca * cb, -sb}, {sa * sb, ca * sb, cb}};
    // Index pairs in tensor6 order, counted from 0; voigt below is the way back and counts from 1.
    const int pr[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    auto voigt = [](int i, int j) {
        const int v[3][3] = {{1, 2, 3}, {2, 4, 5}, {3, 5, 6}};
        return v[i][j];
    };
    Turned t{Dense(6, 6), Dense(6, 1)};
    for (int I = 0; I < 6; ++I) {
        const int i = pr[I][0], j = pr[I][1];
        // The loops run over all nine pairs (p, q), so a shear component enters twice, as (1,2)
        // and (2,1). That is the full tensor sum, and stiffness entries for engineering shear need
        // no extra factor of two in it.
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q) {
                const double cij = C[i][p] * C[j][q];
                // vm may be null when the stiffness alone is wanted.
                if (vm) t.v(I + 1, 1) += cij * vm[voigt(p, q) - 1];
                for (int J = 0; J < 6; ++J) {
                    const int kk = pr[J][0], ll = pr[J][1];
                    for (int u = 0; u < 3; ++u)
                        for (int w = 0; w < 3; ++w)
                            t.d(I + 1, J + 1) += cij * C[kk][u] * C[ll][w] * dm(voigt(p, q), voigt(u, w));
                }
            }
    }
    return t;
}

}  // namespace xstest
