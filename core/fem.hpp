// Module finiteelement: materials, dense inversion, interpolation, stress
// rotation, the skyline profile, assembly, factorization and solution.
#pragma once

#include <cstdint>
#include <string_view>

#include "array.hpp"
#include "text.hpp"

namespace finiteelement {

using xs::Mat;
using xs::Vec;

// Materials
void matprop(Mat<double> dmat, int mat_type, Vec<const double> mat_prop, xs::Text errmsg);
void matpropt(Vec<double> alpha, int mat_type, Vec<const double> cte);

// Dense inversion (Gauss-Jordan, no pivoting)
void invert(Mat<const double> a, Mat<double> ainv, std::string_view matrix_name, xs::Text errmsg);

// Interpolation and integration
void shapefun(Vec<double> shape_n, double r, double s, Vec<const int> node);
void shapeder(Mat<double> shape_dn, double r, double s, Vec<const int> node);
void gausspoints(Vec<const int> node, int node_elem, int& ngauss);
void gaussptandweight(int ngauss, Mat<double> point, Vec<double> weight);

// Rotation of tensor6 stress-like vectors
void rsigma(Mat<double> stress_rot, Mat<const double> dir_cos);

// Skyline profile and assembly
void skylinediagonal(int nelem, Mat<const int> element, Mat<const int> constr, int ndof_node,
                     int ndof_max, int nsize, Vec<int> skyline, Vec<std::int64_t> diagonal);
void elmdof(Vec<int> g, Mat<const int> constr, Vec<const int> node, int ndof_node, int nslot,
            int& ndof_elem);
void assembleskynormal(Vec<double> e, Mat<const double> en, Vec<const int> g, int ndof_elem,
                       Vec<const std::int64_t> diagonal);
void assemblevecdir(Vec<double> global_vector, Vec<const double> element_vector, Vec<const int> g);
void assembledir(Mat<double> global_block, Mat<const double> elem_block, Vec<const int> g);
// Asks the memory for the skyline terms that assembleskynormal will add the
// element with these dofs to, so that they arrive while the element matrix
// is being formed. Changes nothing.
void prefetchskyline(Vec<const double> e, Vec<const int> g, int ndof_elem,
                     Vec<const std::int64_t> diagonal);

// Skyline factorization with the four fixed dofs, and solution
void factorization(int nsize, Vec<const int> skyline, Vec<const std::int64_t> diagonal,
                   Vec<double> e, Vec<int> constraint_dof, xs::Text errmsg);
void factorjthcol(int jcol, int nsize, Vec<const int> skyline, Vec<const std::int64_t> diagonal,
                  Vec<double> e);
void correctjthcol(int jcol, int nsize, Vec<const int> skyline, Vec<const std::int64_t> diagonal,
                   Vec<double> e, double pivot_value);
void backsubs(int nsize, Vec<const int> skyline, Vec<const std::int64_t> diagonal,
              Vec<double> rhs_col, Vec<const double> e);
// backsubs for every column of rhs, in one sweep over the factors for each
// four columns; each column comes out exactly as backsubs alone gives it.
void backsubscolumns(int nsize, Vec<const int> skyline, Vec<const std::int64_t> diagonal,
                     Mat<double> rhs, Vec<const double> e);

}  // namespace finiteelement
