/*
 * Generates finite-element meshes of simple cross-sections and alters existing ones. The shape
 * functions choose grid lines, a region rule and sometimes a map from parameters to the plane,
 * then the cells go into a Builder as loose elements with their own corner coordinates.
 * Builder::finish() merges coincident points into shared nodes, which is what joins neighbouring
 * cells and separate blocks. The remaining functions move, renumber or reverse a finished mesh.
 * Node numbers start at 1, and a 0 in an element slot means no node there.
 */
#include "meshes.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <stdexcept>
#include <utility>

namespace xstest {

// Mixed counts as quadratic because add_cell turns it into Q9, Q8 or T6.
bool quadratic(Elem t) { return t == Elem::Q8 || t == Elem::Q9 || t == Elem::T6 || t == Elem::Mixed; }

void set_mesh(EntryCall& c, const Mesh& m) {
    c.set_mesh(m.nnode, m.nelem, m.coord, m.element);
    // Has to follow the member call, which resets every id to 1.
    c.elem_id = m.region;
}

std::vector<double> lines(double a, double b, int n) {
    std::vector<double> l(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) l[static_cast<std::size_t>(i)] = a + (b - a) * i / n;
    // Pins the end point, which the formula may miss by a rounding error.
    l.back() = b;
    return l;
}

// Joins one run of n[k] cells per interval of p, so p needs one more entry than n. Each run drops
// its first point, already present as the end of the previous one: p = {0, 1, 3} with n = {2, 1}
// gives 0, 0.5, 1, 3.
std::vector<double> lines(const std::vector<double>& p, const std::vector<int>& n) {
    std::vector<double> l{p.front()};
    for (std::size_t k = 0; k < n.size(); ++k) {
        auto s = lines(p[k], p[k + 1], n[k]);
        l.insert(l.end(), s.begin() + 1, s.end());
    }
    return l;
}

namespace {

using Pt = std::array<double, 2>;

// Elements given by the coordinates of their slots; nodes are merged by
// position once the extent of the section (and so the tolerance) is known.
struct Builder {
    struct Raw {
        std::array<Pt, 9> p;
        std::array<bool, 9> used{};
        int region;
    };
    std::vector<Raw> raw;

    void add(const std::array<int, 9>& slots_used, const std::array<Pt, 9>& p, int region) {
        Raw r{p, {}, region};
        for (int k = 0; k < 9; ++k) r.used[static_cast<std::size_t>(k)] = slots_used[static_cast<std::size_t>(k)] != 0;
        raw.push_back(r);
    }

