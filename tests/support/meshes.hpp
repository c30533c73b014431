// Section meshes generated in code: rectangles of every element type, solid
// circles and tubes with curved (isoparametric) edges, thin-walled open and
// closed shapes, and the transformations that the identities need
// (translation, rotation, renumbering, a clockwise element).
//
// Element table layout (nelem x 9, column-major, 0 = empty slot): slots 1-4
// are the corners counter-clockwise, 5-8 the mid-sides (5 on edge 1-2, 6 on
// 2-3, 7 on 3-4, 8 on 4-1), 9 the centre; a triangle uses 1-3 and 5-7 (5 on
// 1-2, 6 on 2-3, 7 on 3-1). Every node of a mesh belongs to some element.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "entry_call.hpp"

namespace xstest {

// Q4, Q8, Q9: 4-, 8-, 9-node quadrilaterals; T3, T6: each cell split into two
// 3- or 6-node triangles; Mixed: quadratic cells that cycle through Q9, Q8
// and a pair of T6 (conforming, so it converges like the others).
enum class Elem { Q4, Q8, Q9, T3, T6, Mixed };

bool quadratic(Elem t);

struct Mesh {
    int nnode = 0, nelem = 0;
    std::vector<double> coord;  // (nnode,2): x2, x3
    std::vector<int> element;   // (nelem,9)
    std::vector<int> region;    // (nelem): the tag the generator gave the element (>= 1)

    double x2(int node) const { return coord[static_cast<std::size_t>(node - 1)]; }
    double x3(int node) const { return coord[static_cast<std::size_t>(node - 1 + nnode)]; }
    int slot(int elem, int k) const {
        return element[static_cast<std::size_t>((elem - 1) + nelem * (k - 1))];
    }
    int& slot(int elem, int k) { return element[static_cast<std::size_t>((elem - 1) + nelem * (k - 1))]; }
};

// Hands the mesh to the call; elem_id becomes the mesh's region tags (so set
// the materials in the order of the tags). Set c.ncol before calling: the
// element angles are sized and zeroed here.
void set_mesh(EntryCall& c, const Mesh& m);

// --- Building blocks -------------------------------------------------------

// n equal cells from a to b: n+1 lines.
std::vector<double> lines(double a, double b, int n);
// Consecutive intervals [p0,p1], [p1,p2], ... with n[k] equal cells each.
std::vector<double> lines(const std::vector<double>& points, const std::vector<int>& n);

// Cells of the tensor grid u-lines x v-lines; region(uc, vc) at the cell's
// centre returns 0 to leave the cell out or a tag >= 1. map takes (u, v) to
// (x2, x3) and must keep the orientation (positive Jacobian); every node,
// mid-side and centre node included, is map of its parameter point, so a
// curved map gives curved element edges. Nodes that map to the same point
// (a seam, a collapsed edge) are merged.
using Map = std::function<std::array<double, 2>(double u, double v)>;
using Region = std::function<int(double uc, double vc)>;
Mesh grid(const std::vector<double>& u, const std::vector<double>& v, Elem type,
          const Region& region = nullptr, const Map& map = nullptr);

// --- Shapes ----------------------------------------------------------------

// b along x2, h along x3, nx x ny cells, centred at (c2, c3).
Mesh rectangle(double b, double h, int nx, int ny, Elem type, double c2 = 0.0, double c3 = 0.0);

// Layers stacked along x3 from x3 = bottom upwards, width b centred on x2 = 0;
// layer k (region k+1) has thickness t[k] and ny[k] cells through it.
Mesh layered_strip(double b, const std::vector<double>& t, int nx, const std::vector<int>& ny,
                   Elem type, double bottom);

// Solid circle of radius R about the origin: a square core of n x n cells and
// four curved blocks of n x m cells out to the arc (m = n/2 rounded up), so
// the boundary has 4n element edges, each with its mid-side node on the arc.
Mesh circle(double R, int n, Elem type = Elem::Q9);

// Tube Ri..Ro about the origin, nr cells through the wall, nt around.
Mesh tube(double Ri, double Ro, int nr, int nt, Elem type = Elem::Q9);

// Thin-walled shapes of wall thickness t, nt cells through the wall, cells
// along the walls at most `aspect` times longer than across.
// Channel: web on x2 in [0, t], x3 in [-h/2, h/2]; flanges of width b (outer)
// at the top and bottom, opening towards +x2. Region 1 web, 2 flanges.
Mesh channel(double h, double b, double t, int nt, double aspect, Elem type);
// Closed box of outer width b (x2) and height h (x3) centred at the origin.
// Region 1 the two vertical walls (webs), 2 the top and bottom walls
// (flanges; the corners belong to the webs).
Mesh box(double b, double h, double t, int nt, double aspect, Elem type);

// --- Transformations -------------------------------------------------------

Mesh translated(const Mesh& m, double d2, double d3);
// Counter-clockwise by deg degrees about the origin.
Mesh rotated(const Mesh& m, double deg);

// Random renumbering of the nodes, random order of the elements and, when
// cycle_slots is set, a random cyclic start of each element's corners (the
// same element, still counter-clockwise). elem_from[k] is the 0-based index
// in the original mesh of new element k; node_to[i] the new 1-based number
// of original node i+1.
struct Shuffled {
    Mesh mesh;
    std::vector<int> elem_from;
    std::vector<int> node_to;
};
Shuffled shuffled(const Mesh& m, unsigned seed, bool cycle_slots = true);

// Element `elem` listed clockwise (same nodes, reversed order).
void make_clockwise(Mesh& m, int elem);

// Per-element data of the original order in the shuffled order.
template <class T>
std::vector<T> reorder(const std::vector<T>& v, const std::vector<int>& elem_from) {
    std::vector<T> r;
    r.reserve(elem_from.size());
    for (int k : elem_from) r.push_back(v[static_cast<std::size_t>(k)]);
    return r;
}

}  // namespace xstest
