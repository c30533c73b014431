// The trapeze-effect pass: the four trapeze matrices of the section from
// the classical warping.
#include "TavoInternalData.hpp"
#include "elem.hpp"
#include "element_pass.hpp"
#include "util.hpp"

namespace utility {

// Sums four 4x4 matrices over the elements, using the classical warping V0, and hands back their
// symmetric parts in T1 to T4. For each element the callback gathers its rows of V0, has
// elemmattrapeze fill four local blocks and adds them to the totals. T holds views, so the sums go
// straight into the caller's storage. On an element error the callback stops before adding that
// element, and the totals are left partial and not symmetrised.
void trapezeeffect(int layer_flag, Vec<const int> layer_material, Vec<const double> layer_angle,
                   int oblique_flag, int nelem, Mat<const double> coord, Mat<const int> element,
                   Vec<const int> elem_id, Mat<const double> elem_angle, Vec<const int> mat_type,
                   Vec<const double> density, Vec<const double> mat_damping,
                   Vec<const double> layer_damping, Mat<const double> V0, Mat<double> T1,
                   Mat<double> T2, Mat<double> T3, Mat<double> T4, int thermal_flag,
                   Vec<const double> temperature, xs::Text errmsg) {
    using xs::idx;
    const Mat<double> T[4] = {T1, T2, T3, T4};
    for (const Mat<double>& t : T) t.fill(0.0);

    xs::pass::Strain loc_b;
    xs::Fixed<double, 4, 4> el[4];
    const xs::pass::Mesh mesh{layer_flag, layer_material, layer_angle, oblique_flag, nelem,
                          element,    coord,          elem_id,     elem_angle,   mat_type,
                          density,    mat_damping,    layer_damping, thermal_flag, temperature};
    const bool done = xs::pass::for_each_element(mesh, [&](int ielem, idx n) {
        const Mat<double> loc_warp = loc_b.at(n);
        xs::pass::gather_rows(V0, n, loc_warp);
        for (auto& m : el) m.fill(0.0);
        elementlib::elemmattrapeze(ielem, oblique_flag, elem_angle, loc_warp, el[0].mat(),
                                   el[1].mat(), el[2].mat(), el[3].mat(), errmsg);
        if (!errmsg.is_blank()) return false;
        for (int k = 0; k < 4; ++k)
            for (int j = 1; j <= 4; ++j)
                for (int i = 1; i <= 4; ++i) T[k](i, j) += el[k](i, j);
        return true;
    });
    if (!done) return;

    // The element sums are not symmetric; their symmetric parts are.
    for (const Mat<double>& t : T) {
        // The copy keeps both source entries intact while t is overwritten. With t(1,2) = 4 and
        // t(2,1) = 2 both become 3; working in place, t(2,1) would turn 3 first and t(1,2) would
        // then get 3.5.
        xs::Fixed<double, 4, 4> c;
        for (int j = 1; j <= 4; ++j)
            for (int i = 1; i <= 4; ++i) c(i, j) = t(i, j);
        for (int j = 1; j <= 4; ++j)
            for (int i = 1; i <= 4; ++i) t(i, j) = 0.5 * (c(i, j) + c(j, i));
    }
}

}  // namespace utility