    // Numbers nodes in order of first appearance; a merged node keeps the coordinates of the first
    // point found there.
    Mesh finish() const {
        double lo = INFINITY, hi = -INFINITY;
        for (const auto& r : raw)
            for (int k = 0; k < 9; ++k)
                if (r.used[static_cast<std::size_t>(k)])
                    for (double x : r.p[static_cast<std::size_t>(k)]) lo = std::min(lo, x), hi = std::max(hi, x);
        // The tolerance scales with the section: an extent of 2 gives 2e-9 and buckets 2e-6 wide.
        // The lower bound keeps the bucket width from being zero.
        const double tol = 1e-9 * std::max(hi - lo, 1e-300);
        const double cell = 1e3 * tol;
        std::map<std::pair<long long, long long>, std::vector<int>> buckets;
        std::vector<Pt> nodes;
        auto node_of = [&](const Pt& p) {
            const long long i = std::llround(std::floor(p[0] / cell)), j = std::llround(std::floor(p[1] / cell));
            // Two points within tolerance may fall on either side of a bucket edge, so the
            // neighbours are searched too. One ring is enough, as a bucket is 1000 tolerances
            // wide.
            for (long long di = -1; di <= 1; ++di)
                for (long long dj = -1; dj <= 1; ++dj) {
                    auto it = buckets.find({i + di, j + dj});
                    if (it == buckets.end()) continue;
                    for (int n : it->second)
                        if (std::hypot(nodes[static_cast<std::size_t>(n - 1)][0] - p[0],
                                       nodes[static_cast<std::size_t>(n - 1)][1] - p[1]) <= tol)
                            return n;
                }
            nodes.push_back(p);
            const int n = static_cast<int>(nodes.size());
            buckets[{i, j}].push_back(n);
            return n;
        };
        Mesh m;
        m.nelem = static_cast<int>(raw.size());
        std::vector<std::array<int, 9>> el;
        for (const auto& r : raw) {
            std::array<int, 9> s{};
            for (int k = 0; k < 9; ++k)
                if (r.used[static_cast<std::size_t>(k)]) s[static_cast<std::size_t>(k)] = node_of(r.p[static_cast<std::size_t>(k)]);
            el.push_back(s);
            m.region.push_back(r.region);
        }
        m.nnode = static_cast<int>(nodes.size());
        m.coord.resize(2 * nodes.size());
        // Column-major (nnode,2): with 3 nodes, node 1 has its coordinates at indices 0 and 3.
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            m.coord[i] = nodes[i][0];
            m.coord[i + nodes.size()] = nodes[i][1];
        }
        m.element.assign(static_cast<std::size_t>(m.nelem) * 9, 0);
        for (int e = 0; e < m.nelem; ++e)
            for (int k = 1; k <= 9; ++k) m.slot(e + 1, k) = el[static_cast<std::size_t>(e)][static_cast<std::size_t>(k - 1)];
        return m;
    }
};

void add_cell(Builder& b, Elem type, int parity, const Map& map, double u0, double u1, double v0,
              double v1, int region) {
    // Midpoints are taken in parameter space and then mapped, so on a curved edge the midside node
    // lies on the curve, not on the chord. Neighbouring cells get the same point and merge.
    const double um = 0.5 * (u0 + u1), vm = 0.5 * (v0 + v1);
    auto P = [&](double u, double v) { return map ? map(u, v) : Pt{u, v}; };
    const Pt c1 = P(u0, v0), c2 = P(u1, v0), c3 = P(u1, v1), c4 = P(u0, v1);
    const Pt m12 = P(um, v0), m23 = P(u1, vm), m34 = P(um, v1), m41 = P(u0, vm), mc = P(um, vm);
    // All three choices have midside nodes, so cells of different type still match along a common
    // edge.
    if (type == Elem::Mixed) type = parity == 0 ? Elem::Q9 : parity == 1 ? Elem::Q8 : Elem::T6;
    const Pt z{0, 0};
    switch (type) {
        case Elem::Q4: b.add({1, 1, 1, 1, 0, 0, 0, 0, 0}, {c1, c2, c3, c4, z, z, z, z, z}, region); break;
        case Elem::Q8: b.add({1, 1, 1, 1, 1, 1, 1, 1, 0}, {c1, c2, c3, c4, m12, m23, m34, m41, z}, region); break;
        case Elem::Q9: b.add({1, 1, 1, 1, 1, 1, 1, 1, 1}, {c1, c2, c3, c4, m12, m23, m34, m41, mc}, region); break;
        case Elem::T3:
            // Both triangles share the diagonal c1-c3 and keep the turning sense of the cell.
            b.add({1, 1, 1, 0, 0, 0, 0, 0, 0}, {c1, c2, c3, z, z, z, z, z, z}, region);
            b.add({1, 1, 1, 0, 0, 0, 0, 0, 0}, {c1, c3, c4, z, z, z, z, z, z}, region);
            break;
        case Elem::T6:
            // Slots 5, 6, 7 are the middles of edges 1-2, 2-3 and 3-1. The cell centre mc serves
            // as the middle of the diagonal; slot 4 stays 0, which marks a triangle.
            b.add({1, 1, 1, 0, 1, 1, 1, 0, 0}, {c1, c2, c3, z, m12, m23, mc, z, z}, region);
            b.add({1, 1, 1, 0, 1, 1, 1, 0, 0}, {c1, c3, c4, z, mc, m34, m41, z, z}, region);
            break;
        case Elem::Mixed: break;
    }
}

void add_grid(Builder& b, const std::vector<double>& u, const std::vector<double>& v, Elem type,
              const Region& region, const Map& map) {
    for (std::size_t j = 0; j + 1 < v.size(); ++j)
        for (std::size_t i = 0; i + 1 < u.size(); ++i) {
            // The region rule sees the cell centre in parameters, before mapping. Zero or less
            // leaves a hole; no rule means region 1.
            const int r = region ? region(0.5 * (u[i] + u[i + 1]), 0.5 * (v[j] + v[j + 1])) : 1;
            if (r <= 0) continue;
            add_cell(b, type, static_cast<int>((i + j) % 3), map, u[i], u[i + 1], v[j], v[j + 1], r);
        }
}

// Thin wall of length L: cells along it at most `aspect` times the cell
// size across it.
int along(double L, double t, int nt, double aspect) {
    // L = 10, t = 1, nt = 2, aspect = 4 allows cells of length 2, hence 5. The 1e-9 keeps a
    // quotient rounded to just above 5 from giving 6.
    return std::max(1, static_cast<int>(std::ceil(L / (aspect * t / nt) - 1e-9)));
}

}  // namespace

