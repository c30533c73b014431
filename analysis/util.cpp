/*
 * Assembles the sectional finite-element system, derives the mass properties and centroid, and
 * turns solved warping fields into the 4x4 classical stiffness, flexibility, damping and thermal
 * results. The steps communicate through the shared arrays of internaldata: assembleclassical
 * allocates and fills them, kernelmatrix reads the centroid sums and psitdcval values left behind,
 * and the constitutive routines combine dhe, dee, alphah and alphae with V0 and VT. The order is
 * therefore assembly, kernel, warping solve, then models, the thermal one last because it needs
 * the classical flexibility. Failures come back as text in errmsg. The definiteness check stands
 * apart and reads only its arguments.
 */
#include "util.hpp"

#include <cmath>

#include "GlobalDataFun.hpp"
#include "TavoCalc.hpp"
#include "TavoInternalData.hpp"
#include "elem.hpp"
#include "element_pass.hpp"
#include "fem.hpp"
#include "preprocess.hpp"

namespace utility {

namespace {

using xs::idx;

using xs::pass::dot;

// sym(V^T h + dee): the 4x4 energy of a warping field. Its symmetric part,
// both reads from 1-based index formulas, is what GCC 12 at -O1/-O2 can
// miscompile: it rebuilds one load on a literal zero base, then its
// pure-const and modref analyses take the helper for pure and drop its calls.
// The configure-time check switches both analyses off when needed.
xs::Fixed<double, 4, 4> energy4(Mat<const double> V, Mat<const double> h,
                                const xs::Fixed<double, 4, 4>& dee) {
    xs::Fixed<double, 4, 4> p, s;
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) p(i, j) = dot(V.col(i), h.col(j)) + dee(i, j);
    // p has to be complete before this loop, because s(i, j) reads both p(i, j) and its mirror
    // p(j, i).
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) s(i, j) = 0.5 * (p(i, j) + p(j, i));
    return s;
}

}  // namespace

