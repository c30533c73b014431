// Corrupted host input, drawn at random from fixed seeds: every call either
// fails with a message or returns finite results, leaves nothing allocated,
// and does not disturb the next good call, which must give its results bit
// for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "GlobalDataFun.hpp"
#include "meshes.hpp"
#include "shared_state.hpp"
#include "tempdir.hpp"

using namespace xstest;

namespace {

// Every comparison with this value is false, so the predictions below use std::isfinite,
// std::isnan or a negated range test to make a NaN count as bad input.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

using Rng = std::mt19937;

// An earlier corruption may leave an empty range: then lo.
int pick(Rng& g, int lo, int hi) { return hi <= lo ? lo : std::uniform_int_distribution<int>(lo, hi)(g); }
// Each draw advances g, so adding, removing or reordering a draw changes everything a seed
// produces after it. The standard fixes the sequence of mt19937 but not how the distributions map
// it, so a seed names the same trial only with the same standard library.
double uniform(Rng& g, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); }
template <class T>
T pick(Rng& g, const std::vector<T>& v) {
    // v must not be empty: the range would then be 0 to -1, pick would return 0, and there is no
    // element 0 to read.
    return v[static_cast<std::size_t>(pick(g, 0, static_cast<int>(v.size()) - 1))];
}

// Elements and slots count from 1 and the table is stored by columns, nelem entries for each slot.
// With nelem 6, slot 3 of element 2 is entry 1 + 6 * 2 = 13. The stride is the current c.nelem, so
// a changed count would move every entry.
int& slot(EntryCall& c, int e, int k) { return c.element[static_cast<std::size_t>((e - 1) + c.nelem * (k - 1))]; }
// A node that an earlier corruption put outside the mesh has a scratch place.
double& xy(EntryCall& c, int n, int d) {
    static double outside = 0;
    // All outside nodes share the one place, which keeps the last value written to it. This lets a
    // coordinate corruption follow a connectivity corruption without indexing past coord.
    if (n < 1 || n > c.nnode) return outside;
    return c.coord[static_cast<std::size_t>((n - 1) + c.nnode * (d - 1))];
}
// Stored by columns like element: one row per material, so constant k of material m is nmate * (k
// - 1) entries after its first.
double& mat(EntryCall& c, int m, int k) { return c.mat_prop[static_cast<std::size_t>((m - 1) + c.nmate * (k - 1))]; }
// An empty fourth slot marks a triangle, whatever midside nodes follow it.
int corners(EntryCall& c, int e) { return slot(c, e, 4) != 0 ? 4 : 3; }