Mesh grid(const std::vector<double>& u, const std::vector<double>& v, Elem type, const Region& region,
          const Map& map) {
    Builder b;
    add_grid(b, u, v, type, region, map);
    return b.finish();
}

Mesh rectangle(double b, double h, int nx, int ny, Elem type, double c2, double c3) {
    return grid(lines(c2 - 0.5 * b, c2 + 0.5 * b, nx), lines(c3 - 0.5 * h, c3 + 0.5 * h, ny), type);
}

Mesh layered_strip(double b, const std::vector<double>& t, int nx, const std::vector<int>& ny, Elem type,
                   double bottom) {
    std::vector<double> p{bottom};
    for (double ti : t) p.push_back(p.back() + ti);
    // Layers count from 1 at the bottom: thicknesses {1, 2} from 0 put a centre at 0.5 in layer 1
    // and one at 2 in layer 2.
    auto region = [p](double, double vc) {
        for (std::size_t k = 0; k + 1 < p.size(); ++k)
            if (vc < p[k + 1]) return static_cast<int>(k) + 1;
        return static_cast<int>(p.size()) - 1;
    };
    return grid(lines(-0.5 * b, 0.5 * b, nx), lines(p, ny), type, region);
}

// A square core of half side R/2 is surrounded by four blocks reaching out to the arc. The blocks
// use the core's n divisions along its sides, so their nodes coincide there and merge.
Mesh circle(double R, int n, Elem type) {
    const double a = 0.5 * R;
    const int m = (n + 1) / 2;
    Builder b;
    add_grid(b, lines(-a, a, n), lines(-a, a, n), type, nullptr, nullptr);
    // Block k spans the quarter of the boundary centred on angle k*90 deg;
    // u runs outwards (0 on the core's side, 1 on the arc), v along it, so
    // the Jacobian stays positive.
    const double pi = std::acos(-1.0);
    for (int k = 0; k < 4; ++k) {
        Map map = [=](double t, double s) {
            // s = -1 and 1 are the angles -45 and 45 degrees, where adjoining blocks meet on the
            // same straight line.
            const double phi = s * pi / 4;
            const double x = (1 - t) * a + t * R * std::cos(phi);
            const double y = (1 - t) * a * s + t * R * std::sin(phi);
            switch (k) {
                case 0: return Pt{x, y};
                case 1: return Pt{-y, x};
                case 2: return Pt{-x, -y};
                default: return Pt{y, -x};
            }
        };
        add_grid(b, lines(0, 1, m), lines(-1, 1, n), type, nullptr, map);
    }
    return b.finish();
}

Mesh tube(double Ri, double Ro, int nr, int nt, Elem type) {
    const double two_pi = 2 * std::acos(-1.0);
    Map map = [](double r, double th) { return Pt{r * std::cos(th), r * std::sin(th)}; };
    // Angles 0 and 2 pi map to the same points up to rounding; merging them closes the ring. Ri
    // must be positive, or the inner edge would collapse to one node.
    return grid(lines(Ri, Ro, nr), lines(0, two_pi, nt), type, nullptr, map);
}

Mesh channel(double h, double b, double t, int nt, double aspect, Elem type) {
    // Grid lines lie on the wall faces, so no cell straddles one and its centre decides the
    // region.
    const auto u = lines({0, t, b}, {nt, along(b - t, t, nt, aspect)});
    const auto v = lines({-0.5 * h, -0.5 * h + t, 0.5 * h - t, 0.5 * h},
                         {nt, along(h - 2 * t, t, nt, aspect), nt});
    auto region = [=](double uc, double vc) {
        // Tested first, so the corners belong to the web, region 1, and the flanges are region 2.
        if (uc < t) return 1;
        if (vc < -0.5 * h + t || vc > 0.5 * h - t) return 2;
        return 0;
    };
    return grid(u, v, type, region);
}

Mesh box(double b, double h, double t, int nt, double aspect, Elem type) {
    const auto u = lines({-0.5 * b, -0.5 * b + t, 0.5 * b - t, 0.5 * b},
                         {nt, along(b - 2 * t, t, nt, aspect), nt});
    const auto v = lines({-0.5 * h, -0.5 * h + t, 0.5 * h - t, 0.5 * h},
                         {nt, along(h - 2 * t, t, nt, aspect), nt});
    auto region = [=](double uc, double vc) {
        // The side walls take the full height, corners included; top and bottom are region 2 and
        // the interior is left empty.
        if (uc < -0.5 * b + t || uc > 0.5 * b - t) return 1;
        if (vc < -0.5 * h + t || vc > 0.5 * h - t) return 2;
        return 0;
    };
    return grid(u, v, type, region);
}

