// The refined element pass (curvature, oblique and shear terms with the
// classical warping known) and the curved model.
#include "GlobalDataFun.hpp"
#include "TavoCalc.hpp"
#include "TavoInternalData.hpp"
#include "elem.hpp"
#include "element_pass.hpp"
#include "fem.hpp"
#include "field_products.hpp"
#include "util.hpp"

namespace utility {

namespace {

using xs::idx;
using fields::cross;
namespace id = internaldata;

// Allocates and zeroes one shared rows x 4 array. True when it failed.
bool allocate_zero(xs::Alloc<double, 2>& a, std::string_view name, xs::Text errmsg,
                   idx rows = id::nsize) {
    // The status goes into the shared allo_stat before memoryerror is called, because that call is
    // given only the array's name and the message. rows defaults to id::nsize as it stands at the
    // time of each call.
    globaldatafun::allo_stat = a.allocate(rows, 4);
    if (globaldatafun::memoryerror(name, errmsg)) return true;
    // The element blocks are summed into these arrays, so they must start at zero. An array that
    // no element adds to then reads as a zero term.
    a.fill(0.0);
    return false;
}

}  // namespace

// Frees only the allocated arrays. The 4x4 sums such as v0drrv0 and v0dllv0 keep their values
// until assemblerefined clears them again, which it does only for the groups its flags select.
void releaserefined() {
    id::dhltv0.deallocate();
    id::dhlv0.deallocate();
    id::dle.deallocate();
    id::dhrv0.deallocate();
    id::dre.deallocate();
    id::e1v0.deallocate();
    id::dre_2.deallocate();
    id::dhe_1.deallocate();
    id::dhe_2.deallocate();
    id::dle_damp.deallocate();
    id::dhltv0_damp.deallocate();
    id::dhlv0_damp.deallocate();
}

// Also the failure exit of assemblerefinedarm, reached when just some of the five arrays may have
// been allocated.
void releasesecondorder() {
    id::d2t.deallocate();
    id::d0c.deallocate();
    id::d1c.deallocate();
    id::d0l.deallocate();
    id::d1l.deallocate();
}

// Call this after the last warping solve, since the solvers are passed dc, psi_cl and e. dhe is
// also still read by constitutivemodelscurved and, with curve_flag 1, by abcdmatrices.
void releaseclassical() {
    id::psi_cl.deallocate();
    id::dc.deallocate();
    id::dhe.deallocate();
    id::e.deallocate();
    id::alphah.deallocate();
    id::dhe_damp.deallocate();
}

// Works in three stages: allocate and clear what the flags select, compute and add each element's
// blocks, and on a failure release everything. On success the arrays stay allocated for
// curvaturerhs, shearrhs, constitutivemodelscurved and abcdmatrices.
void assemblerefined(int layer_flag, Vec<const int> layer_material, Vec<const double> layer_angle,
                     int timoshenko_flag, int curve_flag, int oblique_flag, int vlasov_flag,
                     Vec<const double> curvature, Vec<const double> oblique, int nelem,
                     Mat<const int> element, Mat<const double> coord, Vec<const int> elem_id,
                     Mat<const double> elem_angle, Vec<const int> mat_type,
                     Vec<const double> density, Vec<const double> mat_damping,
                     Vec<const double> layer_damping, Mat<const double> V0, int thermal_flag,
                     Vec<const double> temperature, xs::Text errmsg) {
    const bool curved = curve_flag == 1;
    // The oblique terms need both flags: with curve_flag 0 and oblique_flag 1, obl is false and
    // neither dhe_1 nor dhe_2 is allocated.
    const bool obl = curved && oblique_flag == 1;
    const bool shear = timoshenko_flag == 1 || vlasov_flag == 1;
    // Damping terms here are scaled shear terms, so without a shear model none are built, whatever
    // damping_flag says.
    const bool damping = shear && globaldatafun::damping_flag != 0;

    if (curved) {
        // The || stops at the first failed allocation, so the message names that array and the
        // later ones are not tried. The same pattern is used for the groups below.
        if (allocate_zero(id::dre, "Dre", errmsg) || allocate_zero(id::dhrv0, "DhrV0", errmsg))
            return releaserefined();
        id::v0drrv0.fill(0.0);
        if (allocate_zero(id::e1v0, "E1V0", errmsg)) return releaserefined();
        if (obl) {
            id::v0e2v0.fill(0.0);
            id::v0dhr2v0.fill(0.0);
            if (allocate_zero(id::dhe_1, "Dhe_1", errmsg) ||
                allocate_zero(id::dhe_2, "Dhe_2", errmsg))
                return releaserefined();
        }
        if (allocate_zero(id::dre_2, "Dre_2", errmsg)) return releaserefined();
    }
    if (shear) {
        if (allocate_zero(id::dle, "Dle", errmsg) || allocate_zero(id::dhlv0, "DhlV0", errmsg) ||
            allocate_zero(id::dhltv0, "DhlTV0", errmsg))
            return releaserefined();
        id::v0dllv0.fill(0.0);
        if (curved) {
            // These sums couple curvature with shear and are cleared only when both are on;
            // abcdmatrices reads them under curve_flag 1 only.
            id::v0drlv0.fill(0.0);
            id::dle2v0.fill(0.0);
            if (obl) id::v0dhl2v0.fill(0.0);
        }
        if (damping) {
            if (allocate_zero(id::dle_damp, "Dle_damp", errmsg) ||
                allocate_zero(id::dhlv0_damp, "DhlV0_damp", errmsg) ||
                allocate_zero(id::dhltv0_damp, "DhlTV0_damp", errmsg))
                return releaserefined();
            id::v0dllv0_damp.fill(0.0);
        }
    }

    // Element work arrays on the stack, viewed at each element's size: a
    // group that its flags leave out is passed as an empty view.
    xs::pass::Strain dre_b, dre2_b, dhe1_b, dhe2_b, dle_b, dle2_b, loc_b, dhr_b, en1_b, dhl_b,
        dhlt_b, damp_b;
    // One el serves all the elements. Its views are set again for each element, because the row
    // count n can differ from one to the next.
    elementlib::FirstOrderRows el;
    // Filled by position, so the order here has to follow the members of Mesh.
    const xs::pass::Mesh mesh{layer_flag, layer_material, layer_angle, oblique_flag, nelem,
                          element,    coord,          elem_id,     elem_angle,   mat_type,
                          density,    mat_damping,    layer_damping, thermal_flag, temperature};
    xs::Alloc<int, 1> order;
    if (!xs::pass::order_by_lowest_node(mesh, order, errmsg)) return releaserefined();
    // The lambda returns false to report a failed element, which makes done false and leads to the
    // release at the end.
    const bool done = xs::pass::for_each_element_ordered(mesh, order, [&](int ielem, idx n) {
        const auto sel = [n](bool on, auto& b) { return on ? b.at(n) : Mat<double>(); };
        const Mat<double> W = loc_b.at(n);
        // Picks this element's rows of V0 into W, which serves twice: as input to elemrefinedfirst
        // through el.W and as a factor of dle2v0 further down.
        xs::pass::gather_rows(V0, n, W);
        el.W = W;
        el.dre = sel(curved, dre_b), el.dhr = sel(curved, dhr_b), el.en1 = sel(curved, en1_b);
        el.dre2 = sel(curved, dre2_b), el.dhe1 = sel(obl, dhe1_b), el.dhe2 = sel(obl, dhe2_b);
        el.dle = sel(shear, dle_b), el.dhl = sel(shear, dhl_b), el.dhlt = sel(shear, dhlt_b);
        el.dle2 = sel(shear && curved, dle2_b);
        elementlib::elemrefinedfirst(ielem, timoshenko_flag, curve_flag, oblique_flag, vlasov_flag,
                                     oblique, curvature, elem_angle, el, errmsg);
        // elemrefinedfirst returns nothing and reports failure through errmsg alone. This test
        // must come before any block is added, and a text already in errmsg would be taken for a
        // failure.
        if (!errmsg.is_blank()) return false;

        const Vec<const int> g = id::g.vec();
        using xs::pass::Form;
        // Adds an element block to the global array at the rows that g gives; g belongs to the
        // current element.
        const auto add = [&](Mat<const double> block, xs::Alloc<double, 2>& global) {
            finiteelement::assembledir(global, block, g);
        };
        if (curved) {
            add(el.dre, id::dre);
            add(el.dhr, id::dhrv0);
            // drr is not spread over global rows like the blocks around it: it goes straight into
            // a 4x4 sum over the elements.
            xs::pass::add_energy(Form::plain, 1.0, el.drr, id::v0drrv0);
            add(el.en1, id::e1v0);
            if (obl) {
                add(el.dhe1, id::dhe_1);
                add(el.dhe2, id::dhe_2);
                xs::pass::add_energy(Form::plus_transposed, 0.5, el.en2, id::v0e2v0);
                xs::pass::add_energy(Form::plus_transposed, 1.0, el.dhr2, id::v0dhr2v0);
            }
            add(el.dre2, id::dre_2);
        }
        if (shear) {
            add(el.dle, id::dle);
            add(el.dhl, id::dhlv0);
            add(el.dhlt, id::dhltv0);
            xs::pass::add_energy(Form::plain, 1.0, el.dll, id::v0dllv0);
            if (damping) {
                // The damping terms are gei times the stiffness terms.
                const double gei = id::gei;
                // One scratch block is shared by the three damped terms. Each call of add_damped
                // overwrites all n x 4 entries and adds them to the global array before the next
                // call reuses it.
                const Mat<double> B = damp_b.at(n);
                const auto add_damped = [&](Mat<const double> block, xs::Alloc<double, 2>& global) {
                    // With gei 0.02, a stiffness entry of 50 contributes 1.0 to the damping array.
                    for (int c = 1; c <= 4; ++c)
                        for (idx i = 1; i <= n; ++i) B(i, c) = gei * block(i, c);
                    add(B, global);
                };
                add_damped(el.dle, id::dle_damp);
                add_damped(el.dhl, id::dhlv0_damp);
                add_damped(el.dhlt, id::dhltv0_damp);
                xs::pass::add_energy(Form::plain, gei, el.dll, id::v0dllv0_damp);
            }
            if (curved) {
                xs::pass::add_energy(Form::plain, 1.0, el.drl, id::v0drlv0);
                // dle2 has no global array. It is multiplied by the element's own warping rows
                // here, and only the 4x4 result is kept.
                xs::pass::add_cross(el.dle2, W, id::dle2v0);
                if (obl) xs::pass::add_energy(Form::plain, 1.0, el.dhl2, id::v0dhl2v0);
            }
        }
        return true;
    });
    if (!done) releaserefined();
}

// Runs after V1S is known and, with curve_flag 1, V1 as well, since the element rows of both are
// inputs. On success the arrays stay allocated until releasesecondorder.
void assemblerefinedarm(int layer_flag, Vec<const int> layer_material,
                        Vec<const double> layer_angle, int nsize, int timoshenko_flag,
                        int curve_flag, int oblique_flag, int vlasov_flag,
                        Vec<const double> curvature, Vec<const double> oblique, int nelem,
                        Mat<const int> element, Mat<const double> coord, Vec<const int> elem_id,
                        Mat<const double> elem_angle, Vec<const int> mat_type,
                        Vec<const double> density, Vec<const double> mat_damping,
                        Vec<const double> layer_damping, Mat<const double> V0,
                        Mat<const double> V1, Mat<const double> V1S, int thermal_flag,
                        Vec<const double> temperature, xs::Text errmsg) {
    // Nothing to assemble without a shear model.
    if (!(timoshenko_flag == 1 || vlasov_flag == 1)) return;
    const bool curved = curve_flag == 1;
    const bool obl = curved && oblique_flag == 1;

    const auto alloc = [&](xs::Alloc<double, 2>& a, std::string_view name) {
        return allocate_zero(a, name, errmsg, nsize);
    };
    id::d2t.deallocate();
    if (alloc(id::d2t, "D2T")) return releasesecondorder();
    // d0l and d1l are allocated for every curved section but receive element blocks only in the
    // oblique case; otherwise they stay zero.
    if (curved && (alloc(id::d0c, "D0C") || alloc(id::d0l, "D0L") || alloc(id::d1c, "D1C") ||
                   alloc(id::d1l, "D1L")))
        return releasesecondorder();

    xs::pass::Strain w0_b, w1_b, ws_b, d2t_b, d0c_b, d1c_b, d0l_b, d1l_b;
    const xs::pass::Mesh mesh{layer_flag, layer_material, layer_angle, oblique_flag, nelem,
                          element,    coord,          elem_id,     elem_angle,   mat_type,
                          density,    mat_damping,    layer_damping, thermal_flag, temperature};
    xs::Alloc<int, 1> order;
    if (!xs::pass::order_by_lowest_node(mesh, order, errmsg)) return releasesecondorder();
    const bool done = xs::pass::for_each_element_ordered(mesh, order, [&](int ielem, idx n) {
        const auto sel = [n](bool on, auto& b) { return on ? b.at(n) : Mat<double>(); };
        // Built anew for each element, so no view from the previous element carries over.
        elementlib::SecondOrderRows rows;
        // W1 is an empty view when curve_flag is not 1, and V1 is then not read at all.
        const Mat<double> W0 = w0_b.at(n), WS = ws_b.at(n), W1 = sel(curved, w1_b);
        xs::pass::gather_rows(V0, n, W0);
        if (curved) xs::pass::gather_rows(V1, n, W1);
        xs::pass::gather_rows(V1S, n, WS);
        rows.W0 = W0, rows.W1 = W1, rows.WS = WS;
        rows.d2t = d2t_b.at(n);
        rows.d0c = sel(curved, d0c_b), rows.d1c = sel(curved, d1c_b);
        rows.d0l = sel(obl, d0l_b), rows.d1l = sel(obl, d1l_b);
        elementlib::elemrefinedsecond(ielem, curve_flag, oblique_flag, oblique, curvature,
                                      elem_angle, rows, errmsg);
        if (!errmsg.is_blank()) return false;

        const Vec<const int> g = id::g.vec();
        finiteelement::assembledir(id::d2t, rows.d2t, g);
        if (curved) {
            finiteelement::assembledir(id::d0c, rows.d0c, g);
            finiteelement::assembledir(id::d1c, rows.d1c, g);
        }
        if (obl) {
            finiteelement::assembledir(id::d0l, rows.d0l, g);
            finiteelement::assembledir(id::d1l, rows.d1l, g);
        }
        return true;
    });
    if (!done) releasesecondorder();
}

void solvewarping(Mat<const double> rhs, Mat<double> sol) {
    // The solver reads each column of the load before it overwrites it, so
    // rhs may be sol itself.
    tavocalc::warpingsolver(id::dc, id::dctpsi.mat(), id::psi_cl, rhs, id::e, sol, 4,
                            id::constraint_dof.vec(), id::nsize, id::skyline, id::diagonal);
}

void solvewarping(Mat<double> rhs_and_sol) { solvewarping(rhs_and_sol, rhs_and_sol); }

// Must run before curvaturerhs, which overwrites dhe with the right-hand side of V1.
void solvewarpingclassical(Mat<double> V0) {
    tavocalc::warpingsolverclassical(id::dc, id::dctpsi.mat(), id::psi_cl, id::dhe, id::e, V0, 4,
                                     id::constraint_dof.vec(), id::nsize, id::skyline,
                                     id::diagonal);
}

// Needs alphah, which the classical pass allocates only under its thermal flag.
void solvewarpingthermal(Vec<double> VT) {
    tavocalc::warpingsolverthermal(id::dc, id::dctpsi.mat(), id::psi_cl, id::alphah, id::e, VT, 4,
                                   id::constraint_dof.vec(), id::nsize, id::skyline, id::diagonal);
}

// Needs assemblerefined to have run with curve_flag 1, since the arrays summed here are allocated
// only then. The old content of dhe is lost, so V0 has to be solved first.
void curvaturerhs(int oblique_flag) {
    const idx n = id::dhe.size();
    double* h = id::dhe.data();
    const double *r = id::dhrv0.data(), *s = id::dre.data(), *t = id::e1v0.data();
    // Runs over the raw storage, which relies on all the arrays having the same shape as dhe; only
    // the size of dhe is looked at. Entries 1, 2 and 3 give 6, and an oblique entry of 0.5 makes
    // it 6.5.
    for (idx k = 0; k < n; ++k) h[k] = r[k] + s[k] + t[k];
    if (oblique_flag == 1) {
        const double* o = id::dhe_1.data();
        for (idx k = 0; k < n; ++k) h[k] += o[k];
    }
}

// Needs the shear arrays of assemblerefined, so timoshenko_flag or vlasov_flag must have been 1.
void shearrhs(Mat<double> out) {
    const idx n = out.size();
    double* o = out.data();
    const double *l = id::dhlv0.data(), *d = id::dle.data(), *t = id::dhltv0.data();
    // out must be stored without gaps and match the nsize x 4 arrays, as one flat index runs
    // through all of them. With dhlv0 5, dle 1 and dhltv0 2 the entry becomes 5 - (1 + 2) = 2.
    for (idx k = 0; k < n; ++k) o[k] = l[k] - (d[k] + t[k]);
}

void constitutivemodelscurved(int oblique_flag, int /*curve_flag*/, Mat<const double> V0,
                              Mat<const double> Aee, Mat<const double> V1, Mat<double> Aee_k,
                              Mat<double> flex_curved, double& tension_center_k_x2,
                              double& tension_center_k_x3, xs::Text errmsg) {
    // Only oblique_flag is tested, while dhe_1 and dhe_2 exist only if curve_flag was 1 too, so
    // this model is for curved sections only.
    const bool obl = oblique_flag == 1;
    xs::Fixed<double, 4, 4> L1, L2;
    {
        const auto a = cross(V0, id::dhrv0), b = cross(V0, id::dre), c = cross(V0, id::e1v0);
        // L1 uses V0 alone, without V1. Entries 1, 2 and 3 of a, b and c give 1 + 4 + 3 = 8, and
        // an oblique entry of 0.5 adds 1 more.
        for (int k = 0; k < 16; ++k) L1.v[k] = a.v[k] + 2.0 * b.v[k] + c.v[k];
        if (obl) {
            const auto h = cross(V0, id::dhe_1);
            for (int k = 0; k < 16; ++k) L1.v[k] += 2.0 * h.v[k];
        }
    }
    {
        // dhe must still hold what curvaturerhs left there, the load that V1 was solved from. A
        // classical right-hand side in its place would give a wrong L2 without any message.
        const auto a = cross(V1, id::dhe), b = cross(V0, id::dre_2);
        for (int k = 0; k < 16; ++k) L2.v[k] = a.v[k] + id::v0drrv0.v[k] + 2.0 * b.v[k];
        if (obl) {
            const auto h = cross(V0, id::dhe_2);
            for (int k = 0; k < 16; ++k)
                L2.v[k] += 2.0 * h.v[k] + id::v0dhr2v0.v[k] + id::v0e2v0.v[k];
        }
    }
    // L1 and L2 need not be symmetric as summed, so both pass through sym before they are added to
    // Aee.
    const auto s1 = fields::sym(L1), s2 = fields::sym(L2);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) Aee_k(i, j) = Aee(i, j) + s1(i, j) + s2(i, j);

    finiteelement::invert(Aee_k, flex_curved, "Aee_k", errmsg);
    // After a failed inversion Aee_k is already overwritten, but the two tension centre
    // coordinates keep the values they had on entry.
    if (!errmsg.is_blank()) return;
    tavocalc::tensioncenter(flex_curved, tension_center_k_x2, tension_center_k_x3);
}

}  // namespace utility