// Runs one pass over the elements, adding each one's matrices to the shared system and its mass,
// area and first moments to the section sums, then derives the mass centre, principal inertias and
// centroid from those sums. A failure in the allocations, the pass or the area test releases the
// classical arrays and leaves the reason in errmsg.
void assembleclassical(int layer_flag, Vec<const int> layer_material, Vec<const double> layer_angle,
                       int curve_flag, int oblique_flag, Vec<const double> curvature,
                       Vec<const double> oblique, int nelem, Mat<const int> element,
                       Mat<const double> coord, Vec<const int> elem_id,
                       Mat<const double> elem_angle, Vec<const int> mat_type,
                       Vec<const double> density, Vec<const double> mat_damping,
                       Vec<const double> layer_damping, Mat<double> mass_matrix, double& area,
                       double& mass_center_x2, double& mass_center_x3, Mat<double> mass_matrix_mc,
                       double& principal_inertia_1, double& principal_inertia_2,
                       double& inertia_angle, double& centroid_x2, double& centroid_x3,
                       int thermal_flag, Vec<const double> temperature, xs::Text errmsg) {
    namespace id = internaldata;
    using globaldatafun::allo_stat;
    using globaldatafun::memoryerror;

    const bool damping = globaldatafun::damping_flag != 0;
    const bool thermal = thermal_flag == 3;
    const idx nsize = id::nsize;

    const auto fail = [] { releaseclassical(); };

    // memoryerror takes only a name and the message, so the status reaches it through allo_stat;
    // each allocation must be tested before the next one overwrites it.
    allo_stat = id::e.allocate(id::nlength);
    if (memoryerror("E", errmsg)) return fail();
    id::e.fill(0.0);
    allo_stat = id::dhe.allocate(nsize, 4);
    if (memoryerror("Dhe", errmsg)) return fail();
    id::dhe.fill(0.0);
    allo_stat = id::dc.allocate(nsize, 4);
    if (memoryerror("Dc", errmsg)) return fail();
    id::dc.fill(0.0);

    // These sums outlive the call and are only added to below, so a second assembly, such as one
    // about a shifted origin, would count the section twice without this reset.
    id::dee.fill(0.0);
    mass_matrix.fill(0.0);
    id::centroid.fill(0.0);
    id::psitdcval1 = 0.0;
    id::psitdcval2 = 0.0;
    area = 0.0;

    if (damping) {
        allo_stat = id::dhe_damp.allocate(nsize, 4);
        if (memoryerror("Dhe_damp", errmsg)) return fail();
        id::dhe_damp.fill(0.0);
        id::dee_damp.fill(0.0);
    }
    if (thermal) {
        allo_stat = id::alphah.allocate(nsize);
        if (memoryerror("alphaH", errmsg)) return fail();
        id::alphah.fill(0.0);
        id::alphae.fill(0.0);
    }

    // Element work arrays, sized for the largest element (nine slots) and
    // viewed at each element's own dof count: nothing is allocated per element.
    constexpr idx max_dof = xs::pass::max_dof;
    xs::Fixed<double, max_dof, max_dof> en_buf;
    xs::Fixed<double, max_dof, 4> dhe_buf, dhe_damp_buf, dc_buf;
    xs::Fixed<double, max_dof> alphah_buf;
    xs::Fixed<double, 4, 4> dee_el;
    xs::Fixed<double, 6, 6> mass_el;
    xs::Fixed<double, 3> centroid_el;
    xs::Fixed<double, 4> alphae_el;
    const xs::pass::Mesh mesh{layer_flag, layer_material, layer_angle, oblique_flag, nelem,
                          element,    coord,          elem_id,     elem_angle,   mat_type,
                          density,    mat_damping,    layer_damping, thermal_flag, temperature};

    xs::Alloc<int, 1> order;
    if (!xs::pass::order_by_lowest_node(mesh, order, errmsg)) return fail();

    // The body returns false to end the pass early; that result reaches done, which triggers the
    // release below.
    const bool done = xs::pass::for_each_element_ordered(mesh, order, [&](int ielem, idx ndof) {
        const Mat<double> en(en_buf.data(), ndof, ndof);
        const Mat<double> dhe_el(dhe_buf.data(), ndof, 4);
        const Mat<double> dhe_el_damp(dhe_damp_buf.data(), ndof, 4);
        const Mat<double> dc_el(dc_buf.data(), ndof, 4);
        const Vec<double> alphah_el(alphah_buf.data(), ndof);
        // Issued before the element matrix is computed, so the skyline entries can be on their way
        // to the cache while elemmat works and be ready when assembleskynormal adds to them.
        finiteelement::prefetchskyline(id::e, id::g.vec(), id::ndof_elem, id::diagonal);
        // The views lie over the same buffers for every element, so the previous element's values
        // must be cleared. dhe_el_damp needs no clearing: with damping on, each of its entries is
        // overwritten before it is assembled.
        en.fill(0.0);
        dhe_el.fill(0.0);
        dc_el.fill(0.0);
        dee_el.fill(0.0);
        mass_el.fill(0.0);
        double area_el = 0.0;
        centroid_el.fill(0.0);
        if (thermal) {
            alphah_el.fill(0.0);
            alphae_el.fill(0.0);
        }

        elementlib::elemmat(ielem, curve_flag, oblique_flag, oblique, curvature, elem_angle, en,
                            dhe_el, dee_el.mat(), mass_el.mat(), area_el, centroid_el.vec(), dc_el,
                            thermal_flag, alphah_el, alphae_el.vec(), errmsg);
        // Tested before anything is added, so an element that fails contributes to none of the
        // sums.
        if (!errmsg.is_blank()) return false;

        for (int j = 1; j <= 4; ++j)
            for (int i = 1; i <= 4; ++i) id::dee(i, j) += dee_el(i, j);
        for (int j = 1; j <= 6; ++j)
            for (int i = 1; i <= 6; ++i) mass_matrix(i, j) += mass_el(i, j);
        for (int i = 1; i <= 3; ++i) id::centroid(i) += centroid_el(i);
        area += area_el;

        // Damping is proportional within an element: its damped matrices are the elastic ones
        // times gei. The factor can differ between elements, so the scaling has to happen here and
        // cannot be applied to the assembled dhe and dee.
        if (damping) {
            const double gei = id::gei;
            const idx n = dhe_el.size();
            const double* from = dhe_el.data();
            double* to = dhe_el_damp.data();
            for (idx k = 0; k < n; ++k) to[k] = gei * from[k];
            for (int j = 1; j <= 4; ++j)
                for (int i = 1; i <= 4; ++i) id::dee_damp(i, j) += gei * dee_el(i, j);
            finiteelement::assembledir(id::dhe_damp, dhe_el_damp, id::g.vec());
        }
        finiteelement::assembledir(id::dhe, dhe_el, id::g.vec());
        finiteelement::assembledir(id::dc, dc_el, id::g.vec());
        finiteelement::assembleskynormal(id::e, en, id::g.vec(), id::ndof_elem, id::diagonal);
        if (thermal) {
            finiteelement::assemblevecdir(id::alphah, alphah_el, id::g.vec());
            for (int i = 1; i <= 4; ++i) id::alphae(i) += alphae_el(i);
        }
        return true;
    });
    if (!done) return fail();

    // Without any area there is neither a centroid nor a stiffness (the
    // kernel matrix divides by the area).
    if (id::centroid(1) == 0.0) {
        // The test is on centroid(1) rather than on area because centroid(1) is the divisor, both
        // for the centroid below and in kernelmatrix.
        errmsg.assign("The section has no area");
        return fail();
    }

    // Mass properties. A massless section keeps its mass centre at the
    // origin rather than dividing by a zero mass.
    const auto& M = mass_matrix;
    const double mu = M(1, 1);
    const bool massless = mu == 0.0;
    // The coupling terms hold the first moments of mass, M(1, 6) = -mu x2m and M(1, 5) = mu x3m.
    // With mu = 2, M(1, 6) = -6 and M(1, 5) = 4, the mass centre is at (3, 2).
    const double x2m = massless ? 0.0 : -M(1, 6) / mu;
    const double x3m = massless ? 0.0 : M(1, 5) / mu;
    mass_center_x2 = x2m;
    mass_center_x3 = x3m;
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) mass_matrix_mc(i, j) = M(i, j);
    auto& N = mass_matrix_mc;
    // Parallel-axis transfer to the mass centre. N starts as a copy of M, so only the terms that
    // change are rewritten, and within the threshold the copy stands. With mu = 2, x3m = 3 and
    // M(5, 5) = 20, N(5, 5) becomes 20 - 2*9 = 2. N(4, 4) is the sum of the two transferred
    // inertias and must follow them.
    if (std::fabs(x2m) > 1.0e-15 || std::fabs(x3m) > 1.0e-15) {
        N(1, 5) = N(5, 1) = N(1, 6) = N(6, 1) = 0.0;
        N(2, 4) = N(4, 2) = N(3, 4) = N(4, 3) = 0.0;
        N(5, 5) = M(5, 5) - mu * x3m * x3m;
        N(6, 6) = M(6, 6) - mu * x2m * x2m;
        N(4, 4) = N(5, 5) + N(6, 6);
        N(5, 6) = N(6, 5) = M(5, 6) + mu * x2m * x3m;
    }
    if (massless) {
        principal_inertia_1 = 0.0;
        principal_inertia_2 = 0.0;
        inertia_angle = 0.0;
    } else if (std::fabs(N(5, 6)) > 1.0e-15 * N(5, 5)) {
        // The product of inertia is significant relative to N(5, 5), so the axes must be rotated;
        // otherwise the section axes already are the principal ones and the angle is zero.
        xs::Fixed<double, 2, 2> a;
        a(1, 1) = N(5, 5);
        a(2, 1) = N(6, 5);
        a(1, 2) = N(5, 6);
        a(2, 2) = N(6, 6);
        tavocalc::principalaxesm(a.mat(), principal_inertia_1, principal_inertia_2, inertia_angle);
    } else {
        principal_inertia_1 = N(5, 5);
        principal_inertia_2 = N(6, 6);
        inertia_angle = 0.0;
    }
    centroid_x2 = id::centroid(2) / id::centroid(1);
    centroid_x3 = id::centroid(3) / id::centroid(1);
}

