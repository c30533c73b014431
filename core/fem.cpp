// Materials, dense inversion, interpolation and integration rules, and the
// rotation of tensor6 stress-like vectors.
#include "fem.hpp"

#include <cmath>

namespace finiteelement {

// Seven-point rule of Radon on the reference triangle, and the equal weights
// of the three-point rule. The decimals are the library's values, kept to
// fifteen digits on purpose: results must not move with a "better" constant.
constexpr double gp_location7r[7] = {0.101286507323456, 0.797426985353087, 0.101286507323456,
                                     0.470142064105115, 0.470142064105115, 0.0597158717897698,
                                     0.333333333333333};
// Read in step with gp_location7r: entry k of both tables is one point (r, s). The first three
// points are permutations of one triple of area coordinates, the next three of another, and the
// last is the centroid, so points 1 to 3 share a weight and so do points 4 to 6.
constexpr double gp_location7s[7] = {0.101286507323456, 0.101286507323456, 0.797426985353087,
                                     0.0597158717897698, 0.470142064105115, 0.470142064105115,
                                     0.333333333333333};
// The seven weights add up to 0.5, the area of the reference triangle: 3 x 0.06297 + 3 x 0.06620 +
// 0.1125. A caller's sum therefore needs no further factor of one half.
constexpr double gp_weight7[7] = {0.0629695902724136, 0.0629695902724136, 0.0629695902724136,
                                  0.0661970763942531, 0.0661970763942531, 0.0661970763942531,
                                  0.1125};
constexpr double gp_weight3[3] = {0.166666666666667, 0.166666666666667, 0.166666666666667};

namespace {

// Absolute lower bound in matprop for E1, E2 and the magnitude of delta; it does not scale with
// the units of the moduli.
constexpr double tiny = 1.0e-15;

}  // namespace

// Fills the 6 x 6 stiffness in the tensor6 order 11, 12, 13, 22, 23, 33, so normal terms sit at 1,
// 4, 6 and shear terms at 2, 3, 5. Types 0, 1 and 2 are isotropic, orthotropic and fully
// anisotropic; another type leaves the matrix zero without a message. A rejected material also
// leaves it zero, with errmsg set, so the caller has to look at errmsg before using dmat.
void matprop(Mat<double> dmat, int mat_type, Vec<const double> mat_prop, xs::Text errmsg) {
    dmat.fill(0.0);

    if (mat_type == 0) {
        const double E = mat_prop(1);
        const double nu = mat_prop(2);
        // Written so that a NaN ratio fails too.
        if (!(nu < 0.5 && nu > -1.0)) {
            errmsg.assign(
                "For isotropic matrerial, Poisson's ratio must be greater than -1 and smaller "
                "than 0.5!");
            return;
        }
        // Both limits of the ratio make this denominator zero, hence the strict test above. With E
        // = 1 and nu = 0.25, c is 1.6, the normal terms are 1.2, the coupling terms 0.4 and the
        // shear term 0.4, which equals E / (2 (1 + nu)).
        const double c = E / ((1.0 - 2.0 * nu) * (1.0 + nu));
        const double dn = (1.0 - nu) * c;
        const double off = nu * c;
        const double g = (0.5 - nu) * c;
        dmat(1, 1) = dn;
        dmat(4, 4) = dn;
        dmat(6, 6) = dn;
        dmat(1, 4) = dmat(4, 1) = off;
        dmat(1, 6) = dmat(6, 1) = off;
        dmat(4, 6) = dmat(6, 4) = off;
        dmat(2, 2) = g;
        dmat(3, 3) = g;
        dmat(5, 5) = g;
    } else if (mat_type == 1) {
        const double E1 = mat_prop(1), E2 = mat_prop(2), E3 = mat_prop(3);
        const double G12 = mat_prop(4), G13 = mat_prop(5), G23 = mat_prop(6);
        const double nu12 = mat_prop(7), nu13 = mat_prop(8), nu23 = mat_prop(9);
        // E1 and E2 are divisors below. The negated comparison makes a NaN modulus fail as well.
        if (!(E1 >= tiny)) {
            errmsg.assign(
                "Young's modulus E1 cannot be less than zero. Please check material properties!");
            return;
        }
        if (!(E2 >= tiny)) {
            errmsg.assign(
                "Young's modulus E2 cannot be less than zero. Please check material properties!");
            return;
        }
        // The minor ratios follow from reciprocity, nu21 / E2 = nu12 / E1 and so on. With E1 = 10,
        // E2 = 1 and nu12 = 0.3, nu21 is 0.03. This relation is also what lets each coupling term
        // below be computed once and stored on both sides of the diagonal.
        const double nu21 = E2 * nu12 / E1;
        const double nu31 = E3 * nu13 / E1;
        const double nu32 = E3 * nu23 / E2;
        const double delta =
            1.0 - nu31 * nu13 - 2.0 * nu32 * (nu21 * nu13) - (nu12 * nu21 + nu23 * nu32);
        if (!(std::fabs(delta) >= tiny)) {
            errmsg.assign(
                "(1.d0-U12*U21 - U32*U23 - U13*U31 - 2.d0*U21*U13*U32) is almost zero. The "
                "material is not realistic.");
            return;
        }
        const double r = 1.0 / delta;
        dmat(1, 1) = E1 * (1.0 - nu23 * nu32) * r;
        dmat(4, 4) = E2 * (1.0 - nu13 * nu31) * r;
        dmat(6, 6) = E3 * (1.0 - nu12 * nu21) * r;
        dmat(1, 4) = dmat(4, 1) = E2 * (nu12 + nu32 * nu13) * r;
        dmat(1, 6) = dmat(6, 1) = E3 * (nu13 + nu12 * nu23) * r;
        dmat(4, 6) = dmat(6, 4) = E3 * (nu23 + nu21 * nu13) * r;
        dmat(2, 2) = G12;
        dmat(3, 3) = G13;
        dmat(5, 5) = G23;
    } else if (mat_type == 2) {
        // The 21 constants are the upper triangle row by row: 1 to 6 fill row 1, 7 to 11 row 2,
        // and 21 is entry (6, 6). So mat_prop(7) lands on dmat(2, 2).
        int k = 1;
        for (int i = 1; i <= 6; ++i)
            for (int j = i; j <= 6; ++j) dmat(i, j) = mat_prop(k++);
        for (int i = 1; i <= 6; ++i)
            for (int j = i + 1; j <= 6; ++j) dmat(j, i) = dmat(i, j);
    }
}

// Thermal expansion in the same tensor6 order and with the same type codes as matprop. Types 0 and
// 1 have no shear expansion, so entries 2, 3 and 5 stay zero; an unknown type gives a zero vector.
void matpropt(Vec<double> alpha, int mat_type, Vec<const double> cte) {
    alpha.fill(0.0);
    if (mat_type == 0) {
        alpha(1) = alpha(4) = alpha(6) = cte(1);
    } else if (mat_type == 1) {
        alpha(1) = cte(1);
        alpha(4) = cte(2);
        alpha(6) = cte(3);
    } else if (mat_type == 2) {
        for (int i = 1; i <= 6; ++i) alpha(i) = cte(i);
    }
}

// Works in place on a copy in ainv, whose row count sets the order n. After a failure ainv holds a
// half-reduced matrix and must not be used. Success leaves errmsg as it came, so the caller clears
// it beforehand.
void invert(Mat<const double> a, Mat<double> ainv, std::string_view matrix_name, xs::Text errmsg) {
    constexpr std::string_view prefix = "The matrix is not invertable ";
    const xs::idx n = ainv.extent(1);
    for (xs::idx j = 1; j <= ainv.extent(2); ++j)
        for (xs::idx i = 1; i <= n; ++i) ainv(i, j) = a(i, j);
    if (n <= 0) return;

    double trace = 0.0;
    bool finite = true;
    for (xs::idx j = 1; j <= n; ++j) {
        trace += a(j, j);
        for (xs::idx i = 1; i <= n; ++i) finite = finite && std::isfinite(a(i, j));
    }
    // Without pivoting, a trace that is not positive gives no usable
    // threshold: every pivot would pass and the result could be garbage.
    if (!finite || !(trace > 0.0)) {
        errmsg.assign_cat(prefix, matrix_name);
        return;
    }
    // A relative threshold, 1e-15 of the mean diagonal term: a trace of 6 with n = 3 gives 2e-15.
    const double tol = (trace * 1.0e-15) / static_cast<double>(n);

    for (xs::idx j = 1; j <= n; ++j) {
        const double p = ainv(j, j);
        // The comparison includes equality so that a zero pivot is still caught if tol has
        // underflowed to zero.
        if (std::fabs(p) <= tol || !std::isfinite(p)) {
            errmsg.assign_cat(prefix, matrix_name);
            return;
        }
        // The column being eliminated would become a unit column, so its storage takes the
        // inverse's column instead. Putting 1 here before the scaling leaves 1 / p in this place.
        // For rows (2, 1) and (1, 1), the first step gives (0.5, 0.5) and (-0.5, 0.5), the second
        // (1, -1) and (-1, 2), which is the inverse.
        ainv(j, j) = 1.0;
        const double rp = 1.0 / p;
        for (xs::idx c = 1; c <= n; ++c) ainv(j, c) *= rp;
        for (xs::idx k = 1; k <= n; ++k) {
            if (k == j) continue;
            // The multiplier must be saved before its slot is cleared, because the row update then
            // builds the inverse's entry in that slot.
            const double w = ainv(k, j);
            ainv(k, j) = 0.0;
            for (xs::idx c = 1; c <= n; ++c) ainv(k, c) -= w * ainv(j, c);
        }
    }

    // Overflow in the last eliminations would otherwise pass as success.
    for (xs::idx j = 1; j <= n; ++j)
        for (xs::idx i = 1; i <= n; ++i)
            if (!std::isfinite(ainv(i, j))) {
                errmsg.assign_cat(prefix, matrix_name);
                return;
            }
}

// Values of the interpolation functions at (r, s). A zero in node marks an absent node, and
// node(4) = 0 selects the triangle, where slots 8 and 9 are not read. Each optional node takes its
// share from its neighbours, so the functions still add up to 1 and each one vanishes at the other
// nodes present.
void shapefun(Vec<double> shape_n, double r, double s, Vec<const int> node) {
    shape_n.fill(0.0);
    double n[10] = {};  // n[k] is N_k

    if (node(4) != 0) {
        n[1] = (1.0 - r) * (1.0 - s) / 4.0;
        n[2] = (1.0 + r) * (1.0 - s) / 4.0;
        n[3] = (1.0 + r) * (1.0 + s) / 4.0;
        n[4] = (1.0 - r) * (1.0 + s) / 4.0;
        const double rr = 1.0 - r * r;
        const double ss = 1.0 - s * s;
        // The centre node comes first because the midside functions below subtract n[9]. Without
        // that node n[9] stays 0 and the same formulas hold.
        if (node(9) != 0) {
            n[9] = rr * ss;
            const double q = n[9] / 4.0;
            n[1] -= q;
            n[2] -= q;
            n[3] -= q;
            n[4] -= q;
        }
        if (node(5) != 0) {
            // Node 5 lies between corners 1 and 2. At r = 0, s = -1 both corners start at 0.5 and
            // n[5] is 1, so taking half of it from each brings them to 0.
            n[5] = ((1.0 - s) * rr - n[9]) / 2.0;
            n[1] -= n[5] / 2.0;
            n[2] -= n[5] / 2.0;
        }
        if (node(6) != 0) {
            n[6] = ((1.0 + r) * ss - n[9]) / 2.0;
            n[2] -= n[6] / 2.0;
            n[3] -= n[6] / 2.0;
        }
        if (node(7) != 0) {
            n[7] = ((1.0 + s) * rr - n[9]) / 2.0;
            n[3] -= n[7] / 2.0;
            n[4] -= n[7] / 2.0;
        }
        if (node(8) != 0) {
            n[8] = ((1.0 - r) * ss - n[9]) / 2.0;
            n[4] -= n[8] / 2.0;
            n[1] -= n[8] / 2.0;
        }
    } else {
        const double t = 1.0 - r - s;
        n[1] = t;
        n[2] = r;
        n[3] = s;
        if (node(5) != 0) {
            n[5] = 4.0 * r * t;
            n[1] -= n[5] / 2.0;
            n[2] -= n[5] / 2.0;
        }
        if (node(6) != 0) {
            n[6] = 4.0 * r * s;
            n[2] -= n[6] / 2.0;
            n[3] -= n[6] / 2.0;
        }
        if (node(7) != 0) {
            n[7] = 4.0 * s * t;
            n[3] -= n[7] / 2.0;
            n[1] -= n[7] / 2.0;
        }
    }
    // Slots without a function hold 0 in n.
    for (int k = 1; k <= 9; ++k) shape_n(k) = n[k];
}

// Follows shapefun branch by branch; a change to a function there needs the matching change here.
// Column 1 receives the r derivatives and column 2 the s derivatives.
void shapeder(Mat<double> shape_dn, double r, double s, Vec<const int> node) {
    shape_dn.fill(0.0);
    double dr[10] = {}, ds[10] = {};  // derivatives of N_k by r and by s

    // Takes the fraction f of function m away from function k, in both derivatives. Function m
    // must have its final value by then, so every call comes after dr[m] and ds[m] are set.
    auto lower = [&](int k, int m, double f) {
        dr[k] -= dr[m] * f;
        ds[k] -= ds[m] * f;
    };

    if (node(4) != 0) {
        dr[1] = -(1.0 - s) / 4.0;
        ds[1] = -(1.0 - r) / 4.0;
        dr[2] = (1.0 - s) / 4.0;
        ds[2] = -(1.0 + r) / 4.0;
        dr[3] = (1.0 + s) / 4.0;
        ds[3] = (1.0 + r) / 4.0;
        dr[4] = -(1.0 + s) / 4.0;
        ds[4] = (1.0 - r) / 4.0;
        const double rr = 1.0 - r * r;
        const double ss = 1.0 - s * s;
        if (node(9) != 0) {
            dr[9] = -2.0 * r * ss;
            ds[9] = -2.0 * s * rr;
            for (int k = 1; k <= 4; ++k) lower(k, 9, 0.25);
        }
        if (node(5) != 0) {
            dr[5] = (-2.0 * r * (1.0 - s) - dr[9]) / 2.0;
            ds[5] = (-rr - ds[9]) / 2.0;
            lower(1, 5, 0.5);
            lower(2, 5, 0.5);
        }
        if (node(6) != 0) {
            dr[6] = (ss - dr[9]) / 2.0;
            ds[6] = (-2.0 * s * (1.0 + r) - ds[9]) / 2.0;
            lower(2, 6, 0.5);
            lower(3, 6, 0.5);
        }
        if (node(7) != 0) {
            dr[7] = (-2.0 * r * (1.0 + s) - dr[9]) / 2.0;
            ds[7] = (rr - ds[9]) / 2.0;
            lower(3, 7, 0.5);
            lower(4, 7, 0.5);
        }
        if (node(8) != 0) {
            dr[8] = (-ss - dr[9]) / 2.0;
            ds[8] = (-2.0 * s * (1.0 - r) - ds[9]) / 2.0;
            lower(4, 8, 0.5);
            lower(1, 8, 0.5);
        }
    } else {
        dr[1] = -1.0;
        ds[1] = -1.0;
        dr[2] = 1.0;
        ds[3] = 1.0;
        if (node(5) != 0) {
            dr[5] = 4.0 * (1.0 - 2.0 * r - s);
            ds[5] = -4.0 * r;
            lower(1, 5, 0.5);
            lower(2, 5, 0.5);
        }
        if (node(6) != 0) {
            dr[6] = 4.0 * s;
            ds[6] = 4.0 * r;
            lower(2, 6, 0.5);
            lower(3, 6, 0.5);
        }
        if (node(7) != 0) {
            dr[7] = -4.0 * s;
            ds[7] = 4.0 * (1.0 - r - 2.0 * s);
            lower(3, 7, 0.5);
            lower(1, 7, 0.5);
        }
    }
    for (int k = 1; k <= 9; ++k) {
        shape_dn(k, 1) = dr[k];
        shape_dn(k, 2) = ds[k];
    }
}

// Chooses the rule from the shape and the node count: 4 points for a four-node quadrilateral and 9
// with more nodes, 3 points for a three-node triangle and 7 with more. These are the counts that
// gaussptandweight knows.
void gausspoints(Vec<const int> node, int node_elem, int& ngauss) {
    if (node(4) != 0)
        ngauss = node_elem < 5 ? 4 : 9;
    else
        ngauss = node_elem < 4 ? 3 : 7;
}

// Fills the first ngauss rows, so point and weight need at least that much room. The weights add
// up to 4 on the quadrilateral and 0.5 on the triangle, the areas of the reference shapes. Any
// other count leaves both arrays untouched.
void gaussptandweight(int ngauss, Mat<double> point, Vec<double> weight) {
    switch (ngauss) {
        case 4: {
            constexpr double a = 0.577350269189626;
            constexpr double r[4] = {-a, -a, a, a};
            constexpr double s[4] = {-a, a, -a, a};
            for (int k = 0; k < 4; ++k) {
                point(k + 1, 1) = r[k];
                point(k + 1, 2) = s[k];
                weight(k + 1) = 1.0;
            }
            break;
        }
        case 9: {
            // Products of the one-dimensional weights 0.555555555555556 and
            // 0.888888888888889, as formed in 8-byte arithmetic.
            constexpr double b = 0.774596669241483;
            constexpr double w1 = 0.3086419753086425;
            constexpr double w2 = 0.49382716049382763;
            constexpr double w3 = 0.7901234567901235;
            constexpr double x[3] = {-b, 0.0, b};
            constexpr double w[9] = {w1, w2, w1, w2, w3, w2, w1, w2, w1};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    // The second coordinate runs fastest, and w is laid out to match: i = j = 1
                    // gives k = 4, the centre point with weight w3.
                    const int k = 3 * i + j;
                    point(k + 1, 1) = x[i];
                    point(k + 1, 2) = x[j];
                    weight(k + 1) = w[k];
                }
            break;
        }
        case 3: {
            constexpr double p = 0.166666666666667;
            constexpr double q = 0.666666666666667;
            constexpr double r[3] = {p, q, p};
            constexpr double s[3] = {p, p, q};
            for (int k = 0; k < 3; ++k) {
                point(k + 1, 1) = r[k];
                point(k + 1, 2) = s[k];
                weight(k + 1) = gp_weight3[k];
            }
            break;
        }
        case 7:
            for (int k = 0; k < 7; ++k) {
                point(k + 1, 1) = gp_location7r[k];
                point(k + 1, 2) = gp_location7s[k];
                weight(k + 1) = gp_weight7[k];
            }
            break;
        default:
            break;
    }
}

void rsigma(Mat<double> stress_rot, Mat<const double> dir_cos) {
    // tensor6 entry -> index pair
    constexpr int pi[6] = {1, 1, 1, 2, 2, 3};
    constexpr int pj[6] = {1, 2, 3, 2, 3, 3};
    for (int J = 0; J < 6; ++J) {
        const int k = pi[J], l = pj[J];
        for (int I = 0; I < 6; ++I) {
            const int i = pi[I], j = pj[I];
            double v = dir_cos(i, k) * dir_cos(j, l);
            // A shear component is stored once but appears in the full sum as both (k, l) and (l,
            // k), hence the second product. For target 11 and source 12 the two add up to 2
            // dir_cos(1, 1) dir_cos(1, 2). A vector holding doubled shear strains would need other
            // factors.
            if (k != l) v += dir_cos(i, l) * dir_cos(j, k);
            stress_rot(I + 1, J + 1) = v;
        }
    }
}

}  // namespace finiteelement