// A file that cannot be opened gives an empty vector and no error, so callers have to check the
// size or contents themselves.
std::vector<char> bytes_of(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A valid section drawn from g: a small rectangle of any element type or a
// coarse circle, one to three materials of every kind (each used), in
// material or layer mode, thermal, oblique and the stages that only
// allocate, each now and then.
EntryCall valid_section(Rng& g, const std::string& name) {
    const Elem types[] = {Elem::Q4, Elem::Q8, Elem::Q9, Elem::T3, Elem::T6, Elem::Mixed};
    const Elem t = types[pick(g, 0, 5)];
    // One draw in five asks for a circle, but only a quadratic element type gets it; with the
    // others the rectangle is built instead.
    const Mesh m = pick(g, 0, 4) == 0 && quadratic(t)
                       ? circle(0.5, 2, t)
                       : rectangle(uniform(g, 0.5, 2.0), uniform(g, 0.2, 1.0), pick(g, 1, 3), pick(g, 1, 2), t,
                                   uniform(g, -1, 1), uniform(g, -1, 1));
    EntryCall c;
    c.input_name = name;
    c.ncol = pick(g, 0, 3) == 0 ? 10 : 3;
    set_mesh(c, m);
    // No more materials than elements, so that the round-robin ids below use each material at
    // least once. Several corruptions count on this when they predict a failure for whichever
    // material they hit.
    const int nmate = std::min(pick(g, 1, 3), m.nelem);
    for (int k = 1; k <= nmate; ++k) {
        const double rho = uniform(g, 0.5, 3.0), alpha = uniform(g, 1e-6, 1e-4);
        switch (pick(g, 0, 2)) {
            case 0: c.add_isotropic(uniform(g, 1, 100), uniform(g, -0.5, 0.45), rho, alpha); break;
            case 1: c.add_orthotropic({140, 10, 10, 5, 5, 3.5, 0.3, 0.3, 0.45}, rho, {-1e-6, 3e-5, 3e-5}); break;
            default:
                c.add_anisotropic({10, 0.4, 0.3, 2.1, 0.2, 1.8, 3, 0.5, 0.3, 0.2, 0.4, 3.5, 0.1, 0.3, 0.2, 9, 0.6, 2,
                                   2.5, 0.3, 8},
                                  rho);
                // The call above passes no expansion coefficients, so row k of cte is filled here,
                // the same alpha in all six columns.
                for (int j = 1; j <= 6; ++j) c.cte[static_cast<std::size_t>((k - 1) + c.nmate * (j - 1))] = alpha;
        }
        c.mat_damping[static_cast<std::size_t>(k - 1)] = uniform(g, 0, 0.05);
    }
    const auto ne = static_cast<std::size_t>(m.nelem);
    for (std::size_t e = 0; e < ne; ++e) {
        // With 5 elements and 3 materials the ids run 1, 2, 3, 1, 2.
        c.elem_id[e] = static_cast<int>(e % static_cast<std::size_t>(nmate)) + 1;
        for (int col = 0; col < c.ncol; ++col) c.elem_angle[e + ne * static_cast<std::size_t>(col)] = uniform(g, -90, 90);
        // Only the three-column form gets the fixed third value; with ten columns the random
        // angles stay in all of them.
        if (c.ncol == 3) c.elem_angle[e + 2 * ne] = 540.0;
    }
    // The element ids need no change, because there are as many layers as materials. With three
    // materials, layers 1, 2, 3 hold materials 3, 2, 1, so each material is still used and mixing
    // up layer and material numbers would pick the wrong one.
    if (pick(g, 0, 3) == 0) {  // layers k -> materials in reverse
        c.layer_flag = 1;
        c.nlayer = nmate;
        c.layer_material.clear();
        c.layer_angle.clear();
        c.layer_damping.clear();
        for (int k = 1; k <= nmate; ++k) {
            c.layer_material.push_back(nmate + 1 - k);
            c.layer_angle.push_back(uniform(g, -90, 90));
            c.layer_damping.push_back(uniform(g, 0, 0.02));
        }
    }
    if (pick(g, 0, 2) == 0) {
        c.thermal_flag = 3;
        for (int i = 1; i <= m.nnode; ++i) c.temperature[static_cast<std::size_t>(i - 1)] = 20 + 50 * m.x2(i) - 30 * m.x3(i);
    }
    if (pick(g, 0, 3) == 0) {
        c.oblique_flag = 1;
        // The first component stays positive and the squares sum to at most 0.81 + 0.09 = 0.90,
        // inside the limit of 1 that the oblique corruption below tests against.
        c.oblique = {uniform(g, 0.7, 0.9), uniform(g, -0.3, 0.3), 0.0};
    }
    if (pick(g, 0, 4) == 0) {
        c.timoshenko_flag = c.vlasov_flag = pick(g, 0, 1);
        c.curve_flag = pick(g, 0, 1);
        c.trapeze_flag = pick(g, 0, 1);
    }
    return c;
}

// One corruption of the host input; true when the call cannot succeed (if
// no other corruption comes with it).
struct Corruption {
    const char* what;
    // Gets c as earlier corruptions left it, so it must not assume valid ids, nodes or counts when
    // it indexes. The returned prediction is enforced only when this is the single corruption of
    // the trial.
    std::function<bool(EntryCall&, Rng&)> apply;
    bool counts = false;  // changes nnode or nelem: applied after the others
};

bool needs_three_angle_columns(const EntryCall& c) {
    if (c.layer_flag == 1) return false;
    for (int e = 0; e < c.nelem; ++e) {
        const int m = c.elem_id[static_cast<std::size_t>(e)];
        // Ids outside the material table are passed over, since an earlier corruption may have put
        // them there and mat_type has no entry for them.
        if (m >= 1 && m <= c.nmate && c.mat_type[static_cast<std::size_t>(m - 1)] != 0) return true;
    }
    return false;
}

// Only the three non-finite values are certain to be refused wherever they are read. For the rest
// the call may fail or succeed, as long as a success gives finite results.
const std::vector<double> wild = {nan, inf, -inf, 1e300, -1e300, 1e-300, 0.0, -1.0};

// Entries are drawn by their index and the table's size, so adding, removing or moving one changes
// which corruptions the existing seeds choose.
std::vector<Corruption> corruptions() {
    return {
        {"corner node outside the mesh",
         [](EntryCall& c, Rng& g) {
             const int e = pick(g, 1, c.nelem), k = pick(g, 1, 3);
             // Zero belongs in this list because the first three corners can never be empty. In
             // slots 4 to 9 it means an absent node, so the next entry leaves it out.
             slot(c, e, k) = pick(g, std::vector<int>{0, -1, c.nnode + 1, INT_MAX, INT_MIN});
             return true;
         }},
        {"other slot outside the mesh",
         [](EntryCall& c, Rng& g) {
             slot(c, pick(g, 1, c.nelem), pick(g, 4, 9)) = pick(g, std::vector<int>{-2, c.nnode + 1, INT_MAX});
             return true;
         }},
        {"fourth corner emptied",
         [](EntryCall& c, Rng& g) {
             // A quadrilateral then reads as a triangle with leftover nodes, while a triangle is
             // unchanged, so the outcome is left open.
             slot(c, pick(g, 1, c.nelem), 4) = 0;
             return false;
         }},
        {"node in an empty slot",
         [](EntryCall& c, Rng& g) {
             const int e = pick(g, 1, c.nelem), k = pick(g, 5, 9);
             if (slot(c, e, k) == 0) slot(c, e, k) = pick(g, 1, c.nnode);
             return false;
         }},
        {"repeated node in an element",
         [](EntryCall& c, Rng& g) {
             const int e = pick(g, 1, c.nelem), nc = corners(c, e);
             // b is the next corner around the element, wrapping at the end: with four corners, a
             // = 4 gives b = 1. One edge therefore has zero length.
             const int a = pick(g, 1, nc), b = a % nc + 1;
             slot(c, e, a) = slot(c, e, b);
             return false;
         }},
        {"collapsed element",
         [](EntryCall& c, Rng& g) {
             const int e = pick(g, 1, c.nelem);
             // All nodes of the element move to the position of its first one. Neighbours sharing
             // those nodes are distorted as well.
             const int to = slot(c, e, 1);
             for (int k = 2; k <= 9; ++k)
                 if (const int n = slot(c, e, k)) xy(c, n, 1) = xy(c, to, 1), xy(c, n, 2) = xy(c, to, 2);
             return false;
         }},
        {"inverted element",
         [](EntryCall& c, Rng& g) {
             Mesh m;
             m.nnode = c.nnode;
             m.nelem = c.nelem;
             m.element = c.element;
             make_clockwise(m, pick(g, 1, c.nelem));
             // Only the connectivity goes back; the temporary mesh never had coordinates, so the
             // inversion has to come from the order of the slots.
             c.element = m.element;
             return true;
         }},
        {"node coordinate",
         [](EntryCall& c, Rng& g) {
             const double v = pick(g, wild);
             xy(c, pick(g, 1, c.nnode), pick(g, 1, 2)) = v;
             return !std::isfinite(v);
         }},
        {"all coordinates scaled",
         [](EntryCall& c, Rng& g) {
             // Factor -1 turns the section by half a turn and keeps the elements' orientation, so
             // it need not fail. The factors 1e-160 and 1e160 are finite, but their squares fall
             // to about 1e-320 and past the largest double, so products of coordinates underflow
             // or overflow.
             const double f = pick(g, std::vector<double>{0.0, -1.0, 1e-160, 1e160, nan});
             for (double& x : c.coord) x *= f;
             return f == 0.0 || std::isnan(f);
         }},
        {"material constant",
         [](EntryCall& c, Rng& g) {
             const int m = pick(g, 1, c.nmate), t = c.mat_type[static_cast<std::size_t>(m - 1)];
             const double v = pick(g, wild);
             // The constant is drawn from those the material's type has: 2 for type 0, 9 for type
             // 1 and 21 otherwise, so that the wild value lands where it is read.
             mat(c, m, pick(g, 1, t == 0 ? 2 : t == 1 ? 9 : 21)) = v;
             return !std::isfinite(v);
         }},
        {"Poisson's ratio at its limits",
         [](EntryCall& c, Rng& g) {
             const int m = pick(g, 1, c.nmate);
             const double nu = pick(g, std::vector<double>{0.5, 0.5000000001, -1.0, 0.4999999999, -0.9999999999, nan});
             if (c.mat_type[static_cast<std::size_t>(m - 1)] == 0) {
                 mat(c, m, 2) = nu;
                 // Written as a negated range so that NaN also predicts failure. Both limits are
                 // excluded: 0.5 and -1.0 must fail, while 0.4999999999 may pass.
                 return !(nu < 0.5 && nu > -1.0);
             }
             // An orthotropic ply whose compliance is singular.
             if (c.mat_type[static_cast<std::size_t>(m - 1)] == 1) {
                 // With equal moduli of 10 and ratios of 0.5, each row of the normal compliance
                 // block holds 0.1, -0.05 and -0.05, which sum to zero, so the block has no
                 // inverse.
                 for (int k = 1; k <= 3; ++k) mat(c, m, k) = 10.0;
                 for (int k = 7; k <= 9; ++k) mat(c, m, k) = 0.5;
                 return true;
             }
             // An anisotropic stiffness of rank one.
             for (int k = 1; k <= 21; ++k) mat(c, m, k) = 1.0;
             return false;
         }},
        {"type of a material",
         [](EntryCall& c, Rng& g) {
             c.mat_type[static_cast<std::size_t>(pick(g, 1, c.nmate) - 1)] = pick(g, std::vector<int>{-1, 3, 7});
             return true;  // every material is used
         }},
        {"density",
         [](EntryCall& c, Rng& g) {
             const double v = pick(g, wild);
             const int m = pick(g, 1, c.nmate);
             // Material m is certain to get v and each other one has an even chance, so a zero
             // density sometimes covers the whole section and leaves it without mass.
             for (int k = 1; k <= c.nmate; ++k)
                 if (k == m || pick(g, 0, 1)) c.density[static_cast<std::size_t>(k - 1)] = v;
             return !std::isfinite(v) || v < 0.0;  // every material is used
         }},
        {"damping coefficient",
         [](EntryCall& c, Rng& g) {
             const double v = pick(g, wild);
             if (c.layer_flag == 1 && pick(g, 0, 1))
                 c.layer_damping[static_cast<std::size_t>(pick(g, 1, c.nlayer) - 1)] = v;
             else
                 c.mat_damping[static_cast<std::size_t>(pick(g, 1, c.nmate) - 1)] = v;
             // A non-finite coefficient is an error only once the process-wide switch is on. The
             // same corruption is therefore expected to go unnoticed in the first round of the
             // test and to fail in the second.
             return globaldatafun::damping_flag != 0 && !std::isfinite(v);
         }},
        {"element id outside the tables",
         [](EntryCall& c, Rng& g) {
             // In layer mode an element id selects a layer, so the first invalid id follows nlayer
             // and not nmate.
             const int top = c.layer_flag == 1 ? c.nlayer : c.nmate;
             c.elem_id[static_cast<std::size_t>(pick(g, 1, c.nelem) - 1)] =
                 pick(g, std::vector<int>{0, -1, top + 1, INT_MAX});
             return true;
         }},
        {"ncol too small",
         [](EntryCall& c, Rng& g) {
             c.ncol = pick(g, -2, 2);
             // Below one column the call must fail for any section; one or two columns are too few
             // only if some element's material needs the third.
             return c.ncol < 1 || needs_three_angle_columns(c);
         }},
        {"element angle",
         [](EntryCall& c, Rng& g) {
             const double v = pick(g, std::vector<double>{nan, inf, 1e300, -540.0, 539.9999999});
             const int col = pick(g, 1, std::max(c.ncol, 1));
             c.elem_angle[static_cast<std::size_t>((pick(g, 1, c.nelem) - 1) + c.nelem * (col - 1))] = v;
             // An earlier corruption may have made ncol zero or negative. The value then goes into
             // column 1, and its being non-finite predicts nothing.
             return !std::isfinite(v) && c.ncol >= 1;
         }},
        {"layer table",
         [](EntryCall& c, Rng& g) {
             if (c.layer_flag != 1) {  // layer mode over a material-mode input
                 c.layer_flag = 1;
                 return false;
             }
             switch (pick(g, 0, 3)) {
                 case 0: c.nlayer = pick(g, -1, 0); return true;
                 case 1:
                     c.layer_material[static_cast<std::size_t>(pick(g, 1, c.nlayer) - 1)] =
                         pick(g, std::vector<int>{0, -3, c.nmate + 1});
                     return true;
                 case 2: {
                     const double v = pick(g, wild);
                     c.layer_angle[static_cast<std::size_t>(pick(g, 1, c.nlayer) - 1)] = v;
                     return !std::isfinite(v);
                 }
                 default:  // layers no element uses
                     c.nlayer += 2;
                     // The new layers point at material 1, which exists, and no element id reaches
                     // them, so the call should still work.
                     c.layer_material.resize(static_cast<std::size_t>(c.nlayer), 1);
                     c.layer_angle.resize(static_cast<std::size_t>(c.nlayer), 0.0);
                     c.layer_damping.resize(static_cast<std::size_t>(c.nlayer), 0.0);
                     return false;
             }
         }},
        {"oblique vector",
         [](EntryCall& c, Rng& g) {
             const std::vector<std::array<double, 3>> bad = {
                 {0.8, 0.8, 0}, {0, 1, 0}, {-0.5, 0.2, 0}, {nan, 0, 0}, {1, nan, 0}, {1, 0, inf}};
             const std::vector<std::array<double, 3>> odd = {{1e-300, 0, 0}, {1e-8, 0.5, 0}, {1, 0, nan}};
             c.oblique_flag = 1;
             if (pick(g, 0, 1)) {
                 c.oblique = pick(g, bad);
                 // Restates the rule on the first two components. {0.8, 0.8, 0} fails because the
                 // squares sum to 1.28, and the NaN vectors fail because their comparisons are
                 // false. {1, 0, inf} satisfies it, so the third component alone predicts no
                 // failure.
                 return !(c.oblique[0] > 0 && c.oblique[0] * c.oblique[0] + c.oblique[1] * c.oblique[1] <= 1);
             }
             c.oblique = pick(g, odd);
             return false;
         }},
        {"oblique vector of a section that is not oblique",
         [](EntryCall& c, Rng& g) {
             c.oblique_flag = 0;
             c.oblique = pick(g, std::vector<std::array<double, 3>>{{0, 0, 0}, {nan, 0, 0}, {-1, 0, 0}, {1e-300, 0, 0}, {1, nan, 5}});
             // Even with the oblique flag off, NaN in the first two components must be refused,
             // while out-of-range values such as {-1, 0, 0} need not be.
             return !std::isfinite(c.oblique[0] + c.oblique[1]);
         }},
        {"curvature through the section",
         [](EntryCall& c, Rng& g) {
             c.curvature = {uniform(g, -5, 5), pick(g, std::vector<double>{1e3, -1e3, 1.0, nan}), uniform(g, -1e3, 1e3)};
             return std::isnan(c.curvature[1]);
         }},
        {"temperature",
         [](EntryCall& c, Rng& g) {
             c.thermal_flag = 3;
             const double v = pick(g, wild);
             c.temperature[static_cast<std::size_t>(pick(g, 1, c.nnode) - 1)] = v;
             return !std::isfinite(v);
         }},
        {"thermal expansion",
         [](EntryCall& c, Rng& g) {
             c.thermal_flag = 3;
             const int m = pick(g, 1, c.nmate);
             // All six columns are set, so the prediction does not depend on which of them the
             // material's type reads.
             for (int k = 1; k <= 6; ++k) c.cte[static_cast<std::size_t>((m - 1) + c.nmate * (k - 1))] = nan;
             return true;
         }},
        {"disconnected node",
         [](EntryCall& c, Rng& g) {
             if (c.nnode < 1) return false;  // already cut by "counts"
             const auto nn = static_cast<std::size_t>(c.nnode);
             // coord holds all x2 values and then all x3 values, so the new node needs one value
             // at the end of each block. Three nodes a1 a2 a3 b1 b2 b3 become a1 a2 a3 a4 b1 b2 b3
             // b4. Appending both at the end would shift every x3.
             std::vector<double> xy2(c.coord.begin(), c.coord.begin() + static_cast<std::ptrdiff_t>(nn));
             xy2.push_back(uniform(g, -1, 1));
             xy2.insert(xy2.end(), c.coord.begin() + static_cast<std::ptrdiff_t>(nn),
                        c.coord.begin() + static_cast<std::ptrdiff_t>(2 * nn));
             xy2.push_back(uniform(g, -1, 1));
             c.coord = xy2;
             c.temperature.resize(nn + 1, 20.0);
             ++c.nnode;
             return true;
         },
         true},
        {"counts",
         [](EntryCall& c, Rng& g) {
             // Only the count changes and the tables keep their size. That shifts the stride of
             // every column-stored table, which is why these corruptions run last.
             switch (pick(g, 0, 3)) {
                 case 0: c.nnode = pick(g, -1, 2); return true;
                 case 1: c.nelem = pick(g, -1, 0); return true;
                 case 2: c.nmate = pick(g, -1, 0); return true;
                 default: --c.nnode; return true;  // its highest node is in use
             }
         },
         true},
    };
}

bool finite(const double* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}
template <class A>
bool finite(const A& a) { return finite(a.data(), a.size()); }

// What a successful call returns, every value finite (the warping file too).
void expect_finite_results(const EntryCall& c) {
    EXPECT_TRUE(finite(c.mass_matrix)) << "mass_matrix";
    EXPECT_TRUE(finite(c.mass_matrix_mc)) << "mass_matrix_mc";
    const double s[] = {c.area, c.mass_center[0], c.mass_center[1], c.principal_inertia[0], c.principal_inertia[1],
                        c.inertia_angle, c.centroid[0], c.centroid[1], c.tension_center[0], c.tension_center[1]};
    EXPECT_TRUE(finite(s, std::size(s))) << "mass properties or tension centre";
    EXPECT_TRUE(finite(c.Aee)) << "Aee";
    EXPECT_TRUE(finite(c.flex_classical)) << "flex_classical";
    EXPECT_TRUE(finite(c.Aee_k)) << "Aee_k";
    if (globaldatafun::damping_flag != 0) EXPECT_TRUE(finite(c.Aee_damp)) << "Aee_damp";
    if (c.thermal_flag == 3) {
        EXPECT_TRUE(finite(c.thermal_resultants)) << "thermal_resultants";
        EXPECT_TRUE(finite(c.thermal_strain)) << "thermal_strain";
    }
    const auto v0 = bytes_of(c.input_name + ".v0");
    // Each node has 3 components in 4 columns of 8 bytes, which makes 96. The 144 are the 128
    // bytes of flexibility and two record frames of 8. A mesh of 12 nodes gives 1296 bytes.
    ASSERT_EQ(v0.size(), static_cast<std::size_t>(96 * c.nnode + 144));
    std::vector<double> V0(static_cast<std::size_t>(12 * c.nnode));
    // The offset skips the 4-byte length that opens the first record.
    std::memcpy(V0.data(), v0.data() + 4, V0.size() * sizeof(double));
    EXPECT_TRUE(finite(V0)) << "V0 in the result file";
}

// Every output and in/out argument, bit for bit.
void expect_same_call(const EntryCall& got, const EntryCall& want) {
    // Comparing bytes is stricter than ==: it tells 0.0 from -0.0, and it accepts a NaN that has
    // the same bits in both calls.
    auto same = [](const auto& a, const auto& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
    };
    EXPECT_TRUE(same(got.coord, want.coord)) << "coord";
    EXPECT_TRUE(same(got.element, want.element)) << "element";
    EXPECT_TRUE(same(got.temperature, want.temperature)) << "temperature";
    EXPECT_TRUE(same(got.elem_angle, want.elem_angle)) << "elem_angle";
    EXPECT_TRUE(same(got.mass_matrix, want.mass_matrix)) << "mass_matrix";
    EXPECT_TRUE(same(got.mass_matrix_mc, want.mass_matrix_mc)) << "mass_matrix_mc";
    EXPECT_TRUE(same(got.Aee, want.Aee)) << "Aee";
    EXPECT_TRUE(same(got.flex_classical, want.flex_classical)) << "flex_classical";
    EXPECT_TRUE(same(got.Aee_k, want.Aee_k)) << "Aee_k";
    EXPECT_TRUE(same(got.Aee_damp, want.Aee_damp)) << "Aee_damp";
    EXPECT_TRUE(same(got.thermal_resultants, want.thermal_resultants)) << "thermal_resultants";
    EXPECT_TRUE(same(got.thermal_strain, want.thermal_strain)) << "thermal_strain";
    const std::vector<double> a = {got.area, got.mass_center[0], got.mass_center[1], got.principal_inertia[0],
                                   got.principal_inertia[1], got.inertia_angle, got.centroid[0], got.centroid[1],
                                   got.tension_center[0], got.tension_center[1]};
    const std::vector<double> b = {want.area, want.mass_center[0], want.mass_center[1], want.principal_inertia[0],
                                   want.principal_inertia[1], want.inertia_angle, want.centroid[0], want.centroid[1],
                                   want.tension_center[0], want.tension_center[1]};
    EXPECT_TRUE(same(a, b)) << "scalar outputs";
}

// The good section: two materials, a ply at an angle, thermal, offset.
EntryCall good_section(const TempDir& dir) {
    EntryCall c;
    // The name is fixed, so each good call in the same directory overwrites the files of the one
    // before.
    c.input_name = dir.file("good");
    const Mesh m = rectangle(1.2, 0.4, 3, 2, Elem::Mixed, 0.3, -0.1);
    set_mesh(c, m);
    c.add_isotropic(70, 0.33, 2.7, 2.3e-5);
    c.add_orthotropic({140, 10, 10, 5, 5, 3.5, 0.3, 0.3, 0.45}, 1.6, {-1e-6, 3e-5, 3e-5});
    c.mat_damping = {0.01, 0.03};
    const auto ne = static_cast<std::size_t>(m.nelem);
    for (std::size_t e = 0; e < ne; ++e) {
        c.elem_id[e] = e % 2 ? 2 : 1;
        c.elem_angle[e] = 30.0;
        c.elem_angle[e + ne] = -20.0;
        c.elem_angle[e + 2 * ne] = 540.0;
    }
    c.thermal_flag = 3;
    for (int i = 1; i <= m.nnode; ++i) c.temperature[static_cast<std::size_t>(i - 1)] = 10 + 40 * m.x3(i) + 5 * m.x2(i);
    return c;
}

}  // namespace