// Fills psi_cl with the four rigid motions of the section, three translations and a rotation in
// its plane, and dctpsi with a closed-form 4x4 inverse. It needs the centroid sums and psitdcval
// values, so assembleclassical must have run first.
void kernelmatrix(int nnode, int oblique_flag, Vec<const double> oblique, Mat<const double> coord,
                  Vec<const double> curvature, Vec<const double> centroid, xs::Text errmsg) {
    namespace id = internaldata;
    globaldatafun::allo_stat = id::psi_cl.allocate(id::nsize, 4);
    if (globaldatafun::memoryerror("psi_cl", errmsg)) {
        id::psi_cl.deallocate();
        return;
    }
    auto& psi = id::psi_cl;
    psi.fill(0.0);
    const double e1 = oblique(1), e2 = oblique(2), e3 = oblique(3);
    const double k2 = curvature(2), k3 = curvature(3);
    for (int i = 1; i <= nnode; ++i) {
        const double x2 = coord(i, 1), x3 = coord(i, 2);
        // Node i owns rows 3i-2, 3i-1 and 3i. Node 2 at (0.5, 0.2) therefore fills rows 4 to 6,
        // with -0.2 in row 5 and 0.5 in row 6 of the rotation column.
        psi(3 * i - 2, 1) = 1.0;
        psi(3 * i - 1, 2) = 1.0;
        psi(3 * i, 3) = 1.0;
        psi(3 * i - 1, 4) = -x3;
        psi(3 * i, 4) = x2;
        if (oblique_flag == 1) {
            const double gm = e1 + k2 * x3 - k3 * x2;
            // Written as a negation so that a NaN is rejected too. With e1 = 1, k2 = 0 and k3 =
            // 0.1, a node at x2 = 10 gives gm = 0 and stops the analysis before the division
            // below.
            if (!(gm > 0.0)) {
                // Named by the host's numbering, which the message's reader knows.
                int host = i;
                // new_num maps a host node to its new number, so the search runs backwards through
                // it; without a match the current number is reported.
                for (int j = 1; j <= id::new_num.extent(1); ++j)
                    if (id::new_num(j) == i) host = j;
                xs::assign_numbered(errmsg, "The metric factor at node", host,
                                    " is not positive: check the initial curvatures and the "
                                    "oblique parameters");
                id::psi_cl.deallocate();
                return;
            }
            psi(3 * i - 2, 4) = (e2 * x3 - e3 * x2) / gm;
        }
    }

    // Taken with zeros elsewhere, D inverts the upper triangular matrix with A, A, A, 1/tau on its
    // diagonal and (psitdcval1, -c3, c2) above the last entry. With A = 2, c2 = 4 and tau = 0.5,
    // D(3, 4) = -1, and row 3 of the product gives 2*(-1) + 4*0.5 = 0 as it should.
    const double A = centroid(1), c2 = centroid(2), c3 = centroid(3);
    const double tau = 1.0 / (id::psitdcval2 - 2.0 * A * e1);
    auto& D = id::dctpsi;
    D(1, 1) = D(2, 2) = D(3, 3) = 1.0 / A;
    D(4, 4) = tau;
    D(1, 4) = -id::psitdcval1 * tau / A;
    D(2, 4) = c3 * tau / A;
    D(3, 4) = -c2 * tau / A;
}