Mesh translated(const Mesh& m, double d2, double d3) {
    Mesh r = m;
    for (int i = 0; i < m.nnode; ++i) {
        r.coord[static_cast<std::size_t>(i)] += d2;
        r.coord[static_cast<std::size_t>(i + m.nnode)] += d3;
    }
    return r;
}

Mesh rotated(const Mesh& m, double deg) {
    const double t = deg * std::acos(-1.0) / 180, c = std::cos(t), s = std::sin(t);
    Mesh r = m;
    for (int i = 1; i <= m.nnode; ++i) {
        // Reads from m, since r's first coordinate is already overwritten when the second is
        // computed.
        r.coord[static_cast<std::size_t>(i - 1)] = c * m.x2(i) - s * m.x3(i);
        r.coord[static_cast<std::size_t>(i - 1 + m.nnode)] = s * m.x2(i) + c * m.x3(i);
    }
    return r;
}

// The two tables run in opposite directions: node_to gives the new 1-based number of an old node,
// elem_from the old 0-based index of a new element. Slot cycling draws from the generator after
// both shuffles, so it does not change them for a given seed.
Shuffled shuffled(const Mesh& m, unsigned seed, bool cycle_slots) {
    std::mt19937 rng(seed);
    Shuffled s;
    s.node_to.resize(static_cast<std::size_t>(m.nnode));
    std::iota(s.node_to.begin(), s.node_to.end(), 1);
    std::shuffle(s.node_to.begin(), s.node_to.end(), rng);
    s.elem_from.resize(static_cast<std::size_t>(m.nelem));
    std::iota(s.elem_from.begin(), s.elem_from.end(), 0);
    std::shuffle(s.elem_from.begin(), s.elem_from.end(), rng);

    Mesh& r = s.mesh;
    r.nnode = m.nnode;
    r.nelem = m.nelem;
    r.coord.resize(m.coord.size());
    for (int i = 1; i <= m.nnode; ++i) {
        const int n = s.node_to[static_cast<std::size_t>(i - 1)];
        r.coord[static_cast<std::size_t>(n - 1)] = m.x2(i);
        r.coord[static_cast<std::size_t>(n - 1 + m.nnode)] = m.x3(i);
    }
    r.element.assign(m.element.size(), 0);
    r.region = reorder(m.region, s.elem_from);
    for (int e = 1; e <= m.nelem; ++e) {
        const int from = s.elem_from[static_cast<std::size_t>(e - 1)] + 1;
        const bool quad = m.slot(from, 4) != 0;
        const int nc = quad ? 4 : 3;
        const int k = cycle_slots ? static_cast<int>(rng() % static_cast<unsigned>(nc)) : 0;
        auto renum = [&](int node) { return node ? s.node_to[static_cast<std::size_t>(node - 1)] : 0; };
        // Corners and midsides shift by the same k, so each midside stays between its corners. A
        // quadrilateral with k = 1 takes corners 2, 3, 4, 1 and midsides 6, 7, 8, 5.
        for (int c = 0; c < nc; ++c) {
            r.slot(e, c + 1) = renum(m.slot(from, (c + k) % nc + 1));
            r.slot(e, c + 5) = renum(m.slot(from, (c + k) % nc + 5));
        }
        if (quad) r.slot(e, 9) = renum(m.slot(from, 9));
    }
    return s;
}

// Reverses the corner order in place while keeping corner 1; a second call restores the element.
void make_clockwise(Mesh& m, int e) {
    const bool quad = m.slot(e, 4) != 0;
    std::array<int, 9> s;
    for (int k = 1; k <= 9; ++k) s[static_cast<std::size_t>(k - 1)] = m.slot(e, k);
    auto old = [&](int k) { return s[static_cast<std::size_t>(k - 1)]; };
    if (quad) {
        // corners 1, 4, 3, 2; the edges follow
        const std::array<int, 9> to{old(1), old(4), old(3), old(2), old(8), old(7), old(6), old(5), old(9)};
        for (int k = 1; k <= 9; ++k) m.slot(e, k) = to[static_cast<std::size_t>(k - 1)];
    } else {
        // Corners become 1, 3, 2, so the edges are 1-3, 3-2 and 2-1, whose middles were in slots
        // 7, 6 and 5.
        const std::array<int, 9> to{old(1), old(3), old(2), 0, old(7), old(6), old(5), old(8), old(9)};
        for (int k = 1; k <= 9; ++k) m.slot(e, k) = to[static_cast<std::size_t>(k - 1)];
    }
}

}  // namespace xstest
