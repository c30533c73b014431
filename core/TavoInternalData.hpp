// The shared model data of the analysis in progress. Process-global: the
// library is not re-entrant. On-demand arrays are absent between calls.
#pragma once

#include <cstdint>

#include "array.hpp"

namespace internaldata {

template <class T, int R>
using Alloc = xs::Alloc<T, R>;
using xs::Fixed;

// Set-up tables
extern int nsize;                           // 3 * nnode
extern Alloc<int, 2> constr;                // (nnode,3) dof table
extern Alloc<double, 3> material_matrix;    // (nmate,6,6)
extern Alloc<double, 2> cte_matrix;         // (nmate,6), thermal only
extern Alloc<int, 1> new_num;               // (nnode)
extern Alloc<int, 1> skyline;               // (nsize) top row of each column
extern Alloc<std::int64_t, 1> diagonal;     // (nsize) position of each diagonal
extern std::int64_t nlength;                // diagonal(nsize)

// The element being processed
extern Fixed<int, 9> node;
extern int node_elem;
extern Fixed<double, 9, 2> loc_coord;
extern Fixed<double, 9> loc_temp;
extern double rho;
extern double gei;
extern Fixed<double, 6, 6> dmate;
extern Fixed<double, 6> ctemate;
extern Fixed<double, 3, 3> dir_cos;
extern Fixed<double, 6, 6> d;
extern Fixed<double, 6> cteg;
extern int in_flag;
extern Fixed<double, 9> theta;
extern Fixed<int, 27> g;
extern int ndof_elem;

// Classical system
extern Alloc<double, 1> e;          // (nlength) skyline values, then factors
extern Alloc<double, 2> dhe;        // (nsize,4)
extern Alloc<double, 2> dc;         // (nsize,4)
extern Alloc<double, 2> dhe_damp;   // (nsize,4), damping only
extern Alloc<double, 1> alphah;     // (nsize), thermal only
extern Fixed<double, 4, 4> dee;
extern Fixed<double, 4, 4> dee_damp;
extern Fixed<double, 4> alphae;
extern Fixed<double, 3> centroid;   // area, int x2 dA, int x3 dA
extern double psitdcval1;
extern double psitdcval2;
extern Alloc<double, 2> psi_cl;     // (nsize,4)
extern Fixed<double, 4, 4> dctpsi;
extern Fixed<int, 4> constraint_dof;

// Refined-model terms
extern Alloc<double, 2> dre, dhrv0, e1v0, dre_2;
extern Alloc<double, 2> dhe_1, dhe_2;
extern Fixed<double, 4, 4> v0drrv0;
extern Fixed<double, 4, 4> v0e2v0, v0dhr2v0;
extern Alloc<double, 2> dle, dhlv0, dhltv0;
extern Alloc<double, 2> dle_damp, dhlv0_damp, dhltv0_damp;
extern Fixed<double, 4, 4> v0dllv0;
extern Fixed<double, 4, 4> v0dllv0_damp;
extern Fixed<double, 4, 4> v0drlv0, dle2v0;
extern Fixed<double, 4, 4> v0dhl2v0;
extern Fixed<double, 4, 4> bs, cs, ds;
extern Fixed<double, 4, 4> bs_damp, cs_damp, ds_damp;
extern Alloc<double, 2> d2t;
extern Alloc<double, 2> d0c, d0l, d1c, d1l;

}  // namespace internaldata