// Forms Aee from V0 and the assembled arrays, then inverts it for the flexibility, from which the
// tension centre is read. dhe must still hold the classical right-hand side here, since
// curvaturerhs later reuses it for V1. If the inversion fails, Aee is already written but the
// tension centre and Aee_k are not.
void constitutivemodelsclassical(Mat<const double> V0, int /*oblique_flag*/, Mat<double> Aee,
                                 Mat<double> flex_classical, Mat<double> Aee_damp,
                                 double& tension_center_x2, double& tension_center_x3,
                                 Mat<double> Aee_k, xs::Text errmsg) {
    namespace id = internaldata;
    const auto A = energy4(V0, id::dhe, id::dee);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) Aee(i, j) = A(i, j);
    if (globaldatafun::damping_flag != 0) {
        const auto B = energy4(V0, id::dhe_damp, id::dee_damp);
        for (int j = 1; j <= 4; ++j)
            for (int i = 1; i <= 4; ++i) Aee_damp(i, j) = B(i, j);
    }

    finiteelement::invert(Aee, flex_classical, "Aee", errmsg);
    if (!errmsg.is_blank()) return;

    tavocalc::tensioncenter(flex_classical, tension_center_x2, tension_center_x3);
    // On a straight section the curved model does not run, so this copy is what the Timoshenko
    // model receives as Aee_k.
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) Aee_k(i, j) = Aee(i, j);
}