// Without damping, then (the switch stays on for the process) with it.
TEST(EntryRobustness, CorruptedInputFailsCleanlyOrGivesFiniteResults) {
    const auto table = corruptions();
    TempDir dir;
    for (const int damping : {0, 1}) {
        EntryCall ref = good_section(dir);
        // In the second round this call turns the switch on; the trials never set damping_input
        // and inherit the state. The undamped round has to come first, as nothing here can turn
        // the switch off again.
        ref.damping_input = damping;
        ASSERT_EQ(ref.run(), "");
        const char* const files[] = {".opt", ".v0", ".T"};
        std::vector<std::vector<char>> ref_files;
        // Read now, before the good calls in the loop write to the same names.
        for (const char* f : files) ref_files.push_back(bytes_of(ref.input_name + f));
        ASSERT_FALSE(ref_files[2].empty());

        for (unsigned seed = 1; seed <= 160; ++seed) {
            // Seeds 1 to 160 in the first round and 1001 to 1160 in the second, so the rounds draw
            // different trials.
            Rng g(seed + 1000u * static_cast<unsigned>(damping));
            EntryCall c = valid_section(g, dir.file("trial"));
            std::string what;
            bool must_fail = false;
            // About one trial in ten stays uncorrupted and must succeed, which checks
            // valid_section itself; the others get one or two corruptions, possibly the same one
            // twice.
            const int n = pick(g, 0, 9) == 0 ? 0 : pick(g, 1, 2);
            std::vector<const Corruption*> chosen;
            for (int k = 0; k < n; ++k)
                chosen.push_back(&table[static_cast<std::size_t>(pick(g, 0, static_cast<int>(table.size()) - 1))]);
            // Entries that change counts move to the end because the others index with nnode and
            // nelem; the rest keep their drawn order.
            std::stable_partition(chosen.begin(), chosen.end(), [](const Corruption* x) { return !x->counts; });
            for (const Corruption* x : chosen) {
                what += std::string(what.empty() ? "" : ", ") + x->what;
                // apply stands on the left so that it runs even when must_fail is already true;
                // the other way round, the second corruption would be skipped.
                must_fail = x->apply(c, g) || must_fail;
            }
            SCOPED_TRACE("damping " + std::to_string(damping) + ", seed " + std::to_string(seed) + ": " +
                         (what.empty() ? "none" : what));
            // The message field is 300 characters long. The text after it must survive the call,
            // which shows that nothing was written past the end.
            c.errmsg = std::string(300, '#') + "tail";
            const std::string msg = c.run();
            EXPECT_EQ(c.errmsg.substr(300), "tail");
            bool printable = true;
            for (char ch : c.errmsg.substr(0, 300)) printable = printable && ch >= ' ' && ch <= '~';
            EXPECT_TRUE(printable) << msg;
            if (msg.empty()) {
                // With two corruptions one can cancel the other: a bad oblique vector no longer
                // matters once the next corruption clears the flag and replaces the vector. The
                // prediction is therefore held only for one.
                EXPECT_FALSE(must_fail && n == 1) << "accepted";
                expect_finite_results(c);
            } else if (n == 0) {
                ADD_FAILURE() << "a valid section failed: " << msg;
            }
            EXPECT_TRUE(allocated_shared_arrays().empty())
                << "still allocated: " << ::testing::PrintToString(allocated_shared_arrays());
            // Checked after success and failure alike, so an early exit that leaves the unit
            // connected is caught here.
            EXPECT_FALSE(globaldatafun::unit_connected(31));

            // Run after every trial, whether it failed or not: anything the trial left in shared
            // state would show as a difference from ref in the arguments or in the files.
            EntryCall good = good_section(dir);
            ASSERT_EQ(good.run(), "") << "after: " << msg;
            expect_same_call(good, ref);
            for (std::size_t f = 0; f < std::size(files); ++f)
                EXPECT_TRUE(bytes_of(good.input_name + files[f]) == ref_files[f]) << files[f] << " file";
        }
    }
}
