// The two refined element passes over a two-element mesh (a nine-node and
// an eight-node quadrilateral sharing an edge, one ply at a fixed angle and
// one with its angle varying node by node) against a dense assembly, built
// here, of the element matrices: every global array and 4x4 sum that the
// flags select is its combination of the assembled matrices with the
// warping fields; nothing else is allocated or touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "GlobalDataFun.hpp"
#include "TavoInternalData.hpp"
#include "elem.hpp"
#include "element_test.hpp"
#include "meshes.hpp"
#include "preprocess.hpp"
#include "shared_state.hpp"
#include "util.hpp"

using namespace xstest;

namespace {

using xs::Mat;
using xs::Vec;

// The element matrices in the element routine's output order.
enum { DRE, DHR, DRR, DLE, DHL, DLL, DRL, EN1, EN2, DHE1, DHE2, DHR2, DRE2, DHL2, DLE2, NMAT };
// True marks an n x n matrix over the element's dofs, false an n x 4 one. The entries follow the
// enum's order, so a change to one needs the same change to the other; assemble() sizes both the
// element and the global matrices from this table.
constexpr bool kSquare[NMAT] = {false, true, true,  false, true,  true,  true, true,
                                true,  false, false, true, false, true, false};

// One case of switches. The integers go to the routines as they are, while the predicates tell
// which terms the tests expect. With timoshenko = 1, curve = 0 and oblique = 1, obl() is false, so
// only the shear terms are expected although the oblique flag is passed.
struct Flags {
    const char* name;
    int timoshenko, curve, oblique, vlasov, damping;
    bool shear() const { return timoshenko == 1 || vlasov == 1; }
    bool curved() const { return curve == 1; }
    bool obl() const { return curved() && oblique == 1; }
    // Damping on its own selects nothing: the damped arrays are weighted copies of shear terms, so
    // they need shear() too.
    bool damped() const { return shear() && damping != 0; }
};

// Returns x + s * y. It works on the flat storage, so x and y must have the same shape; x is taken
// by value and the caller's matrix stays unchanged.
Dense plus(Dense x, const Dense& y, double s = 1.0) {
    for (std::size_t n = 0; n < x.a.size(); ++n) x.a[n] += s * y.a[n];
    return x;
}
Dense scaled(Dense x, double s) {
    for (double& v : x.a) v *= s;
    return x;
}
// x plus its transpose, and below it x minus its transpose; both need a square x.
Dense sum_t(const Dense& x) { return plus(x, tr(x)); }
Dense skew(const Dense& x) { return plus(x, tr(x), -1.0); }

// A repeatable full field with no random numbers. Each caller gives its own frequency f, so V0, V1
// and V1S differ and a pass that swapped two of them would not match.
Dense field(int rows, double f) {
    Dense W(rows, 4);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= rows; ++i) W(i, j) = std::sin(f * i + 0.7 * j * j);
    return W;
}

// The flat copy relies on both types storing their elements in the same order. The extents are
// read first, so callers check that the array is allocated before they come here.
Dense of(const xs::Alloc<double, 2>& a) {
    Dense d(static_cast<int>(a.extent(1)), static_cast<int>(a.extent(2)));
    std::copy(a.data(), a.data() + a.size(), d.a.begin());
    return d;
}
Dense of(const xs::Fixed<double, 4, 4>& a) {
    Dense d(4, 4);
    std::copy(a.v, a.v + 16, d.a.begin());
    return d;
}

// Inputs, warping fields and reference matrices for one set of flags. The constructor also fills
// module-wide state that the passes read and the destructor releases it, so only one Section may
// be alive at a time.
struct Section {
    Mesh m = rectangle(1.0, 0.6, 2, 1, Elem::Mixed, 0.4, -0.3);
    EntryCall c;
    char buf[300];
    int nsize = 0;
    Dense V0, V1, V1S;
    // The element matrices scattered into the dofs of the mesh; the damped
    // ones weighted by each element's damping coefficient.
    std::array<Dense, NMAT> G;
    Dense DLEd, DHLd, DLLd;