// Each resultant is half the difference between V0 on the thermal load and VT on the classical
// load, plus the element sum alphae; the strain is the flexibility times the resultants. Like the
// classical model, it must run before dhe is reused for V1.
void constitutivemodelsthermal(int /*oblique_flag*/, Mat<const double> V0, Vec<const double> VT,
                               Mat<const double> flex_classical, Vec<double> thermal_resultants,
                               Vec<double> thermal_strain) {
    namespace id = internaldata;
    Mat<const double> dhe = id::dhe;
    for (int i = 1; i <= 4; ++i)
        thermal_resultants(i) =
            0.5 * (dot(V0.col(i), id::alphah) - dot(dhe.col(i), VT)) + id::alphae(i);
    thermal_strain.fill(0.0);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) thermal_strain(i) += flex_classical(i, j) * thermal_resultants(j);
}

// Attempts a Cholesky factorization and returns true, with a message, at the first pivot that is
// not positive. Scaling to a unit diagonal first keeps the differing units of the stiffness terms
// from affecting the pivots. Off the diagonal only the lower triangle of K is read, so K is taken
// to be symmetric.
bool indefinitestiffness(Mat<const double> K, std::string_view name, int curve_flag,
                         xs::Text errmsg) {
    constexpr int max_n = 6;
    const int n = static_cast<int>(K.extent(1));
    XS_BOUNDS(n <= max_n && K.extent(2) == n);
    double s[max_n], l[max_n][max_n];
    bool definite = true;
    for (int i = 0; i < n && definite; ++i) {
        const double d = K(i + 1, i + 1);
        definite = d > 0.0;  // false for NaN too
        if (definite) s[i] = 1.0 / std::sqrt(d);
    }
    // Cholesky of D^-1/2 K D^-1/2, column by column.
    for (int j = 0; j < n && definite; ++j) {
        // The scaled diagonal is 1, so the pivot starts there. For K = [4 6; 6 4] the scaled
        // coupling is 6*0.5*0.5 = 1.5 and the second pivot 1 - 2.25 = -1.25, so K is refused; a
        // coupling of 2 gives 1 - 0.25 = 0.75 and passes.
        double d = 1.0;
        for (int k = 0; k < j; ++k) d -= l[j][k] * l[j][k];
        definite = d > 0.0;
        if (!definite) break;
        l[j][j] = std::sqrt(d);
        for (int i = j + 1; i < n; ++i) {
            double v = K(i + 1, j + 1) * s[i] * s[j];
            for (int k = 0; k < j; ++k) v -= l[i][k] * l[j][k];
            l[i][j] = v / l[j][j];
        }
    }
    if (definite) return false;
    errmsg.assign_cat({"The stiffness matrix is not positive definite: ", name,
                       curve_flag == 1 ? ". The curvature is too large for this section about "
                                         "this reference point."
                                       : ""});
    return true;
}

}  // namespace utility
