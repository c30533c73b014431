// The sections of the whole-call benchmarks, nine-node quadrilaterals.
#pragma once

#include <cmath>

#include "meshes.hpp"

namespace xsbench {

// 100 x 100 cells: 201^2 = 40,401 nodes.
inline xstest::Mesh solid() {
    const auto l = xstest::lines(-0.05, 0.05, 100);
    return xstest::grid(l, l, xstest::Elem::Q9);
}

// 0.2 m x 0.1 m box, 2 mm walls, 2 cells through the wall and 0.3 mm cells
// along it: 5 nodes across times about 4,000 along = 20,000 nodes.
inline xstest::Mesh box() {
    const auto u = xstest::lines({-0.1, -0.098, 0.098, 0.1}, {2, 663, 2});
    const auto v = xstest::lines({-0.05, -0.048, 0.048, 0.05}, {2, 329, 2});
    return xstest::grid(u, v, xstest::Elem::Q9, [](double uc, double vc) {
        return std::abs(uc) > 0.098 || std::abs(vc) > 0.048 ? 1 : 0;
    });
}

}  // namespace xsbench