    explicit Section(const Flags& k) {
        // Column 1 and one column for each of the nine node slots: the loop below writes column s
        // + 1, up to 10.
        c.ncol = 10;
        set_mesh(c, m);
        c.add_orthotropic({140, 10, 9, 5, 4.5, 3.2, 0.3, 0.28, 0.45});
        c.add_orthotropic({40, 12, 11, 4, 3.5, 3.0, 0.25, 0.3, 0.4});
        // The two elements use different materials with different coefficients, so a damped sum is
        // not just a multiple of the undamped one, and a coefficient taken from the wrong element
        // shows.
        c.mat_damping = {0.02, 0.05};
        c.elem_id = {1, 2};
        c.timoshenko_flag = k.timoshenko, c.curve_flag = k.curve, c.oblique_flag = k.oblique;
        c.vlasov_flag = k.vlasov;
        c.curvature = {0.05, 0.02, -0.01};
        if (k.oblique == 1) c.oblique = {0.9, 0.3, 0.0};
        // Column-major access with 1-based element and column: with two elements, angle(2, 3) is
        // entry 1 + 2 * 2 = 5.
        const auto angle = [&](int e, int col) -> double& {
            return c.elem_angle[static_cast<std::size_t>((e - 1) + m.nelem * (col - 1))];
        };
        angle(1, 1) = 30, angle(1, 2) = 15, angle(1, 3) = 540;  // one angle pair for the element
        // Slot s is held in column s + 1, so the values run from 17 at slot 1 to 73 at slot 9.
        for (int s = 1; s <= 9; ++s) angle(2, s + 1) = 10.0 + 7.0 * s;  // an angle at each node
        fit_inputs(c);
        // A module global and not an argument of the passes, so it has to be set before they run
        // and put back by the destructor.
        globaldatafun::damping_flag = k.damping;

        xs::Text msg(buf);
        // buf starts uninitialised; blanking it is what lets the later checks read any text as a
        // reported error.
        msg.blank();
        preprocessmodule::preprocessanalysisdata(
            0, Vec<double>(c.layer_angle.data(), 1), c.oblique_flag, Vec<const double>(c.curvature.data(), 3),
            Vec<double>(c.oblique.data(), 3), m.nnode, c.nmate, Mat<const double>(c.coord.data(), m.nnode, 2),
            Mat<double>(c.elem_angle.data(), m.nelem, c.ncol), Vec<const int>(c.mat_type.data(), c.nmate),
            Mat<const double>(c.mat_prop.data(), c.nmate, 21), 0, Mat<const double>(c.cte.data(), c.nmate, 6),
            msg);
        EXPECT_TRUE(msg.is_blank());
        // Read after preprocessing and before the lines below, since the fields and every matrix
        // in assemble() are sized by it.
        nsize = id::nsize;
        V0 = field(nsize, 1.3), V1 = field(nsize, 0.6), V1S = field(nsize, 2.1);
        assemble(k);
    }
    // Both passes are released whichever one the test ran, also when a fatal assertion ends the
    // test early. An array left behind would show up in the next case's list of allocated arrays.
    ~Section() {
        utility::releaserefined();
        utility::releasesecondorder();
        preprocessmodule::releasesetup();
        globaldatafun::damping_flag = 0;
    }
    xs::Text msg() { return xs::Text(buf); }
    // Trailing blanks are trimmed, so a message that is all blank compares equal to an empty
    // string.
    std::string message() const { return std::string(xs::Text::trim_right(std::string_view(buf, 300))); }

    Mat<const int> element() const { return Mat<const int>(c.element.data(), m.nelem, 9); }
    Mat<const double> coord() const { return Mat<const double>(c.coord.data(), m.nnode, 2); }
    Mat<const double> elem_angle() const { return Mat<const double>(c.elem_angle.data(), m.nelem, c.ncol); }
    Vec<const int> elem_id() const { return Vec<const int>(c.elem_id.data(), m.nelem); }
    Vec<const int> mat_type() const { return Vec<const int>(c.mat_type.data(), c.nmate); }
    Vec<const double> per_mate(const std::vector<double>& v) const { return Vec<const double>(v.data(), c.nmate); }
    Vec<const double> curvature() const { return Vec<const double>(c.curvature.data(), 3); }
    Vec<const double> oblique() const { return Vec<const double>(c.oblique.data(), 3); }
    Vec<const double> temperature() const { return Vec<const double>(c.temperature.data(), m.nnode); }

