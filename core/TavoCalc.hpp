// Module tavocalc: direction cosines, Jacobian inverse, section centres,
// frame transforms and the three warping solvers.
#pragma once

#include <cstdint>

#include "array.hpp"

namespace tavocalc {

using xs::Mat;
using xs::Vec;

void directioncosinelayup(double alpha, double beta, Mat<double> dir_cos);
// Replaces the 2x2 matrix by its inverse. The caller supplies the determinant, which must be
// nonzero and belong to these entries.
void invertjac(double det_jac, Mat<double> jac);

void tensioncenter(Mat<const double> flex, double& xt2, double& xt3);
void principalaxesm(Mat<const double> a, double& p1, double& p2, double& angle);
void principalaxes(Mat<const double> a, double& p1, double& p2, double& angle);
// Works in place on a 4x4 K; R is 3x3.
void transferstiffness(Mat<const double> R, Mat<double> K);
void transferstrains(Mat<const double> R, Vec<double> eps);
void transfercoordinate(Vec<const double> e, Mat<double> X);
void directioncosineolique(Vec<const double> e, Mat<double> C);

// Solves for the load -rhs, one column of sol for each column of rhs. As in the other two solvers,
// e must already hold the factors, and the first nfix entries of constraint_dof name the rows to
// clear.
void warpingsolverclassical(Mat<const double> dc, Mat<const double> dctpsi, Mat<const double> psi_cl,
                            Mat<const double> rhs, Vec<const double> e, Mat<double> sol, int nfix,
                            Vec<const int> constraint_dof, int nsize, Vec<const int> skyline,
                            Vec<const std::int64_t> diagonal);
// Takes a single load with its sign kept, unlike the other two; sol may be strided.
void warpingsolverthermal(Mat<const double> dc, Mat<const double> dctpsi, Mat<const double> psi_cl,
                          Vec<const double> rhs, Vec<const double> e, Vec<double> sol, int nfix,
                          Vec<const int> constraint_dof, int nsize, Vec<const int> skyline,
                          Vec<const std::int64_t> diagonal);
// Makes the load orthogonal to the columns of psi_cl before solving, which warpingsolverclassical
// leaves out.
void warpingsolver(Mat<const double> dc, Mat<const double> dctpsi, Mat<const double> psi_cl,
                   Mat<const double> rhs, Vec<const double> e, Mat<double> sol, int nfix,
                   Vec<const int> constraint_dof, int nsize, Vec<const int> skyline,
                   Vec<const std::int64_t> diagonal);

}  // namespace tavocalc