    // The element matrices of every element, at the dofs that the element
    // table gives its nodes.
    void assemble(const Flags& k) {
        // These start at zero because scatter() only adds.
        for (int i = 0; i < NMAT; ++i) G[i] = Dense(nsize, kSquare[i] ? nsize : 4);
        DLEd = Dense(nsize, 4), DHLd = DLLd = Dense(nsize, nsize);
        for (int e = 1; e <= m.nelem; ++e) {
            std::vector<int> dof;
            // A zero slot is a node the element lacks and is skipped, so n is 27 for the nine-node
            // element and 24 for the eight-node one. Node 5 gives dofs 13, 14 and 15.
            for (int s = 1; s <= 9; ++s)
                if (const int nd = m.slot(e, s); nd != 0)
                    for (int r = 1; r <= 3; ++r) dof.push_back(3 * (nd - 1) + r);
            const int n = static_cast<int>(dof.size());
            // Loads element e into the shared state. The call to elemmatrefined takes no
            // coordinates or materials, so this has to come first, for the same e.
            preprocessmodule::extractelementdata(0, Vec<const int>(c.layer_material.data(), 1),
                                                 Vec<const double>(c.layer_angle.data(), 1), c.oblique_flag, e,
                                                 element(), elem_id(), coord(), mat_type(), elem_angle(), 0,
                                                 temperature(), per_mate(c.density), per_mate(c.mat_damping),
                                                 Vec<const double>(c.layer_damping.data(), 1));
            std::array<Dense, NMAT> el;
            for (int i = 0; i < NMAT; ++i) el[i] = Dense(n, kSquare[i] ? n : 4);
            // Filled with a non-blank character, so the check after the call passes only if the
            // routine clears the message itself.
            std::string emsg(300, '#');
            elementlib::elemmatrefined(e, k.timoshenko, k.curve, k.oblique, k.vlasov, oblique(), curvature(),
                                       elem_angle(), el[DRE].mat(), el[DHR].mat(), el[DRR].mat(), el[DLE].mat(),
                                       el[DHL].mat(), el[DLL].mat(), el[DRL].mat(), xs::Text(emsg.data(), 300),
                                       el[EN1].mat(), el[EN2].mat(), el[DHE1].mat(), el[DHE2].mat(),
                                       el[DHR2].mat(), el[DRE2].mat(), el[DHL2].mat(), el[DLE2].mat());
            // A fatal assertion returns from the enclosing function, which must be void; here it
            // leaves assemble() and not the test. The constructor cannot hold one, hence its
            // EXPECT_TRUE.
            ASSERT_TRUE(blank(emsg));
            // Material numbers are 1-based: element 2 has material 2 and takes entry 1, which is
            // 0.05. Without damping the weight is zero and the three damped matrices stay zero.
            const double gei = k.damped() ? c.mat_damping[static_cast<std::size_t>(c.elem_id[e - 1] - 1)] : 0.0;
            // Rows always go to global dofs. Four columns mean an n x 4 matrix whose column number
            // is kept; otherwise columns are dofs as well. The test on 4 is unambiguous because n
            // is 24 or 27. Dofs on the shared edge collect from both elements.
            const auto scatter = [&](const Dense& x, Dense& into, double s) {
                for (int j = 1; j <= x.c; ++j)
                    for (int i = 1; i <= n; ++i) into(dof[i - 1], x.c == 4 ? j : dof[j - 1]) += s * x(i, j);
            };
            for (int i = 0; i < NMAT; ++i) scatter(el[i], G[i], 1.0);
            scatter(el[DLE], DLEd, gei);
            scatter(el[DHL], DHLd, gei);
            scatter(el[DLL], DLLd, gei);
        }
    }
};

// Values are in the order timoshenko, curve, oblique, vlasov, damping. The last case turns on
// every predicate, so each array and sum is compared at least once; the two curved cases without
// shear are skipped by the second-order test.
const Flags kFlags[] = {
    {"shear", 1, 0, 0, 0, 0},          {"vlasov alone", 0, 0, 0, 1, 0},
    {"curved", 0, 1, 0, 0, 0},         {"curved, oblique", 0, 1, 1, 0, 0},
    {"oblique alone", 1, 0, 1, 0, 1},  {"curved shear, damped", 1, 1, 0, 0, 1},
    {"every term, damped", 1, 1, 1, 0, 1},
};

// A shared nsize x 4 array, whether the flags select it, and its value.
struct Rows {
    // Also compared with the names from allocated_shared_arrays(), so the spelling must match that
    // list.
    const char* name;
    xs::Alloc<double, 2>* a;
    bool on;
    Dense want;
};

// Rounding of sums over at most two elements' rows.
constexpr double kTol = 1e-14;

}  // namespace

TEST(RefinedAssembly, FirstOrderPassIsTheDenseCombinationOfItsElementMatrices) {
    for (const Flags& k : kFlags) {
        SCOPED_TRACE(k.name);
        Section s(k);
        // The reference binds only V0; V0t is an object of its own that holds the transpose.
        const Dense &V0 = s.V0, V0t = tr(s.V0);
        const auto& G = s.G;
        // V0^T X V0, which reduces an nsize x nsize matrix to 4 x 4.
        const auto energy = [&](const Dense& X) { return mul(V0t, mul(X, V0)); };
        struct Sum {
            const char* name;
            xs::Fixed<double, 4, 4>* sum;
            bool on;
            Dense want;
        };
        // Expected values are computed for every entry, but compared only where the flag is on.
        // dle2v0 is no energy: DLE2 has four columns, so its transpose times V0 is already 4 x 4.
        Sum sums[] = {
            {"v0drrv0", &id::v0drrv0, k.curved(), energy(G[DRR])},
            {"v0e2v0", &id::v0e2v0, k.obl(), scaled(energy(sum_t(G[EN2])), 0.5)},
            {"v0dhr2v0", &id::v0dhr2v0, k.obl(), energy(sum_t(G[DHR2]))},
            {"v0dllv0", &id::v0dllv0, k.shear(), energy(G[DLL])},
            {"v0drlv0", &id::v0drlv0, k.shear() && k.curved(), energy(G[DRL])},
            {"dle2v0", &id::dle2v0, k.shear() && k.curved(), mul(tr(G[DLE2]), V0)},
            {"v0dhl2v0", &id::v0dhl2v0, k.shear() && k.obl(), energy(G[DHL2])},
            {"v0dllv0_damp", &id::v0dllv0_damp, k.damped(), energy(s.DLLd)},
        };
        // A sum that the flags leave out keeps what it held.
        for (Sum& x : sums) x.sum->fill(7.5);
        utility::assemblerefined(0, Vec<const int>(s.c.layer_material.data(), 1),
                                 Vec<const double>(s.c.layer_angle.data(), 1), k.timoshenko, k.curve, k.oblique,
                                 k.vlasov, s.curvature(), s.oblique(), s.m.nelem, s.element(), s.coord(),
                                 s.elem_id(), s.elem_angle(), s.mat_type(), s.per_mate(s.c.density),
                                 s.per_mate(s.c.mat_damping), Vec<const double>(s.c.layer_damping.data(), 1),
                                 V0.cmat(), 0, s.temperature(), s.msg());
        ASSERT_EQ(s.message(), "");

        // DHR and EN1 enter through their symmetric sums, while DHL is applied both as it is and
        // transposed, since the two products differ for an unsymmetric matrix.
        const Rows rows[] = {
            {"dre", &id::dre, k.curved(), G[DRE]},
            {"dhrv0", &id::dhrv0, k.curved(), mul(sum_t(G[DHR]), V0)},
            {"e1v0", &id::e1v0, k.curved(), scaled(mul(sum_t(G[EN1]), V0), 0.5)},
            {"dre_2", &id::dre_2, k.curved(), G[DRE2]},
            {"dhe_1", &id::dhe_1, k.obl(), G[DHE1]},
            {"dhe_2", &id::dhe_2, k.obl(), G[DHE2]},
            {"dle", &id::dle, k.shear(), G[DLE]},
            {"dhlv0", &id::dhlv0, k.shear(), mul(G[DHL], V0)},
            {"dhltv0", &id::dhltv0, k.shear(), mul(tr(G[DHL]), V0)},
            {"dle_damp", &id::dle_damp, k.damped(), s.DLEd},
            {"dhlv0_damp", &id::dhlv0_damp, k.damped(), mul(s.DHLd, V0)},
            {"dhltv0_damp", &id::dhltv0_damp, k.damped(), mul(tr(s.DHLd), V0)},
        };
        // These two are expected under every set of flags; the names of the selected arrays are
        // added to them.
        std::vector<std::string> want_allocated{"constr", "material_matrix"};
        for (const Rows& r : rows) {
            SCOPED_TRACE(r.name);
            if (!r.on) continue;
            want_allocated.push_back(r.name);
            ASSERT_TRUE(r.a->allocated());
            // Keeps the comparison from passing merely because both sides are zero.
            EXPECT_GT(r.want.maxabs(), 0.0);
            expect_near_mat(of(*r.a), r.want, kTol, r.name);
        }
        // Arrays that are off were skipped above; this comparison of whole lists is what catches
        // one that was allocated all the same.
        std::vector<std::string> got_allocated = allocated_shared_arrays();
        std::sort(got_allocated.begin(), got_allocated.end());
        std::sort(want_allocated.begin(), want_allocated.end());
        EXPECT_EQ(got_allocated, want_allocated);
        for (const Sum& x : sums) {
            SCOPED_TRACE(x.name);
            if (x.on) {
                EXPECT_GT(x.want.maxabs(), 0.0);
                expect_near_mat(of(*x.sum), x.want, kTol, x.name);
            } else {
                // Zero tolerance: the fill value must still be there exactly.
                expect_near_mat(of(*x.sum), Dense(4, 4, 7.5), 0.0, x.name);
            }
        }
    }
}

TEST(RefinedAssembly, SecondOrderPassIsTheDenseCombinationOfItsElementMatrices) {
    for (const Flags& k : kFlags) {
        if (!k.shear()) continue;
        SCOPED_TRACE(k.name);
        Section s(k);
        const auto& G = s.G;
        const Dense &V0 = s.V0, &V1 = s.V1, &VS = s.V1S;
        // A collects what multiplies V1 in d0c and VS in d1c; A2 is the same combination of the
        // oblique matrices and is used in d0l only.
        const Dense A = plus(sum_t(G[DHR]), G[EN1]), A2 = plus(sum_t(G[DHR2]), G[EN2]);
        // Without curvature an empty matrix stands in for V1, so the pass must not read V1 in
        // those cases.
        utility::assemblerefinedarm(0, Vec<const int>(s.c.layer_material.data(), 1),
                                    Vec<const double>(s.c.layer_angle.data(), 1), s.nsize, k.timoshenko, k.curve,
                                    k.oblique, k.vlasov, s.curvature(), s.oblique(), s.m.nelem, s.element(),
                                    s.coord(), s.elem_id(), s.elem_angle(), s.mat_type(), s.per_mate(s.c.density),
                                    s.per_mate(s.c.mat_damping), Vec<const double>(s.c.layer_damping.data(), 1),
                                    V0.cmat(), k.curved() ? V1.cmat() : Mat<const double>(), VS.cmat(), 0,
                                    s.temperature(), s.msg());
        ASSERT_EQ(s.message(), "");
        const Dense none(s.nsize, 4);
        // In d1c the factor -1 belongs to the outermost plus, so only DLE2 is subtracted. No
        // damped matrix appears here: the damping flag must leave these five arrays unchanged. d0l
        // and d1l are expected whenever curvature is on, and hold zeros without the oblique terms.
        const Rows rows[] = {
            {"d2t", &id::d2t, true, plus(mul(skew(G[DHL]), VS), mul(G[DLL], V0), -1.0)},
            {"d0c", &id::d0c, k.curved(), plus(plus(mul(A, V1), mul(G[DRR], V0)), G[DRE2])},
            {"d1c", &id::d1c, k.curved(),
             plus(plus(plus(mul(skew(G[DHL]), V1), mul(A, VS)), mul(skew(G[DRL]), V0)), G[DLE2], -1.0)},
            {"d0l", &id::d0l, k.curved(), k.obl() ? plus(mul(A2, V0), G[DHE2]) : none},
            {"d1l", &id::d1l, k.curved(), k.obl() ? mul(skew(G[DHL2]), V0) : none},
        };
        for (const Rows& r : rows) {
            SCOPED_TRACE(r.name);
            ASSERT_EQ(r.a->allocated(), r.on);
            if (!r.on) continue;
            expect_near_mat(of(*r.a), r.want, kTol, r.name);
        }
        // Index 3 is d0l, so this depends on the order of the table. The check is limited to
        // oblique cases because zero is the right value otherwise.
        if (k.obl()) EXPECT_GT(rows[3].want.maxabs(), 0.0);
    }
}
